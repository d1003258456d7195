// The flat import to the server against the test server: the new table, its
// rows, the closing message, the reference left for the audit-file viewer,
// and the failures (no name, no connection, a table that exists, a bad row).
#include "server_fixture.h"

#include "../platform/server/pg_server.h"

#include "import/order7.h"
#include "import/server_table.h"
#include "server/connection.h"
#include "server/connection_string.h"
#include "suite/dbexplorer.h"
#include "suite/server_table_entry.h"
#include "tables/cursor.h"

#include <QComboBox>
#include <QToolButton>
#include <QTreeWidget>
#include <optional>

using import_test::cp;
using import_test::ImportTest;
using textimport::Importexp;

namespace {

// Rows of a query as trimmed texts joined by "|".
QStringList query(server::Connection& c, const QString& sql) {
    // A failed statement is reported through EXPECT, which does not end the test, so the caller
    // still gets a list back and its own comparison shows what came out.
    server::Rows r;
    EXPECT_TRUE(c.execute(sql, &r)) << c.last_error().server_text.toStdString();
    QStringList out;
    for (const auto& row : r.rows) {
        QStringList cells;
        // Fixed-width character columns come back padded with blanks, so text is trimmed before it
        // is joined. Null is spelled NULL to keep it apart from an empty cell, which gives nothing
        // between the bars. Other values go through core::transform; a true boolean reads as "1"
        // in the tests below.
        for (const core::Value& v : row)
            cells << (v.is_text()   ? v.as_string().trimmed()
                      : v.is_null() ? QStringLiteral("NULL")
                                    : core::transform(v).trimmed());
        out << cells.join(u'|');
    }
    return out;
}

// Makes an SQL string literal, with inner single quotes doubled. It serves catalog queries, where
// the table name is a value to compare with; where the table itself is addressed, the tests use
// dbo(t).
QString sq(const QString& s) {
    QString t = s;
    return u'\'' + t.replace(u'\'', QStringLiteral("''")) + u'\'';
}

}  // namespace

// Drives the flat import through the window's own controls and sorts what the scripted prompts
// recorded. A test fills the target name and source file, queues the answers, clicks Command8, and
// then reads the result over the fixture's separate connection and through messages() and waits().
class ServerFlat : public import_test::ServerImportTest {
protected:
    // Runs the import of bytes into the table `name`.
    // `then` answers the question after the first failing row.
    void run(Importexp* w, const QByteArray& bytes, const QString& name, bool back_quote,
             std::optional<ui::Answer> then = {}) {
        // The answers are queued before the click because the import asks its questions while
        // Command8_click is running. A caller that expects no failing row leaves `then` empty, so
        // no answer to the continue question is queued.
        w->Text1->setText(name);
        w->tabl_str->setText(write_file(QStringLiteral("export.txt"), bytes));
        prompts->expect("импорт произвести?", ui::Answer::Yes);
        prompts->expect("импорт производить по карретке {`}?", back_quote ? ui::Answer::Yes : ui::Answer::No);
        if (then) prompts->expect("Продолжить импорт без сообщений", *then);
        w->Command8_click();
    }

    // Gives the message boxes as "title:text". A box without a title therefore starts with a
    // colon, as the success message does in the first test.
    QStringList boxes() const {
        QStringList l;
        for (const auto& r : messages()) l << r.title + u':' + r.text;
        return l;
    }
    // The boxes that are not questions.
    std::vector<ui::ScriptedPrompts::Record> messages() const {
        // The prompt log holds questions as well, so boxes are picked by having just an Ok button.
        // This lets tests count failures and closing messages without counting the questions that
        // were answered.
        std::vector<ui::ScriptedPrompts::Record> l;
        for (const auto& r : prompts->boxes())
            if (r.message.buttons == ui::Buttons::Ok) l.push_back(r);
        return l;
    }
    // Wait messages in the order they were shown, so last() tells at which stage an import ended.
    QStringList waits() const {
        QStringList l;
        for (const auto& r : prompts->records())
            if (r.kind == ui::ScriptedPrompts::Record::Wait) l << r.text;
        return l;
    }
};

