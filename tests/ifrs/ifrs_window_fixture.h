#pragma once
// Opening the IFRS window as the user does: "(трансформация МСФО) " chosen in
// the grid's shortcut menu on a cell of a browse window.

#include "browse/frmtest2.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"
#include "ifrs/sql2.h"
#include "suite/taskbar.h"
#include "ui/forms.h"
#include "ui/shortcut_menu.h"

#include <gtest/gtest.h>

namespace ifrs_test {

// The window opened on a cell of column `field` of browse window w: the task
// bar's newest entry; null when the menu opened none.
inline ifrs::sql2* open_ifrs_window(browse::frmTest2* w, const QString& field, const suite::Taskbar& tb) {
    ui::set_menu_chooser([](const ui::ShortcutMenu& shown) {
        ui::ShortcutMenu m = shown;
        if (const ui::ShortcutMenu* sub = m.menu_named(QStringLiteral("shortcut")))
            for (const ui::MenuBar& b : sub->bars())
                if (!b.separator && b.prompt == QStringLiteral("(трансформация МСФО) "))
                    return ui::MenuChoice{QStringLiteral("shortcut"), b.number};
        ADD_FAILURE() << "no bar (трансформация МСФО)";
        return ui::MenuChoice{};
    });
    const int before = int(tb.entries().size());
    for (grid::SColumn* c : w->grdlistdocum()->columns())
        if (c->Caption_Original().compare(field, Qt::CaseInsensitive) == 0) {
            w->grdlistdocum()->displayshotcutmenu(c->CurrentControl(), 10, 10);
            break;
        }
    ui::set_menu_chooser({});
    if (int(tb.entries().size()) != before + 1) return nullptr;
    return qobject_cast<ifrs::sql2*>(ui::forms().find(tb.entries().back().name));
}

}  // namespace ifrs_test
