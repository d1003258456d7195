/*
 * Shows the records of a table cursor as rows that can be ticked by mouse, keyboard or menu. Init
 * fills the rows from SrcAlias and SrcField, then gives ItemSel a key and a read-only flag for
 * each; row n, counted from 1, belongs to ItemSel[n - 1]. The marking keys, clicks and menu
 * entries end in toggle, SelAll, ResAll or ReversAll, which change the tick and the row's picture
 * together. SetItem finds a row by its key, so it needs Init first.
 */
#include "shell/listboxcheck.h"

#include "core/error.h"
#include "tables/cursor.h"
#include "tables/expr.h"
#include "tables/session.h"
#include "ui/form.h"
#include "ui/graphics.h"
#include "ui/key_codes.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace shell {

namespace {
const QString kBox = QStringLiteral("bitmaps\\box.bmp");
const QString kTicked = QStringLiteral("bitmaps\\checkbx.bmp");
const QString kTickedReadOnly = QStringLiteral("bitmaps\\BoxZ.bmp");
}  // namespace

listboxcheck::listboxcheck(QWidget* parent) : vlst(parent) { setObjectName(QStringLiteral("listboxcheck")); }

void listboxcheck::set_picture(int index, const QString& picture) {
    // QListWidget::item gives null outside the list, so a wrong index does nothing. The full path
    // is stored for picture() to return, and only the part after the last backslash, box.bmp for
    // kBox, goes to ui::graphic.
    if (QListWidgetItem* it = item(index - 1)) {
        it->setData(Qt::UserRole, picture);
        it->setIcon(ui::graphic(picture.section(u'\\', -1)));
    }
}

QString listboxcheck::picture(int index) const {
    const QListWidgetItem* it = item(index - 1);
    return it ? it->data(Qt::UserRole).toString() : QString();
}

void listboxcheck::Init() {
    ItemSel.assign(1, Item{});
    NumLstItm = 0;
    clear();
    if (SrcAlias.trimmed().isEmpty() || SrcField.trimmed().isEmpty()) return;
    ui::Form* f = host_form(this);
    tables::Session& s = f ? tables::session(f->data_session()) : tables::current_session();
    tables::Cursor* c = s.cursor(SrcAlias.trimmed());
    if (!c || c->eof()) return;
    // The scans below move a cursor that belongs to the session, so the area and record number are
    // saved here and put back after the try, also when an expression fails.
    const int area = s.selected_area();
    const qint64 here = c->recno();
    try {
        const tables::Expr text = tables::Expr::parse(SrcField);
        for (c->go_top(); !c->eof(); c->skip(1)) {
            auto* it = new QListWidgetItem(text.eval(&s, c).as_string().trimmed(), this);
            it->setToolTip(it->text());
            ++NumLstItm;
        }
        if (NumLstItm > 0) {
            ItemSel.assign(NumLstItm, Item{});
            const tables::Expr key = tables::Expr::parse(KeyF);
            tables::Expr ro;
            if (!FieldReadOnly.trimmed().isEmpty()) ro = tables::Expr::parse(FieldReadOnly);
            int i = 0;
            for (c->go_top(); !c->eof() && i < NumLstItm; c->skip(1), ++i) {
                ItemSel[i].key = key.eval(&s, c);
                if (ro.valid()) {
                    const core::Value v = ro.eval(&s, c);
                    // A numeric result means read-only when it is not 0, another type is judged by
                    // as_bool: 2 gives 1, 0 gives 0. With FieldReadOnly blank this step is
                    // skipped.
                    ItemSel[i].read_only = (v.is_numeric() ? v.as_double() != 0 : v.as_bool()) ? 1 : 0;
                }
                set_picture(i + 1, kBox);
            }
        }
    } catch (const core::Error&) {
        // an expression that does not read leaves what was built
    }
    c->go(here);
    s.select(area);
}

void listboxcheck::toggle(int index) {
    if (index < 1 || index > NumLstItm || index > static_cast<int>(ItemSel.size())) return;
    Item& i = ItemSel[index - 1];
    if (i.read_only) return;
    i.ticked = i.ticked ? 0 : 1;
    set_picture(index, i.ticked ? kTicked : kBox);
}

void listboxcheck::SelAll() {
    for (int i = 1; i <= NumLstItm; ++i) {
        if (ItemSel[i - 1].read_only) continue;
        ItemSel[i - 1].ticked = 1;
        set_picture(i, kTicked);
    }
}

void listboxcheck::ResAll() {
    for (int i = 1; i <= NumLstItm; ++i) {
        if (ItemSel[i - 1].read_only) continue;
        ItemSel[i - 1].ticked = 0;
        set_picture(i, kBox);
    }
}

