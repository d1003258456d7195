/*
 * Drives the application object csfw and its helpers through whole tasks, from numbering windows
 * to server logins, logs, menus and settings, with a fake server in place of a real one. The
 * fixture works in the test's own folder: settings() writes the connection entries there, and
 * sql_connect() reads them later. app_on() joins csfw to a FakeServer, whose recorded calls and
 * connection strings are then compared with what should have been sent. Message boxes are read
 * back from prompts, so a test that provokes several clears the records between its steps.
 */
#include "shell_fixture.h"

#include "core/textfile.h"
#include "server/fake_server.h"
#include "shell/csfw.h"
#include "shell/documents.h"
#include "shell/environment.h"
#include "shell/ini_file.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/frame.h"

#include <QFile>
#include <QMenu>
#include <QMenuBar>

namespace {

using namespace shell;

class ApplicationObjectTest : public ShellTest {
protected:
    // The base class goes first because its folder is used here. The two login pairs differ in
    // both parts, so a connection string or a message shows which pair was used and whether it
    // holds a password.
    void SetUp() override {
        ShellTest::SetUp();
        core::set_default_folder(dir.path());
        config.admin_login = QStringLiteral("sa");
        config.admin_password = QStringLiteral("AdminSecret1");
        config.app_login = QStringLiteral("app");
        config.app_password = QStringLiteral("AppSecret2");
    }
    void TearDown() override {
        // Tables are closed before the base class cleans up, so that none still holds a file in
        // the test's folder.
        tables::session(1).close_all();
        ShellTest::TearDown();
    }
    void settings(const QString& server, const QString& db, const QString& delay = {}) {
        const QString ini = dir.path() + u'/' + config.SQLINIFILE;
        SaveToINIFile(QStringLiteral("ServerName"), QStringLiteral("Connection"), server, ini);
        SaveToINIFile(QStringLiteral("DataBase"), QStringLiteral("Connection"), db, ini);
        // Without a delay the entry is not written at all, which lets a test see the default:
        // TimeLevel is then 1, against 0.5 for a stored 500.
        if (!delay.isEmpty()) SaveToINIFile(QStringLiteral("ShowDelay"), QStringLiteral("Options"), delay, ini);
    }
    std::unique_ptr<csfw> app_on(server::FakeServer& fake) {
        auto app = std::make_unique<csfw>(config);
        // The factory keeps a reference, so the fake has to outlive the app. The tests declare the
        // fake first, and it is therefore destroyed last.
        app->backend_factory = [&fake] { return fake.backend(); };
        return app;
    }
    static QStringList texts(const server::FakeServer& fake) {
        QStringList out;
        for (const auto& c : fake.calls()) out << c.sql;
        return out;
    }
    AppConfig config;
};

TEST_F(ApplicationObjectTest, WindowsNamedAlikeAreNumberedAndPlacedOneBelowTheOther) {
    csfw app(config);
    QWidget a, b, c, d;
    for (QWidget* w : {&a, &b, &c, &d}) w->setObjectName(QStringLiteral("brow"));
    a.move(100, 100);
    EXPECT_EQ(app.addinstance(&a), 1);
    // A window is placed 5 to the right of and 23 below the one before it: 100,100, then 105,123,
    // then 110,146.
    EXPECT_EQ(app.addinstance(&b), 2);
    EXPECT_EQ(app.addinstance(&c), 3);
    EXPECT_EQ(b.pos(), QPoint(105, 123));
    EXPECT_EQ(c.pos(), QPoint(110, 146));
    app.removeinstance(QStringLiteral("brow"));
    // One of three windows was removed, so two are open, yet the next number is 4: counting the
    // open ones would give 3 a second time.
    EXPECT_EQ(app.addinstance(&d), 4);  // numbers keep rising while any is open
    // The name is matched without regard to case, and a call takes off one window, so two calls
    // leave one of the three.
    for (int i = 0; i < 2; ++i) app.removeinstance(QStringLiteral("BROW"));
    EXPECT_EQ(app.aInstances().size(), 1u);
    app.removeinstance(QStringLiteral("brow"));
    EXPECT_TRUE(app.aInstances().empty());
    EXPECT_EQ(app.addinstance(&a), 1);  // none open: numbering starts again
    app.removeinstance(QStringLiteral("nosuch"));
    EXPECT_EQ(app.aInstances().size(), 1u);
}

TEST_F(ApplicationObjectTest, DocumentsOfOneClassAreCountedAndFreedRowsReused) {
    csfw::register_document_class(QStringLiteral("testdoc"), [](const std::vector<core::Value>& args) {
        auto* d = new documents(args);
        d->setObjectName(QStringLiteral("testdoc"));
        return d;
    });
    csfw app(config);
    // The text before the comma names a library, which is kept in capitals, and the class follows
    // it. The result is the number of documents of the class that were open before, here 0.
    EXPECT_EQ(app.newdocument(QStringLiteral("lib, testdoc"), {core::Value::number(7)}), 0);
    EXPECT_EQ(app.class_libraries, QStringList{"LIB"});
    EXPECT_EQ(app.newdocument(QStringLiteral("testdoc")), 1);
    // LastDocum counts rows from 1 while DocClass() is indexed from 0, so the second document is
    // row 2 and index 1.
    EXPECT_EQ(app.LastDocum, 2);
    EXPECT_EQ(app.DocClass()[0].object->property("dk_id").toInt(), 7);
    EXPECT_EQ(app.DocClass()[1].object->property("IDObject").toInt(), 2);
    app.releasedocum(core::Value::number(1));
    // One document is still open, so the result is 1 again, but the new one takes the row that was
    // released: LastDocum goes back to 1 and not on to 3.
    EXPECT_EQ(app.newdocument(QStringLiteral("testdoc")), 1);
    EXPECT_EQ(app.LastDocum, 1);  // the freed row
    EXPECT_EQ(app.newdocument(QStringLiteral("nosuchclass")), -1);
    EXPECT_FALSE(app.execobject(QStringLiteral("nosuchclass")));
}

TEST_F(ApplicationObjectTest, DocumentShowsItsFormOnceAndDocumentFormsNumberTheirCaption) {
    ui::forms().register_form(QStringLiteral("obj_docum"), [] { return new obj_docum; });
    documents doc;
    doc.mainform = QStringLiteral("obj_docum");
    // Run type 3 refuses to show the form and type 1 opens it. The same object serves both, so a
    // refusal must leave it usable.
    doc.runtype = 3;
    EXPECT_FALSE(doc.Show());
    doc.runtype = 1;
    // The first value, 2, is the number of the window and ends up in both its caption and its
    // name.
    ASSERT_TRUE(doc.Show(core::Value::number(2), core::Value::number(4), core::Value::text(QStringLiteral("p"))));
    auto* form = qobject_cast<obj_docum*>(doc.document());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->caption(), "Форма для документов-объектов Окно # 2");
    EXPECT_EQ(form->name(), "obj_docum2");
    EXPECT_EQ(form->NumPad, -1);  // isonestart off: the bar and popup are not passed on
    EXPECT_EQ(form->MainMenu, "");
    EXPECT_EQ(form->DateStart, QDate(2024, 1, 31));  // nothing stored: today
    // Showing again keeps the form that is open: the pointer is the same, and there is still one
    // form of the class.
    EXPECT_TRUE(doc.Show());
    EXPECT_EQ(doc.document(), form);
    EXPECT_EQ(ui::forms().find_by_class(QStringLiteral("obj_docum")).size(), 1);
    // A date other than the default, so the value read back from the file must come from this
    // form. Destroy() is what stores it.
    form->DateStart = QDate(2023, 3, 1);
    EXPECT_TRUE(doc.Destroy());
    // Written under the numbered caption.
    EXPECT_EQ(ReadFromINIFile(document_key(QStringLiteral("Форма для документов-объектов Окно # 2"), QString()),
                              QStringLiteral("Дата с"), baseform_ini_path()),
              "01.03.2023");
}

