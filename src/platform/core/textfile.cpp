/*
 * Reads and writes text files as bytes and converts them to and from Windows-1251 at the edges.
 * LineReader pulls the file through one block buffer: read_line consumes bytes at pos_ and calls
 * fill for the next block when they run out. The whole-file readers share open_for_reading with
 * it, so a missing file gives the same error everywhere. Writing goes through TextWriter, whose
 * close must be called explicitly when the caller needs to learn of a failed flush. The two split
 * functions work on text already in memory.
 */
#include "core/textfile.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/paths.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace core {

namespace {

// 1048576 bytes, room for 128 lines of max_line bytes.
constexpr qint64 block_size = 1 << 20;

Error missing(const QString& path) {
    return Error(err::file_not_found, QStringLiteral("Файл '%1' не существует.").arg(path));
}

Error io_error(const QString& what, const QFile& f) {
    return Error(err::access_denied, QStringLiteral("%1 '%2': %3").arg(what, f.fileName(), f.errorString()));
}

// A failed write in the system's words for the user: Qt's own text of a
// failed buffered write is only "Unknown error". code is errno right after it.
Error write_error(const QFile& f, int code) {
    // The caller passes errno in as a saved number because later calls may change it. A code not
    // listed, 0 included, falls back to Qt's text.
    QString why;
    switch (code) {
        case ENOSPC: why = QStringLiteral("нет места на диске"); break;
        case EFBIG: why = QStringLiteral("превышен допустимый размер файла"); break;
        case EDQUOT: why = QStringLiteral("превышена квота диска"); break;
        case EROFS: why = QStringLiteral("диск доступен только для чтения"); break;
        case EACCES:
        case EPERM: why = QStringLiteral("нет доступа"); break;
        case EIO: why = QStringLiteral("ошибка ввода-вывода"); break;
        default: why = f.errorString(); break;
    }
    return Error(err::access_denied, QStringLiteral("Ошибка записи в файл '%1': %2").arg(f.fileName(), why));
}

std::unique_ptr<QFile> open_for_reading(const QString& name) {
    const QString path = resolve_path(name);
    QFileInfo fi(path);
    // A folder also passes exists(), so it is tested first to get its own message.
    if (fi.isDir()) throw Error(err::file_not_found, QStringLiteral("'%1' - папка, а не файл.").arg(path));
    if (!fi.exists()) throw missing(path);
    auto f = std::make_unique<QFile>(path);
    if (!f->open(QIODevice::ReadOnly)) throw io_error(QStringLiteral("Невозможно открыть файл"), *f);
    return f;
}

}  // namespace

// ---- LineReader

LineReader::LineReader(const QString& name) { open(name); }

LineReader::~LineReader() = default;

void LineReader::open(const QString& name) {
    // Closing first means that a failed open leaves the reader closed, with eof() true, and not
    // still on the old file.
    close();
    file_ = open_for_reading(name);
    path_ = file_->fileName();
    size_ = file_->size();
    file_done_ = false;
}

// Resets everything but path_, which keeps naming the last opened file.
void LineReader::close() {
    file_.reset();
    buf_.clear();
    pos_ = 0;
    buf_start_ = 0;
    size_ = 0;
    file_done_ = true;
}

bool LineReader::eof() const {
    if (!file_) return true;
    // Both parts are needed: the file may be at its end while the buffer still holds unread lines.
    return pos_ >= buf_.size() && (file_done_ || file_->atEnd());
}

qint64 LineReader::position() const { return buf_start_ + pos_; }

// Replaces the whole buffer, so it may be called only when pos_ has reached its end; unread bytes
// would be lost. The old block's size is added to buf_start_ first, which keeps position()
// continuous across blocks.
bool LineReader::fill() {
    if (!file_ || file_done_) return false;
    buf_start_ += buf_.size();
    pos_ = 0;
    buf_.resize(block_size);
    qint64 n = file_->read(buf_.data(), block_size);
    if (n < 0) {
        buf_.clear();
        throw io_error(QStringLiteral("Ошибка чтения файла"), *file_);
    }
    // A short read is normal for the last block; the buffer shrinks to the bytes really read so
    // that its size marks the end of the data.
    buf_.resize(n);
    if (n == 0) file_done_ = true;
    return n > 0;
}

