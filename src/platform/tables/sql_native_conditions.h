#pragma once
// The record conditions of the native scans: the numeric and logical
// condition, and the test over texts, dates and the library's functions,
// both evaluated on a record image with SQLite's logic around them, and the
// field checks the scans make. Internal to sql_native.cpp.

#include "tables/sql_run.h"

#include "core/codepage.h"
#include "core/conv.h"
#include "core/wildcard.h"
#include "tables/expr_eval.h"
#include "tables/functions.h"
#include "tables/record_batch.h"
#include "tables/row_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace tables::sql::exec::native {

// The field of `u` a name node stands for; -1 when it names no field of it.
inline int field_of(const TableUse& u, const Node& n) {
    if (n.kind != NodeKind::Name && n.kind != NodeKind::Field) return -1;
    if (n.kind == NodeKind::Field && u.user.compare(n.alias, Qt::CaseInsensitive) != 0 &&
        u.cursor->alias().compare(n.alias, Qt::CaseInsensitive) != 0)
        return -1;
    return u.cursor->field_index(n.name);
}

// The same, where a bridge site's field names the table by its SQL name.
inline int own_field_of(const TableUse& u, const Node& n) {
    if (n.kind == NodeKind::Field && (n.alias.isEmpty() || n.alias == u.sql)) return u.cursor->field_index(n.name);
    return field_of(u, n);
}

inline bool plain_field(const Field& f) {
    return !f.nullable && !f.binary && std::strchr("CNFDLIBYT", f.type) != nullptr && f.type != '\0';
}

// A field a plain row copies: its bytes, and its null flag when it has one.
inline bool copied_field(const Field& f) {
    return !f.binary && std::strchr("CNFDLIBYT", f.type) != nullptr && f.type != '\0';
}

inline bool number_field(const Field& f) { return plain_field(f) && std::strchr("NFIB", f.type) != nullptr; }

// SQL's three-valued logic: NOT of unknown stays unknown; AND is no once
// either side is, OR yes once either side is (the right side asked only then).
enum Tri { no = 0, yes = 1, unknown = 2 };
inline Tri tri_not(Tri a) { return a == unknown ? unknown : a == yes ? no : yes; }
template <class Right>
Tri tri_and(Tri a, Right&& right) {
    if (a == no) return no;
    const Tri b = right();
    return b == no ? no : (a == yes && b == yes) ? yes : unknown;
}
template <class Right>
Tri tri_or(Tri a, Right&& right) {
    if (a == yes) return yes;
    const Tri b = right();
    return b == yes ? yes : (a == no && b == no) ? no : unknown;
}

// A condition over numbers and logicals, as SQLite evaluates it: a NULL
// operand makes a comparison unknown, NOT of unknown stays unknown, and only
// a true condition keeps the row.
class Condition {
public:
    // False when the tree holds anything this does not evaluate.
    bool compile(const TableUse& u, const Node* n) {
        nodes_.clear();
        if (!n) return true;
        root_ = add(u, *n);
        return root_ >= 0;
    }
    bool empty() const { return nodes_.empty(); }
    std::vector<int> fields() const {
        std::vector<int> out;
        for (const Item& it : nodes_)
            if (it.field >= 0) out.push_back(it.field);
        return out;
    }
    bool test(const DbfFile& f, const char* rec) const { return eval(f, rec, root_) == yes; }

private:
    enum class K { Number, Logical, Compare, And, Or, Not };
    struct Item {
        K kind;
        Op op = Op::None;
        int field = -1;  // Number, Logical: the field, or -1 for the literal
        double number = 0;
        bool logical = false;
        int a = -1, b = -1;
    };
    std::vector<Item> nodes_;
    int root_ = -1;