TEST_F(ApplicationObjectTest, ConnectsThroughTheServerLayerWithBoundValuesAndThePasswordApart) {
    settings(QStringLiteral("srv1"), QStringLiteral("audit"), QStringLiteral("500"));
    server::FakeServer fake;
    // Returning true means that the rows filled in are the answer; false leaves the statement
    // without one from here. A row for DB_ID tells sql_connect() that the database exists.
    fake.answer([](const server::FakeServer::Call& c, server::Rows& r) {
        if (c.sql.startsWith(QLatin1String("SELECT DB_ID"))) {
            r.columns = {QStringLiteral("dbid")};
            r.rows = {{core::Value::number(5)}};
            return true;
        }
        if (c.sql.contains(QLatin1String("SERVERPROPERTY"))) {
            r.columns = {QStringLiteral("ServerName")};
            // The blanks around the name have to be gone in SQL_FullName below.
            r.rows = {{core::Value::text(QStringLiteral(" SRV1\\MAIN "))}};
            return true;
        }
        return false;
    });
    auto app = app_on(fake);
    // The blanks are ignored and the login counts as the administrator's, so the connection uses
    // the sa pair from the config.
    app->User_Login = QStringLiteral("  admin ");
    ASSERT_TRUE(app->sql_connect());
    EXPECT_EQ(app->hServer, 1);
    EXPECT_EQ(app->TimeLevel, 0.5);
    EXPECT_EQ(app->SQL_FullName, "SRV1\\MAIN");
    ASSERT_EQ(fake.connection_strings().size(), 1);
    const QString cs = fake.connection_strings().first();
    EXPECT_TRUE(cs.contains(QLatin1String("UID=sa"))) << cs.toStdString();  // the administrator's pair
    EXPECT_FALSE(cs.contains(QLatin1String("AdminSecret1")));
    const auto& calls = fake.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].params.size(), 1u);  // the database name bound
    EXPECT_EQ(calls[0].params[0].as_string(), "audit");
    const QStringList sent = texts(fake);
    EXPECT_TRUE(sent.contains(QLatin1String("SET XACT_ABORT ON")));
    // A use statement takes no bound value, so the database name stands in brackets here, whereas
    // the check for its existence binds it.
    EXPECT_TRUE(sent.contains(QLatin1String("use [audit]")));

    app->sql_quit();  // no session: no Session_OFF
    EXPECT_EQ(app->hServer, 0);
    EXPECT_FALSE(texts(fake).join(u'\n').contains(QLatin1String("Session_OFF")));
}

