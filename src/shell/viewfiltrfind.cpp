/*
 * Builds a condition from the text typed over a grid column and applies it at each edit, either
 * moving the cursor to a matching row or filtering it. The box must be opened on a column first:
 * open finds the grid and its cursor, gathers the other columns' filters, sets up the text and
 * applies it at once. After that each user edit goes through interactive_change to find or filtr.
 * Grid and cursor are looked up anew on each use through the guarded column pointer, so a
 * destroyed column simply yields none. Neither opening step shows or enables the box; that is left
 * to the caller, while exit undoes both.
 */
#include "shell/viewfiltrfind.h"

#include "core/error.h"
#include "tables/cursor.h"
#include "tables/field_def.h"
#include "tables/literal.h"
#include "tables/session.h"
#include "ui/form.h"
#include "ui/graphics.h"
#include "ui/key_codes.h"
#include "ui/members.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace shell {

using tables::type_class;
using tables::TypeClass;

namespace {

QString lit(const QString& s) { return tables::literal(s); }

bool all_digits(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s) {
        if (!c.isDigit()) return false;
    }
    return true;
}

// "DAY(f) = 12 AND YEAR(f) = 2024" from the parts given; valid false when a part is not a number.
QString date_parts(const QString& field, const QString& day, const QString& month, const QString& year, bool& valid) {
    valid = true;
    QString out;
    auto add = [&](const char* fn, const QString& part) {
        const QString t = part.trimmed();
        if (t.isEmpty()) return;
        if (!all_digits(t)) {
            // The remaining parts are still read, but the flag stays false and the whole text is
            // dropped at the end.
            valid = false;
            return;
        }
        // Going through a number drops leading zeros: a day typed as 05 becomes DAY(f) = 5.
        out = join_and(out, QStringLiteral("%1(%2) = %3").arg(QLatin1String(fn), field).arg(t.toInt()));
    };
    add("DAY", day);
    add("MONTH", month);
    add("YEAR", year);
    return valid ? out : QString();
}

// A null object gives an invalid variant, which reads as an empty string or 0, so callers need no
// check of their own.
QVariant prop(const QObject* o, const char* name) { return o ? o->property(name) : QVariant(); }

// Tests that the text evaluates to a logical value for this cursor. Text that cannot be evaluated
// throws and counts as no condition, so half-typed input never reaches locate or set_filter.
bool is_condition(const QString& cond, tables::Cursor* c) {
    try {
        return tables::type_of(cond, c->session(), c) == QLatin1String("L");
    } catch (...) {
        return false;
    }
}

}  // namespace

QString join_and(const QString& a, const QString& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    // The parts are joined without parentheses, so a part with an OR at its top level would change
    // its meaning here.
    return a + QStringLiteral(" AND ") + b;
}

QString find_condition(char type, const QString& typed, const QString& field) {
    switch (type_class(type)) {
        case TypeClass::Text: {
            const QString t = typed.trimmed();
            // Matches the start of the field in any case: "ив" gives UPPER(LEFT(ALLTRIM(f), 2)) ==
            // 'ИВ'. The literal is filled in last, so a % sign in the typed text is not taken for
            // a placeholder.
            return QStringLiteral("UPPER(LEFT(ALLTRIM(%1), %2)) == %3").arg(field).arg(t.size()).arg(lit(t.toUpper()));
        }
        case TypeClass::Date: {
            bool valid = true;
            // Parts are cut by position, which relies on the mask's blanks: "  .03.2024" gives
            // MONTH(f) = 3 AND YEAR(f) = 2024.
            const QString c = date_parts(field, typed.mid(0, 2), typed.mid(3, 2),
                                         typed.size() >= 4 ? typed.right(4) : QString(), valid);
            return valid ? c : QString();
        }
        case TypeClass::Number: {
            const QString t = typed.trimmed();
            // Compares leading digits of the number written as text, so 12 finds 12 as well as
            // 125.
            return QStringLiteral("LEFT(ALLTRIM(STR(%1, 10)), %2) == %3").arg(field).arg(t.size()).arg(lit(t));
        }
        case TypeClass::Logical:
        case TypeClass::Other: break;
    }
    return {};
}

