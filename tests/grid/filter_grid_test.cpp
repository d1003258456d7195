// The filters through a host window: the texts the grid keeps for every value
// filter and for the find and filter box, the rows it then shows, the
// fall-backs of a filter that selects nothing, clearing, the outer filter and
// the record limit.
#include "grid_fixture.h"

#include "grid/filter_calcul.h"
#include "grid/filter_find_box.h"
#include "grid/filter_state.h"
#include "tables/row_set.h"

#include <QLineEdit>

using core::Value;
using grid_test::GridTest;

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using rows_t = std::vector<qint64>;

class FilterGrid : public GridTest {
protected:
    // name, amount, day, flag; names hold each of the literal delimiters.
    grid::smart_grid* open_table() {
        auto& c = tables::session(1).create_table(
            path(QStringLiteral("f")), {{"name", 'C', 30}, {"amount", 'N', 12, 2}, {"day", 'D'}, {"flag", 'L'}},
            {.alias = "f", .area = 0});
        struct Row {
            const char* name;
            double amount;
            QDate day;
        } rows[] = {
            {"Стол", 10, QDate(2015, 6, 15)},  // 1
            {"О'Брайен", 20, QDate(2015, 6, 1)},  // 2
            {"кавычка \"q\"", 30, QDate(2020, 1, 15)},  // 3
            {"скобка [x]", 40, QDate(2021, 6, 15)},  // 4
            {"все ' \" ] [", 10, QDate(2022, 2, 2)},  // 5
            {"", 0, QDate()},  // 6
            {"стол письменный", 50, QDate(2015, 7, 15)},  // 7
        };
        int i = 0;
        for (const Row& r : rows)
            c.append({Value::text(QString::fromUtf8(r.name)), Value::number(r.amount, 12, 2), Value::date(r.day),
                      Value::logical(++i % 2 == 0)});
        c.go_top();
        w_ = open(QStringLiteral("f"));
        return w_ ? grid_of(w_) : nullptr;
    }
    grid::viewfiltrfind* box(grid::smart_grid* g) { return qobject_cast<grid::viewfiltrfind*>(g->host()->Ctl_FF()); }
    // Moves the grid's current cell to a record and column, as a click would.
    static void cell(grid::smart_grid* g, qint64 recno, int column) {
        g->go_record(recno);
        g->setCurrentIndex(g->grid_model()->index(g->row_of_recno(recno), column - 1));
    }
    bool waited(const QString& text) const {
        for (const auto& r : prompts->records())
            if (r.kind == ui::ScriptedPrompts::Record::Wait && r.text == text) return true;
        return false;
    }
    grid::grid_window* w_ = nullptr;
};

