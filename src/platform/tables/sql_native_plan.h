#pragma once
// What each result column of a native scan takes from the scanned records:
// a field copied, COUNT(*), a SUM of a number or of VAL() of a text, the
// record number; and the text fields a grouping groups by. Internal to
// sql_native.cpp.

#include "tables/memo_file.h"
#include "tables/sql_native_conditions.h"
#include "tables/sql_run.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tables::sql::exec::native {

inline void copy_field(char* to, const Field& df, const char* from, const Field& sf) {
    std::memcpy(to + df.offset, from + sf.offset, size_t(std::min(sf.width, df.width)));
}

// What a result column takes from the scanned records.
struct Source {
    enum class K { Field, Count, Sum, SumVal, Recno } kind = K::Field;
    int field = -1;
};

inline bool plan_columns(const Select& s, const TableUse& u, const std::vector<Column>& cols, bool grouped,
                         std::vector<Source>& out) {
    const DbfFile& f = u.cursor->file();
    if (!grouped) {
        for (const Column& c : cols) {
            if (!c.from_field || c.t.table != &u) return false;
            const Field& sf = f.field(c.t.field);
            if (!copied_field(sf) && !(sf.type == 'M' && !sf.binary)) return false;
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
        } else if (c.t.aggregate && c.t.sum_of_val && n->kind == NodeKind::Call && n->name == k_aggregate &&
                   !n->path.isEmpty() && n->path[0].compare(QLatin1String("SUM"), Qt::CaseInsensitive) == 0 &&
                   n->args.size() == 1 && !n->value.as_bool() && n->args[0]->args.size() == 1) {
            // SUM(VAL(text)): the text field's numbers as VAL reads them.
            const int fi = own_field_of(u, *n->args[0]->args[0]);
            if (fi < 0 || f.field(fi).type != 'C' || !plain_field(f.field(fi))) return false;
            out.push_back({Source::K::SumVal, fi});
        } else if (c.from_field && c.t.table == &u && !c.t.aggregate && plain_field(f.field(c.t.field))) {
            out.push_back({Source::K::Field, c.t.field});
        } else {
            return false;
        }
    }
    return true;
}

// The text fields a grouping groups by; false when it groups by anything else.
inline bool plan_groups(const Select& s, const TableUse& u, const std::vector<Column>& cols, std::vector<int>& keys) {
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

// A worker's reads of the memo blocks of the rows it keeps: through a
// window of the memo file while the blocks lie close together (many rows
// kept), each block on its own read once the window is mostly refilled.
struct MemoReader {
    MemoWindow window;
    qint64 reads = 0, fills = 0;
    MemoWindow* use() { return reads < 64 || fills * 8 <= reads ? &window : nullptr; }
};

// A memo field's text as the result row takes it, read on a worker.
inline core::Value memo_value(const DbfFile& file, const char* rec, int field, MemoReader* reader = nullptr) {
    if (file.field(field).nullable && file.is_null(rec, field)) return core::Value::null('M');
    MemoWindow* w = reader ? reader->use() : nullptr;
    if (!w) return core::Value::binary(file.memo_copy_bytes(rec, field), 'M');
    const qint64 start = w->start;
    const qsizetype size = w->data.size();
    core::Value v = core::Value::binary(file.memo_copy_bytes(rec, field, w), 'M');
    ++reader->reads;
    if (w->start != start || w->data.size() != size) ++reader->fills;
    return v;
}

// The memo texts of `got` result rows (read on the workers, `memos.size()` a
// row) written as one batch of memo blocks, their pointers into the rows
// where they lie. An empty memo is the blank row's empty pointer already.
inline void put_memos(DbfFile& to, char* rows, qint64 got, int len, const std::vector<size_t>& memos,
                      const std::vector<core::Value>& values) {
    to.begin_memo_batch();
    try {
        for (qint64 k = 0; k < got; ++k)
            for (size_t j = 0; j < memos.size(); ++j) {
                const core::Value& v = values[size_t(k) * memos.size() + j];
                if (v.is_null() || !v.as_bytes().isEmpty()) to.encode(rows + k * len, int(memos[j]), v);
            }
    } catch (...) {
        try {
            to.end_memo_batch();
        } catch (...) {}
        throw;
    }
    to.end_memo_batch();
}

}  // namespace tables::sql::exec::native
