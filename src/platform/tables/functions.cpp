// The function library's table: each function's name, argument counts and
// types, result type and kind, and the lookup by name or abbreviation. The
// shared argument helpers are here too; the functions themselves are in
// functions_*.cpp, one kind a file.

#include "tables/functions.h"
#include "tables/function_library.h"

#include "core/error.h"
#include "tables/program_functions.h"

#include <QHash>

namespace tables::library {

// Does not convert: a number given where text is expected raises the argument error under the
// call's name. A Value whose kind is not Character is refused too, so callers deal with nulls
// first.
const QString& str_of(const Node& call, const Value& v) {
    if (v.kind() != K::Character) throw_args(call.name);
    return v.as_string();
}

// Accepts whatever is_numeric() accepts and reads it as a double, so the numeric kinds need no
// separate handling in the functions.
double num_of(const Node& call, const Value& v) {
    if (!v.is_numeric()) throw_args(call.name);
    return v.as_double();
}

// The double goes through clamped_int rather than a plain cast, which in C++ is undefined for a
// value outside the range of int.
int int_of(const Node& call, const Value& v) { return clamped_int(num_of(call, v)); }

// Both date kinds pass, which is why one function can serve a date and a date-time; those that
// must tell them apart, such as f_gomonth, check kind() afterwards.
const Value& date_of(const Node& call, const Value& v) {
    if (v.kind() != K::Date && v.kind() != K::DateTime) throw_args(call.name);
    return v;
}

// Takes a length, not a string, so a caller can refuse an oversized result before allocating it.
// The 64-bit parameter leaves room for products such as text size times repeat count, provided the
// caller multiplies in 64 bits.
void checked_length(const Node& call, qint64 n) {
    if (n > k_max_text)
        throw core::Error(core::err::function_args, QStringLiteral("String is too long to fit."), call.name);
}

Value text(QString s) { return Value::text(std::move(s)); }
Value null_of(char t) { return Value::null(t); }
Value logical(bool b) { return Value::logical(b); }
// The number is stored as a double, exact for whole values up to 2^53; the last argument gives it
// no decimals.
Value whole(qint64 n) { return Value::number(static_cast<double>(n), -1, 0); }

// A search function (AT, RAT, ATC) of a text in a text, from an occurrence.
Value find_fn(Evaluator& e, const Node& c, int (*f)(QStringView, QStringView, int)) {
    // Both texts and the occurrence are evaluated first, and a null in any of them decides the
    // result before types are checked: a null word with a number as the second argument gives
    // null, not an error.
    Args a(e, c);
    if (a.any_null()) return null_of('N');
    // Without a third argument the first occurrence is meant.
    int occ = a.has(2) ? int_of(c, a[2]) : 1;
    // Occurrences count from 1, so 0 and negative numbers are argument errors and f never sees
    // them.
    if (occ < 1) throw_args(c.name);
    // The sought text comes first and the searched text second; f's answer is returned unchanged
    // as the position.
    return whole(f(str_of(c, a[0]), str_of(c, a[1]), occ));
}

}  // namespace tables::library

