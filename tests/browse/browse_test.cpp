// The browse windows: write-back to the source table file with and without a
// grid filter, a failing local write-back, the prompts, the window chain and
// its hand-over, stacked file-table windows, the relation dialog, the copy of
// the mail log and the questions-window limit.
#include "browse_fixture.h"

#include "browse/grid_br2.h"
#include "browse/sviaz5.h"
#include "core/error.h"
#include "core/unique_name.h"
#include "grid/scolumn.h"
#include "suite/audit_tables.h"
#include "tables/row_set.h"
#include "suite/grid_style.h"
#include "suite/start2.h"
#include "core/paths.h"
#include "core/scope_exit.h"
#include "suite/taskbar.h"

#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QFile>
#include <functional>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace browse_test;
using browse::frmTest2;

namespace {

// The shown copy of src with changed names, opened in brow11 with src as its file.
struct LocalCase {
    // Put into the grid's Total_Filtr; the empty text leaves all rows in view. It is converted as
    // Latin-1, so a Cyrillic literal here would arrive garbled.
    const char* filter;
    // The names in the source table after the write-back, one for each of its rows, including
    // those the filter kept out.
    QStringList expected;
};

}  // namespace

class LocalWriteBack : public BrowseTest, public ::testing::WithParamInterface<LocalCase> {};

TEST_P(LocalWriteBack, WritesExactlyTheRowsInViewByNum) {
    // The two tables differ in the suffix of the names: src holds "имя 1" and shown holds "имя
    // 1*", so a star in src marks a row that was written.
    table(QStringLiteral("src"), 5);
    table(QStringLiteral("shown"), 5, QStringLiteral("*"));
    // The window shows the table of the selected area, so the selection has to come right before
    // the opening.
    tables::session(1).select(QStringLiteral("shown"));
    auto* w = open<browse::brow11>(QStringLiteral("brow11"),
                                   brow11_args(Value::logical(false), Value::logical(false), Value::text(path("src"))));
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->file_target());
    EXPECT_EQ(w->file4, "src");
    EXPECT_EQ(w->grdlistdocum()->arrpolestring.toLower(),
              "num=shown.num,name=shown.name,amount=shown.amount,flag=shown.flag");
    w->grdlistdocum()->Total_Filtr = QLatin1String(GetParam().filter);
    // Leaving through the exit prompt is what sets lexit. "Да" in Command1 does not close yet,
    // since there is a file target: it brings up the write-back prompt.
    w->cmdClose_click();
    w->Command1_click();
    EXPECT_EQ(w->Label1->text(), "Обновить данные в таблице");
    ASSERT_TRUE(w->writeback_prompt_shown());
    // The window goes away during the next calls, so it is watched through a QPointer, which turns
    // null when the object is destroyed; w must not be used after that.
    QPointer<frmTest2> alive(w);
    w->Command3_click();
    QApplication::processEvents();
    EXPECT_FALSE(alive) << "asked to close, the window closes after the write-back";
    EXPECT_EQ(column(QStringLiteral("src"), QStringLiteral("name")), GetParam().expected);
    EXPECT_TRUE(prompts->boxes().empty());
}

// The amounts run from 10 to 50, so "amount > 30" leaves rows 4 and 5 in view and rows 1 to 3 of
// the source keep their names.
INSTANTIATE_TEST_SUITE_P(Filters, LocalWriteBack,
                         ::testing::Values(LocalCase{"", {"имя 1*", "имя 2*", "имя 3*", "имя 4*", "имя 5*"}},
                                           LocalCase{"amount > 30", {"имя 1", "имя 2", "имя 3", "имя 4*", "имя 5*"}}));

TEST_F(BrowseTest, AFailingLocalWriteBackIsReportedAndWritesNothing) {
    table(QStringLiteral("src"), 3);
    // The shown table gets an extra field that src lacks, which makes the write-back fail; the
    // error box has to name that field.
    table(QStringLiteral("shown"), 3, QStringLiteral("*"), /*extra=*/true);
    tables::session(1).select(QStringLiteral("shown"));
    auto* w = open<browse::brow11>(QStringLiteral("brow11"),
                                   brow11_args(Value::logical(false), Value::logical(false), Value::text(path("src"))));
    ASSERT_TRUE(w);
    w->cmdClose_click();
    w->Command1_click();
    QPointer<frmTest2> alive(w);
    w->Command3_click();
    ASSERT_TRUE(alive);
    EXPECT_TRUE(w->writeback_prompt_shown());
    // The wish to close survives the failure: lexit stays set and the prompt stays up, so the user
    // can still answer "нет" and leave.
    EXPECT_TRUE(w->lexit);
    const auto boxes = prompts->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("extra", Qt::CaseInsensitive)) << boxes[0].text.toStdString();
    // Unlike the server write-back, which keeps the rows before the failing one, the local one
    // writes either all rows in view or none.
    EXPECT_EQ(column(QStringLiteral("src"), QStringLiteral("name")), (QStringList{"имя 1", "имя 2", "имя 3"}));
    // The reopened source table does not stay open.
    EXPECT_FALSE(tables::session(1).used(QStringLiteral("t_table3")));
}

