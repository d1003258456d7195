#pragma once
// A UNION of one table's rows under several conditions, answered by the
// native scan: whether a statement is one, and the order and the dropping of
// rows alike that SQLite gives it. Internal to sql_native.cpp.

#include "core/cancel.h"
#include "core/codepage.h"
#include "tables/row_scan.h"
#include "tables/sql_run.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace tables::sql::exec::native {

// SELECT * FROM t WHERE c1 UNION SELECT * FROM t WHERE c2 ...: every part
// the rows of the same table under its own condition, nothing else.
inline bool union_of_rows(const Run& r, const Select& s) {
    if (r.uses.size() != s.unions.size() + 1 || s.unions.size() >= 0xFFFF) return false;
    auto rows_only = [](const Select& p) {
        return p.from.size() == 1 && p.items.size() == 1 && !p.items[0].expr && p.items[0].star == u"*" && p.where &&
               p.group.empty() && !p.having && p.order.empty() && !p.distinct && p.top < 0;
    };
    if (!rows_only(s) || !s.group.empty()) return false;
    for (const Select::Union& p : s.unions)
        if (p.all || !p.select || !p.select->unions.empty() || !rows_only(*p.select)) return false;
    for (const auto& use : r.uses)
        if (use->cursor != r.uses.front()->cursor || use->src.overlaid) return false;
    return true;
}

// SQLite's order of the rows of a UNION: field by field, a NULL (and the
// empty date) first, numbers by value, texts by their characters; memo
// fields take no part (the SQL path groups by the other fields). The key
// fields of a record are written as one key whose bytes compare in that
// order: a piece a field, its class (0 NULL, 1 a value), then the ranks of
// its characters or its number's 8 bytes.
class UnionOrder {
public:
    UnionOrder(const DbfFile& f, const std::vector<int>& fields) : f_(f) {
        for (int i : fields)
            if (!DbfFile::is_memo_type(f.field(i).type)) {
                keys_.push_back(i);
                at_.push_back(length_);
                length_ += 1 + (is_text(f.field(i)) ? f.field(i).width : 8);
            }
        std::array<char16_t, 256> unit{};
        for (int b = 0; b < 256; ++b) {
            const char c = char(b);
            const QString t = core::from_cp1251(&c, 1);
            unit[size_t(b)] = t.size() == 1 ? t[0].unicode() : char16_t(0xFFFD);
        }
        for (int b = 0; b < 256; ++b)
            for (int o = 0; o < 256; ++o)
                if (unit[size_t(o)] < unit[size_t(b)]) ++rank_[size_t(b)];
        rank_[0] = rank_[uchar(' ')];  // the SQL side reads a zero byte as a blank
    }
    const std::vector<int>& keys() const { return keys_; }
    qsizetype length() const { return length_; }
    size_t pieces() const { return keys_.size(); }
    qsizetype at(size_t k) const { return at_[k]; }
    qsizetype end(size_t k) const { return k + 1 < at_.size() ? at_[k + 1] : length_; }
    // The piece holding byte `offset` of the key.
    size_t piece_of(qsizetype offset) const {
        size_t k = 0;
        while (k + 1 < at_.size() && at_[k + 1] <= offset) ++k;
        return k;
    }
    // Piece k of the record's key into out (end(k) - at(k) bytes).
    void encode(const char* rec, size_t k, uchar* out) const {
        const int i = keys_[k];
        const Field& fd = f_.field(i);
        const qsizetype n = end(k) - at(k);
        std::memset(out, 0, size_t(n));
        if (is_text(fd)) {
            if (fd.nullable && f_.is_null(rec, i)) return;
            out[0] = 1;
            for (int c = 0; c < fd.width; ++c) out[1 + c] = rank_[uchar(rec[fd.offset + c])];
            return;
        }
        const std::optional<double> v = number(rec, i);
        if (!v) return;
        out[0] = 1;
        quint64 bits;
        const double d = *v == 0 ? 0.0 : *v;  // -0 is 0
        std::memcpy(&bits, &d, 8);
        bits = (bits >> 63) ? ~bits : bits | (quint64(1) << 63);
        for (int c = 0; c < 8; ++c) out[1 + c] = uchar(bits >> (56 - 8 * c));
    }
    // The first 8 bytes of the record's key, the first byte highest.
    quint64 head(const char* rec) const {
        uchar buf[8] = {};
        qsizetype got = 0;
        thread_local std::vector<uchar> piece;
        for (size_t k = 0; k < keys_.size() && got < 8; ++k) {
            piece.resize(size_t(end(k) - at(k)));
            encode(rec, k, piece.data());
            for (size_t c = 0; c < piece.size() && got < 8; ++c) buf[got++] = piece[c];
        }
        quint64 h = 0;
        for (uchar b : buf) h = (h << 8) | b;
        return h;
    }

private:
    static bool is_text(const Field& fd) { return fd.type == 'C'; }
    // A field's value as SQL compares it; none for NULL and the empty date.
    std::optional<double> number(const char* rec, int i) const {
        const Field& fd = f_.field(i);
        if (fd.nullable && f_.is_null(rec, i)) return std::nullopt;
        if (fd.type == 'T') {
            quint32 jd, ms;
            std::memcpy(&jd, rec + fd.offset, 4);
            std::memcpy(&ms, rec + fd.offset + 4, 4);
            if (qint32(jd) <= 0 || qint32(ms) < 0 || ms >= quint32(core::Value::ms_per_day) || jd > 5373484)
                return std::nullopt;
            return double(jd) * double(core::Value::ms_per_day) + double(ms);
        }
        const core::Value v = f_.decode(rec, i);
        if (v.is_null()) return std::nullopt;
        switch (v.kind()) {
            case core::Value::Kind::Date:
                if (v.is_empty_date()) return std::nullopt;
                return double(v.julian_day());
            case core::Value::Kind::Logical: return v.as_bool() ? 1 : 0;
            default: return v.as_double();
        }
    }
    const DbfFile& f_;
    std::vector<int> keys_;
    std::vector<qsizetype> at_;
    qsizetype length_ = 0;
    std::array<uchar, 256> rank_{};
};

