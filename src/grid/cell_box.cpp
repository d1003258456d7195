/*
 * Turns the mouse, focus and key events of a column's cell into calls on the column and the grid.
 * A box is a child of its column, and it reaches the grid and the cell's value through that
 * parent. GotFocus saves the host form's KeyPreview and LostFocus puts it back, so the two have to
 * come in pairs. An edit goes through InteractiveChange, which sets IsUpdate, and then Valid,
 * which passes the value to the column and clears the flag.
 */
#include "grid/cell_box.h"

#include "core/conv.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"

#include <QCoreApplication>
#include <QCursor>
#include <QHeaderView>

namespace grid {

namespace {

// Key codes of the cell key table.
constexpr int key_alt_down = 160;
constexpr int key_alt_up = 152;
constexpr int key_value_filter = 28;  // F1 and Ctrl+backslash
constexpr int key_f10 = -9;
constexpr int key_equals = 61;
constexpr int desc_key_width = 50;

// Printable keys that open the find and filter box: Latin and signs, the
// Cyrillic letters of Windows-1251 and a few signs among them.
bool opens_find_box(int code) {
    // Space (32) and the sort codes 152 and 160 lie outside these ranges. The equals sign (61)
    // lies inside, so KeyPress has to test for it first.
    return (code >= 33 && code <= 126) || (code >= 184 && code <= 255) || code == 168 || code == 170 || code == 171;
}

}  // namespace

cell_box::cell_box(SColumn* column, const QString& name, bool memo) : QObject(column), memo_(memo) {
    setObjectName(name);
}

// The cast holds because the constructor takes an SColumn as parent; a box must not be given a
// parent of another type.
SColumn* cell_box::column() const { return static_cast<SColumn*>(parent()); }
smart_grid* cell_box::grid() const { return column()->grid(); }
bool cell_box::ReadOnly() const { return read_only_always_ || column()->ReadOnly; }
core::Value cell_box::Value() const { return column()->current_value(); }

void cell_box::Click() { grid()->displayactivate(this); }

void cell_box::DblClick() {
    grid()->txtedit(this);
    grid()->displayactivate(this);
}

void cell_box::MouseDown(int x, int y) {
    column()->lnMouseX = x;
    column()->lnMouseY = y;
    if (memo_) grid()->displayactivate(this);
}

void cell_box::MouseUp(const QString& selected, int position) {
    SelText = selected;
    SelStart = position;
    column()->LostFocusToTxt(selected, position);
}

void cell_box::RightClick() {
    grid()->displayactivate(this);
    grid()->displayshotcutmenu(this, column()->lnMouseX, column()->lnMouseY);
}

void cell_box::GotFocus() {
    if (!memo_) grid()->SetFilter3 = Value();
    if (grid_host_form* h = grid()->host()) {
        // Read before KeyPreview is switched off, or LostFocus would put back the wrong setting.
        OldKeyPreview = h->KeyPreview();
        if (!ReadOnly()) h->set_KeyPreview(false);
    }
    IsUpdate = false;
    core::Value v = Value();
    if (v.is_text()) v = core::Value::text(v.as_string().trimmed());
    Old_Value = v;
    column()->GotFocusToTxt();
}

void cell_box::LostFocus() {
    if (grid_host_form* h = grid()->host()) h->set_KeyPreview(OldKeyPreview);
    IsUpdate = false;
}

void cell_box::InteractiveChange() {
    if (grid_host_form* h = grid()->host()) h->set_KeyPreview(false);
    IsUpdate = true;
}

bool cell_box::Valid() {
    // A read-only or unchanged cell passes without UpdateData. The flag is cleared whatever
    // UpdateData answers, so the value is sent again only after another InteractiveChange.
    const bool ok = (!ReadOnly() && IsUpdate) ? column()->UpdateData(Value()) : true;
    IsUpdate = false;
    return ok;
}

bool cell_box::KeyPress(int code, int modifier) {
    SColumn* col = column();
    smart_grid* g = grid();
    const bool bound = !col->ControlSource().isEmpty();
    if ((code == key_alt_down || code == key_alt_up) && col->IsOrdered && bound) {
        // A one-column sort from the keyboard: all other sorting goes first.
        const bool up = code == key_alt_up;
        // Read before clearorder, because the toggle compares with the old direction. Alt+Up on a
        // column at D gives an empty direction and number 0, which ends the sort; on a column at A
        // it gives D and number 1.
        const QString was = col->Order_Direct;
        const QString dir = up ? QStringLiteral("D") : QStringLiteral("A");
        g->clearorder();
        col->Order_Direct = was == dir ? QString() : dir;
        col->Order_Number = col->Order_Direct.isEmpty() ? 0 : 1;
        // A key that is already set stays. The new one is exactly 50 characters: a source of 10
        // gets 40 spaces, one of 60 loses its last 10.
        if (!up && col->Key_Order_Asc.isEmpty())
            col->Key_Order_Asc = col->ControlSource().leftJustified(desc_key_width, QLatin1Char(' '), true);
        if (up && col->Key_Order_Desc.isEmpty())
            col->Key_Order_Desc = QStringLiteral("Revers(%1)").arg(col->ControlSource());
        g->refreshorder();
        return true;
    }
    if (code == key_value_filter && bound && col->IsFiltred) {
        core::Value v = Value();
        if (v.is_text()) v = core::Value::text(v.as_string().trimmed());
        g->setvaluefilter(col, v);
        return true;
    }
    if (code == key_f10) {
        // The pointer goes just below the cell, then the cell's menu opens.
        const QRect r = g->visualRect(g->currentIndex());
        // With top 40 and height 20, bottom() is 59, so the pointer lands on 60, the first pixel
        // row under the cell. With no current cell the pointer stays where it is.
        if (r.isValid()) QCursor::setPos(g->viewport()->mapToGlobal(QPoint(r.left() + 15, r.bottom() + 1)));
        QCoreApplication::processEvents();
        g->displayshotcutmenu(this);
        return true;
    }
    if (code == key_equals && col->IsAggregate.is_numeric() && col->IsAggregate.as_double() != 0 && bound) {
        if (memo_) g->setaggregatecolumn(col);
        return true;
    }
    // Only a read-only column takes typed characters as a search; in an editable one they are left
    // to the platform.
    if (opens_find_box(code) && (modifier == 0 || modifier == 1) && bound && g->AutoFindAndFiltr &&
        (col->IsFiltred || col->IsOrdered) && col->ReadOnly) {
        g->setfindorfiltr(col, code);
        return true;
    }
    return false;  // Esc and every other key: the platform's own handling
}

}  // namespace grid
