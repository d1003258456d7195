// Copying tables and rows out as delimited text, in Windows-1251 or another
// code page.

#include "tables/text_transfer.h"
#include "tables/text_transfer_parts.h"

#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/file_replace.h"
#include "core/paths.h"
#include "tables/cursor.h"
#include "tables/dbf_file.h"
#include "tables/record_blocks.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <optional>
#include <unistd.h>

namespace tables {

using namespace transfer;

namespace {

// ---- copy

class OutEncoder {
public:
    // The encoder exists only for a code page other than 1251; 1251 goes through core::to_cp1251.
    // An unusable code page is reported here, and copy_delimited builds this object first, so that
    // failure comes before a temporary file is created.
    explicit OutEncoder(int codepage) : codepage_(codepage) {
        if (codepage_ != 1251) {
            encoder_.emplace(codec_name(codepage).constData());
            if (!encoder_->isValid()) bad_codepage(codepage);
        }
    }
    // The encoder branch writes only false to ok, so the caller must set it to true before the
    // call.
    QByteArray bytes(const QString& s, bool* ok) {
        if (codepage_ == 1251) return core::to_cp1251(s, ok);
        QByteArray b = encoder_->encode(s);
        if (encoder_->hasError()) {
            *ok = false;
            // The error state of a QStringEncoder persists after a failed conversion. A fresh one
            // is made so that the next value is not reported for this value's characters.
            encoder_.emplace(codec_name(codepage_).constData(), QStringConverter::Flag::Default);
        }
        return b;
    }

private:
    int codepage_;
    std::optional<QStringEncoder> encoder_;
};

bool is_text_type(char t) { return t == 'C' || t == 'V' || t == 'M'; }

QString two(int n) { return QString::number(n).rightJustified(2, u'0'); }

QString date_text(const QDate& d) {
    // The year is padded to four digits: 5 March 987 gives "05.03.0987".
    return QStringLiteral("%1.%2.%3").arg(two(d.day()), two(d.month())).arg(d.year(), 4, 10, QLatin1Char('0'));
}

// A text a spreadsheet would run as a formula: it begins with one of the
// formula characters and does not read as a number ("-12.50" stays).
bool looks_like_formula(const QString& text) {
    if (text.isEmpty()) return false;
    const QChar c = text.front();
    if (c != u'=' && c != u'+' && c != u'-' && c != u'@') return false;
    bool number = false;
    // The replacement works on a copy, so the text itself keeps its comma. "-12,50" reads as a
    // number and is left alone, while "-5+3", a lone "-" and anything starting with "=" fail the
    // conversion and count as formulas.
    QString(text).replace(u',', u'.').toDouble(&number);
    return !number;
}

}  // namespace

QString delimited_text(const core::Value& v, char type, int decimals) {
    if (v.is_null()) return {};
    // A type letter that matches none of the cases drops out of the switch to the last return,
    // where the value's own kind decides.
    switch (FieldType(type)) {
        case FieldType::Character:
        case FieldType::Varchar: return core::rtrim(v.as_string());
        case FieldType::Memo: return v.as_string();
        case FieldType::Numeric:
        case FieldType::Float:
        case FieldType::Double:
        case FieldType::Currency:
        case FieldType::Integer: {
            // Integer and currency columns ignore the decimals passed in; for the other types a
            // negative count is taken as 0.
            const int dec = type == 'I' ? 0 : type == 'Y' ? 4 : std::max(decimals, 0);
            double d = core::round_half_away(v.as_double(), dec);
            // With two decimals -0.004 rounds to minus zero, which compares equal to 0 and is
            // replaced by plain zero, giving "0.00".
            if (d == 0) d = 0;  // no "-0"
            return QString::number(d, 'f', dec);
        }
        case FieldType::Date:
            if (v.is_empty_date()) return {};
            return date_text(v.as_qdate());
        case FieldType::DateTime: {
            if (v.is_empty_date()) return {};
            const QDateTime dt = v.as_qdatetime();
            const QTime t = dt.time();
            return date_text(dt.date()) +
                   QStringLiteral(" %1:%2:%3").arg(two(t.hour()), two(t.minute()), two(t.second()));
        }
        case FieldType::Logical: return v.as_bool() ? QStringLiteral("T") : QStringLiteral("F");
        case FieldType::General:
        case FieldType::Blob:
        case FieldType::Varbinary: return {};
    }
    return v.is_text() ? core::rtrim(v.as_string()) : core::transform(v);
}

TransferResult copy_delimited(const RowSource& source, const QString& path, const CopyOptions& options) {
    OutEncoder enc(options.codepage);
    bool ok = true;
    // Delimiter and quote are encoded once and later appended as raw bytes. An empty quote
    // switches quoting off for the header and the rows alike.
    const QByteArray delim = enc.bytes(QString(options.delimiter), &ok);
    const QByteArray quote = options.quote.isNull() ? QByteArray() : enc.bytes(QString(options.quote), &ok);
    if (!ok || delim.isEmpty())
        throw core::Error(core::err::function_args, QStringLiteral("Разделитель или кавычка не в кодовой странице"));

    // Written beside the target and put in its place only when whole: a copy
    // stopped or failed half-way leaves the earlier file as it was.
    const QString target = core::resolve_path(path);
    QFile out(core::temporary_sibling(target));
    // Runs on every exit, including a failed open and an exception from walk, progress or
    // rename_over. It must stay declared after out, so that it is destroyed while the file object
    // still exists.
    struct Discard {
        QFile& f;
        bool kept = false;
        ~Discard() {
            if (kept) return;
            f.close();
            QFile::remove(f.fileName());
        }
    } discard{out};
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw core::Error(core::err::access_denied,
                          QStringLiteral("Невозможно создать файл '%1': %2").arg(target, out.errorString()));
    TransferResult r;
    Problems problems(r);
    QByteArray buf;
    // A short write counts as a failure. resize(0) empties the buffer but keeps its memory for the
    // next block.
    auto flush = [&] {
        if (out.write(buf) != buf.size())
            throw core::Error(core::err::access_denied,
                              QStringLiteral("Ошибка записи файла '%1': %2").arg(target, out.errorString()));
        buf.resize(0);
    };
    const QString doubled_quote = options.quote.isNull() ? QString() : QString(2, options.quote);
    // The formula test must see the text before the quotes are doubled and added. With the default
    // quote, =A1&"x" becomes '=A1&""x"" and is written as "'=A1&""x""". Unquoted values also get
    // the apostrophe, but no doubling.
    auto put = [&](QString text, bool quoted) {
        if (options.spreadsheet) {
            if (looks_like_formula(text)) text.prepend(u'\'');
            if (quoted) text.replace(options.quote, doubled_quote);
        }
        bool fine = true;
        const QByteArray b = enc.bytes(text, &fine);
        if (!fine)
            problems.add(TextProblem::Kind::Encoding,
                         QStringLiteral("символы вне кодовой страницы %1 заменены знаком '?'").arg(options.codepage));
        if (quoted) buf += quote;
        buf += b;
        if (quoted) buf += quote;
    };
    const auto& fields = source.fields;
    const qint64 source_rows = source.rows;
    if (options.header) {
        problems.start_line(1);
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i) buf += delim;
            put(fields[i].name, !quote.isEmpty());
        }
        buf += "\r\n";
        ++r.lines;
    }
    source.walk([&](const std::vector<core::Value>& values) {
        problems.start_line(r.lines + 1);
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i) buf += delim;
            const FieldSpec& fs = fields[i];
            // A row with fewer values than fields is filled up with default values, so its line
            // still has all its delimiters.
            const core::Value& v = i < values.size() ? values[i] : core::Value();
            put(delimited_text(v, fs.type, fs.decimals), !quote.isEmpty() && is_text_type(fs.type));
        }
        buf += "\r\n";
        ++r.lines;
        ++r.rows;
        // Checked between rows, so the buffer can exceed block_size by part of a row. A copy that
        // never fills a block makes no progress call.
        if (buf.size() >= block_size) {
            flush();
            if (options.progress) options.progress(r.rows, source_rows);
        }
        return true;
    });
    // Writes what is left below a full block. With no rows and no header this leaves an empty
    // file, which still replaces the target.
    flush();
    // The data must reach the disk before the rename; otherwise a power failure could leave the
    // target's name on an incomplete file. The handle is valid only until close().
    const bool synced = out.flush() && ::fsync(out.handle()) == 0;
    out.close();
    if (!synced || out.error() != QFileDevice::NoError)
        throw core::Error(core::err::access_denied,
                          QStringLiteral("Ошибка записи файла '%1': %2").arg(target, out.errorString()));
    core::rename_over(out.fileName(), target);
    discard.kept = true;
    return r;
}

