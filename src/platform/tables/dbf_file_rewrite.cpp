/*
 * Copies the records of a table into a new file with another field list, then puts that file in
 * the place of the old one. Records are read in blocks, decoded field by field from the old layout
 * and encoded into the new one through a batch. An error while copying removes the temporary files
 * and leaves the original untouched, since the swap starts after the last flush. At the end the
 * caller's pointer holds the reopened table.
 */
#include "tables/dbf_file.h"

#include "core/error.h"
#include "tables/record_batch.h"
#include "tables/record_blocks.h"

#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace tables {

void rewrite_table(std::shared_ptr<DbfFile>& file, const QString& path, const FieldList& specs,
                   const std::vector<int>& source) {
    DbfFile& old = *file;
    // The same directory keeps the later rename within one file system. For orders.dbf and process
    // 4711 the base is orders.alt4711.
    const QString tmp = QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName() +
                        QStringLiteral(".alt") + QString::number(qint64(getpid()));
    const QString tmp_dbf = tmp + QStringLiteral(".dbf");
    std::shared_ptr<DbfFile> nf = DbfFile::create(tmp_dbf, specs, old.codepage_mark() ? old.codepage_mark() : 0xC9);
    try {
        const qint64 len = old.record_length();
        RecordBatch out(*nf);
        QByteArray buf;
        read_blocks(old, 1, old.record_count(), buf, [&](const char* block, qint64, qint64 got) {
            for (qint64 k = 0; k < got; ++k) {
                const char* rec = block + k * len;
                char* to = out.next();
                to[0] = rec[0];
                for (int j = 0; j < int(specs.size()); ++j) {
                    // A negative source means no old field feeds this one, so it stays as next()
                    // left it.
                    if (source[size_t(j)] < 0) continue;
                    core::Value v = old.decode(rec, source[size_t(j)]);
                    try {
                        out.put(to, j, v);
                    } catch (const core::Error&) {
                        out.put(to, j, core::Value());  // does not fit the new type: blank
                    }
                }
                if (out.full()) out.flush();
            }
        });
        out.flush();
    } catch (...) {
        nf.reset();
        QFile::remove(tmp_dbf);
        QFile::remove(tmp + QStringLiteral(".fpt"));
        throw;
    }
    const bool new_memo = nf->has_memo();
    // Taken before file.reset(), because old refers to the object that the reset may destroy.
    const QString old_memo = old.memo_path();
    const bool old_had_memo = old.has_memo();
    nf.reset();
    file.reset();
    QFile::remove(path);
    QFile::rename(tmp_dbf, path);
    QString memo = QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName() +
                   (QFileInfo(path).suffix() == QFileInfo(path).suffix().toUpper() ? QStringLiteral(".FPT")
                                                                                   : QStringLiteral(".fpt"));
    if (old_had_memo) QFile::remove(old_memo);
    if (new_memo) {
        QFile::remove(memo);
        QFile::rename(tmp + QStringLiteral(".fpt"), memo);
    }
    file = DbfFile::open(path);
}

}  // namespace tables
