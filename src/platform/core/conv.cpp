/*
 * Turns numbers and dates into text and back. Numbers are rounded and written through a Decimal,
 * the shortest decimal digits of the double, so rounding sees the digits a user would see and not
 * the binary error behind them. The usual path is decompose, round_to, then fixed_text, or
 * to_double when a number is wanted. Date texts take their mark, century and rollover from one
 * shared TextForms, so a change through text_forms() or set_text_forms() affects later calls
 * everywhere. Unreadable text yields zero or an empty date, not an exception.
 */
#include "core/conv.h"

#include <QDate>
#include <QTime>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace core {

namespace {

// A local static is built at first use, so code that runs during static initialization can call
// this too.
TextForms& forms_store() {
    static TextForms f;
    return f;
}

// A finite double as its shortest round-trip decimal digits: value =
// 0.d1d2d3... with d1 at the power `exp` (d1 * 10^exp), sign apart.
struct Decimal {
    bool negative = false;
    std::string digits;  // no leading zeros; empty for zero
    int exp = 0;  // power of ten of digits[0]
};

// 123.45 is printed as 1.2345e+02 and gives the digits 12345 with exp 2. Zero, infinity and NaN
// all come back with no digits, so callers must sort out non-finite values beforehand.
Decimal decompose(double x) {
    Decimal d;
    if (x == 0.0 || !std::isfinite(x)) return d;
    d.negative = x < 0;
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
    const char* p = buf;
    const char* end = r.ptr;
    while (p < end && *p != 'e') {
        if (*p >= '0' && *p <= '9') d.digits.push_back(*p);
        ++p;
    }
    if (p < end) {
        int e = 0;
        // from_chars rejects a leading plus, so it is stepped over; a minus is left for it to
        // read.
        std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, e);
        d.exp = e;
    }
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    if (d.digits.empty()) d.negative = false;
    return d;
}

