// The table text search: which records match, the result table, and the
// tool's audit-file row, tree node, log row and result window.
#include "text_tools_fixture.h"

#include "browse/browse_windows.h"
#include "editor/table_search.h"
#include "tables/dbf_file.h"

#include <QFile>

namespace {

using tools_test::Value;

// name C20, amount N(12,2), dt D, note M, flag L, cnt I; record 7 is deleted.
QString make_searched(const QString& path) {
    // The session belongs to this function alone and is released before the path is returned, so
    // each caller opens the finished file afresh by its path.
    tables::Session& s = tables::new_session();
    tables::Cursor& c = s.create_table(
        path, {{"name", 'C', 20}, {"amount", 'N', 12, 2}, {"dt", 'D'}, {"note", 'M'}, {"flag", 'L'}, {"cnt", 'I'}},
        {.alias = QStringLiteral("src"), .area = 0});
    // One date for all the records, so a search for it has to return every record that is not
    // deleted.
    const QDate d(2023, 3, 5);
    // Values go in field order. Only name, amount and note differ between records. The count is 12
    // everywhere, so if integer fields were searched, "12" would also return record 6.
    auto add = [&](const char* name, double amount, const char* note) {
        c.append({Value::text(QString::fromUtf8(name)), Value::number(amount, 12, 2), Value::date(d),
                  Value::memo(QString::fromUtf8(note)), Value::logical(true), Value::integer(12)});
    };
    add("Поставка РОМАШКА", 125.75, "");  // 1
    add("оплата", 12, "");  // 2
    add("Ромашка и ко", 112, "ромашка");  // 3: two fields match
    add("счет", 11.6, "");  // 4
    add("акт", 120, "");  // 5
    add("договор", 3, "договор с Ромашкой");  // 6
    add("ромашка удалена", 1, "");  // 7
    // delete_record acts on the current record, so the cursor is first put on 7. It is the last
    // one, and its name contains the text searched for, so only the deletion mark can keep it out
    // of the result.
    c.go(7);
    c.delete_record();
    tables::release_session(s.id());
    return path;
}

// Takes the selection through search_text_of and TextPattern and returns the numbers of the
// matching records. The tests compare the whole vector, so both the order and a repeated number
// count.
std::vector<qint64> search(const QString& path, const QString& selection) {
    auto f = tables::DbfFile::open(path, tables::DbfFile::Mode::ReadOnly);
    return editor::matching_records(*f, editor::TextPattern(editor::search_text_of(selection)), true);
}

// Gives these tests a suite name of their own over the shared fixture, whose windows, tables and
// helpers they use unchanged.
class TableSearch : public tools_test::ToolsTest {};

// Each case is a selection as it might be left in the edit box, blanks included, with the record
// numbers it must give. Record 3 holds "ромашка" in both name and note and still has to appear
// once.
TEST_F(TableSearch, FindsTextInEveryFieldItCanRead) {
    const QString path = make_searched(folder + QStringLiteral("src.dbf"));
    struct Case {
        const char* text;
        std::vector<qint64> recs;
    } cases[] = {
        {"ромашка", {1, 3}},  // lower case finds upper and mixed case; the deleted record stays out
        {"  ромашк ", {1, 3, 6}},  // trimmed; the memo of record 6
        {"12", {1, 2, 3, 4, 5}},  // 126 (125.75 rounded), 12, 112, 11.6 rounded, 120; not the integer field
        {"12.5", {}},  // numbers are compared as whole numbers
        {"126", {1}},  // 125.75 rounded
        {"05.03.2023", {1, 2, 3, 4, 5, 6}},  // dates as dd.mm.yyyy
        {"р_машка", {1, 3}},  // "_" stands for one character
        {"пост%ром", {1}},  // "%" for any run
        {"", {1, 2, 3, 4, 5, 6}},  // nothing selected: every record once
        {"ромашка×", {}},  // a character the code page has not
    };
    // EXPECT lets the remaining cases run after a failure, and the text printed with it tells
    // which case failed.
    for (const Case& c : cases) EXPECT_EQ(search(path, QString::fromUtf8(c.text)), c.recs) << c.text;

    // Only logical and integer fields: nothing is searched.
    tables::Session& s = tables::new_session();
    // The table gets one live record, so an empty answer below cannot come from an empty table.
    s.create_table(folder + QStringLiteral("flags.dbf"), {{"flag", 'L'}, {"cnt", 'I'}}, {.alias = "f", .area = 0})
        .append({Value::logical(true), Value::integer(1)});
    tables::release_session(s.id());
    // The empty selection is the widest search there is: in src it returned all six live records.
    // Here there is no field to compare, so even that returns none.
    EXPECT_TRUE(search(folder + QStringLiteral("flags.dbf"), QString()).empty());
}

TEST_F(TableSearch, ResultKeepsEveryFieldAndTheDecimals) {
    const QString path = make_searched(folder + QStringLiteral("src.dbf"));
    auto f = tables::DbfFile::open(path, tables::DbfFile::Mode::ReadOnly);
    // Longer than the result's first field can hold: 300 characters go in and the check on filtern
    // below expects the first 250.
    const QString text = QString(300, u'Ж');
    tables::Session& s = tables::new_session();
    const QString out = folder + QStringLiteral("out.dbf");
    // The record numbers are passed in directly, so writing is tested apart from matching. No
    // record contains this text; it is only stored in filtern. The return value is the number of
    // rows written, here 2.
    EXPECT_EQ(editor::write_search_result(s, QStringLiteral("out"), out, *f, {1, 3}, text), 2);
    // The new table stays open in the session that wrote it, in the selected area and under the
    // alias passed in. The session is released only after this check, and the file is then read by
    // path.
    EXPECT_EQ(s.cursor(s.selected_area())->alias().toLower(), QStringLiteral("out"));
    tables::release_session(s.id());

    auto r = tables::DbfFile::open(out, tables::DbfFile::Mode::ReadOnly);
    // Seven is filtern plus the six fields of the source. It is an ASSERT because fields are read
    // by index right after it.
    ASSERT_EQ(r->field_count(), 7);
    EXPECT_EQ(r->field(0).name, QStringLiteral("FILTERN"));
    // Fields count from 0: filtern is 0, name is 1, so 2 is amount, declared with two decimals.
    EXPECT_EQ(r->field(2).decimals, 2);
    const auto rows = rows_of(out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].value("filtern").as_string().trimmed(), QString(250, u'Ж'));
    // The amount is copied as stored, 125.75, although the search compares it as 126.
    EXPECT_DOUBLE_EQ(rows[0].value("amount").as_double(), 125.75);
    // Row 1 of the result is record 3 of the source, the one whose memo is filled, so this shows
    // that memo text is carried over as well.
    EXPECT_EQ(rows[1].value("note").as_string(), QStringLiteral("ромашка"));
    EXPECT_EQ(rows[1].value("cnt").as_int(), 12);

