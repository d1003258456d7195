#include "tables/row_set.h"

#include "core/cancel.h"
#include "core/error.h"
#include "tables/cursor.h"
#include "tables/session.h"

#include <QElapsedTimer>
#include <algorithm>

namespace tables {

// What the set needs of the cursor's inside: its pending changes, its
// order, and a way to test records on the owning thread with the pointer
// put back afterwards.
struct CursorRows {
    // The cursor's pointer state, restored when a block of tests ends.
    struct Keep {
        Cursor& c;
        QByteArray rec;
        const Cursor::Pending* pending;
        qint64 recno, order_pos;
        bool eof, bof, found;
        explicit Keep(Cursor& cur)
            : c(cur), rec(cur.rec_.constData(), cur.rec_.size()), pending(cur.cur_pending_), recno(cur.recno_),
              order_pos(cur.order_pos_), eof(cur.eof_), bof(cur.bof_), found(cur.found_) {}
        ~Keep() {
            c.rec_ = rec;
            c.cur_pending_ = pending;
            c.recno_ = recno;
            c.order_pos_ = order_pos;
            c.eof_ = eof;
            c.bof_ = bof;
            c.found_ = found;
            c.ra_last_ = -1;
            // Children follow the parent's record again.
            if (!c.relations_.empty()) {
                try {
                    c.sync_relations();
                } catch (...) {
                }
            }
        }
    };

    // Reads records in order of record numbers through the cursor's read-ahead.
    struct Reading {
        Cursor& c;
        bool was;
        explicit Reading(Cursor& cur) : c(cur), was(cur.ra_on_) {
            c.ra_on_ = true;
            c.ra_n_ = 0;
        }
        ~Reading() {
            c.rec_ = QByteArray(c.rec_.constData(), c.rec_.size());  // out of the block
            c.ra_on_ = was;
            c.ra_n_ = 0;
            if (!was) c.ra_buf_ = QByteArray();
        }
    };

    static const Expr& filter(const Cursor& c) { return c.filter_; }
    static Session* session(const Cursor& c) { return c.session_; }
    static const SessionSettings& settings(const Cursor& c) { return c.settings(); }
    static bool has_relations(const Cursor& c) { return !c.relations_.empty(); }

    // Record r in the cursor with its children positioned, then the test.
    static bool visible_at(Cursor& c, qint64 r, bool hide_deleted, const Expr& f) {
        c.load(r);
        c.bof_ = false;
        if (hide_deleted && c.rec_.constData()[0] == '*') return false;
        if (!f.valid()) return true;
        if (!c.relations_.empty()) c.sync_relations();
        return f.test(c.session_, &c);
    }

    // The traversal order's record numbers (the order brought up to date).
    static std::vector<quint32> order_recnos(Cursor& c) {
        std::vector<quint32> out;
        if (!c.order_) return out;
        {
            Keep keep(c);
            c.refresh_order();
        }
        const Order& o = *c.order_;
        const qint64 n = o.size();
        out.resize(size_t(n));
        const bool desc = c.descending();
        for (qint64 p = 0; p < n; ++p) out[size_t(p)] = quint32(o.recno_at(desc ? n - 1 - p : p));
        return out;
    }
    static bool ordered(const Cursor& c) { return c.order_ != nullptr; }

    // The record image as the session sees it: the pending change, else disk.
    static bool read(Cursor& c, qint64 r, QByteArray& out, const std::map<int, core::Value>** memos) {
        auto it = c.pending_.find(r);
        *memos = nullptr;
        if (it != c.pending_.end()) {
            out = it->second.rec;
            *memos = &it->second.memos;
            return true;
        }
        DbfFile& f = c.file();
        if (out.size() != f.record_length() || !out.isDetached()) out = QByteArray(f.record_length(), '\0');
        return f.read_record(r, out.data());
    }
    static quint64 writes(const Cursor& c) { return c.table_->writes; }
};

struct RowSet::State {
    Cursor& c;
    std::shared_ptr<Table> table;
    Expr filter;
    bool hide_deleted = true;
    bool ordered = false;
    bool identity = false;              // every record, in record order: no list kept
    std::vector<quint32> traversal;     // ordered builds: the order's records, dropped when done
    std::vector<quint32> rows;          // record numbers by row
    mutable std::vector<quint32> row_index;  // ordered sets: row + 1 by record number, made on demand
    qint64 total = 0;                   // records to examine
    qint64 next = 0;                    // traversal positions examined
    bool done = false;
    bool stopped = false;
    QString error;
    quint64 grown = 0, refreshed = 0;
    quint64 writes_at_start = 0;
    std::function<void(qint64, bool)> progress;

