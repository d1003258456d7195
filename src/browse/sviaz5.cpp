/*
 * Runs a dialog that opens further tables next to a main one and relates them by a typed or
 * clicked command. Init stores the caller's session, form name and main table, and Activate lists
 * that table's fields. Command1_click opens a file, gives it the next page and alias, and passes
 * it to a brow6 window through published variables. Clicks in the lists compose the text in Text1,
 * which Command3_click hands to run_relation. The array a ties these steps together: index 0 is
 * the main alias, index k the alias on page k. Opening, running and closing the dialog each add a
 * log row.
 */
#include "browse/sviaz5.h"

#include "browse/handoff.h"

#include "core/clock.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "tables/cursor.h"
#include "tables/expr.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeWidget>

namespace browse {

namespace {

// One picker serves all dialogs of the process; while it is empty, Command1_click shows the file
// dialog.
std::function<QString()>& picker() {
    static std::function<QString()> p;
    return p;
}

// The items of a relation list, split at commas outside quotes and parentheses.
QStringList split_items(const QString& s) {
    // For example, "left(name,2) into t1,cod into t2" gives two items: the comma inside the
    // parentheses is at depth 1 and does not split.
    QStringList out;
    QString cur;
    int depth = 0;
    QChar quote;
    for (QChar ch : s) {
        if (!quote.isNull()) {
            if (ch == quote) quote = QChar();
        } else if (ch == u'\'' || ch == u'"') {
            quote = ch;
        } else if (ch == u'[') {
            // A square bracket opens a string as well, so the character awaited is its closing
            // partner and not the same character again.
            quote = u']';
        } else if (ch == u'(') {
            ++depth;
        } else if (ch == u')') {
            --depth;
        } else if (ch == u',' && depth == 0) {
            out << cur;
            cur.clear();
            continue;
        }
        cur += ch;
    }
    // The last item has no comma after it and is added here; an empty input therefore gives one
    // empty item, not an empty list.
    out << cur;
    return out;
}

}  // namespace

void sviaz5::set_file_picker(std::function<QString()> pick) { picker() = std::move(pick); }

sviaz5::sviaz5() : ui::Form(QStringLiteral("sviaz5")) {
    set_caption(QStringLiteral("Соединение таблиц"));
    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    Label1 = label("Label1", QStringLiteral("Основная таблица"));
    Label4 = label("Label4", QString());
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    Label2 = label("Label2", QStringLiteral("Реляционная таблица"));
    Pageframe1 = new QTabWidget(this);
    Pageframe1->setObjectName(QStringLiteral("Pageframe1"));
    // Pages count from 1 to match the indexes of a, while tab indexes count from 0, hence the k -
    // 1 elsewhere. Each list bears the same name List2 and is told apart by its page, and the
    // click handler carries k along.
    for (int k = 1; k <= 6; ++k) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("Page%1").arg(k));
        auto* l = new QListWidget(page);
        l->setObjectName(QStringLiteral("List2"));
        l->setGeometry(0, 0, 220, 200);
        Pageframe1->addTab(page, QStringLiteral("Page%1").arg(k));
        connect(l, &QListWidget::itemClicked, this, ui::guard([this, k] { page_list_click(k); }));
    }
    Label3 = label("Label3", QStringLiteral("Условия реляционных отношений основной таблицы с выбранными "));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Command1 = new QPushButton(QStringLiteral("Открыть таблицу ..."), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command3 = new QPushButton(QStringLiteral("Выполнить"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command2 = new QPushButton(QStringLiteral("Закрыть"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Label1->setGeometry(8, 8, 220, 20);
    Label4->setGeometry(8, 28, 220, 20);
    List1->setGeometry(8, 50, 220, 230);
    Label2->setGeometry(240, 8, 240, 20);
    Pageframe1->setGeometry(240, 28, 240, 252);
    Label3->setGeometry(8, 288, 472, 20);
    Text1->setGeometry(8, 310, 472, 24);
    Command1->setGeometry(8, 342, 150, 26);
    Command3->setGeometry(170, 342, 150, 26);
    Command2->setGeometry(332, 342, 148, 26);
    resize(490, 378);
    connect(List1, &QListWidget::itemClicked, this, ui::guard([this] { List1_click(List1->currentRow()); }));
    connect(Command1, &QPushButton::clicked, this, ui::guard([this] { Command1_click(); }));
    connect(Command3, &QPushButton::clicked, this, ui::guard([this] { Command3_click(); }));
    connect(Command2, &QPushButton::clicked, this, ui::guard([this] { Release(); }));
}

// An index outside the tabs gives a null page and so a null list.
QListWidget* sviaz5::page_list(int k) const {
    QWidget* page = Pageframe1->widget(k - 1);
    return page ? page->findChild<QListWidget*>(QStringLiteral("List2")) : nullptr;
}

// Arguments by place are session number, form name, tmpsubst and main alias. A missing one reads
// as logical false and so falls to its default: session 1 or an empty text. A session number below
// 1 also becomes 1.
bool sviaz5::Init(const std::vector<core::Value>& args) {
    auto arg = [&](size_t i) { return i < args.size() ? args[i] : core::Value::logical(false); };
    pagen = arg(0).is_numeric() && arg(0).as_double() >= 1 ? int(arg(0).as_double()) : 1;
    fform = arg(1).is_text() ? arg(1).as_string() : QString();
    tmpsubst = arg(2).is_text() ? arg(2).as_string() : QString();
    a[0] = arg(3).is_text() ? arg(3).as_string() : QString();
    set_data_session(pagen);
    tables::session(pagen).make_current();
    Label4->setText(a[0]);
    // The log row comes last because it needs pagen for the session and fform to find the owner
    // window.
    log_row(QStringLiteral("активация реляционных отношений"), false);
    return true;
}

// The session and main table are selected again at every activation, since work in another window
// may have changed them. The field list is filled only the first time, so the selected field
// survives a switch of windows.
void sviaz5::Activate() {
    tables::Session& s = tables::session(pagen);
    s.make_current();
    if (s.used(a[0])) s.select(a[0]);
    if (filled_) return;
    filled_ = true;
    set_caption(QStringLiteral("Реляционные отношения ") + a[0] + QStringLiteral("с "));
    List1->clear();
    if (tables::Cursor* c = s.cursor(a[0]))
        for (int i = 0; i < c->field_count(); ++i) List1->addItem(c->field_name(i).toLower());
}

// A click begins the command anew: whatever Text1 held is replaced.
void sviaz5::List1_click(int row) {
    if (row < 0) return;
    Text1->setText(QStringLiteral("set relation to ") + List1->item(row)->text());
}

// Page 1 completes the command begun by List1_click; later pages append a whole item with the
// field now current in List1. With cod selected, clicks on pages 1 and 2 give "set relation to cod
// into t_table3,cod into t_table4". A page whose alias is still empty is ignored.
void sviaz5::page_list_click(int k) {
    if (k < 1 || k > 6 || a[size_t(k)].isEmpty()) return;
    if (k == 1) {
        Text1->setText(Text1->text() + QStringLiteral(" into ") + a[1]);
    } else {
        const QString field = List1->currentItem() ? List1->currentItem()->text() : QString();
        Text1->setText(Text1->text() + u',' + field + QStringLiteral(" into ") + a[size_t(k)]);
    }
}

void sviaz5::Command1_click() {
    tables::Session& s = tables::session(pagen);
    s.make_current();
    const QString path = picker() ? picker()()
                                  : QFileDialog::getOpenFileName(this, QStringLiteral("Таблица"), QString(),
                                                                 QStringLiteral("Таблица (*.dbf *.dbc)"));
    if (path.isEmpty()) return;
    if (!QFileInfo(path).isFile()) {
        ui::prompts().box(QStringLiteral("Файл %1 не найден").arg(path), QStringLiteral("Соединение таблиц"),
                          ui::Icon::Exclamation);
        return;
    }
    // The number of the free area also goes into the alias, so area 3 gives t_table3 and tables in
    // different areas get different names.
    const int n = s.free_area();
    const QString alias = QStringLiteral("t_table%1").arg(n);
    const int k = ++schot;
    // Keeps k within both the six pages and the indexes of a. The counter never goes down while
    // the dialog lives, so pages are not reused.
    if (k > 6) return;
    Pageframe1->setCurrentIndex(k - 1);
    QListWidget* list = page_list(k);
    list->clear();
    a[size_t(k)] = alias;
    try {
        if (!s.used(alias)) {
            tables::UseOptions o;
            o.alias = alias;
            // The same file may already be open in the session, as the main table for instance;
            // again allows a second opening under another alias.
            o.again = true;
            o.area = n;
            s.use(path, o).set_buffering(5);
        }
    } catch (const core::Error& e) {
        ui::prompts().box(e.message(), QStringLiteral("Соединение таблиц"), ui::Icon::Stop);
        return;
    }
    Pageframe1->setTabText(k - 1, alias);
    tables::Cursor& c = s.get(alias);
    for (int i = 0; i < c.field_count(); ++i) list->addItem(c.field_name(i).toLower());
    s.select(alias);
    ui::Form* owner = fform.isEmpty() ? nullptr : ui::forms().find(fform);
    // These values are published before brow6 is opened, because browse windows read them as they
    // open. Both a5 and a6 carry the new alias, and a7 stays logical false when the owner has no
    // actipageframe.
    publish(QStringLiteral("lc_name"), core::Value::text(QStringLiteral("(T_TABLE%1) Таблица %2").arg(n).arg(path)));
    publish(QStringLiteral("a1"), core::Value::text(fform));
    publish(QStringLiteral("a2"), core::Value::number(pagen));
    publish(QStringLiteral("a4"), core::Value::text(owner ? owner->caption() : QString()));
    publish(QStringLiteral("a5"), core::Value::text(alias));
    publish(QStringLiteral("a6"), core::Value::text(alias));
    core::Value pane = core::Value::logical(false);
    if (owner && owner->has_member(QStringLiteral("actipageframe"))) pane = owner->get(QStringLiteral("actipageframe"));
    publish(QStringLiteral("a7"), pane);
    ui::OpenOptions o;
    // A fresh name for each window lets the windows of several tables stand side by side.
    o.name = core::unique_name();
    ui::forms().open(QStringLiteral("brow6"), {}, o);
}

// Checks the whole command before it touches the main table, then replaces its relations as a set.
// "set relation to cod into t1, left(name,2) into t2" yields the pairs cod with t1 and
// left(name,2) with t2. On a refusal it returns false with the reason in why, which must not be
// null.
bool sviaz5::run_relation(const QString& command, QString* why) {
    static const QRegularExpression head(QStringLiteral("^\\s*set\\s+relation\\s+to\\s+(.+)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    // The pattern is anchored at the end, so the alias is the word after the last "into", and a
    // key may hold that word inside a string.
    static const QRegularExpression item(QStringLiteral("^\\s*(.+?)\\s+into\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = head.match(command);
    if (!m.hasMatch()) {
        *why = QStringLiteral("Выполняются только команды \"set relation to ... into ...\"");
        return false;
    }
    tables::Session& s = tables::session(pagen);
    tables::Cursor* main = s.cursor(a[0]);
    if (!main) {
        *why = QStringLiteral("Основная таблица %1 не открыта").arg(a[0]);
        return false;
    }
    std::vector<std::pair<QString, QString>> rel;
    for (const QString& part : split_items(m.captured(1))) {
        const auto im = item.match(part);
        if (!im.hasMatch()) {
            *why = QStringLiteral("Непонятная часть команды: %1").arg(part.trimmed());
            return false;
        }
        if (!s.used(im.captured(2))) {
            *why = QStringLiteral("Таблица %1 не открыта").arg(im.captured(2));
            return false;
        }
        rel.emplace_back(im.captured(1).trimmed(), im.captured(2));
    }
    try {
        // Parsing every key first makes a syntax error throw while the former relations still
        // stand; the parsed result itself is not needed.
        for (const auto& [key, child] : rel) {
            tables::Expr e = tables::Expr::parse(key);
            (void)e;
        }
        // Relations from an earlier command are dropped, so the new command must name all the
        // tables that are to stay related.
        main->clear_relations();
        for (const auto& [key, child] : rel) main->set_relation(key, child);
        main->sync_relations();
    } catch (const core::Error& e) {
        *why = e.message();
        return false;
    }
    return true;
}

void sviaz5::Command3_click() {
    ui::prompts().status_visible(true);
    tables::Session& s = tables::session(pagen);
    if (s.used(a[0])) s.select(a[0]);
    QString why;
    if (!run_relation(Text1->text(), &why))
        ui::prompts().box(why, QStringLiteral("Соединение таблиц"), ui::Icon::Exclamation);
    // The row is written whether or not the command ran, and committed at once; its proc field
    // keeps the command text.
    log_row(QStringLiteral("результат реляционных отношений"), true);
    ui::prompts().status_visible(false);
}

void sviaz5::log_row(const QString& text, bool commit) {
    // The node is read from the main window anew for each row.
    ui::Form* owner = fform.isEmpty() ? nullptr : ui::forms().find(fform);
    // Without an owner, or when it has no actipageframe, pane 1 is assumed; without an owner the
    // node's key and path stay empty.
    const int pane = owner && owner->has_member(QStringLiteral("actipageframe"))
                         ? int(owner->get(QStringLiteral("actipageframe")).as_double())
                         : 1;
    const TreeNode node = selected_node(owner, pane);
    // The clock is read once, so that sdate, stime and second describe the same moment. The last
    // counts seconds from midnight: 01:00:00.250 gives 3600.25.
    const QDateTime now = core::now();
    QHash<QString, core::Value> row;
    row.insert(QStringLiteral("alias"), core::Value::text(caption()));
    row.insert(QStringLiteral("proc"), core::Value::memo(Text1->text()));
    row.insert(QStringLiteral("cod"), core::Value::text(node.key));
    row.insert(QStringLiteral("text"), core::Value::memo(text));
    row.insert(QStringLiteral("fullpath"), core::Value::memo(node.path));
    row.insert(QStringLiteral("sdate"), core::Value::date(now.date()));
    row.insert(QStringLiteral("stime"), core::Value::text(core::ttoc(core::Value::datetime(now))));
    row.insert(QStringLiteral("razd"), core::Value::number(0));
    row.insert(QStringLiteral("form"), core::Value::text(QStringLiteral("Form1")));
    row.insert(QStringLiteral("second"), core::Value::number(now.time().msecsSinceStartOfDay() / 1000.0, 12, 3));
    append_log_row(pagen, row, commit);
}

// The row reads the caption and Text1, so it has to be written while the dialog's controls still
// exist.
void sviaz5::Destroy() { log_row(QStringLiteral("деактивация реляционных отношений"), false); }

// The factory makes a new dialog at each call; opening "sviaz5" by name relies on this
// registration having run.
void register_sviaz5() {
    ui::forms().register_form(QStringLiteral("sviaz5"), [] { return new sviaz5; });
}

}  // namespace browse
