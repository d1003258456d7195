#pragma once
// pr_search (window frmSearch): the preview's find dialog. Opened modal with
// the last search text and the preview window; Find (or Enter in the text
// box) hands the text, blanks around it removed, to the run object's
// _ctexttofind, Cancel (or Esc) an empty text. It ends only through these
// two buttons.

#include "report/common/frmreport.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;

namespace reports {

class pr_search : public frmreport {
    Q_OBJECT
    Q_PROPERTY(QString Result READ result)
public:
    explicit pr_search(QWidget* parent = nullptr);

    QLabel* lblString;
    QLineEdit* txtTextToFind;
    QPushButton* cmdFind;
    QPushButton* cmdCancel;

    Q_INVOKABLE void cmdFind_Click();
    Q_INVOKABLE void cmdCancel_Click();
    // The text handed back (also when no run object took it).
    QString result() const { return result_; }

    // Runs the dialog modal over the preview; returns the text to find, empty
    // when the user cancelled or entered only blanks.
    static QString run(const QString& text, QWidget* preview);

protected:
    // Arguments: the text to show, the preview window (optional).
    bool Init(const std::vector<core::Value>& args) override;
    bool QueryUnload() override { return false; }  // no close box: only the buttons end it
    bool KeyPress(int nKeyCode, int nShiftAltCtrl) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void finish(const QString& text);
    QString result_;
    QPointer<QWidget> preview_;
};

}  // namespace reports
