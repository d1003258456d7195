/*
 * Searches the records of a table file for a text pattern and writes the hits to a new table.
 * Pattern and field contents are both brought to upper-case Windows-1251 bytes, so matching is a
 * plain byte comparison. matching_records splits the file into blocks, lets several workers test
 * them and returns record numbers in ascending order. write_search_result takes such a list,
 * copies the records behind an added filtern column and opens the result in the session. The two
 * steps are separate calls, joined only by the list of record numbers.
 */
#include "editor/table_search.h"

#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "tables/cursor.h"
#include "tables/dbf_file.h"
#include "tables/record_batch.h"
#include "tables/row_scan.h"
#include "tables/session.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

namespace editor {

namespace {

// Maps each Windows-1251 byte to its upper-case byte. A character whose upper case has no byte in
// the code page maps to itself. The table is built on first use, and C++ guarantees that
// initialization to be thread-safe, so the workers can share it.
const std::array<unsigned char, 256>& fold_table() {
    static const std::array<unsigned char, 256> t = [] {
        std::array<unsigned char, 256> f{};
        for (int b = 0; b < 256; ++b) {
            const int up = core::cp1251_byte(core::upper_char(core::cp1251_char(static_cast<unsigned char>(b))));
            f[size_t(b)] = static_cast<unsigned char>(up >= 0 ? up : b);
        }
        return f;
    }();
    return t;
}

bool blank(unsigned char c) { return c == ' ' || c == 0; }

// One field of the table as the search reads it.
struct SearchField {
    enum class Kind { text, memo, number, date, datetime } kind;
    int index;
    int offset, width;
};

// Picks the fields the search looks at and how each is read. The continue in the last group of
// cases skips to the next field, so those types never match.
std::vector<SearchField> searchable(const tables::DbfFile& f) {
    std::vector<SearchField> out;
    for (int i = 0; i < f.field_count(); ++i) {
        const tables::Field& d = f.field(i);
        SearchField s{SearchField::Kind::text, i, d.offset, d.width};
        switch (tables::FieldType(d.type)) {
            case tables::FieldType::Character: break;
            case tables::FieldType::Memo: s.kind = SearchField::Kind::memo; break;
            case tables::FieldType::Numeric:
            case tables::FieldType::Float: s.kind = SearchField::Kind::number; break;
            case tables::FieldType::Date: s.kind = SearchField::Kind::date; break;
            case tables::FieldType::DateTime: s.kind = SearchField::Kind::datetime; break;
            case tables::FieldType::Double:
            case tables::FieldType::Integer:
            case tables::FieldType::Currency:
            case tables::FieldType::Logical:
            case tables::FieldType::General:
            case tables::FieldType::Blob:
            case tables::FieldType::Varchar:
            case tables::FieldType::Varbinary: continue;
        }
        // Letters of other programs' types pass the switch as text.
        if (s.kind == SearchField::Kind::text && d.type != 'C') continue;
        out.push_back(s);
    }
    return out;
}

// The number as the search compares it: rounded to a whole number.
int whole_number_text(double v, char* out) {
    const double r = core::round_half_away(v, 0);
    // Below 1e18 the value fits a long long, whose limit is about 9.2e18, and digits can be made
    // without allocating. Larger values take the slower route through QByteArray.
    if (std::fabs(r) < 1e18) {
        long long n = static_cast<long long>(r);
        char tmp[24];
        int k = 0;
        const bool neg = n < 0;
        unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
        // Digits come out lowest first and are reversed below. The do loop runs at least once, so
        // 0 gives "0".
        do {
            tmp[k++] = char('0' + u % 10);
            u /= 10;
        } while (u);
        int len = 0;
        if (neg) out[len++] = '-';
        while (k) out[len++] = tmp[--k];
        return len;
    }
    const QByteArray b = QByteArray::number(r, 'f', 0);
    // Callers pass a buffer of 64 bytes, so the length is capped at 63.
    const int len = int(std::min<qsizetype>(b.size(), 63));
    std::memcpy(out, b.constData(), size_t(len));
    return len;
}

// A worker's pass over one block of records.
class BlockMatcher {
public:
    // Keeps references to the file, the fields and the pattern, so all three must outlive the
    // matcher. The folding buffer is sized once for the widest text field and reused for each
    // record, which means one matcher must not be shared between threads.
    BlockMatcher(const tables::DbfFile& f, const std::vector<SearchField>& fields, const TextPattern& p,
                 bool skip_deleted)
        : f_(f), fields_(fields), p_(p), skip_deleted_(skip_deleted) {
        for (const SearchField& s : fields)
            if (s.kind == SearchField::Kind::text) width_ = std::max(width_, s.width);
        folded_.resize(size_t(std::max(width_, 64)));
    }

