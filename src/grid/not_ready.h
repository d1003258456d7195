#pragma once
// Windows and commands that a later version of the program brings: reaching
// one says so plainly instead of doing nothing.

#include <QString>

namespace grid {

// Tells the user that `what` is not there yet (an information box).
void not_ready(const QString& what);

}  // namespace grid
