/*
 * Builds a table's sorted orders and finds records by key in them. A key is a byte string made
 * from collation weights or a sort key, with the blanks at a text's end cut off, so comparing
 * bytes gives the order. key_of, build_order and seek_key must make the same bytes for the same
 * value, or a seek misses rows that are there. The orders belong to the table and its cursors hold
 * bare pointers to them, so whoever replaces or deletes an order first clears those pointers.
 */
#include "tables/cursor.h"

#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "tables/collation.h"
#include "tables/cursor_shared.h"
#include "tables/record_blocks.h"
#include "tables/row_scan.h"
#include "tables/session.h"

#include <cstring>

namespace tables {

// ---- orders ---------------------------------------------------------------

QByteArray Cursor::key_bytes() {
    Order* o = order_;
    if (!o) return {};
    return key_of(*o, recno_);
}

// True when the key can be taken from the record's bytes without making a core::Value. LEFT and
// PADR keys come this way too, since index_on gives them a field index; a negative field means an
// expression.
bool Cursor::direct_key(const Order& o) const {
    if (o.field < 0) return false;
    const Field& f = file().field(o.field);
    return f.type == 'C' && !f.binary;
}

// The key of a text field straight from the record's bytes.
void Cursor::append_direct_key(QByteArray& out, const Order& o, const char* rec) const {
    const Field& f = file().field(o.field);
    // A null adds no bytes, so it keys the same as an all-blank field.
    if (file().is_null(rec, o.field)) return;
    const char* p = rec + f.offset;
    // PADR(field, 20) on a field 10 wide reads 10 bytes; the blanks PADR would add are trimmed
    // from keys anyway.
    int n = o.field_len >= 0 ? std::min(o.field_len, f.width) : f.width;
    while (n > 0 && p[n - 1] == ' ') --n;
    const qsizetype at = out.size();
    out.resize(at + n);
    const unsigned char* w = collation_byte_weights(settings().collation);
    char* q = out.data() + at;
    for (int i = 0; i < n; ++i) q[i] = char(w[uchar(p[i])]);
}

// The key's length before trimming, for the limit check. On a field 10 wide, PADR(field, 250)
// counts 250, while LEFT(field, 250) and the bare field count 10.
int Cursor::direct_key_length(const Order& o) const {
    const Field& f = file().field(o.field);
    return o.field_len >= 0 ? (o.padded ? o.field_len : std::min(o.field_len, f.width)) : f.width;
}

// If r is the current record, its bytes are taken as they stand in rec_, changes not yet stored
// included; keys_after counts on this.
QByteArray Cursor::key_of(Order& o, qint64 r) {
    // Evaluate on record r; the pointer comes back.
    const bool moved = (r != recno_) || eof_;
    QByteArray saved_rec;
    const Pending* saved_pending = cur_pending_;
    const qint64 saved_recno = recno_;
    const bool saved_eof = eof_;
    if (moved) {
        saved_rec = QByteArray(rec_.constData(), rec_.size());
        load(r);
    }
    // Restores the saved state by hand: another load would read the record again and lose changes
    // held only in rec_.
    auto back = [&] {
        if (!moved) return;
        rec_ = saved_rec;
        cur_pending_ = saved_pending;
        recno_ = saved_recno;
        eof_ = saved_eof;
    };
    QByteArray out;
    if (direct_key(o)) {
        append_direct_key(out, o, rec_.constData());
        back();
        return out;
    }
    core::Value v = o.field >= 0 ? field_value(o.field) : o.key.eval(session_, this);
    if (v.is_text()) {
        QStringView s(v.as_string());
        qsizetype n = s.size();
        while (n > 0 && s[n - 1] == u' ') --n;
        append_collation_key(out, s.left(n), settings().collation);
    } else {
        append_sort_key(out, v, settings().collation);
    }
    back();
    return out;
}

// The function keeps references to this cursor and to o, so it must not outlive either of them.
Order::KeyOf Cursor::key_fn(Order& o) {
    return [this, &o](qint64 r) { return key_of(o, r); };
}

void Cursor::build_order(Order& o) {
    // Keys of fields and simple expressions are made on the worker threads.
    if (CursorRows::build_order(*this, o)) return;
    // From here the keys are made on this thread: straight from file blocks for a direct key with
    // nothing pending, else record by record. Both ways end on the record the cursor was on, or at
    // the end if that number is no longer within 1..total.
    const qint64 total = reccount();
    const qint64 keep = recno_;
    const bool keep_eof = eof_;
    // Keys lie back to back and ends[i] is where the key of record i + 1 stops: keys AB, empty and
    // C give the arena ABC and the ends 2, 2, 3.
    QByteArray arena;
    std::vector<quint64> ends;
    ends.reserve(size_t(total));
    DbfFile& f = *table_->file;
    const int len = f.record_length();
    const qint64 batch = std::max<qint64>(1, (1 << 20) / len);
    QByteArray buf(batch * len, '\0');
    const Collation coll = settings().collation;
    ScanGuard guard(*this);
    const bool direct = direct_key(o);
    // Checked before a record is read, so this throw has no cursor position to restore.
    if (direct && direct_key_length(o) > max_key_length)
        throw core::Error(
            core::err::key_too_long,
            QStringLiteral("Длина ключа %1 больше %2 символов").arg(direct_key_length(o)).arg(max_key_length));
    // Blocks show only what is in the file, so with pending changes the record loop below is
    // needed.
    if (direct && pending_.empty()) {
        read_blocks(f, 1, total, buf, [&](const char* block, qint64, qint64 got) {
            for (qint64 k = 0; k < got; ++k) {
                append_direct_key(arena, o, block + k * len);
                ends.push_back(quint64(arena.size()));
            }
        });
        // A record that cannot be read (the file got shorter) keys as blank.
        while (qint64(ends.size()) < total) ends.push_back(quint64(arena.size()));
        o.build_from_arena(arena, ends);
        if (!keep_eof && keep >= 1 && keep <= total)
            load(keep);
        else
            set_eof();
        return;
    }
    // Not read_blocks: rows past the file's end and rows with pending changes load one at a time.
    each_record_in_blocks(total, [&](qint64) {
        if (direct) {
            append_direct_key(arena, o, rec_.constData());
            ends.push_back(quint64(arena.size()));
            return;
        }
        core::Value v = o.field >= 0 ? field_value(o.field) : o.key.eval(session_, this);
        if (v.is_text()) {
            QStringView s(v.as_string());
            // An expression's length is known only per record, and it counts before the blanks are
            // cut. The throw comes before build_from_arena, so o keeps its former contents.
            if (s.size() > max_key_length) {
                rec_ = blank_;
                rec_.detach();
                if (!keep_eof && keep >= 1 && keep <= total)
                    load(keep);
                else
                    set_eof();
                throw core::Error(
                    core::err::key_too_long,
                    QStringLiteral("Длина ключа %1 больше %2 символов").arg(s.size()).arg(max_key_length));
            }
            qsizetype n = s.size();
            while (n > 0 && s[n - 1] == u' ') --n;
            append_collation_key(arena, s.left(n), coll);
        } else {
            append_sort_key(arena, v, coll);
        }
        ends.push_back(quint64(arena.size()));
    });
    rec_ = blank_;
    rec_.detach();
    o.build_from_arena(arena, ends);
    if (!keep_eof && keep >= 1 && keep <= total)
        load(keep);
    else
        set_eof();
}

void Cursor::index_on(const QString& key, const QString& tag_in, bool desc) { index_on(key, tag_in, desc, nullptr); }

// value_of takes a record number from 1 up and stands in for evaluating the key. Worker threads
// call it at the same time, so it must not move the cursor or change shared state unguarded.
void Cursor::index_in_record_order(const QString& key, const QString& tag,
                                   const std::function<core::Value(qint64)>& value_of) {
    index_on(key, tag, false, &value_of);
}

void Cursor::index_on(const QString& key, const QString& tag_in, bool desc,
                      const std::function<core::Value(qint64)>* in_record_order) {
    // set_order on a tag that has yet to be made ends here too, so pending changes must be
    // committed or reverted first.
    if (!pending_.empty())
        throw core::Error(core::err::uncommitted_changes,
                          QStringLiteral("Таблица %1 буферизирована: есть несохранённые изменения").arg(alias_));
    const QString tag = tag_in.trimmed().toUpper();
    // Built aside and put into the table's list only when complete: a key that fails to parse or
    // is too long leaves an existing tag as it was.
    auto o = std::make_unique<Order>();
    o->tag = tag;
    o->key_text = key.trimmed();
    o->descending = desc;
    const int fi = field_index(o->key_text);
    if (fi >= 0)
        o->field = fi;
    else {
        o->key = Expr::parse(o->key_text);
        // Entries are found again by recomputing the key from the record, so the same record must
        // give the same key each time.
        if (!o->key.deterministic())
            throw core::Error(core::err::function_args,
                              QStringLiteral("Ключ %1 вызывает функцию, недопустимую в индексе").arg(key));
        // LEFT(field, n) and PADR(field, n) on a text field key straight from the bytes.
        const Node& n = o->key.root();
        // LEFT(name, 5) on a text field becomes that field's index with field_len 5. Another
        // alias, a length that is not a literal or one outside 0..254 leaves the key to the
        // expression.
        if (n.kind == NodeKind::Call && n.args.size() == 2 &&
            (n.name.compare(QLatin1String("LEFT"), Qt::CaseInsensitive) == 0 ||
             n.name.compare(QLatin1String("PADR"), Qt::CaseInsensitive) == 0)) {
            const Node& a = *n.args[0];
            const Node& b = *n.args[1];
            const bool own = a.alias.isEmpty() || a.alias.compare(alias_, Qt::CaseInsensitive) == 0;
            const int af = (a.kind == NodeKind::Name || a.kind == NodeKind::Field) && own ? field_index(a.name) : -1;
            if (af >= 0 && file().field(af).type == 'C' && b.kind == NodeKind::Literal && b.value.is_numeric() &&
                b.value.as_double() >= 0 && b.value.as_double() <= 254) {
                o->field = af;
                o->field_len = int(b.value.as_double());
                o->padded = n.name.compare(QLatin1String("PADR"), Qt::CaseInsensitive) == 0;
            }
        }
    }
    if (in_record_order) {
        const Collation coll = settings().collation;
        const qint64 n = reccount();
        std::vector<quint64> prefix(static_cast<size_t>(n));
        std::vector<quint32> recno(static_cast<size_t>(n));
        // The keys made in parallel blocks; runs of one key (a flag) are made
        // once per block.
        constexpr qint64 block = 1 << 16;
        // The block count is rounded up: 150000 records make 3 blocks, the last from index 131072
        // to 149999. Each block fills only its own slots, so the threads need no lock.
        for_each_chunk((n + block - 1) / block, scan_threads(), [&](qint64 b, int) {
            core::Value last;
            QByteArray last_key;
            quint64 last_prefix = 0;
            bool have = false;
            const qint64 hi = std::min(n, (b + 1) * block);
            for (qint64 i = b * block; i < hi; ++i) {
                core::Value v = (*in_record_order)(i + 1);
                const bool same = have && v.kind() == last.kind() &&
                                  ((v.is_numeric() && v.as_double() == last.as_double()) ||
                                   (v.kind() == core::Value::Kind::Logical && v.as_bool() == last.as_bool()));
                if (!same) {
                    last_key.truncate(0);  // keeps its buffer
                    append_sort_key(last_key, v, coll);
                    last_prefix = Order::prefix_of(last_key);
                    last = std::move(v);
                    have = true;
                }
                prefix[size_t(i)] = last_prefix;
                recno[size_t(i)] = quint32(i + 1);
            }
        });
        o->assign(std::move(prefix), std::move(recno));
    } else {
        build_order(*o);
    }
    auto& list = table_->orders;
    for (auto& existing : list)
        if (existing->tag == tag) {
            // The assignment below frees the old Order, so cursors that point at it must let go
            // first. Only this cursor then takes up the new one.
            for (Cursor* c : session_->cursors())
                if (c->order_ == existing.get()) c->order_ = nullptr;
            existing = std::move(o);
            set_order(tag);
            return;
        }
    list.push_back(std::move(o));
    set_order(tag);
}

// A missing tag that names a field is made on the spot. index_on ends in set_order, so this also
// changes the cursor's current order; the nested ensure_order finds the tag in the list and stops
// there.
Order* Cursor::ensure_order(const QString& tag) {
    if (Order* o = table_->order(tag)) return o;
    const int fi = field_index(tag);
    if (fi < 0) throw core::Error(core::err::tag_not_found, QStringLiteral("Тег %1 не найден в %2").arg(tag, alias_));
    index_on(file().field(fi).name, tag);
    return table_->order(tag);
}

bool Cursor::has_tag(const QString& tag) const { return table_->order(tag) != nullptr; }

void Cursor::delete_tag(const QString& tag) {
    auto& list = table_->orders;
    for (auto it = list.begin(); it != list.end(); ++it)
        if ((*it)->tag.compare(tag, Qt::CaseInsensitive) == 0) {
            // Cursors must leave the order before erase frees it. A tag that is not found is
            // passed over without an error.
            for (Cursor* c : session_->cursors())
                if (c->order_ == it->get()) {
                    c->order_ = nullptr;
                    c->order_pos_ = -1;
                }
            list.erase(it);
            return;
        }
}

void Cursor::set_order(const QString& tag, bool desc) {
    const QString t = tag.trimmed();
    if (t.isEmpty() || t == QLatin1String("0")) {
        order_ = nullptr;
        order_flip_ = false;
        order_pos_ = -1;
        return;
    }
    Order* o = ensure_order(t);
    order_ = o;
    order_flip_ = desc;
    order_pos_ = order_position();
}

QString Cursor::order_tag() const { return order_ ? order_->tag : QString(); }
QString Cursor::order_key() const { return order_ ? order_->key_text : QString(); }

QString Cursor::tag_name(int n) const {
    if (n < 1 || n > int(table_->orders.size())) return {};
    return table_->orders[size_t(n - 1)]->tag;
}

QString Cursor::tag_key(int n) const {
    if (n < 1 || n > int(table_->orders.size())) return {};
    return table_->orders[size_t(n - 1)]->key_text;
}

// Stored keys have no blanks at the end. With EXACT on, "AB  " is cut to "AB" and equals the key
// of AB; with it off, "AB " finds "AB C" but not AB alone.
QByteArray Cursor::seek_key(const core::Value& key) const {
    QByteArray out;
    if (key.is_text()) {
        QStringView s(key.as_string());
        qsizetype n = s.size();
        // With EXACT off a seek text finds the keys it begins; blanks at its
        // end count then.
        if (settings().exact)
            while (n > 0 && s[n - 1] == u' ') --n;
        append_collation_key(out, s.left(n), settings().collation);
    } else {
        append_sort_key(out, key, settings().collation);
    }
    return out;
}

bool Cursor::seek(const core::Value& key) { return seek_impl(key, true); }
bool Cursor::seek_unfiltered(const core::Value& key) { return seek_impl(key, false); }

// hit, near and order_pos_ count in the direction of travel, while Order counts in ascending key
// order; going down, one is size - 1 minus the other. A miss moves the cursor too: to the NEAR
// record if that is on and one was found, else to the end.
bool Cursor::seek_impl(const core::Value& key, bool honour) {
    if (!order_)
        throw core::Error(core::err::function_args, QStringLiteral("В %1 не установлен порядок для SEEK").arg(alias_));
    refresh_order();
    const QByteArray k = seek_key(key);
    const bool text = key.is_text();
    const bool exact = settings().exact;
    auto matches = [&](const QByteArray& have) {
        if (text && !exact) return have.startsWith(k);
        return have == k;
    };
    Order& o = *order_;
    const qint64 size = o.size();
    auto fn = key_fn(o);
    // Testing a record moves the cursor to it; the load or set_eof after the search settles where
    // it stands.
    auto ok = [&](qint64 r) {
        load(r);
        if (honour) return visible();
        return !(settings().deleted && rec_.constData()[0] == '*');  // the filter alone is passed over
    };
    qint64 hit = -1;  // traversal position found
    qint64 near = -1;  // where NEAR leaves the pointer
    if (!descending()) {
        // With keys A, B, B, D, E a seek for B starts and hits at 1. A seek for C starts at 3,
        // where D does not match, so near becomes 3. If both B are hidden, the loop passes them
        // and also ends with near 3.
        for (qint64 p = o.seek_bound(k, fn); p < size; ++p) {
            const qint64 r = o.recno_at(p);
            const QByteArray have = key_of(o, r);
            if (!matches(have)) {
                // Past the matches: NEAR stops at the next visible record.
                for (qint64 q = p; q < size; ++q)
                    if (ok(o.recno_at(q))) {
                        near = q;
                        break;
                    }
                break;
            }
            if (ok(r)) {
                hit = p;
                break;
            }
        }
    } else {
        // Descending: the first match in traversal order is the last in key order.
        qint64 p = o.seek_bound(k, fn);
        // With the same keys, B gives p = 1 and end = 3; the last match is at 2, so hit = 5 - 1 -
        // 2 = 2, after E and D. C gives p = end = 3, and the search for near goes down from 2.
        qint64 end = p;
        while (end < size && matches(key_of(o, o.recno_at(end)))) ++end;
        for (qint64 q = end - 1; q >= p; --q)
            if (ok(o.recno_at(q))) {
                hit = size - 1 - q;
                break;
            }
        if (hit < 0)
            for (qint64 q = p - 1; q >= 0; --q)
                if (ok(o.recno_at(q))) {
                    near = size - 1 - q;
                    break;
                }
    }
    if (hit >= 0) {
        load(o.recno_at(descending() ? size - 1 - hit : hit));
        order_pos_ = hit;
        found_ = true;
        bof_ = false;
        after_move();
        return true;
    }
    found_ = false;
    if (near >= 0 && settings().near) {
        load(o.recno_at(descending() ? size - 1 - near : near));
        order_pos_ = near;
        bof_ = false;
    } else {
        set_eof();
        bof_ = false;
    }
    after_move();
    return false;
}

}  // namespace tables
