// The file manager's tree loader: fills the second tree of spravt or _plan
// with the rows below the node selected in the first.
#include "filetools/filer.h"

#include "core/cancel.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/scope_exit.h"
#include "core/vars.h"
#include "filetools/file_list.h"
#include "filetools/file_open.h"
#include "filetools/picture_page.h"
#include "tables/session.h"
#include "ui/controls.h"
#include "ui/forms.h"
#include "ui/guard.h"
#include "ui/keyed_tree.h"
#include "ui/prompts.h"
#include "ui/wait_scope.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

namespace filetools {

// ---- the tree loader

namespace {

// Makes the node key from a code: 123 becomes "123_". loadrecords() reads the number back from the
// part before the underscore.
QString node_key_of(const core::Value& v) { return core::str(v.as_double(), 9, 0).trimmed() + u'_'; }

// Only the first letter counts, in either case: " word" gives "Word" through W. An unknown or
// empty type gives an empty image name.
QString image_of_type(const QString& typ) {
    static const QHash<QString, QString> images{
        {QStringLiteral("T"), QStringLiteral("Table")}, {QStringLiteral("V"), QStringLiteral("Programm")},
        {QStringLiteral("R"), QStringLiteral("Text")},  {QStringLiteral("E"), QStringLiteral("Excel")},
        {QStringLiteral("W"), QStringLiteral("Word")},  {QStringLiteral("F"), QStringLiteral("Photo")},
        {QStringLiteral("X"), QStringLiteral("File")},  {QStringLiteral("P"), QStringLiteral("Collapse")},
        {QStringLiteral("?"), QStringLiteral("Help")}};
    return images.value(typ.trimmed().left(1).toUpper());
}

}  // namespace

// Reads the branch below the selected node into memory first and builds the nodes afterwards, so
// the table scans and the tree filling do not mix. The value of cselect decides both the window
// and the table.
void filer::loadrecords() {
    core::ErrorScope reporting(core::ErrorMode::Reporting);
    const bool audit = cselect.trimmed().compare(QStringLiteral("T_TRUD"), Qt::CaseInsensitive) == 0;
    const QString window = audit ? QStringLiteral("spravt") : QStringLiteral("_plan");
    const QString alias = audit ? QStringLiteral("T_TRUD") : QStringLiteral("plan");
    ui::Form* target = ui::forms().find(window);
    auto* tree = target ? target->findChild<ui::KeyedTree*>(QStringLiteral("oletree")) : nullptr;
    auto* tree2 = target ? target->findChild<ui::KeyedTree*>(QStringLiteral("oletree2")) : nullptr;
    if (!tree || !tree2) {
        ui::prompts().box(QStringLiteral("Окно %1 с деревьями oletree и oletree2 не открыто").arg(window),
                          QStringLiteral("сообщение"), ui::Icon::Exclamation);
        return;
    }
    // Without a positive pagen the table is looked for in session 1.
    tables::Session& s = tables::session(pagen > 0 ? pagen : 1);
    tables::Cursor* t = s.cursor(alias);
    if (!t) {
        ui::prompts().box(QStringLiteral("Таблица %1 не открыта").arg(alias), QStringLiteral("сообщение"),
                          ui::Icon::Exclamation);
        return;
    }
    // The code and parent columns are required and throw when missing. The other four are
    // optional: a negative index makes text_at() return an empty text.
    const int fcod = t->field_or_throw(QStringLiteral("cod"));
    const int fparent = t->field_or_throw(QStringLiteral("parent"));
    const int fname = t->field_index(QStringLiteral("name"));
    const int ftabl = t->field_index(QStringLiteral("tabl_str"));
    const int ftyp = t->field_index(QStringLiteral("typ"));
    const int ffolder = t->field_index(QStringLiteral("folder"));
    auto text_at = [&](int f) { return f >= 0 ? t->field_value(f).as_string().trimmed() : QString(); };

    // 1: the selected node's row (its key's number)
    const QString selected = tree->selected_key();
    const double number =
        selected.left(selected.indexOf(u'_') < 0 ? selected.size() : selected.indexOf(u'_')).trimmed().toDouble();
    // The scans below move the record pointer, so its place is kept. 0 stands for end of file, and
    // then the pointer is not put back.
    const qint64 saved = t->eof() ? 0 : t->recno();
    QString root_text;
    bool found = false;
    // The first row with this code wins. With no match the tree gets only its root, under the
    // default caption, since the collecting step is skipped.
    for (t->go_top(); !t->eof(); t->skip()) {
        if (t->field_value(fcod).as_double() == number) {
            root_text = text_at(fname);
            found = true;
            break;
        }
    }
    // 2: the root
    tree2->use_audit_images();
    tree2->clear_nodes();
    // The root takes the selected node's own key, so first-level rows, whose parent key is built
    // by node_key_of(), attach to it when that key has the same form.
    const QString root_key = selected;
    tree2->add_node(QString(), 0, root_key, root_text.isEmpty() ? QStringLiteral("Консоль") : root_text,
                    QStringLiteral("Collapse"));
    tree2->set_children_sorted(root_key, true);
    tree2->set_node_expanded(root_key, true);

    // 3: the rows up to five levels below, level after level
    struct Row {
        core::Value parent, cod;
        QString text, typ;
    };
    std::vector<Row> rows;
    // Each pass scans the whole table for rows whose parent is in the level before. From 5, the
    // first pass may take 7 and 8, and the second takes the rows under 7 or 8. Parents therefore
    // come before their children in `rows`, as add_node() needs when it is given a parent key. The
    // limit of five also ends the loop when parent links form a circle.
    if (found) {
        std::vector<double> level{number};
        for (int depth = 1; depth <= 5 && !level.empty(); ++depth) {
            std::vector<double> next;
            for (t->go_top(); !t->eof(); t->skip()) {
                // A row marked as folder is left out and its code is not passed on, so nothing is
                // reached through it.
                if (ffolder >= 0 && t->field_value(ffolder).as_bool()) continue;
                const double p = t->field_value(fparent).as_double();
                if (std::find(level.begin(), level.end(), p) == level.end()) continue;
                rows.push_back(Row{t->field_value(fparent), t->field_value(fcod),
                                   (text_at(fname) + u' ' + text_at(ftabl)).trimmed(), text_at(ftyp)});
                next.push_back(t->field_value(fcod).as_double());
                // Polled for the rows taken, not for those passed over.
                core::poll_cancel();
            }
            level = std::move(next);
        }
    }
    // 4: one node a row
    {
        ui::WaitScope wait;
        ui::prompts().wait(QStringLiteral("Выполняется построение дерева Групп... "));
        for (const Row& r : rows) {
            core::step(QStringLiteral("loadrecords"), 4, QStringLiteral("oletree2.Nodes.Add"), [&] {
                tree2->add_node(node_key_of(r.parent), ui::KeyedTree::relation_child, node_key_of(r.cod), r.text,
                                image_of_type(r.typ));
            });
        }
        // Repeated now that the root has children to show.
        if (!rows.empty()) tree2->set_node_expanded(root_key, true);
        ui::prompts().wait_clear();
    }
    // 5: the table as it was, the target drawn again
    if (saved > 0) t->go(saved);
    // cselect is selected if it is in use in this session, otherwise the table just read.
    s.select(s.used(cselect.trimmed()) ? cselect.trimmed() : alias);
    target->update();
}

}  // namespace filetools
