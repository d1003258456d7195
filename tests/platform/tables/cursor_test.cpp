/*
 * Drives table cursors against real files: navigation, filters, buffered commits, memo blocks,
 * restructuring and the raw record format. Most tests build the same small table, change it
 * through one cursor, and read the result through a second alias or a file handle of its own, so
 * that they see the disk and not the first cursor's buffer. Where sizes matter, the memo file is
 * measured before and after. Expected record lists rest on which rows the shared table marks
 * deleted, so a change to that table shifts numbers all through the tests.
 */
#include "table_fixture.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/vars.h"
#include "tables/cursor.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cstring>

using tables::FieldSpec;
using tables_test::TableTest;

namespace {

class CursorTest : public TableTest {
protected:
    // ten rows: n = 1..10, name "row<n>", every third deleted.
    tables::Cursor& people() {
        // Area 0 asks for a free area rather than a fixed one.
        auto& c = s().create_table(path("people"), {{"n", 'N', 5, 0}, {"name", 'C', 10}, {"note", 'M'}},
                                   {.alias = "people", .area = 0});
        for (int i = 1; i <= 10; ++i) {
            c.append({core::Value::number(i), core::Value::text(QStringLiteral("row%1").arg(i)),
                      core::Value::memo(QStringLiteral("заметка %1").arg(i))});
            // append leaves the cursor on the new record, so the mark lands on the row just added:
            // 3, 6 and 9, which leaves seven visible.
            if (i % 3 == 0) c.delete_record();
        }
        return c;
    }
    // Walks from top to end, so the filter, the deleted setting and the current order all shape
    // the list. The cursor is left at the end of file, and a caller has to position it again
    // before reading a record.
    static std::vector<int> visible_ns(tables::Cursor& c) {
        std::vector<int> out;
        for (c.go_top(); !c.eof(); c.skip()) out.push_back(int(c.value("n").as_double()));
        return out;
    }
};

TEST_F(CursorTest, NavigationHonoursDeletedSettingAndCountsAll) {
    auto& c = people();
    EXPECT_EQ(c.reccount(), 10);
    EXPECT_EQ(visible_ns(c), (std::vector<int>{1, 2, 4, 5, 7, 8, 10}));
    s().edit_settings().deleted = false;
    EXPECT_EQ(visible_ns(c).size(), 10u);
    s().edit_settings().deleted = true;

    c.go_bottom();
    EXPECT_EQ(c.recno(), 10);
    c.skip();
    EXPECT_TRUE(c.eof());
    // The end of file is one past the last record, 10 + 1.
    EXPECT_EQ(c.recno(), 11);
    EXPECT_EQ(c.value("name").as_string(), QString(10, u' '));  // the blank record at the end
    c.skip(-1);
    EXPECT_EQ(c.recno(), 10);
    c.go_top();
    // Skipping back from the first visible record sets BOF but stays on that record, so its number
    // is still 1.
    c.skip(-1);
    EXPECT_TRUE(c.bof());
    EXPECT_EQ(c.recno(), 1);
    c.skip(3);  // 2, 4, 5
    EXPECT_EQ(c.recno(), 5);
    c.go(3);  // GO reaches a hidden record
    EXPECT_TRUE(c.deleted());
    // The end position is reached by skipping; GO to its number is an error.
    EXPECT_THROW(c.go(11), core::Error);
}

TEST_F(CursorTest, ValuesKeepWidthsAndTrailingBlanks) {
    auto& c = people();
    c.go(2);
    EXPECT_EQ(c.value("name").as_string(), QStringLiteral("row2      "));
    // The index counts from 0, so this is field n. The value carries the field's N(5,0) format,
    // not just the number.
    core::Value n = c.value(0);
    EXPECT_EQ(n.kind(), core::Value::Kind::Number);
    EXPECT_EQ(n.width(), 5);
    EXPECT_EQ(n.decimals(), 0);
    EXPECT_EQ(c.value("NOTE").as_string(), QStringLiteral("заметка 2"));
    EXPECT_THROW(c.value("nosuch"), core::Error);
    c.replace("name", core::Value::text("a much longer text"));  // cut to the width
    EXPECT_EQ(c.value("name").as_string(), QStringLiteral("a much lon"));
    // Text that is too long is cut, but a number that does not fit is refused, and the check below
    // finds the old value still in place.
    EXPECT_THROW(c.replace("n", core::Value::number(123456)), core::Error);  // N(5) overflow
    EXPECT_EQ(c.value("n").as_double(), 2);
}

TEST_F(CursorTest, FilterAffectsNavigationAndCountNotReccount) {
    auto& c = people();
    c.set_filter("n > 4");
    EXPECT_EQ(visible_ns(c), (std::vector<int>{5, 7, 8, 10}));
    // n > 4 holds for six records; 6 and 9 are deleted, which leaves four.
    EXPECT_EQ(c.count(), 4);
    EXPECT_EQ(c.reccount(), 10);
    EXPECT_EQ(c.filter_text(), QStringLiteral("n > 4"));
    // The field holds "row8" and six blanks, and the shorter literal still matches.
    EXPECT_TRUE(c.locate("name = 'row8'"));
    EXPECT_EQ(c.recno(), 8);
    // No second match exists, so the continued search runs to the end of file.
    EXPECT_FALSE(c.continue_locate());
    EXPECT_TRUE(c.eof());
    EXPECT_FALSE(c.locate("n = 2"));  // filtered out
    std::vector<int> seen;
    // The scan's condition narrows the filter instead of replacing it: n > 4 and n < 9 leave 5, 7
    // and 8 once the deleted 6 is passed over.
    c.scan("n < 9", [&](tables::Cursor& cur) {
        seen.push_back(int(cur.value("n").as_double()));
        return true;
    });
    EXPECT_EQ(seen, (std::vector<int>{5, 7, 8}));
    c.set_filter("");
    EXPECT_EQ(c.count(), 7);
    // The visible even numbers are 2, 4, 8 and 10; 6 is deleted.
    EXPECT_EQ(c.count("n % 2 = 0"), 4);
    EXPECT_THROW(c.count("name = 1"), core::Error);  // a failing condition leaves the cursor usable
    EXPECT_EQ(visible_ns(c).size(), 7u);
    // A text that does not parse is refused before it takes effect, so the filter stays empty.
    EXPECT_THROW(c.set_filter("name ="), core::Error);
    EXPECT_EQ(c.filter_text(), QString());
}

TEST_F(CursorTest, ScatterGatherZapPack) {
    auto& c = people();
    c.go(1);
    // By default the memo text travels with the row, which is why record 2 ends up with the note
    // of record 1.
    auto row = c.scatter();
    c.go(2);
    c.gather(row);
    EXPECT_EQ(c.value("note").as_string(), QStringLiteral("заметка 1"));
    c.go(4);
    row = c.scatter(false);
    // Without memos the row still has a place for the memo field, null, so positions go on
    // matching the field numbers.
    EXPECT_TRUE(row[2].is_null());
    c.go(5);
    // The same false on gather makes it pass over that null; record 5 takes n = 4 from the row and
    // keeps its own note.
    c.gather(row, false);
    EXPECT_EQ(c.value("n").as_double(), 4);
    EXPECT_EQ(c.value("note").as_string(), QStringLiteral("заметка 5"));
    c.go(7);
    // Each variable takes its field's name, and the text keeps its padding to ten characters.
    c.scatter_memvar();
    EXPECT_EQ(core::vars().get("name").as_string(), QStringLiteral("row7      "));

    c.pack();
    // Records 3, 6 and 9 go and the rest are renumbered. The old record 10 becomes record 7, and
    // its memo has to follow it.
    EXPECT_EQ(c.reccount(), 7);
    c.go_bottom();
    EXPECT_EQ(c.value("n").as_double(), 10);
    EXPECT_EQ(c.value("note").as_string(), QStringLiteral("заметка 10"));
    c.zap();
    EXPECT_EQ(c.reccount(), 0);
    EXPECT_TRUE(c.eof());
    // An empty table is at both ends at once.
    EXPECT_TRUE(c.bof());
}

TEST_F(CursorTest, BufferingCommitRevertAndConflicts) {
    auto& c = people();
    // From here on changes stay in this cursor until table_update writes them or table_revert
    // drops them.
    c.set_buffering(tables::buffering::table);
    c.go(1);
    c.replace("name", core::Value::text("changed"));
    c.replace("note", core::Value::memo("новая"));
    c.append({core::Value::number(11), core::Value::text("new")});
    EXPECT_EQ(c.recno(), 11);  // numbered at once
    EXPECT_EQ(c.reccount(), 11);

    // Another alias on the file (no buffering) sees the disk only.
    auto& other = s().use(c.dbf_path(), {.alias = "other", .again = true, .area = 0});
    // The buffered row counts for the cursor that appended it, 11 against 10 here.
    EXPECT_EQ(other.reccount(), 10);
    other.go(1);
    EXPECT_EQ(other.value("name").as_string().trimmed(), QStringLiteral("row1"));

    // The revert drops the edits, the memo change and the appended row together.
    c.table_revert();
    EXPECT_EQ(c.reccount(), 10);
    c.go(1);
    EXPECT_EQ(c.value("note").as_string(), QStringLiteral("заметка 1"));

    // Without another writer the commit goes through.
    c.go(4);
    c.replace("name", core::Value::text("four"));
    c.delete_record();
    EXPECT_FALSE(c.pending_conflict());
    EXPECT_TRUE(c.table_update());
    other.go(4);
    EXPECT_EQ(other.value("name").as_string().trimmed(), QStringLiteral("four"));
    EXPECT_TRUE(other.deleted());
    c.go(1);

    // Two records are changed, and just the first will meet a conflict. That shows whether a
    // refused commit leaves the other one unwritten as well.
    c.replace("name", core::Value::text("mine"));
    c.go(2);
    c.replace("name", core::Value::text("mine2"));
    // Meanwhile the other writer changes record 1 and appends.
    other.go(1);
    other.replace("name", core::Value::text("theirs"));
    c.append({core::Value::number(12)});
    // The number is provisional: the other alias appends straight to the file next and takes 11
    // for itself.
    EXPECT_EQ(c.recno(), 11);
    other.append({core::Value::number(99)});
    EXPECT_TRUE(c.pending_conflict());
    EXPECT_FALSE(c.table_update());  // record 1 changed under us
    other.go(2);
    EXPECT_EQ(other.value("name").as_string().trimmed(), QStringLiteral("row2"));  // nothing written
    // The argument forces the commit: the other writer's text in record 1 is overwritten instead
    // of stopping it.
    EXPECT_TRUE(c.table_update(true));
    EXPECT_EQ(c.recno(), 12);  // the appended row moved behind the other's
    other.go(1);
    EXPECT_EQ(other.value("name").as_string().trimmed(), QStringLiteral("mine"));
    other.go(12);
    EXPECT_EQ(other.value("n").as_double(), 12);
}

// visit goes to the records asked for whatever the filter and the deleted
// setting, and what its body writes is seen at the next record as on disk.
TEST_F(CursorTest, VisitReachesTheRecordsAskedForAndSeesItsOwnWrites) {
    auto& c = people();
    auto& other = s().use(c.dbf_path(), {.alias = "other", .again = true, .area = 0});
    // The filter hides 2, 3 and 4, and the deleted setting hides 3, 6 and 9. Of the records
    // visited below, 10 alone would be met by a plain walk.
    c.set_filter(QStringLiteral("n > 5"));
    // The first pass writes straight to the file, the second through the buffer. The two marks
    // differ so that names left by the first pass cannot satisfy the second.
    for (const QString mark : {"v", "w"}) {
        const bool buffered = mark == "w";
        c.set_buffering(buffered ? tables::buffering::table : tables::buffering::none);
        std::vector<int> seen;
        c.visit({2, 3, 4, 6, 9, 10}, [&](tables::Cursor& cur) {
            seen.push_back(int(cur.value("n").as_double()));
            cur.replace("name", core::Value::text(mark + QString::number(cur.recno())));
        });
        EXPECT_EQ(seen, (std::vector<int>{2, 3, 4, 6, 9, 10})) << buffered;
        // The names are read back through the other alias, which sees buffered writes once they
        // are committed.
        if (buffered) {
            EXPECT_TRUE(c.table_update());
        }
        std::vector<QString> names;
        // go on the unfiltered alias reaches deleted records too, so all ten rows are checked and
        // the unvisited ones must keep their names.
        for (int r = 1; r <= 10; ++r) {
            other.go(r);
            names.push_back(other.value("name").as_string().trimmed());
        }
        const QString m = mark;
        EXPECT_EQ(names, (std::vector<QString>{"row1", m + "2", m + "3", m + "4", "row5", m + "6", "row7", "row8",
                                               m + "9", m + "10"}));
    }
    // A record number past the end is an error, even when the body does nothing.
    EXPECT_THROW(c.visit({11}, [](tables::Cursor&) {}), core::Error);
}

// Buffered changes go to the file a run of consecutive records at a time;
// every record is still checked against the file, and a write that fails
// leaves what it did not write pending.
TEST_F(CursorTest, CommitWritesRunsAndChecksEveryRecord) {
    auto& c = people();
    auto& other = s().use(c.dbf_path(), {.alias = "other", .again = true, .area = 0});
    s().edit_settings().deleted = false;
    c.set_buffering(tables::buffering::table);
    // Leaves its edits pending, so several calls can build up separate runs for one commit.
    auto change = [&](std::initializer_list<int> recnos, const QString& text) {
        for (int r : recnos) {
            c.go(r);
            c.replace("name", core::Value::text(text + QString::number(r)));
        }
    };
    // Reads through the unbuffered alias, where go fetches the record from the file and pending
    // edits of c do not show.
    auto name_on_disk = [&](int r) {
        other.go(r);
        return other.value("name").as_string().trimmed();
    };
    // Runs 2-5 and 7-8; another writer changes record 4, inside the first.
    change({2, 3, 4, 5, 7, 8}, "a");
    other.go(4);
    other.replace("name", core::Value::text("theirs"));
    EXPECT_FALSE(c.table_update());
    // Record 4 is left out because it now holds the other writer's text. The second run has no
    // conflict of its own and yet stays unwritten.
    for (int r : {2, 3, 5, 7, 8}) EXPECT_EQ(name_on_disk(r), QStringLiteral("row%1").arg(r)) << r;
    EXPECT_TRUE(c.has_pending());
    // Without this the refused edits would still be pending and would join the next commit.
    c.table_revert();

    // The second run fails half-way: the first stays written, the second
    // stays pending and goes with the next commit.
    change({2, 3, 4}, "b");
    change({7, 8}, "c");
    const qint64 len = c.file().record_length();
    // The allowance is three and a half records: the run 2-4 uses up three, and the write of 7-8
    // stops inside record 7.
    tables::DbfFile::set_write_fault(3 * len + len / 2);
    EXPECT_THROW(c.table_update(), core::Error);
    // The fault is set on the class, not on one file, so it has to be cleared before anything else
    // writes.
    tables::DbfFile::set_write_fault(-1);
    for (int r : {2, 3, 4}) EXPECT_EQ(name_on_disk(r), QStringLiteral("b%1").arg(r)) << r;
    EXPECT_TRUE(c.has_pending());
    // Forced, so that bytes the broken write may have left in record 7 cannot count as another
    // writer's change.
    EXPECT_TRUE(c.table_update(true));
    EXPECT_FALSE(c.has_pending());
    for (int r : {7, 8}) EXPECT_EQ(name_on_disk(r), QStringLiteral("c%1").arg(r)) << r;
    // The record between the two runs belongs to neither and keeps its name.
    EXPECT_EQ(name_on_disk(6), QStringLiteral("row6"));
}

// A commit writes the run's new memo blocks together: a text that fits its
// old block is written over it, a longer one and those of appended records
// take new blocks at the end, and every record points at its own text.
TEST_F(CursorTest, CommitOfMemoChangesReusesBlocksThatFitAndAppendsTheRest) {
    auto& c = people();
    s().edit_settings().deleted = false;
    const QString memo = c.file().memo_path();
    const qint64 before = QFileInfo(memo).size();
    c.set_buffering(tables::buffering::table);
    const QString long_note(300, u'щ');  // past the 64-byte block of "заметка n"
    // Holds the expected text of every record, first as created and then updated next to each
    // edit, so that unchanged records are checked as well.
    QHash<int, QString> want;
    for (int r = 1; r <= 10; ++r) want[r] = QStringLiteral("заметка %1").arg(r);
    for (int r : {2, 3, 4, 5, 7}) {
        c.go(r);
        // Record 4 alone gets a text that outgrows its block; the other four get shorter ones,
        // which fit where the old text was.
        want[r] = r == 4 ? long_note : QStringLiteral("з%1").arg(r);
        c.replace("note", core::Value::memo(want[r]));
    }
    c.append({core::Value::number(11), core::Value::text("row11"), core::Value::memo(long_note + u'!')});
    want[11] = long_note + u'!';
    EXPECT_TRUE(c.table_update());
    // The path is copied while the cursor is open, since close_all ends c and it must not be used
    // afterwards.
    const QString file = c.dbf_path();
    s().close_all();
    // One new block of 320 bytes for record 4, one for record 11; the short texts went over their own.
    EXPECT_EQ(QFileInfo(memo).size(), before + 2 * 320);
    auto& again = s().use(file, {.alias = "again", .area = 0});
    for (int r = 1; r <= 11; ++r) {
        again.go(r);
        // The size above shows where blocks went; this shows that each record points at the right
        // one. A 300-character text takes 300 bytes and an 8-byte block header, 308, rounded up to
        // 320 in steps of 64.
        EXPECT_EQ(again.value("note").as_string(), want[r]) << r;
    }
}

// Memos of a record that hold one text may share its block; a field
// changed afterwards never writes over the block the other still names,
// buffered or not.
TEST_F(CursorTest, MemosSharingABlockAreWrittenApart) {
    auto& c =
        s().create_table(path("shared"), {{"n", 'N', 5, 0}, {"a", 'M'}, {"b", 'M'}}, {.alias = "shared", .area = 0});
    const QString memo = c.file().memo_path();
    const qint64 empty = QFileInfo(memo).size();
    const QString text = QStringLiteral("общий текст строки");
    {
        // The inner block ends the appender before the file is measured, so its rows have been
        // written by then.
        tables::Cursor::Appender app(c);
        // One value is given, for n. The last argument is a memo text already in the table's code
        // page, and both memo fields of the row get it.
        for (int i = 1; i <= 3; ++i) app.add({core::Value::number(i)}, nullptr, 0, core::to_cp1251(text));
    }
    EXPECT_EQ(QFileInfo(memo).size(), empty + 3 * 64);  // one block a record
    for (bool buffered : {false, true}) {
        // Each pass takes a fresh record whose fields still share a block. Record 3 is left alone
        // as the witness checked after the loop.
        const int r = buffered ? 2 : 1;
        if (buffered) c.set_buffering(tables::buffering::table);
        c.go(r);
        EXPECT_EQ(c.value("a").as_string(), text);
        EXPECT_EQ(c.value("b").as_string(), text);
        c.replace("a", core::Value::memo(QStringLiteral("короче")));  // would fit the shared block
        if (buffered) {
            EXPECT_TRUE(c.table_update());
        }
        c.go(r);
        EXPECT_EQ(c.value("a").as_string(), QStringLiteral("короче")) << buffered;
        EXPECT_EQ(c.value("b").as_string(), text) << buffered;
        // Measured after the first change, when field a has moved to a block of its own. From here
        // on a short text must not make the file grow.
        const qint64 size = QFileInfo(memo).size();
        c.replace("a", core::Value::memo(QStringLiteral("ещё")));  // its own block now: written over
        if (buffered) {
            EXPECT_TRUE(c.table_update());
        }
        EXPECT_EQ(QFileInfo(memo).size(), size);
    }
    c.go(3);
    EXPECT_EQ(c.value("b").as_string(), text);
    // A table with an order takes its rows through the cursor: the same texts.
    c.set_buffering(tables::buffering::none);
    c.index_on("n", "n");
    {
        tables::Cursor::Appender app(c);
        app.add({core::Value::number(4)}, nullptr, 0, core::to_cp1251(text));
        // The head holds raw record bytes: the deletion mark and then the fields, up to the length
        // passed with it.
        QByteArray head = c.file().blank_record();  // field n as the bytes of another record
        // N(5) is stored as right-aligned digits, so 5 is four blanks and the digit.
        std::memcpy(head.data() + c.file().field(0).offset, "    5", 5);
        // The head's length runs from the deletion mark to the end of n. The empty Value fills the
        // place of n, whose 5 comes from the copied bytes.
        app.add({core::Value()}, head.constData(), c.file().field(0).offset + 5, core::to_cp1251(text));
    }
    for (int r : {4, 5}) {
        c.go(r);
        EXPECT_EQ(c.value("n").as_double(), r);
        EXPECT_EQ(c.value("a").as_string(), text);
        EXPECT_EQ(c.value("b").as_string(), text);
    }
}

TEST_F(CursorTest, AlterSeveralColumnsInOneRewrite) {
    auto& c = people();
    c.alter({{tables::ColumnChange::Kind::Add, {}, {"amount", 'N', 12, 2}},
             {tables::ColumnChange::Kind::Drop, "note", {}},
             {tables::ColumnChange::Kind::Alter, "n", {"num", 'C', 6}},
             {tables::ColumnChange::Kind::Add, {}, {"when", 'D', 0, 0, true}}});
    // An altered column keeps its place and the added ones go to the end in the order given,
    // though the first change in the list is an Add.
    auto f = c.fields();
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0].name, "NUM");
    EXPECT_EQ(f[0].type, 'C');
    EXPECT_EQ(f[1].name, "NAME");
    EXPECT_EQ(f[2].name, "AMOUNT");
    EXPECT_EQ(f[2].decimals, 2);
    EXPECT_TRUE(f[3].nullable);
    EXPECT_EQ(c.reccount(), 10);
    c.go(3);
    EXPECT_TRUE(c.deleted());  // marks survive
    // A number turned into text starts at the left: 3 becomes "3" and five blanks in C(6).
    EXPECT_EQ(c.value("num").as_string(), QStringLiteral("3     "));
    EXPECT_EQ(c.value("name").as_string().trimmed(), QStringLiteral("row3"));
    // note was the one memo field, so the memo file goes with it.
    EXPECT_FALSE(QFileInfo::exists(path("people.fpt")));
}

