/*
 * Runs the table export and the opening of selected text with the program starter and the URL
 * opener replaced by recorders, so the tests see what would be launched without launching it. An
 * export takes the table selected in session 1, writes a text file into the work folder and hands
 * its path to an editor; an open turns the selected text into a URL. Prompt answers must be queued
 * before the call that asks, and the recorded lists grow over a test unless it clears them.
 */
#include "run_tools_fixture.h"

#include "core/codepage.h"
#include "editor/tools_run_export.h"
#include "support/esc_at_poll.h"
#include "support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using core::Value;
using run_tools_test::RunToolsTest;

namespace {

// One recorded launch. The arguments stay a list, so a test can check their order and that the
// file path is a single argument.
struct Started {
    QString program;
    QStringList args;
};

class ExportOpenTest : public RunToolsTest {
protected:
    void SetUp() override {
        RunToolsTest::SetUp();
        // Returning true reports a successful launch, so the code under test goes on as if the
        // program had started.
        editor::set_program_starter([this](const QString& p, const QStringList& a) {
            started.push_back({p, a});
            return true;
        });
        editor::set_url_opener([this](const QUrl& u) {
            opened.push_back(u);
            return true;
        });
    }
    std::vector<Started> started;
    std::vector<QUrl> opened;
};

TEST_F(ExportOpenTest, ExportWritesTheTableTextByteForByteAndOpensTheEditor) {
    // The field order mixes kinds on purpose: the expected header has neither the memo fields nor
    // the logical and integer ones, and the two memos share a line of their own after each row.
    tables::Session& s = tables::session(1);
    auto& p = s.create_table(work + QStringLiteral("pay.dbf"),
                             {{"amount", 'N', 12, 2},
                              {"note", 'M', 10},
                              {"name", 'C', 10},
                              {"flag", 'L', 1},
                              {"day", 'D', 8},
                              {"empty", 'C', 4},
                              {"at", 'T', 8},
                              {"note2", 'M', 10},
                              {"cnt", 'I', 4}},
                             {.alias = "pay", .area = 0});
    const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9));
    p.append({Value::number(12.56, 12, 2), Value::memo(QStringLiteral(" стр1\r\nстр;2 ")), Value::text("Иванов"),
              Value::logical(true), Value::date(QDate(2024, 3, 5)), Value::text(""), Value::datetime(at),
              Value::memo("b"), Value::integer(3)});
    p.append({Value::number(-7.5, 12, 2), Value::memo(""), Value::text("  Петров"), Value::logical(false),
              Value::empty_date(), Value::text(""), Value::empty_datetime(), Value::memo(""), Value::integer(0)});
    p.append({Value::number(1, 12, 2), Value::memo("x"), Value::text("скрыт"), Value::logical(false),
              Value::empty_date(), Value::text(""), Value::empty_datetime(), Value::memo(""), Value::integer(0)});
    p.append({Value::number(2, 12, 2), Value::memo("y"), Value::text("удален"), Value::logical(false),
              Value::empty_date(), Value::text(""), Value::empty_datetime(), Value::memo(""), Value::integer(0)});
    p.go(4);
    // Record 4 is deleted and record 3 fails the filter with amount 1, so neither may appear in
    // the file.
    p.delete_record();
    p.set_filter(QStringLiteral("amount <> 1"));
    // Leaves the cursor on a record that is neither first nor last, so a missing restore after the
    // export's walk would show.
    p.go(2);
    s.select(QStringLiteral("pay"));

    editor::export_table_text(host);

    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, "xdg-open");
    ASSERT_EQ(started[0].args.size(), 1);
    const QString file = started[0].args[0];
    EXPECT_TRUE(file.startsWith(work));
    EXPECT_TRUE(file.endsWith(QStringLiteral(".txt")));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Amounts lose their decimals by rounding half away from zero: 12.56 gives 13 and -7.5 gives
    // -8. Outer spaces are trimmed, but a line break or semicolon inside a memo is written as it
    // is, without quotes. Empty dates and texts leave just their separators, and two empty memos
    // still give a line with ";".
    const QByteArray expected =
        core::to_cp1251(QStringLiteral("AMOUNT;NAME;DAY;EMPTY;AT\r\n"
                                       "13;Иванов;05.03.2024;;05.03.2024 14:07:09\r\n"
                                       "стр1\r\nстр;2;b\r\n"
                                       "-8;Петров;;;\r\n"
                                       ";\r\n"));
    EXPECT_EQ(f.readAll(), expected);
    EXPECT_EQ(p.recno(), 2);  // the grid's record stays current
    EXPECT_TRUE(core::vars().text("obar").isEmpty());

    // The editor of the settings, its own arguments first.
    core::ProgramSettings st;
    // The setting is split at the space: its first word is the program, the rest goes before the
    // file path, which makes two arguments.
    st.editor = QStringLiteral("mousepad --disable-server");
    core::install_program_settings(st);
    editor::export_table_text(host);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1].program, "mousepad");
    EXPECT_EQ(started[1].args.size(), 2);
    EXPECT_EQ(started[1].args[0], "--disable-server");
}

