/*
 * Keeps one process-wide password in memory, empty until the setter first runs.
 */
#include "suite/server_login.h"

namespace suite {

namespace {
QString& store() {
    static QString p;
    return p;
}
}  // namespace

void set_server_password(const QString& password) { store() = password; }
QString server_password() { return store(); }

}  // namespace suite
