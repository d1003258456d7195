/*
 * Records where a form's controls stand and places them again when the form changes size.
 * AdjustControls drives it: the first run stores one row per control and places it in the same
 * step, later runs only replay the rows. LoopThroughControls walks the tree with a running
 * counter, which is the only link between a control and its row. SetSize then either scales the
 * control by its stored ratios or hands it to NewResize, which works from stored gaps. Each
 * placement starts from the recording, so rounding doesn't build up over many resizes.
 */
#include "shell/resizable.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>
#include <cmath>
#include <optional>

namespace shell {

namespace {

// A property by name, letters case ignored, Qt or dynamic.
QVariant property_ci(const QObject* o, const char* name) {
    const QLatin1String n(name);
    const QMetaObject* mo = o->metaObject();
    // Declared properties are searched before dynamic ones, so a declared one wins when both
    // match. Nothing found gives an invalid QVariant, which the callers test for.
    for (int i = 0; i < mo->propertyCount(); ++i) {
        if (n.compare(QLatin1String(mo->property(i).name()), Qt::CaseInsensitive) == 0) return mo->property(i).read(o);
    }
    for (const QByteArray& d : o->dynamicPropertyNames()) {
        if (n.compare(QLatin1String(d), Qt::CaseInsensitive) == 0) return o->property(d.constData());
    }
    return {};
}

// Only true number types count: a text property "1" gives no value, and a double such as 1.9 is
// cut to 1. SetSize relies on this to tell anchored controls from scaled ones.
std::optional<int> number_property(const QObject* o, const char* name) {
    const QVariant v = property_ci(o, name);
    if (!v.isValid()) return std::nullopt;
    const int t = v.typeId();
    if (t != QMetaType::Int && t != QMetaType::Double && t != QMetaType::LongLong && t != QMetaType::UInt &&
        t != QMetaType::Float && t != QMetaType::Short)
        return std::nullopt;
    return static_cast<int>(v.toDouble());
}

// The "Class" property comes first, then the Qt class name without its namespace: "shell::stbar"
// gives "stbar".
QString class_of(const QWidget* w) {
    const QVariant c = property_ci(w, "Class");
    if (c.isValid() && !c.toString().isEmpty()) return c.toString();
    QString n = QString::fromLatin1(w->metaObject()->className());
    const qsizetype colons = n.lastIndexOf(QStringLiteral("::"));
    return colons >= 0 ? n.mid(colons + 2) : n;
}

// The widgets a control holds directly (its own windows aside).
QList<QWidget*> child_controls(const QWidget* w) {
    QList<QWidget*> out;
    for (QObject* o : w->children()) {
        auto* c = qobject_cast<QWidget*>(o);
        if (c && !c->isWindow()) out << c;
    }
    return out;
}

bool is_kind(const QWidget* w, const char* kind) {
    return control_base_class(w).compare(QLatin1String(kind), Qt::CaseInsensitive) == 0;
}

// One-line controls whose height should not grow with the form. SetSize asks this only for
// controls outside a container.
bool keeps_height(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QStatusBar*>(w) || is_kind(w, "Textbox") ||
           is_kind(w, "Spinner") || is_kind(w, "Combobox") ||
           class_of(w).compare(QLatin1String("stbar"), Qt::CaseInsensitive) == 0;
}

int round_int(double v) { return static_cast<int>(std::lround(v)); }
// Six decimals, as 100 / 300 = 0.333333. A form recorded with size zero gives ratio 0 instead of a
// division by zero.
double ratio6(double a, double b) { return b != 0 ? std::round(a / b * 1e6) / 1e6 : 0; }

}  // namespace

// A "BaseClass" property overrides everything. After it the order of the tests matters, because
// several Qt classes derive from others tested further down.
QString control_base_class(const QWidget* w) {
    const QVariant b = property_ci(w, "BaseClass");
    if (b.isValid() && !b.toString().isEmpty()) return b.toString();
    if (qobject_cast<const QTabWidget*>(w)) return QStringLiteral("Pageframe");
    // QTabWidget keeps its pages in an inner stacked widget, so a page finds the tab widget as its
    // grandparent, not its parent.
    if (const QWidget* stack = w->parentWidget(); stack && qobject_cast<const QTabWidget*>(stack->parentWidget()))
        return QStringLiteral("Page");
    if (qobject_cast<const QTableView*>(w) || qobject_cast<const QTreeView*>(w)) return QStringLiteral("Grid");
    if (qobject_cast<const QListView*>(w)) return QStringLiteral("Listbox");
    if (qobject_cast<const QComboBox*>(w)) return QStringLiteral("Combobox");
    // Check boxes and radio buttons are QAbstractButtons too, so they must be tested before the
    // general button line.
    if (qobject_cast<const QCheckBox*>(w)) return QStringLiteral("Checkbox");
    if (qobject_cast<const QRadioButton*>(w)) return QStringLiteral("Optionbutton");
    if (qobject_cast<const QAbstractButton*>(w)) return QStringLiteral("Commandbutton");
    if (qobject_cast<const QLineEdit*>(w)) return QStringLiteral("Textbox");
    if (qobject_cast<const QAbstractSpinBox*>(w)) return QStringLiteral("Spinner");
    if (qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)) return QStringLiteral("Editbox");
    if (qobject_cast<const QLabel*>(w)) return QStringLiteral("Label");
    if (qobject_cast<const QStatusBar*>(w) || qobject_cast<const QProgressBar*>(w)) return QStringLiteral("Olecontrol");
    if (qobject_cast<const QGroupBox*>(w)) return QStringLiteral("Container");
    // Labels, item views and text edits are also QFrames and must be sorted out above. A frame
    // with children passes on: a plain QFrame becomes a Container, a derived one a Control.
    if (auto* f = qobject_cast<const QFrame*>(w); f && child_controls(w).isEmpty()) return QStringLiteral("Shape");
    if (w->metaObject() == &QWidget::staticMetaObject || w->metaObject() == &QFrame::staticMetaObject)
        return QStringLiteral("Container");
    return QStringLiteral("Control");
}

