// Attaching marked files to t_trud under the node selected in the main window.
#include "filetools/file_attach.h"

#include "core/clock.h"
#include "core/paths.h"
#include "core/vars.h"
#include "fixture_main.h"
#include "support/esc_at_poll.h"
#include "suite/audit_tables.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/scripted_prompts.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <set>
#include <gtest/gtest.h>

namespace {

using core::Value;
using filetools_test::FixtureMain;

// The t_trud fields these tests compare. seed writes only cod, parent, pcod, razd, typ, name and
// the deleted mark; the other members matter only in rows read back by on_disk.
struct Row {
    qint64 cod, parent;
    QString pcod, razd, typ, priz, name, tabl_str, file2;
    bool folder, deleted;
};

// Gives each test its own folder of audit tables, a hidden main form and a data session that both
// the form and attach_files work in. Tests seed rows, select a node, attach, and then compare the
// result with the disk and with the tree.
class AttachTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + u'/';
        suite::create_audit_tables(folder);
        // Whatever the scripted prompts report through this callback becomes a test failure with
        // its text.
        prompts = std::make_shared<ui::ScriptedPrompts>([](const QString& w) { ADD_FAILURE() << w.toStdString(); });
        ui::set_prompts(prompts);
        // The clock stands still, so a tag built from the time alone would come out equal for two
        // files of one run.
        core::set_clock(std::make_shared<core::FixedClock>(QDateTime(QDate(2026, 3, 4), QTime(10, 0))));
        session = &tables::new_session();
        tables::Cursor& t = session->use(folder + QStringLiteral("t_trud.dbf"),
                                         {.alias = QStringLiteral("T_TRUD"), .again = true, .area = 0});
        // With table buffering a change stays in this session until it is committed; the
        // failed-commit test depends on that to hold back its edit of row 4.
        t.set_buffering(tables::buffering::table);
        t.set_order(QStringLiteral("cod"));
        ui::forms().register_form(QStringLiteral("fixture_main"), [] { return new FixtureMain; });
        ui::OpenOptions o;
        o.name = QStringLiteral("auditmain");
        o.show = false;
        main = static_cast<FixtureMain*>(ui::forms().open(QStringLiteral("fixture_main"), {}, o));
        // The form reads its rows through this session, so the id must be set before a test calls
        // rebuild.
        main->session = session->id();
    }
    void TearDown() override {
        // Forms go first, while the session they read from still exists.
        ui::forms().clear_for_tests();
        tables::release_session(session->id());
        core::set_clock(nullptr);
        ui::set_prompts(nullptr);
    }

    // Rows written straight to the file, as other workstations left them.
    void seed(const std::vector<Row>& rows) {
        // A session of its own keeps these rows out of the buffer of the session under test.
        tables::Session& s = tables::new_session();
        tables::Cursor& c = s.use(folder + QStringLiteral("t_trud.dbf"), {.alias = QStringLiteral("w"), .area = 0});
        for (const Row& r : rows) {
            c.append(QHash<QString, Value>{{"cod", Value::number(r.cod, 10, 0)},
                                           {"parent", Value::number(r.parent, 10, 0)},
                                           {"pcod", Value::text(r.pcod)},
                                           {"razd", Value::text(r.razd)},
                                           {"typ", Value::text(r.typ)},
                                           {"name", Value::text(r.name)}});
            // Marks the row just appended. It stays in the file with its cod, which is how the
            // tests get a deleted row that still holds the largest code.
            if (r.deleted) c.delete_record();
        }
        tables::release_session(s.id());
    }
    // The table as a fresh open reads it from disk, keyed by cod.
    std::map<qint64, Row> on_disk() const {
        std::map<qint64, Row> out;
        // A second session does not see changes still buffered in the first, so the rows returned
        // here are really written.
        tables::Session& s = tables::new_session();
        tables::Cursor& c = s.use(folder + QStringLiteral("t_trud.dbf"), {.alias = QStringLiteral("r"), .area = 0});
        // Walks by record number so that deleted rows are counted too; the test without a selected
        // node compares the size with all five seeded rows.
        for (qint64 n = 1; n <= c.reccount(); ++n) {
            c.go(n);
            // Character fields come back padded to their width, so the text is trimmed before it
            // is compared.
            auto txt = [&](const char* f) { return c.value(QLatin1String(f)).as_string().trimmed(); };
            // Filled by position: the order must follow the members of Row, or texts would land in
            // the wrong ones without an error.
            Row r{qint64(c.value("cod").as_double()),
                  qint64(c.value("parent").as_double()),
                  txt("pcod"),
                  txt("razd"),
                  txt("typ"),
                  txt("priz"),
                  txt("name"),
                  txt("tabl_str"),
                  txt("file2"),
                  c.value("folder").as_bool(),
                  c.deleted()};
            // A cod given twice would overwrite the earlier row, so the map size counts distinct
            // codes.
            out[r.cod] = r;
        }
        tables::release_session(s.id());
        return out;
    }
    // Creates an empty file, with its folders where needed, and returns the full path. An existing
    // file of that name is emptied.
    QString touch(const QString& rel) {
        const QString p = folder + rel;
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        return p;
    }
    // Makes a pane the active one and selects a node in it. The rebuild comes before select_key
    // because the node exists only once the tree has read the seeded rows. Any pane other than 2
    // means pageframe1.
    void select(int pane, const QString& key) {
        main->actipageframe = pane;
        ui::KeyedTree* tree = pane == 2 ? main->pageframe2->oletree : main->pageframe1->oletree;
        main->rebuild(tree);
        tree->select_key(key);
    }
    // An empty marked list is a valid request: attach_files then works from current_entry and
    // type_mask, which the caller sets afterwards.
    filetools::AttachRequest request(const QStringList& marked) const {
        filetools::AttachRequest r;
        r.session = session->id();
        r.lform = QStringLiteral("auditmain");
        r.cselect = QStringLiteral("t_trud");
        r.marked = marked;
        return r;
    }
    // Looks through all wait messages recorded so far, also those since replaced by another, and
    // needs the exact text.
    bool waited(const QString& text) const {
        for (const auto& r : prompts->records())
            if (r.kind == ui::ScriptedPrompts::Record::Wait && r.text == text) return true;
        return false;
    }

    QTemporaryDir dir;
    QString folder;
    std::shared_ptr<ui::ScriptedPrompts> prompts;
    // Not owned here: the session is given back by its id in TearDown, and the form goes with
    // clear_for_tests.
    tables::Session* session = nullptr;
    FixtureMain* main = nullptr;
};

