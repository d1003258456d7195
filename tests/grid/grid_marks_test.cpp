// Marking of records: the marked-records string and cursor kept in step by
// the toggle, marking all, above and below and their undoing; the colour of
// marked rows; the rows in view also above the record limit.

#include "core/cancel.h"
#include "grid_fixture.h"

#include <QDir>
#include <QFile>

namespace {

using core::Value;
using grid_test::GridTest;
using ui::Answer;

// Each test compares views of one state: SelectedRecNo, a string of record-number tokens; the
// cursor named by cr_SelectedRecords, which holds the keys; and often the row colour. Tokens and
// keys differ on purpose: marking record 3 with key 103 gives "<3>" in the string and 103 in the
// cursor.
class MarksTest : public GridTest {
protected:
    // n rows: num (N 10) = key(i), name (C 10). key defaults to i * 10.
    tables::Cursor& keyed(int n, std::function<double(int)> key = {}, const QString& alias = QStringLiteral("t")) {
        auto& c = tables::session(1).create_table(path(alias), {{"num", 'N', 15}, {"name", 'C', 10}},
                                                  {.alias = alias, .area = 0});
        tables::Cursor::Appender app(c);
        for (int i = 1; i <= n; ++i)
            app.add({Value::number(key ? key(i) : i * 10.0, 15, 0), Value::text(QStringLiteral("r%1").arg(i))});
        app.flush();
        c.go_top();
        return c;
    }
    // Answers null when the window does not open, so callers assert the result before using it.
    // The two flags have to be set before the source is bound again.
    grid::smart_grid* shown_grid(const QString& alias = QStringLiteral("t")) {
        auto* w = open(alias);
        if (!w) return nullptr;
        grid::smart_grid* g = grid_of(w);
        g->IsMultiSelect = true;
        g->DefaultColoring = true;
        g->set_RecordSource(alias);  // colouring is set up on binding
        settle(g);
        return g;
    }
    // The unflagged keys of the marked-records cursor in the order they stand;
    // empty and closed are told apart by open().
    std::vector<double> marks(grid::smart_grid* g) {
        std::vector<double> out;
        tables::Cursor* m = tables::session(1).cursor(g->cr_SelectedRecords);
        if (!m) return out;
        // Reads by record number, so the result shows how the rows physically stand. Rows flagged
        // deleted are counted by reccount() but skipped here.
        for (qint64 r = 1; r <= m->reccount(); ++r) {
            // Reading has a side effect: the marks cursor is left without an order and on its last
            // row. A check of its order tag must therefore come before the first call of marks().
            m->set_order(QString());
            m->go(r);
            if (!m->deleted()) out.push_back(m->value(QStringLiteral("num")).as_double());
        }
        return out;
    }
    bool marks_open(grid::smart_grid* g) { return tables::session(1).used(g->cr_SelectedRecords); }
    void answer(const QString& text, Answer a) { prompts->expect(text, a); }
};

TEST_F(MarksTest, ToggleAddsAndTakesOffWithTheMarkedColour) {
    keyed(5, [](int i) { return 100.0 + i; });
    grid::smart_grid* g = shown_grid();
    ASSERT_TRUE(g);
    g->selectrecord(3);
    EXPECT_EQ(g->SelectedRecNo, "<3>");
    EXPECT_EQ(marks(g), (std::vector<double>{103}));
    tables::Cursor* m = tables::session(1).cursor(g->cr_SelectedRecords);
    ASSERT_TRUE(m);
    m->set_order(QString());
    m->go(1);
    EXPECT_EQ(m->value(QStringLiteral("Recno")).as_double(), 0);
    EXPECT_EQ(m->field_width(1), 20);
    EXPECT_EQ(g->row_back_color(3), QColor(106, 188, 215));
    EXPECT_NE(g->row_back_color(2), QColor(106, 188, 215));

    g->selectrecord(1);
    g->selectrecord(3);  // one mark off among several: cursor rebuilt without it
    EXPECT_EQ(g->SelectedRecNo, "<1>");
    EXPECT_EQ(marks(g), (std::vector<double>{101}));
    // marks() skips deleted rows and could not tell a rebuilt cursor from one with a flagged row.
    // The count of 1 proves that the row of key 103 is really gone.
    EXPECT_EQ(tables::session(1).cursor(g->cr_SelectedRecords)->reccount(), 1);
    // Taking off the last mark closes the cursor instead of leaving it open and empty.
    g->selectrecord(1);
    EXPECT_TRUE(g->SelectedRecNo.isEmpty());
    EXPECT_FALSE(marks_open(g));
    EXPECT_FALSE(g->row_back_color(1) == QColor(106, 188, 215));
}

TEST_F(MarksTest, MarkAllTakesTheRowsInViewAndGroupsByKey) {
    tables::Cursor& c = keyed(6);
    grid::smart_grid* g = shown_grid();
    ASSERT_TRUE(g);
    g->selectrecord(1);  // hidden by the filter below; stays marked
    // Records 4, 5 and 6 with keys 40, 50 and 60 stay in view. Marking all adds these to the mark
    // on record 1, which is now hidden.
    c.set_filter(QStringLiteral("num > 30"));
    g->reset_rows();
    settle(g);
    answer("Выделить все записи?", Answer::Yes);
    g->selectallrecords();
    EXPECT_EQ(g->SelectedRecNo, "<1><4><5><6>");
    {
        // Both tags are there; Idx_Del leads and the num tag finds a key.
        tables::Cursor& m = *tables::session(1).cursor(g->cr_SelectedRecords);
        EXPECT_EQ(m.order_tag(), QStringLiteral("IDX_DEL"));
        m.set_order(QStringLiteral("num"));
        // The marks stand as 10, 40, 50, 60, so key 50 is found at record 3 of the marks cursor,
        // not at its record 5 in the table. Key 20 was filtered out and never marked.
        EXPECT_TRUE(m.seek(Value::number(50)));
        EXPECT_EQ(m.recno(), 3);
        EXPECT_FALSE(m.seek(Value::number(20)));
        m.set_order(QStringLiteral("Idx_Del"));
    }
    EXPECT_EQ(marks(g), (std::vector<double>{10, 40, 50, 60}));
    // Again: one row per key, the tokens twice; a toggle takes both off.
    answer("Выделить все записи?", Answer::Yes);
    g->selectallrecords();
    EXPECT_EQ(g->SelectedRecNo, "<1><4><5><6><4><5><6>");
    EXPECT_EQ(marks(g), (std::vector<double>{10, 40, 50, 60}));
    g->selectrecord(5);
    EXPECT_EQ(g->SelectedRecNo, "<1><4><6><4><6>");
    EXPECT_EQ(marks(g), (std::vector<double>{10, 40, 60}));
    // Declined: nothing changes.
    answer("Выделить все записи?", Answer::No);
    g->selectallrecords();
    EXPECT_EQ(marks(g), (std::vector<double>{10, 40, 60}));
    EXPECT_TRUE(prompts->all_answered());
}

// A confirmed marking that finds no rows must end like a grid without marks: an empty string and
// no open cursor.
TEST_F(MarksTest, MarkAllOfAnEmptyViewLeavesNoCursor) {
    tables::Cursor& c = keyed(3);
    grid::smart_grid* g = shown_grid();
    ASSERT_TRUE(g);
    c.set_filter(QStringLiteral("num > 1000"));
    g->reset_rows();
    settle(g);
    answer("Выделить все записи?", Answer::Yes);
    g->selectallrecords();
    EXPECT_TRUE(g->SelectedRecNo.isEmpty());
    EXPECT_FALSE(marks_open(g));
}

TEST_F(MarksTest, AboveAndBelowCompareKeysWhateverTheOrder) {
    // Keys out of record order, one key twice: 30 10 20 10 50
    const double keys[] = {30, 10, 20, 10, 50};
    tables::Cursor& c = keyed(5, [&](int i) { return keys[i - 1]; });
    // The descending index on name runs against the record order, so a result that depended on
    // position rather than on key values would show up here.
    c.index_on(QStringLiteral("name"), QStringLiteral("name"), true);
    grid::smart_grid* g = shown_grid();
    ASSERT_TRUE(g);
    answer("Выделить записи вниз?", Answer::Yes);
    // Below means a greater key: 30 in record 1 and 50 in record 5 qualify, although record 1
    // stands before the record with key 20.
    g->selectrecordpgdn(20);
    EXPECT_EQ(marks(g), (std::vector<double>{30, 50}));
    answer("Выделить записи вверх?", Answer::Yes);
    g->selectrecordpgup(20);  // key 20 itself stays unmarked
    // Records 2 and 4 share key 10, which gives one cursor row but two tokens. Key 10 comes first
    // although it was marked last, so the rows stand by key and not by time of marking.
    EXPECT_EQ(marks(g), (std::vector<double>{10, 30, 50}));
    EXPECT_FALSE(g->SelectedRecNo.contains("<3>"));
    EXPECT_TRUE(g->SelectedRecNo.contains("<2>") && g->SelectedRecNo.contains("<4>"));
    EXPECT_EQ(g->row_back_color(4), QColor(106, 188, 215));
    EXPECT_TRUE(prompts->all_answered());
}

TEST_F(MarksTest, UnmarkAboveTakesHiddenMarksAndKeepsOthersWithTheEndToken) {
    tables::Cursor& c = keyed(5);
    grid::smart_grid* g = shown_grid();
    ASSERT_TRUE(g);
    answer("Выделить все записи?", Answer::Yes);
    g->selectallrecords();
    c.set_filter(QStringLiteral("num <> 20 AND num <> 40"));
    g->reset_rows();
    settle(g);
    answer("Отменить выделение записей вверх?", Answer::Yes);
    // Unmarking includes the key it is given, while marking leaves it out: 10, 20 and 30 all go
    // here. Key 20 goes too although the filter hides it, because the marks are compared by key
    // and not by the rows in view.
    g->selectrecordpgup1(30);
    // The string now follows the remaining keys. With five records the position after the last is
    // 6, so hidden key 40 gives "<6>" and visible key 50 gives "<5>".
    EXPECT_EQ(marks(g), (std::vector<double>{40, 50}));
    // 40 is hidden: the position after the last record.
    EXPECT_EQ(g->SelectedRecNo, "<6><5>");
    answer("Отменить выделение записей вниз?", Answer::Yes);
    // The given key is included in this direction as well, so 40 and 50 both go and the cursor
    // closes.
    g->selectrecordpgdn1(40);
    EXPECT_TRUE(g->SelectedRecNo.isEmpty());
    EXPECT_FALSE(marks_open(g));
    // Without a cursor open: only the question.
    answer("Отменить выделение записей вниз?", Answer::Yes);
    g->selectrecordpgdn1(10);
    EXPECT_FALSE(marks_open(g));
}

// Esc while taking marks off above or below: the marks, their string and the
// window stay as they were.
TEST_F(MarksTest, EscWhileUnmarkingAboveOrBelowLeavesTheMarks) {
    keyed(3000);
    grid::smart_grid* g = shown_grid();
    ASSERT_TRUE(g);
    answer("Выделить все записи?", Answer::Yes);
    g->selectallrecords();
    const QString before = g->SelectedRecNo;
    ASSERT_EQ(marks(g).size(), 3000u);
    QWidget* win = g->host() ? g->host()->host_window() : nullptr;
    ASSERT_TRUE(win);
    struct Case {
        const char* question;
        void (grid::smart_grid::*unmark)(double);
    };
    // Both directions run on the same marks. The second pass needs no new marking because the
    // first must have left everything in place.
    for (const Case& k : {Case{"Отменить выделение записей вверх?", &grid::smart_grid::selectrecordpgup1},
                          Case{"Отменить выделение записей вниз?", &grid::smart_grid::selectrecordpgdn1}}) {
        SCOPED_TRACE(k.question);
        answer(k.question, Answer::Yes);
        core::EscInterrupts on;
        // The cancel is already pending when the unmarking starts, so no key press has to be
        // timed. Key 15000 belongs to record 1500, which leaves about half of the marks to take
        // off in either direction.
        core::request_cancel();
        core::set_cancel_handler([] { return true; });
        (g->*k.unmark)(15000);
        // The handler and the request are global, so both are reset before the next pass and
        // before other tests run.
        core::set_cancel_handler({});
        core::clear_cancel();
        EXPECT_EQ(g->SelectedRecNo, before);
        EXPECT_EQ(marks(g).size(), 3000u);
        // An interrupted run must not leave the window disabled.
        EXPECT_TRUE(win->isEnabled());
    }
}

TEST_F(MarksTest, DeselectAllOrOnlyTheRowsInView) {
    struct Case {
        Answer first, second;
        QString string;
        std::vector<double> keys;
        bool open;
    };
    // Records 1, 3 and 5 are marked and the filter num > 20 hides record 1. Yes to the second
    // question ignores the filter and clears all marks; No takes off only 3 and 5, so record 1
    // stays.
    const std::vector<Case> cases = {
        {Answer::No, Answer::No, "<1><3><5>", {10, 30, 50}, true},
        {Answer::Yes, Answer::Yes, "", {}, false},
        {Answer::Yes, Answer::No, "<1>", {10}, true},
    };
    for (const Case& k : cases) {
        tables::Cursor& c = keyed(5);
        grid::smart_grid* g = shown_grid();
        ASSERT_TRUE(g);
        for (qint64 r : {1, 3, 5}) g->selectrecord(r);
        c.set_filter(QStringLiteral("num > 20"));
        g->reset_rows();
        settle(g);
        answer("Отменить выделение записей?", k.first);
        // The second question comes only after a Yes to the first. Expecting it after a No would
        // leave an unused answer and fail all_answered().
        if (k.first == Answer::Yes) answer("без учета фильтрации?", k.second);
        g->deselectallrecords();
        EXPECT_EQ(g->SelectedRecNo, k.string);
        EXPECT_EQ(marks(g), k.keys);
        EXPECT_EQ(marks_open(g), k.open);
        EXPECT_TRUE(prompts->all_answered());
        // The next pass creates the same table under the same alias. The forms go first, so that
        // no grid is still bound when the tables close.
        ui::forms().clear_for_tests();
        tables::session(1).close_all();
    }
}

TEST_F(MarksTest, WithoutNumTheKeyIsTheRecordNumberAndLongKeysStayWhole) {
    table(8);  // no num field
    grid::smart_grid* g = shown_grid();
    ASSERT_TRUE(g);
    answer("Выделить записи вниз?", Answer::Yes);
    g->selectrecordpgdn(5);
    EXPECT_EQ(marks(g), (std::vector<double>{6, 7, 8}));
    EXPECT_EQ(g->SelectedRecNo, "<6><7><8>");
    EXPECT_EQ(g->getrecordscount(), 7);
    ui::forms().clear_for_tests();
    tables::session(1).close_all();

    // Fifteen digits fill the num field and still fit a double exactly, so a key rounded or cut in
    // the marks cursor would not compare equal.
    keyed(
        2, [](int i) { return 123456789012345.0 + i; }, QStringLiteral("k"));
    g = shown_grid(QStringLiteral("k"));
    ASSERT_TRUE(g);
    g->selectrecord(2);
    EXPECT_EQ(marks(g), (std::vector<double>{123456789012347.0}));
}

TEST_F(MarksTest, AboveTheRecordLimitTheGridConditionIsAdded) {
    // Keys equal record numbers here, so tokens and keys read alike. The table ends at record
    // 100005, and num > 100002 picks its last three rows.
    keyed(int(grid::smart_grid::record_limit) + 5, [](int i) { return double(i); });
    grid::smart_grid* g = shown_grid();
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->over_record_limit());
    // The record filter is not set on the cursor at this size; the grid's own
    // condition still limits every walk.
    g->Total_Filtr = QStringLiteral("num > 100002");
    answer("Выделить все записи?", Answer::Yes);
    g->selectallrecords();
    EXPECT_EQ(marks(g), (std::vector<double>{100003, 100004, 100005}));
    EXPECT_TRUE(tables::session(1).get(QStringLiteral("t")).filter_text().isEmpty());
    answer("Отменить выделение записей?", Answer::Yes);
    answer("без учета фильтрации?", Answer::No);
    // The condition is changed without resetting the rows, so the deselecting must use Total_Filtr
    // as it stands at the call. Only 100004 matches and loses its mark.
    g->Total_Filtr = QStringLiteral("num = 100004");
    g->deselectallrecords();
    EXPECT_EQ(marks(g), (std::vector<double>{100003, 100005}));
    EXPECT_EQ(g->SelectedRecNo, "<100003><100005>");
}

