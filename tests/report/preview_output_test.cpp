// The output step: the writer by the destination's extension, the file
// checked afterwards, saved files entered into the audit file.
#include "core/codepage.h"
#include "core/paths.h"
#include "preview_fixture.h"
#include "report/mail/mail_step.h"
#include "report/output/saved_file_entry.h"
#include "support/esc_at_poll.h"
#include "smtp_sink.h"
#include "ui/keyed_tree.h"

#include <QDir>
#include <QFileInfo>

namespace {

using reports::PreviewHelper;

class PreviewOutput : public PreviewTest {
protected:
    // Runs the queue straight to the destination (no preview).
    void run_to(PreviewHelper& h, const QString& dest) {
        h.lsilent = true;
        h.AddReport(definition(QStringLiteral("r.frx"), 2));
        h.set_cdestfile(dest);
        h.RunReport();
    }
    static QByteArray bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(PreviewOutput, AnExtensionOutsideTheTableIsRefusedWithAMessage) {
    PreviewHelper h;
    run_to(h, work + QStringLiteral("report.mht"));
    EXPECT_FALSE(h.lsaved());
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("report.mht")));
    EXPECT_TRUE(h.cerrors.contains(QStringLiteral("\"mht\" не поддерживаются"))) << h.cerrors.toStdString();
    EXPECT_EQ(reports::active_preview(), nullptr);  // the run ended all the same
    EXPECT_TRUE(runs_made.empty());
}

TEST_F(PreviewOutput, AFileThatWasNotWrittenIsReportedAndNotSaved) {
    PreviewHelper h;
    run_to(h, work + QStringLiteral("нет такой папки/report.pdf"));
    EXPECT_FALSE(h.lsaved());
    EXPECT_TRUE(h.cerrors.startsWith(QStringLiteral("Не удалось создать файл"))) << h.cerrors.toStdString();
}

// Every writer writes its file, of its format, over an earlier file of the
// name; a bare name goes into the working folder and no scratch file is left.
TEST_F(PreviewOutput, EachWriterWritesItsFileOverTheEarlierOne) {
    const struct {
        const char* dest;
        const char* written;
        QByteArray magic;  // the format's first bytes
    } cases[] = {
        {"rep.txt", "rep.txt", " r 1\r\n"},
        {"rep.pdf", "rep.pdf", "%PDF-"},
        {"rep.htm", "rep.htm", "<!DOCTYPE html>"},
        {"rep.html", "rep.html", "<!DOCTYPE html>"},
        {"rep.xml", "rep.xml", "<?xml"},
        {"rep.xls", "rep.xls", "PK\x03\x04"},
        {"rep.xl5", "rep.xls", QByteArray::fromHex("D0CF11E0A1B11AE1")},
        {"rep.csv", "rep.csv", "\"NAME\"\r\n"},
        {"rep.rtf", "rep.rtf", "{\\rtf1"},
        {"rep.doc", "rep.doc", "{\\rtf1"},
        {"rep.png", "rep1.png", "\x89PNG"},
        {"rep.jpg", "rep2.jpg", "\xFF\xD8\xFF"},
        {"rep.bmp", "rep1.bmp", "BM"},
        {"rep.gif", "rep1.gif", "GIF8"},
        {"rep.emf", "rep1.emf", QByteArray("\x01\x00\x00\x00", 4)},
        {"rep.tiff", "rep.tiff", "II*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dest);
        make_plan2({QStringLiteral("Первая"), QStringLiteral("Вторая")});
        const QString written = work + QLatin1String(c.written);
        definition(QLatin1String(c.written), QByteArray("older file"));
        PreviewHelper h;
        run_to(h, QLatin1String(c.dest));
        EXPECT_TRUE(h.lsaved()) << h.cerrors.toStdString();
        EXPECT_TRUE(h.cerrors.isEmpty()) << h.cerrors.toStdString();
        EXPECT_TRUE(bytes(written).startsWith(c.magic)) << bytes(written).left(16).toHex().toStdString();
        EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("rep.xl5")));
        EXPECT_EQ(h.cdestfile(),
                  work + QString::fromLatin1(c.dest).replace(QLatin1String(".xl5"), QLatin1String(".xls")));
        for (const QString& f : QDir(work).entryList(QDir::Files | QDir::Hidden))
            EXPECT_FALSE(f.startsWith(u'.')) << f.toStdString();
        tables::session(1).close(QStringLiteral("plan2"));
    }
}

