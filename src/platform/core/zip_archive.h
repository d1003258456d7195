#pragma once
// Zip archives as office files use them: a reader that finds one member by
// name and inflates it (stored and deflated members, no ZIP64, no
// encryption), and a writer of a whole archive from named parts.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

namespace core {

class ZipReader {
public:
    explicit ZipReader(const QString& path);
    ~ZipReader();

    // The central directory was found and read.
    bool is_open() const { return open_; }
    QStringList names() const;
    // The member's bytes; false when it is missing, damaged (CRC, sizes) or
    // packed in a way this reader does not know.
    bool read(const QString& name, QByteArray& out, Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;

private:
    struct Entry {
        QString name;
        quint16 method = 0;
        quint32 crc = 0;
        quint32 packed = 0, size = 0;
        quint32 local_offset = 0;
    };
    std::unique_ptr<QFile> file_;
    QList<Entry> entries_;
    bool open_ = false;
};

// Writes the parts, deflated, into a new archive at path (replacing a file there).
bool write_zip(const QString& path, const QList<QPair<QString, QByteArray>>& parts, QString* error = nullptr);

}  // namespace core
