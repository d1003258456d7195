/*
 * Checks progress display in two forms: a status text made by drawstatus, and a window that counts
 * steps, disables its parent and places itself over it. The window's destructor enables the parent
 * again, so its scope must close before the parent is checked.
 */
#include "shell_fixture.h"

#include "shell/ponstatus.h"
#include "shell/progress.h"

#include <QLabel>
#include <QPushButton>

namespace {

class ProgressTest : public ShellTest {};

TEST_F(ProgressTest, DrawstatusTexts) {
    shell::ponstatus p;
    EXPECT_TRUE(p.drawstatus(5, 0, QStringLiteral("T")));  // a total of 0 shows nothing
    EXPECT_TRUE(prompts->records().empty());

    // One copy of the indicator string per whole percent: 1 of 3 gives 33 copies, here of the
    // two-character default.
    EXPECT_TRUE(p.drawstatus(1, 3, QStringLiteral("T")));
    EXPECT_EQ(prompts->last_status(),
              QStringLiteral("||").repeated(33) + QStringLiteral("    33.33333% работа с файлом T"));

    p.pIndicatorStyle = QStringLiteral("|");
    EXPECT_TRUE(p.drawstatus(2, 4, QStringLiteral("T"), QStringLiteral("NAME"), 7));
    EXPECT_EQ(prompts->last_status(),
              QStringLiteral("|").repeated(50) + QStringLiteral("    50.00000% работа с файлом T по полю NAME"
                                                                " осталось полей          7"));
}

TEST_F(ProgressTest, Progess2CountsTenStepsAndDisablesItsParent) {
    QWidget parent;
    parent.show();
    {
        shell::progess2 p(&parent);
        EXPECT_FALSE(parent.isEnabled());
        EXPECT_EQ(p.Progress->lblPctComplete->text(), "0.00%");
        p.pcount = 10;
        for (int i = 0; i < 10; ++i) p.refreshdisplay();
        EXPECT_EQ(p.pstep, 10);
        EXPECT_EQ(p.Progress->OleProgress->value(), p.Progress->OleProgress->maximum());
        EXPECT_EQ(p.Progress->lblPctComplete->text(), "100.00 %");
        EXPECT_TRUE(p.cmdCancel->isHidden());
        // The button is hidden, but a click from code still works and must set the flag.
        p.cmdCancel->click();
        EXPECT_TRUE(p.CancelFlag);

        // With explicit numbers the percentage comes from the arguments, 1 of 4, and not from
        // pstep.
        p.refreshdisplay(0, 1, 4, QStringLiteral("Заполняю таблицу EXCEL..."));
        EXPECT_EQ(p.Progress->lblPctComplete->text(), " 25.00 %");
        EXPECT_EQ(p.windowTitle(), "Заполняю таблицу EXCEL...");
    }
    EXPECT_TRUE(parent.isEnabled());

    shell::progess2 orphan;  // no active window: nothing to disable
    EXPECT_TRUE(orphan.P_Form.isNull());
}

TEST_F(ProgressTest, PlacementOverTheParentStaysOnScreen) {
    const QSize self(300, 100), screen(1000, 800);
    // Centred: x is 100 + (500 - 300) / 2 = 200, y is 100 + (400 - 100) / 2 = 250.
    EXPECT_EQ(shell::progressform::centred_over(QRect(100, 100, 500, 400), self, screen), QPoint(200, 250));
    EXPECT_EQ(shell::progressform::centred_over(QRect(-400, -400, 100, 100), self, screen), QPoint(5, 10));
    // Centring would give 950 and 1050, so the place is held at 1000 - 300 - 10 and 800 - 100 -
    // 30.
    EXPECT_EQ(shell::progressform::centred_over(QRect(900, 900, 400, 400), self, screen), QPoint(690, 670));
}

}  // namespace
