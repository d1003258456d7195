#pragma once
// csfw: the framework's application object for a client program that works
// with the server. One instance, held in the global oApp, prepares the
// environment and the grid-style table, builds the frame's menus, connects to
// the server, writes error logs, numbers the windows opened more than once,
// keeps the registry of document objects and ends the application. This
// program never makes one; it is the library's interface for programs that
// run under it, and every part is usable on its own.
//
// Secrets: the password goes to the server layer apart from the connection
// string (which is never shown or logged), values go as bound parameters, and
// the logs mask any password that a driver's or a command's text carries.

#include "core/value.h"

#include <QDate>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QMenuBar;

namespace server {
class Backend;
class Connection;
}  // namespace server

namespace shell {

class environment;

// Build-time values of the application.
struct AppConfig {
    QString NAME_MAIN_WINDOW = QStringLiteral("auditdesk");
    QString SQLINIFILE = QStringLiteral("auditdesk_sql.ini");  // in the current folder
    QString LOGFILE = QStringLiteral("auditdesk.log");  // in LOG under the current folder
    // The two credential pairs; the passwords are settings, never built in.
    QString admin_login, admin_password;
    QString app_login, app_password;
};

struct PasswordAnswer {
    QString old_password, new_password, confirmation;
};

class csfw : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cOldWindCaption MEMBER cOldWindCaption)
    Q_PROPERTY(QString cMainWindCaption MEMBER cMainWindCaption)
    Q_PROPERTY(QString LocalPath MEMBER LocalPath)
    Q_PROPERTY(QString SQLServer MEMBER SQLServer)
    Q_PROPERTY(int hServer MEMBER hServer)
    Q_PROPERTY(QString SQLDatabase MEMBER SQLDatabase)
    Q_PROPERTY(int LowSpeedConnection MEMBER LowSpeedConnection)
    Q_PROPERTY(double TimeLevel MEMBER TimeLevel)
    Q_PROPERTY(QString SQL_FullName MEMBER SQL_FullName)
    Q_PROPERTY(int LastDocum MEMBER LastDocum)
    Q_PROPERTY(int Session_ID MEMBER Session_ID)
    Q_PROPERTY(QString User_Login MEMBER User_Login)
    Q_PROPERTY(QString User_Name MEMBER User_Name)
    Q_PROPERTY(int User_ID MEMBER User_ID)
    Q_PROPERTY(QString User_Role MEMBER User_Role)
    Q_PROPERTY(QString driver MEMBER driver)
public:
    explicit csfw(AppConfig config = {}, QObject* parent = nullptr);
    ~csfw() override;

    QString cOldWindCaption, cMainWindCaption, LocalPath, SQLServer, SQLDatabase;
    int hServer = 0;
    int LowSpeedConnection = 0;
    double TimeLevel = 3;
    QString SQL_FullName;
    int LastDocum = 0;
    int Session_ID = 0;
    QString User_Login, User_Name, User_Role;
    int User_ID = 0;
    QString driver = QStringLiteral("SQL Server");
    // The user's password, in memory only.
    QString Login_Pass;

    environment* oEnvironment = nullptr;
    const AppConfig& config() const { return config_; }

    // Seams: the server link (ODBC unless set), the password and exit dialogs
    // (none here: their answer is "not confirmed"), the end of the event loop.
    std::function<std::unique_ptr<server::Backend>()> backend_factory;
    std::function<bool(const QString& user_name, PasswordAnswer& answer)> password_dialog;
    std::function<bool(int& mode)> exit_dialog;
    std::function<void()> end_event_loop;

    // Creation; false (after "Повторный запуск программы!") when a copy runs.
    bool Init();
    Q_INVOKABLE bool do_();  // the design's "do"
    Q_INVOKABLE bool openalltables();
    Q_INVOKABLE bool sql_connect();
    Q_INVOKABLE void sql_quit();
    Q_INVOKABLE void savelogodbcerror(const core::Value& number, const QString& text, const QString& command);
    void save_error(int number, int line, const QString& module, const QString& alias, const QString& window,
                    const QString& message, const core::Value& message2 = {});
    Q_INVOKABLE void errmessage(const QString& message, const core::Value& caption = {});
    Q_INVOKABLE void changepassword();
    Q_INVOKABLE void exit_app();
    Q_INVOKABLE bool closeallforms();
    Q_INVOKABLE void closealltable();
    Q_INVOKABLE void Destroy();
    Q_INVOKABLE void releasetoolbars() {}
    Q_INVOKABLE void showtoolbars() {}
    bool restart() const { return restart_; }
    bool eventFilter(QObject* o, QEvent* e) override;

    server::Connection* connection() const { return connection_.get(); }
    QString log_path() const;
    QString sql_ini_path() const;
    QString ini_path() const;

    // Menus and desktop.
    Q_INVOKABLE void domenu();
    Q_INVOKABLE bool createusermenu();
    Q_INVOKABLE void showcontentmenu();
    QMenu* content_menu(QWidget* parent);  // the frame's shortcut menu, not shown
    Q_INVOKABLE bool keypress_screen(int nKeyCode, int nShiftAltCtrl);
    Q_INVOKABLE void showcaption();
    Q_INVOKABLE void showinfo() {}
    Q_INVOKABLE void about();
    Q_INVOKABLE void setup_printer();
    Q_INVOKABLE void changecolor(const core::Value& mode = {});
    Q_INVOKABLE void changepict(const core::Value& mode = {});
    Q_INVOKABLE void savedesktop();
    Q_INVOKABLE void restoredesktop();
    Q_INVOKABLE void arrangeall();
    QMenuBar* menu_bar() const;

    // Window instances.
    Q_INVOKABLE int addinstance(QWidget* form);
    Q_INVOKABLE void removeinstance(const QString& name);
    struct Instance {
        QString name;
        QPointer<QWidget> latest;
        int open = 0;
        int last = 0;
    };
    const std::vector<Instance>& aInstances() const { return instances_; }

    // Documents: rows from 1.
    using DocumentFactory = std::function<QObject*(const std::vector<core::Value>& args)>;
    static void register_document_class(const QString& name, DocumentFactory f);
    int newdocument(const QString& cls, const std::vector<core::Value>& args = {});
    bool execobject(const QString& cls, const std::vector<core::Value>& args = {});
    Q_INVOKABLE void releasedocum(const core::Value& row);
    Q_INVOKABLE void ReleaseDocum(const core::Value& row) { releasedocum(row); }
    struct DocRow {
        QPointer<QObject> object;
        QString name;
    };
    const std::vector<DocRow>& DocClass() const { return docs_; }
    QStringList class_libraries;

private:
    bool connect_failed(const QString& text, const QString& title);
    bool run(const QString& sql);
    void append_log(const QStringList& lines);
    QString workstation() const;
    QString ini_read(const QString& key, const QString& section) const;

    AppConfig config_;
    std::unique_ptr<server::Connection> connection_;
    std::unique_ptr<QLockFile> copy_lock_;
    std::vector<Instance> instances_;
    std::vector<DocRow> docs_;
    bool restart_ = false;
    QPointer<QObject> bound_;  // the frame part whose right click and keys come here
    QString picture_path_;
};

// The desktop values savedesktop writes: position clamped at 0, size at least 800 by 600.
QString desktop_positions(int top, int left);
QString desktop_size(int width, int height);

}  // namespace shell
