// The library's functions over open tables (record, alias, orders,
// relations) and over types, with EVALUATE.

#include "tables/function_library.h"

#include "core/conv.h"

namespace tables::library {

// Answers questions about an open table or about the type of a value, and evaluates expressions
// held in text. The table functions get a RecordSource from table_arg, given the position of the
// alias argument, and fall back to 0, false or empty text when it returns null. EVALUATE runs its
// text in an inner evaluator over the same context and current record.
#define FN(name) Value name(Evaluator& e, const Node& c)

// ---- tables ----

FN(f_recno) {
    RecordSource* t = e.table_arg(c, 0);
    return whole(t ? t->recno() : 0);
}
FN(f_reccount) {
    RecordSource* t = e.table_arg(c, 0);
    return whole(t ? t->reccount() : 0);
}
FN(f_deleted) {
    RecordSource* t = e.table_arg(c, 0);
    return logical(t && t->deleted());
}
FN(f_found) {
    RecordSource* t = e.table_arg(c, 0);
    return logical(t && t->found());
}
FN(f_eof) {
    RecordSource* t = e.table_arg(c, 0);
    return logical(t && t->eof());
}
FN(f_bof) {
    RecordSource* t = e.table_arg(c, 0);
    return logical(t && t->bof());
}
FN(f_alias) {
    RecordSource* t = e.table_arg(c, 0);
    return text(t ? t->alias().toUpper() : QString());
}
FN(f_dbf) {
    RecordSource* t = e.table_arg(c, 0);
    return text(t ? t->dbf_path() : QString());
}
FN(f_used) {
    Value v = e.eval(*c.args[0]);
    // Without a context no table can be looked up, so the answer is false, but the argument has
    // been evaluated by then.
    if (!e.ctx()) return logical(false);
    if (v.is_numeric()) return logical(e.ctx()->by_area(clamped_int(v.as_double())) != nullptr);
    return logical(e.ctx()->by_alias(core::alltrim(str_of(c, v))) != nullptr);
}
FN(f_field) {
    Value v = e.eval(*c.args[0]);
    int n = int_of(c, v);
    RecordSource* t = e.table_arg(c, 1);
    // Positions count from 1 for the caller and from 0 in field_name, so FIELD(1) reads index 0.
    if (!t || n < 1 || n > t->field_count()) return text(QString());
    return text(t->field_name(n - 1).toUpper());
}
FN(f_fcount) {
    RecordSource* t = e.table_arg(c, 0);
    return whole(t ? t->field_count() : 0);
}

// KEY([n][, alias]), TAG([n][, alias]): without n the current order.
Value tag_fn(Evaluator& e, const Node& c, bool key) {
    // A numeric first argument is n and moves the alias to position 1; otherwise position 0 is the
    // alias and n stays 0.
    size_t alias_at = 0;
    int n = 0;
    if (!c.args.empty()) {
        Value first = e.eval(*c.args[0]);
        if (first.is_numeric()) {
            n = int_of(c, first);
            alias_at = 1;
        }
    }
    RecordSource* t = e.table_arg(c, alias_at);
    if (!t) return text(QString());
    if (n == 0) return text(key ? t->order_key() : t->order_tag());
    return text(key ? t->tag_key(n) : t->tag_name(n));
}
FN(f_key) { return tag_fn(e, c, true); }
FN(f_tag) { return tag_fn(e, c, false); }
FN(f_order) {
    RecordSource* t = e.table_arg(c, 0);
    return text(t ? t->order_tag().toUpper() : QString());
}
FN(f_filter) {
    RecordSource* t = e.table_arg(c, 0);
    return text(t ? t->filter_text() : QString());
}
FN(f_relation) {
    int n = int_of(c, e.eval(*c.args[0]));
    RecordSource* t = e.table_arg(c, 1);
    return text(t && n >= 1 ? t->relation_text(n) : QString());
}
FN(f_target) {
    int n = int_of(c, e.eval(*c.args[0]));
    RecordSource* t = e.table_arg(c, 1);
    return text(t && n >= 1 ? t->relation_target(n) : QString());
}

// ---- types ----

FN(f_type) {
    Args a(e, c);
    if (a[0].is_null()) return text(QStringLiteral("U"));
    return text(type_of(str_of(c, a[0]), e.ctx(), e.current()));
}

FN(f_vartype) {
    Args a(e, c);
    const Value& v = a[0];
    // With a true second argument a null reports the type it carries, and an untyped one gives X
    // instead of U.
    if (v.is_null() && a.has(1) && a[1].as_bool()) {
        char t = v.type_letter();
        return text(QString(QChar(t == 'U' ? 'X' : t)));
    }
    char t = v.vartype();
    if (t == 'F' || t == 'B' || t == 'I') t = 'N';  // every number kind but currency
    return text(QString(QChar(t)));
}

FN(f_evaluate) {
    Value t = e.eval(*c.args[0]);
    const QString& s = str_of(c, t);
    // Held until the return, so it spans the inner evaluation, where the text may call EVALUATE
    // again.
    DepthGuard g;
    auto& cache = c.cache;
    // The parsed tree stays on the call node, so evaluating it again with the same text skips the
    // parse. Changed text replaces both tree and key.
    if (!cache.aux || cache.aux_key != s) {
        cache.aux = std::make_shared<Expr>(Expr::parse(s));
        cache.aux_key = s;
    }
    // This own reference keeps the tree alive during inner.eval even if the cache slot is replaced
    // meanwhile.
    auto expr = std::static_pointer_cast<Expr>(cache.aux);
    Evaluator inner(e.ctx(), e.current());
    return inner.eval(expr->root());
}

#undef FN

}  // namespace tables::library