    // Null values stay null in the copy.
    tables::Session& s2 = tables::new_session();
    tables::FieldSpec sum{"sum", 'N', 10, 2};
    // The column has to be declared nullable for the null appended below; the second row holds a
    // number in the same column for contrast.
    sum.nullable = true;
    tables::Cursor& n = s2.create_table(folder + QStringLiteral("nulls.dbf"), {{"name", 'C', 10}, sum},
                                        {.alias = QStringLiteral("nulls"), .area = 0});
    n.append({Value::text(QStringLiteral("а")), Value::null('N')});
    n.append({Value::text(QStringLiteral("б")), Value::number(2.5, 10, 2)});
    tables::release_session(s2.id());
    auto nf = tables::DbfFile::open(folder + QStringLiteral("nulls.dbf"), tables::DbfFile::Mode::ReadOnly);
    tables::Session& s3 = tables::new_session();
    editor::write_search_result(s3, QStringLiteral("out2"), folder + QStringLiteral("out2.dbf"), *nf, {1, 2}, text);
    tables::release_session(s3.id());
    const auto copied = rows_of(folder + QStringLiteral("out2.dbf"));
    ASSERT_EQ(copied.size(), 2u);
    // Asked with is_null, because a null that had turned into 0 on the way would be a different
    // value.
    EXPECT_TRUE(copied[0].value("sum").is_null());
    EXPECT_DOUBLE_EQ(copied[1].value("sum").as_double(), 2.5);
}

