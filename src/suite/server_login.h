#pragma once
// The password of the server the settings name. Connection strings that the
// program shows, logs or stores carry none; whatever connects to that server
// later (the write-back of a browse window, the audit-file viewer opening a
// server table) takes it from here. The import window sets it from its
// settings; it is never written anywhere.

#include <QString>

namespace suite {

void set_server_password(const QString& password);
QString server_password();

}  // namespace suite
