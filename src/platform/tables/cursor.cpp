#include "tables/cursor.h"

#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/vars.h"
#include "tables/collation.h"
#include "tables/row_scan.h"
#include "tables/session.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <unistd.h>

namespace tables {

namespace {

constexpr int err_record_out_of_range = 5;
constexpr int err_key_length = 112;
constexpr int err_buffered = 1545;   // uncommitted changes
constexpr int err_tag_not_found = 1683;

}  // namespace

Order* Table::order(const QString& tag) const {
    for (const auto& o : orders)
        if (o->tag.compare(tag, Qt::CaseInsensitive) == 0) return o.get();
    return nullptr;
}

Cursor::Cursor(Session* session, int area, QString alias, std::shared_ptr<Table> table)
    : session_(session), area_(area), alias_(std::move(alias)), table_(std::move(table)) {
    ++table_->users;
    blank_ = table_->file->blank_record();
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
quint64 Cursor::layout_stamp() const { return (quint64(reinterpret_cast<quintptr>(table_.get())) << 8) ^ table_->layout; }

int Cursor::field_or_throw(const QString& name) const {
    int i = field_index(name);
    if (i < 0)
        throw core::Error(core::err::field_not_found,
                          QStringLiteral("Поле %1 не найдено в %2").arg(name, alias_));
    return i;
}

core::Value Cursor::field_value(int i) const {
    if (i < 0 || i >= field_count())
        throw core::Error(core::err::field_not_found, QStringLiteral("Нет поля номер %1 в %2").arg(i + 1).arg(alias_));
    if (cur_pending_ && DbfFile::is_memo_type(file().field(i).type)) {
        auto it = cur_pending_->memos.find(i);
        if (it != cur_pending_->memos.end()) return it->second;
    }
    return file().decode(rec_.constData(), i);
}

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

qint64 Cursor::recno() const {
    if (eof_) return reccount() + 1;
    return recno_;
}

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

struct Cursor::ScanGuard {
    Cursor& c;
    bool was;
    explicit ScanGuard(Cursor& cur) : c(cur), was(cur.ra_on_) {
        c.ra_on_ = true;
        c.ra_n_ = 0;
        c.file().set_memo_read_ahead(true);
    }
    ~ScanGuard() {
        c.rec_ = QByteArray(c.rec_.constData(), c.rec_.size());  // out of the block
        c.ra_on_ = was;
        c.ra_n_ = 0;
        if (!was) {
            c.ra_buf_ = QByteArray();
            c.file().set_memo_read_ahead(false);
        }
    }
};

void Cursor::load(qint64 r) {
    auto it = pending_.find(r);
    if (it != pending_.end()) {
        rec_ = it->second.rec;
        cur_pending_ = &it->second;
    } else if (ra_on_ && ((r >= ra_first_ && r < ra_first_ + ra_n_) || r == ra_last_ + 1)) {
        // In order of record numbers: through the read-ahead block.
        cur_pending_ = nullptr;
        const int len = file().record_length();
        if (r < ra_first_ || r >= ra_first_ + ra_n_) {
            rec_ = blank_;  // not into the block being refilled
            const qint64 batch = std::max<qint64>(16, (256 * 1024) / len);
            if (ra_buf_.size() < batch * len) ra_buf_.resize(batch * len);
            ra_first_ = r;
            ra_n_ = table_->file->read_records(r, batch, ra_buf_.data());
        }
        // The record stays in the read-ahead block; anything that keeps it
        // longer than this step copies it.
        if (r >= ra_first_ && r < ra_first_ + ra_n_) rec_ = QByteArray::fromRawData(ra_buf_.constData() + (r - ra_first_) * len, len);
        else rec_ = blank_;
    } else {
        cur_pending_ = nullptr;
        if (rec_.isDetached() == false || rec_.size() != file().record_length()) rec_ = QByteArray(file().record_length(), '\0');
        if (!table_->file->read_record(r, rec_.data())) rec_ = blank_;
    }
    recno_ = r;
    ra_last_ = r;
    eof_ = false;
}

void Cursor::set_eof() {
    eof_ = true;
    recno_ = reccount() + 1;
    rec_ = blank_;
    cur_pending_ = nullptr;
    order_pos_ = order_ ? order_->size() : -1;
}

bool Cursor::visible() {
    if (settings().deleted && rec_.constData()[0] == '*') return false;
    if (filter_.valid()) return filter_.test(session_, this);
    return true;
}

void Cursor::after_move() {
    if (!relations_.empty()) sync_relations();
}

bool Cursor::descending() const { return order_ && (order_->descending != order_flip_); }

// Position in the traversal order (0 = first) of the current record.
qint64 Cursor::order_position() {
    if (!order_ || eof_) return -1;
    const QByteArray k = key_bytes();
    qint64 p = order_->find(k, recno_, key_fn(*order_));
    if (p < 0) return -1;
    return descending() ? order_->size() - 1 - p : p;
}

// Records another process appended since the order was built join it.
void Cursor::refresh_order() {
    if (!order_) return;
    const qint64 total = reccount();
    if (order_->size() >= total) return;
    const qint64 keep = recno_;
    const bool keep_eof = eof_;
    for (qint64 r = order_->size() + 1; r <= total; ++r) order_->insert(key_of(*order_, r), r, key_fn(*order_));
    if (!keep_eof && keep >= 1 && keep <= total) load(keep);
}

void Cursor::go_top() {
    found_ = false;
    refresh_order();
    if (order_) {
        const qint64 n = order_->size();
        for (qint64 p = 0; p < n; ++p) {
            qint64 r = order_->recno_at(descending() ? n - 1 - p : p);
            load(r);
            if (visible()) { order_pos_ = p; bof_ = false; after_move(); return; }
        }
        set_eof(); bof_ = true; after_move();
        return;
    }
    qint64 r;
    if (step_natural(0, 1, &r)) { bof_ = false; after_move(); return; }
    set_eof(); bof_ = true; after_move();
}

void Cursor::go_bottom() {
    found_ = false;
    refresh_order();
    if (order_) {
        const qint64 n = order_->size();
        for (qint64 p = n - 1; p >= 0; --p) {
            qint64 r = order_->recno_at(descending() ? n - 1 - p : p);
            load(r);
            if (visible()) { order_pos_ = p; bof_ = false; after_move(); return; }
        }
        set_eof(); bof_ = true; after_move();
        return;
    }
    qint64 r;
    if (step_natural(reccount() + 1, -1, &r)) { bof_ = false; after_move(); return; }
    set_eof(); bof_ = true; after_move();
}

bool Cursor::step_natural(qint64 from, int dir, qint64* out) {
    const qint64 total = reccount();
    for (qint64 r = from + dir; r >= 1 && r <= total; r += dir) {
        load(r);
        if (visible()) { *out = r; return true; }
    }
    return false;
}

void Cursor::go(qint64 r) {
    if (r < 1 || r > reccount())
        throw core::Error(err_record_out_of_range,
                          QStringLiteral("Запись %1 вне диапазона таблицы %2").arg(r).arg(alias_));
    load(r);
    bof_ = false;
    order_pos_ = order_position();
    after_move();
}

void Cursor::skip(qint64 n) {
    if (n == 0) {
        if (!eof_) load(recno_);
        after_move();
        return;
    }
    const int dir = n > 0 ? 1 : -1;
    qint64 left = n > 0 ? n : -n;
    if (order_ && order_->size() < known_reccount()) {
        refresh_order();
        order_pos_ = -1;
    }
    if (order_) {
        const qint64 size = order_->size();
        qint64 p;
        // Another alias on the table may have moved records within the order.
        if (!eof_ && order_pos_ >= 0 &&
            (order_pos_ >= size || order_->recno_at(descending() ? size - 1 - order_pos_ : order_pos_) != recno_))
            order_pos_ = -1;
        if (eof_) p = size;
        else {
            p = order_pos_ >= 0 ? order_pos_ : order_position();
            if (p < 0) p = dir > 0 ? -1 : size;
        }
        qint64 last_good = eof_ ? -1 : p;
        while (left > 0) {
            p += dir;
            if (p < 0 || p >= size) break;
            load(order_->recno_at(descending() ? size - 1 - p : p));
            if (visible()) { --left; last_good = p; }
        }
        if (left == 0) { order_pos_ = p; eof_ = false; bof_ = false; after_move(); return; }
        if (dir > 0) { set_eof(); bof_ = false; after_move(); return; }
        // Before the first: BOF on the first visible record.
        if (last_good >= 0) {
            load(order_->recno_at(descending() ? size - 1 - last_good : last_good));
            order_pos_ = last_good;
            if (left > 0) {
                // The record we stopped at may be farther in: find the first visible.
                for (qint64 q = 0; q < size; ++q) {
                    load(order_->recno_at(descending() ? size - 1 - q : q));
                    if (visible()) { order_pos_ = q; break; }
                }
            }
        }
        bof_ = true;
        if (last_good < 0) set_eof();
        after_move();
        return;
    }
    qint64 r = eof_ ? reccount() + 1 : recno_;
    qint64 last_good = eof_ ? 0 : recno_;
    // The count is asked again only at the end as last known: a record
    // another process appended meanwhile is still reached.
    qint64 total = known_reccount();
    while (left > 0) {
        r += dir;
        if (r > total) total = reccount();
        if (r < 1 || r > total) break;
        load(r);
        if (visible()) { --left; last_good = r; }
    }
    if (left == 0) { eof_ = false; bof_ = false; after_move(); return; }
    if (dir > 0) { set_eof(); bof_ = false; after_move(); return; }
    qint64 first;
    if (step_natural(0, 1, &first)) bof_ = true;
    else { set_eof(); bof_ = true; }
    (void)last_good;
    after_move();
}

// ---- writing --------------------------------------------------------------

Cursor::Pending& Cursor::pending_for(qint64 r) {
    auto it = pending_.find(r);
    if (it != pending_.end()) return it->second;
    Pending& p = pending_[r];
    p.rec = QByteArray(rec_.constData(), rec_.size());
    p.original = p.rec;
    return p;
}

void Cursor::write_current() {
    ra_n_ = 0;
    ++table_->writes;
    if (buffering_ == 5) {
        Pending& p = pending_for(recno_);
        p.rec = rec_;
        cur_pending_ = &p;
        return;
    }
    table_->file->write_record(recno_, rec_.constData());
}

std::vector<QByteArray> Cursor::keys_before() {
    std::vector<QByteArray> keys;
    for (const auto& o : table_->orders)
        if (o->size() > 0 || o->key.valid() || o->field >= 0) keys.push_back(key_of(*o, recno_));
    return keys;
}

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
    if (DbfFile::is_memo_type(f.type) && buffering_ == 5) {
        Pending& p = pending_for(recno_);
        p.memos[i] = v.is_null() && !f.nullable ? (f.type == 'M' ? core::Value::memo({}) : core::Value::binary({}, f.type)) : v;
        if (f.nullable) file().set_null(p.rec.data(), i, v.is_null());
        rec_ = p.rec;
        cur_pending_ = &p;
    } else {
        if (buffering_ == 5) pending_for(recno_);  // keeps the record as it was for the commit check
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
    QByteArray rec = blank_;
    std::map<int, core::Value> memos;
    const int n = std::min<int>(int(values.size()), f.field_count());
    if (buffering_ == 5) {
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
        Pending& p = pending_[r];
        p.rec = rec;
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
    for (const auto& o : table_->orders) o->insert(key_of(*o, recno_), recno_, key_fn(*o));
    order_pos_ = order_position();
    after_move();
}

void Cursor::append(const QHash<QString, core::Value>& by_name) {
    std::vector<core::Value> values{size_t(field_count())};
    for (int i = 0; i < field_count(); ++i) values[size_t(i)] = core::Value::null('U');
    std::vector<bool> given(size_t(field_count()), false);
    for (auto it = by_name.begin(); it != by_name.end(); ++it) {
        int i = field_or_throw(it.key());
        values[size_t(i)] = it.value();
        given[size_t(i)] = true;
    }
    // Fields not named keep their blank (not null).
    append_blank();
    for (int i = 0; i < field_count(); ++i)
        if (given[size_t(i)]) replace(i, values[size_t(i)]);
}

Cursor::Appender::Appender(Cursor& c) : c_(c) {
    blank_ = c.table_->file->blank_record();
    limit_ = std::max<qint64>(1, (4 << 20) / c.file().record_length());
}

Cursor::Appender::~Appender() {
    try {
        flush();
    } catch (...) {
    }
}

void Cursor::Appender::add(const std::vector<core::Value>& values) {
    DbfFile& f = c_.file();
    if (c_.buffering_ == 5 || !c_.table_->orders.empty()) {
        c_.append(values);
        return;
    }
    if (n_ == 0) f.begin_memo_batch();
    const qsizetype len = blank_.size();
    if (batch_.size() < (n_ + 1) * len) batch_.resize(limit_ * len);
    char* rec = batch_.data() + n_ * len;
    std::memcpy(rec, blank_.constData(), size_t(len));
    const int n = std::min<int>(int(values.size()), f.field_count());
    for (int i = 0; i < n; ++i) f.encode(rec, i, values[size_t(i)]);
    if (++n_ >= limit_) flush();
}

void Cursor::Appender::flush() {
    if (n_ == 0) return;
    c_.ra_n_ = 0;
    ++c_.table_->writes;
    DbfFile& f = c_.file();
    f.end_memo_batch();  // the memo blocks before the records that point to them
    const qint64 last = f.append_records(batch_.constData(), n_);
    n_ = 0;
    c_.load(last);
    c_.bof_ = false;
}

void Cursor::delete_record() {
    check_not_eof("DELETE");
    if (buffering_ == 5) pending_for(recno_);
    rec_[0] = '*';
    write_current();
}

void Cursor::recall() {
    check_not_eof("RECALL");
    if (buffering_ == 5) pending_for(recno_);
    rec_[0] = ' ';
    write_current();
}

std::vector<core::Value> Cursor::scatter(bool memo) const {
    std::vector<core::Value> out;
    out.reserve(size_t(field_count()));
    for (int i = 0; i < field_count(); ++i) {
        if (!memo && DbfFile::is_memo_type(file().field(i).type)) out.push_back(core::Value());
        else out.push_back(field_value(i));
    }
    return out;
}

void Cursor::gather(const std::vector<core::Value>& values, bool memo) {
    check_not_eof("GATHER");
    const int n = std::min<int>(int(values.size()), field_count());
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
        if (core::vars().exists(field_name(i))) replace(i, core::vars().get(field_name(i)));
    }
}

void Cursor::zap() {
    ra_n_ = 0;
    if (!pending_.empty()) table_revert();
    ++table_->writes;
    table_->file->zap();
    for (auto& o : table_->orders) o->clear();
    go_top();
}

void Cursor::pack() {
    ra_n_ = 0;
    if (!pending_.empty())
        throw core::Error(err_buffered, QStringLiteral("В таблице %1 есть несохранённые изменения").arg(alias_));
    ++table_->writes;
    table_->file->pack();
    for (auto& o : table_->orders) build_order(*o);
    go_top();
}

// ---- buffering ------------------------------------------------------------

void Cursor::set_buffering(int mode) {
    const int m = mode >= 4 ? 5 : 1;
    if (m == 1 && !pending_.empty())
        throw core::Error(err_buffered, QStringLiteral("В таблице %1 есть несохранённые изменения").arg(alias_));
    buffering_ = m;
}

bool Cursor::table_update(bool force) {
    ra_n_ = 0;
    if (pending_.empty()) return true;
    DbfFile& f = *table_->file;
    // Another writer's change since we first read the record is a conflict.
    if (!force) {
        QByteArray disk(f.record_length(), '\0');
        for (const auto& [r, p] : pending_) {
            if (p.appended) continue;
            if (!f.read_record(r, disk.data()) || disk != p.original) return false;
        }
    }
    const qint64 cur = recno_;
    const bool was_eof = eof_;
    qint64 new_cur = cur;
    bool renumbered = false;
    std::map<qint64, Pending> work;
    work.swap(pending_);
    appended_ = 0;
    cur_pending_ = nullptr;
    try {
        for (auto& [r, p] : work) {
            QByteArray rec = p.rec;
            for (auto& [i, v] : p.memos) f.encode(rec.data(), i, v, !p.appended);
            if (p.appended) {
                const qint64 got = f.append_record(rec.constData());
                if (got != r) renumbered = true;
                if (r == cur) new_cur = got;
            } else {
                f.write_record(r, rec.constData());
            }
        }
    } catch (...) {
        // What was not written stays pending.
        for (auto& [r, p] : work)
            if (!pending_.count(r)) pending_.emplace(r, std::move(p));
        for (const auto& [r, p] : pending_) appended_ += p.appended ? 1 : 0;
        throw;
    }
    ++table_->writes;
    if (renumbered) for (auto& o : table_->orders) build_order(*o);
    if (was_eof) set_eof();
    else load(new_cur);
    order_pos_ = order_position();
    return true;
}

void Cursor::table_revert() {
    ra_n_ = 0;
    if (pending_.empty()) return;
    ++table_->writes;
    pending_.clear();
    appended_ = 0;
    cur_pending_ = nullptr;
    for (auto& o : table_->orders) build_order(*o);
    if (eof_ || recno_ > reccount()) set_eof();
    else load(recno_);
    order_pos_ = order_position();
}

// ---- structure ------------------------------------------------------------

void Cursor::copy_structure(const QString& path, const QStringList& names, int codepage_mark) const {
    FieldList all = fields();
    FieldList out;
    if (names.isEmpty()) out = all;
    else
        for (const QString& n : names) out.push_back(all[size_t(field_or_throw(n))]);
    DbfFile::create(QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".dbf") : path, out, codepage_mark);
}

void Cursor::alter(const std::vector<ColumnChange>& changes) {
    if (!pending_.empty())
        throw core::Error(err_buffered, QStringLiteral("В таблице %1 есть несохранённые изменения").arg(alias_));
    DbfFile& old = *table_->file;
    if (!old.writable()) old.write_record(0, nullptr);  // throws the reason
    FieldList specs = old.field_list();
    std::vector<int> source;  // old field index per new field, -1 new
    for (int i = 0; i < int(specs.size()); ++i) source.push_back(i);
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
            if (s.name.isEmpty()) s.name = specs[size_t(i)].name;
            specs[size_t(i)] = s;
            break;
        }
        }
    }
    const QString path = table_->path;
    const QString tmp = QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName() +
                        QStringLiteral(".alt") + QString::number(qint64(getpid()));
    const QString tmp_dbf = tmp + QStringLiteral(".dbf");
    std::shared_ptr<DbfFile> nf = DbfFile::create(tmp_dbf, specs, old.codepage_mark() ? old.codepage_mark() : 0xC9);
    try {
        const qint64 count = old.record_count();
        QByteArray rec(old.record_length(), '\0');
        const QByteArray blank = nf->blank_record();
        QByteArray batch;
        qint64 in_batch = 0;
        nf->begin_memo_batch();
        for (qint64 r = 1; r <= count; ++r) {
            if (!old.read_record(r, rec.data())) break;
            QByteArray out = blank;
            out[0] = rec[0];
            for (int j = 0; j < int(specs.size()); ++j) {
                if (source[size_t(j)] < 0) continue;
                core::Value v = old.decode(rec.constData(), source[size_t(j)]);
                try {
                    nf->encode(out.data(), j, v);
                } catch (const core::Error&) {
                    nf->encode(out.data(), j, core::Value());  // does not fit the new type: blank
                }
            }
            batch.append(out);
            if (++in_batch >= 4096) {
                nf->end_memo_batch();
                nf->append_records(batch.constData(), in_batch);
                batch.clear();
                in_batch = 0;
                nf->begin_memo_batch();
            }
        }
        nf->end_memo_batch();
        if (in_batch) nf->append_records(batch.constData(), in_batch);
    } catch (...) {
        nf.reset();
        QFile::remove(tmp_dbf);
        QFile::remove(tmp + QStringLiteral(".fpt"));
        throw;
    }
    const bool new_memo = nf->has_memo();
    const QString old_memo = old.memo_path();
    const bool old_had_memo = old.has_memo();
    nf.reset();
    table_->file.reset();
    QFile::remove(path);
    QFile::rename(tmp_dbf, path);
    QString memo = QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName() +
                   (QFileInfo(path).suffix() == QFileInfo(path).suffix().toUpper() ? QStringLiteral(".FPT") : QStringLiteral(".fpt"));
    if (old_had_memo) QFile::remove(old_memo);
    if (new_memo) {
        QFile::remove(memo);
        QFile::rename(tmp + QStringLiteral(".fpt"), memo);
    }
    table_->file = DbfFile::open(path);
    ++table_->layout;
    // Orders go with the old layout; tags named after fields come back on demand.
    table_->orders.clear();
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
    if (!eof_ && r >= 1 && r <= reccount()) load(r);
    else set_eof();
}

