#include "editor_fixture.h"

#include "editor/cell_save.h"
#include "ui/hot_keys.h"

namespace editor_test {

namespace {

bool shown(QWidget* w) { return !w->isHidden(); }

int buttons_shown(editor::CellEditor* e) {
    int n = 0;
    for (int i = 1; i <= 13; ++i) n += shown(e->Command[size_t(i)]);
    return n;
}

}  // namespace

TEST_F(EditorTest, OpensOnTheGridCellWithItsContext) {
    table(QStringLiteral("t"), 3);
    HostWindow* h = host(QStringLiteral("t"));
    editor::CellEditor* e = open_editor(h, QStringLiteral("name"), 2);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->design_name(), "ae_memo_cursor");
    EXPECT_EQ(core::rtrim(e->Text2->text()), "имя 2");
    EXPECT_EQ(e->drecno, 12);  // the key is num, not the record number
    EXPECT_EQ(e->cindex, 2);
    EXPECT_EQ(e->cselect, "t");
    EXPECT_EQ(e->field_name(), "name");
    EXPECT_TRUE(e->caption().startsWith(QStringLiteral("Редактирование записи ")));
    EXPECT_TRUE(e->caption().endsWith(QStringLiteral("name")));
    EXPECT_EQ(e->ak, "7_");
    EXPECT_EQ(e->ak1, "Раздел\\Работа");
    EXPECT_EQ(buttons_shown(e), 13);
    EXPECT_EQ(log(), QStringList{"открыто окно для процедур имя 2"});
    // The members the text tools read by name.
    EXPECT_EQ(ui::get_member(e, QStringLiteral("PageN")).as_double(), 1);
    EXPECT_EQ(ui::get_member(e, QStringLiteral("fform")).as_string(), "auditmain");

    // A second editor on the same cell opens beside the first.
    editor::CellEditor* e2 = open_editor(h, QStringLiteral("name"), 2);
    ASSERT_TRUE(e2);
    EXPECT_NE(e2->name(), e->name());
    EXPECT_EQ(core::vars().get(QStringLiteral("lc_tabl")).is_text(), true);
}

// Every shown button, save and close last, stays inside the window at its
// opening size and when the window is made lower; save and close carry a picture.
TEST_F(EditorTest, ButtonColumnFitsTheWindowAndSaveAndCloseShowAPicture) {
    table(QStringLiteral("t"), 3);
    editor::CellEditor* e = open_editor(host(QStringLiteral("t")), QStringLiteral("name"), 2);
    ASSERT_TRUE(e);
    for (int h : {0, 200}) {
        if (h) e->resize(e->width(), h);
        for (int i = 1; i <= 15; ++i) {
            QWidget* b = e->Command[size_t(i)];
            if (!shown(b)) continue;
            EXPECT_LE(b->geometry().bottom(), e->height() - 1) << "Command" << i << " at height " << e->height();
        }
    }
    // The save question over the text hides the text below it.
    e->Command14_click();
    EXPECT_TRUE(shown(e->Label1) && e->Label1->autoFillBackground());
    EXPECT_TRUE(e->Label1->geometry().intersects(e->Text2->geometry()));
    EXPECT_EQ(e->Label1->geometry().right() + 1, e->Command[16]->geometry().left());
    EXPECT_EQ(e->Command[16]->geometry().right() + 1, e->Command[17]->geometry().left());
    EXPECT_FALSE(e->Command[14]->icon().isNull());
    EXPECT_FALSE(e->Command[15]->icon().isNull());
}

TEST_F(EditorTest, EmptyCellsOpenWithTheDefaultOfTheirType) {
    tables::Cursor& t = table(QStringLiteral("t"), 1);
    t.append({Value::number(50, 10, 0)});  // record 2: every other field empty
    HostWindow* h = host(QStringLiteral("t"));
    const struct {
        const char* field;
        QString shown;
        int buttons;
    } cases[] = {
        {"name", QStringLiteral("\"+\""), 13},
        {"note", editor::procedure_template(editor::EditorKind::table), 13},
        {"amount", QStringLiteral("               0.000"), 1},  // 0 with the field's decimals, not the record number
        {"day", QString(), 1},  // an empty date stays empty
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        editor::CellEditor* e = open_editor(h, QLatin1String(c.field), 2);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->Text2->text(), c.shown);
        EXPECT_EQ(buttons_shown(e), c.buttons);
        EXPECT_FALSE(e->lzap);
    }
    // The memo template has eleven lines joined by CR.
    EXPECT_EQ(editor::procedure_template(editor::EditorKind::table).count(u'\r'), 10);
}