namespace tables {

using namespace library;

namespace {

// arg types: c text, n number, d date/date-time, l logical, * any.
const Builtin k_builtins[] = {
    {"ALLTRIM", 1, 1, true, "c", 'C', f_trim, Fn::Alltrim},
    {"LTRIM", 1, 1, true, "c", 'C', f_trim, Fn::Ltrim},
    {"RTRIM", 1, 1, true, "c", 'C', f_trim, Fn::Rtrim},
    {"TRIM", 1, 1, true, "c", 'C', f_trim, Fn::Rtrim},
    {"UPPER", 1, 1, true, "c", 'C', f_trim, Fn::Upper},
    {"LOWER", 1, 1, true, "c", 'C', f_trim, Fn::Lower},
    {"PROPER", 1, 1, true, "c", 'C', f_proper},
    {"LEFT", 2, 2, true, "cn", 'C', f_left},
    {"RIGHT", 2, 2, true, "cn", 'C', f_right},
    {"SUBSTR", 2, 3, true, "cnn", 'C', f_substr},
    {"LEN", 1, 1, true, "c", 'N', f_len},
    {"AT", 2, 3, true, "ccn", 'N', f_at},
    {"RAT", 2, 3, true, "ccn", 'N', f_rat},
    {"ATC", 2, 3, true, "ccn", 'N', f_atc},
    {"OCCURS", 2, 2, true, "cc", 'N', f_occurs},
    {"STRTRAN", 2, 6, true, "cccnnn", 'C', f_strtran},
    {"CHRTRAN", 3, 3, true, "ccc", 'C', f_chrtran},
    {"STREXTRACT", 3, 5, true, "cccnn", 'C', f_strextract},
    {"PADR", 2, 3, false, "*nc", 'C', f_padr},
    {"PADL", 2, 3, false, "*nc", 'C', f_padl},
    {"PADC", 2, 3, false, "*nc", 'C', f_padc},
    {"REPLICATE", 2, 2, true, "cn", 'C', f_replicate},
    {"SPACE", 1, 1, true, "n", 'C', f_space},
    {"CHR", 1, 1, true, "n", 'C', f_chr},
    {"ASC", 1, 1, true, "c", 'N', f_asc},
    {"STUFF", 4, 4, true, "cnnc", 'C', f_stuff},
    {"LIKE", 2, 2, true, "cc", 'L', f_like, Fn::Like},
    {"ISDIGIT", 1, 1, true, "c", 'L', f_isdigit},
    {"ISALPHA", 1, 1, true, "c", 'L', f_isalpha},
    {"TRANSFORM", 1, 2, false, "*c", 'C', f_transform},
    {"STR", 1, 3, true, "nnn", 'C', f_str},
    {"VAL", 1, 1, true, "c", 'N', f_val},
    {"INT", 1, 1, true, "n", 'N', f_int},
    {"ROUND", 2, 2, true, "nn", 'N', f_round},
    {"CEILING", 1, 1, true, "n", 'N', f_ceiling},
    {"FLOOR", 1, 1, true, "n", 'N', f_floor},
    {"ABS", 1, 1, true, "n", '1', f_abs},
    {"MOD", 2, 2, true, "nn", 'N', f_mod},
    {"MIN", 2, -1, false, "*", '?', f_min, Fn::Min},
    {"MAX", 2, -1, false, "*", '?', f_max, Fn::Max},
    {"INLIST", 2, -1, false, "*", 'L', f_inlist},
    {"BETWEEN", 3, 3, false, "***", 'L', f_between},
    {"EMPTY", 1, 1, true, "*", 'L', f_empty},
    {"ISNULL", 1, 1, true, "*", 'L', f_isnull},
    {"NVL", 2, 2, true, "**", '?', f_nvl, Fn::Nvl},
    {"IIF", 3, 3, true, "l**", '?', f_iif, Fn::Iif},
    {"EVL", 2, 2, true, "**", '?', f_evl, Fn::Evl},
    {"DATE", 0, 3, false, "nnn", 'D', f_date},
    {"DATETIME", 0, 6, false, "nnnnnn", 'T', f_datetime},
    {"TIME", 0, 1, false, "*", 'C', f_time},
    {"SECONDS", 0, 0, false, "", 'N', f_seconds},
    {"DTOC", 1, 2, false, "dn", 'C', f_dtoc},
    {"CTOD", 1, 1, false, "c", 'D', f_ctod},
    {"DTOS", 1, 1, true, "d", 'C', f_dtos},
    {"TTOC", 1, 2, false, "dn", 'C', f_ttoc},
    {"CTOT", 1, 1, false, "c", 'T', f_ctot},
    {"TTOD", 1, 1, true, "d", 'D', f_ttod},
    {"DTOT", 1, 1, true, "d", 'T', f_dtot},
    {"DAY", 1, 1, true, "d", 'N', f_day},
    {"MONTH", 1, 1, true, "d", 'N', f_month},
    {"YEAR", 1, 1, true, "d", 'N', f_year},
    {"DOW", 1, 2, true, "dn", 'N', f_dow},
    {"GOMONTH", 2, 2, true, "dn", '1', f_gomonth},
    {"RECNO", 0, 1, false, "*", 'N', f_recno},
    {"RECCOUNT", 0, 1, false, "*", 'N', f_reccount},
    {"DELETED", 0, 1, false, "*", 'L', f_deleted},
    {"FOUND", 0, 1, false, "*", 'L', f_found},
    {"EOF", 0, 1, false, "*", 'L', f_eof},
    {"BOF", 0, 1, false, "*", 'L', f_bof},
    {"ALIAS", 0, 1, false, "*", 'C', f_alias},
    {"DBF", 0, 1, false, "*", 'C', f_dbf},
    {"USED", 1, 1, false, "*", 'L', f_used},
    {"FIELD", 1, 2, false, "n*", 'C', f_field},
    {"FCOUNT", 0, 1, false, "*", 'N', f_fcount},
    {"TYPE", 1, 1, false, "c", 'C', f_type, Fn::Type},
    {"VARTYPE", 1, 2, true, "*l", 'C', f_vartype},
    {"EVALUATE", 1, 1, false, "c", '?', f_evaluate, Fn::Evaluate},
    {"KEY", 0, 2, false, "**", 'C', f_key},
    {"TAG", 0, 2, false, "**", 'C', f_tag},
    {"ORDER", 0, 2, false, "**", 'C', f_order},
    {"FILTER", 0, 1, false, "*", 'C', f_filter},
    {"RELATION", 1, 2, false, "n*", 'C', f_relation},
    {"TARGET", 1, 2, false, "n*", 'C', f_target},
    {"JUSTPATH", 1, 1, true, "c", 'C', f_justpath},
    {"JUSTFNAME", 1, 1, true, "c", 'C', f_justfname},
    {"JUSTEXT", 1, 1, true, "c", 'C', f_justext},
    {"JUSTSTEM", 1, 1, true, "c", 'C', f_juststem},
    {"ADDBS", 1, 1, true, "c", 'C', f_addbs},
    {"FILE", 1, 1, false, "c", 'L', f_file},
};

}  // namespace

// Tries the exact name first, then an abbreviation, ignoring case in both. The pointer returned
// points into the static table, so it stays valid and must not be freed; null means that no
// library function answers to the name.
const Builtin* find_builtin(const QString& name) {
    // Built on the first call and kept, so later exact lookups cost one hash probe. The
    // initialisation of a local static runs once, even with several threads.
    static const QHash<QString, const Builtin*> by_name = [] {
        QHash<QString, const Builtin*> h;
        // The map holds addresses of table entries, not copies. A repeated name would replace the
        // earlier entry here, so names in the table must be unique.
        for (const Builtin& b : k_builtins) h.insert(QString::fromLatin1(b.name), &b);
        return h;
    }();
    // Table names are in capitals, so the given name is raised to match them, both here and in the
    // prefix search.
    QString u = name.toUpper();
    auto it = by_name.constFind(u);
    // An exact hit returns before the length test, so short names such as AT or LEN work, and DATE
    // finds DATE rather than DATETIME.
    if (it != by_name.cend()) return it.value();
    // A program function of that name wins over an abbreviation.
    if (u.size() < 4 || find_function(name)) return nullptr;
    // The first entry in table order that starts with the abbreviation wins, so the order of
    // entries is part of the behaviour. JUST gives JUSTPATH, listed ahead of JUSTFNAME, while
    // JUSTF is long enough to reach JUSTFNAME. Moving or inserting entries can change what an
    // ambiguous abbreviation means.
    for (const Builtin& b : k_builtins)
        if (QLatin1String(b.name).startsWith(u)) return &b;
    // Four letters or more that begin no table name end here.
    return nullptr;
}

}  // namespace tables
