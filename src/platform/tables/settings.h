#pragma once
// Per-session settings of the table engine.

#include "core/conv.h"

namespace tables {

enum class Collation { Machine, Russian };

// A cursor's table buffering, by the numbers CURSORSETPROP("Buffering") takes
// (2 to 4 count as the nearest of the two).
namespace buffering {
enum Mode : int {
    none = 1,  // every change is on disk when the call returns
    table = 5,  // changes wait in the cursor for TABLEUPDATE or TABLEREVERT
};
}  // namespace buffering

struct SessionSettings {
    core::TextForms forms;  // date form, century, decimals, null text, point
    bool exact = false;  // SET EXACT
    bool ansi = true;  // SET ANSI: SQL text = pads the shorter with blanks
    bool deleted = true;  // SET DELETED: deleted rows hidden
    bool near = true;  // SET NEAR
    Collation collation = Collation::Russian;
};

}  // namespace tables
