// Sorting by header double-click: the single-column cycle, composite orders
// with Shift, the key parts, the header pictures and the record limit.
#include "grid_fixture.h"

#include "grid/header_pictures.h"

using core::Value;
using grid_test::GridTest;

namespace {

// Expected result for shown() when rows stand in record order: the numbers 1 to n, so natural(3)
// is {1, 2, 3}.
std::vector<qint64> natural(int n) {
    std::vector<qint64> v;
    for (int i = 1; i <= n; ++i) v.push_back(i);
    return v;
}

}  // namespace

TEST_F(GridTest, ThreeDoubleClicksSortUpDownAndBackToRecordOrder) {
    table(8);
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    grid::SColumn* amount = g->Columns(2);
    tables::Cursor* c = g->cursor();
    // Both the cursor and the grid are put on record 3, away from the first row, so a sort that
    // lost the current record would show in the recno() and row checks below.
    c->go(3);
    g->go_record(3);

    dbl_header(g, 2);
    EXPECT_EQ(amount->Order_Direct, "A");
    EXPECT_EQ(amount->Order_Number, 1);
    EXPECT_EQ(g->Count_Column_Index, 1);
    EXPECT_EQ(g->Total_Key_Index, "NumToStr(t.amount,18,2)");
    EXPECT_EQ(amount->SHeader1->Picture(), grid::pic_sortup);
    EXPECT_EQ(amount->SHeader1->ForeColor(), QColor(0, 0, 255));
    EXPECT_EQ(c->order_tag(), "SCOLUMN2");
    // Amounts rise with the record number, so the ascending order looks the same as record order;
    // the tag check above is what proves that a sort took place.
    EXPECT_EQ(shown(g), natural(8));
    EXPECT_EQ(c->recno(), 3);  // the record under the cursor stays current
    EXPECT_EQ(g->CurrentRow(), 3);

    dbl_header(g, 2);
    EXPECT_EQ(amount->Order_Direct, "D");
    EXPECT_EQ(amount->SHeader1->Picture(), grid::pic_sortdown);
    // The key text switches to its Revers form, while the cursor reaches the same order by reading
    // the SCOLUMN2 tag backwards.
    EXPECT_EQ(g->Total_Key_Index, "Revers(t.amount,18,2)");
    EXPECT_TRUE(c->descending());  // the tag was reused, only its direction turned
    EXPECT_EQ(shown(g), (std::vector<qint64>{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(c->recno(), 3);
    // Counted from the end of 8 rows, record 3 lands in row 8 - 3 + 1 = 6.
    EXPECT_EQ(g->ActiveRow(), 6);

    dbl_header(g, 2);
    EXPECT_EQ(amount->Order_Direct, "");
    EXPECT_EQ(amount->Order_Number, 0);
    EXPECT_EQ(g->Count_Column_Index, 0);
    EXPECT_EQ(amount->SHeader1->Picture(), "");
    EXPECT_EQ(amount->SHeader1->ForeColor(), QColor(0, 0, 0));
    EXPECT_EQ(c->order_tag(), "");
    EXPECT_EQ(shown(g), natural(8));
    // The model shows a picture for the sorted header.
    dbl_header(g, 2);
    // Model sections count from 0 and Columns() from 1, so section 1 is the amount column.
    EXPECT_FALSE(g->grid_model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).isNull());
}

TEST_F(GridTest, ShiftDoubleClicksBuildTheCompositeOrder) {
    table(8);
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    tables::Cursor* c = g->cursor();
    // Shift when nothing is sorted sorts the column alone.
    dbl_header(g, 1, true);
    EXPECT_EQ(g->Total_Key_Index, "PADR(t.name,30)");
    EXPECT_EQ(c->order_tag(), "SCOLUMN1");
    dbl_header(g, 3, true);
    EXPECT_EQ(g->Total_Key_Index, "PADR(t.name,30)+DTOS(t.dt)");
    // A single column sorts under its own tag, SCOLUMN plus its number; as soon as a second part
    // joins, the index moves to the common tag TAGTOTAL.
    EXPECT_EQ(c->order_tag(), "TAGTOTAL");
    EXPECT_EQ(g->Columns(3)->Order_Number, 2);
    dbl_header(g, 2, true);
    EXPECT_EQ(g->Count_Column_Index, 3);
    // name ascending, then date: Астра (3, 7), Василёк (2, 6), Лютик (1, 5), Ромашка (4, 8).
    EXPECT_EQ(shown(g), (std::vector<qint64>{3, 7, 2, 6, 1, 5, 4, 8}));
    // The second column turns descending, then leaves; the third moves up.
    dbl_header(g, 3, true);
    EXPECT_EQ(g->Columns(3)->Order_Direct, "D");
    EXPECT_EQ(g->Total_Key_Index, "PADR(t.name,30)+Revers(t.dt)+NumToStr(t.amount,18,2)");
    // Only the pairs inside each name swap, such as 3, 7 to 7, 3, while the names stay ascending.
    // The direction therefore has to sit in the key part itself: reading the whole tag backwards
    // would turn the names as well.
    EXPECT_EQ(shown(g), (std::vector<qint64>{7, 3, 6, 2, 5, 1, 8, 4}));
    EXPECT_EQ(g->Columns(3)->SHeader1->Picture(), grid::pic_sortdown);
    dbl_header(g, 3, true);
    EXPECT_EQ(g->Columns(3)->Order_Number, 0);
    // Order numbers stay without gaps: amount goes from 3 to 2 when the date leaves, and the key
    // is joined again in that order.
    EXPECT_EQ(g->Columns(2)->Order_Number, 2);
    EXPECT_EQ(g->Count_Column_Index, 2);
    EXPECT_EQ(g->Total_Key_Index, "PADR(t.name,30)+NumToStr(t.amount,18,2)");
    EXPECT_EQ(g->Columns(3)->SHeader1->Picture(), "");
    // A plain double-click leaves only that column, ascending.
    dbl_header(g, 3);
    EXPECT_EQ(g->Columns(3)->Order_Direct, "A");
    EXPECT_EQ(g->Columns(1)->Order_Number, 0);
    EXPECT_EQ(g->Columns(2)->Order_Number, 0);
    EXPECT_EQ(g->Count_Column_Index, 1);
    // The dates also rise with the record number, so sorting by date alone gives 1 to 8 and no
    // trace of the name order remains.
    EXPECT_EQ(shown(g), natural(8));
}

TEST_F(GridTest, CompositeKeyStaysWithinItsLimit) {
    table(4);
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    dbl_header(g, 1);
    // The key so far has 15 characters. The part given to column 2 has 16 + 230 + 3 = 249, so it
    // breaks the limit even before the two are joined.
    const QString before = g->Total_Key_Index;
    g->Columns(2)->Key_Order_Asc =
        QStringLiteral("STR(amount,12,2)") + QString(230, QLatin1Char(' ')) + QStringLiteral("+''");
    // The appended part would bring the texts over 239 characters: nothing changes or redraws.
    g->Columns(1)->SHeader1->set_Caption(QStringLiteral("marked"));
    dbl_header(g, 2, true);
    EXPECT_EQ(g->Total_Key_Index, before);
    EXPECT_EQ(g->Columns(2)->Order_Number, 0);
    // Redrawing the headers writes the caption anew from the column, so the marker text survives
    // only if the refused sort returned before any redraw.
    EXPECT_EQ(g->Columns(1)->SHeader1->Caption(), "marked");
}

TEST_F(GridTest, KeyPartsFollowTheTypeAndTheCurrentScale) {
    // One column for each key form: a number with three decimals, a text that may be null, and a
    // date-time. Both times of day are equal, so only the dates can order the last column.
    auto& t = tables::session(1).create_table(path("k"), {{"v", 'N', 12, 3}, {"n", 'C', 5, 0, true}, {"t", 'T'}},
                                              {.alias = "k", .area = 0});
    t.append({Value::number(12.345, 12, 3), Value::null('C'),
              Value::datetime(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)))});
    t.append(
        {Value::number(1, 12, 3), Value::text("b"), Value::datetime(QDateTime(QDate(2024, 5, 5), QTime(7, 8, 9)))});
    t.go_top();
    auto* w = open(QStringLiteral("k"));
    grid::smart_grid* g = grid_of(w);
    // The scale comes from the number value: three decimals give 3, a whole number 0. Text gives 0
    // even when it looks like a decimal.
    EXPECT_EQ(g->calculscale(Value::number(12.345, 12, 3)), 3);
    EXPECT_EQ(g->calculscale(Value::number(7)), 0);
    EXPECT_EQ(g->calculscale(Value::text("1.25")), 0);
    dbl_header(g, 1);
    EXPECT_EQ(g->Total_Key_Index, "NumToStr(k.v,18,3)");
    dbl_header(g, 2);  // a null text sorts like blanks
    EXPECT_EQ(g->Total_Key_Index, "PADR(NVL(k.n,''),30)");
    // NVL turns the null of record 1 into an empty text, padded to blanks, which comes before "b".
    // The sort by v just before had 1 ahead of 12.345, that is record 2 first, so this order shows
    // that the key was replaced.
    EXPECT_EQ(shown(g), (std::vector<qint64>{1, 2}));
    dbl_header(g, 3);  // a date-time sorts ascending by its date alone
    EXPECT_EQ(g->Total_Key_Index, "DTOS(k.t)");
    EXPECT_EQ(shown(g), (std::vector<qint64>{2, 1}));
}