TEST_F(FilterGrid, EveryValueFilterKeepsItsTextAndShowsItsRows) {
    grid::smart_grid* g = open_table();
    ASSERT_TRUE(g);
    grid::SColumn* name = g->Columns(1);
    grid::SColumn* amount = g->Columns(2);
    grid::SColumn* day = g->Columns(3);
    grid::SColumn* flag = g->Columns(4);
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* total;
        rows_t rows;
    };
    const Step steps[] = {
        {"apostrophe",
         [&] { g->setvaluefilter(name, Value::text(QStringLiteral("О'Брайен"))); },
         "LIKE([*О'БРАЙЕН*],UPPER(ALLTRIM(f.name)))",
         {2}},
        {"same again removes it",
         [&] { g->setvaluefilter(name, Value::text(QStringLiteral("О'Брайен"))); },
         "",
         {1, 2, 3, 4, 5, 6, 7}},
        {"quote",
         [&] { g->setvaluefilter(name, Value::text(QStringLiteral("кавычка \"q\""))); },
         "LIKE([*КАВЫЧКА \"Q\"*],UPPER(ALLTRIM(f.name)))",
         {3}},
        {"brackets",
         [&] { g->setvaluefilter(name, Value::text(QStringLiteral("скобка [x]"))); },
         "LIKE([*СКОБКА [X]+']'+[*],UPPER(ALLTRIM(f.name)))",
         {4}},
        {"all three, negated",
         [&] { g->setvaluefilter(name, Value::text(QStringLiteral("все ' \" ] [")), true); },
         "!LIKE([*ВСЕ ' \" ]+'] [*',UPPER(ALLTRIM(f.name)))",
         {1, 2, 3, 4, 6, 7}},
        {"empty",
         [&] { g->setvaluefilter(name, Value::text(QString()), false, true); },
         "EMPTY(UPPER(ALLTRIM(f.name)))",
         {6}},
        {"null, negated",
         [&] { g->setvaluefilter(name, Value::text(QStringLiteral(".ISNULL.")), true); },
         "!ISNULL(f.name)",
         {1, 2, 3, 4, 5, 6, 7}},
        {"fragment",
         [&] { g->setvaluefilter3(name, QStringLiteral("тол")); },
         "LIKE('*ТОЛ*',UPPER(ALLTRIM(f.name)))",
         {1, 7}},
        {"fragment with a quote",
         [&] { g->setvaluefilter3(name, QStringLiteral("'"), true); },
         "!LIKE(\"*'*\",UPPER(ALLTRIM(f.name)))",
         {1, 3, 4, 6, 7}},
        {"search text whole",
         [&] { g->setvaluefilter4(name, QStringLiteral("[x]"), false); },
         "LIKE('*[X]*',UPPER(ALLTRIM(f.name)))",
         {4}},
        {"number equal",
         [&] { g->setvaluefilter(amount, Value::number(10, 12, 2)); },
         "LIKE('*[X]*',UPPER(ALLTRIM(f.name))) AND f.amount=10",
         {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        if (s.rows.empty()) break;  // the last step is the fall-back, tested below
        EXPECT_EQ(g->Total_Filtr, QString::fromUtf8(s.total));
        EXPECT_EQ(shown(g), s.rows);
        EXPECT_TRUE(g->lFilter);
        EXPECT_EQ(g->cursor()->filter_text(), g->Total_Filtr);
    }
    g->clearfiltr();
    const Step more[] = {
        {"number", [&] { g->setvaluefilter(amount, Value::number(10, 12, 2)); }, "f.amount=10", {1, 5}},
        {"greater",
         [&] { g->setvaluefilter2(amount, Value::number(20, 12, 2), QStringLiteral(">")); },
         "f.amount>20",
         {3, 4, 7}},
        {"date",
         [&] {
             g->setvaluefilter(amount, Value::number(0));
             g->setvaluefilter(day, Value::date(QDate(2015, 6, 15)));
         },
         "f.amount=0 AND f.day={^2015.6.15}",
         {}},
    };
    for (const Step& s : more) {
        SCOPED_TRACE(s.what);
        s.act();
        if (s.rows.empty()) break;
        EXPECT_EQ(g->Total_Filtr, QString::fromUtf8(s.total));
        EXPECT_EQ(shown(g), s.rows);
    }
    g->clearfiltr();
    g->setvaluefilter(day, Value::date(QDate(2015, 6, 15)));
    EXPECT_EQ(g->Total_Filtr, QStringLiteral("f.day={^2015.6.15}"));
    EXPECT_EQ(shown(g), rows_t{1});
    g->setvaluefilter2(day, Value::date(QDate(2020, 1, 1)), QStringLiteral(">"));
    EXPECT_EQ(day->Filtr_Column(), QStringLiteral("01.01.2020"));
    EXPECT_EQ(shown(g), (rows_t{3, 4, 5}));
    // Word by word: the question is asked, the words are OR-ed in parentheses.
    g->clearfiltr();
    prompts->expect(QStringLiteral("Фильтровать отдельно"), ui::Answer::Yes);
    g->setvaluefilter4(name, QStringLiteral("о'б [x]"), false);
    EXPECT_EQ(g->Total_Filtr, QStringLiteral("(LIKE([*О'Б*],UPPER(f.name)) OR LIKE([*[X]+']'+[*],UPPER(f.name)))"));
    EXPECT_EQ(shown(g), (rows_t{2, 4}));
    // A logical column: no condition of its own value; the negated form is valid.
    g->clearfiltr();
    g->setvaluefilter(flag, Value::logical(true), true);
    EXPECT_EQ(g->Total_Filtr, QStringLiteral("!f.flag=.T."));
    EXPECT_EQ(shown(g), (rows_t{1, 3, 5, 7}));
    EXPECT_TRUE(prompts->all_answered());
}

TEST_F(FilterGrid, HeadersShowTheFilterAndClearingAppliesTheRest) {
    grid::smart_grid* g = open_table();
    ASSERT_TRUE(g);
    g->setvaluefilter(g->Columns(1), Value::text(QStringLiteral("стол")));
    g->setvaluefilter2(g->Columns(2), Value::number(20, 12, 2), QStringLiteral(">"));
    EXPECT_EQ(g->Total_Filtr, QStringLiteral("LIKE([*СТОЛ*],UPPER(ALLTRIM(f.name))) AND f.amount>20"));
    EXPECT_EQ(shown(g), rows_t{7});
    EXPECT_EQ(g->Columns(1)->SHeader1->Picture(), QStringLiteral("graphics\\filtr.bmp"));
    EXPECT_EQ(g->Columns(1)->SHeader1->Caption(), QStringLiteral("name\r СТОЛ"));
    EXPECT_TRUE(g->Columns(3)->SHeader1->Picture().isEmpty());
    EXPECT_EQ(g->Columns(2)->SHeader1->ToolTipText(), QStringLiteral("amount; ФИЛЬТР: 20.00"));

    prompts->clear_records();
    g->clearfiltr(g->Columns(1)->SHeader1);
    EXPECT_TRUE(waited(QStringLiteral("f.amount>20")));
    EXPECT_EQ(g->Total_Filtr, QStringLiteral("f.amount>20"));
    EXPECT_EQ(shown(g), (rows_t{3, 4, 7}));
    EXPECT_TRUE(g->Columns(1)->SHeader1->Picture().isEmpty());
    prompts->clear_records();
    g->clearfiltr();
    EXPECT_TRUE(prompts->records().empty());
    EXPECT_EQ(g->cursor()->filter_text(), QString());
    EXPECT_EQ(shown(g).size(), 7u);
    // No related cursor is named: header sorting stays on.
    EXPECT_FALSE(g->host()->trel());
}

TEST_F(FilterGrid, FilterThatSelectsNothingFallsBackAndHeadersAgree) {
    grid::smart_grid* g = open_table();
    ASSERT_TRUE(g);
    grid::SColumn* name = g->Columns(1);
    grid::SColumn* amount = g->Columns(2);
    // The newest condition stands second: it goes, with its column's condition.
    g->setvaluefilter(name, Value::text(QStringLiteral("стол")));
    prompts->clear_records();
    g->setvaluefilter(amount, Value::number(40, 12, 2));
    EXPECT_TRUE(waited(QStringLiteral("фильтр пуст")));
    EXPECT_EQ(g->Total_Filtr, QStringLiteral("LIKE([*СТОЛ*],UPPER(ALLTRIM(f.name)))"));
    EXPECT_EQ(amount->Filtr_Value, QString());
    EXPECT_TRUE(amount->SHeader1->Picture().isEmpty());
    EXPECT_EQ(shown(g), (rows_t{1, 7}));
    EXPECT_EQ(g->cursor()->filter_text(), g->Total_Filtr);

    // The newest stands first: nothing is left, every column loses its condition.
    g->clearfiltr();
    g->setvaluefilter(amount, Value::number(40, 12, 2));
    g->setvaluefilter(name, Value::text(QStringLiteral("стол")));
    EXPECT_EQ(g->Total_Filtr, QString());
    EXPECT_EQ(name->Filtr_Value, QString());
    EXPECT_EQ(amount->Filtr_Value, QString());
    EXPECT_EQ(g->cursor()->filter_text(), QString());
    EXPECT_EQ(shown(g).size(), 7u);

    // A single condition that selects nothing.
    g->setvaluefilter3(name, QStringLiteral("нет такого"));
    EXPECT_EQ(g->Total_Filtr, QString());
    EXPECT_EQ(name->Filtr_Value, QString());
    EXPECT_EQ(name->Filtr_Column(), QString());
    EXPECT_EQ(shown(g).size(), 7u);
}

TEST_F(FilterGrid, PatternListAndOuterFilterMakeTheRecordFilterReadersTake) {
    grid::smart_grid* g = open_table();
    ASSERT_TRUE(g);
    grid::SColumn* amount = g->Columns(2);
    amount->Filtr_Value = grid::calculfilter().setfilter(QStringLiteral("10:20,50"), amount->ControlSource(), 'N');
    g->refreshfilter(amount);
    EXPECT_EQ(g->Total_Filtr, QStringLiteral("BETWEEN((f.amount),10,20) OR (f.amount)=50"));
    EXPECT_EQ(shown(g), (rows_t{1, 2, 5, 7}));
    // Each part joins in parentheses, so the OR chain stays whole and no row
    // outside the outer filter (flag: rows 2, 4, 6) shows.
    g->Outer_Filter = QStringLiteral("f.flag");
    g->refreshfilter();
    EXPECT_EQ(g->cursor()->filter_text(), QStringLiteral("(BETWEEN((f.amount),10,20) OR (f.amount)=50) AND (f.flag)"));
    EXPECT_EQ(shown(g), (rows_t{2}));
    EXPECT_EQ(grid::reader_condition(*g), g->cursor()->filter_text());
    // An outer filter that is not a logical expression is left out.
    g->Outer_Filter = QStringLiteral("f.amount + 1");
    g->refreshfilter();
    EXPECT_EQ(g->cursor()->filter_text(), g->Total_Filtr);
    EXPECT_EQ(grid::reader_condition(*g), g->Total_Filtr);
}

TEST_F(FilterGrid, FindBoxFiltersByTypedWordsAndDates) {
    grid::smart_grid* g = open_table();
    ASSERT_TRUE(g);
    w_->activateWindow();
    g->setFocus();
    cell(g, 1, 1);
    // Typing in a read-only cell opens the box in filter mode with the key typed.
    QTest::keyClick(g, 'o');
    grid::viewfiltrfind* b = box(g);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(b->Mode, grid::viewfiltrfind::filter_mode);
    EXPECT_EQ(b->Text1->text(), QStringLiteral("o"));
    EXPECT_EQ(b->GRID_PARENT, g->full_path());
    EXPECT_EQ(b->width(), g->Columns(1)->Width() + 1);
    b->Text1->setText(QStringLiteral("о'б [x] \"q\""));
    QTest::keyClick(b->Text1, Qt::Key_Return);
    EXPECT_EQ(
        g->Total_Filtr,
        QStringLiteral(
            "(LIKE([*О'Б*],UPPER(f.name)) OR LIKE([*[X]+']'+[*],UPPER(f.name)) OR LIKE([*\"Q\"*],UPPER(f.name)))"));
    EXPECT_EQ(g->Total_Filtr2, g->Columns(1)->Filtr_Value);
    EXPECT_FALSE(g->lFilter);
    EXPECT_EQ(shown(g), (rows_t{2, 3, 4}));
    EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(g->Columns(1)->SHeader1->Picture(), QStringLiteral("graphics\\filtr.bmp"));

    // A date column: "." separates like "/"; the other column's filter still applies.
    b->setEnabled(true);
    b->viewfiltrfind_open(g->Columns(3), grid::viewfiltrfind::filter_mode, QStringLiteral("15.06.2015"));
    EXPECT_EQ(b->FilterFull, g->Columns(1)->Filtr_Value);
    EXPECT_TRUE(b->filtr());
    // None of those rows is dated 15 June 2015: the newest condition goes again.
    EXPECT_EQ(g->Columns(3)->Filtr_Value, QString());
    EXPECT_EQ(shown(g), (rows_t{2, 3, 4}));
    g->clearfiltr();
    b->viewfiltrfind_open(g->Columns(3), grid::viewfiltrfind::filter_mode, QStringLiteral("15.06.2015"));
    EXPECT_TRUE(b->filtr());
    EXPECT_EQ(g->Columns(3)->Filtr_Value,
              QStringLiteral("DAY(f.day) = 15 AND MONTH(f.day) = 06 AND YEAR(f.day) = 2015"));
    EXPECT_EQ(shown(g), rows_t{1});
    g->clearfiltr();
    b->viewfiltrfind_open(g->Columns(3), grid::viewfiltrfind::filter_mode, QStringLiteral("/06/"));
    EXPECT_TRUE(b->filtr());
    EXPECT_EQ(shown(g), (rows_t{1, 2, 4}));
    // A refused condition: the box stays open with its text, nothing changes.
    b->viewfiltrfind_open(g->Columns(3), grid::viewfiltrfind::filter_mode, QStringLiteral("ab/cd/efgh"));
    EXPECT_FALSE(b->filtr());
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(b->Text1->text(), QStringLiteral("ab/cd/efgh"));
    EXPECT_EQ(g->Columns(3)->Filtr_Column(), QStringLiteral("/06/"));
    EXPECT_EQ(g->Columns(3)->Filtr_Value, QStringLiteral("MONTH(f.day) = 06"));
    // Esc closes the box and leaves the column's filter.
    QTest::keyClick(b->Text1, Qt::Key_Escape);
    EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(g->Columns(3)->Filtr_Value, QStringLiteral("MONTH(f.day) = 06"));
    // An empty box removes the column's filter.
    b->viewfiltrfind_open(g->Columns(3), grid::viewfiltrfind::filter_mode, QString());
    EXPECT_TRUE(b->filtr());
    EXPECT_EQ(g->Total_Filtr, QString());
    EXPECT_EQ(shown(g).size(), 7u);
}

TEST_F(FilterGrid, FindBoxStandsOverTheColumnOrAboveTheGrid) {
    grid::smart_grid* g = open_table();
    ASSERT_TRUE(g);
    grid::viewfiltrfind* b = box(g);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->isVisible());
    EXPECT_FALSE(b->isEnabled());
    const QPoint origin = g->mapTo(b->parentWidget(), QPoint(0, 0));
    cell(g, 1, 2);
    g->setfindorfiltr(g->Columns(2), '5');
    EXPECT_EQ(b->y(), origin.y() + g->RowHeight() - 2);
    EXPECT_EQ(b->x(), origin.x() + g->viewport()->x() + g->columnViewportPosition(1));
    EXPECT_EQ(b->Text1->text(), QStringLiteral("5"));
    b->exit();
    // Docked: above the grid. With Filtr_mode on, the typed key follows the column's text.
    g->DockFindOrFiltr = 1;
    g->Filtr_mode = 1;
    g->Columns(2)->Filtr_Column_Assign(QStringLiteral(" 1 "));
    g->setfindorfiltr(g->Columns(2), '5');
    EXPECT_EQ(b->y(), origin.y() - b->height());
    EXPECT_EQ(b->Text1->text(), QStringLiteral("15"));
    b->exit();
    // The grid's height rule puts an open box of this grid on its last row, keeping its text.
    g->DockFindOrFiltr = 0;
    g->setfindorfiltr(g->Columns(2), '7');
    b->show();
    g->set_Height(0);
    EXPECT_EQ(b->y(), g->top_in_window() + g->height() - g->RowHeight() - 2);
    EXPECT_EQ(b->Text1->text(), QStringLiteral("17"));
    // A column that may not be filtered and is not the first sort key opens nothing.
    b->exit();
    g->Columns(1)->IsFiltred = false;
    g->setfindorfiltr(g->Columns(1), 'a');
    EXPECT_FALSE(b->isVisible());
}