TEST_F(EditorTest, NumbersOpenWithTheFieldsDecimalsAndAnUntouchedBoxWritesThemBack) {
    tables::Cursor& t = table(QStringLiteral("t"), 2);
    t.go(1);
    t.replace(QStringLiteral("amount"), Value::number(12.345, 12, 3));
    HostWindow* h = host(QStringLiteral("t"));
    editor::CellEditor* e = open_editor(h, QStringLiteral("amount"), 1);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Text2->text(), "              12.345");
    EXPECT_EQ(buttons_shown(e), 1);
    e->Command15_click();  // untouched: closes at once
    EXPECT_TRUE(ui::forms().find(e->name()) == nullptr);

    e = open_editor(h, QStringLiteral("amount"), 2);
    e->Command14_click();
    e->Command16_click();
    EXPECT_EQ(column(QStringLiteral("t"), QStringLiteral("amount"))[1], "3.000");
    type_text(e, QStringLiteral("  7.23456,9"));  // read from the start, up to the comma, to the field's decimals
    e->Command16_click();
    EXPECT_EQ(column(QStringLiteral("t"), QStringLiteral("amount"))[1], "7.235");
}

TEST_F(EditorTest, CloseAsksOnlyWhenTheTextDiffersExactly) {
    table(QStringLiteral("t"), 2);
    HostWindow* h = host(QStringLiteral("t"));
    const struct {
        const char* what;
        std::function<void(editor::CellEditor*)> act;
        bool asks;
    } cases[] = {
        {"untouched", [](editor::CellEditor*) {}, false},
        {"trailing blanks only", [](editor::CellEditor* e) { type_text(e, QStringLiteral("имя 1   ")); }, false},
        {"shortened at its end", [](editor::CellEditor* e) { type_text(e, QStringLiteral("имя")); }, true},
        {"cleared", [](editor::CellEditor* e) { e->clear_click(); }, true},
        {"a mark", [](editor::CellEditor* e) { e->mark_click(2); }, true},
        {"line box",
         [](editor::CellEditor* e) {
             e->c_name->setText(QStringLiteral("x"));
             e->append_line();
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        editor::CellEditor* e = open_editor(h, QStringLiteral("name"), 1);
        ASSERT_TRUE(e);
        const QString name = e->name();
        c.act(e);
        e->Command15_click();
        EXPECT_EQ(ui::forms().find(name) == nullptr, !c.asks);
        if (c.asks) {
            EXPECT_TRUE(e->close_question_shown());
            e->Command19_click();  // "нет": closes, nothing written
            EXPECT_TRUE(ui::forms().find(name) == nullptr);
        }
    }
    EXPECT_EQ(column(QStringLiteral("t"), QStringLiteral("name")), (QStringList{"имя 1", "имя 2"}));
    const QStringList rows = log();
    EXPECT_EQ(rows.filter(QStringLiteral("закрыто окно для процедур ")).size(), 6);
    // "нет" logs the table's alias, a plain close the host's caption.
    tables::Cursor& l = tables::session(1).get(QStringLiteral("t_proc"));
    QStringList aliases;
    for (l.go_top(); !l.eof(); l.skip(1))
        if (l.value(QStringLiteral("proc")).as_string().startsWith(QStringLiteral("закрыто")))
            aliases << l.value(QStringLiteral("alias")).as_string().trimmed();
    EXPECT_EQ(aliases.first(), "Просмотр таблицы");
    EXPECT_EQ(aliases.last(), "t");
}

TEST_F(EditorTest, MarksGoInAtTheCaretAndTheLineBoxAppends) {
    table(QStringLiteral("t"), 1);
    HostWindow* h = host(QStringLiteral("t"));
    editor::CellEditor* e = open_editor(h, QStringLiteral("name"), 1);
    ASSERT_TRUE(e);
    e->Text2->set_selection(0, 0);
    e->mark_click(1);
    EXPECT_EQ(core::rtrim(e->Text2->text()), "\"+\"имя 1");
    EXPECT_EQ(e->Text2->sel_start(), 3);
    e->Text2->set_selection(3, 3);  // "имя" selected: the mark goes in front and the text stays
    e->mark_click(8);
    EXPECT_EQ(core::rtrim(e->Text2->text()), "\"+\"\"\\\\\"имя 1");
    EXPECT_EQ(e->Text2->sel_start(), 7);
    EXPECT_EQ(e->Text2->sel_length(), 0);

    e->Text2->set_text(QStringLiteral("итог   "));
    e->c_name->setText(QStringLiteral("  строка "));
    QTest::keyClick(e->c_name, Qt::Key_Return);
    EXPECT_EQ(e->Text2->text(), "итогстрока");
    EXPECT_EQ(e->c_name->text(), "  строка ");
    QTest::mouseClick(e->c_name, Qt::LeftButton);
    EXPECT_EQ(e->Text2->text(), "итогстрокастрока");
}

TEST_F(EditorTest, TheBoxKeepsBreaksAndTakesTheWindowsKeys) {
    table(QStringLiteral("t"), 1);
    HostWindow* h = host(QStringLiteral("t"));
    editor::CellEditor* e = open_editor(h, QStringLiteral("note"), 1);
    ASSERT_TRUE(e);
    e->Text2->set_text(QStringLiteral("a\r\nb\rc"));
    EXPECT_EQ(e->Text2->text(), "a\r\nb\rc");
    e->Text2->set_selection(int(e->Text2->toPlainText().size()), 0);
    QTest::keyClick(e->Text2, Qt::Key_Return);
    QTest::keyClick(e->Text2, Qt::Key_Tab);
    EXPECT_EQ(e->Text2->text(), "a\r\nb\rc\r\t");
    e->lzap = true;
    QTest::keyClick(e->Text2, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(e->lzap);  // every key counts as a change
    EXPECT_TRUE(e->save_question_shown());
    e->Command17_click();
    EXPECT_FALSE(e->save_question_shown());
    QTest::keyClick(e->Text2, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(e->close_question_shown());
    EXPECT_EQ(e->Text2->text(), "a\r\nb\rc\r\t");  // not the box's own undo
}

TEST_F(EditorTest, EscNeitherSavesNorClosesAndNothingIsBoundProgramWide) {
    table(QStringLiteral("t"), 1);
    HostWindow* h = host(QStringLiteral("t"));
    editor::CellEditor* e = open_editor(h, QStringLiteral("name"), 1);
    ASSERT_TRUE(e);
    const QString name = e->name();
    e->show();
    type_text(e, QStringLiteral("набрано"));
    QTest::keyClick(e->Text2, Qt::Key_Escape);
    EXPECT_TRUE(ui::forms().find(name) != nullptr);
    EXPECT_EQ(e->Text2->text(), "набрано");
    EXPECT_FALSE(e->save_question_shown());
    EXPECT_FALSE(e->close_question_shown());
    EXPECT_EQ(column(QStringLiteral("t"), QStringLiteral("name"))[0], "имя 1");
    // The editor binds no key for the whole program.
    for (const QKeySequence& k : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_Return)})
        EXPECT_FALSE(ui::key_bound(k)) << k.toString().toStdString();
    e->Command15_click();
    ASSERT_TRUE(e->close_question_shown());
    e->Command19_click();
}

// A close asked by the desktop (the window manager's close, Alt+F4, the
// program's closing of all windows) goes the way of the close button.
TEST_F(EditorTest, ADesktopCloseAsksLikeTheCloseButton) {
    table(QStringLiteral("t"), 1);
    HostWindow* h = host(QStringLiteral("t"));
    editor::CellEditor* e = open_editor(h, QStringLiteral("name"), 1);
    ASSERT_TRUE(e);
    const QString name = e->name();
    type_text(e, QStringLiteral("набрано"));
    EXPECT_FALSE(e->close());
    EXPECT_TRUE(ui::forms().find(name) != nullptr);
    EXPECT_TRUE(e->close_question_shown());
    EXPECT_EQ(e->Text2->text(), "набрано");
    e->Command19_click();

    editor::CellEditor* untouched = open_editor(h, QStringLiteral("name"), 1);
    ASSERT_TRUE(untouched);
    const QString second = untouched->name();
    EXPECT_TRUE(untouched->close());
    EXPECT_TRUE(ui::forms().find(second) == nullptr);
    EXPECT_EQ(log().filter(QStringLiteral("закрыто окно для процедур")).size(), 2);
}

// The text tools (the export first) work on the table current in the editor's
// session; an activation makes the grid's table current again after another
// window or action selected a different one.
TEST_F(EditorTest, ActivationMakesTheGridsTableCurrentAgain) {
    table(QStringLiteral("t"), 2);
    editor::CellEditor* e = open_editor(host(QStringLiteral("t")), QStringLiteral("name"), 1);
    ASSERT_TRUE(e);
    tables::Session& s = tables::session(1);
    const auto current = [&] { return s.cursor(s.selected_area())->alias().toLower(); };
    e->fire_deactivate();
    s.select(QStringLiteral("t_proc"));
    ASSERT_EQ(current(), "t_proc");
    e->fire_activate();
    EXPECT_EQ(current(), "t");
}

}  // namespace editor_test

namespace editor_test {

TEST(EditBoxLinks, WebAddressesAreFoundAtAPosition) {
    const QString t = QStringLiteral("см. https://example.org/a?b=1 и www.test.ru, конец");
    EXPECT_EQ(editor::EditBox::url_at(t, 6), "https://example.org/a?b=1");
    EXPECT_EQ(editor::EditBox::url_at(t, 36), "www.test.ru");
    EXPECT_EQ(editor::EditBox::url_at(t, 43), "");  // the comma after it
    EXPECT_EQ(editor::EditBox::url_at(t, 1), "");
}

}  // namespace editor_test
