#pragma once
// The framework's base controls: each is the toolkit's control of its kind
// carrying the resizer's anchoring properties lock_pos and lock_size (0 by
// default), so that windows built from them adapt alike. Captions, tooltips
// and status texts are the framework's; status texts are the widgets' status tips.

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>

namespace ui {
class Form;
}

namespace shell {

// A toolkit control carrying the resizer's anchoring properties lock_pos and
// lock_size, 0 (keep position and size) until a window sets them.
template <class W>
class Anchored : public W {
public:
    explicit Anchored(QWidget* parent = nullptr) : W(parent) {
        this->setProperty("lock_pos", 0);
        this->setProperty("lock_size", 0);
    }
};

// The window that holds a control, null when none.
ui::Form* host_form(const QWidget* w);
// Calls the object's invokable method of that name (letters case ignored)
// without arguments when it has one; false when it has none.
bool call_if_there(QObject* o, const QString& method);

class vspn : public Anchored<QSpinBox> {
    Q_OBJECT
public:
    explicit vspn(QWidget* parent = nullptr);
};

class vlst : public Anchored<QListWidget> {
    Q_OBJECT
public:
    explicit vlst(QWidget* parent = nullptr);
};

class vlbl : public Anchored<QLabel> {
    Q_OBJECT
public:
    explicit vlbl(QWidget* parent = nullptr);
};

class labelbase : public vlbl {
    Q_OBJECT
public:
    explicit labelbase(QWidget* parent = nullptr) : vlbl(parent) {}
};

class vimg : public Anchored<QLabel> {
    Q_OBJECT
public:
    explicit vimg(QWidget* parent = nullptr);
};

class vcnt : public Anchored<QFrame> {
    Q_OBJECT
public:
    explicit vcnt(QWidget* parent = nullptr);
};

class vcbo : public Anchored<QComboBox> {
    Q_OBJECT
public:
    explicit vcbo(QWidget* parent = nullptr);
};

class baseshapes : public QFrame {
    Q_OBJECT
public:
    explicit baseshapes(QWidget* parent = nullptr);
};

class cmdformtoolbar : public Anchored<QPushButton> {
    Q_OBJECT
public:
    explicit cmdformtoolbar(QWidget* parent = nullptr);
};

// A command button with the pointing-hand cursor.
class button : public Anchored<QPushButton> {
    Q_OBJECT
public:
    explicit button(QWidget* parent = nullptr);
};

// The form's default button: a click releases the form when its QueryUnload agrees.
class buttonok : public button {
    Q_OBJECT
public:
    explicit buttonok(QWidget* parent = nullptr);
    virtual void Click();
};

// The form's cancel button; the dialog that holds it gives it its click.
class buttoncancel : public button {
    Q_OBJECT
public:
    explicit buttoncancel(QWidget* parent = nullptr);
};

// The design's check box class "export" (a C++ keyword, hence the underscore).
class export_ : public QCheckBox {
    Q_OBJECT
public:
    explicit export_(QWidget* parent = nullptr);
};

class aoptiongroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(int Value READ value WRITE set_value)
public:
    explicit aoptiongroup(QWidget* parent = nullptr);
    int value() const;  // the chosen button from 1; 0 when none
    void set_value(int n);
    QList<QAbstractButton*> buttons() const;
};

class stbar : public QStatusBar {
    Q_OBJECT
public:
    explicit stbar(QWidget* parent = nullptr);
    // The first panel's text.
    void set_panel_text(const QString& text);
    QString panel_text() const;

private:
    QLabel* panel_;
};

// Enter without modifiers moves on as Tab does.
class basecheckbox : public Anchored<QCheckBox> {
    Q_OBJECT
public:
    explicit basecheckbox(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// A picture stretched to fill the image, sized as the application frame at Init.
class logo : public Anchored<QLabel> {
    Q_OBJECT
public:
    explicit logo(QWidget* parent = nullptr);
    void Init();
};

// A drop-down list that, while it has the focus, turns off the form's key
// preview (and on a base form its Esc handling) so Enter and Esc act on the
// list first; validation remembers whether the choice changed.
class basecombobox : public vcbo {
    Q_OBJECT
    Q_PROPERTY(int old_value MEMBER old_value)
    Q_PROPERTY(bool oldkeypreview MEMBER oldkeypreview)
    Q_PROPERTY(bool ON_OFF_ESC MEMBER ON_OFF_ESC)
    Q_PROPERTY(bool IsChangedItem MEMBER IsChangedItem)
    Q_PROPERTY(bool Enabled READ isEnabled WRITE enabled_assign)
public:
    explicit basecombobox(QWidget* parent = nullptr);

    int old_value = 0;
    bool oldkeypreview = true;
    bool ON_OFF_ESC = false;
    bool IsChangedItem = false;

    void Init();  // run when the box is placed on its form
    void Valid();
    void enabled_assign(bool on);
    // The disabled background: system colour 5 (window) enabled, 4 (menu) disabled.
    int disabled_back_colour_index() const { return disabled_colour_; }

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    int disabled_colour_ = 5;
};

}  // namespace shell