TEST_F(BrowseTest, PromptsWithoutTargetAndRejection) {
    table(QStringLiteral("src"), 2);
    table(QStringLiteral("shown"), 2, QStringLiteral("*"));
    tables::session(1).select(QStringLiteral("shown"));
    // Without a target "да" of the exit prompt closes at once; Command5 only hides.
    auto* a = open<browse::brow11>(QStringLiteral("brow11"));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->grdlistdocum()->arrpolestring.isEmpty());
    EXPECT_EQ(a->caption(), "тест форма " + a->name());
    a->Command5_click();
    EXPECT_TRUE(a->Grid_br21->Command5->isHidden());
    EXPECT_FALSE(a->writeback_prompt_shown());
    QPointer<frmTest2> pa(a);
    a->cmdClose_click();
    a->Command1_click();
    QApplication::processEvents();
    EXPECT_FALSE(pa);

    // "нет" of the write-back prompt after "да" closes without writing.
    tables::session(1).select(QStringLiteral("src"));
    // The suffix # differs from the star used above, so a write that slipped through would show as
    // "имя 1#" in src.
    table(QStringLiteral("shown2"), 2, QStringLiteral("#"));
    tables::session(1).select(QStringLiteral("shown2"));
    auto* b = open<browse::brow11>(QStringLiteral("brow11"),
                                   brow11_args(Value::logical(false), Value::logical(false), Value::text(path("src"))));
    ASSERT_TRUE(b);
    QPointer<frmTest2> pb(b);
    b->cmdClose_click();
    b->Command1_click();
    // Command4 is the "нет" of the write-back prompt. As the prompt was reached through the exit,
    // the window still closes, but src keeps its names.
    b->Command4_click();
    QApplication::processEvents();
    EXPECT_FALSE(pb);
    EXPECT_EQ(column(QStringLiteral("src"), QStringLiteral("name")), (QStringList{"имя 1", "имя 2"}));
}

TEST_F(BrowseTest, TheWriteBackButtonWritesAndTheWindowStaysOpen) {
    table(QStringLiteral("src"), 2);
    table(QStringLiteral("shown"), 2, QStringLiteral("*"));
    tables::session(1).select(QStringLiteral("shown"));
    auto* w = open<browse::brow11>(QStringLiteral("brow11"),
                                   brow11_args(Value::logical(false), Value::logical(false), Value::text(path("src"))));
    ASSERT_TRUE(w);
    // The second round shows that the first left the window usable: the button is visible again,
    // the prompt can be raised again, and writing the same rows twice gives the same result.
    for (int run = 0; run < 2; ++run) {
        w->Command5_click();
        // Command5 raises the prompt without asking to close. That is why the same Command3 which
        // closes the window after cmdClose_click leaves it open here.
        EXPECT_FALSE(w->lexit);
        w->Command3_click();
        EXPECT_FALSE(w->writeback_prompt_shown());
        EXPECT_FALSE(w->Grid_br21->Command5->isHidden());
    }
    EXPECT_EQ(column(QStringLiteral("src"), QStringLiteral("name")), (QStringList{"имя 1*", "имя 2*"}));
}

