#pragma once
// The groups of a native grouping scan: the layout of a group's slot and
// the table that finds a group by its key. Internal to sql_native.cpp.

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace tables::sql::exec::native {

// Groups whose keys and bare fields hold more bytes than this are left to
// SQLite, whose sorter spills to disk.
constexpr qint64 max_group_bytes = qint64(512) << 20;
struct TooManyGroups {};

// The length of the bytes without their trailing blanks, eight at a time.
inline qsizetype unblanked(const char* p, qsizetype n) {
    constexpr quint64 blanks = 0x2020202020202020ULL;
    while (n >= 8) {
        quint64 w;
        std::memcpy(&w, p + n - 8, 8);
        if (w != blanks) break;
        n -= 8;
    }
    while (n > 0 && p[n - 1] == ' ') --n;
    return n;
}

// Where a group keeps its parts in its slot: the hash of its key, the
// record number of its first record, the count, where its key's bytes lie
// and how many they are, the sums and the bare fields' bytes of its first
// record; every slot of a grouping has the same size. A key is kept without
// its trailing blanks (all keys have the same width, so two are equal when
// their unblanked bytes are): a C(245) key of a name takes its name's bytes.
struct GroupLayout {
    int sums = 0, bare = 0;
    int bare_at = 0, size = 0;
    GroupLayout(int bare_width, int sum_count) : sums(sum_count), bare(bare_width) {
        bare_at = 40 + 16 * sums;
        size = (bare_at + bare + 7) / 8 * 8;
    }
    static quint64 hash(const char* s) { return *reinterpret_cast<const quint64*>(s); }
    static qint64& first(char* s) { return *reinterpret_cast<qint64*>(s + 8); }
    static qint64 first(const char* s) { return *reinterpret_cast<const qint64*>(s + 8); }
    static qint64& count(char* s) { return *reinterpret_cast<qint64*>(s + 16); }
    static qint64 count(const char* s) { return *reinterpret_cast<const qint64*>(s + 16); }
    static const char* key_of(const char* s) { return *reinterpret_cast<const char* const*>(s + 24); }
    static qint64 key_length(const char* s) { return *reinterpret_cast<const qint64*>(s + 32); }
    static double* sum(char* s) { return reinterpret_cast<double*>(s + 40); }
    static const double* sum(const char* s) { return reinterpret_cast<const double*>(s + 40); }
    qint64* summed(char* s) const { return reinterpret_cast<qint64*>(s + 40 + 8 * sums); }
    const qint64* summed(const char* s) const { return reinterpret_cast<const qint64*>(s + 40 + 8 * sums); }
};

// Groups in slots side by side in blocks, found by their key through an
// open-addressed table of slot numbers, their keys' bytes in blocks of their
// own: a few allocations for any number of groups, where a map of keys took
// several a group.
class GroupTable {
public:
    explicit GroupTable(const GroupLayout* l = nullptr) : l_(l) {}
    qint64 size() const { return n_; }
    // Bytes the table holds for its groups (slots, keys and index).
    qint64 bytes() const {
        return qint64(blocks_.size()) * (qint64(1) << shift_) * l_->size + key_bytes_ + qint64(index_.size()) * 4;
    }
    char* slot(qint64 i) { return blocks_[size_t(i >> shift_)].get() + (i & ((qint64(1) << shift_) - 1)) * l_->size; }
    const char* slot(qint64 i) const {
        return blocks_[size_t(i >> shift_)].get() + (i & ((qint64(1) << shift_) - 1)) * l_->size;
    }
    // The group of this key (its bytes without trailing blanks), or null.
    char* find(quint64 h, const char* key, qint64 n) {
        if (index_.empty()) return nullptr;
        const size_t mask = index_.size() - 1;
        for (size_t i = size_t(h >> 7) & mask;; i = (i + 1) & mask) {
            const quint32 at = index_[i];
            if (at == 0) return nullptr;
            char* s = slot(at - 1);
            if (GroupLayout::hash(s) == h && GroupLayout::key_length(s) == n &&
                std::memcmp(GroupLayout::key_of(s), key, size_t(n)) == 0)
                return s;
        }
    }
    // A new group of this key (not in the table), its numbers zero.
    char* add(quint64 h, const char* key, qint64 n) {
        char* s = room();
        std::memset(s, 0, size_t(l_->bare_at));
        *reinterpret_cast<quint64*>(s) = h;
        set_key(s, key, n);
        index(n_++);
        return s;
    }
    // A copy of a group of another table of the same grouping.
    void add_copy(const char* from) {
        char* s = room();
        std::memcpy(s, from, size_t(l_->size));
        set_key(s, GroupLayout::key_of(from), GroupLayout::key_length(from));
        index(n_++);
    }
    void clear() {
        blocks_.clear();
        keys_.clear();
        index_ = {};
        n_ = 0;
        key_bytes_ = 0;
        key_room_ = 0;
    }
    // Room for about n groups a block of slots, before the first group.
    void reserve(qint64 n) {
        if (n_ > 0 || n <= 0) return;
        shift_ = 0;
        while ((qint64(1) << shift_) < n) ++shift_;
        size_t cap = 16;
        while (qint64(cap) < 2 * n) cap *= 2;
        index_.assign(cap, 0);
    }

private:
    // The slots lie in blocks that never move: a table that grows copies
    // only its index, and no big block is given back and taken again.
    char* room() {
        if (qint64(index_.size()) < 2 * (n_ + 1)) {
            index_.assign(std::max<size_t>(16, index_.size() * 2), 0);
            for (qint64 k = 0; k < n_; ++k) index(k);
        }
        if ((n_ >> shift_) >= qint64(blocks_.size()))
            blocks_.emplace_back(new char[size_t((qint64(1) << shift_) * l_->size)]);
        return slot(n_);
    }
    // The key's bytes go into the last key block, a new one when it is full;
    // the blocks grow with the table, so a chunk's small table takes little.
    void set_key(char* s, const char* key, qint64 n) {
        if (n > key_room_) {
            const qint64 size =
                std::max<qint64>(n, std::min<qint64>(qint64(64) << 10, std::max<qint64>(1024, key_bytes_)));
            keys_.emplace_back(new char[size_t(size)]);
            key_at_ = keys_.back().get();
            key_room_ = size;
            key_bytes_ += size;
        }
        std::memcpy(key_at_, key, size_t(n));
        *reinterpret_cast<const char**>(s + 24) = key_at_;
        *reinterpret_cast<qint64*>(s + 32) = n;
        key_at_ += n;
        key_room_ -= n;
    }
    void index(qint64 k) {
        const size_t mask = index_.size() - 1;
        size_t i = size_t(GroupLayout::hash(slot(k)) >> 7) & mask;
        while (index_[i] != 0) i = (i + 1) & mask;
        index_[i] = quint32(k + 1);
    }

    const GroupLayout* l_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    int shift_ = 12;  // 4,096 slots a block
    std::vector<quint32> index_;
    qint64 n_ = 0;
    std::vector<std::unique_ptr<char[]>> keys_;
    char* key_at_ = nullptr;
    qint64 key_room_ = 0, key_bytes_ = 0;
};

}  // namespace tables::sql::exec::native