TEST_F(FilterGrid, FindBoxSearchesTheFirstSortKey) {
    grid::smart_grid* g = open_table();
    ASSERT_TRUE(g);
    g->setorder(g->Columns(3)->SHeader1);
    settle(g);
    ASSERT_EQ(g->Columns(3)->Order_Number, 1);
    cell(g, 5, 3);
    g->setfindorfiltr(g->Columns(3), '1');
    grid::viewfiltrfind* b = box(g);
    ASSERT_TRUE(b && b->isVisible());
    EXPECT_EQ(b->Mode, grid::viewfiltrfind::find_mode);
    b->Text1->setText(QStringLiteral("15.06.2015"));
    b->find();
    EXPECT_EQ(g->current_recno(), 1);
    b->Text1->setText(QStringLiteral("15"));
    b->find();
    EXPECT_EQ(g->current_recno(), 1);  // the first in date order dated the 15th
    b->find();
    EXPECT_EQ(g->current_recno(), 1);  // Enter again finds the same row
    b->Text1->setText(QStringLiteral("xx.06"));
    b->find();
    EXPECT_EQ(g->current_recno(), 1);  // not a date: the grid does not move
    EXPECT_TRUE(b->isVisible());
}

TEST_F(FilterGrid, TablesOfTheRecordLimitAreNotFilteredOnScreen) {
    for (int n : {99999, 100000}) {
        SCOPED_TRACE(n);
        const QString alias = QStringLiteral("big%1").arg(n);
        auto& c = tables::session(1).create_table(path(alias), {{"n", 'N', 8, 0}}, {.alias = alias, .area = 0});
        tables::Cursor::Appender app(c);
        for (int i = 1; i <= n; ++i) app.add({Value::number(i % 10)});
        app.flush();
        c.go_top();
        auto* w = open(alias);
        ASSERT_TRUE(w);
        grid::smart_grid* g = grid_of(w);
        prompts->clear_records();
        g->setvaluefilter(g->Columns(1), Value::number(3));
        EXPECT_EQ(g->Total_Filtr, alias.toLower() + QStringLiteral(".n=3"));
        settle(g);
        if (n < 100000) {
            EXPECT_EQ(g->rows()->size(), (n + 6) / 10);
        } else {
            EXPECT_TRUE(
                waited(QStringLiteral("Извините фильтрация не произведена\rКол-во записей таблицы более 100000")));
            EXPECT_EQ(g->cursor()->filter_text(), QString());
            EXPECT_EQ(g->rows()->size(), n);
            EXPECT_EQ(grid::reader_condition(*g), g->Total_Filtr);
        }
        w->close();
    }
}

}  // namespace

