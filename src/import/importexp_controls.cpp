// The import window's control handlers: the lists, the file boxes, the
// server buttons and the edit shortcut menu.
#include "import/importexp.h"

#include "core/cancel.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/scope_exit.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "import/hotkeys.h"
#include "import/materiality.h"
#include "import/server_controls.h"
#include "import/server_table.h"
#include "server/connection.h"
#include "server/connection_string.h"
#include "shell/display_memory.h"
#include "shell/errorhan.h"
#include "shell/inform.h"
#include "shell/ponstatus.h"
#include "suite/hand_over_names.h"
#include "suite/program_folders.h"
#include "suite/server_login.h"
#include "tables/cursor.h"
#include "tables/dbf_file.h"
#include "tables/session.h"
#include "ui/controls.h"
#include "ui/forms.h"
#include "ui/guard.h"
#include "ui/hot_keys.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace textimport {

namespace {

// Holds the replacement dialog, empty until one is set. A static inside a function is created at
// first use, so setting it works however early the call comes.
FileDialog& file_dialog() {
    static FileDialog d;
    return d;
}

// The one way to the file dialog for the handlers below. It returns an empty string when the user
// cancels, and callers take that as "leave everything as it was".
QString choose_file(const QString& folder, const QStringList& filters, const QString& title) {
    // A replacement gets the same three arguments and its answer is returned unchecked, so it must
    // follow the same convention for cancelling.
    if (file_dialog()) return file_dialog()(folder, filters, title);
    // Qt expects several name filters in one string, parted by two semicolons.
    QFileDialog dlg(QApplication::activeWindow(), title, folder, filters.join(QStringLiteral(";;")));
    // This mode accepts a typed name that does not exist, so a non-empty answer is no proof that
    // there is a file.
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setLabelText(QFileDialog::FileName, QStringLiteral("Файл"));
    dlg.setLabelText(QFileDialog::Accept, QStringLiteral("Выбор"));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().first();
}

}  // namespace

void set_file_dialog(FileDialog d) { file_dialog() = std::move(d); }

// ---- the controls

void Importexp::Combo9_click() {
    // Everything belonging to the server goes off first and the server branch turns its part on
    // again, so switching back to the local target needs no code of its own. Command12 and Label17
    // stay hidden after either choice.
    Text1->setEnabled(false);
    Text8->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{Command9, Command10, Command11, Label16, Command12, Label17})
        w->setVisible(false);
    core::Vars& v = core::vars();
    if (Combo9->currentIndex() == 1) {
        // Checked again although init_controls leaves the row out without a database, because the
        // property can change after the list is filled. On refusal the code runs on into the local
        // settings at the end, so nfil and the caption match row 0.
        if (get(QStringLiteral("bazaserver")).as_string().trimmed().isEmpty()) {
            ui::prompts().box(QStringLiteral("Сетевой вариант невозможен, не определена база данных на сервере"));
            Combo9->setCurrentIndex(0);
        } else {
            v.set(QStringLiteral("nfil"), core::Value::number(int(Target::server), 1, 0));
            set_caption(QStringLiteral("Импорт текста в SQL server"));
            Text1->setEnabled(true);
            Text8->setEnabled(true);
            for (QWidget* w : std::initializer_list<QWidget*>{Command9, Command10, Command11, Label16})
                w->setVisible(true);
            // Leaves before the lines below, which would set the target back to the local table.
            return;
        }
    }
    v.set(QStringLiteral("nfil"), core::Value::number(int(Target::local), 1, 0));
    set_caption(QStringLiteral("Импорт текста в .dbf"));
}

