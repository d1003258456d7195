/*
 * Drives the base data window through a subclass that counts refreshes, undos and saves, so a test
 * can tell what a move, an append or a close asked of it. The fixture fills a source table in the
 * window's own session and leaves another table selected, which exposes an operation that works on
 * the wrong area. Moves, AddNew and close first settle pending changes, so answers are queued on
 * prompts before the call that asks, and the boxes shown are read afterwards. The later tests
 * cover what surrounds the data: the ini file, the window menu, the refresh timer, colours and
 * resizing.
 */
#include "shell_fixture.h"

#include "shell/baseform.h"
#include "shell/export_to_excel.h"
#include "shell/ini_file.h"
#include "shell/refresh_timer.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/frame.h"
#include "ui/members.h"

#include <QAction>
#include <QColorDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

namespace {

using namespace shell;

// A data window that writes down what the base class asks of it.
class Probe : public baseform {
public:
    Probe() : baseform(QStringLiteral("probe")) {}
    int refreshes = 0, undos = 0, saves = 0;
    bool save_result = true;
    void RefreshForm() override {
        ++refreshes;
        baseform::RefreshForm();
    }
    // The base version is not called, so lAllowNew and lAllowEdits keep the values a test gave
    // them and one pending state can serve several moves in a row.
    void Undo() override { ++undos; }
    bool Save() override {
        ++saves;
        return save_result;
    }
    using baseform::pending_change_check;
    bool init(std::vector<core::Value> args = {}) { return Init(args); }
    void activate() { Activate(); }
};

class BaseformTest : public ShellTest {
protected:
    // Table "src" with records 1 to n in the window's session, left selected elsewhere.
    tables::Cursor& table(Probe& f, int n) {
        tables::Session& s = f.work_session();
        auto& c = s.create_cursor(QStringLiteral("src"), {tables::make_field(QStringLiteral("n"), 'N', 5)});
        for (int i = 1; i <= n; ++i) c.append({core::Value::number(i)});
        // Navigation tests count from record 1, so the pointer is put there after the appends.
        // With n equal to 0 there is no record to stand on.
        c.go_top();
        s.create_cursor(QStringLiteral("other"), {tables::make_field(QStringLiteral("x"), 'C', 3)});
        f.SourceTable = QStringLiteral("src");
        return c;
    }
};

TEST_F(BaseformTest, StartsAsTheFrameworkSaysWithItsOwnSessionTimerAndExportMember) {
    Probe f;
    EXPECT_EQ(f.caption(), "Базовая форма");
    EXPECT_TRUE(f.key_preview());
    EXPECT_EQ(f.minimumWidth(), 60);
    EXPECT_EQ(f.minimumHeight(), 50);
    // The window must not share the session that tables::session(1) returns, or its record
    // pointers and selected area would mix with that one's.
    EXPECT_NE(f.data_session(), 1);
    EXPECT_FALSE(f.DataChanged());
    EXPECT_FALSE(f.IsNewAndEmpty());
    ASSERT_NE(f.rtimer(), nullptr);
    EXPECT_EQ(f.rtimer()->interval(), 0);
    EXPECT_FALSE(f.rtimer()->running());
    EXPECT_EQ(f.get(QStringLiteral("solidar")).as_double(), -1);
    EXPECT_TRUE(is_base_form(&f));
    EXPECT_FALSE(is_base_form(f.to_excel()));
    // The members must be reachable by name as the same objects the typed accessors give, not as
    // copies.
    EXPECT_EQ(f.get(QStringLiteral("ToExcel")).as_object(), f.to_excel());
    EXPECT_EQ(f.get(QStringLiteral("rtimer")).as_object(), f.rtimer());
}

// A move answers FILE_CANCEL when the pointer was already where it was sent, FILE_BOF or FILE_EOF
// when it reached or ran off an end, and FILE_OK otherwise. Last answers FILE_EOF even though it
// lands on a valid record.
TEST_F(BaseformTest, NavigationReportsMovesEndsAndNoMoves) {
    Probe f;
    tables::Cursor& c = table(f, 3);
    f.work_session().select(QStringLiteral("other"));
    EXPECT_EQ(f.First(), FILE_CANCEL);  // already on the first record
    EXPECT_EQ(f.refreshes, 0);
    EXPECT_EQ(f.work_session().cursor(f.work_session().selected_area()), &c);  // the source was selected
    EXPECT_EQ(f.Prior(), FILE_BOF);
    EXPECT_EQ(c.recno(), 1);
    EXPECT_EQ(f.Next(), FILE_OK);
    EXPECT_EQ(c.recno(), 2);
    EXPECT_EQ(f.Last(), FILE_EOF);
    EXPECT_EQ(c.recno(), 3);
    EXPECT_EQ(f.Last(), FILE_CANCEL);
    EXPECT_EQ(f.Next(), FILE_EOF);  // passes the end and steps back
    EXPECT_EQ(c.recno(), 3);
    EXPECT_FALSE(c.eof());
    EXPECT_EQ(f.Prior(), FILE_OK);
    EXPECT_EQ(f.First(), FILE_BOF);
    EXPECT_EQ(c.recno(), 1);
    // From record 1 the pointer goes to 2, 3, 3, 2 and 1. A Prior or Next that ran off an end and
    // came back adds no refresh, nor does a call answered with FILE_CANCEL.
    EXPECT_EQ(f.refreshes, 4);  // Next, Last, Prior, First moved

    // Delete on the last record shown goes past the end and one back.
    f.Last();
    // The deleted record 3 is passed over on the way back, so one step back from the end lands on
    // record 2.
    EXPECT_TRUE(f.Delete());
    EXPECT_EQ(c.recno(), 2);
    EXPECT_TRUE(c.deleted() == false);
}

TEST_F(BaseformTest, AnEmptyTableGivesNoMoveAndAddNewAppendsToTheSource) {
    Probe f;
    tables::Cursor& c = table(f, 0);
    EXPECT_EQ(f.First(), FILE_CANCEL);
    EXPECT_EQ(f.Last(), FILE_CANCEL);
    f.work_session().select(QStringLiteral("other"));
    EXPECT_TRUE(f.AddNew());
    EXPECT_EQ(c.reccount(), 1);
    // AddNew has to select SourceTable itself. Had it appended to the selected area, the record
    // would be here.
    EXPECT_EQ(f.work_session().cursor(QStringLiteral("other"))->reccount(), 0);
}

// Two flags carry the state, and false means pending: lAllowNew for an untouched new record,
// lAllowEdits for unsaved changes. Moving, appending and closing go through the same check before
// they act.
TEST_F(BaseformTest, PendingChangeCheckUndoesAsksSavesOrCancels) {
    Probe f;
    tables::Cursor& c = table(f, 3);
    f.set_caption(QStringLiteral("Журнал"));

    // Initial state: nothing asked, nothing undone.
    EXPECT_TRUE(f.pending_change_check());
    EXPECT_EQ(f.undos, 0);

    // A new record nothing was typed into: undone without asking.
    f.lAllowNew = false;
    EXPECT_EQ(f.Next(), FILE_OK);
    EXPECT_EQ(f.undos, 1);
    // Put back by hand, because the counting Undo does not reset it and the next steps are about
    // edits alone.
    f.lAllowNew = true;

    // Unsaved changes: No undoes and moves; Yes saves and moves.
    f.lAllowEdits = false;
    // The window's caption is the title of the question, so this one is recognised by its title
    // and the next by its text.
    prompts->expect(QStringLiteral("Журнал"), ui::Answer::No);
    EXPECT_EQ(f.Next(), FILE_OK);
    EXPECT_EQ(f.undos, 2);
    prompts->expect(QStringLiteral("Записать изменения?"), ui::Answer::Yes);
    EXPECT_EQ(f.Prior(), FILE_OK);
    EXPECT_EQ(f.saves, 1);

    // A failed save cancels the move, the append and the closing.
    f.save_result = false;
    // Next, Next and Prior have led from record 1 to 2, 3 and back to 2. There is room to move on,
    // so FILE_CANCEL below can come only from the failed save and not from the end of the table.
    const qint64 at = c.recno();
    prompts->expect(QStringLiteral("Записать изменения?"), ui::Answer::Yes);
    EXPECT_EQ(f.Next(), FILE_CANCEL);
    EXPECT_EQ(c.recno(), at);
    prompts->expect(QStringLiteral("Записать изменения?"), ui::Answer::Yes);
    EXPECT_FALSE(f.AddNew());
    // The check runs before the append, so a refused AddNew leaves no blank record behind.
    EXPECT_EQ(c.reccount(), 3);
    prompts->expect(QStringLiteral("Записать изменения?"), ui::Answer::Yes);
    EXPECT_FALSE(f.close());
    const auto boxes = prompts->boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().message.title, "Журнал");
    EXPECT_EQ(boxes.back().message.buttons, ui::Buttons::YesNo);
    EXPECT_EQ(boxes.back().message.icon, ui::Icon::Question);

