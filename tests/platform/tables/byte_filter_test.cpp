#include "row_walk.h"
#include "table_fixture.h"

#include "tables/byte_filter.h"
#include "tables/cursor.h"
#include "tables/row_set.h"

using core::Value;
using tables::RowSet;
using tables_test::rows;
using tables_test::TableTest;
using tables_test::walked;

namespace {

using ByteFilterTest = TableTest;

// The searches tested on the record bytes find exactly the rows the
// interpreter finds: case folds of Cyrillic text (Ё among them), words at the
// very end of a full field, blanks at a word's ends under the trims, null
// and blank texts, deleted records; other shapes stay with the interpreter.
TEST_F(ByteFilterTest, FindsTheRowsTheInterpreterFinds) {
    auto& c = s().create_table(path("b"), {{"txt", 'C', 40, 0, true}, {"full", 'C', 17}, {"num", 'N', 6}},
                               {.alias = "b", .area = 0});
    static const char* texts[] = {"Арендная плата за офис",
                                  "аренды склада",
                                  "  АРЕНДА  ",
                                  "оплата по договору аренд",
                                  "ёлки ЁЛКИ Ёлочка",
                                  "",
                                  "Аренд",
                                  "аре нд",
                                  "romashka ROMASHKA",
                                  "ареНДа аренда аренда аренда аренда"};
    static const char* fulls[] = {"12345678901234567", "ааааааааааааааааА", "  аренд  ааа", "xxxxxxxxxxxxаренд", "ЁЖ"};
    tables::Cursor::Appender app(c);
    for (int i = 1; i <= 400; ++i)
        app.add({i % 13 == 0 ? Value::null('C') : Value::text(QString::fromUtf8(texts[i % 10])),
                 Value::text(QString::fromUtf8(fulls[i % 5])), Value::number(i)});
    app.flush();
    for (int i = 4; i <= 400; i += 7) {
        c.go(i);
        c.delete_record();
    }
    const struct {
        const char* condition;
        bool on_bytes;
    } cases[] = {
        {"LIKE('*АРЕНД*',UPPER(ALLTRIM(B.TXT)))", true},
        {"LIKE('*аренд*',LOWER(txt))", true},
        {"LIKE('*аренд*',UPPER(txt))", true},  // a small word under capitals: never
        {"LIKE('*Аренд*',txt)", true},
        {"LIKE('*ЁЛ*',UPPER(RTRIM(LTRIM(txt))))", true},
        {"LIKE('* АРЕНДА*',UPPER(ALLTRIM(txt)))", true},  // a leading blank: the trim counts
        {"LIKE('*АРЕНДА *',UPPER(RTRIM(txt)))", true},
        {"LIKE('*А*',UPPER(full))", true},
        {"LIKE('*АРЕНД*',UPPER(full))", true},  // the word ends where the field does
        {"LIKE('*567*',full)", true},
        {"'аренд' $ txt", true},
        {"' ' $ txt", true},  // stored blanks count when nothing trims them
        {"'АРЕНД ' $ UPPER(RTRIM(txt))", true},
        {"'ROMASHKA' $ UPPER(b.txt) AND 'ар' $ LOWER(full)", true},
        {"'123456789012345678' $ full", true},  // longer than the field
        {"LIKE('*аренд*',UPPER(LOWER(txt)))", false},
        {"LIKE('*ар?нд*',LOWER(txt))", false},
        {"'аренд' $ txt OR num < 5", false},
        {"'аренд' $ txt + ''", false},
        {"LIKE('**',txt)", false},
    };
    for (bool hide : {true, false}) {
        s().edit_settings().deleted = hide;
        for (const auto& k : cases) {
            const QString f = QString::fromUtf8(k.condition);
            EXPECT_EQ(tables::ByteFilter::compile(tables::Expr::parse(f).root(), c.file(), c.alias()) != nullptr,
                      k.on_bytes)
                << k.condition;
            c.set_filter(f);
            RowSet set(c);
            EXPECT_EQ(rows(set), walked(c)) << hide << " " << k.condition;
        }
    }
    // The cases reach both answers.
    c.set_filter(QStringLiteral("LIKE('*АРЕНД*',UPPER(ALLTRIM(B.TXT)))"));
    EXPECT_GT(RowSet(c).size(), 100);
    c.set_filter(QStringLiteral("LIKE('*АРЕНД*',UPPER(full))"));
    EXPECT_GT(RowSet(c).size(), 50);
}

}  // namespace