// Follows one search from the table editor through everything it leaves behind: the result file,
// the audit-file row, the tree node, the log row and the result window. The same search is then
// repeated as the record editor to show where the two differ.
TEST_F(TableSearch, ToolEntersTheResultInTheAuditFile) {
    // The result window is one of these forms, brow11 here and brow1 for the record editor, so
    // they have to be registered before the tool runs.
    browse::register_browse_forms();
    const QString path = make_searched(folder + QStringLiteral("src.dbf"));
    // The highest code is 41, on a child of 15. The new entry is expected at 42, one above the
    // highest code in the table and not one above its parent.
    audit_file({{15, 0, ",0,15"}, {41, 15, ",15,41"}});
    main->tree(1)->select_key(QStringLiteral("15_"));
    QString asked_in;
    // Stands in for the file dialog and notes the folder it was asked to start in. The lambda
    // refers to locals of this test, which is why the fixture's TearDown drops the picker.
    editor::set_table_picker([&](const QString& f, const QString&) {
        asked_in = f;
        return path;
    });
    // Only the second word is selected. The row's name and the log entry checked below contain
    // that word and not "найти".
    select(QStringLiteral("найти Ромашка"), QStringLiteral("Ромашка"));
    editor::search_table_text(host);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(asked_in, folder);
    // The variable keeps the alias of the searched table even after that alias has been closed in
    // session 1.
    EXPECT_EQ(core::vars().get(QStringLiteral("lcalias")).as_string(), QStringLiteral("t_table4"));
    EXPECT_FALSE(tables::session(1).used(QStringLiteral("t_table4")));  // the searched table is closed again

    // The audit-file row is on disk at once.
    const auto trud = rows_of(folder + QStringLiteral("t_trud.dbf"));
    ASSERT_EQ(trud.size(), 3u);
    const auto& row = trud[2];
    // The tool chooses the file name, so the test takes it from the row and then looks for the
    // same path in file2, in the node's text and, as a stem, in the log.
    const QString result = row.value("tabl_str").as_string().trimmed();
    EXPECT_TRUE(QFile::exists(result));
    EXPECT_TRUE(result.startsWith(folder));
    EXPECT_EQ(row.value("cod").as_int(), 42);
    EXPECT_EQ(row.value("parent").as_int(), 15);
    // The parent's code and then the row's own, each led by a comma: 15 and 42 give ",15,42".
    EXPECT_EQ(row.value("pcod").as_string().trimmed(), QStringLiteral(",15,42"));
    // The row's name has the search text in upper case, while the log row below keeps it as it was
    // selected.
    EXPECT_EQ(row.value("name").as_string().trimmed(), QStringLiteral("выборка по записи РОМАШКА"));
    EXPECT_EQ(row.value("file2").as_string().trimmed(), result);
    EXPECT_EQ(row.value("typ").as_string(), QStringLiteral("T"));
    EXPECT_EQ(row.value("priz").as_string(), QStringLiteral("U"));

    // Its node, a file in the table editor, under the node that stays selected.
    ui::KeyedTree* tree = main->tree(1);
    ASSERT_TRUE(tree->has_node(QStringLiteral("42_")));
    EXPECT_EQ(tree->parent_key(QStringLiteral("42_")), QStringLiteral("15_"));
    EXPECT_EQ(tree->node_image(QStringLiteral("42_")), QStringLiteral("File"));
    EXPECT_EQ(tree->node_text(QStringLiteral("42_")), QStringLiteral("выборка по записи РОМАШКА ") + result);
    EXPECT_EQ(tree->selected_key(), QStringLiteral("15_"));
    EXPECT_EQ(host.window->get(QStringLiteral("ak")).as_string(), QStringLiteral("15_"));

    // The log row, committed.
    const QString alias = core::just_stem(result);
    auto log = rows_of(folder + QStringLiteral("t_proc.dbf"));
    // Keeps only log rows whose alias is the result file's stem, so that rows logged for other
    // aliases do not disturb the count.
    std::erase_if(log, [&](const auto& r) { return r.value("alias").as_string().trimmed() != alias; });
    ASSERT_EQ(log.size(), 1u);  // beside the result window's own
    EXPECT_EQ(log[0].value("proc").as_string(), QStringLiteral("Ромашка"));
    EXPECT_EQ(log[0].value("cod").as_string().trimmed(), QStringLiteral("15_"));
    // "активно " followed by the text of the selected node, which audit_file named "узел 15".
    EXPECT_EQ(log[0].value("fullpath").as_string(), QStringLiteral("активно узел 15"));
    EXPECT_EQ(log[0].value("form").as_string().trimmed(), QStringLiteral("ed1 к auditmain"));

    // The result window shows the result: records 1 and 3.
    const QList<ui::Form*> shown = ui::forms().find_by_class(QStringLiteral("brow11"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->get(QStringLiteral("cselect")).as_string().toLower(), alias.toLower());
    const auto found = rows_of(result);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].value("name").as_string().trimmed(), QStringLiteral("Поставка РОМАШКА"));
    EXPECT_EQ(found[1].value("name").as_string().trimmed(), QStringLiteral("Ромашка и ко"));

    // The record editor: its result window is brow1 and its row names no file2.
    host.kind = editor::EditorKind::record;
    editor::search_table_text(host);
    const auto again = rows_of(folder + QStringLiteral("t_trud.dbf"));
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[3].value("parent").as_int(), 15);
    EXPECT_TRUE(again[3].value("file2").as_string().trimmed().isEmpty());
    EXPECT_EQ(ui::forms().find_by_class(QStringLiteral("brow1")).size(), 1);
    EXPECT_EQ(tree->node_image(QStringLiteral("43_")), QStringLiteral("Table"));
    EXPECT_EQ(tree->selected_key(), QStringLiteral("43_"));  // the record editor selects its new node
}

