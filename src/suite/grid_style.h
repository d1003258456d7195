#pragma once
// The grid-style table Grdstyle: the column layouts of the grids, one row per
// column (docs of the layout store in grid/smart_grid_layout.cpp). The start
// keeps it open in session 1 so that a user's layouts outlive the run.

#include "tables/field_def.h"

#include <QString>

namespace suite {

// The sixteen fields, in their order.
tables::FieldList grdstyle_fields();

// DATA/Grdstyle.dbf under the program folder (either folder form); the
// existing file of another letter case is found.
QString grdstyle_path(const QString& program_folder);

// Opens the table shared, unbuffered, under the alias Grdstyle in session 1,
// making it empty when the file is missing. A file that does not open is
// named in a message and left as it is; the run then keeps no layouts.
bool open_grdstyle(const QString& program_folder);

}  // namespace suite