// ---- filters --------------------------------------------------------------

void Cursor::set_filter(const QString& condition) {
    if (condition.trimmed().isEmpty()) {
        filter_ = Expr();
        filter_text_.clear();
        return;
    }
    Expr e = Expr::parse(condition);
    filter_ = e;
    filter_text_ = condition;
}

bool Cursor::locate(const QString& condition) {
    locate_ = Expr::parse(condition);
    locate_text_ = condition;
    go_top();
    while (!eof_) {
        if (locate_.test(session_, this)) { found_ = true; return true; }
        skip(1);
    }
    found_ = false;
    return false;
}

bool Cursor::continue_locate() {
    if (!locate_.valid()) return false;
    if (eof_) { found_ = false; return false; }
    skip(1);
    while (!eof_) {
        if (locate_.test(session_, this)) { found_ = true; return true; }
        skip(1);
    }
    found_ = false;
    return false;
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

qint64 Cursor::count(const QString& condition) {
    Expr cond;
    if (!condition.trimmed().isEmpty()) cond = Expr::parse(condition);
    const qint64 keep = eof_ ? -1 : recno_;
    qint64 n = 0;
    {
    ScanGuard guard(*this);
    if (!order_ && relations_.empty()) {
        // Block reads: the table is read once, in large pieces.
        DbfFile& f = *table_->file;
        const qint64 total = reccount();
        const int len = f.record_length();
        const qint64 batch = std::max<qint64>(1, (1 << 20) / len);
        QByteArray buf(batch * len, '\0');
        struct OwnRecord {  // the record must not point into buf once it is gone
            QByteArray& rec;
            ~OwnRecord() { rec = QByteArray(rec.constData(), rec.size()); }
        } own{rec_};
        for (qint64 first = 1; first <= total; first += batch) {
            const qint64 want = std::min(batch, total - first + 1);
            const qint64 got = pending_.empty() ? f.read_records(first, want, buf.data()) : 0;
            for (qint64 k = 0; k < want; ++k) {
                const qint64 r = first + k;
                if (k < got && !pending_.count(r)) {
                    rec_ = QByteArray::fromRawData(buf.constData() + k * len, len);
                    cur_pending_ = nullptr;
                    recno_ = r;
                    eof_ = false;
                } else {
                    load(r);
                }
                if (visible() && (!cond.valid() || cond.test(session_, this))) ++n;
            }
        }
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
    if (keep > 0 && keep <= reccount()) go(keep);
    else set_eof();
    return n;
}

// ---- orders ---------------------------------------------------------------

QByteArray Cursor::key_bytes() {
    Order* o = order_;
    if (!o) return {};
    return key_of(*o, recno_);
}

bool Cursor::direct_key(const Order& o) const {
    if (o.field < 0) return false;
    const Field& f = file().field(o.field);
    return f.type == 'C' && !f.binary;
}

// The key of a text field straight from the record's bytes.
void Cursor::append_direct_key(QByteArray& out, const Order& o, const char* rec) const {
    const Field& f = file().field(o.field);
    if (file().is_null(rec, o.field)) return;
    const char* p = rec + f.offset;
    int n = o.field_len >= 0 ? std::min(o.field_len, f.width) : f.width;
    while (n > 0 && p[n - 1] == ' ') --n;
    const qsizetype at = out.size();
    out.resize(at + n);
    const unsigned char* w = collation_byte_weights(settings().collation);
    char* q = out.data() + at;
    for (int i = 0; i < n; ++i) q[i] = char(w[uchar(p[i])]);
}

int Cursor::direct_key_length(const Order& o) const {
    const Field& f = file().field(o.field);
    return o.field_len >= 0 ? (o.padded ? o.field_len : std::min(o.field_len, f.width)) : f.width;
}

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
    QByteArray out;
    if (direct_key(o)) {
        append_direct_key(out, o, rec_.constData());
        if (moved) {
            rec_ = saved_rec;
            cur_pending_ = saved_pending;
            recno_ = saved_recno;
            eof_ = saved_eof;
        }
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
    if (moved) {
        rec_ = saved_rec;
        cur_pending_ = saved_pending;
        recno_ = saved_recno;
        eof_ = saved_eof;
    }
    return out;
}

Order::KeyOf Cursor::key_fn(Order& o) {
    return [this, &o](qint64 r) { return key_of(o, r); };
}

void Cursor::build_order(Order& o) {
    // Keys of fields and simple expressions are made on the worker threads.
    if (CursorRows::build_order(*this, o)) return;
    const qint64 total = reccount();
    const qint64 keep = recno_;
    const bool keep_eof = eof_;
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
    if (direct && direct_key_length(o) > max_key_length)
        throw core::Error(err_key_length,
                          QStringLiteral("Длина ключа %1 больше %2 символов").arg(direct_key_length(o)).arg(max_key_length));
    if (direct && pending_.empty()) {
        for (qint64 first = 1; first <= total; first += batch) {
            const qint64 got = f.read_records(first, std::min(batch, total - first + 1), buf.data());
            for (qint64 k = 0; k < got; ++k) {
                append_direct_key(arena, o, buf.constData() + k * len);
                ends.push_back(quint64(arena.size()));
            }
            // A record that cannot be read (the file got shorter) keys as blank.
            for (qint64 k = got; k < std::min(batch, total - first + 1); ++k) ends.push_back(quint64(arena.size()));
        }
        o.build_from_arena(arena, ends);
        if (!keep_eof && keep >= 1 && keep <= total) load(keep);
        else set_eof();
        return;
    }
    for (qint64 first = 1; first <= total; first += batch) {
        const qint64 want = std::min(batch, total - first + 1);
        const qint64 got = f.read_records(first, want, buf.data());
        for (qint64 k = 0; k < want; ++k) {
            const qint64 r = first + k;
            if (k < got && !pending_.count(r)) {
                rec_ = QByteArray::fromRawData(buf.constData() + k * len, len);
                cur_pending_ = nullptr;
                recno_ = r;
                eof_ = false;
            } else {
                load(r);
            }
            if (direct) {
                append_direct_key(arena, o, rec_.constData());
                ends.push_back(quint64(arena.size()));
                continue;
            }
            core::Value v = o.field >= 0 ? field_value(o.field) : o.key.eval(session_, this);
            if (v.is_text()) {
                QStringView s(v.as_string());
                if (s.size() > max_key_length) {
                    rec_ = blank_;
                    rec_.detach();
                    if (!keep_eof && keep >= 1 && keep <= total) load(keep); else set_eof();
                    throw core::Error(err_key_length,
                                      QStringLiteral("Длина ключа %1 больше %2 символов").arg(s.size()).arg(max_key_length));
                }
                qsizetype n = s.size();
                while (n > 0 && s[n - 1] == u' ') --n;
                append_collation_key(arena, s.left(n), coll);
            } else {
                append_sort_key(arena, v, coll);
            }
            ends.push_back(quint64(arena.size()));
        }
    }
    rec_ = blank_;
    rec_.detach();
    o.build_from_arena(arena, ends);
    if (!keep_eof && keep >= 1 && keep <= total) load(keep);
    else set_eof();
}

void Cursor::index_on(const QString& key, const QString& tag_in, bool desc) {
    if (!pending_.empty())
        throw core::Error(err_buffered, QStringLiteral("Таблица %1 буферизирована: есть несохранённые изменения").arg(alias_));
    const QString tag = tag_in.trimmed().toUpper();
    auto o = std::make_unique<Order>();
    o->tag = tag;
    o->key_text = key.trimmed();
    o->descending = desc;
    const int fi = field_index(o->key_text);
    if (fi >= 0) o->field = fi;
    else {
        o->key = Expr::parse(o->key_text);
        if (!o->key.deterministic())
            throw core::Error(core::err::function_args,
                              QStringLiteral("Ключ %1 вызывает функцию, недопустимую в индексе").arg(key));
        // LEFT(field, n) and PADR(field, n) on a text field key straight from the bytes.
        const Node& n = o->key.root();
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
    build_order(*o);
    auto& list = table_->orders;
    for (auto& existing : list)
        if (existing->tag == tag) {
            for (Cursor* c : session_->cursors())
                if (c->order_ == existing.get()) c->order_ = nullptr;
            existing = std::move(o);
            set_order(tag);
            return;
        }
    list.push_back(std::move(o));
    set_order(tag);
}

Order* Cursor::ensure_order(const QString& tag) {
    if (Order* o = table_->order(tag)) return o;
    const int fi = field_index(tag);
    if (fi < 0)
        throw core::Error(err_tag_not_found, QStringLiteral("Тег %1 не найден в %2").arg(tag, alias_));
    index_on(file().field(fi).name, tag);
    return table_->order(tag);
}

bool Cursor::has_tag(const QString& tag) const { return table_->order(tag) != nullptr; }

void Cursor::delete_tag(const QString& tag) {
    auto& list = table_->orders;
    for (auto it = list.begin(); it != list.end(); ++it)
        if ((*it)->tag.compare(tag, Qt::CaseInsensitive) == 0) {
            for (Cursor* c : session_->cursors())
                if (c->order_ == it->get()) { c->order_ = nullptr; c->order_pos_ = -1; }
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

QByteArray Cursor::seek_key(const core::Value& key) const {
    QByteArray out;
    if (key.is_text()) {
        QStringView s(key.as_string());
        qsizetype n = s.size();
        // With EXACT off a seek text finds the keys it begins; blanks at its
        // end count then.
        if (settings().exact) while (n > 0 && s[n - 1] == u' ') --n;
        append_collation_key(out, s.left(n), settings().collation);
    } else {
        append_sort_key(out, key, settings().collation);
    }
    return out;
}

bool Cursor::seek(const core::Value& key) { return seek_impl(key, true); }
bool Cursor::seek_unfiltered(const core::Value& key) { return seek_impl(key, false); }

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
    auto ok = [&](qint64 r) {
        load(r);
        if (honour) return visible();
        return !(settings().deleted && rec_.constData()[0] == '*');  // the filter alone is passed over
    };
    qint64 hit = -1;   // traversal position found
    qint64 near = -1;  // where NEAR leaves the pointer
    if (!descending()) {
        for (qint64 p = o.seek_bound(k, fn); p < size; ++p) {
            const qint64 r = o.recno_at(p);
            const QByteArray have = key_of(o, r);
            if (!matches(have)) {
                // Past the matches: NEAR stops at the next visible record.
                for (qint64 q = p; q < size; ++q)
                    if (ok(o.recno_at(q))) { near = q; break; }
                break;
            }
            if (ok(r)) { hit = p; break; }
        }
    } else {
        // Descending: the first match in traversal order is the last in key order.
        qint64 p = o.seek_bound(k, fn);
        qint64 end = p;
        while (end < size && matches(key_of(o, o.recno_at(end)))) ++end;
        for (qint64 q = end - 1; q >= p; --q)
            if (ok(o.recno_at(q))) { hit = size - 1 - q; break; }
        if (hit < 0)
            for (qint64 q = p - 1; q >= 0; --q)
                if (ok(o.recno_at(q))) { near = size - 1 - q; break; }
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

// ---- relations ------------------------------------------------------------

void Cursor::set_relation(const QString& key, const QString& child_alias) {
    if (key.trimmed().isEmpty()) {
        clear_relations();
        return;
    }
    Relation r;
    r.text = key.trimmed();
    r.key = Expr::parse(r.text);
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
    if (syncing_ > 4) return;  // a cycle of relations ends here
    ++syncing_;
    try {
        for (const Relation& rel : relations_) {
            Cursor* child = session_->cursor(rel.child);
            if (!child) continue;
            if (eof_) {
                child->set_eof();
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
                    session_->edit_settings().near = saved.near;
                    throw;
                }
                session_->edit_settings().near = saved.near;
            } else {
                const qint64 r = v.is_numeric() ? qint64(v.as_double()) : 0;
                if (r >= 1 && r <= child->reccount()) child->go(r);
                else { child->set_eof(); child->after_move(); }
            }
        }
    } catch (...) {
        --syncing_;
        throw;
    }
    --syncing_;
}

}  // namespace tables
