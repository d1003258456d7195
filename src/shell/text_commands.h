#pragma once
// The frame's save-as, find, replace and go-to-line commands on the active
// text: the focused edit box, else the text box of the active window (the
// text editor's among them). The find and replace dialog and the line dialog
// run modal through ui::prompts, so tests drive them.

#include "ui/form.h"

#include <QPointer>
#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace shell {

// The text control the commands act on: a QPlainTextEdit, QTextEdit or
// QLineEdit; null when there is none.
QWidget* active_text_control();

// Writes the active text to a file the user names (Windows-1251); the text
// editor then works on that file. False when there is no text or no name.
bool save_text_as();
// How the file name is asked (tests replace it); "" when cancelled.
extern std::function<QString(const QString& title, const QString& start)> choose_save_name;

// Finds `what` after the cursor (from the start when it is not found
// after it); the found text becomes the selection. False when absent.
bool find_in_text(QWidget* control, const QString& what, bool match_case);
// Replaces the selection when it is `what`, then finds the next one.
bool replace_in_text(QWidget* control, const QString& what, const QString& with, bool match_case);
// Every occurrence; answers how many.
int replace_all_in_text(QWidget* control, const QString& what, const QString& with, bool match_case);
// Moves the cursor to the start of line n (from 1); false when out of range.
bool go_to_line(QWidget* control, int line);

// Arguments: the text control (an object reference), and true for the
// replace box and its buttons.
class find_text : public ui::Form {
    Q_OBJECT
public:
    find_text();

    QLineEdit* Text1;  // what to find
    QLineEdit* Text2;  // what to put in its place
    QCheckBox* Check1;  // match case
    QPushButton* cmdFind;
    QPushButton* cmdReplace;
    QPushButton* cmdReplaceAll;
    QPushButton* cmdClose;

    QWidget* control() const { return control_; }

protected:
    bool Init(const std::vector<core::Value>& args) override;

private:
    QPointer<QWidget> control_;
    QLabel* with_label_;
};

// Argument: the text control.
class goto_line : public ui::Form {
    Q_OBJECT
public:
    goto_line();

    QSpinBox* Spinner1;
    QPushButton* cmdOk;
    QPushButton* cmdCancel;

    QWidget* control() const { return control_; }

protected:
    bool Init(const std::vector<core::Value>& args) override;

private:
    QPointer<QWidget> control_;
};

// The menu bars' actions; each says so when there is no active text.
void find_command();
void replace_command();
void goto_line_command();

void register_text_commands();

}  // namespace shell