// Rounds half away from zero so that no digit below the power -dec remains.
void round_to(Decimal& d, int dec) {
    if (d.digits.empty()) return;
    // For 2.675 and dec 2 this is 0 + 2 + 1 = 3: the digits 267 stay, the 5 after them rounds up,
    // and the result is 2.68 although the double lies slightly below 2.675.
    long keep = static_cast<long>(d.exp) + dec + 1;  // digits kept
    if (keep >= static_cast<long>(d.digits.size())) return;
    // The first digit is then at least two places below the last kept one, so the value rounds to
    // zero: 0.04 with dec 0 gives keep = -1. With keep = 0 the first digit still decides, and 0.5
    // becomes 1.
    if (keep < 0) {
        d.digits.clear();
        d.negative = false;
        return;
    }
    bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        long i = keep - 1;
        // Nines turn to zeros while the carry moves left. If it runs off the front, a new leading
        // 1 raises the exponent: 9.99 to one decimal goes from 99 to 100 with exp 1, which is 10.
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
            d.digits[static_cast<size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++d.digits[static_cast<size_t>(i)];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exp;
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    if (d.digits.empty()) d.negative = false;
}

// Fixed-point text with exactly dec decimals (the number already rounded).
std::string fixed_text(const Decimal& d, int dec) {
    std::string out;
    if (d.negative) out.push_back('-');
    // Powers outside the stored digits read as zero, which fills both ends: the digit 5 with exp
    // -2 and two decimals is written 0.05.
    auto digit_at = [&](long power) -> char {
        long i = static_cast<long>(d.exp) - power;
        if (i < 0 || i >= static_cast<long>(d.digits.size())) return '0';
        return d.digits[static_cast<size_t>(i)];
    };
    long top = d.digits.empty() ? 0 : std::max<long>(d.exp, 0);
    for (long p = top; p >= 0; --p) out.push_back(digit_at(p));
    if (dec > 0) {
        out.push_back('.');
        for (long p = -1; p >= -dec; --p) out.push_back(digit_at(p));
    }
    return out;
}

double to_double(const std::string& s) {
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

QString two(int n) { return QString::number(n).rightJustified(2, u'0'); }

QString date_text(const QDate& d) {
    const TextForms& f = forms_store();
    QChar mark = f.date_mark == TextForms::DateMark::German ? u'.' : u'/';
    QString y = f.century ? QString::number(d.year()).rightJustified(4, u'0') : two(d.year() % 100);
    return two(d.day()) + mark + two(d.month()) + mark + y;
}

bool is_digit(QChar c) { return c >= u'0' && c <= u'9'; }

// Reads 1..max digits at pos; false when none.
bool read_number(QStringView s, qsizetype& pos, int min_digits, int max_digits, int& out, int* count = nullptr) {
    int n = 0, v = 0;
    while (pos < s.size() && n < max_digits && is_digit(s[pos])) {
        v = v * 10 + (s[pos].unicode() - u'0');
        ++pos;
        ++n;
    }
    if (n < min_digits) return false;
    // A longer run of digits is an error, not a number followed by more text. On failure pos may
    // already have moved, so callers give up instead of trying another form.
    if (pos < s.size() && is_digit(s[pos])) return false;  // too many digits
    out = v;
    if (count) *count = n;
    return true;
}

bool is_date_sep(QChar c) { return c == u'.' || c == u'/' || c == u'-'; }

// Parses "d.m.yy" / "dd.mm.yyyy" from pos; returns the julian day or 0.
qint64 parse_date(QStringView s, qsizetype& pos) {
    int day, month, year, ydigits = 0;
    if (!read_number(s, pos, 1, 2, day)) return 0;
    if (pos >= s.size() || !is_date_sep(s[pos])) return 0;
    ++pos;
    if (!read_number(s, pos, 1, 2, month)) return 0;
    if (pos >= s.size() || !is_date_sep(s[pos])) return 0;
    ++pos;
    if (!read_number(s, pos, 2, 4, year, &ydigits) || ydigits == 3) return 0;
    // With the default rollover of 49, 49 becomes 2049 and 50 becomes 1950. A year written with
    // four digits is taken as it stands.
    if (ydigits == 2) year += year <= forms_store().rollover ? 2000 : 1900;
    if (year < 1) return 0;
    QDate d(year, month, day);
    return d.isValid() ? d.toJulianDay() : 0;
}

}  // namespace

TextForms& text_forms() { return forms_store(); }

void set_text_forms(const TextForms& f) { forms_store() = f; }

namespace {

// VAL over the units of a text: ASCII characters are compared by their code.
template <class Text>
double val_of(const Text& s, qsizetype n) {
    // Widening to unsigned lets one template serve both UTF-16 units and bytes, with no negative
    // values for bytes above 0x7F.
    auto at = [&](qsizetype i) { return static_cast<unsigned>(s[i]); };
    auto digit = [&](qsizetype i) { return at(i) >= '0' && at(i) <= '9'; };
    qsizetype i = 0;
    while (i < n && at(i) == ' ') ++i;
    // The accepted characters are collected here and parsed at the end. Reading stops at the first
    // one that does not fit, so 12.5abc gives 12.5 and 12e3 gives 12. The plus sign is dropped
    // because from_chars does not take it.
    std::string t;
    if (i < n && (at(i) == '-' || at(i) == '+')) {
        if (at(i) == '-') t.push_back('-');
        ++i;
    }
    bool any = false;
    while (i < n && digit(i)) {
        t.push_back(static_cast<char>(at(i)));
        ++i;
        any = true;
    }
    if (i < n && at(i) == '.') {
        t.push_back('.');
        ++i;
        while (i < n && digit(i)) {
            t.push_back(static_cast<char>(at(i)));
            ++i;
            any = true;
        }
    }
    if (!any) return 0.0;
    if (t.back() == '.') t.pop_back();
    if (t == "-" || t.empty()) return 0.0;
    double v = 0;
    const char* b = t.data();
    std::from_chars(b, b + t.size(), v);
    return v == 0.0 ? 0.0 : v;  // no negative zero
}

}  // namespace

double val(QStringView s) {
    const char16_t* u = s.utf16();
    return val_of(u, s.size());
}

double val_bytes(QByteArrayView s) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(s.data());
    return val_of(u, s.size());
}

