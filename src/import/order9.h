#pragma once
// The accounting register import to a local table (order9): a measuring
// pass, the cells placed into a work table, the columns never used dropped,
// the imported table in the register layout (num and parent first, the date
// and amounts in c_ss1..c_ss9, the texts in pole columns), the search text,
// and the hand-over to the browse window brow41.

#include "import/register_table.h"
#include "tables/field_def.h"

#include <QString>

namespace tables {
class Cursor;
}

namespace textimport {

class Importexp;

// The window's period picker as the register imports read it.
RegisterPeriod register_period(Importexp& w);
// The same, published as mmd_begin and mmd_end for the steps that read them.
RegisterPeriod publish_register_period(Importexp& w);

// The imported table's audit columns, after its data columns.
tables::FieldList register_audit_columns();

// The imported table's data columns from the work table's remaining ones:
// num, parent, c_ss1, the first two pole columns, c_ss2..c_ss9, the other
// pole columns.
tables::FieldList c_fields(const tables::FieldList& work);

struct RegisterResult {
    qint64 rows = 0;
    qint64 not_stored = 0;
    QString alias;  // the imported table; "" when it could not be made
};

void order9(Importexp& w);

}  // namespace textimport
