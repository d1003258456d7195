// The query dialogs on a browse window's cell: the rows offered and their
// texts, the procedures window opening the query menu, a row's button
// opening the result window.

#include "browse/browse_fixture.h"
#include "query/menu_rows.h"
#include "query/query_forms.h"
#include "query/selection.h"
#include "suite/taskbar.h"
#include "ui/frame.h"
#include "tables/sql_executor.h"
#include "grid/cell_delegate.h"

#include <QTest>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

using browse_test::BrowseTest;
using core::Value;

class MenuTest : public BrowseTest {
protected:
    void SetUp() override {
        BrowseTest::SetUp();
        query::register_query_forms();
        tb = new suite::Taskbar(owner);
        core::vars().declare_public(QStringLiteral("taskbar"), Value::object(tb));
        tables::FieldList f = {
            {"num", 'N', 10}, {"name", 'C', 20}, {"amount", 'N', 12, 2}, {"day", 'D', 8}, {"stamp", 'T', 8}};
        auto& c = tables::session(1).create_table(path("src"), f, {.alias = "src", .area = 0});
        for (int i = 1; i <= 4; ++i)
            c.append({Value::number(i, 10, 0), Value::text(i == 2 ? QString() : QStringLiteral("ABCDEFGH%1").arg(i)),
                      Value::number(i * 1.5, 12, 2), Value::date(QDate(2024, 1, i)),
                      Value::datetime(QDateTime(QDate(2024, 1, i), QTime(1, 2, 3)))});
        c.go_top();
        core::vars().set(QStringLiteral("a5"), Value::text(QStringLiteral("src")));
        tables::session(1).select(QStringLiteral("src"));
        top = open<browse::brow11>(QStringLiteral("brow11"));
        ASSERT_TRUE(top);
        g = top->grdlistdocum();
    }
    void TearDown() override {
        while (core::vars().exists(QStringLiteral("taskbar"))) core::vars().release(QStringLiteral("taskbar"));
        BrowseTest::TearDown();
    }
    grid::SColumn* col(const QString& field) {
        for (grid::SColumn* c : g->columns())
            if (c->Caption_Original().compare(field, Qt::CaseInsensitive) == 0) return c;
        return nullptr;
    }
    std::string numbers(const query::menu_layout& l) {
        QStringList out;
        for (const auto& r : l.rows) out << QString::number(r.number);
        return out.join(u',').toStdString();
    }
    QString text_of(const query::menu_layout& l, int n) {
        for (const auto& r : l.rows)
            if (r.number == n) return r.text;
        return QStringLiteral("<hidden>");
    }
    // num 1..6, grp Y then X, v N(8,2) nullable (1, 2.5, 3, 4, 5, null), cur Y
    // nullable (7): opened as the file manager opens a table, buffered under an
    // alias of its own, and its grid filtered to grp 'X' on record 3.
    browse::frmTest2* nulls_under_a_filter() {
        tables::Session& s = tables::session(1);
        auto& t = s.create_table(path("nulls"),
                                 {{"num", 'N', 10}, {"grp", 'C', 1}, {"v", 'N', 8, 2, true}, {"cur", 'Y', 8, 4, true}},
                                 {.alias = "nulls", .area = 0});
        const std::vector<std::pair<const char*, Value>> data = {
            {"Y", Value::number(1, 8, 2)}, {"X", Value::number(2.5, 8, 2)}, {"X", Value::number(3, 8, 2)},
            {"X", Value::number(4, 8, 2)}, {"X", Value::number(5, 8, 2)},   {"X", Value()}};
        for (size_t i = 0; i < data.size(); ++i)
            t.append({Value::number(double(i + 1), 10, 0), Value::text(QLatin1String(data[i].first)), data[i].second,
                      Value::currency(7)});
        s.close(QStringLiteral("nulls"));
        s.use(path("nulls"), {.alias = "t_table1", .area = 0}).set_buffering(tables::buffering::table);
        core::vars().set(QStringLiteral("a5"), Value::text(QStringLiteral("t_table1")));
        s.select(QStringLiteral("t_table1"));
        auto* w = open<browse::frmTest2>(QStringLiteral("brow4"));
        if (!w) return nullptr;
        grid::smart_grid* gr = w->grdlistdocum();
        gr->setvaluefilter(field_column(gr, "grp"), Value::text(QStringLiteral("X")));
        settle(gr);
        gr->go_record(3);
        return w;
    }
    static grid::SColumn* field_column(grid::smart_grid* gr, const char* f) {
        for (grid::SColumn* c : gr->columns())
            if (c->Caption_Original().compare(QLatin1String(f), Qt::CaseInsensitive) == 0) return c;
        return nullptr;
    }
    // The num values of a result window's rows, joined by commas.
    static std::string nums_of(browse::frmTest2* r) {
        QStringList got;
        tables::Cursor& rc = tables::session(1).get(r->cselect);
        for (rc.go_top(); !rc.eof(); rc.skip(1)) got << core::transform(rc.value(QStringLiteral("num"))).trimmed();
        return got.join(u',').toStdString();
    }
    suite::Taskbar* tb = nullptr;
    browse::frmTest2* top = nullptr;
    grid::smart_grid* g = nullptr;
};

