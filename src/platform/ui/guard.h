#pragma once
// Entry points from the event loop. Slots, event handlers, timers and modal
// loops run their code through guarded(), so neither core::Error nor
// core::Abandon escapes into Qt. An error that reaches an entry point goes to
// the handler in force; Abandon (the user's "No", or Esc) ends the action
// there and the windows stay open.

#include <QApplication>
#include <QPointer>
#include <functional>
#include <type_traits>
#include <utility>

namespace ui {

// True when fn ran to its end.
bool guarded(const std::function<void()>& fn);

// Calls f with the signal's arguments when it takes them, else without.
template <class F, class... A>
void call_with_or_without(const F& f, A&&... a) {
    if constexpr (std::is_invocable_v<const F&, A...>)
        f(std::forward<A>(a)...);
    else
        f();
}

// Wraps a callable for connect(): guard(this, [this]{ ... }).
template <class F>
auto guard(F f) {
    return [f = std::move(f)](auto&&... args) {
        guarded([&] { call_with_or_without(f, std::forward<decltype(args)>(args)...); });
    };
}

// A modal loop: the window runs in its own event loop until it closes. When
// the action inside it is abandoned, the window closes and Abandon goes on
// from here into the code that opened it.
void exec_modal(QWidget* w);
int modal_depth();

// The bookkeeping of one modal window, for loops other than exec_modal's.
class ModalScope {
public:
    explicit ModalScope(QWidget* w);
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
    bool abandoned() const;
    void set_quit(std::function<void()> quit);

private:
    struct Data;
    Data* d_;
};

// The last net: events whose handlers throw end in the guard too.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Loads Qt's own Russian texts (the file and message dialogs' buttons and
// labels); false when the translation is not installed.
bool install_qt_translation();

}  // namespace ui