// The second line, " a", "", "b", has the most TAB cells, so the table gets three data columns.
// The third line is empty but still takes number 3, which keeps num equal to the line number in
// the file.
TEST_F(ServerFlat, TabModeMakesTheTableAndOneRowPerLine) {
    REQUIRE_PG_SERVER(s);
    Importexp* w = server_window();
    ASSERT_TRUE(w);
    const QString t = pgtest::table_name("flat");
    // Commas become points, one leading blank goes, an empty line is an empty row.
    run(w, cp("x,1\tСчёт\r\n a\t\tb\r\n\r\nlast\r\n"), t, false);
    ASSERT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join('\n').toStdString();

    // Read from the catalog in ordinal order, so this checks the position of the columns as well
    // as their types. A length of 0 stands for a type without a character limit. Among these
    // columns just num refuses nulls, as it is the primary key.
    const QStringList cols = query(db,
                                   "select column_name, data_type, coalesce(character_maximum_length, 0), is_nullable "
                                   "from information_schema.columns where table_schema = 'dbo' and table_name = " +
                                       sq(t) + " order by ordinal_position");
    EXPECT_EQ(cols, (QStringList{"pro|character|10|YES", "primo|text|0|YES", "num|numeric|0|NO",
                                 "column1|character|245|YES", "column2|character|245|YES", "column3|character|245|YES",
                                 "da|numeric|0|YES", "net|numeric|0|YES", "otvet|text|0|YES", "inoe|text|0|YES",
                                 "oborus_d2|double precision|0|YES", "kurs2|double precision|0|YES",
                                 "oborus_k2|double precision|0|YES", "vib|numeric|0|YES", "doc|character|10|YES",
                                 "mtext2|text|0|YES"}));
    // The join goes through the constraint's name and schema and then filters on the table, so the
    // single row "num" also proves that the key is not a compound one.
    EXPECT_EQ(query(db,
                    "select kcu.column_name from information_schema.table_constraints tc join "
                    "information_schema.key_column_usage kcu on kcu.constraint_name = tc.constraint_name and "
                    "kcu.table_schema = tc.table_schema where tc.constraint_type = 'PRIMARY KEY' and "
                    "tc.table_schema = 'dbo' and tc.table_name = " +
                        sq(t)),
              QStringList{"num"});

    // The work table is as wide as the longest cell ("Счёт", "last": 4).
    EXPECT_EQ(query(db, "select num, column1, column2, column3, mtext2, pro, primo, da, net, vib, doc, kurs2 from " +
                            dbo(t) + " order by num"),
              (QStringList{"1|x.1|Счёт||x.1 Счёт|||0|0|0||0", "2|a||b|a       b|||0|0|0||0", "3|||||||0|0|0||0",
                           "4|last|||last|||0|0|0||0"}));
    // mtext2 holds the cells padded to the work table's width.
    EXPECT_EQ(query(db, "select length(mtext2), mtext2 = 'x.1 Счёт    ' from " + dbo(t) + " where num = 1"),
              QStringList{"12|1"});

    // Text8 held the masked string; stripping the password from it gives the form that both the
    // closing message and the stored reference are expected to show.
    const QString shown = server::strip_password(server::mask_password(pg.dsn));
    const QStringList b = boxes();
    ASSERT_EQ(b.size(), 1) << b.join('\n').toStdString();
    EXPECT_EQ(b[0], ":Добавлена успешно таблица dbo." + t + "\rв базу данных " + pg.database +
                        "\rЗаписано строк: 4\rНе записано строк (ошибки): 0\rВнесите в аудиторский файл следующие "
                        "данные\rСерверные настройки \r" +
                        shown + "\rФайл database \r" + t +
                        "\rУказанные данные добавляются по кнопке - Добавить файл database");
    // Two separate checks: the real password must not appear, and neither may the pwd key, which
    // would remain if the string were masked but not stripped.
    EXPECT_FALSE(b[0].contains(pg.password));
    EXPECT_FALSE(b[0].contains("pwd="));

    // The reference for the audit-file viewer: no password, the table after the mark.
    const QString ex = core::vars().get("ex_file").as_string();
    EXPECT_EQ(ex, shown + " -таблица-" + t);
    EXPECT_EQ(server::split_table_reference(ex).table, t);
    // kid and typ describe the table left in ex_file. The viewer button later copies them into the
    // priz and typ fields of the audit-file entry, so the three variables have to belong to the
    // same import.
    EXPECT_EQ(core::vars().get("kid").as_double(), 6);
    EXPECT_EQ(core::vars().get("typ").as_string(), "Q");
    // The button is shown after a successful import and stays hidden when the connection fails, as
    // the no-connection test checks.
    EXPECT_FALSE(w->Command12->isHidden());

    // The first four stages are checked for presence, not for order; the position is fixed just
    // for the closing one, by the check on last().
    const QStringList wt = waits();
    for (const char* want :
         {"Ждите, попытка запуска сервера ", "Соединение установлено", "Ждите, пытаюсь создать таблицу на сервере",
          "Таблица на сервере создана", "импорт окончен"})
        EXPECT_TRUE(wt.contains(QString::fromUtf8(want))) << want;
    for (const QString& x : wt) EXPECT_FALSE(x.contains(pg.password));
    EXPECT_EQ(wt.last(), "импорт окончен");
}