TEST_F(MenuTest, RowsApplyByTypeFilterSelectionTypedTextAndCursor) {
    struct Case {
        const char* field;
        QString filter, seltext, typed;
        int selstart;
        std::string rows;
    };
    const std::vector<Case> cases = {
        {"name", "", "", "", 0, "1,13,14"},
        {"name", "", "CDE", "", 0, "1,13,14,15,16,17,18"},
        {"name", "num > 1", "CDE", "АБ", 3, "1,6,7,12,13,14,15,16,17,18,21,22,30,31"},
        {"amount", "", "", "", 0, "1,8,9,13,14,32,33"},
        {"amount", "", "1", "", 0, "1,8,9,10,11,13,14,32,33"},
        {"day", "", "", "", 0, "1,8,9,13,14"},
        {"stamp", "", "", "", 0, "1,13,14"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.filter.toStdString() + " " + c.seltext.toStdString());
        g->Total_Filtr = c.filter;
        g->SelText = c.seltext;
        g->SelStart = c.selstart;
        top->Text1->setText(c.typed);
        query::cell_context ctx = query::context_of(*g, col(c.field));
        EXPECT_EQ(numbers(query::lay_out(ctx)), c.rows);
    }
}

// A fragment or a cursor position made in the cell's own text box, with the
// mouse or with Shift and the arrows (the cell is read-only), is what the
// menu's fragment and cursor rows are offered on.
TEST_F(MenuTest, AFragmentOrACursorPositionMadeInTheCellOffersItsRows) {
    grid::SColumn* name = col(QStringLiteral("name"));
    ASSERT_TRUE(name);
    auto rows = [&] { return numbers(query::lay_out(query::context_of(*g, name))); };
    EXPECT_EQ(rows(), "1,13,14");
    g->setCurrentIndex(g->model()->index(0, name->section()));
    grid::cell_text* ed = g->cell_editor();
    ASSERT_TRUE(ed);
    EXPECT_EQ(ed->objectName(), "SText1");
    EXPECT_EQ(ed->text(), "ABCDEFGH1");
    EXPECT_TRUE(ed->isReadOnly());
    const int y = ed->height() / 2;
    auto x_at = [ed, y](int pos) {
        int x = 0;
        while (x < ed->width() && ed->cursorPositionAt(QPoint(x, y)) < pos) ++x;
        return x;
    };
    const QPoint from = ed->mapTo(g->viewport(), QPoint(x_at(2), y)), to = ed->mapTo(g->viewport(), QPoint(x_at(5), y));
    // One drag from another current cell: the press makes the cell current and selects on in its box.
    g->setCurrentIndex(g->model()->index(1, name->section()));
    QTest::mousePress(g->viewport(), Qt::LeftButton, {}, from);
    ed = g->cell_editor();
    ASSERT_TRUE(ed);
    EXPECT_EQ(g->currentIndex().row(), 0);
    QMouseEvent drag(QEvent::MouseMove, QPointF(to), g->viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(g->viewport(), &drag);
    QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(ed->selectedText(), "CDE");
    EXPECT_EQ(g->SelText, "CDE");
    EXPECT_EQ(g->SelStart, 2);
    EXPECT_EQ(top->text1()->text(), "CDE");
    top->text1()->clear();  // the typed-value rows stay out of what follows
    EXPECT_EQ(rows(), "1,13,14,15,16,17,18,30,31");
    EXPECT_NE(text_of(query::lay_out(query::context_of(*g, name)), 15).indexOf("= CDE"), -1);

    // On the third row from the keyboard: Shift+Right on the grid starts the
    // selection in the text box, which takes the next keys.
    g->setCurrentIndex(g->model()->index(2, name->section()));
    ed = g->cell_editor();
    ASSERT_TRUE(ed);
    // Keys as a keyboard sends them: Shift goes down once and up at the end.
    auto key = [](QWidget* to, QEvent::Type type, int k, Qt::KeyboardModifiers m) {
        QKeyEvent e(type, k, m);
        QApplication::sendEvent(to, &e);
    };
    key(g, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    key(g, QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
    for (int i = 0; i < 2; ++i) {
        key(ed, QEvent::KeyRelease, Qt::Key_Right, Qt::ShiftModifier);
        key(ed, QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
    }
    key(ed, QEvent::KeyRelease, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(ed->selectedText(), "ABC");
    EXPECT_EQ(g->SelText, "CDE") << "nothing is taken while Shift is held";
    key(ed, QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(g->SelText, "ABC");
    EXPECT_EQ(g->SelStart, 0);
    top->text1()->clear();
    EXPECT_EQ(rows(), "1,13,14,15,16,17,18");
    // An arrow moves the cursor: the position counts, the fragment stays.
    QTest::keyClick(ed, Qt::Key_Right);
    EXPECT_FALSE(ed->hasSelectedText());
    EXPECT_GT(ed->cursorPosition(), 0);
    EXPECT_EQ(g->SelStart, ed->cursorPosition());
    EXPECT_EQ(g->SelText, "ABC");
    EXPECT_EQ(rows(), "1,13,14,15,16,17,18,30,31");
    // Keys the box does not act on move in the grid as before.
    QTest::keyClick(ed, Qt::Key_Down);
    EXPECT_EQ(g->currentIndex().row(), 3);
    EXPECT_EQ(g->currentIndex().column(), name->section());
}

TEST_F(MenuTest, DescriptionsAreTheMenusOwnTexts) {
    g->go_record(1);
    g->SelStart = 3;
    query::cell_context ctx = query::context_of(*g, col("name"));
    query::menu_layout l = query::lay_out(ctx);
    EXPECT_EQ(text_of(l, 1).toStdString(), "SQL (данных при отсутствии фильтрации и реляции) c текущей таблицы");
    EXPECT_EQ(text_of(l, 13).toStdString(), "SQL(поле NAME значение без ограничений = ABCDEFGH1) c текущей таблицы");
    EXPECT_EQ(text_of(l, 30).toStdString(),
              "SQL( поле NAME  с позиции курсора выбранной строки 3 вправо) c текущей таблицы");
    EXPECT_EQ(l.caption,
              QStringLiteral("SQL - запросы .... из ") + g->cr_SelectedRecords + QStringLiteral(" поле NAME"));
    // An empty value reads "пустое" and "не пустое".
    g->go_record(2);
    l = query::lay_out(query::context_of(*g, col("name")));
    EXPECT_EQ(text_of(l, 13).toStdString(), "SQL(поле NAME значение без ограничений = пустое) c текущей таблицы");
    EXPECT_EQ(text_of(l, 14).toStdString(), "SQL(поле NAME значение без ограничений <> не пустое) c текущей таблицы");
    // With a filter row 1 takes its filter form with the Cyrillic letter.
    g->Total_Filtr = QStringLiteral("num > 1");
    l = query::lay_out(query::context_of(*g, col("name")));
    EXPECT_EQ(text_of(l, 1).toStdString(),
              "SQL (данных при наличии фильтрации и отсутствия реляции) с текущей таблицы");
    EXPECT_EQ(text_of(l, 7).toStdString(), "SQL(поле NAME значение <>)  с учетом фильтра и реляции c текущей таблицы");
}

TEST_F(MenuTest, PreviousLevelRowsFollowTheLevelsSlot) {
    query::cell_context ctx = query::context_of(*g, col("name"));
    top->parentable(2) = Value::text(QStringLiteral("upper"));
    for (int level : {2, 3, 11}) {
        ctx.level = level;
        const query::menu_layout l = query::lay_out(ctx);
        EXPECT_EQ(text_of(l, 27) != QStringLiteral("<hidden>"), level == 3) << level;
        if (level == 3) {
            EXPECT_EQ(l.table, "upper");
        }
    }
    // A slot naming the mother table hides the row.
    top->parentable(2) = top->parentable(1);
    ctx.level = 3;
    EXPECT_EQ(text_of(query::lay_out(ctx), 27), "<hidden>");
    top->parentable(2) = Value::logical(false);
}

TEST_F(MenuTest, TheProceduresWindowOpensTheMenuWhoseRowOpensTheResult) {
    g->go_record(3);
    auto* w3 = qobject_cast<query::sql3*>(query::open_query_dialog(QStringLiteral("asql3"), *g, col("amount")));
    ASSERT_TRUE(w3);
    EXPECT_TRUE(w3->name().startsWith(QStringLiteral("SQL")));
    EXPECT_TRUE(tb->contains(w3->name()));
    EXPECT_TRUE(core::vars().exists(w3->name()));
    const int before = int(tb->entries().size());
    w3->press(1, 1);
    ASSERT_EQ(int(tb->entries().size()), before + 1);
    auto* menu = qobject_cast<query::sql*>(ui::forms().find(tb->entries().back().name));
    ASSERT_TRUE(menu);
    EXPECT_EQ(numbers(menu->layout_now()), "1,8,9,13,14,32,33");
    ASSERT_TRUE(menu->description(13));
    EXPECT_EQ(menu->description(13)->toPlainText().toStdString(),
              "SQL(поле AMOUNT значение без ограничений = 4.50) c текущей таблицы");
    EXPECT_EQ(core::vars().get(QStringLiteral("lindex")).as_double(), 7);
    EXPECT_FALSE(menu->press(6)) << "a hidden row does nothing";
    ASSERT_TRUE(menu->press(13));
    auto* result = qobject_cast<browse::frmTest2*>(ui::forms().find(tb->entries().back().name));
    ASSERT_TRUE(result);
    tables::Cursor* c = tables::session(1).cursor(result->cselect);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->reccount(), 1);
    c->go_top();
    EXPECT_EQ(c->value(QStringLiteral("num")).as_double(), 3);
    // Closing a dialog takes it off the task bar and releases its variable.
    const QString name = menu->name();
    menu->Release();
    QApplication::processEvents();
    EXPECT_FALSE(tb->contains(name));
    EXPECT_FALSE(core::vars().exists(name));
    EXPECT_FALSE(core::vars().exists(QStringLiteral("lindex")));
}

TEST_F(MenuTest, ARefocusFollowsTheCellLastClickedAndKeepsTheGridsLevelAndMarks) {
    g->go_record(1);
    auto* menu = qobject_cast<query::sql*>(query::open_query_dialog(QStringLiteral("asql"), *g, col("name")));
    ASSERT_TRUE(menu);
    EXPECT_EQ(numbers(menu->layout_now()), "1,13,14");
    g->nSchet = 4;
    g->nChet = 1;
    core::vars().declare_public(QStringLiteral("CurrentColumn"), Value::object(col("amount")->SText1));
    menu->refocus();
    EXPECT_EQ(numbers(menu->layout_now()), "1,8,9,13,14,32,33");
    EXPECT_EQ(menu->context().level, 4) << "the grid's level, not its period slot";
    EXPECT_EQ(menu->context().marks, g->cr_SelectedRecords);
    EXPECT_EQ(menu->caption(),
              QStringLiteral("SQL - запросы .... из ") + g->cr_SelectedRecords + QStringLiteral(" поле AMOUNT"));
    while (core::vars().exists(QStringLiteral("CurrentColumn"))) core::vars().release(QStringLiteral("CurrentColumn"));
}

TEST_F(MenuTest, TheGridsOwnSelectionMethodsReachTheSelections) {
    g->go_record(1);
    const int before = int(tb->entries().size());
    g->selectquery3(col("amount")->SText1);
    ASSERT_EQ(int(tb->entries().size()), before + 1);
    auto* w = qobject_cast<browse::frmTest2*>(ui::forms().find(tb->entries().back().name));
    ASSERT_TRUE(w);
    EXPECT_EQ(tables::session(1).get(w->cselect).reccount(), 1);
    g->sql(col("name")->SText1);
    EXPECT_TRUE(qobject_cast<query::sql*>(ui::forms().find(tb->entries().back().name)));
}

TEST_F(MenuTest, AMotherTableFileIsReopenedOnceAndClosedWithItsLastDialog) {
    tables::Session& s = tables::session(1);
    s.create_table(path("moth"), {{"num", 'N', 10}, {"name", 'C', 20}}, {.alias = "moth", .area = 0});
    s.close(QStringLiteral("moth"));
    top->parentable(1) = Value::text(path("moth"));
    auto* a = qobject_cast<query::sql*>(query::open_query_dialog(QStringLiteral("asql"), *g, col("name")));
    auto* b = qobject_cast<query::sql*>(query::open_query_dialog(QStringLiteral("asql"), *g, col("name")));
    ASSERT_TRUE(a && b);
    const QString alias = a->context().lcalias;
    ASSERT_FALSE(alias.isEmpty());
    EXPECT_TRUE(s.used(alias));
    EXPECT_EQ(b->context().lcalias, alias) << "one reopened use per session and file";
    EXPECT_NE(numbers(a->layout_now()).find("26"), std::string::npos) << "the mother table's rows are offered";
    a->Release();
    QApplication::processEvents();
    EXPECT_TRUE(s.used(alias));
    b->Release();
    QApplication::processEvents();
    EXPECT_FALSE(s.used(alias));
}

// The rows that read the mother table pass the alias the menu opened for its
// file, so they reach its rows although the file is not open under its path.
TEST_F(MenuTest, MotherRowsReadTheTableTheMenuOpenedForTheFile) {
    tables::Session& s = tables::session(1);
    auto& m = s.create_table(path("moth"), {{"num", 'N', 10}, {"name", 'C', 20}, {"amount", 'N', 12, 2}},
                             {.alias = "moth", .area = 0});
    for (int i = 1; i <= 3; ++i)
        m.append({Value::number(10 * i, 10, 0), Value::text(i == 2 ? QStringLiteral("ABCDEFGH1") : QString()),
                  Value::number(i, 12, 2)});
    s.close(QStringLiteral("moth"));
    top->parentable(1) = Value::text(path("moth"));
    auto& marks = s.create_cursor(g->cr_SelectedRecords, {{"recno", 'N', 10}, {"num", 'N', 10}});
    marks.append({Value::number(1, 10, 0), Value::number(1, 10, 0)});
    g->SelectedRecNo = QStringLiteral(",1,");
    g->go_record(1);  // amount 1.50, name ABCDEFGH1
    struct Case {
        const char* column;
        int row;
        std::string nums;
    };
    const std::vector<Case> cases = {
        {"amount", 8, "20,30"},  // greater than the cell, in the mother table
        {"amount", 9, "10"},  // less than the cell
        {"name", 4, "20"},  // the marked record's value looked up there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        auto* menu = qobject_cast<query::sql*>(query::open_query_dialog(QStringLiteral("asql"), *g, col(c.column)));
        ASSERT_TRUE(menu);
        const QString alias = menu->context().lcalias;
        ASSERT_TRUE(s.used(alias));
        const int before = int(tb->entries().size());
        ASSERT_TRUE(menu->press(c.row)) << numbers(menu->layout_now());
        ASSERT_EQ(int(tb->entries().size()), before + 1);
        auto* w = qobject_cast<browse::frmTest2*>(ui::forms().find(tb->entries().back().name));
        ASSERT_TRUE(w);
        tables::Cursor& r = s.get(w->cselect);
        QStringList got;
        for (r.go_top(); !r.eof(); r.skip(1)) got << core::transform(r.value(QStringLiteral("num"))).trimmed();
        EXPECT_EQ(got.join(u',').toStdString(), c.nums);
        w->Release();
        menu->Release();
        QApplication::processEvents();
    }
}

// A value edited into row 21, 22 or 23 is what every row that reads the typed
// value passes, whichever of the three boxes held it; leaving a box hands on
// its value even unedited.
TEST_F(MenuTest, AValueEditedIntoTheTypedRowsIsWhatTheRowsPass) {
    tables::Session& s = tables::session(1);
    auto& m = s.create_table(path("moth"), {{"num", 'N', 10}, {"name", 'C', 20}}, {.alias = "moth", .area = 0});
    m.append({Value::number(7, 10, 0), Value::text(QStringLiteral("ABCDEFGH3"))});
    top->parentable(1) = Value::text(QStringLiteral("moth"));
    top->text1()->setText(QStringLiteral("abcdefgh1"));
    g->Total_Filtr = QStringLiteral("num < 4");
    g->go_record(1);
    auto* menu = qobject_cast<query::sql*>(query::open_query_dialog(QStringLiteral("asql"), *g, col("name")));
    ASSERT_TRUE(menu);
    for (int row : {21, 22, 23}) ASSERT_TRUE(menu->description(row)) << row;
    auto result_nums = [&] {
        auto* w = qobject_cast<browse::frmTest2*>(ui::forms().find(tb->entries().back().name));
        tables::Cursor* c = w ? s.cursor(w->cselect) : nullptr;
        QStringList out;
        if (c)
            for (c->go_top(); !c->eof(); c->skip(1)) out << core::transform(c->value(QStringLiteral("num"))).trimmed();
        return out.join(u',').toStdString();
    };
    // Edited in row 22, pressed in row 21 (under the filter) and row 23 (the mother table).
    QPlainTextEdit* e22 = menu->description(22);
    e22->setPlainText(e22->toPlainText().replace(QStringLiteral("ABCDEFGH1"), QStringLiteral("abcdefgh3")));
    ASSERT_TRUE(menu->press(21));
    EXPECT_EQ(result_nums(), "3");
    ASSERT_TRUE(menu->press(23));
    EXPECT_EQ(result_nums(), "7");
    // The "=" deleted: an empty value, which on a text column selects the blank fields.
    QPlainTextEdit* e21 = menu->description(21);
    e21->setPlainText(e21->toPlainText().remove(u'='));
    ASSERT_TRUE(menu->press(22));
    EXPECT_EQ(result_nums(), "2");
    // Leaving row 23's box unedited hands on the value it shows.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(menu->description(23), &out);
    ASSERT_TRUE(menu->press(22));
    EXPECT_EQ(result_nums(), "1");
    g->Total_Filtr.clear();
}

}  // namespace

TEST_F(MenuTest, TheMenuIsTallEnoughToShowEveryRowItLaysOut) {
    g->go_record(3);
    auto* menu = qobject_cast<query::sql*>(query::open_query_dialog(QStringLiteral("asql"), *g, col("amount")));
    ASSERT_TRUE(menu);
    ASSERT_EQ(numbers(menu->layout_now()), "1,8,9,13,14,32,33");
    menu->show();
    QApplication::processEvents();
    auto* area = menu->findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    const QRect room = area->viewport()->rect();
    for (const auto& r : menu->layout_now().rows) {
        QPlainTextEdit* box = menu->description(r.number);
        ASSERT_TRUE(box);
        const QRect at(box->mapTo(area->viewport(), QPoint(0, 0)), box->size());
        EXPECT_TRUE(room.contains(at)) << "row " << r.number << " lies outside the window";
    }
}

TEST_F(MenuTest, AProceduresRowOnceUsedStaysBold) {
    g->go_record(1);
    auto* w3 = qobject_cast<query::sql3*>(query::open_query_dialog(QStringLiteral("asql3"), *g, col("name")));
    ASSERT_TRUE(w3);
    prompts->expect("Произвести трансформацию записей?", ui::Answer::No);
    w3->press(2, 8);
    w3->press(1, 1);
    for (int page : {1, 2})
        for (int row = 1; row <= (page == 1 ? 3 : 9); ++row) {
            QPlainTextEdit* box = w3->description(page, row);
            ASSERT_TRUE(box) << page << "/" << row;
            const bool pressed = (page == 2 && row == 8) || (page == 1 && row == 1);
            EXPECT_EQ(box->font().bold(), pressed) << page << "/" << row;
        }
}

TEST_F(MenuTest, InTheFrameARefocusThatAddsRowsMovesTheMenuUpToShowThem) {
    ui::Frame frame;
    frame.resize(800, 560);
    frame.show();
    g->go_record(3);
    auto* menu = qobject_cast<query::sql*>(query::open_query_dialog(QStringLiteral("asql"), *g, col("name")));
    ASSERT_TRUE(menu);
    QMdiSubWindow* sub = menu->sub_window();
    ASSERT_TRUE(sub);
    QApplication::processEvents();
    const int room = frame.mdi()->viewport()->height();
    sub->move(0, room - sub->height());  // low in the frame, as the frame may place it
    core::vars().declare_public(QStringLiteral("CurrentColumn"), Value::object(col("amount")->SText1));
    menu->refocus();
    QApplication::processEvents();
    EXPECT_EQ(numbers(menu->layout_now()), "1,8,9,13,14,32,33");
    EXPECT_TRUE(frame.mdi()->viewport()->rect().contains(sub->geometry())) << "the menu stays inside the frame";
    auto* area = menu->findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << "every row shows without scrolling";
    while (core::vars().exists(QStringLiteral("CurrentColumn"))) core::vars().release(QStringLiteral("CurrentColumn"));
    ui::forms().clear_for_tests();
}

TEST_F(MenuTest, ProceduresWindowsOpenedFromTheGridEachTakeTheirOwnName) {
    g->go_record(1);
    grid::cell_box* cell = col("name")->SText1;
    g->sql3(cell);
    g->sql3(cell);
    const QList<ui::Form*> open = ui::forms().find_by_class(QStringLiteral("asql3"));
    ASSERT_EQ(open.size(), 2);
    const QString first = open[0]->name(), second = open[1]->name();
    EXPECT_NE(first, second);
    for (const QString& n : {first, second}) {
        EXPECT_TRUE(n.startsWith(QStringLiteral("SQL")) && n.size() == 13) << n.toStdString();
        EXPECT_TRUE(tb->contains(n)) << n.toStdString();
        EXPECT_EQ(core::vars().get(n).as_object(), ui::forms().find(n)) << "the global of its name holds it";
    }
    EXPECT_FALSE(tb->contains(QStringLiteral("asql3")));
    // Closing one leaves the other on the task bar.
    open[0]->Release();
    QApplication::processEvents();
    EXPECT_FALSE(tb->contains(first));
    EXPECT_TRUE(tb->contains(second));
}

TEST_F(MenuTest, ASelectionWithoutACellSaysSoAndNotThatItComesLater) {
    ASSERT_EQ(g->CurrentColumn, nullptr);
    g->selectquery3(nullptr);
    const auto boxes = prompts->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(boxes[0].text.contains(QStringLiteral("появится")));
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("не выбрана ячейка таблицы"))) << boxes[0].text.toStdString();
    EXPECT_TRUE(ui::forms().find_by_class(QStringLiteral("test_form2ns")).isEmpty());
}

namespace {

// Where the window lies in the area's stacking order, 0 at the bottom.
int stack_place(QMdiArea* area, ui::Form* f) {
    return int(area->subWindowList(QMdiArea::StackingOrder).indexOf(f->sub_window()));
}

class PlainWindow : public ui::Form {
public:
    PlainWindow() : ui::Form(QStringLiteral("plain")) { resize(300, 200); }
};

}  // namespace

TEST_F(MenuTest, InTheFrameTheDialogsStayAboveWindowsActivatedOrOpenedAfterThem) {
    ui::Frame frame;
    frame.resize(1800, 1000);
    frame.show();
    QMdiArea* area = frame.mdi();
    auto* other = new PlainWindow;
    other->show_by_kind();
    g->go_record(3);
    auto* w3 = query::open_query_dialog(QStringLiteral("asql3"), *g, col("amount"));
    auto* menu = qobject_cast<query::sql*>(query::open_query_dialog(QStringLiteral("asql"), *g, col("amount")));
    ASSERT_TRUE(w3 && menu && w3->sub_window() && menu->sub_window() && other->sub_window());
    QApplication::processEvents();
    // Another window of the frame activated, by the area and by a click into it.
    area->setActiveSubWindow(other->sub_window());
    QApplication::processEvents();
    EXPECT_EQ(area->activeSubWindow(), other->sub_window());
    EXPECT_GT(stack_place(area, menu), stack_place(area, other));
    EXPECT_GT(stack_place(area, w3), stack_place(area, other));
    area->setActiveSubWindow(menu->sub_window());
    QApplication::processEvents();
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(20, 20));
    QApplication::processEvents();
    EXPECT_GT(stack_place(area, menu), stack_place(area, other));
    EXPECT_GT(stack_place(area, w3), stack_place(area, other));
    EXPECT_GT(stack_place(area, menu), stack_place(area, w3)) << "their own order stays";

    // A result window opens clear of the dialogs where the frame has room, and below them.
    // The menu at the top left, a wide window filling the right: the least
    // overlap the area itself would find lies over the menu.
    w3->Release();
    QApplication::processEvents();
    frame.resize(1800, 720);
    QApplication::processEvents();
    const int room = area->viewport()->height();
    ASSERT_LT(room, 900);
    menu->sub_window()->move(0, 0);
    other->sub_window()->setGeometry(700, 0, area->viewport()->width() - 700, room);
    const int before = int(tb->entries().size());
    ASSERT_TRUE(menu->press(13));
    ASSERT_EQ(int(tb->entries().size()), before + 1);
    auto* result = qobject_cast<browse::frmTest2*>(ui::forms().find(tb->entries().back().name));
    ASSERT_TRUE(result && result->sub_window());
    QApplication::processEvents();
    const QRect at = result->sub_window()->geometry();
    EXPECT_FALSE(at.intersects(menu->sub_window()->geometry()));
    EXPECT_TRUE(area->viewport()->rect().contains(at)) << "seen whole";
    EXPECT_GT(stack_place(area, menu), stack_place(area, result));
    ui::forms().clear_for_tests();
}

// The menu's rows on a grid under a value filter, as a user reaches them:
// "no fractional part" on a nullable number leaves the null row out, and the
// equal-value row on a currency column says why it opens nothing.
TEST_F(MenuTest, RowsOnANullableNumberAndACurrencyColumnUnderAValueFilter) {
    auto* w = nulls_under_a_filter();
    ASSERT_TRUE(w);
    grid::smart_grid* gr = w->grdlistdocum();
    for (bool native : {true, false}) {
        SCOPED_TRACE(native ? "engine's scan" : "SQLite");
        tables::sql::set_native_scans(native);
        auto* menu =
            qobject_cast<query::sql*>(query::open_query_dialog(QStringLiteral("asql"), *gr, field_column(gr, "v")));
        ASSERT_TRUE(menu);
        const int before = int(tb->entries().size());
        ASSERT_TRUE(menu->press(33)) << numbers(menu->layout_now());
        ASSERT_EQ(int(tb->entries().size()), before + 1);
        auto* r = qobject_cast<browse::frmTest2*>(ui::forms().find(tb->entries().back().name));
        ASSERT_TRUE(r);
        EXPECT_EQ(nums_of(r), "3,4,5");
        r->Release();
        menu->Release();
        QApplication::processEvents();
    }
    tables::sql::set_native_scans(true);

    auto* cur =
        qobject_cast<query::sql*>(query::open_query_dialog(QStringLiteral("asql"), *gr, field_column(gr, "cur")));
    ASSERT_TRUE(cur);
    const int count = int(tb->entries().size());
    ASSERT_TRUE(cur->press(6)) << numbers(cur->layout_now());
    EXPECT_EQ(int(tb->entries().size()), count) << "nothing opens";
    EXPECT_EQ(prompts->current_wait(), QStringLiteral("выборка только в отношении N,D,T,C полей"));
}

// In the frame a click on a row's button of a menu that is not the active
// window first activates the menu, and that refocus lays the rows out again;
// the click still runs the row it landed on.
TEST_F(MenuTest, AClickOnARowOfAnInactiveMenuRunsTheRow) {
    ui::Frame frame;
    frame.resize(1400, 900);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    auto* w = nulls_under_a_filter();
    ASSERT_TRUE(w && w->sub_window());
    grid::smart_grid* gr = w->grdlistdocum();
    struct Case {
        const char* field;
        int row;
        std::string opened;  // the result window's num values; "" when nothing opens
        const char* notice;
    };
    const std::vector<Case> cases = {{"v", 33, "3,4,5", ""},
                                     {"cur", 6, "", "выборка только в отношении N,D,T,C полей"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.field) + " row " + std::to_string(k.row));
        grid::SColumn* column = field_column(gr, k.field);
        auto* menu = qobject_cast<query::sql*>(query::open_query_dialog(QStringLiteral("asql"), *gr, column));
        ASSERT_TRUE(menu && menu->sub_window());
        QApplication::processEvents();
        // The user goes back to the grid's cell and then clicks the menu's row.
        frame.mdi()->setActiveSubWindow(w->sub_window());
        gr->displayactivate(column->SText1);
        QApplication::processEvents();
        ASSERT_NE(frame.mdi()->activeSubWindow(), menu->sub_window());
        prompts->wait_clear();
        const int before = int(tb->entries().size());
        auto* button = menu->findChild<QPushButton*>(QStringLiteral("Command%1").arg(k.row));
        ASSERT_TRUE(button && button->isVisible());
        // Through the frame's window, as the window system hands a click over.
        QTest::mouseClick(frame.windowHandle(), Qt::LeftButton, {}, button->mapTo(&frame, button->rect().center()));
        QApplication::processEvents();
        EXPECT_TRUE(button->font().bold()) << "the pressed row is marked";
        EXPECT_EQ(prompts->current_wait().toStdString(), k.notice);
        const int opened = k.opened.empty() ? 0 : 1;
        EXPECT_EQ(int(tb->entries().size()), before + opened) << "windows opened";
        if (opened && int(tb->entries().size()) == before + 1) {
            auto* r = qobject_cast<browse::frmTest2*>(ui::forms().find(tb->entries().back().name));
            ASSERT_TRUE(r);
            EXPECT_EQ(nums_of(r), k.opened);
            r->Release();
        }
        menu->Release();
        QApplication::processEvents();
    }
    ui::forms().clear_for_tests();
}