    // Without a selected table closing asks nothing.
    f.work_session().close_all();
    // Edits are still pending and a save would still fail, so the close succeeds only because the
    // check is passed over when no table is open.
    EXPECT_TRUE(f.close());
}

TEST_F(BaseformTest, ActivationIsSkippedOnceWhenAsked) {
    Probe f;
    table(f, 2);
    f.work_session().select(QStringLiteral("other"));
    f.IsNeedActivate = false;
    f.activate();
    // The flag works once: the skipped activation sets it back to true, and the next one selects
    // the source and refreshes again.
    EXPECT_TRUE(f.IsNeedActivate);
    EXPECT_EQ(f.refreshes, 0);
    EXPECT_EQ(f.work_session().selected_area(), f.work_session().cursor(QStringLiteral("other"))->area());
    f.activate();
    EXPECT_EQ(f.refreshes, 1);
    EXPECT_EQ(f.work_session().selected_area(), f.work_session().cursor(QStringLiteral("src"))->area());
}

TEST_F(BaseformTest, ExportMemberSaysTheExportIsNotThereYet) {
    Probe f;
    QObject* excel = f.to_excel();
    ASSERT_NE(excel, nullptr);
    EXPECT_EQ(excel->objectName(), "ToExcel");
    EXPECT_FALSE(excel->property("tphoto").toBool());
    // Called without arguments and before a table exists, the export stops at its data source
    // check. The second call names an open table and gets past that check, which gives the second
    // box.
    EXPECT_FALSE(ui::call_member(excel, QStringLiteral("export"), {}).as_bool());
    table(f, 1);
    EXPECT_FALSE(
        ui::call_member(excel, QStringLiteral("export"), {core::Value::text(QStringLiteral("src"))}).as_bool());
    const auto boxes = prompts->boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].message.text, "Не найден источник данных!");
    EXPECT_EQ(boxes[0].message.title, "ОШИБКА ЭКСПОРТА В EXCEL");
    EXPECT_TRUE(boxes[1].message.text.contains(QStringLiteral("ещё не сделан")));
}

