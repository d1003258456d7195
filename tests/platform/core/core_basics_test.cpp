/*
 * Checks the shared services that other core code builds on: code page conversion, generated
 * names, the variable store with its private scopes, and error reporting through step(). Several
 * of them keep process-wide state, namely the name seed, the store behind vars() and the installed
 * reporter. Scope objects undo their effect at the closing brace, so the checks placed after a
 * block matter as much as those inside it.
 */
#include "core/codepage.h"
#include "core/error.h"
#include "core/unique_name.h"
#include "core/vars.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace core;

TEST(Codepage, EveryByteRoundTrips) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
    bool ok = false;
    // Windows-1251 gives byte 0x98 no character, so the decoder must still map it to something
    // that encodes back to 0x98.
    EXPECT_EQ(to_cp1251(from_cp1251(all), &ok), all);
    EXPECT_TRUE(ok);
}

TEST(Codepage, FixedPointsAndUnknownCharacters) {
    struct Case {
        char16_t ch;
        int byte;
    } cases[] = {{0x00A0, 0xA0}, {0x2116, 0xB9}, {0x0401, 0xA8}, {0x0451, 0xB8}, {0x00AB, 0xAB},
                 {0x00BB, 0xBB}, {0x2013, 0x96}, {0x2014, 0x97}, {0x00B7, 0xB7}, {u'`', 0x60},
                 {u'\t', 0x09},  {0x0410, 0xC0}, {0x044F, 0xFF}};
    for (auto c : cases) EXPECT_EQ(cp1251_byte(QChar(c.ch)), c.byte) << int(c.ch);
    bool ok = true;
    EXPECT_EQ(to_cp1251(u"a\u4e2db", &ok), QByteArray("a?b"));
    EXPECT_FALSE(ok);
}

TEST(Codepage, CaseFoldsTheWholeCyrillicAlphabet) {
    EXPECT_EQ(upper(u"ромашка ёлка abc"), QStringLiteral("РОМАШКА ЁЛКА ABC"));
    EXPECT_EQ(lower(u"ЇЄІЎҐЁ"), QStringLiteral("їєіўґё"));
}

TEST(Codepage, Utf8TextIsToldFromWindows1251) {
    const QByteArray utf8 = QStringLiteral("Оплата поставщику").toUtf8();
    const struct {
        QByteArray bytes;
        bool utf8;
    } cases[] = {
        {utf8, true},
        {"1\t" + utf8 + "\r\n", true},
        {utf8.left(utf8.size() - 1), true},  // a letter cut by the end of the sample
        {"\xEF\xBB\xBF"
         "date\tsum\r\n",
         true},  // the mark alone says it
        {to_cp1251(QStringLiteral("Оплата поставщику")), false},
        {to_cp1251(QStringLiteral("ВАЗ")), false},  // \xC2\xC0\xC7: a lead byte followed by no continuation
        {"plain ascii\t1.5\r\n", false},
        {QStringLiteral("café").toUtf8(), false},  // valid, but no Cyrillic to garble
        {utf8 + "\xFF", false},
        {"\xC0\xAF", false},  // overlong
        {"\xED\xA0\x80", false},  // a surrogate
        {QByteArray(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(looks_like_utf8(c.bytes), c.utf8) << c.bytes.toHex().toStdString();
}

TEST(UniqueName, FormAndUniqueness) {
    seed_unique_names(12345);
    QSet<QString> seen;
    const int n = 1000000;
    seen.reserve(n);
    // Nine characters of 36 kinds give about 1e14 names, so a repeat among a million points to a
    // generator fault, not to chance.
    for (int i = 0; i < n; ++i) {
        QString s = unique_name();
        ASSERT_EQ(s.size(), 10);
        ASSERT_EQ(s[0], u'_');
        seen.insert(s);
    }
    EXPECT_EQ(seen.size(), n);
    for (QChar c : unique_name().mid(1)) EXPECT_TRUE(c.isDigit() || (c >= u'A' && c <= u'Z'));
}

TEST(Vars, PrivateScopesHideAndVanish) {
    vars().declare_public("a5", Value::text("pub"));
    {
        PrivateScope s;
        s.declare("A5", Value::text("priv"));
        EXPECT_EQ(vars().get("a5").as_string(), "priv");
        vars().set("newone", Value::integer(1));  // undeclared: lands in the private scope
        EXPECT_TRUE(vars().exists("NEWONE"));
    }
    // The private A5 hid the public one without overwriting it, and the m. prefix reaches the same
    // variable.
    EXPECT_EQ(vars().get("m.a5").as_string(), "pub");
    EXPECT_FALSE(vars().exists("newone"));
    {
        PrivateScope s;
        vars().set("a5", Value::text("assigned"));  // public exists: it takes the value
    }
    EXPECT_EQ(vars().get("a5").as_string(), "assigned");
    EXPECT_THROW(vars().get("nosuch"), Error);
}

TEST(ErrorModel, ScopedSilencingRestoresReporting) {
    int reported = 0;
    set_reporter([&](const Error&) { ++reported; });
    {
        ErrorScope silent(ErrorMode::Silencing);
        // step() catches the Error and answers false in both modes; only the call to the reporter
        // depends on the mode.
        EXPECT_FALSE(step("m", 1, "x", [] { throw Error(5, "boom"); }));
    }
    EXPECT_EQ(reported, 0);
    EXPECT_FALSE(step("m", 2, "y", [] { throw Error(5, "boom"); }));
    EXPECT_EQ(reported, 1);
    // A reporter may throw too: Abandon must leave step() and not be turned into a false result.
    set_reporter([](const Error&) { throw Abandon{}; });
    EXPECT_THROW(step("m", 3, "z", [] { throw Error(5, "boom"); }), Abandon);
    // Without this the throwing reporter would stay installed for later tests in the process.
    set_reporter({});
}