QString filter_condition(char type, const QString& typed, const QString& field, bool& valid) {
    valid = true;
    const QString t = typed.trimmed();
    if (t.isEmpty()) return {};
    switch (type_class(type)) {
        // Matches the text anywhere in the field, unlike the search, which matches its start. Both
        // values go into one arg call, so a typed %2 stays as typed.
        case TypeClass::Text: return QStringLiteral("LIKE(%1, UPPER(%2))").arg(lit(u'*' + t.toUpper() + u'*'), field);
        case TypeClass::Date: {
            // Trimming may have removed the leading blanks, so the parts are split at the dots and
            // not cut by position. A box with nothing typed still holds its two dots; its parts
            // are all blank and give no condition, with valid left true.
            const QStringList parts = t.split(u'.');
            auto part = [&](int i) {
                const QString p = i < parts.size() ? parts[i].trimmed() : QString();
                return p == QLatin1String(".") ? QString() : p;
            };
            // Further dots stay in the year part, which then fails the digit test and makes the
            // text invalid.
            return date_parts(field, part(0), part(1), parts.size() > 2 ? parts.mid(2).join(u'.') : QString(), valid);
        }
        case TypeClass::Number:
            return QStringLiteral("LIKE(%1, PADL(%2, 30))").arg(lit(u'*' + t.toUpper() + u'*'), field);
        case TypeClass::Logical:
        case TypeClass::Other: break;
    }
    return {};
}

viewfiltrfind::viewfiltrfind(QWidget* parent) : vcnt(parent), text_(new QLineEdit(this)), image_(new QLabel(this)) {
    setObjectName(QStringLiteral("viewfiltrfind"));
    text_->setObjectName(QStringLiteral("Text1"));
    text_->setMaxLength(20);
    image_->setObjectName(QStringLiteral("Image1"));
    image_->setEnabled(false);
    image_->setProperty("Picture", QStringLiteral("..\\bitmaps\\find.bmp"));
    text_->installEventFilter(this);
    // textEdited fires for the user's edits only, so code that sets or clears the text must call
    // interactive_change itself, as open and the Escape key do.
    connect(text_, &QLineEdit::textEdited, this, [this] { interactive_change(); });
    setEnabled(false);
    // The base call hides the box without touching a form's key preview, which set_visible would
    // switch.
    QWidget::setVisible(false);
}

// Climbs from the column to the nearest ancestor that declares RecordSource. Null when no column
// is set, when the column has been destroyed or when no such ancestor exists.
QObject* viewfiltrfind::grid() const {
    for (QObject* p = column_ ? column_->parent() : nullptr; p; p = p->parent()) {
        if (p->metaObject()->indexOfProperty("RecordSource") >= 0) return p;
    }
    return nullptr;
}

tables::Cursor* viewfiltrfind::source() const {
    QObject* g = grid();
    if (!g) return nullptr;
    const QString alias = prop(g, "RecordSource").toString().trimmed();
    // The alias is looked up in the data session of the form that holds the grid; the current
    // session serves only when there is no such form.
    int sid = tables::current_session().id();
    if (auto* w = qobject_cast<QWidget*>(g)) {
        if (ui::Form* f = host_form(w)) sid = f->data_session();
    }
    return alias.isEmpty() ? nullptr : tables::session(sid).cursor(alias);
}

QString viewfiltrfind::field() const { return prop(column_, "ControlSource").toString().trimmed(); }

// The display text keeps the mask's blanks, so date parts stay in their places.
QString viewfiltrfind::typed() const { return text_->displayText(); }