TEST_F(MarksTest, ManyMarksKeepTheirColourAsTheyChange) {
    keyed(3000);
    grid::smart_grid* g = shown_grid();
    ASSERT_TRUE(g);
    const QColor marked(106, 188, 215);
    answer("Выделить записи вниз?", Answer::Yes);
    // Key 10000 is record 1000 and is itself left out, so 2000 records are marked. Their tokens
    // take six characters each, 12000 in all, well over the 4096 checked next.
    g->selectrecordpgdn(10000);  // records 1001..3000
    ASSERT_GT(g->SelectedRecNo.size(), 4096);
    EXPECT_EQ(g->row_back_color(2999), marked);
    EXPECT_NE(g->row_back_color(1000), marked);
    // One mark goes and another comes, so the total stays 2000. The colours must follow both
    // toggles at once, even with a string this long.
    g->selectrecord(2999);
    g->selectrecord(1000);
    EXPECT_NE(g->row_back_color(2999), marked);
    EXPECT_EQ(g->row_back_color(1000), marked);
    EXPECT_EQ(marks(g).size(), 2000u);
}

TEST_F(MarksTest, ClearAndSetKeepTheBindingAndTrycloseDeletesOnlyPlainNames) {
    keyed(3);
    grid::smart_grid* g = shown_grid();
    ASSERT_TRUE(g);
    const int columns = g->ColumnCount();
    // A source other than the column's own shows that grid_set() restores the saved binding and
    // does not merely bind the columns afresh.
    g->Columns(2)->set_ControlSource(QStringLiteral("t.num"));
    g->grid_clear();
    EXPECT_TRUE(g->RecordSource().isEmpty());
    // grid_clear() stores one entry for each column and then the record source as the last one,
    // which grid_set() needs to bind again.
    ASSERT_EQ(g->ControlSources.size(), columns + 1);
    EXPECT_EQ(g->ControlSources.back(), QStringLiteral("t"));
    g->grid_set();
    EXPECT_EQ(g->RecordSource(), QStringLiteral("t"));
    EXPECT_EQ(g->Columns(2)->ControlSource(), QStringLiteral("t.num"));
    EXPECT_EQ(g->PreviousCurrentRow, -1);

    // tryclose: the second name's files go from the current folder, a name
    // with a path in it deletes nothing.
    const QString here = QDir::currentPath();
    // tryclose() resolves the second name against the current folder, so the test moves there and
    // goes back before checking.
    QDir::setCurrent(dir.path());
    tables::session(1).create_table(path("work"), {{"a", 'N', 3}}, {.alias = "work", .area = 0});
    // An empty companion file is enough to show that the .fpt is deleted along with the .dbf.
    QFile(dir.path() + "/work.fpt").open(QIODevice::WriteOnly);
    QDir(dir.path()).mkdir("sub");
    QFile(dir.path() + "/sub/x.dbf").open(QIODevice::WriteOnly);
    g->tryclose(QStringLiteral("t"), QStringLiteral("work"));
    g->tryclose(QString(), QStringLiteral("sub/x"));
    QDir::setCurrent(here);
    EXPECT_FALSE(tables::session(1).used("t"));
    EXPECT_FALSE(tables::session(1).used("work"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/work.dbf"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/work.fpt"));
    EXPECT_TRUE(QFile::exists(dir.path() + "/sub/x.dbf"));
}

