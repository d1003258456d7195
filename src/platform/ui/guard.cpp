/*
 * Stops exceptions at the edge of the event loop and runs modal windows in nested loops. Errors
 * caught by guarded() go to core::handle, while an Abandon closes the innermost window on the
 * g_modals stack. The loop of that window then ends, and exec_modal throws Abandon again in the
 * code that opened it, so the unwinding continues one level out. Application::notify sends every
 * event through the same guard.
 */
#include "ui/guard.h"

#include "core/cancel.h"
#include "core/error.h"

#include <QEventLoop>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>
#include <algorithm>
#include <exception>
#include <vector>

namespace ui {

namespace {

struct ModalFrame {
    QPointer<QWidget> window;
    std::function<void()> quit;
    bool abandoned = false;
};
// Innermost window last. The entries are owned by the ModalScope objects, which must take them out
// before they die.
std::vector<ModalFrame*> g_modals;

// The mark is set before closing, so the owner of the loop finds it once the loop ends. The
// explicit quit ends the loop even if the window refuses to close.
void abandon_innermost_modal() {
    if (g_modals.empty()) return;
    ModalFrame* m = g_modals.back();
    m->abandoned = true;
    if (m->window) m->window->close();
    if (m->quit) m->quit();
}

// Hides the window from its loop: the loop ends when the window closes or goes.
class CloseWatcher : public QObject {
public:
    CloseWatcher(QWidget* w, QEventLoop* loop) : w_(w), loop_(loop) { w->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == w_ && (e->type() == QEvent::Hide || e->type() == QEvent::Close)) {
            if (e->type() == QEvent::Hide || e->isAccepted()) loop_->quit();
        }
        return false;
    }

private:
    QWidget* w_;
    QEventLoop* loop_;
};

}  // namespace

// The inner try turns failures into core::Error for the handler; the outer one catches what the
// handler itself throws. The result is false whenever fn threw, even if the error was reported
// normally.
bool guarded(const std::function<void()>& fn) {
    try {
        try {
            fn();
            return true;
        } catch (core::Error& e) {
            core::handle(e);  // may throw Abandon
        } catch (const std::bad_alloc&) {
            core::Error e(core::err::internal, QStringLiteral("Недостаточно памяти."));
            core::handle(e);
        } catch (const std::exception& x) {
            core::Error e(core::err::internal, QString::fromLocal8Bit(x.what()));
            core::handle(e);
        }
    } catch (core::Abandon&) {
        abandon_innermost_modal();
    } catch (core::Error&) {
        // The reporter itself failed: nothing more can be said here.
    } catch (...) {}
    return false;
}

struct ModalScope::Data {
    ModalFrame frame;
    // Esc in a modal box answers the box; it stops no work running under it.
    // Work started from inside the box turns Esc on again for itself.
    core::EscInterrupts quiet{false};
};

ModalScope::ModalScope(QWidget* w) : d_(new Data) {
    d_->frame.window = w;
    g_modals.push_back(&d_->frame);
}

ModalScope::~ModalScope() {
    // Removes its own entry by address instead of popping the last, so scopes that end out of
    // order do not drop each other's.
    g_modals.erase(std::remove(g_modals.begin(), g_modals.end(), &d_->frame), g_modals.end());
    delete d_;
}

bool ModalScope::abandoned() const { return d_->frame.abandoned; }
void ModalScope::set_quit(std::function<void()> quit) { d_->frame.quit = std::move(quit); }

void exec_modal(QWidget* w) {
    if (!w) return;
    QPointer<QWidget> window(w);
    QEventLoop loop;
    bool abandoned = false;
    {
        ModalScope scope(w);
        scope.set_quit([&loop] { loop.quit(); });
        CloseWatcher watcher(w, &loop);
        QObject::connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
        w->setWindowModality(Qt::ApplicationModal);
        if (!w->isVisible()) w->show();
        // Showing the window runs its handlers, which may already have hidden it; a loop started
        // then would get no further hide event to end it.
        if (w->isVisible()) loop.exec(QEventLoop::DialogExec);
        if (window) window->removeEventFilter(&watcher);
        abandoned = scope.abandoned();
    }
    // Thrown only after the scope has left the stack. Otherwise the guard that catches it would
    // pick this finished window again instead of the next one out.
    if (abandoned) throw core::Abandon{};
}

int modal_depth() { return static_cast<int>(g_modals.size()); }

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool install_qt_translation() {
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    return QCoreApplication::installTranslator(t);
}

// If a handler throws, the event is reported to Qt as not handled, since result keeps its initial
// false.
bool Application::notify(QObject* receiver, QEvent* event) {
    bool result = false;
    guarded([&] { result = QApplication::notify(receiver, event); });
    return result;
}

}  // namespace ui
