// SELECTs that the engine answers itself by one parallel scan of the stored
// records, with the rows and the result fields SQLite would give: the rows of
// one table under a condition on its numbers and logicals, and the grouping of
// one table by text fields with COUNT(*), SUM() of numbers and bare fields
// (the value of the group's first record). Everything else goes to SQLite.

#include "tables/sql_run.h"

#include "core/cancel.h"
#include "core/codepage.h"
#include "tables/row_scan.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <optional>

namespace tables::sql::exec {

namespace {

std::atomic<bool> native_on{true};

// The field of `u` a name node stands for; -1 when it names no field of it.
int field_of(const TableUse& u, const Node& n) {
    if (n.kind != NodeKind::Name && n.kind != NodeKind::Field) return -1;
    if (n.kind == NodeKind::Field && u.user.compare(n.alias, Qt::CaseInsensitive) != 0 &&
        u.cursor->alias().compare(n.alias, Qt::CaseInsensitive) != 0)
        return -1;
    return u.cursor->field_index(n.name);
}

bool plain_field(const Field& f) {
    return !f.nullable && !f.binary && std::strchr("CNFDLIBYT", f.type) != nullptr && f.type != '\0';
}

bool number_field(const Field& f) { return plain_field(f) && std::strchr("NFIB", f.type) != nullptr; }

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
    enum Tri { no = 0, yes = 1, unknown = 2 };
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
            case K::Not: {
                const Tri a = eval(f, rec, it.a);
                return a == unknown ? unknown : a == yes ? no : yes;
            }
            case K::And: {
                const Tri a = eval(f, rec, it.a);
                if (a == no) return no;
                const Tri b = eval(f, rec, it.b);
                return b == no ? no : (a == yes && b == yes) ? yes : unknown;
            }
            case K::Or: {
                const Tri a = eval(f, rec, it.a);
                if (a == yes) return yes;
                const Tri b = eval(f, rec, it.b);
                return b == yes ? yes : (a == no && b == no) ? no : unknown;
            }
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

// The records of `u` cut into chunks scanned on the workers; worker 0 (the
// calling thread) reports progress and lets Esc stop the scan.
template <class Fn>
void scan_chunks(Run& r, const TableUse& u, qint64 count, qint64 per, const Spans* spans, Fn&& fn) {
    const DbfFile& file = u.cursor->file();
    const qint64 chunks = (count + per - 1) / per;
    const bool hide_deleted = r.settings().deleted;
    std::atomic<qint64> done{0};
    std::atomic<bool> stop{false};
    const int threads = int(std::clamp<qint64>(chunks, 1, scan_threads()));
    std::vector<QByteArray> bufs(static_cast<size_t>(threads));
    for_each_chunk(
        chunks, threads,
        [&](qint64 chunk, int worker) {
            const qint64 first = chunk * per + 1, n = std::min(per, count - chunk * per);
            QByteArray& buf = bufs[size_t(worker)];
            if (buf.size() < n * file.record_length()) buf.resize(qsizetype(n * file.record_length()));
            const qint64 got = fill_block(file, first, n, spans, buf.data());
            for (qint64 k = 0; k < got; ++k) {
                const char* rec = buf.constData() + k * file.record_length();
                if (hide_deleted && rec[0] == '*') continue;
                fn(chunk, first + k, rec);
            }
            done += n;
            if (worker == 0) {
                try {
                    if (r.progress)
                        r.progress(done.load(), count, u.cursor->alias());
                    else if (const RowProgressFn* f = row_progress())
                        (*f)(u.cursor->alias(), done.load(), count);
                    core::poll_cancel();
                } catch (...) {
                    stop = true;
                    throw;
                }
            }
        },
        &stop);
}

void copy_field(char* to, const Field& df, const char* from, const Field& sf) {
    std::memcpy(to + df.offset, from + sf.offset, size_t(std::min(sf.width, df.width)));
}

// What a result column takes from the scanned records.
struct Source {
    enum class K { Field, Count, Sum, Recno } kind = K::Field;
    int field = -1;
};

bool plan_columns(const Select& s, const TableUse& u, const std::vector<Column>& cols, bool grouped,
                  std::vector<Source>& out) {
    const DbfFile& f = u.cursor->file();
    if (!grouped) {
        for (const Column& c : cols) {
            if (!c.from_field || c.t.table != &u || !plain_field(f.field(c.t.field))) return false;
            out.push_back({Source::K::Field, c.t.field});
        }
        return true;
    }
    if (s.items.size() != cols.size()) return false;  // a * among grouped columns
    for (size_t i = 0; i < cols.size(); ++i) {
        const Column& c = cols[i];
        const Node* n = s.items[i].expr.get();
        if (!n) return false;
        if (c.t.count && n->kind == NodeKind::Call && n->args.empty()) {
            out.push_back({Source::K::Count});
        } else if (c.t.recno && !c.t.aggregate) {
            out.push_back({Source::K::Recno});
        } else if (c.t.aggregate && n->kind == NodeKind::Call && n->name == k_aggregate && !n->path.isEmpty() &&
                   n->path[0].compare(QLatin1String("SUM"), Qt::CaseInsensitive) == 0 && n->args.size() == 1 &&
                   !c.t.sum_of_val && !n->value.as_bool()) {
            const int fi = field_of(u, *n->args[0]);
            if (fi < 0 || !number_field(f.field(fi))) return false;
            out.push_back({Source::K::Sum, fi});
        } else if (c.from_field && c.t.table == &u && !c.t.aggregate && plain_field(f.field(c.t.field))) {
            out.push_back({Source::K::Field, c.t.field});
        } else {
            return false;
        }
    }
    return true;
}

// The text fields a grouping groups by; false when it groups by anything else.
bool plan_groups(const Select& s, const TableUse& u, const std::vector<Column>& cols, std::vector<int>& keys) {
    const DbfFile& f = u.cursor->file();
    for (const OrderItem& o : s.group) {
        int fi = -1;
        if (!o.expr) {
            if (o.position < 1 || o.position > int(cols.size())) return false;
            const Column& c = cols[size_t(o.position - 1)];
            if (c.from_field && c.t.table == &u) fi = c.t.field;
        } else {
            // A name that is a result column's name groups by that column.
            if (o.expr->kind == NodeKind::Name) {
                const int pos = position_by_name(cols, o.expr->name, 0);
                if (pos > 0) {
                    const Column& c = cols[size_t(pos - 1)];
                    if (!c.from_field || c.t.table != &u) return false;
                    fi = c.t.field;
                }
            }
            if (fi < 0) fi = field_of(u, *o.expr);
        }
        if (fi < 0 || f.field(fi).type != 'C' || !plain_field(f.field(fi))) return false;
        keys.push_back(fi);
    }
    return !keys.empty();
}

// More groups than this are left to SQLite, whose sorter spills to disk.
constexpr qint64 max_groups = 200000;
struct TooManyGroups {};

struct Group {
    qint64 first = 0;  // record number of the group's first record
    QByteArray record;  // the bare fields' bytes of that record, in column order
    qint64 count = 0;
    std::vector<double> sums;
    std::vector<qint64> summed;
};

// The group key: the key fields' bytes, a zero byte read as a blank, as the
// virtual table hands the text to SQLite.
void key_of(const char* rec, const std::vector<const Field*>& keys, QByteArray& out) {
    out.clear();
    for (const Field* k : keys) {
        const qsizetype at = out.size();
        out.append(rec + k->offset, k->width);
        for (qsizetype i = at; i < out.size(); ++i)
            if (out[i] == '\0') out[i] = ' ';
    }
}

}  // namespace

}  // namespace tables::sql::exec

