// The application object's menus, desktop settings and frame look.

#include "shell/csfw.h"

#include "core/error.h"
#include "core/vars.h"
#include "server/connection.h"
#include "shell/ini_file.h"
#include "shell/key_conditions.h"
#include "shell/not_ready.h"
#include "shell/text_commands.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/frame.h"
#include "ui/graphics.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace shell {

namespace {

// The menu number goes into the action's data and the picture's name into its "Picture" property,
// so both can be read back from the action later. The popup owns the action and deletes it with
// itself. An empty key gives the item no shortcut.
QAction* bar(QMenu* popup, int number, const QString& prompt, const QString& picture = {},
             const QKeySequence& key = {}) {
    QAction* a = popup->addAction(picture.isEmpty() ? QIcon() : ui::graphic(picture), prompt);
    a->setData(number);
    a->setShortcut(key);
    if (!picture.isEmpty()) a->setProperty("Picture", picture);
    return a;
}

// Two object names are set: the pad's name on the menu's action, the popup's name on the menu
// itself. createusermenu() finds its target by the second. The csfw_popup mark tells domenu()
// which menus it may delete when it builds the bar again.
QMenu* pad(QMenuBar* mb, const char* name, const QString& prompt, const char* popup_name) {
    QMenu* m = mb->addMenu(prompt);
    m->setProperty("csfw_popup", true);
    m->menuAction()->setObjectName(QLatin1String(name));
    m->setObjectName(QLatin1String(popup_name));
    return m;
}

// The standard edit commands act on the focused widget.
void edit_command(const char* slot) {
    // The slot is looked up by name at run time, so a focused widget without such a slot is left
    // alone, as is the case with no focus at all.
    if (QWidget* w = QApplication::focusWidget()) QMetaObject::invokeMethod(w, slot);
}

// Empty, non-numeric and out-of-range text all give the fallback; blanks around the number are
// allowed, so " 12 " reads as 12.
int number_of(const QString& s, int fallback) {
    bool ok = false;
    const int n = s.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

}  // namespace

// The order is top, then left, and restoredesktop() relies on it. Negative coordinates become 0: a
// top of -8 and a left of 120 give "0,120".
QString desktop_positions(int top, int left) {
    return QStringLiteral("%1,%2").arg(std::max(top, 0)).arg(std::max(left, 0));
}

// Width comes first here, unlike the positions. Sizes below 800 by 600 are raised to that floor,
// each side by itself: 640 by 900 gives "800,900".
QString desktop_size(int width, int height) {
    return QStringLiteral("%1,%2").arg(std::max(width, 800)).arg(std::max(height, 600));
}

// Null while there is no frame; callers must check.
QMenuBar* csfw::menu_bar() const {
    ui::Frame* f = ui::frame();
    return f ? f->menuBar() : nullptr;
}

// Builds the whole bar anew, so it can be called again. User_Role must be set before the call,
// since it decides which items appear. createusermenu() has to run afterwards: its items live in
// these popups and are deleted with them on the next rebuild.
void csfw::domenu() {
    QMenuBar* mb = menu_bar();
    if (!mb) return;
    mb->clear();
    // clear() only takes the actions off the bar; the menus remain its children. Left in place, an
    // old popup would share its object name with the new one, and createusermenu() could add its
    // items to the wrong menu. Menus without the mark are not touched.
    for (QMenu* old : mb->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        if (old->property("csfw_popup").toBool()) delete old;
    }
    QMenu* file = pad(mb, "m_file", QStringLiteral("&Файл"), "p_File");
    QAction* close = bar(file, 1, QStringLiteral("&Закрыть форму"), QStringLiteral("close.bmp"),
                         QKeySequence(Qt::CTRL | Qt::Key_F4));
    // The shortcut can fire without the menu being opened, so the handler looks up the active form
    // itself instead of relying on the item's state.
    connect(close, &QAction::triggered, this, [] {
        if (ui::Form* f = ui::forms().active()) f->close();
    });
    connect(file, &QMenu::aboutToShow, this, [close] { close->setEnabled(ui::forms().active() != nullptr); });
    file->addSeparator();
    // Separators count in the numbering: the one above is 2, so this item is 3. Keep the gaps when
    // adding items, as the number is stored with the action.
    connect(bar(file, 3, QStringLiteral("&Сохранить")), &QAction::triggered, this, [] { edit_command("save"); });
    connect(bar(file, 4, QStringLiteral("Сохранить &как...")), &QAction::triggered, this,
            [] { ui::guarded([] { save_text_as(); }); });
    file->addSeparator();
    connect(bar(file, 6, QStringLiteral("&Настройка принтера"), QStringLiteral("print_calcul.bmp")),
            &QAction::triggered, this, [this] { setup_printer(); });
    connect(bar(file, 7, QStringLiteral("&Формат страницы")), &QAction::triggered, this, [this] { setup_printer(); });
    QAction* print = bar(file, 8, QStringLiteral("&Печать"));
    // The active form decides through its PrintEnabled property each time the menu opens. A form
    // without that property counts as not printable, because a missing property reads as false.
    connect(file, &QMenu::aboutToShow, this, [print] {
        ui::Form* f = ui::forms().active();
        print->setEnabled(f && f->property("PrintEnabled").toBool());
    });
    connect(print, &QAction::triggered, this, [] {
        if (ui::Form* f = ui::forms().active()) QMetaObject::invokeMethod(f, "PReport");
    });
    file->addSeparator();
    connect(bar(file, 10, QStringLiteral("Заве&ршить работу"), {}, QKeySequence(Qt::ALT | Qt::Key_F4)),
            &QAction::triggered, this, [this] { exit_app(); });

    QMenu* edit = pad(mb, "m_edit", QStringLiteral("&Правка"), "p_Edit");
    // Rows run in menu order. A null prompt stands for a separator, which still uses up a number:
    // undo is 1, redo 2, the separator 3 and cut 4.
    const struct {
        const char* prompt;
        const char* slot;
        QKeySequence key;
    } edits[] = {{"&Отказ", "undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
                 {"&Повтор", "redo", QKeySequence(Qt::CTRL | Qt::Key_R)},
                 {nullptr, nullptr, {}},
                 {"&Вырезать", "cut", QKeySequence(Qt::CTRL | Qt::Key_X)},
                 {"&Скопировать", "copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
                 {"Вс&тавить", "paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
                 {"Специальная вс&тавка...", "paste", {}},
                 {nullptr, nullptr, {}},
                 {"Вы&делить все", "selectAll", QKeySequence(Qt::CTRL | Qt::Key_A)}};
    int n = 0;
    for (const auto& e : edits) {
        ++n;
        if (!e.prompt) {
            edit->addSeparator();
            continue;
        }
        // The pointer is copied out because the handler outlives the table; the string literal it
        // points to stays valid for the whole run.
        const char* slot = e.slot;
        connect(bar(edit, n, QString::fromUtf8(e.prompt), {}, e.key), &QAction::triggered, this,
                [slot] { edit_command(slot); });
    }
    edit->addSeparator();
    // The loop ends with n at 9, so the three search items get 10, 11 and 12. They go through
    // ui::guarded rather than to a slot of the focused widget.
    connect(bar(edit, ++n, QStringLiteral("&Найти...")), &QAction::triggered, this, [] { ui::guarded(find_command); });
    connect(bar(edit, ++n, QStringLiteral("&Заменить...")), &QAction::triggered, this,
            [] { ui::guarded(replace_command); });
    connect(bar(edit, ++n, QStringLiteral("Перейти на строку...")), &QAction::triggered, this,
            [] { ui::guarded(goto_line_command); });

    // These three start empty. createusermenu() can fill them, matching rows to the popup names
    // given here.
    pad(mb, "m_Docum", QStringLiteral("&Документы"), "p_Docum");
    pad(mb, "m_Sprav", QStringLiteral("&Справочники"), "p_Sprav");
    pad(mb, "m_Report", QStringLiteral("&Отчеты"), "p_Report");
    QMenu* tools = pad(mb, "m_Tools", QStringLiteral("&Сервис"), "p_Tools");
    tools->menuAction()->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Y));
    connect(bar(tools, 1, QStringLiteral("&Смена пароля")), &QAction::triggered, this, [this] { changepassword(); });
    // Only role "A" sees the settings item. The separator carries number 2 itself, so the item
    // after it is 3.
    if (User_Role == QLatin1String("A")) {
        tools->addSeparator()->setData(2);
        bar(tools, 3, QStringLiteral("&Настройка"), QStringLiteral("tools.bmp"));
    }
    QMenu* help = pad(mb, "m_Help", QStringLiteral("&Помощь"), "p_help");
    QAction* send = bar(help, 1, QStringLiteral("&Отправка сообщений"), QStringLiteral("export.bmp"),
                        QKeySequence(Qt::CTRL | Qt::Key_M));
    // The property is read at each use, so a messenger attached or removed after the menu was
    // built is noticed.
    auto messenger = [this] { return property("oMessanger").value<QObject*>(); };
    // Set once here as well as on opening, because the shortcut may be pressed before the menu has
    // ever been shown.
    send->setEnabled(messenger() != nullptr);
    connect(help, &QMenu::aboutToShow, this, [send, messenger] { send->setEnabled(messenger() != nullptr); });
    connect(send, &QAction::triggered, this, [messenger] {
        if (QObject* m = messenger()) QMetaObject::invokeMethod(m, "SendMessage");
    });
    // invokeMethod returns false when the object has no callable Show_Help, and the user then gets
    // the "not ready" message.
    connect(bar(help, 10, QStringLiteral("&Справка"), {}, QKeySequence(Qt::Key_F1)), &QAction::triggered, this, [this] {
        if (!QMetaObject::invokeMethod(this, "Show_Help")) not_ready(QStringLiteral("Справка"));
    });
    help->addSeparator()->setData(12);
    connect(bar(help, 13, QStringLiteral("&О программе"), QStringLiteral("help.bmp")), &QAction::triggered, this,
            [this] { about(); });
    QMenu* test = pad(mb, "m_Test", QStringLiteral("&Тесты"), "p_Test");
    // A false result from execobject leads to the "not ready" message, so the item always answers
    // the click.
    connect(bar(test, 1, QStringLiteral("&Форма для документов-объектов")), &QAction::triggered, this, [this] {
        if (!execobject(QStringLiteral("MyDoc1"))) not_ready(QStringLiteral("Форма для документов-объектов"));
    });
    bar(test, 2, QStringLiteral("Пример использование класса &SMART_GRID"));
    bar(test, 3, QStringLiteral("Пример использования класса &выбора из справочника"));
    test->addSeparator()->setData(4);
    connect(bar(test, 5, QStringLiteral("Просмотр отчетов Report Services")), &QAction::triggered, this, [this] {
        if (!execobject(QStringLiteral("viewreportservice")))
            not_ready(QStringLiteral("Просмотр отчетов Report Services"));
    });
    mb->setVisible(true);
}

// Adds the user's own items, taken from the server, to the popups domenu() made. False means there
// was no connection or the query failed. True only means the query ran: rows with an unknown popup
// are skipped, and without a menu bar no item is added.
bool csfw::createusermenu() {
    if (hServer <= 0 || !connection_) return false;
    server::Rows rows;
    server::Params p;
    p.set(QStringLiteral("uid"), core::Value::text(QString::number(User_ID)));
    if (!connection_->execute(QStringLiteral("EXEC Admin_GetUserMenu ?uid"), p.binder(), &rows)) return false;
    QMenuBar* mb = menu_bar();
    // Columns are found by name whatever their case or order. A missing one gives -1, which at()
    // below turns into an empty value, so the row is still handled.
    auto column = [&](const char* name) {
        for (int i = 0; i < rows.columns.size(); ++i) {
            if (rows.columns[i].compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return i;
        }
        return -1;
    };
    const int cp = column("POPUP_Name"), cn = column("Name"), cb = column("PAD_Number"), cf = column("Form");
    for (const auto& r : rows.rows) {
        auto at = [&](int c) { return c >= 0 && c < static_cast<int>(r.size()) ? r[c] : core::Value(); };
        const QString popup_name = at(cp).as_string().trimmed();
        // An exact match on the name is tried first. Only if it fails are all the menus compared
        // without regard to case, so "P_HELP" still finds "p_help".
        QMenu* popup = mb ? mb->findChild<QMenu*>(popup_name, Qt::FindChildrenRecursively) : nullptr;
        if (!popup && mb) {
            for (QMenu* m : mb->findChildren<QMenu*>()) {
                if (m->objectName().compare(popup_name, Qt::CaseInsensitive) == 0) popup = m;
            }
        }
        if (!popup) continue;
        // The number may arrive as a number or as text; text that is not a number gives 0.
        const int number = static_cast<int>(at(cb).is_numeric() ? at(cb).as_int() : at(cb).as_string().toInt());
        QAction* a = bar(popup, number, at(cn).as_string().trimmed());
        const QString form = at(cf).as_string().trimmed();
        // A row without a form still gets its item, but a click on it opens nothing.
        if (!form.isEmpty()) {
            // Form, number and popup name are captured by value, since the row set is gone by the
            // time the user clicks.
            connect(a, &QAction::triggered, this, [form, number, popup_name] {
                try {
                    // The form receives the item's number and its popup's name, in that order. A
                    // core::Error while opening ends in the "not ready" message instead of leaving
                    // the handler.
                    ui::forms().open(form, {core::Value::number(number), core::Value::text(popup_name)});
                } catch (const core::Error&) {
                    not_ready(form);
                }
            });
        }
    }
    return true;
}

// The caller gets a new menu and must delete it, or leave that to the parent. For colour and
// wallpaper alike, argument 1 chooses a new one and 2 goes back to none.
QMenu* csfw::content_menu(QWidget* parent) {
    auto* m = new QMenu(parent);
    connect(bar(m, 1, QStringLiteral("Информация...")), &QAction::triggered, this, [this] { showinfo(); });
    m->addSeparator();
    connect(bar(m, 3, QStringLiteral("Цвет рабочего стола")), &QAction::triggered, this,
            [this] { changecolor(core::Value::number(1)); });
    connect(bar(m, 4, QStringLiteral("Вернуть системный фон")), &QAction::triggered, this,
            [this] { changecolor(core::Value::number(2)); });
    m->addSeparator();
    connect(bar(m, 6, QStringLiteral("Повесить обои")), &QAction::triggered, this,
            [this] { changepict(core::Value::number(1)); });
    connect(bar(m, 7, QStringLiteral("Снять обои")), &QAction::triggered, this,
            [this] { changepict(core::Value::number(2)); });
    m->addSeparator();
    connect(bar(m, 9, QStringLiteral(" Завершить работу"), QStringLiteral("close.bmp")), &QAction::triggered, this,
            [this] { exit_app(); });
    return m;
}

void csfw::showcontentmenu() {
    QMenu* m = content_menu(ui::frame());
    // exec() blocks until the menu closes, so the menu can be deleted right after. Without the
    // delete, each call would leave one more child on the frame.
    m->exec(QCursor::pos());
    delete m;
}

// True means the key was the menu key and has been dealt with, false that it was not.
bool csfw::keypress_screen(int nKeyCode, int nShiftAltCtrl) {
    if (KL_MENU(nKeyCode, nShiftAltCtrl)) {
        showcontentmenu();
        return true;
    }
    return false;
}

void csfw::showcaption() {
    if (ui::Frame* f = ui::frame())
        f->setWindowTitle(cMainWindCaption + QStringLiteral(" | Пользователь: ") + User_Name.trimmed().toUpper());
}

void csfw::about() {
    ui::prompts().box(
        QStringLiteral("Демонстрация клиентского приложения,\rработающего с Microsoft SQL Server 2000.\r") +
            cMainWindCaption,
        QStringLiteral("ИНФОРМАЦИЯ"), ui::Icon::Information);
}

// Both the printer setup and the page format items come here. With no printer installed the user
// gets an error message and the dialog is not built.
void csfw::setup_printer() {
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        errmessage(QStringLiteral("Принтер не готов!"));
        return;
    }
    QPrinter printer;
    QPageSetupDialog dialog(&printer, ui::frame());
    dialog.setObjectName(QStringLiteral("setup_printer"));
    ui::prompts().run_modal(&dialog);
}

// A mode that is not a number counts as 1, the colour dialog; any number other than 1 takes the
// system's window colour. Cancelling the dialog changes neither the background nor the settings
// file.
void csfw::changecolor(const core::Value& mode) {
    const int m = mode.is_numeric() ? static_cast<int>(mode.as_int()) : 1;
    ui::Frame* f = ui::frame();
    if (!f) return;
    QColor c;
    if (m == 1) {
        QColorDialog dialog(f->mdi()->background().color(), f);
        dialog.setObjectName(QStringLiteral("changecolor"));
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        ui::prompts().run_modal(&dialog);
        if (dialog.result() != QDialog::Accepted) return;
        // selectedColor() may be invalid even after acceptance; the colour current in the dialog
        // is then used.
        c = dialog.selectedColor().isValid() ? dialog.selectedColor() : dialog.currentColor();
    } else {
        c = QApplication::palette().color(QPalette::Window);
    }
    f->mdi()->setBackground(c);
    // Red is the lowest part of the number and blue the highest. Red 10, green 20 and blue 30 are
    // saved as 10 + 5120 + 1966080 = 1971210, which restoredesktop() takes apart again.
    SaveToINIFile(cMainWindCaption, QStringLiteral("WindowColor"),
                  QString::number(c.red() + 256 * c.green() + 65536 * c.blue()), ini_path());
}

// Mode 2 removes the wallpaper; any other value, numeric or not, asks for a file. The path is kept
// and saved even when there is no frame to paint.
void csfw::changepict(const core::Value& mode) {
    const int m = mode.is_numeric() ? static_cast<int>(mode.as_int()) : 1;
    ui::Frame* f = ui::frame();
    if (m == 2) {
        picture_path_.clear();
        if (f) f->mdi()->setBackground(f->mdi()->background().color());
    } else {
        QFileDialog dialog(f);
        dialog.setObjectName(QStringLiteral("changepict"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        const QFileInfo present(picture_path_);
        // The dialog starts in the present picture's folder if that folder still exists.
        if (!picture_path_.isEmpty() && present.dir().exists()) dialog.setDirectory(present.dir());
        ui::prompts().run_modal(&dialog);
        // A cancelled dialog gives an empty list, which leaves picture_path_ as it was; the save
        // below then writes the same path again.
        const QStringList chosen = dialog.result() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
        if (!chosen.isEmpty() && QFile::exists(chosen.first())) {
            picture_path_ = chosen.first();
            if (f) f->mdi()->setBackground(QPixmap(picture_path_));
        }
    }
    SaveToINIFile(cMainWindCaption, QStringLiteral("WindowPicture"), picture_path_, ini_path());
}

// Must run while the frame still exists, since without one nothing is saved. The keys and the
// order of the paired numbers have to match what restoredesktop() reads.
void csfw::savedesktop() {
    ui::Frame* f = ui::frame();
    if (!f) return;
    // 1 is minimized, 2 maximized and 0 a normal window; minimized is tested first.
    const int mode = f->isMinimized() ? 1 : f->isMaximized() ? 2 : 0;
    SaveToINIFile(cMainWindCaption, QStringLiteral("WindowMode"), QString::number(mode), ini_path());
    const QRect g = f->geometry();
    SaveToINIFile(cMainWindCaption, QStringLiteral("WindowPositions"), desktop_positions(g.top(), g.left()),
                  ini_path());
    SaveToINIFile(cMainWindCaption, QStringLiteral("WindowSize"), desktop_size(g.width(), g.height()), ini_path());
}

void csfw::restoredesktop() {
    ui::Frame* f = ui::frame();
    if (!f) return;
    auto read = [&](const char* section) {
        return ReadFromINIFile(cMainWindCaption, QLatin1String(section), ini_path());
    };
    const QString mode_text = read("WindowMode");
    // With no saved mode, or one that is unreadable or outside 0 to 2, the frame opens maximized.
    int mode = mode_text.isEmpty() ? 2 : number_of(mode_text, 2);
    if (mode < 0 || mode > 2) mode = 2;
    f->setWindowState(mode == 0 ? Qt::WindowNoState : mode == 1 ? Qt::WindowMinimized : Qt::WindowMaximized);
    // Position and size are read only when a mode other than 2 was saved; with no saved mode both
    // are skipped.
    if (number_of(mode_text, 2) != 2 && !mode_text.isEmpty()) {
        const QString pos = read("WindowPositions");
        if (pos.contains(u',')) {
            // The saved order is top, left, while move() wants x first, hence the swap: "40,120"
            // moves to x 120, y 40. A part that cannot be read keeps the frame's present
            // coordinate.
            const QStringList p = pos.split(u',');
            f->move(number_of(p[1], f->x()), number_of(p[0], f->y()));
        }
        const QString size = read("WindowSize");
        if (size.contains(u',')) {
            const QStringList s = size.split(u',');
            const int w = number_of(s[0], 0), h = number_of(s[1], 0);
            // An unreadable part becomes 0, and then the size is not applied at all.
            if (w > 0 && h > 0) f->resize(w, h);
        }
    }
    const int colour = number_of(read("WindowColor"), 0);
    // Undoes the sum made in changecolor(): 1971210 gives 1971210 % 256 = 10, 7700 % 256 = 20 and
    // 1971210 / 65536 = 30. Zero or unreadable text leaves the background alone.
    if (colour > 0) f->mdi()->setBackground(QColor(colour % 256, (colour / 256) % 256, colour / 65536));
    // The picture comes after the colour because both set the same background brush, and the later
    // call wins. If the file is gone the path is forgotten, so the next change of wallpaper does
    // not start from it.
    const QString picture = read("WindowPicture");
    if (!picture.isEmpty() && QFile::exists(picture)) {
        picture_path_ = picture;
        f->mdi()->setBackground(QPixmap(picture));
    } else {
        picture_path_.clear();
    }
}

// Lays out the widgets listed in the "desktop" cursor from left to right in rows, and writes each
// new place back to its record. Does nothing if that cursor is not open. The walk moves the
// cursor's record pointer and leaves it at the end.
void csfw::arrangeall() {
    ui::Frame* f = ui::frame();
    tables::Cursor* desk = tables::current_session().cursor(QStringLiteral("desktop"));
    if (!f || !desk) return;
    const double level = property("User_Level").toDouble();
    const int step = 5;
    QSize cell;
    int left = step, top = step;
    for (desk->go_top(); !desk->eof(); desk->skip(1)) {
        // Records above the user's level are passed over and take up no cell. A missing User_Level
        // counts as 0.
        if (desk->value(QStringLiteral("level")).as_double() > level) continue;
        QWidget* w = f->findChild<QWidget*>(desk->value(QStringLiteral("name")).as_string().trimmed());
        if (!w) continue;
        // The first widget found sets the cell for all of them, so the grid assumes equal sizes.
        if (!cell.isValid()) cell = QSize(w->width() + step, w->height() + step);
        w->move(left, top);
        desk->replace(QStringLiteral("left"), core::Value::number(left));
        desk->replace(QStringLiteral("top"), core::Value::number(top));
        left += cell.width();
        // Starts a new row when the next cell would cross the right edge. In a frame 400 wide with
        // widgets of 100 by 80, the cell is 105 by 85 and left runs 5, 110, 215; then 320 + 105
        // exceeds 400, so left returns to 5 and top becomes 90.
        if (left + cell.width() > f->width()) {
            left = step;
            top += cell.height();
        }
    }
}

}  // namespace shell
