#pragma once
// Inform (Alt+F1): the workstation information window " Информация ".

#include "ui/form.h"

#include <QStringList>

class QPlainTextEdit;

namespace shell {

// The lines the window prints, each label padded with points; the last is a blank.
QStringList inform_lines();

class InformWindow : public ui::Form {
    Q_OBJECT
public:
    InformWindow();
    QPlainTextEdit* text() const { return text_; }

private:
    QPlainTextEdit* text_;
};

void Inform();

}  // namespace shell
