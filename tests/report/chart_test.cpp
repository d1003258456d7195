// Charts from a grid: the chart cursor that the grid's chart command builds
// from the rows under the grid's filters, and the chart window that draws it.
#include "report_fixture.h"

#include "browse/grid_br2.h"
#include "core/error.h"
#include "grid/filter_text.h"
#include "report/excel_charts/chart_clipboard_window.h"
#include "report/excel_charts/chartssample_builder.h"
#include "report/excel_charts/grid_graph.h"
#include "support/esc_at_poll.h"

#include <QClipboard>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QValueAxis>

using namespace report_test;

namespace {

// One chart cursor read back: its field names and its rows by field name.
struct ChartCursor {
    // Names are upper-cased and kept in cursor order: the series first, then LEGEND and the fields
    // after it. series() depends on that order.
    QStringList fields;
    std::vector<Record> rows;
    // The series are the fields in front of LEGEND. For C3, C5, LEGEND, DETACH the index is 2 and
    // mid gives C3 and C5. With LEGEND as the first field the index is 0 and the list is empty.
    QStringList series() const { return fields.mid(0, fields.indexOf(QStringLiteral("LEGEND"))); }
    // The values of one series by month, "" for a null.
    QStringList values(const QString& series) const {
        // The values come in row order and the month is not looked up, so entry 0 is month 1 only
        // while the cursor's rows run from month 1 to 12. The tests compare this list with
        // months(). QString::number writes a whole value such as 4001.00 as "4001", which is the
        // form months() gives.
        QStringList out;
        for (const Record& r : rows) {
            const Value v = r.value(series);
            out << (v.is_null() ? QString() : QString::number(v.as_double()));
        }
        return out;
    }
};

// Copies the whole cursor out of session 1, so the result stays valid after the window or its
// cursor has gone. Upper-casing matters because the LEGEND search and the lookups by name, such as
// "C5", are case-sensitive.
ChartCursor read_chart(const QString& alias) {
    ChartCursor out;
    tables::Cursor& c = tables::session(1).get(alias);
    for (int i = 0; i < c.field_count(); ++i) out.fields << c.field_name(i).toUpper();
    // The reading moves the cursor's own row pointer, which the chart window shares. That is why
    // it is put back on the first row at the end.
    for (c.go_top(); !c.eof(); c.skip()) {
        Record r;
        for (int i = 0; i < c.field_count(); ++i) r.insert(c.field_name(i).toUpper(), c.value(i));
        out.rows.push_back(r);
    }
    c.go_top();
    return out;
}

// Twelve expected values from month 1 on: months(4000) is "4001" to "4012", and months(0) is the
// plain month numbers "1" to "12".
QStringList months(int from, int step = 1) {
    QStringList out;
    for (int m = 1; m <= 12; ++m) out << QString::number(from + m * step);
    return out;
}

// Adds to the report fixture a table whose values tell their own row, kind and month, helpers that
// run the chart command and read its result, and a list of the reported errors.
class ChartTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        // Reported errors are collected here, so a test can check both that a failure was reported
        // and that a good run reported nothing.
        core::set_reporter([this](const core::Error& e) { errors << e.message(); });
    }
    void TearDown() override {
        // The reporter holds a pointer to this fixture, so it is taken out before the base class
        // tears down and the object goes away.
        core::set_reporter({});
        ReportTest::TearDown();
    }

    // num, name, korr, flag, SUM1..SUM12, AMOUNT1..AMOUNT12, DUPS1..DUPS12,
    // SUMMA, SUM01. Row r: SUMm = 1000·r + m, AMOUNTm = 100·r + m,
    // DUPSm = 10·r + m; SUMMA and SUM01 hold values no month may show.
    tables::Cursor& month_table() {
        // A second call in one test gets the open table back as it stands: it is not filled again,
        // and neither its row pointer nor the selected table is touched. Tests that open several
        // charts in a loop need this.
        if (tables::Cursor* open = tables::session(1).cursor(QStringLiteral("mt"))) return *open;
        // The order here must match the order in which the values are pushed for each row below:
        // four descriptive fields, three blocks of twelve months, then the two decoys.
        tables::FieldList f = {{"num", 'N', 10}, {"name", 'C', 30}, {"korr", 'C', 10}, {"flag", 'L'}};
        for (const char* p : {"SUM", "AMOUNT", "DUPS"})
            for (int m = 1; m <= 12; ++m)
                f.push_back(tables::make_field(QLatin1String(p) + QString::number(m), 'N', 14, 2));
        // Both names begin with SUM but neither is a month field. Their values, 7777 and 9999, lie
        // outside every month's range, so a wrong match would show up at once in the values.
        f.push_back(tables::make_field(QStringLiteral("SUMMA"), 'N', 14, 2));
        f.push_back(tables::make_field(QStringLiteral("SUM01"), 'N', 14, 2));
        auto& c = tables::session(1).create_table(dir.path() + QStringLiteral("/mt.dbf"), f,
                                                  {.alias = QStringLiteral("mt"), .area = 0});
        // The rows are out of num order, so a sorted result proves the sorting. Num 5 stands
        // twice, in rows 2 and 4, to show which row wins. The names hold the words that the find
        // tests look for, and the last one has a quote and a bracket to try the quoting.
        const struct {
            int num;
            const char* name;
            const char* korr;
        } rows[] = {{9, "продажа товаров", "60"},
                    {5, "оплата услуг", "62"},
                    {7, "прочее", "51"},
                    {5, "оплата аренды", "62"},
                    {3, "склад \"остатков]", "60"}};
        // Counted up before use, so the first row is 1 and its SUM1 is 1001.
        int r = 0;
        for (const auto& row : rows) {
            ++r;
            std::vector<Value> v = {Value::number(row.num, 10, 0), Value::text(QString::fromUtf8(row.name)),
                                    Value::text(QLatin1String(row.korr)), Value::logical(false)};
            // Row 4 gets 4001 to 4012 for the sums, 401 to 412 for the amounts and 41 to 52 for
            // the counts. A value read from a chart therefore tells which row and which kind of
            // field it came from.
            for (int scale : {1000, 100, 10})
                for (int m = 1; m <= 12; ++m) v.push_back(Value::number(scale * r + m, 14, 2));
            v.push_back(Value::number(7777, 14, 2));
            v.push_back(Value::number(9999, 14, 2));
            c.append(v);
        }
        // The tests start on the first row with mt as the selected table.
        c.go_top();
        tables::session(1).select(QStringLiteral("mt"));
        return c;
    }

    // Finds a column by its header caption, ignoring case, and passes over columns without a
    // header. The callers use the result unchecked, so a caption they name must exist in the grid.
    grid::SColumn* column(grid::smart_grid* g, const char* caption) {
        for (grid::SColumn* c : g->columns())
            if (c->SHeader1 && c->SHeader1->Caption().compare(QLatin1String(caption), Qt::CaseInsensitive) == 0)
                return c;
        return nullptr;
    }

    // The open chart windows as the form list gives them. The callers take the last one as the
    // newest.
    QList<reports::chartssample_builder*> charts() {
        QList<reports::chartssample_builder*> out;
        for (ui::Form* f : ui::forms().find_by_class(QStringLiteral("chartssample_builder")))
            out << qobject_cast<reports::chartssample_builder*>(f);
        return out;
    }

    // Runs the chart command of kind on the grid (clicked column SUM1) and
    // reads the chart cursor of the window it opened.
    std::optional<ChartCursor> chart(grid::smart_grid* g, int kind = 1) {
        // The command's outcome is judged by the number of chart windows: if it has not changed,
        // no window was opened and the result is nullopt. Counting also lets one test open several
        // charts in turn.
        const int before = int(charts().size());
        grid::SColumn* c = column(g, "SUM1");
        g->grid_graph(c, c->current_value(), c->SHeader1->Caption(), kind);
        const auto open = charts();
        if (int(open.size()) == before) return std::nullopt;
        auto* w = open.last();
        // The window's own series count must agree with the series fields of its cursor, also when
        // there are none.
        EXPECT_EQ(w->lcnum, int(read_chart(w->source_alias()).series().size()));
        return read_chart(w->source_alias());
    }

    // Builds the find condition with the grid's own function. The field side is upper-cased, so
    // the tests pass their words in capitals.
    QString words(const QString& text) { return grid::contains_condition(text, QStringLiteral("UPPER(mt.name)")); }

    // Messages in the order they were reported since SetUp.
    QStringList errors;
};

}  // namespace