QString str(double n, int len, int dec) {
    if (len <= 0) return {};
    if (len > 255) len = 255;
    if (dec < 0) dec = 0;
    if (dec > 18) dec = 18;
    if (!std::isfinite(n)) return QString(len, u'*');
    // Decimals are given up one at a time until the text fits: 1234.567 with len 6 and dec 2 is
    // too long as 1234.57 and comes out as 1234.6. If even the whole number is too wide, the field
    // is filled with asterisks.
    for (int d = dec; d >= 0; --d) {
        // Starts again from n on each pass, since rounding a rounded value would go wrong: 1.45
        // would become 1.5 and then 2 instead of 1.
        Decimal x = decompose(n);
        round_to(x, d);
        std::string t = fixed_text(x, d);
        if (static_cast<int>(t.size()) <= len)
            return QString::fromLatin1(t.data(), static_cast<qsizetype>(t.size())).rightJustified(len, u' ');
    }
    return QString(len, u'*');
}

double round_half_away(double x, int n) {
    if (!std::isfinite(x)) return x;
    if (n > 18) n = 18;
    // A negative n rounds to the left of the point.
    if (n < -18) n = -18;
    Decimal d = decompose(x);
    round_to(d, n);
    if (d.digits.empty()) return 0.0;
    std::string t = d.negative ? "-" : "";
    t += d.digits;
    // The digits are written as a whole number, so the exponent is lowered by the count of digits
    // after the first. 1250 rounded with n = -2 leaves 13 with exp 3, and the text is 13e2.
    t += "e" + std::to_string(d.exp - static_cast<int>(d.digits.size()) + 1);
    return to_double(t);
}

QString transform(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Null: return forms_store().null_text;
        case Value::Kind::Logical: return v.as_bool() ? QStringLiteral(".T.") : QStringLiteral(".F.");
        case Value::Kind::Integer: return QString::number(v.as_int());
        case Value::Kind::Currency: {
            qint64 u = v.currency_units();
            QString sign = u < 0 ? QStringLiteral("-") : QString();
            // The units are ten-thousandths, so -12345 is written -1.2345. Adding 1 before
            // negating keeps the lowest qint64 from overflowing.
            quint64 a = u < 0 ? static_cast<quint64>(-(u + 1)) + 1 : static_cast<quint64>(u);
            return sign + QString::number(a / 10000) + u'.' + QString::number(a % 10000).rightJustified(4, u'0');
        }
        case Value::Kind::Number: {
            double x = v.as_double();
            if (!std::isfinite(x)) return QString(10, u'*');
            Decimal d = decompose(x);
            // A value that carries its own number of decimals shows them all, trailing zeros
            // included.
            if (v.decimals() >= 0) {
                int dec = std::min<int>(v.decimals(), 18);
                round_to(d, dec);
                std::string t = fixed_text(d, dec);
                return QString::fromLatin1(t.data(), static_cast<qsizetype>(t.size()));
            }
            // Without a decimals count, the current setting is just an upper limit: with 2, one
            // third shows as 0.33 and 2.5 stays 2.5.
            int dec = std::clamp(forms_store().decimals, 0, 18);
            round_to(d, dec);
            // Shortest form: only the decimals that remain after rounding.
            int used = d.digits.empty() ? 0 : std::max(0, static_cast<int>(d.digits.size()) - 1 - d.exp);
            std::string t = fixed_text(d, std::min(used, dec));
            return QString::fromLatin1(t.data(), static_cast<qsizetype>(t.size()));
        }
        case Value::Kind::Character: return v.as_string();
        case Value::Kind::Date: return dtoc(v);
        case Value::Kind::DateTime: return ttoc(v);
        case Value::Kind::Binary:
        case Value::Kind::Array:
        case Value::Kind::Object: return {};
    }
    return {};
}