// Rows 1, 2 and 3 share a tag although 3 lies below 1, and row 4 has none. Row 9 has the same tag
// and the largest cod but is deleted, so it must count for numbering and not as a parent.
const std::vector<Row> tagged_tree = {
    {1, 0, "_TAG", "Р1", "X", "", "узел 1", "", "", false, false},
    {2, 0, "_TAG", "Р2", "W", "", "узел 2", "", "", false, false},
    {3, 1, "_TAG", "Р3", "X", "", "узел 3", "", "", false, false},
    {4, 0, "", "Р4", "T", "", "одинокий", "", "", false, false},
    {9, 0, "_TAG", "Р9", "X", "", "удалённый", "", "", false, true},
};

TEST_F(AttachTest, EachFileGoesUnderEveryRowSharingTheNodesTagWithOneNewTagPerFile) {
    seed(tagged_tree);
    const QString a = touch(QStringLiteral("my.docs/a.txt"));
    const QString b = touch(QStringLiteral("photo.TIFF"));
    select(2, QStringLiteral("2_"));
    // Starts on page 3 so that the check of actipage can show the page was carried over.
    main->pageframe2->active = 3;
    filetools::AttachState state;

    const auto result = filetools::attach_files(request({a, b}), state);

    ASSERT_TRUE(result.done) << result.message.toStdString();
    // Codes follow the largest one, the deleted row's 9 included: never given twice.
    EXPECT_EQ(result.cods, (std::vector<double>{10, 11, 12, 13, 14, 15}));
    const auto rows = on_disk();
    QSet<QString> tags;
    // Two files under three tagged rows make six new ones: 10 to 12 for the first file and 13 to
    // 15 for the second. The parent repeats every three codes, so cod 14 gives (14 - 10) % 3 = 1
    // and parent 2.
    for (qint64 cod = 10; cod <= 15; ++cod) {
        const Row& r = rows.at(cod);
        const bool first = cod <= 12;
        EXPECT_EQ(r.parent, (std::vector<qint64>{1, 2, 3}[(cod - 10) % 3])) << cod;  // the deleted row takes no part
        // razd comes from the selected node 2 even in the rows placed under 1 and 3.
        EXPECT_EQ(r.razd, "Р2");
        EXPECT_EQ(r.tabl_str, first ? a : b);
        EXPECT_EQ(r.file2, r.tabl_str);
        EXPECT_EQ(r.name, first ? "a.txt" : "photo.TIFF");
        // ".doc" of the folder name my.docs comes before ".txt"; ".tiff" takes ".tif".
        EXPECT_EQ(r.typ, first ? "W" : "F");
        EXPECT_EQ(r.priz, first ? "U" : "F");
        EXPECT_TRUE(r.folder);
        tags.insert(r.pcod);
    }
    EXPECT_EQ(rows.at(10).pcod, rows.at(12).pcod);
    EXPECT_EQ(rows.at(13).pcod, rows.at(15).pcod);
    // Together with the two checks above this shows one tag for each file, different from the
    // other's.
    EXPECT_EQ(tags.size(), 2);
    EXPECT_EQ(state.index, 2);
    EXPECT_EQ(state.index_tree, "2_");
    EXPECT_EQ(state.pcod.trimmed(), "_TAG");
    // The pane was rebuilt from the table and the node selected again.
    EXPECT_EQ(main->poisk->presses, 1);
    // Each pane has its own search box that triggers the rebuild: poisk for pane 2 and filterlist
    // for pane 1. Only the active pane's box may be pressed.
    EXPECT_EQ(main->filterlist->presses, 0);
    EXPECT_EQ(main->actipage, 3);
    EXPECT_TRUE(main->pageframe2->oletree->has_node(QStringLiteral("15_")));
    EXPECT_EQ(main->pageframe2->oletree->parent_key(QStringLiteral("11_")), "2_");
    EXPECT_EQ(main->pageframe2->oletree->selected_key(), "2_");
    EXPECT_TRUE(waited(QStringLiteral("Запись произведена")));
}

