// The grouping selection: the fixed modes on the clicked column, grouping
// with sums, a field choice with an order, hidden columns and the settings.

#include "browse/browse_fixture.h"
#include "query/column_chooser.h"
#include "query/query_forms.h"
#include "query/selection.h"

#include <QListWidget>
#include "suite/taskbar.h"

namespace {

// Selects exactly the named columns in the chooser's column list.
void select_in_list(query::csetsqlvisibility* ch, const QStringList& names) {
    // Old selections go first; otherwise earlier picks would be added to the new ones.
    ch->Listout->clearSelection();
    for (int i = 0; i < ch->Listout->count(); ++i)
        if (names.contains(ch->Listout->item(i)->text(), Qt::CaseInsensitive)) ch->Listout->item(i)->setSelected(true);
}

using browse_test::BrowseTest;
using core::Value;

// Works on a table src of four rows shown in a brow11 window. Three rows carry the name б (num 1,
// 3, 4) and one carries а (num 2), and the dates split the б rows into two groups, so the sums
// expected below can be worked out by hand. tb, top and g point at the objects SetUp makes.
class GroupingTest : public BrowseTest {
protected:
    void SetUp() override {
        BrowseTest::SetUp();
        tb = new suite::Taskbar(owner);
        core::vars().declare_public(QStringLiteral("taskbar"), Value::object(tb));
        // sum and amount are N, cursum is I, and txt holds text, part of it readable as numbers:
        // 1.5, 2,25, 3 and x.
        tables::FieldList f = {{"num", 'N', 10},   {"name", 'C', 10}, {"sum", 'N', 12, 2}, {"amount", 'N', 12, 2},
                               {"cursum", 'I', 4}, {"date", 'D', 8},  {"txt", 'C', 8}};
        auto& c = tables::session(1).create_table(path("src"), f, {.alias = "src", .area = 0});
        struct R {
            int num;
            const char* name;
            double sum, amount;
            int cursum;
            QDate date;
            const char* txt;
        };
        for (const R& r :
             {R{1, "б", 1.5, 10, 1, QDate(2024, 1, 1), "1.5"}, R{2, "а", 2, 20, 2, QDate(2024, 1, 1), "2,25"},
              R{3, "б", 3, 30, 3, QDate(2024, 2, 1), "3"}, R{4, "б", 4.25, 40, 4, QDate(2024, 1, 1), "x"}})
            c.append({Value::number(r.num, 10, 0), Value::text(QString::fromUtf8(r.name)), Value::number(r.sum, 12, 2),
                      Value::number(r.amount, 12, 2), Value::integer(r.cursum), Value::date(r.date),
                      Value::text(QLatin1String(r.txt))});
        c.go_top();
        // a5 and the selected work area both name src before brow11 opens;
        // EveryNumericTypeIsSummed repeats this pair of steps to switch to its own table.
        core::vars().set(QStringLiteral("a5"), Value::text(QStringLiteral("src")));
        tables::session(1).select(QStringLiteral("src"));
        top = open<browse::brow11>(QStringLiteral("brow11"));
        // A fatal failure here keeps the test body from running, so the tests can use g without a
        // check.
        ASSERT_TRUE(top);
        g = top->grdlistdocum();
    }
    // Loops instead of releasing once: it ends when no variable of that name is left, and the base
    // class tears down after that.
    void TearDown() override {
        while (core::vars().exists(QStringLiteral("taskbar"))) core::vars().release(QStringLiteral("taskbar"));
        BrowseTest::TearDown();
    }
    grid::SColumn* col(const QString& field) {
        // Compares the original caption, not the header on show, so amount is still found after a
        // test sets its header to Сумма. Gives null when no column fits.
        for (grid::SColumn* c : g->columns())
            if (c->Caption_Original().compare(field, Qt::CaseInsensitive) == 0) return c;
        return nullptr;
    }
    // The result's rows as "field=value;…" lines in its order.
    static std::string dump(browse::frmTest2* w) {
        tables::Cursor* c = tables::session(1).cursor(w->cselect);
        if (!c) return "<no table>";
        QStringList lines;
        // Walks in the order in force and leaves the cursor past the last row, so a later read has
        // to go_top first.
        for (c->go_top(); !c->eof(); c->skip(1)) {
            QStringList f;
            for (int i = 0; i < c->field_count(); ++i)
                f << c->field_name(i).toLower() + u'=' + core::transform(c->value(i)).trimmed();
            lines << f.join(u';');
        }
        return lines.join(u'|').toStdString();
    }
    suite::Taskbar* tb = nullptr;
    browse::frmTest2* top = nullptr;
    grid::smart_grid* g = nullptr;
};

TEST_F(GroupingTest, FixedModesGroupByTheClickedColumn) {
    query::grouping m1;
    m1.mode = 1;
    // Mode 1 makes one row per name. For б: sum 1.5 + 3 + 4.25 = 8.75, amount 10 + 30 + 40 = 80,
    // cursum 1 + 3 + 4 = 8, and dups 3 counts the rows. num is that of the group's first source
    // row, so б (1) stands ahead of а (2).
    browse::frmTest2* w = query::selectquery4(*g, col("name"), Value::text("б"), m1);
    ASSERT_TRUE(w);
    EXPECT_EQ(dump(w),
              "num=1;name=б;dups=3;sum=8.75;amount=80.00;cursum=8|num=2;name=а;dups=1;sum=2.00;amount=20.00;cursum=2");
    EXPECT_TRUE(w->ll) << "a grouped result offers no write-back";
    EXPECT_TRUE(tb->contains(w->name()));
    EXPECT_FALSE(top->parentable(2).is_text()) << "the host's slots are as before";
    query::grouping m2;
    // Mode 2 counts the rows of a name without summing anything.
    m2.mode = 2;
    w = query::selectquery4(*g, col("name"), Value::text("б"), m2);
    ASSERT_TRUE(w);
    EXPECT_EQ(dump(w), "num=1;name=б;dups=3|num=2;name=а;dups=1");
    query::grouping m3;
    // Mode 3 groups by name and date. Rows 1 and 4 share 01.01.2024 and give 1.5 + 4.25 = 5.75, 50
    // and 5; row 3 has a later date and stays alone.
    m3.mode = 3;
    w = query::selectquery4(*g, col("name"), Value::text("б"), m3);
    ASSERT_TRUE(w);
    EXPECT_EQ(dump(w),
              "num=1;name=б;dups=2;date=01.01.2024;sum=5.75;amount=50.00;cursum=5|num=2;name=а;dups=1;date=01.01.2024;"
              "sum=2.00;"
              "amount=20.00;cursum=2|num=3;name=б;dups=1;date=01.02.2024;sum=3.00;amount=30.00;cursum=3");
    // A logical or null value is refused.
    EXPECT_EQ(query::selectquery4(*g, col("name"), Value(), m1), nullptr);
    EXPECT_EQ(prompts->current_wait(), query::refused_ndtc);
}

// Sums of every numeric field type: float, double and currency add up as
// directly as N and I do.
TEST_F(GroupingTest, EveryNumericTypeIsSummed) {
    // The fields bear names known from src but have types F, B and Y for the sums. Rows 1 and 3
    // are б: sum 1.5 + 4.5 = 6, amount 10.25 + 30.75 = 41, cursum 100.5 + 301.5 = 402.
    tables::FieldList f = {
        {"num", 'N', 10}, {"name", 'C', 10}, {"sum", 'F', 12, 2}, {"amount", 'B', 8, 2}, {"cursum", 'Y', 8, 4}};
    auto& c = tables::session(1).create_table(path("kinds"), f, {.alias = "kinds", .area = 0});
    for (int n : {1, 2, 3})
        c.append({Value::number(n, 10, 0), Value::text(n == 2 ? "а" : "б"), Value::number(n * 1.5, 12, 2),
                  Value::number(n * 10.25, 8, 2), Value::currency(n * 100.5)});
    c.go_top();
    core::vars().set(QStringLiteral("a5"), Value::text(QStringLiteral("kinds")));
    tables::session(1).select(QStringLiteral("kinds"));
    auto* kinds = open<browse::brow11>(QStringLiteral("brow11"));
    ASSERT_TRUE(kinds);
    // g is moved to the new grid, since col() searches whatever g points at.
    g = kinds->grdlistdocum();
    query::grouping m1;
    m1.mode = 1;
    browse::frmTest2* w = query::selectquery4(*g, col("name"), Value::text("б"), m1);
    ASSERT_TRUE(w);
    tables::Cursor& r = tables::session(1).get(w->cselect);
    r.go_top();
    EXPECT_EQ(core::alltrim(r.value(QStringLiteral("name")).as_string()), "б");
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("sum")).as_double(), 6.0);
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("amount")).as_double(), 41.0);
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("cursum")).as_double(), 402.0);

    // The chooser's sums of the same fields read no number out of text.
    query::register_query_forms();
    auto* w3 = qobject_cast<query::sql3*>(query::open_query_dialog(QStringLiteral("asql3"), *g, col("name")));
    ASSERT_TRUE(w3);
    w3->press(1, 3);
    // The variable lc_SearchForm holds the chooser's window name after the press, and that is how
    // the window is found.
    auto* ch =
        qobject_cast<query::csetsqlvisibility*>(ui::forms().find(core::vars().text(QStringLiteral("lc_SearchForm"))));
    ASSERT_TRUE(ch);
    auto pick = [&](const QStringList& names) { select_in_list(ch, names); };
    pick({"name"});
    ch->add_to(ch->ListColumn);
    // add_to leaves the selection of the column list as it is, so the one pick of name fills both
    // lists.
    ch->add_to(ch->ListGroup);
    pick({"sum", "amount", "cursum"});
    ch->add_to(ch->Listin);
    ASSERT_TRUE(ch->cmd_save_click());
    // The result window is taken as the newest task bar entry, which works because the chooser
    // puts no entry there itself.
    w = qobject_cast<browse::frmTest2*>(ui::forms().find(tb->entries().back().name));
    ASSERT_TRUE(w);
    tables::Cursor& r4 = tables::session(1).get(w->cselect);
    r4.go_top();
    EXPECT_EQ(core::alltrim(r4.value(QStringLiteral("name")).as_string()), "б");
    EXPECT_DOUBLE_EQ(r4.value(QStringLiteral("sum")).as_double(), 6.0);
    EXPECT_DOUBLE_EQ(r4.value(QStringLiteral("amount")).as_double(), 41.0);
    EXPECT_DOUBLE_EQ(r4.value(QStringLiteral("cursum")).as_double(), 402.0);
    EXPECT_FALSE(g->property("cpoint").toBool());
}

