#include "ui/desktop_prompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Presses the button with that caption in the box once it is up.
void press_when_shown(const QString& caption, QString* seen_text) {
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

    ui::Message m{QStringLiteral("сам закроется"), {}, ui::Icon::None, ui::Buttons::Ok, 1, 1};
    EXPECT_EQ(p.message(m), ui::Answer::TimedOut);
}

}  // namespace
