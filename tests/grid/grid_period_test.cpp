// The period filter: the dialog's defaults from the shared period, its two
// answers, and the range kept on date and date-time columns.
#include "grid_menu_fixture.h"

#include "core/clock.h"
#include "core/vars.h"
#include "grid/period2.h"

#include <QDateEdit>
#include <QPushButton>

using core::Value;
using grid_test::MenuTest;

namespace {

class PeriodTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        for (const char* n : {"mmd_begin", "mmd_end", "rmyn"})
            while (core::vars().exists(QLatin1String(n))) core::vars().release(QLatin1String(n));
    }
    // Rows dated 2024-01-01 .. plus a date-time column with times on the edges.
    void make_table() {
        auto& c = tables::session(1).create_table(path("p"), {{"d", 'D'}, {"t", 'T'}}, {.alias = "p", .area = 0});
        const QDate days[] = {{2023, 12, 31}, {2024, 1, 1}, {2024, 3, 31}, {2024, 3, 31}, {2024, 4, 1}};
        const QTime times[] = {{23, 59, 59}, {0, 0, 0}, {0, 0, 0}, {15, 30, 0}, {0, 0, 0}};
        for (int i = 0; i < 5; ++i) c.append({Value::date(days[i]), Value::datetime(QDateTime(days[i], times[i]))});
        c.go_top();
    }
    // The dialog answers with the given dates (or cancels).
    void answer(QDate from, QDate to, bool go, QDate* shown_from = nullptr, QDate* shown_to = nullptr) {
        prompts->expect_modal(QStringLiteral("period2"), [=](QWidget* w) {
            auto* d = qobject_cast<grid::period2*>(w);
            if (shown_from) *shown_from = d->TXTDate1->date();
            if (shown_to) *shown_to = d->TXTDate2->date();
            if (from.isValid()) d->TXTDate1->setDate(from);
            if (to.isValid()) d->TXTDate2->setDate(to);
            (go ? d->cmd_select : d->cmd_exit)->click();
        });
    }
};

}  // namespace

TEST_F(PeriodTest, DialogStartsFromTheSharedPeriodOrThisYear) {
    make_table();
    auto* g = grid_of(open("p"));
    QDate a, b;
    answer({}, {}, false, &a, &b);
    menu_on(g, 1, "установить фильтр периода даты c .....  по .....");
    EXPECT_EQ(a, QDate(core::today().year(), 1, 1));
    EXPECT_EQ(b, core::today());
    EXPECT_FALSE(core::vars().get("rmyn").as_bool());
    EXPECT_FALSE(core::vars().exists("mmd_begin"));  // cancelled: nothing written
    EXPECT_TRUE(g->Columns(1)->Filtr_Value.isEmpty());
    // Chosen once, the period is the default of the next dialog in any grid.
    answer(QDate(2024, 1, 1), QDate(2024, 3, 31), true);
    g->period(g->Columns(1), 'd');
    EXPECT_EQ(core::vars().get("mmd_begin").as_qdate(), QDate(2024, 1, 1));
    EXPECT_TRUE(core::vars().get("rmyn").as_bool());
    auto* other = grid_of(open("p"));
    answer({}, {}, false, &a, &b);
    other->period(other->Columns(2), 't');
    EXPECT_EQ(a, QDate(2024, 1, 1));
    EXPECT_EQ(b, QDate(2024, 3, 31));
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join("; ").toStdString();
}

TEST_F(PeriodTest, DatesKeepTheWholePeriodAndDateTimesTheWholeEndDay) {
    make_table();
    auto* g = grid_of(open("p"));
    answer(QDate(2024, 1, 1), QDate(2024, 3, 31), true);
    g->period(g->Columns(1), 'd');
    EXPECT_EQ(shown(g), (std::vector<qint64>{2, 3, 4}));
    EXPECT_TRUE(g->lFilter);
    EXPECT_EQ(g->Columns(1)->Filtr_Value, g->Columns(1)->Filtr_Column());
    EXPECT_TRUE(g->Columns(1)->Filtr_Value.contains(" and "));
    g->clearfiltr();
    // A date-time column: from the start's midnight to before the next day after the end.
    answer({}, {}, true);  // the same dates again still write and apply
    g->period(g->Columns(2), 't');
    EXPECT_EQ(shown(g), (std::vector<qint64>{2, 3, 4}));
    // "Отменить" leaves the filter as it was.
    answer(QDate(2020, 1, 1), QDate(2020, 1, 2), false);
    g->period(g->Columns(2), 't');
    EXPECT_EQ(shown(g), (std::vector<qint64>{2, 3, 4}));
    // A start after the end lets no row through.
    prompts->clear_records();
    answer(QDate(2024, 4, 1), QDate(2024, 1, 1), true);
    g->period(g->Columns(2), 't');
    bool empty_said = false;
    for (const auto& r : prompts->records()) empty_said |= r.text == "фильтр пуст";
    EXPECT_TRUE(empty_said);
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join("; ").toStdString();
}

TEST(PeriodCondition, BoundsByColumnType) {
    const QString d = grid::period_condition("p.d", 'd', QDate(2024, 1, 1), QDate(2024, 3, 31));
    EXPECT_TRUE(d.startsWith("p.d>=")) << d.toStdString();
    EXPECT_TRUE(d.contains(" and p.d<=")) << d.toStdString();
    const QString t = grid::period_condition("p.t", 't', QDate(2024, 1, 1), QDate(2024, 3, 31));
    EXPECT_TRUE(t.contains(" and p.t<")) << t.toStdString();
    EXPECT_FALSE(t.contains("<=")) << t.toStdString();
}
