// SQLite virtual table module over the engine's cursors.

#include "tables/sql_vtab.h"

#include "core/codepage.h"
#include "core/error.h"
#include "tables/cursor.h"
#include "tables/sql_executor.h"
#include "tables/field_def.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>

namespace tables::sql {

namespace {

// Lets SQLite read a table straight from DBF records, or from buffered rows when the source is
// overlaid. x_best_index encodes its plan in idxNum, x_filter turns that into a scan from record 1
// or a list of hits, and settle moves to the next visible row for both x_filter and x_next.
// x_column then converts fields of the row that settle loaded. The cursors of a table share its
// VtabSource, so a record image, an index or a lookup count made for one lookup serves later ones.
// Exceptions must not cross SQLite's C frames, so the callbacks that read rows store them in the
// source and return SQLITE_ERROR.
thread_local const RowProgressFn* progress_fn = nullptr;

// Windows-1251 byte to UTF-8: up to 3 bytes and the length.
struct Utf8Table {
    // There is no terminator, so an entry is read together with its len.
    unsigned char bytes[256][3];
    unsigned char len[256];
    // Converts each byte through the engine's own code page routine. For example 0xC0 (Cyrillic
    // capital A) gives D0 90 with length 2, and 0x88 (the euro sign) gives E2 82 AC with length 3.
    Utf8Table() {
        for (int b = 0; b < 256; ++b) {
            char c = static_cast<char>(b);
            QByteArray u = core::from_cp1251(&c, 1).toUtf8();
            len[b] = static_cast<unsigned char>(u.size());
            for (int i = 0; i < u.size() && i < 3; ++i) bytes[b][i] = static_cast<unsigned char>(u[i]);
        }
    }
};
const Utf8Table& utf8_table() {
    // Built on the first text column read and shared by all threads afterwards; C++ guarantees
    // that the initialisation runs once.
    static const Utf8Table t;
    return t;
}

// base must stay the first member: SQLite keeps a pointer to it, and the callbacks cast that
// pointer back to Vtab. The source is borrowed, not owned.
struct Vtab {
    sqlite3_vtab base;
    VtabSource* src;
};

// base comes first for the same cast as in Vtab. The current row is recno; rec points at its bytes
// in the image or the batch and stays unset for an overlaid source, whose values come from rows.
struct VCursor {
    sqlite3_vtab_cursor base;
    VtabSource* src;
    qint64 recno = 0;
    qint64 count = 0;
    // A batch of records read from the file.
    QByteArray batch;
    // The batch holds records batch_first up to, but not including, batch_first + batch_n; batch_n
    // = 0 means nothing usable is loaded.
    qint64 batch_first = 0, batch_n = 0;
    const char* rec = nullptr;
    // Rows of an index lookup (empty: a full scan).
    std::vector<qint64> hits;  // by record number
    // Points either at this cursor's own hits or at the recnos of an index in the source; hit and
    // hit_end bound the part still to visit.
    const qint64* hit_at = nullptr;
    size_t hit = 0, hit_end = 0;
    bool by_hits = false;
    bool rising = false;  // the hits come in record order: read in batches
    bool eof = true;
    std::string text;  // scratch for C fields
};

constexpr qint64 k_batch = 512;

// An N or F field as written by the usual writers (blanks, a sign, digits, a
// point): the exact value from the digits and one division, as strtod gives
// it. False for anything else (the general decoder reads it then).
bool plain_number(const char* p, int width, double* out) {
    // Traced on "  -12.50": the blanks are passed, neg is set, m becomes 1250 with decimals = 2,
    // and 1250 / 100 gives 12.5, negated at the end.
    int i = 0;
    while (i < width && p[i] == ' ') ++i;
    bool neg = false;
    if (i < width && p[i] == '-') neg = true, ++i;
    quint64 m = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; i < width; ++i) {
        const char ch = p[i];
        if (ch >= '0' && ch <= '9') {
            m = m * 10 + static_cast<quint64>(ch - '0');
            ++digits;
            if (point) ++decimals;
        } else if (ch == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    while (i < width && p[i] == ' ') ++i;
    // Up to 15 digits fit a double exactly, and so do these powers of ten, so the single division
    // is correctly rounded. The limit also discards an m that wrapped on a longer number. A blank
    // field has no digits and is refused, as is "12 3", where the loop stops before the width.
    if (i != width || digits == 0 || digits > 15) return false;
    static const double pow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double v = static_cast<double>(m) / pow10[decimals];
    *out = neg ? -v : v;
    return true;
}

void keep_error(VtabSource* src) {
    // Must run inside a catch block, where current_exception is set. The first failure is kept, as
    // later ones may be mere consequences of it.
    if (src->error && !*src->error) *src->error = std::current_exception();
}

// Makes recno the current row, trying the overlaid rows, then the image, then the file. False
// means there is no such record. row_deleted, field_value and x_column rely on a successful call
// before them.
bool load(VCursor* c) {
    VtabSource* s = c->src;
    if (s->overlaid) return c->recno >= 1 && c->recno <= static_cast<qint64>(s->rows.size());
    DbfFile& f = s->cursor->file();
    if (s->image_n > 0) {
        if (c->recno < 1 || c->recno > s->image_n) return false;
        c->rec = s->image.constData() + (c->recno - 1) * f.record_length();
        return true;
    }
    // Not read_blocks: SQLite asks for records one by one, in an order of its own.
    if (c->by_hits && !c->rising) {
        // A lookup: the one record, not a batch after it.
        const int len = f.record_length();
        if (c->batch.size() < len) c->batch.resize(len);
        // The one-record batch is described like any other, so the window fields stay true to the
        // buffer.
        c->batch_first = c->recno;
        c->batch_n = f.read_records(c->recno, 1, c->batch.data());
        if (c->batch_n <= 0) return false;
        c->rec = c->batch.constData();
        return true;
    }
    // With batch_first = 513 and 512 records, 513 to 1024 are served from memory and 1025 causes a
    // read. The new batch starts at the record asked for, which suits scans and rising hits
    // because both move forward.
    if (c->recno < c->batch_first || c->recno >= c->batch_first + c->batch_n) {
        const int len = f.record_length();
        if (c->batch.size() < len * k_batch) c->batch.resize(len * k_batch);
        c->batch_first = c->recno;
        c->batch_n = f.read_records(c->recno, k_batch, c->batch.data());
        if (c->batch_n <= 0) return false;
    }
    c->rec = c->batch.constData() + (c->recno - c->batch_first) * f.record_length();
    return true;
}

bool row_deleted(VCursor* c) {
    // An overlaid source has no record bytes, so its flag comes from the parallel vector; a DBF
    // record carries '*' in its first byte when deleted.
    if (c->src->overlaid) return c->src->row_deleted[static_cast<size_t>(c->recno - 1)] != 0;
    return c->rec[0] == '*';
}

// Moves to the next visible row from recno (inclusive).
void settle(VCursor* c) {
    // Set before the search, so the progress also moves when no visible row follows.
    c->src->at = c->recno;
    if (c->by_hits) {
        // Indexes and hit lists include deleted records, so hiding them happens here. A hit that
        // does not load is skipped and the lookup goes on, while a full scan ends at the first
        // record that does not load.
        while (c->hit < c->hit_end) {
            c->recno = c->hit_at[c->hit];
            if (load(c) && !(c->src->hide_deleted && row_deleted(c))) {
                c->eof = false;
                return;
            }
            ++c->hit;
        }
        c->eof = true;
        return;
    }
    while (c->recno <= c->count) {
        if (!load(c)) break;
        if (!(c->src->hide_deleted && row_deleted(c))) {
            c->eof = false;
            // Called for visible rows of a full scan, not for lookups. If it throws, x_filter or
            // x_next catches the exception and SQLite stops the statement.
            if (progress_fn) (*progress_fn)(c->src->cursor->alias(), c->recno, c->count);
            c->src->at = c->recno;
            return;
        }
        ++c->recno;
    }
    c->eof = true;
}

// Maps a value to the number that SQLite sees for it, so a lookup key compares on the same scale.
// build_index and scan_equal both use it and must agree; nulls and empty dates are dropped before
// the call.
double key_of(const core::Value& v) {
    switch (v.kind()) {
        case core::Value::Kind::Date:
        case core::Value::Kind::DateTime: return result_number(v);
        case core::Value::Kind::Logical: return v.as_bool() ? 1 : 0;
        default: return v.as_double();
    }
}

int x_connect(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
    if (argc < 4) return SQLITE_ERROR;
    // SQLite passes the module, database and table names first, so argv[3] is the first module
    // argument: the address of the source, printed in decimal by create_vtab.
    auto* src = reinterpret_cast<VtabSource*>(static_cast<quintptr>(std::strtoull(argv[3], nullptr, 10)));
    const DbfFile& f = src->cursor->file();
    QString schema = QStringLiteral("CREATE TABLE x(");
    // Columns are declared in field order, so a SQLite column number is also a field number. They
    // carry no type, so SQLite applies no affinity to the values.
    for (int i = 0; i < f.field_count(); ++i) {
        if (i) schema += u',';
        schema += u'"' + f.field(i).name + u'"';
    }
    // The hidden column comes last, at index field_count(), which is how x_column recognises it.
    // HIDDEN keeps it out of SELECT *.
    schema += QStringLiteral("%1\"_DEL\" HIDDEN)").arg(f.field_count() ? QStringLiteral(",") : QString());
    int rc = sqlite3_declare_vtab(db, schema.toUtf8().constData());
    if (rc != SQLITE_OK) {
        *err = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    auto* v = new Vtab{};
    v->src = src;
    *out = &v->base;
    return SQLITE_OK;
}

int x_disconnect(sqlite3_vtab* v) {
    delete reinterpret_cast<Vtab*>(v);
    return SQLITE_OK;
}

int x_best_index(sqlite3_vtab* vt, sqlite3_index_info* info) {
    auto* v = reinterpret_cast<Vtab*>(vt);
    const DbfFile& f = v->src->cursor->file();
    // At least 1, so that an empty table still gives a valid logarithm and a positive cost.
    const double rows = std::max<double>(1, static_cast<double>(v->src->cursor->reccount()));
    int best = -1;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
        // A negative column is the rowid. It finds one record directly, so it beats a column match
        // and ends the search; among columns the first suitable one is kept.
        if (c.iColumn < 0) {
            best = i;
            break;
        }
        if (c.iColumn >= f.field_count()) continue;
        char t = f.field(c.iColumn).type;
        if (std::strchr("NFIBYDTL", t) && best < 0) best = i;
    }
    if (best >= 0) {
        const auto& c = info->aConstraint[best];
        info->aConstraintUsage[best].argvIndex = 1;
        // The plan number for x_filter: 0 is a full scan, -1 a rowid lookup, n + 1 a lookup on
        // column n. Without the shift, column 0 would look like a scan.
        info->idxNum = c.iColumn < 0 ? -1 : c.iColumn + 1;
        // For 1,000,000 records a column lookup costs about 30 against 1,000,000 for a scan, which
        // steers joins to the lookup. omit is not set, so SQLite still checks the equality itself.
        info->estimatedCost = c.iColumn < 0 ? 1 : 10 + std::log2(rows);
        info->estimatedRows = c.iColumn < 0 ? 1 : 4;
        if (c.iColumn < 0) info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
    } else {
        info->idxNum = 0;
        info->estimatedCost = rows;
        info->estimatedRows = static_cast<sqlite3_int64>(rows);
    }
    return SQLITE_OK;
}

int x_open(sqlite3_vtab* vt, sqlite3_vtab_cursor** out) {
    // The new cursor is at its end until x_filter sets the count and the first row.
    auto* c = new VCursor{};
    c->src = reinterpret_cast<Vtab*>(vt)->src;
    *out = &c->base;
    return SQLITE_OK;
}

int x_close(sqlite3_vtab_cursor* cur) {
    delete reinterpret_cast<VCursor*>(cur);
    return SQLITE_OK;
}

core::Value field_value(VCursor* c, int i) {
    if (c->src->overlaid) return c->src->rows[static_cast<size_t>(c->recno - 1)][static_cast<size_t>(i)];
    return c->src->cursor->file().decode(c->rec, i);
}

// 256 MiB; larger tables are indexed in batches and their lookups read from the file.
constexpr qint64 k_image_limit = 256LL << 20;

void build_index(VtabSource* s, int col) {
    std::vector<std::pair<double, qint64>> pairs;
    VCursor c;
    c.src = s;
    c.count = s->overlaid ? static_cast<qint64>(s->rows.size()) : s->cursor->file().record_count();
    // The first index built on a source may load the image, and an index on another column then
    // reuses it. Once image_n is set, load serves every cursor of this source from memory, and
    // x_filter takes image_n as the record count.
    if (!s->overlaid && s->image_n == 0) {
        DbfFile& f = s->cursor->file();
        const qint64 bytes = c.count * f.record_length();
        if (c.count > 0 && bytes <= k_image_limit) {
            s->image.resize(static_cast<qsizetype>(bytes));
            s->image_n = f.read_records(1, c.count, s->image.data());
            c.count = s->image_n;
        }
    }
    pairs.reserve(static_cast<size_t>(c.count));
    for (c.recno = 1; c.recno <= c.count; ++c.recno) {
        if (!load(&c)) break;
        core::Value v = field_value(&c, col);
        // SQL equality never matches NULL, and an empty date reaches SQLite as NULL, so neither
        // gets a key. NaN is left out below because it would break the ordering of the sort.
        if (v.is_null() ||
            ((v.kind() == core::Value::Kind::Date || v.kind() == core::Value::Kind::DateTime) && v.is_empty_date()))
            continue;
        const double key = key_of(v);
        if (!std::isnan(key)) pairs.emplace_back(key, c.recno);
    }
    s->indexes[col].build(pairs);
}

// The record numbers whose column equals key, by the same comparison as the
// index gives, in record order.
void scan_equal(VCursor* c, int col, double key) {
    // A cursor of its own, so the scan does not disturb the caller's position or batch.
    VCursor s;
    s.src = c->src;
    s.count = c->count;
    if (!std::isnan(key)) {
        for (s.recno = 1; s.recno <= s.count; ++s.recno) {
            if (!load(&s)) break;
            core::Value v = field_value(&s, col);
            if (v.is_null() ||
                ((v.kind() == core::Value::Kind::Date || v.kind() == core::Value::Kind::DateTime) && v.is_empty_date()))
                continue;
            if (key_of(v) == key) c->hits.push_back(s.recno);
        }
    }
    // Taken after the last push_back, since a growing vector moves its storage.
    c->hit_at = c->hits.data();
    c->hit = 0;
    c->hit_end = c->hits.size();
    c->rising = true;
}

int x_filter(sqlite3_vtab_cursor* cur, int idx_num, const char*, int argc, sqlite3_value** argv) {
    auto* c = reinterpret_cast<VCursor*>(cur);
    try {
        VtabSource* s = c->src;
        // The same order of sources as in load, so the count fits the rows that load will serve.
        c->count = s->overlaid      ? static_cast<qint64>(s->rows.size())
                   : s->image_n > 0 ? s->image_n
                                    : s->cursor->file().record_count();
        // Drops the batch of an earlier run, so that the file is read again.
        c->batch_n = 0;
        c->by_hits = false;
        c->rising = false;
        c->hits.clear();
        c->hit = c->hit_end = 0;
        c->hit_at = nullptr;
        if (idx_num != 0 && argc == 1) {
            c->by_hits = true;
            sqlite3_value* key = argv[0];
            int kt = sqlite3_value_type(key);
            // A NULL or text key leaves the range empty, so settle reports the end at once.
            if (kt == SQLITE_INTEGER || kt == SQLITE_FLOAT) {
                if (idx_num < 0) {
                    qint64 r = sqlite3_value_int64(key);
                    if (r >= 1 && r <= c->count) c->hits.push_back(r);
                    c->hit_at = c->hits.data();
                    // The counter lives in the source and is touched only while the column has no
                    // index. In a join with 1000 numeric outer keys the first scans, the second
                    // builds the index, and the other 998 just probe it.
                    c->hit_end = c->hits.size();
                } else if (int col = idx_num - 1; !s->indexes.count(col) && s->lookups[col]++ == 0) {
                    // The first lookup (a constant compared once, most often):
                    // one pass beats sorting every record into an index that
                    // no later lookup may use. A second lookup builds it.
                    scan_equal(c, col, sqlite3_value_double(key));
                } else {
                    if (!s->indexes.count(col)) build_index(s, col);
                    const KeyIndex& ix = s->indexes[col];
                    auto range = ix.find(sqlite3_value_double(key));
                    // The pointer stays good while other columns get indexes, because an
                    // unordered_map does not move its elements.
                    c->hit_at = ix.recnos.data();
                    c->hit = range.first;
                    c->hit_end = range.second;
                }
            }
        } else {
            c->recno = 1;
        }
        settle(c);
        return SQLITE_OK;
    } catch (...) {
        keep_error(c->src);
        return SQLITE_ERROR;
    }
}

int x_next(sqlite3_vtab_cursor* cur) {
    auto* c = reinterpret_cast<VCursor*>(cur);
    try {
        if (c->by_hits)
            ++c->hit;
        else
            ++c->recno;
        settle(c);
        return SQLITE_OK;
    } catch (...) {
        keep_error(c->src);
        return SQLITE_ERROR;
    }
}

int x_eof(sqlite3_vtab_cursor* cur) { return reinterpret_cast<VCursor*>(cur)->eof ? 1 : 0; }

int x_column(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int i) {
    auto* c = reinterpret_cast<VCursor*>(cur);
    try {
        const DbfFile& f = c->src->cursor->file();
        if (i >= f.field_count()) {
            sqlite3_result_int(ctx, row_deleted(c) ? 1 : 0);
            return SQLITE_OK;
        }
        const Field& fd = f.field(i);
        // overlaid is tested first because rec is not set then. Binary and null fields go through
        // field_value below.
        if (!c->src->overlaid && fd.type == 'C' && !fd.binary && !(fd.nullable && f.is_null(c->rec, i))) {
            // Text straight from the record bytes, trailing blanks kept.
            const auto& t = utf8_table();
            const unsigned char* p = reinterpret_cast<const unsigned char*>(c->rec + fd.offset);
            std::string& out = c->text;
            out.clear();
            for (int k = 0; k < fd.width; ++k) {
                unsigned char b = p[k];
                // ASCII bytes are the same in UTF-8 and skip the table; a zero byte becomes a
                // blank.
                if (b < 0x80)
                    out.push_back(static_cast<char>(b ? b : ' '));
                else
                    out.append(reinterpret_cast<const char*>(t.bytes[b]), t.len[b]);
            }
            // SQLITE_TRANSIENT makes SQLite copy the text, so the scratch string can be reused for
            // the next column.
            sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
            return SQLITE_OK;
        }
        double x;
        if (!c->src->overlaid && (fd.type == 'N' || fd.type == 'F') && !(fd.nullable && f.is_null(c->rec, i)) &&
            plain_number(c->rec + fd.offset, fd.width, &x)) {
            sqlite3_result_double(ctx, x);
            return SQLITE_OK;
        }
        result_value(ctx, field_value(c, i));
        return SQLITE_OK;
    } catch (...) {
        keep_error(c->src);
        sqlite3_result_error(ctx, "column", -1);
        return SQLITE_ERROR;
    }
}

int x_rowid(sqlite3_vtab_cursor* cur, sqlite3_int64* out) {
    *out = reinterpret_cast<VCursor*>(cur)->recno;
    return SQLITE_OK;
}

sqlite3_module make_module() {
    // Callbacks left null are not offered; without xUpdate the table is read-only in SQL. Create
    // and connect share a function because the module stores nothing of its own.
    sqlite3_module m{};
    m.iVersion = 1;
    m.xCreate = x_connect;
    m.xConnect = x_connect;
    m.xBestIndex = x_best_index;
    m.xDisconnect = x_disconnect;
    m.xDestroy = x_disconnect;
    m.xOpen = x_open;
    m.xClose = x_close;
    m.xFilter = x_filter;
    m.xNext = x_next;
    m.xEof = x_eof;
    m.xColumn = x_column;
    m.xRowid = x_rowid;
    return m;
}

}  // namespace

// The pointer refers to this object's own fn_, so the scope must outlive the statements run under
// it. Scopes nest: the destructor puts back the function that was active before, on the same
// thread.
RowProgressScope::RowProgressScope(RowProgressFn fn) : fn_(std::move(fn)), saved_(progress_fn) { progress_fn = &fn_; }
RowProgressScope::~RowProgressScope() { progress_fn = saved_; }
const RowProgressFn* row_progress() { return progress_fn; }

namespace {
// build and find must both use this function, and keys that compare equal must hash alike. Both
// keep NaN away from it.
quint64 key_hash(double key) {
    if (key == 0) key = 0;  // -0 and 0 are one key
    quint64 bits;
    std::memcpy(&bits, &key, sizeof bits);
    bits ^= bits >> 29;
    return bits * 0x9E3779B97F4A7C15ULL;
}
}  // namespace

void KeyIndex::build(std::vector<std::pair<double, qint64>>& pairs) {
    // A stable sort keeps the record order of the input among equal keys.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    keys.resize(pairs.size());
    recnos.resize(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) keys[i] = pairs[i].first, recnos[i] = pairs[i].second;
    // A power of two at least twice the number of pairs: 100 pairs give 256 buckets and mask 255.
    // At least half stay free, so every probe loop meets a -1 and ends.
    size_t cap = 16;
    while (cap < pairs.size() * 2) cap *= 2;
    buckets.assign(cap, -1);
    mask = cap - 1;
    for (size_t i = 0; i < keys.size(); ++i) {
        // A repeated value gets one bucket, at its first pair. Keys 3, 3, 7 fill two buckets,
        // holding 0 and 2, and find(3) walks on from 0 to answer {0, 2}.
        if (i > 0 && keys[i] == keys[i - 1]) continue;
        quint64 h = key_hash(keys[i]) & mask;
        while (buckets[h] >= 0) h = (h + 1) & mask;
        buckets[h] = static_cast<qint32>(i);
    }
}

std::pair<size_t, size_t> KeyIndex::find(double key) const {
    // An index not built yet has no buckets to probe.
    if (buckets.empty() || std::isnan(key)) return {0, 0};
    for (quint64 h = key_hash(key) & mask; buckets[h] >= 0; h = (h + 1) & mask) {
        size_t first = static_cast<size_t>(buckets[h]);
        // Another value sits in this bucket, so the probe goes on to the next one, wrapping at the
        // mask.
        if (keys[first] != key) continue;
        size_t last = first + 1;
        while (last < keys.size() && keys[last] == key) ++last;
        return {first, last};
    }
    return {0, 0};
}

// Expects a date or a date-time. A date-time becomes days with a fraction, half a day of
// milliseconds adding 0.5; value_of reverses this.
double result_number(const core::Value& v) {
    if (v.kind() == core::Value::Kind::DateTime)
        return static_cast<double>(v.datetime_ms()) / static_cast<double>(core::Value::ms_per_day);
    return static_cast<double>(v.julian_day());
}

void result_value(sqlite3_context* ctx, const core::Value& v) {
    using K = core::Value::Kind;
    switch (v.kind()) {
        case K::Null: sqlite3_result_null(ctx); return;
        case K::Logical: sqlite3_result_int(ctx, v.as_bool() ? 1 : 0); return;
        case K::Integer: sqlite3_result_int64(ctx, v.as_int()); return;
        case K::Number:
        case K::Currency: sqlite3_result_double(ctx, v.as_double()); return;
        case K::Character: {
            // The UTF-8 copy dies at the return, hence SQLITE_TRANSIENT.
            QByteArray u = v.as_string().toUtf8();
            sqlite3_result_text(ctx, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
            return;
        }
        case K::Date:
            if (v.is_empty_date())
                sqlite3_result_null(ctx);
            else
                sqlite3_result_int64(ctx, v.julian_day());
            return;
        case K::DateTime:
            if (v.is_empty_date())
                sqlite3_result_null(ctx);
            else
                sqlite3_result_double(ctx, result_number(v));
            return;
        case K::Binary: {
            const QByteArray& b = v.as_bytes();
            sqlite3_result_blob(ctx, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
            return;
        }
        default:
            throw core::Error(core::err::type_mismatch,
                              QStringLiteral("Значение этого типа нельзя использовать в SQL."));
    }
}

core::Value value_of(sqlite3_value* v, char type) {
    const int t = sqlite3_value_type(v);
    // NULL comes back as the empty date or date-time for those types, the reverse of result_value.
    if (t == SQLITE_NULL) {
        if (type == 'D') return core::Value::empty_date();
        if (type == 'T') return core::Value::empty_datetime();
        return core::Value::null(type == '?' ? 'U' : type);
    }
    auto text = [&] {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    };
    auto blob = [&] { return QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)); };
    // There is no default, so a type letter not listed here falls through to the switch on
    // SQLite's own storage class.
    switch (FieldType(type)) {
        case FieldType::Character:
        case FieldType::Varchar: return core::Value::text(text());
        case FieldType::Memo: return core::Value::memo(text());
        case FieldType::Integer: return core::Value::integer(sqlite3_value_int64(v));
        case FieldType::Currency: return core::Value::currency(sqlite3_value_double(v));
        case FieldType::Date: return core::Value::date_jd(sqlite3_value_int64(v));
        case FieldType::DateTime:
            // The product of a fractional day is rarely a whole number, so it is rounded to the
            // nearest millisecond.
            return core::Value::datetime_ms(std::llround(sqlite3_value_double(v) * core::Value::ms_per_day));
        case FieldType::Logical: return core::Value::logical(sqlite3_value_int64(v) != 0);
        case FieldType::General:
        case FieldType::Blob:
        case FieldType::Varbinary: return core::Value::binary(blob(), type);
        case FieldType::Numeric:
        case FieldType::Float:
        case FieldType::Double: return core::Value::number(sqlite3_value_double(v));
    }
    // Unknown until run time ('?' and the like): as SQLite holds it.
    switch (t) {
        case SQLITE_INTEGER: return core::Value::number(static_cast<double>(sqlite3_value_int64(v)));
        case SQLITE_FLOAT: return core::Value::number(sqlite3_value_double(v));
        case SQLITE_TEXT: return core::Value::text(text());
        default: return core::Value::binary(blob());
    }
}

void register_vtab_module(sqlite3* db) {
    // SQLite keeps the pointer to the module, not a copy, so it must outlive the connection.
    static const sqlite3_module module = make_module();
    sqlite3_create_module(db, "adtab", &module, nullptr);
}

void create_vtab(sqlite3* db, const QString& name, VtabSource* src) {
    // The address travels as decimal text, since module arguments are strings; x_connect parses it
    // back while this statement runs.
    QByteArray sql = QStringLiteral("CREATE VIRTUAL TABLE temp.\"%1\" USING adtab(%2)")
                         .arg(name, QString::number(reinterpret_cast<quintptr>(src)))
                         .toUtf8();
    char* err = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        // The message is copied before SQLite's buffer is freed, and freed before the throw.
        QString m = QString::fromUtf8(err ? err : "?");
        sqlite3_free(err);
        throw core::Error(core::err::sql,
                          QStringLiteral("Таблица %1 недоступна для SQL: %2").arg(src->cursor->alias(), m));
    }
}

}  // namespace tables::sql