resizable::resizable(QWidget* form) : QObject(form), form_(form) {
    setProperty("Class", QStringLiteral("resizable"));
    Init();
}

// Takes the form's present size as the base for the ratios and makes the next AdjustControls
// record again.
void resizable::Init() {
    initialresize = true;
    initialformheight = form_->height();
    initialformwidth = form_->width();
}

void resizable::Reset() {
    Init();
    rows_.clear();
}

void resizable::AdjustControls(bool llInit) {
    if (llInit) Reset();
    if (initialresize) {
        rows_.clear();
        // Must run before the flag is cleared only in the sense of order of work: rows are
        // appended while walking, so they have to be empty here or the counter would point at old
        // ones.
        LoopThroughControls(QStringLiteral("INITIALIZE_AND_ADJUST"));
        initialresize = false;
    } else {
        LoopThroughControls(QStringLiteral("ADJUST"));
    }
}

bool resizable::qualifies(const QWidget* w) const {
    return classes_for_resize.contains(control_base_class(w), Qt::CaseInsensitive);
}

// The counter starts at 1 for the first control and also advances on replay. Recording before
// SetSize ensures that row number counter exists when it is read.
void resizable::handle(QWidget* w, bool record, int& counter) {
    ++counter;
    if (record) AddToArray(w);
    SetSize(w, counter);
}

// Goes one level down only. Children of a container must be of a listed kind, while a group's
// buttons are taken whatever classes_for_resize says.
void resizable::handle_inner(QWidget* w, bool record, int& counter) {
    if (is_kind(w, "Container")) {
        for (QWidget* c : child_controls(w)) {
            if (qualifies(c)) handle(c, record, counter);
        }
    } else if (is_kind(w, "Commandgroup")) {
        for (QWidget* c : child_controls(w)) {
            if (qobject_cast<QAbstractButton*>(c)) handle(c, record, counter);
        }
    }
}

void resizable::LoopThroughControls(const QString& cTask) {
    if (!isresize) return;
    const bool record = cTask.compare(QLatin1String("INITIALIZE_AND_ADJUST"), Qt::CaseInsensitive) == 0;
    // If the caller had already switched painting off, it stays off afterwards.
    const bool locked = !form_->updatesEnabled();
    form_->setUpdatesEnabled(false);
    int counter = 0;
    for (QWidget* c : child_controls(form_)) {
        if (qualifies(c)) handle(c, record, counter);
        // Runs even when the control itself doesn't qualify, so a container left out of
        // classes_for_resize can still have its children placed.
        handle_inner(c, record, counter);
        auto* frame = qobject_cast<QTabWidget*>(c);
        if (!frame) continue;
        for (int p = 0; p < frame->count(); ++p) {
            for (QWidget* d : child_controls(frame->widget(p))) {
                if (qualifies(d)) handle(d, record, counter);
                handle_inner(d, record, counter);
                auto* inner = qobject_cast<QTabWidget*>(d);
                if (!inner || inner->isHidden()) continue;
                for (int q = 0; q < inner->count(); ++q) {
                    for (QWidget* e : child_controls(inner->widget(q))) {
                        // At this depth a control that doesn't qualify is skipped together with
                        // its contents, unlike on the two levels above.
                        if (!qualifies(e)) continue;
                        handle(e, record, counter);
                        handle_inner(e, record, counter);
                    }
                }
            }
        }
    }
    form_->setUpdatesEnabled(!locked);
}

