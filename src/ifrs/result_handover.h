#pragma once
// The result hand-over of the IFRS window: a table shown in the suite's
// result viewer brow41n with the hand-over values published (indexarr,
// f_otchetsk, lc_name, lc_proc, a1..a7, a13, a15), the IFRS window minimised
// while the viewer opens and restored afterwards.

#include <QString>

namespace ui {
class Form;
}

namespace ifrs {

class sql2;

enum class opening {
    plain,  // not linked, not on the task bar (custom reports)
    linked  // held by a global of a fresh unique name, registered with the task bar
};

// Shows table `alias` of the browse window's data session (where the
// window's order6 makes its tables; the window's own when the browse window
// has closed). lc_name is the viewer's caption ("" hands the alias).
// Answers the viewer, null when it did not open.
ui::Form* hand_over_result(sql2& w, const QString& alias, opening how, const QString& lc_name = {});

}  // namespace ifrs
