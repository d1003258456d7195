// Round trips with independent readers and writers of table files.
#include "table_fixture.h"

#include "core/error.h"
#include "tables/dbf_file.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QProcess>

using tables_test::TableTest;

namespace {

QString peer_script() { return QStringLiteral(AD_SOURCE_DIR "/tests/platform/tables/peer/dbf_peer.py"); }

std::string joined(const QStringList& l) { return l.join(QLatin1Char('\n')).toStdString(); }

// Runs the peer script in one of its modes on the file and returns its standard output as lines.
// The call blocks until the script ends, for at most 60 seconds. A non-zero exit is recorded with
// the script's error text, but the lines read so far are still returned, so the caller's
// comparison shows the difference as well. Empty lines are dropped, which also removes the one
// after the last newline.
QStringList run_peer(const QString& mode, const QString& file) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {peer_script(), mode, file});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The records as the peer script prints them.
QStringList our_lines(tables::Cursor& c) {
    QStringList names;
    for (const auto& f : c.fields()) names << f.name;
    // The heading with the field names takes index 0, so record r is found at index r of the
    // result.
    QStringList out{QLatin1Char('#') + names.join(QLatin1Char('|'))};
    for (qint64 r = 1; r <= c.reccount(); ++r) {
        // This moves the caller's cursor and leaves it on the last record, so a caller that needs
        // a certain record has to go to it again.
        c.go(r);
        QStringList vals;
        for (int i = 0; i < c.field_count(); ++i) {
            core::Value v = c.value(i);
            QString s;
            if (v.is_null())
                s = QStringLiteral("NULL");
            else
                switch (c.field_type(i)) {
                    // The numeric types share one form with four decimals, enough for the digits
                    // of a currency value: 42 becomes 42.0000, 0.125 becomes 0.1250 and 12.3456
                    // stays as it is.
                    case 'N':
                    case 'F':
                    case 'I':
                    case 'Y':
                    case 'B': s = QString::number(v.as_double(), 'f', 4); break;
                    case 'D':
                        s = v.is_empty_date() ? QStringLiteral("NULL") : v.as_qdate().toString(Qt::ISODate);
                        break;
                    case 'T':
                        s = v.is_empty_date() ? QStringLiteral("NULL")
                                              : v.as_qdatetime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                        break;
                    case 'L': s = v.as_bool() ? QStringLiteral("T") : QStringLiteral("F"); break;
                    default: {
                        // Character fields come back padded to their width, so the blanks at the
                        // end are cut. Memos take this branch too and lose their trailing blanks
                        // in the text form.
                        s = v.as_string();
                        while (s.endsWith(u' ')) s.chop(1);
                        // A raw line break inside a memo would split one record over several
                        // lines, as run_peer cuts the output at each newline.
                        s.replace(QLatin1String("\r"), QLatin1String("\\r"))
                            .replace(QLatin1String("\n"), QLatin1String("\\n"));
                    }
                }
            vals << s;
        }
        out << vals.join(QLatin1Char('|'));
    }
    return out;
}

class DbfCompat : public TableTest {};

