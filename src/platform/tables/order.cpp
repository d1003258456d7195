/*
 * Keeps record numbers sorted by key, with equal keys in record order. Two parallel arrays hold
 * the first eight bytes of each key as a number and the record number; whole keys are not stored
 * but fetched through key_of when the prefixes tie. The build functions fill the arrays at once,
 * and insert and remove then change single entries at places found by binary search. The searches
 * need key_of to give the keys by which the entries are sorted.
 */
#include "tables/order.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace tables {

// The first byte lands highest, so comparing the numbers compares the bytes: "AB" gives
// 0x4142000000000000. Short keys are filled with zeros, so equal prefixes do not prove equal keys.
quint64 Order::prefix_of(const QByteArray& key) {
    quint64 p = 0;
    const int n = int(std::min<qsizetype>(key.size(), 8));
    for (int i = 0; i < 8; ++i) p = (p << 8) | (i < n ? uchar(key[i]) : 0);
    return p;
}

static int compare_bytes(const char* a, qsizetype na, const char* b, qsizetype nb) {
    int c = std::memcmp(a, b, size_t(std::min(na, nb)));
    if (c != 0) return c < 0 ? -1 : 1;
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

// Key i, for record i + 1, runs from ends[i - 1] to ends[i] in the arena. The views taken here
// point into the arena, which must stay unchanged during the call.
void Order::build_from_arena(const QByteArray& arena, const std::vector<quint64>& ends) {
    const size_t n = ends.size();
    const char* base = arena.constData();
    auto key = [&](size_t i) {
        const quint64 s = i == 0 ? 0 : ends[i - 1];
        return std::string_view(base + s, size_t(ends[i] - s));
    };
    auto prefix8 = [](std::string_view k) {
        quint64 p = 0;
        for (size_t j = 0; j < 8; ++j) p = (p << 8) | (j < k.size() ? uchar(k[j]) : 0);
        return p;
    };
    // Keys already in record order (a row number, an appended date series):
    // the order is the record order itself.
    bool ascending = true;
    // Equal neighbours count as ascending, since ties go by record number anyway. An empty table
    // also leaves through this path, with empty arrays.
    for (size_t i = 1; i < n && ascending; ++i) ascending = !(key(i) < key(i - 1));
    if (ascending) {
        prefix_.resize(n);
        recno_.resize(n);
        for (size_t i = 0; i < n; ++i) {
            prefix_[i] = prefix8(key(i));
            recno_[i] = quint32(i + 1);
        }
        return;
    }
    // Equal keys are common (accounts, names, dates): sort the distinct keys
    // once, then place the records by the rank of their key, in record order.
    std::unordered_map<std::string_view, quint32> ids;
    ids.reserve(n / 4 + 16);
    std::vector<std::string_view> distinct;
    std::vector<quint32> id_of(n);
    for (size_t i = 0; i < n; ++i) {
        auto [it, added] = ids.try_emplace(key(i), quint32(distinct.size()));
        if (added) distinct.push_back(it->first);
        id_of[i] = it->second;
    }
    // The map is no longer needed, and its memory is freed before the sort allocates more.
    ids = {};
    const size_t d = distinct.size();
    struct Entry {
        quint64 prefix;
        quint32 id;
    };
    std::vector<Entry> e(d);
    auto prefix = [](std::string_view k) {
        quint64 p = 0;
        for (size_t j = 0; j < 8; ++j) p = (p << 8) | (j < k.size() ? uchar(k[j]) : 0);
        return p;
    };
    for (size_t j = 0; j < d; ++j) e[j] = {prefix(distinct[j]), quint32(j)};
    std::sort(e.begin(), e.end(), [&](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return distinct[a.id] < distinct[b.id];
    });
    std::vector<quint32> rank(d);
    for (size_t j = 0; j < d; ++j) rank[e[j].id] = quint32(j);
    std::vector<quint32> start(d + 1, 0);
    // A counting sort: counts go one place to the right so that the running sum turns them into
    // first positions. Keys B, A, B, A give start = 0, 2, 4 and record numbers 2, 4, 1, 3.
    for (size_t i = 0; i < n; ++i) ++start[rank[id_of[i]] + 1];
    for (size_t j = 0; j < d; ++j) start[j + 1] += start[j];
    prefix_.resize(n);
    recno_.resize(n);
    // Has to run before the next loop, which moves each start forward as it places records.
    for (size_t j = 0; j < d; ++j)
        for (quint32 p = start[j]; p < start[j + 1]; ++p) prefix_[p] = e[j].prefix;
    for (size_t i = 0; i < n; ++i) recno_[start[rank[id_of[i]]]++] = quint32(i + 1);
}

// Takes the caller's word that the keys ascend with the record number; nothing is checked, and the
// binary searches depend on it.
void Order::build_in_record_order(qint64 n, const KeyOf& key_of) {
    prefix_.resize(size_t(n));
    recno_.resize(size_t(n));
    for (qint64 i = 0; i < n; ++i) {
        prefix_[size_t(i)] = prefix_of(key_of(i + 1));
        recno_[size_t(i)] = quint32(i + 1);
    }
}

void Order::build(std::vector<QByteArray>&& keys) {
    QByteArray arena;
    std::vector<quint64> ends;
    ends.reserve(keys.size());
    for (auto& k : keys) {
        arena.append(k);
        ends.push_back(quint64(arena.size()));
        // Each key is released once copied, so the keys are not held twice in full.
        k = QByteArray();
    }
    build_from_arena(arena, ends);
}

int Order::compare_at(qint64 pos, const QByteArray& key, quint64 prefix, const KeyOf& key_of) const {
    const quint64 p = prefix_[size_t(pos)];
    // Most mismatches can end here without fetching a key, which matters because key_of is called
    // again for every tie.
    if (p != prefix) return p < prefix ? -1 : 1;
    const QByteArray k = key_of(recno_[size_t(pos)]);
    return compare_bytes(k.constData(), k.size(), key.constData(), key.size());
}

// Gives the first position not before the pair (key, recno), or size() when all entries come
// before it. With A in records 2 and 4 and B in 1 and 3, (B, 3) gives position 3.
qint64 Order::lower_bound(const QByteArray& key, qint64 recno, const KeyOf& key_of) const {
    const quint64 pre = prefix_of(key);
    qint64 lo = 0, hi = size();
    while (lo < hi) {
        const qint64 mid = (lo + hi) / 2;
        int c = compare_at(mid, key, pre, key_of);
        if (c == 0) c = recno_[size_t(mid)] < recno ? -1 : (recno_[size_t(mid)] > recno ? 1 : 0);
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Record numbers start at 1, so 0 sorts before every entry with the same key and the first of them
// is found. The position may hold a greater key, which the caller has to check.
qint64 Order::seek_bound(const QByteArray& key, const KeyOf& key_of) const { return lower_bound(key, 0, key_of); }

qint64 Order::find(const QByteArray& key, qint64 recno, const KeyOf& key_of) const {
    const qint64 pos = lower_bound(key, recno, key_of);
    if (pos < size() && recno_[size_t(pos)] == recno) return pos;
    // The key may be stale (the record changed under us): look it up plainly.
    for (qint64 i = 0; i < size(); ++i)
        if (recno_[size_t(i)] == recno) return i;
    return -1;
}

// Does not look for an existing entry: inserting a record twice lists it twice. Both arrays change
// at the same position to stay parallel.
void Order::insert(const QByteArray& key, qint64 recno, const KeyOf& key_of) {
    const qint64 pos = lower_bound(key, recno, key_of);
    prefix_.insert(prefix_.begin() + pos, prefix_of(key));
    recno_.insert(recno_.begin() + pos, quint32(recno));
}

void Order::remove(const QByteArray& key, qint64 recno, const KeyOf& key_of) {
    const qint64 pos = find(key, recno, key_of);
    // A record that is not in the order is left at that, without an error.
    if (pos < 0) return;
    prefix_.erase(prefix_.begin() + pos);
    recno_.erase(recno_.begin() + pos);
}

}  // namespace tables
