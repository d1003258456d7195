#pragma once
// A modal yes/no box, always on top, without close, minimise and maximise
// buttons: "Да" sets the global RMYNYES true, "Нет" false. Opened through
// ui::prompts().run_modal, so tests drive it from their script.

#include <QDialog>

class QPlainTextEdit;

namespace grid {

class yes : public QDialog {
    Q_OBJECT
public:
    // left < 0: centred on the screen; a top below 0 counts as 1.
    yes(QWidget* parent, const QString& text, const QString& caption = QStringLiteral("Заменить?"), int left = -1,
        int top = -1);
    QPlainTextEdit* text_box() const { return text_; }

    // Shows the box modally and answers RMYNYES.
    static bool ask(QWidget* parent, const QString& text, const QString& caption = QStringLiteral("Заменить?"),
                    int left = -1, int top = -1);

private:
    QPlainTextEdit* text_;
};

}  // namespace grid
