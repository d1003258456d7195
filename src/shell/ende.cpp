/*
 * Builds the popup menu of edit commands and carries out the end of the program. shutdown() makes
 * the form folder current, sets the public variable FlagEnd to true and opens the exit dialog
 * modally. "Да" is refused while other work is open; otherwise it releases windows, then
 * variables, then closes the data sessions, and calls end_program last. "Нет" puts false into
 * FlagEnd, which shutdown() reads when the modal call returns and turns into core::Abandon.
 */
#include "shell/ende.h"

#include "core/error.h"
#include "core/paths.h"
#include "core/vars.h"
#include "shell/environment.h"
#include "shell/errorhan.h"
#include "shell/panestart.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/graphics.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>

namespace shell {

namespace {

// The standard edit command of the focused text control.
void on_focused(const char* slot) {
    // The slot is looked up by name at run time, so line edits and multi-line editors both answer
    // although they share no base class that declares these slots. Without a focused widget
    // nothing happens.
    if (QWidget* w = QApplication::focusWidget()) QMetaObject::invokeMethod(w, slot);
}

// Windows whose caption does not keep the program from ending.
bool harmless_caption(const QString& caption) {
    // The match is exact and case-sensitive, so a changed title makes the window count as open
    // work in Command1_click.
    return caption == QLatin1String("ToolBar1Name") || caption == QLatin1String("ToolBar2Name") ||
           caption == QStringLiteral("Архивация БД");
}

}  // namespace

std::shared_ptr<ui::ShortcutMenu> txt_edit_menu() {
    auto m = std::make_shared<ui::ShortcutMenu>(QStringLiteral("txt_edit"));
    m->add(QStringLiteral("МЕНЮ")).enabled = false;
    // The action stores the bare slot pointer, so callers must pass string literals; a temporary's
    // buffer would be gone when the bar is chosen. The focused control is looked up at that
    // moment, not when the menu is built.
    auto bar = [&](const QString& prompt, const char* key, const char* slot, const char* message) {
        ui::MenuBar& b = m->add(prompt, [slot] { on_focused(slot); });
        b.key_label = QLatin1String(key);
        b.message = QLatin1String(message);
    };
    bar(QStringLiteral("Выделить все"), "Ctrl+A", "selectAll", "Selects all text or items in the current window");
    m->add_separator();
    bar(QStringLiteral("Вырезать"), "Ctrl+X", "cut", "Removes the selection and places it onto the Clipboard");
    bar(QStringLiteral("Копировать"), "Ctrl+C", "copy", "Copies the selection onto the Clipboard");
    m->add_separator();
    bar(QStringLiteral("Вставить"), "Ctrl+V", "paste", "Pastes the contents of the Clipboard");
    m->add_separator();
    bar(QStringLiteral("Откат"), "Ctrl+Z", "undo", "Undoes the last command or action");
    return m;
}

void txt_edit() { txt_edit_menu()->popup(); }

// The shell:: prefix is needed: inside this initializer a plain end_program would name the static
// member itself and call it without end.
std::function<void()> ENDE::end_program = [] { shell::end_program(); };

QStringList ENDE::module_windows() {
    return {QStringLiteral("taskbar"), QStringLiteral("dbexplorer"), QStringLiteral("importsql"),
            QStringLiteral("calculator")};
}

ENDE::ENDE() : ui::Form(QStringLiteral("ENDE")) {
    set_window_kind(ui::WindowKind::Desktop);
    // No control box; a small title bar, kept on top.
    setWindowFlags(Qt::Dialog | Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setWindowIcon(ui::graphic(QStringLiteral("arw09lt.ico")));
    setProperty("HelpContextID", 1180);
    set_key_preview(true);  // Esc is "Нет" whichever button has the focus
    set_caption(QStringLiteral("Завершить работу с программой?"));
    Command1 = new QPushButton(QStringLiteral("Да"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("Нет"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setDefault(true);
    auto* l = new QHBoxLayout(this);
    l->addWidget(Command1);
    l->addWidget(Command2);
    connect(Command1, &QPushButton::clicked, this, ui::guard([this] { Command1_click(); }));
    connect(Command2, &QPushButton::clicked, this, ui::guard([this] { Command2_click(); }));
    setFixedSize(260, 60);
}

bool ENDE::Init(const std::vector<core::Value>& args) {
    if (!args.empty()) cexit = args[0];
    return true;
}

// Read again at each move, so a change of MMmovable also reaches a dialog that is already open.
bool ENDE::movable() { return core::vars().get_or(QStringLiteral("MMmovable"), core::Value()).as_double() == 1; }

void ENDE::showEvent(QShowEvent* e) {
    ui::Form::showEvent(e);
    kept_pos_ = pos();
}

// Unless MMmovable is 1 the dialog goes back where it was shown.
void ENDE::moveEvent(QMoveEvent* e) {
    ui::Form::moveEvent(e);
    if (!isVisible() || !kept_pos_ || restoring_ || movable()) return;
    if (pos() != *kept_pos_) {
        // move() can raise another move event before it returns; the flag makes that nested call
        // leave at once. Shown at (100, 100) and dragged to (130, 100), the dialog returns to
        // (100, 100).
        restoring_ = true;
        move(*kept_pos_);
        restoring_ = false;
    }
}

bool ENDE::KeyPress(int nKeyCode, int nShiftAltCtrl) {
    if (nKeyCode == 27) {
        Command2_click();
        return true;
    }
    return ui::Form::KeyPress(nKeyCode, nShiftAltCtrl);
}

void ENDE::Command1_click() {
    // 1: other sessions or windows still open keep the program running
    const QList<ui::Form*> open = ui::forms().open_forms();
    bool other_window = false;
    for (ui::Form* f : open)
        if (!harmless_caption(f->caption())) other_window = true;
    // More than one data session refuses by itself. Windows refuse when at least four forms are
    // open and one of them has a caption that is not harmless, so three open forms pass whatever
    // their captions.
    if (tables::sessions().size() > 1 || (open.size() >= 4 && other_window)) {
        ui::prompts().box(
            QStringLiteral("Завершить работу с программой не возможно!\rЗакройте все окна и попробуйте еще раз!"),
            QStringLiteral("Сообщение"), ui::Icon::Exclamation);
        return;
    }
    // 2: the end
    ended_ = true;
    tables::set_current_session(1);
    // Must be read before the variables are released, because program_folder() takes the folder
    // from path_prog.
    const QString prog = program_folder();
    if (!prog.isEmpty() && QDir(prog).exists()) core::set_default_folder(prog);
    for (const QString& name : module_windows())
        if (ui::Form* f = ui::forms().find(name)) f->Release();
    // From here on the code uses the address of this but none of the dialog's own data; keep it so
    // when adding steps.
    Release();
    for (ui::Form* f : ui::forms().open_forms())
        if (f != this) f->Release();
    core::Vars& v = core::vars();
    for (const auto& [name, value] : v.visible())
        while (v.exists(name)) v.release(name);
    for (int id : tables::sessions()) tables::session(id).close_all();
    set_shutdown_handler(QString());
    core::set_search_path({});
    // Turns off the hiding of rows marked as deleted, which the framework settings turn on.
    // Session 1 was made current above, so apply() puts the change into force there.
    tables::Session& s1 = tables::session(1);
    s1.edit_settings().deleted = false;
    s1.apply();
    if (end_program) end_program();
}

void ENDE::Command2_click() {
    // FlagEnd has to be set before Release, since shutdown() reads it as soon as the modal call
    // returns.
    core::vars().declare_public(QStringLiteral("FlagEnd"), core::Value::logical(false));
    Release();
}

void shutdown() {
    const QString prog = program_folder();
    // Relies on the trailing "/" of program_folder(): "C:/suite/" gives "C:/suite/form". If that
    // folder does not exist, the current one stays.
    const QString form = prog.isEmpty() ? QString() : core::resolve_path(prog + QStringLiteral("form"));
    if (!form.isEmpty() && QDir(form).exists()) core::set_default_folder(form);
    core::vars().declare_public(QStringLiteral("FlagEnd"), core::Value::logical(true));
    ui::forms().open_modal(QStringLiteral("ENDE"));
    // "Нет" abandons the action that asked; "Да" released every variable.
    if (!core::vars().get_or(QStringLiteral("FlagEnd"), core::Value::logical(true)).as_bool()) throw core::Abandon{};
}

void register_ende() {
    // Has to run before shutdown(), which opens the dialog by this name.
    ui::forms().register_form(QStringLiteral("ENDE"), [] { return new ENDE; });
}

}  // namespace shell
