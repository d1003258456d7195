/*
 * Builds the framework's controls on top of Qt widgets and gives the ones that need it their link
 * to the window around them. The constructors mainly set captions, tips and a `BaseClass`
 * property. The behaviour sits in the controls that look up their window with `host_form` at the
 * moment they act, so they have to be placed in a form before that lookup can succeed. The most
 * involved is `basecombobox`: gaining the focus stores the choice and the form's key handling, and
 * `Valid` and losing the focus compare the choice and give the key handling back.
 */
#include "shell/base_controls.h"

#include "shell/baseform.h"
#include "ui/form.h"
#include "ui/frame.h"
#include "ui/key_codes.h"
#include "ui/members.h"

#include <QKeyEvent>
#include <QMetaMethod>
#include <QRadioButton>
#include <QVBoxLayout>

namespace shell {

// The search starts at the parent, so a form passed in is never its own answer. The nearest
// enclosing form wins, and a null widget gives null.
ui::Form* host_form(const QWidget* w) {
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto* f = qobject_cast<ui::Form*>(p)) return f;
    }
    return nullptr;
}

// Goes through the meta-object, whose method count includes inherited methods and signals. The
// first match by name decides, whatever parameters it takes. True therefore means that a method of
// that name was found and called, and its result is dropped.
bool call_if_there(QObject* o, const QString& method) {
    if (!o) return false;
    const QMetaObject* mo = o->metaObject();
    for (int i = 0; i < mo->methodCount(); ++i) {
        if (QLatin1String(mo->method(i).name()).compare(method, Qt::CaseInsensitive) == 0) {
            ui::call_member(o, method, {});
            return true;
        }
    }
    return false;
}

// `BaseClass` is not declared as a property in these classes, so Qt keeps it as a dynamic property
// on the object, readable through `property()`.
vspn::vspn(QWidget* parent) : Anchored(parent) { setProperty("BaseClass", QStringLiteral("Spinner")); }
vlst::vlst(QWidget* parent) : Anchored(parent) { setProperty("BaseClass", QStringLiteral("Listbox")); }
vlbl::vlbl(QWidget* parent) : Anchored(parent) {
    setText(QStringLiteral("Label1"));
    setProperty("BaseClass", QStringLiteral("Label"));
}
vimg::vimg(QWidget* parent) : Anchored(parent) { setProperty("BaseClass", QStringLiteral("Image")); }
vcnt::vcnt(QWidget* parent) : Anchored(parent) { setProperty("BaseClass", QStringLiteral("Container")); }
vcbo::vcbo(QWidget* parent) : Anchored(parent) { setProperty("BaseClass", QStringLiteral("Combobox")); }
// Derives from QFrame directly and not through `Anchored`, so it starts without the `lock_pos` and
// `lock_size` properties.
baseshapes::baseshapes(QWidget* parent) : QFrame(parent) {
    setProperty("BaseClass", QStringLiteral("Shape"));
    setFrameShape(QFrame::Box);
}
cmdformtoolbar::cmdformtoolbar(QWidget* parent) : Anchored(parent) {
    setProperty("BaseClass", QStringLiteral("Commandbutton"));
}

button::button(QWidget* parent) : Anchored(parent) {
    setText(QStringLiteral("Кнопка"));
    setProperty("BaseClass", QStringLiteral("Commandbutton"));
    setCursor(Qt::PointingHandCursor);  // the framework's hand pointer
}

// The `button` constructor has already run and set its own caption, cursor and `BaseClass`; only
// the caption is replaced here.
buttonok::buttonok(QWidget* parent) : button(parent) {
    setText(QStringLiteral("OK"));
    setDefault(true);
    setStatusTip(QStringLiteral("Завершить ввод и закрыть форму"));
    setToolTip(QStringLiteral("Завершить ввод"));
    // The lambda calls the virtual `Click` when the button is pressed, so an override in a derived
    // class runs without a connection of its own.
    connect(this, &QPushButton::clicked, this, [this] { Click(); });
}

// Does nothing when the button stands in no form or in one that is not an `aform`.
void buttonok::Click() {
    if (auto* f = qobject_cast<aform*>(host_form(this))) f->ReleaseForm();
}

buttoncancel::buttoncancel(QWidget* parent) : button(parent) {
    setText(QStringLiteral("Отмена"));
    setProperty("Cancel", true);  // Esc presses it where the form handles keys
    setStatusTip(QStringLiteral("Отменить ввод и закрыть форму"));
    setToolTip(QStringLiteral("Отмена"));
}

export_::export_(QWidget* parent) : QCheckBox(QStringLiteral("Check1"), parent) {
    setProperty("BaseClass", QStringLiteral("Checkbox"));
}

// Both radio buttons get the group as parent, which makes them exclusive among themselves and lets
// `buttons` find them.
aoptiongroup::aoptiongroup(QWidget* parent) : QGroupBox(parent) {
    setProperty("BaseClass", QStringLiteral("Optiongroup"));
    auto* layout = new QVBoxLayout(this);
    for (const char* caption : {"Option1", "Option2"}) {
        auto* b = new QRadioButton(QLatin1String(caption), this);
        b->setObjectName(QLatin1String(caption));
        layout->addWidget(b);
    }
    // Has to follow the loop, because `set_value` picks from the children that exist at that
    // moment.
    set_value(1);
}

