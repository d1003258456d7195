// The start program opens the audit file's main window beside the import window.
#include "shell/shell_fixture.h"

#include "filetools/audit_main_window.h"
#include "filetools/filetools_forms.h"
#include "tables/session.h"
#include "ui/frame.h"
#include "ui/keyed_tree.h"

namespace {

class MainWindowStart : public ShellTest {};

TEST_F(MainWindowStart, OpensUnderTheNameOfTheSettingsOverTheWorkingFoldersAuditFile) {
    // The form registry is global and may already hold the file tool forms, so they are registered
    // only when auditmain is absent.
    if (!ui::forms().is_registered(QStringLiteral("auditmain"))) filetools::register_filetools_forms();
    ui::Frame frame;
    const QString work = dir.path() + QStringLiteral("/work/");
    ASSERT_TRUE(shell::panestart_prepare(&frame, {work}));
    auto* main = qobject_cast<filetools::AuditMainWindow*>(ui::forms().find(QStringLiteral("auditmain")));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->tmpworkdir, core::quote_folder(work));
    // The folder already ends in a slash, so the bare file name is appended to give the expected
    // table path.
    EXPECT_EQ(tables::session(main->data_session()).get(QStringLiteral("T_TRUD")).dbf_path(),
              work + QStringLiteral("t_trud.dbf"));
    EXPECT_EQ(main->pane_tree(1)->node_count(), 1);  // a new audit file: the root alone
    ASSERT_NE(ui::forms().find(QStringLiteral("Form1")), nullptr);
    // Both windows are open at this point, but Form1 stays the active one: opening the main window
    // must not leave it in front.
    EXPECT_EQ(ui::forms().active(), ui::forms().find(QStringLiteral("Form1")));
}

}  // namespace