TEST_F(BrowseTest, ColumnsCheckBoxWriteAndZeroFields) {
    table(QStringLiteral("shown"), 3);
    tables::session(1).select(QStringLiteral("shown"));
    auto* w = open<browse::brow11>(QStringLiteral("brow11"));
    ASSERT_TRUE(w);
    grid::smart_grid* g = w->grdlistdocum();
    ASSERT_EQ(g->ColumnCount(), 4);
    EXPECT_EQ(w->indexarr, 4);
    // The width left after 40 pixels is shared evenly among the fields in whole numbers; a window
    // 640 wide with four fields would give 150 for each.
    EXPECT_EQ(w->lwidth, (w->width() - 40) / 4);
    EXPECT_TRUE(g->Columns(1)->ReadOnly);
    EXPECT_FALSE(g->Columns(4)->ReadOnly);
    ASSERT_TRUE(g->Columns(4)->check1);
    EXPECT_EQ(g->Columns(2)->Caption_Original().toLower(), "name");
    // The check box of the logical column writes the current record at once.
    g->setCurrentIndex(g->model()->index(1, 3));
    auto* box = qobject_cast<QCheckBox*>(g->Columns(4)->check1);
    box->setChecked(true);
    w->save2();
    tables::Cursor& c = tables::session(1).get(QStringLiteral("shown"));
    EXPECT_EQ(c.recno(), 2);
    EXPECT_TRUE(c.value(QStringLiteral("flag")).as_bool());
    EXPECT_FALSE(c.has_pending());

    // Nothing to show (no table in the selected area): no division by zero.
    tables::session(1).select(0);
    auto* e = open<browse::brow11>(QStringLiteral("brow11"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->indexarr, 0);
    EXPECT_EQ(e->lwidth, 0);
}

// The check box of a logical column: centred in the cell; a click on it or
// Space in the cell flips the stored field of that record at once, a click
// elsewhere in the cell only makes the cell current, and the record pointer
// stays on the record. A table with optimistic table buffering is committed.
TEST_F(BrowseTest, TheLogicalCellsCheckBoxFlipsTheStoredFieldAndKeepsThePointer) {
    for (const bool buffered : {false, true}) {
        SCOPED_TRACE(buffered ? "buffered" : "not buffered");
        tables::Cursor& c = table(QStringLiteral("shown"), 4);
        // With table buffering a changed field would stay pending until committed, so
        // has_pending() below is the check that matters in this pass.
        if (buffered) c.set_buffering(5);
        tables::session(1).select(QStringLiteral("shown"));
        auto* w = open<browse::brow11>(QStringLiteral("brow11"));
        ASSERT_TRUE(w);
        grid::smart_grid* g = w->grdlistdocum();
        auto flags = [&] { return column(QStringLiteral("shown"), QStringLiteral("flag")); };
        // The state before any click serves as the reference; later checks compare with its text
        // instead of assuming how a false value is written out.
        const QStringList none = flags();
        ASSERT_EQ(none.size(), 4);
        const QString off = none[0];
        const QModelIndex second = g->model()->index(1, 3);
        const QRect cell = g->visualRect(second);
        // The left edge of the cell, where a box drawn by default would stand, is no box.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 4, cell.center().y()));
        EXPECT_EQ(flags(), none);
        EXPECT_EQ(c.recno(), 2);
        // The centre of the cell hits the box, so record 2 flips, record 1 does not, and the
        // pointer stays on 2.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        QStringList now = flags();
        EXPECT_NE(now[1], off);
        EXPECT_EQ(now[0], off);
        EXPECT_EQ(c.recno(), 2);
        EXPECT_FALSE(c.has_pending());
        EXPECT_EQ(g->model()->data(second, Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // Space in the cell of the fourth row, twice: on, then off again.
        g->setCurrentIndex(g->model()->index(3, 3));
        // The first Space turns record 4 on and the second turns it off again. Record 2 keeps its
        // change from the click, so a toggle that touched other rows would show up in the list.
        QTest::keyClick(g, Qt::Key_Space);
        EXPECT_NE(flags()[3], off);
        EXPECT_EQ(c.recno(), 4);
        QTest::keyClick(g, Qt::Key_Space);
        now = flags();
        EXPECT_EQ(now[3], off);
        EXPECT_NE(now[1], off);
        EXPECT_EQ(c.recno(), 4);
        // Space in a column that is not logical writes nothing.
        g->setCurrentIndex(g->model()->index(0, 1));
        QTest::keyClick(g, Qt::Key_Space);
        EXPECT_EQ(flags(), now);
        EXPECT_TRUE(prompts->boxes().empty());
        // The window is released before its table is closed, since its grid still reads from that
        // table. The second pass then creates the alias shown anew.
        w->Release();
        QApplication::processEvents();
        // The action log stays open, as in the program.
        tables::session(1).close(QStringLiteral("shown"));
    }
}

TEST_F(BrowseTest, TheChainKeepsTenLevelsOfSourceTablesAndHandsOverOnLostFocus) {
    auto* tb = new suite::Taskbar(owner);
    // The result windows find the task bar through this public variable, so it is declared before
    // the first one opens and released at the end of the test.
    core::vars().declare_public(QStringLiteral("taskbar"), Value::object(tb));
    table(QStringLiteral("mother"), 4);
    // At opening, a5 names the source table that lands in parentable(1), and a4 gives the text of
    // Label5 further down the chain.
    core::vars().set(QStringLiteral("a5"), Value::text(QStringLiteral("mother")));
    core::vars().set(QStringLiteral("a4"), Value::text(QStringLiteral("метка")));
    tables::session(1).select(QStringLiteral("mother"));
    auto* top = open<browse::brow11>(QStringLiteral("brow11"));
    ASSERT_TRUE(top);
    EXPECT_EQ(top->parentable(1).as_string(), "mother");
    frmTest2* host = top;
    QStringList chain{"MOTHER"};
    // Opens three result windows, each from the one before it. In every round the host's slot 1 is
    // set to the source table first, then the new window is opened over the table selected just
    // before.
    for (int level = 2; level <= 4; ++level) {
        const QString alias = QStringLiteral("r%1").arg(level);
        table(alias, 2);
        tables::session(1).select(alias);
        host->parentable(1) = Value::text(QStringLiteral("mother"));
        frmTest2* next = browse::open_result_window(*host, QStringLiteral("уровень %1").arg(level));
        ASSERT_TRUE(next);
        EXPECT_EQ(next->design_name(), level == 2 ? "test_form2ns2" : "test_form2ns")
            << "below the top-level brow11 the second copy";
        EXPECT_EQ(next->caption(), QStringLiteral("уровень %1").arg(level));
        EXPECT_TRUE(tb->contains(next->name()));
        EXPECT_EQ(next->cselect.toLower(), alias);
        EXPECT_EQ(next->Label5->text(), "метка");
        // The opener's table stands in the slot it filled; the opener's slot is empty again.
        const int slot = level - 1 == 1 ? 2 : level - 1;
        (void)slot;
        EXPECT_EQ(next->parentable(1).as_string(), "mother");
        // nSchet is the depth in the chain and grows by one for each window. The opener writes its
        // own RecordSource into the slot of that number for the new window, and afterwards its own
        // copy of the slot holds no text.
        EXPECT_EQ(next->grdlistdocum()->nSchet, host->grdlistdocum()->nSchet + 1);
        EXPECT_FALSE(host->parentable(host->grdlistdocum()->nSchet).is_text());
        const int filled = host->grdlistdocum()->nSchet;
        EXPECT_EQ(next->parentable(filled).as_string(), host->grdlistdocum()->RecordSource());
        host = next;
    }
    // Losing the focus publishes the window's context.
    host->grdlistdocum()->Total_Filtr = QStringLiteral("amount > 1");
    QEvent deact(QEvent::WindowDeactivate);
    // sendEvent delivers the event before it returns, so the variables can be read at once,
    // without a real change of the active window.
    QApplication::sendEvent(host, &deact);
    EXPECT_EQ(core::vars().text(QStringLiteral("a3")), host->cselect);
    // The hand-over reuses a4 and a5: they held the label and the source table at opening and now
    // hold folders. Values put there before a window loses its focus are therefore overwritten.
    EXPECT_EQ(core::vars().text(QStringLiteral("a4")), host->tmpworkdir);
    EXPECT_EQ(core::vars().text(QStringLiteral("a5")), host->tmpsubst);
    EXPECT_EQ(core::vars().text(QStringLiteral("a8")), "amount > 1");
    EXPECT_EQ(core::vars().text(QStringLiteral("a11")), "mother");
    // Closing a result window takes it off the task bar.
    const QString name = host->name();
    host->Release();
    QApplication::processEvents();
    EXPECT_FALSE(tb->contains(name));
    core::vars().release(QStringLiteral("taskbar"));
}

TEST_F(BrowseTest, AGroupedResultOffersNoWriteBackAtAll) {
    table(QStringLiteral("src"), 2);
    table(QStringLiteral("res"), 2, QStringLiteral("*"));
    tables::session(1).select(QStringLiteral("res"));
    // The arguments count from 0. Slot 10 is the opener's depth, so 1 gives this window nSchet 2;
    // slots 15 and 16 name the server table and its connection, 18 the source file, and 19 sets
    // ll.
    std::vector<Value> args(20, Value::logical(false));
    args[10] = Value::number(1);
    args[15] = Value::text(QStringLiteral("dbo.t1"));
    args[16] = Value::text(QStringLiteral("DRIVER=SQL Server;server=s;database=d"));
    args[18] = Value::text(path("src"));
    args[19] = Value::logical(true);
    auto* w = open<browse::test_form2ns>(QStringLiteral("test_form2ns"), args);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->ll);
    EXPECT_EQ(w->grdlistdocum()->nSchet, 2);
    // Both targets are filled in, so it is ll that holds the write-back prompt back, and not a
    // missing target.
    EXPECT_TRUE(w->server_target());
    w->Command5_click();
    EXPECT_FALSE(w->writeback_prompt_shown()) << "neither the server nor the file";
    QPointer<frmTest2> p(w);
    w->cmdClose_click();
    // For the same reason the exit prompt's "да" closes the window directly, with no second prompt
    // between.
    w->Command1_click();
    QApplication::processEvents();
    EXPECT_FALSE(p);
    EXPECT_EQ(column(QStringLiteral("src"), QStringLiteral("name")), (QStringList{"имя 1", "имя 2"}));
}

TEST_F(BrowseTest, FileTableWindowsStackAndTakeTheServerTargetOnlyWhenValid) {
    for (int k = 0; k < 2; ++k) {
        table(QStringLiteral("f%1").arg(k), 2);
        tables::session(1).select(QStringLiteral("f%1").arg(k));
        std::vector<Value> args(10, Value::logical(false));
        args[8] = Value::number(3);
        args[9] = Value::number(900);
        auto* w = open<browse::brow4>(QStringLiteral("brow4"), args);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->height(), 260);
        // Each window 260 high takes its top from the owner's ntop and moves that on by 270: the
        // first stands at 100, the second at 370, and ntop ends at 640 for the next one.
        EXPECT_EQ(w->y(), 100 + k * 270);
        EXPECT_EQ(w->x(), 20);
        EXPECT_FALSE(w->server_target());
    }
    EXPECT_EQ(owner->get(QStringLiteral("ntop")).as_double(), 100 + 2 * 270);

    // a11 a table name and a12 a connection string: the server prompt names the table.
    core::vars().set(QStringLiteral("a11"), Value::text(QStringLiteral("dbo.t1")));
    core::vars().set(QStringLiteral("a12"), Value::text(QStringLiteral("DRIVER=SQL Server;server=s;database=d")));
    table(QStringLiteral("f9"), 1);
    tables::session(1).select(QStringLiteral("f9"));
    auto* s = open<browse::brow4>(QStringLiteral("brow4"));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->server_target());
    EXPECT_TRUE(s->Label1->text().contains("dbo.t1"));
    // Blanks only, or a name the server cannot take: no server target.
    core::vars().set(QStringLiteral("a12"), Value::text(QStringLiteral("   ")));
    // f9 is selected again before each opening, so these windows differ from the one above only in
    // what a11 and a12 hold.
    tables::session(1).select(QStringLiteral("f9"));
    auto* b = open<browse::brow4>(QStringLiteral("brow4"));
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->server_target());
    core::vars().set(QStringLiteral("a12"), Value::text(QStringLiteral("DRIVER=x;database=d")));
    core::vars().set(QStringLiteral("a11"), Value::text(QStringLiteral("t?1")));
    tables::session(1).select(QStringLiteral("f9"));
    auto* q = open<browse::brow4>(QStringLiteral("brow4"));
    ASSERT_TRUE(q);
    EXPECT_FALSE(q->server_target());
    // Without any target the write-back button does nothing and stays.
    q->Command5_click();
    // brow4 keeps its button when there is no target, while brow11 hides it in the same case.
    EXPECT_FALSE(q->Grid_br21->Command5->isHidden());
    EXPECT_FALSE(q->writeback_prompt_shown());
}

