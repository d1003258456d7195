#pragma once
// DisplayMemory (Alt+F2): the program's variables with their values, in a
// read-only text window of its own. Passwords and connection strings that
// carry one are left out.

#include "ui/form.h"

class QPlainTextEdit;

namespace shell {

// The listing: one line a variable, "name  type  value".
QString memory_listing();

class DisplayMemoryWindow : public ui::Form {
    Q_OBJECT
public:
    DisplayMemoryWindow();
    QPlainTextEdit* text() const { return text_; }

private:
    QPlainTextEdit* text_;
};

// Opens another listing window (each press its own).
void DisplayMemory();

}  // namespace shell