TEST_F(MarksTest, AReadOnlyTableBecomesWritableUnderItsAliasWithItsOrder) {
    keyed(3, {}, QStringLiteral("src"));
    tables::session(1).close("src");
    tables::Cursor& ro = tables::session(1).use(path("src"), {.alias = "ro", .area = 0, .read_only = true});
    ro.index_on(QStringLiteral("name"), QStringLiteral("byname"), true);
    ro.go(2);
    keyed(2);
    grid::smart_grid* g = shown_grid();
    ASSERT_TRUE(g);
    // Selecting another table first lets the last check prove that the call gives the selected
    // area back.
    tables::session(1).select("t");
    g->makecursoreditable(QStringLiteral("ro"));
    // The cursor is looked up again by alias, and the reference taken before the call is no longer
    // used, since the table has been reopened for writing.
    tables::Cursor* c = tables::session(1).cursor("ro");
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->file().writable());
    EXPECT_EQ(c->order_tag(), QStringLiteral("BYNAME"));
    EXPECT_TRUE(c->descending());
    EXPECT_EQ(c->recno(), 2);
    c->replace(QStringLiteral("name"), Value::text(QStringLiteral("new")));
    EXPECT_EQ(tables::session(1).cursor(tables::session(1).selected_area())->alias(), QStringLiteral("T"));
}

TEST_F(MarksTest, DestroyingTheGridClosesTheMarks) {
    keyed(3);
    grid::smart_grid* g = shown_grid();
    ASSERT_TRUE(g);
    g->selectrecord(2);
    // The alias is copied first, so the check after Destroy() does not depend on what the grid's
    // member holds by then.
    const QString alias = g->cr_SelectedRecords;
    ASSERT_TRUE(tables::session(1).used(alias));
    g->Destroy();
    EXPECT_FALSE(tables::session(1).used(alias));
    EXPECT_TRUE(g->SelectedRecNo.isEmpty());
}

}  // namespace
