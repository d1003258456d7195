/*
 * Tests the condition builders by their effect: typed text becomes a filter expression, the cursor
 * "t" is scanned with it, and the n values of the rows hit are compared. calculfilter parses the
 * list syntax, while find_condition and filter_condition build from a single text according to the
 * field type. viewfiltrfind ties this to a grid, keeping a condition per column and applying their
 * combination to the cursor. It reaches the grid and columns by property name, so the fakes must
 * declare exactly those names. An empty string from a builder means there is no condition.
 */
#include "shell_fixture.h"

#include "shell/calculfilter.h"
#include "shell/viewfiltrfind.h"
#include "tables/cursor.h"
#include "tables/session.h"

#include <QLineEdit>

namespace {

using namespace shell;

class FilterBuilderTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        tables::Session& s = tables::session(1);
        auto& c = s.create_cursor(QStringLiteral("t"), {tables::make_field(QStringLiteral("n"), 'N', 10, 2),
                                                        tables::make_field(QStringLiteral("c"), 'C', 10),
                                                        tables::make_field(QStringLiteral("d"), 'D')});
        // Each n is unique, so a list of n values identifies rows. The rest are edge cases: " K"
        // with a leading blank, lower-case "xab", 31 January next to 1 February, and day 12 in
        // three different months.
        const struct {
            double n;
            const char* c;
            QDate d;
        } rows[] = {{1, "ABC", {2024, 1, 5}},    {2, "xab", {2024, 1, 31}}, {5, "BCD", {2024, 2, 1}},
                    {10, "CK", {2023, 12, 31}},  {35, " K", {2024, 1, 12}}, {60, "CAT", {2024, 3, 12}},
                    {61.5, "DOG", {2025, 1, 12}}};
        for (const auto& r : rows)
            c.append({core::Value::number(r.n), core::Value::text(QString::fromUtf8(r.c)), core::Value::date(r.d)});
        // The session owns the cursor; this pointer is valid only until TearDown closes "t".
        cursor = &c;
    }
    void TearDown() override {
        tables::session(1).close(QStringLiteral("t"));
        ShellTest::TearDown();
    }
    // The values of n on the rows that meet the condition.
    QList<double> matching(const QString& cond) {
        QList<double> out;
        cursor->scan(cond, [&](tables::Cursor& c) {
            out << c.value(QStringLiteral("n")).as_double();
            // True asks the scan to carry on, so all matching rows are gathered in table order.
            return true;
        });
        return out;
    }
    tables::Cursor* cursor = nullptr;
};

TEST_F(FilterBuilderTest, ListSyntaxGivesTheRowsOfItsValuesRangesAndNegations) {
    // Ranges include both ends: 10:60 gives 10, 35 and 60. An open range depends on the type: :5
    // on a number is an upper bound, but :K on text means "ends with" and B: means "begins with",
    // which is why B: leaves out CK. Letter case is ignored, so abc finds ABC.
    const struct {
        const char* value;
        const char* field;
        QList<double> rows;
    } cases[] = {
        {"1,2,10:60", "t.n", {1, 2, 10, 35, 60}},
        {"!5", "t.n", {1, 2, 10, 35, 60, 61.5}},
        {"1,!5", "t.n", {1}},  // the negated group joins by AND
        {"10:", "t.n", {10, 35, 60, 61.5}},
        {":5", "t.n", {1, 2, 5}},
        {"61.5", "t.n", {61.5}},
        {"6*", "t.n", {60, 61.5}},  // not a number: matched as a pattern on its text
        {"abc,dog", "t.c", {1, 61.5}},
        {":K", "t.c", {10, 35}},  // ends with K, the field trimmed
        {"A:C", "t.c", {1, 5, 10, 60}},  // values beginning with C fall inside
        {"B:", "t.c", {5}},
        {"!*A*", "t.c", {5, 10, 35, 61.5}},
        {"01.01.2024:31.01.2024", "t.d", {1, 2, 35}},
        {"12.01.2024", "t.d", {35}},
        {":31.12.2023", "t.d", {10}},
    };
    calculfilter f;
    for (const auto& k : cases) {
        const QString cond = f.setfilter(QString::fromUtf8(k.value), QLatin1String(k.field));
        // An empty condition stops the test before the scan, as its rows would say nothing about
        // the syntax.
        ASSERT_FALSE(cond.isEmpty()) << k.value;
        EXPECT_EQ(matching(cond), k.rows) << k.value << " -> " << cond.toStdString();
    }
}

