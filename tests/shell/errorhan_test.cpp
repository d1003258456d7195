/*
 * Drives the error handler from the outside: a step throws core::Error inside ui::guarded, and the
 * tests look at whether the next statement ran, which boxes the scripted prompts recorded and
 * which bytes ERROR.HST holds. The answer to the box steers control: Yes resumes after the failed
 * step, No gives up the rest of the guarded action. Answers are queued with prompts->expect before
 * the failing step, because the box is asked while that step is still running. Errors passed over,
 * the silencing scope, a log that cannot be opened and masked passwords are variations on the same
 * path.
 */
#include "shell_fixture.h"

#include "core/codepage.h"
#include "core/error.h"
#include "tables/session.h"
#include "ui/guard.h"

#include <QFile>
#include <QPushButton>

namespace {

class ErrorHanTest : public ShellTest {
protected:
    // A missing or unreadable log gives an empty array, just like an empty file, so tests of
    // absence ask QFile::exists instead.
    QByteArray log_bytes() {
        QFile f(prog + QStringLiteral("ERROR.HST"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Fails one step under the handler in force; true when the next statement ran.
    bool fail_step(int line, const QString& statement, const QString& message = QStringLiteral("  Ошибка чтения  ")) {
        bool went_on = false;
        ui::guarded([&] {
            // The step is the unit of recovery. When the handler lets the program go on, step
            // returns normally and the flag is set; when the action is given up, control leaves
            // the lambda here, guarded absorbs it and the flag stays false.
            core::step(QStringLiteral("order6"), line, statement, [&] { throw core::Error(1705, message); });
            went_on = true;
        });
        return went_on;
    }
};

TEST_F(ErrorHanTest, FirstEntryCreatesTheLogInItsByteLayout) {
    prompts->expect(QStringLiteral("Ошибка"), ui::Answer::Yes);
    EXPECT_TRUE(fail_step(5, QStringLiteral("USE t_trud")));
    // Lines inside a record end in a lone \r and only the record itself ends in \r\n. The default
    // message has blanks at both ends and is logged trimmed. Date and time are constants, so the
    // test relies on a fixed clock.
    const QByteArray expected =
        core::to_cp1251(QStringLiteral("\rДата: 31.01.2024   Время: 13:45:07\r"
                                       "Код ошибки       1705\rОшибка чтения\rМетод:    order6\r"
                                       "Строка:   5\rUSE t_trud\r\r\n"));
    EXPECT_EQ(log_bytes(), expected);
    ASSERT_EQ(prompts->boxes().size(), 1u);
    const auto box = prompts->boxes()[0].message;
    EXPECT_EQ(box.title, "Ошибка");
    EXPECT_EQ(box.icon, ui::Icon::Stop);
    EXPECT_EQ(box.buttons, ui::Buttons::YesNo);
    EXPECT_TRUE(box.text.endsWith(QStringLiteral("USE t_trud\r\rПродолжить выполнение программы?")));

    // An import leaves the session with slashed dates; the log keeps its form.
    tables::Session& s = tables::current_session();
    const tables::SessionSettings kept = s.settings();
    tables::SessionSettings slashed = kept;
    slashed.forms.date_mark = core::TextForms::DateMark::British;
    s.set_settings(slashed);
    prompts->expect(QStringLiteral("Ошибка"), ui::Answer::Yes);
    fail_step(6, QStringLiteral("GO TOP"));
    // Put back before the comparisons, so the slashed form is in force for the one failing step
    // only.
    s.set_settings(kept);
    EXPECT_TRUE(log_bytes().startsWith(expected));  // appended, never truncated
    const QByteArray head = core::to_cp1251(QStringLiteral("\rДата: 31.01.2024   Время: 13:45:07\r"));
    // Skipping the first record leaves the header of the second, which would read 31/01/2024 if
    // the session's form leaked into the log.
    EXPECT_EQ(log_bytes().mid(expected.size(), head.size()), head);
}

TEST_F(ErrorHanTest, LineAndStatementShownOnlyForLinesInRangeWithAStatement) {
    // The upper limit is inclusive: 10000 is shown, 10001 is not, and 0 counts as no line. The
    // marker "...нет текста" drops the line number as well, while an empty statement keeps the
    // number and just adds no statement row.
    struct Case {
        int line;
        QString statement;
        QString tail;  // what follows the method line
    } cases[] = {
        {0, QStringLiteral("USE x"), QString()},
        {10001, QStringLiteral("USE x"), QString()},
        {10000, QStringLiteral("USE x"), QStringLiteral("Строка:   10000\rUSE x\r")},
        {5, QStringLiteral("...нет текста"), QString()},
        {5, QString(), QStringLiteral("Строка:   5\r")},
    };
    for (const Case& c : cases) {
        core::Error e(1705, QStringLiteral("x"), QStringLiteral("m"), c.line, c.statement);
        EXPECT_EQ(shell::error_text(e), QStringLiteral("Код ошибки       1705\rx\rМетод:    m\r") + c.tail) << c.line;
    }
}

TEST_F(ErrorHanTest, PassedOverErrorsResetFoldersButLeaveNoTrace) {
    // Both the variable and the default folder start out wrong, so the values read at the end can
    // only come from the reset.
    core::vars().declare_public(QStringLiteral("tmpsubst"), core::Value::text(QStringLiteral("\"/elsewhere/\"")));
    core::set_default_folder(dir.path());
    // No answer is queued for either number: going on must not depend on a box.
    for (int number : {core::err::invalid_path, core::err::dir_exists}) {
        bool went_on = false;
        ui::guarded([&] {
            core::step(QStringLiteral("m"), 1, QStringLiteral("MD x"), [&] { throw core::Error(number, "e"); });
            went_on = true;
        });
        EXPECT_TRUE(went_on);
    }
    EXPECT_TRUE(prompts->boxes().empty());
    EXPECT_FALSE(QFile::exists(prog + QStringLiteral("ERROR.HST")));
    // The folder is stored with its surrounding double quotes, as in the value it replaces.
    EXPECT_EQ(core::vars().text(QStringLiteral("tmpsubst")), u'"' + prog + u'"');
    EXPECT_EQ(core::default_folder(), prog);
    // Fatal on a mismatch, because first() and last() must not be called on an empty list.
    ASSERT_EQ(core::search_path().size(), 10);
    EXPECT_EQ(core::search_path().first(), prog + QStringLiteral("data/"));
    EXPECT_EQ(core::search_path().last(), prog + QStringLiteral("report/"));
}

TEST_F(ErrorHanTest, NoAbandonsTheActionAndTheWindowsStayOpen) {
    ui::forms().register_form(QStringLiteral("host"), [] {
        auto* f = new ui::Form(QStringLiteral("host"));
        new QPushButton(f);
        return f;
    });
    ui::Form* host = ui::forms().open(QStringLiteral("host"));
    auto* button = host->findChild<QPushButton*>();
    QStringList ran;
    // The guard ends the unwinding at the slot: after No, click() returns normally and only the
    // remaining steps of this handler are lost.
    QObject::connect(button, &QPushButton::clicked, host, ui::guard([&] {
                         core::Steps steps(QStringLiteral("Click"));
                         steps(QStringLiteral("first"), [&] { throw core::Error(1705, "bad"); });
                         ran << "second";
                     }));
    prompts->expect(QStringLiteral("Продолжить"), ui::Answer::No);
    button->click();
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(ui::forms().find(QStringLiteral("host")), host);

    // The same button works again after an abandoned click, and with Yes the second step runs
    // although the first one failed.
    prompts->expect(QStringLiteral("Продолжить"), ui::Answer::Yes);
    button->click();
    EXPECT_EQ(ran, QStringList{"second"});
}

TEST_F(ErrorHanTest, SilencingHoldsForItsStepOnly) {
    {
        // No answers are queued inside the braces; both failures must pass without asking. Leaving
        // the block destroys the scope, and the third failure asks again.
        core::ErrorScope silent(core::ErrorMode::Silencing);
        EXPECT_TRUE(fail_step(1, QStringLiteral("a")));
        EXPECT_TRUE(fail_step(2, QStringLiteral("b")));
    }
    EXPECT_TRUE(prompts->boxes().empty());
    EXPECT_FALSE(QFile::exists(prog + QStringLiteral("ERROR.HST")));
    prompts->expect(QStringLiteral("Ошибка"), ui::Answer::No);
    EXPECT_FALSE(fail_step(3, QStringLiteral("c")));  // reporting is back
    EXPECT_EQ(prompts->boxes().size(), 1u);
}

TEST_F(ErrorHanTest, UnwritableLogGivesTheWaitMessageThenTheBox) {
    QDir().mkpath(prog + QStringLiteral("ERROR.HST"));  // a folder where the file should be
    prompts->expect(QStringLiteral("Ошибка"), ui::Answer::Yes);
    EXPECT_TRUE(fail_step(1, QStringLiteral("a")));
    bool waited = false;
    // The message may stand anywhere among the records, so they are searched rather than indexed.
    // A failed log does not replace the box, which still follows.
    for (const auto& r : prompts->records())
        waited |= r.kind == ui::ScriptedPrompts::Record::Wait &&
                  r.text == QStringLiteral("Невозможно открыть файл с листингом ошибок.");
    EXPECT_TRUE(waited);
    EXPECT_EQ(prompts->boxes().size(), 1u);
}

TEST_F(ErrorHanTest, PasswordsNeverReachTheLogOrTheBox) {
    prompts->expect(QStringLiteral("Ошибка"), ui::Answer::Yes);
    // One password sits in the statement as PWD=, the other in the message as pwd=. Searching for
    // "secret" covers both, since it is also a part of "secret2".
    fail_step(1, QStringLiteral("connect DRIVER=SQL Server;server=s;uid=u;PWD=secret;database=d"),
              QStringLiteral("login failed for pwd=secret2"));
    const QString logged = core::from_cp1251(log_bytes());
    EXPECT_FALSE(logged.contains(QStringLiteral("secret")));
    // Only the value is masked, up to the semicolon; the key and the following settings stay
    // readable.
    EXPECT_TRUE(logged.contains(QStringLiteral("PWD=***;database=d")));
    EXPECT_FALSE(prompts->boxes()[0].message.text.contains(QStringLiteral("secret")));
}

}  // namespace
