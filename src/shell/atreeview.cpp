/*
 * Adds an image list, a right-button menu and special keys to QTreeWidget. Qt's mouse and key
 * events run through the overrides at the end, which call MouseDown, KeyPress and the hooks
 * ShowMenu and NodeClick. Init has to be called before image_list() returns anything but null.
 */
#include "shell/atreeview.h"

#include "shell/base_controls.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/form.h"
#include "ui/key_codes.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace shell {

aimagelist::aimagelist(QObject* parent) : QObject(parent) {}

atreeview::atreeview(QWidget* parent) : QTreeWidget(parent) {
    setProperty("BaseClass", QStringLiteral("Olecontrol"));
    setHeaderHidden(true);
}

void atreeview::Init() {
    ui::Form* f = host_form(this);
    QObject* found = nullptr;
    if (f) {
        const QString name = imagelistcontrol.isEmpty() ? QStringLiteral("ImageList") : imagelistcontrol;
        found = f->findChild<aimagelist*>(name);
        if (!found) {
            auto* added = new aimagelist(f);
            added->setObjectName(QStringLiteral("_ImageList"));
            // The new list's name is stored, so a second Init finds this list instead of adding
            // another.
            imagelistcontrol = added->objectName();
            found = added;
        }
    }
    // Without a host form, found is null and so is images_.
    images_ = qobject_cast<aimagelist*>(found);
}

void atreeview::SelectNode(QTreeWidgetItem* loNode) {
    if (!loNode) return;
    setCurrentItem(loNode);
    loNode->setSelected(true);
    scrollToItem(loNode);
}

bool atreeview::MouseDown(Qt::MouseButton button, const QPoint& pos) {
    setFocus();
    if (button != Qt::RightButton) return false;
    // An empty tree still opens its menu, though there is no node to select.
    if (topLevelItemCount() == 0) {
        ShowMenu();
        return true;
    }
    QTreeWidgetItem* node = itemAt(pos);
    if (!node) return false;
    setCurrentItem(node);
    // Runs before the menu opens, so a derived tree can react to the node first.
    if (isneednodeclickrightmousedown) NodeClick(node);
    ShowMenu();
    return true;
}

bool atreeview::KeyPress(int nKeyCode) {
    // -1 is the code of F2. The result tells whether the cursor has records and the key field plus
    // at least one of the other two fields are named; both callers here ignore it.
    if (nKeyCode != -1 || !hasFocus()) return false;
    ui::Form* f = host_form(this);
    tables::Session& s = f ? tables::session(f->data_session()) : tables::current_session();
    tables::Cursor* c = treeviewcursor.isEmpty() ? nullptr : s.cursor(treeviewcursor);
    // The search over the cursor is not offered: F2 is only taken.
    return c && c->reccount() > 0 && !treeviewkeyfield.isEmpty() &&
           (!treeviewdfield.isEmpty() || !treeviewsfield.isEmpty());
}

bool atreeview::KeyDown(int nKeyCode, int nShiftAltCtrl) {
    if (nKeyCode == -1 && nShiftAltCtrl == 0) {
        KeyPress(-1);
        return true;
    }
    if (nKeyCode == 93 && nShiftAltCtrl == 0) {
        ShowMenu();
        return true;
    }
    return true;  // the tree handles its keys; the form's key handling never sees them
}

void atreeview::mousePressEvent(QMouseEvent* e) {
    // The base class goes first, so its own selection is finished before MouseDown sets the
    // current node and opens the menu.
    QTreeWidget::mousePressEvent(e);
    MouseDown(e->button(), e->position().toPoint());
}

void atreeview::keyPressEvent(QKeyEvent* e) {
    // Tested on Qt's own key, before the translation to framework codes, and only without
    // modifiers.
    if (e->key() == Qt::Key_Menu && e->modifiers() == Qt::NoModifier) {
        ShowMenu();
        e->accept();
        return;
    }
    const ui::KeyCode k = ui::key_code(*e);
    if (k.code == -1 && k.modifier == 0) {
        KeyPress(-1);
        e->accept();
        return;
    }
    // The base class may leave the event ignored, and Qt would then offer it to the parent; the
    // accept must therefore come after this call.
    QTreeWidget::keyPressEvent(e);
    e->accept();  // never passed on to the form
}

}  // namespace shell