TEST_F(FilterBuilderTest, ListSyntaxRefusesWhatCannotMakeACondition) {
    calculfilter f;
    EXPECT_EQ(f.setfilter(QString(), QStringLiteral("t.n")), "");
    EXPECT_EQ(f.setfilter(QStringLiteral("1"), QString()), "");
    EXPECT_EQ(f.setfilter(QStringLiteral("a:5"), QStringLiteral("t.n")), "");  // a numeric bound that is no number
    // The field's type decides how the value is read, so an unknown field cannot give a condition.
    EXPECT_EQ(f.setfilter(QStringLiteral("1"), QStringLiteral("t.nosuch")), "");
    // An empty range adds no dangling connector.
    EXPECT_EQ(matching(f.setfilter(QStringLiteral("1,:,2"), QStringLiteral("t.n"))), (QList<double>{1, 2}));
    // Quotes and brackets in the typed text stay data.
    const QString odd = f.setfilter(QStringLiteral("O'B\"R]X,1"), QStringLiteral("t.c"));
    // The text holds an apostrophe, a double quote and a closing bracket, so no single kind of
    // string delimiter can enclose it. It must still give a usable condition, one that simply
    // matches no row.
    ASSERT_FALSE(odd.isEmpty());
    EXPECT_TRUE(matching(odd).isEmpty());
    // Nothing before the value and a star after it must produce the very same string as "AB:",
    // that is "begins with AB".
    EXPECT_EQ(f.evalfilter(QStringLiteral("AB"), QStringLiteral("t.c"), QString(), QStringLiteral("*")),
              f.setfilter(QStringLiteral("AB:"), QStringLiteral("t.c")));
}

TEST_F(FilterBuilderTest, FindAndFilterConditionsOfTheBox) {
    // Find: trimmed, case-insensitive prefix; an empty text matches every row.
    EXPECT_EQ(matching(find_condition('C', QStringLiteral("ab"), QStringLiteral("t.c"))), (QList<double>{1}));
    EXPECT_EQ(matching(find_condition('C', QString(), QStringLiteral("t.c"))).size(), 7);
    // Numbers are searched by the start of their text, so 6 finds 60 and 61.5.
    EXPECT_EQ(matching(find_condition('N', QStringLiteral("6"), QStringLiteral("t.n"))), (QList<double>{60, 61.5}));
    // Dates: the masked text, parts left blank are not asked.
    EXPECT_EQ(matching(find_condition('D', QStringLiteral("  .  .2023"), QStringLiteral("t.d"))), (QList<double>{10}));
    EXPECT_EQ(matching(find_condition('D', QStringLiteral("12.  .    "), QStringLiteral("t.d"))),
              (QList<double>{35, 60, 61.5}));
    // A fully blank date gives no condition at all, unlike an empty character text, whose
    // condition matches all seven rows.
    EXPECT_EQ(find_condition('D', QStringLiteral("  .  .    "), QStringLiteral("t.d")), "");

    bool valid = true;
    // Unlike the prefix search of find, the pattern may match anywhere: a? hits ABC, xab and CAT.
    EXPECT_EQ(matching(filter_condition('C', QStringLiteral("a?"), QStringLiteral("t.c"), valid)),
              (QList<double>{1, 2, 60}));
    // Day and month without a year: 12 January of 2024 and of 2025, but not 12 March.
    EXPECT_EQ(matching(filter_condition('D', QStringLiteral("12.1"), QStringLiteral("t.d"), valid)),
              (QList<double>{35, 61.5}));
    EXPECT_TRUE(valid);
    // An empty result is ambiguous, so the flag tells unusable text from no text. The empty text
    // that follows sets it back to true, which shows that the call writes it in both directions.
    EXPECT_EQ(filter_condition('D', QStringLiteral("x.1"), QStringLiteral("t.d"), valid), "");
    EXPECT_FALSE(valid);
    EXPECT_EQ(filter_condition('N', QString(), QStringLiteral("t.n"), valid), "");
    EXPECT_TRUE(valid);
}

