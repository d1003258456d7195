// Appending delimited and fixed-width text to tables; the copy of tables out
// as delimited text is in text_transfer_copy.cpp.
#include "tables/text_transfer.h"
#include "tables/text_transfer_parts.h"

#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "tables/cursor.h"
#include "tables/dbf_file.h"
#include "tables/record_batch.h"
#include "tables/record_blocks.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace tables {

namespace transfer {

// An encoding other than Windows-1251, by its code page number.
QByteArray codec_name(int codepage) {
    switch (codepage) {
        case 65001: return "UTF-8";
        case 20866: return "KOI8-R";
        case 21866: return "KOI8-U";
        case 28591: return "ISO-8859-1";
        case 28595: return "ISO-8859-5";
        case 10007: return "x-mac-cyrillic";
        default: break;
    }
    // So 1252 gives "windows-1252" and 866 gives "IBM866". A number that means nothing still gets
    // a name here; LineBytes finds out when its decoder is not valid.
    if (codepage >= 1250 && codepage <= 1258) return "windows-" + QByteArray::number(codepage);
    return "IBM" + QByteArray::number(codepage);
}

[[noreturn]] void bad_codepage(int codepage) {
    throw core::Error(core::err::function_args, QStringLiteral("Неизвестная кодовая страница %1").arg(codepage));
}

// The field types a text transfer leaves out: the memo kinds M, G and W.
bool is_skipped_type(char t) { return DbfFile::is_memo_type(t); }

}  // namespace transfer

using namespace transfer;

namespace {

constexpr qsizetype max_line = 8192;  // as the platform's line reads
constexpr qsizetype batch_bytes = 4 << 20;  // records appended per write

// ---- code pages

char cp1251_byte_of(QChar c, const char* what) {
    const int b = core::cp1251_byte(c);
    // Lines are cut at CR and LF before they are parsed, so neither could ever be met as a
    // delimiter or quote. A character without a Windows-1251 byte is refused as well, because
    // parsing works on single bytes.
    if (b < 0 || b == '\r' || b == '\n')
        throw core::Error(core::err::function_args,
                          QStringLiteral("Недопустимый %1: '%2'").arg(QLatin1String(what), QString(c)));
    return char(b);
}

// ---- the line reader

// Big-block reads. A line's bytes are a view into the buffer, valid until the
// next call. A line is at most `limit` bytes; the rest of a longer one comes
// with the next call, and continues is set on the piece before it. A line end
// right after a full piece still belongs to that piece.
class BlockReader {
public:
    explicit BlockReader(const QString& name) {
        const QString path = core::resolve_path(name);
        QFileInfo fi(path);
        if (!fi.exists() || fi.isDir())
            throw core::Error(core::err::file_not_found, QStringLiteral("Файл '%1' не существует.").arg(path));
        file_.setFileName(path);
        if (!file_.open(QIODevice::ReadOnly))
            throw core::Error(core::err::access_denied,
                              QStringLiteral("Невозможно открыть файл '%1': %2").arg(path, file_.errorString()));
        // Needed for the progress and to recognise the end-of-file mark in strip_eof_mark.
        size_ = file_.size();
    }

    qint64 size() const { return size_; }
    // The file offset of the next unread byte, not of what has been read into the buffer.
    qint64 position() const { return start_ + pos_; }