namespace tables::sql {

void set_native_scans(bool on) { exec::native_on = on; }

}  // namespace tables::sql

namespace tables::sql::exec {

bool run_native(Run& r, const Select& s, Rows& out) {
    if (!native_on || s.from.size() != 1 || r.uses.size() != 1 || s.distinct || s.top >= 0 || s.having ||
        !s.order.empty() || !s.unions.empty() || !r.sites.empty())
        return false;
    TableUse& u = *r.uses.front();
    if (u.src.overlaid || u.cursor->has_pending()) return false;
    const bool grouped = !s.group.empty();
    std::vector<Source> plan;
    std::vector<int> keys;
    Condition cond;
    if (!plan_columns(s, u, out.cols, grouped, plan) || (grouped && !plan_groups(s, u, out.cols, keys)) ||
        !cond.compile(u, s.where.get()) || !images_possible(out.cols, r.settings()))
        return false;

    DbfFile& file = u.cursor->file();
    const qint64 count = file.record_count();
    for (size_t i = 0; i < out.cols.size(); ++i) out.fields.push_back(result_field(out.cols[i], r.settings()));
    ScratchLayout layout(out.fields);
    DbfFile& lf = layout.file();
    const QByteArray blank = lf.blank_record();
    const int len = lf.record_length();
    out.images_used = true;
    out.record_length = len;

    std::vector<int> used = cond.fields();
    for (const Source& p : plan)
        if (p.field >= 0) used.push_back(p.field);
    for (int k : keys) used.push_back(k);
    const Spans spans = spans_for(file, used);
    const qint64 per_chunk = std::max<qint64>(1024, (4 << 20) / std::max(1, file.record_length()));
    const qint64 chunks = std::max<qint64>(1, (count + per_chunk - 1) / per_chunk);

    // Fills the result record of a row from its record.
    auto fill_row = [&](char* to, const char* rec, qint64 recno) {
        std::memcpy(to, blank.constData(), size_t(len));
        for (size_t i = 0; i < plan.size(); ++i) {
            if (plan[i].kind == Source::K::Field)
                copy_field(to, lf.field(int(i)), rec, file.field(plan[i].field));
            else if (plan[i].kind == Source::K::Recno)
                lf.encode(to, int(i), fit_value(core::Value::number(double(recno)), out.fields[i]));
        }
    };

    if (!grouped) {
        // The matching rows in record order, chunk by chunk.
        std::vector<QByteArray> parts(static_cast<size_t>(chunks));
        std::vector<qint64> rows(static_cast<size_t>(chunks), 0);
        scan_chunks(r, u, count, per_chunk, &spans, [&](qint64 chunk, qint64 recno, const char* rec) {
            if (!cond.empty() && !cond.test(file, rec)) return;
            QByteArray& p = parts[size_t(chunk)];
            const qsizetype at = p.size();
            p.resize(at + len);
            fill_row(p.data() + at, rec, recno);
            ++rows[size_t(chunk)];
        });
        qint64 total = 0;
        for (qint64 n : rows) total += n;
        out.images.reserve(qsizetype(total * len));
        for (QByteArray& p : parts) {
            out.images.append(p);
            p = QByteArray();
        }
        out.image_count = total;
        return true;
    }

    std::vector<const Field*> key_fields;
    for (int k : keys) key_fields.push_back(&file.field(k));
    std::vector<int> sum_at;  // plan position of each sum
    for (size_t i = 0; i < plan.size(); ++i)
        if (plan[i].kind == Source::K::Sum) sum_at.push_back(int(i));
    // One map per chunk, merged in chunk order so that the first record stays first.
    std::vector<QHash<QByteArray, Group>> maps(static_cast<size_t>(chunks));
    std::atomic<qint64> groups{0};
    try {
        scan_chunks(r, u, count, per_chunk, &spans, [&](qint64 chunk, qint64 recno, const char* rec) {
            if (!cond.empty() && !cond.test(file, rec)) return;
            thread_local QByteArray key;
            key_of(rec, key_fields, key);
            QHash<QByteArray, Group>& m = maps[size_t(chunk)];
            auto it = m.find(key);
            if (it == m.end()) {
                if (++groups > max_groups) throw TooManyGroups{};
                Group g;
                g.first = recno;
                for (size_t i = 0; i < plan.size(); ++i)
                    if (plan[i].kind == Source::K::Field) {
                        const Field& sf = file.field(plan[i].field);
                        g.record.append(rec + sf.offset, sf.width);
                    }
                g.sums.assign(sum_at.size(), 0.0);
                g.summed.assign(sum_at.size(), 0);
                it = m.insert(key, std::move(g));
            }
            Group& g = *it;
            ++g.count;
            for (size_t k = 0; k < sum_at.size(); ++k) {
                const core::Value v = file.decode(rec, plan[size_t(sum_at[k])].field);
                if (v.is_null()) continue;
                g.sums[k] += v.as_double();
                ++g.summed[k];
            }
        });
    } catch (const TooManyGroups&) {
        out.fields.clear();
        out.images_used = false;
        out.record_length = 0;
        return false;
    }
    QHash<QByteArray, Group> all;
    for (QHash<QByteArray, Group>& m : maps) {
        for (auto it = m.begin(); it != m.end(); ++it) {
            auto at = all.find(it.key());
            if (at == all.end()) {
                all.insert(it.key(), std::move(*it));
                continue;
            }
            at->count += it->count;
            for (size_t k = 0; k < sum_at.size(); ++k) {
                at->sums[k] += it->sums[k];
                at->summed[k] += it->summed[k];
            }
        }
        m = {};
    }
    // SQLite hands the groups out in the order of their keys' characters.
    std::vector<std::pair<QString, const Group*>> order;
    order.reserve(size_t(all.size()));
    for (auto it = all.cbegin(); it != all.cend(); ++it) order.emplace_back(core::from_cp1251(it.key()), &*it);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out.images.resize(qsizetype(order.size()) * len);
    char* to = out.images.data();
    for (const auto& [key, g] : order) {
        std::memcpy(to, blank.constData(), size_t(len));
        qsizetype at = 0;  // in the group's bare fields' bytes
        for (size_t i = 0; i < plan.size(); ++i) {
            const Field& df = lf.field(int(i));
            switch (plan[i].kind) {
                case Source::K::Field: {
                    const int w = file.field(plan[i].field).width;
                    std::memcpy(to + df.offset, g->record.constData() + at, size_t(std::min(w, df.width)));
                    at += w;
                    break;
                }
                case Source::K::Recno:
                    lf.encode(to, int(i), fit_value(core::Value::number(double(g->first)), out.fields[i]));
                    break;
                case Source::K::Count:
                    lf.encode(to, int(i), fit_value(core::Value::number(double(g->count)), out.fields[i]));
                    break;
                case Source::K::Sum: break;
            }
        }
        for (size_t k = 0; k < sum_at.size(); ++k) {
            const int i = sum_at[k];
            const core::Value v = g->summed[k] ? core::Value::number(g->sums[k]) : core::Value::null('N');
            lf.encode(to, i, fit_value(v, out.fields[size_t(i)]));
        }
        to += len;
    }
    out.image_count = qint64(order.size());
    return true;
}

}  // namespace tables::sql::exec
