/*
 * Changes records, either in the file at once or, with table buffering, in pending_, a map from
 * record number to the new bytes, the bytes first read and the memo values still to be written.
 * replace and append also keep the table's orders in step, so the orders already show uncommitted
 * changes. table_update writes the map out in record order; table_revert drops it and rebuilds the
 * orders. ra_n_ is set to 0 around file writes, so that no record is served from a read-ahead
 * block read earlier.
 */
#include "tables/cursor.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/vars.h"
#include "tables/cursor_shared.h"
#include "tables/session.h"

#include <QFileInfo>
#include <cstring>

namespace tables {

// ---- writing --------------------------------------------------------------

Cursor::Pending& Cursor::pending_for(qint64 r) {
    // Bulk changes come in record order: a record after the last pending one
    // goes at the end without a search.
    auto it = find_pending(r);
    // An entry already there is kept as it is: original must stay the bytes first read, however
    // often the record changes.
    if (it != pending_.end()) return it->second;
    Pending& p = pending_.emplace_hint(pending_.end(), r, Pending())->second;
    // rec_ must still hold record r as it was read, so callers come here before they change it.
    // The bytes are copied because rec_ may lie in a read-ahead block; pending_conflict later
    // compares original with the file.
    p.rec = QByteArray(rec_.constData(), rec_.size());
    p.original = p.rec;
    return p;
}

// Stores rec_ but does not touch the orders: replace puts keys_before and keys_after around it,
// while delete_record and recall change only the mark byte.
void Cursor::write_current() {
    ++table_->writes;
    if (buffering_ == buffering::table) {
        // The file is not written: a read-ahead block still holds it as it is.
        Pending& p = pending_for(recno_);
        p.rec = rec_;
        cur_pending_ = &p;
        return;
    }
    ra_n_ = 0;
    table_->file->write_record(recno_, rec_.constData());
}

// Must run before rec_ changes, because keys_after needs the old key to remove the old entry.
std::vector<QByteArray> Cursor::keys_before() {
    std::vector<QByteArray> keys;
    for (const auto& o : table_->orders)
        if (o->size() > 0 || o->key.valid() || o->field >= 0) keys.push_back(key_of(*o, recno_));
    return keys;
}

// Keys are matched to orders by position, so no order may be added or dropped between the two
// calls. An entry moves only if its key changed: from A10 to B20, the entry under A10 is removed
// and one under B20 inserted.
void Cursor::keys_after(const std::vector<QByteArray>& before) {
    size_t i = 0;
    for (const auto& o : table_->orders) {
        if (i >= before.size()) break;
        QByteArray now = key_of(*o, recno_);
        if (now != before[i]) {
            o->remove(before[i], recno_, key_fn(*o));
            o->insert(now, recno_, key_fn(*o));
        }
        ++i;
    }
    if (order_) order_pos_ = order_position();
}

void Cursor::replace(int i, const core::Value& v) {
    check_not_eof("REPLACE");
    if (i < 0 || i >= field_count())
        throw core::Error(core::err::field_not_found, QStringLiteral("Нет поля номер %1 в %2").arg(i + 1).arg(alias_));
    if (!table_->file->writable()) table_->file->write_record(recno_, rec_.constData());  // throws the reason
    std::vector<QByteArray> before = keys_before();
    const Field& f = file().field(i);
    // A buffered memo stays a value in the pending entry and gets its blocks only in table_update;
    // just the null flag goes into the record's bytes now. Null in a field that does not allow it
    // becomes an empty memo or binary.
    if (DbfFile::is_memo_type(f.type) && buffering_ == buffering::table) {
        Pending& p = pending_for(recno_);
        p.memos[i] =
            v.is_null() && !f.nullable ? (f.type == 'M' ? core::Value::memo({}) : core::Value::binary({}, f.type)) : v;
        if (f.nullable) file().set_null(p.rec.data(), i, v.is_null());
        rec_ = p.rec;
        cur_pending_ = &p;
    } else {
        if (buffering_ == buffering::table) pending_for(recno_);  // keeps the record as it was for the commit check
        // encode writes into rec_ itself, so if it throws, the cursor gets back the record it had.
        QByteArray saved = rec_;
        try {
            table_->file->encode(rec_.data(), i, v, true);
        } catch (...) {
            rec_ = saved;
            throw;
        }
        write_current();
    }
    keys_after(before);
}

void Cursor::replace(const QString& name, const core::Value& v) { replace(field_or_throw(name), v); }

void Cursor::append_blank() { append(std::vector<core::Value>{}); }

void Cursor::append(const std::vector<core::Value>& values) {
    ra_n_ = 0;
    ++table_->writes;
    DbfFile& f = *table_->file;
    if (!f.writable()) f.append_record(blank_.constData());  // throws the reason
    // Fields beyond a short list of values stay blank, and values beyond the last field are
    // ignored.
    QByteArray rec = blank_;
    std::map<int, core::Value> memos;
    const int n = std::min<int>(int(values.size()), f.field_count());
    if (buffering_ == buffering::table) {
        for (int i = 0; i < n; ++i) {
            if (DbfFile::is_memo_type(f.field(i).type)) {
                memos[i] = values[size_t(i)];
                if (f.field(i).nullable) f.set_null(rec.data(), i, values[size_t(i)].is_null());
            } else {
                f.encode(rec.data(), i, values[size_t(i)]);
            }
        }
        // Numbered after the table's records at once; renumbered at commit
        // when another writer appended meanwhile.
        const qint64 r = std::max(disk_count(), pending_.empty() ? 0 : pending_.rbegin()->first) + 1;
        // With 100 records in the file and 101 and 102 pending, r is 103; with only a change to
        // record 40 pending, it is 101.
        Pending& p = pending_[r];
        p.rec = rec;
        // A new record has no earlier bytes to compare, and pending_conflict passes over appended
        // entries.
        p.original = QByteArray();
        p.memos = std::move(memos);
        p.appended = true;
        ++appended_;
        load(r);
    } else {
        for (int i = 0; i < n; ++i) f.encode(rec.data(), i, values[size_t(i)]);
        const qint64 r = f.append_record(rec.constData());
        load(r);
    }
    bof_ = false;
    found_ = false;
    // There is no old key to remove, so the new record is inserted directly. load(r) has made it
    // current, which key_of relies on to use rec_ as it stands.
    for (const auto& o : table_->orders) o->insert(key_of(*o, recno_), recno_, key_fn(*o));
    order_pos_ = order_position();
    after_move();
}

void Cursor::append(const QHash<QString, core::Value>& by_name) {
    std::vector<core::Value> values{size_t(field_count())};
    for (int i = 0; i < field_count(); ++i) values[size_t(i)] = core::Value::null('U');
    std::vector<bool> given(size_t(field_count()), false);
    for (auto it = by_name.begin(); it != by_name.end(); ++it) {
        // Names are looked up before the append, so an unknown one throws without leaving a blank
        // record behind.
        int i = field_or_throw(it.key());
        values[size_t(i)] = it.value();
        given[size_t(i)] = true;
    }
    // Fields not named keep their blank (not null).
    append_blank();
    for (int i = 0; i < field_count(); ++i)
        if (given[size_t(i)]) replace(i, values[size_t(i)]);
}

Cursor::Appender::Appender(Cursor& c) : c_(c), batch_(c.file()) {}

// A destructor must not throw, so an error in this last flush goes unreported; a caller that must
// know whether the rows were written calls flush itself first.
Cursor::Appender::~Appender() {
    try {
        flush();
    } catch (...) {}
}

// Rows gather in batch_ only if the table has neither orders nor buffering; otherwise each goes
// through the cursor's append, which keeps both up to date. Gathered rows reach the file when the
// batch is full or flush is called.
void Cursor::Appender::add(const std::vector<core::Value>& values) {
    DbfFile& f = c_.file();
    if (c_.buffering_ == buffering::table || !c_.table_->orders.empty()) {
        c_.append(values);
        return;
    }
    char* rec = batch_.next();
    const int n = std::min<int>(int(values.size()), f.field_count());
    for (int i = 0; i < n; ++i) batch_.put(rec, i, values[size_t(i)]);
    if (batch_.full()) flush();
}

// head holds the first head_len bytes of a ready record, at least 1. values must carry the head's
// fields as well, because the way through the cursor reads values alone.
void Cursor::Appender::add(const std::vector<core::Value>& values, const char* head, int head_len) {
    DbfFile& f = c_.file();
    if (c_.buffering_ == buffering::table || !c_.table_->orders.empty()) {
        c_.append(values);
        return;
    }
    char* rec = batch_.next();
    // Byte 0, the deletion mark, is not taken from head. With head_len 21, bytes 1 to 20 are
    // copied, and only fields at offset 21 or later are encoded from values.
    std::memcpy(rec + 1, head + 1, size_t(head_len - 1));
    const int n = std::min<int>(int(values.size()), f.field_count());
    for (int i = 0; i < n; ++i)
        if (f.field(i).offset >= head_len) batch_.put(rec, i, values[size_t(i)]);
    if (batch_.full()) flush();
}

// The memo fields after the last value all get the one text in shared_memo. The head's fields come
// from its bytes on both ways, and a head_len of 0 means there is no head.
void Cursor::Appender::add(const std::vector<core::Value>& values, const char* head, int head_len,
                           const QByteArray& shared_memo) {
    DbfFile& f = c_.file();
    const int n = std::min<int>(int(values.size()), f.field_count());
    // The list is made again only when the number of values changes: 6 values in a table of 8
    // fields whose last two are memos give 6 and 7.
    if (shared_from_ != n) {
        shared_from_ = n;
        shared_.clear();
        for (int i = n; i < f.field_count(); ++i)
            if (f.field(i).type == 'M') shared_.push_back(i);
    }
    if (c_.buffering_ == buffering::table || !c_.table_->orders.empty()) {
        // Through the cursor: the head's fields read from its bytes, the memos as their text.
        std::vector<core::Value> all(values.begin(), values.begin() + n);
        if (head_len > 0) {
            QByteArray rec = f.blank_record();
            std::memcpy(rec.data() + 1, head + 1, size_t(std::min<qsizetype>(head_len, rec.size()) - 1));
            for (int i = 0; i < n; ++i)
                if (f.field(i).offset < head_len) all[size_t(i)] = f.decode(rec.constData(), i);
        }
        all.resize(size_t(f.field_count()));
        // append takes values, so the cp1251 bytes become text here; put_shared_memo below gets
        // the bytes themselves.
        const core::Value memo = core::Value::memo(core::from_cp1251(shared_memo));
        for (int i : shared_) all[size_t(i)] = memo;
        c_.append(all);
        return;
    }
    char* rec = batch_.next();
    if (head_len > 0) std::memcpy(rec + 1, head + 1, size_t(head_len - 1));
    for (int i = 0; i < n; ++i)
        if (f.field(i).offset >= head_len) batch_.put(rec, i, values[size_t(i)]);
    f.put_shared_memo(rec, shared_, shared_memo);
    if (batch_.full()) flush();
}

// recs holds n whole records in this table's layout, each record_length bytes with the mark first.
void Cursor::Appender::add_records(const char* recs, qint64 n) {
    if (n <= 0) return;
    const int len = c_.file().record_length();
    if (c_.buffering_ == buffering::table || !c_.table_->orders.empty()) {
        // Through the cursor, which keeps its orders and buffer.
        DbfFile& f = c_.file();
        std::vector<core::Value> values(size_t(f.field_count()));
        for (qint64 k = 0; k < n; ++k) {
            const char* rec = recs + k * len;
            for (int i = 0; i < f.field_count(); ++i) values[size_t(i)] = f.decode(rec, i);
            c_.append(values);
            // append starts from the blank record and carries no mark, so a deleted record is
            // marked after it is added.
            if (rec[0] == '*') c_.delete_record();
        }
        return;
    }
    c_.ra_n_ = 0;
    ++c_.table_->writes;
    const qint64 last = batch_.append(recs, n);
    c_.load(last);
    c_.bof_ = false;
}

// Leaves the cursor on the last record written; with nothing gathered the cursor does not move.
void Cursor::Appender::flush() {
    if (batch_.pending() == 0) return;
    c_.ra_n_ = 0;
    ++c_.table_->writes;
    const qint64 last = batch_.flush();
    c_.load(last);
    c_.bof_ = false;
}

void Cursor::delete_record() {
    check_not_eof("DELETE");
    // Comes before the mark changes, so that original keeps the old mark and the commit check
    // compares the right bytes.
    if (buffering_ == buffering::table) pending_for(recno_);
    rec_[0] = '*';
    write_current();
}

void Cursor::recall() {
    check_not_eof("RECALL");
    if (buffering_ == buffering::table) pending_for(recno_);
    rec_[0] = ' ';
    write_current();
}

std::vector<core::Value> Cursor::scatter(bool memo) const {
    std::vector<core::Value> out;
    out.reserve(size_t(field_count()));
    for (int i = 0; i < field_count(); ++i) {
        // A memo left out still takes its slot, so an index in the list stays the field's index
        // and gather with the same flag skips it.
        if (!memo && DbfFile::is_memo_type(file().field(i).type))
            out.push_back(core::Value());
        else
            out.push_back(field_value(i));
    }
    return out;
}

void Cursor::gather(const std::vector<core::Value>& values, bool memo) {
    check_not_eof("GATHER");
    const int n = std::min<int>(int(values.size()), field_count());
    // Each field is a replace of its own, so an error partway leaves the fields before it changed.
    for (int i = 0; i < n; ++i) {
        if (!memo && DbfFile::is_memo_type(file().field(i).type)) continue;
        replace(i, values[size_t(i)]);
    }
}

void Cursor::scatter_memvar(bool memo) const {
    for (int i = 0; i < field_count(); ++i) {
        if (!memo && DbfFile::is_memo_type(file().field(i).type)) continue;
        core::vars().set(field_name(i), field_value(i));
    }
}

void Cursor::gather_memvar(bool memo) {
    check_not_eof("GATHER");
    for (int i = 0; i < field_count(); ++i) {
        if (!memo && DbfFile::is_memo_type(file().field(i).type)) continue;
        // A field with no variable of its name keeps its value.
        if (core::vars().exists(field_name(i))) replace(i, core::vars().get(field_name(i)));
    }
}

void Cursor::zap() {
    ra_n_ = 0;
    // Pending changes are dropped here, where pack refuses them, since no record is left for them
    // to apply to.
    if (!pending_.empty()) table_revert();
    ++table_->writes;
    table_->file->zap();
    for (auto& o : table_->orders) o->clear();
    go_top();
}

void Cursor::pack() {
    ra_n_ = 0;
    if (!pending_.empty())
        throw core::Error(core::err::uncommitted_changes,
                          QStringLiteral("В таблице %1 есть несохранённые изменения").arg(alias_));
    ++table_->writes;
    table_->file->pack();
    // Taking records out shifts the numbers of those after them, so the orders are built anew.
    for (auto& o : table_->orders) build_order(*o);
    go_top();
}

// ---- buffering ------------------------------------------------------------

void Cursor::set_buffering(int mode) {
    // Modes 4 and up buffer the table; lower ones, 2 and 3 included, write at once.
    const int m = mode >= 4 ? buffering::table : buffering::none;
    if (m == buffering::none && !pending_.empty())
        throw core::Error(core::err::uncommitted_changes,
                          QStringLiteral("В таблице %1 есть несохранённые изменения").arg(alias_));
    buffering_ = m;
}

bool Cursor::pending_conflict() {
    if (pending_.empty()) return false;
    DbfFile& f = *table_->file;
    const int len = f.record_length();
    QByteArray recs;
    // Each changed record is compared with the file, read a run at a time.
    std::vector<std::pair<qint64, const Pending*>> changed;
    for (const auto& [r, p] : pending_)
        if (!p.appended) changed.push_back({r, &p});
    // A run takes at most 4 MiB, which is 20971 records of 200 bytes. Changed records 5, 6, 7 and
    // 12 are read as two runs, 5 to 7 and 12 alone.
    const qint64 run_max = std::max<qint64>(1, (4 << 20) / len);
    for (size_t i = 0; i < changed.size();) {
        size_t j = i + 1;
        while (j < changed.size() && qint64(j - i) < run_max && changed[j].first == changed[j - 1].first + 1) ++j;
        const qint64 n = qint64(j - i);
        if (recs.size() < n * len) recs.resize(n * len);
        // Fewer records than asked for means the file got shorter, which counts as a conflict.
        if (f.read_records(changed[i].first, n, recs.data()) != n) return true;
        for (size_t k = i; k < j; ++k)
            if (QByteArrayView(recs.constData() + qint64(k - i) * len, len) !=
                QByteArrayView(changed[k].second->original))
                return true;
        i = j;
    }
    return false;
}

// Returns false with nothing written when another writer's change is found; force skips that check
// and writes over it. If a write throws, the rows not yet written stay pending and the call can be
// made again.
bool Cursor::table_update(bool force) {
    ra_n_ = 0;
    if (pending_.empty()) return true;
    // Another writer's change since we first read a record is a conflict.
    if (!force && pending_conflict()) return false;
    DbfFile& f = *table_->file;
    const int len = f.record_length();
    // The map is walked once; runs of consecutive record numbers then go to
    // the file together, at most run_max records at a time.
    std::vector<std::pair<qint64, Pending*>> rows;
    rows.reserve(pending_.size());
    for (auto& [r, p] : pending_) rows.push_back({r, &p});
    const qint64 run_max = std::max<qint64>(1, (4 << 20) / len);
    // A run does not mix changed and appended records, because they go to the file by different
    // calls.
    auto run_end = [&](size_t i) {
        const bool appended = rows[i].second->appended;
        size_t j = i + 1;
        while (j < rows.size() && qint64(j - i) < run_max && rows[j].second->appended == appended &&
               rows[j].first == rows[j - 1].first + 1)
            ++j;
        return j;
    };
    // The end of a span from i of records not appended, each at most
    // gap_max records after the one before and all within run_max.
    const qint64 gap_max = std::max<qint64>(1, 8192 / len);
    // With 200-byte records gap_max is 40. Changed records 10, 30 and 50 are 20 apart, within the
    // limit of 41, and make one span of 41 records. For 10, 11 and 12 the result equals run_end,
    // and the loop below takes the plain run.
    auto gapped_end = [&](size_t i) {
        size_t j = i + 1;
        if (rows[i].second->appended) return j;
        while (j < rows.size() && !rows[j].second->appended && rows[j].first - rows[j - 1].first <= gap_max + 1 &&
               rows[j].first - rows[i].first < run_max)
            ++j;
        return j;
    };
    QByteArray recs;
    // The images of rows[from, to) into recs, their memo blocks written:
    // the new blocks of the run together, under one memo lock.
    auto encode = [&](size_t from, size_t to) {
        if (recs.size() < qint64(to - from) * len) recs.resize(qint64(to - from) * len);
        // The batch is closed only if this call opened it, and on an error as well.
        const bool batch = f.begin_memo_batch();
        try {
            for (size_t k = from; k < to; ++k) {
                char* rec = recs.data() + qint64(k - from) * len;
                const Pending& p = *rows[k].second;
                // p.rec already has the other fields in place; the buffered memos are encoded over
                // it now.
                std::memcpy(rec, p.rec.constData(), size_t(len));
                for (auto& [i, v] : p.memos) f.encode(rec, i, v, !p.appended);
            }
        } catch (...) {
            if (batch) f.end_memo_batch();
            throw;
        }
        if (batch) f.end_memo_batch();
    };
    const qint64 cur = recno_;
    const bool was_eof = eof_;
    qint64 new_cur = cur;
    bool renumbered = false;
    // Both describe entries about to go away; if a write throws, appended_ is counted again from
    // what is left.
    appended_ = 0;
    cur_pending_ = nullptr;
    size_t written = 0;
    try {
        // Per run: its memo blocks first, then its records in one write under
        // their locks taken together (appended ones: then the header count),
        // so a crash leaves no record pointing at a block not yet written.
        while (written < rows.size()) {
            // Changed records a few apart (a filtered run) go as one span
            // with the records between them read back under its lock.
            const size_t g = gapped_end(written);
            if (g > run_end(written)) {
                encode(written, g);
                std::vector<std::pair<qint64, const char*>> mine;
                mine.reserve(g - written);
                for (size_t k = written; k < g; ++k)
                    mine.push_back({rows[k].first, recs.data() + qint64(k - written) * len});
                const qint64 first = rows[written].first;
                if (!f.write_records_over(first, rows[g - 1].first - first + 1, mine)) {
                    // Another writer holds a record between: the span's
                    // records one run at a time, from the images already made
                    // (their memo blocks are written once).
                    const size_t from = written;
                    while (written < g) {
                        const size_t j = std::min(run_end(written), g);
                        f.write_records(rows[written].first, qint64(j - written),
                                        recs.constData() + qint64(written - from) * len);
                        written = j;
                    }
                }
                written = g;
                continue;
            }
            const size_t j = run_end(written);
            const qint64 n = qint64(j - written);
            encode(written, j);
            const qint64 first = rows[written].first;
            if (rows[written].second->appended) {
                // Rows numbered 101 to 103 when another writer has added two: append_records
                // returns 105, so got_first is 105 - 3 + 1 = 103 and the numbers have moved. A
                // cursor on 102 goes to 103 + (102 - 101) = 104.
                const qint64 got_first = f.append_records(recs.constData(), n) - n + 1;
                if (got_first != first) renumbered = true;
                if (cur >= first && cur < first + n) new_cur = got_first + (cur - first);
            } else {
                f.write_records(first, n, recs.constData());
            }
            written = j;
        }
    } catch (...) {
        // What was not written stays pending.
        if (written > 0) pending_.erase(pending_.begin(), pending_.upper_bound(rows[written - 1].first));
        for (const auto& [r, p] : pending_) appended_ += p.appended ? 1 : 0;
        throw;
    }
    rows.clear();
    pending_.clear();
    // replace and append have already put the new keys into the orders, so they are rebuilt only
    // if appended records got other numbers.
    ++table_->writes;
    if (renumbered)
        for (auto& o : table_->orders) build_order(*o);
    if (was_eof)
        set_eof();
    else
        load(new_cur);
    order_pos_ = order_position();
    return true;
}

void Cursor::table_revert() {
    ra_n_ = 0;
    if (pending_.empty()) return;
    ++table_->writes;
    // Emptied before build_order runs, so that the keys come from the file and those of the
    // dropped changes disappear.
    pending_.clear();
    appended_ = 0;
    cur_pending_ = nullptr;
    for (auto& o : table_->orders) build_order(*o);
    // A record that existed only in the buffer is gone now, which leaves the cursor at the end.
    if (eof_ || recno_ > reccount())
        set_eof();
    else
        load(recno_);
    order_pos_ = order_position();
}

// ---- structure ------------------------------------------------------------

void Cursor::copy_structure(const QString& path, const QStringList& names, int codepage_mark) const {
    FieldList all = fields();
    FieldList out;
    // names also sets the order of the fields. An unknown name throws before the file is created.
    if (names.isEmpty())
        out = all;
    else
        for (const QString& n : names) out.push_back(all[size_t(field_or_throw(n))]);
    DbfFile::create(QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".dbf") : path, out, codepage_mark);
}

