/*
 * Checks the texts the editor inserts for numbered command templates and audit phrases, and that
 * the templates work as commands. The first two tests put text and a selection in the edit box,
 * insert by number, and compare the whole text and the caret. The third takes the text straight
 * from command_template, fills its gaps and runs it in session 1 on the customer table that is
 * already open there. Line ends in these texts are a single CR, so an LF or a lost blank makes a
 * comparison fail.
 */
#include "run_tools_fixture.h"

#include "editor/templates.h"
#include "tables/interpreter.h"

using core::Value;
using run_tools_test::RunToolsTest;

namespace {

// Used by the interpreter test for both the template text and the cursor lookup, so the two always
// mean the same table.
const QString alias = QStringLiteral("customer");

TEST_F(RunToolsTest, TemplatesFollowTheTrimmedSelectionByteForByte) {
    // Templates 2, 7 and 8 change the table, so each starts with this buffering line and ends with
    // the commit below.
    const QString buf = QStringLiteral("=CURSORSETPROP('Buffering', 5, 'customer')\r");
    const QString commit = QStringLiteral("SELECT customer\r =TABLEUPDATE(.T.)");
    // Shared by the queries, 3 to 6; the name of the cursor is worked out only when the command
    // runs.
    const QString into = QStringLiteral(" into cursor (UNIQUE_NAME()) READWRITE");
    // Each pair is a bar number and the full text that replaces the selection, its trimmed word
    // included. Keep the order: the caret check further down takes cases[4] as template 5.
    const std::vector<std::pair<int, QString>> cases = {
        {1, QStringLiteral("wordSELECT customer\r SET RELATION TO korr INTO customer")},
        {2, QStringLiteral("word") + buf + QStringLiteral(" UPDATE Customer SET korr = ... FROM customer WHERE \r") +
                commit},
        {3, QStringLiteral("word sele a.*,b.* from customer a LEFT JOIN (FULL JOIN, INNER JOIN, RIGHT JOIN) t_table2 b "
                           "on a.date = b.date") +
                into},
        {4, QStringLiteral("word sele a.*,b.* from customer a, t_table2 b where a.date = b.date") + into +
                QStringLiteral(" group by order by ")},
        {5, QStringLiteral("word sele * from customer union all sele * from customer") + into},
        {6, QStringLiteral("word sele * from customer where ISNULL()") + into + QStringLiteral(" group by order by ")},
        {7, QStringLiteral("word") + buf + QStringLiteral(" Delete FROM customer WHERE \r") + commit},
        {8, QStringLiteral("word") + buf +
                QStringLiteral(" Insert into customer (cname) \rselect cname from customer where \r") + commit},
    };
    for (const auto& [bar, expected] : cases) {
        SCOPED_TRACE(bar);
        ed->box->set_text(QStringLiteral("до  word  после"));
        // "до" takes positions 0 and 1, so the selection of 8 from position 2 covers the word and
        // both pairs of blanks. All 8 characters are replaced, and only "word" comes back at the
        // head of the template.
        ed->box->set_selection(2, 8);  // "  word  "
        editor::insert_template(host, bar);
        EXPECT_EQ(ed->box->text(), QStringLiteral("до") + expected + QStringLiteral("после"));
        EXPECT_EQ(ed->box->sel_length(), 0);
        // The caret ends right behind the inserted text, with nothing selected.
        EXPECT_EQ(ed->box->sel_start(), 2 + expected.size());
    }
    // Nothing selected: at the caret, the text around it unchanged.
    ed->box->set_text(QStringLiteral("ab"));
    ed->box->set_selection(1, 0);
    editor::insert_template(host, 5);
    // cases[4] is template 5, and mid(4) cuts off its leading "word", leaving what is inserted
    // when there is no selection.
    EXPECT_EQ(ed->box->text(), u'a' + cases[4].second.mid(4) + u'b');
    // Another number inserts nothing.
    ed->box->set_text(QStringLiteral("ab"));
    // All of "ab" is selected, so a number that inserted an empty text would erase it and be
    // noticed. 9 and 24 are one past the last template and the last phrase.
    ed->box->set_selection(0, 2);
    editor::insert_template(host, 9);
    editor::insert_phrase(host, 24);
    EXPECT_EQ(ed->box->text(), QStringLiteral("ab"));
}

TEST_F(RunToolsTest, PhrasesReplaceTheSelectionByteForByte) {
    const QChar cr = u'\r';
    // Numbers 6 and 14 are left out here because they are long blocks, checked line by line after
    // the loop.
    const std::vector<std::pair<int, QString>> cases = {
        {1, QStringLiteral(" выборочным ")},
        {2, QStringLiteral(" сплошным ")},
        {3, QStringLiteral(" комбинированным (выборочный в сочетании со сплошным) ")},
        {4, QStringLiteral("для сведения \rособенности работы программы \r")},
        {5, QStringLiteral("для сведения \rсмена МОЛ \r")},
        {7, QStringLiteral("на контроль  \r")},
        {8, QStringLiteral("вопрос  \r")},
        {9, QStringLiteral("рекомендации  \r")},
        {10, QStringLiteral("на контроль\rгде документы\r")},
        {11, QStringLiteral("на контроль\rкакое основание\r")},
        {12, QStringLiteral("для сведения\r")},
        {13, QStringLiteral("ответ\r")},
        {15, QStringLiteral("для сведения\r4 кратное превышение")},
        {16, QStringLiteral("для сведения\rпереходящий отпуск")},
        {17, QStringLiteral("для сведения\rпособие")},
        {18, QStringLiteral("для сведения\rособенности работы программы")},
        {19, QStringLiteral("на контроль\rпроизводственный характер не подтвержден\r")},
        {20, QStringLiteral("на контроль\rучет подлежит восстановлению\r")},
        {21, QStringLiteral("на контроль\rнет подписи\r")},
        {22, QStringLiteral("на контроль\rнет кассового (товарного) чека\r")},
        {23, QStringLiteral(" больничный\rDATE(2013,5,12)-DATE(2013,6,12)\r")},
    };
    for (const auto& [bar, expected] : cases) {
        SCOPED_TRACE(bar);
        ed->box->set_text(QStringLiteral("[старое]"));
        // Covers the six letters between the brackets. Unlike a template, a phrase does not keep
        // the selected word, and the brackets show that nothing outside the selection is touched.
        ed->box->set_selection(1, 6);
        editor::insert_phrase(host, bar);
        EXPECT_EQ(ed->box->text(), u'[' + expected + u']');
        EXPECT_EQ(ed->box->sel_start(), 1 + expected.size());
        EXPECT_EQ(ed->box->sel_length(), 0);
    }
    // The two blocks: four and eleven lines, each closed by CR.
    const QStringList six = editor::audit_phrase(6).split(cr);
    ASSERT_EQ(six.size(), 5);
    EXPECT_EQ(six[0], QStringLiteral("сегмент  "));
    EXPECT_EQ(six[2], QStringLiteral("ситуация"));
    EXPECT_EQ(six[3], QStringLiteral("заключение"));
    EXPECT_TRUE(six[4].isEmpty());
    const QStringList fourteen = editor::audit_phrase(14).split(cr);
    ASSERT_EQ(fourteen.size(), 12);
    EXPECT_EQ(fourteen[4], QStringLiteral("процедуры"));
    EXPECT_EQ(fourteen[7], QStringLiteral("сегмент"));
    EXPECT_EQ(fourteen[9], QStringLiteral("заключение"));
    EXPECT_EQ(fourteen[10], QStringLiteral("нарушений не установлено"));
    EXPECT_TRUE(fourteen[11].isEmpty());

    // The standalone record editor has no phrases 21 to 23.
    host.kind = editor::EditorKind::record;
    // "x" is selected, so it would be lost if phrase 21 were inserted here as it is in the loop
    // above.
    ed->box->set_text(QStringLiteral("x"));
    ed->box->set_selection(0, 1);
    editor::insert_phrase(host, 21);
    EXPECT_EQ(ed->box->text(), QStringLiteral("x"));
}

// Each template, once the auditor has filled its gaps, runs in the interpreter.
TEST_F(RunToolsTest, CompletedTemplatesRunInTheInterpreter) {
    // The join templates need a second table named t_table2 with a date field. Its single row is
    // dated 2 January 2024 and matches one customer row, which fixes the counts expected from
    // templates 3 and 4.
    tables::Session& s = tables::session(1);
    auto& t2 = s.create_table(work + QStringLiteral("t_table2.dbf"), {{"date", 'D', 8}, {"sum", 'N', 10, 2}},
                              {.alias = "t_table2", .area = 0});
    t2.append({Value::date(QDate(2024, 1, 2)), Value::number(5)});
    // The customer table opened a second time under another alias, as a relation target for
    // template 1.
    s.use(work + QStringLiteral("customer.dbf"), {.alias = "cust2", .again = true, .area = 0});
    // Any error reported while a script runs fails the test and shows the line and statement it
    // came from.
    core::set_reporter([](const core::Error& e) {
        ADD_FAILURE() << e.line() << ": " << e.message().toStdString() << " | " << e.statement().toStdString();
    });
    core::ErrorScope reporting(core::ErrorMode::Reporting);
    // Takes the template for a bar, lets the caller fill its gaps and runs it. The customer table
    // is selected first, so that a script does not depend on the area the previous one left
    // selected.
    auto run = [&](int bar, const std::function<QString(QString)>& complete) {
        SCOPED_TRACE(bar);
        s.select(QStringLiteral("customer"));
        return tables::run_script(s, complete(editor::command_template(bar, alias)));
    };
    auto& c = s.get(alias);

    // Fills the empty condition at the end of a line: "WHERE \r" becomes "WHERE num = 2\r".
    // Replacement is case sensitive, and template 8 writes "where" in lower case, so both
    // spellings are handled.
    auto where = [](QString t, const QString& cond) {
        return t.replace(QStringLiteral("WHERE \r"), QStringLiteral("WHERE ") + cond + u'\r')
            .replace(QStringLiteral("where \r"), QStringLiteral("where ") + cond + u'\r');
    };
    run(1, [](QString t) { return t.replace(QStringLiteral("INTO customer"), QStringLiteral("INTO cust2")); });
    EXPECT_EQ(c.relation_target(1).toLower(), "cust2");
    // The relation is removed so that it does not stay set for the runs that follow.
    c.clear_relations();

    run(2, [&](QString t) {
        return where(t.replace(QStringLiteral("Customer SET korr = ..."), QStringLiteral("customer SET korr = '62'")),
                     QStringLiteral("num = 2"));
    });
    // Goes to the changed record explicitly and does not rely on where the script left the cursor.
    // No pending change may remain: the template's own TABLEUPDATE has to have written it.
    c.go(2);
    EXPECT_EQ(c.value("korr").as_string().trimmed(), "62");
    EXPECT_FALSE(c.has_pending());

    // UNIQUE_NAME() gives each result cursor its name at run time, so the cursor is reached
    // through the alias in the script's outcome.
    auto result = [&](const tables::ScriptOutcome& o) -> tables::Cursor& {
        EXPECT_FALSE(o.result_alias.isEmpty());
        return s.get(o.result_alias);
    };
    // The bracketed list of other joins is a hint to the auditor and not part of the command, so
    // it is taken out before the run.
    auto r3 = run(3, [](QString t) { return t.remove(QStringLiteral("(FULL JOIN, INNER JOIN, RIGHT JOIN) ")); });
    EXPECT_EQ(result(r3).reccount(), 4);  // every customer row, one with its t_table2 match
    auto r4 = run(4, [](QString t) { return t.remove(QStringLiteral(" group by order by ")); });
    // The same two tables as in template 3, but the where clause drops customers without a match,
    // which leaves 1 row out of 4.
    EXPECT_EQ(result(r4).reccount(), 1);
    auto r5 = run(5, [](QString t) { return t; });
    // Runs with no gap filled: union all keeps duplicates, so the 4 rows taken twice make 8.
    EXPECT_EQ(result(r5).reccount(), 8);
    auto r6 = run(6, [](QString t) {
        return t.replace(QStringLiteral("ISNULL()"), QStringLiteral("ISNULL(cname)"))
            .replace(QStringLiteral(" group by order by "), QStringLiteral(" order by num"));
    });
    EXPECT_EQ(result(r6).reccount(), 0);

    run(7, [&](QString t) { return where(t, QStringLiteral("num = 4")); });
    s.get(alias).go(4);
    EXPECT_TRUE(c.deleted());
    EXPECT_FALSE(c.has_pending());

    // Counted after the deletion above, so the insert is the only thing that can change it.
    const qint64 before = c.reccount();
    run(8, [&](QString t) { return where(t, QStringLiteral("num = 1")); });
    EXPECT_EQ(c.reccount(), before + 1);
    // The inserted row is the last one; it has to carry the cname of the row with num 1.
    c.go_bottom();
    EXPECT_EQ(c.value("cname").as_string().trimmed(), QStringLiteral("имя1"));
    EXPECT_FALSE(c.has_pending());
}

}  // namespace
