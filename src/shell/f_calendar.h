#pragma once
// f_calendar: the calendar dialog of the framework's text box. The user picks
// a day on a month calendar; OK (or Enter) writes it into the control that
// opened the dialog — a date as a date, a date-time as that day at 00:00:00 —
// and Cancel (or Esc) writes nothing. Its endings hide it (CloseMode 1), which
// ends a modal show; the opener drops it afterwards.

#include "shell/formdialiog.h"

#include <QDateTime>

class QCalendarWidget;

namespace shell {

class f_calendar : public formdialiog {
    Q_OBJECT
    Q_PROPERTY(QObject* oControl READ o_control)
    Q_PROPERTY(QVariant Value READ value WRITE set_value)
public:
    explicit f_calendar(QWidget* parent = nullptr);

    QObject* o_control() const { return control_; }
    QVariant value() const { return value_; }
    void set_value(const QVariant& v) { value_ = v; }

    QCalendarWidget* oleCalendar;
    button* cmdToDay;

    // Puts the calendar on Value, then shows the dialog (style 1: modal).
    Q_INVOKABLE void Show(int nStyle = 1);
    Q_INVOKABLE void savedate();
    Q_INVOKABLE void cmdToDay_Click();
    void cmdOK_Click() override;

protected:
    // Args: the control that receives the date, the owner form.
    bool Init(const std::vector<core::Value>& args) override;
    bool KeyPress(int nKeyCode, int nShiftAltCtrl) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QPointer<QObject> control_;
    QVariant value_;
};

}  // namespace shell
