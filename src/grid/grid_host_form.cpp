/*
 * Searches for a grid's host by run-time type, starting at its parent, never itself.
 */
#include "grid/grid_host_form.h"

#include <QWidget>

namespace grid {

grid_host_form* host_of(const QWidget* grid) {
    for (QWidget* w = grid ? grid->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* h = dynamic_cast<grid_host_form*>(w)) return h;
    return nullptr;
}

}  // namespace grid
