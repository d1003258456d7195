/*
 * Runs the life of a data window: it opens the window's session, moves through the source table's
 * records, and ties the window to the menu bar and the INI file. Each move selects the source
 * table through `select_source`, passes `pending_change_check`, shifts the cursor and refreshes
 * the form if it landed on another record. `Init` and `Destroy` form a pair: what the first
 * disables, restores or adds, the second enables, saves or removes. The helpers at the top find
 * menus by object name and menu entries by the number in their action data.
 */
#include "shell/baseform.h"

#include "core/paths.h"
#include "core/vars.h"
#include "shell/export_to_excel.h"
#include "shell/ini_file.h"
#include "shell/refresh_timer.h"
#include "shell/resizable.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/frame.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

namespace shell {

namespace {

// The object name by which the popup is found again; the title the user sees is set separately in
// `make_window_popup`.
const QString kWindowPopup = QStringLiteral("Window");

// The number a text starts with, 0 when none.
int leading_number(const QString& s) {
    const QString t = s.trimmed();
    qsizetype i = 0;
    // One sign may lead the digits: "-15abc" is cut to "-15" and gives -15. A sign alone, or a
    // number too large for int, fails to convert and gives 0.
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) ++i;
    while (i < t.size() && t[i].isDigit()) ++i;
    bool ok = false;
    const int n = t.left(i).toInt(&ok);
    return ok ? n : 0;
}

// "a,b" as two numbers; without a comma the first is 0 and the second the whole value.
std::pair<int, int> number_pair(const QString& v) {
    // "120,45" gives {120, 45}, while "80" gives {0, 80}. An empty half counts as 0.
    const qsizetype comma = v.indexOf(u',');
    if (comma < 0) return {0, leading_number(v)};
    return {leading_number(v.left(comma)), leading_number(v.mid(comma + 1))};
}

QString read_entry(const QString& key, const QString& section) {
    // Longer entries lose their tail: "1200,1600" has 9 characters and fits, "12000,16000" has 11
    // and would be read as "12000,1600".
    return ReadFromINIFile(key, section, baseform_ini_path()).left(10);  // a 10-character buffer
}

QMenuBar* app_menu_bar() {
    ui::Frame* f = ui::frame();
    return f ? f->menuBar() : nullptr;
}

QMenu* popup_named(const QString& name) {
    // An empty name has to be refused, since it would match a menu that has no object name.
    QMenuBar* bar = app_menu_bar();
    if (!bar || name.isEmpty()) return nullptr;
    for (QMenu* m : bar->findChildren<QMenu*>()) {
        if (m->objectName().compare(name, Qt::CaseInsensitive) == 0) return m;
    }
    return nullptr;
}

// Bar numbers live in the actions' data; built-in commands have negative ones.
QAction* bar_of(QMenu* popup, int number) {
    if (!popup) return nullptr;
    for (QAction* a : popup->actions()) {
        // An action without data reads as 0, so 0 cannot identify an entry. Callers therefore look
        // up only a nonzero `PadOfWindow` or a positive `NumPad`.
        if (a->data().toInt() == number) return a;
    }
    return nullptr;
}

QMenu* make_window_popup(QMenuBar* bar) {
    auto* popup = new QMenu(QStringLiteral("&Окно"), bar);
    popup->setObjectName(kWindowPopup);
    popup->menuAction()->setStatusTip(QStringLiteral("Выбор активного окна"));
    popup->menuAction()->setShortcut(QKeySequence(Qt::ALT | Qt::Key_W));
    QAction* help = nullptr;
    for (QAction* a : bar->actions()) {
        if (a->menu() && a->menu()->objectName().compare(QStringLiteral("HELP"), Qt::CaseInsensitive) == 0) help = a;
    }
    // Places the popup before the HELP menu. When there is none, `help` is null and Qt adds the
    // popup at the end.
    bar->insertMenu(help, popup);
    QMdiArea* mdi = ui::frame() ? ui::frame()->mdi() : nullptr;
    auto add = [&](const QString& prompt, int number, auto slot) {
        QAction* a = popup->addAction(prompt);
        a->setData(number);
        // Without an MDI area the commands still appear, but nothing is connected to them.
        if (mdi) QObject::connect(a, &QAction::triggered, mdi, slot);
        return a;
    };
    add(QStringLiteral("Упорядочить все окна"), -1, &QMdiArea::tileSubWindows);
    add(QStringLiteral("Каскадное расположение"), -2, &QMdiArea::cascadeSubWindows);
    // Separators carry their position as number, 3 here and 5 below. As the last entry holds 5,
    // `AddToMenu` gives the first window 6.
    popup->addSeparator()->setData(3);
    add(QStringLiteral("Цикл по окнам"), -3, &QMdiArea::activateNextSubWindow)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    popup->addSeparator()->setData(5);
    return popup;
}

// Looks the form up by name when the entry is chosen; a name that finds no form is ignored. A form
// inside the MDI area is activated through the area, a free-standing one is raised directly.
void activate_window(const QString& name) {
    ui::Form* f = ui::forms().find(name);
    if (!f) return;
    if (QMdiSubWindow* s = f->sub_window()) {
        if (QMdiArea* area = s->mdiArea()) area->setActiveSubWindow(s);
    } else {
        f->raise();
        f->activateWindow();
    }
}

// Measures the MDI sub-window when there is one, the same widget that `RestoreWindowPos` moves and
// resizes.
QRect outer_geometry(const ui::Form* f) { return f->sub_window() ? f->sub_window()->geometry() : f->geometry(); }

}  // namespace