    // Reading rows.
    qint64 cached_recno = -1;
    quint64 cached_content = ~quint64(0);
    QByteArray cached;
    const std::map<int, core::Value>* cached_memos = nullptr;

    explicit State(Cursor& cur) : c(cur), table(cur.table()) {}

    qint64 known() const { return identity ? total : qint64(rows.size()); }
    quint64 content() const { return refreshed + (CursorRows::writes(c) - writes_at_start); }

    qint64 recno_of_position(qint64 p) const { return ordered ? qint64(traversal[size_t(p)]) : p + 1; }

    // Examines traversal positions until the deadline (budget_ms < 0: to the end).
    void examine(int budget_ms, qint64 until_rows = -1) {
        if (done || stopped) return;
        QElapsedTimer t;
        t.start();
        const qint64 before = known();
        {
            CursorRows::Keep keep(c);
            CursorRows::Reading reading(c);
            while (next < total) {
                const qint64 r = recno_of_position(next);
                bool in = false;
                try {
                    in = CursorRows::visible_at(c, r, hide_deleted, filter);
                } catch (const core::Error& e) {
                    if (next == 0) throw;  // the filter cannot be evaluated at all
                    // A later record: stop there, saying so, rather than skip it.
                    stopped = true;
                    error = e.message();
                    break;
                }
                ++next;
                if (in) rows.push_back(quint32(r));
                if ((next & 255) == 0) {
                    if (budget_ms >= 0 && t.elapsed() >= budget_ms) break;
                    if (until_rows >= 0 && known() > until_rows) break;
                }
            }
        }
        if (next >= total && !stopped) {
            done = true;
            traversal = {};
            traversal.shrink_to_fit();
        }
        if (known() != before || done) {
            ++grown;
            if (progress) progress(known(), done);
        }
    }

