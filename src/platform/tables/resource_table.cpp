/*
 * Settles where the resource table lives, creates it with its fields on first need and computes
 * the check value of stored bytes. The path is worked out anew on each call, so an override has to
 * be set before the table is ensured.
 */
#include "tables/resource_table.h"

#include "tables/dbf_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tables {

namespace {
QString g_path;
}

QString resource_table_path() {
    if (!g_path.isEmpty()) return g_path;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/auditdesk/resource.dbf");
}

void set_resource_table_path(const QString& path) { g_path = path; }

bool ensure_resource_table() {
    const QString path = resource_table_path();
    if (QFileInfo::exists(path)) return true;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    try {
        DbfFile::create(path,
                        {make_field(QStringLiteral("type"), 'C', 12), make_field(QStringLiteral("id"), 'C', 12),
                         make_field(QStringLiteral("data"), 'M'), make_field(QStringLiteral("ckval"), 'N', 6),
                         make_field(QStringLiteral("updated"), 'D'), make_field(QStringLiteral("readonly"), 'L')});
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Polynomial 0x1021, highest bit first, starting from 0xFFFF. Empty input answers 0xFFFF and the
// text 123456789 answers 0x29B1.
quint16 checksum16(const QByteArray& bytes) {
    quint16 crc = 0xFFFF;
    for (const char ch : bytes) {
        // Each byte enters at the top; the bit shifted out decides whether the polynomial is
        // applied.
        crc ^= static_cast<quint16>(static_cast<unsigned char>(ch)) << 8;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? static_cast<quint16>((crc << 1) ^ 0x1021) : static_cast<quint16>(crc << 1);
    }
    return crc;
}

}  // namespace tables