TEST_F(BrowseTest, TheRelationDialogOpensRelatedWindowsAndRunsOnlyRelationCommands) {
    table(QStringLiteral("main"), 3);
    table(QStringLiteral("rel1"), 3);
    table(QStringLiteral("rel2"), 3);
    tables::Session& s = tables::session(1);
    // The related tables are closed so that the dialog has to open them from their files, under
    // aliases it puts into a[1] and a[2].
    s.close(QStringLiteral("rel1"));
    s.close(QStringLiteral("rel2"));
    s.select(QStringLiteral("main"));
    QStringList picks{path("rel1"), dir.path() + "/missing.dbf", path("rel2")};
    // Each click on Command1 takes the next path, the second of which does not exist; once the
    // list is used up the picker returns an empty string.
    browse::sviaz5::set_file_picker([&picks] { return picks.isEmpty() ? QString() : picks.takeFirst(); });
    auto* d = qobject_cast<browse::sviaz5*>(ui::forms().open(
        QStringLiteral("sviaz5"), {Value::number(1), Value::text(QStringLiteral("auditmain")),
                                   Value::text(QStringLiteral("\"/prog/\"")), Value::text(QStringLiteral("main"))}));
    ASSERT_TRUE(d);
    d->fire_activate();
    EXPECT_EQ(d->caption(), "Реляционные отношения mainс ");
    d->Command1_click();
    d->Command1_click();  // a file that does not exist is refused
    d->Command1_click();
    // The picker is set on the class and refers to the local list, so it has to be taken out
    // before that list goes out of scope.
    browse::sviaz5::set_file_picker({});
    // Of the three picks the missing file was refused with a box, so the count is 2, and two brow6
    // windows are open. The aliases are numbered from 1 without a gap.
    EXPECT_EQ(d->schot, 2);
    EXPECT_EQ(ui::forms().find_by_class(QStringLiteral("brow6")).size(), 2);
    ASSERT_FALSE(d->a[1].isEmpty());
    ASSERT_FALSE(d->a[2].isEmpty());
    EXPECT_EQ(boxes_titled(QStringLiteral("Соединение таблиц")).size(), 1u);

    d->List1->setCurrentRow(0);
    // The field num is chosen in the list once; each click on a related table then adds one more
    // "num into" part to the same command, joined by a comma.
    d->List1_click(0);
    d->page_list_click(1);
    d->page_list_click(2);
    EXPECT_EQ(d->Text1->text(), "set relation to num into " + d->a[1] + ",num into " + d->a[2]);
    d->Command3_click();
    tables::Cursor& m = s.get(QStringLiteral("main"));
    EXPECT_FALSE(m.relation_text(1).isEmpty());
    // Checks the relation by its effect: moving main to num 3 has to carry the first related table
    // to its record 3.
    m.go(3);
    EXPECT_EQ(s.get(d->a[1]).recno(), 3);

    // The box for the missing file is still on record; clearing it makes the count below stand for
    // the refused command alone.
    prompts->clear_records();
    d->Text1->setText(QStringLiteral("delete all"));
    d->Command3_click();
    EXPECT_EQ(boxes_titled(QStringLiteral("Соединение таблиц")).size(), 1u);
    EXPECT_FALSE(m.relation_text(1).isEmpty()) << "a refused command leaves the relation";
}