TEST_F(ServerFlat, BackQuoteModeSplitsAtBackQuotesIntoTheProbedColumns) {
    REQUIRE_PG_SERVER(s);
    Importexp* w = server_window();
    ASSERT_TRUE(w);
    const QString t = pgtest::table_name("flatbq");
    // The probe counts TAB cells (two in line 2), so the third back-quote cell has no column.
    run(w, cp("a`b`c\r\np\tq`r`s\r\n"), t, true);
    EXPECT_EQ(query(db, "select num, column1, column2, mtext2 from " + dbo(t) + " order by num"),
              (QStringList{"1|a|b|a  b", "2|p\tq|r|p\tqr"}));
}

TEST_F(ServerFlat, RefusesWithoutNameAndStopsWithoutConnection) {
    REQUIRE_PG_SERVER(s);
    Importexp* w = server_window();
    ASSERT_TRUE(w);
    // A name of blanks counts as no name. No answers are queued for this click, since the import
    // must end before its first question.
    w->Text1->setText("   ");
    w->tabl_str->setText(write_file("e.txt", "a\r\n"));
    w->Command8_click();  // no question: the name is checked first
    EXPECT_EQ(boxes(), QStringList{"ошибка:Нет файла записи в SQL server"});

    // Drops the box of the first attempt; otherwise the later check that no boxes appeared would
    // see it.
    prompts->clear_records();
    // Changes the port just in the window's string. The fixture's own connection `db` stays good
    // and can still look for the table afterwards.
    w->Text8->setText(server::with_connection_value(server::mask_password(pg.dsn), "port", "1"));
    const QString t = pgtest::table_name("noconn");
    w->Text1->setText(t);
    // Only the start question gets an answer, because this attempt is expected to end at the
    // connection, before the back-quote question.
    prompts->expect("импорт произвести?", ui::Answer::Yes);
    w->Command8_click();
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    EXPECT_EQ(waits().last(), "Нет соединения");
    EXPECT_TRUE(w->Command12->isHidden());
    // Starts at the value opposite to the expected one, so a lookup that leaves the variable
    // untouched fails the test. The successful-name test below does the same with false.
    bool exists = true;
    ASSERT_TRUE(db.table_exists("dbo", t, exists));
    EXPECT_FALSE(exists);
}

// An existing table is neither replaced nor appended to: creation fails with the server's
// duplicate-table error, the import stops there, and the one row of the first import remains.
TEST_F(ServerFlat, SecondImportOfTheSameNameFailsAtCreationAndKeepsTheFirst) {
    REQUIRE_PG_SERVER(s);
    Importexp* w = server_window();
    ASSERT_TRUE(w);
    const QString t = pgtest::table_name("twice");
    run(w, cp("one\r\n"), t, false);
    // The log still holds the messages of the first, successful import, and the counts below are
    // for the second one.
    prompts->clear_records();
    w->Text1->setText(t);
    w->tabl_str->setText(write_file("second.txt", cp("two\r\nthree\r\n")));
    prompts->expect("импорт произвести?", ui::Answer::Yes);
    w->Command8_click();
    const auto b = messages();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].title, "Ошибка");
    // The error text has four parts separated by carriage returns: a heading, the error code, the
    // server's message and a line with its SQLSTATE.
    const QStringList lines = b[0].text.split(u'\r');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "ошибка выборки");
    EXPECT_TRUE(lines[1].startsWith("код ошибки")) << lines[1].toStdString();
    // The code is padded to a fixed ten characters after its label, so the length of the line does
    // not depend on the number itself.
    EXPECT_EQ(lines[1].size(), QString("код ошибки").size() + 10);
    EXPECT_TRUE(lines[2].contains(t)) << lines[2].toStdString();  // the server's text names it
    // 42P07 is PostgreSQL's duplicate_table state. Unlike the message text, it does not change
    // with the server's language.
    EXPECT_TRUE(lines[3].contains("42P07")) << lines[3].toStdString();
    EXPECT_FALSE(b[0].text.contains(pg.password));
    EXPECT_EQ(waits().last(), "Ошибка  ");
    EXPECT_EQ(query(db, "select num, column1 from " + dbo(t)), QStringList{"1|one"});
}

TEST_F(ServerFlat, NameWithQuoteAndBracketStaysOneIdentifier) {
    REQUIRE_PG_SERVER(s);
    Importexp* w = server_window();
    ASSERT_TRUE(w);
    // The name contains a double quote, which would end a PostgreSQL identifier, a closing
    // bracket, which would end a bracketed one, and a semicolon with a second statement. The whole
    // text has to end up as the name of one table.
    const QString t = pgtest::table_name("q") + "\"x]; drop table y";
    run(w, cp("v\r\n"), t, false);
    bool exists = false;
    ASSERT_TRUE(db.table_exists("dbo", t, exists));
    EXPECT_TRUE(exists);
    EXPECT_EQ(query(db, "select column1 from " + dbo(t)), QStringList{"v"});
    // The name must also survive the trip through the stored reference, where it follows the table
    // mark as plain text.
    EXPECT_EQ(server::split_table_reference(core::vars().get("ex_file").as_string()).table, t);
}

