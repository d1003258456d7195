/*
 * Builds a tree from the rows of t_trud and opens the table a node names. Init takes the main
 * window's name and the data session from the arguments and calls fill, which stores each row's
 * table reference in its item. An activated item passes through open_node, which hands that
 * reference, the window name and the session to open_listed_table.
 */
#include "suite/treebrow5n.h"

#include "core/error.h"
#include "core/vars.h"
#include "suite/listed_table.h"
#include "suite/server_table_entry.h"
#include "suite/suite_log.h"
#include "tables/cursor.h"
#include "tables/record_blocks.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/prompts.h"

#include <QHash>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace suite {

treebrow5n::treebrow5n() : ui::Form(QStringLiteral("treebrow5n")) {
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("oletree"));
    tree_->setHeaderLabels({QStringLiteral("Аудиторский файл")});
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(tree_);
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        // Errors are handled inside the slot because exceptions must not travel through Qt's event
        // loop. An Abandon ends the action without a message; other core errors are shown in a
        // box.
        try {
            open_node(item);
        } catch (const core::Abandon&) {
        } catch (const core::Error& e) {
            ui::prompts().box(e.message(), QStringLiteral("Ошибка"), ui::Icon::Stop);
        }
    });
    resize(480, 560);
}

namespace {
// Item data slot of the tabl_str text; Qt::UserRole itself holds the cod key.
constexpr int table_role = Qt::UserRole + 1;
}

ui::Form* treebrow5n::open_node(QTreeWidgetItem* item) {
    if (!item) return nullptr;
    const QString tabl_str = item->data(0, table_role).toString();
    // Also covers items without a tabl_str value, whose data reads as an empty text.
    if (!names_server_table(tabl_str) && !names_table_file(tabl_str)) return nullptr;
    return open_listed_table(ViewerContext{main_window_, session_, item->text(0)}, tabl_str);
}

bool treebrow5n::Init(const std::vector<core::Value>& args) {
    received_.insert(QStringLiteral("args"), json_values(args));
    core::Vars& vars = core::vars();
    // A variable that does not exist is left out of the record; one that is not a text is recorded
    // as a number.
    for (const char* n : {"ex_file", "kid", "typ"}) {
        const QString name = QLatin1String(n);
        if (!vars.exists(name)) continue;
        const core::Value v = vars.get(name);
        received_.insert(name, v.is_text() ? QJsonValue(v.as_string()) : QJsonValue(v.as_double()));
    }
    set_caption(QStringLiteral("Аудиторский файл"));
    if (args.size() > 5 && args[4].is_numeric() && args[5].is_numeric())
        move(int(args[5].as_double()), int(args[4].as_double()));
    // Falls back to session 1 when the argument is missing or not a number.
    const int session = args.size() > 1 && args[1].is_numeric() ? int(args[1].as_double()) : 1;
    session_ = session;
    // The main window's name, or a browse window that names it in its fform.
    main_window_ = !args.empty() && args[0].is_text() ? args[0].as_string() : QString();
    // An object in the first position replaces the name taken above with its fform property.
    if (QObject* owner = args.empty() ? nullptr : args[0].as_object())
        main_window_ = owner->property("fform").toString();
    set_data_session(session);
    fill(session);
    // Opened after a server import with the two offers: the new table may go into the audit file.
    if (args.size() > 8 && args[7].as_bool() && args[8].as_bool() && offer_server_table_entry(session)) {
        tree_->clear();
        fill(session);
    }
    log_call(QStringLiteral("treebrow5n"), QStringLiteral("open"), received_);
    return true;
}

void treebrow5n::fill(int session) {
    tables::Cursor* c = nullptr;
    // Without an open t_trud the tree stays empty and the window still opens.
    try {
        c = tables::session(session).cursor(QStringLiteral("t_trud"));
    } catch (...) {}
    if (!c) return;
    tables::DbfFile& f = c->file();
    const int icod = f.field_index(QStringLiteral("cod"));
    const int iparent = f.field_index(QStringLiteral("parent"));
    const int iname = f.field_index(QStringLiteral("name"));
    const int itabl = f.field_index(QStringLiteral("tabl_str"));
    // cod, parent and name are required; a table without tabl_str still gives a tree, but its
    // nodes open nothing.
    if (icod < 0 || iparent < 0 || iname < 0) return;
    // Two passes, because a child row may come before its parent in the file: the first creates
    // the items, the second links them. If a cod occurs twice, the later item receives the
    // children.
    QHash<qint64, QTreeWidgetItem*> by_cod;
    QList<QPair<qint64, QTreeWidgetItem*>> waiting;
    const qint64 len = f.record_length();
    QByteArray block;
    tables::read_blocks(f, 1, f.record_count(), block, [&](const char* b, qint64, qint64 got) {
        // A block holds got records of len bytes each, so the pointer moves from one record's
        // first byte, the deletion mark, to the next.
        for (const char* rec = b; rec < b + got * len; rec += len) {
            if (rec[0] == '*') continue;  // deleted
            auto* item = new QTreeWidgetItem({f.decode(rec, iname).as_string().trimmed()});
            const qint64 cod = f.decode(rec, icod).as_int();
            // The key is the cod followed by an underscore: cod 12 gives "12_".
            item->setData(0, Qt::UserRole, QStringLiteral("%1_").arg(cod));
            if (itabl >= 0) item->setData(0, table_role, f.decode(rec, itabl).as_string().trimmed());
            by_cod.insert(cod, item);
            waiting.append({f.decode(rec, iparent).as_int(), item});
        }
    });
    for (auto& [parent, item] : waiting) {
        // A row whose parent is not found, or that names itself, becomes a top item. With (cod,
        // parent) rows (1, 0), (2, 1) and (3, 9), item 2 goes under 1, while 1 and 3 stand at the
        // top.
        if (QTreeWidgetItem* p = by_cod.value(parent); p && p != item)
            p->addChild(item);
        else
            tree_->addTopLevelItem(item);
    }
    // Opens the top items only, so their children are visible but deeper levels stay closed.
    tree_->expandToDepth(0);
}

void register_treebrow5n() {
    ui::forms().register_form(QStringLiteral("treebrow5n"), [] { return new treebrow5n; });
}

}  // namespace suite
