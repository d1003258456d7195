/*
 * Maps key combinations to actions through one event filter on the application, created when a
 * binding is first changed. A matching press is consumed here and its action runs inside
 * guarded().
 */
#include "ui/hot_keys.h"

#include "ui/guard.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>

namespace ui {

namespace {

// Only the first combination of a multi-step sequence counts.
int combo_of(const QKeySequence& key) { return key.isEmpty() ? 0 : key[0].toCombined(); }

class KeyBindings : public QObject {
public:
    QHash<int, std::function<void()>> actions;

    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride) return false;
        if (!o->isWidgetType()) return false;  // the window system's copies of the event
        auto* k = static_cast<QKeyEvent*>(e);
        // Drops the keypad flag, so a keypad key matches a binding made without it.
        const Qt::KeyboardModifiers mods =
            k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const int combo = QKeyCombination(mods, Qt::Key(k->key())).toCombined();
        auto it = actions.constFind(combo);
        if (it == actions.constEnd()) return false;
        if (e->type() == QEvent::ShortcutOverride) {
            e->accept();  // keep it from the shortcuts of the focused widget
            return true;
        }
        // A held key runs its action once; the repeats are swallowed.
        if (k->isAutoRepeat()) return true;
        // A copy, because the action may unbind or rebind its own key and so destroy the stored
        // function while it runs.
        std::function<void()> action = it.value();
        guarded(action);
        return true;
    }
};

KeyBindings* g_bindings = nullptr;

// Without an application object this gives null, and binding then does nothing.
KeyBindings* bindings() {
    KeyBindings*& b = g_bindings;
    if (!b && qApp) {
        b = new KeyBindings;
        b->setParent(qApp);
        qApp->installEventFilter(b);
    }
    return b;
}

}  // namespace

void bind_key(const QKeySequence& key, std::function<void()> action) {
    if (KeyBindings* b = bindings()) b->actions.insert(combo_of(key), std::move(action));
}

void unbind_key(const QKeySequence& key) {
    if (KeyBindings* b = bindings()) b->actions.remove(combo_of(key));
}

bool key_bound(const QKeySequence& key) {
    KeyBindings* b = g_bindings;  // asking installs nothing (it may run inside an event filter)
    return b && b->actions.contains(combo_of(key));
}

}  // namespace ui