TEST_F(GroupingTest, ChosenGroupsSumsAndOrderUnderTheFilter) {
    // Leaves rows 2, 3 and 4, so б has dups 2 and amount 30 + 40 = 70, and its num becomes 3; а
    // (2) now comes first.
    g->Total_Filtr = QStringLiteral("num > 1");
    // In mode 4 the caller names the sums, groups and columns; num and dups come without being
    // asked for, while cursum, not named, stays out.
    query::grouping m4{.mode = 4, .sums = "SUM(amount) AS amount", .group = "name", .columns = "name"};
    browse::frmTest2* w = query::selectquery4(*g, col("name"), Value(), m4);
    ASSERT_TRUE(w);
    EXPECT_EQ(dump(w), "num=2;dups=1;name=а;amount=20.00|num=3;dups=2;name=б;amount=70.00");
    EXPECT_EQ(w->lcwhere, "(num > 1)");
    EXPECT_TRUE(w->caption().endsWith(QStringLiteral(" SQL( group by name)num > 1")));
    g->Total_Filtr.clear();
    // Mode 5 keeps single rows and sorts them. With ascending off, name still rises and amount
    // falls: а 20 (num 2), then б 40, 30, 10 (num 4, 3, 1).
    query::grouping m5{.mode = 5,
                       .sums = {},
                       .group = "name,amount",
                       .columns = "name,amount",
                       .text_numbers = false,
                       .ascending = false};
    w = query::selectquery4(*g, col("name"), Value(), m5);
    ASSERT_TRUE(w);
    // the first order column ascends, the last descends; the result keeps the num order of its key
    tables::Cursor* c = tables::session(1).cursor(w->cselect);
    ASSERT_TRUE(c);
    // The empty name lifts the num order, so the loop meets the rows as they were stored, and
    // there the requested order shows.
    c->set_order(QString());
    QStringList order;
    for (c->go_top(); !c->eof(); c->skip(1)) order << core::transform(c->value(QStringLiteral("num"))).trimmed();
    EXPECT_EQ(order.join(u','), "2,4,3,1");
    // A hidden column is left out of the result, known by its field though its
    // header says otherwise; a column the table lacks is refused.
    col("amount")->SHeader1->set_Caption(QStringLiteral("Сумма"));
    // Once hidden, amount is dropped from the columns asked for below without an error, unlike
    // nosuch, which makes selectquery4 return null.
    col("amount")->set_Visible(false);
    w = query::selectquery4(*g, col("name"), Value(),
                            query::grouping{.mode = 4,
                                            .sums = {},
                                            .group = "name",
                                            .columns = "name,amount",
                                            .text_numbers = false,
                                            .ascending = true});
    ASSERT_TRUE(w);
    EXPECT_EQ(dump(w), "num=1;dups=3;name=б|num=2;dups=1;name=а");
    EXPECT_EQ(query::selectquery4(*g, col("name"), Value(),
                                  query::grouping{.mode = 4,
                                                  .sums = {},
                                                  .group = "name",
                                                  .columns = "name,nosuch",
                                                  .text_numbers = false,
                                                  .ascending = true}),
              nullptr);
    // More text behind a sum and its alias, here ; DROP, has the whole grouping refused with null.
    EXPECT_EQ(query::selectquery4(*g, col("name"), Value(),
                                  query::grouping{.mode = 4,
                                                  .sums = "SUM(amount) AS a; DROP",
                                                  .group = "name",
                                                  .columns = {},
                                                  .text_numbers = false,
                                                  .ascending = true}),
              nullptr);
}

