// The library's number functions, with the comparisons, the empty and null
// tests and the choices (IIF, NVL, EVL).

#include "tables/function_library.h"

#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"

#include <cmath>
#include <limits>

namespace tables::library {

// Computes numbers, formats them as text and picks between values for expression call nodes.
// Functions working on Args usually settle null first, giving a typed null, then convert operands
// with num_of, int_of or str_of. INLIST, NVL, EVL and IIF instead evaluate argument nodes one by
// one through e.eval, so an operand they do not need is never run. MAX and MIN share one loop, and
// EMPTY and EVL share one emptiness test.
#define FN(name) Value name(Evaluator& e, const Node& c)

// ---- numbers ----

FN(f_transform) {
    Args a(e, c);
    if (!a.has(1) || a[1].is_null() || a[1].as_string().isEmpty()) return text(core::transform(a[0]));
    const QString& pic = str_of(c, a[1]);
    if (a[0].is_null()) return text(core::transform(a[0]));
    QString fn_codes, tmpl = pic;
    if (pic.startsWith(u'@')) {
        qsizetype sp = pic.indexOf(u' ');
        // For "@! XXX" the blank is at 2, so the codes are "!" and the template is "XXX"; without
        // a blank everything after @ is codes.
        fn_codes = pic.mid(1, sp < 0 ? -1 : sp - 1).toUpper();
        tmpl = sp < 0 ? QString() : pic.mid(sp + 1);
    }
    QString out;
    if (!tmpl.isEmpty() && a[0].is_numeric()) {
        // Digits fill the 9 and # places; the rest of the template stays.
        qsizetype dot = tmpl.indexOf(u'.');
        int dec = 0, whole_places = 0;
        for (qsizetype i = 0; i < tmpl.size(); ++i)
            if (tmpl[i] == u'9' || tmpl[i] == u'#') (dot >= 0 && i > dot ? dec : whole_places)++;
        // The width counts the point as well: "999.99" has 3 whole places and 2 decimals, so 3 + 3
        // = 6.
        QString digits = core::str(a[0].as_double(), whole_places + (dec ? dec + 1 : 0), dec);
        // Stars mean the number does not fit, and the whole template is then starred rather than
        // showing cut digits.
        if (digits.contains(u'*')) return text(QString(tmpl.size(), u'*'));
        QString w = dec ? digits.left(digits.size() - dec - 1) : digits;
        QString f = dec ? digits.right(dec) : QString();
        out = tmpl;
        qsizetype wi = w.size() - 1;
        // Runs leftwards from the point so that the units digit lands beside it. With digits
        // "1234.50" and "9,999.99" the result is "1,234.50"; a comma with no digit to its left
        // becomes a blank.
        for (qsizetype i = (dot >= 0 ? dot : tmpl.size()) - 1; i >= 0; --i) {
            if (tmpl[i] == u'9' || tmpl[i] == u'#')
                out[i] = wi >= 0 ? w[wi--] : u' ';
            else if (tmpl[i] == u',')
                out[i] = (wi >= 0 && w[wi] != u' ' && w[wi] != u'-') ? u',' : u' ';
        }
        qsizetype fi = 0;
        // The index into f cannot run past its end, because dec counted these same places.
        for (qsizetype i = dot + 1; dot >= 0 && i < tmpl.size(); ++i)
            if (tmpl[i] == u'9' || tmpl[i] == u'#') out[i] = f[fi++];
    } else if (!tmpl.isEmpty() && a[0].kind() == K::Character) {
        const QString& s = a[0].as_string();
        qsizetype k = 0;
        // Place characters use up one source character each and others are inserted: "1234"
        // through "99-99" gives "12-34". Short text is filled with blanks, and text beyond the
        // last place is dropped.
        for (QChar t : tmpl) {
            if (t == u'!' || t == u'X' || t == u'x' || t == u'9' || t == u'#' || t == u'A' || t == u'a') {
                QChar ch = k < s.size() ? s[k] : QChar(u' ');
                ++k;
                out += t == u'!' ? core::upper_char(ch) : ch;
            } else {
                out += t;
            }
        }
    } else {
        out = core::transform(a[0]);
    }
    if (fn_codes.contains(u'!')) out = core::upper(out);
    if (fn_codes.contains(u'T')) out = core::alltrim(out);
    return text(out);
}

FN(f_str) {
    Args a(e, c);
    if (a.any_null()) return null_of('C');
    double n = num_of(c, a[0]);
    int len = a.has(1) ? int_of(c, a[1]) : 10;
    int dec = a.has(2) ? int_of(c, a[2]) : 0;
    return text(core::str(n, len, dec));
}

FN(f_val) {
    Args a(e, c);
    if (a.any_null()) return null_of('N');
    return Value::number(core::val(str_of(c, a[0])));
}

FN(f_int) {
    Args a(e, c);
    if (a.any_null()) return null_of('N');
    // An integer is returned untouched, since a trip through double would lose digits above 2^53.
    if (a[0].kind() == K::Integer) return a[0];
    // Adding 0.0 turns negative zero into plain zero, as for -0.5, which truncates to -0.0.
    return Value::number(std::trunc(num_of(c, a[0])) + 0.0, -1, 0);
}

FN(f_round) {
    Args a(e, c);
    if (a.any_null()) return null_of('N');
    int n = int_of(c, a[1]);
    double r = core::round_half_away(num_of(c, a[0]), n);
    // A negative n still reaches the rounding, but the recorded decimals stay within 0 to 18.
    return Value::number(r == 0.0 ? 0.0 : r, -1, std::clamp(n, 0, 18));
}

FN(f_ceiling) {
    Args a(e, c);
    if (a.any_null()) return null_of('N');
    return Value::number(std::ceil(num_of(c, a[0])) + 0.0, -1, 0);
}

FN(f_floor) {
    Args a(e, c);
    if (a.any_null()) return null_of('N');
    return Value::number(std::floor(num_of(c, a[0])) + 0.0, -1, 0);
}

FN(f_abs) {
    Args a(e, c);
    if (a.any_null()) return a[0].is_null() ? a[0] : null_of('N');
    const Value& v = a[0];
    // The smallest 64-bit integer has no positive counterpart, so it skips this branch and goes
    // through double below.
    if (v.kind() == K::Integer && v.as_int() != std::numeric_limits<qint64>::min())
        return Value::integer(v.as_int() < 0 ? -v.as_int() : v.as_int());
    if (v.kind() == K::Currency)
        return Value::currency_units(v.currency_units() < 0 ? -v.currency_units() : v.currency_units());
    return Value::number(std::fabs(num_of(c, v)), v.width(), v.decimals());
}

FN(f_mod) {
    Args a(e, c);
    if (a.any_null()) return null_of('N');
    double x = num_of(c, a[0]), y = num_of(c, a[1]);
    if (y == 0) throw core::Error(err::division_by_zero, QStringLiteral("Division by zero."));
    double r = std::fmod(x, y);
    // Moves the remainder to the divisor's sign: for -7 and 3 fmod gives -1, and adding 3 gives 2.
    if (r != 0 && ((r < 0) != (y < 0))) r += y;
    return Value::number(r == 0.0 ? 0.0 : r);
}

// Evaluates every argument, even after a null, and keeps the best non-null value. One null makes
// the result null, typed after that best value.
Value extreme(Evaluator& e, const Node& c, bool want_max) {
    Value best = e.eval(*c.args[0]);
    bool null = best.is_null();
    for (size_t i = 1; i < c.args.size(); ++i) {
        Value v = e.eval(*c.args[i]);
        if (v.is_null()) {
            null = true;
            continue;
        }
        if (best.is_null()) {
            best = v;
            continue;
        }
        Value gt = e.compare(Op::Gt, v, best, CompareMode::Padded);
        // For the minimum "not greater" also covers equality, so the second comparison is what
        // keeps the earlier of two equal values.
        if (gt.as_bool() == want_max && e.compare(Op::Eq, v, best, CompareMode::Padded).as_bool() == false) best = v;
    }
    if (null) return null_of(best.type_letter());
    return best;
}
FN(f_max) { return extreme(e, c, true); }
FN(f_min) { return extreme(e, c, false); }

// Stops at the first match, which outweighs an earlier null comparison. Without a match, one null
// comparison makes the answer null instead of false.
FN(f_inlist) {
    Value x = e.eval(*c.args[0]);
    if (x.is_null()) return null_of('L');
    bool null = false;
    for (size_t i = 1; i < c.args.size(); ++i) {
        Value v = e.eval(*c.args[i]);
        Value r = e.compare(Op::Eq, x, v, CompareMode::Session);
        if (r.is_null())
            null = true;
        else if (r.as_bool())
            return logical(true);
    }
    return null ? null_of('L') : logical(false);
}

FN(f_between) {
    Args a(e, c);
    // Null operands give false here, not a null logical as in INLIST.
    if (a.any_null()) return logical(false);
    return logical(e.compare(Op::Ge, a[0], a[1], CompareMode::Session).as_bool() &&
                   e.compare(Op::Le, a[0], a[2], CompareMode::Session).as_bool());
}

bool is_empty(const Value& v) {
    switch (v.kind()) {
        // Null does not count as empty, so EVL has to test for it separately.
        case K::Null: return false;
        case K::Logical: return !v.as_bool();
        case K::Number:
        case K::Integer:
        case K::Currency: return v.as_double() == 0.0;
        case K::Character:
            for (QChar ch : v.as_string())
                if (ch != u' ' && ch != u'\t' && ch != u'\r' && ch != u'\n') return false;
            return true;
        case K::Date:
        case K::DateTime: return v.is_empty_date();
        case K::Binary: return v.as_bytes().isEmpty();
        case K::Array: return false;
        case K::Object: return v.as_object() == nullptr;
    }
    return false;
}

FN(f_empty) {
    Args a(e, c);
    return logical(is_empty(a[0]));
}

FN(f_isnull) {
    Args a(e, c);
    return logical(a[0].is_null());
}

FN(f_nvl) {
    Value v = e.eval(*c.args[0]);
    // The replacement is evaluated only when the first value is null.
    return v.is_null() ? e.eval(*c.args[1]) : v;
}

FN(f_evl) {
    Value v = e.eval(*c.args[0]);
    return v.is_null() || is_empty(v) ? e.eval(*c.args[1]) : v;
}

FN(f_iif) {
    Value cond = e.eval(*c.args[0]);
    if (!cond.is_null() && cond.kind() != K::Logical) throw_args(c.name);
    // Only the chosen branch is evaluated, so IIF(n = 0, 0, 1 / n) does not divide when n is 0.
    return e.eval(*c.args[cond.as_bool() ? 1 : 2]);
}

#undef FN

}  // namespace tables::library
