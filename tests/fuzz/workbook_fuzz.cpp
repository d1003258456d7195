// Fuzzes the workbook reader (.xls through libfreexl, .xlsx from its zip
// parts) on sheet "Лист1", and the line each row converts into.
// Input: a first byte, then
//   bit 1 set: the rest is an answer of the .xls reader program, decoded in
//     pieces of (first byte >> 2) + 1 bytes: every row it gives has the
//     answer's width, and a complete answer gave all its rows;
//   bit 0 clear: the rest is the workbook file as it is (either kind: the
//     content decides);
//   bit 0 set: the rest is the xlsx parts xl/workbook.xml,
//     xl/_rels/workbook.xml.rels, xl/worksheets/sheet1.xml,
//     xl/sharedStrings.xml and xl/styles.xml, separated by NUL bytes, put
//     into a zip here, so the XML is reached past the zip's checksums.
// A sheet that reads has rows all of one width and no empty last row.
#include "core/error.h"
#include "filetools/workbook.h"
#include "filetools/xls_cells.h"
#include "scratch_folder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "core/zip_archive.h"
#include <unistd.h>

namespace {

QString scratch() { return scratch_folder("workbook_fuzz"); }

void put(const QString& path, const char* data, size_t n) { put_file(path, data, n); }

void put_parts(const QString& path, const QByteArray& joined) {
    static const char* const names[] = {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml",
                                        "xl/sharedStrings.xml", "xl/styles.xml"};
    const QList<QByteArray> parts = joined.split('\0');
    QList<QPair<QString, QByteArray>> list;
    for (qsizetype i = 0; i < parts.size() && i < qsizetype(std::size(names)); ++i)
        list.append({QLatin1String(names[i]), parts[i]});
    if (!core::write_zip(path, list)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char* p = reinterpret_cast<const char*>(data) + 1;
    const size_t n = size - 1;
    if (data[0] & 2) {
        const qsizetype piece = (data[0] >> 2) + 1;
        quint64 rows = 0;
        filetools::XlsCellsDecoder dec([&](filetools::SheetRow& r) {
            if (r.size() != dec.columns()) abort();
            ++rows;
        });
        const QByteArrayView answer(p, qsizetype(n));
        for (qsizetype at = 0; at < answer.size(); at += piece)
            dec.feed(answer.sliced(at, std::min(piece, answer.size() - at)));
        if (dec.complete() && dec.status() == filetools::xls_read && dec.columns() > 0) {
            quint32 declared = 0;
            std::memcpy(&declared, p + 1, 4);
            if (rows != declared) abort();
        }
        return 0;
    }
    const QString book = scratch() + QStringLiteral("/book.xlsx");
    if (data[0] & 1)
        put_parts(book, QByteArray(p, qsizetype(n)));
    else
        put(book, p, n);
    try {
        QString error;
        const std::optional<filetools::Sheet> sheet = filetools::read_sheet(book, QStringLiteral("Лист1"), &error);
        if (!sheet) {
            if (error.isEmpty()) abort();  // a failure says why
            return 0;
        }
        const size_t width = sheet->rows.empty() ? 0 : sheet->rows.front().size();
        for (const filetools::SheetRow& row : sheet->rows) {
            if (row.size() != width) abort();
            const QByteArray line = filetools::sheet_line(row);
            if (!line.endsWith('\r') || size_t(line.count(';')) < width) abort();
        }
        if (!sheet->rows.empty()) {
            bool any = false;
            for (const core::Value& v : sheet->rows.back()) any |= !v.is_null();
            if (!any) abort();
        }
    } catch (const core::Error&) {}
    return 0;
}