// A stable merge sort that stays inside its bounds whatever the comparison
// answers (std::sort would not, were a record changed by another writer
// between two comparisons).
template <class T, class Less>
void merge_sort(std::vector<T>& v, Less less) {
    const size_t n = v.size();
    if (n < 2) return;
    std::vector<T> merged(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) merged[k++] = less(v[j], v[i]) ? v[j++] : v[i++];
            while (i < mid) merged[k++] = v[i++];
            while (j < hi) merged[k++] = v[j++];
        }
        v.swap(merged);
    }
}

struct UnionEntry {
    quint64 head;
    quint32 recno;
    quint16 part;  // the first part that keeps the record
    bool dropped;
};

// Sorts the matching rows (in record order, with their heads) into the key
// order and marks the later of rows alike dropped: later by their first
// part, then by record, the order the SQL path meets them in. Rows of equal
// heads are split against the key of their first row: by where and how
// their key first differs from it, then the same again past that byte, so
// that a record is read once a split, not once a comparison.
inline void order_union(const DbfFile& file, const DbfFile::Mapped& mapped, const UnionOrder& order,
                        const Spans& key_spans, std::vector<UnionEntry>& all) {
    merge_sort(all, [](const UnionEntry& a, const UnionEntry& b) {
        return a.head < b.head || (a.head == b.head && a.part < b.part);
    });
    const qsizetype L = order.length();
    struct Task {
        size_t lo, hi;
        qsizetype offset;  // the rows' keys are alike before it
    };
    std::vector<Task> tasks;
    auto alike = [&](size_t lo, size_t hi) {
        for (size_t k = lo + 1; k < hi; ++k) all[k].dropped = true;
    };
    for (size_t lo = 0; lo < all.size();) {
        size_t hi = lo + 1;
        while (hi < all.size() && all[hi].head == all[lo].head) ++hi;
        if (hi - lo > 1) {
            if (L <= 8)
                alike(lo, hi);
            else
                tasks.push_back({lo, hi, 8});
        }
        lo = hi;
    }
    QByteArray rec(file.record_length(), '\0');
    std::vector<uchar> ref(static_cast<size_t>(L)), piece(static_cast<size_t>(L));
    std::vector<std::pair<quint64, UnionEntry>> split;
    while (!tasks.empty()) {
        const Task t = tasks.back();
        tasks.pop_back();
        const size_t first = order.piece_of(t.offset);
        if (fill_block(file, mapped, all[t.lo].recno, 1, &key_spans, rec.data()) != 1) continue;
        for (size_t k = first; k < order.pieces(); ++k) order.encode(rec.constData(), k, ref.data() + order.at(k));
        split.clear();
        split.push_back({quint64(1) << 56, all[t.lo]});
        for (size_t e = t.lo + 1; e < t.hi; ++e) {
            quint64 key = quint64(3) << 56;  // a record no longer there goes last
            if (fill_block(file, mapped, all[e].recno, 1, &key_spans, rec.data()) == 1) {
                key = quint64(1) << 56;  // alike
                for (size_t k = first; k < order.pieces(); ++k) {
                    uchar* p = piece.data() + order.at(k);
                    order.encode(rec.constData(), k, p);
                    qsizetype d = std::max(t.offset, order.at(k));
                    while (d < order.end(k) && piece[size_t(d)] == ref[size_t(d)]) ++d;
                    if (d == order.end(k)) continue;
                    const quint64 b = piece[size_t(d)];
                    // Below the first row: the earlier the difference, the
                    // lower; above it: the later, the lower.
                    key = b < ref[size_t(d)] ? (quint64(d) << 8) | b : (quint64(2) << 56) | (quint64(L - d) << 8) | b;
                    break;
                }
            }
            split.push_back({key, all[e]});
        }
        merge_sort(split, [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t k = 0; k < split.size(); ++k) all[t.lo + k] = split[k].second;
        for (size_t lo = 0; lo < split.size();) {
            size_t hi = lo + 1;
            while (hi < split.size() && split[hi].first == split[lo].first) ++hi;
            const quint64 key = split[lo].first;
            if (hi - lo > 1 && (key >> 56) != 3) {
                const quint64 side = key >> 56, pos = (key & ((quint64(1) << 56) - 1)) >> 8;
                const qsizetype d = side == 0 ? qsizetype(pos) : side == 2 ? L - qsizetype(pos) : L;
                if (side == 1 || d + 1 >= L || pos == 0)
                    alike(t.lo + lo, t.lo + hi);
                else
                    tasks.push_back({t.lo + lo, t.lo + hi, d + 1});
            }
            lo = hi;
        }
        core::poll_cancel();
    }
}

}  // namespace tables::sql::exec::native