// A run that fails leaves an earlier file of the name as it was, unsaved.
TEST_F(PreviewOutput, AFailedWriterKeepsTheEarlierFile) {
    definition(QStringLiteral("r.frx"), QByteArray("fails"));
    for (const char* dest : {"old.pdf", "old.txt", "old.htm", "old.xls", "old.png"}) {
        SCOPED_TRACE(dest);
        const QString path = work + QLatin1String(dest);
        definition(QFileInfo(path).fileName(), QByteArray("the earlier report"));
        PreviewHelper h;
        h.lsilent = true;
        h.AddReport(work + QStringLiteral("r.frx"));
        h.set_cdestfile(QLatin1String(dest));
        h.RunReport();
        EXPECT_FALSE(h.lsaved());
        EXPECT_FALSE(h.cerrors.isEmpty());
        EXPECT_EQ(bytes(path), "the earlier report");
    }
}

// Esc in the Excel 5 copy is said like a stopped writer's, and no file is left.
TEST_F(PreviewOutput, EscInTheExcel5CopyLeavesNoFileAndSaysSo) {
    make_plan2({QStringLiteral("Первая"), QStringLiteral("Вторая")});
    PreviewHelper h;
    EXPECT_FALSE(test_support::stopped_at_poll(1, [&] { run_to(h, QStringLiteral("rep.xl5")); }));
    EXPECT_FALSE(h.lsaved());
    EXPECT_TRUE(h.cerrors.contains(QStringLiteral("Запись файла прервана."))) << h.cerrors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("rep.xls")));
    EXPECT_EQ(reports::active_preview(), nullptr);
}

TEST_F(PreviewOutput, CsvIsTheReportTableAsDelimitedText) {
    make_plan2({QStringLiteral("Первая"), QStringLiteral("Вторая")});
    PreviewHelper h;
    run_to(h, QStringLiteral("rep.csv"));
    EXPECT_TRUE(h.lsaved()) << h.cerrors.toStdString();
    EXPECT_EQ(core::from_cp1251(bytes(work + QStringLiteral("rep.csv"))),
              QStringLiteral("\"NAME\"\r\n\"Первая\"\r\n\"Вторая\"\r\n"));
}

// The CSV is opened by a spreadsheet: inner quotes doubled, formulas kept as text.
TEST_F(PreviewOutput, CsvDoublesQuotesAndKeepsFormulasAsText) {
    make_plan2({QStringLiteral("=HYPERLINK(\"x\")"), QStringLiteral("-5")});
    PreviewHelper h;
    run_to(h, QStringLiteral("rep.csv"));
    EXPECT_EQ(core::from_cp1251(bytes(work + QStringLiteral("rep.csv"))).toStdString(),
              "\"NAME\"\r\n\"'=HYPERLINK(\"\"x\"\")\"\r\n\"-5\"\r\n");
}

TEST_F(PreviewOutput, ASavedFileOpensInTheDesktopsProgramAsOneArgument) {
    make_plan2({QStringLiteral("a")});
    QString program;
    QStringList args;
    reports::set_preview_file_starter([&](const QString& p, const QStringList& a) {
        program = p;
        args = a;
        return true;
    });
    PreviewHelper h;
    h.lopenviewer = true;
    run_to(h, QStringLiteral("a b; rm -rf x.csv"));
    reports::set_preview_file_starter(nullptr);
    EXPECT_EQ(program, "xdg-open");
    EXPECT_EQ(args, QStringList{work + QStringLiteral("a b; rm -rf x.csv")});
}

// Mail settings of a run that sends at once to the test server.
void mail_to(PreviewHelper& h, const report_test::SmtpSink& sink) {
    h.lautosendmail = true;
    h.csmtpserver = QStringLiteral("127.0.0.1");
    h.nsmtpport = sink.port();
    h.lsmtprequiretls = false;  // the test server has no TLS
    h.lquietmode = true;
    h.cemailfrom = QStringLiteral("auditor@example.test");
    h.cemailto = QStringLiteral("boss@example.test");
    h.cemailsubject = QStringLiteral("Отчет");
}

QStringList attachment_names(const QJsonObject& msg) {
    QStringList out;
    for (const QJsonObject& p : report_test::parts_of(msg, {}))
        if (!p.value(QStringLiteral("filename")).toString().isEmpty())
            out << p.value(QStringLiteral("filename")).toString();
    return out;
}

