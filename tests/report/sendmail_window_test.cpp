// The e-mail window: its attachment list, its tables made in the system
// folder, a message sent to a mail server on loopback and logged only after
// it went out, and recipients taken from the address-book picker.
#include "report/mail/email_defaults.h"
#include "report/mail/pr_adressbook.h"
#include "report/mail/pr_sendmail2.h"
#include "smtp_sink.h"

#include "browse/browse_windows.h"
#include "core/codepage.h"
#include "core/paths.h"
#include "core/vars.h"
#include "report/report_forms.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/members.h"
#include "ui/scripted_prompts.h"
#include "ui/shortcut_menu.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QImage>
#include <QStandardPaths>
#include <QToolBar>
#include <QUrl>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

using core::Value;
using report_test::parts_of;
using report_test::SmtpSink;
using reports::pr_adressbook;
using reports::pr_sendmail2;

// The active report run with its mail settings.
class MailRun : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString csmtpserver MEMBER csmtpserver)
    Q_PROPERTY(int nsmtpport MEMBER nsmtpport)
    Q_PROPERTY(bool lsmtprequiretls MEMBER lsmtprequiretls)
    Q_PROPERTY(QString cEmailFrom MEMBER cEmailFrom)
    Q_PROPERTY(bool lQuietMode MEMBER lQuietMode)
public:
    // Loopback keeps mail on this machine. The tests that send replace the port below with the one
    // their own sink listens on.
    QString csmtpserver = QStringLiteral("127.0.0.1");
    int nsmtpport = 25;
    bool lsmtprequiretls = false;  // the test server has no TLS
    QString cEmailFrom = QStringLiteral("auditor@example.test");
    bool lQuietMode = true;
};

