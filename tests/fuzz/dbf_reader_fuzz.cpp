// Fuzzes the table file reader: header, fields, records and memo blocks.
// Input: a 4-byte little-endian length n, n bytes of table file, then the
// memo file.
#include "core/error.h"
#include "tables/dbf_file.h"
#include "scratch_folder.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <unistd.h>

namespace {

QString scratch() { return scratch_folder("dbf_fuzz"); }

void put(const QString& path, const char* data, size_t n) { put_file(path, data, n); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t n = size;
    const char* p = reinterpret_cast<const char*>(data);
    if (size >= 4) {
        // The bytes are put together by shifts, so an input means the same on any machine: 10 01
        // 00 00 in hex gives 272.
        n = size_t(data[0]) | (size_t(data[1]) << 8) | (size_t(data[2]) << 16) | (size_t(data[3]) << 24);
        p += 4;
        // A length past the end is cut to what is there: with 100 bytes of input, 272 becomes 96.
        // This also keeps the subtraction for rest from going below zero.
        if (n > size - 4) n = size - 4;
    } else {
        n = size;
    }
    const size_t rest = size >= 4 ? size - 4 - n : 0;
    const QString dbf = scratch() + QStringLiteral("/t.dbf");
    const QString fpt = scratch() + QStringLiteral("/t.fpt");
    const QString dbt = scratch() + QStringLiteral("/t.dbt");
    put(dbf, p, n);
    // The same bytes go under both memo names, so the memo is there whichever of the two the
    // reader looks for.
    put(fpt, p + n, rest);
    put(dbt, p + n, rest);
    try {
        auto f = tables::DbfFile::open(dbf, tables::DbfFile::Mode::ReadOnly);
        QByteArray rec(f->record_length(), '\0');
        // The header may claim any number of records, so at most 64 are read to keep each input
        // quick.
        const qint64 count = std::min<qint64>(f->record_count(), 64);
        for (qint64 r = 1; r <= count; ++r) {
            if (!f->read_record(r, rec.data())) break;
            for (int i = 0; i < f->field_count(); ++i) {
                // Caught per field, so one bad value does not keep the remaining fields from being
                // decoded.
                try {
                    core::Value v = f->decode(rec.constData(), i);
                    (void)v.debug();
                } catch (const core::Error&) {}
            }
        }
        QByteArray blank = f->blank_record();
        for (int i = 0; i < f->field_count(); ++i) (void)f->decode(blank.constData(), i);
    } catch (const core::Error&) {}
    return 0;
}