QString dtoc(qint64 julian_day) {
    if (julian_day == 0) return {};
    QDate d = QDate::fromJulianDay(julian_day);
    if (!d.isValid()) return {};
    return date_text(d);
}

QString dtoc(const Value& v) {
    if (v.kind() != Value::Kind::Date && v.kind() != Value::Kind::DateTime) return {};
    return dtoc(v.julian_day());
}

// Year first and fixed width make these texts sort by date, with the blanks of an empty date ahead
// of the digits.
QString dtos(qint64 julian_day) {
    if (julian_day == 0) return QString(8, u' ');
    QDate d = QDate::fromJulianDay(julian_day);
    if (!d.isValid()) return QString(8, u' ');
    return QString::number(d.year()).rightJustified(4, u'0') + two(d.month()) + two(d.day());
}

QString ttoc(const Value& v) {
    if (v.kind() != Value::Kind::Date && v.kind() != Value::Kind::DateTime) return {};
    qint64 ms = v.datetime_ms();
    if (ms == 0) return {};
    // Milliseconds are cut off, not rounded, so the time cannot spill over into the next day.
    qint64 secs = (ms % Value::ms_per_day) / 1000;
    QString t = dtoc(ms / Value::ms_per_day);
    if (t.isEmpty()) return {};
    return t + u' ' + two(static_cast<int>(secs / 3600)) + u':' + two(static_cast<int>(secs / 60 % 60)) + u':' +
           two(static_cast<int>(secs % 60));
}

Value ctod(QStringView s) {
    QString t = alltrim(s);
    QStringView v(t);
    qsizetype pos = 0;
    qint64 jd = parse_date(v, pos);
    // Text left over after the date makes the whole input unreadable.
    if (jd == 0 || pos != v.size()) return Value::empty_date();
    return Value::date_jd(jd);
}

Value ctot(QStringView s) {
    QString t = alltrim(s);
    QStringView v(t);
    qsizetype pos = 0;
    qint64 jd = parse_date(v, pos);
    if (jd == 0) return Value::empty_datetime();
    // A date alone means midnight. Once anything follows it, hours and minutes are required and
    // seconds are optional.
    int h = 0, m = 0, sec = 0;
    if (pos < v.size()) {
        if (v[pos] != u' ') return Value::empty_datetime();
        while (pos < v.size() && v[pos] == u' ') ++pos;
        if (!read_number(v, pos, 1, 2, h)) return Value::empty_datetime();
        if (pos >= v.size() || v[pos] != u':') return Value::empty_datetime();
        ++pos;
        if (!read_number(v, pos, 1, 2, m)) return Value::empty_datetime();
        if (pos < v.size() && v[pos] == u':') {
            ++pos;
            if (!read_number(v, pos, 1, 2, sec)) return Value::empty_datetime();
        }
        if (pos != v.size() || h > 23 || m > 59 || sec > 59) return Value::empty_datetime();
    }
    // The time is added as milliseconds since midnight: 13:05 is 47100 seconds, or 47100000 ms.
    return Value::datetime_ms(jd * Value::ms_per_day + (h * 3600 + m * 60 + sec) * 1000LL);
}

// The second loop stops at b, so a text of blanks gives an empty string.
QString alltrim(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ') ++b;
    while (e > b && s[e - 1] == u' ') --e;
    return s.mid(b, e - b).toString();
}

QString ltrim(QStringView s) {
    qsizetype b = 0;
    while (b < s.size() && s[b] == u' ') ++b;
    return s.mid(b).toString();
}

QString rtrim(QStringView s) {
    qsizetype e = s.size();
    while (e > 0 && s[e - 1] == u' ') --e;
    return s.left(e).toString();
}

}  // namespace core
