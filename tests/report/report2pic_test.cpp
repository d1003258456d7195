// Page images of a report into files and into the audit file's tree.
#include "filetools/audit_fixture.h"
#include "platform/report/report_fixture.h"

#include "core/cancel.h"
#include "core/error.h"
#include "report/output/report2pic.h"
#include "report/report_run.h"
#include "suite/audit_rows.h"
#include "support/page_sources.h"
#include "ui/members.h"

#include <QImage>
#include <QImageReader>
#include <tiffio.h>

namespace {

namespace fx = report_fixture;
using core::Value;

// The active previewer as report2pic reads it.
class FakePreviewer : public QObject {
    Q_OBJECT
    Q_PROPERTY(int npagetotal MEMBER npagetotal)
    Q_PROPERTY(QObject* fform MEMBER fform)
public:
    // 0 means that no count was noted and the page source's own count holds; any other value set
    // here wins over it.
    int npagetotal = 0;
    QObject* fform = nullptr;
    QStringList errors;
    // Only the key for a file that could not be created has a text; other keys come back
    // unchanged.
    Q_INVOKABLE QString GetLoc(const QString& key) {
        return key == QLatin1String("ERR_CREATI") ? QStringLiteral("Файл не создан") : key;
    }
    // Kept as a list so a test can check how often an error was raised as well as its wording.
    Q_INVOKABLE void SetError(const QString& text) { errors << text; }
};

// Blank pages of A4 landscape.
class BlankPages : public test_pages::Pages {
public:
    explicit BlankPages(int n) : Pages(n) {}
};

// Blank pages; Esc is pressed while page `esc_on` is drawn.
class EscPages : public BlankPages {
public:
    EscPages(int n, int esc_on) : BlankPages(n), esc_on_(esc_on) {}
    report::RenderedPage page(int n) override {
        // The request is made while the page is being drawn, yet the page is still returned whole,
        // so the caller can notice it only after this page.
        if (n == esc_on_) core::request_cancel();
        return BlankPages::page(n);
    }

private:
    // Counted from 1, like the page numbers in the file names.
    int esc_on_;
};

// One t_trud row as plain values, independent of the session it was read in. The field order
// matters: entered() fills the struct by position.
struct Entered {
    qint64 cod, parent;
    QString pcod, razd, name, tabl_str, file2, typ, priz, resul;
    bool folder;
    int svk, str, zakl;
};

// Each test works on a real t_trud table, a main window opened over it and a fake previewer
// published in _gopreview. A test selects a tree node, calls report2pic, then checks the files in
// out, the rows entered() reads back, the tree, and the messages and errors collected on the way.
class Report2PicTest : public AuditFileTest {
protected:
    void SetUp() override {
        AuditFileTest::SetUp();
        // Made before the window is opened, so the window finds the rows.
        make_t_trud();
        main = open_main();
        ASSERT_NE(main, nullptr);
        helper.fform = main;
        core::vars().set(QStringLiteral("_gopreview"), Value::object(&helper));
        core::set_reporter([this](const core::Error& e) { reported << e.message(); });
        // Ends in a slash, so tests append bare file names to it.
        out = dir.path() + QStringLiteral("/out/");
        QDir().mkpath(out);
    }
    void TearDown() override {
        // The reporter writes into this fixture's list through this, so it must not outlive the
        // fixture.
        core::set_reporter({});
        // The runs hold a pointer to report_session and have to go before that session is
        // released.
        runs.clear();
        if (report_session) tables::release_session(report_session->id());
        AuditFileTest::TearDown();
    }

