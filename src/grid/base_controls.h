#pragma once
// The small control classes of the grid library from which the grid's
// dialogs are built, the check box of logical columns, and the few classes
// that no window uses yet. Controls that are the framework's own under the
// same design name are the framework's.

#include "grid/cell_box.h"
#include "shell/aedtbox.h"
#include "shell/base_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace grid {

class SColumn;

// Sets the background shown while enabled or disabled (system window and menu colours).
void set_enabled_look(QWidget* w, bool enabled);

// The framework's controls of the same design names serve the grid's dialogs as they are.
using shell::basecheckbox;
using shell::baseshapes;
using shell::button;
using shell::cmdformtoolbar;
using shell::labelbase;
using shell::vimg;
using shell::vspn;

// Text box; dates shown in the system's short date format.
class txtbase : public QLineEdit {
    Q_OBJECT
public:
    explicit txtbase(QWidget* parent = nullptr);
    void set_Enabled(bool on);
    void set_value(const core::Value& v);
};

// Drop-down list; while it has the focus the window's Esc handling and key preview are off.
class basecombobox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(int old_value MEMBER old_value)
    Q_PROPERTY(bool IsChangedItem MEMBER IsChangedItem)
public:
    explicit basecombobox(QWidget* parent = nullptr);
    int old_value = 0;
    bool oldkeypreview = true;
    bool IsChangedItem = false;
    bool ON_OFF_ESC = false;
    void set_Enabled(bool on);
    void Valid();

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    bool initialised_ = false;
};

// The framework's edit box; a right click opens the grid's cell menu when
// the box sits in a column of a smart grid.
class aedtbox : public shell::aedtbox {
    Q_OBJECT
public:
    explicit aedtbox(QWidget* parent = nullptr, SColumn* column = nullptr);
    QPointer<SColumn> column;

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;
};

class buttonok : public QPushButton {
    Q_OBJECT
public:
    explicit buttonok(QWidget* parent = nullptr);
};

// Esc presses it.
class buttoncancel : public QPushButton {
    Q_OBJECT
public:
    explicit buttoncancel(QWidget* parent = nullptr);
};

// The check box of a logical column: a click asks the host to store its value.
class check : public QCheckBox {
    Q_OBJECT
public:
    explicit check(QWidget* parent = nullptr);
};

// A label meant as a grid cell control of a column.
class label2 : public QLabel {
    Q_OBJECT
public:
    label2(SColumn* column, QWidget* parent = nullptr);
    QPointer<SColumn> column;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
};

// The cell box of a column, always read-only.
class text_for_smart_grid_red : public text_for_smart_grid {
    Q_OBJECT
public:
    explicit text_for_smart_grid_red(SColumn* column, const QString& name = QStringLiteral("SText1"));
};

}  // namespace grid
