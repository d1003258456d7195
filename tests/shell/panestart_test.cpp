#include "shell_fixture.h"

#include "shell/progress.h"
#include "ui/frame.h"

#include <QMenuBar>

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
        shell::progess2 p;
        EXPECT_EQ(p.P_Form, importexp);
        EXPECT_FALSE(importexp->isEnabled());
    }
    EXPECT_TRUE(importexp->isEnabled());

    shell::show_data_session();  // F8
    EXPECT_EQ(prompts->boxes().size(), 1u);
}

}  // namespace