void listboxcheck::ReversAll() {
    for (int i = 1; i <= NumLstItm; ++i) {
        Item& it = ItemSel[i - 1];
        if (!it.ticked) {
            it.ticked = 1;
            set_picture(i, kTicked);
        } else if (!it.read_only) {
            it.ticked = 0;
            set_picture(i, kBox);
        }
    }
}

void listboxcheck::SetItem(const core::Value& lnKey_ID) {
    if (!lnKey_ID.is_numeric()) return;
    for (int i = 1; i <= NumLstItm; ++i) {
        Item& it = ItemSel[i - 1];
        // Keys compare as doubles and the first match ends the search. read_only is no bar here,
        // so code can tick a row the user cannot change, and toggle then leaves it ticked.
        if (it.key.is_numeric() && it.key.as_double() == lnKey_ID.as_double()) {
            it.ticked = 1;
            set_picture(i, it.read_only ? kTickedReadOnly : kTicked);
            return;
        }
    }
}

void listboxcheck::OnMoveItem(int nCurrentIndex, int nMoveBy) {
    const int target = nCurrentIndex + nMoveBy;
    const int n = static_cast<int>(ItemSel.size());
    // Both ends are checked before the swap: moving row 1 by -1 gives target 0 and changes
    // nothing, while row 3 by -1 swaps ItemSel[2] and ItemSel[1].
    if (nCurrentIndex < 1 || nCurrentIndex > n || target < 1 || target > n) return;
    std::swap(ItemSel[nCurrentIndex - 1], ItemSel[target - 1]);
}

bool listboxcheck::KeyPress(int nKeyCode, int nShiftAltCtrl) {
    last_key_ = nKeyCode;
    const int current = currentRow() + 1;
    const bool space = nKeyCode == 32 && nShiftAltCtrl == 0;
    const bool insert = (nKeyCode == 22 && nShiftAltCtrl == 0) || (nKeyCode == 14 && nShiftAltCtrl == ui::KM_CTRL);
    if ((space || insert) && current > 0 && items()) {
        toggle(current);
        // current counts from 1 and setCurrentRow from 0, so passing it unchanged steps down one
        // row: on the fourth row current is 4, which is the fifth row's index. On the last row the
        // selection stays.
        if (insert && current < count()) setCurrentRow(current);
        return true;
    }
    if (nShiftAltCtrl == 0 || nShiftAltCtrl == ui::KM_SHIFT) {
        if (nKeyCode == '+') return SelAll(), true;
        if (nKeyCode == '-') return ResAll(), true;
        if (nKeyCode == '*') return ReversAll(), true;
    }
    if (nKeyCode == 13 && nShiftAltCtrl == 0) {
        focusNextChild();
        return true;
    }
    return false;
}

QMenu* listboxcheck::context_menu(QWidget* parent) {
    auto* m = new QMenu(parent);
    const struct {
        const char* prompt;
        const char* message;
        const char* picture;
        void (listboxcheck::*action)();
    } bars[] = {
        {"Выделить все", "Выбрать все элементы списка", "Clip2.bmp", &listboxcheck::SelAll},
        {"Снять выделение", "Снять выделение со всех элементов списка", "Clip3.bmp", &listboxcheck::ResAll},
        {"Обратить выделение", "Обратить выделение всех элементов списка", "Clip4.bmp", &listboxcheck::ReversAll}};
    for (const auto& b : bars) {
        QAction* a = m->addAction(ui::graphic(QLatin1String(b.picture)), QString::fromUtf8(b.prompt));
        a->setStatusTip(QString::fromUtf8(b.message));
        // Copied for the lambda because b refers to the local array, which is gone when the action
        // fires.
        auto action = b.action;
        connect(a, &QAction::triggered, this, [this, action] { (this->*action)(); });
    }
    return m;
}

void listboxcheck::keyPressEvent(QKeyEvent* e) {
    const ui::KeyCode k = ui::key_code(*e);
    if (KeyPress(k.code, k.modifier)) {
        e->accept();
        return;
    }
    vlst::keyPressEvent(e);
}

void listboxcheck::mouseReleaseEvent(QMouseEvent* e) {
    vlst::mouseReleaseEvent(e);
    last_key_ = 0;
    // itemAt is null over empty space, where a click would otherwise toggle the current row. With
    // click_or_dblclick false the release toggles; with true the double click does.
    if (!click_or_dblclick && e->button() == Qt::LeftButton && itemAt(e->position().toPoint()))
        toggle(currentRow() + 1);
}

void listboxcheck::mouseDoubleClickEvent(QMouseEvent* e) {
    vlst::mouseDoubleClickEvent(e);
    if (click_or_dblclick && itemAt(e->position().toPoint())) toggle(currentRow() + 1);
}

void listboxcheck::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* m = context_menu(this);
    m->exec(e->globalPos());
    // exec returns once the menu has closed; without the delete each right click would leave
    // another menu parented to the list.
    delete m;
}

}  // namespace shell