TEST_F(GroupingTest, NumbersReadOutOfTextAndTheSettingsComeBack) {
    tables::Session& s = tables::session(1);
    // Read before the query so that the checks at the end can tell whether the number settings
    // were put back.
    const int decimals = s.settings().forms.decimals;
    const QChar point = s.settings().forms.point;
    // For б, VAL reads 1.5, 3 and, out of x, 0, which makes 4.5. For а, 2,25 gives 2, as reading
    // stops at the comma.
    query::grouping m{
        .mode = 4, .sums = "SUM(VAL(txt)) AS total", .group = "name", .columns = "name", .text_numbers = true};
    browse::frmTest2* w = query::selectquery4(*g, col("name"), Value(), m);
    ASSERT_TRUE(w);
    EXPECT_EQ(dump(w), "num=1;dups=3;name=б;total=4.500|num=2;dups=1;name=а;total=2.000");
    EXPECT_EQ(s.settings().forms.decimals, decimals);
    EXPECT_EQ(s.settings().forms.point, point);
}

TEST_F(GroupingTest, TheChooserComposesTheGroupingColumnByColumn) {
    query::register_query_forms();
    auto* w3 = qobject_cast<query::sql3*>(query::open_query_dialog(QStringLiteral("asql3"), *g, col("name")));
    ASSERT_TRUE(w3);
    const int entries = int(tb->entries().size());
    w3->press(1, 3);
    EXPECT_EQ(int(tb->entries().size()), entries) << "the chooser is not on the task bar";
    auto* ch =
        qobject_cast<query::csetsqlvisibility*>(ui::forms().find(core::vars().text(QStringLiteral("lc_SearchForm"))));
    ASSERT_TRUE(ch);
    EXPECT_EQ(ch->mode(), 4);
    ASSERT_EQ(ch->Listout->count(), 7);
    auto pick = [&](const QStringList& names) { select_in_list(ch, names); };
    pick({"name"});
    ch->add_to(ch->ListColumn);
    // A column without a group is not enough: the save returns false, the wait text tells what to
    // choose, and the same chooser can be filled further.
    EXPECT_FALSE(ch->cmd_save_click()) << "no group list";
    EXPECT_EQ(prompts->current_wait(), "выберите, поля для SQL и группы");
    ch->add_to(ch->ListGroup);
    // txt is a text field, so its numbers are read out first and give 4.500 and 2.000, as in the
    // VAL test; amount is numeric and adds up directly, with two decimals.
    pick({"amount", "txt"});
    ch->add_to(ch->Listin);
    ASSERT_TRUE(ch->cmd_save_click());
    auto* w = qobject_cast<browse::frmTest2*>(ui::forms().find(tb->entries().back().name));
    ASSERT_TRUE(w);
    EXPECT_EQ(dump(w), "num=1;dups=3;name=б;amount=80.00;txt=4.500|num=2;dups=1;name=а;amount=20.00;txt=2.000");
    // Removing takes the selected items out of that list only.
    ch->Listin->item(1)->setSelected(true);
    ch->remove_from(ch->Listin);
    EXPECT_EQ(ch->Listin->count(), 1);
    EXPECT_EQ(ch->Listout->count(), 7);
    // Mode 5 from row 2: a field choice with an order.
    w3->press(1, 2);
    auto* ch5 =
        qobject_cast<query::csetsqlvisibility*>(ui::forms().find(core::vars().text(QStringLiteral("lc_SearchForm"))));
    ASSERT_TRUE(ch5);
    EXPECT_EQ(ch5->mode(), 5);
    // isVisibleTo asks whether the list would show along with its window, so the answer does not
    // depend on the chooser being on screen.
    EXPECT_FALSE(ch5->Listin->isVisibleTo(ch5));
    EXPECT_FALSE(ch5->cmd_save_click());
    EXPECT_EQ(prompts->current_wait(), "выберите, поля для SQL");
}

