/*
 * Writes an amount given as text in Russian words, by two separate routes. The rouble and kopeck
 * route works on the digits as characters: read_amount cleans, checks and rounds the text, then
 * the digits are padded to groups of three and spoken from the highest group down, so a long
 * amount loses no precision. The Belarusian route turns the text into a floating-point number and
 * then whole kopecks, and takes its words group by group through qqdes and qqs123. Both use the
 * same tables of units, tens and hundreds and refuse bad input through not_an_amount.
 */
#include "editor/amount_words.h"

#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"

#include <QStringList>
#include <cmath>

namespace editor {

namespace {

[[noreturn]] void not_an_amount(const QString& text) {
    throw core::Error(core::err::function_args,
                      QStringLiteral("Выделенный текст не является суммой: \"%1\"").arg(text));
}

// ---- roubles and kopecks ---------------------------------------------------

const QString k_units[10] = {{},
                             QStringLiteral("один"),
                             QStringLiteral("два"),
                             QStringLiteral("три"),
                             QStringLiteral("четыре"),
                             QStringLiteral("пять"),
                             QStringLiteral("шесть"),
                             QStringLiteral("семь"),
                             QStringLiteral("восемь"),
                             QStringLiteral("девять")};
// Indexed by the unit digit, so 1 stands for eleven and 9 for nineteen. Slot 0 is empty because
// ten itself comes from k_tens[1].
const QString k_teens[10] = {{},
                             QStringLiteral("одиннадцать"),
                             QStringLiteral("двенадцать"),
                             QStringLiteral("тринадцать"),
                             QStringLiteral("четырнадцать"),
                             QStringLiteral("пятнадцать"),
                             QStringLiteral("шестнадцать"),
                             QStringLiteral("семнадцать"),
                             QStringLiteral("восемнадцать"),
                             QStringLiteral("девятнадцать")};
const QString k_tens[10] = {{},
                            QStringLiteral("десять"),
                            QStringLiteral("двадцать"),
                            QStringLiteral("тридцать"),
                            QStringLiteral("сорок"),
                            QStringLiteral("пятьдесят"),
                            QStringLiteral("шестьдесят"),
                            QStringLiteral("семьдесят"),
                            QStringLiteral("восемьдесят"),
                            QStringLiteral("девяносто")};
const QString k_hundreds[10] = {{},
                                QStringLiteral("сто"),
                                QStringLiteral("двести"),
                                QStringLiteral("триста"),
                                QStringLiteral("четыреста"),
                                QStringLiteral("пятьсот"),
                                QStringLiteral("шестьсот"),
                                QStringLiteral("семьсот"),
                                QStringLiteral("восемьсот"),
                                QStringLiteral("девятьсот")};
// Group 2 onwards: thousands, millions, ...
const QString k_groups[11] = {
    QStringLiteral("тысяч"),       QStringLiteral("миллион"),     QStringLiteral("миллиард"),
    QStringLiteral("триллион"),    QStringLiteral("квадриллион"), QStringLiteral("квинтиллион"),
    QStringLiteral("секстиллион"), QStringLiteral("септиллион"),  QStringLiteral("октиллион"),
    QStringLiteral("нониллион"),   QStringLiteral("дециллион")};

enum class Form { one, few, many };  // 1; 2, 3, 4; 0 and 5 to 9 (teens count as 0)
Form form_of(int counted_units) {
    return counted_units == 1 ? Form::one : counted_units >= 2 && counted_units <= 4 ? Form::few : Form::many;
}

// group must lie between 2 and 12, as k_groups starts at the thousands and holds eleven names. The
// thousands are feminine and take endings of their own (тысяча, тысячи, тысяч); the higher groups
// share the masculine ones (миллион, миллиона, миллионов).
QString group_name(int group, Form f) {
    const QString& stem = k_groups[group - 2];
    if (group == 2)
        return stem + (f == Form::one ? QStringLiteral("а") : f == Form::few ? QStringLiteral("и") : QString());
    return stem + (f == Form::one ? QString() : f == Form::few ? QStringLiteral("а") : QStringLiteral("ов"));
}

// Digits of the amount and its two kopeck digits, read from the trimmed text.
struct Amount {
    QString whole;  // no leading zeros, "0" at least
    // 0 to 99 once read_amount returns; a rounding up to 100 is carried into whole.
    int kopecks = 0;
};

// Works on the text alone and never converts the roubles to a number, which is what lets 36 digits
// through. The order matters: the digits are checked before any arithmetic on them, and the length
// is tested last, after the carry and the removal of leading zeros.
Amount read_amount(const QString& text) {
    QString t;
    for (QChar c : text.trimmed()) {
        if (c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F)) continue;  // group separators
        // Comma and point become the same sign, and the first one splits the amount. A second one
        // stays in the decimals and fails the digit check, so "1,234.56" is refused.
        t += c == u',' ? QChar(u'.') : c;
    }
    const qsizetype point = t.indexOf(u'.');
    QString whole = point < 0 ? t : t.left(point);
    QString frac = point < 0 ? QString() : t.mid(point + 1);
    // Accepts only the characters 0 to 9, which also shuts out signs and other scripts' digits. An
    // empty string passes, so "5." is five roubles, while the separate isEmpty test refuses ".5".
    auto digits = [](const QString& s) {
        for (QChar c : s)
            if (c < u'0' || c > u'9') return false;
        return true;
    };
    if (whole.isEmpty() || !digits(whole) || !digits(frac)) not_an_amount(text);
    Amount a;
    // The added zeros make a single decimal count as tens of kopecks: "5" becomes "500", cut to
    // "50". No decimals at all give "00".
    const QString k = (frac + QStringLiteral("00")).left(2);
    a.kopecks = k.toInt();
    if (frac.size() > 2 && frac[2] >= u'5') ++a.kopecks;  // rounds to whole kopecks
    if (a.kopecks == 100) {  // carried into the roubles
        a.kopecks = 0;
        // Adds one rouble from the right, turning nines into zeros until another digit can take
        // it: 199.995 gives 200. When every digit was a nine, i runs below zero and a 1 goes in
        // front: 999.995 gives 1000.
        int i = int(whole.size()) - 1;
        for (; i >= 0 && whole[i] == u'9'; --i) whole[i] = u'0';
        if (i < 0)
            whole.prepend(u'1');
        else
            whole[i] = QChar(whole[i].unicode() + 1);
    }
    while (whole.size() > 1 && whole[0] == u'0') whole.remove(0, 1);
    // Twelve groups of three are all that k_groups can name. Testing after the carry also catches
    // 36 nines that rounding has turned into 37 digits.
    if (whole.size() > 36) not_an_amount(text);
    a.whole = whole;
    return a;
}

QString capitalised(const QString& s) { return s.isEmpty() ? s : core::upper(s.left(1)) + s.mid(1); }

// ---- number tables ---------------------------------------------------------

// QQDES: the number words by value 1 to 19 and the tens; the teens are a
// stem and "надцать".
QString qqdes(int v, bool feminine) {
    // Only for 11 to 19, indexed by the unit digit. The stems differ from k_units where the word
    // changes before "надцать": "две" for 12, "четыр" for 14, "пят" for 15.
    static const QString stems[10] = {{},
                                      QStringLiteral("один"),
                                      QStringLiteral("две"),
                                      QStringLiteral("три"),
                                      QStringLiteral("четыр"),
                                      QStringLiteral("пят"),
                                      QStringLiteral("шест"),
                                      QStringLiteral("сем"),
                                      QStringLiteral("восем"),
                                      QStringLiteral("девят")};
    if (v == 1) return feminine ? QStringLiteral("одна") : QStringLiteral("один");
    if (v == 2) return feminine ? QStringLiteral("две") : QStringLiteral("два");
    if (v < 10) return k_units[v];
    if (v == 10) return QStringLiteral("десять");
    if (v < 20) return stems[v - 10] + QStringLiteral("надцать");
    // From 20 upwards only whole tens have a word, so the caller splits 34 into 30 and 4 and asks
    // twice.
    return v % 10 == 0 ? k_tens[v / 10] : QString();
}

// QQS123: which of the three forms follows a group ending in d (0 to 99).
int qqs123(int d) {
    // The teens must be caught before the last digit is looked at: 12 gives 0, while 22 gives 2
    // and 21 gives 1. The result is a column of the names table in amount_in_words_byn: 0 is the
    // many form, 1 the one form, 2 the few form, which is not the order of Form.
    if (d % 100 >= 11 && d % 100 <= 19) return 0;
    const int u = d % 10;
    return u == 1 ? 1 : u >= 2 && u <= 4 ? 2 : 0;
}

}  // namespace

