#pragma once
// Reading one sheet of a workbook (.xls through libfreexl in the reader
// program auditdesk-xls, .xlsx read from its zip parts as streams) and converting the sheets of many workbooks into one
// ";"-separated text file in Windows-1251.

#include "core/value.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace filetools {

using SheetRow = std::vector<core::Value>;  // null for an empty cell

struct Sheet {
    std::vector<SheetRow> rows;  // every row, the first (the column names) included
};

// Each row of the named sheet, in order, handed over one by one (a
// million-row sheet is never in memory at once: an .xlsx sheet's rows wait in
// a file of the private temporary folder until its width is known, .xls rows
// come as the reader program gives them): row(index, cells) with index
// from 0, up to the last row that holds a value, every row padded to the
// widest of them. False with *error set when the file cannot be read, has no
// such sheet, or is an .xlsx whose parts unpack past the bound its size sets
// (core::ZipReader::unpack_limit); rows may have been handed over by then.
// Esc (core::poll_cancel) stops it with core::Abandon.
using SheetRowSink = std::function<void(qint64 index, const SheetRow& row)>;
bool read_sheet_rows(const QString& path, const QString& sheet_name, const SheetRowSink& row, QString* error = nullptr);

// The named sheet of the workbook, whole, by its extension (.xls or .xlsx, the
// content decides when they differ). nullopt with *error set when the file
// cannot be read or has no such sheet.
std::optional<Sheet> read_sheet(const QString& path, const QString& sheet_name, QString* error = nullptr);

// One converted line: each value's text and ";", then CR.
QByteArray sheet_line(const SheetRow& row);

struct ConvertRequest {
    QString type_mask;  // page 3's type box; only "*.xls..." converts
    bool sub_folders = false;  // page 3's sub-folder box: found instead of marked
    QStringList marked;  // t_list
    QStringList found;  // t_list2
    QString target;  // the chosen file; "" (Cancel) ends
};

struct ConvertResult {
    int workbooks = 0;  // workbooks read
    int lines = 0;  // lines written
    QStringList failed;  // workbooks that gave nothing, with the reason
};

// The "Сохранить как" button: sheet "Лист1" of each workbook, its first row
// skipped, into target (emptied first).
ConvertResult convert_workbooks(const ConvertRequest& request);

}  // namespace filetools
