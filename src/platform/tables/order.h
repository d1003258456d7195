#pragma once
// An index tag kept in memory: record numbers sorted by key, with the first
// eight key bytes beside each. Full keys are computed again on demand, so a
// tag costs 12 bytes per record.

#include "tables/expr.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace tables {

constexpr int max_key_length = 240;

class Order {
public:
    QString tag;  // upper case
    QString key_text;
    bool descending = false;
    int field = -1;  // a key that is one field: no expression needed
    int field_len = -1;  // C fields: LEFT/PADR(field, n) as bytes of the record
    bool padded = false;  // PADR: the key is n characters long whatever the width
    Expr key;

    // Key bytes of record recno (the cursor loads the record and evaluates).
    using KeyOf = std::function<QByteArray(qint64 recno)>;

    qint64 size() const { return qint64(recno_.size()); }
    qint64 recno_at(qint64 pos) const { return recno_[size_t(pos)]; }
    const quint32* recnos() const { return recno_.data(); }  // size() of them, in key order
    void clear() {
        prefix_.clear();
        recno_.clear();
    }
    // Builds from (key, recno) pairs that the caller produces in any order.
    void build(std::vector<QByteArray>&& keys_by_recno);
    void build_from_arena(const QByteArray& arena, const std::vector<quint64>& ends);
    // Takes a finished order: prefix[i] and recno[i] of position i.
    void assign(std::vector<quint64>&& prefix, std::vector<quint32>&& recno) {
        prefix_ = std::move(prefix);
        recno_ = std::move(recno);
    }
    // Records 1..n in record order, for keys known to ascend with the record
    // number (a row number written as rows were appended); no key is kept.
    void build_in_record_order(qint64 n, const KeyOf& key_of);

    // First position whose (key, recno) is not less than (key, recno).
    qint64 lower_bound(const QByteArray& key, qint64 recno, const KeyOf& key_of) const;
    // First position whose key begins with or follows prefix (recno ignored).
    qint64 seek_bound(const QByteArray& key, const KeyOf& key_of) const;
    // Position of recno with its key; -1 when missing.
    qint64 find(const QByteArray& key, qint64 recno, const KeyOf& key_of) const;
    void insert(const QByteArray& key, qint64 recno, const KeyOf& key_of);
    void remove(const QByteArray& key, qint64 recno, const KeyOf& key_of);

    static quint64 prefix_of(const QByteArray& key);

private:
    int compare_at(qint64 pos, const QByteArray& key, quint64 prefix, const KeyOf& key_of) const;
    std::vector<quint64> prefix_;
    std::vector<quint32> recno_;
};

}  // namespace tables
