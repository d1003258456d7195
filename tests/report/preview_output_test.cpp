// The output step: the writer by the destination's extension, the file
// checked afterwards, saved files entered into the audit file.
#include "core/codepage.h"
#include "preview_fixture.h"
#include "report/saved_file_entry.h"
#include "ui/keyed_tree.h"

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

// Whatever each writer manages here, saved and the file agree, and a file not
// written is reported; a bare name goes into the working folder, replacing
// an older file there.
TEST_F(PreviewOutput, EachWriterIsJudgedByTheFileItLeaves) {
    const struct {
        const char* dest;
        const char* written;
    } cases[] = {
        {"rep.txt", "rep.txt"}, {"rep.pdf", "rep.pdf"}, {"rep.htm", "rep.htm"},  {"rep.xml", "rep.xml"},
        {"rep.xls", "rep.xls"}, {"rep.xl5", "rep.xls"}, {"rep.png", "rep1.png"}, {"rep.tiff", "rep.tiff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dest);
        const QString written = work + QLatin1String(c.written);
        definition(QLatin1String(c.written), QByteArray("older file"));
        PreviewHelper h;
        run_to(h, QLatin1String(c.dest));
        const bool there = QFileInfo::exists(written);
        EXPECT_EQ(h.lsaved(), there);
        if (there) {
            EXPECT_NE(bytes(written), "older file");
        } else {
            EXPECT_TRUE(h.cerrors.contains(QStringLiteral("Не удалось создать файл")));
        }
        EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("rep.xl5")));
        EXPECT_EQ(h.cdestfile(),
                  work + QString::fromLatin1(c.dest).replace(QLatin1String(".xl5"), QLatin1String(".xls")));
    }
}

TEST_F(PreviewOutput, CsvIsTheReportTableAsDelimitedText) {
    make_plan2({QStringLiteral("Первая"), QStringLiteral("Вторая")});
    PreviewHelper h;
    run_to(h, QStringLiteral("rep.csv"));
    EXPECT_TRUE(h.lsaved()) << h.cerrors.toStdString();
    EXPECT_EQ(core::from_cp1251(bytes(work + QStringLiteral("rep.csv"))),
              QStringLiteral("\"NAME\"\r\n\"Первая\"\r\n\"Вторая\"\r\n"));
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

TEST_F(PreviewOutput, MailingSaysItIsNotThereYetAndKeepsTheFile) {
    make_plan2({QStringLiteral("a")});
    PreviewHelper h;
    h._lsendingemail = true;
    run_to(h, QStringLiteral("mail.csv"));
    EXPECT_FALSE(h.lemailed());
    EXPECT_FALSE(h._lsendingemail);
    EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("mail.csv")));
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_TRUE(prompts->boxes()[0].text.contains(QStringLiteral("в этой версии программы ещё нет")));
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

TEST_F(SavedFileIntoAuditFile, AFileThatIsNotThereOrNoSelectedNodeEntersNothing) {
    auto entry =
        reports::enter_saved_files(main, {work + QStringLiteral("нет.rtf")}, QStringLiteral("W"), QStringLiteral("U"));
    EXPECT_FALSE(entry.entered);
    EXPECT_TRUE(entry.cods.isEmpty());
    main->pane_tree(1)->select_key(QStringLiteral("0_"));  // the root has no row
    const QString file = definition(QStringLiteral("отчет.rtf"), QByteArray("{\\rtf1 }"));
    entry = reports::enter_saved_files(main, {file}, QStringLiteral("W"), QStringLiteral("U"));
    EXPECT_FALSE(entry.entered);
    EXPECT_EQ(main->t_trud().reccount(), 4);
}

// The Word road: entered only when the document was written.
TEST_F(SavedFileIntoAuditFile, TheWordOutputIsEnteredOnlyWhenItsFileIsThere) {
    make_plan2({QStringLiteral("Первый абзац"), QStringLiteral("{\\rtf1 Второй}")});
    PreviewHelper h;
    h.fform = main;
    run_to(h, QStringLiteral("отчет.doc"));
    const bool there = QFileInfo::exists(work + QStringLiteral("отчет.doc"));
    EXPECT_EQ(h.lsaved(), there);
    EXPECT_EQ(main->t_trud().reccount(), there ? 6 : 4);
    bool done_shown = false;
    for (const auto& r : prompts->records())
        done_shown = done_shown || r.text == QStringLiteral("все сделано, продолжайте работать");
    EXPECT_EQ(done_shown, there);
    if (!there) {
        EXPECT_TRUE(h.cerrors.startsWith(QStringLiteral("Не удалось создать файл")));
    }
}

}  // namespace
