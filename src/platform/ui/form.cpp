/*
 * Takes a window through showing, activation, keys and closing, and calls the design's event
 * methods inside guarded. Two application-wide event filters serve the forms: one offers key
 * presses to KeyPress, the other sets accessible descriptions. Closing by the user and closing
 * through Release meet in closeEvent, where run_destroy fires deactivation, the closing signal and
 * Destroy, in that order and once. Properties and child controls are looked up by name with letter
 * case ignored.
 */
#include "ui/form.h"

#include "core/error.h"
#include "ui/esc_watcher.h"
#include "ui/forms.h"
#include "ui/frame.h"
#include "ui/guard.h"
#include "ui/hot_keys.h"
#include "ui/key_codes.h"
#include "ui/variant.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaProperty>
#include <QStyle>
#include <algorithm>

namespace ui {

namespace {

// Index of the declared property, inherited ones included, or -1.
int find_property(const QObject* o, const QString& name) {
    const QMetaObject* mo = o->metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        if (name.compare(QLatin1String(mo->property(i).name()), Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

// Returns the name as it is stored, because Qt's own property calls are case-sensitive: a search
// for "TOTAL" finds "Total", and the caller goes on with that spelling. Empty means there is none.
QByteArray find_dynamic(const QObject* o, const QString& name) {
    for (const QByteArray& n : o->dynamicPropertyNames()) {
        if (name.compare(QString::fromUtf8(n), Qt::CaseInsensitive) == 0) return n;
    }
    return {};
}

// The nearest descendant of that object name (breadth first).
QObject* find_named(QObject* root, const QString& name) {
    QList<QObject*> level = root->children();
    while (!level.isEmpty()) {
        QList<QObject*> next;
        for (QObject* c : level) {
            if (c->objectName().compare(name, Qt::CaseInsensitive) == 0) return c;
            next += c->children();
        }
        level = std::move(next);
    }
    return nullptr;
}

}  // namespace

// Gives each key press to the window's KeyPress once: before the focused
// control when the window previews keys, else when the key reaches the window.
// Qt hands an ignored key on to the parent widget after widget; the event seen
// last and its receiver tell such a hand-on from a new key. Keys bound
// program-wide are left to their binding.
class KeyPreviewFilter : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyRelease) {
            // A later event can lie at the same address; forgetting the old one keeps a new press
            // from passing for a hand-on.
            last_ = nullptr;
            return false;
        }
        if (e->type() != QEvent::KeyPress || !o->isWidgetType()) return false;
        if (pumping_events()) return false;  // long work runs: its pump swallows the key
        auto* w = static_cast<QWidget*>(o);
        // A hand-on is the same event object arriving at the parent of its last receiver. A key
        // ignored by a text box, for example, comes next to the box's parent with e equal to
        // last_.
        const bool handed_on = e == last_ && last_at_ && last_at_->parentWidget() == w;
        const bool seen = handed_on && taken_;
        // Recorded before the returns below, so the chain from child to parent stays unbroken even
        // where no form takes part.
        last_ = e;
        last_at_ = w;
        if (!handed_on) taken_ = false;
        if (seen) return false;

        Form* f = nullptr;
        for (QWidget* p = w; p; p = p->parentWidget()) {
            if ((f = qobject_cast<Form*>(p))) break;
        }
        // With preview the form is asked as soon as the focused child receives the key; without
        // it, only when the form itself is the receiver.
        if (!f || f->destroyed_ || !(f->key_preview_ || f == w)) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        const KeyCode kc = key_code(*k);
        if (kc.code == 0) return false;  // a modifier alone, or no character of the code page
        // Other flags, such as the keypad one, are masked out so that they do not hide a binding.
        const Qt::KeyboardModifiers mods =
            k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (key_bound(QKeySequence(QKeyCombination(mods, Qt::Key(k->key()))))) return false;
        // Set before the call and kept on refusal: it means offered, not accepted, so the parents
        // of this widget do not offer the key again.
        taken_ = true;  // this key went to a window's KeyPress
        if (!f->key_press(kc.code, kc.modifier)) return false;
        k->accept();
        return true;
    }

private:
    const QEvent* last_ = nullptr;
    QPointer<QWidget> last_at_;
    bool taken_ = false;
};

namespace {

// The guarded pointer turns null when the application deletes the filter, so an application
// created later gets a new one.
void install_key_preview() {
    static QPointer<KeyPreviewFilter> filter;
    if (filter || !qApp) return;
    filter = new KeyPreviewFilter;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
}

void describe(QWidget* w) {
    const QString name = w->objectName();
    if (!name.isEmpty() && w->accessibleDescription() != name) w->setAccessibleDescription(name);
}

// A control made after its window showed (a totals row, a dialog's boxes and
// buttons) misses the window's own pass; each widget is therefore given its
// design name when it is polished and again when it shows.
class AccessibleNames : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if ((e->type() == QEvent::Polish || e->type() == QEvent::Show) && o->isWidgetType())
            describe(static_cast<QWidget*>(o));
        return false;
    }
};