TEST_F(AttachTest, AnUntaggedNodeTakesOneRowPerFileAndAnUnknownTypeTakesTheNodesTyp) {
    seed(tagged_tree);
    // No known extension text occurs in this name, so the row takes typ T from node 4, while priz
    // still gets the default U.
    const QString zip = touch(QStringLiteral("archive.zip"));
    // The closing slash makes this a folder entry: nothing follows it that could serve as a file
    // name.
    const QString sub = folder + QStringLiteral("sub/");
    QDir().mkpath(sub);
    select(1, QStringLiteral("4_"));
    filetools::AttachState state;

    const auto result = filetools::attach_files(request({zip, sub}), state);

    ASSERT_TRUE(result.done);
    EXPECT_EQ(result.cods, (std::vector<double>{10, 11}));
    const auto rows = on_disk();
    EXPECT_EQ(rows.at(10).parent, 4);
    EXPECT_EQ(rows.at(10).typ, "T");
    EXPECT_EQ(rows.at(10).priz, "U");
    // A row under an untagged node has folder unset, unlike the rows written under a shared tag.
    EXPECT_FALSE(rows.at(10).folder);
    // Each file gets a tag of its own even when it has a single row.
    EXPECT_NE(rows.at(10).pcod, rows.at(11).pcod);
    EXPECT_EQ(rows.at(11).name, "");  // a folder entry has no file name
    EXPECT_EQ(rows.at(11).tabl_str, sub);
    EXPECT_EQ(main->filterlist->presses, 1);
    EXPECT_EQ(main->pageframe1->oletree->selected_key(), "4_");
}