// The changes are applied one after another to a copy of the field list, with source kept in step,
// and the table is rewritten once at the end. From fields A, B, C, dropping B and adding D gives
// A, C, D with sources 0, 2, -1.
void Cursor::alter(const std::vector<ColumnChange>& changes) {
    if (!pending_.empty())
        throw core::Error(core::err::uncommitted_changes,
                          QStringLiteral("В таблице %1 есть несохранённые изменения").arg(alias_));
    DbfFile& old = *table_->file;
    if (!old.writable()) old.write_record(0, nullptr);  // throws the reason
    FieldList specs = old.field_list();
    std::vector<int> source;  // old field index per new field, -1 new
    for (int i = 0; i < int(specs.size()); ++i) source.push_back(i);
    // Looks in the list as changed so far, so after a rename the later changes must use the new
    // name.
    auto find = [&](const QString& name) {
        for (size_t i = 0; i < specs.size(); ++i)
            if (specs[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
        throw core::Error(core::err::field_not_found, QStringLiteral("Поле %1 не найдено в %2").arg(name, alias_));
    };
    for (const ColumnChange& ch : changes) {
        switch (ch.kind) {
            case ColumnChange::Kind::Add:
                specs.push_back(ch.field);
                source.push_back(-1);
                break;
            case ColumnChange::Kind::Drop: {
                int i = find(ch.name);
                specs.erase(specs.begin() + i);
                source.erase(source.begin() + i);
                break;
            }
            case ColumnChange::Kind::Alter: {
                int i = find(ch.name);
                FieldSpec s = ch.field;
                // An empty name keeps the field's own. source is not touched, so the field stays
                // tied to its old column.
                if (s.name.isEmpty()) s.name = specs[size_t(i)].name;
                specs[size_t(i)] = s;
                break;
            }
        }
    }
    rewrite_table(table_->file, table_->path, specs, source);
    ++table_->layout;
    // Orders go with the old layout; tags named after fields come back on demand.
    table_->orders.clear();
    // Cursors on this table may still point at an order just freed and hold a blank record of the
    // old layout, so each of them reloads.
    for (Cursor* c : session_->cursors())
        if (c->table_ == table_) c->reload_layout();
}

void Cursor::reload_layout() {
    ra_n_ = 0;
    ++table_->writes;
    blank_ = table_->file->blank_record();
    order_ = nullptr;
    order_pos_ = -1;
    const qint64 r = recno_;
    // The cursor keeps its record number if that still exists and reads the record again in the
    // new layout; otherwise it goes to the end.
    if (!eof_ && r >= 1 && r <= reccount())
        load(r);
    else
        set_eof();
}

}  // namespace tables
