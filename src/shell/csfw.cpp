/*
 * Runs the life of the client application: it starts a single copy, opens the grid-style table,
 * links to the server, shows messages and writes logs, tracks windows and documents, and shuts
 * down. Init comes first, because it sets LocalPath and takes the copy lock that later steps rely
 * on; do_ then opens the table, builds the menus and starts listening to the frame. sql_connect is
 * a separate step that reads its settings from the ini file and replaces any earlier link. Destroy
 * undoes the work of Init and do_, and do_ also calls it when the table cannot be opened. Window
 * numbers and document rows live in two vectors that the open and close methods share.
 */
#include "shell/csfw.h"

#include "core/clock.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/secrets.h"
#include "core/textfile.h"
#include "core/vars.h"
#include "server/connection.h"
#include "server/connection_string.h"
#include "shell/environment.h"
#include "shell/ini_file.h"
#include "suite/grid_style.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/frame.h"
#include "ui/key_codes.h"
#include "ui/members.h"
#include "ui/prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QSysInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>

namespace shell {

namespace {

const QString kGrdstyle = QStringLiteral("Grdstyle");

tables::FieldList grdstyle_fields() { return suite::grdstyle_fields(); }

QString grdstyle_path(const QString& local) { return local + QStringLiteral("DATA/GRDSTYLE.DBF"); }

// A function-local static is built on first use, so a class can be registered before any
// application object exists, even from another static initialiser. All csfw objects share this
// registry.
std::map<QString, csfw::DocumentFactory>& document_classes() {
    static std::map<QString, csfw::DocumentFactory> m;
    return m;
}

// A form inside an MDI sub-window is closed through that sub-window, so the outer window goes too.
// False means the close was refused, and callers stop there.
bool ask_close(ui::Form* f) { return f->sub_window() ? f->sub_window()->close() : f->close(); }

}  // namespace

csfw::csfw(AppConfig config, QObject* parent) : QObject(parent), config_(std::move(config)) {
    setObjectName(QStringLiteral("oApp"));
    end_event_loop = [] { QCoreApplication::quit(); };
}

csfw::~csfw() = default;

QString csfw::sql_ini_path() const { return core::default_folder() + config_.SQLINIFILE; }
QString csfw::log_path() const { return core::default_folder() + QStringLiteral("LOG/") + config_.LOGFILE; }
QString csfw::ini_path() const { return LocalPath + QStringLiteral("auditdesk.ini"); }
QString csfw::ini_read(const QString& key, const QString& section) const {
    return ReadFromINIFile(key, section, sql_ini_path());
}

// On a fresh object sql_quit sends nothing, as hServer is 0. The frame's title is saved here,
// before showcaption in do_ runs, so that Destroy can put it back.
bool csfw::Init() {
    sql_quit();
    cMainWindCaption = config_.NAME_MAIN_WINDOW;
    if (ui::Frame* f = ui::frame()) cOldWindCaption = f->windowTitle();
    oEnvironment = new environment(this);
    oEnvironment->Set();
    releasetoolbars();
    LocalPath = core::default_folder();
    // A running copy holds the grid-style table's lock for its whole run.
    QDir().mkpath(LocalPath + QStringLiteral("DATA"));
    copy_lock_ = std::make_unique<QLockFile>(grdstyle_path(LocalPath) + QStringLiteral(".lock"));
    // With 0 a lock does not become stale through age, so a copy that has run for hours still
    // holds it. Qt can still recognise a lock left by a process that has died.
    copy_lock_->setStaleLockTime(0);
    // Zero wait: a second copy gets its answer at once. Dropping the lock object on failure leaves
    // copy_lock_ null, so it is set just when this copy holds the lock.
    if (!copy_lock_->tryLock(0)) {
        copy_lock_.reset();
        ui::prompts().box(QStringLiteral("Повторный запуск программы!"), cMainWindCaption, ui::Icon::Exclamation);
        return false;
    }
    return true;
}

// Needs Init to have succeeded. The table is opened before the desktop and menus are built, so a
// failure there has little to undo.
bool csfw::do_() {
    if (QMenuBar* bar = menu_bar()) {
        bar->clear();
        bar->setVisible(true);
    }
    if (!openalltables()) {
        Destroy();
        return false;
    }
    if (ui::Frame* f = ui::frame()) {
        f->set_status_text(cMainWindCaption);
        f->showMaximized();
    }
    restoredesktop();
    domenu();
    createusermenu();
    showcaption();
    // The frame's right click and keys go to this object.
    if (ui::Frame* f = ui::frame()) {
        // The MDI area is a scroll area, whose mouse and context events arrive at its viewport, so
        // the filter goes there and not on the area itself. bound_ is a guarded pointer and turns
        // null if the frame is destroyed first.
        bound_ = f->mdi()->viewport();
        bound_->installEventFilter(this);
    }
    return true;
}

// Returning true consumes the event. A key that keypress_screen does not take goes on to its
// normal handling.
bool csfw::eventFilter(QObject* o, QEvent* e) {
    if (o == bound_) {
        if (e->type() == QEvent::ContextMenu) {
            showcontentmenu();
            return true;
        }
        if (e->type() == QEvent::KeyPress) {
            const ui::KeyCode k = ui::key_code(*static_cast<QKeyEvent*>(e));
            if (keypress_screen(k.code, k.modifier)) return true;
        }
    }
    return QObject::eventFilter(o, e);
}

// Works in two passes: first test the existing file by opening and packing it, then open it for
// the run. A file that fails the test is deleted and built anew, so its saved grid styles are
// lost. False comes back, after a message, when the bad file cannot be deleted or the second pass
// fails.
bool csfw::openalltables() {
    QDir().mkpath(LocalPath + QStringLiteral("DATA"));
    const QString path = grdstyle_path(LocalPath);
    tables::Session& s = tables::current_session();
    if (s.used(kGrdstyle)) s.close(kGrdstyle);
    bool open = false;
    if (QFile::exists(path)) {
        try {
            tables::UseOptions o;
            o.alias = kGrdstyle;
            o.area = 0;
            tables::Cursor& c = s.use(path, o);
            open = true;
            c.pack();
            c.go_top();
        } catch (const core::Error& e) {
            // open tells whether the failure came after the table was opened, for instance in
            // pack. The table must then be closed before its file can be removed.
            if (open) s.close(kGrdstyle);
            open = false;
            if (!QFile::remove(path)) {
                ui::prompts().box(e.message(), QStringLiteral("Ошибка открытия файла GRIDSTYLE.DBF!"));
                return false;
            }
            // The memo file belongs to the deleted table and must not be paired with the new one.
            // It may not exist, so the result is ignored.
            QFile::remove(core::force_ext(path, QStringLiteral("FPT")));
        }
    }
    try {
        // Reached with open false both when there was no file and when a damaged one has just been
        // removed.
        if (!open) {
            tables::UseOptions o;
            o.alias = kGrdstyle;
            o.area = 0;
            tables::Cursor& c = s.create_table(path, grdstyle_fields(), o);
            c.index_on(QStringLiteral("Ind"), QStringLiteral("IND"));
            c.index_on(QStringLiteral("Name"), QStringLiteral("NAME"));
        }
        // Both paths, tested and newly created, meet here: the table is closed and opened again,
        // so buffering and indexes are set the same way whichever path ran.
        s.close(kGrdstyle);
        tables::UseOptions o;
        o.alias = kGrdstyle;
        o.area = 0;
        tables::Cursor& c = s.use(path, o);
        c.set_buffering(1);  // each row change written at once
        c.index_on(QStringLiteral("Ind"), QStringLiteral("IND"));
        c.index_on(QStringLiteral("Name"), QStringLiteral("NAME"));
        c.set_order(QString());
    } catch (const core::Error& e) {
        ui::prompts().box(e.message(), QStringLiteral("Ошибка открытия файла GRIDSTYLE.DBF!"));
        return false;
    }
    return true;
}

// Returns false so that a caller can report and fail in one statement. The text is masked because
// a driver may echo the connection string.
bool csfw::connect_failed(const QString& text, const QString& title) {
    ui::prompts().box(core::mask_passwords(text), title, ui::Icon::Stop);
    return false;
}

bool csfw::run(const QString& sql) { return connection_ && connection_->execute(sql); }

// Settings are checked before the old link is touched, so a missing ServerName or DataBase leaves
// an existing connection working. Once the new link is up, a later false return leaves connection_
// and hServer set; sql_quit is what closes them.
bool csfw::sql_connect() {
    const QString server_name = ini_read(QStringLiteral("ServerName"), QStringLiteral("Connection"));
    if (server_name.isEmpty()) {
        errmessage(QStringLiteral("Отсутствует запись ServerName в разделе Connection файла конфигурации: ") +
                       config_.SQLINIFILE,
                   core::Value::text(QStringLiteral("ОШИБКА!!!")));
        return false;
    }
    const QString database = ini_read(QStringLiteral("DataBase"), QStringLiteral("Connection"));
    if (database.isEmpty()) {
        errmessage(QStringLiteral("Отсутствует запись DataBase в разделе Connection файла конфигурации: ") +
                       config_.SQLINIFILE,
                   core::Value::text(QStringLiteral("ОШИБКА!!!")));
        return false;
    }
    SQLServer = server_name;
    SQLDatabase = database;
    const QString delay = ini_read(QStringLiteral("ShowDelay"), QStringLiteral("Options"));
    const double ms = std::trunc(core::val(delay));
    // Milliseconds to seconds: "2500" gives 2.5. A missing, zero or negative delay gives 1, and so
    // does "0.5", which is truncated to 0 first.
    TimeLevel = ms > 0 ? ms / 1000.0 : 1;
    LowSpeedConnection =
        static_cast<int>(core::val(ini_read(QStringLiteral("ClientServer"), QStringLiteral("Options"))));

    // Only the login name picks the credential pair, trimmed and in any case: " admin " takes the
    // admin pair, any other name the application pair.
    const bool admin = User_Login.trimmed().toUpper() == QLatin1String("ADMIN");
    const QString login = admin ? config_.admin_login : config_.app_login;
    const QString password = admin ? config_.admin_password : config_.app_password;
    // The string carries no password: the server layer puts it in at connect time.
    const server::ConnectionParts parts{
        {QStringLiteral("Driver"), QStringLiteral("SQL Server")}, {QStringLiteral("SERVER"), server_name.trimmed()},
        {QStringLiteral("DBMSSOCN"), QStringLiteral("TCP/IP")},   {QStringLiteral("UID"), login},
        {QStringLiteral("DATABASE"), QStringLiteral("Master")},   {QStringLiteral("APP"), cMainWindCaption}};
    sql_quit();
    connection_ = backend_factory ? std::make_unique<server::Connection>(backend_factory())
                                  : std::make_unique<server::Connection>();
    if (!connection_->connect(server::join_connection_string(parts), password)) {
        // Copied out before the reset, which destroys the connection that holds the error.
        const server::ServerError e = connection_->last_error();
        connection_.reset();
        return connect_failed(e.driver_text.isEmpty() ? e.server_text : e.driver_text,
                              QStringLiteral("Ошибка соединение с SQL сервером"));
    }
    hServer = 1;
    // The global is declared again when it is absent or holds something other than a number, so
    // code reading ghServer finds a numeric handle.
    if (!core::vars().exists(QStringLiteral("ghServer")) || !core::vars().get(QStringLiteral("ghServer")).is_numeric())
        core::vars().declare_public(QStringLiteral("ghServer"), core::Value::number(0));
    core::vars().set(QStringLiteral("ghServer"), core::Value::number(hServer));

    server::Rows rows;
    server::Params p;
    p.set(QStringLiteral("dbname"), core::Value::text(SQLDatabase));
    if (!connection_->execute(QStringLiteral("SELECT DB_ID(?dbname) AS dbid"), p.binder(), &rows)) return false;
    // DB_ID answers an unknown name with one row holding NULL, not with an empty result, so the
    // null test is the one that catches a missing database.
    if (rows.rows.empty() || rows.rows[0].empty() || rows.rows[0][0].is_null()) {
        errmessage(QStringLiteral("База данных ") + SQLDatabase + QStringLiteral(" на сервере ") + SQLServer +
                   QStringLiteral(" не найдена!"));
        return false;
    }
    // These settings last for the session, so they are sent after each connect, and the first
    // refusal stops the connect. With dmy the text 03.04 is read as 3 April, and DATEFIRST 1
    // starts the week on Monday. A lock wait ends after 30000 ms, that is 30 seconds, and
    // XACT_ABORT makes a run-time error roll back the whole transaction.
    for (const char* set : {"SET NOCOUNT ON", "SET IMPLICIT_TRANSACTIONS OFF", "SET DATEFORMAT dmy", "SET DATEFIRST 1",
                            "SET LOCK_TIMEOUT 30000", "SET TRANSACTION ISOLATION LEVEL READ COMMITTED",
                            "SET QUOTED_IDENTIFIER ON", "SET ANSI_NULLS ON", "SET ARITHABORT OFF",
                            "SET ANSI_WARNINGS ON", "SET ANSI_PADDING ON", "SET XACT_ABORT ON"}) {
        if (!run(QLatin1String(set))) return false;
    }
    if (!connection_->use_database(SQLDatabase)) return false;
    server::Rows name;
    if (!connection_->execute(QStringLiteral("SELECT SERVERPROPERTY ('ServerName') AS ServerName"), &name))
        return false;
    // An empty answer is not a failure: SQL_FullName keeps its earlier value and the connect still
    // succeeds.
    if (!name.rows.empty() && !name.rows[0].empty()) SQL_FullName = name.rows[0][0].as_string().trimmed();
    return true;
}

// May be called at any time, connected or not. The rollback comes before Session_OFF, which would
// otherwise run inside the open transaction and be undone with it at disconnect. Results are
// ignored so that a broken link still gets closed.
void csfw::sql_quit() {
    if (hServer > 0 && connection_) {
        if (connection_->dialect().is_sql_server()) run(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK"));
        if (Session_ID > 0) {
            server::Params p;
            p.set(QStringLiteral("session"), core::Value::number(Session_ID));
            connection_->execute(QStringLiteral("EXEC Session_OFF ?session"), p.binder());
        }
        connection_->disconnect();
    }
    connection_.reset();
    hServer = 0;
}

// USERNAME is the Windows variable, tried when USER is empty. The result looks like "PC1#user1",
// with nothing after the mark when neither is set.
QString csfw::workstation() const {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
    return QSysInfo::machineHostName() + u'#' + user;
}

void csfw::append_log(const QStringList& lines) {
    QDir().mkpath(core::default_folder() + QStringLiteral("LOG"));
    QString text;
    // The line break goes before each line, so an entry starts on a new line whatever the file
    // ended with. An empty last item, as in savelogodbcerror, leaves a blank line under the entry.
    for (const QString& l : lines) text += QStringLiteral("\r\n") + core::mask_passwords(l);
    core::append_text_file(log_path(), text);
}

static QString log_stamp() {
    const QDateTime now = core::now();
    return QStringLiteral("**********") + now.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("  ") +
           now.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("**********");
}

// The number may come as a number or as text: 208 is written "208", and " S0002 " is written
// "S0002".
void csfw::savelogodbcerror(const core::Value& number, const QString& text, const QString& command) {
    const QString n = number.is_numeric() ? QString::number(number.as_int()) : number.as_string().trimmed();
    append_log({log_stamp(), QStringLiteral("ODBC драйвер вернул ошибку № ") + n,
                QStringLiteral("Сервер: ") + SQLServer, QStringLiteral("SQL-Login: ") + User_Login, text,
                QStringLiteral("Пользователь - ") + workstation(), QStringLiteral("Команда ") + command, QString()});
}

void csfw::save_error(int number, int line, const QString& module, const QString& alias, const QString& window,
                      const QString& message, const core::Value& message2) {
    QStringList lines{log_stamp(),
                      QStringLiteral("Ошибка № ") + QString::number(number).rightJustified(10) +
                          QStringLiteral(" в модуле ") + module.toUpper(),
                      QStringLiteral("Пользователь - ") + workstation(),
                      QStringLiteral("Строка № ") + QString::number(line).rightJustified(10), message};
    // The second message is written only when it is text; the default empty value adds no line.
    if (message2.is_text()) lines << message2.as_string();
    lines << QStringLiteral("Таблица: ") + alias << QStringLiteral("Окно: ") + window
          << QStringLiteral("Пользователь: ") + workstation();
    append_log(lines);
}

// The title is the given text, else the active form's caption, else the frame's title, else empty.
// An empty text counts as given and is used as it is.
void csfw::errmessage(const QString& message, const core::Value& caption) {
    QString title;
    if (caption.is_text())
        title = caption.as_string();
    else if (ui::Form* f = ui::forms().active())
        title = f->caption();
    else if (ui::Frame* f = ui::frame())
        title = f->windowTitle();
    ui::prompts().box(message, title, ui::Icon::Exclamation);
}

// The answers are checked locally first, so a mistyped old password or confirmation costs no
// server call. With no dialog set, or one that is cancelled, nothing happens.
void csfw::changepassword() {
    PasswordAnswer a;
    if (!password_dialog || !password_dialog(User_Name, a)) return;
    if (a.old_password.trimmed() != Login_Pass.trimmed()) {
        errmessage(QStringLiteral("Пароль не верен!"));
        return;
    }
    if (a.new_password.trimmed() != a.confirmation.trimmed()) {
        errmessage(QStringLiteral("Пароль и его подтверждения не равны"));
        return;
    }
    if (a.new_password.trimmed().isEmpty()) {
        errmessage(QStringLiteral("Пароль не может быть пустым!"));
        return;
    }
    server::Rows rows;
    // The date is not used; the query proves that the link is there and answers before the change
    // is sent. The null test here also covers the execute below.
    if (!connection_ || !connection_->execute(QStringLiteral("SELECT GETDATE() AS DTServer"), &rows)) {
        errmessage(QStringLiteral("Ошибка чтения даты!"), core::Value::text(QStringLiteral("ОШИБКА!!!")));
        return;
    }
    server::Params p;
    p.set(QStringLiteral("login"), core::Value::text(User_Login.trimmed()))
        .set(QStringLiteral("newpass"), core::Value::text(a.new_password.trimmed()))
        .set(QStringLiteral("oldpass"), core::Value::text(a.old_password.trimmed()));
    if (!connection_->execute(QStringLiteral("EXEC Admin_ChangePassword ?login, ?newpass, ?oldpass"), p.binder())) {
        errmessage(QStringLiteral("Ошибка смены пароля!"), core::Value::text(QStringLiteral("ОШИБКА!!!")));
        return;
    }
    // Replaced only after the server has accepted the change, so a failed attempt leaves the old
    // password valid for the next check. It is kept untrimmed, which is why the comparison above
    // trims both sides.
    Login_Pass = a.new_password;
}

// Mode 1 ends the program and any other value asks for a restart, published through restart() and
// the frame's "Restart" property. If a form refuses to close, the forms still open are shown again
// and the program goes on.
void csfw::exit_app() {
    int mode = 1;
    if (!exit_dialog || !exit_dialog(mode)) return;
    if (!closeallforms()) {
        for (ui::Form* f : ui::forms().open_forms()) f->setVisible(true);
        return;
    }
    restart_ = mode != 1;
    if (ui::Frame* f = ui::frame()) f->setProperty("Restart", restart_);
    if (end_event_loop) end_event_loop();
}

bool csfw::closeallforms() {
    // The count is taken once and bounds the loop, so a form that stays listed or opens another
    // while closing cannot keep it running for ever. The list itself is read again each turn,
    // because closing one form may close others and leave old pointers dangling.
    const int n = static_cast<int>(ui::forms().open_forms().size());
    for (int i = 0; i < n; ++i) {
        const QList<ui::Form*> open = ui::forms().open_forms();
        if (open.isEmpty()) break;
        if (!ask_close(open.first())) return false;
    }
    for (int row = 1; row <= LastDocum && row <= static_cast<int>(docs_.size()); ++row) {
        DocRow& d = docs_[row - 1];
        if (!d.object) continue;
        // A document object is not a form itself; its window is in the "document" property. Rows
        // whose object has no such window are passed over.
        auto* window = qobject_cast<ui::Form*>(d.object->property("document").value<QObject*>());
        if (!window) continue;
        if (!ask_close(window)) return false;
        d.object = nullptr;
        d.name = QStringLiteral("NULL");
    }
    LastDocum = 0;
    if (docs_.size() > 1) docs_.resize(1);
    return true;
}

void csfw::closealltable() { tables::current_session().close_all(); }

// The event filter goes first, so no click or key reaches a half-closed application. The copy lock
// goes last: released earlier, it would let a second copy start while this one still has the table
// open.
void csfw::Destroy() {
    if (bound_) bound_->removeEventFilter(this);
    bound_ = nullptr;
    savedesktop();
    if (ui::Frame* f = ui::frame()) {
        f->setWindowTitle(cOldWindCaption);
        f->menuBar()->clear();
        f->showMaximized();
        f->mdi()->setBackground(QBrush(QColor(255, 255, 255)));
    }
    showtoolbars();
    sql_quit();
    closealltable();
    copy_lock_.reset();
}

// Returns the window's number among those of the same name, compared without case. open counts the
// windows now open, while last only grows: after three windows one closes, open is 2 and last is
// 3, so the next gets 4 and no number is shared. A null form gives 0.
int csfw::addinstance(QWidget* form) {
    if (!form) return 0;
    const QString name = form->objectName();
    auto it = std::find_if(instances_.begin(), instances_.end(),
                           [&](const Instance& i) { return i.name.compare(name, Qt::CaseInsensitive) == 0; });
    if (it == instances_.end()) {
        instances_.push_back(Instance{name, form, 0, 0});
        it = instances_.end() - 1;
    } else {
        // The guarded pointer is null when the last opened window is gone; the new form then
        // stands in for it and is shifted from its own position.
        if (!it->latest) it->latest = form;
        QWidget* latest = it->latest;
        QWidget* outer = form;
        // A form in a sub-window fills it, so the sub-window is what has to move. Both positions
        // are taken at the same level, giving a cascade of 5 to the right and 23 down.
        if (auto* f = qobject_cast<ui::Form*>(form); f && f->sub_window()) outer = f->sub_window();
        QWidget* latest_outer = latest;
        if (auto* f = qobject_cast<ui::Form*>(latest); f && f->sub_window()) latest_outer = f->sub_window();
        outer->move(latest_outer->pos() + QPoint(5, 23));
        it->latest = form;
    }
    ++it->open;
    ++it->last;
    return it->last;
}

void csfw::removeinstance(const QString& name) {
    auto it = std::find_if(instances_.begin(), instances_.end(),
                           [&](const Instance& i) { return i.name.compare(name, Qt::CaseInsensitive) == 0; });
    if (it == instances_.end()) return;
    // The entry is dropped with the last window, so numbering for that name starts again from 1.
    // Until then last is left alone.
    if (it->open <= 1)
        instances_.erase(it);
    else
        --it->open;
}

// Names are stored trimmed and in upper case, the form newdocument searches by. Registering a name
// again replaces its factory.
void csfw::register_document_class(const QString& name, DocumentFactory f) {
    document_classes()[name.trimmed().toUpper()] = std::move(f);
}

// Accepts a class name or "library,class": "docs, invoice" notes library DOCS and looks up
// INVOICE. Returns how many rows already carry the object's name, so the first gives 0 and the
// second 1, or -1 when the class is unknown or its factory yields nothing.
int csfw::newdocument(const QString& cls, const std::vector<core::Value>& args) {
    QString name = cls.trimmed().toUpper();
    if (const qsizetype comma = name.indexOf(u','); comma > 0) {
        const QString library = name.left(comma).trimmed();
        name = name.mid(comma + 1).trimmed();
        if (!class_libraries.contains(library, Qt::CaseInsensitive)) class_libraries << library;
    }
    auto it = document_classes().find(name);
    QObject* obj = it != document_classes().end() ? it->second(args) : nullptr;
    if (!obj) return -1;
    // An object without a parent is given to the application, which then deletes it with itself.
    // One that the factory has already parented keeps its owner.
    if (!obj->parent()) obj->setParent(this);
    if (obj->objectName().isEmpty()) obj->setObjectName(name);
    const QString obj_name = obj->objectName().toUpper();
    // Counted before the new row is filled, so the object does not count itself.
    const int count = static_cast<int>(
        std::count_if(docs_.begin(), docs_.end(), [&](const DocRow& d) { return d.name == obj_name; }));
    // The first empty row is reused, and rows are not shifted, so the numbers held by live
    // documents stay valid.
    auto free = std::find_if(docs_.begin(), docs_.end(), [](const DocRow& d) { return !d.object; });
    if (free == docs_.end()) {
        docs_.push_back({});
        // Taken again because push_back may move the rows and invalidate the iterator.
        free = docs_.end() - 1;
    }
    const int row = static_cast<int>(free - docs_.begin()) + 1;
    // Dynamic property names are case-sensitive in Qt, so the row number is stored under both
    // spellings.
    obj->setProperty("IDObject", row);
    obj->setProperty("idobject", row);
    free->object = obj;
    free->name = obj_name;
    LastDocum = row;
    return count;
}

bool csfw::execobject(const QString& cls, const std::vector<core::Value>& args) {
    auto params = core::vars().dimension(QStringLiteral("gaDocParams"), 5);
    // Cleared before the document is made, so values left by an earlier document cannot reach this
    // one's Show.
    for (int i = 1; i <= 5; ++i) params->at(i) = core::Value::text(QString());
    const int result = newdocument(cls, args);
    if (result < 0) return false;
    // newdocument has just set LastDocum to the row it filled, so it must be read before another
    // document is created.
    QObject* doc = docs_[LastDocum - 1].object;
    doc->setProperty("ModeCreated", true);
    // Read again after creation, since the factory may have filled or replaced the array. If it is
    // no longer an array, Show gets empty values in its place.
    const auto p = core::vars().get(QStringLiteral("gaDocParams")).as_array();
    ui::call_member(doc, QStringLiteral("Show"),
                    {core::Value::number(result), p ? p->at(3) : core::Value(), p ? p->at(1) : core::Value()});
    return true;
}

// Frees the row for reuse but does not delete the object or remove the row, which would renumber
// the documents after it. Anything that is not the number of an occupied row is ignored, so a
// second release does no harm.
void csfw::releasedocum(const core::Value& row) {
    if (!row.is_numeric()) return;
    const qint64 r = row.as_int();
    if (r < 1 || r > static_cast<qint64>(docs_.size()) || !docs_[r - 1].object) return;
    docs_[r - 1].object = nullptr;
    docs_[r - 1].name.clear();
}

}  // namespace shell
