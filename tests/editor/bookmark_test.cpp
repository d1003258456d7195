// The register bookmark: reestr rows for the selected node and the rows that
// share its pcod, and the register window with its 18 values.
#include "text_tools_fixture.h"

#include "suite/torabn.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using tools_test::Value;

// Every test starts with node 10 selected in the tree and the host acting as a record editor.
// Tests that need another node or a closed register change just that, so the rows laid out here
// are the ones each count of 3 refers to.
class Bookmark : public tools_test::ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        // The window class has to be registered before a bookmark can open a register window that
        // later casts to torabn.
        suite::register_torabn();
        core::vars().declare_public(QStringLiteral("lname"), Value::number(0, 10, 0));
        host.kind = editor::EditorKind::record;
        // Node 10 under 5; rows 11 and 12 share its pcod (12 with a trailing blank), 13 does not.
        audit_file({{5, 0, ",0,5"}, {10, 5, ",5,10"}, {11, 5, ",5,10"}, {12, 5, ",5,10 "}, {13, 5, ",5,13"}});
        // The tree's keys are the node's code followed by an underscore, so "10_" is node 10 and
        // "5_" its parent.
        main->tree(1)->select_key(QStringLiteral("10_"));
    }
};

// Nodes 10, 11 and 12 yield a row each: the trailing blank in 12's pcod does not set it apart,
// while 13's differing pcod keeps it out.
TEST_F(Bookmark, WritesOneRegisterRowPerSharedRowAndOpensTheRegister) {
    const QString log_file = folder + QStringLiteral("suite.log");
    // Set before the bookmark is added, because the register window writes its arguments to this
    // file as it opens.
    qputenv("AUDITDESK_SUITE_LOG", log_file.toLocal8Bit());
    select(QStringLiteral("проверить акт сверки"), QStringLiteral("акт сверки"));
    editor::add_bookmark(host);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    const auto rows = rows_of(folder + QStringLiteral("reestr.dbf"));
    ASSERT_EQ(rows.size(), 3u);
    // All three rows carry the same num, the number of the bookmark, while rnum counts within it
    // and cod names the node: 10/1, 11/2, 12/3. dstr is the length of the selected text, and "акт
    // сверки" has 10 characters.
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        EXPECT_EQ(r.value("cod").as_int(), qint64(10 + i));
        EXPECT_EQ(r.value("rnum").as_int(), qint64(i + 1));
        EXPECT_EQ(r.value("num").as_int(), 1);
        EXPECT_EQ(r.value("parent").as_int(), 5);
        EXPECT_EQ(r.value("dstr").as_int(), 10);
        EXPECT_EQ(r.value("sp").as_int(), 10);
        EXPECT_EQ(r.value("sproc").as_string().trimmed(), QStringLiteral("процедура"));
        EXPECT_EQ(r.value("k2").as_int(), 1);
        EXPECT_EQ(r.value("s20").as_int(), 1);
        EXPECT_EQ(r.value("pismo").as_int(), 0);
        EXPECT_TRUE(r.value("sname").as_string().startsWith(QStringLiteral("на соответствие и по существу")));
        // The selected text closes sname, right after the conclusion heading; the second bookmark
        // below, made without a selection, ends at the heading's own break.
        EXPECT_TRUE(r.value("sname").as_string().endsWith(QStringLiteral("\r\rЗаключение\rакт сверки")));
        EXPECT_EQ(r.value("ctext").as_string(),
                  QStringLiteral("аудиторский риск - средний\rиз за значительного документооборота возможна "
                                 "несвоеременная обработка документов"));
    }
    EXPECT_FALSE(main->get(QStringLiteral("listitemt")).as_bool());

    auto* reg = qobject_cast<suite::torabn*>(ui::forms().find(QStringLiteral("aetGroup1")));
    ASSERT_NE(reg, nullptr);
    // The order counts, since the values are compared by position: the window's y stands before
    // its x, and the bookmark's number is passed as text padded with blanks on the left.
    const QJsonArray expected = {10,
                                 false,
                                 "         1",
                                 "_spisok",
                                 "аудит",
                                 "auditmain",
                                 "auditmain",
                                 false,
                                 1,
                                 "auditmain",
                                 "auditmain.cselect",
                                 "auditmain.tmpworkdir",
                                 host.window->y(),
                                 host.window->x(),
                                 1,
                                 1,
                                 "\"/prog/\"",
                                 "Редактор ячейки"};
    EXPECT_EQ(reg->received(), expected);
    QFile f(log_file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject logged = QJsonDocument::fromJson(f.readLine()).object();
    // Unset before the second bookmark, so that its window no longer logs to this file.
    qunsetenv("AUDITDESK_SUITE_LOG");
    EXPECT_EQ(logged.value("standin").toString(), QStringLiteral("torabn"));
    EXPECT_EQ(logged.value("name").toString(), QStringLiteral("aetGroup1"));
    EXPECT_EQ(logged.value("args").toArray(), expected);

    // Again, with nothing selected: the next number, the next window.
    select(QStringLiteral("текст"), QString());
    editor::add_bookmark(host);
    const auto more = rows_of(folder + QStringLiteral("reestr.dbf"));
    // The second bookmark appends its three rows behind the first three, so index 3 is its first
    // row.
    ASSERT_EQ(more.size(), 6u);
    EXPECT_EQ(more[3].value("num").as_int(), 2);
    EXPECT_EQ(more[3].value("dstr").as_int(), 0);
    EXPECT_TRUE(more[3].value("sname").as_string().endsWith(QStringLiteral("Заключение\r")));
    EXPECT_NE(ui::forms().find(QStringLiteral("aetGroup2")), nullptr);
}

// Node 5 has parent 0, so the bookmark stops with a single error before it writes a row or opens a
// window.
TEST_F(Bookmark, ATopNodeHasNoParentToFileUnder) {
    main->tree(1)->select_key(QStringLiteral("5_"));
    editor::add_bookmark(host);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(rows_of(folder + QStringLiteral("reestr.dbf")).empty());
    EXPECT_EQ(ui::forms().find(QStringLiteral("aetGroup1")), nullptr);
}

TEST_F(Bookmark, AsksForTheRegisterWhenItIsNotOpen) {
    // With the alias closed, the bookmark has to get the file from the table picker; the rows then
    // land in the file the picker returned.
    tables::session(1).close(QStringLiteral("reestr"));
    QString title;
    editor::set_table_picker([&](const QString&, const QString& t) {
        title = t;
        return folder + QStringLiteral("reestr.dbf");
    });
    editor::add_bookmark(host);
    EXPECT_EQ(title, QStringLiteral("Реестр процедур"));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(rows_of(folder + QStringLiteral("reestr.dbf")).size(), 3u);
}

}  // namespace