TEST_F(CursorTest, SessionsAreasAliasesAndTemporaryCursors) {
    people();
    EXPECT_TRUE(s().used("PEOPLE"));
    // Aliases are found whatever the case.
    EXPECT_EQ(s().get("People").area(), 1);
    EXPECT_THROW(s().use(path("people.dbf"), {.alias = {}, .area = 0}), core::Error);  // open already, no AGAIN
    auto& again = s().use(path("people"), {.alias = "p2", .again = true, .area = 0});
    EXPECT_EQ(again.area(), 2);
    // 0 asks for the lowest free area; 1 and 2 are taken, and the temporary cursor below then
    // lands in 3.
    EXPECT_EQ(s().select(0), 3);
    EXPECT_EQ(s().select("p2"), 2);

    auto& tmp = s().create_cursor("tmp", {{"a", 'C', 5}, {"m", 'M'}, {"t", 'T'}, {"y", 'Y'}});
    // Kept before the close, because tmp is gone afterwards and its path is needed to see that
    // both files were removed.
    const QString file = tmp.dbf_path();
    tmp.append({core::Value::text("x"), core::Value::memo("memo")});
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(tmp.area(), 3);
    s().close("tmp");
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(QString(file).replace(".dbf", ".fpt")));

    tables::Session& other = tables::new_session();
    // A session has its own areas and aliases, so a table open in one is not in use in another.
    EXPECT_FALSE(other.used("people"));
    other.edit_settings().forms.date_mark = core::TextForms::DateMark::British;
    other.make_current();
    // The text forms follow the current session, so an edit in one shows once that session is made
    // current.
    EXPECT_EQ(core::text_forms().date_mark, core::TextForms::DateMark::British);
    // The fixture's session is made current again before the other one is released.
    s().make_current();
    EXPECT_EQ(core::text_forms().date_mark, core::TextForms::DateMark::German);
    tables::release_session(other.id());
}