TEST_F(DbfCompat, OurTablesReadBackEqualThroughBothPeers) {
    // python3-dbf numbers null bits by field position where the format
    // numbers the nullable fields in turn: with the nullable fields first,
    // both agree.
    auto& c = s().create_table(path("ours"),
                               {{"opt", 'N', 5, 0, true},
                                {"optc", 'C', 6, 0, true},
                                {"name", 'C', 20},
                                {"amount", 'N', 12, 2},
                                {"qty", 'I'},
                                {"price", 'Y'},
                                {"ratio", 'B', 8, 3},
                                {"day", 'D'},
                                {"stamp", 'T'},
                                {"flag", 'L'},
                                {"note", 'M'}},
                               {.alias = {}, .area = 0});
    using V = core::Value;
    // The memo holds a line break and the name holds ё and Ё, so the escaping above and the code
    // page are both exercised.
    c.append({V::number(7), V::text("abc"), V::text("Ромашка ООО ёЁ"), V::number(-1234.56), V::integer(42),
              V::currency(12.3456), V::number(0.125), V::date(QDate(2024, 3, 5)),
              V::datetime(QDateTime(QDate(2024, 3, 5), QTime(13, 45, 7))), V::logical(true),
              V::memo(QStringLiteral("памятка\r\nвторая строка"))});
    // The nullable fields are null here and the dates and the memo are empty, which keeps null and
    // empty apart within one record.
    c.append({V::null('N'), V::null('C'), V::text("Я"), V::number(0.1), V::integer(-7), V::currency(0), V::number(-2.5),
              V::empty_date(), V::empty_datetime(), V::logical(false), V::memo(QString())});
    // Values that fill their fields: -9999 takes the 5 places of opt, 999999999.99 the 12 of
    // amount, 20 letters the whole of name, and 2147483647 is the largest signed 32-bit integer.
    c.append({V::number(-9999), V::text(""), V::text(QString(20, u'Ж')), V::number(999999999.99),
              V::integer(2147483647), V::currency(-922337203685.4775), V::number(1e10), V::date(QDate(1899, 12, 31)),
              V::datetime(QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0))), V::logical(true),
              V::memo(QString(150, u'ю') + QStringLiteral("конец"))});
    // The lines and the path are taken while the cursor is open; the table is closed before the
    // peers read the file.
    const QStringList ours = our_lines(c);
    const QString file = c.dbf_path();
    s().close(c.alias());

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(uchar(f.read(30).at(29)), 0xC9);  // the Windows-1251 mark

    QStringList dbfread = run_peer("read-dbfread", file);
    // dbfread knows no null flags (it shows the blanks under them) and gives
    // an empty memo as None.
    QStringList expect_dbfread = ours;
    // Index 2 is the second record. It differs from our line in two places: optc is an empty text
    // where we print NULL, and the empty memo is NULL where we print nothing.
    expect_dbfread[2] = QStringLiteral("NULL||Я|0.1000|-7.0000|0.0000|-2.5000|NULL|NULL|F|NULL");
    EXPECT_EQ(joined(dbfread), joined(expect_dbfread));
    EXPECT_EQ(joined(run_peer("read-dbf", file)), joined(ours));
}

TEST_F(DbfCompat, TablesOfThePeerReadHere) {
    const QString file = path("theirs.dbf");
    run_peer("write", file);
    auto& c = s().use(file, {.alias = {}, .area = 0});
    EXPECT_TRUE(c.file().damaged().isEmpty());
    // Both sides read the same file, so the peer's own reading is the expected value and no copy
    // of its data is needed here.
    EXPECT_EQ(joined(run_peer("read-dbf", file)), joined(our_lines(c)));
    c.go(1);
    EXPECT_EQ(c.value("name").as_string(), QStringLiteral("Ромашка ООО         "));
    EXPECT_EQ(c.value("price").kind(), core::Value::Kind::Currency);
    // Currency is counted in ten-thousandths, so 12.3456 is 123456 units. Comparing the integer
    // avoids rounding through a double.
    EXPECT_EQ(c.value("price").currency_units(), 123456);
    c.go(2);
    EXPECT_TRUE(c.value("opt").is_null());
    // And it stays readable for them after we write to it.
    c.replace("note", core::Value::memo(QStringLiteral("дописано нами")));
    // The field was null in this record, so the write has to turn a null into a value.
    c.replace("opt", core::Value::number(5));
    // Six values are given and the other fields are left to append; the comparison below covers
    // what it stored in them.
    c.append({core::Value::number(3), core::Value::text("третья"), core::Value::number(1.5), core::Value::integer(3),
              core::Value::currency(3), core::Value::number(3)});
    const QStringList ours = our_lines(c);
    s().close(c.alias());
    EXPECT_EQ(joined(run_peer("read-dbf", file)), joined(ours));
}

}  // namespace