    // Node 2 stands for one document also under 5 and 6 (pcod ",1,2"); node 7 has no pcod.
    void make_t_trud() {
        tables::Session& s = tables::session(1);
        tables::UseOptions o;
        o.area = 0;
        tables::Cursor& t = s.create_table(work + QStringLiteral("t_trud.dbf"), suite::t_trud_fields(), o);
        struct R {
            int cod, parent;
            const char *name, *pcod, *razd;
        };
        // Nodes 2, 5 and 6 share a pcod but differ in razd ("A2", "B", empty), so a test can tell
        // whose razd a new row took.
        for (R r : {R{1, 0, "Раздел А", ",1", "A"}, R{2, 1, "Акт", ",1,2", "A2"}, R{3, 1, "Договор", ",1,3", "A"},
                    R{4, 0, "Раздел Б", ",4", "B"}, R{5, 4, "Акт (копия)", ",1,2", "B"},
                    R{6, 0, "Акт (ещё)", ",1,2", ""}, R{7, 3, "Без кода", "", "C"}})
            t.append(QHash<QString, Value>{{"cod", Value::number(r.cod, 10, 0)},
                                           {"parent", Value::number(r.parent, 10, 0)},
                                           {"name", Value::text(QString::fromUtf8(r.name))},
                                           {"pcod", Value::text(QString::fromUtf8(r.pcod))},
                                           {"razd", Value::text(QString::fromUtf8(r.razd))}});
        // Closed again, since the tests need the file and not this cursor; the same goes for
        // reestr, which stays empty.
        s.close(t.alias());
        tables::Cursor& re = s.create_table(work + QStringLiteral("reestr.dbf"), suite::reestr_fields(), o);
        s.close(re.alias());
    }

    // The grid report over plan2 of `rows` rows, run in a session of its own.
    report::ReportRun& report_pages(int rows) {
        // Made on the first call and shared by later ones, apart from session 1, so the report's
        // plan2 cannot mix with the window's tables.
        if (!report_session) report_session = &tables::new_session();
        // Numbered by the runs so far (rep0.frx, then rep1.frx), so a new definition does not
        // overwrite one that an earlier run was given.
        const QString path = dir.path() + QStringLiteral("/rep%1.frx").arg(runs.size());
        fx::write_definition(path, fx::grid_report());
        // An earlier run leaves plan2 open, and the alias has to be free before the table is made
        // again.
        if (report_session->used(QStringLiteral("plan2"))) report_session->close(QStringLiteral("plan2"));
        fx::make_plan2(*report_session, rows);
        runs.push_back(std::make_unique<report::ReportRun>(
            report::RunOptions{path, QStringLiteral("plan2"), report_session, nullptr, {}}));
        runs.back()->start();
        // The reference stays good when runs grows, because the vector holds pointers and not the
        // runs themselves.
        return *runs.back();
    }

    // The rows after cod 7, read from the file as another workstation would.
    std::vector<Entered> entered() const {
        tables::Session& s = tables::new_session();
        tables::Cursor& t = s.use(work + QStringLiteral("t_trud.dbf"), {.alias = "rd", .area = 0, .read_only = true});
        std::vector<Entered> out;
        for (t.go_top(); !t.eof(); t.skip()) {
            // Cods 1 to 7 are the fixture's own rows. No order is set, so the rest come back in
            // the order they were appended, which the tests rely on.
            if (t.value("cod").as_int() <= 7) continue;
            // Character fields are padded with blanks to their width; trimming lets them be
            // compared with plain texts.
            auto text = [&](const char* f) { return t.value(QLatin1String(f)).as_string().trimmed(); };
            auto num = [&](const char* f) { return static_cast<int>(t.value(QLatin1String(f)).as_int()); };
            out.push_back({t.value("cod").as_int(), t.value("parent").as_int(), text("pcod"), text("razd"),
                           text("name"), text("tabl_str"), text("file2"), text("typ"), text("priz"), text("resul"),
                           t.value("folder").as_bool(), num("svk"), num("str"), num("zakl")});
        }
        // The rows already hold their own values, so the session can go before they are returned.
        tables::release_session(s.id());
        return out;
    }

    // Makes the pane the active one before picking the node. A key is the cod followed by an
    // underscore, such as "3_"; "0_" is the root.
    void select(int pane, const QString& key) {
        main->set_actipageframe(pane);
        main->pane_tree(pane)->select_key(key);
    }