TEST_F(AttachTest, WithNothingMarkedTheCurrentEntryBecomesAPairWithTwoCodes) {
    seed({{1, 0, "", "Р1", "X", "", "узел", "", "", false, false}});
    const QString book = touch(QStringLiteral("Книга.xlsx"));
    select(2, QStringLiteral("1_"));
    filetools::AttachState state;
    auto r = request({});
    r.current_entry = book;
    // Here typ follows from the mask and not from the path: *.XLSX gives E, and the mask *.* used
    // in the second run gives none.
    r.type_mask = QStringLiteral("*.XLSX");

    ASSERT_TRUE(filetools::attach_files(r, state).done);
    r.type_mask = QStringLiteral("*.*");
    const auto second = filetools::attach_files(r, state);

    // 3 in place of 2, then a code of its own for the second row of each pair.
    EXPECT_EQ(second.cods, (std::vector<double>{5, 6}));
    const auto rows = on_disk();
    // The seeded row plus two pairs.
    ASSERT_EQ(rows.size(), 5u);
    for (qint64 cod : {3, 4, 5, 6}) {
        EXPECT_EQ(rows.at(cod).parent, 1);
        EXPECT_EQ(rows.at(cod).priz, "H");
        // A pair keeps the full path in name, where a marked file keeps only its file name.
        EXPECT_EQ(rows.at(cod).name, book);
        // The two rows of a pair differ in folder: the odd code has it unset and the even one set.
        EXPECT_EQ(rows.at(cod).folder, cod % 2 == 0);
        EXPECT_EQ(rows.at(cod).typ, cod < 5 ? "E" : "");
        // The second run leaves file2 empty along with typ, though both runs attach the same book.
        EXPECT_EQ(rows.at(cod).file2, cod < 5 ? book : "");
    }
}

TEST_F(AttachTest, AFailedCommitIsReportedAndNotCalledARecordWritten) {
    seed(tagged_tree);
    select(2, QStringLiteral("4_"));
    // The main window holds a change of row 4 that another workstation changed meanwhile.
    tables::Cursor& t = session->get(QStringLiteral("T_TRUD"));
    // This edit is only buffered. The commit made while attaching has to write it too, and meets
    // the other session's newer text for row 4.
    t.go(4);
    t.replace(QStringLiteral("name"), Value::text(QStringLiteral("здесь")));
    {
        tables::Session& other = tables::new_session();
        tables::Cursor& c = other.use(folder + QStringLiteral("t_trud.dbf"), {.alias = QStringLiteral("o"), .area = 0});
        c.go(4);
        c.replace(QStringLiteral("name"), Value::text(QStringLiteral("там")));
        // Releasing the session puts the competing change in the file before attach_files runs.
        tables::release_session(other.id());
    }
    filetools::AttachState state;

    const auto result = filetools::attach_files(request({touch(QStringLiteral("a.txt"))}), state);

    // done speaks for the commit as a whole, so it is false although the new row did reach the
    // disk.
    EXPECT_FALSE(result.done);
    EXPECT_FALSE(waited(QStringLiteral("Запись произведена")));
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_TRUE(prompts->boxes()[0].text.contains(QStringLiteral("не записаны")));
    EXPECT_EQ(on_disk().at(10).parent, 4);  // the file's row itself is on disk
}

TEST_F(AttachTest, WithoutASelectedNodeNothingIsWritten) {
    seed(tagged_tree);
    main->actipageframe = 2;
    main->rebuild(main->pageframe2->oletree);
    // Qt keeps the selection and the current item apart, so both are cleared to leave no node that
    // could be taken as the target.
    main->pageframe2->oletree->clearSelection();
    main->pageframe2->oletree->setCurrentItem(nullptr);
    filetools::AttachState state;

    EXPECT_FALSE(filetools::attach_files(request({touch(QStringLiteral("a.txt"))}), state).done);
    // All five seeded rows are counted, the deleted one included, and none was added.
    EXPECT_EQ(on_disk().size(), tagged_tree.size());
    EXPECT_EQ(prompts->boxes().size(), 1u);
}

