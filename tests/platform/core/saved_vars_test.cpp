/*
 * Exercises the text format that keeps variables on disk, in both directions. A record is one line
 * in code page 1251 with a name, a type letter and a value; an array has a header line with its
 * sizes, then a line for each element. Some tests write and read back through the library, others
 * put raw text on disk to reach damage that the writer would not produce. MMConst is read from the
 * same format but keeps only certain names and types, and the last test makes writes fail by
 * limiting file size.
 */
#include "core/codepage.h"
#include "core/error.h"
#include "core/saved_vars.h"
#include "core/program_settings.h"
#include "core/vars.h"
#include "support/file_size_limit.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace core;
using namespace Qt::StringLiterals;

namespace {

// Encodes the text itself and skips the library's writer, so malformed records reach the reader
// unchanged. It uses EXPECT because ASSERT cannot be used in a function that returns a value.
QString write_raw(const QTemporaryDir& tmp, const QString& name, const QString& text) {
    const QString p = tmp.path() + u'/' + name;
    QFile f(p);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(to_cp1251(text));
    return p;
}

QByteArray read_file_bytes_for_test(const QString& p) {
    QFile f(p);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

}  // namespace

TEST(SavedVars, RoundTripKeepsEveryValue) {
    QTemporaryDir tmp;
    // One size makes a one-dimensional array; subscripts start at 1.
    auto one = std::make_shared<ValueArray>(3);
    one->at(1) = Value::text(u"C:\\Аудит\\Work\\"_s);
    one->at(2) = Value::number(-3.25);
    one->at(3) = Value::logical(true);
    auto two = std::make_shared<ValueArray>(2, 2);
    two->at(1, 1) = Value::text(u"поле"_s);
    two->at(1, 2) = Value::date(QDate(2024, 1, 31));
    two->at(2, 1) = Value::empty_date();
    two->at(2, 2) = Value::text(QString());
    // The text values are chosen to break a naive format: outer blanks that trimming would lose,
    // line ends that would cut a record in two, and a literal %0A that must not come back as a
    // line feed. Names may hold Cyrillic letters.
    const SavedVars vars = {
        {u"mma1"_s, Value::text(u"Главное окно"_s)},
        {u"spaced"_s, Value::text(u"  blanks at both ends  "_s)},
        {u"odd"_s, Value::text(u"50% a\r\nb\rc%0A"_s)},
        {u"lсserver"_s, Value::text(u"srv"_s)},  // Cyrillic с in the name
        {u"n1"_s, Value::number(2)},
        {u"n2"_s, Value::number(0.1)},
        {u"n3"_s, Value::number(-1e20)},
        {u"i"_s, Value::integer(42)},
        {u"yes"_s, Value::logical(true)},
        {u"no"_s, Value::logical(false)},
        {u"d"_s, Value::date(QDate(1999, 12, 31))},
        {u"dempty"_s, Value::empty_date()},
        {u"t"_s, Value::datetime(QDateTime(QDate(2024, 2, 29), QTime(13, 45, 7)))},
        {u"arr1"_s, Value::array(one)},
        {u"arr2"_s, Value::array(two)},
    };
    const QString p = tmp.path() + u"/MMConst"_s;
    write_saved_vars(p, vars);
    const SavedVars back = read_saved_vars(p);
    // Asserted, because the loop indexes back by positions taken from vars.
    ASSERT_EQ(back.size(), vars.size());
    // Comparing by position also proves that the order of the records is kept.
    for (size_t i = 0; i < vars.size(); ++i) {
        EXPECT_EQ(back[i].first, vars[i].first);
        const Value& w = vars[i].second;
        const Value& g = back[i].second;
        if (w.kind() == Value::Kind::Array) {
            // Stops the test before as_array() is called on a value of another kind.
            ASSERT_EQ(g.kind(), Value::Kind::Array);
            auto a = w.as_array(), b = g.as_array();
            EXPECT_EQ(b->rows(), a->rows());
            EXPECT_EQ(b->cols(), a->cols());
            // A single subscript walks a two-dimensional array too, so one loop serves both
            // shapes.
            for (int k = 1; k <= a->size(); ++k)
                EXPECT_TRUE(b->at(k).same_as(a->at(k))) << qPrintable(b->at(k).debug());
        } else if (w.kind() == Value::Kind::Integer) {
            EXPECT_EQ(g.type_letter(), 'N');  // integers are kept as numbers
            // The literal belongs to the entry i, the only integer in the list.
            EXPECT_EQ(g.as_double(), 42.0);
        } else {
            EXPECT_TRUE(g.same_as(w)) << qPrintable(vars[i].first) << ": " << qPrintable(g.debug());
        }
    }
}

TEST(SavedVars, TheDocumentedText) {
    auto a = std::make_shared<ValueArray>(1, 2);
    a->at(1, 1) = Value::text(u"Я"_s);
    a->at(1, 2) = Value::number(1.5);
    const QByteArray bytes = format_saved_vars({{u"mma4"_s, Value::text(u"\"/home/аудит/\""_s)},
                                                {u"mma7"_s, Value::number(2)},
                                                {u"ok"_s, Value::logical(true)},
                                                {u"d"_s, Value::empty_date()},
                                                {u"a"_s, Value::array(a)}});
    // In "a A 1 2" the numbers are rows and columns, and the elements follow with both subscripts.
    // An empty date is written as the type letter alone, and numbers use a point whatever the
    // locale.
    EXPECT_EQ(bytes, to_cp1251(u"mma4 C \"/home/аудит/\"\r\nmma7 N 2\r\nok L T\r\nd D\r\n"
                               u"a A 1 2\r\na[1,1] C Я\r\na[1,2] N 1.5\r\n"_s));
    // Hand-written: comments, blank lines, LF ends, backslashes and a lone %.
    const SavedVars r =
        parse_saved_vars(to_cp1251(u"# set up by hand\n\nmma5 C \"C:\\new\\100%\\\"\nx l .t.\n"_s), u"m"_s);
    // The comment and the blank line give no record, which leaves mma5 and x. The second also
    // shows that a lower-case type letter and .t. are accepted.
    ASSERT_EQ(r.size(), 2u);
    // The percent sign is followed by a backslash and not by an escape code, so it stays as it is;
    // so does the backslash before "new".
    EXPECT_EQ(r[0].second.as_string(), u"\"C:\\new\\100%\\\""_s);
    EXPECT_TRUE(r[1].second.as_bool());

    // A blank ends the name, so this record would read back as name "two" with type "words".
    // Refusing it at writing keeps the file readable.
    EXPECT_THROW(format_saved_vars({{u"two words"_s, Value::number(1)}}), Error);
    // A default-constructed Value is refused as well.
    EXPECT_THROW(format_saved_vars({{u"n"_s, Value()}}), Error);
}

TEST(SavedVars, DamageIsReportedWithFileAndLine) {
    QTemporaryDir tmp;
    struct Case {
        QString text;
        int line;
    };
    const Case cases[] = {
        {u"a C x\r\nb Q 1\r\n"_s, 2},  // unknown type
        {u"a N 12x\r\n"_s, 1},  // not a number
        {u"a L maybe\r\n"_s, 1},
        {u"a C ok\r\na D 20241340\r\n"_s, 2},  // no such date
        {u"lonely\r\n"_s, 1},  // no type
        {u" C x\r\n"_s, 1},  // no name
        {u"a NN 1\r\n"_s, 1},
        {u"a A 2 0\r\na[1] C x\r\n"_s, 1},  // elements missing
        {u"a A 2 0\r\na[1] C x\r\na[3] C y\r\n"_s, 3},  // wrong subscript
        {u"a A 1 1\r\na[1,1] A 1 0\r\n"_s, 2},  // array in an array
        {u"a A x y\r\n"_s, 1},
        {u"a A 99999999 99999\r\n"_s, 1},  // no huge allocation on damage
        {u"a[1] C x\r\n"_s, 1},
    };
    int k = 0;
    for (const auto& c : cases) {
        // A fresh name for each case makes the path check below prove that the message names this
        // very file.
        const QString p = write_raw(tmp, u"damaged"_s + QString::number(++k), c.text);
        try {
            read_saved_vars(p);
            // ADD_FAILURE records the failure without throwing, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << qPrintable(c.text);
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(p)) << qPrintable(e.message());
            EXPECT_TRUE(e.message().contains(u"строка "_s + QString::number(c.line) + u':'))
                << qPrintable(c.text) << " -> " << qPrintable(e.message());
        }
    }
    try {
        read_saved_vars(tmp.path() + u"/none"_s);
        ADD_FAILURE();
    } catch (const Error& e) {
        // A missing file has an error number of its own, so callers can tell it from a damaged
        // one.
        EXPECT_EQ(e.number(), err::file_not_found);
    }
}

