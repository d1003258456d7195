#pragma once
// The answer of the .xls reader program (auditdesk-xls, app/xls_cells_main.cpp)
// and its decoder. The reader runs libfreexl in a process of its own, started
// afresh: the library reads past its buffers on some damaged files, and such
// a file must cost no more than being left unread, with nothing of this
// program's memory within its reach.
//
// The answer, on the reader's standard output:
//   offset  size  meaning
//   0       1     status: xls_read, xls_unreadable or xls_no_sheet
//   then, for xls_read only:
//   1       4     rows (little-endian)
//   5       4     columns
//   9       ...   rows x columns cells, row by row, each a kind byte and:
//                 cell_null: nothing; cell_number: 8 bytes, an IEEE double;
//                 cell_text, cell_date: 4 bytes of length n, n bytes of UTF-8
//                 (a date as "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "HH:MM:SS")

// This header holds the form alone: the reader program includes nothing else.

namespace filetools {

inline constexpr char xls_read = 'K', xls_unreadable = 'U', xls_no_sheet = 'S';
inline constexpr char cell_null = '-', cell_number = 'N', cell_text = 'T', cell_date = 'D';

// The name of the reader program, found beside this program's own binary.
inline constexpr const char* xls_reader_name = "auditdesk-xls";

}  // namespace filetools