TEST_F(CursorTest, FieldArrayAndCopiedStructure) {
    auto& c = people();
    core::Value a = c.afields();
    ASSERT_EQ(a.as_array()->rows(), 3);
    // The array has a row for each field and counts from 1: column 1 is the name, 2 the type, 3
    // the width and 5 whether nulls are allowed.
    EXPECT_EQ(a.as_array()->cols(), 18);
    EXPECT_EQ(a.as_array()->at(1, 1).as_string(), "N");
    EXPECT_EQ(a.as_array()->at(2, 2).as_string(), "C");
    EXPECT_EQ(a.as_array()->at(2, 3).as_double(), 10);
    EXPECT_EQ(a.as_array()->at(3, 2).as_string(), "M");
    EXPECT_FALSE(a.as_array()->at(1, 5).as_bool());
    // Takes the named fields and no records; the last argument becomes the code page mark of the
    // new file.
    c.copy_structure(path("copy"), {"name"}, 0);
    auto& copy = s().use(path("copy"), {.alias = "copy", .again = false, .area = 0});
    EXPECT_EQ(copy.reccount(), 0);
    ASSERT_EQ(copy.fields().size(), 1u);
    EXPECT_EQ(copy.file().codepage_mark(), 0);
}

TEST_F(CursorTest, OffsetsPastFourGigabytes) {
    // A sparse file: 20 million records of 255 bytes put the last past 4 GB.
    auto f = tables::DbfFile::create(path("big.dbf"), {{"t", 'C', 254}});
    const qint64 n = 20000000;
    const qint64 size = f->header_length() + n * f->record_length();
    // 20,000,000 records of 255 bytes are 5,100,000,000 bytes, more than the 4,294,967,296 that a
    // 32-bit offset can reach. Without this check a smaller n would make the test pass without
    // testing anything.
    ASSERT_GT(size, qint64(1) << 32);
    // Closes the table before its file is resized and its header edited from outside.
    f.reset();
    QFile file(path("big.dbf"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The extra byte is the place of the end mark that follows the last record.
    ASSERT_TRUE(file.resize(size + 1));
    // The header keeps the record count in the four bytes from offset 4. Resizing alone would
    // leave the count at zero and the new records unseen.
    file.seek(4);
    const quint32 count = quint32(n);
    file.write(reinterpret_cast<const char*>(&count), 4);
    file.close();
    auto& c = s().use(path("big.dbf"), {.alias = "big", .again = false, .area = 0});
    EXPECT_EQ(c.reccount(), n);
    c.go(n);
    c.replace("t", core::Value::text("последняя"));
    c.append({core::Value::text("ещё одна")});
    EXPECT_EQ(c.recno(), n + 1);
    // Closed and opened again so that the texts come from the file and not from the cursor that
    // wrote them. A wrapped offset would have put them near the start.
    s().close("big");
    auto& again = s().use(path("big.dbf"), {.alias = "big", .again = false, .area = 0});
    again.go(n);
    EXPECT_EQ(again.value("t").as_string().trimmed(), "последняя");
    again.go_bottom();
    EXPECT_EQ(again.value("t").as_string().trimmed(), "ещё одна");
}

TEST_F(CursorTest, CreateRefusesWhatTheFormatCannotHold) {
    auto many = [](int n, int width) {
        tables::FieldList f;
        for (int i = 0; i < n; ++i) f.push_back({QStringLiteral("f%1").arg(i), 'C', width});
        return f;
    };
    // The largest count that is accepted, next to 256 in the refused list.
    EXPECT_NO_THROW(tables::DbfFile::create(path("ok255.dbf"), many(255, 10)));
    const std::vector<std::pair<const char*, tables::FieldList>> bad = {
        {"256 fields", many(256, 10)},
        {"C255", {{"a", 'C', 255}}},
        {"N21", {{"a", 'N', 21}}},
        {"decimals beyond the width", {{"a", 'N', 5, 4}}},
        {"names equal once cut to ten", {{"longername1", 'C', 5}, {"longername2", 'C', 5}}},
        {"unknown type", {{"a", 'X', 5}}},
        {"no fields", {}},
    };
    for (const auto& [what, fields] : bad)
        EXPECT_THROW(tables::DbfFile::create(path("bad.dbf"), fields), core::Error) << what;
    // A long name is cut, not refused; it becomes an error when two names are equal after the cut,
    // as longername1 and longername2 are.
    auto f = tables::DbfFile::create(path("cut.dbf"), {{"verylongfieldname", 'C', 5}});
    EXPECT_EQ(f->field(0).name, "VERYLONGFI");
}

TEST_F(CursorTest, NumbersAreWrittenRightAlignedAndRounded) {
    auto f = tables::DbfFile::create(path("nums.dbf"), {{"a", 'N', 8, 2}, {"b", 'N', 5, 0}, {"c", 'N', 6, 2}});
    // Halves round away from zero, 2.5 to 3 and -2.5 to -3. 2.675 gives 2.68 although its binary
    // value lies just below the half. -0.004 loses its sign with its digits. 1234.5 does not fit
    // N(6,2) with two decimals, so it gives up one instead of failing.
    const struct {
        int field;
        double value;
        const char* bytes;
    } cases[] = {
        {0, -0.004, "    0.00"}, {0, 2.675, "    2.68"}, {0, -2.675, "   -2.68"}, {0, 12345.678, "12345.68"},
        {0, 0.5, "    0.50"},    {0, 7, "    7.00"},     {1, 2.5, "    3"},       {1, -2.5, "   -3"},
        {1, -9999, "-9999"},     {2, 1234.5, "1234.5"},  {2, 0.125, "  0.13"},
    };
    QByteArray rec = f->blank_record();
    for (const auto& c : cases) {
        f->encode(rec.data(), c.field, core::Value::number(c.value));
        EXPECT_EQ(rec.mid(f->field(c.field).offset, f->field(c.field).width), QByteArray(c.bytes)) << c.value;
    }
    // Decimals can be given up, whole digits cannot: six do not fit a width of five, nor seven a
    // width of six.
    EXPECT_THROW(f->encode(rec.data(), 1, core::Value::number(123456)), core::Error);
    EXPECT_THROW(f->encode(rec.data(), 2, core::Value::number(1234567)), core::Error);
}

// deleted being on is what the lists of visible rows in the other tests count on; those that need
// the hidden rows switch it off themselves.
TEST(SessionOne, StartsWithTheDocumentedDefaults) {
    const auto& st = tables::session(1).settings();
    EXPECT_EQ(st.forms.date_mark, core::TextForms::DateMark::German);
    EXPECT_TRUE(st.forms.century);
    EXPECT_EQ(st.collation, tables::Collation::Russian);
    EXPECT_TRUE(st.deleted);
    EXPECT_TRUE(st.near);
    EXPECT_FALSE(st.exact);
    EXPECT_TRUE(st.ansi);
}

}  // namespace

namespace {

TEST_F(CursorTest, ConsecutiveRecordsAreWrittenInOneCall) {
    tables::Cursor& c = people();
    tables::DbfFile& f = c.file();
    const int len = f.record_length();
    QByteArray block(len * 3, '\0');
    ASSERT_EQ(f.read_records(4, 3, block.data()), 3);
    // Records lie end to end, so record k starts at k * len. Encoding the name alone leaves the
    // deletion marks and memo pointers as they were read.
    for (int k = 0; k < 3; ++k) f.encode(block.data() + k * len, 1, core::Value::text(QStringLiteral("new%1").arg(k)));
    f.write_records(4, 3, block.constData());
    c.go(3);  // the cursor reads the records fresh
    std::vector<QString> names;
    // Goes one record beyond the block on each side, to show that the write stayed within 4 to 6.
    for (qint64 r = 3; r <= 7; ++r) {
        c.go(r);
        names.push_back(c.value("name").as_string().trimmed());
    }
    EXPECT_EQ(names, (std::vector<QString>{"row3", "new0", "new1", "new2", "row7"}));
    EXPECT_EQ(c.value("note").as_string(), QStringLiteral("заметка 7"));
    // Three records from 9 would end at 11, and the table has ten. Writing a block does not extend
    // the file.
    EXPECT_THROW(f.write_records(9, 3, block.constData()), core::Error);  // past the last record
}

// Records whose first fields are copied byte for byte from another table of
// that layout: the copy keeps its own deletion mark and gets its own memo,
// on the batch's path and through a cursor that keeps an order alike.
TEST_F(CursorTest, AppendedHeadsCopyTheFieldsNotTheDeletionMark) {
    auto& src = s().create_table(path("src"), {{"n", 'N', 5, 0}, {"name", 'C', 10}}, {.alias = "src", .area = 0});
    src.append({core::Value::number(7), core::Value::text(QStringLiteral("Лютик"))});
    // The source is deleted on purpose: its raw bytes then begin with the mark that must not reach
    // the copy.
    src.delete_record();
    QByteArray head(src.file().record_length(), '\0');
    ASSERT_EQ(src.file().read_records(1, 1, head.data()), 1);
    ASSERT_EQ(head[0], '*');
    const int head_len = src.file().record_length();
    for (bool ordered : {false, true}) {
        const QString alias = ordered ? QStringLiteral("ordered") : QStringLiteral("plain");
        auto& c = s().create_table(path(alias), {{"n", 'N', 5, 0}, {"name", 'C', 10}, {"note", 'M'}},
                                   {.alias = alias, .area = 0});
        // The index sends the rows through the cursor, while the plain table takes the batch's own
        // path.
        if (ordered) c.index_on("name", "byname");
        // The head is 1 + 5 + 10 = 16 bytes, so note has to start at 16 for the copied bytes to
        // cover n and name and stop short of the memo pointer.
        ASSERT_EQ(c.file().field(2).offset, head_len);
        {
            tables::Cursor::Appender app(c);
            app.add({core::Value::number(7), core::Value::text(QStringLiteral("Лютик")),
                     core::Value::memo(QStringLiteral("заметка"))},
                    head.constData(), head_len);
        }
        c.go(1);
        EXPECT_FALSE(c.deleted()) << alias.toStdString();
        EXPECT_EQ(c.value("n").as_double(), 7) << alias.toStdString();
        EXPECT_EQ(c.value("name").as_string().trimmed(), QStringLiteral("Лютик")) << alias.toStdString();
        EXPECT_EQ(c.value("note").as_string(), QStringLiteral("заметка")) << alias.toStdString();
    }
}

}  // namespace

namespace {

// Changed records a few apart go to the file as one span with the records
// between read back under its lock: another writer's record between ours
// keeps its change, and a record between that another writer holds makes
// the commit go record by record instead of waiting, its memo blocks
// written once.
TEST_F(CursorTest, RecordsAFewApartAreCommittedWithoutTouchingTheOnesBetween) {
    const QString long_note(700, u'ж');  // more than a block: a new one
    // One size for each pass, indexed by held, compared after both have run.
    qint64 memo_size[2] = {0, 0};
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "a record between held" : "no lock between");
        // Each pass builds the table anew, which works because the pass before closed everything.
        tables::Cursor& c = people();
        s().edit_settings().deleted = false;
        c.set_buffering(tables::buffering::table);
        // Leaves gaps of one record, 3 and 5. The other writer changes 3 in both passes and locks
        // 5 in the second.
        for (int r : {2, 4, 6}) {
            c.go(r);
            c.replace("name", core::Value::text(QStringLiteral("a%1").arg(r)));
            c.replace("note", core::Value::memo(long_note + QString::number(r)));
        }
        const QString file = c.dbf_path();
        // A handle of its own plays the other writer, outside the session and its buffers.
        auto other = tables::DbfFile::open(file);
        QByteArray rec(other->record_length(), '\0');
        ASSERT_TRUE(other->read_record(3, rec.data()));
        other->encode(rec.data(), other->field_index("name"), core::Value::text("theirs"));
        other->write_record(3, rec.data());
        if (held) other->lock_record(5);
        // Has to succeed while record 5 is still locked, since the lock is released after the
        // call.
        EXPECT_TRUE(c.table_update());
        if (held) other->unlock_record(5);
        s().close_all();
        auto disk = tables::DbfFile::open(file);
        QStringList names;
        for (qint64 r = 1; r <= 7; ++r) {
            ASSERT_TRUE(disk->read_record(r, rec.data()));
            names << disk->decode(rec.data(), disk->field_index("name")).as_string().trimmed();
        }
        EXPECT_EQ(names, (QStringList{"row1", "a2", "theirs", "a4", "row5", "a6", "row7"}));
        auto& again = s().use(file, {.alias = "again", .area = 0});
        // Record 5 is read as well: it lay inside the span and must still point at its old note.
        for (int r : {2, 4, 5, 6}) {
            again.go(r);
            EXPECT_EQ(again.value("note").as_string(),
                      r == 5 ? QStringLiteral("заметка 5") : long_note + QString::number(r));
        }
        memo_size[held] = QFileInfo(again.file().memo_path()).size();
        s().close_all();
    }
    // Equal sizes show that falling back to single records did not write the three long notes a
    // second time.
    EXPECT_EQ(memo_size[1], memo_size[0]);
}

}  // namespace