TEST_F(ApplicationObjectTest, ConnectionFailuresSayWhatIsMissing) {
    server::FakeServer fake;
    auto app = app_on(fake);
    // No settings have been written yet, so the message has to name the missing ServerName entry.
    EXPECT_FALSE(app->sql_connect());
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_TRUE(prompts->boxes()[0].text.startsWith("Отсутствует запись ServerName в разделе Connection"));
    EXPECT_EQ(prompts->boxes()[0].title, "ОШИБКА!!!");

    settings(QStringLiteral("srv1"), QStringLiteral("audit"));
    prompts->clear_records();
    // The database is not there: the message names it, the connection stays open.
    ASSERT_FALSE(app->sql_connect());
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_EQ(prompts->boxes()[0].text, "База данных audit на сервере srv1 не найдена!");
    EXPECT_EQ(app->hServer, 1);
    EXPECT_EQ(app->TimeLevel, 1);  // no delay set
    app->Session_ID = 12;
    app->sql_quit();
    EXPECT_EQ(app->hServer, 0);
    EXPECT_EQ(fake.calls().back().sql, "EXEC Session_OFF ?");
    EXPECT_EQ(fake.calls().back().params[0].as_int(), 12);

    server::FakeServer refusing;
    // The driver's text itself contains the password, so the box must not show that text
    // unchanged.
    refusing.refuse_connect(server::ServerError{true, 18456, QStringLiteral("28000"), QStringLiteral("Login failed"),
                                                QStringLiteral("[FreeTDS] Login failed; PWD=AppSecret2")});
    auto other = app_on(refusing);
    prompts->clear_records();
    EXPECT_FALSE(other->sql_connect());
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_EQ(prompts->boxes()[0].title, "Ошибка соединение с SQL сервером");
    EXPECT_FALSE(prompts->boxes()[0].text.contains(QLatin1String("AppSecret2")));
    EXPECT_EQ(other->hServer, 0);
}

