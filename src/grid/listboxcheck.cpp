/*
 * Fills a list widget from a table cursor and keeps a separate vector of states, in which index i
 * belongs to list row i. fill() makes the rows and their states; clicks, keys, the context menu
 * and setitem() then change flags in the vector, and show_state() carries a row's flags over to
 * its picture and icon. An empty list still has one zeroed state, so the loops are bounded by
 * count() and not by the vector's size. Arrow keys passed on to the list are remembered in
 * last_key_ and hold back toggle_current() until a mouse press clears it.
 */
#include "grid/listboxcheck.h"

#include "core/error.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/key_codes.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>

namespace grid {

namespace {

const QString pic_checked = QStringLiteral("graphics\\checkbx.bmp");
const QString pic_unchecked = QStringLiteral("graphics\\box.bmp");
// Differs from the unchecked name only in the case of one letter, so results of picture() must be
// compared case-sensitively.
const QString pic_locked = QStringLiteral("graphics\\Box.bmp");
constexpr int key_up = 5, key_down = 24, key_ins = 22, key_space = 32, key_enter = 13;

// A locked row gets a grey frame and no tick even when its state is checked, as its picture name
// hides the state too.
QIcon box_icon(bool checked, bool locked) {
    QPixmap pm(12, 12);
    // A new pixmap has undefined content until it is filled.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(locked ? QColor(150, 150, 150) : QColor(40, 40, 40));
    p.drawRect(1, 1, 9, 9);
    if (checked && !locked) {
        p.drawLine(3, 6, 5, 8);
        p.drawLine(5, 8, 9, 3);
    }
    return QIcon(pm);
}

}  // namespace

listboxcheck::listboxcheck(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);  // item tips
    items_.push_back(Item{});  // the empty state: one row of zeros
}

QString listboxcheck::picture(int row) const {
    // Both sizes are tested because the zeroed state of an empty list has no list row behind it.
    if (row < 0 || row >= int(items_.size()) || row >= count()) return {};
    return item(row)->data(Qt::UserRole + 1).toString();
}

void listboxcheck::show_state(int row) {
    if (row < 0 || row >= count() || row >= int(items_.size())) return;
    const Item& it = items_[size_t(row)];
    // Locked is tested first, so it wins over checked.
    const QString pic = it.locked ? pic_locked : (it.checked ? pic_checked : pic_unchecked);
    item(row)->setData(Qt::UserRole + 1, pic);
    item(row)->setIcon(box_icon(it.checked, it.locked));
}

void listboxcheck::fill() {
    clear();
    // Reset before the early returns: without a source, a cursor or a record the list ends with no
    // rows, a count of 0 and one zeroed state.
    items_.assign(1, Item{});
    filled_ = 0;
    if (SrcAlias.isEmpty() || SrcField.isEmpty()) return;
    tables::Cursor* c = nullptr;
    try {
        // An error here leaves c null, which is then treated like an empty source.
        c = tables::session(data_session).cursor(SrcAlias);
    } catch (const core::Error&) {}
    if (!c || c->eof()) return;
    tables::Session& s = *c->session();
    // The loop below moves the cursor, so its record number is kept and gone back to at the end.
    const qint64 keep = c->recno();
    items_.clear();
    try {
        // Rows from the first record in the current order, then their keys and locks.
        for (c->go_top(); !c->eof(); c->skip()) {
            // Passing this as the parent both appends the item to the list and gives the list
            // ownership of it.
            auto* it = new QListWidgetItem(core::transform(tables::evaluate(SrcField, &s, c)).trimmed(), this);
            it->setToolTip(it->text());
            Item state;
            if (!KeyF.isEmpty()) state.key = tables::evaluate(KeyF, &s, c);
            if (!FieldReadOnly.isEmpty()) {
                const core::Value ro = tables::evaluate(FieldReadOnly, &s, c);
                // A numeric result locks on anything but 0 (2 locks, 0 does not); other results
                // are read as logical.
                state.locked = ro.is_numeric() ? ro.as_double() != 0 : ro.as_bool();
            }
            items_.push_back(state);
        }
    } catch (const core::Error&) {}
    filled_ = count();
    if (items_.empty()) items_.push_back(Item{});
    for (int i = 0; i < count(); ++i) show_state(i);
    c->go(keep);
}

// Locked rows keep whatever state they have.
void listboxcheck::selall() {
    for (int i = 0; i < count(); ++i)
        if (!items_[size_t(i)].locked) {
            items_[size_t(i)].checked = true;
            show_state(i);
        }
}