void Importexp::Combo1_click() {
    // All optional inputs are switched off before the type enables its own, so nothing from the
    // previously chosen type stays usable.
    for (QWidget* w :
         std::initializer_list<QWidget*>{Text2, Combo2, Combo3, Combo4, Combo5, Combo6, Command1, TXTDate1, TXTDate2})
        w->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{OptionDate, Optionstr}) {
        w->setEnabled(false);
        w->setVisible(false);
    }
    Check1->setVisible(false);
    Check2->setVisible(false);
    // Taken from the item's data, since rows and type numbers are separate orders: row 8, "Анализ
    // текста через массив", stands for FileType::journal through k_type_numbers.
    const int t = Combo1->currentData().toInt();
    core::vars().set(QStringLiteral("nfiltype"), core::Value::number(t, 2, 0));
    Label4->setText(help_text(t));
    // The flat and 1С 8 types offer the column options and both check boxes, the register its
    // field lists and period, the journal a period and the date options. Other types have no extra
    // inputs and keep everything off.
    switch (FileType(t)) {
        case FileType::flat:
        case FileType::onec8:
        case FileType::onec8_second:
        case FileType::onec8_third:
            Optionstr->setEnabled(true);
            Optionstr->setVisible(true);
            Check1->setVisible(true);
            Check2->setVisible(true);
            break;
        case FileType::accounts_register:
            for (QWidget* w : std::initializer_list<QWidget*>{Combo2, Combo3, Combo4, Combo5, Combo6, Text2, Command1,
                                                              TXTDate1, TXTDate2})
                w->setEnabled(true);
            break;
        case FileType::journal:
            TXTDate1->setEnabled(true);
            TXTDate2->setEnabled(true);
            OptionDate->setEnabled(true);
            OptionDate->setVisible(true);
            break;
        default: break;
    }
}

// The chooser starts in the working folder unless the user keeps the folder of the file already
// named. With D:\in\a.txt in the box, Yes starts it in D:\in.
void Importexp::tabl_str_click() {
    QString folder = workdir();
    if (!tabl_str->text().trimmed().isEmpty()) {
        if (ui::prompts().box(QStringLiteral("Оставить каталог файла"), {}, ui::Icon::None, ui::Buttons::YesNo) ==
            ui::Answer::Yes)
            folder = core::just_path(core::resolve_path(tabl_str->text().trimmed()));
    }
    // A folder that no longer exists is passed over, and the dialog then opens in whichever folder
    // is current.
    if (core::folder_exists(folder)) core::set_default_folder(folder);
    const QString chosen =
        choose_file(core::default_folder(), {QStringLiteral("Текст (*.txt)"), QStringLiteral("Программа (*.prg)")},
                    QStringLiteral("Файл"));
    // Cancelling keeps the name already in the box.
    if (!chosen.isEmpty()) tabl_str->setText(QDir::toNativeSeparators(chosen));
}

void Importexp::Text2_click() {
    // The trial balance: a table file of the working folder or elsewhere. The
    // working folder itself stays as it is.
    core::set_default_folder(workdir());
    const QString chosen =
        choose_file(core::default_folder(), {QStringLiteral("Таблица (*.dbf *.DBF)")}, QStringLiteral("Таблица"));
    if (!chosen.isEmpty()) Text2->setText(QDir::toNativeSeparators(chosen));
}

// The journal picked here takes the place of t_trud as the source of the field lists; cancelling
// leaves the present one in use.
void Importexp::Label7_click() {
    core::set_default_folder(workdir());
    const QString chosen =
        choose_file(core::default_folder(), {QStringLiteral("Таблица (*.dbf *.DBF)")}, QStringLiteral("Журнал"));
    if (!chosen.isEmpty()) open_journal(*this, chosen);  // lists its fields and names it in Label7
}

// Opens the file named in the box, or asks for one when the box is empty, in the text editor. The
// default folder follows the file even if its extension is then refused.
void Importexp::Command3_click() {
    QString path = tabl_str->text().trimmed();
    if (path.isEmpty()) {
        core::set_default_folder(workdir());
        path = choose_file(
            core::default_folder(),
            {QStringLiteral("Текст (*.txt *.h *.ini *.log)"), QStringLiteral("Программа (*.prg *.qpr *.lbx)")},
            QStringLiteral("Файл"));
    } else {
        const QString folder = core::just_path(core::resolve_path(path));
        if (core::folder_exists(folder)) core::set_default_folder(folder);
    }
    if (path.isEmpty()) return;
    static const QStringList allowed = {QStringLiteral("TXT"), QStringLiteral("XML"), QStringLiteral("H"),
                                        QStringLiteral("INI"), QStringLiteral("LOG"), QStringLiteral("PRG"),
                                        QStringLiteral("QPR"), QStringLiteral("LBX"), QStringLiteral("MNX")};
    // Compared in capitals, so a.txt and A.TXT both pass. A name with another extension, or with
    // none, ends the handler without a message and without changing the box.
    if (!allowed.contains(core::just_ext(path).toUpper())) return;
    tabl_str->setText(QDir::toNativeSeparators(path));
    ui::forms().open(QStringLiteral("texteditor"), {core::Value::text(path)});
}