// Each test gets a fresh program folder, an empty settings table and a scripted set of prompts. A
// prompt that no test announced is reported as a failure rather than waiting for a user.
class SendMailWindowTest : public ::testing::Test {
protected:
    // The prompts go in first so that a question raised during the rest of the setup is caught
    // too. The forms must be registered before open() can create one by its name.
    void SetUp() override {
        prompts =
            std::make_shared<ui::ScriptedPrompts>([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
        ui::set_prompts(prompts);
        browse::register_browse_forms();
        reports::register_report_forms();
        // The trailing slash is part of the value.
        core::vars().declare_public(QStringLiteral("path_prog"), Value::text(prog.path() + u'/'));
        // The variable only refers to the fixture's own member, which outlives TearDown, where the
        // variables are cleared.
        core::vars().declare_public(QStringLiteral("_gopreview"), Value::object(&run));
        // The window opens its tables in the session whose number is in a2, which is why the tests
        // look for its aliases in tables::session(1).
        core::vars().declare_public(QStringLiteral("a2"), Value::number(1));
        // No rows, but the file exists, so a window normally starts from an empty settings table.
        // The fresh-install test deletes the file again.
        settings({});
    }
    // The previewer's settings table in the program folder's prog folder.
    void settings(const std::vector<std::pair<QString, Value>>& rows) {
        // The table's folder has to exist before the table can be created in it; mkpath also
        // succeeds when the folder is already there.
        QDir(prog.path()).mkpath("prog");
        // A session of its own keeps the alias st out of session 1, where the window works.
        tables::Session& s = tables::new_session();
        tables::Cursor& c =
            s.create_table(reports::EmailDefaults::settings_path(),
                           {{"Property", 'C', 30}, {"CValue", 'C', 254}, {"NValue", 'N', 12, 2}, {"LValue", 'L'}},
                           {.alias = QStringLiteral("st"), .area = 0});
        for (const auto& [name, v] : rows) {
            QHash<QString, Value> r{{"PROPERTY", Value::text(name)}};
            // The first letter of the property name picks the column: cSMTPServer goes to CVALUE,
            // nSMTPPort to NVALUE and lPriority to LVALUE. A blank name has no such letter, so its
            // row gets no value at all.
            if (!name.trimmed().isEmpty()) r.insert(name.trimmed().left(1).toUpper() + "VALUE", v);
            c.append(r);
        }
        // The table is let go here, before a window opens it through its provider.
        tables::release_session(s.id());
    }
    // Windows go first because they work with the tables of session 1 and with the public
    // variables. The variables go while the run object that _gopreview refers to is still alive,
    // and the prompts go last.
    void TearDown() override {
        ui::forms().clear_for_tests();
        tables::session(1).close_all();
        core::vars().clear_for_tests();
        ui::set_prompts(nullptr);
    }
    // The window is created without being shown. The result is null when nothing was opened or the
    // form is of another class, so callers assert it before use.
    pr_sendmail2* open(const std::vector<Value>& args) {
        ui::OpenOptions o;
        o.show = false;
        return qobject_cast<pr_sendmail2*>(ui::forms().open(QStringLiteral("pr_sendmail2"), args, o));
    }
    // Returns the full path inside the temporary folder. The file is flushed and closed when f
    // goes out of scope, so the caller can hand the path on at once. Writing the same name again
    // replaces the content.
    QString write(const QString& name, const QByteArray& bytes) {
        QFile f(files.filePath(name));
        // An ASSERT would not compile here, because it returns without a value and this method
        // returns a string.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // The mail log's rows as they are on disk.
    std::vector<QHash<QString, Value>> log_rows() {
        // A second, read-only session sees what has reached the file. Reading through the window's
        // own buffered cursor could also show rows that were never written.
        tables::Session& s = tables::new_session();
        std::vector<QHash<QString, Value>> out;
        tables::Cursor& c = s.use(prog.filePath("system/postemail.dbf"),
                                  {.alias = QStringLiteral("log"), .area = 0, .read_only = true});
        for (c.go_top(); !c.eof(); c.skip()) {
            QHash<QString, Value> r;
            // The hash is case-sensitive, so names are put in capitals and the tests look up NUM,
            // EMAIL and so on whatever case the table uses.
            for (int i = 0; i < c.field_count(); ++i) r.insert(c.field_name(i).toUpper(), c.value(i));
            out.push_back(r);
        }
        tables::release_session(s.id());
        return out;
    }
    // The list covers the whole test so far, not just the last action, so later comparisons repeat
    // the earlier titles.
    QStringList box_titles() const {
        QStringList out;
        for (const auto& b : prompts->boxes()) out << b.title;
        return out;
    }

    MailRun run;
    // Both folders are deleted with the fixture, after TearDown has closed the tables: prog stands
    // for the installation, files holds attachments and bodies.
    QTemporaryDir prog, files;
    std::shared_ptr<ui::ScriptedPrompts> prompts;
};

// A fresh install has no settings table: the window's provider makes it from
// the previewer's defaults, as the previewer does, instead of an error box.
TEST_F(SendMailWindowTest, OnAFreshInstallTheSettingsTableIsMadeFromTheDefaults) {
    // SetUp has just made this table, so the removal must succeed. It is what turns the fixture
    // into a fresh install.
    ASSERT_TRUE(QFile::remove(reports::EmailDefaults::settings_path()));
    pr_sendmail2* w = open({});
    ASSERT_TRUE(w);
    EXPECT_TRUE(QFileInfo::exists(reports::EmailDefaults::settings_path()));
    // Looping instead of testing for emptiness puts the text of each unexpected box into the
    // failure report.
    for (const auto& b : prompts->boxes()) ADD_FAILURE() << b.text.toStdString();
    QObject* p = reports::email_defaults();
    ASSERT_TRUE(p);
    EXPECT_EQ(ui::get_member(p, "cLanguage").as_string(), "RUSSIAN");  // a row of the defaults
}

TEST_F(SendMailWindowTest, OpensWithItsTablesProviderAndAnEmptyAttachmentList) {
    // A path given as the first argument alone attaches nothing. The tests that want an attachment
    // pass it as the second argument as well.
    pr_sendmail2* w = open({Value::text(write("report.pdf", "pdf"))});
    ASSERT_TRUE(w);
    EXPECT_EQ(w->caption(), QStringLiteral("Отправить письмо"));  // the text of SENDEMAIL
    EXPECT_EQ(w->klist(), 0);
    EXPECT_EQ(w->cmdAttachment->text(), "(0)");
    EXPECT_FALSE(w->Command4->isEnabled());
    EXPECT_FALSE(ui::get_member(w, "lCancelled").as_bool());
    // Made when missing, opened buffered in the session a2.
    EXPECT_TRUE(QFileInfo::exists(prog.filePath("system/email.dbf")));
    EXPECT_TRUE(QFileInfo::exists(prog.filePath("system/postemail.dbf")));
    EXPECT_TRUE(tables::session(1).used("C_AdressBook"));
    EXPECT_TRUE(tables::session(1).used("C_Postemail"));
    // The provider is _gopp; the report run stays _gopreview.
    EXPECT_TRUE(qobject_cast<reports::EmailDefaults*>(reports::email_defaults()));
    EXPECT_EQ(core::vars().get("_gopreview").as_object(), &run);

    w->close();
    // Runs the events already queued, so that work posted by the close is done before the aliases
    // are checked.
    QApplication::processEvents();
    EXPECT_FALSE(tables::session(1).used("C_AdressBook"));
    EXPECT_FALSE(tables::session(1).used("C_Postemail"));
}

TEST_F(SendMailWindowTest, AttachmentListCountAndRemoval) {
    const QString a = write("a.txt", "a"), b = write("b.txt", "b");
    // The second argument carries spaces on both sides, and the list must still hold the bare path
    // once.
    pr_sendmail2* w = open({Value::text(a), Value::text(" " + a + " ")});
    ASSERT_TRUE(w);
    EXPECT_EQ(w->attachments(), QStringList{a});
    EXPECT_EQ(w->cmbAttach->currentText(), a);

    QString chosen;
    // The chooser is static and this one refers to a local variable, so it has to be reset before
    // the test ends. An empty path stands for a cancelled dialog.
    pr_sendmail2::set_file_chooser([&](const QString& what, const QString&) {
        EXPECT_EQ(what, "attach");
        return chosen;
    });
    w->cmdAttachment_Click();  // cancelled
    EXPECT_EQ(w->klist(), 1);
    chosen = b;
    w->cmdAttachment_Click();
    EXPECT_EQ(w->attachments(), QStringList({a, b}));
    EXPECT_EQ(w->cmdAttachment->text(), "(2)");
    // Each path is followed by a carriage return, the last one included.
    EXPECT_EQ(w->cmbAttach->toolTip(), a + u'\r' + b + u'\r');
    // The attachment menu: cancel keeps the row, the removal entry names it and removes it.
    std::vector<QString> offered;
    // The number of the menu entry to pick, read when the menu opens: 1 is the removal, 2 is the
    // cancel entry.
    int bar = 2;
    ui::set_menu_chooser([&](const ui::ShortcutMenu& m) {
        offered = m.prompts();
        return ui::MenuChoice{m.name(), bar};
    });
    w->removeattachment();
    // The menu names b because the file added last is the current row of the list.
    EXPECT_EQ(offered, (std::vector<QString>{QStringLiteral("Удалить: ") + b, QStringLiteral("Отмена")}));
    EXPECT_EQ(w->klist(), 2);
    bar = 1;
    w->removeattachment();
    ui::set_menu_chooser({});
    EXPECT_EQ(w->klist(), 1);
    // The remaining row must become current, otherwise the next removal would have nothing to act
    // on.
    EXPECT_EQ(w->cmbAttach->currentIndex(), 0);
    // This button removes the current attachment without a menu, and is disabled once the list is
    // empty.
    w->Command4_Click();
    EXPECT_EQ(w->cmdAttachment->text(), "(0)");
    EXPECT_FALSE(w->Command4->isEnabled());
    pr_sendmail2::set_file_chooser({});
}

TEST_F(SendMailWindowTest, SentMessageIsLoggedAndAFailedOneIsNot) {
    SmtpSink sink;
    ASSERT_GT(sink.port(), 0);
    // The sink picks its port at run time, so the run's default of 25 is replaced before anything
    // is sent.
    run.nsmtpport = sink.port();
    const QString report = write("report.pdf", "%PDF report");
    pr_sendmail2* w = open({Value::text(report), Value::text(report)});
    ASSERT_TRUE(w);
    // The spaces are deliberate: the log row below must hold the address without them.
    w->txtDestination->setText(QStringLiteral(" chief@example.test "));
    w->TxtSubject->setText(QStringLiteral("Отчёт за март"));
    w->edtBody->setHtml(QStringLiteral("<b>Итоги</b>"));

    EXPECT_TRUE(w->cmdSend_Click());
    // A successful send also shows a box, so exactly one title is expected here.
    EXPECT_EQ(box_titles(), QStringList{"сообщение"});
    ASSERT_EQ(sink.messages().size(), 1u);
    const QJsonObject msg = sink.messages()[0];
    EXPECT_TRUE(parts_of(msg, "text/html").at(0).value("text").toString().contains(QStringLiteral("Итоги")));
    EXPECT_EQ(parts_of(msg, "application/octet-stream").at(0).value("filename").toString(), "report.pdf");

    auto rows = log_rows();
    // Asserted, not just expected, because the lines below index the first row.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value("NUM").as_double(), 1);
    EXPECT_EQ(rows[0].value("EMAIL").as_string().trimmed(), "chief@example.test");
    EXPECT_EQ(rows[0].value("THEMA").as_string().trimmed(), QStringLiteral("Отчёт за март"));
    const QString post = rows[0].value("POST").as_string();
    // The editor's toHtml gives a whole document with a head. The log keeps only the body element,
    // from its opening tag to its closing one.
    EXPECT_TRUE(post.startsWith("<body") && post.endsWith("</body>") && post.contains(QStringLiteral("Итоги")))
        << post.toStdString();
    EXPECT_FALSE(post.contains("<head>"));
    // One heading line, then each path on a line of its own, every line ended by CR LF.
    EXPECT_EQ(rows[0].value("FILES").as_string(), QStringLiteral("отправлены следующие файлы\r\n") + report + "\r\n");
    EXPECT_EQ(rows[0].value("PARENT").as_string().size(), 10);

    // Refused by the server's lack of STARTTLS, then an empty subject: no row either time.
    run.lsmtprequiretls = true;
    // The window was opened before the flag changed, yet the send fails, so the run's settings are
    // read at the time of sending.
    EXPECT_FALSE(w->cmdSend_Click());
    // Put back first, so that the empty subject is the only reason for the next failure.
    run.lsmtprequiretls = false;
    w->TxtSubject->clear();
    EXPECT_FALSE(w->cmdSend_Click());
    EXPECT_TRUE(prompts->boxes().back().text.contains("ERROR : Subject is Empty."));
    EXPECT_EQ(box_titles(), QStringList({"сообщение", "Ошибка отправки!", "Ошибка отправки!"}));
    EXPECT_EQ(log_rows().size(), 1u);
    // Neither failure delivered a message, so the log and the server still agree on one.
    EXPECT_EQ(sink.messages().size(), 1u);

    w->TxtSubject->setText("again");
    while (w->klist() > 0) w->Command4_Click();
    EXPECT_TRUE(w->cmdSend_Click());
    // Taken after the second message and before the third, so the checks on rows[1] at the end
    // still concern the second one.
    rows = log_rows();
    ASSERT_EQ(rows.size(), 2u);
    w->txtDestination->setText("other@example.test");
    EXPECT_TRUE(w->cmdSend_Click());
    // The To box of a later window completes from the addresses sent to, most used first.
    EXPECT_EQ(pr_sendmail2::used_addresses(), QStringList({"chief@example.test", "other@example.test"}));
    EXPECT_EQ(rows[1].value("NUM").as_double(), 2);
    // With an empty list the field holds this phrase instead of the heading and paths.
    EXPECT_EQ(rows[1].value("FILES").as_string(), QStringLiteral("нет вложений"));
}

TEST_F(SendMailWindowTest, WithoutAReportRunTheSettingsTableGivesDefaultsAndTheLogin) {
    // The sink is given the user name and the plain password, while the settings table will hold
    // the enciphered one.
    SmtpSink sink({"--auth", "auditor:Пароль-7"});
    ASSERT_GT(sink.port(), 0);
    // Without the run object the window has to take its mail settings from the table.
    core::vars().release(QStringLiteral("_gopreview"));
    reports::EmailDefaults cipher(nullptr, true);  // enciphers as the settings dialog stored it
    const QString stored = cipher.DoEncrypt(QStringLiteral("Пароль-7"));
    // If enciphering changed nothing, the login check further down would pass without any
    // deciphering.
    ASSERT_NE(stored, QStringLiteral("Пароль-7"));
    // Besides usable settings, the rows hold the awkward cases: a server name with spaces round
    // it, a blank name and a name the provider does not know.
    settings({{"cSMTPServer", Value::text(" 127.0.0.1 ")},
              {"nSMTPPort", Value::number(sink.port())},
              {"lSMTPRequireTLS", Value::logical(false)},
              {"cSMTPUserName", Value::text("auditor")},
              {"cSMTPPassword", Value::text(stored)},
              {"   ", Value()},
              {"cNoSuchSetting", Value::text("x")},
              {"cEmailFrom", Value::text("auditor@example.test")},
              {"cEmailTo", Value::text("chief@example.test")},
              {"cEmailSubject", Value::text(QStringLiteral("Отчёт"))},
              {"lPriority", Value::logical(true)}});
    pr_sendmail2* w = open({});
    ASSERT_TRUE(w);
    EXPECT_EQ(w->txtDestination->text(), "chief@example.test");
    EXPECT_EQ(w->TxtSubject->text(), QStringLiteral("Отчёт"));
    EXPECT_TRUE(w->chkPriority->isChecked());
    QObject* p = reports::email_defaults();
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->property("cNoSuchSetting").isValid()) << "a row adds no property";
    EXPECT_EQ(ui::get_member(p, "cCryptKey").as_string(), QString()) << "the key is not readable";

    EXPECT_TRUE(w->cmdSend_Click());
    EXPECT_EQ(sink.messages().size(), 1u);
    // The login arrives although only the enciphered password was stored, so it was deciphered on
    // the way to the server.
    EXPECT_EQ(sink.logins(), "auditor\n");
    // The box about the successful send is among these, and the password must not appear in it
    // either.
    for (const auto& b : prompts->boxes()) EXPECT_FALSE(b.text.contains(QStringLiteral("Пароль-7")));
    // The blank row went from the table.
    tables::Session& s = tables::new_session();
    tables::Cursor& c = s.use(reports::EmailDefaults::settings_path(), {.alias = "st", .area = 0, .read_only = true});
    int blank = 0;
    // The comparison yields true or false, added as 1 or 0, so blank ends up as the number of rows
    // without a name.
    for (c.go_top(); !c.eof(); c.skip()) blank += c.value("Property").as_string().trimmed().isEmpty();
    EXPECT_EQ(blank, 0);
    tables::release_session(s.id());
}

TEST_F(SendMailWindowTest, BodyFilesOpenedByTypeAndSavedAsTheDefaultBody) {
    pr_sendmail2* w = open({});
    ASSERT_TRUE(w);
    QString chosen;
    pr_sendmail2::set_file_chooser([&](const QString&, const QString&) { return chosen; });
    // The HTML file is written in UTF-8, whereas the text file below is in code page 1251. Both
    // must arrive in the editor as readable Cyrillic.
    chosen = write("body.html", QStringLiteral("<html><body><p>Итоги года</p></body></html>").toUtf8());
    w->open_body_file();
    EXPECT_EQ(w->edtBody->toPlainText(), QStringLiteral("Итоги года"));
    EXPECT_EQ(w->lcfile, chosen);
    // The second line is in angle brackets: read as markup it would vanish, so a text file has to
    // be taken literally. The editor reports its CR LF as a single line feed.
    chosen = write("notes.txt", core::to_cp1251(QStringLiteral("строка 1\r\n<строка 2>")));
    w->open_body_file();
    EXPECT_EQ(w->edtBody->toPlainText(), QStringLiteral("строка 1\n<строка 2>"));
    chosen = write("letter.DOC", "doc");
    w->open_body_file();  // the extension in capitals: nothing is loaded
    EXPECT_EQ(w->edtBody->toPlainText(), QStringLiteral("строка 1\n<строка 2>"));
    EXPECT_TRUE(prompts->boxes().empty());

    w->edtBody->setHtml(QStringLiteral("<p>Тело по умолчанию</p>"));
    chosen = files.filePath("saved.htm");
    // The answer is queued before the call because the question is asked while the file is being
    // saved. Yes records the file as the default body.
    prompts->expect("Сохранить как HTML", ui::Answer::Yes);  // SAVEASHTML
    w->save_body_file();
    QFile saved(chosen);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved file is in code page 1251, so it is decoded before its Cyrillic can be compared.
    const QString html = core::from_cp1251(saved.readAll());
    EXPECT_TRUE(html.startsWith("<HTML><body") && html.endsWith("</body></HTML>")) << html.toStdString();
    EXPECT_FALSE(html.contains("contentEditable=true"));
    prompts->expect("Сохранить как HTML", ui::Answer::No);
    w->save_body_file();  // No leaves the settings alone
    // Fails if a queued answer was never asked for, which shows that the question came up both
    // times.
    EXPECT_TRUE(prompts->all_answered());

    // The next window's provider reads the row and starts with that body.
    pr_sendmail2::set_file_chooser({});
    // Opened while the first window is still there, and it must start from the stored row, not
    // from what the other editor holds.
    pr_sendmail2* next = open({});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->edtBody->toPlainText(), QStringLiteral("Тело по умолчанию"));
    EXPECT_EQ(ui::get_member(reports::email_defaults(), "cEmailBodyFile").as_string(), chosen);
}

// The editor's hyperlink, picture, font and colour buttons, each through
// its small dialog, as the auditor clicks them.
TEST_F(SendMailWindowTest, EditorButtonsInsertLinksPicturesFontsAndColours) {
    pr_sendmail2* w = open({});
    ASSERT_TRUE(w);
    // Triggers the toolbar action by its object name, which works although the window is not
    // shown. An unknown name fails the test instead of passing silently.
    auto click = [w](const char* name) {
        for (QAction* a : w->edtToolbar->actions())
            if (a->objectName() == QLatin1String(name)) return a->trigger();
        ADD_FAILURE() << "no button " << name;
    };
    // Queues a script for the next link dialog. The arguments are captured by value because the
    // script runs later, when the button opens the dialog and this call has long returned.
    auto link = [this](const QString& address, const QString& text, bool ok) {
        prompts->expect_modal("frmHyperlink", [=](QWidget* d) {
            d->findChild<QLineEdit*>("txtAddress")->setText(address);
            d->findChild<QLineEdit*>("txtText")->setText(text);
            QTest::mouseClick(d->findChild<QPushButton*>(ok ? "cmdOK" : "cmdCancel"), Qt::LeftButton);
        });
    };
    w->edtBody->clear();
    link("www.example.test/итоги", "итоги", true);
    click("cmdHyperlink");
    link("javascript:alert(1)", "опасно", true);  // refused, said
    click("cmdHyperlink");
    link("https://example.test/x", "отмена", false);
    click("cmdHyperlink");
    EXPECT_TRUE(prompts->all_answered());
    const QString html = w->edtBody->toHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"http://www.example.test/%D0%B8%D1%82%D0%BE%D0%B3%D0%B8\"")))
        << html.toStdString();
    EXPECT_FALSE(html.contains("javascript")) << html.toStdString();
    EXPECT_FALSE(html.contains("отмена"));
    // Only the refused address gives a box. The accepted and the cancelled link are both silent.
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_TRUE(prompts->boxes()[0].text.contains("javascript:alert(1)"));

    QString chosen;
    pr_sendmail2::set_file_chooser([&](const QString&, const QString&) { return chosen; });
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    chosen = files.filePath("logo.png");
    ASSERT_TRUE(picture.save(chosen));
    click("cmdPicture");
    // The name says PNG but the content is plain text, so the file has to be judged by its
    // content.
    chosen = write("not-a-picture.png", "text");
    click("cmdPicture");
    pr_sendmail2::set_file_chooser({});
    EXPECT_TRUE(w->edtBody->toHtml().contains("src=\"data:image/png;base64,"));  // travels inside the body
    ASSERT_EQ(prompts->boxes().size(), 2u);
    EXPECT_TRUE(prompts->boxes()[1].text.contains("not-a-picture.png"));

    prompts->expect_modal("frmFont", [](QWidget* d) {
        auto* f = qobject_cast<QFontDialog*>(d);
        // An ASSERT inside the script leaves only the script, so the dialog's type is checked here
        // before it is used.
        ASSERT_TRUE(f);
        f->setCurrentFont(QFont(QStringLiteral("Liberation Serif"), 15));
        f->accept();
    });
    click("cmdFont");
    for (const auto& [button, colour] : {std::pair{"cmdTextColor", "#c00000"}, std::pair{"cmdBackColor", "#ffff00"}}) {
        // The two colour buttons open dialogs under different names, so each script is queued
        // under the name that matches its button.
        prompts->expect_modal(QLatin1String(button) == QLatin1String("cmdTextColor") ? "frmColor" : "frmBackColor",
                              [c = QString::fromLatin1(colour)](QWidget* d) {
                                  auto* cd = qobject_cast<QColorDialog*>(d);
                                  ASSERT_TRUE(cd);
                                  cd->setCurrentColor(QColor(c));
                                  cd->accept();
                              });
        click(button);
    }
    EXPECT_TRUE(prompts->all_answered());
    // Nothing is selected, so the font and colours apply to text entered next. Without this
    // insertion the HTML would have no run of text to carry them.
    w->edtBody->insertPlainText(QStringLiteral("Итоги"));
    const QString styled = w->edtBody->toHtml();
    EXPECT_TRUE(styled.contains("font-family:'Liberation Serif'")) << styled.toStdString();
    EXPECT_TRUE(styled.contains("font-size:15pt"));
    EXPECT_TRUE(styled.contains("color:#c00000"));
    EXPECT_TRUE(styled.contains("background-color:#ffff00"));
}

