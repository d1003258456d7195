#include "table_fixture.h"

#include "core/error.h"
#include "tables/expr.h"
#include "tables/program_functions.h"

using tables_test::TableTest;
using V = core::Value;

namespace {

class OrderTest : public TableTest {
protected:
    // names in record order; code = record number * 10.
    tables::Cursor& names(const std::vector<QString>& list, const QString& alias = "names") {
        auto& c = s().create_table(path(alias), {{"name", 'C', 20}, {"code", 'N', 5}},
                                   {.alias = alias, .again = false, .area = 0});
        int i = 0;
        for (const QString& n : list) c.append({V::text(n), V::number(++i * 10)});
        return c;
    }
    static QStringList walk(tables::Cursor& c) {
        QStringList out;
        for (c.go_top(); !c.eof(); c.skip()) out << c.value("name").as_string().trimmed();
        return out;
    }
    static QStringList walk_back(tables::Cursor& c) {
        QStringList out;
        for (c.go_bottom(); !c.bof(); c.skip(-1)) out << c.value("name").as_string().trimmed();
        return out;
    }
};

TEST_F(OrderTest, RussianOrderAscendingDescendingAndTies) {
    auto& c = names({"жук", "Ёлка", "елка", "Арбуз", "banana", "ёлка", "Я", "1"});
    c.index_on("name", "byname");
    const QStringList asc{"1", "banana", "Арбуз", "елка", "Ёлка", "ёлка", "жук", "Я"};
    EXPECT_EQ(walk(c), asc);
    QStringList scanned;
    c.scan(QString(), [&](tables::Cursor& cur) {
        scanned << cur.value("name").as_string().trimmed();
        return true;
    });
    EXPECT_EQ(scanned, asc);
    c.go(3);  // "елка": SKIP goes on in the order from here
    c.skip();
    EXPECT_EQ(c.recno(), 2);
    QStringList desc = asc;
    std::reverse(desc.begin(), desc.end());
    EXPECT_EQ(walk_back(c), desc);
    c.set_order("byname", true);
    EXPECT_TRUE(c.descending());
    EXPECT_EQ(walk(c).first(), "Я");
    c.index_on("code", "bycode", true);
    EXPECT_EQ(walk(c).first(), "1");
    EXPECT_EQ(c.order_tag(), "BYCODE");
    EXPECT_EQ(c.order_key(), "code");
    EXPECT_EQ(c.tag_name(1), "BYNAME");
    EXPECT_EQ(c.tag_name(3), "");
    c.set_order("");
    EXPECT_EQ(walk(c).first(), "жук");
    EXPECT_THROW(c.set_order("nosuch"), core::Error);
}

TEST_F(OrderTest, SeekWithNearExactFilterAndHiddenRows) {
    auto& c = names({"Петров", "Иванов", "Сидоров", "Иванова", "Орлов"});
    c.set_order("name");  // a tag named after a field is built on it
    EXPECT_TRUE(c.has_tag("NAME"));

    EXPECT_TRUE(c.seek(V::text("иван")));  // exact off: the keys it begins, any case
    EXPECT_TRUE(c.found());
    EXPECT_EQ(c.recno(), 2);
    s().edit_settings().exact = true;
    EXPECT_FALSE(c.seek(V::text("Иван")));
    EXPECT_TRUE(c.seek(V::text("Иванова  ")));
    EXPECT_EQ(c.recno(), 4);
    s().edit_settings().exact = false;

    EXPECT_FALSE(s().settings().near);  // a new session starts in the program's environment
    s().edit_settings().near = true;
    EXPECT_FALSE(c.seek(V::text("Кузнецов")));  // near on: the next key
    EXPECT_FALSE(c.found());
    EXPECT_FALSE(c.eof());
    EXPECT_EQ(c.value("name").as_string().trimmed(), "Орлов");
    EXPECT_FALSE(c.seek(V::text("Яковлев")));
    EXPECT_TRUE(c.eof());
    s().edit_settings().near = false;
    EXPECT_FALSE(c.seek(V::text("Кузнецов")));
    EXPECT_TRUE(c.eof());
    s().edit_settings().near = true;

    c.go(2);
    c.delete_record();
    EXPECT_TRUE(c.seek(V::text("Иванов")));  // the hidden one is passed over
    EXPECT_EQ(c.recno(), 4);
    c.set_filter("code <> 40");
    EXPECT_FALSE(c.seek(V::text("Иванов")));
    EXPECT_TRUE(c.seek_unfiltered(V::text("Иванов")));  // the filtered one, not the deleted one
    EXPECT_EQ(c.recno(), 4);
    s().edit_settings().deleted = false;
    EXPECT_TRUE(c.seek_unfiltered(V::text("Иванов")));
    EXPECT_EQ(c.recno(), 2);
    s().edit_settings().deleted = true;

    c.set_filter("");
    c.index_on("code", "code", true);
    EXPECT_TRUE(c.seek(V::number(30)));
    EXPECT_EQ(c.recno(), 3);
    EXPECT_FALSE(c.seek(V::number(35)));  // descending: near stops at the next lower
    EXPECT_EQ(c.recno(), 3);
}

TEST_F(OrderTest, TagsFollowReplaceAppendAndBufferedRows) {
    auto& c = names({"в", "б", "а"});
    c.index_on("name", "t");
    c.go(1);
    c.replace("name", V::text("г"));
    EXPECT_EQ(walk(c), (QStringList{"а", "б", "г"}));
    c.append({V::text("аа")});
    EXPECT_EQ(walk(c), (QStringList{"а", "аа", "б", "г"}));
    c.set_buffering(tables::buffering::table);
    c.append({V::text("ааа")});
    c.go(2);
    c.replace("name", V::text("я"));
    EXPECT_EQ(walk(c), (QStringList{"а", "аа", "ааа", "г", "я"}));
    EXPECT_THROW(c.index_on("code", "code"), core::Error);  // not while changes are pending
    c.table_revert();
    EXPECT_EQ(walk(c), (QStringList{"а", "аа", "б", "г"}));
    c.set_buffering(tables::buffering::none);
    // A second alias shares the order; a change through one moves the other on correctly.
    auto& again = s().use(c.dbf_path(), {.alias = "again", .again = true, .area = 0});
    again.set_order("t");
    again.go_top();
    again.skip();  // "аа"
    c.append({V::text("а0")});  // sorts before "аа"
    again.skip();
    EXPECT_EQ(again.value("name").as_string().trimmed(), "б");
    s().close("again");
    // Rows another writer (here another session's table) appends join the order.
    tables::Session& writer = tables::new_session();
    writer.use(c.dbf_path(), {.alias = "other", .again = false, .area = 0}).append({V::text("бб")});
    tables::release_session(writer.id());
    EXPECT_EQ(walk(c), (QStringList{"а", "а0", "аа", "б", "бб", "г"}));
    EXPECT_TRUE(c.seek(V::text("бб")));
}

// Keys handed over in record order, over more rows than one block of the
// parallel build: every block's keys land at their own records, and a flag
// tag (one key for all) still seeks.
TEST_F(OrderTest, KeysGivenInRecordOrderSeekInEveryBlock) {
    const qint64 n = 200000;
    auto& c = s().create_table(path("big"), {{"code", 'N', 10}}, {.alias = "big", .again = false, .area = 0});
    {
        tables::Cursor::Appender a(c);
        for (qint64 i = 1; i <= n; ++i) a.add({V::number(double(i * 10), 10, 0)});
        a.flush();
    }
    c.index_in_record_order("code", "bycode", [](qint64 r) { return V::number(double(r * 10), 10, 0); });
    for (qint64 r : {qint64(1), qint64(65536), qint64(65537), qint64(131073), n}) {
        EXPECT_TRUE(c.seek(V::number(double(r * 10)))) << r;
        EXPECT_EQ(c.recno(), r);
    }
    c.go_bottom();
    EXPECT_EQ(c.recno(), n);
    c.index_in_record_order("DELETED()", "flag", [](qint64) { return V::logical(false); });
    EXPECT_TRUE(c.seek(V::logical(false)));
    EXPECT_EQ(c.recno(), 1);
    EXPECT_FALSE(c.seek(V::logical(true)));
}

TEST_F(OrderTest, KeysMayCallProgramFunctionsAndHaveALimit) {
    tables::register_function("Revers",
                              [](const std::vector<V>& a) {
                                  QString s = a.at(0).as_string();
                                  for (QChar& ch : s)
                                      if (ch >= u'a' && ch <= u'z') ch = QChar(u'a' + (u'z' - ch.unicode()));
                                  return V::text(s);
                              },
                              {true, 'C', 1, 3});
    tables::register_function("tick", [](const std::vector<V>&) { return V::logical(true); }, {false, 'L', 0, -1});
    auto& c = names({"b", "c", "a"});
    c.index_on("Revers(name)", "rev");
    EXPECT_EQ(walk(c), (QStringList{"c", "b", "a"}));
    EXPECT_THROW(c.index_on("IIF(tick(), name, name)", "bad"), core::Error);  // not deterministic

    c.index_on("PADR(name, 240)", "k240");
    EXPECT_EQ(walk(c).first(), "a");
    try {
        c.index_on("PADR(name, 241)", "k241");
        ADD_FAILURE() << "a 241-character key was built";
    } catch (const core::Error& e) {
        EXPECT_EQ(e.number(), 112);
    }
    EXPECT_EQ(c.order_tag(), "K240");
    tables::unregister_function("Revers");
    tables::unregister_function("tick");
}

TEST_F(OrderTest, RelationsMoveTheChildWithTheParent) {
    auto& child = names({"x", "y", "z"}, "child");
    child.index_on("code", "code");
    auto& plain = names({"p1", "p2"}, "plain");  // unordered: by record number
    auto& parent = s().create_table(path("parent"), {{"ref", 'N', 5}, {"pos", 'N', 3}},
                                    {.alias = "parent", .again = false, .area = 0});
    parent.append({V::number(20), V::number(2)});
    parent.append({V::number(25), V::number(7)});
    parent.append({V::number(10), V::number(1)});

    parent.set_relation("ref", "child");
    parent.set_relation("pos", "plain");
    EXPECT_EQ(parent.relation_text(1), "ref");
    EXPECT_EQ(parent.relation_target(2), "PLAIN");
    EXPECT_EQ(parent.relation_target(3), "");
    parent.go_top();
    EXPECT_EQ(child.value("name").as_string().trimmed(), "y");
    EXPECT_EQ(plain.recno(), 2);
    parent.skip();  // 25 is not in the child, 7 is past the plain table: both at their end, NEAR or not
    EXPECT_TRUE(child.eof());
    EXPECT_TRUE(plain.eof());
    parent.skip();
    EXPECT_EQ(child.value("name").as_string().trimmed(), "x");
    EXPECT_EQ(plain.recno(), 1);
    parent.skip();
    EXPECT_TRUE(parent.eof());
    EXPECT_TRUE(child.eof());

    tables::Expr e = tables::Expr::parse("RELATION(1) + '/' + TARGET(2)");
    EXPECT_EQ(e.eval(&s(), &parent).as_string(), "ref/PLAIN");
    s().close("child");
    EXPECT_EQ(parent.relation_target(1), "PLAIN");  // closing the child ends its relation
    parent.clear_relations();
    EXPECT_EQ(parent.relation_text(1), "");
}

}  // namespace

TEST_F(OrderTest, AnIndexBuildThatLetsMappedPagesGoReadsEveryRecord) {
    // 24 MB of records: the pages go several times during the build and again
    // at its end; the order and later scans still read every record.
    auto& c = s().create_table(path("wide"), {{"text", 'C', 254}, {"more", 'C', 254}, {"num", 'N', 10}},
                               {.alias = "wide", .again = false, .area = 0});
    const qint64 n = 48000;
    {
        tables::Cursor::Appender app(c);
        for (qint64 i = 1; i <= n; ++i)
            app.add(
                {V::text(QStringLiteral("строка %1").arg(i)), V::text(QStringLiteral("x")), V::number(double(n - i))});
    }
    c.file().set_mapped_pages_passing(true);
    c.index_on("num", "num");
    c.file().set_mapped_pages_passing(false);
    c.go_top();
    EXPECT_EQ(c.value("num").as_double(), 0);
    EXPECT_EQ(c.recno(), n);
    c.go_bottom();
    EXPECT_EQ(c.recno(), 1);
    c.set_order(QString());
    EXPECT_EQ(c.count("num >= 24000"), n - 24000);
}