// Three switches can each forbid sorting: the column's IsOrdered, the panel's relation mode and
// the grid's IsCanSort. The test closes them one at a time, and an empty Order_Direct means the
// double-click was ignored.
TEST_F(GridTest, NoSortInRelationModeOrOnAColumnThatMayNotBeSorted) {
    table(4);
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    g->Columns(1)->IsOrdered = false;
    dbl_header(g, 1);
    EXPECT_EQ(g->Columns(1)->Order_Direct, "");
    w->panel()->set_trel(true);
    dbl_header(g, 2);
    EXPECT_EQ(g->Columns(2)->Order_Direct, "");
    // Relation mode is switched off again before IsCanSort is cleared, so the next check depends
    // on that one switch alone.
    w->panel()->set_trel(false);
    g->IsCanSort = false;
    dbl_header(g, 2);
    EXPECT_EQ(g->Columns(2)->Order_Direct, "");
    // A double-click without a mouse-down on the header first does nothing.
    g->IsCanSort = true;
    // IsSort stands for the mouse-down. DblClick is called directly here, with sorting allowed
    // again, so the missing mouse-down is the only thing that can stop the sort.
    g->Columns(2)->SHeader1->IsSort = false;
    g->Columns(2)->SHeader1->DblClick();
    EXPECT_EQ(g->Columns(2)->Order_Direct, "");
    // A column move clears the mouse-down.
    g->Columns(2)->SHeader1->MouseDown(1, 1);
    // Moves the section at visual place 1, which is column 2, to place 3; Columns(2) still means
    // the same column afterwards.
    g->horizontalHeader()->moveSection(1, 3);
    g->Columns(2)->SHeader1->DblClick();
    EXPECT_EQ(g->Columns(2)->Order_Direct, "");
}