namespace {

// The field numbers a copy writes: the names asked for, or every field that
// is not memo, general or picture.
std::vector<int> copy_columns(const QStringList& names, int count, const std::function<int(const QString&)>& index_of,
                              const std::function<char(int)>& type_of, const QString& source) {
    // The order of the names is kept and a repeated name gives a repeated column. A memo field is
    // copied when it is named explicitly.
    std::vector<int> cols;
    if (names.isEmpty()) {
        for (int i = 0; i < count; ++i)
            if (!is_skipped_type(type_of(i))) cols.push_back(i);
        return cols;
    }
    for (const QString& n : names) {
        const int i = index_of(n.trimmed());
        if (i < 0)
            throw core::Error(core::err::field_not_found,
                              QStringLiteral("Поле '%1' не найдено в %2").arg(n.trimmed(), source));
        cols.push_back(i);
    }
    return cols;
}

}  // namespace

TransferResult copy_delimited(DbfFile& table, const QString& path, const CopyOptions& options) {
    const std::vector<int> cols = copy_columns(
        options.fields, table.field_count(), [&](const QString& n) { return table.field_index(n); },
        [&](int i) { return table.field(i).type; }, table.path());
    RowSource src;
    for (int i : cols) {
        const Field& fd = table.field(i);
        src.fields.push_back({fd.name, fd.type, fd.width, fd.decimals, fd.nullable, fd.binary});
    }
    // Includes deleted records, which the walk skips: with 1000 records and 200 deleted, progress
    // ends at 800 of 1000 at most.
    src.rows = table.record_count();
    src.walk = [&](const std::function<bool(const std::vector<core::Value>&)>& row) {
        const int len = table.record_length();
        QByteArray buf;
        // One vector serves all rows, so row() must use the values before it returns.
        std::vector<core::Value> values(cols.size());
        read_blocks(
            table, 1, table.record_count(), buf,
            [&](const char* block, qint64, qint64 got) {
                for (qint64 k = 0; k < got; ++k) {
                    // Records lie end to end in the block: with a length of 50, record k = 3
                    // starts at byte 150. Its first byte is the deletion mark.
                    const char* rec = block + k * len;
                    if (rec[0] == dbf_layout::deleted_mark) continue;
                    for (size_t c = 0; c < cols.size(); ++c) values[c] = table.decode(rec, cols[c]);
                    if (!row(values)) return false;
                }
                return true;
            },
            block_size);
    };
    return copy_delimited(src, path, options);
}

