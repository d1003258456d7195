/*
 * Asks for two dates in a modal dialog and hands the result over in global variables, not in the
 * dialog object. ask() first sets rmyn to false, runs the dialog and then reads rmyn back. The
 * button handlers write the final answer, and the confirming one also stores both dates. Each
 * handler sets leaving_ before it ends the dialog, because closeEvent() refuses to close until
 * then.
 */
#include "grid/period2.h"

#include "core/clock.h"
#include "core/vars.h"
#include "ui/graphics.h"
#include "ui/prompts.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace grid {

namespace {

// rmyn is discarded and made anew as a global at each answer.
void answer(bool yes) {
    core::Vars& v = core::vars();
    if (v.exists(QStringLiteral("rmyn"))) v.release(QStringLiteral("rmyn"));
    v.declare_public(QStringLiteral("rmyn"), core::Value::logical(yes));
}

// Takes a filled date, or the date part of a filled date-time (3 May 14:30 gives 3 May). A
// missing, empty or otherwise typed variable gives the fallback.
QDate shared_date(const QString& name, const QDate& fallback) {
    const core::Value v = core::vars().get_or(name, core::Value());
    if (v.kind() == core::Value::Kind::Date && !v.is_empty_date()) return v.as_qdate();
    if (v.kind() == core::Value::Kind::DateTime && !v.is_empty_date()) return v.as_qdatetime().date();
    return fallback;
}

}  // namespace

period2::period2(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("period2"));
    setWindowTitle(QStringLiteral("Введите период фильтрации"));
    setWindowIcon(ui::graphic(QStringLiteral("calendar.ico")));
    setModal(true);
    // CustomizeWindowHint drops the default title bar buttons, so the title is shown without a
    // close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    auto* grid = new QGridLayout(this);
    TXTDate1 = new QDateEdit(this);
    TXTDate1->setObjectName(QStringLiteral("TXTDate1"));
    TXTDate2 = new QDateEdit(this);
    TXTDate2->setObjectName(QStringLiteral("TXTDate2"));
    for (QDateEdit* d : {TXTDate1, TXTDate2}) {
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setCalendarPopup(true);
    }
    grid->addWidget(new QLabel(QStringLiteral("с"), this), 0, 0);
    grid->addWidget(TXTDate1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("по"), this), 0, 2);
    grid->addWidget(TXTDate2, 0, 3);
    cmd_select = new QPushButton(QStringLiteral("Продолжить"), this);
    cmd_select->setObjectName(QStringLiteral("cmd_select"));
    cmd_exit = new QPushButton(QStringLiteral("Отменить"), this);
    cmd_exit->setObjectName(QStringLiteral("cmd_exit"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {cmd_select, cmd_exit}) {
        b->setFocusPolicy(Qt::ClickFocus);  // not reached by Tab
        // Push buttons in a QDialog are auto-default, so otherwise Enter in a date field could
        // press one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    grid->addLayout(buttons, 1, 0, 1, 4);
    connect(cmd_select, &QPushButton::clicked, this, &period2::cmd_select_Click);
    connect(cmd_exit, &QPushButton::clicked, this, &period2::cmd_exit_Click);
    const QDate today = core::today();
    TXTDate1->setDate(shared_date(QStringLiteral("mmd_begin"), QDate(today.year(), 1, 1)));
    TXTDate2->setDate(shared_date(QStringLiteral("mmd_end"), today));
}

bool period2::ask(QWidget* parent) {
    period2 d(parent);
    // Must come before the dialog runs, or an answer left from an earlier call could be read as
    // this one's.
    answer(false);  // a dialog closed any other way counts as cancelled
    ui::prompts().run_modal(&d);
    return core::vars().get_or(QStringLiteral("rmyn"), core::Value::logical(false)).as_bool();
}

void period2::cmd_select_Click() {
    answer(true);
    core::Vars& v = core::vars();
    const core::Value was = v.get_or(QStringLiteral("mmd_begin"), core::Value());
    // Only the begin date is tested, and it decides for both. Anything but a plain date, a
    // date-time included, has both globals declared before they are set.
    if (was.kind() != core::Value::Kind::Date) {
        v.declare_public(QStringLiteral("mmd_begin"));
        v.declare_public(QStringLiteral("mmd_end"));
    }
    v.set(QStringLiteral("mmd_begin"), core::Value::date(TXTDate1->date()));
    v.set(QStringLiteral("mmd_end"), core::Value::date(TXTDate2->date()));
    // Set before accept(), so that a close event arriving with it is let through.
    leaving_ = true;
    accept();
}

void period2::cmd_exit_Click() {
    answer(false);
    leaving_ = true;
    reject();
}

void period2::keyPressEvent(QKeyEvent* e) {
    // QDialog rejects itself on Escape, so the key is swallowed before the base class sees it.
    if (e->key() == Qt::Key_Escape) return;  // only the two buttons close it
    QDialog::keyPressEvent(e);
}

void period2::closeEvent(QCloseEvent* e) {
    // Ignoring the event keeps the window open when the close request comes from the window
    // system.
    if (!leaving_) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

}  // namespace grid