TEST_F(GridTest, HeaderCaptionsAndPicturesShowTheFilter) {
    table(3);
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    grid::SColumn* col = g->Columns(1);
    // filter goes into Filtr_Value, typed into Filtr_Column_Assign, and caption is the header
    // expected: the column name, a \r, then a short form of the filter. Known forms are shortened,
    // as DAY(dt)=5 to DAY(5). For name = 'x' the typed "=" is shown in quotes when there is one,
    // otherwise the expression itself.
    struct Case {
        const char* filter;
        const char* typed;
        const char* caption;
    } cases[] = {
        {"dt = CTOD('01.02.2024')", "", "name\rdt = CTOD('01.02.2024')"},
        {"DAY(dt)=5", "", "name\r DAY(5)"},
        {"MONTH(dt)=3 OR MONTH(dt)=4", "", "name\r MONTH(3 OR MONTH(dt)=4) MONTH(4)"},
        {"LIKE([*РОМ*],UPPER(name)) OR LIKE([*ЛЮ*],UPPER(name))", "", "name\r РОМ ЛЮ"},
        {"!LIKE('*РОМ*',UPPER(name))", "", "name\r не РОМ*"},
        {"LIKE('*РОМ*',UPPER(name))", "", "name\rРОМ*"},
        {"EMPTY(name)", "", "name\r\" \""},
        {"name = 'x'", "=", "name\r\"=\""},
        {"name = 'x'", "", "name\r\"name = 'x'\""},
        {"", "", "name"},
    };
    // All cases run on the same column, so the last one, with an empty filter, also checks that
    // the caption and picture of the case before are taken away.
    for (const Case& k : cases) {
        col->Filtr_Value = QString::fromUtf8(k.filter);
        col->Filtr_Column_Assign(QString::fromUtf8(k.typed));
        g->showallpictureheader();
        EXPECT_EQ(col->SHeader1->Caption(), QString::fromUtf8(k.caption)) << k.filter;
        EXPECT_EQ(col->SHeader1->Picture(), *k.filter ? grid::pic_filtr : QString()) << k.filter;
    }
    // Sorted and filtered.
    col->Filtr_Value = QStringLiteral("EMPTY(name)");
    dbl_header(g, 1);
    EXPECT_EQ(col->SHeader1->Picture(), grid::pic_sortupfiltr);
    dbl_header(g, 1);
    EXPECT_EQ(col->SHeader1->Picture(), grid::pic_sortdownfiltr);
    // Sorting changes the picture only; the filter text stays in the caption.
    EXPECT_EQ(col->SHeader1->Caption(), "name\r\" \"");
    EXPECT_FALSE(grid::header_picture(grid::pic_sortdownfiltr).isNull());
    // An unknown picture name gives a null picture.
    EXPECT_TRUE(grid::header_picture(QStringLiteral("graphics\\none.bmp")).isNull());
}