// No match is a result like any other: the row, the node and the window all appear and no error is
// reported.
TEST_F(TableSearch, ASearchThatFindsNothingStillEntersAnEmptyResult) {
    browse::register_browse_forms();
    const QString path = make_searched(folder + QStringLiteral("src.dbf"));
    audit_file({{15, 0, ",0,15"}});
    main->tree(1)->select_key(QStringLiteral("15_"));
    editor::set_table_picker([&](const QString&, const QString&) { return path; });
    select(QStringLiteral("нет такого"), QStringLiteral("нет такого"));
    editor::search_table_text(host);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    const auto trud = rows_of(folder + QStringLiteral("t_trud.dbf"));
    ASSERT_EQ(trud.size(), 2u);
    // The path is read from the row because rows_of and the field count need the file itself: it
    // has to exist with its full structure and no records.
    const QString result = trud[1].value("tabl_str").as_string().trimmed();
    EXPECT_TRUE(rows_of(result).empty());
    auto r = tables::DbfFile::open(result, tables::DbfFile::Mode::ReadOnly);
    EXPECT_EQ(r->field_count(), 7);  // filtern and the source's fields all the same
    EXPECT_TRUE(main->tree(1)->has_node(QStringLiteral("16_")));
    EXPECT_EQ(ui::forms().find_by_class(QStringLiteral("brow11")).size(), 1);
}

TEST_F(TableSearch, CancelledOrMissingFileChangesNothing) {
    audit_file({{15, 0, ",0,15"}});
    main->tree(1)->select_key(QStringLiteral("15_"));
    // Captured by reference, so one picker serves both halves of the test: empty means the dialog
    // was cancelled, and the later assignment makes it return a file that does not exist.
    QString chosen;
    editor::set_table_picker([&](const QString&, const QString&) { return chosen; });
    select(QStringLiteral("текст"), QStringLiteral("текст"));
    editor::search_table_text(host);  // cancelled
    EXPECT_TRUE(errors.isEmpty());
    chosen = folder + QStringLiteral("nosuch.dbf");
    editor::search_table_text(host);
    // The cancelled call added no error, so the one found here belongs to the missing file and has
    // to name it.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("nosuch.dbf")));
    EXPECT_EQ(rows_of(folder + QStringLiteral("t_trud.dbf")).size(), 1u);
    EXPECT_TRUE(ui::forms().find_by_class(QStringLiteral("brow11")).isEmpty());
}

TEST_F(TableSearch, WithoutASelectedNodeTheResultStaysOutOfTheAuditFile) {
    browse::register_browse_forms();
    const QString path = make_searched(folder + QStringLiteral("src.dbf"));
    audit_file({{15, 0, ",0,15"}});
    // select_key is not called in this test, so the result has no node to go under. The search
    // itself still runs.
    editor::set_table_picker([&](const QString&, const QString&) { return path; });
    select(QStringLiteral("акт"), QStringLiteral("акт"));
    editor::search_table_text(host);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("не выбран узел")));
    EXPECT_EQ(rows_of(folder + QStringLiteral("t_trud.dbf")).size(), 1u);
    // Neither a row nor a node was added: the counts are those audit_file left.
    EXPECT_EQ(main->tree(1)->node_count(), 1);
    EXPECT_EQ(ui::forms().find_by_class(QStringLiteral("brow11")).size(), 1);  // the result is still shown
}

}  // namespace
