// Marking of records: the marked-records string SelectedRecNo ("<recno>"
// tokens, which the row colouring reads) and the marked-records cursor
// (one row per mark key, which the readers of the marks take), kept in step
// by every marking operation. Keys are N(20): a num beyond ten digits is
// kept whole.

#include "core/cancel.h"
#include "core/error.h"
#include "grid/filter_text.h"
#include "grid/filter_state.h"
#include "grid/grid_model.h"
#include "grid/marks.h"
#include "grid/smart_grid.h"
#include "shell/ponstatus.h"
#include "tables/cursor.h"
#include "tables/dbf_file.h"
#include "tables/row_scan.h"
#include "tables/row_set.h"
#include "tables/session.h"
#include "ui/esc_watcher.h"
#include "ui/form.h"
#include "ui/prompts.h"

#include <QSet>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>

namespace grid {

namespace {

const QString marks_title = QStringLiteral("Выделение");
constexpr int key_width = 20;

QString token(qint64 recno) { return QLatin1Char('<') + QString::number(recno) + QLatin1Char('>'); }

bool ask(const QString& text) {
    return ui::prompts().box(text, marks_title, ui::Icon::Exclamation, ui::Buttons::YesNo) == ui::Answer::Yes;
}

int numeric_num(const tables::Cursor& c) {
    const int f = c.field_index(QStringLiteral("num"));
    if (f < 0) return -1;
    const char t = c.field_type(f);
    return kind_of(t) == filter_kind::number ? f : -1;
}

struct mark_row {
    double recno;
    double key;
};

// The status line for the run of a long marking step; the window's height
// is kept in lheight and given back at the end.
class status_run {
public:
    explicit status_run(smart_grid& g) : g_(g) {
        grid_host_form* h = g.host();
        win_ = h ? h->host_window() : nullptr;
        if (h && h->has_lheight() && win_) h->set_lheight(win_->height());
        ui::prompts().status_visible(true);
    }
    ~status_run() {
        ui::prompts().status_visible(false);
        grid_host_form* h = g_.host();
        if (h && h->has_lheight() && win_ && h->lheight() > 0) {
            win_->resize(win_->width(), h->lheight());
            h->Resize();
        }
    }
    void step(qint64 n, qint64 total, const QString& alias) {
        if ((n & 0x3FF) == 0) progress_.drawstatus(double(n), double(total), alias, QString(), 0);
    }

private:
    smart_grid& g_;
    QWidget* win_ = nullptr;
    shell::ponstatus progress_;
};

}  // namespace

// ---- The marked-records cursor ----------------------------------------------------

namespace {

tables::Cursor* marks_of(smart_grid& g) {
    try {
        return tables::session(g.page_session()).cursor(g.cr_SelectedRecords);
    } catch (const core::Error&) {
        return nullptr;
    }
}

void make_tags(tables::Cursor& m) {
    m.index_on(QStringLiteral("num"), QStringLiteral("num"));
    m.index_on(QStringLiteral("DELETED()"), QStringLiteral("Idx_Del"));
}

// The tags of a cursor just written from rows in ascending key order, none
// deleted: both orders are the record order.
void make_tags(tables::Cursor& m, const std::vector<mark_row>& rows) {
    m.index_in_record_order(QStringLiteral("num"), QStringLiteral("num"),
                            [&rows](qint64 r) { return core::Value::number(rows[size_t(r - 1)].key, key_width, 0); });
    m.index_in_record_order(QStringLiteral("DELETED()"), QStringLiteral("Idx_Del"),
                            [](qint64) { return core::Value::logical(false); });
}

// (K1): an empty cursor when none is open.
tables::Cursor& ensure_marks(smart_grid& g) {
    if (tables::Cursor* m = marks_of(g)) return *m;
    tables::Session& s = tables::session(g.page_session());
    tables::Cursor& m =
        s.create_cursor(g.cr_SelectedRecords, {{"Recno", 'N', key_width, 0}, {"num", 'N', key_width, 0}});
    make_tags(m);
    return m;
}

// The unflagged rows, in the order they stand.
std::vector<mark_row> unflagged(tables::Cursor& m) {
    std::vector<mark_row> out;
    const QString tag = m.order_tag();
    m.set_order(QString());
    out.reserve(size_t(m.reccount()));
    m.scan(QString(), [&out](tables::Cursor& c) {
        if (!c.deleted()) out.push_back({c.field_value(0).as_double(), c.field_value(1).as_double()});
        return true;
    });
    m.set_order(tag);
    return out;
}

// A fresh cursor under the same alias holding rows, with both tags again
// (ascending: the rows are in ascending key order).
void rebuild_marks(smart_grid& g, const std::vector<mark_row>& rows, bool ascending = false) {
    tables::Session& s = tables::session(g.page_session());
    if (s.used(g.cr_SelectedRecords)) s.close(g.cr_SelectedRecords);
    tables::Cursor& m =
        s.create_cursor(g.cr_SelectedRecords, {{"Recno", 'N', key_width, 0}, {"num", 'N', key_width, 0}});
    if (!rows.empty()) {
        // The record images (two numbers each) made in parallel blocks,
        // then appended a block at a time.
        const tables::DbfFile& f = m.file();
        const QByteArray blank = f.blank_record();
        const qint64 len = blank.size(), block = std::max<qint64>(1, (1 << 20) / len);
        const qint64 total = qint64(rows.size()), blocks = (total + block - 1) / block;
        QByteArray recs(total * len, Qt::Uninitialized);
        tables::for_each_chunk(blocks, tables::scan_threads(), [&](qint64 b, int) {
            const qint64 hi = std::min(total, (b + 1) * block);
            for (qint64 i = b * block; i < hi; ++i) {
                char* rec = recs.data() + i * len;
                std::memcpy(rec, blank.constData(), size_t(len));
                f.put_number(rec, 0, rows[size_t(i)].recno);
                f.put_number(rec, 1, rows[size_t(i)].key);
            }
        });
        tables::Cursor::Appender app(m);
        for (qint64 b = 0; b < blocks; ++b)
            app.add_records(recs.constData() + b * block * len, std::min(block, total - b * block));
    }
    if (ascending)
        make_tags(m, rows);
    else
        make_tags(m);
}

void close_marks(smart_grid& g) {
    try {
        tables::Session& s = tables::session(g.page_session());
        if (s.used(g.cr_SelectedRecords)) s.close(g.cr_SelectedRecords);
    } catch (const core::Error&) {}
}

// (K2): closed when no token is left, else one row per key in ascending
// order, from the cursor's unflagged rows and the rows just marked.
void group_marks(smart_grid& g, std::vector<mark_row>&& added = {}) {
    if (g.SelectedRecNo.isEmpty()) {
        close_marks(g);
        return;
    }
    tables::Cursor* m = marks_of(g);
    std::vector<mark_row> all = m ? unflagged(*m) : std::vector<mark_row>();
    if (all.empty())
        all = std::move(added);
    else
        all.insert(all.end(), added.begin(), added.end());
    auto by_key = [](const mark_row& a, const mark_row& b) { return a.key < b.key; };
    if (!std::is_sorted(all.begin(), all.end(), by_key)) std::stable_sort(all.begin(), all.end(), by_key);
    // One row per key, the first of them kept.
    all.erase(std::unique(all.begin(), all.end(), [](const mark_row& a, const mark_row& b) { return a.key == b.key; }),
              all.end());
    rebuild_marks(g, all, true);
}

// (K4): back to the first shown record of the remembered key.
void back_to_key(smart_grid& g, tables::Cursor& c, double key) {
    const int f = numeric_num(c);
    try {
        if (f < 0) {
            if (key >= 1 && key <= c.reccount()) c.go(qint64(key));
            return;
        }
        tables::RowSet* set = g.rows();
        if (!set) return;
        for (qint64 r = 0;; ++r) {
            const qint64 recno = set->recno_at(r);
            if (recno <= 0) return;
            if (set->value(r, f).as_double() == key) {
                c.go(recno);
                return;
            }
        }
    } catch (const core::Error&) {}
}

int digits(qint64 v) {
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// The tokens of rows[from..] appended to s: one resize, the digits written
// in place by parallel blocks.
void append_tokens(QString& s, const std::vector<mark_row>& rows, size_t from) {
    constexpr qint64 block = 1 << 16;
    const qint64 n = qint64(rows.size() - from), blocks = (n + block - 1) / block;
    if (n <= 0) return;
    std::vector<qsizetype> start(size_t(blocks) + 1, 0);
    tables::for_each_chunk(blocks, tables::scan_threads(), [&](qint64 b, int) {
        qsizetype len = 0;
        for (qint64 i = b * block, hi = std::min(n, i + block); i < hi; ++i)
            len += digits(qint64(rows[from + size_t(i)].recno)) + 2;
        start[size_t(b) + 1] = len;
    });
    start[0] = s.size();
    for (size_t b = 0; b < size_t(blocks); ++b) start[b + 1] += start[b];
    s.resize(start.back());
    char16_t* out = reinterpret_cast<char16_t*>(s.data());
    tables::for_each_chunk(blocks, tables::scan_threads(), [&](qint64 b, int) {
        qsizetype at = start[size_t(b)];
        for (qint64 i = b * block, hi = std::min(n, i + block); i < hi; ++i) {
            qint64 v = qint64(rows[from + size_t(i)].recno);
            const int w = digits(v);
            out[at] = u'<';
            for (int k = w; k >= 1; --k, v /= 10) out[at + k] = char16_t(u'0' + v % 10);
            out[at + w + 1] = u'>';
            at += w + 2;
        }
    });
}

// The rows in view whose mark key passes keep: their tokens appended to add
// and their rows to rows, in the order shown. Esc ends the walk early; what
// was collected stays.
template <class Keep>
void collect_marks(smart_grid& g, tables::Cursor& c, status_run& run, Keep&& keep, QString& add,
                   std::vector<mark_row>& rows) {
    const int f = numeric_num(c);
    const qint64 total = c.reccount();
    const QString alias = c.alias();
    const size_t from = rows.size();
    std::vector<double> keys;
    const tables::RowSet* keyed = nullptr;
    try {
        g.for_rows_in_view([&](qint64 recno, tables::RowSet& set, qint64 row) {
            run.step(row, total, alias);
            if ((row & 0xFFFF) == 0) core::poll_cancel();
            if (f >= 0 && keyed != &set) {
                keys = set.numbers(f);  // every key in one pass over the table
                keyed = &set;
                rows.reserve(rows.size() + keys.size());
            }
            const double key = f < 0                       ? double(recno)
                               : size_t(row) < keys.size() ? keys[size_t(row)]
                                                           : set.value(row, f).as_double();
            if (keep(key)) rows.push_back({double(recno), key});
        });
    } catch (const core::Abandon&) {}
    append_tokens(add, rows, from);
}

}  // namespace

bool marks_contain(const QString& marks, qint64 recno) {
    if (marks.isEmpty()) return false;
    if (marks.size() < 4096) return marks.contains(token(recno));
    struct cache {
        const QChar* data = nullptr;
        qsizetype size = 0;
        QString ends;
        QSet<qint64> recnos;
    };
    static thread_local cache c;
    const QString ends = marks.left(32) + marks.right(32);
    if (c.data != marks.constData() || c.size != marks.size() || c.ends != ends) {
        c.recnos.clear();
        for (qsizetype i = 0; i < marks.size();) {
            const qsizetype close = marks.indexOf(QLatin1Char('>'), i);
            if (close < 0) break;
            c.recnos.insert(QStringView(marks).mid(i + 1, close - i - 1).toLongLong());
            i = close + 1;
        }
        c.data = marks.constData();
        c.size = marks.size();
        c.ends = ends;
    }
    return c.recnos.contains(recno);
}

std::vector<double> marked_keys(smart_grid& g) {
    std::vector<double> out;
    if (g.SelectedRecNo.isEmpty()) return out;
    tables::Cursor* m = marks_of(g);
    if (!m) return out;
    for (const mark_row& r : unflagged(*m)) out.push_back(r.key);
    return out;
}

// The string without the tokens of recnos, the rest in order.
static QString without_tokens(const QString& marks, const QSet<qint64>& recnos) {
    QString s;
    for (qsizetype i = 0; i < marks.size();) {
        const qsizetype close = marks.indexOf(QLatin1Char('>'), i);
        if (close < 0) break;
        const qint64 recno = QStringView(marks).mid(i + 1, close - i - 1).toLongLong();
        if (!recnos.contains(recno)) s += QStringView(marks).mid(i, close - i + 1);
        i = close + 1;
    }
    return s;
}

void drop_marks(smart_grid& g, const QSet<qint64>& recnos, const QSet<double>& keys) {
    g.SelectedRecNo = without_tokens(g.SelectedRecNo, recnos);
    tables::Cursor* m = marks_of(g);
    if (m && !g.SelectedRecNo.isEmpty()) {
        try {
            const QString tag = m->order_tag();
            m->set_order(QString());
            for (qint64 r = 1; r <= m->reccount(); ++r) {
                m->go(r);
                if (!m->deleted() && keys.contains(m->field_value(1).as_double())) m->delete_record();
            }
            m->set_order(tag);
        } catch (const core::Error&) {}
    }
    if (g.SelectedRecNo.isEmpty()) close_marks(g);
    if (g.grid_model()) g.grid_model()->recolor();
}

double smart_grid::mark_key(qint64 recno) const {
    tables::Cursor* c = cursor();
    if (!c) return double(recno);
    const int f = numeric_num(*c);
    if (f < 0) return double(recno);
    if (tables::RowSet* set = rows()) {
        const qint64 row = set->row_of(recno);
        if (row >= 0) return set->value(row, f).as_double();
    }
    // A record the grid does not show: read it, and put the pointer back.
    const qint64 back = c->eof() ? 0 : c->recno();
    double key = double(recno);
    try {
        c->go(recno);
        key = c->field_value(f).as_double();
    } catch (const core::Error&) {}
    try {
        if (back > 0) c->go(back);
    } catch (const core::Error&) {}
    return key;
}

void smart_grid::for_rows_in_view(const std::function<void(qint64, tables::RowSet&, qint64)>& body) {
    tables::Cursor* c = cursor();
    if (!c) return;
    const bool on_rows = filters && filters->on_rows;
    const QString condition = on_rows ? QString() : reader_condition(*this);
    if (condition.trimmed().isEmpty()) {
        tables::RowSet* set = rows();
        if (!set) return;
        for (qint64 r = 0;; ++r) {
            const qint64 recno = set->recno_at(r);
            if (recno <= 0) break;
            body(recno, *set, r);
        }
        return;
    }
    // Above the record limit the record filter is not set on the cursor:
    // a set of its own under the cursor's filter and the grid's condition.
    const QString saved = c->filter_text();
    const QString combined =
        saved.trimmed().isEmpty() ? condition : QStringLiteral("(%1) AND (%2)").arg(saved, condition);
    std::unique_ptr<tables::RowSet> set;
    try {
        c->set_filter(combined);
        set = std::make_unique<tables::RowSet>(*c);
        // The window answers (and Esc counts) while the workers scan.
        set->set_waiting([] {
            ui::pump_events();
            core::poll_cancel();
        });
    } catch (...) {
        c->set_filter(saved);
        throw;
    }
    struct restore {
        tables::Cursor* c;
        QString f;
        ~restore() {
            try {
                c->set_filter(f);
            } catch (const core::Error&) {}
        }
    } back{c, saved};
    for (qint64 r = 0;; ++r) {
        const qint64 recno = set->recno_at(r);
        if (recno <= 0) break;
        body(recno, *set, r);
    }
}

// ---- Utilities ---------------------------------------------------------------------

void smart_grid::savealias() {
    tables::Session& s = tables::current_session();
    saved_session_ = s.id();
    tables::Cursor* c = s.cursor(s.selected_area());
    saved_alias_ = c ? c->alias() : QString();
    saved_recno_ = c && !c->eof() ? c->recno() : 0;
}

void smart_grid::restorealias() {
    if (saved_alias_.isEmpty()) return;
    try {
        tables::Session& s = tables::session(saved_session_);
        tables::Cursor* c = s.cursor(saved_alias_);
        if (!c) return;
        s.select(saved_alias_);
        if (saved_recno_ >= 1 && saved_recno_ <= c->reccount()) c->go(saved_recno_);
    } catch (const core::Error&) {}
}

qint64 smart_grid::getrecordscount() {
    tables::Cursor* c = cursor();
    if (!c) return -1;
    tables::RowSet* set = rows();
    if (!set) return -1;
    return set->size() - 1;
}

// ---- Marking -------------------------------------------------------------------------

void smart_grid::selectrecord(qint64 recno) {
    core::EscInterrupts esc;
    tables::Cursor* c = cursor();
    if (!c || recno <= 0) return;
    savealias();
    const double key = mark_key(recno);
    const QString t = token(recno);
    try {
        tables::Cursor& m = ensure_marks(*this);
        if (SelectedRecNo.contains(t)) {
            SelectedRecNo.remove(t);
            if (SelectedRecNo.isEmpty()) {
                close_marks(*this);
            } else {
                std::vector<mark_row> keep = unflagged(m);
                std::erase_if(keep, [key](const mark_row& r) { return r.key == key; });
                rebuild_marks(*this, keep);
            }
        } else {
            SelectedRecNo += t;
            m.append({core::Value::number(0, key_width, 0), core::Value::number(key, key_width, 0)});
        }
    } catch (const core::Error&) {}
    restorealias();
    model_->recolor();
    call_hook(OnSelect);
}

void smart_grid::selectallrecords() {
    core::EscInterrupts esc;
    tables::Cursor* c = cursor();
    if (!c || !ask(QStringLiteral("Выделить все записи?"))) return;
    savealias();
    const double back = c->eof() ? 0 : mark_key(c->recno());
    {
        status_run run(*this);
        try {
            ensure_marks(*this);
            std::vector<mark_row> rows;
            QString add;
            // the marks made before Esc stay
            collect_marks(
                *this, *c, run, [](double) { return true; }, add, rows);
            SelectedRecNo += add;
            group_marks(*this, std::move(rows));
        } catch (const core::Error&) {}
        back_to_key(*this, *c, back);
    }
    restorealias();
    ui::prompts().wait_clear();
    call_hook(OnSelect);
    model_->recolor();
    AfterRowColChange();
    call_hook(OnSelect);
}

namespace {

// Marks the records in view whose key lies below (up) or above k.
void mark_range(smart_grid& g, double k, bool up) {
    core::EscInterrupts esc;
    tables::Cursor* c = g.cursor();
    if (!c || !ask(up ? QStringLiteral("Выделить записи вверх?") : QStringLiteral("Выделить записи вниз?"))) return;
    g.savealias();
    {
        status_run run(g);
        ui::prompts().wait(up ? QStringLiteral("Выделение записей (вверх)...")
                              : QStringLiteral("Выделение записей (вниз)..."));
        QWidget* win = g.host() ? g.host()->host_window() : nullptr;
        if (win) win->setEnabled(false);
        try {
            ensure_marks(g);
            std::vector<mark_row> rows;
            QString add;
            collect_marks(
                g, *c, run, [&](double key) { return up ? key < k : key > k; }, add, rows);
            g.SelectedRecNo += add;
            group_marks(g, std::move(rows));
        } catch (const core::Error&) {}
        back_to_key(g, *c, k);
        if (win) win->setEnabled(true);
    }
    g.restorealias();
    g.grid_model()->recolor();
    ui::prompts().wait_clear();
    if (g.OnSelect) g.OnSelect();
}

// The token of the first shown record of key, or of the position after the
// last record when none is shown.
QString token_of_key(smart_grid&, tables::Cursor& c, const std::map<double, qint64>& first_shown, double key) {
    auto it = first_shown.find(key);
    return token(it == first_shown.end() ? c.reccount() + 1 : it->second);
}

// Takes off the marks with key up to k (up) or from k on, shown or not.
void unmark_range(smart_grid& g, double k, bool up) {
    core::EscInterrupts esc;
    if (!ask(up ? QStringLiteral("Отменить выделение записей вверх?")
                : QStringLiteral("Отменить выделение записей вниз?")))
        return;
    tables::Cursor* m = marks_of(g);
    tables::Cursor* c = g.cursor();
    if (!m || !c) return;
    g.savealias();
    {
        status_run run(g);
        ui::prompts().wait(up ? QStringLiteral("Отмена выделения записей (вверх)...")
                              : QStringLiteral("Отмена выделения записей (вниз)..."));
        QWidget* win = g.host() ? g.host()->host_window() : nullptr;
        if (win) win->setEnabled(false);
        try {
            // Everything Esc may stop comes first; the marks change only
            // once the new string is known.
            const auto gone = [&](double key) { return up ? key <= k : key >= k; };
            const std::vector<mark_row> all = unflagged(*m);
            std::vector<mark_row> rest;
            const qint64 n = qint64(all.size());
            for (qint64 i = 0; i < n; ++i) {
                run.step(i + 1, n, m->alias());
                if (!gone(all[size_t(i)].key)) rest.push_back(all[size_t(i)]);
            }
            // The string again from the remaining marks: the first shown record
            // of each key, in one pass over the rows in view.
            std::map<double, qint64> first_shown;
            if (!rest.empty()) {
                QSet<double> wanted;
                for (const mark_row& r : rest) wanted.insert(r.key);
                const int f = numeric_num(*c);
                g.for_rows_in_view([&](qint64 recno, tables::RowSet& set, qint64 row) {
                    const double key = f < 0 ? double(recno) : set.value(row, f).as_double();
                    if (wanted.contains(key)) first_shown.emplace(key, recno);
                });
            }
            QString s;
            for (const mark_row& r : rest) s += token_of_key(g, *c, first_shown, r.key);
            const QString tag = m->order_tag();
            m->set_order(QString());
            for (qint64 r = 1, total = m->reccount(); r <= total; ++r) {
                m->go(r);
                if (!m->deleted() && gone(m->field_value(1).as_double())) m->delete_record();
            }
            m->set_order(tag);
            g.SelectedRecNo = s;
        } catch (const core::Error&) {
        } catch (const core::Abandon&) {}
        if (g.SelectedRecNo.isEmpty()) close_marks(g);
        if (win) win->setEnabled(true);
    }
    g.restorealias();
    g.grid_model()->recolor();
    ui::prompts().wait_clear();
    if (g.OnSelect) g.OnSelect();
}

}  // namespace

void smart_grid::selectrecordpgup(double num) { mark_range(*this, num, true); }
void smart_grid::selectrecordpgdn(double num) { mark_range(*this, num, false); }
void smart_grid::selectrecordpgup1(double num) { unmark_range(*this, num, true); }
void smart_grid::selectrecordpgdn1(double num) { unmark_range(*this, num, false); }

void smart_grid::deselectallrecords() {
    core::EscInterrupts esc;
    if (!ask(QStringLiteral("Отменить выделение записей?"))) return;
    if (ask(QStringLiteral("Вы уверены в отмене выделения всех записей\rбез учета фильтрации?"))) {
        close_marks(*this);
        SelectedRecNo.clear();
        call_hook(OnSelect);
        model_->recolor();
        AfterRowColChange();
        return;
    }
    // The marks of the rows in view only; the others stay with their tokens.
    tables::Cursor* c = cursor();
    if (!c) return;
    const double back = c->eof() ? 0 : mark_key(c->recno());
    {
        status_run run(*this);
        try {
            tables::Cursor& m = ensure_marks(*this);
            const int f = numeric_num(*c);
            QSet<double> keys;
            QSet<qint64> recnos;
            const qint64 total = c->reccount();
            for_rows_in_view([&](qint64 recno, tables::RowSet& set, qint64 row) {
                run.step(row, total, c->alias());
                recnos.insert(recno);
                keys.insert(f < 0 ? double(recno) : set.value(row, f).as_double());
            });
            // Tokens of shown records go; the rest of the string stays in order.
            SelectedRecNo = without_tokens(SelectedRecNo, recnos);
            const QString tag = m.order_tag();
            m.set_order(QString());
            for (qint64 r = 1; r <= m.reccount(); ++r) {
                m.go(r);
                if (!m.deleted() && keys.contains(m.field_value(1).as_double())) m.delete_record();
            }
            m.set_order(tag);
        } catch (const core::Error&) {}
        back_to_key(*this, *c, back);
    }
    if (SelectedRecNo.isEmpty()) close_marks(*this);
    call_hook(OnSelect);
    model_->recolor();
    AfterRowColChange();
}

}  // namespace grid
