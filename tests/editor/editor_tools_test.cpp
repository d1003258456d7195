// The text tools reached through the table cell editor's own order3, as its
// menu bars call it: the calculator, the amount in words and the table
// search from a cell of a grid.
#include "editor_fixture.h"

#include "browse/browse_windows.h"
#include "core/paths.h"
#include "editor/record_editor.h"
#include "editor/tools_search.h"
#include "suite/torabn.h"

namespace {

using editor_test::Value;

// Failures inside the tools reach the reporter instead of the caller, so its messages are gathered
// in errors and each test requires that list to be empty after its tool calls. t_trud starts empty
// here and is the table that the main window's cselect names.
class EditorTools : public editor_test::EditorTest {
protected:
    void SetUp() override {
        // The base setup has to come first: path() needs its temporary folder, and the main window
        // is opened there.
        EditorTest::SetUp();
        core::set_reporter([this](const core::Error& e) { errors << e.message(); });
        browse::register_browse_forms();
        tables::session(1).create_table(path(QStringLiteral("t_trud")), suite::t_trud_fields(),
                                        {.alias = QStringLiteral("t_trud"), .area = 0});
    }
    void TearDown() override {
        // The picker set by the search test holds a reference to a local of that test, which is
        // gone by now; left installed, it would dangle for the next test.
        editor::set_table_picker(nullptr);
        // The reporter captures this, so it is removed before the fixture and its errors list are
        // destroyed.
        core::set_reporter({});
        EditorTest::TearDown();
    }
    QStringList errors;
};

TEST_F(EditorTools, CalculatorAndWordsWriteIntoTheEditBox) {
    table(QStringLiteral("src"), 2);
    editor::CellEditor* e = open_editor(host(QStringLiteral("src")), QStringLiteral("note"), 1);
    ASSERT_NE(e, nullptr);
    type_text(e, QStringLiteral("2,5*3"));
    // The selection covers all five characters of "2,5*3". The tool turns the comma into a point,
    // gives the result four decimals (7.5 becomes 7.5000) and adds a space that stays outside the
    // new selection.
    e->Text2->set_selection(0, 5);
    e->order3(2, 14);
    EXPECT_EQ(e->Text2->text(), QStringLiteral("2.5*3 = 7.5000 "));
    EXPECT_EQ(e->Text2->selected_text(), QStringLiteral("2.5*3 = 7.5000"));

    type_text(e, QStringLiteral("0,05"));
    // Here the typed text keeps its comma and the words follow it: 0,05 gives zero roubles and 05
    // kopecks, the kopecks staying in digits.
    e->Text2->set_selection(0, 4);
    e->order3(2, 17);
    EXPECT_EQ(e->Text2->text(), QStringLiteral("0,05 Ноль рублей 05 копеек"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(EditorTools, SearchFromACellEntersItsResultUnderTheSelectedNode) {
    table(QStringLiteral("src"), 3);
    editor::CellEditor* e = open_editor(host(QStringLiteral("src")), QStringLiteral("name"), 2);
    ASSERT_NE(e, nullptr);
    const QString source = path(QStringLiteral("src"));
    // Stands in for the user's choice of table and ignores both arguments; source must outlive the
    // order3 call below.
    editor::set_table_picker([&](const QString&, const QString&) { return source; });
    e->Text2->set_selection(0, int(e->Text2->text().size()));  // "имя 2"
    e->order3(2, 5);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    tables::Cursor& t = tables::session(1).get(QStringLiteral("t_trud"));
    // The table had no records before the search, so finding a last record shows that one was
    // added.
    t.go_bottom();
    ASSERT_FALSE(t.eof());
    // The parent number comes from the selected tree node, "7_".
    EXPECT_EQ(t.value(QStringLiteral("parent")).as_int(), 7);
    const QString result = t.value(QStringLiteral("tabl_str")).as_string().trimmed();
    // tabl_str is cut to its stem because column() adds the folder and extension again. Of the
    // three source rows only row 2 matches "имя 2", and its amount is 2 * 1.5 = 3.000.
    EXPECT_EQ(column(core::just_stem(result), QStringLiteral("name")), QStringList{QStringLiteral("имя 2")});
    EXPECT_EQ(column(core::just_stem(result), QStringLiteral("amount")), QStringList{QStringLiteral("3.000")});
    // A tree key is the record's cod with an underscore after it, so cod 12 would be "12_".
    const QString key = QStringLiteral("%1_").arg(t.value(QStringLiteral("cod")).as_int());
    EXPECT_EQ(main->tree()->parent_key(key), QStringLiteral("7_"));
    EXPECT_EQ(main->tree()->node_image(key), QStringLiteral("File"));
    EXPECT_EQ(main->tree()->selected_key(), QStringLiteral("7_"));  // only the record editor selects it
    EXPECT_EQ(e->ak, QStringLiteral("7_"));
    EXPECT_EQ(ui::forms().find_by_class(QStringLiteral("brow11")).size(), 1);
}

TEST_F(EditorTools, BookmarkFromTheRecordEditor) {
    suite::register_torabn();
    core::vars().declare_public(QStringLiteral("lname"), Value::number(0, 10, 0));
    tables::Session& s = tables::session(1);
    tables::Cursor& t = s.get(QStringLiteral("t_trud"));
    // Both records carry the same pcod, and both are expected in reestr afterwards, in this order
    // and with parent 0.
    for (int cod : {7, 8})
        t.append(
            QHash<QString, Value>{{"cod", Value::number(cod, 10, 0)}, {"pcod", Value::text(QStringLiteral(",0,7"))}});
    s.create_table(path(QStringLiteral("reestr")), suite::reestr_fields(),
                   {.alias = QStringLiteral("reestr"), .area = 0});
    table(QStringLiteral("src"), 1);
    auto* e = qobject_cast<editor::RecordEditor*>(
        ui::forms().open(QStringLiteral("ae_memo"),
                         {Value::number(1), Value::text(QStringLiteral("auditmain")), Value::number(2),
                          Value::number(1), Value::text(QStringLiteral("src")), Value::text(QStringLiteral("Просмотр")),
                          Value::number(200), Value::text(QStringLiteral("\"/prog/\""))}));
    ASSERT_NE(e, nullptr);
    e->Text2->set_selection(0, 3);  // "имя"
    e->order3(2, 13);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(column(QStringLiteral("reestr"), QStringLiteral("cod")), (QStringList{"7", "8"}));
    EXPECT_EQ(column(QStringLiteral("reestr"), QStringLiteral("parent")), (QStringList{"0", "0"}));
    // The cast gives null when no such form is open or it has another type, so the assertion stops
    // the test before received() is read.
    auto* reg = qobject_cast<suite::torabn*>(ui::forms().find(QStringLiteral("aetGroup1")));
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->received().at(0).toDouble(), 7);
    EXPECT_EQ(reg->received().at(17).toString(), e->caption());
    // The answer is queued before close(), because a scripted prompt is answered while the call
    // runs.
    prompts->expect(QStringLiteral("Записать данные ?"), ui::Answer::No);
    e->close();
}

}  // namespace