// The output step mails the file it wrote, once, logging in with the stored
// password deciphered; a file written only for the mail goes afterwards.
TEST_F(PreviewOutput, TheWrittenFileIsMailedOnceWithItsPasswordKeptOutOfSight) {
    const QString secret = QStringLiteral("Тайна-42");
    report_test::SmtpSink sink({QStringLiteral("--auth"), QStringLiteral("auditor:") + secret});
    ASSERT_GT(sink.port(), 0);
    PreviewHelper h;
    mail_to(h, sink);
    h.csmtpusername = QStringLiteral("auditor");
    h.csmtppassword = h.DoEncrypt(secret);
    h.cemailbody = QStringLiteral("Отчет во вложении");  // no markup: plain text
    // Auto-send adds the further attachments after the report.
    h.cattachments = definition(QStringLiteral("a.txt"), QByteArray("a")) + QStringLiteral("; ") +
                     definition(QStringLiteral("b.txt"), QByteArray("b"));
    run_to(h, QStringLiteral("rep.pdf"));
    EXPECT_TRUE(h.lemailed()) << h.cerrors.toStdString();
    EXPECT_TRUE(h.cerrors.isEmpty()) << h.cerrors.toStdString();
    const auto msgs = sink.messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(attachment_names(msgs[0]), QStringList({"rep.pdf", "a.txt", "b.txt"}));
    EXPECT_EQ(report_test::parts_of(msgs[0], QStringLiteral("text/plain")).size(), 1u);
    EXPECT_EQ(sink.logins(), QStringLiteral("auditor\n"));
    // lemailauto: the mailed file, no audit-file entry, is deleted.
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("rep.pdf")));
    EXPECT_FALSE(h.lsaved());
    EXPECT_FALSE(h._lsendingemail);
    for (const auto& r : prompts->records()) EXPECT_FALSE(r.text.contains(secret)) << r.text.toStdString();
}

// Each missing field is said under the BADCONFIG title and nothing is sent;
// a refused login is the server's failure in words, never a success.
TEST_F(PreviewOutput, MailFailuresAreTextsAndSendNothing) {
    report_test::SmtpSink sink({QStringLiteral("--auth"), QStringLiteral("auditor:right")});
    ASSERT_GT(sink.port(), 0);
    const struct {
        const char* clear;  // setting emptied
        const char* key;  // its text
    } cases[] = {{"cemailto", "DESTNOTDEF"},
                 {"csmtpserver", "SMTPNOTSPE"},
                 {"cemailfrom", "FROMEMPTY"},
                 {"cemailsubject", "SUBJEMPTY"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        PreviewHelper h;
        mail_to(h, sink);
        h.setProperty(c.clear, QString());
        h.lemailauto = false;
        run_to(h, QStringLiteral("rep.pdf"));
        EXPECT_FALSE(h.lemailed());
        EXPECT_EQ(h.cerrors, h.GetLoc(QLatin1String(c.key)));
        EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("rep.pdf")));  // kept: lemailauto off
    }
    PreviewHelper h;
    mail_to(h, sink);
    h.csmtpusername = QStringLiteral("auditor");
    h.csmtppassword = h.DoEncrypt(QStringLiteral("wrong-Пароль"));
    run_to(h, QStringLiteral("rep.pdf"));
    EXPECT_FALSE(h.lemailed());
    EXPECT_TRUE(h.cerrors.startsWith(h.GetLoc(QStringLiteral("ERRSENDMAI")) + u':')) << h.cerrors.toStdString();
    EXPECT_TRUE(h.cerrors.endsWith(h.GetLoc(QStringLiteral("MSGNOTSENT"))));
    EXPECT_FALSE(h.cerrors.contains(QStringLiteral("wrong-Пароль")));
    EXPECT_TRUE(sink.messages().empty());
}

