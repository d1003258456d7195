#include "filetools/workbook.h"

namespace filetools {

std::optional<Sheet> read_sheet(const QString&, const QString&, QString*) { return std::nullopt; }
QByteArray sheet_line(const SheetRow&) { return {}; }
ConvertResult convert_workbooks(const ConvertRequest&) { return {}; }

}  // namespace filetools
