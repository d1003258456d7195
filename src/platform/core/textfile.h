#pragma once
// Text files: a line reader with the platform's FGETS rules, whole-file reads,
// line splits and writers. Bytes on disk are Windows-1251; file names go
// through core::resolve_path.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <memory>

namespace core {

// Reads a file line by line in big blocks.
// - A line is at most max_line bytes; a longer one comes back as several.
//   A line of exactly max_line bytes followed by its line end is one line.
// - CR, LF or CR LF ends a line and is not part of it. A last line without a
//   line end is still a line; a file that ends with a line end has no empty
//   line after it.
class LineReader {
public:
    static constexpr qsizetype max_line = 8192;

    LineReader() = default;
    explicit LineReader(const QString& name);  // open(name)
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Error(1) when the file does not exist, Error(1705) when it cannot be read.
    void open(const QString& name);
    void close();
    bool is_open() const { return file_ != nullptr; }

    bool eof() const;  // nothing more to read (true when not open)
    QByteArray read_line();  // raw bytes; empty at the end
    QString read_text_line();  // read_line decoded from Windows-1251
    qint64 size() const { return size_; }
    qint64 position() const;  // bytes consumed so far, line ends included
    const QString& path() const { return path_; }

private:
    bool fill();  // more bytes into the buffer; false at the end of the file

    std::unique_ptr<QFile> file_;
    QString path_;
    QByteArray buf_;
    qsizetype pos_ = 0;  // next unread byte in buf_
    qint64 buf_start_ = 0;  // file offset of buf_[0]
    qint64 size_ = 0;
    bool file_done_ = true;
};

// The whole file (FILETOSTR). Error(1) when it does not exist.
QByteArray read_file_bytes(const QString& name);
QString read_text_file(const QString& name);  // decoded from Windows-1251

// Lines split at CR LF, CR or LF. A line end at the very end starts no line.
QStringList split_lines(const QString& text, bool keep_empty = true);
// Elements split at every CR and at every LF separately, so CR LF gives an
// empty element between two lines; empties are kept. A break at the very end
// starts no element.
QStringList split_each_break(const QString& text);

// A file being written. Text is written in Windows-1251 (characters outside
// the code page become '?'). Errors carry 1705 and the path.
class TextWriter {
public:
    enum class Mode { Create, Append };  // Create truncates
    explicit TextWriter(const QString& name, Mode mode = Mode::Create);
    ~TextWriter();  // closes; a failure there is not reported: call close()
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void write(const QString& text);  // no line end
    void write_line(const QString& text);  // text + CR LF
    void write_bytes(const QByteArray& bytes);
    void close();  // flushes; throws on failure
    const QString& path() const { return path_; }

private:
    std::unique_ptr<QFile> file_;
    QString path_;
};

// One-call forms (STRTOFILE): the file is replaced or appended to.
void write_text_file(const QString& name, const QString& text);
void append_text_file(const QString& name, const QString& text);
void write_file_bytes(const QString& name, const QByteArray& bytes);

}  // namespace core