TEST_F(ApplicationObjectTest, LogsHoldTheirLinesAndNoPassword) {
    csfw app(config);
    app.SQLServer = QStringLiteral("srv1");
    app.User_Login = QStringLiteral("ivanov");
    // The password stands under a key in small letters in the middle of the text, and must be kept
    // out of the log there too.
    app.savelogodbcerror(core::Value::number(547), QStringLiteral("conflict"),
                         QStringLiteral("EXEC x; DRIVER=SQL Server;pwd=Secret9;database=a"));
    app.save_error(12, 40, QStringLiteral("main"), QStringLiteral("t"), QStringLiteral("Form1"), QStringLiteral("m1"));
    app.save_error(12, 40, QStringLiteral("main"), QStringLiteral("t"), QStringLiteral("Form1"), QStringLiteral("m1"),
                   core::Value::text(QStringLiteral("m2")));
    app.save_error(12, 40, QStringLiteral("main"), QStringLiteral("t"), QStringLiteral("Form1"), QStringLiteral("m1"),
                   core::Value::number(3));
    const QString log = core::read_text_file(app.log_path());
    EXPECT_FALSE(log.contains(QLatin1String("Secret9")));
    EXPECT_TRUE(log.contains(QStringLiteral("ODBC драйвер вернул ошибку № 547\r\nСервер: srv1\r\nSQL-Login: ivanov")));
    // Numbers are padded on the left and the module name is put in capitals, so the match depends
    // on the exact number of blanks.
    EXPECT_TRUE(log.contains(QStringLiteral("Ошибка №         12 в модуле MAIN")));
    EXPECT_TRUE(log.contains(QStringLiteral("Строка №         40")));
    const QStringList entries = log.split(QStringLiteral("\r\n**********"));
    // The log begins with the separator, so part 0 is what stands before it and the four entries
    // are parts 1 to 4. The second message of the third entry adds one line, nine pieces against
    // eight.
    ASSERT_EQ(entries.size(), 5);  // each entry begins with a line break
    EXPECT_EQ(entries[1].split(QStringLiteral("\r\n")).size(), 8);  // seven lines and the empty one
    EXPECT_EQ(entries[2].split(QStringLiteral("\r\n")).size(), 8);
    EXPECT_EQ(entries[3].split(QStringLiteral("\r\n")).size(), 9);
    EXPECT_EQ(entries[4].split(QStringLiteral("\r\n")).size(), 8);  // a number is no second message
}

TEST_F(ApplicationObjectTest, PasswordChangeChecksThenCallsTheServerWithBoundValues) {
    settings(QStringLiteral("srv1"), QStringLiteral("audit"));
    server::FakeServer fake;
    fake.answer([](const server::FakeServer::Call& c, server::Rows& r) {
        if (!c.sql.startsWith(QLatin1String("SELECT DB_ID"))) return false;
        r.columns = {QStringLiteral("dbid")};
        r.rows = {{core::Value::number(5)}};
        return true;
    });
    auto app = app_on(fake);
    app->User_Login = QStringLiteral("ivanov");
    app->Login_Pass = QStringLiteral("old1");
    app->changepassword();  // no dialog: nothing happens
    EXPECT_TRUE(prompts->boxes().empty());
    ASSERT_TRUE(app->sql_connect());
    // In the second case the old password comes with blanks and is still accepted, so the
    // complaint is about n and m differing. In the third a new password made of blanks counts as
    // empty.
    const struct {
        PasswordAnswer answer;
        const char* message;
    } cases[] = {
        {{QStringLiteral("bad"), QStringLiteral("n"), QStringLiteral("n")}, "Пароль не верен!"},
        {{QStringLiteral(" old1 "), QStringLiteral("n"), QStringLiteral("m")}, "Пароль и его подтверждения не равны"},
        {{QStringLiteral("old1"), QStringLiteral("  "), QString()}, "Пароль не может быть пустым!"}};
    for (const auto& k : cases) {
        prompts->clear_records();
        // The dialog fills in the answer and returns true to confirm it. It refers to the current
        // case, so it is set anew in each round.
        app->password_dialog = [&](const QString&, PasswordAnswer& a) {
            a = k.answer;
            return true;
        };
        app->changepassword();
        ASSERT_EQ(prompts->boxes().size(), 1u);
        EXPECT_EQ(prompts->boxes()[0].text, QString::fromUtf8(k.message));
        // After a refusal the old password has to stay in force, or the next case would be
        // compared with a wrong one.
        EXPECT_EQ(app->Login_Pass, "old1");
    }
    prompts->clear_records();
    app->password_dialog = [](const QString&, PasswordAnswer& a) {
        a = {QStringLiteral("old1"), QStringLiteral("new2"), QStringLiteral("new2")};
        return true;
    };
    app->changepassword();
    EXPECT_TRUE(prompts->boxes().empty());
    EXPECT_EQ(app->Login_Pass, "new2");
    const auto& last = fake.calls().back();
    // The new password travels as a bound value, so the statement holds question marks in its
    // place.
    EXPECT_EQ(last.sql, "EXEC Admin_ChangePassword ?, ?, ?");
    ASSERT_EQ(last.params.size(), 3u);
    EXPECT_EQ(last.params[1].as_string(), "new2");
}

