/*
 * Holds the text ordering, the comparison kinds and the binary sort keys to one another. Texts are
 * compared directly and through the keys built from them, and both ways must give the same order.
 * Numbers, dates and logicals have no such second path here, so their keys are compared with each
 * other in the expected order of the values.
 */
#include "core/value.h"
#include "tables/collation.h"

#include <QDate>
#include <algorithm>
#include <gtest/gtest.h>

using namespace tables;

TEST(Collation, RussianOrderFoldsCaseAndPlacesYo) {
    // Blank, punctuation, digits, Latin, the Russian alphabet, other Cyrillic letters.
    const QString ordered[] = {QStringLiteral(" "), QStringLiteral("!"),     QStringLiteral("~"), QStringLiteral("0"),
                               QStringLiteral("9"), QStringLiteral("a"),     QStringLiteral("Z"), QStringLiteral("А"),
                               QStringLiteral("е"), QStringLiteral("Ё"),     QStringLiteral("ж"), QStringLiteral("Я"),
                               QStringLiteral("Ђ"), QStringLiteral("\u00ab")};
    // Neighbours alone are compared, so a new sample must go at its exact place in the list.
    for (size_t i = 0; i + 1 < std::size(ordered); ++i)
        EXPECT_LT(collate_compare(ordered[i], ordered[i + 1], Collation::Russian), 0)
            << ordered[i].toStdString() << " < " << ordered[i + 1].toStdString();
    EXPECT_EQ(collate_compare(u"ёлка", u"ЁЛКА", Collation::Russian), 0);
    // Trailing blanks do not count, as fields hold their texts padded to the width.
    EXPECT_EQ(collate_compare(u"abc", u"abc  ", Collation::Russian), 0);
    // In byte order every Russian capital from А to Я comes before small а, so case is not folded
    // here.
    EXPECT_LT(collate_compare(u"Я", u"а", Collation::Machine), 0);  // byte order
}

TEST(Collation, ComparisonKinds) {
    // The result is compared with want itself, so text_compare has to return exactly -1, 0 or 1.
    // Prefix is one-sided: "abc" matches "ab", but "ab" against "abc" gives -1. Shorter accepts
    // both directions.
    struct Case {
        const char16_t *a, *b;
        TextCompare kind;
        int want;
    } cases[] = {
        {u"abc", u"ab", TextCompare::Prefix, 0},  {u"ab", u"abc", TextCompare::Prefix, -1},
        {u"abc", u"", TextCompare::Prefix, 0},    {u"ab", u"ab ", TextCompare::Prefix, -1},
        {u"ac", u"abc", TextCompare::Prefix, 1},  {u"ab", u"abc", TextCompare::Shorter, 0},
        {u"abc", u"ab", TextCompare::Shorter, 0}, {u"ab", u"ab  ", TextCompare::Padded, 0},
        {u"ab", u"abc", TextCompare::Padded, -1}, {u"ab", u"ab ", TextCompare::Exact, -1},
        {u"АБ", u"аб", TextCompare::Padded, 0},   {u"АБ", u"аб", TextCompare::Exact, -1},
    };
    for (auto c : cases)
        EXPECT_EQ(text_compare(c.a, c.b, c.kind, Collation::Russian), c.want)
            << QString::fromUtf16(c.a).toStdString() << " vs " << QString::fromUtf16(c.b).toStdString();
}

TEST(Collation, KeysSortLikeTheTexts) {
    QStringList words = {QStringLiteral("Жук"), QStringLiteral("ёж"), QStringLiteral("Ель"),  QStringLiteral("apple"),
                         QStringLiteral("Яма"), QStringLiteral("42"), QStringLiteral("ель "), QStringLiteral("а")};
    QStringList by_compare = words, by_key = words;
    std::stable_sort(by_compare.begin(), by_compare.end(),
                     [](const QString& a, const QString& b) { return collate_compare(a, b, Collation::Russian) < 0; });
    // QByteArray compares byte by byte, the way an index would use the keys.
    std::stable_sort(by_key.begin(), by_key.end(), [](const QString& a, const QString& b) {
        return collation_key(a, Collation::Russian) < collation_key(b, Collation::Russian);
    });
    EXPECT_EQ(by_key.first(), QStringLiteral("42"));
    EXPECT_EQ(by_key.last(), QStringLiteral("Яма"));
    // A seek text's key begins the keys of the texts it begins.
    EXPECT_TRUE(collation_key(u"ЁЖИК", Collation::Russian).startsWith(collation_key(u"ёж", Collation::Russian)));
    // "Ель" and "ель " compare equal, so the two sorts need to agree by comparison, not string for
    // string.
    for (int i = 0; i < words.size(); ++i) EXPECT_EQ(collate_compare(by_key[i], by_compare[i], Collation::Russian), 0);
}

TEST(Collation, SortKeysOfOtherTypes) {
    auto key = [](const core::Value& v) {
        QByteArray k;
        append_sort_key(k, v, Collation::Russian);
        return k;
    };
    const double nums[] = {-1e300, -2.5, -0.0, 0.0, 1e-300, 3, 1e300};
    // LE rather than LT, because -0.0 and 0.0 are neighbours and share one key.
    for (size_t i = 0; i + 1 < std::size(nums); ++i)
        EXPECT_LE(key(core::Value::number(nums[i])), key(core::Value::number(nums[i + 1]))) << nums[i];
    EXPECT_EQ(key(core::Value::number(-0.0)), key(core::Value::number(0.0)));
    EXPECT_LT(key(core::Value::empty_date()), key(core::Value::date(QDate(1900, 1, 1))));
    EXPECT_LT(key(core::Value::date(QDate(2024, 1, 1))), key(core::Value::date(QDate(2024, 1, 2))));
    EXPECT_LT(key(core::Value::logical(false)), key(core::Value::logical(true)));
}