    // Returns true at the first field that matches, so later fields, including memos that need
    // decoding, are not read.
    bool record_matches(const char* rec) {
        // The first byte of a record is its deletion mark, an asterisk when deleted.
        if (skip_deleted_ && rec[0] == '*') return false;
        const auto& fold = fold_table();
        for (const SearchField& s : fields_) {
            // A null field is passed over before the pattern is tried, so even a pattern that
            // matches everything does not find it.
            if (f_.is_null(rec, s.index)) continue;
            switch (s.kind) {
                case SearchField::Kind::text: {
                    const auto* b = reinterpret_cast<const unsigned char*>(rec + s.offset);
                    int lo = 0, hi = s.width;
                    while (lo < hi && blank(b[lo])) ++lo;
                    while (hi > lo && blank(b[hi - 1])) --hi;
                    unsigned char* o = folded_.data();
                    for (int k = lo; k < hi; ++k) *o++ = fold[b[k]];
                    // Only the part between the outer blanks is compared: a field holding "  abc
                    // " is tested as the three bytes "ABC".
                    if (p_.matches_folded(folded_.data(), hi - lo)) return true;
                    break;
                }
                case SearchField::Kind::number: {
                    char t[64];
                    const int n = whole_number_text(f_.number_at(rec, s.index), t);
                    // Digits and the minus sign have no upper case, so the text needs no folding.
                    if (p_.matches_folded(reinterpret_cast<const unsigned char*>(t), n)) return true;
                    break;
                }
                case SearchField::Kind::date: {
                    const char* d = rec + s.offset;  // yyyymmdd
                    bool empty = true;
                    for (int k = 0; k < 8; ++k) empty = empty && blank(static_cast<unsigned char>(d[k]));
                    if (empty) {
                        // An empty date is tested as an empty text, which matches only a pattern
                        // without pieces. In that case the null pointer is never read.
                        if (p_.matches_folded(nullptr, 0)) return true;
                        break;
                    }
                    // Stored bytes are rearranged without decoding: 20240305 is compared as
                    // 05.03.2024.
                    const char t[10] = {d[6], d[7], '.', d[4], d[5], '.', d[0], d[1], d[2], d[3]};
                    if (p_.matches_folded(reinterpret_cast<const unsigned char*>(t), 10)) return true;
                    break;
                }
                case SearchField::Kind::datetime:
                case SearchField::Kind::memo: {
                    // These two kinds have no comparable text in the record itself, so they are
                    // decoded, converted to Windows-1251 and trimmed and folded inside matches.
                    const core::Value v = f_.decode(rec, s.index);
                    const QByteArray t =
                        core::to_cp1251(s.kind == SearchField::Kind::memo ? v.as_string() : core::ttoc(v));
                    if (p_.matches(t.constData(), t.size())) return true;
                    break;
                }
            }
        }
        return false;
    }

private:
    const tables::DbfFile& f_;
    const std::vector<SearchField>& fields_;
    const TextPattern& p_;
    bool skip_deleted_;
    int width_ = 0;
    std::vector<unsigned char> folded_;
};

}  // namespace

unsigned char fold_cp1251(unsigned char b) { return fold_table()[b]; }

QString search_text_of(const QString& selection) { return core::upper(selection.trimmed()); }

// Cuts the text at each percent sign into pieces that must occur in that order; "AB%C_" gives "AB"
// and "C_". Empty pieces are dropped, so an empty text or "%" leaves none and matches every value
// it is tried on.
TextPattern::TextPattern(const QString& upper_text) {
    bool ok = true;
    const QByteArray bytes = core::to_cp1251(upper_text, &ok);
    // A text with characters outside Windows-1251 cannot occur in the stored bytes, so such a
    // pattern matches nothing.
    possible_ = ok;
    for (const QByteArray& piece : bytes.split('%')) {
        if (piece.isEmpty()) continue;
        Piece p;
        for (char c : piece) p.bytes += char(fold_cp1251(static_cast<unsigned char>(c)));
        p.wild = piece.contains('_');
        pieces_.push_back(std::move(p));
    }
}

// For raw bytes: trims and folds them as record_matches does for text fields, then compares. The
// two must stay alike, or memo and character fields would give different results.
bool TextPattern::matches(const char* s, qsizetype n) const {
    const auto* b = reinterpret_cast<const unsigned char*>(s);
    qsizetype lo = 0, hi = n;
    while (lo < hi && blank(b[lo])) ++lo;
    while (hi > lo && blank(b[hi - 1])) --hi;
    std::vector<unsigned char> folded(size_t(hi - lo));
    for (qsizetype k = lo; k < hi; ++k) folded[size_t(k - lo)] = fold_cp1251(b[k]);
    return matches_folded(folded.data(), hi - lo);
}

// Finds the pieces from left to right, each at its first place after the previous one; taking the
// earliest leaves the most room for the rest. Neither end is anchored: for "AB%C" in "XABYCZ", AB
// is found at 1, the search goes on from 3, and C is found at 4.
bool TextPattern::matches_folded(const unsigned char* s, qsizetype n) const {
    if (!possible_) return false;
    qsizetype pos = 0;
    for (const Piece& p : pieces_) {
        const qsizetype m = p.bytes.size();
        if (n - pos < m) return false;
        if (!p.wild) {
            const void* at = memmem(s + pos, size_t(n - pos), p.bytes.constData(), size_t(m));
            if (!at) return false;
            pos = static_cast<const unsigned char*>(at) - s + m;
            continue;
        }
        // memmem knows no wildcards, so a piece with an underscore is tried at each position, the
        // underscore standing for exactly one byte.
        const auto* q = reinterpret_cast<const unsigned char*>(p.bytes.constData());
        qsizetype i = pos;
        for (; i + m <= n; ++i) {
            qsizetype k = 0;
            while (k < m && (q[k] == '_' || q[k] == s[i + k])) ++k;
            if (k == m) break;
        }
        // A hit leaves the loop with i + m within n; going past it means that no position fitted.
        if (i + m > n) return false;
        pos = i + m;
    }
    return true;
}

bool has_searchable_field(const tables::DbfFile& file) { return !searchable(file).empty(); }

// Returns the numbers of the matching records, counted from 1. The record count is taken once at
// the start, so rows added during the search are not visited.
std::vector<qint64> matching_records(const tables::DbfFile& file, const TextPattern& pattern, bool skip_deleted,
                                     const SearchProgress& progress) {
    const std::vector<SearchField> fields = searchable(file);
    const qint64 total = file.known_count();
    std::vector<qint64> out;
    if (fields.empty() || total <= 0) return out;
    std::vector<int> used;
    for (const SearchField& s : fields) used.push_back(s.index);
    const tables::Spans spans = tables::spans_for(file, used);

    // A worker's block stays near 4 MB however wide the records are.
    const qint64 per_chunk = std::clamp<qint64>((4 << 20) / std::max(1, file.record_length()), 64, 8192);
    // Rounded up so that a partial last block counts: 100 records in blocks of 64 make 2.
    const qint64 chunks = (total + per_chunk - 1) / per_chunk;
    // Each block has its own result list and each worker its own buffer, so no lock is needed.
    // Joining the lists in block order keeps the numbers ascending whichever worker finishes
    // first.
    std::vector<std::vector<qint64>> found(static_cast<size_t>(chunks));
    const int threads = tables::scan_threads();
    std::vector<QByteArray> buffers(size_t(std::max(threads, 1)));
    std::atomic<qint64> done{0};
    tables::for_each_chunk(chunks, threads, [&](qint64 chunk, int worker) {
        QByteArray& buf = buffers[size_t(worker)];
        // With 100 records in blocks of 64, block 1 starts at record 65 and holds 36.
        const qint64 first = chunk * per_chunk + 1;
        const qint64 n = std::min(per_chunk, total - first + 1);
        if (buf.size() < n * file.record_length()) buf.resize(n * file.record_length());
        const qint64 got = tables::fill_block(file, first, n, &spans, buf.data());
        BlockMatcher m(file, fields, pattern, skip_deleted);
        std::vector<qint64>& hits = found[size_t(chunk)];
        // Only the records really read are tested; got may be less than n.
        for (qint64 k = 0; k < got; ++k)
            if (m.record_matches(buf.constData() + k * file.record_length())) hits.push_back(first + k);
        const qint64 now = done.fetch_add(n) + n;
        // Only worker 0 reports, so the callback is not entered by two workers at once. The count
        // covers all workers, but the last report may fall short of the total.
        if (worker == 0 && progress) progress(now, total);
    });
    for (const auto& v : found) out.insert(out.end(), v.begin(), v.end());
    return out;
}

namespace {

// True when the result's records are filtern followed by the source's record
// bytes: every field 250 bytes further on, as wide and of the same type.
bool same_layout_after_filtern(const tables::DbfFile& source, const tables::DbfFile& out) {
    if (out.record_length() != source.record_length() + 250 || out.field_count() != source.field_count() + 1)
        return false;
    for (int i = 0; i < source.field_count(); ++i) {
        const tables::Field &a = source.field(i), &b = out.field(i + 1);
        if (b.offset != a.offset + 250 || b.width != a.width || b.type != a.type || b.null_bit != a.null_bit ||
            b.varlen_bit != a.varlen_bit)
            return false;
    }
    return out.null_flags_span().first == source.null_flags_span().first + 250 || out.null_flags_span().second == 0;
}

}  // namespace

// Creates the table at path with one row per record number, in the order given, opens it under
// alias as the selected table on its first row, and returns the number of rows written. Source
// rows are copied as raw bytes when the layouts agree, otherwise field by field.
qint64 write_search_result(tables::Session& s, const QString& alias, const QString& path, const tables::DbfFile& source,
                           const std::vector<qint64>& recnos, const QString& text, const SearchProgress& progress) {
    tables::FieldList fields = {tables::make_field(QStringLiteral("filtern"), 'C', 250)};
    for (const tables::FieldSpec& f : source.field_list()) fields.push_back(f);
    const qint64 total = qint64(recnos.size());
    qint64 written = 0;
    {
        // The enclosing block releases the batch and this pointer to the file before the session
        // opens the same path.
        std::shared_ptr<tables::DbfFile> out = tables::DbfFile::create(path, fields);
        const bool raw = same_layout_after_filtern(source, *out);
        std::vector<int> memos;
        for (int i = 0; i < source.field_count(); ++i)
            if (tables::DbfFile::is_memo_type(source.field(i).type)) memos.push_back(i);
        const core::Value filtern = core::Value::text(text.left(250));
        QByteArray filtern_bytes = out->blank_record();  // encoded once, copied into every row
        out->encode(filtern_bytes.data(), 0, filtern);
        const int n = source.field_count();
        const qint64 len = source.record_length();
        tables::RecordBatch batch(*out);
        QByteArray buf;
        // Runs of consecutive record numbers are read together.
        for (size_t k = 0; k < recnos.size();) {
            // Finds the end of a run: 5, 6, 7, 9 gives a read of three records, then one of one.
            // The limit of 4096 bounds the buffer.
            size_t e = k + 1;
            while (e < recnos.size() && e - k < 4096 && recnos[e] == recnos[e - 1] + 1) ++e;
            const qint64 first = recnos[k], count = qint64(e - k);
            if (buf.size() < count * len) buf.resize(count * len);
            const qint64 got = source.read_records_concurrently(first, count, buf.data());
            for (qint64 j = 0; j < got; ++j) {
                const char* rec = buf.constData() + j * len;
                char* dst = batch.next();
                // Byte 0 is the deletion mark, so filtern fills bytes 1 to 250 and the source
                // fields start at 251. The source's own mark is not copied.
                std::memcpy(dst + 1, filtern_bytes.constData() + 1, 250);
                if (raw) {
                    std::memcpy(dst + 251, rec + 1, size_t(len - 1));
                    for (int i : memos)  // the memo blocks go into the result's own memo file
                        if (!source.is_null(rec, i)) batch.put(dst, i + 1, source.decode(rec, i));
                } else {
                    for (int i = 0; i < n; ++i)
                        batch.put(
                            dst, i + 1,
                            source.is_null(rec, i) ? core::Value::null(source.field(i).type) : source.decode(rec, i));
                }
                if (batch.full()) batch.flush();
                ++written;
            }
            k = e;
            if (progress) progress(written, total);
        }
        // Writes the rows left in a batch that did not fill up.
        batch.flush();
    }
    tables::Cursor& c = s.use(path, {.alias = alias, .area = 0});
    s.select(alias);
    c.go_top();
    return written;
}

}  // namespace editor