// A Word or RTF body is converted to HTML by LibreOffice Writer; the HTML
// stays in the private temporary folder while the program runs.
TEST_F(SendMailWindowTest, WordAndRtfBodiesAreConvertedToHtml) {
    // The path is empty when the program is not found, and the test is then skipped, not failed.
    const QString office = QStandardPaths::findExecutable("soffice");
    if (office.isEmpty()) GTEST_SKIP() << "LibreOffice Writer is not installed (scripts/deps installs it)";
    const QString rtf = write("letter.rtf",
                              "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Quarterly "
                              "\\u1080?\\u1090?\\u1086?\\u1075?\\u1080? totals\\par}");
    // The .doc made from the same text, by the same suite, in a profile of its own.
    QTemporaryDir profile;
    QProcess p;
    p.start(office, {"-env:UserInstallation=" + QUrl::fromLocalFile(profile.path()).toString(), "--headless",
                     "--norestore", "--convert-to", "doc", "--outdir", files.path(), rtf});
    // Allows two minutes, because the first start on an empty profile also has to create it.
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString doc = files.filePath("letter.doc");
    ASSERT_TRUE(QFileInfo::exists(doc));

    pr_sendmail2* w = open({});
    ASSERT_TRUE(w);
    QString chosen;
    pr_sendmail2::set_file_chooser([&](const QString&, const QString&) { return chosen; });
    for (const QString& file : {rtf, doc}) {
        SCOPED_TRACE(file.toStdString());
        // Both files hold the same sentence, so without clearing, the second round could pass on
        // text left by the first.
        w->edtBody->clear();
        chosen = file;
        w->open_body_file();
        EXPECT_TRUE(w->edtBody->toPlainText().contains(QStringLiteral("Quarterly итоги totals")))
            << w->edtBody->toPlainText().toStdString();
        // After a conversion lcfile names the HTML that was made, not the chosen document. For an
        // HTML body it is the chosen file itself.
        EXPECT_TRUE(w->lcfile.startsWith(core::temp_folder())) << w->lcfile.toStdString();
        EXPECT_TRUE(w->lcfile.endsWith(".html"));
    }
    pr_sendmail2::set_file_chooser({});
    // The text after << is evaluated only when the check fails, so the index is never applied to
    // an empty list.
    EXPECT_TRUE(prompts->boxes().empty()) << prompts->boxes()[0].text.toStdString();
}

