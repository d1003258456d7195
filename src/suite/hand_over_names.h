#pragma once
// The names of the public variables through which a window hands its values
// to the window it opens (an import to its result viewer, the import window
// to the tree of tables). The receiving window reads them while it opens, so
// both sides must spell them alike: they are named here once.

#include <QString>

namespace handover {

// The window's values, as the settings file gives them to the import window.
inline const QString a1 = QStringLiteral("a1");  // the name of the audit file's main window (mma1)
inline const QString a2 = QStringLiteral("a2");  // the data session the table is open in
inline const QString a3 = QStringLiteral("a3");  // the alias handed to the first viewer (mma3)
inline const QString a4 = QStringLiteral("a4");  // the working folder, quoted (mma4)
inline const QString a5 = QStringLiteral("a5");  // the program folder (mma5); to a viewer: the table's alias
inline const QString a6 = QStringLiteral("a6");  // the source alias handed to the first viewer (mma6)
inline const QString a7 = QStringLiteral("a7");  // the pane number handed to the first viewer (mma7)
inline const QString a8 = QStringLiteral("a8");  // the folder of the tool the window runs
inline const QString a13 = QStringLiteral("a13");  // the change-history table (empty for an import)
inline const QString a15 = QStringLiteral("a15");  // the XML flag

// What a viewer receives besides.
inline const QString lc_name = QStringLiteral("lc_name");  // the viewer's caption
inline const QString lc_proc = QStringLiteral("lc_proc");  // the procedure the rows came from
inline const QString lcalias = QStringLiteral("lcalias");  // the table's alias, private to the variant
inline const QString indexarr = QStringLiteral("indexarr");  // the number of fields
inline const QString gamyarray = QStringLiteral("gamyarray");  // the field list: name, type, width, decimals
inline const QString f_otchetsk = QStringLiteral("f_otchetsk");  // the field names
inline const QString tmpsubst = QStringLiteral("tmpsubst");  // the program folder
inline const QString tmpworkdir = QStringLiteral("tmpworkdir");  // the working folder

}  // namespace handover