QString baseform_ini_path() {
    QString folder = core::default_folder();
    if (app_object_exists()) {
        QObject* app = core::vars().get(QStringLiteral("oApp")).as_object();
        const QString local = app->property("LocalPath").toString().trimmed();
        // A separator is added only when the path lacks one. The default folder is joined to the
        // file name as it stands.
        if (!local.isEmpty()) folder = local.endsWith(u'/') || local.endsWith(u'\\') ? local : local + u'/';
    }
    return folder + QLatin1String(INIFILE);
}

bool app_object_exists() {
    auto& v = core::vars();
    // `get` is reached only when the variable exists. A variable that holds something other than
    // an object counts as absent.
    return v.exists(QStringLiteral("oApp")) && v.get(QStringLiteral("oApp")).as_object() != nullptr;
}

// Looks for the word inside each class name up the inheritance chain, which also matches names
// with a namespace such as "shell::baseform". A form whose classes do not match can still qualify
// by its design name.
bool is_base_form(const QObject* window) {
    if (!window) return false;
    for (const QMetaObject* m = window->metaObject(); m; m = m->superClass()) {
        if (QLatin1String(m->className()).contains(QLatin1String("baseform"), Qt::CaseInsensitive)) return true;
    }
    if (auto* f = qobject_cast<const ui::Form*>(window))
        return f->design_name().contains(QLatin1String("baseform"), Qt::CaseInsensitive);
    return false;
}

baseform::baseform(const QString& design_name, QWidget* parent, bool private_session) : aform(design_name, parent) {
    set_caption(QStringLiteral("Базовая форма"));
    set_key_preview(true);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setMinimumSize(60, 50);
    // The id is kept so that the destructor releases this session and no other; 0 means that the
    // window works in a session it was given.
    if (private_session) {
        private_session_ = tables::new_session().id();
        set_data_session(private_session_);
    }
    to_excel_ = export_to_excel::create(this);
    if (to_excel_) {
        // With the form as parent, Qt deletes the export object together with the window.
        to_excel_->setParent(this);
        to_excel_->setObjectName(QStringLiteral("ToExcel"));
    }
    rtimer_ = new refresh_timer(this);
}

baseform::~baseform() {
    if (private_session_) tables::release_session(private_session_);
}

QObject* baseform::rtimer_object() const { return rtimer_; }

tables::Session& baseform::work_session() const { return tables::session(data_session()); }

// Makes the source table the selected one. On false the selection is left as it was, so callers
// can go on with the table selected before.
bool baseform::select_source_if_open() {
    tables::Session& s = work_session();
    const QString alias = SourceTable.trimmed();
    if (alias.isEmpty() || !s.used(alias)) return false;
    s.select(alias);
    return true;
}

// The result of the selection is ignored on purpose: if the source table is not open, the cursor
// of the selected area is used. Callers test for null, the case of no table there.
tables::Cursor* baseform::select_source() {
    select_source_if_open();
    tables::Session& s = work_session();
    return s.cursor(s.selected_area());
}

// An added record that is still empty is dropped without a question. After an edit `lAllowEdits`
// is false, so the second test applies. Answering No undoes the changes and lets the operation go
// on; the only way to false is a failed `Save`.
bool baseform::pending_change_check() {
    if (IsNewAndEmpty()) {
        Undo();
        return true;
    }
    if (DataChanged() && AskToSave() == IDCANCEL) return false;
    return true;
}

int baseform::AskToSave() {
    const ui::Answer a =
        ui::prompts().box(QStringLiteral("Записать изменения?"), caption(), ui::Icon::Question, ui::Buttons::YesNo);
    // The box offers just Yes and No, so `IDCANCEL` reports that saving failed. Any answer other
    // than Yes discards the changes.
    if (a == ui::Answer::Yes) return Save() ? IDYES : IDCANCEL;
    Undo();
    return IDNO;
}

