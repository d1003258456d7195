/*
 * Colours a tab widget's pages so that the active one stands out, and mirrors page properties onto
 * the tabs. A tab change reaches on_current_changed, which deactivates the old page, stores the
 * new number in active_ and calls Activate, which repaints the whole set. Page numbers count from
 * 1, while Qt's tab indexes count from 0.
 */
#include "shell/new_pageframe.h"

#include "core/value.h"
#include "shell/utils.h"

#include "ui/form.h"

namespace shell {

namespace {

// Red is the lowest byte: red 255, green 128, blue 0 give 255 + 32768 = 33023, which from_rgb
// splits back into the same three.
int to_rgb(const QColor& c) { return c.red() + 256 * c.green() + 65536 * c.blue(); }
QColor from_rgb(int v) { return QColor(v % 256, (v / 256) % 256, (v / 65536) % 256); }

void paint(apage* p, int back, const QColor& text) {
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, from_rgb(back));
    pal.setColor(QPalette::WindowText, text);
    p->setPalette(pal);
    p->setAutoFillBackground(true);
}

}  // namespace

apage::apage(const QString& caption, QWidget* parent) : QWidget(parent), caption_(caption) {}

// Walks up the parents because QTabWidget keeps its pages in an inner stacked widget, so the
// direct parent is not the frame.
new_pageframe* apage::frame() const {
    for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
        if (auto* f = qobject_cast<new_pageframe*>(p)) return f;
    }
    return nullptr;
}

// Gives -1 for a page outside a frame; the setters then change the page alone.
int apage::index() const { return frame() ? frame()->indexOf(const_cast<apage*>(this)) : -1; }

void apage::set_caption(const QString& c) {
    caption_ = c;
    if (index() >= 0) frame()->setTabText(index(), c);
}

void apage::set_tooltip(const QString& t) {
    tooltip_ = t;
    if (index() >= 0) frame()->setTabToolTip(index(), t);
}

void apage::set_enabled(bool on) {
    setEnabled(on);
    if (index() >= 0) frame()->setTabEnabled(index(), on);
}

int apage::back_color() const { return to_rgb(palette().color(QPalette::Window)); }
int apage::fore_color() const { return to_rgb(palette().color(QPalette::WindowText)); }

void apage::Activate() {
    new_pageframe* f = frame();
    if (!f) return;
    const int form_back = f->form_back_color();
    const core::Value base = core::Value::number(form_back);
    const core::Value delta = core::Value::number(Color_daPage);
    const int shifted = static_cast<int>(ModifyColor(base, delta, core::Value::number(0)));
    for (int i = 1; i <= f->count(); ++i) {
        if (apage* p = f->page(i)) paint(p, shifted, Qt::black);
    }
    // The loop has just painted this page as inactive too, so this call must come after it.
    paint(this, form_back, QColor(0, 0, 255));
    emit activated();
}

new_pageframe::new_pageframe(QWidget* parent) : QTabWidget(parent) {
    connect(this, &QTabWidget::currentChanged, this, &new_pageframe::on_current_changed);
}

apage* new_pageframe::add_page(const QString& caption) {
    auto* p = new apage(caption.isEmpty() ? QStringLiteral("Page%1").arg(count() + 1) : caption);
    // The first tab added becomes current and emits currentChanged; adding_ swallows that signal
    // so that active_ stays 0.
    adding_ = true;
    addTab(p, p->caption());
    adding_ = false;
    p->setObjectName(QStringLiteral("Page%1").arg(count()));
    return p;
}

apage* new_pageframe::page(int n) const {
    return n >= 1 && n <= count() ? qobject_cast<apage*>(widget(n - 1)) : nullptr;
}

void new_pageframe::set_active_page(int n) {
    if (n < 1 || n > count()) return;
    // After add_page the first tab is already current while active_ is 0. setCurrentIndex(0) would
    // then emit nothing, so the handler is called directly.
    if (currentIndex() == n - 1 && active_ != n)
        on_current_changed(n - 1);
    else
        setCurrentIndex(n - 1);
}

int new_pageframe::form_back_color() const {
    const QWidget* form = window();
    for (const QWidget* p = parentWidget(); p; p = p->parentWidget()) {
        if (qobject_cast<const ui::Form*>(p)) {
            form = p;
            break;
        }
    }
    return to_rgb(form->palette().color(QPalette::Window));
}

void new_pageframe::on_current_changed(int index) {
    if (adding_ || index < 0) return;
    // With active_ still 0, page() returns null and the first activation deactivates nothing.
    if (apage* old = page(active_)) {
        old->Deactivate();
        emit old->deactivated();
    }
    active_ = index + 1;
    if (QWidget* w = widget(index)) w->update();  // the page area is drawn afresh
    if (apage* p = page(active_)) p->Activate();
}

}  // namespace shell