// Gaps use the form's size now, ratios the size taken by Init. On a form 600 wide, a control at
// left 500 and 80 wide gets right_gap 100, width_gap 520 and left_r 0.833333.
void resizable::AddToArray(QWidget* c) {
    const double H = form_->height(), W = form_->width();
    const QRect g = c->geometry();
    Row r;
    r.bottom_gap = H - g.top();
    r.right_gap = W - g.left();
    r.height_gap = H - g.height();
    r.width_gap = W - g.width();
    // A font set in pixels reports a point size of -1; it is stored as 0 and NewResize leaves such
    // a font alone.
    r.font_size = c->font().pointSizeF() > 0 ? c->font().pointSizeF() : 0;
    r.top_r = ratio6(g.top(), initialformheight);
    r.left_r = ratio6(g.left(), initialformwidth);
    r.height_r = ratio6(g.height(), initialformheight);
    r.width_r = ratio6(g.width(), initialformwidth);
    rows_.push_back(r);
}

void resizable::SetSize(QWidget* c, int nPos) {
    if (nPos < 1 || nPos > static_cast<int>(rows_.size())) return;  // met beyond the recording: stays
    // Anchoring needs resize_mode and both properties as numbers; with one missing the control is
    // scaled.
    if (resize_mode && number_property(c, "lock_pos") && number_property(c, "lock_size")) {
        NewResize(c, nPos);
        return;
    }
    if (class_of(c).compare(QLatin1String("itog_grid"), Qt::CaseInsensitive) == 0) return;
    // A top of 100 on a form 400 high is stored as 0.25, so at height 600 the control moves to
    // 150.
    const Row& r = rows_[nPos - 1];
    const double H = form_->height(), W = form_->width();
    const int left = round_int(W * r.left_r), width = round_int(W * r.width_r), top = round_int(H * r.top_r);
    int height = round_int(H * r.height_r);
    QWidget* parent = c->parentWidget();
    const bool in_container = parent && parent != form_ && is_kind(parent, "Container");
    // Controls in a container take the scaled height as it is. Elsewhere a grid never gets below
    // 19 pixels and one-line controls keep their present height.
    if (!in_container) {
        if (is_kind(c, "Grid"))
            height = std::max(height, 19);
        else if (keeps_height(c))
            height = c->height();
    }
    c->setGeometry(left, top, width, height);
}

// With right_gap 100, a form grown from 600 to 800 puts a right-anchored control at left 700. An
// edge that isn't locked keeps its present value.
void resizable::NewResize(QWidget* c, int nPos) {
    const std::optional<int> pos = number_property(c, "lock_pos");
    std::optional<int> size = number_property(c, "lock_size");
    if (!pos || !size) return;
    const Row& r = rows_[nPos - 1];
    const double H = form_->height(), W = form_->width();
    QRect g = c->geometry();
    if (*pos == LOCK_TOP_RIGHT || *pos == LOCK_BOTTOM_RIGHT) g.moveLeft(round_int(W - r.right_gap));
    if (*pos == LOCK_BOTTOM_LEFT || *pos == LOCK_BOTTOM_RIGHT) g.moveTop(round_int(H - r.bottom_gap));
    int s = *size;
    // The font flag is taken off first so that the rest compares with the plain sizes: 130 means
    // font plus height (128 + 2).
    if (s >= LOCK_FONT) {
        s -= LOCK_FONT;
        if (r.font_size > 0 && initialformheight > 0) {
            QFont f = c->font();
            // Scaled from the recorded size, not the present one: 9 points at height 400 become
            // 13.5, rounded to 14, at 600.
            f.setPointSize(std::max(1, round_int(r.font_size * H / initialformheight)));
            c->setFont(f);
        }
    }
    // A missing minimum becomes -1, which doesn't limit a size of zero or more.
    const int min_w = number_property(c, "MinWidth").value_or(-1);
    const int min_h = number_property(c, "MinHeight").value_or(-1);
    if (s == LOCK_WIDTH || s == LOCK_BOTH) g.setWidth(std::max(round_int(W - r.width_gap), min_w));
    if (s == LOCK_HEIGHT || s == LOCK_BOTH) g.setHeight(std::max(round_int(H - r.height_gap), min_h));
    c->setGeometry(g);
}

}  // namespace shell