// Returns `FILE_BOF` after a successful move and `FILE_CANCEL` when the pointer was already there.
int baseform::First() {
    if (!pending_change_check()) return FILE_CANCEL;
    tables::Cursor* c = select_source();
    if (!c) return FILE_CANCEL;
    // Taken after the pending-change check, so a shift of the pointer caused by saving or undoing
    // is not mistaken for this move.
    const qint64 before = c->recno();
    c->go_top();
    if (c->recno() == before) return FILE_CANCEL;
    if (c->eof()) return FILE_EOF;
    RefreshForm();
    return FILE_BOF;
}

int baseform::Last() {
    if (!pending_change_check()) return FILE_CANCEL;
    tables::Cursor* c = select_source();
    if (!c) return FILE_CANCEL;
    const qint64 before = c->recno();
    c->go_bottom();
    if (c->recno() == before) return FILE_CANCEL;
    // `FILE_EOF` is the result of a successful move as well; at end of file there is no record to
    // show, so the refresh is left out.
    if (!c->eof()) RefreshForm();
    return FILE_EOF;
}

int baseform::Next() {
    tables::Cursor* c = select_source();
    if (!c) return FILE_CANCEL;
    // Tested before the pending-change check, so the user is not asked to save for a move that
    // cannot happen.
    if (c->eof()) return FILE_EOF;
    if (!pending_change_check()) return FILE_CANCEL;
    // Saving or undoing is up to the derived window and may select another table, so the source is
    // selected afresh.
    c = select_source();
    const qint64 before = c->recno();
    c->skip(1);
    if (c->eof()) {
        // Brings the pointer back from behind the last record. On record 5 of 5 the step reaches
        // end of file, this returns to 5, and the form needs no refresh.
        c->skip(-1);
        return FILE_EOF;
    }
    if (c->recno() == before) return FILE_CANCEL;
    RefreshForm();
    return FILE_OK;
}

// Mirrors `Next`: the start of the table is tested first, then pending changes, then the source is
// selected again before the step.
int baseform::Prior() {
    tables::Cursor* c = select_source();
    if (!c) return FILE_CANCEL;
    if (c->bof()) return FILE_BOF;
    if (!pending_change_check()) return FILE_CANCEL;
    c = select_source();
    const qint64 before = c->recno();
    c->skip(-1);
    if (c->bof()) return FILE_BOF;
    if (c->recno() == before) return FILE_CANCEL;
    RefreshForm();
    return FILE_OK;
}

bool baseform::AddNew() {
    if (!pending_change_check()) return false;
    // The source table when it is open, so a blank record never lands in
    // whatever table happens to be selected.
    tables::Cursor* c = select_source();
    if (!c) return false;
    c->append_blank();
    RefreshForm();
    return true;
}

// Neither asks about pending changes nor refreshes the form; both are left to the caller.
bool baseform::Delete() {
    tables::Cursor* c = select_source();
    if (!c || c->eof()) return false;
    c->delete_record();
    c->skip(1);
    // After deleting the last record, steps back to the one before. When start and end of file
    // hold at once there is no record to return to, so the pointer stays.
    if (c->eof() && !c->bof()) c->skip(-1);
    return true;
}

void baseform::SetTime() { rtimer_->settime(); }

void baseform::RefreshForm() {
    // Remembers whether painting was already off, so a caller that froze the window finds it still
    // frozen afterwards. The toolbars and the form then repaint together.
    const bool was_locked = !updatesEnabled();
    setUpdatesEnabled(false);
    RefreshToolBars();
    aform::RefreshForm();
    setUpdatesEnabled(!was_locked);
}

bool baseform::Init(const std::vector<core::Value>& args) {
    // An argument that is missing or of another type counts as 0 or empty text. Both are set
    // before `aform::Init`, so code run from there sees them.
    NumPad = !args.empty() && args[0].is_numeric() ? static_cast<int>(args[0].as_int()) : 0;
    MainMenu = args.size() > 1 && args[1].is_text() ? args[1].as_string() : QString();
    aform::Init(args);
    // The entry that opened the window stays disabled while the window lives; `Destroy` enables it
    // under the same condition.
    if (NumPad > 0 && !MainMenu.isEmpty()) set_menu_bar_enabled(false);
    if (app_object_exists()) {
        RestoreWindowPos();
        AddToMenu();
    }
    return true;
}

void baseform::Activate() {
    aform::Activate();
    // A false flag skips the work below for one activation and is then set again.
    if (!IsNeedActivate) {
        IsNeedActivate = true;
        return;
    }
    // Another window sharing the session may have selected a different table, so the source is
    // selected again before the refresh reads it.
    select_source_if_open();
    if (QAction* a = own_bar()) a->setChecked(true);
    RefreshForm();
}

void baseform::Deactivate() {
    aform::Deactivate();
    if (QAction* a = own_bar()) a->setChecked(false);
}

