/*
 * Runs suite::start2 on throwaway working folders and compares its result with the folder
 * contents, the settings file, the boxes shown and the call log. The start tests script the
 * answers first, call start2, then read the files back through fresh handles; several break one
 * file in between and start again. The remaining tests drive the taskbar and the stop question
 * directly. Much of what they touch is process-wide (environment, default folder, data session 1,
 * variables, prompts, cancel handler), so each test has to put it back for the next one.
 */
#include "core/cancel.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/saved_vars.h"
#include "core/vars.h"
#include "support/file_size_limit.h"
#include "suite/audit_tables.h"
#include "suite/grid_style.h"
#include "suite/start2.h"
#include "suite/stopit.h"
#include "suite/suite_log.h"
#include "suite/taskbar.h"
#include "ui/prompts.h"
#include "tables/dbf_file.h"
#include "tables/session.h"
#include "ui/form.h"
#include "ui/forms.h"
#include "ui/frame.h"
#include "ui/scripted_prompts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiArea>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives each test its own temporary folder and scripted prompts. The folder is a member, so it is
// deleted only after TearDown has closed the tables of session 1 that lie in it.
class SuiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A call of this callback becomes a test failure, so a start that should ask nothing needs
        // no check of its own.
        prompts =
            std::make_shared<ui::ScriptedPrompts>([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
        ui::set_prompts(prompts);
        // Taken before the test body runs, because a successful start2 moves the default folder.
        saved_folder = core::default_folder();
        log = dir.path() + QStringLiteral("/calls.jsonl");
        qputenv("AUDITDESK_SUITE_LOG", log.toLocal8Bit());
        saved_data_home = qgetenv("XDG_DATA_HOME");
        // suite::default_workdir follows this variable, so answering Yes to the default folder
        // still lands inside dir.
        qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/xdg")).toLocal8Bit());
    }
    void TearDown() override {
        // Fails the test when a scripted answer was not used up, that is, when an expected
        // question was not asked.
        EXPECT_TRUE(prompts->all_answered());
        qunsetenv("AUDITDESK_SUITE_LOG");
        qputenv("XDG_DATA_HOME", saved_data_home);
        core::set_default_folder(saved_folder);
        tables::session(1).close_all();
        core::vars().clear_for_tests();
        ui::set_prompts(nullptr);
    }
    // Reads the call log as one JSON object per line. A log that cannot be opened gives an empty
    // list, and the empty piece after the final newline is skipped.
    QList<QJsonObject> log_lines() {
        QList<QJsonObject> out;
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (!line.isEmpty()) out.append(QJsonDocument::fromJson(line).object());
        }
        return out;
    }
    std::shared_ptr<ui::ScriptedPrompts> prompts;
    QTemporaryDir dir;
    QString saved_folder, log;
    QByteArray saved_data_home;
};