    int push(const Item& it) {
        nodes_.push_back(it);
        return int(nodes_.size()) - 1;
    }
    // The number term n; -1 when it is none.
    int number(const TableUse& u, const Node& n) {
        if (n.kind == NodeKind::Literal && n.value.is_numeric() && !n.value.is_null())
            return push({.kind = K::Number, .number = n.value.as_double()});
        if (n.kind == NodeKind::Unary && n.op == Op::Neg && n.args[0]->kind == NodeKind::Literal &&
            n.args[0]->value.is_numeric() && !n.args[0]->value.is_null())
            return push({.kind = K::Number, .number = -n.args[0]->value.as_double()});
        const int i = field_of(u, n);
        if (i < 0 || !number_field(u.cursor->file().field(i))) return -1;
        return push({.kind = K::Number, .field = i});
    }
    int add(const TableUse& u, const Node& n) {
        switch (n.kind) {
            case NodeKind::Literal:
                if (n.value.kind() != core::Value::Kind::Logical) return -1;
                return push({.kind = K::Logical, .logical = n.value.as_bool()});
            case NodeKind::Name:
            case NodeKind::Field: {
                const int i = field_of(u, n);
                if (i < 0 || u.cursor->file().field(i).type != 'L' || !plain_field(u.cursor->file().field(i)))
                    return -1;
                return push({.kind = K::Logical, .field = i});
            }
            case NodeKind::Unary: {
                if (n.op != Op::Not) return -1;
                const int a = add(u, *n.args[0]);
                return a < 0 ? -1 : push({.kind = K::Not, .a = a});
            }
            case NodeKind::Binary: {
                if (n.op == Op::And || n.op == Op::Or) {
                    const int a = add(u, *n.args[0]), b = a < 0 ? -1 : add(u, *n.args[1]);
                    return b < 0 ? -1 : push({.kind = n.op == Op::And ? K::And : K::Or, .a = a, .b = b});
                }
                if (!is_comparison(n.op)) return -1;
                const int a = number(u, *n.args[0]), b = a < 0 ? -1 : number(u, *n.args[1]);
                return b < 0 ? -1 : push({.kind = K::Compare, .op = n.op, .a = a, .b = b});
            }
            default: return -1;
        }
    }
    std::optional<double> value(const DbfFile& f, const char* rec, int i) const {
        const Item& it = nodes_[size_t(i)];
        if (it.field < 0) return it.number;
        const core::Value v = f.decode(rec, it.field);
        if (v.is_null()) return std::nullopt;
        return v.as_double();
    }
    Tri eval(const DbfFile& f, const char* rec, int i) const {
        const Item& it = nodes_[size_t(i)];
        switch (it.kind) {
            case K::Logical: {
                if (it.field < 0) return it.logical ? yes : no;
                const core::Value v = f.decode(rec, it.field);
                return v.is_null() ? unknown : v.as_bool() ? yes : no;
            }
            case K::Not: return tri_not(eval(f, rec, it.a));
            case K::And: return tri_and(eval(f, rec, it.a), [&] { return eval(f, rec, it.b); });
            case K::Or: return tri_or(eval(f, rec, it.a), [&] { return eval(f, rec, it.b); });
            case K::Compare: {
                const std::optional<double> x = value(f, rec, it.a), y = value(f, rec, it.b);
                if (!x || !y) return unknown;
                bool r = false;
                switch (it.op) {
                    case Op::Eq:
                    case Op::ExactEq: r = *x == *y; break;
                    case Op::Ne: r = *x != *y; break;
                    case Op::Lt: r = *x < *y; break;
                    case Op::Gt: r = *x > *y; break;
                    case Op::Le: r = *x <= *y; break;
                    case Op::Ge: r = *x >= *y; break;
                    default: break;
                }
                return r ? yes : no;
            }
            case K::Number: break;
        }
        return unknown;
    }
};

// A condition the evaluator answers on a record image, with SQLite's logic
// around it: a NULL operand (and the empty date, NULL in SQL) makes a
// comparison, LIKE or the condition unknown, NOT of unknown stays unknown,
// and only a true condition keeps the row. Texts compare and match as the
// SQL bridge does. Every operand must be scan_safe, so the tree is
// evaluated on the workers with no cursor or session in reach.
class Test {
public:
    bool compile(const TableUse& u, const Node& n, const SessionSettings& st) {
        items_.clear();
        st_ = &st;
        file_ = &u.cursor->file();
        root_ = add(u, n);
        return root_ >= 0;
    }
    std::vector<int> fields(const DbfFile& f) const {
        std::vector<int> out;
        for (const Item& it : items_)
            for (const Node* x : {it.x, it.y})
                if (x) used_fields(*x, f, out);
        return out;
    }
    // The view holds the record (and reads its memo texts).
    bool test(Evaluator& ev, const RecordView& v) const { return eval(ev, v, root_) == yes; }

private:
    enum class K { Value, Compare, Like, IsNull, And, Or, Not };
    struct Item {
        K kind;
        const Node* x = nullptr;
        const Node* y = nullptr;
        Op op = Op::None;
        CompareMode mode = CompareMode::Sql;
        int a = -1, b = -1;
        // A text or memo field (upper-cased or not) LIKE '%fragment%':
        // searched in the record's (or the memo block's) bytes.
        int field = -1;
        bool fold = false;
        QByteArray fragment = {};
    };
    std::vector<Item> items_;
    const SessionSettings* st_ = nullptr;
    const DbfFile* file_ = nullptr;
    int root_ = -1;

