#pragma once
// The text box's two small dialogs: the calculator (F8 and the menu's
// "Калькулятор" on a numeric box) and the find ("Поиск..." on a box with a
// control source). Both run modal through ui::prompts().

#include "core/value.h"

#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tables {
class Cursor;
}

namespace shell {

// What the calculator evaluates a text with; core::Error when the text is
// no expression. The program installs its restricted evaluator; without one
// the box's arithmetic (numbers, + - * /, parentheses) is used.
using Evaluator = std::function<core::Value(const QString&)>;
void set_calculator_evaluator(Evaluator e);
// The number a text gives, or the reason it gives none.
struct Calculated {
    std::optional<double> number;
    QString problem;
};
Calculated calculate(const QString& text);

// The calculator: an expression that starts as the box's value, its result
// shown by "=", taken into the box by "OK".
class vtxt_calculator : public QDialog {
    Q_OBJECT
public:
    vtxt_calculator(QWidget* parent, const QString& start);
    QLineEdit* Text1;
    QLabel* Label1;  // the result or what is wrong with the expression
    QPushButton *cmdCalc, *cmdOK, *cmdCancel;
    // Set when OK closed the dialog with a number.
    std::optional<double> number;

private:
    bool compute();
};

// The find: the first record (then the next) of the box's table whose field
// holds the typed text, letters case ignored; the box shows it.
class vtxt_find : public QDialog {
    Q_OBJECT
public:
    // field: the field's position in the cursor.
    vtxt_find(QWidget* parent, tables::Cursor& c, int field, std::function<void()> found);
    QLineEdit* Text1;
    QLabel* Label1;  // what the last search found
    QPushButton *cmdFind, *cmdNext, *cmdClose;

private:
    void search(bool next);
    tables::Cursor& c_;
    int field_;
    std::function<void()> found_;
};

}  // namespace shell
