// New keys for shared tables: the allocation and the row that carries the key
// are one step under the header lock, so two writers (two workstations, or
// two aliases of one program) can never take the same key.
#include "tables/cursor.h"
#include "tables/record_blocks.h"

#include "core/error.h"

#include <algorithm>

namespace tables {

qint64 Cursor::append_with_new_key(const QString& key_field, const NewKeyRows& make) {
    DbfFile& f = *table_->file;
    const int key_index = field_or_throw(key_field);
    if (!f.writable()) f.append_record(blank_.constData());  // throws the reason
    ra_n_ = 0;
    const int len = f.record_length();
    qint64 key = 0, last = 0, count = 0;
    f.lock_header();
    try {
        count = f.record_count();
        // Deleted records keep their keys: a key is not handed out again.
        double largest = 0;
        QByteArray buf;
        read_blocks(f, 1, count, buf, [&](const char* block, qint64, qint64 got) {
            for (qint64 k = 0; k < got; ++k)
                largest = std::max(largest, f.decode(block + k * len, key_index).as_double());
        });
        key = qint64(largest) + 1;
        const std::vector<QHash<QString, core::Value>> rows = make(key, count + 1);
        if (rows.empty()) {
            f.unlock_header();
            return key;
        }
        QByteArray recs;
        recs.reserve(qsizetype(rows.size()) * len);
        for (const auto& row : rows) {
            QByteArray rec = blank_;
            for (auto it = row.begin(); it != row.end(); ++it)
                f.encode(rec.data(), field_or_throw(it.key()), it.value());
            recs.append(rec);
        }
        // The append takes the header lock again on the same file description,
        // which already holds it; its release is the end of this step, after
        // records, end mark and count are written.
        last = f.append_records(recs.constData(), qint64(rows.size()));
    } catch (...) {
        f.unlock_header();
        throw;
    }
    f.unlock_header();

    // Appends still in this alias's buffer were numbered after the old count:
    // they move past the new rows, as a commit would move them.
    bool renumbered = false;
    if (appended_ > 0) {
        std::map<qint64, Pending> kept;
        std::vector<Pending> moved;
        for (auto& [r, p] : pending_) {
            if (p.appended && r <= last)
                moved.push_back(std::move(p));
            else
                kept.emplace(r, std::move(p));
        }
        qint64 next = std::max(last, kept.empty() ? 0 : kept.rbegin()->first);
        for (Pending& p : moved) kept.emplace(++next, std::move(p));
        renumbered = !moved.empty();
        pending_.swap(kept);
        cur_pending_ = nullptr;
    }
    if (renumbered) {
        for (auto& o : table_->orders) build_order(*o);
    } else {
        // The orders hold records 1..size (another writer's rows too join them here).
        for (auto& o : table_->orders)
            for (qint64 r = o->size() + 1; r <= last; ++r) o->insert(key_of(*o, r), r, key_fn(*o));
    }
    load(last);
    bof_ = false;
    found_ = false;
    order_pos_ = order_position();
    after_move();
    return key;
}

}  // namespace tables
