#pragma once
// Reading one sheet of a workbook (.xls through libfreexl, .xlsx read from
// its zip parts) and converting the sheets of many workbooks into one
// ";"-separated text file in Windows-1251.

#include "core/value.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace filetools {

using SheetRow = std::vector<core::Value>;  // null for an empty cell

struct Sheet {
    std::vector<SheetRow> rows;  // every row, the first (the column names) included
};

// The named sheet of the workbook, by its extension (.xls or .xlsx, the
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
