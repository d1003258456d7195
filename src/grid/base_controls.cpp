/*
 * Implements the grid's small controls, which mostly pass their events on to the window or column
 * they sit in. The combo box climbs its parents to the enclosing form and switches that form's Esc
 * and key preview as focus comes and goes. The label and edit box forward mouse events to their
 * column and its grid, and the check box looks for a grid host to save through. Where no such
 * form, column or host is found, the forwarding is skipped.
 */
#include "grid/base_controls.h"

#include "core/conv.h"
#include "grid/grid_host_form.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"
#include "shell/baseform.h"
#include "ui/form.h"
#include "ui/key_codes.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QShortcut>

namespace grid {

namespace {
// Compared with the code that ui::key_code returns, not with Qt::Key values.
constexpr int key_enter = 13, key_esc = 27;

// The search starts at the parent, so w itself is never the answer; null when no ancestor is a
// form.
ui::Form* window_of(const QWidget* w) {
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* f = qobject_cast<ui::Form*>(p)) return f;
    return nullptr;
}
}  // namespace

void set_enabled_look(QWidget* w, bool enabled) {
    QPalette pal = w->palette();
    // The disabled background takes the active button colour, so the palette holds both looks and
    // the enabled state picks one.
    pal.setColor(QPalette::Disabled, QPalette::Base, pal.color(QPalette::Active, QPalette::Button));
    pal.setColor(QPalette::Active, QPalette::Base, pal.color(QPalette::Active, QPalette::Base));
    w->setPalette(pal);
    w->setEnabled(enabled);
}

txtbase::txtbase(QWidget* parent) : QLineEdit(parent) {}
void txtbase::set_Enabled(bool on) { set_enabled_look(this, on); }
void txtbase::set_value(const core::Value& v) { setText(core::transform(v).trimmed()); }

basecombobox::basecombobox(QWidget* parent) : QComboBox(parent) { setEditable(false); }
void basecombobox::set_Enabled(bool on) { set_enabled_look(this, on); }

void basecombobox::showEvent(QShowEvent* e) {
    if (!initialised_) {
        initialised_ = true;
        // Looked up once, at the first show or focus, whichever comes first, and kept even if the
        // box later moves to another window.
        ON_OFF_ESC = shell::is_base_form(window_of(this));
    }
    QComboBox::showEvent(e);
}

void basecombobox::focusInEvent(QFocusEvent* e) {
    if (!initialised_) {
        initialised_ = true;
        ON_OFF_ESC = shell::is_base_form(window_of(this));
    }
    IsChangedItem = false;
    // Counted from 1: the third item gives 3, and no selection (index -1) gives 0.
    old_value = currentIndex() + 1;
    ui::Form* f = window_of(this);
    if (f && ON_OFF_ESC) f->setProperty("ESC_Enabled", false);
    if (f) {
        // Saved before it is switched off; focusOutEvent puts this value back, so a form that had
        // preview off keeps it off.
        oldkeypreview = f->key_preview();
        f->set_key_preview(false);
    }
    QComboBox::focusInEvent(e);
}

void basecombobox::Valid() {
    if (ui::Form* f = window_of(this); f && ON_OFF_ESC) f->setProperty("ESC_Enabled", true);
    // old_value stays as it was, so a second call, as when Enter is followed by loss of focus,
    // compares with the same starting item.
    IsChangedItem = currentIndex() + 1 != old_value;
}

void basecombobox::focusOutEvent(QFocusEvent* e) {
    Valid();
    if (ui::Form* f = window_of(this)) f->set_key_preview(oldkeypreview);
    QComboBox::focusOutEvent(e);
}

void basecombobox::keyPressEvent(QKeyEvent* e) {
    const int code = ui::key_code(*e).code;
    // Runs before QComboBox handles the key and with the focus still here: the form's ESC_Enabled
    // is on again from this point, while key preview stays off until the focus leaves.
    if (code == key_enter || code == key_esc) Valid();
    QComboBox::keyPressEvent(e);
}

aedtbox::aedtbox(QWidget* parent, SColumn* c) : shell::aedtbox(parent), column(c) {}

void aedtbox::contextMenuEvent(QContextMenuEvent* e) {
    // Only a box in a grid column has the grid's cell menu.
    if (column && column->grid())
        column->grid()->displayshotcutmenu(column->CurrentControl(), e->pos().x(), e->pos().y());
    // Accepted even without a column, so the event does not travel on to the parent widget.
    e->accept();
}

buttonok::buttonok(QWidget* parent) : QPushButton(QStringLiteral("OK"), parent) {
    setDefault(true);
    setStatusTip(QStringLiteral("Завершить ввод и закрыть форму"));
    setToolTip(QStringLiteral("Завершить ввод"));
}

buttoncancel::buttoncancel(QWidget* parent) : QPushButton(QStringLiteral("Отмена"), parent) {
    setStatusTip(QStringLiteral("Отменить ввод и закрыть форму"));
    setToolTip(QStringLiteral("Отмена"));
    // Owned by the parent with window context, so Esc works whichever control of the active window
    // has the focus. It goes through click(), which does nothing while the button is disabled.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), parent ? parent : this);
    esc->setContext(Qt::WindowShortcut);
    connect(esc, &QShortcut::activated, this, &QPushButton::click);
}

check::check(QWidget* parent) : QCheckBox(parent) {
    // Tied to clicked, not toggled: setting the box from code does not emit it and so stores
    // nothing. The nearest host up the parent chain gets the call.
    connect(this, &QCheckBox::clicked, this, [this] {
        // The window that holds the grid stores the value in the table.
        for (QWidget* p = parentWidget(); p; p = p->parentWidget())
            if (auto* h = dynamic_cast<grid_host_form*>(p)) {
                h->save2();
                return;
            }
    });
}

label2::label2(SColumn* c, QWidget* parent) : QLabel(parent), column(c) {
    // Without this flag there would be no mouse selection for mouseReleaseEvent to report.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void label2::mousePressEvent(QMouseEvent* e) {
    if (column) column->MouseDown(int(e->position().x()), int(e->position().y()));
    QLabel::mousePressEvent(e);
}

void label2::mouseReleaseEvent(QMouseEvent* e) {
    // QLabel goes first so that the selection is final when it is read. With nothing selected
    // selectionStart() is -1, passed on as 0.
    QLabel::mouseReleaseEvent(e);
    if (column) column->LostFocusToTxt(selectedText(), std::max(0, selectionStart()));
}

void label2::mouseDoubleClickEvent(QMouseEvent* e) {
    QLabel::mouseDoubleClickEvent(e);
    if (column && column->grid()) column->grid()->txtedit(column->CurrentControl());
}

void label2::contextMenuEvent(QContextMenuEvent* e) {
    // Unlike in aedtbox, the menu's place comes from the column's stored mouse position, not from
    // the event.
    if (column && column->grid())
        column->grid()->displayshotcutmenu(column->CurrentControl(), column->lnMouseX, column->lnMouseY);
    e->accept();
}

text_for_smart_grid_red::text_for_smart_grid_red(SColumn* c, const QString& name) : text_for_smart_grid(c, name) {
    // Set in the body because an inherited member cannot be named in the initialiser list.
    read_only_always_ = true;
}

}  // namespace grid