// "1234.56" is padded to "001234". Group 2 holds 001 and gives "одна тысяча"; group 1 holds 234
// and gives "двести тридцать четыре" and the few form, hence "рубля". The kopecks stay in figures,
// always two of them.
QString amount_in_words_rub(const QString& amount) {
    const Amount a = read_amount(amount);
    const int ngroups = int((a.whole.size() + 2) / 3);
    const QString padded = a.whole.rightJustified(ngroups * 3, u'0');
    QStringList words;
    Form rouble = Form::many;
    for (int i = 0; i < ngroups; ++i) {
        const int group = ngroups - i;  // 1: units of roubles, 2: thousands, ...
        const int h = padded[i * 3].digitValue(), t = padded[i * 3 + 1].digitValue(),
                  u = padded[i * 3 + 2].digitValue();
        // The digit that decides the ending of the noun. It is set to 0 for 10 to 19, so that 12
        // takes the many form and not the one that 2 would give.
        int counted = u;
        if (h) words << k_hundreds[h];
        if (t == 1 && u >= 1) {
            words << k_teens[u];
            counted = 0;
        } else {
            if (t) words << k_tens[t];
            if (t == 1)
                counted = 0;
            else if (u)
                words << (group == 2 && u <= 2 ? (u == 1 ? QStringLiteral("одна") : QStringLiteral("две"))
                                               : k_units[u]);
        }
        // An empty group gets no name, so 1000000 does not mention thousands.
        if (group >= 2 && (h || t || u)) words << group_name(group, form_of(counted));
        // The last group alone decides the rouble's ending, even when it is 000: 1000 gives
        // "рублей".
        if (group == 1) rouble = form_of(counted);
    }
    // Only a whole part of "0" leaves the list empty, as its single group adds no word.
    if (words.isEmpty()) words << QStringLiteral("ноль");
    const int k1 = a.kopecks / 10, k2 = a.kopecks % 10;
    // 10 to 19 are tested through the tens digit first, so 11 gives "копеек" while 21 gives
    // "копейка".
    const QString kopeck_end = k1 == 1 || k2 == 0 || k2 >= 5 ? QStringLiteral("ек")
                               : k2 == 1                     ? QStringLiteral("йка")
                                                             : QStringLiteral("йки");
    const QString rouble_end = rouble == Form::one   ? QStringLiteral("ь")
                               : rouble == Form::few ? QStringLiteral("я")
                                                     : QStringLiteral("ей");
    return capitalised(core::lower(words.join(u' '))) + QStringLiteral(" рубл") + rouble_end + u' ' +
           QStringLiteral("%1").arg(a.kopecks, 2, 10, QChar(u'0')) + QStringLiteral(" копе") + kopeck_end;
}

