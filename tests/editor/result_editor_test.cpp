/*
 * Edits cells of a query result and checks that a save reaches the result row, the row of the
 * mother table with the same num, and the history. The host window carries the mother's names and
 * file, so they are set on it before an editor is opened. Command16 writes and leaves the window
 * open; Command15 starts a close, which may ask, and then Command18 writes and closes while
 * Command19 closes without writing. The tests vary what the editor finds: an untouched cell, a
 * closed mother, a key the mother lacks, or empty cells.
 */
#include "editor_fixture.h"

namespace editor_test {

// A query result "res" drawn from the mother table "m": rows with num 12 and 13.
class ResultTest : public EditorTest {
public:
    // The result rows sit one record higher than in the mother: record 1 of res has num 12, which
    // is record 2 of m. A write that went by record number instead of num would therefore hit the
    // wrong mother row and be noticed.
    void SetUp() override {
        EditorTest::SetUp();
        table(QStringLiteral("m"), 3);
        auto& r = tables::session(1).create_cursor(
            QStringLiteral("res"), {{"num", 'N', 10}, {"name", 'C', 20}, {"amount", 'N', 12, 3}, {"day", 'D'}});
        r.append({Value::number(12, 10, 0), Value::text(QStringLiteral("имя 2")), Value::number(3, 12, 3)});
        r.append({Value::number(13, 10, 0), Value::text(QStringLiteral("имя 3")), Value::number(4.5, 12, 3)});
        r.go_top();
        h = host(QStringLiteral("res"), false);
        h->set(QStringLiteral("parentable"), Value::text(QStringLiteral("m")));
    }
    tables::Cursor& res() { return tables::session(1).get(QStringLiteral("res")); }
    // Moves the record pointer of res and leaves it there. The value is trimmed because a
    // character field is padded with blanks to its width, here 20.
    QString res_name(qint64 recno) {
        res().go(recno);
        return core::rtrim(res().value(QStringLiteral("name")).as_string());
    }
    HostWindow* h = nullptr;
};

// Covers both ways out without a write: an unchanged cell closes with no question, a changed one
// is asked about and answered no.
TEST_F(ResultTest, OpensWithTheMotherContextAndClosesAtOnceWhenUntouched) {
    h->set(QStringLiteral("parentable0"), Value::text(QStringLiteral("m_0")));
    h->set(QStringLiteral("file3"), Value::text(path(QStringLiteral("m"))));
    editor::CellEditor* e = open_editor(h, QStringLiteral("amount"), 2);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->design_name(), "ae_memo_cursor2");
    // drecno holds the key, not the record number: record 2 of res has num 13.
    EXPECT_EQ(e->drecno, 13);
    EXPECT_EQ(e->cindex, 2);
    EXPECT_EQ(e->t_1, 2);
    EXPECT_EQ(e->parentable, "m");
    EXPECT_EQ(e->parentable0, "m_0");
    // The host's file3 arrives in the editor as file2.
    EXPECT_EQ(e->file2, path(QStringLiteral("m")));
    EXPECT_TRUE(e->lzap);
    for (int i = 1; i <= 13; ++i) EXPECT_TRUE(e->Command[size_t(i)]->isHidden()) << i;  // a number: no buttons
    // The name is taken before the click, because the form may no longer exist once it has closed.
    const QString name = e->name();
    e->Command15_click();
    EXPECT_TRUE(ui::forms().find(name) == nullptr);
    EXPECT_EQ(log(), (QStringList{"открыто окно для процедур 4.500", "закрыто окно для процедур 4.500"}));

    // A key typed counts as a change: the close asks, "нет" writes nothing.
    e = open_editor(h, QStringLiteral("name"), 1);
    ASSERT_TRUE(e);
    QTest::keyClick(e->Text2, Qt::Key_End);
    type_text(e, QStringLiteral("изменено"));
    e->Command15_click();
    ASSERT_TRUE(e->close_question_shown());
    e->Command19_click();
    EXPECT_EQ(res_name(1), "имя 2");
    EXPECT_TRUE(log().last().startsWith(QStringLiteral("закрыто окно для процедур ")));
}

TEST_F(ResultTest, SaveWritesTheResultAndTheMotherAndOneHistoryRow) {
    tables::Cursor& hist = history(QStringLiteral("h"));
    h->set(QStringLiteral("pclon"), Value::text(QStringLiteral("h")));
    tables::Cursor& m = tables::session(1).get(QStringLiteral("m"));
    // The mother gets an order by name and a filter although the save has to find its row by num;
    // both must be back in force afterwards.
    m.set_order(QStringLiteral("name"));
    m.set_filter(QStringLiteral("num > 11"));
    editor::CellEditor* e = open_editor(h, QStringLiteral("name"), 1);
    ASSERT_TRUE(e);
    type_text(e, QStringLiteral("итог"));
    e->Command14_click();
    e->Command16_click();
    EXPECT_EQ(res_name(1), "итог");
    // The list shows three names in record order although the filter hides num 11, so column() is
    // not bound by the cursor's filter or order.
    EXPECT_EQ(column(QStringLiteral("m"), QStringLiteral("name")), (QStringList{"имя 1", "итог", "имя 3"}));
    EXPECT_EQ(m.order_tag().toLower(), "name");  // the mother's order and filter as before
    EXPECT_EQ(m.filter_text(), "num > 11");
    // Two tables were written, yet the save counts as one change in the history.
    EXPECT_EQ(hist.reccount(), 1);
    EXPECT_EQ(log().filter(QStringLiteral("записана")), QStringList{"записана записьитог"});

    // Save and close: its log text has the blank.
    type_text(e, QStringLiteral("конец"));
    e->Command15_click();
    e->Command18_click();
    EXPECT_EQ(log().filter(QStringLiteral("записана")).last(), "записана запись конец");
    EXPECT_EQ(hist.reccount(), 2);
}

