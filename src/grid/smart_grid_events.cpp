// The grid's Qt events: keys, the mouse and its hand-over to the cell's text
// box, the context menu, the current cell's moves, check boxes, focus and
// the header's moved and resized sections.

#include "grid/smart_grid.h"

#include "core/error.h"
#include "grid/cell_delegate.h"
#include "grid/grid_header.h"
#include "grid/grid_model.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/key_codes.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace grid {

namespace {

constexpr int key_esc = 27;
constexpr int key_space = 32;

}  // namespace

void smart_grid::keyPressEvent(QKeyEvent* e) {
    const ui::KeyCode k = ui::key_code(*e);
    const int code = k.code, modifier = k.modifier;
    if (code == key_esc && !model_->complete()) {
        // Esc stops the count; the rows found so far stay.
        model_->cancel_count();
        e->accept();
        return;
    }
    // Shift with an arrow, Home or End starts a selection in the cell's text.
    if (cell_text* ed = cell_editor(); ed && (e->modifiers() & Qt::ShiftModifier) && ed->takes(e)) {
        if (!ed->hasFocus()) {
            const bool back = e->key() == Qt::Key_Left || e->key() == Qt::Key_Home;
            ed->setFocus(Qt::OtherFocusReason);
            ed->setCursorPosition(back ? int(ed->text().size()) : 0);
        }
        ed->type_key(e);
        return;
    }
    if (code == key_space && modifier == 0 && toggle_check(currentIndex())) {
        e->accept();
        return;
    }
    // Before the first rows arrive the keys go to the column last shown.
    SColumn* col = Columns(ActiveColumn() ? ActiveColumn() : last_column_ + 1);
    if (col && code != 0) {
        if (cell_box* box = col->CurrentControl(); box && box->KeyPress(code, modifier)) {
            e->accept();
            return;
        }
    }
    QTableView::keyPressEvent(e);
}

// A press that makes a cell current goes on into its new text box, so that
// the same drag selects in the text; the box then gets the moves and the release.
bool smart_grid::forward_mouse(QMouseEvent* e) {
    cell_text* ed = cell_editor();
    if (!ed || !ed->isVisible()) return false;
    const QPoint at = ed->mapFrom(viewport(), e->position().toPoint());
    if (e->type() == QEvent::MouseButtonPress) {
        if (e->button() != Qt::LeftButton || !ed->rect().contains(at)) return false;
        forwarding_ = ed;
        ed->setFocus(Qt::MouseFocusReason);
    } else if (forwarding_ != ed) {
        return false;
    }
    QMouseEvent copy(e->type(), QPointF(at), e->globalPosition(), e->button(), e->buttons(), e->modifiers());
    QCoreApplication::sendEvent(ed, &copy);
    if (e->type() == QEvent::MouseButtonRelease) forwarding_ = nullptr;
    return true;
}

void smart_grid::mouseMoveEvent(QMouseEvent* e) {
    if (forwarding_ && forward_mouse(e)) return;
    QTableView::mouseMoveEvent(e);
}

void smart_grid::mousePressEvent(QMouseEvent* e) {
    forwarding_ = nullptr;
    QTableView::mousePressEvent(e);
    if (forward_mouse(e)) return;  // the box tells its column of the press
    const QModelIndex i = indexAt(e->position().toPoint());
    if (SColumn* col = i.isValid() ? Columns(i.column() + 1) : nullptr) {
        const QPoint p = e->position().toPoint();
        if (cell_box* box = col->CurrentControl()) {
            box->MouseDown(p.x(), p.y());
            if (e->button() == Qt::LeftButton) box->Click();
        }
    }
}

void smart_grid::mouseReleaseEvent(QMouseEvent* e) {
    const bool forwarded = forwarding_ && forward_mouse(e);
    QTableView::mouseReleaseEvent(e);
    if (forwarded) return;
    const QModelIndex i = indexAt(e->position().toPoint());
    if (SColumn* col = i.isValid() ? Columns(i.column() + 1) : nullptr)
        if (cell_box* box = col->CurrentControl()) box->MouseUp(QString(), 0);
}

void smart_grid::mouseDoubleClickEvent(QMouseEvent* e) {
    QTableView::mouseDoubleClickEvent(e);
    const QModelIndex i = indexAt(e->position().toPoint());
    if (SColumn* col = i.isValid() ? Columns(i.column() + 1) : nullptr)
        if (cell_box* box = col->CurrentControl()) box->DblClick();
}

void smart_grid::contextMenuEvent(QContextMenuEvent* e) {
    const QModelIndex i = indexAt(e->pos());
    SColumn* col = i.isValid() ? Columns(i.column() + 1) : nullptr;
    if (col && col->CurrentControl()) {
        col->lnMouseX = e->pos().x();
        col->lnMouseY = e->pos().y();
        col->CurrentControl()->RightClick();
    } else {
        RightClick();
    }
    e->accept();
}

void smart_grid::resizeEvent(QResizeEvent* e) { QTableView::resizeEvent(e); }

bool smart_grid::viewportEvent(QEvent* e) {
    const bool done = QTableView::viewportEvent(e);
    if (e->type() == QEvent::Resize && isVisible()) prepare_screen();
    // The rows are on screen: the model's work after the first screen may go on.
    if (e->type() == QEvent::Paint) model_->screen_painted();
    return done;
}

void smart_grid::showEvent(QShowEvent* e) {
    QTableView::showEvent(e);
    // The window is laid out by now and its first paint is a server's round
    // trip and a new window image away: time enough for the workers to shape
    // most of the screen's texts.
    prepare_screen();
}

