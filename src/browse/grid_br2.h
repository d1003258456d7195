#pragma once
// The button bar under a browse window's grid (Grid_br21). The window
// replaces the Click of the buttons it names and sets their visibility; the
// buttons it does not take over keep this bar's own behaviour: the
// spreadsheet tool exports the window's grid through its ToExcel member
// (with its caption and the progress window); the bar's other tools say
// plainly that they are not there yet.

#include <QWidget>

class QPushButton;

namespace browse {

class grid_br2 : public QWidget {
    Q_OBJECT
public:
    explicit grid_br2(QWidget* parent);

    QPushButton* cmdClose;  // exit
    QPushButton* Command2;  // questions window
    QPushButton* Command5;  // write-back
    QPushButton* cmdSviaz;  // table relation dialog
    QPushButton* cmdSave;  // export
    QPushButton* Command3;  // the bar's chart tool
    QPushButton* Command4;  // the bar's spreadsheet tool
    QPushButton* Command7;  // the bar's export tool

    // Buttons whose Click the window took over; the others say they are not ready.
    void take_over(QPushButton* b);

    static constexpr int bar_height = 28;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QList<QPushButton*> buttons_;
    QList<QPushButton*> taken_;
};

}  // namespace browse