TEST(SavedVars, RestoreAddsToTheStore) {
    // The store is shared by the whole process, so variables left by other tests must go first.
    vars().clear_for_tests();
    vars().declare_public(u"kept"_s, Value::number(1));
    vars().declare_public(u"mma1"_s, Value::text(u"old"_s));
    auto a = std::make_shared<ValueArray>(2);
    // MMA1 replaces the value of the existing mma1, since letter case does not matter; list is
    // created, and kept is left alone because the input does not mention it.
    restore_saved_vars({{u"MMA1"_s, Value::text(u"new"_s)}, {u"list"_s, Value::array(a)}});
    EXPECT_EQ(vars().text(u"mma1"_s), u"new"_s);
    EXPECT_EQ(vars().get(u"kept"_s).as_double(), 1.0);
    EXPECT_EQ(vars().get(u"list"_s).as_array()->rows(), 2);
    vars().clear_for_tests();
}

TEST(MMConstFile, TakesOnlyTheListedNamesWithTheirTypes) {
    QTemporaryDir tmp;
    // Exactly one blank separates type and value: in "mma10 C  audit " the second blank and the
    // last one belong to the text, which gives " audit ".
    const QString p = write_raw(tmp, u"MMConst"_s,
                                u"mma1 C Form1\r\n"
                                u"MMA3 C t_trud\r\n"
                                u"mma4 C \"/home/a/work/\"\r\n"
                                u"mma5 C \"/opt/auditdesk/\"\r\n"
                                u"mma6 N 5\r\n"  // wrong type: not taken
                                u"mma7 N 2\r\n"
                                u"mma9 C sqlsrv\r\n"
                                u"mma10 C  audit \r\n"
                                u"mmpath_prog C /opt/auditdesk/\r\n"
                                u"mmlcServer L T\r\n"
                                u"mmlcAdmin C sa\r\n"
                                u"mmlcParol C секрет 1\r\n"
                                u"other C ignored\r\n"
                                u"mma8 A 1 0\r\nmma8[1] C x\r\n"_s);  // wrong type: not taken
    const MMConst m = read_mmconst(p);
    QStringList names;
    for (const auto& [n, v] : m.values) names << n;
    // MMA3 comes back in its listed spelling, mma3. Login and password are missing here because
    // they go to the connection only, while mmlcServer stays in the list and also sets server_on.
    EXPECT_EQ(names, (QStringList{u"mma1"_s, u"mma3"_s, u"mma4"_s, u"mma5"_s, u"mma7"_s, u"mma9"_s, u"mma10"_s,
                                  u"mmpath_prog"_s, u"mmlcServer"_s}));
    EXPECT_EQ(m.get(u"mma3"_s).as_string(), u"t_trud"_s);
    EXPECT_EQ(m.get(u"MMA7"_s).as_double(), 2.0);
    EXPECT_EQ(m.get(u"mma10"_s).as_string(), u" audit "_s);
    EXPECT_FALSE(m.has(u"mma6"_s));
    EXPECT_FALSE(m.has(u"mmlcParol"_s));
    EXPECT_FALSE(m.has(u"other"_s));
    // The connection is filled from the same records: the server from mma9 and the database from
    // mma10, with its blanks kept.
    EXPECT_EQ(m.connection.server, u"sqlsrv"_s);
    EXPECT_EQ(m.connection.database, u" audit "_s);
    EXPECT_EQ(m.connection.login, u"sa"_s);
    EXPECT_EQ(m.connection.password, u"секрет 1"_s);
    EXPECT_TRUE(m.connection.server_on);

    // Written back: readable by the owner only, and read back the same.
    const QString out = tmp.path() + u"/MMConst2"_s;
    write_mmconst(out, m);
    // For a file owned by the running user Qt also sets the User bits, so they are masked out;
    // what remains must be exactly read and write for the owner.
    EXPECT_EQ(QFileInfo(out).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const MMConst again = read_mmconst(out);
    // The credentials are not among the values, so the writer has to take them from the
    // connection.
    EXPECT_EQ(again.connection.password, u"секрет 1"_s);
    EXPECT_EQ(again.connection.login, u"sa"_s);
    EXPECT_EQ(again.get(u"mma4"_s).as_string(), u"\"/home/a/work/\""_s);
    EXPECT_EQ(again.values.size(), m.values.size());
}

TEST(SavedVars, AWriteThatFailsLeavesTheOldFileWholeAndNoTemporary) {
    QTemporaryDir tmp;
    const QString p = tmp.path() + u"/MMConst"_s;
    // Both files are written in full before the limit applies, so there is an old state to compare
    // with.
    write_saved_vars(p, {{u"mma1"_s, Value::text(u"old"_s)}});
    const QByteArray before = read_file_bytes_for_test(p);
    const QString settings = tmp.path() + u"/auditdesk.ini"_s;
    ProgramSettings s;
    s.editor = u"old-editor"_s;
    save_program_settings(s, settings);
    const QByteArray settings_before = read_file_bytes_for_test(settings);
    {
        // The limit holds for this block only. Both writes carry a text of 200 characters, well
        // over 40, so they must fail partway and throw.
        test_support::FileSizeLimit full(40);
        EXPECT_THROW(write_saved_vars(p, {{u"mma1"_s, Value::text(QString(200, u'x'))}}), Error);
        s.editor = QString(200, u'y');
        EXPECT_THROW(save_program_settings(s, settings), Error);
    }
    EXPECT_EQ(read_file_bytes_for_test(p), before);
    EXPECT_EQ(read_file_bytes_for_test(settings), settings_before);
    // Hidden files are listed as well, so a leftover temporary whose name starts with a dot would
    // show up. QDir sorts by name ignoring case, which puts auditdesk.ini before MMConst.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString(), "auditdesk.ini MMConst");
}