TEST_F(SendMailWindowTest, MailProgramGetsTheMessageAsAnUnsentEml) {
    // The comma and the Cyrillic letters both need care in a mail header, so this name shows
    // whether the attachment name is encoded properly.
    const QString report = write(QStringLiteral("итоги, март.txt"), "report bytes");  // a comma in the name
    pr_sendmail2* w = open({Value::text(report), Value::text(report)});
    ASSERT_TRUE(w);
    w->txtDestination->setText("chief@example.test");
    w->TxtSubject->setText(QStringLiteral("Отчёт"));
    w->edtBody->setHtml(QStringLiteral("<b>Итоги</b>"));
    QString eml;
    bool starts = true;
    // Stands in for starting the mail program: it notes the draft's path and reports success or
    // failure as starts says.
    pr_sendmail2::set_mail_program_runner([&](const QString& file) {
        eml = file;
        return starts;
    });
    EXPECT_TRUE(w->cmdMailProgram_Click());
    ASSERT_TRUE(QFileInfo::exists(eml));
    QProcess py;
    // An independent parser reads the draft. It prints the three headers on one line, then one
    // line for each part that is not a container: type, file name and content. Line feeds in text
    // become blanks so that a part stays on its line.
    py.start("/usr/bin/python3",
             {"-c",
              "import email,email.policy,sys\n"
              "m=email.message_from_binary_file(open(sys.argv[1],'rb'),policy=email.policy.default)\n"
              "print(m['X-Unsent'],m['To'],m['Subject'],sep='|')\n"
              "for p in m.walk():\n"
              "  if not p.is_multipart(): print(p.get_content_type(),p.get_filename() or '',"
              "p.get_content().strip().replace('\\n',' ') if p.get_content_maintype()=='text' else "
              "p.get_content().decode(),sep='|')\n",
              eml});
    ASSERT_TRUE(py.waitForFinished(20000));
    const QStringList lines = QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // One line of headers, one for the HTML body and one for the attachment. The checks below
    // index them, so the count is asserted.
    ASSERT_EQ(lines.size(), 3) << py.readAllStandardError().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("1|chief@example.test|Отчёт"));
    // The two bars in a row mean that the body has no file name.
    EXPECT_TRUE(lines[1].startsWith("text/html||<body") && lines[1].contains(QStringLiteral("Итоги")))
        << lines[1].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("application/octet-stream|итоги, март.txt|report bytes"));
    EXPECT_TRUE(log_rows().empty()) << "the mail program sends it: no log row here";

    starts = false;
    EXPECT_FALSE(w->cmdMailProgram_Click());
    // The runner was called again, so eml now names the second draft, the one that could not be
    // handed over.
    EXPECT_FALSE(QFileInfo::exists(eml)) << "a draft nobody opened is not left behind";
    EXPECT_EQ(prompts->boxes().back().title, QStringLiteral("Ошибка отправки!"));
    pr_sendmail2::set_mail_program_runner({});
}

