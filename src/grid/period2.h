#pragma once
// The period dialog of the grid's period filter: two dates, "Продолжить" and
// "Отменить". It starts from the program's shared period (mmd_begin,
// mmd_end; 1 January of this year and today when they hold no dates), and
// leaves its answer in the global rmyn and the chosen period in the shared
// period. It closes only through its two buttons.

#include <QDate>
#include <QDialog>
#include <QString>

class QDateEdit;
class QPushButton;

namespace grid {

// The range condition of the period filter on a field: 'd' from begin to end
// inclusive; 't' from begin's midnight to before the midnight after end.
QString period_condition(const QString& field, char type, const QDate& begin, const QDate& end);

class period2 : public QDialog {
    Q_OBJECT
public:
    explicit period2(QWidget* parent = nullptr);

    QDateEdit* TXTDate1;
    QDateEdit* TXTDate2;
    QPushButton* cmd_select;
    QPushButton* cmd_exit;

    // Shows the dialog modally (through the prompts, so tests drive it);
    // answers rmyn.
    static bool ask(QWidget* parent);

    void cmd_select_Click();
    void cmd_exit_Click();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool leaving_ = false;
};

}  // namespace grid
