#include "shell_fixture.h"

#include "shell/data_session_window.h"
#include "shell/progress.h"
#include "tables/session.h"
#include "ui/frame.h"

#include <QApplication>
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
    QKeyEvent f8(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier);
    QApplication::sendEvent(ui::forms().find(QStringLiteral("Form1")), &f8);
    shell::show_data_session();  // a second press brings the same window
    const auto open = ui::forms().find_by_class(QStringLiteral("datasession"));
    ASSERT_EQ(open.size(), 1);
    auto* list = static_cast<shell::DataSessionWindow*>(open.first())->list();
    ASSERT_GE(list->topLevelItemCount(), 1);
    QTreeWidgetItem* session1 = list->topLevelItem(0);
    ASSERT_EQ(session1->childCount(), 1);
    EXPECT_EQ(session1->child(0)->text(1), "PLAN2");
    EXPECT_EQ(session1->child(0)->text(2), "0");
    s.close(QStringLiteral("plan2"));
}

TEST_F(PanestartTest, ClosingTheImportWindowEndsTheEventLoop) {
    ui::Frame frame;
    ASSERT_TRUE(shell::panestart_prepare(&frame, {dir.path() + QStringLiteral("/work/")}));
    ui::Form* importexp = ui::forms().find(QStringLiteral("Form1"));
    ASSERT_NE(importexp, nullptr);
    QTimer::singleShot(0, importexp, [importexp] { importexp->close(); });
    QTimer net;  // only so that a fault fails the test instead of hanging it
    net.setSingleShot(true);
    QObject::connect(&net, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    net.start(20000);
    EXPECT_EQ(QApplication::exec(), 0);  // returns: the program would end here
}

}  // namespace