TEST_F(SuiteTest, FirstStartCreatesTheWorkingFolderAndSettingsPointingAtIt) {
    const QString work = dir.path() + QStringLiteral("/work/");
    ASSERT_TRUE(suite::start2({work}));
    EXPECT_EQ(core::default_folder(), work);
    const core::MMConst m = core::read_mmconst(work + QStringLiteral("MMConst"));
    // The quotes are part of the stored value in mma4 and mma5, while mmpath_prog holds the bare
    // path.
    EXPECT_EQ(m.get(QStringLiteral("mma4")).as_string(), u'"' + work + u'"');
    const QString prog = suite::program_folder_of(work);
    EXPECT_EQ(m.get(QStringLiteral("mma5")).as_string(), u'"' + prog + u'"');
    EXPECT_EQ(m.get(QStringLiteral("mmpath_prog")).as_string(), prog);
    EXPECT_TRUE(m.connection.database.trimmed().isEmpty());  // no server target
    for (const char* sub : {"data", "form", "prog", "report", "system", "LOG"})
        EXPECT_TRUE(QDir(prog + QLatin1String(sub)).exists()) << sub;

    auto& v = core::vars();
    EXPECT_EQ(v.text(QStringLiteral("nameapp")), "auditdesk");
    EXPECT_EQ(v.get(QStringLiteral("MMmovable")).as_double(), 1);
    EXPECT_EQ(v.get(QStringLiteral("taskbar")).as_object(), suite::taskbar());
    EXPECT_TRUE(v.exists(QStringLiteral("a12")));

    // A second start finds the settings and leaves them as they are.
    const QByteArray before = [&] {
        QFile f(work + QStringLiteral("MMConst"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    ASSERT_TRUE(suite::start2({work}));
    QFile f(work + QStringLiteral("MMConst"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(log_lines().last().value(QStringLiteral("call")).toString(), "start2");
}

TEST_F(SuiteTest, AGridStyleTableThatDoesNotOpenIsNamedAndLeftAsItIs) {
    const QString work = dir.path() + QStringLiteral("/work/");
    ASSERT_TRUE(suite::start2({work}));
    const QString file = suite::grdstyle_path(suite::program_folder_of(work));
    EXPECT_TRUE(tables::session(1).used(QStringLiteral("Grdstyle")));
    // The first start left Grdstyle open in session 1; it is closed before its file is overwritten
    // underneath it.
    tables::session(1).close_all();
    {
        // The inner scope closes the file, which flushes the text to disk before start2 reads it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not a table");
    }
    ASSERT_TRUE(suite::start2({work}));  // the run goes on without layouts
    EXPECT_FALSE(tables::session(1).used(QStringLiteral("Grdstyle")));
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_TRUE(prompts->boxes()[0].text.contains(QDir::toNativeSeparators(file)));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "not a table");
}

TEST_F(SuiteTest, DefaultWorkingFolderLiesUnderTheUsersDataFolder) {
    EXPECT_EQ(suite::default_workdir(), dir.path() + QStringLiteral("/xdg/auditdesk/"));
    // Without an argument start2 takes the default working folder and creates it on this first
    // use.
    ASSERT_TRUE(suite::start2());
    EXPECT_EQ(core::default_folder(), suite::default_workdir());
}

TEST_F(SuiteTest, UnreadableSettingsOfferTheDefaultFolder) {
    const QString work = dir.path() + QStringLiteral("/broken/");
    QDir().mkpath(work);
    QFile f(work + QStringLiteral("MMConst"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The settings line is typed N but its text is no number, so reading the settings fails.
    f.write("mma7 N not-a-number\r\n");
    f.close();

    // Each failed start uses up one scripted answer: No makes start2 return false, Yes makes it
    // carry on in the default folder and return true.
    prompts->expect(QStringLiteral("Открыть папку по умолчанию"), ui::Answer::No);
    EXPECT_FALSE(suite::start2({work}));
    EXPECT_TRUE(prompts->boxes()[0].message.text.contains(QDir::toNativeSeparators(work)));

    prompts->expect(QStringLiteral("Открыть папку по умолчанию"), ui::Answer::Yes);
    EXPECT_TRUE(suite::start2({work}));
    EXPECT_EQ(core::default_folder(), suite::default_workdir());

    // A folder with files but no settings is not taken for a first start either.
    const QString other = dir.path() + QStringLiteral("/other/");
    // An empty subfolder is enough for the folder to count as in use, so start2 asks instead of
    // creating settings there.
    QDir().mkpath(other + QStringLiteral("sub"));
    prompts->expect(QStringLiteral("нет файла настроек"), ui::Answer::Yes);
    EXPECT_TRUE(suite::start2({other}));
    EXPECT_FALSE(QFile::exists(other + QStringLiteral("MMConst")));
}

TEST_F(SuiteTest, SettingsNamingAProgramFolderThatIsNotThereAreRefusedWithItsName) {
    const QString gone = dir.path() + QStringLiteral("/gone/program/");
    struct Case {
        const char* what;
        // chopped(3) drops "am/", so the cut value ends in "/gone/progr" and has no closing quote.
        QString settings;
    } cases[] = {
        // The file ends in the middle of a value: no closing quote, no mmpath_prog.
        {"cut off", QStringLiteral("mma1 C auditmain\r\nmma5 C \"") + gone.chopped(3)},
        {"folder gone", QStringLiteral("mma1 C auditmain\r\nmmpath_prog C ") + gone + QStringLiteral("\r\n")},
    };
    for (const Case& c : cases) {
        const QString work = dir.path() + QStringLiteral("/w-") + QLatin1String(c.what) + u'/';
        // With everything else in place, the settings written below are the only reason for the
        // refusal.
        ASSERT_TRUE(suite::start2({work}));  // a whole working folder first
        QFile f(work + QStringLiteral("MMConst"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.settings.toLocal8Bit());
        f.close();
        // Boxes pile up over the cases here, so the check is for one more than before and the text
        // is taken from the last one.
        const int before = int(prompts->boxes().size());
        prompts->expect(QStringLiteral("Открыть папку по умолчанию"), ui::Answer::No);
        EXPECT_FALSE(suite::start2({work})) << c.what;
        ASSERT_EQ(int(prompts->boxes().size()), before + 1) << c.what;
        const QString text = prompts->boxes().back().message.text;
        EXPECT_TRUE(text.contains(QStringLiteral("MMConst"))) << c.what;
        EXPECT_TRUE(text.contains(QStringLiteral("папки программы"))) << c.what << text.toStdString();
    }

    // The working folder's own program folder, removed, is simply made again.
    const QString work = dir.path() + QStringLiteral("/w-own/");
    ASSERT_TRUE(suite::start2({work}));
    // The settings still name this folder. Unlike the "gone" folder above it is the working
    // folder's own, so no answer is scripted and the start must succeed.
    ASSERT_TRUE(QDir(suite::program_folder_of(work)).removeRecursively());
    EXPECT_TRUE(suite::start2({work}));
    EXPECT_TRUE(QDir(suite::program_folder_of(work) + QStringLiteral("data")).exists());
}

TEST_F(SuiteTest, AnAuditTableThatDoesNotOpenIsNamedAndOffersTheDefaultFolder) {
    const QString work = dir.path() + QStringLiteral("/w-table/");
    ASSERT_TRUE(suite::start2({work}));
    const QByteArray garbage = QByteArray("not a table\n").repeated(4);
    for (const char* name : {"t_trud.dbf", "reestr.dbf"}) {
        QFile f(work + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(garbage);
        f.close();
        // Clearing the records lets each pass expect exactly one box and find it at index 0.
        prompts->clear_records();
        prompts->expect(QStringLiteral("Открыть папку по умолчанию"), ui::Answer::No);
        EXPECT_FALSE(suite::start2({work})) << name;
        ASSERT_EQ(prompts->boxes().size(), 1u) << name;
        EXPECT_TRUE(prompts->boxes()[0].message.text.contains(work + QLatin1String(name))) << name;
        QFile back(work + QLatin1String(name));
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        EXPECT_EQ(back.readAll(), garbage) << name;  // left as it is
        // The bad file has to go before the tables are created again; otherwise the reestr.dbf
        // pass could stop at t_trud.dbf and name the wrong table.
        QFile::remove(work + QLatin1String(name));
        suite::create_audit_tables(work);  // whole again for the next case
    }
}

TEST_F(SuiteTest, AWorkingFolderThatCannotBeMadeIsNamed) {
    // A plain file stands where a parent folder is needed, so creating the folder below it fails
    // whatever the user's rights are.
    const QString file = dir.path() + QStringLiteral("/файл");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString work = file + QStringLiteral("/папка аудита/");
    prompts->expect(QStringLiteral("Открыть папку по умолчанию"), ui::Answer::No);
    EXPECT_FALSE(suite::start2({work}));
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_TRUE(prompts->boxes()[0].message.text.startsWith(QStringLiteral("Не удалось создать папку ") + work))
        << prompts->boxes()[0].message.text.toStdString();
}

// Lists hidden files too, so a leftover temporary file with a leading dot shows up. Sorting makes
// the result comparable with a fixed list, and a folder that does not exist gives an empty one.
QStringList files_in(const QString& folder) {
    QStringList out;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        out << fi.fileName();
    out.sort();
    return out;
}

TEST_F(SuiteTest, AFirstStartThatCannotWriteLeavesNothingAndTheNextStartMakesEverything) {
    // The settings file is written first, then t_trud (header 1097 bytes), reestr (1289), ...
    const struct {
        // The limit holds for each file separately, not for their sum. At 900 the settings fit but
        // the 1097 byte header does not; at 1200 that header fits and the 1289 byte one fails.
        rlim_t limit;
        QStringList left;  // what the failed start leaves in the working folder
    } cases[] = {
        {64, {}},
        {900, {"MMConst"}},
        {1200, {"MMConst", "t_trud.dbf", "t_trud.fpt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        const QString work = dir.path() + QStringLiteral("/full%1/").arg(c.limit);
        prompts->expect(QStringLiteral("Открыть папку по умолчанию"), ui::Answer::No);
        {
            // Lives for this one start only, since it hits every file the process writes; the
            // checks and the second start need it gone.
            test_support::FileSizeLimit full(c.limit);
            EXPECT_FALSE(suite::start2({work}));
        }
        ASSERT_FALSE(prompts->boxes().empty());
        EXPECT_TRUE(prompts->boxes().back().message.text.contains(QStringLiteral("Ошибка записи")))
            << prompts->boxes().back().message.text.toStdString();
        // No empty or cut file, no temporary one.
        EXPECT_EQ(files_in(work).join(u' ').toStdString(), c.left.join(u' ').toStdString());

        // With room again, the next start asks nothing and makes what is missing.
        prompts->clear_records();
        ASSERT_TRUE(suite::start2({work}));
        EXPECT_TRUE(prompts->boxes().empty());
        // Reading the settings back shows that the file is complete, not merely present.
        EXPECT_NO_THROW(core::read_mmconst(work + QStringLiteral("MMConst")));
        for (const QString& name : suite::audit_table_names()) {
            auto t = tables::DbfFile::open(work + name + QStringLiteral(".dbf"));
            EXPECT_TRUE(t->damaged().isEmpty()) << name.toStdString();
            EXPECT_TRUE(t->writable());
        }
        for (const QString& f : files_in(work)) EXPECT_FALSE(f.startsWith(u'.')) << f.toStdString();
        prompts->clear_records();
    }
}

TEST_F(SuiteTest, TaskbarKeepsItsListAndLogsWithoutPasswords) {
    suite::Taskbar bar;
    bar.AddObj(QStringLiteral("_A1"), QStringLiteral("Выборка"));
    bar.AddObj(QStringLiteral("_B2"), QStringLiteral("DRIVER=SQL Server;uid=u;pwd=secret;"));
    // Names match without regard to case: "_a1" updates the entry of "_A1", which keeps its first
    // spelling and place. The call is still logged, hence four lines below.
    bar.AddObj(QStringLiteral("_a1"), QStringLiteral("Выборка 2"));  // the same window again
    EXPECT_EQ(bar.names(), (QStringList{"_A1", "_B2"}));
    bar.delobj(QStringLiteral("_A1"));
    EXPECT_EQ(bar.names(), QStringList{"_B2"});
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].value(QStringLiteral("standin")).toString(), "taskbar");
    EXPECT_EQ(lines[0].value(QStringLiteral("call")).toString(), "AddObj");
    EXPECT_EQ(lines[1].value(QStringLiteral("caption")).toString(), "DRIVER=SQL Server;uid=u;pwd=***;");
    EXPECT_EQ(lines[3].value(QStringLiteral("call")).toString(), "delobj");

    // The variable is looked up again at each call, so unsetting it stops the log at once while
    // the four old lines stay readable.
    qunsetenv("AUDITDESK_SUITE_LOG");
    bar.AddObj(QStringLiteral("_C3"), QStringLiteral("x"));
    EXPECT_EQ(log_lines().size(), 4);  // no log without the setting
}

TEST_F(SuiteTest, AClosedWindowLeavesTheTaskbarButALaterWindowOfItsNameStays) {
    ui::forms().register_form(QStringLiteral("tb_probe"), [] { return new ui::Form(QStringLiteral("tb_probe")); });
    suite::Taskbar bar;
    ui::OpenOptions o;
    o.name = QStringLiteral("_W1");
    o.show = false;
    // QPointer turns null when the form is destroyed, which is how the test sees that a window is
    // really gone.
    QPointer<ui::Form> first = ui::forms().open(QStringLiteral("tb_probe"), {}, o);
    ASSERT_TRUE(first);
    bar.AddObj(o.name, QStringLiteral("первое"));
    // The first closes; before it is gone, a second window takes its name.
    first->Release();
    QPointer<ui::Form> second = ui::forms().open(QStringLiteral("tb_probe"), {}, o);
    ASSERT_TRUE(second);
    bar.AddObj(o.name, QStringLiteral("второе"));
    // No event loop runs here, so the pending deletion is delivered by hand. The first form's end
    // must not take away the entry that now belongs to the second.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    ASSERT_EQ(bar.entries().size(), 1);
    EXPECT_EQ(bar.entries()[0].caption, QStringLiteral("второе"));
    // The second goes without a delobj: its entry goes with it.
    second->Release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(second);
    EXPECT_TRUE(bar.entries().isEmpty());
    // The fixture does not reset the form registry, so the probe form is removed here.
    ui::forms().clear_for_tests();
}

TEST_F(SuiteTest, StopitAsksAndItsAnswerDecides) {
    suite::install_stopit();
    core::EscInterrupts on;
    prompts->expect(QStringLiteral("Прервать?"), ui::Answer::No);
    core::request_cancel();
    EXPECT_NO_THROW(core::poll_cancel());
    prompts->expect(QStringLiteral("Прервать?"), ui::Answer::Yes);
    // The No answer dealt with the earlier request, so a new one is raised for the next poll to
    // ask about.
    core::request_cancel();
    EXPECT_THROW(core::poll_cancel(), core::Abandon);
    // TearDown leaves the cancel handler alone; if it stayed installed, a later test's poll could
    // ask this question.
    core::set_cancel_handler({});
}

TEST(Taskbar, ItsStripIsThinAndThereFromTheStartSoTheWindowAreaKeepsItsSize) {
    ui::Frame frame;
    frame.resize(1200, 990);
    frame.show();
    suite::Taskbar bar;
    bar.dock_into_frame();
    // Layout is done while events are processed, so the height is read only afterwards. It is
    // measured with the bar docked but empty, and two entries must not change it.
    QApplication::processEvents();
    const int area = frame.mdi()->height();
    EXPECT_GT(area, 990 - 120);
    bar.AddObj(QStringLiteral("asql"), QStringLiteral("Запросы"));
    bar.AddObj(QStringLiteral("test_form2ns"), QStringLiteral("Результат"));
    QApplication::processEvents();
    EXPECT_EQ(frame.mdi()->height(), area);
    EXPECT_EQ(bar.view()->count(), 2);
    EXPECT_EQ(bar.view()->accessibleDescription(), "taskbar_list");
}

}  // namespace