    // The byte search of a LIKE item, when its shape allows.
    static void contains_plan(const TableUse& u, Item& it) {
        const Node* x = it.x;
        bool fold = false;
        if (x->kind == NodeKind::Call && x->builtin && x->builtin->kind == Fn::Upper && x->args.size() == 1) {
            fold = true;
            x = x->args[0].get();
        }
        const int fi = field_of(u, *x);
        if (fi < 0) return;
        const Field& f = u.cursor->file().field(fi);
        if ((f.type != 'C' && f.type != 'M') || f.binary || it.y->kind != NodeKind::Literal ||
            it.y->value.kind() != core::Value::Kind::Character)
            return;
        const QStringView p = untrailed(it.y->value.as_string());
        if (p.size() < 3 || !p.startsWith(u'%') || !p.endsWith(u'%')) return;
        const QStringView mid = p.mid(1, p.size() - 2);
        if (mid.contains(u'%') || mid.contains(u'_')) return;
        bool ok = false;
        const QByteArray bytes = core::to_cp1251(mid, &ok);
        if (!ok || core::from_cp1251(bytes) != mid) return;
        it.field = fi;
        it.fold = fold;
        it.fragment = bytes;
    }
    // The answer of the byte search; unknown also when the bytes hold what
    // the search does not decide (a zero byte, a letter folded out of the
    // code page): the item is then evaluated.
    enum class Found { no, yes, null, undecided };
    Found search(const Item& it, const RecordView& v) const {
        const char* rec = v.rec();
        const Field& f = file_->field(it.field);
        if (f.nullable && file_->is_null(rec, it.field)) return Found::null;
        thread_local QByteArray memo;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(rec + f.offset);
        qsizetype n = f.width;
        if (f.type == 'M') {
            memo = v.memo_data(it.field);
            p = reinterpret_cast<const unsigned char*>(memo.constData());
            n = memo.size();
        }
        while (n > 0 && p[n - 1] == ' ') --n;
        thread_local QByteArray buf;
        const char* text = reinterpret_cast<const char*>(p);
        if (it.fold) {
            if (buf.size() < n) buf.resize(n);
            const ByteFolds& bf = byte_folds();
            char* o = buf.data();
            for (qsizetype k = 0; k < n; ++k) {
                if (!bf.ok[p[k]]) return Found::undecided;
                o[k] = char(bf.up[p[k]]);
            }
            text = buf.constData();
        } else if (std::memchr(p, 0, size_t(n))) {
            return Found::undecided;
        }
        return QByteArrayView(text, n).contains(it.fragment) ? Found::yes : Found::no;
    }