// A row the server refuses: the cell breaks a check the server adds to the
// table as soon as it is created (an event trigger on the test server for
// tables named dbo.badrow*). The trigger is made once and stays: other tests
// create tables at the same time, and a trigger dropped under their CREATE
// TABLE makes it fail on the missing function.
class ServerFlatFailingRow : public ServerFlat {
protected:
    // Runs after the base set-up, which opens `db`. Without a server it returns before any SQL;
    // the tests do their own check for one.
    void SetUp() override {
        ServerFlat::SetUp();
        if (!pg.present) return;
        prefix = pgtest::table_name("badrow");
        // The existence test alone does not cover two processes that both find no trigger, so the
        // loser's duplicate error is swallowed. The trigger runs within the CREATE TABLE command,
        // which puts the check in place before the first insert. It reacts to CREATE TABLE alone,
        // so its own ALTER TABLE adds no second check. A table with this prefix needs a column1,
        // or its creation fails.
        ASSERT_TRUE(db.execute(
            "do $d$ begin "
            "if not exists (select 1 from pg_event_trigger where evtname = 'auditdesk_badrow_trg') then "
            "create or replace function dbo.auditdesk_badrow_chk() returns event_trigger language plpgsql as $f$ "
            "declare r record; begin for r in select * from pg_event_trigger_ddl_commands() where command_tag = "
            "'CREATE TABLE' loop if r.object_identity like 'dbo.badrow%' then execute 'alter table ' || "
            "r.object_identity || ' add check (column1 <> ''bad'')'; end if; end loop; end $f$; "
            "create event trigger auditdesk_badrow_trg on ddl_command_end execute function "
            "dbo.auditdesk_badrow_chk(); "
            "end if; "
            "exception when duplicate_object or unique_violation then null; "
            "end $d$"))
            << db.last_error().server_text.toStdString();
    }
    // The start of the table names in these tests; each test adds its own ending. It has to begin
    // with "badrow" for the trigger's pattern to match.
    QString prefix;
};

// Two failures side by side and one on its own, so a failure directly after another is covered as
// well as one with good rows around it. Of 120 lines, 117 are stored and 3 counted as errors.
TEST_F(ServerFlatFailingRow, RowsAroundAFailingOneAreStoredAndCounted) {
    REQUIRE_PG_SERVER(s);
    Importexp* w = server_window();
    ASSERT_TRUE(w);
    const QString t = prefix + "t";
    QByteArray bytes;
    for (int i = 1; i <= 120; ++i)
        bytes += (i == 30 || i == 31 || i == 100 ? QByteArray("bad") : "r" + QByteArray::number(i)) + "\r\n";
    run(w, bytes, t, false, ui::Answer::Yes);
    const auto b = messages();
    ASSERT_EQ(b.size(), 2u);  // the first failure, the closing message
    EXPECT_EQ(b[0].title, "Ошибка первой части");
    EXPECT_TRUE(b[0].text.startsWith("ошибка выборки\rкод ошибки"));
    // 23514 is PostgreSQL's check_violation, which shows that the row failed on the added check
    // and not for some other reason.
    EXPECT_TRUE(b[0].text.contains("23514")) << b[0].text.toStdString();
    EXPECT_TRUE(b[1].text.startsWith("Добавлена таблица dbo." + t + ", записаны не все строки\r"));
    EXPECT_TRUE(b[1].text.contains("\rЗаписано строк: 117\rНе записано строк (ошибки): 3\r"));
    // The highest num is 120 although 117 rows exist: a failed line uses up its number, and the
    // rows after it are not renumbered.
    EXPECT_EQ(query(db, "select count(*), min(num), max(num) from " + dbo(t)), QStringList{"117|1|120"});
    // The failing lines' cells are never sent again under later numbers.
    EXPECT_EQ(query(db, "select num, column1 from " + dbo(t) + " where num between 29 and 32 order by num"),
              (QStringList{"29|r29", "32|r32"}));
}