// A mail program of the settings runs only as an existing executable, with
// the file as its one argument (no shell reads the name).
TEST_F(PreviewOutput, TheMailProgramOfTheSettingsGetsTheFileAsOneArgument) {
    const QString prg = work + QStringLiteral("mailer.sh");
    {
        QFile f(prg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/mailer.args\"\n");
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString dest = QStringLiteral("отчет; touch x.pdf");
    for (const QString& program : {prg + QStringLiteral(" --flag"), prg}) {
        SCOPED_TRACE(program.toStdString());
        PreviewHelper h;
        h.nemailmode = 4;
        h.cemailprg = program;
        h.lemailauto = false;
        h._lsendingemail = true;
        run_to(h, dest);
        const bool real = program == prg;
        EXPECT_EQ(h.lemailed(), real);
        EXPECT_EQ(h.cerrors.isEmpty(), real) << h.cerrors.toStdString();
    }
    QFile args(work + QStringLiteral("mailer.args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(args.readAll()), work + dest + u'\n');
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("x.pdf")));
}

class SavedFileIntoAuditFile : public PreviewOutput {
protected:
    void SetUp() override {
        PreviewOutput::SetUp();
        // Node 2 has a copy, 3, elsewhere in the tree: both share one pcod.
        make_audit_file({{1, 0, "Досье"}, {2, 1, "Акты"}, {3, 1, "Копия актов"}, {4, 1, "Письма"}});
        tables::UseOptions o;
        o.area = 0;
        tables::Cursor& t = tables::session(1).use(work + QStringLiteral("t_trud.dbf"), o);
        for (qint64 r : {2, 3}) {
            t.go(r);
            t.replace(QStringLiteral("pcod"), core::Value::text(QStringLiteral("_GROUP0001")));
            t.replace(QStringLiteral("razd"), core::Value::text(QStringLiteral("A1")));
        }
        tables::session(1).close(t.alias());
        main = open_main();
        ASSERT_TRUE(main);
        main->set_actipageframe(1);
        main->pane_tree(1)->select_key(QStringLiteral("2_"));
        selected_index = main->pane_tree(1)->selected_index();
    }
    filetools::AuditMainWindow* main = nullptr;
    int selected_index = 0;
};

TEST_F(SavedFileIntoAuditFile, ADocumentGoesUnderTheNodeAndItsCopyWithOneNewPcod) {
    const QString file = definition(QStringLiteral("отчет.rtf"), QByteArray("{\\rtf1 }"));
    const auto entry = reports::enter_saved_files(main, {file}, QStringLiteral("W"), QStringLiteral("U"));

    ASSERT_TRUE(entry.entered) << entry.message.toStdString();
    EXPECT_EQ(entry.cods, QList<qint64>({5, 6}));
    tables::Cursor& t = main->t_trud();
    EXPECT_FALSE(t.has_pending());
    QString pcod;
    for (qint64 r : {5, 6}) {
        t.go(r);
        EXPECT_EQ(t.value(QStringLiteral("parent")).as_double(), r == 5 ? 2 : 3);
        EXPECT_EQ(t.value(QStringLiteral("typ")).as_string().trimmed(), "W");
        EXPECT_EQ(t.value(QStringLiteral("priz")).as_string().trimmed(), "U");
        EXPECT_EQ(t.value(QStringLiteral("razd")).as_string().trimmed(), "A1");
        EXPECT_EQ(t.value(QStringLiteral("tabl_str")).as_string().trimmed(), file);
        EXPECT_TRUE(t.value(QStringLiteral("folder")).as_bool());
        EXPECT_EQ(t.value(QStringLiteral("svk")).as_double(), 1);
        EXPECT_EQ(t.value(QStringLiteral("zakl")).as_double(), 0);
        const QString p = t.value(QStringLiteral("pcod")).as_string().trimmed();
        EXPECT_NE(p, "_GROUP0001");
        if (pcod.isEmpty()) pcod = p;
        EXPECT_EQ(p, pcod);
    }
    // Pane 2 rebuilt by its search box; the node selected again in the active pane.
    EXPECT_TRUE(main->pane_tree(2)->has_node(QStringLiteral("5_")));
    EXPECT_EQ(main->pane_tree(1)->selected_index(), selected_index);
}

TEST_F(SavedFileIntoAuditFile, AFileThatIsNotThereEntersNothing) {
    auto entry =
        reports::enter_saved_files(main, {work + QStringLiteral("нет.rtf")}, QStringLiteral("W"), QStringLiteral("U"));
    EXPECT_FALSE(entry.entered);
    EXPECT_TRUE(entry.cods.isEmpty());
    EXPECT_EQ(main->t_trud().reccount(), 4);
}

// The root ("Содержание", no row of its own) and a node with an empty pcod
// take the entry alone, as the page pictures do.
TEST_F(SavedFileIntoAuditFile, TheRootAndANodeWithoutPcodTakeTheEntryAlone) {
    const QString file = definition(QStringLiteral("отчет.rtf"), QByteArray("{\\rtf1 }"));
    const struct {
        const char* key;
        double parent;
    } cases[] = {{"0_", 0}, {"4_", 4}};
    qint64 rows = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        main->pane_tree(1)->select_key(QLatin1String(c.key));
        const auto entry = reports::enter_saved_files(main, {file}, QStringLiteral("W"), QStringLiteral("U"));
        ASSERT_TRUE(entry.entered) << entry.message.toStdString();
        ASSERT_EQ(entry.cods.size(), 1);
        tables::Cursor& t = main->t_trud();
        EXPECT_EQ(t.reccount(), ++rows);
        t.go(rows);
        EXPECT_EQ(t.value(QStringLiteral("parent")).as_double(), c.parent);
    }
    main->pane_tree(1)->select_key(QStringLiteral("2_"));
    const auto group = reports::enter_saved_files(main, {file}, QStringLiteral("W"), QStringLiteral("U"));
    EXPECT_TRUE(group.entered);  // a node and its copy: one row under each
    EXPECT_EQ(group.cods.size(), 2);
}