bool viewfiltrfind::open(QObject* loColumn, int lnMode, const QString& text) {
    if (!loColumn || prop(loColumn, "ControlSource").toString().trimmed().isEmpty()) return false;
    // source reaches the grid through column_, so this must be set first; it is cleared again when
    // no cursor is found. Past that check the grid cannot be null.
    column_ = loColumn;
    tables::Cursor* c = source();
    if (!c) {
        column_ = nullptr;
        return false;
    }
    QObject* g = grid();
    // The other columns' filters.
    filterfull.clear();
    const int order = prop(loColumn, "ColumnOrder").toInt();
    // The search covers all descendants, so objects without Filtr_Value are passed over. A column
    // with the same ColumnOrder counts as this one, and its old condition must not be joined to
    // the new one.
    for (QObject* col : g->findChildren<QObject*>()) {
        if (col == loColumn || col->metaObject()->indexOfProperty("Filtr_Value") < 0) continue;
        if (prop(col, "ColumnOrder").toInt() == order) continue;
        filterfull = join_and(filterfull, prop(col, "Filtr_Value").toString().trimmed());
    }
    mode = lnMode == 2 ? 2 : 1;
    grid_parent = g->objectName().toUpper();
    for (QObject* p = g->parent(); p; p = p->parent()) {
        if (!p->objectName().isEmpty()) grid_parent = p->objectName().toUpper() + u'.' + grid_parent;
    }
    try {
        typecolumn = tables::type_of(field(), c->session(), c);
    } catch (...) {
        // A source that cannot be evaluated does not stop the box from opening.
        typecolumn = QStringLiteral("U");
    }
    QString name = field();
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0) name = name.mid(dot + 1);
    const int fi = c->field_index(name.toUpper());
    // A control source that is no plain field of the cursor, such as an expression, leaves width
    // and decimals at 0.
    field_len = fi >= 0 ? c->field_width(fi) : 0;
    field_dec = fi >= 0 && c->field_type(fi) == 'N' ? c->field_decimals(fi) : 0;

    const bool date = typecolumn == QLatin1String("D") || typecolumn == QLatin1String("T");
    // The mask goes in before the text so that the text is laid into its places; other column
    // types clear a mask left by an earlier date column.
    text_->setInputMask(date ? QStringLiteral("00.00.0000; ") : QString());
    text_->setText(text);
    text_->resize(prop(loColumn, "Width").toInt() + 2, text_->sizeHint().height());
    image_->setPixmap(ui::graphic(mode == 1 ? QStringLiteral("find.bmp") : QStringLiteral("filtr.bmp")).pixmap(16, 16));
    image_->setProperty("Picture",
                        mode == 1 ? QStringLiteral("graphics\\find.bmp") : QStringLiteral("graphics\\filtr.bmp"));
    image_->setGeometry(text_->width() + 1, 0, 16, text_->height());
    resize(text_->width() + image_->width() + 3, text_->height());
    interactive_change();
    return true;
}

void viewfiltrfind::interactive_change() {
    // The grid's refresh and a change of focus can move the caret, so it is put back where the
    // user was typing.
    const int caret = text_->cursorPosition();
    if (mode == 1)
        find();
    else
        filtr();
    text_->setCursorPosition(caret);
}

void viewfiltrfind::find() {
    tables::Cursor* c = source();
    if (!c) return;
    // 0 stands for the end of the table, where there is no record to go back to; a failed search
    // then goes to the top.
    const qint64 before = c->eof() ? 0 : c->recno();
    const QString cond = find_condition(typecolumn.isEmpty() ? 'U' : typecolumn[0].toLatin1(), typed(), field());
    bool found = false;
    if (!cond.isEmpty() && is_condition(cond, c)) found = c->locate(cond);
    if (!found) {
        if (before > 0)
            c->go(before);
        else
            c->go_top();
    }
    QObject* g = grid();
    call_if_there(g, QStringLiteral("After_Set_Filter"));
    if (g) g->setProperty("Recno", static_cast<double>(c->eof() ? 0 : c->recno()));
    call_if_there(g, QStringLiteral("Refresh"));
}

