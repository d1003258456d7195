#pragma once
// Entering the server table a server import just made into the audit file:
// a t_trud row that names the table by its reference (ex_file, without the
// password), its kind (kid) and type (typ).

#include <QString>

namespace suite {

// Asks "Добавить таблицу сервера ... в аудиторский файл?" and, on Yes, adds
// the row to t_trud of the data session and saves it. False when there is no
// reference, the user says no, or t_trud is not open.
bool offer_server_table_entry(int session);

}  // namespace suite