// "a" is stored before the failure and stays. "bad" is the one error counted, and "c" is in
// neither count because the import ends before it.
TEST_F(ServerFlatFailingRow, NoAtTheFirstFailureStopsTheImport) {
    REQUIRE_PG_SERVER(s);
    Importexp* w = server_window();
    ASSERT_TRUE(w);
    const QString t = prefix + "stop";
    run(w, cp("a\r\nbad\r\nc\r\n"), t, false, ui::Answer::No);
    const auto b = messages();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_TRUE(b[1].text.contains(
        "\rЗаписано строк: 1\rНе записано строк (ошибки): 1\rИмпорт остановлен после первой ошибки\r"))
        << b[1].text.toStdString();
    EXPECT_EQ(query(db, "select num from " + dbo(t)), QStringList{"1"});
}

// Two limits are kept apart: the work width, which just pads, and the server column's 245
// characters, which cuts. A cell counts as cut when something other than blanks is lost.
TEST(FlatRow, PadsToTheWorkWidthAndCutsOnlyAtTheServerColumn) {
    // Named variables because the cases hold QByteArrayView, which does not own its bytes; the
    // arrays have to outlive the loop.
    const QByteArray long_cell(250, 'z'), blank_tail = QByteArray(245, 'y') + "   ";
    // `n` is the number of columns to fill, `width` the size cells are padded to, and `cut` the
    // expected number of cells that lost text.
    struct Case {
        std::vector<QByteArrayView> cells;
        int n, width;
        QStringList want;
        int cut;
    } cases[] = {
        {{"a", "bc"}, 2, 3, {"a  ", "bc "}, 0},
        {{"a", "b", "c"}, 2, 1, {"a", "b"}, 0},  // further cells dropped
        {{"a"}, 3, 2, {"a ", "  ", "  "}, 0},  // missing ones blank
        {{"  abc"}, 1, 3, {"  abc"}, 0},  // wider than the probe's trimmed width: kept
        {{long_cell}, 1, 248, {QString(245, 'z')}, 1},  // the server column cuts
        {{blank_tail}, 1, 248, {QString(245, 'y')}, 0},  // only blanks lost: not counted
    };
    for (const Case& c : cases) {
        const textimport::FlatRow r = textimport::flat_row(c.cells, c.n, c.width);
        EXPECT_EQ(r.cells, c.want);
        EXPECT_EQ(r.cut, c.cut);
    }
    // mtext2 is made from the padded cells with no separator: "a  " and "bc " give "a  bc ".
    EXPECT_EQ(textimport::flat_row({"a", "bc"}, 2, 3).mtext2, "a  bc ");
    // The 245 limit belongs to the column, not to mtext2: the 250-character cell is stored cut in
    // its column but stays whole in the joined text.
    EXPECT_EQ(textimport::flat_row({long_cell}, 1, 248).mtext2.size(), 250);
}

// ---- the inserters of the other server variants, over a work table plan1

class ServerInserters : public ServerFlat {
protected:
    // Makes the work table in the current session under the name the flat probe also uses. The
    // caller appends the record to it, and the inserter reads and then empties it.
    tables::Cursor& plan1(const tables::FieldList& fields) {
        return tables::current_session().create_cursor("plan1", fields);
    }
    // Character fields pole1 to poleN, all of one width. The numbering starts at 1, so cell i of
    // an appended vector lands in pole(i+1).
    static tables::FieldList poles(int n, int width) {
        tables::FieldList f;
        for (int i = 1; i <= n; ++i) f.push_back(tables::FieldSpec{QStringLiteral("pole%1").arg(i), 'C', width, 0});
        return f;
    }
};