// Collects a line piece by piece until a line end, max_line bytes or the end of the file. An empty
// result can be a blank line or the end, so callers need eof() to tell them apart.
QByteArray LineReader::read_line() {
    QByteArray out;
    if (!file_) return out;
    auto take_line_end = [this] {
        // At a CR or LF: consume CR, LF or CR LF, even across two blocks.
        const char c = buf_[pos_++];
        // c is a copy because fill() may replace the block that held the CR. Only a LF after a CR
        // is taken along; LF CR counts as two line ends.
        if (c == '\r' && (pos_ < buf_.size() || fill()) && buf_[pos_] == '\n') ++pos_;
    };
    for (;;) {
        if (pos_ >= buf_.size() && !fill()) return out;
        // Taken anew on each pass, since fill() changes the buffer.
        const char* d = buf_.constData() + pos_;
        // The scan stops at the block's end or at the room left in the line, whichever comes
        // first. With 8000 bytes collected, at most 192 more are looked at.
        const qsizetype n = std::min<qsizetype>(buf_.size() - pos_, max_line - out.size());
        qsizetype i = 0;
        while (i < n && d[i] != '\r' && d[i] != '\n') ++i;
        out.append(d, i);
        pos_ += i;
        // i < n means the scan stopped at a CR or LF, not at a limit.
        if (i < n) {
            take_line_end();
            return out;
        }
        if (out.size() == max_line) {
            // A line end right after a full line still belongs to that line.
            if ((pos_ < buf_.size() || fill()) && (buf_[pos_] == '\r' || buf_[pos_] == '\n')) take_line_end();
            return out;
        }
    }
}

QString LineReader::read_text_line() { return from_cp1251(read_line()); }

// ---- whole files and splits

QByteArray read_file_bytes(const QString& name) {
    auto f = open_for_reading(name);
    QByteArray all = f->readAll();
    // readAll has no failure result of its own and may return part of the file, so the error state
    // is checked afterwards.
    if (f->error() != QFileDevice::NoError) throw io_error(QStringLiteral("Ошибка чтения файла"), *f);
    return all;
}

QString read_text_file(const QString& name) { return from_cp1251(read_file_bytes(name)); }

// With keep_empty, "a", CR LF, CR LF, "b" gives "a", "" and "b"; without it, "a" and "b".
QStringList split_lines(const QString& text, bool keep_empty) {
    QStringList out;
    const QChar* d = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (d[i] != u'\r' && d[i] != u'\n') continue;
        if (keep_empty || i > start) out.append(text.mid(start, i - start));
        // Steps over the LF of a CR LF pair so that it does not end a second, empty line.
        if (d[i] == u'\r' && i + 1 < n && d[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) out.append(text.mid(start));
    return out;
}

QStringList split_each_break(const QString& text) {
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            out.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    if (start < text.size()) out.append(text.mid(start));
    return out;
}

// ---- writers

TextWriter::TextWriter(const QString& name, Mode mode) {
    path_ = resolve_path(name);
    file_ = std::make_unique<QFile>(path_);
    QIODevice::OpenMode m = QIODevice::WriteOnly;
    // Append keeps the present content and adds after it; Create empties the file as soon as it is
    // opened.
    m |= mode == Mode::Append ? QIODevice::Append : QIODevice::Truncate;
    if (!file_->open(m)) throw io_error(QStringLiteral("Невозможно открыть файл для записи"), *file_);
}

TextWriter::~TextWriter() {
    if (file_) file_->close();
}

void TextWriter::write_bytes(const QByteArray& bytes) {
    if (!file_) throw Error(err::access_denied, QStringLiteral("Файл '%1' закрыт.").arg(path_));
    // Cleared so that a code left by some earlier call is not reported as the cause of this
    // failure. QFile buffers writes, so a full disk may show up only in a later write or in
    // close().
    errno = 0;
    if (file_->write(bytes) != bytes.size()) throw write_error(*file_, errno);
}

void TextWriter::write(const QString& text) { write_bytes(to_cp1251(text)); }

void TextWriter::write_line(const QString& text) {
    QByteArray b = to_cp1251(text);
    // Joined to the text first, so the line and its end go out in one write.
    b.append("\r\n", 2);
    write_bytes(b);
}

void TextWriter::close() {
    if (!file_) return;
    errno = 0;
    const bool ok = file_->flush();
    // Saved at once, before closing the file can change errno.
    const int code = errno;
    // Moving the file out makes the writer closed even when the throw below happens; a second
    // close() then does nothing.
    auto f = std::move(file_);
    f->close();
    if (!ok || f->error() != QFileDevice::NoError) throw write_error(*f, code);
}

void write_text_file(const QString& name, const QString& text) { write_file_bytes(name, to_cp1251(text)); }

void append_text_file(const QString& name, const QString& text) {
    TextWriter w(name, TextWriter::Mode::Append);
    w.write(text);
    // Without this call the destructor would close the file and a failed flush would go unnoticed.
    w.close();
}

void write_file_bytes(const QString& name, const QByteArray& bytes) {
    TextWriter w(name);
    w.write_bytes(bytes);
    w.close();
}

}  // namespace core
