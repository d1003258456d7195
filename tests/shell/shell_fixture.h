/*
 * Gives shell tests a known global state and takes it down afterwards. SetUp replaces the
 * process-wide prompts and clock, installs the shell and publishes a program folder; TearDown
 * undoes this, so one test does not leak into the next. Derived fixtures that override either
 * method must call the base one.
 */
#pragma once
// Scripted prompts, a fixed clock, a temporary program folder and ErrorHan as
// the reporter, for the test's lifetime.

#include "core/clock.h"
#include "core/paths.h"
#include "core/vars.h"
#include "shell/errorhan.h"
#include "shell/panestart.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/prompts.h"
#include "ui/scripted_prompts.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// Stands for the import window: opened by the start program, and its
// closing ends the program.
class ImportexpStandIn : public ui::Form {
public:
    ImportexpStandIn() : ui::Form(QStringLiteral("Importexp")) { set_name(QStringLiteral("Form1")); }

protected:
    // Runs when the form closes and passes the closing on as the end of the program.
    void Destroy() override { shell::end_program(); }
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A prompt the script did not foresee becomes a test failure carrying its description.
        prompts =
            std::make_shared<ui::ScriptedPrompts>([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
        ui::set_prompts(prompts);
        shell::install_shell();
        // Registrations can outlive a test within one process, so a name already taken is left as
        // it is.
        if (!ui::forms().is_registered(QStringLiteral("Importexp")))
            ui::forms().register_form(QStringLiteral("Importexp"), [] { return new ImportexpStandIn; });
        clock = std::make_shared<core::FixedClock>(QDateTime(QDate(2024, 1, 31), QTime(13, 45, 7)));
        core::set_clock(clock);
        ASSERT_TRUE(dir.isValid());
        prog = dir.path() + QStringLiteral("/prog/");
        QDir().mkpath(prog);
        core::vars().declare_public(QStringLiteral("path_prog"), core::Value::text(prog));
        saved_folder = core::default_folder();
    }
    void TearDown() override {
        EXPECT_TRUE(prompts->all_answered()) << "script not used up";
        // Forms go first, while the prompts and public variables that closing code may use still
        // exist.
        ui::forms().clear_for_tests();
        tables::session(1).close(QStringLiteral("Grdstyle"));  // what a start opened
        core::vars().clear_for_tests();
        core::set_clock(nullptr);
        core::set_default_folder(saved_folder);
        ui::set_prompts(nullptr);
    }
    std::shared_ptr<ui::ScriptedPrompts> prompts;
    std::shared_ptr<core::FixedClock> clock;
    QTemporaryDir dir;
    QString prog, saved_folder;
};