// The extension text is searched in the whole path without regard to case, and the first match in
// the function's own order wins. So my.docs/a.txt counts as W, .TIFF as .tif and .xlsx as .xls.
TEST(FileKind, TheFirstExtensionTextFoundAnywhereInThePathDecides) {
    struct Case {
        const char* path;
        bool matched;
        const char* typ;
        const char* priz;
    } cases[] = {
        {"/d/photo.TIFF", true, "F", "F"},    {"/d/page.html", true, "X", "F"},   {"/d/page.htm", true, "X", "F"},
        {"/d/my.docs/a.txt", true, "W", "U"}, {"/d/book.xlsx", true, "E", "U"},   {"/d/p.jpeg", true, "F", "F"},
        {"/d/report.pdf", true, "K", "K"},    {"/d/archive.zip", false, "", "U"},
    };
    // An unmatched path still gets a priz; only typ stays empty, which lets the caller put the
    // node's typ there.
    for (const Case& c : cases) {
        const auto k = filetools::file_kind(QString::fromUtf8(c.path));
        EXPECT_EQ(k.matched, c.matched) << c.path;
        EXPECT_EQ(k.typ, QLatin1String(c.typ)) << c.path;
        EXPECT_EQ(k.priz, QLatin1String(c.priz)) << c.path;
    }
    EXPECT_EQ(filetools::pair_typ(QStringLiteral("*.JPEG")), "F");
    // A mask is mapped by a table of its own: pdf gives O here, while file_kind gives K for a pdf
    // path.
    EXPECT_EQ(filetools::pair_typ(QStringLiteral("*.pdf")), "O");
    EXPECT_EQ(filetools::pair_typ(QStringLiteral("*.dbc")), "");
}

TEST(StoredPath, ListEntriesAndStoredTextsAreThisSystemsAbsolutePaths) {
    // The drive map is shared by the whole process, so the test empties it at the end to keep
    // later path tests unaffected.
    core::set_drive_map({{QStringLiteral("X:"), QStringLiteral("/srv/audit")}});
    // The quotes are dropped, the mapped drive is replaced by its folder and the backslashes
    // become slashes.
    EXPECT_EQ(filetools::stored_path(QStringLiteral("\"X:\\Акты\\a.txt\"")), "/srv/audit/Акты/a.txt");
    // The closing separator survives, so a folder stays recognizable as one.
    EXPECT_EQ(filetools::local_path(QStringLiteral("X:\\Акты\\")), "/srv/audit/Акты/");
    EXPECT_EQ(filetools::stored_path(QStringLiteral("/tmp/x/../a.txt")), "/tmp/a.txt");
    core::set_drive_map({});
}

}  // namespace

namespace {

// Esc between files: no file is half attached, and the tree shows exactly what
// t_trud holds; no closing line claims the whole set written.
TEST_F(AttachTest, AStoppedAttachKeepsTheTreeInStepWithTheTable) {
    seed(tagged_tree);
    const QStringList files = {touch(QStringLiteral("a.txt")), touch(QStringLiteral("b.txt")),
                               touch(QStringLiteral("c.txt"))};
    struct Case {
        int stop_at_poll;  // one poll before each file
        std::vector<double> cods;  // the rows this run adds
    };
    // Grows over the three runs, because the rows of an earlier run stay in the table and must
    // still be there.
    std::set<qint64> held;  // new rows in t_trud so far
    // Stopping at poll 1 attaches nothing, at poll 2 one file, and at poll 3 two files. Row 10
    // comes from the second run and 11 and 12 from the third, since numbering goes on from the
    // largest code.
    for (const Case& c : std::vector<Case>{{1, {}}, {2, {10}}, {3, {11, 12}}}) {
        // Drops the messages of the run before, so the check for the closing line sees only this
        // one.
        prompts->clear_records();
        select(1, QStringLiteral("4_"));
        filetools::AttachState state;
        filetools::AttachResult result;
        const bool escaped = test_support::stopped_at_poll(
            c.stop_at_poll, [&] { result = filetools::attach_files(request(files), state); });
        // The stop leaves attach_files only when no file was attached yet. Later stops end in a
        // normal return that lists the codes already written.
        EXPECT_EQ(escaped, c.cods.empty()) << c.stop_at_poll;
        EXPECT_FALSE(result.done);
        EXPECT_EQ(result.cods, c.cods);
        held.insert(c.cods.begin(), c.cods.end());
        const auto rows = on_disk();
        // Code 13 is never given out; checking it shows that no file beyond the stop was written.
        for (qint64 cod = 10; cod <= 13; ++cod) {
            EXPECT_EQ(rows.count(cod) == 1, held.count(cod) == 1) << cod;
            if (!escaped) {
                EXPECT_EQ(main->pageframe1->oletree->has_node(QStringLiteral("%1_").arg(cod)), held.count(cod) == 1)
                    << cod;
            }
        }
        EXPECT_FALSE(waited(QStringLiteral("Запись произведена")));
    }
}

}  // namespace
