#pragma once
// The server buttons of the import window: the connection test and the
// database explorer.

namespace textimport {

class Importexp;

// Connects by the settings and disconnects at once; the wait messages say how it went.
void server_test(Importexp& w);
// Opens the explorer stand-in under the first free of its nine names, filled
// over a connection by the settings; with nine open, a wait message only.
void database_explorer(Importexp& w);

}  // namespace textimport