    QStringList waits() const {
        QStringList w;
        for (const auto& r : prompts->records())
            if (r.kind == ui::ScriptedPrompts::Record::Wait) w << r.text;
        return w;
    }

    FakePreviewer helper;
    filetools::AuditMainWindow* main = nullptr;
    // Null until report_pages is first called, which is why TearDown tests it.
    tables::Session* report_session = nullptr;
    std::vector<std::unique_ptr<report::ReportRun>> runs;
    QStringList reported;
    QString out;
};

TEST_F(Report2PicTest, OneFileAPageNamedByStemNumberAndFormat) {
    struct Case {
        int pages;
        const char* file;
        const char* format;
        QStringList files;
    };
    // A single page keeps the name; with more, the page number goes before the last dot, so
    // a.b.bmp gives a.b1 and a.b2. A given format replaces the extension in lower case, as BITMAP
    // becomes .bitmap.
    const Case cases[] = {
        {1, "rep.png", "", {"rep.png"}},
        {12, "rep.png", "", {"rep1.png", "rep2.png", "rep11.png", "rep12.png"}},
        {2, "rep.png", "jpeg", {"rep1.jpeg", "rep2.jpeg"}},
        {2, "a.b.bmp", "BITMAP", {"a.b1.bitmap", "a.b2.bitmap"}},
        {1, "rep.gif", "", {"rep.gif"}},
        {2, "rep.emf", "", {"rep1.emf", "rep2.emf"}},
    };
    select(2, "3_");
    for (const Case& c : cases) {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        // An older file stands at the destination. With 12 pages rep.png is no page's name, so it
        // must be removed, and the count below fails if it stays.
        QFile old(out + QLatin1String(c.file));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        BlankPages pages(c.pages);
        EXPECT_TRUE(reports::report2pic(&pages, out + QLatin1String(c.file), QLatin1String(c.format))) << c.file;
        QStringList all = QDir(out).entryList(QDir::Files);
        EXPECT_EQ(all.size(), c.pages) << c.file;  // a destination that is not a page file is gone
        for (const QString& f : c.files) {
            ASSERT_TRUE(all.contains(f)) << f.toStdString();
            // Only the presence of an .emf is checked; its size is not read.
            if (f.endsWith(QLatin1String(".emf"))) continue;
            QImageReader reader(out + f);
            // The extension follows the format argument and may be one the reader does not know,
            // so the content decides.
            reader.setDecideFormatFromContent(true);
            // A4 landscape is 297 by 210 mm; at 96 dots to 25.4 mm that is about 1122.5 by 793.7.
            EXPECT_EQ(reader.size(), QSize(1122, 794)) << f.toStdString();  // 96 dots to the inch
        }
    }
    EXPECT_TRUE(helper.errors.isEmpty());
}

TEST_F(Report2PicTest, EachPageIsEnteredUnderTheNodeAndEveryRowSharingItsPcod) {
    report::ReportRun& run = report_pages(40);
    // The row count expected below rests on 40 rows filling exactly two pages.
    ASSERT_EQ(run.page_count(), 2);
    select(2, "2_");
    const QString file = out + QStringLiteral("rep.png");
    ASSERT_TRUE(reports::report2pic(&run, file));

    const std::vector<Entered> rows = entered();
    // Two pages times the three nodes that share pcod ",1,2".
    ASSERT_EQ(rows.size(), 6u);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Entered& r = rows[i];
        EXPECT_EQ(r.cod, 8 + qint64(i));  // the next cod for every row
        // Rows run page by page and, within a page, by parent. For i = 4 the cod is 12, the parent
        // is 5 (4 % 3 = 1) and the file is rep2.png (4 / 3 + 1 = 2).
        EXPECT_EQ(r.parent, (std::vector<qint64>{2, 5, 6})[i % 3]);  // in cod order
        const QString page_file = out + QStringLiteral("rep%1.png").arg(i / 3 + 1);
        EXPECT_EQ(r.name, page_file);
        EXPECT_EQ(r.tabl_str, page_file);
        EXPECT_EQ(r.file2, page_file);
        EXPECT_EQ(r.razd, "A2");  // the selected node's
        EXPECT_EQ(r.typ, "F");
        EXPECT_EQ(r.priz, "F");
        EXPECT_TRUE(r.folder);
        EXPECT_EQ(r.svk, 1);
        EXPECT_EQ(r.str, 1);
        EXPECT_EQ(r.resul, "1");
        EXPECT_EQ(r.zakl, 0);
        // A generated name of ten characters, not a path of cods like those in the fixture's rows.
        EXPECT_EQ(r.pcod.size(), 10);
        EXPECT_TRUE(r.pcod.startsWith(u'_'));
    }
    // One new pcod a page.
    EXPECT_EQ(rows[0].pcod, rows[2].pcod);
    EXPECT_EQ(rows[3].pcod, rows[5].pcod);
    EXPECT_NE(rows[0].pcod, rows[3].pcod);