TEST_F(BaseformTest, WindowPlaceGoesToTheIniFileAndBack) {
    core::set_default_folder(dir.path());
    const QString ini = baseform_ini_path();
    Probe f;
    f.set_caption(QStringLiteral("Окно1"));
    f.setGeometry(30, -5, 300, 200);
    f.set_back_color(0xFFFFFF);
    f.SaveWindowPos();
    // Pairs are stored vertical first: top and left, then height and width. The top of -5 is
    // written as 0, and the colour 0xFFFFFF as the decimal 16777215.
    EXPECT_EQ(ReadFromINIFile(QStringLiteral("Окно1"), QStringLiteral("WindowPositions"), ini), "0,30");
    EXPECT_EQ(ReadFromINIFile(QStringLiteral("Окно1"), QStringLiteral("WindowSize"), ini), "200,300");
    EXPECT_EQ(ReadFromINIFile(QStringLiteral("Окно1"), QStringLiteral("WindowColor"), ini), "16777215");

    // A value without a comma is the second number; a fixed border neither writes nor applies sizes.
    Probe g;
    g.BorderStyle = 2;
    g.resize(100, 80);
    SaveToINIFile(QStringLiteral("g"), QStringLiteral("WindowPositions"), QStringLiteral("120"), ini);
    SaveToINIFile(QStringLiteral("g"), QStringLiteral("WindowSize"), QStringLiteral("400,500"), ini);
    g.RestoreWindowPos(QStringLiteral("g"));
    // The lone 120 is taken as the left edge and the top falls back to 0. The stored 400,500 is
    // ignored because of the border style.
    EXPECT_EQ(g.pos(), QPoint(120, 0));
    EXPECT_EQ(g.size(), QSize(100, 80));
    g.SaveWindowPos(QStringLiteral("g2"));
    EXPECT_EQ(ReadFromINIFile(QStringLiteral("g2"), QStringLiteral("WindowSize"), ini), "");

    // Without the application object Init and Destroy leave the file alone.
    Probe h;
    // The caption names the section written above, so a restore during Init would move this window
    // to 30, 0.
    h.set_caption(QStringLiteral("Окно1"));
    h.init();
    EXPECT_NE(h.pos(), QPoint(30, 0));
}

