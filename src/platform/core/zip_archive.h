#pragma once
// Zip archives as office files use them: a reader that finds one member by
// name and inflates it as a stream (stored and deflated members, no ZIP64,
// no encryption), and a writer of a whole archive from named parts.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

namespace core {

// Members are read as streams that inflate as they are read, so a member
// never has to fit in memory. What the members read from one reader unpack
// to in all is bounded by the archive's own size (unpack_limit): an archive
// past it is a bomb, not a document, and every read then fails with
// over_limit() true.
class ZipReader {
public:
    // The bound on the unpacked total: unpack_ratio times the file's size,
    // at least unpack_floor and at most unpack_ceiling. Office parts (XML)
    // pack 5 to 30 times; deflate cannot pack more than about 1,000 times.
    static constexpr qint64 unpack_ratio = 100;
    static constexpr qint64 unpack_floor = qint64(1) << 20;
    static constexpr qint64 unpack_ceiling = qint64(4) << 30;

    explicit ZipReader(const QString& path);
    ~ZipReader();

    // The central directory was found and read.
    bool is_open() const { return open_; }
    QStringList names() const;
    // The member's bytes; false when it is missing, damaged (CRC, sizes),
    // packed in a way this reader does not know, or past the bound.
    bool read(const QString& name, QByteArray& out, Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;
    // The member as a sequential device, open for reading; null when it is
    // missing, packed in a way this reader does not know, or its stated size
    // is already past the bound. A read fails (-1, errorString set) when the
    // member turns out damaged or the unpacked total passes the bound.
    std::unique_ptr<QIODevice> open_member(const QString& name, Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;

    qint64 unpack_limit() const { return limit_; }
    qint64 unpacked() const { return unpacked_; }  // by the reads so far
    // A read was refused because the unpacked total passed unpack_limit().
    bool over_limit() const { return over_limit_; }

private:
    struct Entry {
        QString name;
        quint16 method = 0;
        quint32 crc = 0;
        quint32 packed = 0, size = 0;
        quint32 local_offset = 0;
    };
    class MemberDevice;
    // Counts n more unpacked bytes; false (and over_limit) past the bound.
    bool take(qint64 n) const;

    QString path_;
    std::unique_ptr<QFile> file_;
    QList<Entry> entries_;
    bool open_ = false;
    qint64 limit_ = unpack_floor;
    mutable qint64 unpacked_ = 0;
    mutable bool over_limit_ = false;
};

// Writes the parts, deflated, into a new archive at path (replacing a file there).
bool write_zip(const QString& path, const QList<QPair<QString, QByteArray>>& parts, QString* error = nullptr);

}  // namespace core
