#pragma once
// A tab-separated text file read into a new cursor of memo fields pole1 to
// poleN (one a column, N the most cells of any line) and num (the line's
// position, 1 for the first), indexed and ordered on num. The global values
// C_TABLE, N_TAB and n_alias describe the newest cursor made; an import that
// makes none leaves them as they were.
//
// Lines end at CR, LF or CR LF and are read whole, however long. Cells are
// split at every TAB and stored as the file holds them (Windows-1251, blanks
// and back-quotes kept); a line beginning with a TAB has an empty pole1. The
// count of a line's cells leaves out an empty last cell after a trailing TAB,
// and the read drops cells beyond N.

#include <QString>

namespace tables {
class Session;
}

namespace ifrs {

struct tab_text_result {
    QString alias;  // the new cursor; empty when none was made
    int columns = 0;  // N
    qint64 rows = 0;  // lines read into the cursor
    QString error;  // why no cursor was made (after the message was shown)
};

// Reads `path` into a new cursor of session s. A file that cannot be opened,
// is not Windows-1251 text (NUL or other control bytes, a byte the code page
// lacks, UTF-8) or has more columns than a cursor holds gives a message
// naming the file, no cursor, and touches no other table; an empty file
// gives the cursor of num alone. Progress is shown; Esc stops the read (the cursor
// made so far is closed and core::Abandon goes on to the caller).
tab_text_result tab_text_import(tables::Session& s, const QString& path);

// The most columns a tab-text cursor takes (a cursor holds 255 fields, num
// is one of them).
constexpr int tab_text_max_columns = 254;

// The wait texts of the two passes: the scan's share with two decimals, and
// the read's bytes, share and bytes left.
QString tab_text_scan_progress(qint64 done, qint64 total);
QString tab_text_read_progress(qint64 done, qint64 total);

}  // namespace ifrs
