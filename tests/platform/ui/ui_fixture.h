/*
 * Gives UI tests a scripted user: SetUp installs fresh ScriptedPrompts whose complaints become
 * test failures, and TearDown checks that the script was used up before it clears forms and
 * variables and takes the prompts away. A fixture that overrides either method has to call the one
 * here too.
 */
#pragma once
// Scripted prompts for the test's lifetime; unexpected questions fail the test.

#include "core/vars.h"
#include "ui/forms.h"
#include "ui/prompts.h"
#include "ui/scripted_prompts.h"

#include <gtest/gtest.h>
#include <memory>

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        prompts =
            std::make_shared<ui::ScriptedPrompts>([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
        ui::set_prompts(prompts);
    }
    void TearDown() override {
        EXPECT_TRUE(prompts->all_answered()) << "script not used up";
        ui::forms().clear_for_tests();
        core::vars().clear_for_tests();
        ui::set_prompts(nullptr);
    }
    std::shared_ptr<ui::ScriptedPrompts> prompts;
};
