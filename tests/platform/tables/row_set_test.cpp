#include "row_walk.h"
#include "table_fixture.h"

#include "core/error.h"
#include "core/vars.h"
#include "tables/cursor.h"
#include "tables/collation.h"
#include "tables/row_scan.h"
#include "tables/row_set.h"

#include <QFile>
#include <algorithm>

using core::Value;
using tables::RowSet;
using tables_test::rows;
using tables_test::TableTest;
using tables_test::walked;

namespace {

class RowSetTest : public TableTest {
protected:
    // n rows: num = 1..n, name cycling through a few Cyrillic and Latin
    // words, sum = num * 1.5 (null on every seventh), every fifth deleted.
    tables::Cursor& table(int n, const QString& alias = QStringLiteral("t")) {
        auto& c = s().create_table(
            path(alias),
            {{"num", 'N', 8, 0}, {"name", 'C', 30}, {"sum", 'N', 12, 2, true}, {"cnt", 'I', 4}, {"note", 'M'}},
            {.alias = alias, .area = 0});
        static const char* words[] = {"ООО Ромашка", "зао РОМАШКА-2", "Лютик", "ИП Иванов", "romashka", "ООО Василёк"};
        tables::Cursor::Appender app(c);
        for (int i = 1; i <= n; ++i)
            app.add({Value::number(i), Value::text(QString::fromUtf8(words[(i * 7) % 6])),
                     i % 7 == 0 ? Value::null('N') : Value::number(i * 1.5), Value::integer(i % 3),
                     Value::memo(QStringLiteral("заметка %1").arg(i))});
        app.flush();
        for (int i = 5; i <= n; i += 5) {
            c.go(i);
            c.delete_record();
        }
        c.go_top();
        return c;
    }
};

// The set holds exactly the rows that walking the cursor shows, under every
// combination of filter, order and deleted setting.
TEST_F(RowSetTest, HoldsTheRowsTheCursorShows) {
    auto& c = table(3000);
    const char* filters[] = {"",
                             "LIKE([*РОМАШКА*], UPPER(ALLTRIM(name)))",
                             "ATC('ромашка', name) > 0",
                             "'Лютик' $ name",
                             "num > 2500 OR sum < 30",
                             "cnt = 1 AND !DELETED()"};
    c.index_on("name", "byname");
    c.index_on("num", "bynum", true);
    for (const char* order : {"", "byname", "bynum"}) {
        for (bool hide : {true, false}) {
            for (const char* f : filters) {
                s().edit_settings().deleted = hide;
                c.set_order(QString::fromLatin1(order));
                c.set_filter(QString::fromUtf8(f));
                RowSet set(c);
                const auto expect = walked(c);
                EXPECT_EQ(rows(set), expect) << order << " " << hide << " " << f;
                EXPECT_TRUE(set.complete());
                EXPECT_EQ(set.known_size(), qint64(expect.size()));
                for (size_t i = 0; i < expect.size(); i += 97) EXPECT_EQ(set.row_of(expect[i]), qint64(i));
                EXPECT_EQ(set.recno_at(qint64(expect.size())), 0) << "past the end";
            }
        }
    }
    s().edit_settings().deleted = true;
}

// The grid's contains conditions read the field's stored bytes; the same
// condition over a computed text (no bytes to read) must find the same rows.
TEST_F(RowSetTest, ContainsConditionsOverStoredBytesAgreeWithComputedTexts) {
    auto& c = table(600);
    const char* pairs[][2] = {
        {"ATC('ромашка', name) > 0", "ATC('ромашка', name + '') > 0"},
        {"ATC('ВАСИЛЁК', name) = 5", "ATC('ВАСИЛЁК', name + '') = 5"},
        {"ATC('', name) = 0", "ATC('', name + '') = 0"},
        {"'РОМАШКА' $ UPPER(name)", "'РОМАШКА' $ UPPER(name) + ''"},
        {"'ёк' $ LOWER(ALLTRIM(name))", "'ёк' $ LOWER(ALLTRIM(name)) + ''"},
        {"'Ромашка' $ ALLTRIM(name)", "'Ромашка' $ ALLTRIM(name) + ''"},
    };
    for (const auto& p : pairs) {
        c.set_filter(QString::fromUtf8(p[0]));
        RowSet fast(c);
        c.set_filter(QString::fromUtf8(p[1]));
        RowSet general(c);
        EXPECT_EQ(rows(fast), rows(general)) << p[0];
        EXPECT_GT(fast.size(), 0) << p[0];
    }
}

TEST_F(RowSetTest, RowOfAnswersMinusOneForRecordsOutsideTheSet) {
    auto& c = table(40);
    c.set_filter("num <= 10");
    RowSet set(c);
    EXPECT_EQ(set.row_of(5), -1);  // deleted
    EXPECT_EQ(set.row_of(11), -1);  // filtered out
    EXPECT_EQ(set.row_of(0), -1);
    EXPECT_EQ(set.row_of(1000), -1);
    EXPECT_EQ(set.row_of(6), 4);
    c.index_on("num", "desc", true);
    RowSet ordered(c);
    EXPECT_EQ(ordered.row_of(9), 0);
    EXPECT_EQ(ordered.row_of(1), 7);
    EXPECT_EQ(ordered.row_of(10), -1);
    EXPECT_EQ(ordered.row_of(11), -1);
}

TEST_F(RowSetTest, ReadsRowsWithoutMovingThePointer) {
    auto& c = table(50);
    auto& child =
        s().create_table(path("child"), {{"num", 'N', 8, 0}, {"what", 'C', 10}}, {.alias = "child", .area = 0});
    for (int i = 1; i <= 50; ++i) child.append({Value::number(i), Value::text(QStringLiteral("c%1").arg(i))});
    child.index_on("num", "num");
    c.set_relation("num", "child");
    c.go(17);
    c.set_filter("num > 10");
    RowSet set(c);
    EXPECT_EQ(c.recno(), 17);
    EXPECT_EQ(child.recno(), 17);  // the child still follows the parent's record
    EXPECT_EQ(set.value(0, 0).as_double(), 11);
    EXPECT_EQ(set.value(1, 1).as_string().trimmed(), QString::fromUtf8("ООО Ромашка"));  // record 12
    EXPECT_EQ(set.value(0, 4).as_string(), QStringLiteral("заметка 11"));
    const QByteArray rec = set.record(0);
    EXPECT_EQ(rec.size(), c.file().record_length());
    EXPECT_EQ(rec[0], ' ');
    EXPECT_EQ(c.recno(), 17);
    EXPECT_THROW(set.value(set.size(), 0), core::Error);
    EXPECT_THROW(set.value(0, 99), core::Error);
}

// Buffered changes count: for membership when the set is made, and for the
// values read afterwards.
TEST_F(RowSetTest, AppliesPendingBufferedChanges) {
    auto& c = table(20);
    c.set_buffering(tables::buffering::table);
    c.go(3);
    c.replace("name", Value::text(QStringLiteral("Буферная")));
    c.append({Value::number(21), Value::text(QStringLiteral("Буферная новая"))});
    c.set_filter("'Буферная' $ name");
    RowSet set(c);
    EXPECT_EQ(rows(set), (std::vector<qint64>{3, 21}));
    EXPECT_EQ(set.value(1, 0).as_double(), 21);
    EXPECT_EQ(set.value(0, 1).as_string().trimmed(), QStringLiteral("Буферная"));

    // A buffered write after the set was made: the stamps move and the value reads anew.
    const quint64 stamp = set.stamp(), content = set.content_stamp();
    c.go(3);
    c.replace("name", Value::text(QStringLiteral("Буферная ещё")));
    EXPECT_NE(set.stamp(), stamp);
    EXPECT_NE(set.content_stamp(), content);
    EXPECT_EQ(set.value(0, 1).as_string().trimmed(), QStringLiteral("Буферная ещё"));
    EXPECT_EQ(set.size(), 2) << "membership is not examined again";
    c.table_revert();
}

// Records read a block of rows at a time are those read row by row: runs of
// neighbouring records and single ones, buffered changes and appended rows.
TEST_F(RowSetTest, RecordsOfManyRowsAreTheRowsRecords) {
    auto& c = table(300);
    c.set_buffering(tables::buffering::table);
    c.go(12);
    c.replace("name", Value::text(QStringLiteral("Буферная")));
    c.append({Value::number(301), Value::text(QStringLiteral("новая"))});
    for (const char* filter : {"", "num % 3 != 1 OR num > 250"}) {
        c.set_filter(QString::fromLatin1(filter));
        RowSet set(c);
        const qint64 n = set.size();
        QByteArray block;
        for (qint64 from : {qint64(0), qint64(7), n - 5}) {
            ASSERT_EQ(set.records(from, 100, block), std::min<qint64>(100, n - from)) << filter << from;
            for (qint64 k = 0; from + k < n && k < 100; ++k)
                ASSERT_EQ(block.mid(k * c.file().record_length(), c.file().record_length()), set.record(from + k))
                    << filter << from + k;
        }
        EXPECT_EQ(set.records(n, 10, block), 0);
    }
    c.table_revert();
}

TEST_F(RowSetTest, RefreshMovesTheContentStamp) {
    auto& c = table(10);
    RowSet set(c);
    const quint64 stamp = set.stamp(), content = set.content_stamp();
    set.refresh();
    EXPECT_NE(set.content_stamp(), content);
    EXPECT_NE(set.stamp(), stamp);
}

TEST_F(RowSetTest, FilterFaults) {
    auto& c = table(30);
    // An unknown name fails on the first record: from the constructor.
    c.set_filter("nosuchfield > 1");
    EXPECT_THROW({ RowSet set(c); }, core::Error);
    c.set_filter("name > 1");
    EXPECT_THROW({ RowSet set(c); }, core::Error);
    // A mismatch further down stops the build there and says so.
    c.set_filter("IIF(num < 20, .T., name)");
    RowSet set(c);
    EXPECT_EQ(set.size(), 16);  // records 1..19 without 5, 10, 15
    EXPECT_TRUE(set.cancelled());
    EXPECT_FALSE(set.complete());
    EXPECT_FALSE(set.error().isEmpty());
    EXPECT_EQ(set.recno_at(16), 0);
}

// Filters the workers cannot evaluate (another alias) build on the owning
// thread through pump() and give the same rows.
TEST_F(RowSetTest, OwnerThreadFiltersBuildThroughPump) {
    auto& c = table(2000);
    auto& other = s().create_table(path("other"), {{"lim", 'N', 8, 0}}, {.alias = "other", .area = 0});
    other.append({Value::number(1500)});
    c.set_filter(QStringLiteral("num > other.lim"));
    RowSet set(c);
    EXPECT_TRUE(set.on_owner_thread());
    while (set.pump(0)) {}
    EXPECT_TRUE(set.complete());
    EXPECT_EQ(rows(set), walked(c));
    EXPECT_EQ(set.examined(), set.records());
}

// The native scan against the interpreter's walk of the cursor on a table
// of every stored type with nulls and deleted rows: conditions over fields,
// Cyrillic case folding and memory variables (read as their values when the
// set is made) reach the same rows, and the counts of non-null values agree.
TEST_F(RowSetTest, ScanAgreesWithTheInterpreterOverEveryFieldType) {
    auto& c = s().create_table(path("all"),
                               {{"txt", 'C', 20, 0, true},
                                {"num", 'N', 10, 2, true},
                                {"dat", 'D', 0, 0, true},
                                {"flg", 'L', 0, 0, true},
                                {"cnt", 'I', 4},
                                {"dbl", 'B', 8, 2, true},
                                {"tim", 'T', 0, 0, true},
                                {"vc", 'C', 30}},
                               {.alias = "all", .area = 0});
    static const char* words[] = {"ООО Ромашка", "зао РОМАШКА-2", "Лютик", "ёлка Ёж", "romashka"};
    tables::Cursor::Appender app(c);
    for (int i = 1; i <= 3000; ++i) {
        const bool null = i % 11 == 0;
        app.add({null ? Value::null('C') : Value::text(QString::fromUtf8(words[i % 5])),
                 i % 13 == 0 ? Value::null('N') : Value::number(i * 0.5, 10, 2),
                 i % 17 == 0 ? Value::null('D') : Value::date(QDate(2024, 1, 1).addDays(i % 400)),
                 i % 19 == 0 ? Value::null('L') : Value::logical(i % 2 == 0), Value::integer(i % 7),
                 i % 23 == 0 ? Value::null('B') : Value::number(i * 0.25),
                 i % 29 == 0 ? Value::null('T') : Value::datetime(QDateTime(QDate(2024, 3, 1), QTime(i % 24, 0))),
                 Value::text(QString::fromUtf8(words[(i + 2) % 5]))});
    }
    app.flush();
    for (int i = 3; i <= 3000; i += 9) {
        c.go(i);
        c.delete_record();
    }
    core::vars().set("m_word", Value::text(QStringLiteral("ромашка")));
    core::vars().set("m_from", Value::date(QDate(2024, 6, 1)));
    core::vars().set("m_lim", Value::number(700));
    core::vars().set("m_time", Value::datetime(QDateTime(QDate(2024, 3, 1), QTime(10, 0))));
    const char* conditions[] = {
        "LIKE([*РОМАШКА*], UPPER(txt))",
        "UPPER(ALLTRIM(vc)) == 'ЗАО РОМАШКА-2'",
        "ATC(m_word, txt) > 0",
        "LIKE('*ЁЖ*', UPPER(txt))",
        "ISNULL(txt) OR ISNULL(num)",
        "num > m_lim AND !ISNULL(dat)",
        "dat >= m.m_from AND flg",
        "cnt = 3 OR dbl < 10",
        "!ISNULL(tim) AND tim < m_time",
        "BETWEEN(num, 100, 200) AND !DELETED()",
        // Fields named with the table's alias, as the grid writes its conditions.
        "LIKE('*РОМАШКА*',UPPER(ALLTRIM(ALL.TXT)))",
        "LIKE('*ЁЖ*',UPPER(ALLTRIM(all.txt))) OR all.num < 20",
        "'ОМАШ' $ UPPER(all.txt) AND !ISNULL(all.dat)",
        "'Ром' $ all.txt",
        "LIKE('*ЁЖ*', UPPER(all.vc))",
    };
    for (bool hide : {true, false}) {
        s().edit_settings().deleted = hide;
        for (const char* f : conditions) {
            c.set_filter(QString::fromUtf8(f));
            RowSet set(c);
            EXPECT_FALSE(set.on_owner_thread()) << f;
            const auto expect = walked(c);
            EXPECT_EQ(rows(set), expect) << hide << " " << f;
            // Counts of non-null values of every field, against the cursor.
            std::vector<int> all(size_t(c.field_count()));
            for (int k = 0; k < c.field_count(); ++k) all[size_t(k)] = k;
            std::vector<qint64> want(all.size(), 0);
            for (qint64 r : expect) {
                c.go(r);
                for (int k : all) want[size_t(k)] += c.field_value(k).is_null() ? 0 : 1;
            }
            const auto t = set.totals({1, 5}, all);
            EXPECT_EQ(t.present, want) << hide << " " << f;
            double sum = 0;
            for (qint64 r : expect) {
                c.go(r);
                sum += c.field_value(1).is_null() ? 0 : c.field_value(1).as_double();
            }
            EXPECT_DOUBLE_EQ(t.sums[0], sum) << f;
        }
    }
    // The stored-bytes search on an aliased field against the same test on
    // the decoded text (a concatenation is never read as bytes).
    for (bool hide : {true, false}) {
        s().edit_settings().deleted = hide;
        for (const auto& [bytes, decoded] : std::vector<std::pair<const char*, const char*>>{
                 {"LIKE('*ЁЛКА*',UPPER(ALLTRIM(all.txt)))", "LIKE('*ЁЛКА*',UPPER(ALLTRIM(all.txt) + ''))"},
                 {"LIKE('*ромашка*',LOWER(all.txt))", "LIKE('*ромашка*',LOWER(all.txt + ''))"},
                 {"'Ёж' $ all.txt", "'Ёж' $ (all.txt + '')"},
                 {"ATC('ROMA', all.txt) > 0", "ATC('ROMA', all.txt + '') > 0"}}) {
            c.set_filter(QString::fromUtf8(decoded));
            RowSet slow(c);
            c.set_filter(QString::fromUtf8(bytes));
            RowSet fast(c);
            EXPECT_FALSE(fast.on_owner_thread()) << bytes;
            EXPECT_FALSE(rows(slow).empty()) << decoded;
            EXPECT_EQ(rows(fast), rows(slow)) << hide << " " << bytes;
        }
    }
    // A variable that is not there fails as the interpreter fails.
    c.set_filter(QStringLiteral("num > m_none"));
    EXPECT_THROW(RowSet{c}, core::Error);
    for (const char* v : {"m_word", "m_from", "m_lim", "m_time"}) core::vars().release(QString::fromLatin1(v));
}

TEST_F(RowSetTest, TotalsSumTheRowsOfTheSet) {
    auto& c = table(100);
    c.set_filter("num <= 20");
    RowSet set(c);
    const auto t = set.totals({0, 2, 3});
    // Records 1..20 without 5, 10, 15, 20; sum null on 7 and 14.
    double sum_num = 0, sum_sum = 0, sum_cnt = 0;
    qint64 n = 0, sums = 0;
    for (int i = 1; i <= 20; ++i) {
        if (i % 5 == 0) continue;
        ++n;
        sum_num += i;
        sum_cnt += i % 3;
        if (i % 7 != 0) {
            sum_sum += i * 1.5;
            ++sums;
        }
    }
    EXPECT_EQ(t.rows, n);
    EXPECT_DOUBLE_EQ(t.sums[0], sum_num);
    EXPECT_DOUBLE_EQ(t.sums[1], sum_sum);
    EXPECT_DOUBLE_EQ(t.sums[2], sum_cnt);
    EXPECT_EQ(t.non_null, (std::vector<qint64>{n, sums, n}));
    EXPECT_THROW(set.totals({1}), core::Error);  // a text field
    EXPECT_THROW(set.totals({42}), core::Error);  // no such field
    EXPECT_EQ(set.totals({}).rows, n);
}

TEST_F(RowSetTest, CancelKeepsTheKnownRows) {
    auto& c = table(500);
    c.set_filter("num < m_nolimit");
    core::vars().set("m_nolimit", Value::number(1e9));
    RowSet set(c);
    set.cancel();
    // A chunk a worker was scanning when the cancel came may still land; what
    // is kept once the workers stopped is a prefix of the rows, and stays.
    const qint64 size = set.size();
    EXPECT_TRUE(set.cancelled() || set.complete());
    EXPECT_EQ(set.known_size(), size);
    EXPECT_LE(size, 500);
    for (qint64 r = 0; r < size; ++r) ASSERT_EQ(set.recno_at(r), r + 1);
    EXPECT_FALSE(set.pump());
    EXPECT_EQ(set.size(), size);
    core::vars().release("m_nolimit");
}

// Tables large enough for several worker chunks and the order build on the
// workers: the same rows as walking the cursor, with 1 and 6 threads.
TEST_F(RowSetTest, WorkerBuildsMatchTheCursorOnLargeTables) {
    auto& c = table(40000);
    // The order by name: by the collation key of the trimmed name, then record number.
    std::vector<std::pair<QByteArray, qint64>> expect_order;
    for (qint64 r = 1; r <= c.reccount(); ++r) {
        c.go(r);
        expect_order.emplace_back(
            tables::collation_key(c.value("name").as_string().trimmed(), s().settings().collation), r);
    }
    std::sort(expect_order.begin(), expect_order.end());
    for (int threads : {1, 6}) {
        tables::set_scan_threads(threads);
        c.set_order("");
        c.delete_tag("byname");
        c.index_on("name", "byname");  // built on the workers
        s().edit_settings().deleted = false;
        c.set_filter("");
        RowSet all(c);
        ASSERT_EQ(all.size(), qint64(expect_order.size()));
        for (size_t i = 0; i < expect_order.size(); i += 37)
            ASSERT_EQ(all.recno_at(qint64(i)), expect_order[i].second) << i;
        // Keys that never repeat take the other way through the build.
        c.index_on("STR(50000 - num, 8)", "reverse");
        RowSet reverse(c);
        ASSERT_EQ(reverse.size(), c.reccount());
        for (qint64 i = 0; i < reverse.size(); i += 41) ASSERT_EQ(reverse.recno_at(i), c.reccount() - i) << i;
        // Keys that repeat only past the first chunk (each new there), by key then record.
        c.index_on("STR(num % 17000, 8)", "cycle");
        RowSet cycle(c);
        ASSERT_EQ(cycle.size(), c.reccount());
        for (qint64 i = 1; i < cycle.size(); ++i) {
            const qint64 a = cycle.recno_at(i - 1), b = cycle.recno_at(i);
            ASSERT_TRUE(a % 17000 < b % 17000 || (a % 17000 == b % 17000 && a < b)) << i << ": " << a << " " << b;
        }
        s().edit_settings().deleted = true;
        for (const char* order : {"", "byname", "reverse"}) {
            c.set_order(QString::fromLatin1(order));
            for (const char* f : {"", "LIKE([*РОМАШКА*], UPPER(ALLTRIM(name)))", "num % 1000 = 7"}) {
                c.set_filter(QString::fromUtf8(f));
                RowSet set(c);
                EXPECT_FALSE(set.on_owner_thread());
                EXPECT_EQ(rows(set), walked(c)) << threads << " " << order << " " << f;
                EXPECT_EQ(set.examined(), set.records());
                EXPECT_LE(set.memory_bytes(), 16 * set.records());
            }
        }
    }
    tables::set_scan_threads(0);
}

TEST_F(RowSetTest, TotalsAgreeAcrossOrdersAndDensities) {
    auto& c = table(40000);
    c.index_on("name", "byname");
    for (const char* f : {"", "num % 2 = 0", "num % 1000 = 7", "ATC('лютик', name) > 0"}) {
        c.set_order("");
        c.set_filter(QString::fromUtf8(f));
        double sum = 0;
        qint64 n = 0, sums = 0;
        c.scan({}, [&](tables::Cursor& cur) {
            ++n;
            if (!cur.value("sum").is_null()) {
                sum += cur.value("sum").as_double();
                ++sums;
            }
            return true;
        });
        for (const char* order : {"", "byname"}) {
            c.set_order(QString::fromLatin1(order));
            RowSet set(c);
            const auto t = set.totals({2});
            EXPECT_EQ(t.rows, n) << f << order;
            EXPECT_NEAR(t.sums[0], sum, 1e-6 * std::max(1.0, sum)) << f << order;
            EXPECT_EQ(t.non_null[0], sums) << f << order;
        }
    }
}

// Totals gathered while the set is built are the very sums and counts a
// pass of their own gives, over every number type, nulls and deleted rows;
// a write or a buffered change after the build sends totals() back to a pass.
TEST_F(RowSetTest, TotalsGatheredByTheBuildEqualAPassOfTheirOwn) {
    auto& c = s().create_table(path("g"),
                               {{"n", 'N', 10, 2, true},
                                {"f", 'F', 12, 3},
                                {"i", 'I', 4},
                                {"y", 'Y', 8},
                                {"b", 'B', 8, 2, true},
                                {"txt", 'C', 20, 0, true},
                                {"d", 'D', 0, 0, true},
                                {"c", 'C', 10}},
                               {.alias = "g", .area = 0});
    static const char* words[] = {"ООО Ромашка", "ромб", "Лютик", "", "РОМАШКА"};
    tables::Cursor::Appender app(c);
    for (int i = 1; i <= 40000; ++i)
        app.add({i % 7 == 0 ? Value::null('N') : Value::number(i * 0.37, 10, 2), Value::number(i * 1.001, 12, 3),
                 Value::integer(i % 11 - 5), Value::currency(i * 0.0101),
                 i % 5 == 0 ? Value::null('B') : Value::number(1.0 / i),
                 i % 9 == 0 ? Value::null('C') : Value::text(QString::fromUtf8(words[i % 5])),
                 i % 4 == 0 ? Value::null('D') : Value::date(QDate(2024, 1, 1).addDays(i % 300)),
                 Value::text(QStringLiteral("x"))});
    app.flush();
    for (int i = 6; i <= 40000; i += 13) {
        c.go(i);
        c.delete_record();
    }
    const std::vector<int> sums{0, 1, 2, 3, 4}, counted{5, 6, 7, 0};
    auto same = [](const RowSet::Totals& a, const RowSet::Totals& b, const QString& what) {
        EXPECT_EQ(a.rows, b.rows) << qPrintable(what);
        EXPECT_EQ(a.sums, b.sums) << qPrintable(what);
        EXPECT_EQ(a.non_null, b.non_null) << qPrintable(what);
        EXPECT_EQ(a.present, b.present) << qPrintable(what);
    };
    for (bool hide : {true, false}) {
        s().edit_settings().deleted = hide;
        for (const char* f : {"", "'ром' $ LOWER(txt)", "i % 3 = 1", "LIKE('*РОМ*',UPPER(txt)) AND !ISNULL(n)"}) {
            c.set_filter(QString::fromUtf8(f));
            RowSet gathered(c, RowSet::Gather{sums, counted});
            RowSet pass(c);
            same(gathered.totals(sums, counted), pass.totals(sums, counted), QString::fromUtf8(f));
            EXPECT_GT(pass.size(), 0) << f;
            // Other fields than those gathered: a pass of their own.
            same(gathered.totals({1}, {5}), pass.totals({1}, {5}), QString::fromUtf8(f));
        }
    }
    s().edit_settings().deleted = true;
    c.set_filter(QStringLiteral("'ром' $ LOWER(txt)"));
    RowSet gathered(c, RowSet::Gather{sums, counted});
    const RowSet::Totals before = gathered.totals(sums, counted);
    // A write to a row of the set after the build.
    c.go(gathered.recno_at(3));
    const Value old = c.value("n");
    c.replace("n", Value::number(100000, 10, 2));
    const RowSet::Totals written = gathered.totals(sums, counted);
    EXPECT_NEAR(written.sums[0], before.sums[0] - (old.is_null() ? 0 : old.as_double()) + 100000, 1e-6);
    same(written, RowSet(c).totals(sums, counted), QStringLiteral("after a write"));
    // A buffered change: the build does not gather, totals() applies it.
    c.set_buffering(tables::buffering::table);
    c.go(gathered.recno_at(5));
    c.replace("f", Value::number(-5000, 12, 3));
    same(RowSet(c, RowSet::Gather{sums, counted}).totals(sums, counted), RowSet(c).totals(sums, counted),
         QStringLiteral("buffered"));
    same(gathered.totals(sums, counted), RowSet(c).totals(sums, counted), QStringLiteral("buffered after the build"));
    c.table_revert();
}

TEST_F(RowSetTest, CancelStopsAWorkerBuildWithAValidPrefix) {
    auto& c = table(40000);
    c.set_filter("num % 3 = 0");
    auto set = std::make_unique<RowSet>(c);
    set->cancel();
    const qint64 n = set->size();
    EXPECT_TRUE(set->cancelled() || set->complete());
    const auto expect = walked(c);
    ASSERT_LE(n, qint64(expect.size()));
    for (qint64 i = 0; i < n; i += 101) EXPECT_EQ(set->recno_at(i), expect[size_t(i)]);
    set.reset();  // no builder left behind
}

// A set asked for its first block first: those rows at once, the rest only
// when started or when a member waits past them; the same rows in the end,
// and a cancel while held keeps the first block without waiting on anything.
TEST_F(RowSetTest, AHeldSetHasItsFirstBlockAndGoesOnWhenStartedOrWaitedOn) {
    auto& c = table(40000);
    for (const char* f : {"", "num % 3 = 0", "num % 1000 = 7"}) {
        c.set_filter(QString::fromUtf8(f));
        const auto expect = walked(c);
        const qint64 first = qint64(std::count_if(expect.begin(), expect.end(), [](qint64 r) { return r <= 2048; }));
        for (int way = 0; way < 3; ++way) {
            RowSet set(c, RowSet::Start::first_block);
            // Too few rows for a screen in the first block: it goes on at once.
            const bool held = first >= 128;
            EXPECT_EQ(set.held(), held) << f;
            if (held) {
                EXPECT_EQ(set.known_size(), first) << f;
                EXPECT_FALSE(set.complete());
                EXPECT_EQ(set.recno_at(first - 1), expect[size_t(first - 1)]);
                EXPECT_TRUE(set.held());  // a known row waits on nothing
            }
            if (way == 0) set.start();
            if (way == 2 && held) {
                set.cancel();
                EXPECT_TRUE(set.cancelled());
                EXPECT_EQ(set.size(), first);
                EXPECT_EQ(set.recno_at(first), 0);
                continue;
            }
            EXPECT_EQ(rows(set), expect) << f << " " << way;  // way 1: size() starts it
            EXPECT_FALSE(set.held());
            EXPECT_EQ(set.examined(), set.records());
        }
    }
    // Wide records: a smaller first block, the rest of the first chunk left
    // to the workers; held only when the block fills a screen.
    for (int fields : {10, 80}) {
        tables::FieldList f;
        for (int k = 0; k < fields; ++k) f.push_back({QStringLiteral("w%1").arg(k), 'C', 250});
        auto& wide = s().create_table(path(QStringLiteral("wide%1").arg(fields)), f, {.alias = "wide", .area = 0});
        {
            tables::Cursor::Appender app(wide);
            for (int i = 1; i <= 5000; ++i)
                app.add(std::vector<Value>(size_t(fields), Value::text(QString::number(i))));
        }
        for (int i = 3; i <= 5000; i += 3) {
            wide.go(i);
            wide.delete_record();
        }
        RowSet set(wide, RowSet::Start::first_block);
        EXPECT_EQ(set.held(), fields == 10);  // 192 records of 2.5 KB; 64 of 20 KB
        EXPECT_LT(set.known_size(), 2048 * 2 / 3);
        EXPECT_EQ(rows(set), walked(wide)) << fields;
        s().close(QStringLiteral("wide"));
    }
    // Natural order only: an ordered set starts at once.
    c.set_filter("");
    c.index_on("name", "byname");
    RowSet ordered(c, RowSet::Start::first_block);
    EXPECT_FALSE(ordered.held());
    EXPECT_EQ(rows(ordered), walked(c));
}

// Another writer may cut the file short while a scan copies from the mapped
// file: the copy falls back to reading, which finds the records gone.
TEST_F(RowSetTest, ScansSurviveAFileCutShortUnderTheirMapping) {
    auto& c = table(3000);
    tables::DbfFile& f = c.file();
    const auto mapped = f.mapped_records();
    ASSERT_EQ(mapped.count, 3000);
    const tables::Spans spans = tables::spans_for(f, {f.field_index("name")});
    QByteArray buf(100 * f.record_length(), '\0');
    EXPECT_EQ(tables::fill_block(f, 2901, 100, &spans, buf.data()), 100);
    EXPECT_EQ(QByteArrayView(buf.constData() + f.field(f.field_index("name")).offset, 3).size(), 3);
    QFile file(f.path());
    ASSERT_TRUE(file.resize(f.header_length() + 1000 * qint64(f.record_length())));
    // The old mapping still reaches past the end: the copy says it failed.
    EXPECT_FALSE(tables::copy_spans(mapped.records + 2900 * qint64(f.record_length()), 100, f.record_length(),
                                    spans.data(), spans.size(), buf.data()));
    EXPECT_EQ(tables::fill_block(f, 2901, 100, &spans, buf.data()), 0);  // gone
    EXPECT_EQ(tables::fill_block(f, 901, 200, &spans, buf.data()), 100);
}

}  // namespace