TEST_F(BrowseTest, TheSortableCopyOfTheMailLog) {
    // Nine fields, the last of them of the general type G. The copy leaves that one out, so the
    // window shows eight columns.
    tables::FieldList f = {{"NUM", 'N', 10},    {"PARENT", 'N', 10}, {"EMAIL", 'C', 60},
                           {"THEMA", 'C', 100}, {"POST", 'M'},       {"DATE", 'D'},
                           {"TTIME", 'C', 10},  {"FILES", 'M'},      {"PIC", 'G'}};
    auto& c =
        tables::session(1).create_table(path("postemail"), f, {.alias = QStringLiteral("C_Postemail"), .area = 0});
    c.set_buffering(tables::buffering::table);
    for (int i = 1; i <= 3; ++i)
        c.append({Value::number(i, 10, 0), Value::number(0, 10, 0), Value::text(QStringLiteral("a%1@b.ru").arg(i)),
                  Value::text(QStringLiteral("тема %1").arg(i))});
    // The source is table buffered, so the three appended rows are committed before the window
    // makes its copy.
    c.table_update();
    c.go_top();
    tables::session(1).select(QStringLiteral("C_Postemail"));
    core::vars().set(QStringLiteral("a5"), Value::text(QStringLiteral("C_Postemail")));
    auto* w = open<browse::test_form2nk>(QStringLiteral("test_form2nk"), {Value::number(1)});
    ASSERT_TRUE(w);
    EXPECT_EQ(w->caption(), " Курсор " + w->ctable);
    tables::Cursor& copy = tables::session(1).get(w->ctable);
    EXPECT_EQ(copy.field_count(), 8) << "the general field is left out";
    EXPECT_EQ(copy.reccount(), 3);
    EXPECT_TRUE(copy.has_tag(QStringLiteral("num")));
    EXPECT_EQ(w->grdlistdocum()->ColumnCount(), 8);
    EXPECT_EQ(w->grdlistdocum()->nSchet, 1);
    // A second window makes a second copy; closing one leaves the other and the source.
    auto* w2 = open<browse::test_form2nk>(QStringLiteral("test_form2nk"), {Value::number(1)});
    ASSERT_TRUE(w2);
    EXPECT_NE(w2->ctable, w->ctable);
    // Each window owns its copy and closes it when it goes. The alias is saved because w cannot be
    // asked for it afterwards.
    const QString first = w->ctable;
    w->cmdClose_click();
    w->Command1_click();
    QApplication::processEvents();
    EXPECT_FALSE(tables::session(1).used(first));
    EXPECT_TRUE(tables::session(1).used(w2->ctable));
    EXPECT_TRUE(tables::session(1).used(QStringLiteral("C_Postemail")));
}