QString amount_in_words_byn(const QString& amount) {
    // QQSUMK and QQA: the absolute amount in whole kopecks.
    const long double kopecks = std::roundl(std::fabs(static_cast<long double>(core::val(amount)) * 100.0L));
    // Keeps the roubles below 10^15, so that the highest group fits three digits and the cast to
    // qint64 cannot overflow. Written as a negated comparison, it also refuses a NaN, for which
    // every comparison is false.
    if (!(kopecks < 1e17L)) not_an_amount(amount);
    // The kopecks are cut off here, after rounding: 1.99 is 199 kopecks and gives 1 rouble, 1.999
    // rounds to 200 and gives 2.
    const qint64 roubles = static_cast<qint64>(kopecks) / 100;
    // Rows run from the trillions down to the roubles, in step with g and scale; the columns are
    // the results of qqs123.
    static const QString names[5][3] = {
        {QStringLiteral("триллион") + QStringLiteral("ов"), QStringLiteral("триллион"),
         QStringLiteral("триллион") + QStringLiteral("а")},
        {QStringLiteral("мильярдов"), QStringLiteral("мильярд"), QStringLiteral("мильярда")},
        {QStringLiteral("миллионов"), QStringLiteral("миллион"), QStringLiteral("миллиона")},
        {QStringLiteral("тысяч"), QStringLiteral("тысяча"), QStringLiteral("тысячи")},
        {QStringLiteral("белорусских рублей"), QStringLiteral("белорусский рубль"),
         QStringLiteral("белорусских рубля")},
    };
    QString words;
    qint64 scale = 1000000000000LL;
    bool any = false;
    for (int g = 0; g < 5; ++g, scale /= 1000) {
        const int value = int((roubles / scale) % 1000);  // the trillions group holds up to 999
        const int s = value / 100, d = value % 100;
        if (s) words += k_hundreds[s] + u' ';
        if (d) {
            // Row 3 is the thousands, the one feminine noun here: "одна тысяча", but "один
            // миллион".
            const bool feminine = g == 3;
            if (d < 20) {
                words += qqdes(d, feminine) + u' ';
            } else {
                words += qqdes(d - d % 10, feminine) + u' ';
                if (d % 10) words += qqdes(d % 10, feminine) + u' ';
            }
        }
        if (value) {
            words += names[g][qqs123(d)] + u' ';
            any = true;
        }
    }
    // Reached for amounts under one rouble, where no group has added a word.
    if (!any) return QStringLiteral("нуль ") + names[4][0] + u' ';
    // With the last group at 000 the loop added no currency name, so it is added here: 5000 gives
    // "пять тысяч белорусских рублей ".
    if (roubles % 1000 == 0) words += names[4][0] + u' ';
    return words;
}

}  // namespace editor
