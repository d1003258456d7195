/*
 * Shows the rows of the main window's audit table as a filtered tree with check boxes, in a window
 * that stays on top. Init takes the opener's arguments, reads the rest of its state from the main
 * window by member name, creates two cursors and starts the first search. A search runs from
 * poisk_keypress through run_search, which reads the records into memory and selects rows_, to
 * build_tree, which turns rows_ into nodes. The current folder is switched to tmpworkdir for the
 * search and to tmpsubst after it. Destroy closes the cursors and gives the main window its button
 * back.
 */
#include "filetools/tree_window.h"

#include "core/cancel.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "filetools/audit_main_window.h"
#include "shell/ponstatus.h"
#include "shell/progress.h"
#include "suite/suite_log.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/controls.h"
#include "ui/forms.h"
#include "ui/graphics.h"
#include "ui/keyed_tree.h"
#include "ui/members.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <memory>

namespace filetools {

namespace {

const QString window_class = QStringLiteral("treebrow");

// A missing or non-text argument reads as an empty string, so Init accepts a short argument list.
QString text_of(const std::vector<core::Value>& args, size_t i) {
    return i < args.size() && args[i].is_text() ? args[i].as_string() : QString();
}

// Makes the folder current when it exists; a missing one changes nothing.
void try_default_folder(const QString& quoted) {
    try {
        if (!quoted.trimmed().isEmpty()) core::set_default_folder(core::unquote_folder(quoted));
    } catch (const core::Error&) {}
}

}  // namespace

// Only builds and connects the controls; the audit table and the main window come into play in
// Init.
treebrow::treebrow() : ui::Form(window_class) {
    set_name(QStringLiteral("perenost"));
    set_caption(QStringLiteral("Работа с деревом файла..."));
    set_window_kind(ui::WindowKind::Desktop);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowIcon(ui::graphic(QStringLiteral("books01.ico")));
    setMinimumHeight(200);

    perenTree_ = new ui::KeyedTree(this);
    perenTree_->setObjectName(QStringLiteral("perenTree"));
    perenTree_->use_audit_images();
    perenTree_->set_checkboxes(true);
    perenTree_->set_tooltips(false);
    // Qt sends key events to the tree itself but mouse events to its viewport, so both need the
    // filter.
    perenTree_->installEventFilter(this);
    perenTree_->viewport()->installEventFilter(this);
    connect(perenTree_, &ui::KeyedTree::NodeClick, this, &treebrow::node_click);
    connect(perenTree_, &ui::KeyedTree::NodeCheck, this, &treebrow::node_check);

    command_[0] = ui::control<QPushButton>(this, "Command1", {}, QStringLiteral("Обновить дерево"));
    command_[0]->setIcon(ui::graphic(QStringLiteral("refresh.bmp")));
    command_[1] = ui::control<QPushButton>(this, "Command2", {}, QStringLiteral("Выход"));
    command_[1]->setIcon(ui::graphic(QStringLiteral("close.bmp")));
    command_[2] = ui::control<QPushButton>(this, "Command3", QStringLiteral("-"), QStringLiteral("Закрыть дерево"));
    command_[3] = ui::control<QPushButton>(this, "Command4", QStringLiteral("+"), QStringLiteral("Раскрыть дерево"));
    for (QPushButton* b : command_) b->setFixedSize(24, 24);
    connect(command_[0], &QPushButton::clicked, this, &treebrow::refresh_tree);
    connect(command_[1], &QPushButton::clicked, this, &treebrow::close_window);
    connect(command_[2], &QPushButton::clicked, this, &treebrow::collapse_tree);
    connect(command_[3], &QPushButton::clicked, this, &treebrow::expand_tree);

    check1_ = ui::control<ValueCheckBox>(this, "Check1", {}, QStringLiteral("Точный поиск -V"));
    poisk_ = ui::control<TreeSearchBox>(this, "poisk", {}, QStringLiteral("Фильтр записи файла"));
    poisk_->on_enter = [this] { poisk_keypress(13, 0); };
    poisk_->on_double_click = [this] { refresh_tree(); };

    type_ = ui::control<QComboBox>(this, "type", {}, QStringLiteral("Выбор статуса строки"));
    type_->addItems(status_texts());
    type_->setMaxVisibleItems(12);
    type_->setFixedWidth(190);
    type_->view()->setMinimumWidth(70);
    // The activated signal comes only from a choice by the user, so the reset in Init does not
    // fire it and has to clear priz itself. A choice here starts no search; the letter is used by
    // the next one.
    connect(type_, &QComboBox::activated, this, [this](int i) { priz = status_letter(type_->itemText(i)); });
    // The combo publishes its texts; the array stays after the window closes.
    auto arr = std::make_shared<core::ValueArray>(int(status_texts().size()));
    // Array elements count from 1, so the text at index 0 goes to element 1.
    for (int i = 0; i < status_texts().size(); ++i) arr->at(i + 1) = core::Value::text(status_texts()[i]);
    core::vars().declare_public(QStringLiteral("ArrRaz"), core::Value::array(arr));

    ponstatus_ = new shell::ponstatus(this);
    ponstatus_->setObjectName(QStringLiteral("Ponstatus1"));
    resize(520, 640);
    // The status combo and the exit button keep their places when the window is sized.
    type_->move(2, 2);
    // At the width of 520 this is x = 490; lay_out does not move it.
    command_[1]->move(width() - 30, 2);
}

treebrow::~treebrow() = default;

// Buttons are numbered from 1; a number outside 1 to 4 gives null.
QPushButton* treebrow::button(int n) const { return n >= 1 && n <= 4 ? command_[n - 1] : nullptr; }

// Looked up by name on each call, so no pointer is kept that could outlive the main window.
QObject* treebrow::main_window() const { return ui::resolve_object({fform}); }

QString treebrow::main_pane_path() const {
    return actipageframe == 2 ? QStringLiteral("pageframe2.page1.oletree") : QStringLiteral("pageframe1.page1.oletree");
}

// Needs the data session and cselect that Init sets.
tables::Cursor& treebrow::audit_table() const { return tables::session(data_session()).get(cselect); }

// Arguments in order: main window name, data session number (1 when missing or not numeric), work
// folder, folder to return to. False means the main window was not found; open_ is then not set
// here and no cursors have been made.
bool treebrow::Init(const std::vector<core::Value>& args) {
    core::ErrorScope reporting(core::ErrorMode::Reporting);
    core::Steps step(QStringLiteral("perenost.init"));
    // 2
    priz.clear();
    type_->setCurrentIndex(0);
    // 3
    fform = text_of(args, 0);
    const int pagen = args.size() > 1 && args[1].is_numeric() ? int(args[1].as_double()) : 1;
    tmpworkdir = text_of(args, 2);
    tmpsubst = text_of(args, 3);
    QObject* main = nullptr;
    if (!step(QStringLiteral("lName"), [&] { main = main_window(); }) || !main) return false;
    // Any value other than 2 counts as pane 1. It is read early because the search fields and the
    // path of the main tree depend on it.
    step(QStringLiteral("actipageframe"),
         [&] { actipageframe = int(ui::get_member(main, QStringLiteral("actipageframe")).as_double()) == 2 ? 2 : 1; });
    // Must come before the cursors are created, as they are made in the session it selects.
    set_data_session(pagen);
    step(QStringLiteral("cselect"), [&] { cselect = ui::get_member(main, QStringLiteral("cselect")).as_string(); });
    // 4, 5
    cselect3 = core::unique_name();
    cselect4 = core::unique_name();
    tk.clear();
    // Makes 21 entries, of which number 3 stays empty.
    for (int i = 0; i <= 20; ++i) tk << (i == 3 ? QString() : core::unique_name());
    step(QStringLiteral("checked-node cursors"), [&] {
        tables::Session& s = tables::session(data_session());
        tables::FieldList f = {{QStringLiteral("Parent"), 'C', 10, 0},
                               {QStringLiteral("Key"), 'C', 10, 0},
                               {QStringLiteral("Index"), 'N', 5, 0},
                               {QStringLiteral("Name"), 'C', 250, 0},
                               {QStringLiteral("PRIZ"), 'C', 1, 0}};
        s.create_cursor(cselect3, f);
        // The second cursor has the same five fields plus NCHET, so the list is extended and not
        // rebuilt.
        f.push_back({QStringLiteral("NCHET"), 'N', 10, 0});
        s.create_cursor(cselect4, f);
    });
    // From here on Destroy has something to clean up.
    open_ = true;
    // 6
    perenTree_->clear_nodes();
    // Gives the tree its root now, so that it is still there if the first search is abandoned
    // before build_tree.
    perenTree_->add_node({}, ui::KeyedTree::relation_child, root_key, root_text, QStringLiteral("World"));
    // 7
    try_default_folder(tmpworkdir);
    // 8
    const bool pane2 = actipageframe == 2;
    // Each pane has its own pair of controls: pane 2 gives poisk2 and CHECK1, pane 1 gives
    // filterlist1 and CHECK2.
    step(QStringLiteral("search text"), [&] {
        const QString t =
            ui::get_member(main, pane2 ? QStringLiteral("poisk2") : QStringLiteral("filterlist1")).as_string();
        poisk_->setText(t);
    });
    step(QStringLiteral("exact search"), [&] {
        QObject* box = ui::resolve_object({fform, pane2 ? QStringLiteral("CHECK1") : QStringLiteral("CHECK2")});
        check1_->set_value(int(ui::get_member(box, QStringLiteral("Value")).as_double()));
    });
    QString main_key;
    step(QStringLiteral("selected node"), [&] {
        // For a main window named f and pane 1 the lookup goes through f, pageframe1, page1,
        // oletree. If that is no KeyedTree, main_key and oletree end up empty.
        auto* t = qobject_cast<ui::KeyedTree*>(ui::resolve_object((fform + u'.' + main_pane_path()).split(u'.')));
        if (t) main_key = t->selected_key();
        oletree = main_key;
    });
    // 9
    poisk_keypress(13, 0);
    // 10
    if (perenTree_->has_node(main_key)) perenTree_->select_key(main_key);
    // 11
    isenter = true;
    // Comes after the search, which changes the current folder; an abandoned search returns before
    // build_tree and would otherwise leave tmpworkdir current.
    step(QStringLiteral("program folder"),
         [&] { try_default_folder(ui::get_member(main, QStringLiteral("tmpsubst")).as_string()); });
    lay_out();
    // Opened centred, whatever top and left the opener passed.
    if (const QScreen* sc = screen()) move(sc->availableGeometry().center() - rect().center());
    suite::log_call(window_class, QStringLiteral("open"),
                    {{QStringLiteral("fform"), fform},
                     {QStringLiteral("PageN"), data_session()},
                     {QStringLiteral("actipageframe"), actipageframe},
                     {QStringLiteral("nodes"), perenTree_->node_count()}});
    return true;
}

void treebrow::poisk_keypress(int nKeyCode, int) {
    // 1, 2
    ui::prompts().status_visible(false);
    // Runs for every key code, so an empty box becomes one space even when no search follows.
    // run_search trims the text and treats that space as no text when it decides whether to read
    // the register.
    if (poisk_->text().isEmpty()) poisk_->setText(QStringLiteral(" "));
    if (nKeyCode != 13) return;
    try_default_folder(tmpworkdir);
    run_search();
}

// Collects everything in local variables and replaces rows_ only at the end of the try block, so
// an abandoned search keeps the earlier rows and tree.
void treebrow::run_search() {
    core::ErrorScope reporting(core::ErrorMode::Reporting);
    core::Steps step(QStringLiteral("perenost.poisk.keypress"));
    ui::prompts().wait(QStringLiteral("ждите, идет выборка записей для работы"));
    // Each search takes fresh names; Destroy goes by the latest set.
    _qw = core::unique_name();
    _qw1 = core::unique_name();
    _qw2 = core::unique_name();
    _qw3 = core::unique_name();
    cselect9 = core::unique_name();
    try {
        std::vector<TrudRecord> records;
        step(QStringLiteral("audit file"), [&] { records = read_trud(audit_table(), true); });
        std::vector<RegisterRow> reg;
        const QString reestr = core::folder_path(tmpworkdir) + QStringLiteral("reestr.dbf");
        // The register is read only when there is text to look for; otherwise reg stays empty.
        if (!poisk_->text().trimmed().isEmpty() && QFile::exists(reestr)) {
            step(QStringLiteral("register"), [&] {
                tables::Session& s = tables::session(data_session());
                tables::UseOptions o;
                o.alias = _qw3;
                o.area = 0;
                // Opened again under its own alias and read-only, so a use of the same table
                // elsewhere in the session is not disturbed.
                o.again = true;
                o.read_only = true;
                tables::Cursor& r = s.use(reestr, o);
                const int icod = r.field_index(QStringLiteral("cod")), is = r.field_index(QStringLiteral("sfile2")),
                          ip = r.field_index(QStringLiteral("sproc")), in = r.field_index(QStringLiteral("nar"));
                // A field the register lacks has a negative index and reads as empty text, or as 0
                // for cod.
                auto text = [&](int i) { return i < 0 ? QString() : r.value(i).as_string(); };
                r.scan(QString(), [&](tables::Cursor&) {
                    reg.push_back({icod < 0 ? 0 : r.value(icod).as_int(), text(is), text(ip), text(in)});
                    return true;
                });
                s.close(_qw3);
            });
        }
        // The status line while the start set is chosen, the progress window over the rows.
        {
            ui::ProgressPacer pacer;
            const qint64 n = qint64(records.size());
            // This loop only advances the display; the records are already in memory and the
            // selection follows below.
            for (qint64 i = 1; i <= n; ++i) pacer.step([&] { ponstatus_->drawstatus(double(i), double(n), cselect); });
            pacer.finish([&] { ponstatus_->drawstatus(double(n), double(n), cselect); });
        }
        // Only the value 1 of the check box asks for an exact search.
        TreeQuery q{poisk_->text(), check1_->value() == 1, priz};
        std::vector<TreeRow> rows = select_tree_rows(records, reg, q);
        {
            const qint64 n = qint64(rows.size());
            shell::stepped_progress progress(QStringLiteral("SQL формирую выборку"), n);
            for (qint64 i = 1; i <= n; ++i) progress.step(i, n);
        }
        // Comes after the progress loop, so that abandoning there still leaves the old rows.
        rows_ = std::move(rows);
    } catch (const core::Abandon&) {
        // Esc: the tree stays as it was.
        ui::prompts().wait_clear();
        return;
    }
    // 11-13
    core::ErrorScope silent(core::ErrorMode::Silencing);
    build_tree();
    ui::prompts().status_visible(false);
}

// Adds nodes in repeated passes, because a row may come before its parent. With two rows, child
// first, pass one adds only the parent (attempts 2) and pass two the child (attempts 3), which
// makes three nodes with the root.
void treebrow::build_tree() {
    ui::KeyedTree* t = perenTree_;
    // Painting stays off until all passes are done, and has to be turned on again below.
    t->setUpdatesEnabled(false);
    t->clear_nodes();
    t->add_node({}, ui::KeyedTree::relation_child, root_key, root_text, QStringLiteral("World"));
    t->set_children_sorted(root_key, false);
    if (!rows_.empty()) t->set_node_expanded(root_key, true);
    const qint64 n = qint64(rows_.size());
    qint64 attempts = 0;
    auto pass = [&] {
        for (TreeRow& r : rows_) {
            if (r.COMPLY) continue;
            ++attempts;
            const QString key = node_key(r.cod), parent = node_key(r.parent);
            // The tree refuses a node under a missing parent or with a key it holds.
            if (!t->has_node(parent) || t->has_node(key)) continue;
            try {
                t->add_node(parent, ui::KeyedTree::relation_child, key, r.name.trimmed());
                if (const QString img = status_image(r.priz); !img.isEmpty()) t->set_node_image(key, img);
                t->set_node_back_color(key, edit_colour(r.zakl));
            } catch (const core::Error&) {}
            // Set even when the add, image or colour raised an error, so such a row is not tried
            // again.
            r.COMPLY = true;
        }
    };
    for (;;) {
        pass();
        const bool none_left = std::all_of(rows_.begin(), rows_.end(), [](const TreeRow& r) { return r.COMPLY; });
        // The extra one is the root. The second test is needed because a row that failed with an
        // error is done but may have added no node.
        if (t->node_count() == n + 1 || none_left) break;
        // With n open rows, pass one makes exactly n attempts, which is not more than n, so a
        // second pass follows. Rows still open after that one get parent 0 and a single last try,
        // which bounds the loop when a parent is absent from the selection.
        if (attempts > n) {
            for (TreeRow& r : rows_)
                if (!r.COMPLY) r.parent = 0;
            pass();
            break;
        }
    }
    t->setUpdatesEnabled(true);
    ui::prompts().wait_clear();
    t->setFocus();
    // Init sets isenter after its own search; once it is set, a rebuild no longer selects the root
    // first.
    if (!isenter) t->select_key(root_key);
    try_default_folder(tmpsubst);
    // Comes last so that this key, when it is in the new tree, wins over the root.
    if (t->has_node(oletree)) t->select_key(oletree);
}

// Places the bottom row and gives the tree the space above it. At a height of 640 the tree runs
// from 30 to 613 and the buttons start at 615.
void treebrow::lay_out() {
    const int h = height(), w = width();
    const int bottom_row = h - 25;
    int x = 2;
    for (QWidget* c : {static_cast<QWidget*>(command_[0]), static_cast<QWidget*>(command_[2]),
                       static_cast<QWidget*>(command_[3]), static_cast<QWidget*>(check1_)}) {
        c->move(x, bottom_row);
        // Height serves as the step because the buttons are 24 by 24 squares: they stand at 2, 26
        // and 50, and the check box at 74.
        x += c->height();
    }
    // Must precede the next line, which uses the new height: 2 + 3 * 24 + 22 puts the search box
    // at 96.
    check1_->resize(check1_->sizeHint().width(), 22);
    poisk_->setGeometry(2 + command_[0]->height() + command_[2]->height() + command_[3]->height() + check1_->height(),
                        h - 22, std::max(40, w - 378), 20);
    const int top = 30;
    perenTree_->setGeometry(0, top, w, std::max(40, h - top - 27));
}

void treebrow::resizeEvent(QResizeEvent* e) {
    ui::Form::resizeEvent(e);
    lay_out();
}

// Reaches into the main window by name with errors silenced, as it also runs while windows are
// closing.
void treebrow::set_toolbar_button(bool on) {
    core::ErrorScope silent(core::ErrorMode::Silencing);
    core::step(QStringLiteral("perenost.toolbar"), 1, QStringLiteral("tool.command14.Enabled"), [&] {
        QObject* b = ui::resolve_object({fform, QStringLiteral("tool"), QStringLiteral("command14")});
        ui::set_member(b, QStringLiteral("Enabled"), core::Value::logical(on));
    });
}

void treebrow::Activate() {
    raise();
    set_toolbar_button(true);
}

// Together with Activate this keeps the main window's button enabled only while this window is the
// active one.
void treebrow::Deactivate() { set_toolbar_button(false); }

void treebrow::GotFocus() {}

void treebrow::close_window() {
    // The check stops a second Release when closing has already begun.
    if (!is_closing()) Release();
}

void treebrow::Destroy() {
    // Clearing the flag at once makes a repeated call do nothing.
    if (!open_) return;
    open_ = false;
    try {
        tables::Session& s = tables::session(data_session());
        const QString work = core::folder_path(tmpworkdir);
        // Covers the names of the last search and the two cursors from Init; names never given are
        // empty and skipped.
        for (const QString& c : {_qw, _qw1, _qw2, _qw3, cselect9, cselect3, cselect4}) {
            if (c.isEmpty()) continue;
            // Closed before the file of the same name is removed, since an open file may refuse
            // deletion.
            if (s.used(c)) s.close(c);
            const QString stray = work + c + QStringLiteral(".dbf");
            if (QFile::exists(stray)) QFile::remove(stray);
        }
    } catch (const core::Error&) {}
    // Stands after the catch, so the folder, the button and the log entry are handled even when a
    // cursor fails to close.
    try_default_folder(tmpsubst);
    // A deactivation on the way out disabled the main window's button; the
    // window gone, it must open a tree window again.
    set_toolbar_button(true);
    suite::log_call(window_class, QStringLiteral("close"), {{QStringLiteral("fform"), fform}});
}

void register_tree_window() {
    // Uses the same name the constructor passes to ui::Form; each call of the factory makes a new
    // window, still without Init.
    ui::forms().register_form(window_class, [] { return new treebrow; });
}

}  // namespace filetools