TEST_F(BaseformTest, WindowMenuNumbersBarsAfterTheFixedOnes) {
    // Windows find the frame without being handed it, so it must exist before AddToMenu. Declared
    // first, it also outlives them.
    ui::Frame frame;
    Probe f;
    f.set_caption(QString(60, u'Ж'));
    f.AddToMenu();
    // Five fixed bars come first, so the first window gets number 6 and the next one 7. The
    // caption of 60 letters is cut to 50 in the menu.
    EXPECT_EQ(f.PadOfWindow, 6);
    QMenu* popup = frame.menuBar()->findChild<QMenu*>(QStringLiteral("Window"));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->title(), "&Окно");
    ASSERT_EQ(popup->actions().size(), 6);
    EXPECT_EQ(popup->actions()[3]->text(), "Цикл по окнам");
    EXPECT_EQ(popup->actions().last()->text(), QString(50, u'Ж'));
    Probe g;
    g.AddToMenu();
    EXPECT_EQ(g.PadOfWindow, 7);
    f.activate();
    EXPECT_TRUE(popup->actions()[5]->isChecked());
    f.RemoveFromMenu();
    EXPECT_EQ(popup->actions().size(), 6);
    // Bars are not renumbered after a removal. The second window keeps 7 although its bar is now
    // the sixth, so a bar must be looked up by its data and not by its position.
    EXPECT_EQ(popup->actions().last()->data().toInt(), 7);

    // The bar that opened a window is disabled while it lives.
    auto* menu = frame.menuBar()->addMenu(QStringLiteral("Документы"));
    menu->setObjectName(QStringLiteral("docs"));
    menu->addAction(QStringLiteral("Журнал"))->setData(1);
    {
        Probe d;
        // The arguments are the number of the bar and the object name of its menu. The bar is
        // matched by its data, 1, and is enabled again once the window is gone.
        d.init({core::Value::number(1), core::Value::text(QStringLiteral("docs"))});
        EXPECT_EQ(d.NumPad, 1);
        EXPECT_FALSE(menu->actions()[0]->isEnabled());
        d.close();
    }
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
}

TEST_F(BaseformTest, RefreshTimerSetTimeKeepsStopsOrSetsTheInterval) {
    Probe f;
    refresh_timer& t = *f.rtimer();
    EXPECT_EQ(t.mininterval, 5);
    EXPECT_EQ(t.maxinterval, 100);
    f.SetTime();  // no interval question yet: nothing changes
    EXPECT_EQ(t.interval(), 0);
    t.set_interval(10000);
    // The asker reads this variable by reference, so each assignment below sets the next reply.
    std::optional<double> answer;
    int asked_min = 0, asked_max = 0;
    double asked_present = 0;
    // The asker is static and holds references to locals of this test. The guard below is
    // destroyed before those locals and clears it, so later tests do not call into a dead frame.
    refresh_timer::set_asker([&](int mn, int mx, double present) {
        asked_min = mn;
        asked_max = mx;
        asked_present = present;
        return answer;
    });
    struct Restore {
        ~Restore() { refresh_timer::set_asker({}); }
    } restore;
    answer = 0;
    f.SetTime();
    EXPECT_EQ(t.interval(), 0);
    // The asker works in seconds and the timer in milliseconds: 10000 is offered as 10, and the
    // answer 7 becomes 7000.
    EXPECT_EQ(asked_present, 10);
    EXPECT_EQ(asked_min, 5);
    EXPECT_EQ(asked_max, 100);
    // Zero has stopped the timer. A non-zero interval is set again so that "unchanged" after -1 or
    // no answer can be told from "stopped".
    t.set_interval(10000);
    answer = -1;
    f.SetTime();
    EXPECT_EQ(t.interval(), 10000);
    answer = std::nullopt;
    f.SetTime();
    EXPECT_EQ(t.interval(), 10000);
    answer = 7;
    f.SetTime();
    EXPECT_EQ(t.interval(), 7000);
    EXPECT_TRUE(t.running());
}