bool viewfiltrfind::filtr() {
    if (!column_) return false;
    const QString saved = prop(column_, "Filtr_Column").toString();
    column_->setProperty("Filtr_Column", typed().trimmed().isEmpty() ? QString() : text_->text());
    tables::Cursor* c = source();
    if (!c) return true;
    bool valid = true;
    const QString cond =
        filter_condition(typecolumn.isEmpty() ? 'U' : typecolumn[0].toLatin1(), typed(), field(), valid);
    // Puts back the column's former text. Filtr_Value and the cursor's filter are not yet changed
    // at either call, so the last good filter stays in force.
    auto reject = [&] {
        column_->setProperty("Filtr_Column", saved);
        return false;
    };
    if (!valid || (!cond.isEmpty() && !is_condition(cond, c))) return reject();
    QString full = join_and(filterfull, cond);
    // An empty condition skips this test, so clearing the box is not refused because of another
    // column's condition.
    if (!cond.isEmpty() && !is_condition(full, c)) return reject();
    column_->setProperty("Filtr_Value", cond);
    QObject* g = grid();
    // Total_Filtr holds the column conditions alone; the outer filter is joined only to what the
    // cursor gets.
    g->setProperty("Total_Filtr", full);
    const QString outer = prop(g, "Outer_Filter").toString().trimmed();
    // Each part whole: an OR in the column conditions never escapes the outer filter.
    if (!outer.isEmpty() && is_condition(outer, c))
        full = full.isEmpty() ? outer : QStringLiteral("(%1) AND (%2)").arg(full, outer);
    c->set_filter(full);
    // The current row may fail the new filter, so the cursor moves to the first row that passes
    // before the grid's hooks run.
    c->go_top();
    call_if_there(g, QStringLiteral("After_Set_Filter"));
    call_if_there(g, QStringLiteral("RefreshAggregate"));
    call_if_there(g, QStringLiteral("Refresh"));
    if (isVisible()) text_->setFocus();
    return true;
}

void viewfiltrfind::exit() {
    if (ui::Form* f = host_form(this)) f->set_key_preview(keypreviewold);
    // The box must be hidden before the grid takes the focus; otherwise the FocusOut handler would
    // find it visible and call exit again.
    set_visible(false);  // which turns the form's key preview back on
    setEnabled(false);
    if (QObject* g = grid()) {
        call_if_there(g, QStringLiteral("ShowAllPictureHeader"));
        if (auto* w = qobject_cast<QWidget*>(g)) w->setFocus();
    }
}

void viewfiltrfind::set_visible(bool on) {
    QWidget::setVisible(on);
    if (ui::Form* f = host_form(this)) f->set_key_preview(!on);
}

bool viewfiltrfind::eventFilter(QObject* o, QEvent* e) {
    // Filters run before the line edit's own handling, and returning true keeps the event from it
    // altogether.
    if (o != text_) return vcnt::eventFilter(o, e);
    if (e->type() == QEvent::FocusIn) {
        if (ui::Form* f = host_form(this)) f->set_key_preview(false);
        if (!text_->text().isEmpty()) {
            if (mode == 1 || text_->text().size() == 1)
                text_->deselect();
            else
                text_->end(false);
        }
    } else if (e->type() == QEvent::FocusOut) {
        auto* fe = static_cast<QFocusEvent*>(e);
        // A popup such as the context menu takes the focus only for a while, so it does not close
        // the box.
        if (fe->reason() != Qt::PopupFocusReason && isVisible()) exit();
    } else if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        const ui::KeyCode k = ui::key_code(*ke);
        if (k.code == 27 && k.modifier == 0) {
            // clear emits no textEdited, so the empty text is applied by hand; in filter mode this
            // removes the column's condition before the box closes.
            text_->clear();
            interactive_change();
            exit();
            return true;
        }
        // Nothing is left to apply, since each edit has already taken effect.
        if (k.code == 13 && k.modifier == 0) {
            exit();
            return true;
        }
        const int key = ke->key();
        const bool editing = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Delete ||
                             key == Qt::Key_Insert || key == Qt::Key_Home || key == Qt::Key_End ||
                             key == Qt::Key_Backspace;
        const QString t = ke->text();
        const bool printable =
            !t.isEmpty() &&
            (t[0].isLetterOrNumber() || (t[0].unicode() >= 32 && t[0].unicode() <= 128) || t[0] == QChar(0x2116));
        // Keys that neither edit nor print are swallowed here, Tab and Ctrl+V among them; the sign
        // № is let through by its own test.
        if (!editing && !(printable && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))) return true;
    }
    return vcnt::eventFilter(o, e);
}

}  // namespace shell
