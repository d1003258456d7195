/*
 * Checks the trial-balance steps directly on small cursors built by hand, with no window or file
 * involved. An account cell is first classified, the split then uses such cells to send rows to a
 * synthetic or a sub-account table, and the carry step joins the amounts to the rows of
 * report_tmp6. The cursors live in data session 1, shared by the tests, so each test ends by
 * closing its tables and clearing the variables.
 */
#include "ifrs/trial_balance.h"

#include "core/vars.h"
#include "tables/cursor.h"
#include "tables/field_def.h"
#include "tables/session.h"

#include <gtest/gtest.h>

namespace {

using core::Value;

// A cursor of memo fields pole1..poleN and num, one row per line of cells.
tables::Cursor& tab_cursor(tables::Session& s, const QString& alias, int columns,
                           const std::vector<QStringList>& rows) {
    tables::FieldList f;
    for (int i = 1; i <= columns; ++i) f.push_back(tables::make_field(QStringLiteral("pole%1").arg(i), 'M'));
    f.push_back(tables::make_field(QStringLiteral("num"), 'N', 20));
    tables::Cursor& c = s.create_cursor(alias, f);
    int n = 0;
    for (const QStringList& r : rows) {
        std::vector<Value> v;
        // A line with fewer cells than columns is filled up with empty memos, so rows can be
        // written short.
        for (int i = 0; i < columns; ++i) v.push_back(Value::memo(i < r.size() ? r[i] : QString()));
        // num counts from 1, like the line numbers of a file.
        v.push_back(Value::number(++n, 20, 0));
        c.append(v);
    }
    return c;
}

QStringList column(tables::Cursor& c, const QString& field) {
    QStringList out;
    c.scan({}, [&](tables::Cursor& r) {
        const Value v = r.value(field);
        // Texts come back untrimmed and numbers without decimals they do not need, so num 3 reads
        // "3".
        out << (v.is_text() || v.is_memo() ? v.as_string() : QString::number(v.as_double()));
        return true;
    });
    return out;
}

class TrialBalance : public ::testing::Test {
protected:
    void TearDown() override {
        tables::session(1).close_all();
        core::vars().clear_for_tests();
    }
    tables::Session& s = tables::session(1);
};

TEST_F(TrialBalance, AccountCellsGoToTheSyntheticOrTheSubAccountTableOrNeither) {
    struct Case {
        const char* cell;
        ifrs::account_kind kind;
    };
    using K = ifrs::account_kind;
    const Case cases[] = {{"60", K::synthetic}, {"01", K::synthetic}, {"60 ", K::synthetic},
                          {"60.01", K::sub},    {"60.1.2", K::sub},   {" 60", K::none},
                          {"", K::none},        {"Итого", K::none},   {"   ", K::none}};
    // A blank behind the digits is tolerated, a blank in front is not: "60 " is synthetic, " 60"
    // is neither kind.
    for (const Case& c : cases) EXPECT_EQ(ifrs::kind_of_account(QString::fromUtf8(c.cell)), c.kind) << c.cell;
}

TEST_F(TrialBalance, SplitKeepsFileOrderAndLineNumbersAndGroupsNothing) {
    tab_cursor(s, QStringLiteral("tb"), 3,
               {{"Ведомость"},
                {"", "Счет", "Наименование"},
                {"x", "60", "Поставщики"},
                {"x", "60.01", "Сч. 1"},
                {"x", "01", "ОС"},
                {"x", "60", "Поставщики еще раз"},
                {"x", " 62", "не счет"}});
    const ifrs::trial_balance_split split = ifrs::split_trial_balance(s, QStringLiteral("tb"));
    tables::Cursor& syn = s.get(split.synthetic);
    EXPECT_EQ(column(syn, QStringLiteral("pole2")), (QStringList{"60", "01", "60"}));
    EXPECT_EQ(column(syn, QStringLiteral("num")), (QStringList{"3", "5", "6"}));
    EXPECT_EQ(syn.order_tag().toLower(), QStringLiteral("num"));
    EXPECT_EQ(column(s.get(split.sub), QStringLiteral("pole2")), (QStringList{"60.01"}));
    // A trial balance without a second cell makes neither table.
    tab_cursor(s, QStringLiteral("flat"), 1, {{"60"}});
    // The only cell holds 60, but accounts are looked for in the second one.
    EXPECT_TRUE(ifrs::split_trial_balance(s, QStringLiteral("flat")).synthetic.isEmpty());
}

TEST_F(TrialBalance, AmountsGoToEveryRowOfTheAccountAndTheLastTwoColumnsAreEmptied) {
    // Cells 5, 6, 9 and 10 of the trial balance hold the amounts carried.
    tab_cursor(s, QStringLiteral("tb"), 10,
               {{"", "01", "ОС", "", "100", "0", "", "", "120", "0"},
                {"", "60", "Поставщики", "", "0", "50", "", "", "0", "70"},
                {"", "60", "дубль", "", "9", "9", "", "", "9", "9"}});
    // The account "60 " has a trailing blank that the trial balance lacks and must still match; 14
    // has no counterpart there.
    tab_cursor(s, QStringLiteral("report_tmp6"), 9,
               {{"НСБУ##Основные средства#", "01", "", "", "", "", "", "x", "y"},
                {"МСФО##Основные средства#", "01", "M01-1{Здания}", "", "", "", "", "x", "y"},
                {"НСБУ##Поставщики#", "60 ", ""},
                {"НСБУ###", "14", "", "", "", "", "", "x", "y"}});
    // Counts the rows filled, not the accounts: two rows of 01 and one of 60.
    EXPECT_EQ(ifrs::carry_trial_balance(s, QStringLiteral("tb"), QStringLiteral("report_tmp6")), 3);
    tables::Cursor& t = s.get(QStringLiteral("report_tmp6"));
    // 60 receives 0 from its first line, not the 9 of the duplicate.
    EXPECT_EQ(column(t, QStringLiteral("pole4")), (QStringList{"100", "100", "0", ""}));
    EXPECT_EQ(column(t, QStringLiteral("pole5")), (QStringList{"0", "0", "50", ""}));
    EXPECT_EQ(column(t, QStringLiteral("pole6")), (QStringList{"120", "120", "0", ""}));
    EXPECT_EQ(column(t, QStringLiteral("pole7")), (QStringList{"0", "0", "70", ""}));
    // Only matched rows are emptied; the row of 14 keeps its x and y.
    EXPECT_EQ(column(t, QStringLiteral("pole8")), (QStringList{"", "", "", "x"}));
    EXPECT_EQ(column(t, QStringLiteral("pole9")), (QStringList{"", "", "", "y"}));
    // No buffered change may be left behind on the table.
    EXPECT_FALSE(t.has_pending());
}

}  // namespace