// Reads the database name from the text as it stands in the box, edited or not. connection_ is not
// touched here.
void Importexp::Text8_lostfocus() {
    Label1->setText(QStringLiteral("Файл базы данных ") + server::database_of(Text8->text()));
}

// Each click overwrites the present content of Text1 with a new generated name.
void Importexp::Command9_click() { Text1->setText(core::unique_name()); }

void Importexp::Command10_click() { server_test(*this); }

void Importexp::Command11_click() { database_explorer(*this); }

// Opens the table viewer for two buttons. After a server import it passes two extra arguments;
// otherwise it also freezes repainting and installs the error handler while the viewer opens.
void Importexp::viewer_click(bool after_server_import) {
    // An optional lets the reporting scope start only in the branch below yet last to the end of
    // the method. Locals are destroyed in reverse, so repainting resumes before the scope ends.
    std::optional<core::ErrorScope> reporting;
    // Runs on every way out, an exception included; without it a failed open would leave the
    // window frozen.
    core::ScopeExit thaw([this] { setUpdatesEnabled(true); });
    if (!after_server_import) {
        setUpdatesEnabled(false);
        shell::install_error_handler();
        reporting.emplace(core::ErrorMode::Reporting);
    }
    QString name = ui::FormRegistry::first_free_tkname();
    // With no free name left, the last resort is the fixed name tkname26.
    if (name.isEmpty()) name = QStringLiteral("tkname26");
    // The viewer receives these by position: a3 is left out and y comes before x. That makes seven
    // arguments, or nine with the two added after a server import.
    ui::Args args = {get(handover::a1),        get(handover::a2),        get(handover::a4),      get(handover::a5),
                     core::Value::number(y()), core::Value::number(x()), core::Value::text(name)};
    if (after_server_import) {
        args.push_back(core::Value::logical(true));
        args.push_back(core::Value::logical(true));
    }
    // A server table opened from the viewer connects with the settings' password.
    suite::set_server_password(server_login(*this).password);
    ui::forms().open_linked(QStringLiteral("treebrow5n"), name, args);
}

void Importexp::show_edit_menu(QLineEdit* box, const QPoint& pos) {
    QMenu* menu = make_edit_menu(box);
    menu->exec(pos);
    // The menu is a child of the window, so without this each use would leave one behind until the
    // window closes. Deletion waits for the event loop, after the chosen action has run.
    menu->deleteLater();
}

// Builds the menu without showing it, so the caller decides when to run it and has to dispose of
// it.
QMenu* Importexp::make_edit_menu(QLineEdit* box) {
    auto* m = new QMenu(this);
    QMenu& menu = *m;
    menu.setObjectName(QStringLiteral("edit_menu"));
    QAction* title = menu.addAction(QStringLiteral("МЕНЮ"));
    // A disabled entry serves as the heading and cannot be chosen.
    title->setEnabled(false);
    auto add = [&](const QString& text, const QKeySequence& key, const QString& hint, auto fn) {
        QAction* a = menu.addAction(text);
        a->setShortcut(key);
        a->setStatusTip(hint);
        // The hint is captured by value because the connection outlives this helper's call.
        connect(a, &QAction::hovered, this, [hint] { ui::prompts().status(hint); });
        // The box is the context object here, so if it is destroyed while the menu exists, Qt
        // drops the connection and its pointer is not used.
        connect(a, &QAction::triggered, box, fn);
        return a;
    };
    add(QStringLiteral("Выделить все"), QKeySequence::SelectAll,
        QStringLiteral("Selects all text or items in the current window"), [box] { box->selectAll(); });
    menu.addSeparator();
    add(QStringLiteral("Вырезать"), QKeySequence::Cut,
        QStringLiteral("Removes the selection and places it onto the Clipboard"), [box] { box->cut(); });
    add(QStringLiteral("Копировать"), QKeySequence::Copy, QStringLiteral("Copies the selection onto the Clipboard"),
        [box] { box->copy(); });
    menu.addSeparator();
    add(QStringLiteral("Вставить"), QKeySequence::Paste, QStringLiteral("Pastes the contents of the Clipboard"),
        [box] { box->paste(); });
    menu.addSeparator();
    add(QStringLiteral("Откат"), QKeySequence::Undo, QStringLiteral("Undoes the last command or action"),
        [box] { box->undo(); });
    return m;
}

}  // namespace textimport
