/*
 * Builds and runs the window over the t_trud table: two panes that show its records as trees, and
 * the commands that add, view, open, move, copy and delete them. Init opens the table, buffered,
 * in a data session of its own, and must succeed before a command runs, because t_trud() finds the
 * cursor through that session. order1 turns a command number, the selected node and the marked
 * rows into a call of one record method. Changes wait in the buffer until commit() writes or
 * reverts them, and rebuild() redraws a pane. Destroy writes what is pending and releases the
 * session.
 */
#include "filetools/audit_main_window.h"

#include "core/clock.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/saved_vars.h"
#include "core/vars.h"
#include "filetools/audit_nodes.h"
#include "shell/new_pageframe.h"
#include "shell/ponstatus.h"
#include "suite/audit_rows.h"
#include "suite/audit_tables.h"
#include "suite/suite_log.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/controls.h"
#include "ui/forms.h"
#include "ui/guard.h"
#include "ui/keyed_tree.h"
#include "ui/prompts.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QSet>
#include <QSplitter>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace filetools {

namespace {

// Serves both as the class name the form is registered under and as the source name in the log
// calls, so a change here alters both.
const QString window_class = QStringLiteral("auditmain");
const QString title = QStringLiteral("Аудиторский файл");

// The function-local static is built on first use, so set_file_opener() may be called at any point
// of start-up. It begins as an empty function, which open_file() takes to mean the desktop's own
// handler.
FileOpener& file_opener() {
    static FileOpener f;
    return f;
}

bool open_file(const QString& path) {
    if (file_opener()) return file_opener()(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Pane 1 or 2 of the window: a page frame with one page holding the search
// row and the tree.
shell::new_pageframe* make_pane(QWidget* parent, const char* frame_name, ui::KeyedTree** tree, TreeSearchBox** box,
                                ValueCheckBox** exact, const char* box_name, const char* check_name) {
    // The widgets are owned by their Qt parents, and tree, box and exact merely hand plain
    // pointers back to the constructor. They must not be deleted by hand.
    auto* frame = new shell::new_pageframe(parent);
    frame->setObjectName(QLatin1String(frame_name));
    shell::apage* page = frame->add_page(QStringLiteral("Дерево"));
    page->setObjectName(QStringLiteral("page1"));
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(2, 2, 2, 2);
    auto* row = new QHBoxLayout;
    *box = ui::control<TreeSearchBox>(page, box_name, {}, QStringLiteral("Фильтр записи файла"));
    *exact = ui::control<ValueCheckBox>(page, check_name, {}, QStringLiteral("Точный поиск -V"));
    row->addWidget(*box, 1);
    row->addWidget(*exact);
    l->addLayout(row);
    *tree = new ui::KeyedTree(page);
    (*tree)->setObjectName(QStringLiteral("oletree"));
    (*tree)->use_audit_images();
    l->addWidget(*tree, 1);
    frame->set_active_page(1);
    return frame;
}

// The name of a new record, asked in a small modal window, at most as long
// as the record's name field holds.
QString ask_record_name(int max_length) {
    // Returns an empty string both for Cancel and for a name of nothing but blanks, so
    // add_record() needs a single test to give up. The length limit applies to the text as typed,
    // before trimming; max_length 0 means no limit is set.
    QDialog d;
    d.setObjectName(QStringLiteral("addrecord"));
    d.setWindowTitle(QStringLiteral("Добавить запись"));
    auto* l = new QVBoxLayout(&d);
    l->addWidget(new QLabel(QStringLiteral("Наименование записи:"), &d));
    auto* edit = new QLineEdit(&d);
    edit->setObjectName(QStringLiteral("name"));
    if (max_length > 0) edit->setMaxLength(max_length);
    edit->setMinimumWidth(400);  // room for a working paper's usual name
    l->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    l->addWidget(buttons);
    ui::prompts().run_modal(&d);
    return d.result() == QDialog::Accepted ? edit->text().trimmed() : QString();
}

}  // namespace

void set_file_opener(FileOpener f) { file_opener() = std::move(f); }

// Takes the key as a number, 13 being Enter, so it can be called directly as well as from
// keyPressEvent(). The call is logged before on_enter runs, which puts it ahead of whatever the
// handler logs. An empty log_as turns logging off.
void TreeSearchBox::KeyPress(int nKeyCode, int nShiftAltCtrl) {
    if (!log_as.isEmpty())
        suite::log_call(
            log_as, QStringLiteral("KeyPress"),
            {{QStringLiteral("box"), objectName()}, {QStringLiteral("args"), QJsonArray{nKeyCode, nShiftAltCtrl}}});
    if (nKeyCode == 13 && on_enter) on_enter();
}

void TreeSearchBox::keyPressEvent(QKeyEvent* e) {
    // Enter without modifiers is turned into KeyPress(13, 0) and accepted, so it goes no further
    // to the parent widgets. Other keys must reach QLineEdit, or typing and editing would stop
    // working.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        KeyPress(13, 0);
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TreeSearchBox::mouseDoubleClickEvent(QMouseEvent* e) {
    // The base class goes first, so the line edit's own double-click selection is already made
    // when the callback runs.
    QLineEdit::mouseDoubleClickEvent(e);
    if (on_double_click) on_double_click();
}

// Builds the widgets and wires them up without touching a table. The trees stay empty until Init
// has opened the session and called rebuild().
AuditMainWindow::AuditMainWindow() : ui::Form(window_class) {
    set_caption(title);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    tool_ = new QToolBar(this);
    tool_->setObjectName(QStringLiteral("tool"));
    auto* tree_button = ui::control<QToolButton>(tool_, "command14", QStringLiteral("Дерево"),
                                                 QStringLiteral("Работа с деревом файла"));
    tool_->addWidget(tree_button);
    // The arguments are read when the button is clicked, not when it is connected: the data
    // session and the folders are set only later, by Init.
    connect(tree_button, &QToolButton::clicked, this, [this] {
        ui::forms().open(QStringLiteral("treebrow"),
                         {core::Value::text(name()), core::Value::number(data_session()), core::Value::text(tmpworkdir),
                          core::Value::text(tmpsubst), core::Value::number(y()), core::Value::number(x())});
    });
    // The file manager works on behalf of this window: it attaches into its trees.
    auto* files_button = ui::control<QToolButton>(tool_, "command15", QStringLiteral("Файлы"),
                                                  QStringLiteral("Файл менеджер по работе с файлами"));
    tool_->addWidget(files_button);
    connect(files_button, &QToolButton::clicked, this, [this] { open_file_manager(); });
    l->addWidget(tool_);
    auto* split = new QSplitter(Qt::Horizontal, this);
    pageframe2_ = make_pane(split, "pageframe2", &tree2_, &poisk_, &check1_, "poisk", "CHECK1");
    pageframe1_ = make_pane(split, "pageframe1", &tree1_, &filterlist_, &check2_, "filterlist", "CHECK2");
    // A second tree on pane 1's page, kept hidden. rebuild(1) fills it with the same filter as
    // tree1_, so the two hold the same nodes.
    perentree_ = new ui::KeyedTree(pageframe1_->page(1));
    perentree_->setObjectName(QStringLiteral("perentree"));
    perentree_->use_audit_images();
    perentree_->hide();
    // Pane 2 is added first and so stands on the left, with pane 1 to its right.
    split->addWidget(pageframe2_);
    split->addWidget(pageframe1_);
    l->addWidget(split, 1);
    ponstatus_ = new shell::ponstatus(this);
    ponstatus_->setObjectName(QStringLiteral("ponstatus1"));

    poisk_->log_as = window_class;
    filterlist_->log_as = window_class;
    // Enter in a search box redraws the pane that box belongs to. It sets actipage but not
    // actipageframe_, so the pane that order1 works on changes with a node click, not with a
    // search.
    poisk_->on_enter = [this] {
        actipage = 2;
        rebuild(2);
    };
    filterlist_->on_enter = [this] {
        actipage = 1;
        rebuild(1);
    };
    for (int pane : {1, 2}) {
        ui::KeyedTree* t = pane_tree(pane);
        // pane is captured by value, so each connection keeps its own number. The number stored
        // here decides which tree and which marks order1 uses.
        connect(t, &ui::KeyedTree::NodeClick, this, [this, pane](const QString& key) {
            actipageframe_ = pane;
            node_clicks_ << key;
            suite::log_call(window_class, QStringLiteral("NodeClick"),
                            {{QStringLiteral("pane"), pane}, {QStringLiteral("key"), key}});
        });
    }
    resize(900, 600);
}

AuditMainWindow::~AuditMainWindow() = default;

void AuditMainWindow::open_file_manager() {
    ui::guarded([this] {
        ui::forms().open(QStringLiteral("filer"),
                         {core::Value::number(data_session()), core::Value::text(name()), core::Value::text(cselect),
                          core::Value::logical(true), core::Value::text(caption())});
    });
}

QString AuditMainWindow::poisk2() const { return poisk_->text(); }
void AuditMainWindow::set_poisk2(const QString& t) { poisk_->setText(t); }
QString AuditMainWindow::filterlist1() const { return filterlist_->text(); }
void AuditMainWindow::set_filterlist1(const QString& t) { filterlist_->setText(t); }

// Any number other than 2 gives pane 1's tree.
ui::KeyedTree* AuditMainWindow::pane_tree(int pane) const { return pane == 2 ? tree2_ : tree1_; }

tables::Cursor& AuditMainWindow::t_trud() const { return tables::session(data_session()).get(cselect); }

// Takes the work folder from args[0] and the program folder from args[1]. An argument that is
// missing, empty or not text is looked up in MMConst, and an unreadable MMConst is ignored. The
// work folder then falls back to the default folder, while the program folder may stay empty. An
// error in opening t_trud.dbf is passed on to the caller.
bool AuditMainWindow::Init(const std::vector<core::Value>& args) {
    // The folders come from the opener, else from the settings file of the
    // folder the start-up left current.
    QString work = !args.empty() && args[0].is_text() ? args[0].as_string() : QString();
    QString prog = args.size() > 1 && args[1].is_text() ? args[1].as_string() : QString();
    if (work.isEmpty() || prog.isEmpty()) {
        try {
            const core::MMConst m = core::read_mmconst(core::default_folder() + QStringLiteral("MMConst"));
            if (work.isEmpty()) work = m.get(QStringLiteral("mma4")).as_string();
            if (prog.isEmpty()) prog = m.get(QStringLiteral("mma5")).as_string();
        } catch (const core::Error&) {}
    }
    if (work.trimmed().isEmpty()) work = core::default_folder();
    tmpworkdir = core::quote_folder(core::unquote_folder(work));
    tmpsubst = prog.trimmed().isEmpty() ? QString() : core::quote_folder(core::unquote_folder(prog));

    tables::Session& s = tables::new_session();
    try {
        tables::UseOptions o;
        o.alias = cselect;
        o.area = 0;
        tables::Cursor& c = s.use(core::folder_path(tmpworkdir) + QStringLiteral("t_trud.dbf"), o);
        // Table buffering keeps changes to several rows in memory until commit(), so a move or a
        // deletion of many records is written by one update. The cod order set next is what lets
        // seek_cod() use the index.
        c.set_buffering(tables::buffering::table);
        c.set_order(QStringLiteral("cod"));
    } catch (...) {
        // No audit file to show: the session goes with the refused window.
        tables::release_session(s.id());
        throw;
    }
    open_action_log(s);
    // Set only once the table is open, so Destroy leaves the session alone when Init has failed
    // and already released it. The session number has to be stored before rebuild(), which reaches
    // the table through data_session().
    own_session_ = true;
    set_data_session(s.id());
    rebuild(1);
    rebuild(2);
    // The public variable is declared only when it does not exist yet, so a second window leaves
    // the first one's toolbar in it.
    if (!core::vars().exists(QStringLiteral("tool")))
        core::vars().declare_public(QStringLiteral("tool"), core::Value::object(tool_));
    suite::log_call(window_class, QStringLiteral("open"),
                    {{QStringLiteral("name"), name()},
                     {QStringLiteral("pagen"), data_session()},
                     {QStringLiteral("tmpworkdir"), tmpworkdir}});
    return true;
}

void AuditMainWindow::open_action_log(tables::Session& s) {
    // The windows and editors opened from here log their actions in this
    // session, as the import window's do in session 1. A log that does not
    // open stops nothing: each row it then loses is said when written.
    try {
        const QString folder = core::folder_path(tmpworkdir);
        suite::create_audit_table(folder, QStringLiteral("t_proc"));
        tables::UseOptions o;
        o.alias = QStringLiteral("t_proc");
        o.again = true;
        o.area = 0;
        s.use(folder + QStringLiteral("t_proc.dbf"), o).set_buffering(tables::buffering::table);
        // Makes the audit table the selected one again after t_proc was opened, so later work in
        // this session does not start out on the log table.
        if (tables::Cursor* t = s.cursor(cselect)) s.select(t->alias());
    } catch (const core::Error&) {}
}

void AuditMainWindow::Destroy() {
    // Tree windows of this window work in its data session: they close first,
    // while their cursors can still be closed, instead of staying behind with
    // nothing to show.
    for (ui::Form* f : ui::forms().find_by_class(QStringLiteral("treebrow")))
        if (f->property("fform").toString().compare(name(), Qt::CaseInsensitive) == 0) f->Release();
    // False after a failed Init or an earlier Destroy, which makes a second call harmless to the
    // session.
    if (!own_session_) return;
    try {
        // Pending rows are written before the session goes, since its cursors go with it. A
        // core::Error here is swallowed so that the release below still happens.
        if (tables::Cursor* c = tables::session(data_session()).cursor(cselect); c && c->has_pending()) commit();
    } catch (const core::Error&) {}
    tables::release_session(data_session());
    own_session_ = false;
}

// Returns true when nothing was pending or the update went through. On a refused update it tells
// the user, drops the buffered changes and returns false, so the cursor is left without pending
// rows either way. Move and delete rebuild the tree only on true.
bool AuditMainWindow::commit() {
    tables::Cursor& c = t_trud();
    if (!c.has_pending() || c.table_update()) return true;
    ui::prompts().box(
        QStringLiteral("Записи аудиторского файла изменены другим пользователем. Изменения не сохранены."), title,
        ui::Icon::Exclamation);
    c.table_revert();
    return false;
}

void AuditMainWindow::rebuild(int pane) {
    // Rows other windows left buffered go to disk with the rebuild.
    commit();
    if (pane == 2) {
        build_pane(2, tree2_, poisk_->text(), check1_->isChecked());
    } else {
        build_pane(1, tree1_, filterlist_->text(), check2_->isChecked());
        build_pane(1, perentree_, filterlist_->text(), check2_->isChecked());
    }
}

// Reads the table afresh, picks the records to show, groups them by parent and places them with an
// explicit stack instead of recursion, so a deep tree cannot exhaust the call stack. Blank filter
// text shows every record read.
void AuditMainWindow::build_pane(int, ui::KeyedTree* tree, const QString& text, bool exact) {
    const bool filtered = !text.trimmed().isEmpty();
    const std::vector<TrudRecord> recs = read_trud(t_trud(), filtered);
    // Remembered before clear_nodes() wipes the selection. It is restored at the end if that node
    // is still there; otherwise the root is selected.
    const QString keep = tree->selected_key();
    QSet<qint64> shown;
    if (filtered) {
        // The matching records and the way up to the root, so the tree stays whole.
        // Their descendants stay too, so a record added under a found one is seen.
        const QStringList patterns = search_patterns(text, exact);
        QHash<qint64, qint64> parent_of;
        QMultiHash<qint64, qint64> children_of;
        for (const TrudRecord& r : recs) {
            parent_of.insert(r.cod, r.parent);
            if (r.cod != r.parent) children_of.insert(r.parent, r.cod);
        }
        std::vector<qint64> below;
        for (const TrudRecord& r : recs) {
            if (!matches_any(r.name, patterns) && !matches_any(r.primech, patterns) && !matches_any(r.title2, patterns))
                continue;
            below.push_back(r.cod);
            // Climbs from a match to the root and stops at parent 0, at a parent that is not in
            // the table, or at a record already shown, so a loop of parents ends too. Example:
            // with 2 under 1, and 3 and 4 under 2 and 1, a match on 2 adds 2 and 1 here; the walk
            // down below adds 3, and 4 stays hidden.
            for (qint64 c = r.cod; c != 0 && !shown.contains(c); c = parent_of.value(c, 0)) shown.insert(c);
        }
        // Kept apart from shown on purpose: a matching record may already be in shown as the
        // ancestor of another match, and its descendants still have to be collected.
        QSet<qint64> visited;
        while (!below.empty()) {
            const qint64 cod = below.back();
            below.pop_back();
            if (visited.contains(cod)) continue;
            visited.insert(cod);
            shown.insert(cod);
            for (auto it = children_of.constFind(cod); it != children_of.cend() && it.key() == cod; ++it)
                below.push_back(it.value());
        }
    }
    // The lists hold pointers into recs, which must stay unchanged until the tree is built.
    QHash<qint64, std::vector<const TrudRecord*>> children;
    for (const TrudRecord& r : recs)
        if (!filtered || shown.contains(r.cod)) children[r.parent].push_back(&r);

    tree->setUpdatesEnabled(false);
    tree->clear_nodes();
    tree->add_node({}, ui::KeyedTree::relation_child, root_key, root_text, QStringLiteral("World"));
    auto place = [&](const TrudRecord& r, const QString& parent) {
        const QString key = node_key(r.cod);
        // A key already in the tree is refused, and its children are then not pushed again. This
        // is what ends the walk when parents form a loop or a cod occurs twice.
        if (tree->has_node(key)) return false;
        tree->add_node(parent, ui::KeyedTree::relation_child, key, r.name.trimmed(), status_image(r.priz));
        if (r.zakl != 0) tree->set_node_back_color(key, edit_colour(r.zakl));
        return true;
    };
    // Children in cod order below their parent; what no path from the root
    // reaches (orphans, loops) hangs under the root.
    std::vector<std::pair<const TrudRecord*, QString>> stack;
    auto push_children = [&](qint64 cod, const QString& key) {
        auto it = children.find(cod);
        if (it == children.end()) return;
        // Pushed in reverse because the stack gives back the last entry first: children 4, 7, 9 go
        // in as 9, 7, 4 and are placed as 4, 7, 9. A record that names itself as parent is skipped
        // here.
        for (auto r = it->rbegin(); r != it->rend(); ++r)
            if ((*r)->cod != cod) stack.emplace_back(*r, key);
    };
    push_children(0, root_key);
    auto run = [&] {
        while (!stack.empty()) {
            // Copied out before pop_back(), because push_children() may grow the stack and move
            // its entries.
            auto [r, parent] = stack.back();
            stack.pop_back();
            if (place(*r, parent)) push_children(r->cod, node_key(r->cod));
        }
    };
    run();
    // Picks up what the first run missed. If 5 and 6 are each other's parent, 5 is hung under the
    // root, 6 goes below it, and the second visit to 5 is refused by place().
    for (const TrudRecord& r : recs) {
        if ((filtered && !shown.contains(r.cod)) || tree->has_node(node_key(r.cod))) continue;
        stack.emplace_back(&r, root_key);
        run();
    }
    tree->set_node_expanded(root_key, true);
    tree->select_key(tree->has_node(keep) ? keep : root_key);
    tree->setUpdatesEnabled(true);
}

// Reads the distinct, non-blank values of the cursor's Key field in scan order. An empty name, an
// unknown cursor or a missing Key field gives an empty list, the same as no marks at all.
QStringList AuditMainWindow::marked_keys(const QString& cursor_name) const {
    QStringList keys;
    if (cursor_name.isEmpty()) return keys;
    tables::Cursor* c = tables::session(data_session()).cursor(cursor_name);
    if (!c || c->field_index(QStringLiteral("Key")) < 0) return keys;
    c->scan(QString(), [&](tables::Cursor& r) {
        const QString k = r.value(QStringLiteral("Key")).as_string().trimmed();
        if (!k.isEmpty() && !keys.contains(k)) keys << k;
        return true;
    });
    return keys;
}

// Works on the pane where a node was last clicked. The marks come from the cursor named in c3 for
// pane 2 and in c4 for pane 1. The selected node is the target for move and copy, the parent for a
// new record, and the record itself for view and open. An unknown bar is logged and otherwise
// ignored.
void AuditMainWindow::order1(int n1, int bar, int n3, int n4, bool l5, const QString& c3, const QString& c4) {
    const int pane = actipageframe_;
    ui::KeyedTree* tree = pane_tree(pane);
    const QString selected = tree->selected_key();
    QStringList marked = marked_keys(pane == 2 ? c3 : c4);
    suite::log_call(window_class, QStringLiteral("order1"),
                    {{QStringLiteral("args"), QJsonArray{n1, bar, n3, n4, l5, c3, c4}},
                     {QStringLiteral("pane"), pane},
                     {QStringLiteral("selected"), selected},
                     {QStringLiteral("marked"), QJsonArray::fromStringList(marked)}});
    const qint64 target = cod_of_key(selected);
    switch (bar) {
        case 9: add_record(tree, target); break;
        case 10: view_record(target); break;
        case 23: open_record_file(target, true); break;
        case 24: open_record_file(target, false); break;
        case 11: move_records(marked, target); break;
        case 12: copy_records(marked, target); break;
        // Only deletion falls back to the selected node when nothing is marked; move and copy ask
        // for marks instead.
        case 13: delete_group(marked.isEmpty() ? QStringList{selected} : marked); break;
        default: break;
    }
}

void AuditMainWindow::add_record(ui::KeyedTree* tree, qint64 parent) {
    tables::Cursor& c = t_trud();
    const int name_field = c.field_index(QStringLiteral("name"));
    // The width of the name field limits the input, and a table without that field gives 0, so no
    // limit.
    const QString text = ask_record_name(name_field >= 0 ? c.field_width(name_field) : 0);
    if (text.isEmpty()) return;
    suite::AuditRow row = {{QStringLiteral("name"), core::Value::text(text)},
                           {QStringLiteral("parent"), core::Value::number(double(parent), 10, 0)},
                           {QStringLiteral("priz"), core::Value::text(QStringLiteral("U"))}};
    if (c.field_index(QStringLiteral("created")) >= 0)
        row.insert(QStringLiteral("created"), core::Value::datetime(core::now()));
    const qint64 cod = suite::add_t_trud_row(c, row);
    rebuild(tree == tree2_ ? 2 : 1);
    // The new record may be missing from a filtered tree, for instance when its parent is shown
    // only as the way up to a match, so the node is checked before it is selected.
    if (tree->has_node(node_key(cod))) tree->select_key(node_key(cod));
}

namespace {
// Leaves the cursor on the record when it returns true, and callers then read or change the
// current row. The index is tried when the cod order is active; without that order, or after a
// miss, locate() searches by condition. Cod 0 stands for no record and fails at once.
bool seek_cod(tables::Cursor& c, qint64 cod) {
    if (cod == 0) return false;
    if (c.order_tag().compare(QStringLiteral("cod"), Qt::CaseInsensitive) == 0 &&
        c.seek(core::Value::number(double(cod))))
        return true;
    return c.locate(QStringLiteral("cod = %1").arg(cod));
}
}  // namespace

void AuditMainWindow::view_record(qint64 cod) {
    tables::Cursor& c = t_trud();
    if (!seek_cod(c, cod)) {
        ui::prompts().box(QStringLiteral("Выберите запись аудиторского файла."), title, ui::Icon::Information);
        return;
    }
    QStringList lines;
    for (const char* f : {"name", "priz", "tabl_str", "file2", "created"}) {
        // Fields that this table lacks are passed over, so the box lists just those it has.
        const int i = c.field_index(QLatin1String(f));
        if (i < 0) continue;
        const QString v = c.value(i).is_text() ? c.value(i).as_string().trimmed() : core::transform(c.value(i));
        lines << QStringLiteral("%1: %2").arg(QLatin1String(f), v);
    }
    lines << QStringLiteral("путь: %1").arg(pane_tree(actipageframe_)->full_path(node_key(cod)));
    ui::prompts().box(lines.join(u'\r'), title, ui::Icon::Information);
}

void AuditMainWindow::open_record_file(qint64 cod, bool photocopy) {
    tables::Cursor& c = t_trud();
    if (!seek_cod(c, cod)) {
        ui::prompts().box(QStringLiteral("Выберите запись аудиторского файла."), title, ui::Icon::Information);
        return;
    }
    QString path;
    // A photocopy is the record's second file; its own file comes first otherwise.
    const QStringList fields = photocopy ? QStringList{QStringLiteral("file2"), QStringLiteral("tabl_str")}
                                         : QStringList{QStringLiteral("tabl_str"), QStringLiteral("file2")};
    // The first field that is not blank wins, whether or not its file exists. With tabl_str filled
    // in and its file gone, the user is told so and file2 is not tried.
    for (const QString& f : fields) {
        if (c.field_index(f) < 0) continue;
        const QString p = core::unquote_folder(c.value(f).as_string().trimmed());
        if (!p.isEmpty()) {
            path = p;
            break;
        }
    }
    QString resolved;
    try {
        resolved = path.isEmpty() ? QString() : core::resolve_path(path);
    } catch (const core::Error&) {}
    if (resolved.isEmpty() || !QFileInfo::exists(resolved)) {
        ui::prompts().box(QStringLiteral("Файл не найден: ") + path, title, ui::Icon::Exclamation);
        return;
    }
    const QFileInfo fi(resolved);
    // Folders are left out because on Unix the execute permission on a folder means it can be
    // entered. A .desktop file is a launcher, so it brings up the question even without that
    // permission.
    if ((fi.isExecutable() && !fi.isDir()) ||
        fi.suffix().compare(QStringLiteral("desktop"), Qt::CaseInsensitive) == 0) {
        if (!ui::prompts().ask_yes_no(QStringLiteral("Файл %1 — программа. Запустить его?").arg(fi.fileName()), title,
                                      ui::Icon::Exclamation))
            return;
    }
    if (!open_file(resolved))
        ui::prompts().box(QStringLiteral("Не удалось открыть файл ") + resolved, title, ui::Icon::Exclamation);
}

// Gives the marked records a new parent; their descendants follow because they still point at the
// moved records. Keys that match no record and moves that would make a loop are skipped, and the
// user is told only if nothing could be moved.
void AuditMainWindow::move_records(const QStringList& keys, qint64 target) {
    if (keys.isEmpty()) {
        ui::prompts().box(QStringLiteral("Отметьте записи для переноса."), title, ui::Icon::Information);
        return;
    }
    tables::Cursor& c = t_trud();
    QHash<qint64, qint64> parent_of;
    for (const TrudRecord& r : read_trud(c, false)) parent_of.insert(r.cod, r.parent);
    int moved = 0;
    for (const QString& k : keys) {
        const qint64 cod = cod_of_key(k);
        if (cod == 0 || !parent_of.contains(cod)) continue;
        // A node cannot go below itself or one of its own descendants.
        bool inside = false;
        // Walks up from the target looking for cod. With 2 under 1 and 3 under 2, moving 1 to 3
        // visits 3, 2, 1 and is refused. The guard ends the walk if the stored parents already
        // form a loop. Target 0 skips the walk, so a move to the top level passes.
        for (qint64 a = target, guard = 0; a != 0 && guard <= parent_of.size(); a = parent_of.value(a, 0), ++guard)
            if (a == cod) inside = true;
        if (inside || !seek_cod(c, cod)) continue;
        c.replace(QStringLiteral("parent"), core::Value::number(double(target), 10, 0));
        parent_of[cod] = target;
        ++moved;
    }
    if (moved == 0) {
        ui::prompts().box(QStringLiteral("Записи нельзя перенести сюда."), title, ui::Icon::Exclamation);
        return;
    }
    if (commit()) rebuild(actipageframe_);
}

// Copies the marked records themselves, not their descendants. The rows are all collected before
// the first is added, so the search for a source never runs among fresh copies.
void AuditMainWindow::copy_records(const QStringList& keys, qint64 target) {
    if (keys.isEmpty()) {
        ui::prompts().box(QStringLiteral("Отметьте записи для копирования."), title, ui::Icon::Information);
        return;
    }
    tables::Cursor& c = t_trud();
    std::vector<suite::AuditRow> rows;
    for (const QString& k : keys) {
        if (!seek_cod(c, cod_of_key(k))) continue;
        suite::AuditRow row;
        // Field names as the table spells them may be capitals; the row's are lower case.
        for (int i = 0; i < c.field_count(); ++i) row.insert(c.field_name(i).toLower(), c.value(i));
        row.insert(QStringLiteral("parent"), core::Value::number(double(target), 10, 0));
        // The copy starts with zakl 0, which build_pane() draws without a background colour.
        row.insert(QStringLiteral("zakl"), core::Value::number(0, 1, 0));
        rows.push_back(std::move(row));
    }
    for (suite::AuditRow& r : rows) suite::add_t_trud_row(c, std::move(r));
    rebuild(actipageframe_);
}

// Deletes the given records with everything below them. The whole group is worked out before the
// question, so the number shown includes descendants: with 2 and 3 under 1, marking 1 and 2 asks
// about 3 records.
void AuditMainWindow::delete_group(const QStringList& keys) {
    tables::Cursor& c = t_trud();
    QHash<qint64, std::vector<qint64>> children;
    for (const TrudRecord& r : read_trud(c, false))
        if (r.cod != r.parent) children[r.parent].push_back(r.cod);
    QSet<qint64> group;
    std::vector<qint64> todo;
    for (const QString& k : keys)
        if (const qint64 cod = cod_of_key(k); cod != 0) todo.push_back(cod);
    while (!todo.empty()) {
        const qint64 cod = todo.back();
        todo.pop_back();
        // A record may be reached twice, through its own mark and through a marked ancestor, or by
        // a loop of parents. Skipping known ones keeps the count right and ends the walk.
        if (group.contains(cod)) continue;
        group.insert(cod);
        for (qint64 ch : children.value(cod)) todo.push_back(ch);
    }
    if (group.isEmpty()) {
        ui::prompts().box(QStringLiteral("Выберите запись аудиторского файла."), title, ui::Icon::Information);
        return;
    }
    if (!ui::prompts().ask_yes_no(QStringLiteral("Удалить записи группы (%1)?").arg(group.size()), title)) return;
    // The set has no fixed order, so parents may be deleted before their children. That does no
    // harm, since the group is already complete and each record is looked up by its own cod.
    for (qint64 cod : group)
        if (seek_cod(c, cod) && !c.deleted()) c.delete_record();
    if (commit()) rebuild(actipageframe_);
}

// Must be called before the window can be opened by its class name. The factory only constructs
// the form; folders and tables wait for Init.
void register_audit_main_window() {
    ui::forms().register_form(window_class, [] { return new AuditMainWindow; });
}

}  // namespace filetools
