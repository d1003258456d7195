// The selections over a browse window's grid, with the result windows of the
// chain: exact result rows, captions, the restriction and the slots.

#include "browse/browse_fixture.h"
#include "query/selection.h"
#include "suite/taskbar.h"
#include "tables/program_functions.h"
#include "tables/sql_executor.h"

#include "core/cancel.h"

#include <QApplication>

namespace {

using browse_test::BrowseTest;
using core::Value;

// Fixture for the selection tests. A test builds a table with rows, opens a browse window on it
// with top_on, runs a selection on that window's grid and reads the result back with nums. The
// tables are made in session 1, and a prompt object either records the messages or answers the
// questions a selection asks.
class SelectionTest : public BrowseTest {
protected:
    // The base SetUp runs first because owner belongs to the base class. The taskbar is then
    // published as the public variable "taskbar" as well as kept in tb, so a test can check
    // through tb which windows were entered.
    void SetUp() override {
        BrowseTest::SetUp();
        tb = new suite::Taskbar(owner);
        core::vars().declare_public(QStringLiteral("taskbar"), Value::object(tb));
    }
    // Mirror order of SetUp: the variable goes before the base class tears down. The loop repeats
    // the release until no variable of that name exists, so a second declaration of "taskbar" made
    // during a test does not outlive it.
    void TearDown() override {
        while (core::vars().exists(QStringLiteral("taskbar"))) core::vars().release(QStringLiteral("taskbar"));
        BrowseTest::TearDown();
    }
    // num N(10), name C(20), amount N(12,2), day D, note M.
    tables::Cursor& rows(const QString& alias, const std::vector<std::tuple<int, QString, double, QDate>>& data) {
        // Four fields. The checks that a result has a field count of 4 rest on this list, so
        // adding a field here means changing those numbers too.
        tables::FieldList f = {{"num", 'N', 10}, {"name", 'C', 20}, {"amount", 'N', 12, 2}, {"day", 'D', 8}};
        auto& c = tables::session(1).create_table(path(alias), f, {.alias = alias, .area = 0});
        // Each number is given the width and decimals of its field, so 12.5 is stored as 12.50 in
        // amount. An invalid QDate() in the data stands for an empty date.
        for (const auto& [n, name, amount, day] : data)
            c.append({Value::number(n, 10, 0), Value::text(name), Value::number(amount, 12, 2), Value::date(day)});
        // Appending leaves the pointer away from the start, so the table is put back on its first
        // row before a window opens on it.
        c.go_top();
        return c;
    }
    // The alias goes into the variable a5 and the table is made the selected one before the form
    // opens; a call after open would come too late for the form's start. The table must already
    // exist, so rows or create_table comes first.
    browse::frmTest2* top_on(const QString& alias) {
        core::vars().set(QStringLiteral("a5"), Value::text(alias));
        tables::session(1).select(alias);
        return open<browse::brow11>(QStringLiteral("brow11"));
    }
    // The nums of the window's table in its order.
    static std::string nums(browse::frmTest2* w) { return num_list(w).join(u',').toStdString(); }
    static QStringList num_list(browse::frmTest2* w) {
        QStringList out;
        tables::Cursor* c = tables::session(w->PageN()).cursor(w->cselect);
        // A missing result table gives a visible marker instead of an empty list. Otherwise a lost
        // table would pass wherever a case expects no rows.
        if (!c) return {QStringLiteral("<no table>")};
        // Walks the table in its current order and leaves it at end of file. Expected strings such
        // as "1,4" therefore check the order of the rows as well as their presence, and a test
        // that needs a certain row afterwards must position the table again.
        for (c->go_top(); !c->eof(); c->skip(1)) out << core::transform(c->value(QStringLiteral("num"))).trimmed();
        return out;
    }
    suite::Taskbar* tb = nullptr;
};

// The column bound to a field.
grid::SColumn* field_column(grid::smart_grid* g, const QString& field) {
    // The original caption is compared without regard to letter case, so "amount" finds AMOUNT. A
    // field with no column gives null, which the tests pass straight on to the selection.
    for (grid::SColumn* c : g->columns())
        if (c->Caption_Original().compare(field, Qt::CaseInsensitive) == 0) return c;
    return nullptr;
}

const QDate d1(2024, 1, 15), d2(2024, 2, 1);

TEST_F(SelectionTest, EqualAndDifferingRowsByTypeWithCaptions) {
    rows(QStringLiteral("src"), {{1, "Иванов", 12.50, d1},
                                 {2, "Петров", 13.00, d2},
                                 {3, "", 12.49, d1},
                                 {4, "ИВАНОВА", 12.50, QDate()},
                                 {5, "Сидоров", 12.0, d2}});
    auto* top = top_on(QStringLiteral("src"));
    ASSERT_TRUE(top);
    grid::smart_grid* g = top->grdlistdocum();
    auto col = [&](const char* n) { return field_column(g, QLatin1String(n)); };
    // An empty op means equality, or containment for a text. The tail is the caption from after "
    // SQL(" up to its very end, because the whole caption is compared and not just a part of it.
    struct Case {
        const char* field;
        Value value;
        QString op;
        QStringList nums;
        QString tail;
    };
    const std::vector<Case> cases = {
        // numbers compare at the field's decimals, never rounded to whole numbers
        {"amount", Value::number(12.5, 12, 2), "", {"1", "4"}, "SRC.AMOUNT=12.50"},
        {"amount", Value::number(12.49, 12, 2), "", {"3"}, "SRC.AMOUNT=12.49"},
        {"amount", Value::number(12.5, 12, 2), "<>", {"2", "3", "5"}, "SRC.AMOUNT<>12.50"},
        {"day", Value::date(d1), "", {"1", "3"}, "SRC.DAY))=\"15.01.2024"},
        {"day", Value::date(d1), "<>", {"2", "4", "5"}, "SRC.DAY))<>\"15.01.2024"},
        // a text is a case-sensitive contains test
        {"name", Value::text("Иванов      "), "", {"1"}, "SRC.NAME like '%Иванов%'"},
        {"name", Value::text("Иванов"), "<>", {"2", "3", "4", "5"}, "SRC.NAME not like '%Иванов%'"},
        // an empty text: blank fields, and "<>" the non-blank ones
        {"name", Value::text("   "), "", {"3"}, "SRC.NAME like '%%'"},
        {"name", Value::text(""), "<>", {"1", "2", "4", "5"}, "SRC.NAME not like '%%'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value.debug().toStdString() + " " + c.op.toStdString());
        browse::frmTest2* w = query::selectquery3(*g, col(c.field), c.value, c.op);
        ASSERT_TRUE(w);
        EXPECT_EQ(nums(w), c.nums.join(u',').toStdString());
        // The grid's property ctable2 holds the name of the table made by the latest selection. It
        // has to be read after the call, and it changes with the next one.
        const QString table = g->property("ctable2").toString();
        EXPECT_EQ(w->caption().toStdString(),
                  (QStringLiteral("курсор ") + table + QStringLiteral(" SQL(") + c.tail).toStdString());
        EXPECT_TRUE(tb->contains(w->name()));
        EXPECT_EQ(w->grdlistdocum()->nSchet, 3) << "slot 2 handed over, the result at level 3";
        EXPECT_FALSE(top->parentable(2).is_text()) << "the slot is given back";
        EXPECT_EQ(w->parentable(2).as_string().toLower(), "src");
        EXPECT_TRUE(w->lcwhere.isEmpty());
        // every field of the source row is kept
        EXPECT_EQ(tables::session(1).get(table).field_count(), 4);
        // The name is copied before Release, since the window must not be touched once it is
        // released. The pending events are then run, and after that the taskbar must have dropped
        // the entry. Closing each result also keeps one case from leaving a window open for the
        // next.
        const QString name = w->name();
        w->Release();
        QApplication::processEvents();
        EXPECT_FALSE(tb->contains(name));
    }
}

// Three values that a numeric column does not take here: a logical, a currency and a null. The
// currency is refused although it is a number too. A refusal shows in three ways: a null result,
// an unchanged number of taskbar entries and the refused_ndtc wait message.
TEST_F(SelectionTest, RefusedValuesOpenNothing) {
    rows(QStringLiteral("src"), {{1, "a", 1, d1}});
    auto* top = top_on(QStringLiteral("src"));
    grid::smart_grid* g = top->grdlistdocum();
    for (const Value& v : {Value::logical(true), Value::currency(2), Value()}) {
        const int before = int(tb->entries().size());
        EXPECT_EQ(query::selectquery3(*g, field_column(g, QStringLiteral("amount")), v), nullptr);
        EXPECT_EQ(int(tb->entries().size()), before);
    }
    EXPECT_EQ(prompts->current_wait(), query::refused_ndtc);
}

TEST_F(SelectionTest, TheGridRestrictionIsAppliedAndHandedDownOrReported) {
    rows(QStringLiteral("src"),
         {{1, "альфа бета", 5, d1}, {2, "гамма", 5, d1}, {3, "дельта", 5, d1}, {4, "БЕТА", 6, d1}});
    auto* top = top_on(QStringLiteral("src"));
    grid::smart_grid* g = top->grdlistdocum();
    // A two-word pattern is split into one alternative per word.
    g->Total_Filtr = QStringLiteral("LIKE([*ГАММА БЕТА*],UPPER(src.name))");
    // With lFilter unset, the pattern *ГАММА БЕТА* becomes two LIKE terms joined by OR, wrapped in
    // one pair of brackets so that it can be combined with other conditions.
    query::restriction r = query::grid_restriction(*g);
    EXPECT_EQ(r.pattern, "ГАММА БЕТА");
    EXPECT_EQ(r.text, "(LIKE([*ГАММА*],UPPER(src.name)) OR LIKE([*БЕТА*],UPPER(src.name)))");
    EXPECT_TRUE(r.valid);
    // Amount 5 alone would give rows 1, 2 and 3. The restriction keeps row 1 for БЕТА and row 2
    // for ГАММА and drops row 3. Row 4 fits БЕТА but has amount 6. The same restriction text is
    // then found in lcwhere of the new window.
    browse::frmTest2* w = query::selectquery3(*g, field_column(g, QStringLiteral("amount")), Value::number(5, 12, 2));
    ASSERT_TRUE(w);
    EXPECT_EQ(nums(w), "1,2");
    EXPECT_EQ(w->lcwhere, r.text);
    // Kept whole while lFilter is set; the outer filter joins under AND.
    g->lFilter = true;
    g->Outer_Filter = QStringLiteral("num > 1");
    // Both filters are bracketed separately before AND joins them. This step looks at the text
    // alone and runs no selection.
    r = query::grid_restriction(*g);
    EXPECT_EQ(r.text, "(LIKE([*ГАММА БЕТА*],UPPER(src.name))) AND (num > 1)");
    // An OR in the grid's filter stays under the outer filter: no row outside it.
    g->Total_Filtr = QStringLiteral("num = 1 OR num = 4");
    g->Outer_Filter = QStringLiteral("amount > 5");
    // Row 1 has amount 5 and must fall to the outer filter, which leaves row 4 with amount 6.
    // Without the brackets the condition would read num = 1 OR (num = 4 AND amount > 5), and row 1
    // would slip through.
    w = query::selectquery(*g, field_column(g, QStringLiteral("name")));
    ASSERT_TRUE(w);
    EXPECT_EQ(nums(w), "4");
    w->Release();
    QApplication::processEvents();
    // A restriction that cannot be applied is reported and nothing runs.
    g->Outer_Filter = QStringLiteral("nosuchfield > 1");
    // The count is taken afresh because the window of the first selection is still open here. A
    // restriction on an unknown field must leave that count as it is, return null and show a box
    // titled "Выборка".
    const int before = int(tb->entries().size());
    EXPECT_EQ(query::selectquery3(*g, field_column(g, QStringLiteral("amount")), Value::number(5, 12, 2)), nullptr);
    EXPECT_EQ(int(tb->entries().size()), before);
    ASSERT_FALSE(boxes_titled(QStringLiteral("Выборка")).empty());
}

// Each selection runs on the grid of the one before, so the rows narrow step by step: amount 10
// leaves 1, 2 and 4, the date d1 leaves 1 and 4, and a name without "г" leaves 1.
TEST_F(SelectionTest, ThreeLevelsDownTheRowsTraceBackToTheImportedTable) {
    rows(QStringLiteral("src"), {{1, "а", 10, d1}, {2, "б", 10, d2}, {3, "в", 20, d1}, {4, "г", 10, d1}});
    auto* top = top_on(QStringLiteral("src"));
    browse::frmTest2* l3 = query::selectquery3(
        *top->grdlistdocum(), field_column(top->grdlistdocum(), QStringLiteral("amount")), Value::number(10, 12, 2));
    ASSERT_TRUE(l3);
    grid::smart_grid* g3 = l3->grdlistdocum();
    browse::frmTest2* l4 = query::selectquery3(*g3, field_column(g3, QStringLiteral("day")), Value::date(d1));
    ASSERT_TRUE(l4);
    grid::smart_grid* g4 = l4->grdlistdocum();
    browse::frmTest2* l5 = query::selectquery3(*g4, field_column(g4, QStringLiteral("name")), Value::text("г"), "<>");
    ASSERT_TRUE(l5);
    EXPECT_EQ(nums(l5), "1");
    EXPECT_EQ(l5->grdlistdocum()->nSchet, 5);
    // Slots are numbered by level. Slot 1 still names the first table three selections down, while
    // slots 3 and 4 name the tables the grids of those levels show. A window at level 5 thus
    // carries the whole path to its rows.
    EXPECT_EQ(l5->parentable(1).as_string().toLower(), "src");
    EXPECT_EQ(l5->parentable(3).as_string(), g3->RecordSource());
    EXPECT_EQ(l5->parentable(4).as_string(), g4->RecordSource());
    // The row's num leads back to the imported table's record.
    tables::Cursor& s = tables::session(1).get(QStringLiteral("src"));
    // The single row left at level 5 has num 1, which is the first record of src, so the top of
    // that table must hold the name "а".
    s.go_top();
    EXPECT_EQ(core::transform(s.value(QStringLiteral("name"))).trimmed(), "а");
}

// The question "Выборка фрагмента" decides how selectquery5 reads the text: Yes takes it whole, No
// takes it word by word. It is asked even for one word and for a blank text. Whole, "альфа бета"
// is found in no name; split, "гамма бета" finds row 3 and row 2. Two blanks in a row make an
// empty word between them, and that one matches every row.
TEST_F(SelectionTest, TextSelectionsWholeOrWordByWord) {
    rows(QStringLiteral("src"), {{1, "Альфа банк", 100, d1},
                                 {2, "бета", 200, d2},
                                 {3, "Гамма", 150, d1},
                                 {4, "", 100, QDate()},
                                 {5, "альфабет", 300, d2}});
    auto* top = top_on(QStringLiteral("src"));
    grid::smart_grid* g = top->grdlistdocum();
    grid::SColumn* name = field_column(g, QStringLiteral("name"));
    struct Case {
        QString text;
        ui::Answer answer;
        QStringList nums;
    };
    const std::vector<Case> cases = {
        {"альфа", ui::Answer::Yes, {"1", "5"}},  // case-free contains
        {"альфа бета", ui::Answer::Yes, {}},  // whole
        {"гамма бета", ui::Answer::No, {"2", "3"}},  // one query per word, joined
        {"гамма  бета", ui::Answer::No, {"1", "2", "3", "4", "5"}},  // the empty word matches every row
        {"  ", ui::Answer::Yes, {"4"}},  // empty: the blank rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The answer must be queued before the call, since the question comes up while the
        // selection runs. all_answered afterwards proves that it was really asked.
        prompts->expect(QStringLiteral("Выборка фрагмента"), c.answer);
        browse::frmTest2* w = query::selectquery5(*g, name, c.text);
        ASSERT_TRUE(w);
        EXPECT_EQ(nums(w), c.nums.join(u',').toStdString());
        EXPECT_TRUE(prompts->all_answered());
        w->Release();
        QApplication::processEvents();
    }
    // Under the grid's filter, which goes down as the result's restriction.
    g->Total_Filtr = QStringLiteral("num > 2");
    // Word by word, "альфа" finds 1 and 5 and "гамма" finds 3. The filter num > 2 then removes row
    // 1. The caption still shows the text whole and in capitals, although the words were searched
    // one at a time.
    prompts->expect(QStringLiteral("Выборка фрагмента"), ui::Answer::No);
    browse::frmTest2* w = query::selectquery5(*g, name, QStringLiteral("альфа гамма"));
    ASSERT_TRUE(w);
    EXPECT_EQ(nums(w), "3,5");
    EXPECT_EQ(w->lcwhere, "(num > 2)");
    EXPECT_TRUE(w->caption().endsWith(QStringLiteral(".NAME like '%АЛЬФА ГАММА%') фильтрация num > 2")));
}

// selectquery6 takes either a typed value or a text that may begin with an operator. Mode 1
// selects the rows that fit and mode 2 those that differ. For dates, ".02." is looked for in the
// date's written form, and "<=15.01.2024" also takes the empty date of row 4.
TEST_F(SelectionTest, ValueSelectionsWithOperatorsAndDifferingTexts) {
    rows(QStringLiteral("src"), {{1, "Иванов", 100, d1},
                                 {2, "Иванова", 200, d2},
                                 {3, "Петров", 150, d1},
                                 {4, "", 99.5, QDate()},
                                 {5, "Ив", 100, d2}});
    auto* top = top_on(QStringLiteral("src"));
    grid::smart_grid* g = top->grdlistdocum();
    grid::SColumn* name = field_column(g, QStringLiteral("name"));
    grid::SColumn* amount = field_column(g, QStringLiteral("amount"));
    grid::SColumn* day = field_column(g, QStringLiteral("day"));
    struct Case {
        grid::SColumn* col;
        Value value;
        // 1 selects fitting rows, 2 differing ones. An operator written inside the text is used
        // with mode 1 in these cases.
        int mode;
        QStringList nums;
        ui::Answer answer = ui::Answer::Ok;  // Ok: no question expected
    };
    const std::vector<Case> cases = {
        {amount, Value::number(99.5, 12, 2), 1, {"4"}},
        {amount, Value::number(100, 12, 2), 2, {"2", "3", "4"}},
        {amount, Value::text(">=150"), 1, {"2", "3"}},
        {amount, Value::text("<>100"), 1, {"2", "3", "4"}},
        {amount, Value::text("100 200"), 1, {"1", "2", "5"}, ui::Answer::No},
        {day, Value::date(d1), 1, {"1", "3"}},
        {day, Value::date(d1), 2, {"2", "4", "5"}},
        {day, Value::text(">=01.02.2024"), 1, {"2", "5"}},
        {day, Value::text("<=15.01.2024"), 1, {"1", "3", "4"}},
        {day, Value::text("<>15.01.2024"), 1, {"2", "4", "5"}},
        {day, Value::text(".02."), 1, {"2", "5"}},
        // a differing text is compared over the value's length: "Иванова" begins with "Иванов"
        {name, Value::text("ИВАНОВ              "), 2, {"3", "4", "5"}, ui::Answer::Yes},
        {name, Value::text(""), 2, {"1", "2", "3", "5"}},
        {name, Value::text(""), 1, {"4"}},
        {name, Value::text("ив петр"), 1, {"1", "2", "3", "5"}, ui::Answer::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.debug().toStdString() + " mode " + std::to_string(c.mode));
        // Among these cases the question comes up just for the texts that hold a blank, and
        // trailing blanks count: the padded "ИВАНОВ" is asked about, a bare ">=150" is not.
        if (c.answer != ui::Answer::Ok) prompts->expect(QStringLiteral("Выборка по фрагменту"), c.answer);
        const size_t boxes = prompts->boxes().size();
        browse::frmTest2* w = query::selectquery6(*g, c.col, c.value, c.mode);
        ASSERT_TRUE(w);
        EXPECT_EQ(nums(w), c.nums.join(u',').toStdString());
        EXPECT_TRUE(w->lcwhere.isEmpty());
        // The number of boxes is compared as well, so an unexpected question fails the case even
        // when the rows are right.
        EXPECT_EQ(prompts->boxes().size(), boxes + (c.answer != ui::Answer::Ok ? 1 : 0));
        w->Release();
        QApplication::processEvents();
    }
    // A text on a date-time or logical column is refused.
    EXPECT_EQ(query::selectquery6(*g, amount, Value::logical(true), 1), nullptr);
    // A logical value against the numeric column is refused with this function's own message,
    // refused_ndtcm, which is a different constant from the one selectquery3 shows.
    EXPECT_EQ(prompts->current_wait(), query::refused_ndtcm);
}

// Four functions on one grid: selectquery for the rows now in view, once plainly and once with a
// changed column layout, selectquery2 for the marked rows and selectquery20 for the unmarked ones.
// The parts build on each other: the marks made for the third are still there for the last.
TEST_F(SelectionTest, CurrentViewMarkedAndUnmarkedRows) {
    rows(QStringLiteral("src"),
         {{1, "а", 10, d1}, {2, "б", 20, d2}, {3, "в", 30, d1}, {4, "г", 40, d1}, {5, "д", 50, d2}});
    auto* top = top_on(QStringLiteral("src"));
    grid::smart_grid* g = top->grdlistdocum();
    grid::SColumn* name = field_column(g, QStringLiteral("name"));
    g->Total_Filtr = QStringLiteral("amount > 15");
    // The current view keeps the grid's level: slot 1 of a top window goes down.
    const int level = g->nSchet;
    // The slot is copied before the call because the selection uses it for a while. Comparing with
    // the copy afterwards shows that the old content came back, whatever it was.
    const Value slot_before = top->parentable(level);
    browse::frmTest2* w = query::selectquery(*g, name);
    ASSERT_TRUE(w);
    EXPECT_EQ(nums(w), "2,3,4,5");
    EXPECT_EQ(g->nSchet, level);
    // The result sits one level below the grid's own, unlike selectquery3 on a top window, whose
    // result is at level 3.
    EXPECT_EQ(w->grdlistdocum()->nSchet, level + 1);
    EXPECT_EQ(w->lcwhere, "(amount > 15)");
    EXPECT_TRUE(top->parentable(level).same_as(slot_before)) << "the slot the selection used is given back";
    EXPECT_TRUE(w->caption().endsWith(QStringLiteral(" из таблицы SRC SQL(данных по фильтрации - amount > 15 )")));
    w->Release();
    QApplication::processEvents();

    // A column hidden in the grid stays hidden in the result, which keeps
    // every field; the shown ones come in the grid's order.
    const auto shown_fields = [](grid::smart_grid* grid) {
        // Gathers the visible columns and sorts them by ColumnOrder, so the text shows what a user
        // sees from left to right and does not depend on the order in which columns() returns
        // them.
        std::vector<grid::SColumn*> cols;
        for (grid::SColumn* c : grid->columns())
            if (c->Visible()) cols.push_back(c);
        std::sort(cols.begin(), cols.end(),
                  [](grid::SColumn* a, grid::SColumn* b) { return a->ColumnOrder() < b->ColumnOrder(); });
        QStringList out;
        for (grid::SColumn* c : cols) out << c->Caption_Original().trimmed().toLower();
        return out.join(u',').toStdString();
    };
    field_column(g, QStringLiteral("amount"))->set_Visible(false);
    // Giving day the first place moves num and name one place on, and amount is hidden, so the
    // grid shows "day,num,name". That is asserted before the selection, as the comparison of the
    // result would mean nothing if the change had not taken hold.
    field_column(g, QStringLiteral("day"))->set_ColumnOrder(1);
    ASSERT_EQ(shown_fields(g), "day,num,name");
    w = query::selectquery(*g, name);
    ASSERT_TRUE(w);
    QApplication::processEvents();
    EXPECT_EQ(shown_fields(w->grdlistdocum()), "day,num,name");
    // The hidden amount is still a field of the result table: hiding concerns the column, not the
    // data.
    EXPECT_EQ(tables::session(1).get(w->cselect).field_count(), 4);
    w->Release();
    QApplication::processEvents();
    // Shown again for the parts that follow. The result window has been released by now.
    field_column(g, QStringLiteral("amount"))->set_Visible(true);

    // Marks on 2, 4 and a vanished 9; the filter does not limit the marked rows.
    auto& marks = tables::session(1).create_cursor(g->cr_SelectedRecords, {{"recno", 'N', 10}, {"num", 'N', 10}});
    // A mark is found again by its num; recno is 0 in these rows and cannot lead anywhere. The
    // marks are added as 4, 2, 9, yet the result lists 2 before 4.
    for (int n : {4, 2, 9}) marks.append({Value::number(0, 10, 0), Value::number(n, 10, 0)});
    g->Total_Filtr = QStringLiteral("amount > 25");
    // Row 2 has amount 20 and fails the filter amount > 25, but it is marked and so it is taken.
    // The filter is still named in the caption, while lcwhere of the result stays empty.
    w = query::selectquery2(*g, name, QStringLiteral("NAME"));
    ASSERT_TRUE(w);
    EXPECT_EQ(nums(w), "2,4");
    EXPECT_TRUE(w->lcwhere.isEmpty());
    bool told = false;
    // The message may be followed by others, so the records are searched instead of reading the
    // current wait text. The number 1 in it is the mark on 9, which has no row.
    for (const auto& r : prompts->records())
        told |= r.kind == ui::ScriptedPrompts::Record::Wait && r.text == "отмеченных записей не найдено: 1";
    EXPECT_TRUE(told) << "the vanished mark is counted";
    EXPECT_TRUE(w->caption().endsWith(QStringLiteral(" SQL(SRC.NAME like '%%') фильтрация amount > 25")));
    w->Release();
    QApplication::processEvents();

    // The counterpart does obey the filter: amount > 25 leaves 3, 4 and 5, and the mark on 4 takes
    // that row away. The filter goes down to the result as its restriction.
    w = query::selectquery20(*g, name);
    ASSERT_TRUE(w);
    EXPECT_EQ(nums(w), "3,5");
    EXPECT_EQ(w->lcwhere, "(amount > 25)");
}

// Every selection that reads a typed or a cell number compares it as given:
// 12.5 typed finds 12.50, 12.555 finds no 12.56.
TEST_F(SelectionTest, TypedAndCellNumbersCompareUnrounded) {
    // The data is chosen around 12.555. Rounded to the field's two decimals it would become 12.56
    // and equal row 2, so the equality cases must find nothing. For the same reason ">" must keep
    // row 2, which a rounded 12.56 would lose.
    rows(QStringLiteral("src"), {{1, "а", 12.5, d1}, {2, "б", 12.56, d1}, {3, "в", 112.5, d1}, {4, "г", 12, d1}});
    auto* top = top_on(QStringLiteral("src"));
    grid::smart_grid* g = top->grdlistdocum();
    grid::SColumn* amount = field_column(g, QStringLiteral("amount"));
    // Passed as the mother table to the functions that want one. Here it is the grid's own table,
    // so the same four rows serve every case.
    const QString src = QStringLiteral("src");
    struct Case {
        const char* what;
        // The call is stored and not run at once. The functions take different arguments, and the
        // first case must queue its answer right before its own selection. The last case compares
        // text: "12.5" occurs in 12.50, 12.56 and 112.50 but not in 12.00.
        std::function<browse::frmTest2*()> run;
        std::string nums;
    };
    const std::vector<Case> cases = {
        {"typed, under the restriction",
         [&] {
             prompts->expect(QStringLiteral("Выборка фрагмента"), ui::Answer::Yes);
             return query::selectquery5(*g, amount, QStringLiteral("12.555"));
         },
         ""},
        {"typed equal", [&] { return query::selectquery6(*g, amount, Value::text("12.555"), 1); }, ""},
        {"typed greater", [&] { return query::selectquery6(*g, amount, Value::text(">12.555"), 1); }, "2,3"},
        {"cell equal", [&] { return query::selectquery3(*g, amount, Value::number(12.555, 12, 3)); }, ""},
        {"cell greater", [&] { return query::selectquery31(*g, amount, Value::number(12.555, 12, 3), ">", src); },
         "2,3"},
        {"typed into the mother table", [&] { return query::selectquery40(*g, amount, QStringLiteral("12.555"), src); },
         ""},
        {"typed text inside the number", [&] { return query::selectquery42(*g, amount, QStringLiteral("12.5"), src); },
         "1,2,3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        browse::frmTest2* w = c.run();
        ASSERT_TRUE(w);
        EXPECT_EQ(nums(w), c.nums);
        EXPECT_TRUE(prompts->all_answered());
        w->Release();
        QApplication::processEvents();
    }
}

TEST_F(SelectionTest, GreaterAndLessThanTheCellOnTheGridsOrTheMotherTable) {
    rows(QStringLiteral("src"), {{1, "а", 100.25, QDate(2024, 1, 31)},
                                 {2, "б", 100, QDate(2024, 2, 1)},
                                 {3, "в", 99, QDate()},
                                 {4, "г", 200, QDate(2023, 4, 5)}});
    auto* top = top_on(QStringLiteral("src"));
    grid::smart_grid* g = top->grdlistdocum();
    grid::SColumn* amount = field_column(g, QStringLiteral("amount"));
    grid::SColumn* day = field_column(g, QStringLiteral("day"));
    // Under this filter alone just row 1 would be left. The cases expect other rows, which shows
    // that neither function applies it.
    g->Total_Filtr = QStringLiteral("num = 1");  // the grid's filter takes no part
    struct Case {
        int which;  // 31 or 32
        grid::SColumn* col;
        Value value;
        QString op;
        std::string nums;
        QString tail;
    };
    // For a date, selectquery32 compares the month number. Row 4 is in April, so ">3" gives it
    // alone; by day of the month row 1, the 31st, would come too. An empty date counts as month 0
    // and so falls under "<3". In selectquery31 an empty date is less than any real one. A text
    // that is no number, like "x", is read as 0.
    const std::vector<Case> cases = {
        {31, amount, Value::number(100.25, 12, 2), ">", "4", ".AMOUNT>100.25)"},
        {31, amount, Value::number(100.25, 12, 2), "<", "2,3", ".AMOUNT<100.25)"},
        {31, day, Value::date(QDate(2024, 2, 1)), "<", "1,3,4", ".DAY<ctod(\"01.02.2024\"))"},
        {31, day, Value::empty_date(), ">", "1,2,4", ".DAY>ctod(\"\"))"},
        {31, day, Value::empty_date(), "<", "", ".DAY<ctod(\"\"))"},
        {32, day, Value::text(" 3 "), ">", "4", ".DAY>3)"},
        {32, day, Value::text("3"), "<", "1,2,3", ".DAY<3)"},
        {32, amount, Value::text("100.1"), ">", "1,4", ".AMOUNT>100.10)"},
        {32, amount, Value::text("x"), "<", "", ".AMOUNT<0.00)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.which) + " " + c.value.debug().toStdString() + " " + c.op.toStdString());
        // selectquery32 takes the comparison value as text, where selectquery31 takes a typed
        // value. Both get the grid's own table as the mother table here.
        browse::frmTest2* w = c.which == 31
                                  ? query::selectquery31(*g, c.col, c.value, c.op, g->RecordSource())
                                  : query::selectquery32(*g, c.col, c.value.as_string(), c.op, g->RecordSource());
        ASSERT_TRUE(w);
        EXPECT_EQ(nums(w), c.nums);
        EXPECT_TRUE(w->caption().endsWith(c.tail)) << w->caption().toStdString();
        EXPECT_TRUE(w->lcwhere.isEmpty());
        w->Release();
        QApplication::processEvents();
    }
    // On a mother table: its own rows and every field it has; the slots stay.
    tables::FieldList f = {{"num", 'N', 10}, {"amount", 'N', 12, 2}, {"extra", 'C', 4}};
    auto& m = tables::session(1).create_table(path("moth"), f, {.alias = "moth", .area = 0});
    // Rows 10, 20 and 30 with amounts 100, 200 and 300. The comparison with 150 must give 20 and
    // 30, nums that the grid's own table does not have.
    for (int i = 1; i <= 3; ++i)
        m.append({Value::number(i * 10, 10, 0), Value::number(i * 100, 12, 2), Value::text("x")});
    const Value slot1 = top->parentable(1);
    browse::frmTest2* w = query::selectquery31(*g, amount, Value::number(150, 12, 2), ">", QStringLiteral("moth"));
    ASSERT_TRUE(w);
    EXPECT_EQ(nums(w), "20,30");
    // The field "extra" exists in the mother table alone, so finding it proves that the result
    // takes its structure from there and not from the grid.
    EXPECT_GE(tables::session(1).get(w->cselect).field_index(QStringLiteral("extra")), 0);
    EXPECT_TRUE(top->parentable(1).same_as(slot1));
    // A table that is not open: nothing opens.
    EXPECT_EQ(query::selectquery31(*g, amount, Value::number(1, 12, 2), ">", QStringLiteral("nosuch")), nullptr);
    // The host's own restriction applies when set.
    w->lcwhere = QStringLiteral("num > 20");
    // Here the host is the result window itself, with num > 20 as its lcwhere. Amount over 150
    // gives 20 and 30 again, and the restriction leaves 30. The grid's Total_Filtr above had no
    // such effect.
    browse::frmTest2* w2 =
        query::selectquery31(*w->grdlistdocum(), field_column(w->grdlistdocum(), QStringLiteral("amount")),
                             Value::number(150, 12, 2), ">", QStringLiteral("moth"));
    ASSERT_TRUE(w2);
    EXPECT_EQ(nums(w2), "30");
}

// The titles of the progress windows open now.
QStringList open_progress_windows() {
    // Searches the widgets of the whole application, since the progress window is not handed to
    // the caller. The object name must match this exact spelling, and hidden forms are passed over
    // because a closed window may still exist for a while.
    QStringList out;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* f = qobject_cast<ui::Form*>(w); f && f->objectName() == QStringLiteral("progess2") && f->isVisible())
            out << f->caption();
    return out;
}

// Notes the progress windows open whenever the status line shows a percentage.
class ProgressWindowsSeen : public ui::ScriptedPrompts {
public:
    // Keeps a reference to the caller's list. The list must outlive this object, or at least the
    // last status call made on it.
    explicit ProgressWindowsSeen(QStringList& seen) : seen_(seen) {}
    // The base class handles the text first, so the messages are still recorded. A title enters
    // the list once, however many percentages are shown while its window is open.
    void status(const QString& text) override {
        ui::ScriptedPrompts::status(text);
        if (text.contains(QStringLiteral(" работа с файлом ")))
            for (const QString& t : open_progress_windows())
                if (!seen_.contains(t)) seen_ << t;
    }

private:
    QStringList& seen_;
};

TEST_F(SelectionTest, AFractionSelectionShowsItsProgressWindowWhileTheQueryRuns) {
    std::vector<std::tuple<int, QString, double, QDate>> data;
    // Every fourth row gets an added 0.5, so 750 of the 3000 have a fractional part. The large
    // table makes the query report its progress while it runs.
    for (int i = 1; i <= 3000; ++i) data.emplace_back(i, QStringLiteral("имя"), i % 4 ? i : i + 0.5, d1);
    rows(QStringLiteral("src"), data);
    grid::smart_grid* g = top_on(QStringLiteral("src"))->grdlistdocum();
    QStringList seen;
    ui::set_prompts(std::make_shared<ProgressWindowsSeen>(seen));
    browse::frmTest2* w =
        query::selectquery8(*g, field_column(g, QStringLiteral("amount")), Value::number(3, 12, 2), 1);
    // The fixture's prompts come back before the assertion. A failing ASSERT leaves the test at
    // once, and the object that refers to the local list would then stay installed.
    ui::set_prompts(prompts);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->grdlistdocum()->cursor()->reccount(), 750);
    // Exactly one title: the comparison would fail for a second window as well as for none.
    EXPECT_EQ(seen, QStringList{"SQL(поле AMOUNT выборка INT (целочисленное значение) <> 0 с таблицы SRC"});
    EXPECT_TRUE(open_progress_windows().isEmpty());  // gone once the query has run
}

TEST_F(SelectionTest, FractionsAndFragments) {
    rows(QStringLiteral("src"),
         {{1, "A-B-C", 2.5, d1}, {2, "A-B", -2.5, d1}, {3, "abc", 3, d1}, {4, "-x", -3, d1}, {5, "", 0, d1}});
    auto* top = top_on(QStringLiteral("src"));
    grid::smart_grid* g = top->grdlistdocum();
    grid::SColumn* amount = field_column(g, QStringLiteral("amount"));
    grid::SColumn* name = field_column(g, QStringLiteral("name"));
    // Mode 1 takes the rows with a fractional part, 2.5 and -2.5; mode 2 takes the whole numbers,
    // with 0 and the negative -3 among them. The value 3 passed along does not limit the rows, but
    // a null in its place makes the function return null.
    browse::frmTest2* w = query::selectquery8(*g, amount, Value::number(3, 12, 2), 1);
    ASSERT_TRUE(w);
    EXPECT_EQ(nums(w), "1,2");
    EXPECT_TRUE(w->caption().endsWith(QStringLiteral("SRC.AMOUNT выборка INT (целочисленное значение) <> 0")));
    w = query::selectquery8(*g, amount, Value::number(3, 12, 2), 2);
    ASSERT_TRUE(w);
    EXPECT_EQ(nums(w), "3,4,5");
    EXPECT_EQ(query::selectquery8(*g, amount, Value(), 1), nullptr);

    // The cut of each mode; the grid's table keeps its values.
    const std::vector<std::pair<int, std::string>> cuts = {
        {1, "B-C,B,,x,"}, {2, "B,,,,"}, {3, "C,B,,x,"}, {4, "A,A,,,"}};
    // The blanks around the fragment are ignored, so " - " cuts at "-". For "A-B-C", mode 1 gives
    // what follows the first fragment, B-C; mode 2 what lies between the first two, B; mode 3 what
    // follows the last, C; mode 4 what comes before the first, A. A text without the fragment
    // becomes empty. "A-B" has no second fragment, so mode 2 empties it too.
    for (const auto& [mode, expect] : cuts) {
        SCOPED_TRACE(mode);
        w = query::selectquery7(*g, name, QStringLiteral(" - "), mode);
        ASSERT_TRUE(w);
        tables::Cursor& c = tables::session(1).get(w->cselect);
        QStringList got;
        for (c.go_top(); !c.eof(); c.skip(1)) got << core::alltrim(c.value(QStringLiteral("name")).as_string());
        EXPECT_EQ(got.join(u',').toStdString(), expect);
    }
    // w is still the window of the last pass, mode 4, hence the wording for the part before the
    // fragment.
    EXPECT_TRUE(w->caption().endsWith(QStringLiteral(" SQL( перед фрагментом NAME=STREXTRACT(NAME,'','-')")));
    tables::Cursor& s = tables::session(1).get(QStringLiteral("src"));
    s.go_top();
    EXPECT_EQ(core::alltrim(s.value(QStringLiteral("name")).as_string()), "A-B-C");
    EXPECT_EQ(query::fragment_cut(QStringLiteral("A-B-C"), QStringLiteral("b"), 1), "") << "letter case counts";
}

// A null value has no fractional part to test: neither fraction selection
// takes it, whatever the numeric type.
TEST_F(SelectionTest, FractionSelectionsLeaveNullValuesOut) {
    // The trailing true lets a field hold nulls; num goes without it. Four numeric types are
    // covered, so that no type can treat a null as 0.
    tables::FieldList f = {{"num", 'N', 10},
                           {"n", 'N', 12, 2, true},
                           {"b", 'B', 8, 2, true},
                           {"fl", 'F', 12, 2, true},
                           {"i", 'I', 4, 0, true}};
    auto& c = tables::session(1).create_table(path("nul"), f, {.alias = "nul", .area = 0});
    c.append({Value::number(1, 10, 0), Value::number(2.5, 12, 2), Value::number(2.5), Value::number(2.5),
              Value::integer(2)});
    c.append({Value::number(2, 10, 0), Value::number(3, 12, 2), Value::number(3), Value::number(3), Value::integer(3)});
    c.append({Value::number(3, 10, 0), Value(), Value(), Value(), Value()});
    c.go_top();
    grid::smart_grid* g = top_on(QStringLiteral("nul"))->grdlistdocum();
    struct Case {
        const char* field;
        int mode;
        std::string nums;
    };
    // Row 3 is null in each tested field and appears in no expected list. Read as 0, it would turn
    // up under mode 2 as a whole number. The integer field has no fractions, so mode 1 finds
    // nothing there and mode 2 finds rows 1 and 2.
    const std::vector<Case> cases = {{"n", 1, "1"},  {"n", 2, "2"},  {"b", 1, "1"}, {"b", 2, "2"},
                                     {"fl", 1, "1"}, {"fl", 2, "2"}, {"i", 1, ""},  {"i", 2, "1,2"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.field) + " mode " + std::to_string(k.mode));
        browse::frmTest2* w =
            query::selectquery8(*g, field_column(g, QLatin1String(k.field)), Value::number(3, 12, 2), k.mode);
        ASSERT_TRUE(w);
        EXPECT_EQ(nums(w), k.nums);
        w->Release();
        QApplication::processEvents();
    }
}

TEST_F(SelectionTest, CutAtTheCursorOnTheGridsOrTheMotherTable) {
    rows(QStringLiteral("src"), {{1, "ABCDEFG", 1, d1}, {2, "xy", 2, d1}, {3, "  12345", 3, d1}});
    auto* top = top_on(QStringLiteral("src"));
    grid::smart_grid* g = top->grdlistdocum();
    grid::SColumn* name = field_column(g, QStringLiteral("name"));
    // Reads the name field and trims it, so leading blanks that were kept by a cut do not show in
    // the expected text.
    auto cut_values = [](browse::frmTest2* w) {
        tables::Cursor& c = tables::session(1).get(w->cselect);
        QStringList got;
        for (c.go_top(); !c.eof(); c.skip(1)) got << c.value(QStringLiteral("name")).as_string().trimmed();
        return got.join(u',').toStdString();
    };
    // Mode 1 keeps what stands right of position 3. ABCDEFG gives DEFG, "xy" is too short and
    // gives an empty text, and in "  12345" the two leading blanks count as characters, which
    // leaves 2345.
    browse::frmTest2* w = query::selectquery43(*g, name, 3, 1);
    ASSERT_TRUE(w);
    EXPECT_EQ(cut_values(w), "DEFG,,2345");
    EXPECT_TRUE(
        w->caption().endsWith(QStringLiteral(" SQL(c таблицы SRC выборка по значению позиции курсора 3 вправо) ")));
    EXPECT_FALSE(w->caption().startsWith(QStringLiteral("курсор ")));
    // Mode 2 keeps the first three characters. For row 3 these are two blanks and a 1, which the
    // trimming above shows as "1".
    w = query::selectquery43(*g, name, 3, 2);
    ASSERT_TRUE(w);
    EXPECT_EQ(cut_values(w), "ABC,xy,1") << "p characters, as the row's description says";
    // On the mother table, under the grid's filter; a number column is copied uncut.
    tables::FieldList f = {
        {"num", 'N', 10}, {"name", 'C', 20}, {"amount", 'N', 12, 2}, {"day", 'D', 8}, {"more", 'C', 3}};
    auto& m = tables::session(1).create_table(path("moth"), f, {.alias = "moth", .area = 0});
    m.append(
        {Value::number(7, 10, 0), Value::text("QWERTY"), Value::number(5, 12, 2), Value::date(d1), Value::text("m")});
    m.append({Value::number(8, 10, 0), Value::text("ZX"), Value::number(6, 12, 2), Value::date(d1), Value::text("n")});
    // Unlike the comparisons with a mother table, this cut obeys the grid's filter: num > 7 is
    // tested on the mother table's rows and leaves 8 alone. "ZX" cut after one character gives X.
    g->Total_Filtr = QStringLiteral("num > 7");
    w = query::selectquery41(*g, name, 1, 1, QStringLiteral("moth"));
    ASSERT_TRUE(w);
    EXPECT_EQ(cut_values(w), "X");
    tables::Cursor& mr = tables::session(1).get(w->cselect);
    mr.go_top();
    EXPECT_EQ(mr.value(QStringLiteral("more")).as_string().trimmed(), "n") << "every field of the source row is kept";
    // The chosen column is now a number, so nothing is cut and the name of the same row comes
    // through whole as ZX.
    w = query::selectquery41(*g, field_column(g, QStringLiteral("amount")), 1, 1, QStringLiteral("moth"));
    ASSERT_TRUE(w);
    EXPECT_EQ(cut_values(w), "ZX");
    EXPECT_EQ(query::selectquery41(*g, name, 1, 1, QStringLiteral("nosuch")), nullptr);
}

TEST_F(SelectionTest, LookupsInTheMotherTable) {
    rows(QStringLiteral("src"), {{1, "Альфа", 100, d1}});
    auto* top = top_on(QStringLiteral("src"));
    grid::smart_grid* g = top->grdlistdocum();
    tables::FieldList f = {{"num", 'N', 10}, {"name", 'C', 20}, {"amount", 'N', 12, 2}, {"more", 'C', 3}};
    auto& m = tables::session(1).create_table(path("moth"), f, {.alias = "moth", .area = 0});
    const std::vector<std::pair<const char*, double>> data = {
        {"альфа банк", 1}, {"бета", 10}, {"", 21}, {"гамма", 100}, {"альфа", 200}};
    int n = 0;
    for (const auto& [nm, a] : data)
        m.append(
            {Value::number(++n, 10, 0), Value::text(QString::fromUtf8(nm)), Value::number(a, 12, 2), Value::text("z")});
    grid::SColumn* name = field_column(g, QStringLiteral("name"));
    grid::SColumn* amount = field_column(g, QStringLiteral("amount"));
    // Set so that a wrong use of the filter would show. The lookup of "альфа" must also give row
    // 5, which num = 1 would shut out.
    g->Total_Filtr = QStringLiteral("num = 1");  // takes no part
    // The level is fixed by hand so that the check after the call can tell that selectquery40
    // leaves it alone.
    g->nSchet = 1;
    browse::frmTest2* w = query::selectquery40(*g, name, QStringLiteral("альфа"), QStringLiteral("moth"));
    ASSERT_TRUE(w);
    EXPECT_EQ(nums(w), "1,5");
    EXPECT_EQ(g->nSchet, 1) << "the grid's own level";
    EXPECT_TRUE(w->caption().endsWith(QStringLiteral(" SQL(MOTH.NAME like '%АЛЬФА%')")));
    // The splitting works for numbers too: with No, "100 200" becomes two values and finds rows 4
    // and 5.
    prompts->expect(QStringLiteral("Выборка фрагмента"), ui::Answer::No);
    w = query::selectquery40(*g, amount, QStringLiteral("100 200"), QStringLiteral("moth"));
    ASSERT_TRUE(w);
    EXPECT_EQ(nums(w), "4,5");
    // A mother table that is not open gives a null result and a wait message instead of a window.
    EXPECT_EQ(query::selectquery40(*g, name, QStringLiteral("x"), QStringLiteral("nosuch")), nullptr);
    EXPECT_EQ(prompts->current_wait(), "работа выборки не возможна, попробуйте другой режим");
    // The whole text inside the number written as text.
    w = query::selectquery42(*g, amount, QStringLiteral("1"), QStringLiteral("moth"));
    // The digit is searched in the written number: 1, 10, 21 and 100 contain a 1, and 200 does
    // not. An empty text on the name column, by contrast, means the blank rows, which gives row 3.
    ASSERT_TRUE(w);
    EXPECT_EQ(nums(w), "1,2,3,4");
    w = query::selectquery42(*g, name, QString(), QStringLiteral("moth"));
    ASSERT_TRUE(w);
    EXPECT_EQ(nums(w), "3");
}

TEST_F(SelectionTest, MarksAndValuesLookedUpInThePreviousLevel) {
    rows(QStringLiteral("src"), {{1, "а", 10, d1}, {2, "б", 20, d1}, {3, "", 30, d1}, {4, "а", 40, d2}});
    auto* top = top_on(QStringLiteral("src"));
    // Level 3 looks at the table of level 2.
    browse::frmTest2* l3 = query::selectquery3(
        *top->grdlistdocum(), field_column(top->grdlistdocum(), QStringLiteral("day")), Value::date(d1));
    ASSERT_TRUE(l3);
    grid::smart_grid* g = l3->grdlistdocum();
    // The lookups below depend on both facts: the grid stands at level 3, and slot 2 of its window
    // names src, the table of the level before. The window itself shows rows 1, 2 and 3, since row
    // 4 has another date.
    ASSERT_EQ(g->nSchet, 3);
    ASSERT_EQ(l3->parentable(2).as_string().toLower(), "src");
    grid::SColumn* name = field_column(g, QStringLiteral("name"));
    browse::frmTest2* w = query::selectquery44(*g, name, Value::text("а"));
    ASSERT_TRUE(w);
    EXPECT_EQ(nums(w), "1,4") << "the previous level's rows, outside this window's rows too";
    EXPECT_TRUE(w->caption().endsWith(QStringLiteral(".NAME like '%А%')")));
    EXPECT_EQ(query::selectquery44(*g, name, Value::currency(1)), nullptr);
    // Marks on num 1, 3 and a vanished 9: the value of each marked record looked up.
    auto& marks = tables::session(1).create_cursor(g->cr_SelectedRecords, {{"recno", 'N', 10}, {"num", 'N', 10}});
    // Marks carry a num, and the value to look up is read from the record with that num. Num 1
    // leads to "а" and so to rows 1 and 4, num 3 leads to the blank name, and num 9 is counted as
    // not found. Were the blank value a contains test, row 2 would come too.
    for (int n : {1, 3, 9}) marks.append({Value::number(0, 10, 0), Value::number(n, 10, 0)});
    // With 2 and an empty name the table of the previous level is searched. With 1 the table is
    // named by the caller, and the last call below reaches the same rows that way.
    w = query::selectquery22(*g, name, QStringLiteral("NAME"), 2, QString());
    ASSERT_TRUE(w);
    EXPECT_EQ(nums(w), "1,3,4") << "a blank marked value matches the blank fields only";
    bool told = false;
    for (const auto& r : prompts->records()) told |= r.text == "отмеченных записей не найдено: 1";
    EXPECT_TRUE(told);
    EXPECT_TRUE(w->caption().startsWith(
        QStringLiteral("SQL(выделенных записей по полю NAME с материнской таблицы без учета фильтра ")));
    EXPECT_EQ(core::vars().text(QStringLiteral("a6")).toLower(), "src") << "a6 names the looked-up table";
    // Guards the check before it: the grid's own table is not src, so a6 cannot have been right by
    // chance.
    EXPECT_NE(g->RecordSource().toLower(), "src");
    w = query::selectquery22(*g, name, QStringLiteral("NAME"), 1, QStringLiteral("src"));
    ASSERT_TRUE(w);
    EXPECT_EQ(nums(w), "1,3,4");
}

// A marked record's logical value is looked up as that value: true marks find
// the true rows, false marks the false ones.
TEST_F(SelectionTest, MarkedLogicalValuesFindTheirOwnValue) {
    tables::FieldList f = {{"num", 'N', 10}, {"flag", 'L', 1}};
    auto& c = tables::session(1).create_table(path("flags"), f, {.alias = "flags", .area = 0});
    // Odd nums are true and even ones false, which makes the two expected lists complements of
    // each other.
    for (int n = 1; n <= 4; ++n) c.append({Value::number(n, 10, 0), Value::logical(n % 2 == 1)});
    c.go_top();
    auto* top = top_on(QStringLiteral("flags"));
    grid::smart_grid* g = top->grdlistdocum();
    grid::SColumn* flag = field_column(g, QStringLiteral("flag"));
    const std::vector<std::pair<int, std::string>> cases = {{1, "1,3"}, {2, "2,4"}};
    for (const auto& [marked, expect] : cases) {
        SCOPED_TRACE(marked);
        tables::Session& s = tables::session(1);
        // The marks table keeps its name from one pass to the next, so the old one is closed
        // before it is created again. In the first pass there is none yet.
        if (s.used(g->cr_SelectedRecords)) s.close(g->cr_SelectedRecords);
        auto& marks = s.create_cursor(g->cr_SelectedRecords, {{"recno", 'N', 10}, {"num", 'N', 10}});
        marks.append({Value::number(marked, 10, 0), Value::number(marked, 10, 0)});
        browse::frmTest2* w = query::selectquery22(*g, flag, QStringLiteral("FLAG"), 1, QStringLiteral("flags"));
        ASSERT_TRUE(w);
        EXPECT_EQ(nums(w), expect);
        w->Release();
        QApplication::processEvents();
    }
}

// Presses Esc as soon as the status line shows a selection's progress.
class EscOnProgress : public ui::ScriptedPrompts {
public:
    // The text is recorded before the cancel is requested. A later check looks for the percentage
    // among these records, so the order matters.
    void status(const QString& text) override {
        ui::ScriptedPrompts::status(text);
        if (text.contains(QStringLiteral(" работа с файлом "))) core::request_cancel();
    }
};

// The selections read the rows by the engine's own scan; through SQLite they
// reach the same rows and fields: Cyrillic case folding, empty dates,
// deleted rows, the grid's filter, outer filter and relation.
TEST_F(SelectionTest, TheEnginesScanAndSqliteSelectTheSameRows) {
    auto& src = rows(QStringLiteral("src"), {{1, "Иванов", 12.50, d1},
                                             {2, "иванова", 13.00, d2},
                                             {3, "", 12.49, QDate()},
                                             {4, "ИВАНОВА Ё", 12.50, QDate()},
                                             {5, "Сидоров", 12.0, d2},
                                             {6, "Иванов", 0, d1},
                                             {7, "ёлкин", 7, d2}});
    // Record 6 is another "Иванов" dated d1. Left undeleted it would join the results for "ван"
    // and "иванов", so its absence there shows that both ways skip deleted rows.
    src.go(6);
    src.delete_record();
    src.go_top();
    auto* top = top_on(QStringLiteral("src"));
    ASSERT_TRUE(top);
    grid::smart_grid* g = top->grdlistdocum();
    auto col = [&](const char* n) { return field_column(g, QLatin1String(n)); };
    auto shape = [](browse::frmTest2* w) {
        return test_support::field_shape(tables::session(w->PageN()).get(w->cselect)).toStdString();
    };
    // filter and outer are the grid's two restrictions for the case. A case without them has to
    // give two empty strings, because nums comes after them.
    struct Case {
        const char* what;
        std::function<browse::frmTest2*()> select;
        const char* filter = "";
        const char* outer = "";
        std::string nums;
    };
    // In "text under filters", "ов" is found in 1, 2 and 5, amount > 12.1 drops 5 with its 12.0,
    // and the date bound drops 1, which leaves 2. Word by word, "ивано" gives 1, 2 and 4, "ё"
    // gives 4 and 7, and "ов" gives 1, 2, 4 and 5. Rows found by several words come once.
    const std::vector<Case> cases = {
        {"contains", [&] { return query::selectquery3(*g, col("name"), Value::text("ван")); }, "", "", "1,2"},
        {"folded", [&] { return query::selectquery6(*g, col("name"), Value::text("иванов"), 1); }, "", "", "1,2,4"},
        {"folded ё", [&] { return query::selectquery6(*g, col("name"), Value::text("Ё"), 1); }, "", "", "4,7"},
        {"differing start", [&] { return query::selectquery6(*g, col("name"), Value::text("ИВАН"), 2); }, "", "",
         "3,5,7"},
        {"blank", [&] { return query::selectquery3(*g, col("name"), Value::text("")); }, "", "", "3"},
        {"date", [&] { return query::selectquery3(*g, col("day"), Value::date(d1), "<>"); }, "", "", "2,3,4,5,7"},
        {"number under filters", [&] { return query::selectquery3(*g, col("amount"), Value::number(12.5, 12, 2)); },
         "UPPER(name) = 'ИВАНОВ'", "!EMPTY(day) OR num > 3", "1"},
        {"text under filters", [&] { return query::selectquery3(*g, col("name"), Value::text("ов")); }, "amount > 12.1",
         "EMPTY(day) OR day > {^2024.1.20}", "2"},
        // Word by word: one SELECT a word joined by UNION, words that overlap.
        {"word by word",
         [&] {
             prompts->expect(QStringLiteral("Выборка фрагмента"), ui::Answer::No);
             return query::selectquery5(*g, col("name"), QStringLiteral("ивано ё ов"));
         },
         "", "", "1,2,4,5,7"},
        {"word by word under filters",
         [&] {
             prompts->expect(QStringLiteral("Выборка фрагмента"), ui::Answer::No);
             return query::selectquery5(*g, col("name"), QStringLiteral("иванов сидоров"));
         },
         "amount > 12.1", "EMPTY(day) OR num < 5", "1,2,4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g->Total_Filtr = QString::fromUtf8(c.filter);
        g->Outer_Filter = QString::fromUtf8(c.outer);
        std::string by[2], fields[2];
        // Pass 0 runs the selection through SQLite and pass 1 by the engine's own scan. Each pass
        // calls the case again, so a case with a question queues a fresh answer for each pass.
        // Rows and field layout are kept by pass and compared afterwards.
        for (int native = 0; native < 2; ++native) {
            tables::sql::set_native_scans(native == 1);
            browse::frmTest2* w = c.select();
            ASSERT_TRUE(w);
            by[native] = nums(w);
            fields[native] = shape(w);
            w->Release();
            QApplication::processEvents();
        }
        // The switch holds beyond this test, so it is set back to the engine's scan once both
        // passes are done.
        tables::sql::set_native_scans(true);
        EXPECT_EQ(by[1], by[0]);
        EXPECT_EQ(fields[1], fields[0]);
        EXPECT_EQ(by[0], c.nums) << "the rows both select";
    }
    // Under a relation from a parent table: the rows of the parent's current key.
    g->Total_Filtr.clear();
    g->Outer_Filter.clear();
    src.index_on(QStringLiteral("name"), QStringLiteral("name"));
    // The relation seeks the parent's value in the current order of src, so the index on name has
    // to be active before the relation is set. The parent's row "иванова" leads to row 2.
    src.set_order(QStringLiteral("name"));
    auto& parent = tables::session(1).create_cursor(QStringLiteral("par"), {{"who", 'C', 20}});
    parent.append({Value::text(QString::fromUtf8("иванова"))});
    parent.go_top();
    parent.set_relation(QStringLiteral("who"), QStringLiteral("src"));
    // Without a relation filter on the grid the two passes below would compare plain selections,
    // so its presence is a condition for going on.
    ASSERT_FALSE(g->getrelationfilter().isEmpty());
    std::string by[2];
    for (int native = 0; native < 2; ++native) {
        tables::sql::set_native_scans(native == 1);
        browse::frmTest2* w = query::selectquery3(*g, col("amount"), Value::number(13, 12, 2));
        ASSERT_TRUE(w);
        by[native] = nums(w);
        w->Release();
        QApplication::processEvents();
    }
    tables::sql::set_native_scans(true);
    EXPECT_EQ(by[0], "2");
    EXPECT_EQ(by[1], by[0]);
}

// A selection that Esc stops or that fails opens no window and leaves no
// result table; the status line showed the percentage before the stop.
TEST_F(SelectionTest, AStoppedOrFailedSelectionOpensNothingAndLeavesNoTable) {
    std::vector<std::tuple<int, QString, double, QDate>> data;
    // Amounts run from 0 to 9 and the names from "имя 0" to "имя 6", so the searched amount 3 and
    // the names "имя 3" and "имя 4" all have many matches, and rows are being written when the
    // stop arrives.
    for (int i = 1; i <= 3000; ++i) data.emplace_back(i, QStringLiteral("имя %1").arg(i % 7), i % 10, d1);
    rows(QStringLiteral("src"), data);
    auto* top = top_on(QStringLiteral("src"));
    grid::smart_grid* g = top->grdlistdocum();
    tables::Session& s = tables::session(1);
    auto esc = std::make_shared<EscOnProgress>();
    ui::set_prompts(esc);
    // Works together with the prompt object above: that one requests the cancel at the first
    // progress text, and this handler answers true to it.
    core::set_cancel_handler([] { return true; });
    const int before = int(tb->entries().size());
    // By the engine's own scan, a number and a text: the stop comes while
    // the rows go into the result table, and that table goes too.
    EXPECT_EQ(query::selectquery3(*g, field_column(g, QStringLiteral("amount")), Value::number(3, 12, 2)), nullptr);
    // The property names the result table even though the selection returned null. It is saved
    // here because the next call puts another name there.
    const QString stopped = g->property("ctable2").toString();
    EXPECT_EQ(query::selectquery3(*g, field_column(g, QStringLiteral("name")), Value::text(QStringLiteral("имя 3"))),
              nullptr);
    const QString stopped_text = g->property("ctable2").toString();
    // Word by word, a UNION the scan answers.
    esc->expect(QStringLiteral("Выборка фрагмента"), ui::Answer::No);
    EXPECT_EQ(query::selectquery5(*g, field_column(g, QStringLiteral("name")), QStringLiteral("имя 3 имя 4")), nullptr);
    const QString stopped_words = g->property("ctable2").toString();
    // Handler, pending request and prompts are all put back before anything else runs. A request
    // left standing could stop the selection further down, which has to fail for another reason.
    core::set_cancel_handler({});
    core::clear_cancel();
    ui::set_prompts(prompts);
    EXPECT_EQ(int(tb->entries().size()), before);
    // Each stop had a result table of its own, and each is gone.
    EXPECT_FALSE(stopped.isEmpty());
    // Different names show that each stop concerned a table of its own, so the checks that the
    // tables are closed cannot pass by looking at one table three times.
    EXPECT_NE(stopped_text, stopped);
    EXPECT_NE(stopped_words, stopped_text);
    EXPECT_FALSE(stopped_words.isEmpty());
    EXPECT_FALSE(s.used(stopped));
    EXPECT_FALSE(s.used(stopped_text));
    EXPECT_FALSE(s.used(stopped_words));
    bool percent = false;
    for (const auto& r : esc->records())
        percent |= r.text.contains(QStringLiteral("% работа с файлом SRC"), Qt::CaseInsensitive);
    EXPECT_TRUE(percent);
    // A restriction that fails while the rows are read: reported, nothing opened.
    tables::register_function(
        "boom", [](const std::vector<core::Value>&) -> core::Value { throw core::Error(1098, QStringLiteral("бум")); },
        {.deterministic = false, .result_type = 'L'});
    // The function is known, so the restriction can be accepted. It throws when it is evaluated
    // for a row, which puts the failure in the middle of the reading and not before it.
    g->Total_Filtr = QStringLiteral("boom()");
    EXPECT_EQ(query::selectquery3(*g, field_column(g, QStringLiteral("amount")), Value::number(3, 12, 2)), nullptr);
    // Taken out of the shared list of functions right after its one use, and the filter that calls
    // it is cleared next, so nothing later can evaluate it.
    tables::unregister_function("boom");
    g->Total_Filtr.clear();
    EXPECT_EQ(int(tb->entries().size()), before);
    EXPECT_FALSE(s.used(g->property("ctable2").toString()));
    EXPECT_FALSE(boxes_titled(QStringLiteral("Ошибка")).empty());
    // Checked before it is used: with no table selected, the alias check below would go through a
    // null pointer.
    ASSERT_TRUE(s.selected());
    EXPECT_EQ(s.selected()->alias().toLower(), "src") << "the shown table is selected again";
}

}  // namespace
