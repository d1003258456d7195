/*
 * Records the place, size and font of a window's controls and later lays them out again in
 * proportion to the window's current size. The capture walks the widget tree into rows_ along with
 * the window's own size; set_sizes first lets proportions correct the window, then scales each row
 * by current size over recorded size. A capture must come first, because the recorded sizes are
 * the divisors and zero makes the layout methods return at once. The screen size override is
 * shared by all resizers of the process.
 */
#include "browse/resizer.h"

#include <QAbstractItemView>
#include <QAbstractButton>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QWidget>
#include <cmath>

namespace browse {

namespace {

std::optional<QSize>& screen_override() {
    static std::optional<QSize> s;
    return s;
}

QSize screen_size() {
    if (screen_override()) return *screen_override();
    if (QScreen* s = QGuiApplication::primaryScreen()) return s->size();
    return QSize(1024, 768);
}

// An absent or non-numeric property gives no value, and set_sizes then leaves that measure of the
// control alone.
std::optional<double> number_property(const QObject* o, const char* name) {
    const QVariant v = o->property(name);
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

int px(double v) { return int(std::lround(v)); }

}  // namespace

// The window is also the QObject parent, so it deletes the resizer with itself. The empty row is
// needed from the start because addtoarray fills rows_.back().
resizer::resizer(QWidget* window) : QObject(window), window_(window) {
    setObjectName(QStringLiteral("Resizer1"));
    rows_.emplace_back();
}

void resizer::set_screen_size(std::optional<QSize> size) { screen_override() = size; }

// The specific types are tested before the general widget test, since each of them is a widget too
// and would otherwise be called a container.
QString resizer::base_class(const QObject* c) {
    const QVariant v = c->property("BaseClass");
    if (v.isValid()) return v.toString().toLower();
    if (qobject_cast<const QTableView*>(c)) return QStringLiteral("grid");
    if (qobject_cast<const QTabWidget*>(c)) return QStringLiteral("pageframe");
    if (qobject_cast<const QPushButton*>(c)) return QStringLiteral("commandbutton");
    if (qobject_cast<const QCheckBox*>(c)) return QStringLiteral("checkbox");
    if (qobject_cast<const QLineEdit*>(c)) return QStringLiteral("textbox");
    if (qobject_cast<const QLabel*>(c)) return QStringLiteral("label");
    if (c->isWidgetType()) return QStringLiteral("container");
    return {};
}

// This is a substring test without regard to case: a list holding "Text10" also matches the name
// "Text1". An empty name is refused first, because every string contains the empty one.
bool resizer::in_list(const QString& list, const QString& name) {
    return !list.isEmpty() && !name.isEmpty() && list.toLower().contains(name.toLower());
}

// Fills the empty last row and then adds a new empty one, which is why set_sizes stops one row
// short of the end.
void resizer::addtoarray(QObject* c) {
    Row& r = rows_.back();
    if (auto* w = qobject_cast<QWidget*>(c)) {
        r.top = w->y();
        r.left = w->x();
        r.height = w->height();
        r.width = w->width();
        // Qt gives -1 as the point size of a font set in pixels; such a font is recorded as absent
        // and later left untouched.
        r.font = w->font().pointSizeF() > 0 ? std::optional<double>(w->font().pointSizeF()) : std::nullopt;
    } else {
        r.top = number_property(c, "Top");
        r.left = number_property(c, "Left");
        r.height = number_property(c, "Height");
        r.width = number_property(c, "Width");
        r.font = number_property(c, "FontSize");
    }
    r.header_height = number_property(c, "HeaderHeight");
    r.row_height = number_property(c, "RowHeight");
    r.control = c;
    rows_.emplace_back();
}

// Each call discards the former rows and makes the present layout the new base for scaling.
void resizer::get_sizes() {
    initialformheight = window_->height();
    initialformwidth = window_->width();
    rows_.clear();
    rows_.emplace_back();
    recurs(window_);
}

void resizer::recurs(QObject* o) {
    if (o != window_) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w) return;  // only controls are laid out
        addtoarray(o);
        // A control named in objnotmove is recorded itself, but the walk stops there, so its
        // children keep their places inside it.
        if (!base_class(o).isEmpty() && in_list(objnotmove, o->objectName())) return;
    }
    // Child windows such as dialogs are skipped: their position is not relative to this window.
    for (QObject* child : o->children())
        if (child->isWidgetType() && !qobject_cast<QWidget*>(child)->isWindow()) {
            // Views keep their inner parts (viewport, scroll bars) to themselves.
            if (qobject_cast<QAbstractItemView*>(o) || qobject_cast<QTabWidget*>(o)) {
                if (!qobject_cast<QTabWidget*>(o)) continue;
            }
            recurs(child);
        }
}