    bool next(const char** data, qsizetype* len, bool* continues, qsizetype limit = max_line) {
        *continues = false;
        // Two bytes beyond the limit, so that a full piece and a CR LF after it are seen together.
        // Otherwise the line end might be missed and would show up as an extra empty line.
        if (!done_ && end_ - pos_ < limit + 2) refill(limit + 2);
        const char* p = buf_.constData() + pos_;
        const qsizetype avail = end_ - pos_;
        // refill leaves nothing only at the end of the file. An empty line is different: it
        // answers true with length 0.
        if (avail == 0) return false;
        const qsizetype n = std::min(avail, limit);
        qsizetype i = 0;
        while (i < n && p[i] != '\n' && p[i] != '\r') ++i;
        *data = p;
        *len = i;
        pos_ += i;
        // Tests against avail, not n, to look just past a full piece. With limit 5 and
        // "abcde\r\n", five bytes are answered, pos_ moves by 7 and continues stays false. A lone
        // CR or LF also ends a line.
        if (i < avail && (p[i] == '\r' || p[i] == '\n')) {
            ++pos_;
            if (p[i] == '\r' && i + 1 < avail && p[i + 1] == '\n') ++pos_;
        } else if (i == limit) {
            *continues = pos_ < end_;
        }
        return true;
    }

    // Passes over the rest of the current line and its line end.
    void skip_line() {
        // To be called only after a piece with continues set; at least one piece is read, so
        // otherwise the following line would be lost. It may refill the buffer, which ends the
        // life of the earlier view.
        const char* d;
        qsizetype n;
        bool more = true;
        while (more && next(&d, &n, &more, block_size)) {}
    }

private:
    // Moves the unread bytes to the front and fills the buffer behind them,
    // so that at least `want` bytes are there unless the file ends first.
    void refill(qsizetype want) {
        const qsizetype keep = end_ - pos_;
        // Room for the bytes wanted or a whole block, whichever is larger. The buffer only grows,
        // and b is taken after the resize because that may move it.
        const qsizetype cap = std::max(block_size, want) + max_line;
        if (buf_.size() < cap) buf_.resize(cap);
        char* b = buf_.data();
        if (keep > 0 && pos_ > 0) std::memmove(b, b + pos_, size_t(keep));
        // The dropped bytes move from pos_ to start_, so position() answers the same before and
        // after a refill.
        start_ += pos_;
        pos_ = 0;
        end_ = keep;
        // A read may deliver less than asked, so it repeats until the buffer is full or the file
        // ends. done_ then keeps next from trying again.
        while (end_ < buf_.size()) {
            const qint64 got = file_.read(b + end_, qint64(buf_.size() - end_));
            if (got < 0)
                throw core::Error(
                    core::err::access_denied,
                    QStringLiteral("Ошибка чтения файла '%1': %2").arg(file_.fileName(), file_.errorString()));
            if (got == 0) {
                done_ = true;
                break;
            }
            end_ += qsizetype(got);
        }
    }

