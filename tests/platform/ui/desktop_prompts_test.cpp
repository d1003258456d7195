/*
 * Drives blocking message boxes and the floating notice without a user. A zero-delay timer queued
 * before a blocking call fires inside the box's own event loop and presses a button or sends Esc
 * there. The notice does not block, so its test sends input to an unrelated widget and watches one
 * label appear and vanish.
 */
#include "ui/desktop_prompts.h"

#include "core/cancel.h"
#include "ui/esc_watcher.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Presses the button with that caption in the box once it is up.
void press_when_shown(const QString& caption, QString* seen_text) {
    // Queue this before opening the box, because the call that opens it does not return until it
    // is answered. The pointer is copied into the lambda, so the string behind it must outlive the
    // box.
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        *seen_text = box->text();
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == caption) b->click();
        }
    });
}

TEST(DesktopPrompts, BoxShowsLinesAndAnswersByTheButtonPressed) {
    ui::DesktopPrompts p;
    QString seen;
    press_when_shown(QStringLiteral("Нет"), &seen);
    EXPECT_EQ(p.box(QStringLiteral("первая\rвторая"), QStringLiteral("Ошибка"), ui::Icon::Stop, ui::Buttons::YesNo),
              ui::Answer::No);
    EXPECT_EQ(seen, "первая\nвторая");
    press_when_shown(QStringLiteral("Да"), &seen);
    EXPECT_EQ(p.box(QStringLiteral("?"), {}, ui::Icon::Question, ui::Buttons::YesNo), ui::Answer::Yes);

    // No press is queued here, so the call returns only if the box closes by itself.
    ui::Message m{QStringLiteral("сам закроется"), {}, ui::Icon::None, ui::Buttons::Ok, 1, 1};
    EXPECT_EQ(p.message(m), ui::Answer::TimedOut);
}

// Finds the notice by object name among the top-level widgets, hidden ones included; null if none
// exists yet.
QLabel* notice() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("wait_window")) return qobject_cast<QLabel*>(w);
    return nullptr;
}

TEST(DesktopPrompts, ANoticeWithoutATimeoutGoesAtTheNextKeyOrClickOneWithATimeoutStays) {
    ui::DesktopPrompts p;
    QWidget target;
    p.wait(QStringLiteral("запись произведена"));
    QLabel* n = notice();
    ASSERT_TRUE(n);
    EXPECT_TRUE(n->isVisible());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&target, &key);
    EXPECT_FALSE(n->isVisible());

    p.wait(QStringLiteral("ждите ..."));
    p.wait(QStringLiteral("готово"));  // the next notice replaces it
    // The pointer from the first wait() still works, so the label is reused, not rebuilt.
    EXPECT_EQ(n->text(), "готово");
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&target, &click);
    EXPECT_FALSE(n->isVisible());

    p.wait(QStringLiteral("добавлена ссылка"), 60);  // goes by its timer, not by keys
    QApplication::sendEvent(&target, &key);
    EXPECT_TRUE(n->isVisible());
    p.wait_clear();
    EXPECT_FALSE(n->isVisible());
}

TEST(DesktopPrompts, EscInAQuestionDuringWorkAnswersItAndStopsNothing) {
    ui::install_esc_watcher();
    ui::DesktopPrompts p;
    // The cancel request is shared state, so one left from earlier would spoil the check below.
    core::clear_cancel();
    core::EscInterrupts work;
    QTimer::singleShot(0, [] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &esc);
    });
    EXPECT_EQ(p.box(QStringLiteral("разделитель `?"), {}, ui::Icon::Question, ui::Buttons::YesNo), ui::Answer::No);
    EXPECT_FALSE(core::cancel_requested());
    EXPECT_TRUE(core::esc_interrupts());  // the work's Esc counts again after the box
}

}  // namespace