TEST_F(GridTest, TablesFromTheRecordLimitOnShowNoSortMarks) {
    // 99999 is the last size that still gets sort marks and 100000 the first that does not.
    for (int n : {99999, 100000}) {
        const QString alias = QStringLiteral("big%1").arg(n);
        table(n, alias);
        auto* w = open(alias);
        grid::smart_grid* g = grid_of(w);
        grid::SColumn* col = g->Columns(2);
        dbl_header(g, 2);
        dbl_header(g, 2);
        // Sorted either way; the marks only below the limit.
        EXPECT_EQ(col->Order_Direct, "D") << n;
        // The largest amount is in the last record, so a descending sort puts record n in the
        // first row at both sizes.
        EXPECT_EQ(g->recno_of_row(0), n) << n;
        EXPECT_EQ(col->SHeader1->Picture(), n < 100000 ? grid::pic_sortdown : QString()) << n;
        EXPECT_EQ(col->SHeader1->ForeColor(), n < 100000 ? QColor(0, 0, 255) : QColor(0, 0, 0)) << n;
        col->Filtr_Value = QStringLiteral("amount > 5");
        g->showallpictureheader();
        // The limit hides only the sort half of the picture: a filtered column in a table of
        // 100000 records still shows the plain filter mark.
        EXPECT_EQ(col->SHeader1->Picture(), n < 100000 ? grid::pic_sortdownfiltr : grid::pic_filtr) << n;
        // The window closes before its table, so the grid is not left showing a closed cursor, and
        // the next size starts without either.
        w->close();
        tables::session(1).close(alias);
    }
}

TEST_F(GridTest, AnOrderThatCannotBeBuiltSaysSoAndChangesNothing) {
    table(4);
    auto* w = open();
    grid::smart_grid* g = grid_of(w);
    // Collects the texts of all wait messages so far. The records are not cleared within this
    // test, so the checks look for a text in the list and each failure is told by its own message.
    auto waits = [this] {
        QStringList out;
        for (const auto& r : prompts->records())
            if (r.kind == ui::ScriptedPrompts::Record::Wait) out << r.text;
        return out;
    };
    g->Columns(2)->Key_Order_Asc = QStringLiteral("amount +");  // not an expression
    dbl_header(g, 2);
    EXPECT_EQ(g->Columns(2)->Order_Direct, "");
    EXPECT_EQ(g->cursor()->order_tag(), "");
    EXPECT_TRUE(waits().contains("Таблица буфферизирована\rСортировка невозможна\rЗапустите выборку данных SQl"));
    // A composite part that fails: the composite stays as it was.
    dbl_header(g, 1);
    // Column 2 still has the broken key. Column 1 is sorted already, so this failure takes the
    // composite path, and its order must survive.
    dbl_header(g, 2, true);
    EXPECT_EQ(g->Count_Column_Index, 1);
    EXPECT_EQ(g->Total_Key_Index, "PADR(t.name,30)");
    EXPECT_TRUE(waits().contains("Сортировка невозможна\rПоле больше 250 символов"));
    // refreshorder drops all sorting when its key fails.
    g->Columns(1)->Order_Direct = QStringLiteral("A");
    g->Columns(1)->Order_Number = 1;
    g->Columns(2)->Order_Direct = QStringLiteral("A");
    g->Columns(2)->Order_Number = 2;
    // The columns are marked by hand because a double-click would refuse column 2. refreshorder
    // builds the key from these marks and, unlike the refused double-click, gives up column 1's
    // valid order too.
    g->refreshorder();
    EXPECT_EQ(g->Count_Column_Index, 0);
    EXPECT_EQ(g->Total_Key_Index, "");
    EXPECT_EQ(g->Columns(1)->Order_Number, 0);
}