void smart_grid::prepare_screen() {
    auto* cells_delegate = qobject_cast<cell_delegate*>(itemDelegate());
    if (model_ && model_->painted()) return;  // the paint lays out what it shows
    if (!cells_delegate || !model_ || model_->rowCount() == 0) return;
    QHeaderView* rows = verticalHeader();
    QHeaderView* cols = horizontalHeader();
    const QRect area = viewport()->rect();
    if (area.isEmpty() || rows->count() == 0 || cols->count() == 0) return;
    const int top = rows->visualIndexAt(area.top());
    int bottom = rows->visualIndexAt(area.bottom());
    if (bottom < 0) bottom = rows->count() - 1;
    const int left = cols->visualIndexAt(isRightToLeft() ? area.right() : area.left());
    int right = cols->visualIndexAt(isRightToLeft() ? area.left() : area.right());
    if (right < 0) right = cols->count() - 1;
    if (top < 0 || left < 0) return;
    QList<std::pair<QModelIndex, QSize>> cells;
    for (int v = top; v <= bottom; ++v) {
        const int row = rows->logicalIndex(v);
        if (rows->isSectionHidden(row)) continue;
        for (int h = left; h <= right; ++h) {
            const int column = cols->logicalIndex(h);
            if (cols->isSectionHidden(column)) continue;
            const QModelIndex index = model()->index(row, column);
            const QSize size = visualRect(index).size();
            QSize& was = prepared_cells_[{row, column}];
            if (was == size) continue;
            was = size;
            cells.push_back({index, size});
        }
    }
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    cells_delegate->prepare(base, cells);
}

void smart_grid::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    if (dx != 0) Scrolled(dx < 0 ? 5 : 4);
}

void smart_grid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    move_cell_text(current, previous);
    if (!current.isValid()) return;
    const bool row_changed = !previous.isValid() || current.row() != previous.row();
    const bool col_changed = !previous.isValid() || current.column() != previous.column();
    if (row_changed && !following_) {
        locate_after_count_ = 0;  // the user chose a row
        // The cursor follows the view's row.
        follow_row(cursor(), model_->recno_at(current.row()));
    }
    if (row_changed || col_changed) AfterRowColChange(col_changed ? current.column() + 1 : 0);
    last_column_ = current.column();
}

cell_text* smart_grid::cell_editor() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? qobject_cast<cell_text*>(indexWidget(i)) : nullptr;
}

void smart_grid::take_focus_from_cell_text() {
    if (cell_text* ed = cell_editor(); ed && ed->hasFocus()) setFocus(Qt::OtherFocusReason);
}

void smart_grid::move_cell_text(const QModelIndex& current, const QModelIndex& previous) {
    bool had_focus = false;
    if (previous.isValid() && isPersistentEditorOpen(previous)) {
        if (QWidget* old = indexWidget(previous); old && old->hasFocus()) {
            had_focus = true;
            setFocus(Qt::OtherFocusReason);
        }
        closePersistentEditor(previous);
    }
    if (!current.isValid() || cell_delegate::is_logical(current)) return;
    openPersistentEditor(current);
    cell_text* ed = qobject_cast<cell_text*>(indexWidget(current));
    if (!ed || !had_focus) return;
    // Come from the right, the cursor stands at the text's end; else at its start.
    const bool from_right = previous.isValid() && previous.row() == current.row() &&
                            header_->visualIndex(previous.column()) > header_->visualIndex(current.column());
    ed->setFocus(Qt::OtherFocusReason);
    ed->setCursorPosition(from_right ? int(ed->text().size()) : 0);
}

bool smart_grid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (index.isValid() && qobject_cast<cell_text*>(indexWidget(index))) return false;
    return QTableView::edit(index, trigger, event);
}

void smart_grid::reset() {
    // The focus taken back from the cell's text box makes the view choose a
    // current cell of its own (the first); the column stays the user's.
    const int column = last_column_;
    take_focus_from_cell_text();
    QTableView::reset();
    last_column_ = column;
}

bool smart_grid::toggle_check(const QModelIndex& index) {
    SColumn* col = index.isValid() ? Columns(index.column() + 1) : nullptr;
    auto* box = col ? qobject_cast<QAbstractButton*>(col->check1) : nullptr;
    if (!box || col->ReadOnly || !box->isEnabled()) return false;
    tables::Cursor* c = cursor();
    const qint64 recno = model_->recno_at(index.row());
    if (!c || recno <= 0) return false;
    if (currentIndex() != index) setCurrentIndex(index);
    try {
        if (c->eof() || c->recno() != recno) c->go(recno);  // the box acts on the row's record
    } catch (const core::Error&) {
        return false;
    }
    // The box shows the stored value; its click flips it and the host writes it.
    box->setChecked(col->current_value().as_bool());
    box->click();
    if (c->recno() != recno && recno <= c->reccount()) c->go(recno);
    model_->refresh();
    return true;
}

void smart_grid::focusInEvent(QFocusEvent* e) {
    When();
    QTableView::focusInEvent(e);
}

void smart_grid::on_section_moved(int logical, int, int) {
    if (SColumn* c = Columns(logical + 1)) c->Moved();
    layout_changed();
}

void smart_grid::on_section_resized(int logical, int, int new_size) {
    if (SColumn* c = Columns(logical + 1)) {
        store_width(c, new_size);
        c->Resize();
        layout_changed();
    }
}

}  // namespace grid
