#include "tables/dbf_file.h"

#include "core/error.h"

#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace tables {

void rewrite_table(std::shared_ptr<DbfFile>& file, const QString& path, const FieldList& specs,
                   const std::vector<int>& source) {
    DbfFile& old = *file;
    const QString tmp = QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName() +
                        QStringLiteral(".alt") + QString::number(qint64(getpid()));
    const QString tmp_dbf = tmp + QStringLiteral(".dbf");
    std::shared_ptr<DbfFile> nf = DbfFile::create(tmp_dbf, specs, old.codepage_mark() ? old.codepage_mark() : 0xC9);
    try {
        const qint64 count = old.record_count();
        QByteArray rec(old.record_length(), '\0');
        const QByteArray blank = nf->blank_record();
        QByteArray batch;
        qint64 in_batch = 0;
        nf->begin_memo_batch();
        for (qint64 r = 1; r <= count; ++r) {
            if (!old.read_record(r, rec.data())) break;
            QByteArray out = blank;
            out[0] = rec[0];
            for (int j = 0; j < int(specs.size()); ++j) {
                if (source[size_t(j)] < 0) continue;
                core::Value v = old.decode(rec.constData(), source[size_t(j)]);
                try {
                    nf->encode(out.data(), j, v);
                } catch (const core::Error&) {
                    nf->encode(out.data(), j, core::Value());  // does not fit the new type: blank
                }
            }
            batch.append(out);
            if (++in_batch >= 4096) {
                nf->end_memo_batch();
                nf->append_records(batch.constData(), in_batch);
                batch.clear();
                in_batch = 0;
                nf->begin_memo_batch();
            }
        }
        nf->end_memo_batch();
        if (in_batch) nf->append_records(batch.constData(), in_batch);
    } catch (...) {
        nf.reset();
        QFile::remove(tmp_dbf);
        QFile::remove(tmp + QStringLiteral(".fpt"));
        throw;
    }
    const bool new_memo = nf->has_memo();
    const QString old_memo = old.memo_path();
    const bool old_had_memo = old.has_memo();
    nf.reset();
    file.reset();
    QFile::remove(path);
    QFile::rename(tmp_dbf, path);
    QString memo = QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName() +
                   (QFileInfo(path).suffix() == QFileInfo(path).suffix().toUpper() ? QStringLiteral(".FPT") : QStringLiteral(".fpt"));
    if (old_had_memo) QFile::remove(old_memo);
    if (new_memo) {
        QFile::remove(memo);
        QFile::rename(tmp + QStringLiteral(".fpt"), memo);
    }
    file = DbfFile::open(path);
}

}  // namespace tables
