#pragma once
// The program-wide cancel token: Esc pressed while the running operation lets
// Esc interrupt it. Long loops poll it; a poll that finds it set asks the
// escape handler whether to stop.

#include <functional>

namespace core {

// Esc interrupts while one of these lives (nested scopes keep the outer state).
class EscInterrupts {
public:
    explicit EscInterrupts(bool on = true);
    ~EscInterrupts();
    EscInterrupts(const EscInterrupts&) = delete;
    EscInterrupts& operator=(const EscInterrupts&) = delete;

private:
    bool saved_;
};

bool esc_interrupts();  // Esc counts now
void request_cancel();  // Esc was pressed; ignored while Esc does not count
bool cancel_requested();
void clear_cancel();

// The escape handler: true stops the operation, false lets it go on.
using CancelHandler = std::function<bool()>;
void set_cancel_handler(CancelHandler h);

// Lets pending events run (Esc among them) during long work on the UI thread.
// The window library installs it; called at most every few milliseconds.
void set_event_pump(std::function<void()> pump);

// Called by long loops: pumps events now and then; when Esc was pressed, the
// request is cleared and the handler asked. A stop throws core::Abandon, so
// the operation unwinds without an error-log entry.
void poll_cancel();

}  // namespace core
