#pragma once
// The audit-file tables of the working folder: t_trud (the tree of working
// papers), reestr (the register of procedures), t_trud2 and the action log
// t_proc. On a first start they are created empty; an existing table is
// never touched. The database container people is not created: the import
// window opens it only when the suite has put one there.

#include "tables/field_def.h"

#include <QString>
#include <QStringList>

namespace suite {

tables::FieldList t_trud_fields();
tables::FieldList reestr_fields();
tables::FieldList t_trud2_fields();
tables::FieldList t_proc_fields();

// The four table names in the order the import window opens them.
QStringList audit_table_names();

// Creates the missing ones in the folder (either folder form). Each appears
// whole or not at all: a table that cannot be written (a full disk) throws
// and leaves no file behind. Returns the names of the tables it created.
QStringList create_audit_tables(const QString& workdir);
// The same for one of the four; true when it was made.
bool create_audit_table(const QString& workdir, const QString& name);

}  // namespace suite