// A grid as the box sees it: members by name only.
class FakeGrid : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString RecordSource MEMBER RecordSource)
    Q_PROPERTY(QString Outer_Filter MEMBER Outer_Filter)
    Q_PROPERTY(QString Total_Filtr MEMBER Total_Filtr)
    Q_PROPERTY(double Recno MEMBER Recno)
public:
    QString RecordSource = QStringLiteral("t"), Outer_Filter, Total_Filtr;
    double Recno = 0;
    int refreshes = 0;
    // Invokable so that it can be called by name through the meta-object; the counter shows that a
    // redraw was asked for.
    Q_INVOKABLE void Refresh() { ++refreshes; }
};

class FakeColumn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString ControlSource MEMBER ControlSource)
    Q_PROPERTY(int ColumnOrder MEMBER ColumnOrder)
    Q_PROPERTY(int Width MEMBER Width)
    Q_PROPERTY(QString Filtr_Value MEMBER Filtr_Value)
    Q_PROPERTY(QString Filtr_Column MEMBER Filtr_Column)
public:
    // Being a child of the grid is the column's only link to it. The box gets just the grid, yet
    // has to take the other columns' conditions into account.
    FakeColumn(QObject* grid, const QString& cs, int order) : QObject(grid), ControlSource(cs), ColumnOrder(order) {}
    QString ControlSource;
    int ColumnOrder = 1, Width = 80;
    QString Filtr_Value, Filtr_Column;
};

TEST_F(FilterBuilderTest, BoxFiltersByItsColumnKeepingTheOthersAndFindsWithoutMovingWhenNothingMatches) {
    FakeGrid grid;
    auto* byc = new FakeColumn(&grid, QStringLiteral("t.c"), 1);
    auto* byn = new FakeColumn(&grid, QStringLiteral("t.n"), 2);
    // Set before the box opens, as if the user had filtered this column earlier.
    byn->Filtr_Value = QStringLiteral("t.n > 1");
    viewfiltrfind box(&grid);

    // The second argument picks the action: 2 filters by the text, 1 goes to the first match.
    ASSERT_TRUE(box.open(byc, 2, QStringLiteral("a")));
    EXPECT_EQ(box.typecolumn, "C");
    EXPECT_EQ(box.field_len, 10);
    EXPECT_EQ(box.filterfull, "t.n > 1");
    EXPECT_EQ(byc->Filtr_Column, "a");
    // The other columns' condition comes first, then this column's own, joined by AND.
    EXPECT_EQ(grid.Total_Filtr, box.filterfull + " AND " + byc->Filtr_Value);
    EXPECT_EQ(cursor->count(), 2);  // xab and CAT; ABC has n = 1

    // An empty text removes this column's condition only.
    box.Text1()->setText(QString());
    EXPECT_TRUE(box.filtr());
    EXPECT_EQ(byc->Filtr_Value, "");
    EXPECT_EQ(cursor->filter_text(), "t.n > 1");  // the other column's filter stays

    ASSERT_TRUE(box.open(byc, 1, QStringLiteral("C")));
    EXPECT_EQ(cursor->value(QStringLiteral("n")).as_double(), 10);  // CK, the first C past the filter
    box.Text1()->setText(QStringLiteral("zz"));
    // With no match the record pointer has to stay on CK.
    box.find();
    EXPECT_EQ(cursor->value(QStringLiteral("n")).as_double(), 10);
    EXPECT_EQ(grid.Recno, cursor->recno());
    EXPECT_GT(grid.refreshes, 0);
}

}  // namespace

#include "filter_builder_test.moc"