    // The pane shows them, its node selected again.
    ui::KeyedTree* tree = main->pane_tree(2);
    EXPECT_EQ(tree->parent_key("8_"), "2_");
    EXPECT_EQ(tree->parent_key("12_"), "5_");
    EXPECT_EQ(tree->selected_key(), "2_");
    const QStringList w = waits();
    ASSERT_FALSE(w.isEmpty());
    // The countdown starts at the page count and reaches 0 before the rows are added.
    EXPECT_EQ(w.first(), QStringLiteral("ждите, осталось файлов          2"));
    EXPECT_TRUE(w.contains(QStringLiteral("ждите, осталось файлов          0")));
    EXPECT_TRUE(w.contains(QStringLiteral("добавляю записи")));
    EXPECT_EQ(w.last(), QStringLiteral("все сделано, продолжайте работать"));
    EXPECT_TRUE(reported.isEmpty()) << reported.join(u'\n').toStdString();
}

TEST_F(Report2PicTest, ANodeWithoutPcodTakesThePageAloneAndPaneOneIsRebuilt) {
    select(1, "7_");
    BlankPages pages(1);
    ASSERT_TRUE(reports::report2pic(&pages, out + QStringLiteral("rep.png")));
    std::vector<Entered> rows = entered();
    // With an empty pcod there is nothing to share, so the page gets a single row under the
    // selected node.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].parent, 7);
    EXPECT_EQ(rows[0].razd, "C");
    EXPECT_EQ(main->pane_tree(1)->parent_key("8_"), "7_");
    EXPECT_EQ(main->pane_tree(1)->selected_key(), "7_");
    // The root ("Содержание") has no row: the page goes under it alone.
    select(1, "0_");
    ASSERT_TRUE(reports::report2pic(&pages, out + QStringLiteral("root.png")));
    rows = entered();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].parent, 0);
    // There is no row to take a razd from, so it stays empty.
    EXPECT_EQ(rows[1].razd, "");
    EXPECT_TRUE(reported.isEmpty()) << reported.join(u'\n').toStdString();
}

TEST_F(Report2PicTest, TheNotedPageCountAndNoPagesAtAll) {
    select(2, "3_");
    helper.npagetotal = 1;  // the preview noted one page
    BlankPages three(3);
    EXPECT_TRUE(reports::report2pic(&three, out + QStringLiteral("rep.png")));
    // The noted count makes this a one-page job out of three, and so the name carries no number
    // either.
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"rep.png"});
    EXPECT_EQ(entered().size(), 1u);

    helper.npagetotal = 0;
    BlankPages none(0);
    // No pages counts as success: no file is written, no row is added and the selection stays.
    EXPECT_TRUE(reports::report2pic(&none, out + QStringLiteral("empty.png")));
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("empty.png")));
    EXPECT_EQ(entered().size(), 1u);
    EXPECT_EQ(main->pane_tree(2)->selected_key(), "3_");
}

