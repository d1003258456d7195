/*
 * Runs the input box from opening to closing. Opening binds it to a column and takes a snapshot of
 * the other columns' conditions; the key handler then sends Enter to the search or to the filter,
 * depending on Mode. The search only moves the grid's current row, while the filter tests the
 * combined condition on the current row before storing it in the column and the grid. Closing
 * restores the host's key preview and hands the focus back to the grid. ParentColumn, TypeColumn
 * and FilterFull are set on opening and read by the later steps, so opening has to come first.
 */
#include "grid/filter_find_box.h"

#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "grid/filter_find.h"
#include "grid/filter_text.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/prompts.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace grid {

namespace {

constexpr int number_sign = 185;  // № in Windows-1251

// Characters above 128 that are not letters are not typed into the box.
bool typable(QChar ch) {
    const int b = core::cp1251_byte(ch);
    if (b < 0) return false;
    // The number sign is not a letter, so it needs its own exemption from the letter rule.
    return b <= 128 || b == number_sign || ch.isLetter();
}

// Used for the opening value, which arrives through setText() and so bypasses the key filter.
QString typable_text(const QString& s) {
    QString out;
    for (QChar ch : s)
        if (typable(ch)) out += ch;
    return out;
}

}  // namespace

find_box_text::find_box_text(viewfiltrfind* box) : QLineEdit(box), box_(box) {
    setObjectName(QStringLiteral("Text1"));
    setMaxLength(viewfiltrfind::text_limit);
}

void find_box_text::keyPressEvent(QKeyEvent* e) {
    // The mask leaves out the keypad flag, so Enter on the number pad counts as unmodified.
    const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    switch (e->key()) {
        case Qt::Key_Escape:
            if (mods == Qt::NoModifier) {
                clear();
                box_->exit();
                return;
            }
            // Escape with a modifier acts as Enter; the Ctrl test below exempts Escape, so
            // Ctrl+Escape does too.
            [[fallthrough]];
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (e->key() != Qt::Key_Escape && (mods & Qt::ControlModifier)) return;  // Ctrl+Enter
            if (box_->Mode == viewfiltrfind::find_mode)
                box_->find();
            else
                box_->filtr();
            return;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        // Returning without ignore() leaves the event accepted, so these keys do not travel on to
        // the parent widget.
        case Qt::Key_PageDown: return;
        default: break;
    }
    if (e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F35) return;
    if (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Undo)) return;
    const QString t = e->text();
    // Only a single printable character is tested. Backspace and other control keys carry
    // unprintable text and have to reach QLineEdit.
    if (t.size() == 1 && t[0].isPrint() && !typable(t[0])) return;
    QLineEdit::keyPressEvent(e);
}

void find_box_text::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // Opening a popup such as the context menu also takes the focus, and must not close the box
    // under it.
    if (e->reason() != Qt::PopupFocusReason) box_->exit();
}

viewfiltrfind::viewfiltrfind(QWidget* host) : QWidget(host) {
    setObjectName(QStringLiteral("Ctl_FF"));
    Text1 = new find_box_text(this);
    Text1->move(0, 0);
    resize(Text1->width(), Text1->sizeHint().height());
    Text1->resize(width(), height());
}

// ParentColumn is a QPointer and turns null when the column is destroyed, so callers have to
// expect a null grid at any later step.
smart_grid* viewfiltrfind::grid() const { return ParentColumn ? ParentColumn->grid() : nullptr; }

void viewfiltrfind::enabled_assign(bool on) {
    setEnabled(on);
    Text1->setEnabled(on);
}

void viewfiltrfind::viewfiltrfind_open(SColumn* column, int mode, const QString& value, int) {
    smart_grid* g = column ? column->grid() : nullptr;
    if (!g || column->ControlSource().isEmpty() || !g->cursor()) return;
    // The other columns' conditions, in column order.
    QStringList others;
    // Columns are told apart by their order number, not by pointer. The edited column is left out
    // because filtr() puts its new condition in front of FilterFull.
    for (const SColumn* c : g->columns())
        if (c->ColumnOrder() != column->ColumnOrder()) others << c->Filtr_Value;
    FilterFull = and_join(others);
    // Zero or a negative mode falls back to the search.
    Mode = mode > 0 ? mode : find_mode;
    ParentColumn = column;
    GRID_PARENT = g->full_path();
    try {
        g->cursor()->session()->select(g->cursor()->alias());
    } catch (const core::Error&) {}
    TypeColumn = QString(QChar::fromLatin1(column->value_type()));
    QPalette pal = Text1->palette();
    pal.setColor(QPalette::Base, vfbackcolor);
    pal.setColor(QPalette::Text, vfforecolor);
    Text1->setPalette(pal);
    Text1->resize(column->Width() + 1, Text1->height());
    resize(Text1->width(), Text1->height());
    // The old setting is kept for exit() to put back.
    if (grid_host_form* h = g->host()) {
        KeyPreviewOld = h->KeyPreview();
        h->set_KeyPreview(true);
    }
    // exit() leaves the box disabled and hidden, and a widget in that state cannot take the focus,
    // so enabling and showing come before setFocus().
    enabled_assign(true);
    show();
    raise();
    Text1->setText(typable_text(value));
    Text1->setCursorPosition(Text1->text().size());
    Text1->setFocus(Qt::OtherFocusReason);
}