// Both blocks keep the same order: check the name, connect and create, append the record to plan1,
// set n_num, call the inserter, then finish.
TEST_F(ServerInserters, CellsAndOneTextRowsAndTheWorkTableIsEmptiedEvenOnFailure) {
    REQUIRE_PG_SERVER(s);
    Importexp* w = server_window();
    ASSERT_TRUE(w);
    {
        // Forty cells: trimmed; mtext2 joins the first thirty.
        const QString t = pgtest::table_name("s2");
        w->Text1->setText(t);
        // The text given here is the title of the box for the first failing row, checked after
        // finish.
        textimport::ServerTable st(*w, {true, QStringLiteral("ошибка первой части")});
        ASSERT_TRUE(st.check_name());
        ASSERT_TRUE(st.connect_and_create(textimport::server_table_columns(textimport::data_column_names(40), 150)));
        EXPECT_TRUE(waits().contains("соединение установлено"));  // the small first letter
        tables::Cursor& p = plan1(poles(40, 150));
        std::vector<core::Value> cells;
        for (int i = 1; i <= 40; ++i) cells.push_back(core::Value::text(QStringLiteral(" c%1 ").arg(i)));
        // num is the primary key, so the second row with 7 is refused. The work table must be
        // empty after both calls, or the next record would be added to a leftover one.
        for (double num : {7.0, 7.0}) {  // the second repeats the key and fails
            p.append(cells);
            // The inserter takes the row number from this public variable and not from an
            // argument, so it has to be set before each call.
            core::vars().declare_public("n_num", core::Value::number(num, 10, 0));
            textimport::sqltext2(st, p);
            EXPECT_EQ(p.reccount(), 0);
        }
        // The answer is queued just before finish because the question is expected from there; the
        // two sqltext2 calls above are meant to pass without one.
        prompts->expect("Продолжить импорт без сообщений", ui::Answer::Yes);
        st.finish(6, "q");
        EXPECT_EQ(st.inserted(), 1);
        EXPECT_EQ(st.failed(), 1);
        EXPECT_EQ(messages()[0].title, "ошибка первой части");
        // All forty cells go into their columns, but the joined text ends with c30. The trimmed
        // cells follow each other directly, as in "c1c2c3".
        QString first30;
        for (int i = 1; i <= 30; ++i) first30 += QStringLiteral("c%1").arg(i);
        EXPECT_EQ(query(db, "select num, column1, column40, mtext2 from " + dbo(t)),
                  QStringList{"7|c1|c40|" + first30});
        EXPECT_EQ(core::vars().get("typ").as_string(), "q");
    }
    {
        // The record as one text: no data columns, mtext2 after num.
        const QString t = pgtest::table_name("s3");
        w->Text1->setText(t);
        textimport::ServerTable st(*w);
        ASSERT_TRUE(st.check_name());
        // With no data columns and the last argument true, mtext2 moves up to directly after num,
        // the fourth position checked below.
        ASSERT_TRUE(st.connect_and_create(textimport::server_table_columns({}, 150, true)));
        tables::Cursor& p = plan1({tables::FieldSpec{"mtext2", 'M', 0, 0}});
        p.append({core::Value::memo("весь\tтекст записи ")});
        core::vars().declare_public("n_num", core::Value::number(3, 10, 0));
        textimport::sqltext3(st, p);
        EXPECT_EQ(p.reccount(), 0);
        st.finish(6, "q");
        EXPECT_EQ(query(db,
                        "select column_name from information_schema.columns where table_schema = 'dbo' and "
                        "table_name = " +
                            sq(t) + " and ordinal_position <= 4 order by ordinal_position"),
                  (QStringList{"pro", "primo", "num", "mtext2"}));
        EXPECT_EQ(query(db, "select num, mtext2 from " + dbo(t)), QStringList{"3|весь\tтекст записи"});
    }
}

TEST_F(ServerInserters, FlatRowFromTheWorkTableAndOnePosting) {
    REQUIRE_PG_SERVER(s);
    Importexp* w = server_window();
    ASSERT_TRUE(w);
    {
        const QString t = pgtest::table_name("s8");
        w->Text1->setText(t);
        textimport::ServerTable st(*w);
        ASSERT_TRUE(st.check_name());
        ASSERT_TRUE(st.connect_and_create(textimport::server_table_columns(textimport::data_column_names(2), 245)));
        // The work fields are 4 wide while the server columns are 245. The padding in mtext2
        // follows the work table: "ab  " and "c   " make eight characters.
        tables::Cursor& p = plan1(poles(2, 4));
        p.append({core::Value::text("ab"), core::Value::text("c")});
        core::vars().declare_public("n_num", core::Value::number(1, 10, 0));
        textimport::sqltext8(st, p, 2);
        EXPECT_EQ(p.reccount(), 0);
        st.finish(6, "Q");
        EXPECT_EQ(query(db, "select column1, column2, mtext2 = 'ab  c   ' from " + dbo(t)), QStringList{"ab|c|1"});
    }
    {
        // A posting table of its own layout, made beforehand.
        const QString t = pgtest::table_name("post");
        // The table is built from the inserter's own column list, so the two cannot drift apart.
        // Dates and numeric columns get real types, which makes the server refuse text that was
        // not converted; the rest are text or char(60).
        QStringList defs;
        for (const QString& c : textimport::sql_columns()) {
            const QString l = c.toLower();
            defs << l + (l == "date" ? " date"
                         : l == "num" || l == "sum" || l == "vib" || l.startsWith("oborus") || l.startsWith("kurs") ||
                                 l.startsWith("amount") || l == "tipoled" || l == "tipolek"
                             ? " numeric(20,2)"
                         : l == "mtext" || l == "primo" ? " text"
                                                        : " char(60)");
        }
        ASSERT_TRUE(db.execute("create table " + dbo(t) + " (" + defs.join(',') + ")"));
        w->Text1->setText(t);
        textimport::ServerTable st(*w);
        ASSERT_TRUE(st.check_name());
        // The table already exists, so this path connects without creating, and the column list
        // has to be given separately before the first row.
        ASSERT_TRUE(st.connect());
        st.set_insert_columns(textimport::sql_columns());
        tables::Cursor& p = plan1(poles(18, 20));
        // The vector index is one less than the pole number: cells[14] is pole15, cells[17] is
        // pole18. Cells not set below stay empty texts.
        std::vector<core::Value> cells(18, core::Value::text(""));
        cells[0] = core::Value::text("ДокументА1");  // pole1
        cells[1] = core::Value::text("Контрагент");  // pole2
        cells[14] = core::Value::text("05.03.2024");  // pole15
        cells[15] = core::Value::text("60.01");  // pole16
        cells[17] = core::Value::text("51");  // pole18
        for (int i = 3; i <= 10; ++i) cells[size_t(i - 1)] = core::Value::text(QStringLiteral("k%1").arg(i));
        // The amount uses a no-break space between thousands and a decimal comma; it has to reach
        // the numeric column as 1234.5.
        cells[16] = core::Value::text(QString::fromUtf8("1\u00A0234,50"));
        p.append(cells);
        // This inserter reads its row number from c_num, while the ones above read n_num.
        core::vars().declare_public("c_num", core::Value::number(12, 10, 0));
        textimport::sql(st, p);
        EXPECT_EQ(p.reccount(), 0);
        st.finish(6, "q");
        EXPECT_EQ(query(db, "select num, date, sp211, accdtid, accktid, sum from " + dbo(t)),
                  QStringList{"12|05.03.2024|ДокументА1|60.01|51|1234.5"});
        // korr joins both accounts, the year of 05.03.2024 and "Контраге", the first eight
        // characters of pole2, each after a backslash. doc has the first eight of pole1. pole3 to
        // pole10 go to column1 to column8.
        EXPECT_EQ(query(db, "select korr, doc, column1, column8 from " + dbo(t)),
                  QStringList{"\\60.01\\51\\2024\\Контраге|Документ|k3|k10"});
    }
}