    QFile file_;
    QByteArray buf_;
    qsizetype pos_ = 0, end_ = 0;
    qint64 start_ = 0, size_ = 0;  // start_: file offset of buf_[0]
    bool done_ = false;
};

// Valid UTF-8 holding Cyrillic letters: a file of another encoding read as 1251.
bool looks_like_utf8(const char* p, qsizetype n) {
    // Stops at the first malformed sequence, including one cut off by the end of the bytes.
    // Cyrillic "Да" in UTF-8 is D0 94 D0 B0 and answers true; in 1251 it is C4 E0, where E0 is no
    // continuation byte, so the answer is false.
    bool high = false, cyrillic = false;
    for (qsizetype i = 0; i < n;) {
        const uchar c = uchar(p[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        high = true;
        int more;
        // C0 and C1 could only start overlong forms, and leads above F4 lie beyond Unicode.
        if ((c & 0xE0) == 0xC0 && c >= 0xC2)
            more = 1;
        else if ((c & 0xF0) == 0xE0)
            more = 2;
        else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
            more = 3;
        else
            return false;
        for (int k = 1; k <= more; ++k)
            if (i + k >= n || (uchar(p[i + k]) & 0xC0) != 0x80) return false;
        // These two lead bytes cover U+0400 to U+047F, the basic Cyrillic letters. Without one,
        // valid UTF-8 is not reported.
        if (c == 0xD0 || c == 0xD1) cyrillic = true;
        i += more + 1;
    }
    return high && cyrillic;
}

// The bytes of one line in Windows-1251, with NULs blanked and problems noted.
class LineBytes {
public:
    // For 1251 there is no decoder and lines are parsed in place. Any other page is checked here,
    // before the file is opened.
    explicit LineBytes(int codepage) : codepage_(codepage) {
        if (codepage_ != 1251) {
            decoder_.emplace(codec_name(codepage).constData());
            if (!decoder_->isValid()) bad_codepage(codepage);
        }
    }

    // Answers the bytes to parse (the line itself or a converted copy).
    std::pair<const char*, qsizetype> take(const char* p, qsizetype n, Problems& problems) {
        if (codepage_ != 1251) {
            QString text = decoder_->decode(QByteArrayView(p, n));
            const bool bad_bytes = decoder_->hasError();
            decoder_.emplace(codec_name(codepage_).constData());  // no state from a broken line
            bool ok = true;
            // Kept in a member because the answer points into it; it holds until the next call of
            // take.
            scratch_ = core::to_cp1251(text, &ok);
            if (bad_bytes)
                problems.add(TextProblem::Kind::Encoding,
                             QStringLiteral("байты, недопустимые в кодовой странице %1").arg(codepage_));
            if (!ok)
                problems.add(TextProblem::Kind::Encoding,
                             QStringLiteral("символы вне кодовой страницы 1251 заменены знаком '?'"));
            p = scratch_.constData();
            n = scratch_.size();
        } else if (looks_like_utf8(p, n)) {
            problems.add(TextProblem::Kind::Encoding,
                         QStringLiteral("строка похожа на текст в кодировке UTF-8, а не 1251"));
        }
        if (std::memchr(p, 0, size_t(n))) {
            // The reader's buffer is not to be written, so the line is copied before NULs are
            // replaced. One blank replaces one byte, which keeps the positions of fixed-width
            // columns.
            if (p != scratch_.constData()) {
                scratch_ = QByteArray(p, n);
                p = scratch_.constData();
            }
            scratch_.replace('\0', ' ');
            p = scratch_.constData();
            problems.add(TextProblem::Kind::Nul, QStringLiteral("нулевые байты заменены пробелами"));
        }
        return {p, n};
    }

private:
    int codepage_;
    std::optional<QStringDecoder> decoder_;
    QByteArray scratch_;
};

// ---- writing values into record images

QString text_of(const char* p, qsizetype n) { return core::from_cp1251(p, n); }

// Narrows the view without copying. Blanks count, tabs do not.
std::pair<const char*, qsizetype> trimmed(const char* p, qsizetype n) {
    while (n > 0 && *p == ' ') {
        ++p;
        --n;
    }
    while (n > 0 && p[n - 1] == ' ') --n;
    return {p, n};
}

// True for no characters at all, so callers check the length as well.
bool all_digits(const char* p, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    return true;
}

// The characters must have passed all_digits first; there is no check here. From "20240131" the
// calls take 2024, 1 and 31.
int digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
    return v;
}

double val_of(const char* p, qsizetype n) {
    // VAL looks at leading blanks, a sign, digits and one point: the first
    // few hundred characters after the blanks decide.
    while (n > 0 && *p == ' ') {
        ++p;
        --n;
    }
    char16_t buf[320];
    const qsizetype m = std::min<qsizetype>(n, 320);
    // Bytes are widened without decoding: a sign, a digit and a point have the same codes in
    // Windows-1251 and Unicode, and other characters are no part of a number.
    for (qsizetype i = 0; i < m; ++i) buf[i] = char16_t(uchar(p[i]));
    return core::val(QStringView(buf, m));
}

// Writes text values into record images and turns a failed conversion into a noted problem instead
// of an abort. Text columns are counted without the memo kinds, so they are not field numbers; use
// field_of to translate.
class RecordFiller {
public:
    RecordFiller(DbfFile& f, Problems& problems) : f_(f), problems_(problems) {
        // With fields of types C, M and N, cols_ becomes {0, 2}, so the second value of a line
        // goes to field 2.
        for (int i = 0; i < f.field_count(); ++i)
            if (!is_skipped_type(f.field(i).type)) cols_.push_back(i);
    }
    int columns() const { return int(cols_.size()); }
    int field_of(int col) const { return cols_[size_t(col)]; }

    // Stores the bytes (Windows-1251) of one value; fixed: the fixed-width forms.
    void put(char* rec, int col, const char* p, qsizetype n, bool fixed) {
        const int i = cols_[size_t(col)];
        const Field& fd = f_.field(i);
        try {
            switch (FieldType(fd.type)) {
                case FieldType::Character:
                    // Copied as bytes, since line and table are both Windows-1251 by now. A longer
                    // value is cut at the field's width, and a shorter one leaves the rest of the
                    // field as it was.
                    std::memcpy(rec + fd.offset, p, size_t(std::min<qsizetype>(n, fd.width)));
                    return;
                case FieldType::Numeric:
                case FieldType::Float:
                case FieldType::Integer:
                case FieldType::Currency:
                case FieldType::Double: f_.encode(rec, i, core::Value::number(val_of(p, n))); return;
                case FieldType::Date: put_date(rec, i, p, n, fixed); return;
                case FieldType::DateTime: put_datetime(rec, i, p, n, fixed); return;
                case FieldType::Logical: {
                    auto [q, m] = trimmed(p, n);
                    // Leading points are passed so that .T. and .Y. read like T and Y. Anything
                    // else, an empty value included, is stored as false.
                    while (m > 0 && *q == '.') {
                        ++q;
                        --m;
                    }
                    const bool t = m > 0 && (*q == 'T' || *q == 't' || *q == 'Y' || *q == 'y');
                    f_.encode(rec, i, core::Value::logical(t));
                    return;
                }
                case FieldType::Varbinary: f_.encode(rec, i, core::Value::binary(QByteArray(p, n), 'Q')); return;
                case FieldType::Varchar:
                case FieldType::Memo:
                case FieldType::General:
                // These leave the switch and are encoded as text below; the memo kinds do not get
                // here because cols_ leaves them out.
                case FieldType::Blob: break;
            }
            f_.encode(rec, i, core::Value::text(text_of(p, n)));
        } catch (const core::Error& e) {
            // The error costs one value: it is noted for the current line, and the caller goes on
            // with the next column.
            problems_.add(TextProblem::Kind::BadValue, QStringLiteral("поле %1: %2").arg(fd.name, e.message()));
        }
    }

private:
    void put_date(char* rec, int i, const char* p, qsizetype n, bool fixed) {
        auto [q, m] = trimmed(p, n);
        if (m == 0) return;  // the blank date of the blank record
        // Eight digits are read as year, month, day in both formats. An impossible day such as
        // 20240230 leaves the field as it was.
        if (m == 8 && all_digits(q, 8)) {
            QDate d(digits(q, 4), digits(q + 4, 2), digits(q + 6, 2));
            if (d.isValid()) f_.encode(rec, i, core::Value::date(d));
            return;
        }
        // Other notations are tried for delimited text only; a fixed-width column takes the
        // eight-digit form or stays blank.
        if (!fixed) f_.encode(rec, i, core::ctod(text_of(q, m)));
    }
    void put_datetime(char* rec, int i, const char* p, qsizetype n, bool fixed) {
        auto [q, m] = trimmed(p, n);
        if (m == 0) return;
        // "20240131093000" is 31 January 2024, 09:30:00; eight digits alone mean midnight of that
        // day. If the date or the time part is impossible, nothing is stored.
        if ((m == 14 || m == 8) && all_digits(q, m)) {
            QDate d(digits(q, 4), digits(q + 4, 2), digits(q + 6, 2));
            if (!d.isValid()) return;
            QTime t(0, 0);
            if (m == 14) t = QTime(digits(q + 8, 2), digits(q + 10, 2), digits(q + 12, 2));
            if (!t.isValid()) return;
            f_.encode(rec, i, core::Value::datetime(QDateTime(d, t)));
            return;
        }
        if (!fixed) f_.encode(rec, i, core::ctot(text_of(q, m)));
    }

    DbfFile& f_;
    Problems& problems_;
    std::vector<int> cols_;
};

// Runs the line loop: parse(line bytes, record) fills one record per line.
template <typename Body>
TransferResult run_append(DbfFile& f, const QString& path, const TransferProgress& progress,
                          RecordBatch::Receiver to_table, Body body) {
    TransferResult r;
    // Opened before the batch exists, so a missing file fails before anything is written.
    BlockReader in(path);
    // A failure or a stop still writes the rows gathered so far.
    RecordBatch batch(f, std::move(to_table), batch_bytes);
    Problems problems(r);
    try {
        body(in, batch, problems, r);
        // The body flushes only when the batch is full, so the last rows are written here, and the
        // count is taken after that.
        batch.flush();
        r.rows = batch.stored();
        if (progress) progress(in.position(), in.size());
    } catch (...) {
        batch.flush();
        r.rows = batch.stored();
        throw;
    }
    return r;
}

// After a batch: written rows counted, progress shown (the caller's progress
// may stop the transfer by throwing; the rows written stay).
void after_batch(RecordBatch& batch, BlockReader& in, const TransferProgress& progress, TransferResult& r) {
    // The order matters: rows are stored and counted before progress gets its chance to throw.
    batch.flush();
    r.rows = batch.stored();
    if (progress) progress(in.position(), in.size());
}

// The end-of-file mark of DOS text files is no data.
bool strip_eof_mark(const char* p, qsizetype& n, BlockReader& in) {
    // Counts as a mark only when the reader stands at the end of the file; the same byte earlier
    // is data. "abc" followed by the mark still gives a row with "abc", while callers stop at a
    // mark standing alone.
    if (n > 0 && p[n - 1] == '\x1A' && in.position() >= in.size()) {
        --n;
        return true;
    }
    return false;
}

TransferResult append_delimited_impl(DbfFile& f, const QString& path, const DelimitedOptions& o,
                                     RecordBatch::Receiver to_table) {
    // A single byte is enough, because lines are split after their conversion to Windows-1251.
    const char delim = cp1251_byte_of(o.delimiter, "разделитель");
    const bool has_quote = !o.quote.isNull();
    const char quote = has_quote ? cp1251_byte_of(o.quote, "знак кавычки") : '\0';
    // With Run, a quoted value extends to the next quote, so "a,b",5 gives a,b and 5. Otherwise
    // the delimiter splits first and just a leading quote is dropped from each piece.
    const bool run = o.quotes == DelimitedOptions::Quotes::Run;
    LineBytes conv(o.codepage);

    return run_append(f, path, o.progress, std::move(to_table),
                      [&](BlockReader& in, RecordBatch& batch, Problems& problems, TransferResult& r) {
                          RecordFiller filler(f, problems);
                          const int ncols = filler.columns();
                          qint64 line_no = 0;
                          bool piece_of_long = false;
                          const char* data;
                          qsizetype len;
                          bool continues;
                          while (in.next(&data, &len, &continues)) {
                              // Later pieces of a long line keep its number and do not count as
                              // lines, yet become records of their own: 10000 bytes make pieces of
                              // 8192 and 1808, thus one line and two records.
                              if (!piece_of_long) {
                                  ++line_no;
                                  ++r.lines;
                              }
                              problems.start_line(line_no);
                              if (continues && !piece_of_long)
                                  problems.add(TextProblem::Kind::LongLine,
                                               QStringLiteral("строка длиннее 8192 байт разбита на части"));
                              // Updated after both tests above, which ask about the piece before
                              // this one.
                              piece_of_long = continues;
                              if (strip_eof_mark(data, len, in) && len == 0) break;
                              auto [p, n] = conv.take(data, len, problems);
                              const char* e = p + n;

                              // Taken before the line is looked at, so an empty line also appends
                              // a record.
                              char* rec = batch.next();
                              int col = 0;
                              // Values beyond the last column are ignored; columns the line does
                              // not reach keep what the new record holds.
                              while (p < e && col < ncols) {
                                  // The column does not advance here, so "a,,b" puts a in the
                                  // first column and b in the second. A quoted empty value under
                                  // Run does take a column, because it starts with the quote.
                                  if (*p == delim) {
                                      ++p;
                                      continue;
                                  }  // an empty piece is left out
                                  const char* v = p;
                                  const char* ve;
                                  if (run && has_quote && *p == quote) {
                                      v = p + 1;
                                      const char* q = static_cast<const char*>(std::memchr(v, quote, size_t(e - v)));
                                      // Without a closing quote the rest of the piece becomes the
                                      // value, delimiters included.
                                      if (!q) {
                                          ve = e;
                                          p = e;
                                          problems.add(TextProblem::Kind::UnterminatedQuote,
                                                       QStringLiteral("нет закрывающей кавычки"));
                                      } else {
                                          ve = q;
                                          const char* d =
                                              static_cast<const char*>(std::memchr(q, delim, size_t(e - q)));
                                          // Whatever stands between the closing quote and the next
                                          // delimiter is dropped: "ab"xy,5 gives ab and 5.
                                          p = d ? d : e;
                                      }
                                  } else {
                                      const char* d = static_cast<const char*>(std::memchr(p, delim, size_t(e - p)));
                                      ve = d ? d : e;
                                      p = ve;
                                      if (!run && has_quote && *v == quote) ++v;
                                  }
                                  filler.put(rec, col++, v, ve - v, false);
                                  // p stands on the delimiter or at the end here; stepping over it
                                  // keeps the loop from taking it for an empty piece.
                                  if (p < e) ++p;  // the delimiter after the value
                              }
                              // Checked once the record is complete, since a flush writes the
                              // batch out.
                              if (batch.full()) after_batch(batch, in, o.progress, r);
                          }
                      });
}

TransferResult append_fixed_impl(DbfFile& f, const QString& path, const FixedOptions& o,
                                 RecordBatch::Receiver to_table) {
    LineBytes conv(o.codepage);
    return run_append(f, path, o.progress, std::move(to_table),
                      [&](BlockReader& in, RecordBatch& batch, Problems& problems, TransferResult& r) {
                          RecordFiller filler(f, problems);
                          std::vector<int> widths;
                          qsizetype need = 0;
                          for (int c = 0; c < filler.columns(); ++c) {
                              const Field& fd = f.field(filler.field_of(c));
                              // The widths come from the same function that defines the fixed
                              // format, so column starts follow by adding them up.
                              widths.push_back(sdf_width(fd.type, fd.width));
                              need += widths.back();
                          }
                          // Other code pages may take several bytes a character: read more.
                          const qsizetype limit = std::max<qsizetype>(1, o.codepage == 1251 ? need : need * 4 + 4);
                          const char* data;
                          qsizetype len;
                          bool continues;
                          while (in.next(&data, &len, &continues, limit)) {
                              ++r.lines;
                              problems.start_line(r.lines);
                              if (strip_eof_mark(data, len, in) && len == 0) break;
                              auto [p, n] = conv.take(data, len, problems);
                              char* rec = batch.next();
                              qsizetype at = 0;
                              // A short line ends the loop early, and its last value may be
                              // partial: with widths 5 and 8, a line of 9 bytes gives the second
                              // column 4 bytes.
                              for (int c = 0; c < filler.columns() && at < n; ++c) {
                                  const qsizetype w = std::min<qsizetype>(widths[size_t(c)], n - at);
                                  filler.put(rec, c, p + at, w, true);
                                  at += w;
                              }
                              // Comes after the values are stored, because p may still point into
                              // the reader's buffer, which skip_line can overwrite.
                              if (continues) in.skip_line();  // the rest of a long line is cut
                              if (batch.full()) after_batch(batch, in, o.progress, r);
                          }
                      });
}

// A cursor whose appends must pass through it (buffered, or with orders to
// keep up) gets values; otherwise the records go to its file directly.
bool cursor_needs_values(Cursor& c) { return c.buffering() != buffering::none || !c.table()->orders.empty(); }

// Chooses the way of writing once, from the cursor's state at the start of the transfer. Both
// receivers hold references to the cursor and its file, so it must stay open until the batch is
// done. Each answers the number of the last record.
RecordBatch::Receiver cursor_receiver(Cursor& c) {
    DbfFile& f = c.file();
    if (!cursor_needs_values(c)) {
        return [&c, &f](const char* recs, qint64 n) {
            const qint64 last = f.append_records(recs, n);
            // Leaves the cursor on the last appended record, as the file was extended behind its
            // back.
            c.go(last);
            return last;
        };
    }
    return [&c, &f](const char* recs, qint64 n) {
        Cursor::Appender app(c);
        std::vector<core::Value> values(size_t(f.field_count()));
        for (qint64 k = 0; k < n; ++k) {
            const char* rec = recs + k * f.record_length();
            // The images are decoded back into values because the cursor's own append takes
            // values; one vector is reused for the whole block.
            for (int i = 0; i < f.field_count(); ++i) values[size_t(i)] = f.decode(rec, i);
            app.add(values);
        }
        // Must precede recno(), so that the answer counts the rows just added.
        app.flush();
        return c.recno();
    };
}

}  // namespace

// The widths 8 and 14 match the digit forms that put_date and put_datetime read, and 11 has room
// for -2147483648. The memo kinds take no space, and the types at the end use the field's own
// width.
int sdf_width(char type, int width) {
    switch (FieldType(type)) {
        case FieldType::Date: return 8;
        case FieldType::DateTime: return 14;
        case FieldType::Logical: return 1;
        case FieldType::Integer: return 11;
        case FieldType::Currency:
        case FieldType::Double: return 20;
        case FieldType::Memo:
        case FieldType::General:
        case FieldType::Blob: return 0;
        case FieldType::Character:
        case FieldType::Numeric:
        case FieldType::Float:
        case FieldType::Varchar:
        case FieldType::Varbinary: break;
    }
    return width;
}

QString TransferResult::summary() const {
    QString s = QStringLiteral("Строк в файле: %1, записей: %2.").arg(lines).arg(rows);
    if (problem_lines == 0) return s;
    s += QStringLiteral(" Строк с ошибками: %1.").arg(problem_lines);
    // At most ten problems are spelled out. One line may appear more than once, as it can have
    // several problems.
    const size_t shown = std::min<size_t>(problems.size(), 10);
    for (size_t i = 0; i < shown; ++i)
        s += QStringLiteral("\nстрока %1: %2").arg(problems[i].line).arg(problems[i].message);
    // The dots appear when more problems are held than shown, for instance 25 against 10, or when
    // fewer were kept than there were bad lines.
    if (problems.size() > shown || qint64(problems.size()) < problem_lines) s += QStringLiteral("\n...");
    return s;
}

TransferResult append_delimited(DbfFile& table, const QString& path, const DelimitedOptions& options) {
    // The empty receiver means that no cursor takes part and the batch goes to the table file.
    return append_delimited_impl(table, path, options, {});
}

TransferResult append_delimited(Cursor& cursor, const QString& path, const DelimitedOptions& options) {
    // Parsing still works on the cursor's file layout; the receiver decides whether rows pass
    // through the cursor.
    return append_delimited_impl(cursor.file(), path, options, cursor_receiver(cursor));
}

TransferResult append_fixed(DbfFile& table, const QString& path, const FixedOptions& options) {
    return append_fixed_impl(table, path, options, {});
}

TransferResult append_fixed(Cursor& cursor, const QString& path, const FixedOptions& options) {
    return append_fixed_impl(cursor.file(), path, options, cursor_receiver(cursor));
}

}  // namespace tables
