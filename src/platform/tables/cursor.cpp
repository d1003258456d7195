/*
 * Moves a cursor's record pointer through a table, in record-number order or along an order, and
 * answers questions about the record it stands on. Moves bring records in through load(), except
 * that an unordered count reads its own blocks, and visible() decides whether deletion and the
 * filter let a record count. Public moves finish with after_move(), which positions related child
 * cursors, and they may move children of their own. The end state is set only by set_eof(), whose
 * callers look after bof_ and the relations themselves.
 */
#include "tables/cursor.h"

#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/vars.h"
#include "tables/collation.h"
#include "tables/cursor_shared.h"
#include "tables/row_scan.h"
#include "tables/session.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <unistd.h>

namespace tables {

// Tags match without regard to case and the first match wins. The pointer stays owned by orders,
// so it dies when that entry is removed; nullptr means there is no such tag.
Order* Table::order(const QString& tag) const {
    for (const auto& o : orders)
        if (o->tag.compare(tag, Qt::CaseInsensitive) == 0) return o.get();
    return nullptr;
}

Cursor::Cursor(Session* session, int area, QString alias, std::shared_ptr<Table> table)
    : session_(session), area_(area), alias_(std::move(alias)), table_(std::move(table)) {
    ++table_->users;
    blank_ = table_->file->blank_record();
    // Together with eof_ starting true, this makes field reads before the first move answer from a
    // blank record.
    rec_ = blank_;
}

Cursor::~Cursor() { --table_->users; }

const SessionSettings& Cursor::settings() const { return session_->settings(); }

// ---- fields ---------------------------------------------------------------

int Cursor::field_count() const { return file().field_count(); }
int Cursor::field_index(const QString& name) const { return file().field_index(name); }
QString Cursor::field_name(int i) const { return file().field(i).name; }
char Cursor::field_type(int i) const { return file().field(i).type; }
int Cursor::field_width(int i) const { return file().field(i).width; }
int Cursor::field_decimals(int i) const { return file().field(i).decimals; }
// Mixes the table's address with its layout counter, so the stamp changes after an alter even
// though the Table object stays the same.
quint64 Cursor::layout_stamp() const {
    return (quint64(reinterpret_cast<quintptr>(table_.get())) << 8) ^ table_->layout;
}

int Cursor::field_or_throw(const QString& name) const {
    int i = field_index(name);
    if (i < 0)
        throw core::Error(core::err::field_not_found, QStringLiteral("Поле %1 не найдено в %2").arg(name, alias_));
    return i;
}

core::Value Cursor::field_value(int i) const {
    if (i < 0 || i >= field_count())
        throw core::Error(core::err::field_not_found, QStringLiteral("Нет поля номер %1 в %2").arg(i + 1).arg(alias_));
    // A buffered memo change keeps its value in the memos map beside the record image, so the map
    // is asked first. A memo field the change did not touch is missing from the map and is decoded
    // from the image.
    if (cur_pending_ && DbfFile::is_memo_type(file().field(i).type)) {
        auto it = cur_pending_->memos.find(i);
        if (it != cur_pending_->memos.end()) return it->second;
    }
    return file().decode(rec_.constData(), i);
}

// The view points straight into rec_, so it holds only until the record is loaded again or
// changed. False covers a bad index, another field type, a binary field and a null.
bool Cursor::field_bytes(int i, QByteArrayView& out) const {
    if (i < 0 || i >= field_count()) return false;
    const Field& f = file().field(i);
    if (f.type != 'C' || f.binary || file().is_null(rec_.constData(), i)) return false;
    out = QByteArrayView(rec_.constData() + f.offset, f.width);
    return true;
}

core::Value Cursor::value(const QString& name) const { return field_value(field_or_throw(name)); }

FieldList Cursor::fields() const { return file().field_list(); }

core::Value Cursor::afields() const {
    auto a = std::make_shared<core::ValueArray>(field_count(), 18);
    for (int i = 0; i < field_count(); ++i) {
        const Field& f = file().field(i);
        const int r = i + 1;
        a->at(r, 1) = core::Value::text(f.name);
        a->at(r, 2) = core::Value::text(QString(QChar(f.type)));
        a->at(r, 3) = core::Value::number(f.width);
        a->at(r, 4) = core::Value::number(f.decimals);
        a->at(r, 5) = core::Value::logical(f.nullable);
        a->at(r, 6) = core::Value::logical(f.binary);
        for (int c = 7; c <= 16; ++c) a->at(r, c) = core::Value::text(QString());
        a->at(r, 17) = core::Value::number(0);
        a->at(r, 18) = core::Value::number(0);
    }
    return core::Value::array(a);
}

qint64 Cursor::disk_count() const { return table_->file->record_count(); }

// At the end the number is worked out afresh rather than taken from recno_, so it follows records
// appended since the pointer got there.
qint64 Cursor::recno() const {
    if (eof_) return reccount() + 1;
    return recno_;
}

// The map is sorted, so its last key is the highest pending number, and appended_ above 0 means
// there is one. With 10 records on disk and 11 and 12 pending the answer is 12; if the file has
// grown to 15, it is 15.
qint64 Cursor::reccount() const {
    if (appended_ == 0) return disk_count();
    // Pending appends are numbered after the disk count as it was.
    return std::max(disk_count(), pending_.rbegin()->first);
}

qint64 Cursor::known_reccount() const {
    const qint64 disk = table_->file->known_count();
    if (appended_ == 0) return disk;
    return std::max(disk, pending_.rbegin()->first);
}

bool Cursor::deleted() const { return !eof_ && rec_.size() > 0 && rec_[0] == '*'; }

void Cursor::check_not_eof(const char* what) const {
    if (eof_ || recno_ < 1)
        throw core::Error(core::err::eof, QStringLiteral("Конец файла в %1: %2").arg(alias_, QLatin1String(what)));
}

// ---- reading records ------------------------------------------------------

void Cursor::load(qint64 r) {
    // A pending change must be tried first: the read-ahead block and the file still hold the
    // record as it was before the change.
    auto it = find_pending(r);
    if (it != pending_.end()) {
        rec_ = it->second.rec;
        cur_pending_ = &it->second;
    } else if (ra_on_ && ((r >= ra_first_ && r < ra_first_ + ra_n_) || r == ra_last_ + 1)) {
        // In order of record numbers: through the read-ahead block. (Not read_blocks:
        // the cursor pulls one record at a time, and the block outlives the call.)
        cur_pending_ = nullptr;
        const int len = file().record_length();
        if (r < ra_first_ || r >= ra_first_ + ra_n_) {
            rec_ = blank_;  // not into the block being refilled
            // Aims at 256 KB a read but at least 16 records: 100-byte records give 2621, while
            // 65000-byte ones would give 4 and are raised to 16.
            const qint64 batch = std::max<qint64>(16, (256 * 1024) / len);
            if (ra_buf_.size() < batch * len) ra_buf_.resize(batch * len);
            ra_first_ = r;
            ra_n_ = table_->file->read_records(r, batch, ra_buf_.data());
        }
        // The record stays in the read-ahead block; anything that keeps it
        // longer than this step copies it.
        if (r >= ra_first_ && r < ra_first_ + ra_n_)
            rec_ = QByteArray::fromRawData(ra_buf_.constData() + (r - ra_first_) * len, len);
        else
            rec_ = blank_;
    } else {
        cur_pending_ = nullptr;
        // The read writes into rec_, so rec_ needs a buffer of its own. After an earlier step it
        // may share blank_ or a pending image, or point into the read-ahead block; a fresh array
        // avoids copying bytes about to be overwritten.
        if (rec_.isDetached() == false || rec_.size() != file().record_length())
            rec_ = QByteArray(file().record_length(), '\0');
        // A failed read shows a blank record, but the pointer still stands on r and not at the
        // end.
        if (!table_->file->read_record(r, rec_.data())) rec_ = blank_;
    }
    recno_ = r;
    // Noted on every path, so that within a scan a request for the following record meets the r ==
    // ra_last_ + 1 test and starts a new block.
    ra_last_ = r;
    eof_ = false;
}

// Leaves bof_ alone and does not move related children; a caller that needs either does it
// afterwards.
void Cursor::set_eof() {
    eof_ = true;
    recno_ = reccount() + 1;
    rec_ = blank_;
    cur_pending_ = nullptr;
    order_pos_ = order_ ? order_->size() : -1;
}

// Judges the record already in rec_, so load() has to come first. The deletion mark is tested
// before the filter, which saves evaluating the filter for hidden deleted rows.
bool Cursor::visible() {
    if (settings().deleted && rec_.constData()[0] == '*') return false;
    if (filter_.valid()) return filter_.test(session_, this);
    return true;
}

void Cursor::after_move() {
    if (!relations_.empty()) sync_relations();
}

// The flip reverses the tag's own direction: a descending tag with the flip set is walked
// ascending.
bool Cursor::descending() const { return order_ && (order_->descending != order_flip_); }

// Position in the traversal order (0 = first) of the current record.
qint64 Cursor::order_position() {
    if (!order_ || eof_) return -1;
    const QByteArray k = key_bytes();
    qint64 p = order_->find(k, recno_, key_fn(*order_));
    if (p < 0) return -1;
    // The order stores ascending places, so a descending walk mirrors them: place 3 of 10 becomes
    // position 6.
    return descending() ? order_->size() - 1 - p : p;
}

// Records another process appended since the order was built join it.
void Cursor::refresh_order() {
    if (!order_) return;
    const qint64 total = reccount();
    // An order of size n is taken to hold records 1 to n, so only the numbers above its size are
    // added: with 100 entries and 103 records, 101 to 103 are inserted.
    if (order_->size() >= total) return;
    const qint64 keep = recno_;
    const bool keep_eof = eof_;
    for (qint64 r = order_->size() + 1; r <= total; ++r) order_->insert(key_of(*order_, r), r, key_fn(*order_));
    if (!keep_eof && keep >= 1 && keep <= total) load(keep);
}

void Cursor::go_top() {
    found_ = false;
    refresh_order();
    // bof_ becomes true only when no record is visible, and set_eof() then follows, so an empty or
    // fully hidden table reports both BOF and EOF.
    bof_ = !load_first_visible(1);
    if (bof_) set_eof();
    after_move();
}

void Cursor::go_bottom() {
    found_ = false;
    refresh_order();
    bof_ = !load_first_visible(-1);
    if (bof_) set_eof();
    after_move();
}

// Here p is a position in the walk and not in the stored order. With 5 entries, dir -1 and a
// descending order, the first try is p = 4, which maps to stored place 0. On false the last record
// tried is still loaded, so the caller must place the pointer.
bool Cursor::load_first_visible(int dir) {
    const bool ordered = order_ != nullptr;
    const qint64 n = ordered ? order_->size() : reccount();
    for (qint64 k = 0; k < n; ++k) {
        const qint64 p = dir > 0 ? k : n - 1 - k;
        load(ordered ? order_->recno_at(descending() ? n - 1 - p : p) : p + 1);
        if (visible()) {
            if (ordered) order_pos_ = p;
            return true;
        }
    }
    return false;
}

void Cursor::go(qint64 r) {
    // The count is asked again only beyond the last one known (it grows
    // when another process appends).
    if (r < 1 || (r > known_reccount() && r > reccount()))
        throw core::Error(core::err::record_out_of_range,
                          QStringLiteral("Запись %1 вне диапазона таблицы %2").arg(r).arg(alias_));
    load(r);
    bof_ = false;
    // Must follow load(), because the position is searched by the key of the current record.
    order_pos_ = order_position();
    after_move();
}

void Cursor::skip(qint64 n) {
    // SKIP 0 reads the current record again, which picks up changes made on disk, and repositions
    // the children.
    if (n == 0) {
        if (!eof_) load(recno_);
        after_move();
        return;
    }
    const int dir = n > 0 ? 1 : -1;
    qint64 left = n > 0 ? n : -n;
    if (order_ && order_->size() < known_reccount()) {
        refresh_order();
        // Inserted entries may shift the places behind them, so the remembered position is dropped
        // and searched again below.
        order_pos_ = -1;
    }
    // One walk over positions from 0: along the order, or the record numbers
    // less one. A natural walk asks the count again only past the last one
    // known, so a record another process appended meanwhile is still reached.
    const bool ordered = order_ != nullptr;
    qint64 size = ordered ? order_->size() : eof_ ? reccount() : known_reccount();
    auto record_at = [&](qint64 p) { return ordered ? order_->recno_at(descending() ? size - 1 - p : p) : p + 1; };
    qint64 p;
    if (!ordered)
        p = eof_ ? size : recno_ - 1;
    else if (eof_)
        p = size;
    else {
        // Another alias on the table may have moved records within the order.
        if (order_pos_ >= 0 && (order_pos_ >= size || record_at(order_pos_) != recno_)) order_pos_ = -1;
        p = order_pos_ >= 0 ? order_pos_ : order_position();
        // The record is not in the order, so a forward walk starts before the first entry and a
        // backward one after the last.
        if (p < 0) p = dir > 0 ? -1 : size;
    }
    qint64 last_good = eof_ ? -1 : p;
    while (left > 0) {
        p += dir;
        if (!ordered && p >= size) size = reccount();
        if (p < 0 || p >= size) break;
        load(record_at(p));
        if (visible()) {
            // Hidden records use up no step: skip(2) from record 1 with record 2 hidden passes 3
            // and lands on 4.
            --left;
            last_good = p;
        }
    }
    if (left == 0) {
        if (ordered) order_pos_ = p;
        eof_ = false;
        bof_ = false;
    } else if (dir > 0) {
        set_eof();
        bof_ = false;
    } else {
        // Before the first: BOF on the first visible record, and EOF as well
        // when there is none.
        bof_ = true;
        // last_good is still -1 when a backward walk from the end met nothing visible; searching
        // again from the top would be wasted, so the cursor goes back to the end.
        const bool found = last_good >= 0 && load_first_visible(1);
        if (!found && ordered && last_good >= 0) {
            // Nothing is visible: stay on the record the walk started from.
            load(record_at(last_good));
            order_pos_ = last_good;
        } else if (!found)
            set_eof();
    }
    after_move();
}

// ---- filters --------------------------------------------------------------

void Cursor::set_filter(const QString& condition) {
    if (condition.trimmed().isEmpty()) {
        filter_ = Expr();
        filter_text_.clear();
        return;
    }
    // Parsed before any member changes, so if parsing throws, the old filter stays in force. The
    // pointer does not move, and may stand on a record the new filter hides until the next move.
    Expr e = Expr::parse(condition);
    filter_ = e;
    filter_text_ = condition;
}

bool Cursor::locate(const QString& condition) {
    locate_ = Expr::parse(condition);
    locate_text_ = condition;
    go_top();
    return locate_from_here();
}

bool Cursor::continue_locate() {
    if (!locate_.valid()) return false;
    if (!eof_) {
        // Steps off the current match first, or the same record would be found again.
        skip(1);
        return locate_from_here();
    }
    found_ = false;
    return false;
}

// Tests the current record without asking visible(), so callers must arrive by go_top() or skip(),
// which stop on visible records.
bool Cursor::locate_from_here() {
    for (; !eof_; skip(1))
        if (locate_.test(session_, this)) return found_ = true;
    return found_ = false;
}

void Cursor::visit(const std::vector<qint64>& recnos, const std::function<void(Cursor&)>& body) {
    if (recnos.empty()) return;
    ScanGuard guard(*this);
    const qint64 batch = std::max<qint64>(16, (256 * 1024) / std::max(1, file().record_length()));
    bool direct = false;  // the body writes to the file, which ends the block each time
    for (size_t i = 0; i < recnos.size(); ++i) {
        const qint64 r = recnos[i];
        if (r < 1 || (r > known_reccount() && r > reccount()))
            throw core::Error(core::err::record_out_of_range,
                              QStringLiteral("Запись %1 вне диапазона таблицы %2").arg(r).arg(alias_));
        // Records that lie close together come through one block read.
        const bool in_block = r >= ra_first_ && r < ra_first_ + ra_n_;
        const bool close = i + 1 < recnos.size() && recnos[i + 1] > r && recnos[i + 1] - r < batch / 2;
        // Steers load() through ra_last_: r - 1 makes r look like the next record in sequence, so
        // a block is read, while -2 can match no valid number and gives a single read. With
        // 100-byte records the batch is 2621, so a gap to the next record below 1310 counts as
        // close.
        if (!in_block) ra_last_ = close && !direct ? r - 1 : -2;
        load(r);
        bof_ = false;
        order_pos_ = order_position();
        after_move();
        const bool had_block = ra_n_ > 0;
        body(*this);
        if (had_block && ra_n_ == 0) direct = true;
    }
}

void Cursor::scan(const QString& condition, const std::function<bool(Cursor&)>& body) {
    Expr cond;
    if (!condition.trimmed().isEmpty()) cond = Expr::parse(condition);
    ScanGuard guard(*this);
    go_top();
    while (!eof_) {
        const qint64 here = recno_;
        if (!cond.valid() || cond.test(session_, this)) {
            if (!body(*this)) return;
        }
        // The body may have moved the pointer; go on from where it was.
        if (!eof_ && recno_ != here) go(here);
        skip(1);
    }
}

void Cursor::each_record_in_blocks(qint64 total, const std::function<void(qint64)>& fn) {
    DbfFile& f = *table_->file;
    const int len = f.record_length();
    const qint64 batch = std::max<qint64>(1, (1 << 20) / len);
    QByteArray buf(batch * len, '\0');
    // Declared after buf so that it is destroyed first, while the bytes can still be copied, also
    // when fn throws.
    struct OwnRecord {  // the record must not point into buf once it is gone
        QByteArray& rec;
        ~OwnRecord() { rec = QByteArray(rec.constData(), rec.size()); }
    } own{rec_};
    for (qint64 first = 1; first <= total; first += batch) {
        // The last block is cut to what remains: with total 25000 and a batch of 10485, the third
        // block starts at 20971 and wants 4030 records.
        const qint64 want = std::min(batch, total - first + 1);
        const qint64 got = f.read_records(first, want, buf.data());
        for (qint64 k = 0; k < want; ++k) {
            const qint64 r = first + k;
            if (k < got && find_pending(r) == pending_.end()) {
                rec_ = QByteArray::fromRawData(buf.constData() + k * len, len);
                cur_pending_ = nullptr;
                recno_ = r;
                eof_ = false;
            } else {
                load(r);
            }
            fn(r);
        }
    }
}

qint64 Cursor::count(const QString& condition) {
    Expr cond;
    if (!condition.trimmed().isEmpty()) cond = Expr::parse(condition);
    const qint64 keep = eof_ ? -1 : recno_;
    qint64 n = 0;
    {
        ScanGuard guard(*this);
        // The block walk never calls after_move(), so children would stand still while a condition
        // might read them; with relations the ordinary walk is needed.
        if (!order_ && relations_.empty()) {
            // Block reads: the table is read once, in large pieces. (Not read_blocks: rows
            // past the file's end and rows with pending changes are loaded one at a time.)
            each_record_in_blocks(reccount(), [&](qint64) {
                // The block walk hands over every record, so visibility is tested here; go_top()
                // and skip() in the other branch already do that.
                if (visible() && (!cond.valid() || cond.test(session_, this))) ++n;
            });
            rec_ = blank_;
            rec_.detach();
        } else {
            go_top();
            while (!eof_) {
                if (!cond.valid() || cond.test(session_, this)) ++n;
                skip(1);
            }
        }
    }
    // go() also finds the order position again and brings the children back to the restored
    // record.
    if (keep > 0 && keep <= reccount())
        go(keep);
    else
        set_eof();
    return n;
}

// ---- relations ------------------------------------------------------------

void Cursor::set_relation(const QString& key, const QString& child_alias) {
    if (key.trimmed().isEmpty()) {
        clear_relations();
        return;
    }
    Relation r;
    r.text = key.trimmed();
    r.key = Expr::parse(r.text);
    // The child is kept by alias and looked up at each sync, so one that has since been closed is
    // passed over rather than left as a dangling pointer.
    r.child = session_->get(child_alias).alias();
    relations_.push_back(std::move(r));
    sync_relations();
}

void Cursor::clear_relations() { relations_.clear(); }

QString Cursor::relation_text(int n) const {
    if (n < 1 || n > int(relations_.size())) return {};
    return relations_[size_t(n - 1)].text;
}

QString Cursor::relation_target(int n) const {
    if (n < 1 || n > int(relations_.size())) return {};
    return relations_[size_t(n - 1)].child;
}

void Cursor::sync_relations() {
    // The counter belongs to this cursor and grows when a chain of children leads back to it: five
    // nested runs are let through and the sixth returns.
    if (syncing_ > 4) return;  // a cycle of relations ends here
    ++syncing_;
    try {
        for (const Relation& rel : relations_) {
            Cursor* child = session_->cursor(rel.child);
            if (!child) continue;
            if (eof_) {
                child->set_eof();
                // set_eof() does not pass the move on, so this call carries the end state to the
                // child's own children.
                child->after_move();
                continue;
            }
            core::Value v = rel.key.eval(session_, this);
            if (child->order_) {
                // A relation does not stop near a missing key: the child goes to its end.
                SessionSettings saved = session_->settings();
                session_->edit_settings().near = false;
                try {
                    child->seek(v);
                } catch (...) {
                    // NEAR is a session-wide setting, so it is put back on the failure path too,
                    // or later seeks would run with it off.
                    session_->edit_settings().near = saved.near;
                    throw;
                }
                session_->edit_settings().near = saved.near;
            } else {
                // Without an order the key is a record number with its fraction cut off: 7.9 goes
                // to record 7. A value that is not numeric becomes 0, which sends the child to its
                // end.
                const qint64 r = v.is_numeric() ? qint64(v.as_double()) : 0;
                if (r >= 1 && r <= child->reccount())
                    child->go(r);
                else {
                    child->set_eof();
                    child->after_move();
                }
            }
        }
    } catch (...) {
        // Without this step each failure would leave the counter one higher, and after five of
        // them the relations would silently stop following.
        --syncing_;
        throw;
    }
    --syncing_;
}

}  // namespace tables