// What the header view shows as tooltip is what the column's filter built,
// by every road that sets a column's filter text.
TEST_F(FilterGrid, TheHeadersTooltipShowsTheColumnsFilterText) {
    grid::smart_grid* g = open_table();
    ASSERT_TRUE(g);
    auto tip = [g](int column) {
        return g->model()->headerData(column - 1, Qt::Horizontal, Qt::ToolTipRole).toString();
    };
    // The value of a cell, then the same value negated from the menu's bar.
    cell(g, 1, 1);
    g->setvaluefilter(g->Columns(1), Value::text(QStringLiteral("Стол")));
    EXPECT_EQ(tip(1), "name; ФИЛЬТР: Стол");
    g->setvaluefilter(g->Columns(1), Value::text(g->Columns(1)->Filtr_Column()), true);
    EXPECT_EQ(tip(1), "name; ФИЛЬТР: НЕ Стол");
    EXPECT_EQ(shown(g), (rows_t{2, 3, 4, 5, 6}));
    // The same value twice takes the filter off, and the tooltip with it.
    g->setvaluefilter(g->Columns(2), Value::number(10, 12, 2));
    EXPECT_EQ(tip(2), "amount; ФИЛЬТР: 10.00");
    g->setvaluefilter(g->Columns(2), Value::number(10, 12, 2));
    EXPECT_EQ(tip(2), "amount");
    g->clearfiltr();
    g->setvaluefilter3(g->Columns(1), QStringLiteral("тол"));
    EXPECT_EQ(tip(1), "name; ФИЛЬТР: *тол*");
    g->setvaluefilter2(g->Columns(2), Value::number(20, 12, 2), QStringLiteral(">"));
    EXPECT_EQ(tip(2), "amount; ФИЛЬТР: 20.00");
    g->clearfiltr();
    EXPECT_EQ(tip(1), "name");
    g->setvaluefilter4(g->Columns(1), QStringLiteral("стол"), true);
    EXPECT_EQ(tip(1), g->Columns(1)->SHeader1->ToolTipText());
    EXPECT_NE(tip(1).indexOf(QStringLiteral("ФИЛЬТР: НЕ ")), -1);
    g->clearfiltr();
    grid::viewfiltrfind* b = box(g);
    ASSERT_TRUE(b);
    b->setEnabled(true);
    b->viewfiltrfind_open(g->Columns(3), grid::viewfiltrfind::filter_mode, QStringLiteral("15.06.2015"));
    EXPECT_TRUE(b->filtr());
    EXPECT_EQ(tip(3), "day; ФИЛЬТР: 15.06.2015");
}