TEST_F(BrowseTest, TheTwentySeventhQuestionsWindowIsRefused) {
    table(QStringLiteral("shown"), 1);
    tables::session(1).select(QStringLiteral("shown"));
    auto* w = open<browse::brow11>(QStringLiteral("brow11"));
    ASSERT_TRUE(w);
    // The limit is counted by the public variables tkname1 to tkname26, so declaring them is
    // enough to fill all places without opening 26 windows.
    for (int i = 1; i <= 26; ++i) core::vars().declare_public(QStringLiteral("tkname%1").arg(i), Value::object(owner));
    w->questions_click();
    const auto boxes = prompts->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("26"));
    // Public variables outlive the window, so they are released here; otherwise they would go on
    // pointing to the owner.
    for (int i = 1; i <= 26; ++i) core::vars().release(QStringLiteral("tkname%1").arg(i));
}

TEST_F(BrowseTest, ActivityLogRowsAtOpeningAndClosingAndForTheRelationDialog) {
    tables::Cursor& log = tables::session(1).get(QStringLiteral("t_proc"));
    table(QStringLiteral("shown"), 1);
    tables::session(1).select(QStringLiteral("shown"));
    auto* w = open<browse::brow11>(QStringLiteral("brow11"));
    ASSERT_TRUE(w);
    // Both texts are needed for the log checks after the window has gone, so they are copied
    // before Release.
    const QString caption = w->caption(), name = w->name();
    w->Release();
    QApplication::processEvents();
    EXPECT_FALSE(log.has_pending()) << "each row is committed at once";
    ASSERT_EQ(log.reccount(), 2);
    log.go(1);
    EXPECT_EQ(log.value(QStringLiteral("proc")).as_string(), "начало процедуры " + caption);
    EXPECT_EQ(log.value(QStringLiteral("alias")).as_string().trimmed(), caption);
    EXPECT_EQ(log.value(QStringLiteral("form")).as_string().trimmed(), name + " к auditmain");
    EXPECT_EQ(log.value(QStringLiteral("fullpath")).as_string(), "активно ");
    log.go(2);
    EXPECT_EQ(log.value(QStringLiteral("proc")).as_string(), "закончили процедуру " + caption);

    // The dialog's opening row waits for the run row's commit.
    table(QStringLiteral("main"), 1);
    auto* d = qobject_cast<browse::sviaz5*>(
        ui::forms().open(QStringLiteral("sviaz5"), {Value::number(1), Value::text(QStringLiteral("auditmain")),
                                                    Value::text(QString()), Value::text(QStringLiteral("main"))}));
    ASSERT_TRUE(d);
    EXPECT_TRUE(log.has_pending());
    // The dialog has main as its only table, so the relation leads back to it; what counts here is
    // that running the command commits the log.
    d->Text1->setText(QStringLiteral("set relation to num into main"));
    d->Command3_click();
    EXPECT_FALSE(log.has_pending());
    // The window left two rows, the dialog adds one for its opening and one for the run, and the
    // commit of the run row takes the waiting one with it.
    ASSERT_EQ(log.reccount(), 4);
    log.go(3);
    EXPECT_EQ(log.value(QStringLiteral("text")).as_string(), "активация реляционных отношений");
    log.go(4);
    EXPECT_EQ(log.value(QStringLiteral("text")).as_string(), "результат реляционных отношений");
    EXPECT_EQ(log.value(QStringLiteral("proc")).as_string(), "set relation to num into main");
}

