// The library's text functions: trimming and case, cuts, searches,
// replacements, padding and character tests.

#include "tables/function_library.h"

#include "core/codepage.h"
#include "core/conv.h"
#include "core/text_functions.h"

namespace tables::library {

// Implements the text functions as thin wrappers: they evaluate the arguments, return a typed null
// where one is null, convert the operands and hand the work to core or QString. Functions whose
// result can grow far beyond the input call checked_length before building it. The find and pad
// families each share one helper and differ only in the core function passed in.
#define FN(name) Value name(Evaluator& e, const Node& c)

// ---- texts ----

FN(f_trim) {
    TextRef r;
    // Takes the call node itself, not its argument: the trimming is done while r is filled, and a
    // string is built only at the end.
    e.text(c, r);
    if (r.null) return null_of('C');
    return text(r.materialize());
}

FN(f_proper) {
    Args a(e, c);
    if (a.any_null()) return null_of('C');
    return text(core::proper(str_of(c, a[0])));
}

FN(f_left) {
    Args a(e, c);
    if (a.any_null()) return null_of('C');
    const QString& s = str_of(c, a[0]);
    int n = int_of(c, a[1]);
    // QString::left returns the whole string for a negative count, so counts below 1 are caught
    // first.
    return text(n <= 0 ? QString() : s.left(n));
}

FN(f_right) {
    Args a(e, c);
    if (a.any_null()) return null_of('C');
    const QString& s = str_of(c, a[0]);
    int n = int_of(c, a[1]);
    return text(n <= 0 ? QString() : s.right(n));
}

FN(f_substr) {
    Args a(e, c);
    if (a.any_null()) return null_of('C');
    const QString& s = str_of(c, a[0]);
    int start = int_of(c, a[1]);
    int len = a.has(2) ? int_of(c, a[2]) : static_cast<int>(s.size());
    // Positions start at 1: for "abcdef", 3 and 2 the cut is mid(2, 2), "cd". A negative length
    // must not reach mid, which would take it as "to the end".
    if (start < 1 || start > s.size() || len <= 0) return text(QString());
    return text(s.mid(start - 1, len));
}

FN(f_len) {
    Args a(e, c);
    if (a.any_null()) return null_of('N');
    return whole(str_of(c, a[0]).size());
}

FN(f_at) { return find_fn(e, c, core::at); }
FN(f_rat) { return find_fn(e, c, core::rat); }

FN(f_occurs) {
    Args a(e, c);
    if (a.any_null()) return null_of('N');
    return whole(core::occurs(str_of(c, a[0]), str_of(c, a[1])));
}

FN(f_strtran) {
    Args a(e, c);
    if (a.any_null()) return null_of('C');
    const QString& s = str_of(c, a[0]);
    const QString& f = str_of(c, a[1]);
    // Without a replacement the matches are simply removed.
    QString r = a.has(2) ? str_of(c, a[2]) : QString();
    int start = a.has(3) ? int_of(c, a[3]) : 1;
    int count = a.has(4) ? int_of(c, a[4]) : -1;
    int flags = a.has(5) ? int_of(c, a[5]) : 0;
    // Upper bound of the result, ignoring start and count: 10 characters with a 2-character search
    // and a 5-character replacement give 5 * 3 + 10 = 25. The empty test also prevents a division
    // by zero.
    if (!f.isEmpty() && r.size() > f.size()) checked_length(c, s.size() / f.size() * (r.size() - f.size()) + s.size());
    return text(core::strtran(s, f, r, start, count, flags & 1));
}

FN(f_chrtran) {
    Args a(e, c);
    if (a.any_null()) return null_of('C');
    return text(core::chrtran(str_of(c, a[0]), str_of(c, a[1]), str_of(c, a[2])));
}

FN(f_strextract) {
    Args a(e, c);
    if (a.any_null()) return null_of('C');
    int occ = a.has(3) ? int_of(c, a[3]) : 1;
    int flags = a.has(4) ? int_of(c, a[4]) : 0;
    return text(core::strextract(str_of(c, a[0]), str_of(c, a[1]), str_of(c, a[2]), occ, flags));
}

Value pad_fn(Evaluator& e, const Node& c, QString (*f)(QStringView, int, QChar)) {
    Args a(e, c);
    // Only a null width gives null; a value that is not text goes through core::transform below.
    if (a[1].is_null()) return null_of('C');
    int n = int_of(c, a[1]);
    checked_length(c, n);
    QChar fill = u' ';
    if (a.has(2)) {
        const QString& s = str_of(c, a[2]);
        // Only the first character fills, and an empty fill text leaves the blank.
        if (!s.isEmpty()) fill = s[0];
    }
    QString s = a[0].kind() == K::Character ? a[0].as_string() : core::transform(a[0]);
    return text(f(s, n, fill));
}
FN(f_padr) { return pad_fn(e, c, core::padr); }
FN(f_padl) { return pad_fn(e, c, core::padl); }
FN(f_padc) { return pad_fn(e, c, core::padc); }

FN(f_replicate) {
    Args a(e, c);
    if (a.any_null()) return null_of('C');
    const QString& s = str_of(c, a[0]);
    int n = int_of(c, a[1]);
    if (n <= 0 || s.isEmpty()) return text(QString());
    // The cast makes the product 64-bit on any platform, so 3 characters repeated 1000000000 times
    // cannot wrap past the check.
    checked_length(c, static_cast<qint64>(n) * s.size());
    return text(s.repeated(n));
}

FN(f_space) {
    Args a(e, c);
    if (a.any_null()) return null_of('C');
    int n = int_of(c, a[0]);
    if (n <= 0) return text(QString());
    checked_length(c, n);
    return text(QString(n, u' '));
}

FN(f_chr) {
    Args a(e, c);
    if (a.any_null()) return null_of('C');
    int n = int_of(c, a[0]);
    // Checked before the cast, which would silently turn 256 into 0.
    if (n < 0 || n > 255) throw_args(c.name);
    return text(QString(core::cp1251_char(static_cast<unsigned char>(n))));
}

FN(f_asc) {
    Args a(e, c);
    if (a.any_null()) return null_of('N');
    const QString& s = str_of(c, a[0]);
    if (s.isEmpty()) return whole(0);
    int b = core::cp1251_byte(s[0]);
    // A character outside the code page reports the code of the question mark, 63.
    return whole(b < 0 ? '?' : b);
}

FN(f_stuff) {
    Args a(e, c);
    if (a.any_null()) return null_of('C');
    return text(core::stuff(str_of(c, a[0]), int_of(c, a[1]), int_of(c, a[2]), str_of(c, a[3])));
}

FN(f_isdigit) {
    Args a(e, c);
    if (a.any_null()) return null_of('L');
    const QString& s = str_of(c, a[0]);
    // Looks at the first character alone and accepts ASCII digits only.
    return logical(!s.isEmpty() && s[0] >= u'0' && s[0] <= u'9');
}

FN(f_isalpha) {
    Args a(e, c);
    if (a.any_null()) return null_of('L');
    const QString& s = str_of(c, a[0]);
    return logical(!s.isEmpty() && core::is_letter_cp(s[0]));
}

#undef FN

}  // namespace tables::library
