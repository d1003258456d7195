#pragma once
// Whether a grid's cells have been painted with rows read: a paint of its
// viewport while the model holds rows read. The paint has ended when the
// event loop or repaint() that delivered it returns; with a clock given, the
// time it ended is taken when the event loop first runs after it: before the
// work the paint queued (the count, the next page) and before what was queued
// earlier for after it (the count's news from its thread), not when the
// loop's batch of events returns.

#include "grid/grid_model.h"
#include "grid/smart_grid.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QCoreApplication>
#include <QPointer>

class FirstPaint : public QObject {
public:
    explicit FirstPaint(grid::smart_grid* g, const QElapsedTimer* clock = nullptr) : g_(g), clock_(clock) {
        g->viewport()->installEventFilter(this);
    }
    ~FirstPaint() override {
        if (g_) g_->viewport()->removeEventFilter(this);
    }
    bool done() const { return painted_ && (!clock_ || ended_ns_ >= 0); }
    // The clock's reading when the paint had ended; -1 until then. The
    // records the grid had read by then.
    qint64 ended_ns() const { return ended_ns_; }
    qint64 rows_read_at_end() const { return rows_at_end_; }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && !seen_ && g_ && g_->grid_model()->rowCount() > 0 &&
            g_->grid_model()->rows_read() > 0) {
            seen_ = true;
            // Ahead of every event queued at its normal priority, also of
            // those queued before the paint: it is the first to run once the
            // paint (and the window's flush) is over.
            if (clock_) QCoreApplication::postEvent(this, new QEvent(ended), Qt::HighEventPriority);
        }
        return false;
    }
    bool event(QEvent* e) override {
        if (e->type() != ended) return QObject::event(e);
        ended_ns_ = clock_->nsecsElapsed();
        if (g_) rows_at_end_ = g_->grid_model()->rows_read();
        return true;
    }
    // Called after the event loop or repaint() has returned.
    void settle() { painted_ = painted_ || seen_; }

private:
    static constexpr QEvent::Type ended = QEvent::Type(QEvent::User + 1);
    QPointer<grid::smart_grid> g_;
    const QElapsedTimer* clock_ = nullptr;
    bool seen_ = false, painted_ = false;
    qint64 ended_ns_ = -1, rows_at_end_ = -1;
};
