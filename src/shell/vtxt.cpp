/*
 * Keeps a typed value beside the text of a line edit and moves it to and from a table field.
 * Refresh loads the field into value_ and the text; on loss of focus Valid reads the text back and
 * write_bound stores it. A numeric box may enter expression mode on focus: GotFocus blanks the
 * control source and turns the number into plain text, and Valid restores the source and stores
 * the computed result. The calendar clears isreallostfocus while it is open, so that its focus
 * changes neither start nor finish an expression. Inside a grid column, control source and format
 * live on the column, and the box writes no field itself.
 */
#include "shell/vtxt.h"

#include "core/error.h"
#include "core/clock.h"
#include "core/conv.h"
#include "shell/base_controls.h"
#include "shell/f_calendar.h"
#include "shell/key_conditions.h"
#include "shell/vtxt_dialogs.h"
#include "tables/cursor.h"
#include "tables/expr.h"
#include "tables/field_def.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/graphics.h"
#include "ui/key_codes.h"
#include "ui/prompts.h"
#include "ui/variant.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

namespace shell {

namespace {

// Recursive descent over numbers, + - * / and parentheses.
class Arithmetic {
public:
    explicit Arithmetic(const QString& t) : s_(t) {}
    // The whole text must be used up: "2+3)" stops at the bracket and gives no value. The methods
    // call one another from loosest to tightest binding and share one position that only moves
    // forward, so 2+3*4 gives 14.
    std::optional<double> run() {
        auto v = sum();
        skip();
        if (!v || i_ != s_.size()) return std::nullopt;
        return v;
    }

private:
    void skip() {
        while (i_ < s_.size() && s_[i_].isSpace()) ++i_;
    }
    bool eat(QChar c) {
        skip();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    std::optional<double> sum() {
        auto v = product();
        // The loop joins terms from the left, so 10-4-3 is 3. An empty value from a lower level
        // ends it and passes up as failure.
        while (v) {
            if (eat(u'+')) {
                auto r = product();
                if (!r) return std::nullopt;
                *v += *r;
            } else if (eat(u'-')) {
                auto r = product();
                if (!r) return std::nullopt;
                *v -= *r;
            } else {
                break;
            }
        }
        return v;
    }
    std::optional<double> product() {
        auto v = unary();
        while (v) {
            if (eat(u'*')) {
                auto r = unary();
                if (!r) return std::nullopt;
                *v *= *r;
            } else if (eat(u'/')) {
                auto r = unary();
                // Division by zero makes the whole expression fail instead of giving an infinity.
                if (!r || *r == 0) return std::nullopt;
                *v /= *r;
            } else {
                break;
            }
        }
        return v;
    }
    std::optional<double> unary() {
        // Signs may repeat or follow an operator: --3 is 3 and 2*-3 is -6.
        if (eat(u'-')) {
            auto v = unary();
            if (v) *v = -*v;
            return v;
        }
        if (eat(u'+')) return unary();
        if (eat(u'(')) {
            auto v = sum();
            if (!v || !eat(u')')) return std::nullopt;
            return v;
        }
        skip();
        const qsizetype start = i_;
        while (i_ < s_.size() && (s_[i_].isDigit() || s_[i_] == u'.')) ++i_;
        bool ok = false;
        // The conversion is the check: "1.2.3" fails, and so does the empty slice left when an
        // operand is missing, as in "2+".
        const double d = s_.mid(start, i_ - start).toDouble(&ok);
        if (!ok) return std::nullopt;
        return d;
    }
    QString s_;
    qsizetype i_ = 0;
};

QAction* add_bar(QMenu* m, const char* name, const QString& prompt, const char* picture, bool enabled) {
    QAction* a = m->addAction(ui::graphic(QLatin1String(picture)), prompt);
    a->setObjectName(QLatin1String(name));
    a->setProperty("Picture", QStringLiteral("bitmaps\\") + QLatin1String(picture));
    a->setEnabled(enabled);
    return a;
}

}  // namespace

std::optional<double> arithmetic_value(const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    return Arithmetic(text).run();
}

vtxt::vtxt(QWidget* parent) : QLineEdit(parent) { setProperty("BaseClass", QStringLiteral("Textbox")); }

// The parent counts as a grid column when it declares both ControlSource and ColumnOrder;
// otherwise the box uses its own source and format.
QObject* vtxt::column() const {
    QObject* p = parent();
    return p && p->metaObject()->indexOfProperty("ControlSource") >= 0 &&
                   p->metaObject()->indexOfProperty("ColumnOrder") >= 0
               ? p
               : nullptr;
}

QString vtxt::control_source() const {
    if (QObject* c = column()) return c->property("ControlSource").toString();
    return own_source_;
}

void vtxt::set_control_source(const QString& cs) {
    if (QObject* c = column())
        c->setProperty("ControlSource", cs);
    else
        own_source_ = cs;
}

QString vtxt::format() const {
    // A column that does not declare Format leaves the box with its own, and the setter makes the
    // same choice so that both use one place.
    if (QObject* c = column(); c && c->metaObject()->indexOfProperty("Format") >= 0)
        return c->property("Format").toString();
    return own_format_;
}

void vtxt::set_format(const QString& f) {
    if (QObject* c = column(); c && c->metaObject()->indexOfProperty("Format") >= 0)
        c->setProperty("Format", f);
    else
        own_format_ = f;
}

QString vtxt::display(const core::Value& v) const {
    using K = core::Value::Kind;
    switch (v.kind()) {
        case K::Character: return v.as_string();
        case K::Date: return core::dtoc(v);
        case K::DateTime: return core::ttoc(v);
        case K::Number:
        case K::Integer:
        case K::Currency:
            // A number with known decimals is written in full, so 2.5 with two decimals shows
            // 2.50; otherwise up to 15 significant digits are shown without trailing zeros.
            if (v.decimals() >= 0) return QString::number(v.as_double(), 'f', v.decimals());
            return QString::number(v.as_double(), 'g', 15);
        case K::Logical: return v.as_bool() ? QStringLiteral(".T.") : QStringLiteral(".F.");
        default: return QString();
    }
}

void vtxt::set_value(const core::Value& v) {
    value_ = v;
    // The text may be rounded while value_ keeps the number as given.
    setText(display(v));
}

QVariant vtxt::value_variant() const { return ui::to_variant(value_); }
void vtxt::set_value_variant(const QVariant& v) { set_value(ui::from_variant(v)); }

char vtxt::value_type() const {
    const char t = value_.vartype();
    if (t == 'I' || t == 'Y' || t == 'F' || t == 'B') return 'N';
    return t;
}

bool vtxt::is_numeric_box() const {
    if (value_type() == 'N') return true;
    const QVariant n = property("Value_N");
    // A string also converts to double, so it is excluded by its type; otherwise a text value here
    // would make the box numeric.
    return n.isValid() && n.canConvert<double>() && n.typeId() != QMetaType::QString;
}

void vtxt::take_text() {
    using tables::TypeClass;
    // value_type() gives the VARTYPE letter: every number is N, a memo C.
    const char t = value_type();
    switch (tables::type_class(t)) {
        case TypeClass::Number:
            // Text that is not a number becomes 0. The new value takes over the old width and
            // decimals, so the display keeps its form.
            value_ = core::Value::number(text().trimmed().toDouble(), value_.width(), value_.decimals());
            return;
        case TypeClass::Date: value_ = t == 'T' ? core::ctot(text()) : core::ctod(text()); return;
        case TypeClass::Text: value_ = core::Value::text(text()); return;
        case TypeClass::Logical:
        // Logical and other values are not read from the text; value_ stays as it was.
        case TypeClass::Other: return;
    }
}

// Finds the cursor and field index for the box's own source. Null means there is nothing to read
// or write: a grid column, a blank source, no such cursor or field, or a cursor at its end. The
// index may be used only when a cursor is returned.
tables::Cursor* vtxt::bound(int& field) const {
    if (column()) return nullptr;  // a grid column binds its own cells
    const QString cs = own_source_.trimmed();
    if (cs.isEmpty()) return nullptr;
    int sid = tables::current_session().id();
    if (ui::Form* f = host_form(this)) sid = f->data_session();
    tables::Session& s = tables::session(sid);
    const qsizetype dot = cs.indexOf(u'.');
    // "cust.name" looks in cursor cust; a bare "name" looks in the session's selected area.
    tables::Cursor* c = dot > 0 ? s.cursor(cs.left(dot)) : s.cursor(s.selected_area());
    if (!c || c->eof()) return nullptr;
    field = c->field_index(dot > 0 ? cs.mid(dot + 1) : cs);
    return field >= 0 ? c : nullptr;
}

void vtxt::Refresh() {
    int field = -1;
    // Without a bound field the present value and text are kept.
    if (tables::Cursor* c = bound(field)) set_value(c->field_value(field));
}

void vtxt::write_bound() {
    int field = -1;
    tables::Cursor* c = bound(field);
    // A value whose type differs from the field's is dropped, not converted.
    if (!c || value_.vartype() != c->field_value(field).vartype()) return;
    c->replace(field, value_);
}

void vtxt::ShowCalendar(int, int) {
    isreallostfocus = false;
    ui::Form* dialog = nullptr;
    try {
        ui::OpenOptions o;
        // The form is opened hidden so that its starting date can be set before Show.
        o.show = false;
        dialog = ui::forms().open(QStringLiteral("f_calendar"),
                                  {core::Value::object(this), core::Value::object(host_form(this))}, o);
    } catch (const core::Error&) {
        dialog = nullptr;
    }
    if (auto* cal = qobject_cast<f_calendar*>(dialog)) {
        // An empty date, or a value that is no date, starts the calendar at today.
        if (value_.is_empty_date() || (value_type() != 'D' && value_type() != 'T'))
            cal->set_value(core::today());
        else
            cal->set_value(value_variant());
        // The form may be destroyed while it is shown, so it is released only if it still exists.
        QPointer<f_calendar> guard(cal);
        cal->Show(1);
        if (guard) guard->Release();
    }
    isreallostfocus = true;
}

void vtxt::ShowCalculator(int, int) {
    vtxt_calculator d(this, text().trimmed());
    ui::prompts().run_modal(&d);
    // A cancelled dialog, or one without a number, leaves the box unchanged.
    if (d.result() != QDialog::Accepted || !d.number) return;
    // The box keeps its number's width and decimals.
    set_value(value_type() == 'N' ? core::Value::number(*d.number, value_.width(), value_.decimals())
                                  : core::Value::number(*d.number));
    // During expression entry the source is blank and this does nothing; Valid then takes the
    // result from the text.
    write_bound();
}

void vtxt::FindField() {
    int field = -1;
    tables::Cursor* c = bound(field);
    if (!c) {
        ui::prompts().box(QStringLiteral("Поиск: поле %1 не найдено").arg(control_source().trimmed()),
                          QStringLiteral("Поиск"), ui::Icon::Exclamation);
        return;
    }
    // The dialog is given Refresh so that the box can be reloaded from the cursor's current row.
    vtxt_find d(this, *c, field, [this] { Refresh(); });
    ui::prompts().run_modal(&d);
}

void vtxt::ShortcutMenu(QMenu* m) {
    // States are read once, while the menu is built, so the menu has to be made anew each time it
    // is shown.
    const bool selected = hasSelectedText();
    const bool clip = QApplication::clipboard() && !QApplication::clipboard()->text().isEmpty();
    connect(add_bar(m, "Cut", QStringLiteral("Вырезать"), "cut.bmp", selected && !isReadOnly()), &QAction::triggered,
            this, &QLineEdit::cut);
    connect(add_bar(m, "Copy", QStringLiteral("Скопировать"), "copy.bmp", selected), &QAction::triggered, this,
            &QLineEdit::copy);
    connect(add_bar(m, "Paste", QStringLiteral("Вставить"), "paste.bmp", clip && !isReadOnly()), &QAction::triggered,
            this, &QLineEdit::paste);
    connect(add_bar(m, "Clear", QStringLiteral("Очистить"), "delete.bmp", selected && !isReadOnly()),
            &QAction::triggered, this, [this] { del(); });
    connect(add_bar(m, "SelectAll", QStringLiteral("Выделить все"), "clip2.bmp", true), &QAction::triggered, this,
            &QLineEdit::selectAll);
    const char t = value_type();
    // An empty date gets no calendar entry, though F8 still opens the calendar for it.
    if ((t == 'D' || t == 'T') && !value_.is_empty_date() && !isReadOnly()) {
        m->addSeparator();
        connect(add_bar(m, "Calendar", QStringLiteral("Календарь"), "calendar.bmp", true), &QAction::triggered, this,
                [this] { ShowCalendar(); });
    }
    // A blank source, as during expression entry, leaves the search out.
    if (lFind && !control_source().trimmed().isEmpty()) {
        m->addSeparator();
        connect(add_bar(m, "Find", QStringLiteral("Поиск..."), "find.bmp", true), &QAction::triggered, this,
                [this] { FindField(); });
    }
    if (is_numeric_box() && !isReadOnly()) {
        m->addSeparator();
        connect(add_bar(m, "Calculator", QStringLiteral("Калькулятор"), "zssmall.bmp", true), &QAction::triggered, this,
                [this] { ShowCalculator(); });
    }
}

void vtxt::ShowMenu() {
    delete popup_;
    popup_ = new QMenu(this);
    popup_->setObjectName(QStringLiteral("vtxt_menu"));
    ShortcutMenu(popup_);
    // exec returns only after the menu has closed and the chosen action has run, so the menu can
    // be deleted next.
    if (!popup_->actions().isEmpty()) popup_->exec(QCursor::pos());
    delete popup_;
}

// Returns true when the key is dealt with, which keeps it from the line edit. Ctrl and Alt
// combinations are not replaced.
bool vtxt::KeyPress(int nKeyCode, int nShiftAltCtrl) {
    const char t = value_type();
    if (nKeyCode == 39 && t == 'C' && !(nShiftAltCtrl & (KB_CTRL | KB_ALT))) {
        insert(QStringLiteral("\""));
        return true;
    }
    // A comma becomes a point because take_text reads only a point as the decimal sign.
    if (nKeyCode == 44 && t == 'N' && !(nShiftAltCtrl & (KB_CTRL | KB_ALT))) {
        insert(QStringLiteral("."));
        return true;
    }
    if (KL_F8(nKeyCode, nShiftAltCtrl) && !isReadOnly()) {
        // Tested before the date types, so a box made numeric by Value_N gets the calculator
        // whatever its value holds.
        if (is_numeric_box()) {
            ShowCalculator();
            return true;
        }
        if (t == 'D' || t == 'T') {
            ShowCalendar();
            return true;
        }
    }
    return false;
}

bool vtxt::names_number(const QString& cs) const {
    // A box without a source counts as numeric, so an unbound number box accepts expressions too.
    if (cs.trimmed().isEmpty()) return true;
    int sid = tables::current_session().id();
    if (ui::Form* f = host_form(this)) sid = f->data_session();
    try {
        return tables::type_of(cs, &tables::session(sid)) == QLatin1String("N");
    } catch (...) {
        return false;
    }
}

void vtxt::GotFocus() {
    oldcontrolsource = control_source();
    oldformat = format();
    if (names_number(oldcontrolsource) && isonlineedit && !isReadOnly() && value_type() == 'N') {
        // The number is kept before it is replaced by text, because Valid falls back on it when
        // the expression cannot be computed.
        oldvalueforcalcul = value_.as_double();
        // With the source blank, bound finds nothing, so a Refresh during typing cannot overwrite
        // the expression.
        set_control_source(QString());
        set_format(QString());
        set_value(core::Value::text(text().trimmed()));
        end(false);
        expression_mode_ = true;
    }
}

void vtxt::Valid() {
    if (expression_mode_ && isonlineedit && !isReadOnly() && isreallostfocus && names_number(oldcontrolsource)) {
        expression_mode_ = false;
        // The source must be back before write_bound, which finds the field through it.
        set_control_source(oldcontrolsource);
        set_format(oldformat);
        const auto v = arithmetic_value(text());
        // "12*3" stores 36, while an unfinished "12*" brings back the number held on entry.
        set_value(core::Value::number(v ? *v : oldvalueforcalcul));
        write_bound();
        return;
    }
    // If expression mode is on but may not end yet, as while the calendar is open, neither branch
    // runs and the text stays.
    if (!expression_mode_) {
        take_text();
        write_bound();
    }
}

void vtxt::keyPressEvent(QKeyEvent* e) {
    const ui::KeyCode k = ui::key_code(*e);
    if (KeyPress(k.code, k.modifier)) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void vtxt::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    // Coming back from a popup must not count as a new entry: in expression mode GotFocus would
    // save the blanked source over the remembered one. The base handler runs first, so its
    // selecting of the text does not undo the caret placed by GotFocus.
    if (e->reason() != Qt::PopupFocusReason && isreallostfocus) GotFocus();
}

void vtxt::focusOutEvent(QFocusEvent* e) {
    // Valid runs before the base handler, which emits editingFinished, so listeners to that signal
    // see the stored value.
    if (e->reason() != Qt::PopupFocusReason) Valid();
    QLineEdit::focusOutEvent(e);
}

void vtxt::contextMenuEvent(QContextMenuEvent* e) {
    // Accepted even when the menu is turned off, so the event does not pass on to the parent.
    e->accept();
    if (lshortcutmenuenabled) ShowMenu();
}

txtbase::txtbase(QWidget* parent) : vtxt(parent) {}

QString txtbase::display(const core::Value& v) const {
    using K = core::Value::Kind;
    // Dates get a two-digit year here, and an empty date gives empty text; the other kinds are
    // left to vtxt.
    if (v.kind() == K::Date) return v.is_empty_date() ? QString() : v.as_qdate().toString(QStringLiteral("dd.MM.yy"));
    return vtxt::display(v);
}

void txtbase::enabled_assign(bool on) {
    setEnabled(on);
    disabled_colour_ = on ? 5 : 4;
    QPalette p = palette();
    // Sets the background used in the disabled state: the button colour when the box is switched
    // off, the normal base colour when it is switched on.
    p.setColor(QPalette::Disabled, QPalette::Base, p.color(QPalette::Active, on ? QPalette::Base : QPalette::Button));
    setPalette(p);
}

}  // namespace shell
