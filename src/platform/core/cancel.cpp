/*
 * Keeps the cancel state in plain globals: a scope object turns Esc on or off, a request sets a
 * flag, and the poll pumps events before it tests that flag, so a key press delivered by the pump
 * counts in the same poll.
 */
#include "core/cancel.h"

#include "core/error.h"
#include "core/scope_exit.h"

#include <QElapsedTimer>

namespace core {

namespace {
bool g_esc_on = false;
bool g_requested = false;
CancelHandler g_handler;
std::function<void()> g_pump;
QElapsedTimer g_last_pump;
bool g_in_poll = false;
}  // namespace

EscInterrupts::EscInterrupts(bool on) : saved_(g_esc_on) { g_esc_on = on; }
EscInterrupts::~EscInterrupts() {
    g_esc_on = saved_;
    // A request left pending must not stop the next operation.
    if (!g_esc_on) g_requested = false;
}

bool esc_interrupts() { return g_esc_on; }
void request_cancel() {
    if (g_esc_on) g_requested = true;
}
bool cancel_requested() { return g_requested; }
void clear_cancel() { g_requested = false; }

void set_cancel_handler(CancelHandler h) { g_handler = std::move(h); }
void set_event_pump(std::function<void()> pump) { g_pump = std::move(pump); }

void poll_cancel() {
    if (g_in_poll) return;  // the handler's own question pumps events too
    g_in_poll = true;
    // Runs on a throw too, so a stop does not block later polls.
    ScopeExit reset([] { g_in_poll = false; });
    if (g_pump && g_esc_on && (!g_last_pump.isValid() || g_last_pump.elapsed() >= 50)) {
        g_last_pump.start();
        g_pump();
    }
    if (!g_requested) return;
    g_requested = false;
    if (g_handler && g_handler()) throw Abandon{};
}

}  // namespace core
