#pragma once
// Whether a grid's cells have been painted with rows read: a paint of its
// viewport while the model holds rows read (the paint has ended when the
// event loop or repaint() that delivered it returns).

#include "grid/grid_model.h"
#include "grid/smart_grid.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

class FirstPaint : public QObject {
public:
    explicit FirstPaint(grid::smart_grid* g) : g_(g) { g->viewport()->installEventFilter(this); }
    ~FirstPaint() override {
        if (g_) g_->viewport()->removeEventFilter(this);
    }
    bool done() const { return painted_; }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && g_ && g_->grid_model()->rowCount() > 0 && g_->grid_model()->rows_read() > 0)
            seen_ = true;
        return false;
    }
    // Called after the event loop or repaint() has returned.
    void settle() { painted_ = painted_ || seen_; }

private:
    QPointer<grid::smart_grid> g_;
    bool seen_ = false, painted_ = false;
};