void install_accessible_names() {
    static QPointer<AccessibleNames> filter;
    if (filter || !qApp) return;
    filter = new AccessibleNames;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install_accessible_names)

Form::Form(const QString& design_name, QWidget* parent) : QWidget(parent), design_name_(design_name) {
    setObjectName(design_name);
    // Qt deletes the form after an accepted close, and the destructor then takes it off the lists
    // of the registry and the frame.
    setAttribute(Qt::WA_DeleteOnClose);
    install_key_preview();
    install_accessible_names();
}

bool Form::KeyPress(int, int) { return false; }

bool Form::key_press(int nKeyCode, int nShiftAltCtrl) {
    // Stays false when KeyPress is cut short by an exception that guarded handles; the key then
    // goes on as not taken.
    bool taken = false;
    guarded([&] { taken = KeyPress(nKeyCode, nShiftAltCtrl); });
    return taken;
}

Form::~Form() {
    forms().forget(this);
    if (Frame* f = frame()) f->forget(this);
}

void Form::set_caption(const QString& c) {
    setWindowTitle(c);
    setAccessibleName(c);
    if (sub_) sub_->setWindowTitle(c);
}

bool Form::Init(const std::vector<core::Value>&) { return true; }

bool Form::has_member(const QString& name) const {
    return find_property(this, name) >= 0 || !find_dynamic(this, name).isEmpty();
}

core::Value Form::get(const QString& name) const {
    int i = find_property(this, name);
    // Declared properties come first, so a dynamic one whose name differs only in case stays
    // hidden behind them.
    if (i >= 0) return from_variant(metaObject()->property(i).read(this));
    QByteArray d = find_dynamic(this, name);
    if (!d.isEmpty()) return from_variant(property(d.constData()));
    throw core::Error(core::err::member_not_found, QStringLiteral("Свойство %1 не найдено.").arg(name.toUpper()));
}

void Form::set(const QString& name, const core::Value& v) {
    int i = find_property(this, name);
    if (i >= 0) {
        QMetaProperty p = metaObject()->property(i);
        // A property without a setter, such as ShowWindow, and a value Qt cannot convert end in
        // the same error.
        if (!p.isWritable() || !p.write(this, to_variant(v)))
            throw core::Error(core::err::type_mismatch,
                              QStringLiteral("Свойство %1 нельзя изменить.").arg(name.toUpper()));
        return;
    }
    QByteArray d = find_dynamic(this, name);
    if (d.isEmpty()) d = name.toUtf8();
    setProperty(d.constData(), to_variant(v));
}

QObject* Form::child(const QString& path) const {
    QObject* at = const_cast<Form*>(this);
    for (const QString& part : path.split(u'.', Qt::SkipEmptyParts)) {
        // Each part is sought at any depth below the previous match, so levels in between may be
        // left out: "page1.oletree" works without naming the page frame.
        at = find_named(at, part.trimmed());
        if (!at) return nullptr;
    }
    // A path without parts gives null, not the form itself.
    return at == this ? nullptr : at;
}

namespace {

// Gives the frame's window `sub`, not shown yet, the size its form asked for:
// the frame's window would otherwise take no more than the form's minimum size.
void size_as_asked(QMdiArea* area, QMdiSubWindow* sub, QSize asked) {
    const QSize room = area->viewport()->size();
    if (!asked.isValid() || room.isEmpty()) return;
    const int rim = sub->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sub);
    const int title = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
    // An asked size of 400 x 300 with a rim of 4 and a title bar of 24 gives 408 x 328, which is
    // then cut to the area's viewport.
    sub->resize((asked + QSize(2 * rim, title + rim)).boundedTo(room));
}

}  // namespace

