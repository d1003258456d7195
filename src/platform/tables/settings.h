#pragma once
// Per-session settings of the table engine.

#include "core/conv.h"

namespace tables {

enum class Collation { Machine, Russian };

struct SessionSettings {
    core::TextForms forms;       // date form, century, decimals, null text, point
    bool exact = false;          // SET EXACT
    bool ansi = true;            // SET ANSI: SQL text = pads the shorter with blanks
    bool deleted = true;         // SET DELETED: deleted rows hidden
    bool near = true;            // SET NEAR
    Collation collation = Collation::Russian;
};

}  // namespace tables
