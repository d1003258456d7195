#pragma once
// Windows and tools that a later version of the program brings: reaching one
// says so plainly instead of doing nothing.

#include <QString>

namespace shell {

// An information box: `what` is not there yet in this version.
void not_ready(const QString& what);

}  // namespace shell
