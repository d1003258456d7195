/*
 * Declares what the function implementations share and the implementations themselves, all with
 * the signature that the Builtin table stores: an Evaluator and the call's Node in, a Value out. A
 * typical function evaluates its arguments through Args, returns a typed null if one it needs is
 * null, then reads them through str_of, num_of, int_of or date_of, which raise an argument error
 * naming the call. Results are built with text, logical, whole and null_of. The null test comes
 * before the typed reads, because those accept just their own kinds.
 */
#pragma once
// What the function library's files share: the argument helpers and the
// functions of each kind, which the table in functions.cpp names.
// Internal to the table engine.

#include "tables/functions.h"

#include "core/value.h"
#include "tables/expr_eval.h"

#include <QString>

#include <algorithm>

namespace tables::library {

using core::Value;
using K = Value::Kind;

// A limit of 16,777,216 units; checked_length lets exactly that many pass and refuses one more.
inline constexpr qsizetype k_max_text = 16 * 1024 * 1024;

// Arguments evaluated in order; a null among them usually makes the result null.
struct Args {
    // Room for six arguments, the most that a table entry with a fixed maximum takes (STRTRAN,
    // DATETIME). Functions with an open-ended list, such as MIN or INLIST, can hold more than fits
    // here.
    Value v[6];
    size_t n = 0;
    Args(Evaluator& e, const Node& call) {
        // Arguments past the sixth are neither stored nor evaluated.
        n = std::min<size_t>(call.args.size(), 6);
        // Evaluation is eager, from left to right, so building Args runs every stored argument's
        // expression, with any error it raises, before the function looks at one of them.
        for (size_t i = 0; i < n; ++i) v[i] = e.eval(*call.args[i]);
    }
    bool any_null() const {
        // Looks at the supplied arguments alone; an omitted optional argument does not make the
        // result null.
        for (size_t i = 0; i < n; ++i)
            if (v[i].is_null()) return true;
        return false;
    }
    // The index is not checked against n and must stay below 6. Slots from n upwards hold a
    // default-constructed Value, so has() is the way to tell whether an optional argument was
    // given.
    const Value& operator[](size_t i) const { return v[i]; }
    bool has(size_t i) const { return i < n; }
};

// Returns a reference rather than a copy, so v must outlive its use; the usual v is a slot of a
// local Args.
const QString& str_of(const Node& call, const Value& v);
double num_of(const Node& call, const Value& v);
int int_of(const Node& call, const Value& v);
// Hands back v itself once its kind is known to be Date or DateTime, so callers can go on to ask
// for its day or its milliseconds.
const Value& date_of(const Node& call, const Value& v);
void checked_length(const Node& call, qint64 n);
Value text(QString s);
// The letter is the type the null carries, normally the function's result type: 'N' for a number,
// 'C' for text.
Value null_of(char t);
Value logical(bool b);
Value whole(qint64 n);
// A search function (AT, RAT, ATC) of a text in a text, from an occurrence.
Value find_fn(Evaluator& e, const Node& c, int (*f)(QStringView, QStringView, int));

// Texts
Value f_trim(Evaluator& e, const Node& c);
Value f_proper(Evaluator& e, const Node& c);
Value f_left(Evaluator& e, const Node& c);
Value f_right(Evaluator& e, const Node& c);
Value f_substr(Evaluator& e, const Node& c);
Value f_len(Evaluator& e, const Node& c);
Value f_at(Evaluator& e, const Node& c);
Value f_rat(Evaluator& e, const Node& c);
Value f_occurs(Evaluator& e, const Node& c);
Value f_strtran(Evaluator& e, const Node& c);
Value f_chrtran(Evaluator& e, const Node& c);
Value f_strextract(Evaluator& e, const Node& c);
Value f_padr(Evaluator& e, const Node& c);
Value f_padl(Evaluator& e, const Node& c);
Value f_padc(Evaluator& e, const Node& c);
Value f_replicate(Evaluator& e, const Node& c);
Value f_space(Evaluator& e, const Node& c);
Value f_chr(Evaluator& e, const Node& c);
Value f_asc(Evaluator& e, const Node& c);
Value f_stuff(Evaluator& e, const Node& c);
Value f_isdigit(Evaluator& e, const Node& c);
Value f_isalpha(Evaluator& e, const Node& c);

// Like and atc
Value f_atc(Evaluator& e, const Node& c);
Value f_like(Evaluator& e, const Node& c);

// Numbers and choices
Value f_transform(Evaluator& e, const Node& c);
Value f_str(Evaluator& e, const Node& c);
Value f_val(Evaluator& e, const Node& c);
Value f_int(Evaluator& e, const Node& c);
Value f_round(Evaluator& e, const Node& c);
Value f_ceiling(Evaluator& e, const Node& c);
Value f_floor(Evaluator& e, const Node& c);
Value f_abs(Evaluator& e, const Node& c);
Value f_mod(Evaluator& e, const Node& c);
Value f_max(Evaluator& e, const Node& c);
Value f_min(Evaluator& e, const Node& c);
Value f_inlist(Evaluator& e, const Node& c);
Value f_between(Evaluator& e, const Node& c);
Value f_empty(Evaluator& e, const Node& c);
Value f_isnull(Evaluator& e, const Node& c);
Value f_nvl(Evaluator& e, const Node& c);
Value f_evl(Evaluator& e, const Node& c);
Value f_iif(Evaluator& e, const Node& c);

// Dates
Value f_date(Evaluator& e, const Node& c);
Value f_datetime(Evaluator& e, const Node& c);
Value f_time(Evaluator& e, const Node& c);
Value f_seconds(Evaluator& e, const Node& c);
Value f_dtoc(Evaluator& e, const Node& c);
Value f_dtos(Evaluator& e, const Node& c);
Value f_ttoc(Evaluator& e, const Node& c);
Value f_ctod(Evaluator& e, const Node& c);
Value f_ctot(Evaluator& e, const Node& c);
Value f_ttod(Evaluator& e, const Node& c);
Value f_dtot(Evaluator& e, const Node& c);
Value f_day(Evaluator& e, const Node& c);
Value f_month(Evaluator& e, const Node& c);
Value f_year(Evaluator& e, const Node& c);
Value f_dow(Evaluator& e, const Node& c);
Value f_gomonth(Evaluator& e, const Node& c);

// Tables and types
Value f_recno(Evaluator& e, const Node& c);
Value f_reccount(Evaluator& e, const Node& c);
Value f_deleted(Evaluator& e, const Node& c);
Value f_found(Evaluator& e, const Node& c);
Value f_eof(Evaluator& e, const Node& c);
Value f_bof(Evaluator& e, const Node& c);
Value f_alias(Evaluator& e, const Node& c);
Value f_dbf(Evaluator& e, const Node& c);
Value f_used(Evaluator& e, const Node& c);
Value f_field(Evaluator& e, const Node& c);
Value f_fcount(Evaluator& e, const Node& c);
Value f_key(Evaluator& e, const Node& c);
Value f_tag(Evaluator& e, const Node& c);
Value f_order(Evaluator& e, const Node& c);
Value f_filter(Evaluator& e, const Node& c);
Value f_relation(Evaluator& e, const Node& c);
Value f_target(Evaluator& e, const Node& c);
Value f_type(Evaluator& e, const Node& c);
Value f_vartype(Evaluator& e, const Node& c);
Value f_evaluate(Evaluator& e, const Node& c);

// Paths
Value f_justpath(Evaluator& e, const Node& c);
Value f_justfname(Evaluator& e, const Node& c);
Value f_justext(Evaluator& e, const Node& c);
Value f_juststem(Evaluator& e, const Node& c);
Value f_addbs(Evaluator& e, const Node& c);
Value f_file(Evaluator& e, const Node& c);

}  // namespace tables::library