TEST_F(BrowseTest, AnotherUsersChangeDuringTheLocalWriteBackWritesNothingAndIsCounted) {
    table(QStringLiteral("src"), 3);
    // The source is closed in this session, since the write-back opens it itself from the path.
    tables::session(1).close(QStringLiteral("src"));
    tables::Cursor& shown = table(QStringLiteral("shown"), 3, QStringLiteral("*"));
    tables::RowSet rows(shown);
    const std::vector<qint64> view = browse::rows_in_view(shown, rows, {});
    ASSERT_EQ(view.size(), 3u);
    bool changed = false;
    // Another workstation writes record 2 while the new images are being made.
    auto other = [&](qint64, qint64) {
        // The callback comes once per row, but the foreign change must happen just once, before
        // the new images are written.
        if (changed) return;
        changed = true;
        // A session of its own plays the other user. It is released at once, so no table of its
        // own stays open while the write-back goes on.
        tables::Session& s = tables::new_session();
        tables::Cursor& c = s.use(path("src"), {.alias = QStringLiteral("other"), .again = true, .area = 0});
        c.go(2);
        c.replace(QStringLiteral("name"), Value::text(QStringLiteral("чужое")));
        tables::release_session(s.id());
    };
    const browse::WriteBackResult r = browse::local_write_back(shown, rows, view, path("src"), {}, other);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(r.ok);
    // The conflict is on record 2 alone, yet all three rows count as not written, because the
    // write-back is refused as a whole; the other user's name stays in place.
    EXPECT_EQ(r.not_written, 3);
    EXPECT_TRUE(r.message.contains("другим пользователем")) << r.message.toStdString();
    EXPECT_EQ(column(QStringLiteral("src"), QStringLiteral("name")), (QStringList{"имя 1", "чужое", "имя 3"}));
}

TEST_F(BrowseTest, EscDuringTheLocalWriteBackStopsItWithNothingWritten) {
    table(QStringLiteral("src"), 3);
    tables::session(1).close(QStringLiteral("src"));
    tables::Cursor& shown = table(QStringLiteral("shown"), 3, QStringLiteral("*"));
    tables::RowSet rows(shown);
    const std::vector<qint64> view = browse::rows_in_view(shown, rows, {});
    auto esc = [](qint64, qint64) { throw core::Abandon{}; };
    // The alias t_src is passed in so that the test can ask afterwards whether the reopened table
    // was closed on the way out of the exception.
    EXPECT_THROW(browse::local_write_back(shown, rows, view, path("src"), QStringLiteral("t_src"), esc), core::Abandon);
    EXPECT_FALSE(tables::session(1).used(QStringLiteral("t_src"))) << "the reopened table is closed";
    EXPECT_EQ(column(QStringLiteral("src"), QStringLiteral("name")), (QStringList{"имя 1", "имя 2", "имя 3"}));
}

TEST_F(BrowseTest, AFillInTheBrowseWindowIsCarriedIntoItsSourceTable) {
    // The window names its source by alias and by file: the grid's bulk
    // edits reach it through the window, not only the grid's own table.
    // The shown rows were read from the source: the same values.
    table(QStringLiteral("src"), 3, QStringLiteral("*"));
    table(QStringLiteral("shown"), 3, QStringLiteral("*"));
    tables::session(1).select(QStringLiteral("shown"));
    auto* w = open<browse::brow11>(QStringLiteral("brow11"),
                                   brow11_args(Value::logical(false), Value::logical(false), Value::text(path("src"))));
    ASSERT_TRUE(w);
    // The alias is set by hand because the window was opened with the file alone;
    // bulk_edit_targets() has to report both.
    w->lcalias2 = QStringLiteral("src");
    EXPECT_EQ(w->bulk_edit_targets().source_alias, "src");
    EXPECT_EQ(w->bulk_edit_targets().source_file, path("src"));
    grid::smart_grid* g = w->grdlistdocum();
    // The fill takes its value from the current record, so "имя 1*" of record 1 is what goes into
    // the other rows once "все записи" is answered with yes.
    g->go_record(1);
    prompts->expect("все записи", ui::Answer::Yes);
    g->txtedit34(g->Columns(2)->SText1);
    EXPECT_EQ(column(QStringLiteral("src"), QStringLiteral("name")), (QStringList{"имя 1*", "имя 1*", "имя 1*"}));
}

namespace {

// A real question runs its own event loop, in which the key that answers it
// comes and goes; these prompts let such a key go by before they answer.
class AnsweredByKey : public ui::ScriptedPrompts {
public:
    // Sends the release of Return to the focused widget before answering, as happens when a real
    // box is closed by key. A window that also reacts to the release would then ask its question a
    // second time.
    ui::Answer message(const ui::Message& m) override {
        // There may be no focused widget, and sendEvent needs a receiver, so the release is left
        // out in that case.
        if (QWidget* w = QApplication::focusWidget()) {
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(w, &release);
        }
        return ScriptedPrompts::message(m);
    }
};

struct WindowKey {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* question;  // the one box the key shows
};

}  // namespace

class WindowKeys : public BrowseTest, public ::testing::WithParamInterface<WindowKey> {};

