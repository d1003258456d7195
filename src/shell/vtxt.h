#pragma once
// vtxt: the framework's base text box. It holds a typed value (character,
// number, date or date-time) shown as text, offers an editing shortcut menu
// (with the calendar for dates and the calculator for numbers), types a
// double quote for an apostrophe in character boxes and a point for a comma
// in numeric ones, and F8 opens the calculator or the calendar. With
// isonlineedit a numeric box takes an arithmetic expression while it has the
// focus (expression mode): 12*3+5 becomes 41 on leaving; a text that is not
// one brings back the value it had on entry.
//
// txtbase shows dates in the short form without the century.

#include "core/value.h"

#include <QLineEdit>
#include <QPointer>
#include <QVariant>
#include <optional>

class QMenu;

namespace tables {
class Cursor;
}

namespace shell {

// The value of an arithmetic text (numbers, + - * /, parentheses); none when
// it is not one or divides by zero.
std::optional<double> arithmetic_value(const QString& text);

class vtxt : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int lock_pos MEMBER lock_pos)
    Q_PROPERTY(int lock_size MEMBER lock_size)
    Q_PROPERTY(bool lshortcutmenuenabled MEMBER lshortcutmenuenabled)
    Q_PROPERTY(bool lFind MEMBER lFind)
    Q_PROPERTY(bool isonlineedit MEMBER isonlineedit)
    Q_PROPERTY(QString oldcontrolsource MEMBER oldcontrolsource)
    Q_PROPERTY(QString oldformat MEMBER oldformat)
    Q_PROPERTY(double oldvalueforcalcul MEMBER oldvalueforcalcul)
    Q_PROPERTY(bool isreallostfocus MEMBER isreallostfocus)
    Q_PROPERTY(QString ControlSource READ control_source WRITE set_control_source)
    Q_PROPERTY(QString Format READ format WRITE set_format)
    Q_PROPERTY(QVariant Value READ value_variant WRITE set_value_variant)
public:
    explicit vtxt(QWidget* parent = nullptr);

    int lock_pos = 0, lock_size = 0;
    bool lshortcutmenuenabled = true;
    bool lFind = false;
    bool isonlineedit = false;
    QString oldcontrolsource, oldformat;
    double oldvalueforcalcul = 0;
    bool isreallostfocus = true;

    const core::Value& value() const { return value_; }
    void set_value(const core::Value& v);
    QVariant value_variant() const;
    void set_value_variant(const QVariant& v);
    // C, N, D, T (or another letter): the type of the current value; numeric
    // also when the box carries a numeric property Value_N.
    char value_type() const;
    bool is_numeric_box() const;

    // The grid column's when the box belongs to one, else the box's own.
    QString control_source() const;
    void set_control_source(const QString& cs);
    QString format() const;
    void set_format(const QString& f);

    Q_INVOKABLE void ShowCalendar(int tnRow = 0, int tnCol = 0);
    Q_INVOKABLE void ShowCalculator(int tnRow = 0, int tnCol = 0);
    Q_INVOKABLE void ShowMenu();
    // Fills the popup; the bars are the menu's actions, their objectName the entry.
    virtual void ShortcutMenu(QMenu* popup);
    Q_INVOKABLE virtual void FindField();
    // The display text of the value.
    virtual QString display(const core::Value& v) const;

    // A control source "alias.field" (or a field of the selected table) of the
    // form's session: Refresh reads the field, leaving the box writes it.
    Q_INVOKABLE void Refresh();

    // Key rules on (code, modifier); true when the key was taken.
    bool KeyPress(int nKeyCode, int nShiftAltCtrl);
    void GotFocus();
    void Valid();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    QObject* column() const;
    bool names_number(const QString& cs) const;
    void take_text();  // the typed text into the value by its type
    tables::Cursor* bound(int& field) const;
    void write_bound();

    core::Value value_ = core::Value::text(QString());
    QString own_source_, own_format_;
    bool expression_mode_ = false;
    QPointer<QMenu> popup_;
};

class txtbase : public vtxt {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ isEnabled WRITE enabled_assign)
public:
    explicit txtbase(QWidget* parent = nullptr);
    void enabled_assign(bool on);
    int disabled_back_colour_index() const { return disabled_colour_; }
    QString display(const core::Value& v) const override;

private:
    int disabled_colour_ = 5;
};

}  // namespace shell