TEST_F(ExportOpenTest, AnExportFileThatCannotBeMadeStartsNothing) {
    // The folder is never created, so the file cannot be opened for writing; one message is shown
    // and no editor starts.
    ed->set("tmpworkdir", Value::text(core::quote_folder(work + QStringLiteral("missing/"))));
    editor::export_table_text(host);
    EXPECT_TRUE(started.empty());
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_EQ(prompts->boxes()[0].text, QStringLiteral("Невозможно создать файл"));
}

TEST_F(ExportOpenTest, OpenHandsAddressesAndFilesToTheDesktopAndAsksForPrograms) {
    QFile doc(work + QStringLiteral("акт.doc"));
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    doc.close();
    QFile script(work + QStringLiteral("run.sh"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n");
    script.close();
    // This file stays empty, so the question asked for it below cannot depend on its content.
    QFile launcher(work + QStringLiteral("app.desktop"));
    ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
    launcher.close();

    // Clears the record first, so an empty result means that this call opened nothing, not that an
    // earlier URL is being reported again.
    auto open = [&](const QString& text) {
        opened.clear();
        select_all(text);
        editor::open_selected(host);
        return opened.empty() ? QString() : opened[0].toString();
    };
    EXPECT_EQ(open(QStringLiteral("  https://example.org/a?b=1  ")), "https://example.org/a?b=1");
    EXPECT_EQ(open(QStringLiteral("www.example.org")), "http://www.example.org");
    // A bare name is looked up in the work folder after trimming. The next check finds the same
    // file through a name in other letter case and expects the spelling on disk.
    EXPECT_EQ(open(QStringLiteral(" акт.doc ")), QUrl::fromLocalFile(work + QStringLiteral("акт.doc")).toString());
    EXPECT_EQ(open(work + QStringLiteral("АКТ.DOC")), QUrl::fromLocalFile(work + QStringLiteral("акт.doc")).toString());
    EXPECT_TRUE(open(QStringLiteral("нет такого.doc")).isEmpty());
    EXPECT_TRUE(open(QStringLiteral("javascript:alert(1)")).isEmpty());
    EXPECT_TRUE(prompts->boxes().empty());  // nothing asked, nothing shown

    // A program opens only after a Yes.
    prompts->expect(QStringLiteral("Открыть файл"), ui::Answer::No);
    EXPECT_TRUE(open(QStringLiteral("run.sh")).isEmpty());
    prompts->expect(QStringLiteral("Открыть файл"), ui::Answer::No);
    // A file URL to a launcher is asked about just like a plain name, so the URL form does not get
    // round the question.
    EXPECT_TRUE(open(QUrl::fromLocalFile(work + QStringLiteral("app.desktop")).toString()).isEmpty());
    prompts->expect(QStringLiteral("Открыть файл"), ui::Answer::Yes);
    EXPECT_EQ(open(QStringLiteral("app.desktop")),
              QUrl::fromLocalFile(work + QStringLiteral("app.desktop")).toString());
    EXPECT_TRUE(prompts->all_answered());
    EXPECT_EQ(prompts->boxes()[0].message.default_button, 2);  // "Нет" is the default
    EXPECT_TRUE(started.empty());  // nothing ever goes to a program starter or shell
}

}  // namespace

namespace {

// An export that the disk cuts off or Esc stops leaves no file behind.
TEST_F(ExportOpenTest, ACutOffOrStoppedExportLeavesNoFile) {
    tables::Session& s = tables::session(1);
    auto& p = s.create_table(work + QStringLiteral("big.dbf"), {{"name", 'C', 20}}, {.alias = "big", .area = 0});
    // At one byte a letter plus the line ends, 200 rows take over 2000 bytes, far beyond the
    // 512-byte limit below, so the write is sure to be cut off midway.
    for (int i = 0; i < 200; ++i) p.append({Value::text(QStringLiteral("строка %1").arg(i))});
    const QString file = work + QStringLiteral("big.txt");
    {
        // The limit lives only in this block; it has to be lifted before the full write further
        // down can succeed.
        test_support::FileSizeLimit limit(512);
        EXPECT_FALSE(editor::write_table_text(p, file));
    }
    EXPECT_FALSE(QFile::exists(file));
    // The progress callback is where cancelling is polled, and the third poll stops the export
    // after writing has begun.
    EXPECT_TRUE(test_support::stopped_at_poll(
        3, [&] { editor::write_table_text(p, file, [](qint64, qint64, const QString&) { core::poll_cancel(); }); }));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(editor::write_table_text(p, file));  // and whole when nothing stops it
    EXPECT_GT(QFileInfo(file).size(), 512);
    // The complete file must go before the last check, which expects no .txt file at all in the
    // folder.
    QFile::remove(file);
    // Through the action itself: its own progress is where Esc stops it.
    s.select(QStringLiteral("big"));
    EXPECT_TRUE(test_support::stopped_at_poll(3, [&] { editor::export_table_text(host); }));
    EXPECT_TRUE(QDir(work).entryList({QStringLiteral("*.txt")}, QDir::Files).isEmpty());
    EXPECT_TRUE(started.empty()) << "no editor for a stopped export";
}

}  // namespace