TEST_F(ChartTest, EachKindTakesItsOwnMonthFieldsOneSeriesPerNumAscending) {
    month_table();
    auto* w = open_window();
    ASSERT_TRUE(w);
    grid::smart_grid* g = w->grdlistdocum();
    // Drops the records made while the window was opened, so that the progress text looked for
    // below can only come from the chart command.
    prompts->clear_records();
    const auto sums = chart(g, 1);
    ASSERT_TRUE(sums);
    // A series is named by C and its num. The rows stand as 9, 5, 7, 5, 3, so the ascending names
    // show that the groups are sorted and that the two rows of num 5 share one series.
    EXPECT_EQ(sums->fields, QStringList({"C3", "C5", "C7", "C9", "LEGEND", "DETACH", "COLOR", "HIDE_SLICE"}));
    ASSERT_EQ(sums->rows.size(), 12u);
    // num 5 has two rows: the later one (row 4) gives the values. SUMMA and
    // SUM01 are no month of their own and never reach month 1.
    EXPECT_EQ(sums->values("C5"), months(4000));
    EXPECT_EQ(sums->values("C9"), months(1000));
    EXPECT_EQ(sums->values("C3"), months(5000));
    // A colour is one number, red + 256 * green + 65536 * blue. Month 1 is 64 + 16384 + 16711680 =
    // 16728128. Months 9 to 11 repeat the colours of 1 to 3, while month 12 differs from month 4
    // in its red part, 255 instead of 0.
    const int colours[12] = {64 + 256 * 64 + 65536 * 255,
                             32 + 256 * 160 + 65536 * 64,
                             255 + 256 * 160 + 65536 * 60,
                             0 + 256 * 164 + 65536 * 128,
                             255,
                             96 + 256 * 96 + 65536 * 96,
                             164 + 65536 * 164,
                             255 + 256 * 255,
                             64 + 256 * 64 + 65536 * 255,
                             32 + 256 * 160 + 65536 * 64,
                             255 + 256 * 160 + 65536 * 60,
                             255 + 256 * 164 + 65536 * 128};
    for (int m = 0; m < 12; ++m) {
        const Record& r = sums->rows[size_t(m)];
        EXPECT_EQ(r.value("LEGEND").as_string().trimmed(), QString::number(m + 1));
        EXPECT_EQ(r.value("COLOR").as_int(), colours[m]) << m + 1;
        EXPECT_FALSE(r.value("DETACH").as_bool());
        EXPECT_FALSE(r.value("HIDE_SLICE").as_bool());
    }
    // The selection showed its progress on the status line, up to the last row.
    bool progress = false;
    // One matching status record is enough. The others show lower percentages or other texts and
    // are passed over.
    for (const auto& r : prompts->records())
        progress |= r.kind == ui::ScriptedPrompts::Record::Status &&
                    r.text.endsWith(QStringLiteral("100.00000% работа с файлом mt"), Qt::CaseInsensitive);
    EXPECT_TRUE(progress);
    const auto amounts = chart(g, 2);
    ASSERT_TRUE(amounts);
    // Kind 2 reads the AMOUNT fields: the later row of num 5 is row 4, which gives 401 to 412.
    EXPECT_EQ(amounts->values("C5"), months(400));
    const auto counts = chart(g, 3);
    ASSERT_TRUE(counts);
    // Kind 3 reads the DUPS fields: num 9 is row 1, which gives 11 to 22.
    EXPECT_EQ(counts->values("C9"), months(10));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST(ChartMonths, FieldNamesGiveTheirMonthOnlyInFull) {
    using reports::chart_kind;
    // The third value is the expected month, and 0 means that the field is no month of that kind.
    // The letter case does not matter, but a month above 12, a leading zero, other letters after
    // the prefix and the prefix of another kind each give 0.
    const std::tuple<const char*, chart_kind, int> cases[] = {
        {"SUM1", chart_kind::sums, 1},       {"sum12", chart_kind::sums, 12},       {"SUM13", chart_kind::sums, 0},
        {"SUM01", chart_kind::sums, 0},      {"SUMMA", chart_kind::sums, 0},        {"AMOUNT1", chart_kind::sums, 0},
        {"AMOUNT7", chart_kind::amounts, 7}, {"AMOUNT10", chart_kind::amounts, 10}, {"DUPS9", chart_kind::counts, 9},
        {"DUPS11", chart_kind::counts, 11},  {"SUM3", chart_kind::counts, 0},
    };
    for (auto [name, kind, month] : cases) EXPECT_EQ(reports::month_of_field(QLatin1String(name), kind), month) << name;
}

// The find condition of several words: one contains condition per word,
// joined by OR, then the outer filter and the relation, each as a value.
TEST_F(ChartTest, TheConditionIsTheWordsOrTheirPhraseAndTheOuterFilterAndTheRelation) {
    tables::Cursor& m = month_table();
    auto* w = open_window();
    ASSERT_TRUE(w);
    grid::smart_grid* g = w->grdlistdocum();
    // One setting of the grid's filters and the series it must leave. An empty series list still
    // expects a chart with its twelve rows, not a refusal.
    struct Case {
        const char* what;
        QString total;
        bool lfilter;
        QString outer;
        bool related;
        QStringList series;
    };
    // "ПРОДАЖА" finds row 1 (num 9) and "ОПЛАТА" finds rows 2 and 4 (num 5), hence C5 and C9. No
    // name holds the two words side by side, so the phrase finds nothing. The outer filter num > 6
    // then keeps only 9, and the relation only 5. The first quoted word is found in row 5 (num 3).
    // The text with .T. in it would bring in each row if it were evaluated.
    const Case cases[] = {
        {"any of the words", words(QStringLiteral("ПРОДАЖА ОПЛАТА")), false, {}, false, {"C5", "C9"}},
        {"the phrase while lFilter is set", words(QStringLiteral("ПРОДАЖА ОПЛАТА")), true, {}, false, {}},
        {"words and the outer filter",
         words(QStringLiteral("ПРОДАЖА ОПЛАТА")),
         false,
         QStringLiteral("num > 6"),
         false,
         {"C9"}},
        {"words and the relation", words(QStringLiteral("ПРОДАЖА ОПЛАТА")), false, {}, true, {"C5"}},
        {"quotes stay in their words", words(QStringLiteral("\"ОСТАТКОВ 'НЕТ")), false, {}, false, {"C3"}},
        {"a find text that looks like code is a value",
         words(QStringLiteral("ЗЗЗ]) OR .T. OR (['")),
         false,
         {},
         false,
         {}},
    };
    tables::Cursor& parent = tables::session(1).create_table(dir.path() + QStringLiteral("/par.dbf"), {{"k", 'N', 10}},
                                                             {.alias = QStringLiteral("par"), .area = 0});
    // The parent's single row has the key 5, so a relation from it to mt can lead only to the rows
    // of num 5.
    parent.append({Value::number(5, 10, 0)});
    parent.go_top();
    // The relation finds its rows in mt through the active order, so the index on num has to exist
    // and be set before set_relation is called.
    m.index_on(QStringLiteral("num"), QStringLiteral("num"));
    m.set_order(QStringLiteral("num"));
    for (const Case& c : cases) {
        g->Total_Filtr = c.total;
        g->lFilter = c.lfilter;
        g->Outer_Filter = c.outer;
        // Relations are cleared before each case, so that only a case with related set is narrowed
        // by the parent row.
        parent.clear_relations();
        if (c.related) parent.set_relation(QStringLiteral("k"), QStringLiteral("mt"));
        // Charting starts with mt selected in each case, whatever table the steps before left
        // selected.
        tables::session(1).select(QStringLiteral("mt"));
        const auto made = chart(g);
        ASSERT_TRUE(made) << c.what << " " << errors.join(u'\n').toStdString();
        EXPECT_EQ(made->series(), c.series) << c.what;
        EXPECT_EQ(made->rows.size(), 12u) << c.what;
    }
    // The relation and the outer filter would narrow the value filter tested next, so both are
    // removed first.
    parent.clear_relations();
    g->Outer_Filter.clear();
    // A value filter on a text with quotes and a bracket charts that row.
    g->setvaluefilter(column(g, "NAME"), Value::text(QStringLiteral("склад \"остатков]")));
    ASSERT_FALSE(g->Total_Filtr.isEmpty());
    const auto valued = chart(g);
    ASSERT_TRUE(valued);
    EXPECT_EQ(valued->series(), QStringList({"C3"}));
    // Takes the value filter away before a find condition is put in by hand.
    g->clearfiltr();
    // The words as the grid keeps them.
    g->Total_Filtr = words(QStringLiteral("ПРОДАЖА ОПЛАТА"));
    // With lFilter off the words count one by one; with it on they would form a single phrase and
    // the condition would hold no OR.
    g->lFilter = false;
    // Two words give two contains conditions and so exactly one OR between them.
    EXPECT_EQ(reports::chart_condition(*g).count(QStringLiteral(" OR ")), 1);
    EXPECT_EQ(g->catext, QStringLiteral("ПРОДАЖА ОПЛАТА"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(ChartTest, HiddenColumnsLeaveTheChart) {
    month_table();
    auto* w = open_window();
    ASSERT_TRUE(w);
    grid::smart_grid* g = w->grdlistdocum();
    // A hidden SUM3 leaves month 3 empty in every series.
    column(g, "SUM3")->set_Visible(false);
    const auto made = chart(g);
    ASSERT_TRUE(made);
    // Rows count from 0: row 2 is month 3, whose column is hidden, and row 3 is month 4, which
    // shows that the months after the gap keep their places.
    for (const QString& s : made->series()) {
        EXPECT_TRUE(made->rows[2].value(s).is_null()) << s.toStdString();
        EXPECT_FALSE(made->rows[3].value(s).is_null()) << s.toStdString();
    }
    // A hidden KORR makes the fifth field (SUM2) the group: num 5 then falls
    // in two groups, which the error handler reports; no window, no cursor.
    column(g, "KORR")->set_Visible(false);
    // Taken before the failing run, so that the count afterwards shows whether the run left a
    // cursor of its own open.
    const int cursors = int(tables::session(1).cursors().size());
    // The two rows of num 5 differ in SUM2, 2002 in row 2 and 4002 in row 4. That makes two groups
    // which would both be called C5, and a cursor cannot have two fields of one name.
    EXPECT_FALSE(chart(g));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("C5"))) << errors[0].toStdString();
    EXPECT_EQ(int(tables::session(1).cursors().size()), cursors);
    // The grid is back on its table.
    EXPECT_EQ(tables::session(1).cursor(tables::session(1).selected_area())->alias().toLower(), QStringLiteral("mt"));
}

TEST_F(ChartTest, NoRowUnderTheFilterGivesTwelveMonthsAndNoSeries) {
    month_table();
    auto* w = open_window();
    ASSERT_TRUE(w);
    grid::smart_grid* g = w->grdlistdocum();
    // The highest num is 9, so this filter leaves no row.
    g->Outer_Filter = QStringLiteral("num > 100");
    const auto made = chart(g);
    ASSERT_TRUE(made);
    // Without a group there is no field in front of LEGEND, yet the twelve month rows and the
    // window are still made.
    EXPECT_EQ(made->fields, QStringList({"LEGEND", "DETACH", "COLOR", "HIDE_SLICE"}));
    EXPECT_EQ(made->rows.size(), 12u);
    EXPECT_EQ(charts().last()->lcnum, 0);
}

TEST_F(ChartTest, EscStopsTheSelectionWithNothingLeftBehind) {
    tables::Cursor& t = month_table();
    auto* w = open_window();
    ASSERT_TRUE(w);
    grid::smart_grid* g = w->grdlistdocum();
    // The table's own filter and the outer filter both let each row through, so the selection has
    // work to be stopped in. The table's filter, and row 3 chosen below, are the state that must
    // be found unchanged afterwards.
    t.set_filter(QStringLiteral("num > 0"));
    g->Outer_Filter = QStringLiteral("num < 100");
    g->go_record(3);
    const int cursors = int(tables::session(1).cursors().size());
    grid::SColumn* c = column(g, "SUM1");
    // The command is run inside the poll helper, which must report that it was stopped. After that
    // no window, no extra cursor and no error may remain: a stop by the user is not a failure.
    EXPECT_TRUE(
        test_support::stopped_at_poll(2, [&] { g->grid_graph(c, c->current_value(), QStringLiteral("SUM1"), 1); }));
    EXPECT_TRUE(charts().isEmpty());
    EXPECT_EQ(int(tables::session(1).cursors().size()), cursors);
    EXPECT_EQ(t.filter_text(), QStringLiteral("num > 0"));
    EXPECT_EQ(g->current_recno(), 3);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ChartTest, OnlyANumberDateOrTextCellIsCharted) {
    month_table();
    auto* w = open_window();
    ASSERT_TRUE(w);
    grid::smart_grid* g = w->grdlistdocum();
    // A logical value and an empty one are refused with a message in place of a window. The
    // records are cleared each time, so the second round cannot pass on the first round's message.
    for (const Value& v : {Value::logical(true), Value()}) {
        prompts->clear_records();
        g->grid_graph(column(g, "FLAG"), v, QStringLiteral("FLAG"), 1);
        EXPECT_TRUE(charts().isEmpty());
        EXPECT_EQ(prompts->current_wait(), QStringLiteral("выборка только в отношении N,D,T,C полей"));
    }
    // No row has the name x. The type of the cell's value decides whether the chart is made, not
    // whether the value occurs in the table.
    g->grid_graph(column(g, "NAME"), Value::text(QStringLiteral("x")), QStringLiteral("NAME"), 1);
    EXPECT_EQ(charts().size(), 1);
}

TEST_F(ChartTest, TheButtonBarDrawsTheFirstChartTheMenuOffers) {
    month_table();
    auto* w = open_window();
    ASSERT_TRUE(w);
    auto* bar = w->findChild<browse::grid_br2*>();
    ASSERT_TRUE(bar);
    // The button must give the same chart as kind 1: num 9 with 1001 to 1012 from the SUM fields.
    QTest::mouseClick(bar->Command3, Qt::LeftButton);
    ASSERT_EQ(charts().size(), 1);
    EXPECT_EQ(read_chart(charts().last()->source_alias()).values("C9"), months(1000));
}

TEST_F(ChartTest, WithoutTheChartStepTheGridSaysItIsNotThere) {
    month_table();
    auto* w = open_window();
    ASSERT_TRUE(w);
    // A maker that returns null stands for a chart step that cannot be created. The grid must then
    // tell the user in a message box and open no window.
    ui::register_object_class(QStringLiteral("grid_graph"), [](QObject*) -> QObject* { return nullptr; });
    grid::smart_grid* g = w->grdlistdocum();
    g->grid_graph(column(g, "SUM1"), Value::number(1), QStringLiteral("SUM1"), 1);
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_TRUE(prompts->boxes()[0].text.startsWith(QStringLiteral("Диаграмма:")));
    EXPECT_TRUE(charts().isEmpty());
}

// ---- The chart window ------------------------------------------------------------------

namespace {

// Adds the step from the month table to an open chart window of a known size, for the tests that
// look at what is drawn.
class ChartWindowTest : public ChartTest {
protected:
    // The chart cursor of the month table, and the window on it.
    reports::chartssample_builder* open_chart(const QString& outer = {}) {
        month_table();
        auto* w = open_window();
        if (!w) return nullptr;
        // The filter must be set before the chart command runs, because the command selects the
        // rows once for its cursor.
        w->grdlistdocum()->Outer_Filter = outer;
        (void)chart(w->grdlistdocum());
        // Null when no chart came up, so the tests check the result with ASSERT before they use
        // it.
        auto* c = charts().isEmpty() ? nullptr : charts().last();
        // The size is fixed here because the layout test calculates its expected heights from 800
        // by 600.
        if (c) c->resize(800, 600);
        return c;
    }
};

// The chart's pie series in the chart's own order, which is from the innermost ring outwards.
// Series of other types are left out, so a bar chart gives an empty list.
QList<QPieSeries*> rings(QChart* chart) {
    QList<QPieSeries*> out;
    for (QAbstractSeries* s : chart->series())
        if (auto* p = qobject_cast<QPieSeries*>(s)) out << p;
    return out;
}

}  // namespace

TEST_F(ChartWindowTest, ADoughnutRingPerSeriesWithTheCursorsColoursLegendAndFlags) {
    auto* win = open_chart();
    ASSERT_TRUE(win);
    EXPECT_EQ(win->caption(), QStringLiteral("График"));
    QList<QPieSeries*> r = rings(win->chart());
    // Stops the test here if the number is wrong, since the rings are used by index below.
    ASSERT_EQ(r.size(), 4);
    QStringList names;
    for (QPieSeries* s : r) names << s->name();
    EXPECT_EQ(names, QStringList({"C3", "C5", "C7", "C9"}));
    // Rings from the inside out, each of the twelve months in its colour.
    for (int k = 1; k < r.size(); ++k) EXPECT_DOUBLE_EQ(r[k]->holeSize(), r[k - 1]->pieSize());
    ASSERT_EQ(r[1]->count(), 12);
    // The cursor's number 64 + 256 * 64 + 65536 * 255 must come back as red 64, green 64, blue
    // 255. Ring 1 is C5, so its first slice has the value 4001.
    EXPECT_EQ(r[1]->slices()[0]->color(), QColor(64, 64, 255));
    EXPECT_EQ(r[1]->slices()[11]->color(), QColor(255, 164, 128));
    EXPECT_DOUBLE_EQ(r[1]->slices()[0]->value(), 4001);
    // The legend names the months once.
    QStringList legend;
    // Each slice of each ring has a marker of its own, 48 in this chart. Only the visible ones are
    // collected, and they must name each month a single time.
    for (QLegendMarker* m : win->chart()->legend()->markers())
        if (m->isVisible()) legend << m->label();
    EXPECT_EQ(legend, months(0));
    EXPECT_TRUE(win->chart()->title().contains(QStringLiteral("Chart Main Title")));

    // Hidden and detached slices follow the cursor's flags.
    tables::Cursor& c = tables::session(1).get(win->source_alias());
    // Record 2 is month 2 and record 5 is month 5, counted from 1.
    c.go(2);
    c.replace(QStringLiteral("Hide_Slice"), Value::logical(true));
    c.go(5);
    c.replace(QStringLiteral("Detach"), Value::logical(true));
    // The flags were changed behind the window's back, so the chart has to be drawn again to show
    // them.
    win->Draw();
    // The series are fetched again, as pointers from before the drawing may no longer be valid.
    r = rings(win->chart());
    ASSERT_EQ(r[0]->count(), 11);
    QStringList exploded;
    for (QPieSlice* s : r[0]->slices())
        if (s->isExploded()) exploded << QString::number(s->value());
    // Ring 0 is C3, taken from row 5, so its month 5 has the value 5005. The hidden month 2 leaves
    // eleven slices.
    EXPECT_EQ(exploded, QStringList({"5005"}));
}

TEST_F(ChartWindowTest, AxesCaptionsAndChangedSettings) {
    auto* win = open_chart();
    ASSERT_TRUE(win);
    EXPECT_TRUE(win->changed_settings().isEmpty());
    win->set_setting(QStringLiteral("ChartType"), int(reports::chartssample_builder::bars));
    QStringList titles;
    for (QAbstractAxis* a : win->chart()->axes()) titles << a->titleText();
    // The month axis comes first and the value axis second; the order of the titles is part of the
    // check.
    EXPECT_EQ(titles, QStringList({"Месяц", "Сумма"}));
    EXPECT_EQ(win->changed_settings(), QStringList({"ChartType"}));
    EXPECT_EQ(win->changed_list()->count(), 1);
    // The Style page's control shows the change and makes it.
    auto* type = win->PF->findChild<QComboBox*>(QStringLiteral("ChartType"));
    ASSERT_TRUE(type);
    EXPECT_EQ(type->currentData().toInt(), int(reports::chartssample_builder::bars));
    // Choosing the first type again through the control draws the four rings anew and empties the
    // list of changes. A setting counts as changed while it differs from its starting value, not
    // because it was once touched.
    type->setCurrentIndex(type->findData(int(reports::chartssample_builder::doughnut)));
    EXPECT_EQ(rings(win->chart()).size(), 4);
    EXPECT_TRUE(win->changed_settings().isEmpty());
}

TEST_F(ChartWindowTest, TheSettingsPanelHasItsElevenPages) {
    auto* win = open_chart();
    ASSERT_TRUE(win);
    // The data page is filled when the window is first activated.
    win->fire_activate();
    ASSERT_EQ(win->data_grid()->rowCount(), 12);
    // One column for the month and one for each of the four series, so column 1 is C3. Its first
    // row is 5001.00, written with two decimals.
    ASSERT_EQ(win->data_grid()->columnCount(), 5);
    EXPECT_EQ(win->data_grid()->horizontalHeaderItem(1)->text(), QStringLiteral("C3"));
    EXPECT_EQ(win->data_grid()->item(0, 1)->text(), QStringLiteral("5001.00"));
    ASSERT_TRUE(win->PF);
    EXPECT_TRUE(win->PF->isHidden());
    // The captions are compared in full, and the space after the third one belongs to it. The
    // pages are also named Page1 to Page11 by position, so moving a page changes both checks.
    const QStringList captions = {"Стиль",  "Легенда",  "Оси ",    "Цвет",       "Группа",  "Мин Мах",
                                  "Печать", "Качество", "Таблица", "Переменные", "Страница"};
    ASSERT_EQ(win->PF->count(), captions.size());
    for (int i = 0; i < captions.size(); ++i) {
        EXPECT_EQ(win->PF->tabText(i), captions[i]);
        EXPECT_EQ(win->PF->widget(i)->objectName(), QStringLiteral("Page%1").arg(i + 1));
    }
    EXPECT_EQ(win->Command3->toolTip(), QStringLiteral("Свернуть панель графика"));
    EXPECT_EQ(win->Command4->toolTip(), QStringLiteral("Раскрыть панель графика"));
}

TEST_F(ChartWindowTest, ThePanelFoldsOutAtItsFractionAndTheChartFollowsTheWindow) {
    auto* win = open_chart();
    ASSERT_TRUE(win);
    QWidget* view = win->chart_view();
    auto chart_size = [&] { return view->size(); };
    // The chart leaves 25 pixels of the window's height free while the panel is hidden: 600 - 25 =
    // 575, and after the resize 700 - 25 = 675.
    EXPECT_EQ(chart_size(), QSize(800, 575));
    win->resize(900, 700);
    EXPECT_EQ(chart_size(), QSize(900, 675));
    // "+" puts the panel at the remembered fraction; the chart ends above it.
    const double fraction = win->stop;
    QTest::mouseClick(win->Command4, Qt::LeftButton);
    ASSERT_TRUE(win->PF->isVisible());
    // The product is cut to a whole pixel, not rounded. The chart then ends one pixel above the
    // panel.
    EXPECT_EQ(win->PF->y(), int(700 * fraction));
    EXPECT_EQ(chart_size().height(), win->PF->y() - 1);
    // A second click on the same button must not move a panel that is already shown.
    QTest::mouseClick(win->Command4, Qt::LeftButton);
    EXPECT_EQ(win->PF->y(), int(700 * fraction));
    // With the panel shown, resizing keeps the chart up to the panel.
    const int up_to_panel = chart_size().height();
    // The width follows the window, but the height stays, because the panel keeps its place while
    // it is visible.
    win->resize(900, 800);
    EXPECT_EQ(chart_size(), QSize(900, up_to_panel));
    // "-" hides it and remembers its fraction of the new height; "+" after a
    // taller window puts it at that fraction again.
    QTest::mouseClick(win->Command3, Qt::LeftButton);
    EXPECT_TRUE(win->PF->isHidden());
    EXPECT_EQ(chart_size().height(), 775);
    // Read only after the panel was hidden, since hiding it changes the fraction. If the first
    // fraction were 0.6, the panel would stand at 420 of 700; at a height of 800 that becomes
    // 0.525, and at 1000 the panel comes back at 525.
    const double kept = win->stop;
    win->resize(900, 1000);
    QTest::mouseClick(win->Command4, Qt::LeftButton);
    EXPECT_EQ(win->PF->y(), int(1000 * kept));
}

TEST_F(ChartWindowTest, ClosingTheWindowClosesTheChartCursorAlsoWithoutSeries) {
    // The second filter leaves no series, and that window must close its cursor as well. Both
    // rounds share the one month table.
    for (const QString& outer : {QString(), QStringLiteral("num > 100")}) {
        auto* win = open_chart(outer);
        ASSERT_TRUE(win);
        // Copied before the close, because the window may no longer be there to ask.
        const QString alias = win->source_alias();
        ASSERT_TRUE(tables::session(1).used(alias));
        win->close();
        // Lets work that the close has put off run before the cursor is looked for.
        QApplication::processEvents();
        EXPECT_FALSE(tables::session(1).used(alias)) << outer.toStdString();
        // The grid's table stays.
        EXPECT_TRUE(tables::session(1).used(QStringLiteral("mt")));
    }
}

// ---- The chart of the clipboard's table text -------------------------------------------

TEST(TabChart, ReadsSeriesCategoriesAndNumbers) {
    // The first line names the series after an empty corner cell, and the first cell of each later
    // line is a category. "1 200,50" has a space between thousands and a decimal comma and gives
    // 1200.5; a decimal point is read too, and "x" counts as 0. The values are grouped by series,
    // not by line, and the line end after the last row adds no category.
    const auto d =
        reports::read_tab_chart(QStringLiteral("\tДебет\tКредит\r\nЯнварь\t1 200,50\t7\r\nФевраль\tx\t3.5\r\n"));
    EXPECT_EQ(d.series, QStringList({"Дебет", "Кредит"}));
    EXPECT_EQ(d.categories, QStringList({"Январь", "Февраль"}));
    ASSERT_EQ(d.values.size(), 2u);
    EXPECT_EQ(d.values[0], std::vector<double>({1200.5, 0}));
    EXPECT_EQ(d.values[1], std::vector<double>({7, 3.5}));
}

TEST_F(ChartTest, TheClipboardChartWindowFitsItsChartAndPrintsNothingWithoutItsLayout) {
    // The text must be on the clipboard before the window opens, for the window draws its chart
    // from it: one series A with one category.
    QGuiApplication::clipboard()->setText(QStringLiteral("\tA\r\n1\t5\r\n"));
    // The arguments go by position. The seventh comes back as name_summ_grid and the ninth as the
    // caption.
    const std::vector<Value> args = {Value::text(QStringLiteral("auditmain")),
                                     Value::number(1),
                                     Value::text(QString()),
                                     Value::text(QString()),
                                     Value::number(10),
                                     Value::number(20),
                                     Value::text(QStringLiteral("grid")),
                                     Value::text(QString()),
                                     Value::text(QStringLiteral("Диаграмма"))};
    auto* w = qobject_cast<reports::chart_clipboard_window*>(ui::forms().open(QStringLiteral("_1i419lp8i"), args));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->caption(), QStringLiteral("Диаграмма"));
    EXPECT_EQ(w->name_summ_grid, QStringLiteral("grid"));
    w->resize(300, 200);
    // The chart is 4 pixels smaller than the window in each direction.
    EXPECT_EQ(w->OCHART->size(), QSize(296, 196));
    EXPECT_EQ(w->OCHART->chart()->series().size(), 1);
    // Printing is refused with false, and the refusal must leave no cursor foo open and start no
    // report run.
    EXPECT_FALSE(w->print_chart());
    EXPECT_FALSE(tables::session(1).used(QStringLiteral("foo")));
    EXPECT_EQ(seen().runs, 0);
}