TEST_P(WindowKeys, AKeyThatAsksAQuestionActsOnce) {
    table(QStringLiteral("shown"), 3);
    tables::session(1).select(QStringLiteral("shown"));
    auto* w = open<browse::brow11>(QStringLiteral("brow11"),
                                   brow11_args(Value::logical(false), Value::logical(false), Value::logical(false)));
    ASSERT_TRUE(w);
    auto by_key = std::make_shared<AnsweredByKey>();
    // The fixture's pointer and the program's prompts have to be the same object; otherwise the
    // expectations and records below would belong to prompts that nobody asks.
    prompts = by_key;
    ui::set_prompts(by_key);
    grid::smart_grid* g = w->grdlistdocum();
    w->show();
    g->setFocus();
    QApplication::processEvents();
    // The stray release goes to the focused widget, so unless the grid has the focus the test
    // would prove nothing about it.
    ASSERT_EQ(QApplication::focusWidget(), g);
    prompts->expect(QString::fromUtf8(GetParam().question), ui::Answer::No);
    QTest::keyClick(g, GetParam().key, GetParam().mods);
    QApplication::processEvents();
    // Boxes are counted by the question's text, so another message shown in between does not
    // change the result.
    int asked = 0;
    for (const auto& r : prompts->boxes()) asked += r.text.contains(QString::fromUtf8(GetParam().question)) ? 1 : 0;
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Keys, WindowKeys,
                         ::testing::Values(WindowKey{Qt::Key_F6, Qt::NoModifier, "Выделить все записи?"},
                                           WindowKey{Qt::Key_F7, Qt::NoModifier, "Отменить выделение записей?"},
                                           WindowKey{Qt::Key_F5, Qt::ControlModifier, "скопировано записей"}));

// A column layout outlives the run: hidden, widened and moved in one run of
// the program, the table's columns come back so in the next, on the same
// working folder; a temporary table keeps no layout.
TEST_F(BrowseTest, AColumnLayoutIsKeptFromOneRunOfTheProgramToTheNext) {
    // The start of the program below may change the default folder, which is global. It is put
    // back at the end, or set to the temporary folder if the old one no longer exists.
    const QString saved_folder = core::default_folder();
    core::ScopeExit restore(
        [&] { core::set_default_folder(QDir(saved_folder).exists() ? saved_folder : QDir::tempPath()); });
    const QString work = dir.path() + QStringLiteral("/work/");
    table(QStringLiteral("ledger"), 3);
    tables::session(1).close(QStringLiteral("ledger"));
    // One run: the start, the table opened as the file manager opens it, the
    // user's changes, the window closed.
    tables::session(1).close_all();
    // Plays one run from start to end on the same folder. An ASSERT inside leaves the lambda and
    // not the test, so a failure in the first run does not keep the second from starting.
    auto run = [&](const std::function<void(grid::smart_grid*)>& act) {
        ASSERT_TRUE(suite::start2({work}));
        tables::Session& s = tables::session(1);
        // Closing all tables also closed the fixture's action log, so each run creates its own
        // under the alias t_proc and deletes the file at the end, which lets the next run create
        // it again.
        s.create_table(path(QStringLiteral("t_proc2")), suite::t_proc_fields(),
                       {.alias = QStringLiteral("t_proc"), .area = 0});
        s.use(path(QStringLiteral("ledger")), {.alias = QStringLiteral("t_table1"), .area = 0})
            .set_buffering(tables::buffering::table);
        s.select(QStringLiteral("t_table1"));
        core::vars().set(QStringLiteral("a5"), Value::text(QStringLiteral("t_table1")));
        auto* w = open<frmTest2>(QStringLiteral("brow4"));
        ASSERT_TRUE(w);
        // The changes are made while the window is open, and it is released before the tables are
        // closed, so the second run can get the layout from nowhere but the store.
        act(w->grdlistdocum());
        w->Release();
        QApplication::processEvents();
        s.close_all();  // the program ends
        QFile::remove(path(QStringLiteral("t_proc2")));
    };
    run([](grid::smart_grid* g) {
        ASSERT_EQ(g->ColumnCount(), 4);
        ASSERT_TRUE(g->layout_kept());
        g->showhidecolumn(g->Columns(3));  // "скрыть колонку" of the grid's menu
        // Header sections count from 0 and Columns() from 1: section 1 is the second column, and
        // moving section 3 to 0 puts the fourth one first.
        g->horizontalHeader()->resizeSection(1, 140);  // a drag of the header's edge
        g->horizontalHeader()->moveSection(3, 0);  // and of the header: the fourth column first
    });
    run([](grid::smart_grid* g) {
        EXPECT_FALSE(g->Columns(3)->Visible());
        EXPECT_TRUE(g->Columns(1)->Visible());
        EXPECT_EQ(g->Columns(2)->Width(), 140);
        EXPECT_EQ(g->Columns(4)->ColumnOrder(), 1);
    });
    // The store holds the table's rows, one a column.
    tables::Cursor& st = tables::session(1).use(suite::grdstyle_path(suite::program_folder_of(work)),
                                                {.alias = QStringLiteral("st"), .area = 0});
    int rows = 0;
    for (st.go_top(); !st.eof(); st.skip(1))
        if (!st.deleted()) ++rows;
    EXPECT_EQ(rows, 4);
}
