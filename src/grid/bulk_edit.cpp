/*
 * Applies one field change to many records, in the grid's table and in related tables matched by
 * the key field num, as a single unit of work. Each table is switched to buffered writing by touch
 * before it is changed; commit then tests all of them for conflicts before writing any. Whatever
 * commit did not settle is reverted by the destructor, which also puts back orders and buffering
 * modes and closes the files opened here. Related tables are looked up once and the result, even a
 * null one, is remembered. edit_run wraps the long loops with progress display and cancelling,
 * which leaves them by an exception.
 */
#include "grid/bulk_edit.h"

#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"
#include "grid/filter_state.h"
#include "grid/smart_grid.h"
#include "tables/field_def.h"
#include "tables/cursor.h"
#include "tables/expr.h"
#include "tables/session.h"
#include "shell/ponstatus.h"
#include "core/cancel.h"
#include "ui/form.h"
#include "ui/prompts.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>

namespace grid {

// The empty value of a field type, used by log_row for history fields that the source row lacks.
// Memo, binary and unlisted letters all get empty text.
core::Value blank_of(char type) {
    using tables::FieldType;
    switch (FieldType(type)) {
        case FieldType::Numeric:
        case FieldType::Float:
        case FieldType::Integer:
        case FieldType::Double:
        case FieldType::Currency: return core::Value::number(0);
        case FieldType::Date: return core::Value::empty_date();
        case FieldType::DateTime: return core::Value::empty_datetime();
        case FieldType::Logical: return core::Value::logical(false);
        case FieldType::Character:
        case FieldType::Memo:
        case FieldType::General:
        case FieldType::Blob:
        case FieldType::Varchar:
        case FieldType::Varbinary: break;
    }
    return core::Value::text(QString());
}

// Returns the cursor to a remembered record; 0 or a negative number means there was none and goes
// to the top. Table errors are swallowed, so it can serve as a cleanup step.
void back_to(tables::Cursor& c, qint64 recno) {
    try {
        if (recno > 0)
            c.go(recno);
        else
            c.go_top();
    } catch (const core::Error&) {}
}

// Sets the index order aside, and on request the filter too, until the object is destroyed.
// filter_ is empty both when the filter is to be kept and when there was none, so the destructor
// has nothing to restore in either case.
plain_order::plain_order(tables::Cursor& c, bool drop_filter)
    : c_(c), tag_(c.order_tag()), filter_(drop_filter ? c.filter_text() : QString()), flip_(c.order_flipped()) {
    if (!tag_.isEmpty()) c_.set_order(QString());
    if (!filter_.isEmpty()) c_.set_filter(QString());
}

// Errors are caught because an exception leaving a destructor would end the program.
plain_order::~plain_order() {
    try {
        if (!filter_.isEmpty()) c_.set_filter(filter_);
        if (!tag_.isEmpty()) c_.set_order(tag_, flip_);
    } catch (const core::Error&) {}
}

bool same_field_value(const core::Value& a, const core::Value& b) {
    // NULL equals only NULL, not an empty or zero value.
    if (a.is_null() || b.is_null()) return a.is_null() && b.is_null();
    if (a.is_text() && b.is_text()) {
        const QString& xs = a.as_string();
        const QString& ys = b.as_string();
        // Trailing spaces are ignored because character fields are padded to their width: "AB  "
        // equals "AB", but " AB" does not.
        QStringView x(xs), y(ys);
        while (x.endsWith(u' ')) x.chop(1);
        while (y.endsWith(u' ')) y.chop(1);
        return x == y;
    }
    // Whole and fractional number kinds are compared by value, so 5 equals 5.0.
    if (a.is_numeric() && b.is_numeric()) return a.as_double() == b.as_double();
    return a.same_as(b);
}

// Gathers the record numbers before anything is written, so that later changes cannot disturb the
// walk through the view. A cancel during the walk leaves by an exception from run.step.
std::vector<qint64> recnos_in_view(smart_grid& g, tables::Cursor& c, edit_run& run) {
    std::vector<qint64> recnos;
    const qint64 total = c.reccount();
    g.for_rows_in_view([&](qint64 recno, tables::RowSet&, qint64 row) {
        run.step(row, total, c.alias());
        recnos.push_back(recno);
    });
    return recnos;
}

void for_records(tables::Cursor& c, const std::vector<qint64>& recnos,
                 const std::function<void(tables::Cursor&)>& body) {
    // Returns before the order is touched. Otherwise the order comes back when plain goes out of
    // scope, also when body throws.
    if (recnos.empty()) return;
    plain_order plain(c);  // no order to follow at each step
    c.visit(recnos, body);
}

namespace {

// The keys a write-back looks for, and which of them were written. Whole
// keys in a range not much wider than their count (num) are held as bits.
class key_set {
public:
    // keys must not be empty, since front() is read at once; both callers return earlier in that
    // case.
    explicit key_set(const std::vector<double>& keys) {
        double lo = keys.front(), hi = keys.front();
        bool whole = true;
        for (double k : keys) {
            lo = std::min(lo, k);
            hi = std::max(hi, k);
            whole = whole && k == std::floor(k);
        }
        // Bits are used when all keys are whole and their range is below 64 times their count plus
        // 64. Keys 10, 20 and 250 span 240, below 3 * 64 + 64 = 256, and need 240 / 64 + 1 = 4
        // words. The 1e15 bound keeps the keys within what a double holds exactly as a whole
        // number.
        dense_ = whole && std::abs(lo) < 1e15 && std::abs(hi) < 1e15 && hi - lo < 64.0 * double(keys.size()) + 64.0;
        if (dense_) {
            lo_ = qint64(lo);
            hi_ = qint64(hi);
            const size_t words = size_t((qint64(hi) - lo_) / 64 + 1);
            want_.assign(words, 0);
            done_.assign(words, 0);
            for (double k : keys) set(want_, qint64(k) - lo_);
        } else {
            hash_.reserve(qsizetype(keys.size()));
            // Presence in the hash means wanted; the value tells whether a row of the key was
            // written.
            for (double k : keys) hash_.insert(k, false);
        }
    }
    // Keeps, for first(), where each key first stands in keys.
    void index(const std::vector<double>& keys) {
        // A table by key only where the keys fill most of their range.
        dense_index_ = dense_ && hi_ - lo_ < 4 * qint64(keys.size()) + 1024 &&
                       keys.size() < size_t(std::numeric_limits<qint32>::max());
        if (dense_index_) {
            // -1 marks the numbers inside the range that are not keys.
            first_.assign(size_t(hi_ - lo_ + 1), -1);
            // Runs backwards so that the earliest place is stored last and wins: for keys 5, 7, 5
            // first(5) is 0.
            for (size_t i = keys.size(); i-- > 0;) first_[size_t(qint64(keys[i]) - lo_)] = qint32(i);
        } else {
            first_hash_.reserve(qsizetype(keys.size()));
            for (size_t i = keys.size(); i-- > 0;) first_hash_.insert(keys[i], qint64(i));
        }
    }
    // The first place of a wanted key k in keys (after index()); -1 when none.
    qint64 first(double k) const {
        if (!dense_index_) return first_hash_.value(k, -1);
        // The tests come before the subscript: a fraction such as 7.5 would otherwise be cut to 7
        // and match the wrong key, and a key outside the range would read past the table.
        if (k != std::floor(k) || k < double(lo_) || k > double(hi_)) return -1;
        return first_[size_t(qint64(k) - lo_)];
    }
    // True when k is wanted and may be written now (once, unless every row
    // of a key is written); marks it written.
    bool take(double k, bool every) {
        if (!dense_) {
            auto it = hash_.find(k);
            // With every false a second row of the same key is refused; with every true each row
            // of a wanted key is accepted.
            if (it == hash_.end() || (it.value() && !every)) return false;
            it.value() = true;
            return true;
        }
        if (k != std::floor(k) || k < double(lo_) || k > double(hi_)) return false;
        const qint64 i = qint64(k) - lo_;
        if (!has(want_, i) || (has(done_, i) && !every)) return false;
        set(done_, i);
        return true;
    }
    // Whether a row of k was taken.
    bool taken(double k) const {
        if (!dense_) return hash_.value(k, false);
        if (k != std::floor(k) || k < double(lo_) || k > double(hi_)) return false;
        return has(done_, qint64(k) - lo_);
    }

private:
    // Bit i is bit i % 64 of word i / 64, so offset 70 is bit 6 of word 1. The offset is counted
    // from lo_ and must already be in range.
    static bool has(const std::vector<quint64>& b, qint64 i) { return (b[size_t(i / 64)] >> (i % 64)) & 1; }
    static void set(std::vector<quint64>& b, qint64 i) { b[size_t(i / 64)] |= quint64(1) << (i % 64); }
    bool dense_ = false;
    qint64 lo_ = 0, hi_ = 0;
    // These two have the same size and offset and are filled only when dense_ is set; otherwise
    // hash_ serves for both.
    std::vector<quint64> want_, done_;
    QHash<double, bool> hash_;
    bool dense_index_ = false;
    std::vector<qint32> first_;
    QHash<double, qint64> first_hash_;
};

}  // namespace

// Notes the window's height in the host before the status line is shown, so that the destructor
// can return to it.
edit_run::edit_run(smart_grid& g, const QString& wait) : g_(&g) {
    grid_host_form* h = g.host();
    win_ = h ? h->host_window() : nullptr;
    if (h && h->has_lheight() && win_) h->set_lheight(win_->height());
    ui::prompts().status_visible(true);
    if (!wait.isEmpty()) ui::prompts().wait(wait);
}

// Runs on cancel and error as well. The height is put back only where the host keeps one above 0;
// the width stays as it is now.
edit_run::~edit_run() {
    ui::prompts().wait_clear();
    ui::prompts().status_visible(false);
    grid_host_form* h = g_ ? g_->host() : nullptr;
    if (h && h->has_lheight() && win_ && h->lheight() > 0) {
        win_->resize(win_->width(), h->lheight());
        h->Resize();
    }
}

void edit_run::step(qint64 n, qint64 total, const QString& alias) {
    // Does its work when the low ten bits of n are zero, at 0, 1024, 2048 and so on, so it is
    // cheap to call for each record.
    if ((n & 0x3FF) == 0) {
        shell::ponstatus progress;
        progress.drawstatus(double(n), double(total), alias, QString(), 0);
        core::poll_cancel();
        // A null grid ends the run by an exception, as there is nothing left to work on. Callers
        // must therefore expect step to throw in mid-loop.
        if (!g_) throw core::Abandon();
    }
}

bulk_edit::bulk_edit(smart_grid& g) : g_(g), session_(g.page_session()) {}

bulk_edit::~bulk_edit() {
    // Comes first: an unfinished change is discarded before orders and buffering modes are
    // restored and files closed.
    if (!done_) revert();
    for (const order_back& o : orders_) {
        try {
            // The table may have been closed meanwhile, so the pointer is compared with the
            // alias's present cursor before it is used.
            if (open_as(o.c, o.alias)) o.c->set_order(o.tag);
        } catch (const core::Error&) {}
    }
    for (const touched& t : touched_) {
        try {
            // A table that still has pending changes keeps its buffering mode.
            if (alive(t) && !t.c->has_pending()) t.c->set_buffering(t.mode);
        } catch (const core::Error&) {}
    }
    try {
        // The aliases are non-empty only for files this object tried to open; used() covers an
        // attempt that failed.
        tables::Session& s = tables::session(session_);
        for (const QString& a : {source_alias_, mother_alias_})
            if (!a.isEmpty() && s.used(a)) s.close(a);
    } catch (const core::Error&) {}
}

// Fetches the grid's condition into out and tells whether the edit may go on. A blank condition is
// accepted; otherwise it must parse to type 'L', and an expression that fails to parse is reported
// in the same way as one of another type.
bool bulk_edit::condition(QString& out) {
    out = reader_condition(g_, true);
    if (out.trimmed().isEmpty()) return true;
    tables::Cursor* c = g_.cursor();
    bool logical = false;
    try {
        logical = c && tables::Expr::parse(out).type(c->session(), c) == 'L';
    } catch (const core::Error&) {}
    if (!logical)
        ui::prompts().box(
            QStringLiteral("Условие фильтра не является логическим выражением:\r%1\rзаписи не изменены").arg(out),
            QStringLiteral("Замена"), ui::Icon::Stop);
    return logical;
}

// Brings a table under commit and revert; it must be called before the table is written. A
// repeated call can only change the name used in messages.
void bulk_edit::touch(tables::Cursor& c, const QString& stage) {
    for (touched& t : touched_)
        if (t.c == &c) {
            if (!stage.isEmpty()) t.stage = stage;
            return;
        }
    // The old mode is saved before the switch to 5. Adding the same table twice would save 5 as
    // its old mode, and the destructor would then restore that.
    touched_.push_back({&c, c.buffering(), c.alias(), stage});
    c.set_buffering(5);
}

// Compares the pointer without following it, so it may be asked about a cursor that no longer
// exists.
bool bulk_edit::open_as(const tables::Cursor* c, const QString& alias) const {
    try {
        return tables::session(session_).cursor(alias) == c;
    } catch (const core::Error&) {
        return false;
    }
}

QString bulk_edit::stage_of(const touched& t) const { return t.stage.isEmpty() ? t.alias : t.stage; }

// Opens a table under a fresh alias, taking a relative path from the working folder when one is
// given. Returns null for a blank path, a missing file or a failed open; opened is set only on
// success.
tables::Cursor* bulk_edit::open_file(const QString& path, bool& opened, QString& alias) {
    if (path.trimmed().isEmpty()) return nullptr;
    QString file = path.trimmed();
    const grid_host_form* h = g_.host();
    const QString work = h ? h->bulk_edit_targets().workdir : QString();
    if (QFileInfo(file).isRelative() && !work.isEmpty()) file = QDir(work).filePath(file);
    if (!QFileInfo::exists(file)) {
        // the extension may be left out, in any case
        const QFileInfo fi(file);
        const QDir d = fi.dir();
        QString found;
        // The folder is listed because names may differ in letter case: "Orders" also finds
        // "ORDERS.DBF".
        for (const QString& e : d.entryList(QDir::Files))
            if (e.compare(fi.fileName() + QStringLiteral(".dbf"), Qt::CaseInsensitive) == 0) found = d.filePath(e);
        if (found.isEmpty()) return nullptr;
        file = found;
    }
    tables::Session& s = tables::session(session_);
    alias = core::unique_name();
    try {
        // Opened again under its own alias, so that a cursor already on the same file is not taken
        // over.
        tables::Cursor& c = s.use(file, {.alias = alias, .again = true, .area = 0});
        opened = true;
        return &c;
    } catch (const core::Error&) {
        return nullptr;
    }
}

tables::Cursor* bulk_edit::source(bool mother_file) {
    // The flag is separate from the pointer, so a lookup that found nothing is not repeated. The
    // first call's mother_file therefore decides the answer for later calls too.
    if (source_looked_) return source_;
    source_looked_ = true;
    const grid_host_form* h = g_.host();
    if (!h) return nullptr;
    const grid_host_form::edit_targets t = h->bulk_edit_targets();
    // Where the window names its mother table, that table is the one written by
    // num (none when the grid shows it): the source alias may name another table
    // of the session, such as the audit file's table behind an import's viewer.
    if (mother_file && !t.mother.trimmed().isEmpty()) {
        source_ = mother();
        source_opened_ = mother_opened_;
        return source_;
    }
    const QString a = t.source_alias.trimmed();
    // No source alias, or the grid's own table, means there is no separate table to write to.
    if (a.isEmpty() || a.compare(g_.RecordSource().trimmed(), Qt::CaseInsensitive) == 0) return nullptr;
    tables::Session& s = tables::session(session_);
    source_ = s.cursor(a);
    if (!source_ && mother_file) {
        source_ = mother();
        source_opened_ = mother_opened_;
        return source_;
    }
    if (!source_) source_ = open_file(t.source_file, source_opened_, source_alias_);
    // A source found by alias or opened from its file is buffered here; one taken from mother()
    // was already touched there.
    if (source_) touch(*source_);
    return source_;
}

namespace {

// A file that holds a table: the name as given, else with ".dbf" (each
// path component found regardless of letter case). "" when there is none.
QString table_file(const QString& name) {
    // "orders" is tried as it stands and then as "orders.dbf"; "orders.dbf" and "orders.old" are
    // tried only as they stand.
    for (const QString& n : {name, core::has_ext(name, QStringLiteral("dbf")) || !core::just_ext(name).isEmpty()
                                       ? QString()
                                       : name + QStringLiteral(".dbf")}) {
        if (n.isEmpty()) continue;
        try {
            const QString p = core::resolve_path(n);
            if (QFileInfo(p).isFile()) return p;
        } catch (const core::Error&) {}
    }
    return {};
}

// Both slash styles and a drive letter count as absolute: "data/a.dbf" is relative, while
// "C:\a.dbf" and "/a.dbf" are not.
bool relative_name(const QString& m) {
    return !m.startsWith(u'/') && !m.startsWith(u'\\') && !(m.size() > 1 && m[1] == u':');
}

}  // namespace

// Finds the mother table by alias, then by path, then by bare file name along the folders. Null
// means either that the grid shows that table itself or that it was not found or not opened; in
// the latter cases mother_problem_ holds the reason.
tables::Cursor* bulk_edit::mother() {
    if (mother_looked_) return mother_;
    mother_looked_ = true;
    const grid_host_form* h = g_.host();
    if (!h) return nullptr;
    const grid_host_form::edit_targets t = h->bulk_edit_targets();
    const QString m = t.mother.trimmed();
    if (m.isEmpty()) return nullptr;
    tables::Session& s = tables::session(session_);
    const tables::Cursor* shown = g_.cursor();
    // A slash, a backslash or a .dbf ending marks a path; anything else is tried as an alias
    // first.
    const bool path = m.contains(u'/') || m.contains(u'\\') || core::has_ext(m, QStringLiteral("dbf"));
    if (!path) {
        if (tables::Cursor* c = s.cursor(m)) {
            if (c == shown) return nullptr;  // the grid shows the mother table itself
            mother_ = c;
            touch(*mother_);
            return mother_;
        }
    }
    const QString work = t.workdir.trimmed();
    // A plain alias that matched no open table leaves file empty and so goes on to the search by
    // name.
    QString file = path ? table_file(!work.isEmpty() && relative_name(m) ? core::add_bs(work) + m : m) : QString();
    if (file.isEmpty()) {
        // Only a fallback: a table of that name in the working folder, then
        // along the search path.
        QString name = core::just_fname(m);
        if (core::just_ext(name).isEmpty()) name += QStringLiteral(".dbf");
        QStringList folders;
        // The working folder, or the default folder without one, is searched before the search
        // path; the first folder with the file wins.
        folders << (work.isEmpty() ? core::default_folder() : work) << core::search_path();
        for (const QString& folder : folders) {
            try {
                file = table_file(core::add_bs(core::folder_path(folder)) + name);
            } catch (const core::Error&) {}
            if (!file.isEmpty()) break;
        }
        if (file.isEmpty()) {
            mother_problem_ = QStringLiteral("таблица %1 не найдена").arg(m);
            return nullptr;
        }
        // Records that the file was found by its name and not at the place given.
        mother_by_name_ = file;
    }
    // The grid already shows this file, perhaps under another alias, so there is no second table
    // to write.
    if (shown && core::same_file(shown->dbf_path(), file, QStringLiteral(".dbf"))) {
        mother_by_name_.clear();
        return nullptr;
    }
    // A cursor already open on the file is used as it is. mother_opened_ then stays false, and
    // write_by_num writes just the first row of a key.
    for (tables::Cursor* c : s.cursors())
        if (core::same_file(c->dbf_path(), file, QStringLiteral(".dbf"))) {
            mother_ = c;
            break;
        }
    if (!mother_) {
        mother_alias_ = core::unique_name();
        try {
            mother_ = &s.use(file, {.alias = mother_alias_, .again = true, .area = 0});
            mother_opened_ = true;
        } catch (const core::Error& e) {
            // Cleared so that the destructor does not try to close an alias that was not opened.
            mother_alias_.clear();
            mother_problem_ = QStringLiteral("%1 не открыта: %2").arg(file, e.message());
            return nullptr;
        }
    }
    touch(*mother_);
    return mother_;
}

tables::Cursor* bulk_edit::history() {
    if (history_looked_) return history_;
    history_looked_ = true;
    const grid_host_form* h = g_.host();
    if (!h) return nullptr;
    const QString a = h->bulk_edit_targets().history_alias.trimmed();
    if (a.isEmpty()) return nullptr;
    history_ = tables::session(session_).cursor(a);
    if (history_) {
        try {
            // An error while switching the buffering is swallowed, and the history table is still
            // returned.
            touch(*history_);
        } catch (const core::Error&) {}
    }
    return history_;
}

// Puts the table in num order for seeking. The previous tag is saved on the first call for a table
// and restored by the destructor; further calls return at once, so the order must not be changed
// in between.
void bulk_edit::ensure_num_order(tables::Cursor& t) {
    for (const order_back& o : orders_)
        if (o.c == &t) return;
    orders_.push_back({&t, t.alias(), t.order_tag()});
    // The tag is recognised by its key expression, whatever its name; a new one is built only when
    // none is found.
    for (int n = 1; !t.tag_name(n).isEmpty(); ++n)
        if (t.tag_key(n).trimmed().compare(QStringLiteral("num"), Qt::CaseInsensitive) == 0) {
            t.set_order(t.tag_name(n));
            return;
        }
    const bool none = t.tag_name(1).isEmpty();
    if (none) ui::prompts().wait(QStringLiteral("ждите, идет индексирование файла"));
    t.index_on(QStringLiteral("num"), QStringLiteral("num"));
    if (none) ui::prompts().wait_clear();
    t.set_order(QStringLiteral("num"));
}

int bulk_edit::write_by_num(tables::Cursor& t, bool opened_here, double key, const QString& field,
                            const core::Value& value, bool log) {
    return write_by_num(
        t, opened_here, key, field, [&value](const core::Value&) { return value; }, log);
}

// Applies f to the rows of one key and returns how many were written. 0 means no such field, no
// such key, or a row that differs from as_read; just the last case raises skipped_.
int bulk_edit::write_by_num(tables::Cursor& t, bool opened_here, double key, const QString& field,
                            const std::function<core::Value(const core::Value&)>& f, bool log,
                            const core::Value* as_read) {
    ensure_num_order(t);
    const int fi = t.field_index(field);
    if (fi < 0) return 0;
    int n = 0;
    // The found flag tells; the end of the table says nothing under near search.
    if (!t.seek_unfiltered(core::Value::number(key))) return 0;
    const int num = t.field_index(QStringLiteral("num"));
    // The first row of the key is the one the grid's row was read from; the
    // seek read it as it stands on disk now. When another workstation has
    // changed it, the key is left alone.
    if (as_read && !same_field_value(t.field_value(fi), *as_read)) {
        ++skipped_;
        return 0;
    }
    do {
        t.replace(fi, f(t.field_value(fi)));
        ++n;
        // Logged after the replace, so the history row carries the new value.
        if (log) log_row(t);
        // Only a table opened here has all its rows of the key written; otherwise the first row is
        // enough. Skipping follows the num order, where rows of one key stand together.
        if (!opened_here) break;
        t.skip(1);
    } while (!t.eof() && t.field_value(num).as_double() == key);
    return n;
}

// Writes every row whose num is among keys in a single pass and counts in missing the keys that
// met no row. The count goes by entries, so an unmatched key listed twice counts as 2.
qint64 bulk_edit::write_joined(tables::Cursor& t, const std::vector<double>& keys, const QString& field,
                               const std::function<core::Value(const core::Value&)>& f, edit_run& run,
                               qint64& missing) {
    missing = 0;
    if (keys.empty()) return 0;
    const int fi = t.field_index(field);
    const int num = t.field_index(QStringLiteral("num"));
    // Without the field or num nothing can be matched, so all keys are reported missing.
    if (fi < 0 || num < 0) {
        missing = qint64(keys.size());
        return 0;
    }
    key_set wanted(keys);
    plain_order plain(t, true);
    const qint64 total = t.reccount();
    qint64 n = 0, written = 0;
    t.scan(QString(), [&](tables::Cursor& cur) {
        run.step(++n, total, cur.alias());
        // Returning true goes on with the scan; a row that is not wanted is just passed over.
        if (!wanted.take(cur.field_value(num).as_double(), true)) return true;
        cur.replace(fi, f(cur.field_value(fi)));
        ++written;
        return true;
    });
    for (double k : keys)
        if (!wanted.taken(k)) ++missing;
    return written;
}

bool bulk_edit::read_by_num(tables::Cursor& t, double key, const QString& field, core::Value& out) {
    ensure_num_order(t);
    const int fi = t.field_index(field);
    // out is left unchanged when the field or the key is not found.
    if (fi < 0 || !t.seek_unfiltered(core::Value::number(key))) return false;
    out = t.field_value(fi);
    return true;
}

// Writes the rows of many keys and returns the keys left alone because their value had changed
// since it was read. Few keys are sought one by one, many are handled in one pass over the table.
QSet<double> bulk_edit::write_keys(tables::Cursor& t, bool opened_here, const std::vector<double>& keys,
                                   const QString& field, const std::function<core::Value(const core::Value&)>& f,
                                   bool log, edit_run& run, const std::vector<core::Value>* as_read) {
    QSet<double> left;
    const int fi = t.field_index(field);
    const int num = t.field_index(QStringLiteral("num"));
    if (fi < 0 || num < 0 || keys.empty()) return left;
    // The values are matched to the keys by position; with a different count they are not used,
    // and no comparison is made.
    if (as_read && as_read->size() != keys.size()) as_read = nullptr;
    const qint64 total = t.reccount();
    // For 1000 records, 10 keys give 320 and are sought singly, while 100 keys give 3200 and lead
    // to one full pass.
    if (qint64(keys.size()) * 32 < total) {
        for (size_t i = 0; i < keys.size(); ++i) {
            run.step(qint64(i), qint64(keys.size()), t.alias());
            const int before = skipped_;
            write_by_num(t, opened_here, keys[i], field, f, log, as_read ? &(*as_read)[i] : nullptr);
            // write_by_num returns 0 for a missing key too, so the rise of skipped_ is what tells
            // a changed row.
            if (skipped_ != before) left.insert(keys[i]);
        }
        return left;
    }
    // Many keys: one pass, the filter set aside (rows are found by num
    // whatever the table's filter); the first record of a key is the one the
    // num order finds first. The value as read of a key is that of its first
    // row in the grid.
    key_set wanted(keys);
    if (as_read) wanted.index(keys);
    plain_order plain(t, true);
    // One pass in record order: buffered writes leave the read-ahead alone.
    qint64 n = 0;
    QSet<double> seen;  // keys whose first row went by
    t.scan(QString(), [&](tables::Cursor& cur) {
        run.step(++n, total, cur.alias());
        const double key = cur.field_value(num).as_double();
        // Where every row of a key is written, take accepts the later rows as well; left keeps
        // those of a skipped key from being changed after its first row was refused.
        if (!wanted.take(key, opened_here) || left.contains(key)) return true;
        const core::Value now = cur.field_value(fi);
        // Only the table opened here gives a key more than one row.
        if (as_read && (!opened_here || !seen.contains(key))) {
            // Just the first row of a key is compared, since the value read belongs to that row;
            // later rows may rightly hold something else.
            if (opened_here) seen.insert(key);
            const qint64 at = wanted.first(key);
            if (at >= 0 && !same_field_value(now, (*as_read)[size_t(at)])) {
                ++skipped_;
                left.insert(key);
                return true;
            }
        }
        cur.replace(fi, f(now));
        if (log) log_row(cur);
        return true;
    });
    return left;
}

// Appends a copy of the row to the history table, matching fields by name whatever their order.
// Without a history table it does nothing, and a failure here does not stop the edit itself.
void bulk_edit::log_row(tables::Cursor& from) {
    tables::Cursor* h = history();
    if (!h) return;
    try {
        std::vector<core::Value> row;
        row.reserve(size_t(h->field_count()));
        for (int i = 0; i < h->field_count(); ++i) {
            const int j = from.field_index(h->field_name(i));
            row.push_back(j >= 0 ? from.field_value(j) : blank_of(h->field_type(i)));
        }
        const double key = from.value(QStringLiteral("num")).as_double();
        h->append(row);
        // created, num, num2 in this order; a missing one ends the run of them
        h->replace(QStringLiteral("created"), core::Value::datetime(QDateTime::currentDateTime()));
        // num becomes the history table's own record count after the append, and the source key
        // moves to num2: key 7 logged as row 12 gives num 12 and num2 7.
        h->replace(QStringLiteral("num"), core::Value::number(double(h->reccount())));
        h->replace(QStringLiteral("num2"), core::Value::number(key));
    } catch (const core::Error&) {}
}

bool bulk_edit::commit() {
    // Every table is tested before any is written, so a change made
    // meanwhile by another workstation leaves all of them as they were.
    QStringList changed, written;
    QString error;
    for (const touched& t : touched_) {
        // Tested before the pointer is followed, as the table may have been closed since it was
        // touched.
        if (!alive(t)) {
            error = QStringLiteral("%1: таблица закрыта").arg(stage_of(t));
            break;
        }
        try {
            // Conflicts are collected from all tables, so the message can name each of them; an
            // error ends the check at once.
            if (t.c->pending_conflict()) changed << stage_of(t);
        } catch (const core::Error& e) {
            error = QStringLiteral("%1: %2").arg(stage_of(t), e.message());
            break;
        }
    }
    if (changed.isEmpty() && error.isEmpty()) {
        for (const touched& t : touched_) {
            try {
                // Asked before the update, which leaves nothing pending, so that only tables with
                // real changes are listed as written.
                const bool had = t.c->has_pending();
                t.c->table_update(true);
                if (had) written << stage_of(t);
            } catch (const core::Error& e) {
                error = QStringLiteral("%1: %2").arg(stage_of(t), e.message());
                break;
            }
        }
    }
    // Set on success and failure alike, so that the destructor does not revert a second time.
    done_ = true;
    if (changed.isEmpty() && error.isEmpty()) {
        if (skipped_ > 0)
            ui::prompts().box(
                QStringLiteral("Записи, измененные в исходной таблице после их чтения, оставлены как есть: %1")
                    .arg(skipped_),
                QStringLiteral("Замена"), ui::Icon::Exclamation);
        return true;
    }
    // After a conflict or an error the changes still pending in the tables are dropped; those
    // already written stay and are named in the message.
    for (const touched& t : touched_) {
        try {
            if (alive(t)) t.c->table_revert();
        } catch (const core::Error&) {}
    }
    QString text = changed.isEmpty()
                       ? QStringLiteral("Изменения не записаны: ошибка записи, %1").arg(error)
                       : QStringLiteral("Изменения не записаны: записи таблиц %1 изменены другим пользователем")
                             .arg(changed.join(u", "));
    // A table committed before the failing one keeps its changes: say so.
    if (!written.isEmpty()) text += QStringLiteral("\rУже записаны: %1").arg(written.join(u", "));
    ui::prompts().box(text, QStringLiteral("Замена"), ui::Icon::Stop);
    return false;
}

void bulk_edit::revert() {
    for (const touched& t : touched_) {
        try {
            // A table that was closed is passed over, and an error in one table does not keep the
            // others from being reverted.
            if (alive(t)) t.c->table_revert();
        } catch (const core::Error&) {}
    }
    done_ = true;
}

}  // namespace grid