void Form::show_by_kind() {
    QMdiArea* area = nullptr;
    Frame* f = frame();
    switch (kind_) {
        case WindowKind::InFrame:
            if (f) area = f->mdi();
            break;
        case WindowKind::InActiveWindow: {
            // An active form without an MDI area gives null here, and the frame's area is tried
            // next. If there is none either, the window is shown on the desktop.
            if (auto* top = qobject_cast<Form*>(QApplication::activeWindow())) area = top->own_mdi();
            if (!area && f) area = f->mdi();
            break;
        }
        case WindowKind::TopLevel:
        case WindowKind::Desktop: break;
    }
    if (area) {
        const bool first = !sub_;
        // Taken before addSubWindow, which may change the size. WA_Resized tells a size that was
        // set from a default one.
        const QSize asked = testAttribute(Qt::WA_Resized) ? size() : QSize();
        if (first) {
            sub_ = area->addSubWindow(this, sub_window_flags());
            sub_->setAttribute(Qt::WA_DeleteOnClose);
            sub_->setObjectName(objectName() + QStringLiteral("_frame"));
            sub_->setWindowTitle(windowTitle());
            size_as_asked(area, sub_, asked);
        }
        sub_->show();
        // Done at the first showing only; otherwise each further call would add another
        // connection.
        if (first) {
            keep_in_area(area, sub_);
            if (kept_on_top_) {
                // Raised after the area has done raising the window it activates.
                QPointer<QMdiArea> at(area);
                QObject::connect(area, &QMdiArea::subWindowActivated, sub_, [at] {
                    QMetaObject::invokeMethod(
                        at, [at] { raise_kept_on_top(at); }, Qt::QueuedConnection);
                });
            } else {
                place_clear_of_kept_on_top(area, sub_);
            }
        }
        area->setActiveSubWindow(sub_);
    } else {
        if (parentWidget() && !isWindow()) setParent(nullptr);
        setWindowFlag(Qt::Window, true);
        if (kept_on_top_) setWindowFlag(Qt::WindowStaysOnTopHint, true);
        show();
        raise();
        activateWindow();
    }
}

// forced_ makes closeEvent skip QueryUnload. A form held by an MDI child is closed through that
// child, so that both go.
void Form::Release() {
    forced_ = true;
    if (sub_)
        sub_->close();
    else
        close();
}

void Form::fire_activate() {
    // Activation may be reported more than once; active_ lets the pair of events run once until
    // the next deactivation. A closing window is no longer activated.
    if (active_ || closing_) return;
    active_ = true;
    ++activations_;
    guarded([this] {
        Activate();
        GotFocus();
    });
}

void Form::fire_deactivate() {
    if (!active_) return;
    active_ = false;
    guarded([this] {
        Deactivate();
        LostFocus();
    });
}

void Form::apply_accessibility() {
    describe(this);
    for (QWidget* w : findChildren<QWidget*>()) describe(w);
}

bool Form::event(QEvent* e) {
    if (isWindow()) {
        if (e->type() == QEvent::WindowActivate)
            fire_activate();
        else if (e->type() == QEvent::WindowDeactivate)
            fire_deactivate();
    }
    return QWidget::event(e);
}

void Form::showEvent(QShowEvent* e) {
    apply_accessibility();
    QWidget::showEvent(e);
}

void Form::closeEvent(QCloseEvent* e) {
    // A repeated close after Destroy is accepted without asking QueryUnload again.
    if (destroyed_) {
        e->accept();
        return;
    }
    if (!forced_) {
        // Starts true, so a QueryUnload that fails inside guarded does not hold the window open.
        bool ok = true;
        guarded([&] { ok = QueryUnload(); });
        if (!ok) {
            e->ignore();
            return;
        }
    }
    run_destroy();
    e->accept();
}

void Form::run_destroy() {
    if (destroyed_) return;
    // Raised first: from here on the registry's lookups pass over the form, and releasing its
    // variable does not start another close.
    closing_ = true;
    if (active_) fire_deactivate();
    emit closing(this);
    // Set before Destroy runs, so a close requested from within it returns early instead of
    // running it twice.
    destroyed_ = true;
    guarded([this] { Destroy(); });
}

}  // namespace ui