namespace {

// A skip from any place, along the record numbers or a descending order,
// under a filter or none, lands where counting visible records says: past
// the last is EOF, before the first is BOF on the first visible record.
TEST_F(CursorTest, SkipLandsWhereCountingVisibleRecordsSays) {
    auto& c = people();
    // By name "row10" comes between "row1" and "row2", so the descending order is not just the
    // record numbers reversed.
    c.index_on("name", "byname");
    for (const bool ordered : {false, true})
        for (const QString& filter : {QString(), QStringLiteral("n > 4"), QStringLiteral("n > 99")}) {
            if (ordered)
                c.set_order("byname", true);
            else
                c.set_order(QString());
            c.set_filter(filter);
            std::vector<qint64> walk;
            // The walk by single steps is the reference: 7 records without a filter, 4 for n > 4
            // and none for n > 99.
            for (c.go_top(); !c.eof(); c.skip()) walk.push_back(c.recno());
            const int len = int(walk.size());
            for (int start = 0; start <= len; ++start)  // len: from EOF
                for (const int k : {1, 2, -1, -2, 20, -20}) {
                    SCOPED_TRACE(QStringLiteral("ordered %1 filter '%2' start %3 skip %4")
                                     .arg(ordered)
                                     .arg(filter)
                                     .arg(start)
                                     .arg(k)
                                     .toStdString());
                    if (start < len)
                        c.go(walk[size_t(start)]);
                    else {
                        // GO refuses the number past the last record, so the end is reached by
                        // skipping off the bottom.
                        c.go_bottom();
                        c.skip();
                    }
                    ASSERT_TRUE(start < len || c.eof());
                    c.skip(k);
                    // The end of file counts as place len. With 7 visible records, -2 from the end
                    // gives 5, the sixth in the walk.
                    const int to = start + k;
                    if (to >= len) {
                        EXPECT_TRUE(c.eof());
                        EXPECT_FALSE(c.bof());
                    } else if (to < 0) {
                        EXPECT_TRUE(c.bof());
                        // With nothing visible a step back reports both ends, while a step forward
                        // falls in the branch above and expects EOF alone.
                        EXPECT_EQ(c.eof(), len == 0);
                        if (len > 0) {
                            EXPECT_EQ(c.recno(), walk[0]);
                        }
                    } else {
                        EXPECT_FALSE(c.eof() || c.bof());
                        EXPECT_EQ(c.recno(), walk[size_t(to)]);
                    }
                }
        }
}

}  // namespace
