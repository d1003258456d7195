// The library's date and time functions.

#include "tables/function_library.h"

#include "core/clock.h"
#include "core/conv.h"

#include <QDate>

namespace tables::library {

// Names the parameters e and c for the bodies below; f_time and f_seconds are written out because
// they use neither.
#define FN(name) Value name(Evaluator& e, const Node& c)

// ---- dates ----

Value date_ymd(const Node& c, int y, int m, int d) {
    QDate q(y, m, d);
    // QDate accepts negative years, so the year is held to 1..9999 separately from the calendar
    // check that refuses 30 February.
    if (!q.isValid() || y < 1 || y > 9999) throw_args(c.name);
    return Value::date(q);
}

FN(f_date) {
    if (c.args.empty()) return Value::date(core::today());
    Args a(e, c);
    if (a.any_null()) return null_of('D');
    // DATE(0, 0, 0) is the way to write an empty date; it must be caught here because date_ymd
    // would refuse it.
    if (int_of(c, a[0]) == 0 && int_of(c, a[1]) == 0 && int_of(c, a[2]) == 0) return Value::empty_date();
    return date_ymd(c, int_of(c, a[0]), int_of(c, a[1]), int_of(c, a[2]));
}

FN(f_datetime) {
    if (c.args.empty()) {
        QDateTime now = core::now();
        // Drops the milliseconds, so the clock's value has whole seconds like one built from
        // arguments.
        now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
        return Value::datetime(now);
    }
    Args a(e, c);
    if (a.any_null()) return null_of('T');
    // Three zeros are an error here, unlike in f_date.
    Value d = date_ymd(c, int_of(c, a[0]), int_of(c, a[1]), int_of(c, a[2]));
    int h = a.has(3) ? int_of(c, a[3]) : 0, mi = a.has(4) ? int_of(c, a[4]) : 0, s = a.has(5) ? int_of(c, a[5]) : 0;
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) throw_args(c.name);
    // Milliseconds counted from Julian day 0: 13:30:05 adds 48605 seconds, or 48605000 ms. The LL
    // keeps the product in 64 bits.
    return Value::datetime_ms(d.julian_day() * Value::ms_per_day + (h * 3600 + mi * 60 + s) * 1000LL);
}

Value f_time(Evaluator&, const Node&) { return text(core::now().time().toString(QStringLiteral("HH:mm:ss"))); }

Value f_seconds(Evaluator&, const Node&) { return Value::number(core::seconds(), -1, 3); }

FN(f_dtoc) {
    Args a(e, c);
    if (a[0].is_null()) return null_of('C');
    const Value& d = date_of(c, a[0]);
    // Only exactly 1 selects the dtos form; a null or another number falls through to dtoc.
    if (a.has(1) && !a[1].is_null() && num_of(c, a[1]) == 1) return text(core::dtos(d.julian_day()));
    return text(core::dtoc(d));
}

FN(f_dtos) {
    Args a(e, c);
    if (a[0].is_null()) return null_of('C');
    return text(core::dtos(date_of(c, a[0]).julian_day()));
}

FN(f_ttoc) {
    Args a(e, c);
    if (a[0].is_null()) return null_of('C');
    const Value& d = date_of(c, a[0]);
    // A null mode counts as 0, the same as none given.
    int mode = a.has(1) && !a[1].is_null() ? int_of(c, a[1]) : 0;
    if (mode == 0) return text(core::ttoc(d));
    qint64 ms = d.datetime_ms();
    if (mode == 1) {
        // Zero milliseconds marks an empty date-time, which becomes fourteen blanks here and an
        // empty text in mode 2.
        if (ms == 0) return text(QString(14, u' '));
        QTime t = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms % Value::ms_per_day));
        return text(core::dtos(ms / Value::ms_per_day) + t.toString(QStringLiteral("HHmmss")));
    }
    if (mode == 2) {
        if (ms == 0) return text(QString());
        return text(QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms % Value::ms_per_day))
                        .toString(QStringLiteral("HH:mm:ss")));
    }
    throw_args(c.name);
}

FN(f_ctod) {
    Args a(e, c);
    if (a[0].is_null()) return null_of('D');
    return core::ctod(str_of(c, a[0]));
}

FN(f_ctot) {
    Args a(e, c);
    if (a[0].is_null()) return null_of('T');
    return core::ctot(str_of(c, a[0]));
}

FN(f_ttod) {
    Args a(e, c);
    if (a[0].is_null()) return null_of('D');
    // Keeping the day number alone drops the time of day.
    return Value::date_jd(date_of(c, a[0]).julian_day());
}

FN(f_dtot) {
    Args a(e, c);
    if (a[0].is_null()) return null_of('T');
    return Value::datetime_ms(date_of(c, a[0]).datetime_ms());
}

Value date_part(Evaluator& e, const Node& c, int which) {
    Args a(e, c);
    if (a[0].is_null()) return null_of('N');
    const Value& d = date_of(c, a[0]);
    // An empty date has no calendar parts, so day, month and year are all 0.
    if (d.is_empty_date()) return whole(0);
    QDate q = QDate::fromJulianDay(d.julian_day());
    return whole(which == 0 ? q.day() : which == 1 ? q.month() : q.year());
}
FN(f_day) { return date_part(e, c, 0); }
FN(f_month) { return date_part(e, c, 1); }
FN(f_year) { return date_part(e, c, 2); }

FN(f_dow) {
    Args a(e, c);
    if (a.any_null()) return null_of('N');
    const Value& d = date_of(c, a[0]);
    if (d.is_empty_date()) return whole(0);
    int first = a.has(1) ? int_of(c, a[1]) : 1;
    if (first == 0) first = 1;
    if (first < 1 || first > 7) throw_args(c.name);
    // Qt counts Monday as 1 and Sunday as 7; the remainder turns Sunday into 0, then 1, and
    // Saturday into 7.
    int dow = QDate::fromJulianDay(d.julian_day()).dayOfWeek() % 7 + 1;  // 1 = Sunday
    // Renumbers from the chosen first day; adding 7 keeps the remainder from going negative. With
    // first = 2 (Monday), Sunday gives (1 - 2 + 7) % 7 + 1 = 7.
    return whole((dow - first + 7) % 7 + 1);
}

FN(f_gomonth) {
    Args a(e, c);
    if (a.any_null()) return null_of('D');
    const Value& d = date_of(c, a[0]);
    if (d.is_empty_date()) return d;
    // addMonths moves to the last day of a shorter month: 31 January plus 1 gives 28 or 29
    // February.
    QDate q = QDate::fromJulianDay(d.julian_day()).addMonths(int_of(c, a[1]));
    if (!q.isValid() || q.year() < 1) throw_args(c.name);
    // A date-time keeps its kind and its time of day; only the day part moves.
    if (d.kind() == K::DateTime)
        return Value::datetime_ms(q.toJulianDay() * Value::ms_per_day + d.datetime_ms() % Value::ms_per_day);
    return Value::date(q);
}

#undef FN

}  // namespace tables::library