void viewfiltrfind::find() {
    smart_grid* g = grid();
    tables::Cursor* c = g ? g->cursor() : nullptr;
    if (!c) return;
    try {
        c->session()->select(c->alias());
    } catch (const core::Error&) {}
    // Noted before the search moves the cursor; 0 stands for a cursor at its end.
    const qint64 noted = c->eof() ? 0 : c->recno();
    const QString cond = find_condition(ParentColumn->ControlSource(),
                                        TypeColumn.isEmpty() ? 'U' : TypeColumn[0].toLatin1(), Text1->text());
    // Without a condition the row stays, but the callback, the Recno update and the refocusing
    // below still run.
    if (!cond.isEmpty()) {
        // From the first row in the table's order and filter; never wraps.
        bool found = false;
        try {
            found = c->locate(cond);
        } catch (const core::Error&) {
            found = false;
        }
        // A search that finds nothing or fails with an error returns to the noted record.
        g->go_record(found ? c->recno() : noted);
    }
    if (g->After_Set_Filter) g->After_Set_Filter();
    g->Recno = double(g->current_recno());
    g->viewport()->update();
    Text1->setFocus(Qt::OtherFocusReason);
}

bool viewfiltrfind::filtr() {
    smart_grid* g = grid();
    SColumn* col = ParentColumn;
    if (!g || !col) return false;
    const QString s = Text1->text();
    // Kept because the new text goes into the column before it is checked; a refusal puts this one
    // back.
    const QString previous = col->Filtr_Column();
    col->Filtr_Column_Assign(s);
    tables::Cursor* c = g->cursor();
    if (!c) return false;
    try {
        c->session()->select(c->alias());
    } catch (const core::Error&) {}
    const qint64 noted = c->eof() ? 0 : c->recno();
    const char type = TypeColumn.isEmpty() ? 'U' : TypeColumn[0].toLatin1();
    const find_filter ff = find_filter_condition(col->ControlSource(), type, s);
    const QString cond = ff.condition;
    // With FilterFull "X" and a new condition "C" the result is "C AND X". An empty new condition
    // leaves just the other columns' filter, which is how a column's filter is removed.
    const QString full = cond.isEmpty() ? FilterFull : and_join({cond, FilterFull});
    // A condition that does not give a logical value on the current row is refused.
    bool refused = ff.refused;
    // Removing a condition skips the trial. A new one is parsed and evaluated together with the
    // others, so an error in either step refuses it; a null result is accepted, since a null field
    // on this row says nothing against the condition.
    if (!refused && !cond.isEmpty()) {
        try {
            const tables::Expr e = tables::Expr::parse(full);
            const core::Value v = e.eval(c->session(), c);
            refused = !(v.kind() == core::Value::Kind::Logical || v.is_null());
        } catch (const core::Error&) {
            refused = true;
        }
    }
    if (refused) {
        col->Filtr_Column_Assign(previous);
        return false;
    }
    // Stored only after the trial, so a refusal leaves the filter texts in force untouched.
    // Total_Filtr holds the whole filter, Total_Filtr2 just the newest condition.
    col->Filtr_Value = cond;
    g->Total_Filtr = full;
    g->Total_Filtr2 = cond;
    if (!g->over_record_limit()) {
        g->go_record(noted);
        g->lFilter = false;
        g->Recno = double(g->current_recno());
        g->refreshfilter(this);
        // The test keeps exit() from running on a box that is already hidden.
        if (isVisible()) exit();
        if (g->After_Set_Filter) g->After_Set_Filter();
        return true;
    }
    ui::prompts().wait(QStringLiteral("извините, записей больше 100000 не фильтруем\rиспользуем SQL выборку "));
    // True means the condition was not refused, not that rows were filtered: on this path the
    // texts are stored, but refreshfilter() is not called.
    return true;
}

void viewfiltrfind::exit() {
    // Hiding the focused box or moving the focus to the grid raises a focus-out event, which calls
    // exit() again. The flag stays set until both are done.
    if (closing_) return;
    closing_ = true;
    smart_grid* g = grid();
    if (grid_host_form* h = g ? g->host() : nullptr) h->set_KeyPreview(KeyPreviewOld);
    hide();
    enabled_assign(false);
    Text1->clear();
    if (g) {
        g->showallpictureheader();
        g->setFocus(Qt::OtherFocusReason);
    }
    closing_ = false;
}

void viewfiltrfind::move_quietly(int top) {
    IsNeedFindOrFiltr = false;
    const QString text = Text1->text();
    // setText() moves the caret to the end, so its place is saved and set again afterwards.
    const int pos = Text1->cursorPosition();
    move(x(), top);
    Text1->setText(QString());
    Text1->setText(text);
    Text1->setCursorPosition(pos);
    IsNeedFindOrFiltr = true;
}

}  // namespace grid
