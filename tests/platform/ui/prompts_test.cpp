/*
 * Checks how ui::ScriptedPrompts plays the user: it answers yes/no questions from a list of
 * expectations, records wait and status texts, and hands modal windows to a driver function. What
 * goes against the script is reported through the callback given to the constructor, and the tests
 * collect these reports in a string list so that they can count them.
 */
#include "ui/scripted_prompts.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(ScriptedPrompts, AnswersExpectedQuestionsAndFailsUnexpectedOnes) {
    QStringList failures;
    ui::ScriptedPrompts p([&](const QString& w) { failures << w; });
    p.expect(QStringLiteral("сообщение"), ui::Answer::Yes);  // by title
    p.expect(QStringLiteral("импорт произвести"), ui::Answer::No);  // by text
    EXPECT_TRUE(p.ask_yes_no(QStringLiteral("Разделитель ` ?"), QStringLiteral("сообщение")));
    EXPECT_FALSE(p.ask_yes_no(QStringLiteral("импорт произвести?"), QStringLiteral("x")));
    EXPECT_TRUE(failures.isEmpty());

    // A notice needs no script; a question it does not expect is a failure and gets "No".
    EXPECT_EQ(p.box(QStringLiteral("готово")), ui::Answer::Ok);
    EXPECT_EQ(p.box(QStringLiteral("Удалить?"), {}, ui::Icon::Question, ui::Buttons::YesNo), ui::Answer::No);
    EXPECT_EQ(failures.size(), 1);
    // Four boxes: the two ask_yes_no questions, the notice and the unexpected question.
    EXPECT_EQ(p.boxes().size(), 4u);
    // Holds in spite of the failure, because both scripted expectations were used up.
    EXPECT_TRUE(p.all_answered());
}

TEST(ScriptedPrompts, RecordsWaitAndStatusTexts) {
    ui::ScriptedPrompts p;
    p.wait(QStringLiteral("идет импорт\r10%"), 1);
    EXPECT_EQ(p.current_wait(), "идет импорт\r10%");
    p.wait_clear();
    EXPECT_EQ(p.current_wait(), "");
    p.status(QStringLiteral("|| 1%"));
    EXPECT_EQ(p.last_status(), "|| 1%");
    // The wait, its clearing and the status make one record apiece.
    EXPECT_EQ(p.records().size(), 3u);
    EXPECT_EQ(ui::display_text(QStringLiteral("a\rb\r\nc")), "a\nb\nc");
}

TEST(ScriptedPrompts, ModalWindowsGoToTheirDriverAndMustBeClosed) {
    QStringList failures;
    ui::ScriptedPrompts p([&](const QString& w) { failures << w; });
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("dialog1"));
    bool seen_open = false;
    // The name matches the window's dialog1 whatever the letter case.
    p.expect_modal(QStringLiteral("DIALOG1"), [&](QWidget* d) {
        seen_open = d->isVisible();
        d->close();
    });
    p.run_modal(w);
    EXPECT_TRUE(seen_open);
    EXPECT_TRUE(failures.isEmpty());

    QWidget left;
    left.setObjectName(QStringLiteral("left"));
    p.expect_modal(QStringLiteral("left"), [](QWidget*) {});
    // run_modal returns all the same: it reports one failure and leaves the window hidden.
    p.run_modal(&left);  // the driver forgot to close it
    EXPECT_EQ(failures.size(), 1);
    EXPECT_FALSE(left.isVisible());
    delete w;
}

}  // namespace
