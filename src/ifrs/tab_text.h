#pragma once
// A tab-separated text file read into a new cursor of memo fields pole1 to
// poleN (one a column, N the most cells of any line) and num (the line's
// position, 1 for the first), indexed and ordered on num. The global values
// C_TABLE, N_TAB and n_alias describe the newest cursor.

#include <QString>

namespace tables {
class Session;
}

namespace ifrs {

struct tab_text_result {
    QString alias;  // the new cursor; empty when none was made
    int columns = 0;  // N
    QString error;  // why no cursor was made (after the message was shown)
};

// Reads `path` into a new cursor of session s. A file that cannot be opened
// or has more columns than a cursor holds gives a message, no cursor, and
// touches no other table. Progress is shown; Esc stops the read (the cursor
// made so far is closed).
tab_text_result tab_text_import(tables::Session& s, const QString& path);

}  // namespace ifrs