class AformProbe : public aform {
public:
    AformProbe() : aform(QStringLiteral("aprobe")) {
        auto* box = new QWidget(this);
        // The edit sits one level down, so the help number reaches it only if Init walks nested
        // children too.
        new QLineEdit(box);
    }
    bool init() { return Init({}); }
};

TEST_F(BaseformTest, AformMeasuresTwipsSpreadsHelpAndSizes) {
    // An inch has 1440 twips: 1440 / 96 = 15 and 1440 / 120 = 12.
    EXPECT_EQ(twips_per_pixel(96), 15);
    EXPECT_EQ(twips_per_pixel(120), 12);
    AformProbe f;
    EXPECT_EQ(f.caption(), "Form2");
    // Set before init, because Init is what hands the number on to the controls.
    f.HelpContextID = 42;
    f.init();
    EXPECT_EQ(f.nTwipX, twips_per_pixel(f.logicalDpiX()));
    EXPECT_GT(f.nTwipY, 0);
    EXPECT_EQ(f.findChild<QLineEdit*>()->property("HelpContextID").toInt(), 42);

    f.resize(500, 400);
    f.ChangeSize();  // no standard size, no minimum: stays
    EXPECT_EQ(f.size(), QSize(500, 400));
    f.setMinimumSize(120, 90);
    // A standard width wins over the minimum of 120. No standard height is set, so the height
    // drops to the minimum of 90, and 500 by 400 becomes 300 by 90.
    f.StWidth = 300;
    f.ChangeSize();
    EXPECT_EQ(f.size(), QSize(300, 90));
}

TEST_F(BaseformTest, ChangeColorTakesTheChosenColourAndIgnoresCancel) {
    AformProbe f;
    f.set_back_color(0x0000FF);
    // Queued before the call, since ChangeColor does not return until its dialog is closed.
    prompts->expect_modal(QStringLiteral("ChangeColor"), [](QWidget* w) {
        auto* d = static_cast<QColorDialog*>(w);
        d->setCurrentColor(QColor(0, 255, 0));
        d->accept();
    });
    f.ChangeColor();
    // Colours keep red in the low byte, green in the next and blue in the third, so pure green is
    // 255 * 256.
    EXPECT_EQ(f.back_color(), 256 * 255);
    prompts->expect_modal(QStringLiteral("ChangeColor"), [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    f.ChangeColor();
    EXPECT_EQ(f.back_color(), 256 * 255);
}

}  // namespace

#include "shell/resizable.h"

namespace {

TEST_F(BaseformTest, TheGridSlotAndTheResizerFollowTheWindow) {
    Probe f;
    auto* grid = new QWidget;
    grid->setProperty("lock_pos", 0);
    grid->setProperty("lock_size", 3);
    grid->setGeometry(10, 10, 180, 80);
    QWidget* seen = nullptr;
    // Connected before set_grid, or the signal would be missed.
    QObject::connect(&f, &baseform::grid_changed, [&](QWidget* g) { seen = g; });
    f.resize(200, 100);
    f.show();
    f.set_grid(grid);
    EXPECT_EQ(seen, grid);
    EXPECT_EQ(f.grid(), grid);
    EXPECT_EQ(f.child(QStringLiteral("grdlistdocum")), grid);
    auto* r = new resizable(&f);
    // The resizer takes its starting sizes while the window is 200 by 100. The window then grows
    // by 100 and 50, and with lock_size 3 the grid grows by as much: 180 + 100 = 280 and 80 + 50 =
    // 130.
    r->AdjustControls();
    f.resize(300, 150);
    EXPECT_EQ(grid->size(), QSize(280, 130));
}

}  // namespace
