/*
 * Runs the program's start against a temporary work folder. panestart_prepare sets up the frame,
 * reads the settings file and opens the import window, which is registered as Form1 and becomes
 * the active form. The tests then use that window as the parent of a progress window, as the
 * receiver of F8, and as the window whose closing ends the event loop. The last test points the
 * configuration folder at a temporary one before it writes any settings.
 */
#include "shell_fixture.h"

#include "core/codepage.h"
#include "core/program_settings.h"
#include "core/scope_exit.h"
#include "shell/data_session_window.h"
#include "shell/progress.h"
#include "tables/session.h"
#include "ui/frame.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenuBar>
#include <QTimer>
#include <QTreeWidget>

namespace {

class PanestartTest : public ShellTest {};

TEST_F(PanestartTest, PreparesTheFrameAndOpensTheImportWindow) {
    ui::Frame frame;
    const QString work = dir.path() + QStringLiteral("/work/");
    ASSERT_TRUE(shell::panestart_prepare(&frame, {work}));
    EXPECT_EQ(frame.windowTitle(), "auditdesk");
    EXPECT_FALSE(frame.closable());
    EXPECT_FALSE(frame.close());
    EXPECT_TRUE(frame.menuBar()->actions().isEmpty());
    EXPECT_FALSE(ui::overwrite_confirmation());
    EXPECT_EQ(core::vars().get(QStringLiteral("lname")).as_double(), 0);
    EXPECT_EQ(core::default_folder(), work);  // the folder that holds MMConst

    ui::Form* importexp = ui::forms().find(QStringLiteral("Form1"));
    ASSERT_NE(importexp, nullptr);
    EXPECT_EQ(importexp->design_name(), "Importexp");
    EXPECT_EQ(ui::forms().active(), importexp);

    // A progress window made now takes the active window as its parent.
    {
        // The block matters: the progress window disables its parent when made and enables it
        // again when destroyed at the closing brace.
        shell::progess2 p;
        EXPECT_EQ(p.P_Form, importexp);
        EXPECT_FALSE(importexp->isEnabled());
    }
    EXPECT_TRUE(importexp->isEnabled());
}

TEST_F(PanestartTest, F8ListsTheOpenTablesOfEverySession) {
    tables::Session& s = tables::session(1);
    s.create_cursor(QStringLiteral("plan2"), {tables::FieldSpec{QStringLiteral("name"), 'C', 10}});
    ui::Frame frame;
    ASSERT_TRUE(shell::panestart_prepare(&frame, {dir.path() + QStringLiteral("/work/")}));
    // F8 goes to the import window as a key event, so the route from key to window is tested too.
    QKeyEvent f8(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier);
    QApplication::sendEvent(ui::forms().find(QStringLiteral("Form1")), &f8);
    shell::show_data_session();  // a second press brings the same window
    const auto open = ui::forms().find_by_class(QStringLiteral("datasession"));
    ASSERT_EQ(open.size(), 1);
    auto* list = static_cast<shell::DataSessionWindow*>(open.first())->list();
    ASSERT_GE(list->topLevelItemCount(), 1);
    QTreeWidgetItem* session1 = list->topLevelItem(0);
    QHash<QString, QString> rows;  // alias: record count
    for (int i = 0; i < session1->childCount(); ++i)
        rows.insert(session1->child(i)->text(1), session1->child(i)->text(2));
    EXPECT_EQ(rows.size(), 2);  // with the start's Grdstyle
    EXPECT_EQ(rows.value(QStringLiteral("PLAN2")), "0");
    EXPECT_TRUE(rows.contains(QStringLiteral("GRDSTYLE")));
    // The session is fetched by number and does not belong to the test, so its tables are closed
    // here by hand.
    s.close_all();
}

TEST_F(PanestartTest, ClosingTheImportWindowEndsTheEventLoop) {
    ui::Frame frame;
    ASSERT_TRUE(shell::panestart_prepare(&frame, {dir.path() + QStringLiteral("/work/")}));
    ui::Form* importexp = ui::forms().find(QStringLiteral("Form1"));
    ASSERT_NE(importexp, nullptr);
    // A zero timer runs once exec has started, so the close happens inside the loop it has to end.
    QTimer::singleShot(0, importexp, [importexp] { importexp->close(); });
    QTimer net;  // only so that a fault fails the test instead of hanging it
    net.setSingleShot(true);
    // Exit code 1 differs from the expected 0, so running into the time limit is reported as a
    // failure.
    QObject::connect(&net, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    net.start(20000);
    EXPECT_EQ(QApplication::exec(), 0);  // returns: the program would end here
}

TEST_F(PanestartTest, TheStartReadsTheProgramsSettingsFileAndNamesADamagedOne) {
    const QByteArray saved_config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toLocal8Bit());
    // Runs on an early exit too, since a failed ASSERT returns from the test at once.
    core::ScopeExit restore([&] {
        qputenv("XDG_CONFIG_HOME", saved_config);
        core::install_program_settings({});
    });
    const QString file = core::program_settings_path();
    // Must stop the test before the writes below, or they could overwrite the user's own settings
    // file.
    ASSERT_TRUE(file.startsWith(dir.path()));
    QDir().mkpath(QFileInfo(file).absolutePath());
    auto write = [&](const QString& text) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(core::to_cp1251(text));
    };
    write(QStringLiteral("[drives]\nC: = %1/c\n[programs]\neditor = mousepad\nhelp = /doc/справка.html\n")
              .arg(dir.path()));

    ui::Frame frame;
    ASSERT_TRUE(shell::panestart_prepare(&frame, {dir.path() + QStringLiteral("/work/")}));
    EXPECT_EQ(core::program_settings().editor, "mousepad");
    EXPECT_EQ(core::program_settings().help_address, "/doc/справка.html");
    // The drive line maps C: to the folder c under the temporary one, and the backslashes turn
    // into slashes.
    EXPECT_EQ(core::to_linux_path(QStringLiteral("C:\\Audit\\t_trud.dbf")), dir.path() + "/c/Audit/t_trud.dbf");
    EXPECT_TRUE(prompts->boxes().empty());

    // A damaged file: named in a message, and the defaults hold.
    write(QStringLiteral("[programs]\neditor = mousepad\nэто не настройка\n"));
    // The bad third line rejects the file as a whole: the valid editor line above it is not used,
    // and the drive read earlier is dropped as well.
    EXPECT_FALSE(shell::read_program_settings());
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_TRUE(prompts->boxes()[0].text.contains(QDir::toNativeSeparators(file)));
    EXPECT_TRUE(prompts->boxes()[0].text.contains(QStringLiteral("строка 3")));
    EXPECT_EQ(core::program_settings().editor, "xdg-open");
    EXPECT_TRUE(core::drive_map().empty());
}

}  // namespace