// Dropping one list on another: onto a target list it copies the column
// list's selected columns, onto the column list it takes the dropped list's
// selected items out, and the column list always keeps its columns.
TEST_F(GroupingTest, DroppingAListCopiesOrRemovesColumns) {
    query::csetsqlvisibility* ch = query::open_column_chooser(*g, col("name"), 4);
    ASSERT_TRUE(ch);
    auto select_in = [](QListWidget* l, const QString& text) {
        l->clearSelection();
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->text().compare(text, Qt::CaseInsensitive) == 0) l->item(i)->setSelected(true);
    };
    auto items = [](QListWidget* l) {
        QStringList out;
        for (int i = 0; i < l->count(); ++i) out << l->item(i)->text().toLower();
        return out.join(u',').toStdString();
    };
    // This selection stays in force through all four cases and is what gets copied, whichever list
    // is named as the source.
    select_in(ch->Listout, QStringLiteral("amount"));
    struct Case {
        QListWidget* target;
        QListWidget* source;
        // What the three lists hold after the drop. They are not reset between cases, so a case
        // builds on the one before it and the order of the cases matters.
        std::string sums, groups, columns;
    };
    const std::vector<Case> cases = {
        {ch->Listin, ch->Listout, "amount", "", ""},
        {ch->ListGroup, ch->ListColumn, "amount", "amount", ""},  // whichever list is dragged
        {ch->ListColumn, ch->Listin, "amount", "amount", "amount"},
        {ch->Listin, ch->Listin, "amount", "amount", "amount"},  // onto itself: nothing
    };
    for (const Case& c : cases) {
        ch->drop_onto(c.target, c.source);
        EXPECT_EQ(items(ch->Listin), c.sums);
        EXPECT_EQ(items(ch->ListGroup), c.groups);
        EXPECT_EQ(items(ch->ListColumn), c.columns);
    }
    // Dropping on the column list removes the source's own selected items, so amount has to be
    // selected in ListGroup first.
    select_in(ch->ListGroup, QStringLiteral("amount"));
    ch->drop_onto(ch->Listout, ch->ListGroup);
    EXPECT_EQ(items(ch->ListGroup), "");
    EXPECT_EQ(items(ch->Listin), "amount") << "only the dropped list loses its items";
    EXPECT_EQ(ch->Listout->count(), 7);
}

}  // namespace