// The window's refocus (every press in an inactive menu brings one) lays the
// menu out again; the user's edit of row 22 survives it until the menu closes.
TEST_F(MenuTest, AnEditedTypedValueOutlivesARefocusOfTheMenu) {
    tables::Session& s = tables::session(1);
    auto& m = s.create_table(path("moth"), {{"num", 'N', 10}, {"name", 'C', 20}}, {.alias = "moth", .area = 0});
    m.append({Value::number(7, 10, 0), Value::text(QStringLiteral("ИВАНОВ"))});
    top->parentable(1) = Value::text(QStringLiteral("moth"));
    top->text1()->setText(QStringLiteral("abcdefgh1"));
    g->go_record(1);
    auto* menu = qobject_cast<query::sql*>(query::open_query_dialog(QStringLiteral("asql"), *g, col("name")));
    ASSERT_TRUE(menu);
    QPlainTextEdit* e22 = menu->description(22);
    ASSERT_TRUE(e22);
    const QString edited = e22->toPlainText().replace(QStringLiteral("ABCDEFGH1"), QStringLiteral("иванов"));
    e22->setPlainText(edited);
    core::vars().declare_public(QStringLiteral("CurrentColumn"), Value::object(col("name")->SText1));
    for (int round = 0; round < 2; ++round) {
        menu->refocus();
        ASSERT_TRUE(menu->description(22));
        EXPECT_EQ(menu->description(22)->toPlainText(), edited) << round;
        const int before = int(tb->entries().size());
        ASSERT_TRUE(menu->press(23));
        ASSERT_EQ(int(tb->entries().size()), before + 1);
        auto* w = qobject_cast<browse::frmTest2*>(ui::forms().find(tb->entries().back().name));
        ASSERT_TRUE(w);
        tables::Cursor& r = s.get(w->cselect);
        ASSERT_EQ(r.reccount(), 1) << "row 23 looks up the edited value, round " << round;
        r.go_top();
        EXPECT_EQ(r.value(QStringLiteral("num")).as_double(), 7);
    }
    while (core::vars().exists(QStringLiteral("CurrentColumn"))) core::vars().release(QStringLiteral("CurrentColumn"));
}

// The procedures window names the marked-records cursor and the column's
// control source at opening, the record source after a refocus.
TEST_F(MenuTest, TheProceduresWindowsCaptionNamesTheControlSource) {
    g->go_record(1);
    auto* w3 = qobject_cast<query::sql3*>(query::open_query_dialog(QStringLiteral("asql3"), *g, col("name")));
    ASSERT_TRUE(w3);
    const QString source = col("name")->ControlSource();
    ASSERT_TRUE(source.contains(u'.')) << source.toStdString();
    EXPECT_EQ(w3->caption(),
              QStringLiteral("SQL - запросы .... из ") + g->cr_SelectedRecords + QStringLiteral(" поле ") + source);
    core::vars().declare_public(QStringLiteral("CurrentColumn"), Value::object(col("amount")->SText1));
    w3->refocus();
    EXPECT_EQ(w3->caption(), QStringLiteral("SQL - запросы .... из ") + g->RecordSource() + QStringLiteral(" поле ") +
                                 col("amount")->ControlSource());
    while (core::vars().exists(QStringLiteral("CurrentColumn"))) core::vars().release(QStringLiteral("CurrentColumn"));
}