// With parentable naming no open table, the save falls back to parentable0: "m_0.DBF" gives the
// alias m_0, while the file opened is the one in file3.
TEST_F(ResultTest, AMotherThatIsNotOpenIsOpenedFromItsFileOnceAndLeftOpen) {
    tables::session(1).close(QStringLiteral("m"));
    h->set(QStringLiteral("parentable"), Value::text(QStringLiteral("m_gone")));
    h->set(QStringLiteral("parentable0"), Value::text(QStringLiteral("m_0.DBF")));
    h->set(QStringLiteral("file3"), Value::text(path(QStringLiteral("m"))));
    editor::CellEditor* e = open_editor(h, QStringLiteral("name"), 2);
    ASSERT_TRUE(e);
    type_text(e, QStringLiteral("из файла"));
    e->Command14_click();
    e->Command16_click();
    EXPECT_EQ(e->parentable, "m_0");
    EXPECT_EQ(e->lcalias2, path(QStringLiteral("m")));
    tables::Cursor* m = tables::session(1).cursor(QStringLiteral("m_0"));
    ASSERT_TRUE(m);
    // The work area identifies this opening. If the second save opened the file afresh, the area
    // could differ.
    const int area = m->area();
    EXPECT_EQ(column(QStringLiteral("m"), QStringLiteral("name"))[2], "из файла");
    type_text(e, QStringLiteral("снова"));
    e->Command16_click();
    EXPECT_EQ(tables::session(1).cursor(QStringLiteral("m_0"))->area(), area);  // not opened again
    EXPECT_EQ(column(QStringLiteral("m"), QStringLiteral("name"))[2], "снова");
}

TEST_F(ResultTest, AKeyMissingInTheMotherWritesTheResultAndStillOneHistoryRow) {
    tables::Cursor& hist = history(QStringLiteral("h"));
    h->set(QStringLiteral("pclon"), Value::text(QStringLiteral("h")));
    // replace() writes to the current record, so the pointer must stand on record 2 first. Its num
    // changes from 13 to 99, which no row of m has.
    res().go(2);
    res().replace(QStringLiteral("num"), Value::number(99, 10, 0));
    editor::CellEditor* e = open_editor(h, QStringLiteral("name"), 2);
    ASSERT_TRUE(e);
    type_text(e, QStringLiteral("без матери"));
    e->Command14_click();
    e->Command16_click();
    EXPECT_EQ(res_name(2), "без матери");
    EXPECT_EQ(column(QStringLiteral("m"), QStringLiteral("name")), (QStringList{"имя 1", "имя 2", "имя 3"}));
    // type2 stays empty when no mother row was found.
    EXPECT_TRUE(e->type2.isEmpty());
    EXPECT_EQ(hist.reccount(), 1);
}

TEST_F(ResultTest, EmptyCellsOfAResultOpenWithTheirDefaults) {
    // Only num is given, so name, amount and day of record 3 are empty.
    res().append({Value::number(14, 10, 0)});
    const struct {
        // buttons is how many of Command[1] to Command[13] are not hidden. An empty amount leaves
        // one, whereas the filled amount in the first test leaves none.
        const char* field;
        QString shown;
        int buttons;
    } cases[] = {
        {"name", QStringLiteral("\"+\""), 13},
        {"amount", QStringLiteral("               0.000"), 1},
        {"day", QString(), 1},  // an empty date stays empty: no invented date
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        editor::CellEditor* e = open_editor(h, QLatin1String(c.field), 3);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->Text2->text(), c.shown);
        int n = 0;
        // isHidden() tells whether the button itself was hidden; isVisible() would also be false
        // while its window is not shown.
        for (int i = 1; i <= 13; ++i) n += !e->Command[size_t(i)]->isHidden();
        EXPECT_EQ(n, c.buttons);
        EXPECT_FALSE(e->lzap);
    }
}

}  // namespace editor_test

namespace editor_test {

// The result editor formats the number to the field's three decimals across a deactivation,
// 7.23456 becoming 7.235 with leading blanks. The table editor goes through the same steps and
// gives the typed text back.
TEST_F(ResultTest, ANumberComesBackRoundedAfterDeactivationWhileTheTableEditorKeepsItAsTyped) {
    editor::CellEditor* e = open_editor(h, QStringLiteral("amount"), 1);
    ASSERT_TRUE(e);
    e->fire_activate();
    e->Text2->set_text(QStringLiteral("7.23456"));
    e->fire_deactivate();
    e->fire_activate();
    EXPECT_EQ(e->Text2->text(), "               7.235");

    table(QStringLiteral("t"), 1);
    HostWindow* th = host(QStringLiteral("t"));
    e = open_editor(th, QStringLiteral("amount"), 1);
    ASSERT_TRUE(e);
    e->fire_activate();
    e->Text2->set_text(QStringLiteral("7.23456"));
    e->fire_deactivate();
    e->fire_activate();
    EXPECT_EQ(e->Text2->text(), "7.23456");
}

}  // namespace editor_test
