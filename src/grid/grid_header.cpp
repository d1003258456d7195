/*
 * Passes mouse presses and double-clicks on the column headings to the SHeader of the column hit,
 * and leaves the rest to QHeaderView. Both handlers look the column up afresh from the pointer
 * position, so no state is kept between events.
 */
#include "grid/grid_header.h"

#include "grid/smart_grid.h"

#include <QMouseEvent>

namespace grid {

namespace {
constexpr int handle_margin = 4;  // pixels of a section edge that resize, not sort
}

GridHeader::GridHeader(smart_grid* grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid) {
    setSectionsMovable(true);
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
}

static SHeader* header_at(smart_grid* g, const QHeaderView* h, const QPoint& pos) {
    const int logical = h->logicalIndexAt(pos);
    // Logical indexes count from 0 and Columns from 1; outside the sections the index is -1 and
    // column 0 is asked for.
    SColumn* c = g->Columns(logical + 1);
    return c ? c->SHeader1 : nullptr;
}

void GridHeader::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (SHeader* h = header_at(grid_, this, pos)) {
        const QPoint in_grid = mapTo(grid_, pos);
        h->MouseDown(in_grid.x(), in_grid.y());
        // A right press ends here; other buttons go on to the base class, which needs them to
        // resize, move and click sections.
        if (e->button() == Qt::RightButton) {
            h->RightClick();
            e->accept();
            return;
        }
    }
    QHeaderView::mousePressEvent(e);
}

void GridHeader::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const int logical = logicalIndexAt(pos);
    // A double-click on a section edge sizes the column; elsewhere it sorts.
    const int edge = logical >= 0 ? sectionViewportPosition(logical) + sectionSize(logical) : -1;
    // In a section 80 wide that starts at 100, x from 100 to 104 and from 176 to 179 counts as
    // edge.
    const bool on_edge = logical >= 0 && (std::abs(pos.x() - edge) <= handle_margin ||
                                          std::abs(pos.x() - sectionViewportPosition(logical)) <= handle_margin);
    if (e->button() == Qt::LeftButton && !on_edge) {
        if (SHeader* h = header_at(grid_, this, pos)) {
            h->DblClick(e->modifiers().testFlag(Qt::ShiftModifier));
            e->accept();
            return;
        }
    }
    QHeaderView::mouseDoubleClickEvent(e);
}

}  // namespace grid