TEST_F(Report2PicTest, TiffIsOneFileOfEveryPageAndEntersNothing) {
    select(2, "2_");
    report::ReportRun& run = report_pages(40);
    const QString file = out + QStringLiteral("rep.tiff");
    ASSERT_TRUE(reports::report2pic(&run, file));
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"rep.tiff"});
    TIFF* tif = TIFFOpen(QFile::encodeName(file).constData(), "r");
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(TIFFNumberOfDirectories(tif), 2);
    TIFFClose(tif);
    // Even with a node selected that shares its pcod, the multi-page file adds no row.
    EXPECT_TRUE(entered().empty());
    // Written again, the file starts anew.
    BlankPages five(5);
    // Five directories and not seven show that the two older pages were replaced. The file keeps
    // its .tiff name although the format says tif.
    ASSERT_TRUE(reports::report2pic(&five, file, QStringLiteral("tif")));
    tif = TIFFOpen(QFile::encodeName(file).constData(), "r");
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(TIFFNumberOfDirectories(tif), 5);
    TIFFClose(tif);
    // Stopped on page 2 of 5, the five pages stay and no part file is left.
    core::set_cancel_handler([] { return true; });
    EscPages stopped(5, 2);
    EXPECT_FALSE(reports::report2pic(&stopped, file, QStringLiteral("tif")));
    core::set_cancel_handler({});
    // Handler and request are both global; either one left behind could stop a later run.
    core::clear_cancel();
    // Hidden files are listed too, so a leftover temporary file would show up here.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{"rep.tiff"});
    tif = TIFFOpen(QFile::encodeName(file).constData(), "r");
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(TIFFNumberOfDirectories(tif), 5);
    TIFFClose(tif);
}

TEST_F(Report2PicTest, AFailedWriteReportsErrCreatiAndEntersNothing) {
    select(2, "2_");
    BlankPages pages(2);
    // The folder does not exist, so no page can be written.
    EXPECT_FALSE(reports::report2pic(&pages, out + QStringLiteral("missing/rep.png")));
    EXPECT_TRUE(entered().empty());
    ASSERT_EQ(helper.errors.size(), 1);  // once, not once a page
    // The previewer's text comes first and further detail follows the carriage return, so only the
    // start is compared.
    EXPECT_TRUE(helper.errors[0].startsWith(QStringLiteral("Файл не создан\r"))) << helper.errors[0].toStdString();

    // Emptied so that the next count covers the TIFF branch alone.
    helper.errors.clear();
    EXPECT_FALSE(reports::report2pic(&pages, out + QStringLiteral("missing/rep.tif")));
    EXPECT_EQ(helper.errors.size(), 1);
}

TEST_F(Report2PicTest, WithoutAListenerOrForMailOnly) {
    select(2, "2_");
    EXPECT_FALSE(reports::report2pic(nullptr, out + QStringLiteral("rep.png")));
    // A missing page source goes to the general error reporter, not to the previewer's SetError.
    EXPECT_EQ(reported, QStringList{"Report Listener could not be accessed"});
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());

    // A file made only to be mailed is written and never entered.
    BlankPages pages(2);
    EXPECT_TRUE(reports::report2pic(&pages, out + QStringLiteral("mail.png"), {}, reports::AuditEntry::none));
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(entered().empty());
}

TEST_F(Report2PicTest, EscStopsAfterThePageUnderWayWithItsRowsShown) {
    select(2, "3_");
    core::set_cancel_handler([] { return true; });  // "Прервать?" answered Yes
    EscPages pages(5, 2);
    // Stopping returns false even though two pages were written and entered.
    EXPECT_FALSE(reports::report2pic(&pages, out + QStringLiteral("rep.png")));
    core::set_cancel_handler({});
    core::clear_cancel();
    EXPECT_EQ(QDir(out).entryList(QDir::Files), (QStringList{"rep1.png", "rep2.png"}));
    const std::vector<Entered> rows = entered();
    // Node 3 shares its pcod with no other row, so two pages give two rows, cods 8 and 9.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(main->pane_tree(2)->parent_key("9_"), "3_");
    // The wait message must be taken down on this early way out as well.
    EXPECT_EQ(prompts->current_wait(), "");
}

}  // namespace

#include "report2pic_test.moc"
