/*
 * Lets the user pick a day and hands it to the control that opened the dialog. Init stores that
 * control, Show moves the calendar to the current value, and savedate copies the chosen day back
 * and hides the window. The value has to be set before Show, which reads it once. Keys arrive by
 * two ways, through KeyPress and through the event filter on the calendar's widgets, and both end
 * in the same OK and Cancel methods.
 */
#include "shell/f_calendar.h"

#include "core/error.h"
#include "core/clock.h"
#include "shell/key_conditions.h"
#include "ui/members.h"
#include "ui/prompts.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QKeyEvent>

namespace shell {

f_calendar::f_calendar(QWidget* parent) : formdialiog(QStringLiteral("f_calendar"), parent) {
    set_caption(QStringLiteral("Календарь"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    CloseMode = 1;
    oleCalendar = new QCalendarWidget(this);
    oleCalendar->setObjectName(QStringLiteral("oleCalendar"));
    oleCalendar->setFirstDayOfWeek(Qt::Monday);
    oleCalendar->installEventFilter(this);
    // The keyboard focus sits in a widget inside the calendar, so a filter on the calendar alone
    // would miss its keys.
    for (QWidget* w : oleCalendar->findChildren<QWidget*>()) w->installEventFilter(this);
    cmdToDay = new button(this);
    cmdToDay->setObjectName(QStringLiteral("cmdToDay"));
    cmdToDay->setText(QStringLiteral("Сегодня"));
    cmdToDay->setAutoDefault(false);
    connect(cmdToDay, &QPushButton::clicked, this, [this] { cmdToDay_Click(); });
    auto* layout = new QGridLayout(this);
    layout->addWidget(oleCalendar, 0, 0, 1, 3);
    layout->addWidget(cmdToDay, 1, 0);
    layout->addWidget(cmdOK, 1, 1);
    layout->addWidget(cmdCancel, 1, 2);
}

bool f_calendar::Init(const std::vector<core::Value>& args) {
    std::vector<core::Value> owner;
    // The base Init takes the owner form as its single argument, while here it comes second:
    // {control, form} is passed on as {form}. Without an owner the base falls back to the active
    // form.
    if (args.size() > 1) owner.push_back(args[1]);
    formdialiog::Init(owner);
    if (!args.empty()) control_ = args[0].as_object();
    return true;
}

void f_calendar::Show(int nStyle) {
    QDate d = value_.typeId() == QMetaType::QDateTime ? value_.toDateTime().date() : value_.toDate();
    // An empty or unreadable value opens the calendar on today.
    if (!d.isValid()) d = core::today();
    oleCalendar->setSelectedDate(d);
    oleCalendar->setCurrentPage(d.year(), d.month());
    if (nStyle == 1)
        ui::prompts().run_modal(this);
    else
        show();
}

void f_calendar::savedate() {
    const QDate d = oleCalendar->selectedDate();
    value_ = QDateTime(d, QTime(0, 0, 0));
    // control_ becomes null if the control is destroyed while the dialog is open; the day is then
    // kept in value_ alone.
    if (control_) {
        try {
            const core::Value current = ui::get_member(control_, QStringLiteral("Value"));
            using K = core::Value::Kind;
            // The kind of the control's present value decides what is written; a control holding
            // any other kind, such as text, is left unchanged.
            if (current.kind() == K::Date)
                ui::set_member(control_, QStringLiteral("Value"), core::Value::date(d));
            else if (current.kind() == K::DateTime)
                ui::set_member(control_, QStringLiteral("Value"), core::Value::datetime(value_.toDateTime()));
        } catch (const core::Error&) {
            // a control without a value takes nothing
        }
    }
    hide();
}

// Replaces the base method without calling it: savedate() does the hiding, so QueryUnload and
// end_dialog are not involved.
void f_calendar::cmdOK_Click() {
    Response = true;
    savedate();
}

void f_calendar::cmdToDay_Click() {
    const QDate today = core::today();
    // The calendar ignores a date that is already selected, so the selection first moves away: 14
    // May goes to 1 January and back to 14 May.
    oleCalendar->setSelectedDate(QDate(oleCalendar->selectedDate().year(), 1, 1));
    oleCalendar->setSelectedDate(today);
    oleCalendar->setCurrentPage(today.year(), today.month());
    update();
}

bool f_calendar::KeyPress(int nKeyCode, int nShiftAltCtrl) {
    if (KL_OPEN(nKeyCode, nShiftAltCtrl)) {
        cmdOK_Click();
        return true;
    }
    if (KL_ROLLBACK(nKeyCode, nShiftAltCtrl)) {
        cmdCancel_Click();
        return true;
    }
    // Passes over formdialiog::KeyPress, so its Ctrl+Enter branch does not apply here.
    return aform::KeyPress(nKeyCode, nShiftAltCtrl);
}

bool f_calendar::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress && (o == oleCalendar || oleCalendar->isAncestorOf(qobject_cast<QWidget*>(o)))) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Modifiers are not looked at, so Ctrl+Enter in the calendar accepts as well.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            cmdOK_Click();
            return true;
        }
        if (key == Qt::Key_Escape) {
            cmdCancel_Click();
            return true;
        }
    }
    return formdialiog::eventFilter(o, e);
}

}  // namespace shell