TEST_F(SendMailWindowTest, TheBodySentIsTheBodyElementWithBrForLineBreaks) {
    // The outer blanks and the last CR LF are trimmed, and only the line break between a and b
    // becomes a br tag.
    EXPECT_EQ(pr_sendmail2::body_for_sending("  <p>a\r\nb</p>\r\n "), "<p>a<br>b</p>");
    // The tag is found although it is in capitals, its attribute is kept, and the head with its
    // style is dropped.
    EXPECT_EQ(
        pr_sendmail2::body_element("<html><head><style>p{}</style></head><BODY class=x><p>Итоги</p></BODY></html>"),
        QStringLiteral("<BODY class=x><p>Итоги</p></BODY>"));
}

TEST_F(SendMailWindowTest, PickerTakesMarkedAddressesAsTheyAre) {
    pr_sendmail2* w = open({});
    ASSERT_TRUE(w);
    tables::Cursor& book = tables::session(1).get("C_AdressBook");
    int n = 0;
    // Grid rows count from 0: the apostrophe address is row 0, the empty one row 1, ann row 2 and
    // the one with a percent sign row 3.
    for (const char* a : {"o'brien@example.test", "", "ann@example.test", "x%y@example.test"})
        book.append({Value::number(++n, 10, 0), Value::text(QString::fromUtf8(a)), Value::text("имя")});
    // Writes the buffered rows now, so that has_pending below can only be true if the picker
    // itself changed the book.
    ASSERT_TRUE(book.table_update());
    w->txtDestination->setText("first@example.test");

    // Nothing marked: refused, the dialog stays; then rows 1, 2 (empty) and 3 marked.
    prompts->expect_modal("pr_adressbook", [](QWidget* d) {
        auto* p = qobject_cast<pr_adressbook*>(d);
        ASSERT_TRUE(p);
        p->cmdOK_Click();
        EXPECT_TRUE(p->crecipients.isEmpty());
        EXPECT_FALSE(p->search("n%e")) << "the text is a value, not a pattern";
        EXPECT_EQ(p->current_row(), 0);
        // The capital Y still finds the address, so case is ignored, and the search moves the
        // current row to the match.
        EXPECT_TRUE(p->search("x%Y"));
        EXPECT_EQ(p->current_row(), 3);
        EXPECT_EQ(p->lblSearchFld->text(), QStringLiteral("Поиск")) << "the provider's text of SEARCHFLD alone";
        // The space key marks or unmarks the current row, which the search has just set to 3.
        QTest::keyClick(p->Grid1, Qt::Key_Space);
        EXPECT_TRUE(p->marked(3));
        QTest::keyClick(p->Grid1, Qt::Key_Space);
        EXPECT_FALSE(p->marked(3));
        p->updatesearchfld("email");
        EXPECT_EQ(p->lblSearchFld->text(), QStringLiteral("Поиск: Email"));
        p->doselectall();
        p->doselectall();  // twice: back as it was
        EXPECT_FALSE(p->marked(0));
        // Three rows are marked, but row 1 has an empty address and is left out, so two addresses
        // are taken.
        for (int r : {0, 1, 2}) p->toggle(r);
        p->cmdOK_Click();
    });
    w->Command1_Click();
    // Chosen addresses are added after what the box already holds, with semicolons between them
    // and the apostrophe unchanged.
    EXPECT_EQ(w->txtDestination->text(), "first@example.test;o'brien@example.test;ann@example.test");
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_EQ(prompts->boxes()[0].text, "No Selected e-mails...");
    EXPECT_FALSE(book.has_pending()) << "marking leaves the address book alone";

    // A mark followed by Cancel must leave the recipients as they were.
    prompts->expect_modal("pr_adressbook", [](QWidget* d) {
        auto* p = qobject_cast<pr_adressbook*>(d);
        p->toggle(2);
        p->cmdCancel_Click();
    });
    w->Command1_Click();
    EXPECT_EQ(w->txtDestination->text(), "first@example.test;o'brien@example.test;ann@example.test");
    EXPECT_TRUE(prompts->all_answered());
}

TEST_F(SendMailWindowTest, AddressBookAndLogOpenInBrowseWindows) {
    pr_sendmail2* w = open({});
    ASSERT_TRUE(w);
    // False opens the address book, true the log.
    ui::Form* book = w->show_table(false);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->design_name(), "brow41");
    // The browse window gets its table alias through a5. It is checked before the second call,
    // which puts the log's alias there.
    EXPECT_EQ(core::vars().get("a5").as_string(), "C_AdressBook");
    EXPECT_EQ(core::vars().get("lc_name").as_string(), QStringLiteral("почтовый ящик"));
    ui::Form* log = w->show_table(true);
    ASSERT_TRUE(log);
    EXPECT_EQ(log->design_name(), "test_form2nk");
    EXPECT_EQ(core::vars().get("a5").as_string(), "C_Postemail");
}

}  // namespace

#include "sendmail_window_test.moc"