// ---- the server buttons

TEST_F(ServerFlat, TestButtonExplorerAndTheAuditFileEntry) {
    REQUIRE_PG_SERVER(s);
    Importexp* w = server_window();
    ASSERT_TRUE(w);
    w->Command10_click();
    EXPECT_EQ(waits().last(), "Сервер загружен успешно, продолжайте работать");
    // Kept so that the good string can be put back after the attempt with the wrong port; the
    // import and the explorer below need it.
    const QString masked = w->Text8->text();
    w->Text8->setText(server::with_connection_value(masked, "port", "1"));
    w->Command10_click();
    EXPECT_EQ(waits().last(), "Загрузки нет, измените параметры настройки");
    w->Text8->setText(masked);

    const QString t = pgtest::table_name("expl");
    // Has to come before the explorer is opened, so that there is a table to list. It also leaves
    // ex_file, kid and typ for the viewer button at the end.
    run(w, cp("a\r\n"), t, false);

    // The explorer lists the databases, and the new table under the settings' one.
    w->Command11_click();
    // Explorer windows are found through numbered public variables, dbexplorer1 to dbexplorer9, in
    // the order they are opened.
    auto* x = qobject_cast<suite::dbexplorer*>(core::vars().get("dbexplorer1").as_object());
    ASSERT_TRUE(x);
    QTreeWidgetItem* dbitem = nullptr;
    for (int i = 0; i < x->tree()->topLevelItemCount(); ++i)
        if (x->tree()->topLevelItem(i)->text(0) == pg.database) dbitem = x->tree()->topLevelItem(i);
    ASSERT_TRUE(dbitem);
    QStringList tables;
    for (int i = 0; i < dbitem->childCount(); ++i) tables << dbitem->child(i)->text(0);
    EXPECT_TRUE(tables.contains("dbo." + t)) << tables.join(',').toStdString();
    EXPECT_EQ(core::vars().get("a8").as_string(), prog + "pinstr/dbexplorer/");
    // One explorer is already open, so eight more clicks reach the limit of nine. The next click
    // must show the wait message and leave the number of windows as it is.
    for (int i = 2; i <= 9; ++i) w->Command11_click();
    EXPECT_TRUE(qobject_cast<suite::dbexplorer*>(core::vars().get("dbexplorer9").as_object()));
    prompts->clear_records();
    w->Command11_click();  // a tenth: only the wait message
    EXPECT_EQ(ui::forms().find_by_class("dbexplorer").size(), 9);
    EXPECT_EQ(waits(), QStringList{"извините, превышено кол-во открытых окон,\r закройте лишние"});

    // The viewer button offers the new table to the audit file.
    prompts->expect("в аудиторский файл?", ui::Answer::Yes);
    w->viewer_click(true);
    // The audit file's table is looked up in session 1, not in the current session where the
    // import's work table lives.
    tables::Cursor* trud = tables::session(1).cursor("t_trud");
    ASSERT_TRUE(trud);
    ASSERT_EQ(trud->reccount(), 1);
    trud->go(1);
    EXPECT_EQ(trud->value("name").as_string().trimmed(), "dbo." + t);
    EXPECT_EQ(trud->value("typ").as_string(), "Q");
    EXPECT_EQ(trud->value("priz").as_string(), "6");
    const QString stored = trud->value("tabl_str").as_string().trimmed();
    EXPECT_EQ(stored, core::vars().get("ex_file").as_string());
    EXPECT_FALSE(stored.contains(pg.password));
    EXPECT_FALSE(stored.contains("pwd="));
}

