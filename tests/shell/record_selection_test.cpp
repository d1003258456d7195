/*
 * Checks marking rows in a table by writing 1 or 0 into a numeric field, and the toolbars around
 * it. selrec gets the field, the mode, the alias and an optional guard expression, changes the
 * marks, and reports a refusal by returning false. The first tests call it directly and compare
 * the marks, the record pointer and the selected area. The last one drives the toolbar and the
 * selection strip, whose buttons follow the table's position and the form's switches.
 */
#include "shell_fixture.h"

#include "shell/baseform.h"
#include "shell/select_records.h"
#include "tables/cursor.h"
#include "tables/session.h"

namespace {

using namespace shell;

class RecordSelectionTest : public ShellTest {
protected:
    // Ten rows: mark field sel from marks, amount -5, 5, -5, 5 ... in the form's session.
    tables::Cursor& table(baseform& f, const QList<double>& marks) {
        tables::Session& s = f.work_session();
        auto& c = s.create_cursor(QStringLiteral("rows"), {tables::make_field(QStringLiteral("sel"), 'N', 1),
                                                           tables::make_field(QStringLiteral("amount"), 'N', 5),
                                                           tables::make_field(QStringLiteral("txt"), 'C', 3)});
        for (int i = 0; i < marks.size(); ++i)
            c.append({core::Value::number(marks[i]), core::Value::number(i % 2 ? 5 : -5), core::Value::text("x")});
        // A second table is left selected, so selrec has to find rows by its alias and the test
        // can see whether it puts the area back.
        s.create_cursor(QStringLiteral("other"), {tables::make_field(QStringLiteral("y"), 'N', 1)});
        s.select(QStringLiteral("other"));
        return c;
    }
    // Reads the whole column and returns to the record it came from, so that the pointer can still
    // be checked afterwards.
    static QList<double> marks(tables::Cursor& c) {
        QList<double> out;
        const qint64 here = c.recno();
        for (c.go_top(); !c.eof(); c.skip(1)) out << c.value(QStringLiteral("sel")).as_double();
        c.go(here);
        return out;
    }
};

TEST_F(RecordSelectionTest, ModesMarkTheirRowsAndLeaveThePointerWhereTheySay) {
    const QList<double> start{0, 2, 0, 1, 0, 0, 1, 0, 0, 0};
    const struct {
        int mode;
        int at;  // record the pointer stands on
        QList<double> marks;
        // Record the pointer must stand on afterwards. SEL_TOGGLE_UP at 5 marks row 5 and moves to
        // 4, but at 1 it has nowhere to go; SEL_TO_TOP at 5 marks rows 1 to 5 and ends on 1.
        int after;
    } cases[] = {
        {SEL_TOGGLE, 2, {0, 0, 0, 1, 0, 0, 1, 0, 0, 0}, 2},  // 2 toggles to 0
        {SEL_TOGGLE, 1, {1, 2, 0, 1, 0, 0, 1, 0, 0, 0}, 1},
        {SEL_ALL, 4, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 4},
        {SEL_NONE, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 4},
        {SEL_REVERSE, 4, {1, 0, 1, 0, 1, 1, 0, 1, 1, 1}, 4},
        {SEL_TOGGLE_UP, 1, {1, 2, 0, 1, 0, 0, 1, 0, 0, 0}, 1},  // the first row stays
        {SEL_TOGGLE_UP, 5, {0, 2, 0, 1, 1, 0, 1, 0, 0, 0}, 4},
        {SEL_TOGGLE_DOWN, 10, {0, 2, 0, 1, 0, 0, 1, 0, 0, 1}, 10},  // the last row stays
        {SEL_TO_TOP, 5, {1, 1, 1, 1, 1, 0, 1, 0, 0, 0}, 1},
        {SEL_TO_BOTTOM, 5, {0, 2, 0, 1, 1, 1, 1, 1, 1, 1}, 10},
        {99, 5, start, 5},
    };
    for (const auto& k : cases) {
        baseform f(QStringLiteral("host"));
        tables::Cursor& c = table(f, start);
        auto* sel = new select_records(&f);
        c.go(k.at);
        // Also true for the unknown mode 99, which is accepted but changes nothing.
        ASSERT_TRUE(sel->selrec(core::Value::text("sel"), core::Value::number(k.mode), core::Value::text("rows")))
            << k.mode;
        EXPECT_EQ(marks(c), k.marks) << "mode " << k.mode << " at " << k.at;
        EXPECT_EQ(c.recno(), k.after) << "mode " << k.mode;
        EXPECT_EQ(f.work_session().cursor(f.work_session().selected_area())->alias().toLower(),
                  "other");  // area put back
    }
}

TEST_F(RecordSelectionTest, GuardLimitsTheRowsAndBadArgumentsRefuse) {
    baseform f(QStringLiteral("host"));
    tables::Cursor& c = table(f, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    select_records sel(&f);
    c.go_top();
    // The amount is 5 in the even records, so the guard lets through rows 2, 4, 6, 8 and 10.
    ASSERT_TRUE(sel.selrec(core::Value::text("sel"), core::Value::number(SEL_ALL), core::Value::text("rows"),
                           core::Value::text("amount > 0")));
    EXPECT_EQ(marks(c), (QList<double>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
    // A guard that is not logical lets every row pass; a mode that is no number toggles.
    ASSERT_TRUE(sel.selrec(core::Value::text("sel"), core::Value::text("x"), core::Value::text("rows"),
                           core::Value::text("amount")));
    EXPECT_EQ(marks(c).first(), 1);

    // Refused in turn: a field name that is not text, a character field, an unknown alias. The
    // marks must stay as they were.
    EXPECT_FALSE(sel.selrec(core::Value::number(1), core::Value::number(2), core::Value::text("rows")));
    EXPECT_FALSE(sel.selrec(core::Value::text("txt"), core::Value::number(2), core::Value::text("rows")));
    EXPECT_FALSE(sel.selrec(core::Value::text("sel"), core::Value::number(2), core::Value::text("nosuch")));
    EXPECT_EQ(marks(c), (QList<double>{1, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
    c.go_bottom();
    // One step past the last row leaves no current record, and selrec refuses even with a valid
    // field and alias.
    c.skip(1);
    EXPECT_FALSE(sel.selrec(core::Value::text("sel"), core::Value::number(2), core::Value::text("rows")));
}

// A data window with the toolbar's own switches.
class ToolbarHost : public baseform {
    Q_OBJECT
    Q_PROPERTY(bool lAllowEd MEMBER lAllowEd)
    Q_PROPERTY(bool lAllowDelete MEMBER lAllowDelete)
public:
    ToolbarHost() : baseform(QStringLiteral("host")) {}
    bool lAllowEd = true, lAllowDelete = false;
    int edits = 0;
    // Q_INVOKABLE and the properties put these members into the meta-object, where they can be
    // reached by name without knowing this class.
    Q_INVOKABLE void Edit() { ++edits; }
};

TEST_F(RecordSelectionTest, ToolbarsFollowTheTableAndTheForm) {
    ToolbarHost f;
    tables::Cursor& c = table(f, {0, 0, 0});
    f.SourceTable = QStringLiteral("rows");
    auto* bar = new main_toolbar(&f);
    c.go_top();
    bar->Refresh();
    EXPECT_FALSE(bar->cmdFirst->isEnabled());
    EXPECT_FALSE(bar->cmdPrior->isEnabled());
    EXPECT_TRUE(bar->cmdNext->isEnabled());
    EXPECT_TRUE(bar->cmdLast->isEnabled());
    EXPECT_TRUE(bar->cmdEdit->isEnabled());
    EXPECT_FALSE(bar->cmdDel->isEnabled());
    EXPECT_FALSE(bar->cmdSave->isEnabled());  // nothing changed
    EXPECT_EQ(bar->cmdReLoad->toolTip(), "Перечитать с сервера  (Ctrl + R)");
    // The click moves the pointer and also updates the buttons: First is on without a call to
    // Refresh here.
    bar->cmdNext->click();
    EXPECT_EQ(c.recno(), 2);
    EXPECT_TRUE(bar->cmdFirst->isEnabled());
    bar->cmdEdit->click();
    EXPECT_EQ(f.edits, 1);
    // This switch is inherited from the base form and is separate from lAllowEd; turning it off
    // makes Save available.
    f.lAllowEdits = false;
    bar->Refresh();
    EXPECT_TRUE(bar->cmdSave->isEnabled());

    // One row: no moves at all. An empty table: the selection strip is off.
    tables::Session& s = f.work_session();
    auto& one = s.create_cursor(QStringLiteral("one"), {tables::make_field(QStringLiteral("sel"), 'N', 1)});
    one.append({core::Value::number(0)});
    one.go_top();
    f.SourceTable = QStringLiteral("one");
    bar->Refresh();
    for (auto* b : {bar->cmdFirst, bar->cmdPrior, bar->cmdNext, bar->cmdLast}) EXPECT_FALSE(b->isEnabled());

    auto* srec = new select_records(&f);
    auto* strip = new cmdselrecord(&f);
    // Init finds the form's select_records and stores it in ClasSelLib, so srec has to exist
    // first.
    strip->Init();
    EXPECT_EQ(strip->ClasSelLib, srec);
    strip->FieldSel = QStringLiteral("sel");
    strip->CursorForSel = QStringLiteral("one");
    strip->Refresh();
    EXPECT_TRUE(strip->cmdSelAll->isEnabled());
    // The single row is current, so its mark toggles from 0 to 1.
    strip->cmdSel->click();
    EXPECT_EQ(one.value(QStringLiteral("sel")).as_double(), 1);
    s.create_cursor(QStringLiteral("none"), {tables::make_field(QStringLiteral("sel"), 'N', 1)});
    strip->CursorForSel = QStringLiteral("none");
    strip->Refresh();
    EXPECT_FALSE(strip->cmdRevAll->isEnabled());
}

}  // namespace

#include "record_selection_test.moc"