TEST_F(ApplicationObjectTest, GridStyleTableIsMadeWithItsFieldsAndASecondCopyIsRefused) {
    csfw app(config);
    // Init() also marks the program as running, so app has to be alive when the second copy tries
    // its own Init() below.
    ASSERT_TRUE(app.Init());
    ASSERT_TRUE(app.openalltables());
    tables::Cursor* g = tables::current_session().cursor(QStringLiteral("Grdstyle"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->field_count(), 16);
    // Ten characters is the longest field name a DBF file can hold.
    EXPECT_EQ(g->field_name(6).toUpper(), "HIDE_COLUM");
    EXPECT_TRUE(g->has_tag(QStringLiteral("NAME")));
    g->append({core::Value::text(QStringLiteral("A"))});
    g->append({core::Value::text(QStringLiteral("B"))});
    g->go_top();
    // The cursor stands on A, so B is the row that should remain. A deleted record is still
    // counted until the table is packed, so the count of 1 below shows that this was done.
    g->delete_record();
    ASSERT_TRUE(app.openalltables());  // deleted rows gone for good
    // The table was opened anew, so the cursor is looked up again and the earlier pointer is not
    // relied on.
    g = tables::current_session().cursor(QStringLiteral("Grdstyle"));
    EXPECT_EQ(g->reccount(), 1);

    csfw second(config);
    EXPECT_FALSE(second.Init());
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_EQ(prompts->boxes()[0].text, "Повторный запуск программы!");
    EXPECT_EQ(prompts->boxes()[0].message.icon, ui::Icon::Exclamation);
}

TEST_F(ApplicationObjectTest, ClosingEverythingStopsAtTheFirstRefusal) {
    class Stubborn : public ui::Form {
    public:
        Stubborn() : ui::Form(QStringLiteral("stubborn")) {}
        bool QueryUnload() override { return false; }
    };
    ui::forms().register_form(QStringLiteral("plain"), [] { return new ui::Form(QStringLiteral("plain")); });
    ui::forms().register_form(QStringLiteral("stubborn"), [] { return new Stubborn; });
    ui::forms().open(QStringLiteral("plain"));
    ui::forms().open(QStringLiteral("stubborn"));
    // A name of its own lets find() tell the second plain form from the first.
    ui::OpenOptions second;
    second.name = QStringLiteral("plain2");
    ui::forms().open(QStringLiteral("plain"), {}, second);
    csfw app(config);
    // The forms are closed in the order they were opened: plain goes, stubborn refuses, and plain2
    // stays open because the closing stops there.
    EXPECT_FALSE(app.closeallforms());
    EXPECT_EQ(ui::forms().find(QStringLiteral("plain")), nullptr);
    EXPECT_NE(ui::forms().find(QStringLiteral("stubborn")), nullptr);
    EXPECT_NE(ui::forms().find(QStringLiteral("plain2")), nullptr);

    bool ended = false;
    app.end_event_loop = [&] { ended = true; };
    app.exit_app();  // no exit dialog: not confirmed
    EXPECT_FALSE(ended);
    // Returning true confirms the exit, but stubborn is still open and refuses again, so the event
    // loop must not be ended.
    app.exit_dialog = [](int& mode) {
        mode = 1;
        return true;
    };
    app.exit_app();
    EXPECT_FALSE(ended);  // a window refused
}

TEST_F(ApplicationObjectTest, DesktopValuesAndMenusFollowTheirRules) {
    // A coordinate below zero becomes 0, and 640 by 480 is raised to the smallest size, 800 by
    // 600. Larger values pass unchanged.
    EXPECT_EQ(desktop_positions(10, -20), "10,0");
    EXPECT_EQ(desktop_size(640, 480), "800,600");
    EXPECT_EQ(desktop_size(1024, 700), "1024,700");

    // The app is not handed the frame, so the frame has to exist before domenu() puts the menus on
    // it.
    ui::Frame frame;
    csfw app(config);
    app.cMainWindCaption = QStringLiteral("Аудит");
    app.User_Role = QStringLiteral("a");
    app.domenu();
    auto popup = [&](const char* name) { return frame.menuBar()->findChild<QMenu*>(QLatin1String(name)); };
    ASSERT_NE(popup("p_Tools"), nullptr);
    EXPECT_EQ(popup("p_Tools")->actions().size(), 1);  // "a" is no administrator
    app.User_Role = QStringLiteral("A");
    app.domenu();
    // The second call replaces the first menu's action and does not add to it, so there are three
    // and not four. The role is compared with its case.
    EXPECT_EQ(popup("p_Tools")->actions().size(), 3);
    ASSERT_NE(popup("p_help"), nullptr);
    EXPECT_FALSE(popup("p_help")->actions().first()->isEnabled());  // no messenger
    app.User_Name = QStringLiteral(" petrov ");
    app.showcaption();
    EXPECT_EQ(frame.windowTitle(), "Аудит | Пользователь: PETROV");
    EXPECT_FALSE(app.createusermenu());  // not connected

    QMenu* m = app.content_menu(&frame);
    QStringList prompts_of;
    for (QAction* a : m->actions()) prompts_of << a->text();
    EXPECT_EQ(prompts_of.size(), 9);
    EXPECT_EQ(prompts_of.last(), " Завершить работу");
    delete m;

    // A stored mode of 5 maximises; a width of 0 leaves the size alone.
    SaveToINIFile(app.cMainWindCaption, QStringLiteral("WindowMode"), QStringLiteral("5"), app.ini_path());
    // The mode is stored with the window's caption as the entry and WindowMode as the section, so
    // cMainWindCaption has to be the same when it is written and when it is read.
    app.restoredesktop();
    EXPECT_TRUE(frame.windowState() & Qt::WindowMaximized);
}

TEST_F(ApplicationObjectTest, EnvironmentSetsTheFrameworkSettingsAndResetBringsThemBack) {
    set_shutdown_handler(QString());
    tables::SessionSettings before = tables::session(1).settings();
    // Both settings start as the opposite of what Set() makes them, so the change and the way back
    // can both be seen.
    before.near = true;
    before.exact = true;
    tables::session(1).set_settings(before);
    environment env;
    env.Set();
    EXPECT_FALSE(tables::session(1).settings().near);
    EXPECT_FALSE(tables::session(1).settings().exact);
    EXPECT_EQ(shutdown_handler(), "OnShutDown");
    // Reset() brings back what Set() found, the empty shutdown handler included, and not fixed
    // defaults.
    env.Reset();
    EXPECT_TRUE(tables::session(1).settings().near);
    EXPECT_TRUE(tables::session(1).settings().exact);
    EXPECT_EQ(shutdown_handler(), "");
    environment keep;
    // With true, Set() leaves the shutdown handler as it was.
    keep.Set(true);
    EXPECT_EQ(shutdown_handler(), "");
    keep.Reset();
}

}  // namespace