TransferResult copy_delimited(Cursor& cursor, const QString& path, const CopyOptions& options) {
    const std::vector<int> cols = copy_columns(
        options.fields, cursor.field_count(), [&](const QString& n) { return cursor.field_index(n); },
        [&](int i) { return cursor.field_type(i); }, cursor.alias());
    RowSource src;
    for (int i : cols)
        src.fields.push_back(
            {cursor.field_name(i), cursor.field_type(i), cursor.field_width(i), cursor.field_decimals(i)});
    src.rows = cursor.reccount();
    src.walk = [&](const std::function<bool(const std::vector<core::Value>&)>& row) {
        std::vector<core::Value> values(cols.size());
        cursor.scan({}, [&](Cursor& c) {
            for (size_t k = 0; k < cols.size(); ++k) values[k] = c.field_value(cols[k]);
            return row(values);
        });
    };
    // At end of file there is no record to return to; -1 makes Restore go to the bottom and step
    // one past it.
    const qint64 keep = cursor.eof() ? -1 : cursor.recno();
    struct Restore {
        Cursor& c;
        qint64 keep;
        ~Restore() {
            // A destructor must not let an exception out, least of all while a failed copy is
            // already unwinding, as that would end the program.
            try {
                if (keep > 0)
                    c.go(keep);
                else
                    c.go_bottom(), c.skip(1);
            } catch (...) {}
        }
    } restore{cursor, keep};
    return copy_delimited(src, path, options);
}

}  // namespace tables
