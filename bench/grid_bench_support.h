#pragma once
// What the grid benchmarks share: prompts that answer every question Yes
// (and a plain message Ok) without showing anything, and a wait for the
// grid's rows to be in.

#include "grid/grid_model.h"
#include "grid/smart_grid.h"
#include "ui/prompts.h"

#include <QCoreApplication>
#include <QThread>

namespace grid_bench {

class YesPrompts : public ui::Prompts {
public:
    ui::Answer message(const ui::Message& m) override {
        return m.buttons == ui::Buttons::Ok ? ui::Answer::Ok : ui::Answer::Yes;
    }
    void wait(const QString&, double) override {}
    void wait_clear() override {}
    void status(const QString&) override {}
    void status_visible(bool) override {}
    void run_modal(QWidget*) override {}
};

inline void settle(grid::smart_grid* g) {
    while (!g->grid_model()->complete()) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
}

}  // namespace grid_bench
