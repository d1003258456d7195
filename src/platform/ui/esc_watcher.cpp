/*
 * Keeps the UI alive during long work and turns Esc into a cancel request through an
 * application-wide event filter. pump_events raises the pumping flag while it processes events,
 * and the filter reads that flag to decide whether input is swallowed. Installing the filter also
 * hands pump_events to core as its event pump.
 */
#include "ui/esc_watcher.h"

#include "core/cancel.h"

#include <QApplication>
#include <QKeyEvent>

namespace ui {

namespace {

// Close counts as input, so that a window cannot be closed under the running work.
bool is_input(QEvent::Type t) {
    switch (t) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Close: return true;
        default: return false;
    }
}

class EscWatcher : public QObject {
public:
    bool pumping = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape &&
            core::esc_interrupts()) {
            core::request_cancel();
            // Outside the pump, Esc still reaches its target after requesting the cancel.
            if (pumping) return true;
        }
        return pumping && is_input(e->type());
    }
};

EscWatcher* g_watcher = nullptr;

}  // namespace

void install_esc_watcher() {
    if (g_watcher || !qApp) return;
    g_watcher = new EscWatcher;
    g_watcher->setParent(qApp);
    qApp->installEventFilter(g_watcher);
    core::set_event_pump(&pump_events);
}

bool pumping_events() { return g_watcher && g_watcher->pumping; }

void pump_events() {
    if (!g_watcher) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    // Restored rather than cleared, so a nested pump does not end the swallowing for the outer
    // one.
    bool saved = g_watcher->pumping;
    g_watcher->pumping = true;
    QCoreApplication::processEvents();
    g_watcher->pumping = saved;
}

}  // namespace ui