    int push(const Item& it) {
        items_.push_back(it);
        return int(items_.size()) - 1;
    }
    static bool safe(const TableUse& u, const Node* n) {
        return n && scan_safe(*n, u.cursor->file(), u.cursor->alias(), true);
    }
    int add(const TableUse& u, const Node& n) {
        if (n.kind == NodeKind::Unary && n.op == Op::Not) {
            const int a = add(u, *n.args[0]);
            return a < 0 ? -1 : push({.kind = K::Not, .a = a});
        }
        if (n.kind == NodeKind::Binary && (n.op == Op::And || n.op == Op::Or)) {
            const int a = add(u, *n.args[0]), b = a < 0 ? -1 : add(u, *n.args[1]);
            return b < 0 ? -1 : push({.kind = n.op == Op::And ? K::And : K::Or, .a = a, .b = b});
        }
        if (n.kind == NodeKind::Binary && is_comparison(n.op)) {
            if (!safe(u, n.args[0].get()) || !safe(u, n.args[1].get())) return -1;
            return push(
                {.kind = K::Compare, .x = n.args[0].get(), .y = n.args[1].get(), .op = n.op, .mode = n.compare});
        }
        if (n.kind == NodeKind::Call && n.name == QStringView(k_like) && n.args.size() == 2) {
            if (!safe(u, n.args[0].get()) || !safe(u, n.args[1].get())) return -1;
            Item it{.kind = K::Like, .x = n.args[0].get(), .y = n.args[1].get()};
            contains_plan(u, it);
            return push(it);
        }
        if (n.kind == NodeKind::Call && n.name == QStringView(k_is_null) && n.args.size() == 1) {
            if (!safe(u, n.args[0].get())) return -1;
            return push({.kind = K::IsNull, .x = n.args[0].get()});
        }
        if (!safe(u, &n)) return -1;
        return push({.kind = K::Value, .x = &n});
    }
    // NULL as SQL sees it.
    static bool sql_null(const core::Value& v) {
        return v.is_null() ||
               ((v.kind() == core::Value::Kind::Date || v.kind() == core::Value::Kind::DateTime) && v.is_empty_date());
    }
    static QStringView untrailed(const QString& s) {
        QStringView v(s);
        while (v.endsWith(u' ')) v.chop(1);
        return v;
    }
    Tri eval(Evaluator& ev, const RecordView& v, int i) const {
        const Item& it = items_[size_t(i)];
        switch (it.kind) {
            case K::Not: return tri_not(eval(ev, v, it.a));
            case K::And: return tri_and(eval(ev, v, it.a), [&] { return eval(ev, v, it.b); });
            case K::Or: return tri_or(eval(ev, v, it.a), [&] { return eval(ev, v, it.b); });
            case K::IsNull: return sql_null(ev.eval(*it.x)) ? yes : no;
            case K::Like: {
                if (it.field >= 0) {
                    const Found f = search(it, v);
                    if (f != Found::undecided) return f == Found::yes ? yes : f == Found::no ? no : unknown;
                }
                const core::Value a = ev.eval(*it.x), b = ev.eval(*it.y);
                if (sql_null(a) || sql_null(b)) return unknown;
                const QString sa = a.as_string(), sb = b.as_string();
                const QStringView sv = untrailed(sa), pv = untrailed(sb);
                return core::wildcard_match(
                           pv.data(), pv.size(), sv.size(), [sv](qsizetype k) { return sv[k]; }, QChar(u'%'),
                           QChar(u'_'))
                           ? yes
                           : no;
            }
            case K::Compare: {
                const core::Value a = ev.eval(*it.x), b = ev.eval(*it.y);
                if (sql_null(a) || sql_null(b)) return unknown;
                if (a.is_text() && b.is_text()) {
                    const TextCompare kind =
                        it.op == Op::ExactEq ? TextCompare::Exact : text_compare_kind(it.mode, *st_);
                    const Collation coll = it.op == Op::ExactEq ? Collation::Machine : st_->collation;
                    bool res = false;
                    if (it.op == Op::Eq || it.op == Op::ExactEq)
                        res = text_equal(a.as_string(), b.as_string(), kind, coll);
                    else if (it.op == Op::Ne)
                        res = !text_equal(a.as_string(), b.as_string(), kind, coll);
                    else {
                        const int c = text_compare(a.as_string(), b.as_string(), kind, coll);
                        res = it.op == Op::Lt ? c < 0 : it.op == Op::Gt ? c > 0 : it.op == Op::Le ? c <= 0 : c >= 0;
                    }
                    return res ? yes : no;
                }
                const core::Value v = ev.compare(it.op, a, b, it.mode);
                return v.is_null() ? unknown : v.as_bool() ? yes : no;
            }
            case K::Value: {
                const core::Value v = ev.eval(*it.x);
                if (sql_null(v)) return unknown;
                if (v.kind() == core::Value::Kind::Logical) return v.as_bool() ? yes : no;
                if (v.is_numeric()) return v.as_double() != 0 ? yes : no;
                return no;
            }
        }
        return unknown;
    }
};

}  // namespace tables::sql::exec::native