    void need_row(qint64 row) {
        while (!done && !stopped && known() <= row) examine(50, row);
    }
    void finish() {
        while (!done && !stopped) examine(50);
    }
};

RowSet::RowSet(Cursor& cursor) : s_(std::make_unique<State>(cursor)) {
    State& s = *s_;
    s.filter = CursorRows::filter(cursor);
    s.hide_deleted = CursorRows::settings(cursor).deleted;
    s.ordered = CursorRows::ordered(cursor);
    s.writes_at_start = CursorRows::writes(cursor);
    if (s.ordered) {
        s.traversal = CursorRows::order_recnos(cursor);
        s.total = qint64(s.traversal.size());
    } else {
        s.total = cursor.reccount();
    }
    if (!s.ordered && !s.hide_deleted && !s.filter.valid()) {
        s.identity = true;
        s.next = s.total;
        s.done = true;
        return;
    }
    s.examine(20);
}

RowSet::~RowSet() = default;

qint64 RowSet::known_size() const { return s_->known(); }
bool RowSet::complete() const { return s_->done; }
bool RowSet::cancelled() const { return s_->stopped; }
void RowSet::cancel() {
    if (!s_->done) s_->stopped = true;
}

qint64 RowSet::size() {
    s_->finish();
    return s_->known();
}

qint64 RowSet::recno_at(qint64 row) {
    if (row < 0) return 0;
    s_->need_row(row);
    if (row >= s_->known()) return 0;
    return s_->identity ? row + 1 : qint64(s_->rows[size_t(row)]);
}

qint64 RowSet::row_of(qint64 recno) {
    State& s = *s_;
    if (recno < 1) return -1;
    if (s.identity) return recno <= s.total ? recno - 1 : -1;
    if (!s.ordered) {
        // Rows ascend with the record number: search what is known, and
        // examine on while the record may still come.
        for (;;) {
            auto it = std::lower_bound(s.rows.begin(), s.rows.end(), quint32(recno));
            if (it != s.rows.end() && *it == quint32(recno)) return it - s.rows.begin();
            if (it != s.rows.end() || s.done || s.stopped || s.next >= recno) return -1;
            s.examine(50);
        }
    }
    s.finish();
    if (s.row_index.empty() && !s.rows.empty()) {
        qint64 top = 0;
        for (quint32 r : s.rows) top = std::max<qint64>(top, r);
        s.row_index.assign(size_t(top + 1), 0);
        for (size_t i = 0; i < s.rows.size(); ++i) s.row_index[s.rows[i]] = quint32(i + 1);
    }
    if (recno >= qint64(s.row_index.size())) return -1;
    return qint64(s.row_index[size_t(recno)]) - 1;
}

core::Value RowSet::value(qint64 row, int field) {
    State& s = *s_;
    const qint64 r = recno_at(row);
    if (r < 1)
        throw core::Error(core::err::eof, QStringLiteral("Строки %1 нет в %2").arg(row + 1).arg(s.c.alias()));
    if (field < 0 || field >= s.c.field_count())
        throw core::Error(core::err::field_not_found,
                          QStringLiteral("Нет поля номер %1 в %2").arg(field + 1).arg(s.c.alias()));
    record(row);
    if (s.cached_memos && DbfFile::is_memo_type(s.c.field_type(field))) {
        auto it = s.cached_memos->find(field);
        if (it != s.cached_memos->end()) return it->second;
    }
    return s.c.file().decode(s.cached.constData(), field);
}

QByteArray RowSet::record(qint64 row) {
    State& s = *s_;
    const qint64 r = recno_at(row);
    if (r < 1)
        throw core::Error(core::err::eof, QStringLiteral("Строки %1 нет в %2").arg(row + 1).arg(s.c.alias()));
    const quint64 content = s.content();
    if (r != s.cached_recno || content != s.cached_content) {
        if (!CursorRows::read(s.c, r, s.cached, &s.cached_memos)) s.cached = s.c.file().blank_record();
        s.cached_recno = r;
        s.cached_content = content;
    }
    return s.cached;
}

quint64 RowSet::stamp() const { return s_->grown * 1000003u + content_stamp(); }
quint64 RowSet::content_stamp() const { return s_->content(); }
void RowSet::refresh() {
    ++s_->refreshed;
    s_->cached_recno = -1;
}

void RowSet::set_progress(std::function<void(qint64, bool)> cb) { s_->progress = std::move(cb); }

RowSet::Totals RowSet::totals(const std::vector<int>& fields) {
    State& s = *s_;
    s.finish();
    Totals t;
    t.sums.assign(fields.size(), 0.0);
    t.non_null.assign(fields.size(), 0);
    DbfFile& f = s.c.file();
    for (int fi : fields) {
        if (fi < 0 || fi >= f.field_count())
            throw core::Error(core::err::field_not_found,
                              QStringLiteral("Нет поля номер %1 в %2").arg(fi + 1).arg(s.c.alias()));
        const char type = f.field(fi).type;
        if (type != 'N' && type != 'F' && type != 'I' && type != 'Y' && type != 'B')
            throw core::Error(core::err::type_mismatch,
                              QStringLiteral("Поле %1 не числовое").arg(f.field(fi).name));
    }
    const qint64 n = s.known();
    QByteArray rec;
    for (qint64 row = 0; row < n; ++row) {
        if ((row & 4095) == 0) core::poll_cancel();
        const qint64 r = s.identity ? row + 1 : s.rows[size_t(row)];
        const std::map<int, core::Value>* memos = nullptr;
        if (!CursorRows::read(s.c, r, rec, &memos)) continue;
        ++t.rows;
        for (size_t k = 0; k < fields.size(); ++k) {
            const int fi = fields[k];
            if (f.is_null(rec.constData(), fi)) continue;
            t.sums[k] += f.decode(rec.constData(), fi).as_double();
            ++t.non_null[k];
        }
    }
    return t;
}

bool RowSet::pump(int budget_ms) {
    s_->examine(budget_ms);
    return !s_->done && !s_->stopped;
}
bool RowSet::on_owner_thread() const { return true; }
qint64 RowSet::examined() const { return s_->next; }
qint64 RowSet::records() const { return s_->total; }
QString RowSet::error() const { return s_->error; }
qint64 RowSet::memory_bytes() const {
    return qint64(s_->rows.capacity() + s_->row_index.capacity() + s_->traversal.capacity()) * 4;
}

}  // namespace tables