// A locked row that setitem() or reversall() has checked stays checked here.
void listboxcheck::resall() {
    for (int i = 0; i < count(); ++i)
        if (!items_[size_t(i)].locked) {
            items_[size_t(i)].checked = false;
            show_state(i);
        }
}

void listboxcheck::reversall() {
    // Unchecked rows become checked, locked ones included; checked locked rows stay.
    for (int i = 0; i < count(); ++i) {
        // Two calls turn a free row on and off again, while a locked unchecked row goes on at the
        // first call and stays on.
        Item& it = items_[size_t(i)];
        if (!it.checked)
            it.checked = true;
        else if (!it.locked)
            it.checked = false;
        show_state(i);
    }
}

void listboxcheck::setitem(const core::Value& key) {
    if (!key.is_numeric()) return;
    for (int i = 0; i < count(); ++i) {
        Item& it = items_[size_t(i)];
        // Keys are compared as doubles. The lock is not consulted, and among rows with equal keys
        // only the first is checked.
        if (it.key.is_numeric() && it.key.as_double() == key.as_double()) {
            it.checked = true;
            show_state(i);
            return;
        }
    }
}

void listboxcheck::toggle_current() {
    const int row = currentRow();
    if (row < 0 || row >= count()) return;
    Item& it = items_[size_t(row)];
    // After an arrow key the current row has changed without a click, so nothing is toggled until
    // last_key_ changes.
    if (it.locked || last_key_ == key_up || last_key_ == key_down) return;
    it.checked = !it.checked;
    show_state(row);
}

void listboxcheck::move_request(int p, int m) {
    const int to = p + m;
    if (p < 0 || p >= count() || to < 0 || to >= count()) return;
    // The whole state moves, key included, but not the list text. With p = 3 and m = -1 rows 3 and
    // 2 swap; in a longer move the rows between keep theirs.
    std::swap(items_[size_t(p)], items_[size_t(to)]);
    show_state(p);
    show_state(to);
}

void listboxcheck::mousePressEvent(QMouseEvent* e) {
    // The base class goes first because it makes the clicked row current, and toggle_current()
    // works on the current row.
    QListWidget::mousePressEvent(e);
    // Without this an earlier arrow key would block the click.
    last_key_ = 0;
    if (!click_or_dblclick && e->button() == Qt::LeftButton) toggle_current();
}

void listboxcheck::mouseDoubleClickEvent(QMouseEvent* e) {
    QListWidget::mouseDoubleClickEvent(e);
    if (click_or_dblclick && e->button() == Qt::LeftButton) toggle_current();
}

void listboxcheck::keyPressEvent(QKeyEvent* e) {
    const ui::KeyCode k = ui::key_code(*e);
    const int row = currentRow();
    // With no current row these keys fall through to the list's own handling.
    if ((k.code == key_ins || k.code == key_space) && k.modifier == 0 && row >= 0) {
        Item& it = items_[size_t(row)];
        if (!it.locked) {
            it.checked = !it.checked;
            show_state(row);
        }
        // Insert steps on even from a locked row and stops at the last one; Space stays where it
        // is.
        if (k.code == key_ins && row + 1 < count()) setCurrentRow(row + 1);
        e->accept();
        return;
    }
    if (k.code == '+') {
        selall();
        e->accept();
        return;
    }
    if (k.code == '-') {
        resall();
        e->accept();
        return;
    }
    if (k.code == '*') {
        reversall();
        e->accept();
        return;
    }
    if (k.code == key_enter) {
        focusNextPrevChild(true);
        e->accept();
        return;
    }
    // Only keys handed to the list are recorded; those handled above leave last_key_ as it was.
    last_key_ = k.code;
    QListWidget::keyPressEvent(e);
}

void listboxcheck::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    QAction* all = menu.addAction(QStringLiteral("Выделить все"));
    all->setStatusTip(QStringLiteral("Выбрать все элементы списка"));
    QAction* none = menu.addAction(QStringLiteral("Снять выделение"));
    none->setStatusTip(QStringLiteral("Снять выделение со всех элементов списка"));
    QAction* rev = menu.addAction(QStringLiteral("Обратить выделение"));
    rev->setStatusTip(QStringLiteral("Обратить выделение всех элементов списка"));
    // Returns null when the menu is dismissed, which matches none of the actions below.
    QAction* chosen = menu.exec(e->globalPos());
    if (chosen == all)
        selall();
    else if (chosen == none)
        resall();
    else if (chosen == rev)
        reversall();
}

}  // namespace grid
