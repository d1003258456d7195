#include "editor/table_search.h"

#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "tables/cursor.h"
#include "tables/dbf_file.h"
#include "tables/row_scan.h"
#include "tables/session.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

namespace editor {

namespace {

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
    if (std::fabs(r) < 1e18) {
        long long n = static_cast<long long>(r);
        char tmp[24];
        int k = 0;
        const bool neg = n < 0;
        unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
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
    const int len = int(std::min<qsizetype>(b.size(), 63));
    std::memcpy(out, b.constData(), size_t(len));
    return len;
}

// A worker's pass over one block of records.
class BlockMatcher {
public:
    BlockMatcher(const tables::DbfFile& f, const std::vector<SearchField>& fields, const TextPattern& p,
                 bool skip_deleted)
        : f_(f), fields_(fields), p_(p), skip_deleted_(skip_deleted) {
        for (const SearchField& s : fields)
            if (s.kind == SearchField::Kind::text) width_ = std::max(width_, s.width);
        folded_.resize(size_t(std::max(width_, 64)));
    }

    bool record_matches(const char* rec) {
        if (skip_deleted_ && rec[0] == '*') return false;
        const auto& fold = fold_table();
        for (const SearchField& s : fields_) {
            if (f_.is_null(rec, s.index)) continue;
            switch (s.kind) {
                case SearchField::Kind::text: {
                    const auto* b = reinterpret_cast<const unsigned char*>(rec + s.offset);
                    int lo = 0, hi = s.width;
                    while (lo < hi && blank(b[lo])) ++lo;
                    while (hi > lo && blank(b[hi - 1])) --hi;
                    unsigned char* o = folded_.data();
                    for (int k = lo; k < hi; ++k) *o++ = fold[b[k]];
                    if (p_.matches_folded(folded_.data(), hi - lo)) return true;
                    break;
                }
                case SearchField::Kind::number: {
                    char t[64];
                    const int n = whole_number_text(f_.number_at(rec, s.index), t);
                    if (p_.matches_folded(reinterpret_cast<const unsigned char*>(t), n)) return true;
                    break;
                }
                case SearchField::Kind::date: {
                    const char* d = rec + s.offset;  // yyyymmdd
                    bool empty = true;
                    for (int k = 0; k < 8; ++k) empty = empty && blank(static_cast<unsigned char>(d[k]));
                    if (empty) {
                        if (p_.matches_folded(nullptr, 0)) return true;
                        break;
                    }
                    const char t[10] = {d[6], d[7], '.', d[4], d[5], '.', d[0], d[1], d[2], d[3]};
                    if (p_.matches_folded(reinterpret_cast<const unsigned char*>(t), 10)) return true;
                    break;
                }
                case SearchField::Kind::datetime:
                case SearchField::Kind::memo: {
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

TextPattern::TextPattern(const QString& upper_text) {
    bool ok = true;
    const QByteArray bytes = core::to_cp1251(upper_text, &ok);
    possible_ = ok;
    for (const QByteArray& piece : bytes.split('%')) {
        if (piece.isEmpty()) continue;
        Piece p;
        for (char c : piece) p.bytes += char(fold_cp1251(static_cast<unsigned char>(c)));
        p.wild = piece.contains('_');
        pieces_.push_back(std::move(p));
    }
}

bool TextPattern::matches(const char* s, qsizetype n) const {
    const auto* b = reinterpret_cast<const unsigned char*>(s);
    qsizetype lo = 0, hi = n;
    while (lo < hi && blank(b[lo])) ++lo;
    while (hi > lo && blank(b[hi - 1])) --hi;
    std::vector<unsigned char> folded(size_t(hi - lo));
    for (qsizetype k = lo; k < hi; ++k) folded[size_t(k - lo)] = fold_cp1251(b[k]);
    return matches_folded(folded.data(), hi - lo);
}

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
        const auto* q = reinterpret_cast<const unsigned char*>(p.bytes.constData());
        qsizetype i = pos;
        for (; i + m <= n; ++i) {
            qsizetype k = 0;
            while (k < m && (q[k] == '_' || q[k] == s[i + k])) ++k;
            if (k == m) break;
        }
        if (i + m > n) return false;
        pos = i + m;
    }
    return true;
}

bool has_searchable_field(const tables::DbfFile& file) { return !searchable(file).empty(); }

std::vector<qint64> matching_records(const tables::DbfFile& file, const TextPattern& pattern, bool skip_deleted,
                                     const SearchProgress& progress) {
    const std::vector<SearchField> fields = searchable(file);
    const qint64 total = file.known_count();
    std::vector<qint64> out;
    if (fields.empty() || total <= 0) return out;
    std::vector<int> used;
    for (const SearchField& s : fields) used.push_back(s.index);
    const tables::Spans spans = tables::spans_for(file, used);

    constexpr qint64 per_chunk = 8192;
    const qint64 chunks = (total + per_chunk - 1) / per_chunk;
    std::vector<std::vector<qint64>> found(static_cast<size_t>(chunks));
    const int threads = tables::scan_threads();
    std::vector<QByteArray> buffers(size_t(std::max(threads, 1)));
    std::atomic<qint64> done{0};
    tables::for_each_chunk(chunks, threads, [&](qint64 chunk, int worker) {
        QByteArray& buf = buffers[size_t(worker)];
        const qint64 first = chunk * per_chunk + 1;
        const qint64 n = std::min(per_chunk, total - first + 1);
        if (buf.size() < n * file.record_length()) buf.resize(n * file.record_length());
        const qint64 got = tables::fill_block(file, first, n, &spans, buf.data());
        BlockMatcher m(file, fields, pattern, skip_deleted);
        std::vector<qint64>& hits = found[size_t(chunk)];
        for (qint64 k = 0; k < got; ++k)
            if (m.record_matches(buf.constData() + k * file.record_length())) hits.push_back(first + k);
        const qint64 now = done.fetch_add(n) + n;
        if (worker == 0 && progress) progress(now, total);
    });
    for (const auto& v : found) out.insert(out.end(), v.begin(), v.end());
    return out;
}

qint64 write_search_result(tables::Session& s, const QString& alias, const QString& path, const tables::DbfFile& source,
                           const std::vector<qint64>& recnos, const QString& text, const SearchProgress& progress) {
    tables::FieldList fields = {tables::make_field(QStringLiteral("filtern"), 'C', 250)};
    for (const tables::FieldSpec& f : source.field_list()) fields.push_back(f);
    tables::Cursor& out = s.create_table(path, fields, {.alias = alias, .area = 0});
    const int n = source.field_count();
    std::vector<core::Value> row(size_t(n) + 1);
    row[0] = core::Value::text(text.left(250));
    QByteArray rec(source.record_length(), ' ');
    qint64 written = 0;
    {
        tables::Cursor::Appender app(out);
        for (const qint64 r : recnos) {
            if (source.read_records_concurrently(r, 1, rec.data()) != 1) continue;
            for (int i = 0; i < n; ++i)
                row[size_t(i) + 1] = source.is_null(rec.constData(), i) ? core::Value::null(source.field(i).type)
                                                                        : source.decode(rec.constData(), i);
            app.add(row);
            ++written;
            if (progress) progress(written, qint64(recnos.size()));
        }
        app.flush();
    }
    s.select(alias);
    out.go_top();
    return written;
}

}  // namespace editor