// The Word road: the document written and entered; one that cannot be
// written (no such folder) is said and enters nothing.
TEST_F(SavedFileIntoAuditFile, TheWordOutputIsEnteredOnlyWhenItsFileIsThere) {
    make_plan2({QStringLiteral("Первый абзац"), QStringLiteral("{\\rtf1 Второй}")});
    PreviewHelper h;
    h.fform = main;
    run_to(h, QStringLiteral("отчет.doc"));
    EXPECT_TRUE(h.lsaved()) << h.cerrors.toStdString();
    const QByteArray doc = bytes(work + QStringLiteral("отчет.doc"));
    EXPECT_TRUE(doc.startsWith("{\\rtf1")) << doc.left(40).toStdString();
    EXPECT_TRUE(doc.contains("Второй") || doc.contains(core::to_cp1251(QStringLiteral("Второй"))));
    EXPECT_EQ(main->t_trud().reccount(), 6);
    bool done_shown = false;
    for (const auto& r : prompts->records())
        done_shown = done_shown || r.text == QStringLiteral("все сделано, продолжайте работать");
    EXPECT_TRUE(done_shown);

    PreviewHelper failed;
    failed.fform = main;
    run_to(failed, work + QStringLiteral("нет такой папки/отчет.doc"));
    EXPECT_FALSE(failed.lsaved());
    EXPECT_TRUE(failed.cerrors.startsWith(QStringLiteral("Не удалось создать файл"))) << failed.cerrors.toStdString();
    EXPECT_EQ(main->t_trud().reccount(), 6);
}

// A mail program reads its attachment after the step ends: it gets a copy
// that stays until this program ends, and the wait line says where.
TEST_F(PreviewOutput, AMailProgramGetsACopyThatOutlivesTheMailStep) {
    const QString prg = work + QStringLiteral("mailer.sh");
    {
        QFile f(prg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/mailer.args\"\n");
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    PreviewHelper h;
    h.nemailmode = 4;
    h.cemailprg = prg;
    h.lemailauto = true;
    h._lsendingemail = true;
    run_to(h, QStringLiteral("оборот.txt"));
    EXPECT_TRUE(h.lemailed()) << h.cerrors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("оборот.txt")));  // made for the mail alone
    QFile args(work + QStringLiteral("mailer.args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QString handed = QString::fromUtf8(args.readAll());
    EXPECT_TRUE(handed.startsWith(core::temp_folder())) << handed.toStdString();
    EXPECT_EQ(QFileInfo(handed).fileName(), QStringLiteral("оборот.txt"));
    EXPECT_GT(QFileInfo(handed).size(), 0);
    bool said = false;
    for (const auto& r : prompts->records()) said = said || r.text.contains(handed);
    EXPECT_TRUE(said);
}

// A mail program that stays open (a mail client started in the foreground)
// is not waited for once Esc is pressed: it has the message.
TEST_F(PreviewOutput, EscStopsTheWaitForAMailProgramThatStaysOpen) {
    const QString prg = work + QStringLiteral("client.sh");
    {
        QFile f(prg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexec sleep 120\n");
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    int code = -1;
    EXPECT_FALSE(test_support::stopped_at_poll(3, [&] { code = reports::run_mail_program(prg, {}, 600000); }));
    EXPECT_EQ(code, 0);
}

// A Word document written only for the mail is no audit-file entry and goes
// after the mail; one the caller asked for is entered and stays.
TEST_F(SavedFileIntoAuditFile, OnlyAFileForTheMailIsLeftOutOfTheAuditFileAndDeleted) {
    report_test::SmtpSink sink;
    ASSERT_GT(sink.port(), 0);
    for (const bool mail_only : {true, false}) {
        SCOPED_TRACE(mail_only);
        make_plan2({QStringLiteral("Первый абзац")});
        const qint64 rows = main->t_trud().reccount();
        PreviewHelper h;
        h.fform = main;
        mail_to(h, sink);
        h._lsendingemail = mail_only;  // named by the e-mail command
        run_to(h, QStringLiteral("отчет.doc"));
        EXPECT_TRUE(h.lemailed()) << h.cerrors.toStdString();
        EXPECT_EQ(main->t_trud().reccount(), mail_only ? rows : rows + 2);
        EXPECT_EQ(QFileInfo::exists(work + QStringLiteral("отчет.doc")), !mail_only);
        tables::session(1).close(QStringLiteral("plan2"));
    }
    EXPECT_EQ(sink.messages().size(), 2u);
}

}  // namespace