// Widens the window when a grid or page frame would fall below 30 pixels; the neediest control
// decides. With a recorded window height of 600 and a grid of 100, a window of 120 would give the
// grid 20, so the height becomes 30 * 600 / 100 = 180.
bool resizer::check_sizes() {
    if (initialformheight <= 0 || initialformwidth <= 0) return false;
    const double H = window_->height(), W = window_->width();
    std::optional<double> hc, wc;
    for (const Row& r : rows_) {
        if (!r.control) continue;
        const QString bc = base_class(r.control);
        if (bc != QStringLiteral("pageframe") && bc != QStringLiteral("grid")) continue;
        if (r.height && *r.height > 0 && H * *r.height / initialformheight < 30) {
            const double cand = 30 * initialformheight / *r.height;
            if (!hc || cand > *hc) hc = cand;
        }
        if (r.width && *r.width > 0 && W * *r.width / initialformwidth < 30) {
            const double cand = 30 * initialformwidth / *r.width;
            if (!wc || cand > *wc) wc = cand;
        }
    }
    if (hc) window_->resize(window_->width(), px(*hc));
    if (wc) window_->resize(px(*wc), window_->height());
    return hc || wc;
}

// With the ratio locked, a changed width leads and the height follows; the height leads only when
// the width is as last settled. Recorded at 800 by 600, a window pulled to a width of 1000 gets a
// height of 750.
void resizer::proportions() {
    if (initialformheight <= 0 || initialformwidth <= 0) return;
    const double R = initialformwidth / initialformheight;
    if (min_height < 0) min_height = 0;
    const bool changed = check_sizes();
    if (!lock_proportion) return;
    double w = window_->width(), h = window_->height();
    if (w != ch_w) {
        if (!changed && min_height > 0 && w < min_height * R) w = min_height * R;
        h = w / R;
    } else if (h != ch_h) {
        if (min_height > 0 && h < min_height) h = min_height;
        w = h * R;
    }
    window_->resize(px(w), px(h));
    // The sizes are read back from the window because its own limits may have altered the
    // requested ones.
    ch_h = window_->height();
    ch_w = window_->width();
}

void resizer::set_sizes() {
    if (initialformheight <= 0 || initialformwidth <= 0) return;
    proportions();
    const double H = window_->height(), W = window_->width();
    const double H0 = initialformheight, W0 = initialformwidth;
    for (size_t i = 0; i + 1 < rows_.size(); ++i) {
        const Row& r = rows_[i];
        QObject* c = r.control;
        // The row holds a QPointer, so a control deleted since the capture reads as null and is
        // passed over.
        if (!c) continue;
        const QString bc = base_class(c);
        if (bc.isEmpty()) continue;
        auto* w = qobject_cast<QWidget*>(c);
        if (!w) continue;
        QRect g = w->geometry();
        if (r.top) g.moveTop(px(H * *r.top / H0));
        if (r.left) g.moveLeft(px(W * *r.left / W0));
        // Classes in fixsizebaseclass are only moved; names in objnotmove are moved too and keep
        // their size, but still get their font. In a window grown from 600 to 900 high, a recorded
        // top of 40 becomes 60.
        if (!in_list(fixsizebaseclass, bc)) {
            if (!in_list(objnotmove, c->objectName())) {
                if (r.height) g.setHeight(px(H * *r.height / H0));
                if (r.width) g.setWidth(px(W * *r.width / W0));
            }
            w->setGeometry(g);
            if (r.font) {
                double f = *r.font;
                // The font follows the width alone: 10 points at 800 wide become 15 at 1200.
                // Without font_size the recorded size is put back.
                if (font_size) f = std::clamp(*r.font * W / W0, 4.0, 72.0);
                QFont font = w->font();
                font.setPointSizeF(f);
                w->setFont(font);
            }
            if (r.header_height) c->setProperty("HeaderHeight", px(*r.header_height));
            if (r.row_height) c->setProperty("RowHeight", px(*r.row_height));
        } else {
            w->setGeometry(g);
        }
    }
}

void resizer::reset() {
    if (initialformheight <= 0 || initialformwidth <= 0) return;
    window_->resize(px(initialformwidth), px(initialformheight));
    set_sizes();
}

// The side that fills the larger share of the screen decides, so the other one fits as well. A
// window of 800 by 600 on a 1920 by 1080 screen fills 42% and 56%, so 90 percent gives a height of
// 972 and a width of 1296.
void resizer::toscreen(double percent) {
    const QSize s = screen_size();
    const double ws = double(window_->width()) / s.width(), hs = double(window_->height()) / s.height();
    const double A = double(window_->width()) / std::max(1, window_->height());
    const bool visible = window_->isVisible();
    window_->hide();
    // The capture must precede the resize, as it supplies the base set_sizes scales from; the
    // second capture makes the result the new base.
    get_sizes();
    double w, h;
    if (hs > ws) {
        h = s.height() * percent / 100;
        w = h * A;
    } else {
        w = s.width() * percent / 100;
        h = w / A;
    }
    window_->resize(px(w), px(h));
    set_sizes();
    get_sizes();
    if (visible) window_->show();
}

}  // namespace browse