// Needs no server: the reference is put together by hand. The password is in braces and contains a
// semicolon, so cutting at the first ";" would leave "b}" behind. The other keys and the table
// mark must come through unchanged.
TEST_F(ImportTest, AuditFileEntryDropsAnOldPasswordFromTheReference) {
    open_window();
    core::vars().declare_public("ex_file",
                                core::Value::text("DRIVER=SQL Server;server=s;uid=u;pwd={a;b};database=d -таблица-tt"));
    core::vars().declare_public("kid", core::Value::number(7));
    core::vars().declare_public("typ", core::Value::text("Q"));
    prompts->expect("в аудиторский файл?", ui::Answer::Yes);
    ASSERT_TRUE(suite::offer_server_table_entry(1));
    tables::Cursor* trud = tables::session(1).cursor("t_trud");
    trud->go(1);
    EXPECT_EQ(trud->value("tabl_str").as_string().trimmed(), "DRIVER=SQL Server;server=s;uid=u;database=d -таблица-tt");
    EXPECT_EQ(trud->value("priz").as_string(), "7");
}

// ---- the probe of the flat server import: the work table plan1

TEST_F(ImportTest, ServerProbeSizesTheWorkTable) {
    // The global N_TAB and the window's n_tab differ for an empty file: 0 cells found, but 1
    // column made, since a work table needs at least one field. Its width is likewise at least 1.
    struct Case {
        QByteArray bytes;
        int n_tab_global, n_tab, width;
    } cases[] = {
        {"", 0, 1, 1},  // an empty file
        {"a\t\tb\r\n", 3, 3, 1},  // the middle cell is empty
        {QByteArray(300, 'x') + "\r\ny\r\n", 1, 1, 245},  // over 250: 245
        {"a\t" + QByteArray(248, 'x') + "\r\n", 2, 2, 248},  // 246 to 250 stays
        {"``ab`c``\t,d\r\n", 2, 2, 3},  // back-quotes do not count
        {"  pad  \r\n", 1, 1, 3},  // blanks at both ends do not count
    };
    Importexp* w = open_window();
    ASSERT_TRUE(w);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.left(20).toStdString());
        const QString path = write_file("probe.txt", c.bytes);
        w->tabl_str->setText(path);
        // The probe takes the file size from this variable, so it has to match the bytes just
        // written for each case.
        core::vars().declare_public("c_eof", core::Value::number(double(c.bytes.size())));
        prompts->clear_records();
        w->analiz5(true);
        tables::Cursor* p = tables::current_session().cursor("plan1");
        ASSERT_TRUE(p);
        EXPECT_EQ(core::vars().get("N_TAB").as_double(), c.n_tab_global);
        EXPECT_EQ(w->get("n_tab").as_double(), c.n_tab);
        EXPECT_EQ(core::vars().get("C_TABLE").as_string(), "plan1");
        // The name plan1 goes to the public C_TABLE; the window's own c_table is a different value
        // and must not be overwritten by it.
        EXPECT_NE(w->get("c_table").as_string(), "plan1");
        const auto fields = p->fields();
        ASSERT_EQ(int(fields.size()), c.n_tab);
        for (const auto& f : fields) EXPECT_EQ(f.width, c.width) << f.name.toStdString();
        // The probe leaves the source file open in the window, so the loop closes it before the
        // next case writes the same path again.
        EXPECT_TRUE(w->fd().is_open());
        // A progress message is required just for a file with content; for the empty one nothing
        // is asserted about the log.
        if (!c.bytes.isEmpty()) {
            const auto& r = prompts->records();
            ASSERT_FALSE(r.empty());
            EXPECT_EQ(r.front().text, "первый этап (анализ структуры записей)\rобработано байт 0.00%");
        }
        w->fd().close();
        // Closes plan1 so that the next case is measured on a work table of its own and not on the
        // fields left from this one.
        p->session()->close(p->area());
    }
}