// Searches the children anew on each call, nested ones too, so buttons added later count as well.
// The order of this list is what `value` and `set_value` number from 1.
QList<QAbstractButton*> aoptiongroup::buttons() const { return findChildren<QAbstractButton*>(); }

int aoptiongroup::value() const {
    const auto bs = buttons();
    for (int i = 0; i < bs.size(); ++i) {
        if (bs[i]->isChecked()) return i + 1;
    }
    return 0;
}

// A number outside 1 to the button count is ignored and the present choice stays; 0 does not clear
// the group.
void aoptiongroup::set_value(int n) {
    const auto bs = buttons();
    if (n >= 1 && n <= bs.size()) bs[n - 1]->setChecked(true);
}

stbar::stbar(QWidget* parent) : QStatusBar(parent), panel_(new QLabel(this)) {
    panel_->setObjectName(QStringLiteral("Panel1"));
    // The stretch factor 1 lets the panel take the free width of the bar.
    addWidget(panel_, 1);
}

void stbar::set_panel_text(const QString& text) { panel_->setText(text); }
QString stbar::panel_text() const { return panel_->text(); }

basecheckbox::basecheckbox(QWidget* parent) : Anchored(parent) { setProperty("BaseClass", QStringLiteral("Checkbox")); }

void basecheckbox::keyPressEvent(QKeyEvent* e) {
    const ui::KeyCode k = ui::key_code(*e);
    if (k.code == 13 && k.modifier == 0) {
        // The key is accepted and not handed to QCheckBox, so it neither changes the box nor
        // travels on to the parent.
        focusNextChild();
        e->accept();
        return;
    }
    QCheckBox::keyPressEvent(e);
}

logo::logo(QWidget* parent) : Anchored(parent) {
    setProperty("BaseClass", QStringLiteral("Image"));
    setScaledContents(true);
}

// Without an application frame the picture keeps the size it has.
void logo::Init() {
    if (ui::Frame* f = ui::frame()) resize(f->size());
}

basecombobox::basecombobox(QWidget* parent) : vcbo(parent) { setEditable(false); }

// Has to run after the box has its parent, since the form is found through the parent chain. Until
// then `ON_OFF_ESC` is false and Esc handling is left alone.
void basecombobox::Init() { ON_OFF_ESC = is_base_form(host_form(this)); }

// Positions count from 1 here, with 0 for no choice. With index 2 on entry `old_value` is 3;
// leaving at index 4 compares 3 with 5 and sets `IsChangedItem`. The method can run on Enter and
// again on leaving, because it does not alter `old_value`.
void basecombobox::Valid() {
    if (ON_OFF_ESC) {
        if (ui::Form* f = host_form(this)) ui::set_member(f, QStringLiteral("ESC_Enabled"), core::Value::logical(true));
    }
    IsChangedItem = old_value != currentIndex() + 1;
}

// Besides switching the box, rewrites the background of the palette's Disabled group alone: from
// the active Base colour when on, from the active Button colour when off.
void basecombobox::enabled_assign(bool on) {
    setEnabled(on);
    disabled_colour_ = on ? 5 : 4;
    QPalette p = palette();
    p.setColor(QPalette::Disabled, QPalette::Base, p.color(QPalette::Active, on ? QPalette::Base : QPalette::Button));
    setPalette(p);
}

void basecombobox::focusInEvent(QFocusEvent* e) {
    // Closing the drop-down list is not a new entry. Taking it for one would overwrite `old_value`
    // with the fresh choice, and the change would go unnoticed.
    if (e->reason() == Qt::PopupFocusReason) return vcbo::focusInEvent(e);  // back from its own list
    IsChangedItem = false;
    old_value = currentIndex() + 1;
    if (ui::Form* f = host_form(this)) {
        if (ON_OFF_ESC) ui::set_member(f, QStringLiteral("ESC_Enabled"), core::Value::logical(false));
        // The form's setting has to be read before the next line turns it off, as `focusOutEvent`
        // restores it from here.
        oldkeypreview = f->key_preview();
        f->set_key_preview(false);
    }
    vcbo::focusInEvent(e);
}

void basecombobox::focusOutEvent(QFocusEvent* e) {
    // Opening the list does not end the visit, so neither validation nor the return of key preview
    // may happen yet.
    if (e->reason() == Qt::PopupFocusReason) return vcbo::focusOutEvent(e);  // its own list opens
    Valid();
    if (ui::Form* f = host_form(this)) f->set_key_preview(oldkeypreview);
    vcbo::focusOutEvent(e);
}

void basecombobox::keyPressEvent(QKeyEvent* e) {
    const ui::KeyCode k = ui::key_code(*e);
    // Validation comes before QComboBox sees the key, so `IsChangedItem` and the form's Esc
    // setting are already up to date when the key is processed further.
    if ((k.code == 13 || k.code == 27) && k.modifier == 0) Valid();
    vcbo::keyPressEvent(e);
}

}  // namespace shell