bool baseform::QueryUnload() {
    tables::Session& s = work_session();
    // A table that is already selected is kept. The source is tried only when the selected area is
    // empty, and with no table at all the window closes without a question.
    if (!s.cursor(s.selected_area())) select_source_if_open();
    if (!s.cursor(s.selected_area())) return true;
    return pending_change_check();
}

void baseform::Destroy() {
    aform::Destroy();
    if (NumPad > 0 && !MainMenu.isEmpty()) set_menu_bar_enabled(true);
    if (app_object_exists()) {
        SaveWindowPos();
        RemoveFromMenu();
    }
}

bool baseform::KeyPress(int, int) { return false; }

// `grid_` is a QPointer and turns null by itself if the grid is deleted. A null argument only
// clears the reference, and the signal is sent in that case too.
void baseform::set_grid(QWidget* grid) {
    grid_ = grid;
    if (grid) {
        grid->setParent(this);
        if (grid->objectName().isEmpty()) grid->setObjectName(QStringLiteral("grdlistdocum"));
    }
    emit grid_changed(grid);
}

// Looks at direct children only and stops at the first resizer, so a second one would not be
// asked.
void baseform::Resize() {
    for (QObject* c : children()) {
        if (auto* r = qobject_cast<resizable*>(c)) {
            r->AdjustControls();
            break;
        }
    }
}

void baseform::resizeEvent(QResizeEvent* e) {
    aform::resizeEvent(e);
    ui::guarded([this] { Resize(); });
    emit resized();
}

QAction* baseform::own_bar() const {
    // 0 means the window has no entry in the menu. It must not reach `bar_of`, where it would
    // match an action without data.
    return PadOfWindow != 0 ? bar_of(popup_named(kWindowPopup), PadOfWindow) : nullptr;
}

void baseform::set_menu_bar_enabled(bool on) {
    if (QAction* a = bar_of(popup_named(MainMenu), NumPad)) a->setEnabled(on);
}

void baseform::AddToMenu() {
    QMenuBar* bar = app_menu_bar();
    if (!bar) return;
    QMenu* popup = popup_named(kWindowPopup);
    if (!popup) popup = make_window_popup(bar);
    const QList<QAction*> bars = popup->actions();
    // A new entry continues from the last one: after separator 5 comes 6, then 7. Only when the
    // popup is empty or ends with a negative command number does the count of entries plus one
    // serve instead.
    int number = bars.size() + 1;
    if (!bars.isEmpty() && bars.last()->data().toInt() >= 0) number = bars.last()->data().toInt() + 1;
    QAction* a = popup->addAction(caption().left(50));
    a->setData(number);
    a->setCheckable(true);
    const QString name = this->name();
    // Captures the name and not the form. With `this` as context the connection ends when the form
    // is destroyed.
    connect(a, &QAction::triggered, this, [name] { activate_window(name); });
    PadOfWindow = number;
}

void baseform::RemoveFromMenu() {
    if (PadOfWindow == 0) return;
    if (QAction* a = own_bar()) {
        // `removeAction` takes the entry out of the popup but leaves the object alive, hence the
        // separate delete.
        if (auto* popup = popup_named(kWindowPopup)) popup->removeAction(a);
        delete a;
    }
}

void baseform::RestoreWindowPos(const QString& entry) {
    // Windows with the same caption share one set of entries unless a name is given.
    const QString key = entry.isEmpty() ? caption() : entry;
    QWidget* outer = sub_window() ? static_cast<QWidget*>(sub_window()) : this;
    const QString pos = read_entry(key, QStringLiteral("WindowPositions"));
    if (!pos.isEmpty()) {
        const auto [top, left] = number_pair(pos);
        // The file holds top before left, while `move` takes x first: "40,120" becomes move(120,
        // 40). Size is kept the same way, height before width.
        outer->move(left, top);
    }
    const QString size = read_entry(key, QStringLiteral("WindowSize"));
    if (!size.isEmpty() && sizable()) {
        const auto [h, w] = number_pair(size);
        outer->resize(w, h);
    }
    const QString colour = read_entry(key, QStringLiteral("WindowColor"));
    if (!colour.isEmpty()) set_back_color(leading_number(colour));
}

void baseform::SaveWindowPos(const QString& entry) {
    const QString key = entry.isEmpty() ? caption() : entry;
    const QString file = baseform_ini_path();
    const QRect g = outer_geometry(this);
    // Negative values are stored as 0, so a window at top -8 and left 30 is written as "0,30".
    auto pair = [](int a, int b) { return QStringLiteral("%1,%2").arg(std::max(a, 0)).arg(std::max(b, 0)); };
    SaveToINIFile(key, QStringLiteral("WindowPositions"), pair(g.top(), g.left()), file);
    SaveToINIFile(key, QStringLiteral("WindowColor"), QString::number(back_color()), file);
    if (sizable()) SaveToINIFile(key, QStringLiteral("WindowSize"), pair(g.height(), g.width()), file);
}

}  // namespace shell
