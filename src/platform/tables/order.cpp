#include "tables/order.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace tables {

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

void Order::build_from_arena(const QByteArray& arena, const std::vector<quint64>& ends) {
    const size_t n = ends.size();
    std::vector<quint32> idx(n);
    std::iota(idx.begin(), idx.end(), 0u);
    std::vector<quint64> pre(n);
    const char* base = arena.constData();
    auto start = [&](quint32 i) { return i == 0 ? quint64(0) : ends[i - 1]; };
    for (size_t i = 0; i < n; ++i) {
        quint64 s = start(quint32(i)), e = ends[i];
        quint64 p = 0;
        for (quint64 k = 0; k < 8; ++k) p = (p << 8) | (s + k < e ? uchar(base[s + k]) : 0);
        pre[i] = p;
    }
    std::sort(idx.begin(), idx.end(), [&](quint32 a, quint32 b) {
        if (pre[a] != pre[b]) return pre[a] < pre[b];
        const quint64 sa = start(a), sb = start(b);
        int c = compare_bytes(base + sa, qsizetype(ends[a] - sa), base + sb, qsizetype(ends[b] - sb));
        if (c != 0) return c < 0;
        return a < b;
    });
    prefix_.resize(n);
    recno_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        prefix_[i] = pre[idx[i]];
        recno_[i] = idx[i] + 1;
    }
}

void Order::build(std::vector<QByteArray>&& keys) {
    QByteArray arena;
    std::vector<quint64> ends;
    ends.reserve(keys.size());
    for (auto& k : keys) {
        arena.append(k);
        ends.push_back(quint64(arena.size()));
        k = QByteArray();
    }
    build_from_arena(arena, ends);
}

int Order::compare_at(qint64 pos, const QByteArray& key, quint64 prefix, const KeyOf& key_of) const {
    const quint64 p = prefix_[size_t(pos)];
    if (p != prefix) return p < prefix ? -1 : 1;
    const QByteArray k = key_of(recno_[size_t(pos)]);
    return compare_bytes(k.constData(), k.size(), key.constData(), key.size());
}

qint64 Order::lower_bound(const QByteArray& key, qint64 recno, const KeyOf& key_of) const {
    const quint64 pre = prefix_of(key);
    qint64 lo = 0, hi = size();
    while (lo < hi) {
        const qint64 mid = (lo + hi) / 2;
        int c = compare_at(mid, key, pre, key_of);
        if (c == 0) c = recno_[size_t(mid)] < recno ? -1 : (recno_[size_t(mid)] > recno ? 1 : 0);
        if (c < 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

qint64 Order::seek_bound(const QByteArray& key, const KeyOf& key_of) const {
    return lower_bound(key, 0, key_of);
}

qint64 Order::find(const QByteArray& key, qint64 recno, const KeyOf& key_of) const {
    const qint64 pos = lower_bound(key, recno, key_of);
    if (pos < size() && recno_[size_t(pos)] == recno) return pos;
    // The key may be stale (the record changed under us): look it up plainly.
    for (qint64 i = 0; i < size(); ++i)
        if (recno_[size_t(i)] == recno) return i;
    return -1;
}

void Order::insert(const QByteArray& key, qint64 recno, const KeyOf& key_of) {
    const qint64 pos = lower_bound(key, recno, key_of);
    prefix_.insert(prefix_.begin() + pos, prefix_of(key));
    recno_.insert(recno_.begin() + pos, quint32(recno));
}

void Order::remove(const QByteArray& key, qint64 recno, const KeyOf& key_of) {
    const qint64 pos = find(key, recno, key_of);
    if (pos < 0) return;
    prefix_.erase(prefix_.begin() + pos);
    recno_.erase(recno_.begin() + pos);
}

}  // namespace tables
