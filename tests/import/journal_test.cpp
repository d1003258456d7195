// Journals split at the account item, imported to a local table.
#include "import_fixture.h"

#include "core/codepage.h"
#include "core/error.h"
#include "import/journal_split.h"
#include "import/order14.h"
#include "import/order15.h"
#include "shell/ponstatus.h"
#include "suite/brow41n.h"
#include "tables/cursor.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRadioButton>

using import_test::cp;
using import_test::ImportTest;
using textimport::Importexp;

namespace {

QByteArray fixture(const char* name) {
    QFile f(QStringLiteral(AD_FIXTURES "/import/journal/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

QString text_of(const QString& path) { return core::from_cp1251(core::read_file_bytes(path)); }

// Leaves the cursor on recno, so a later value() call reads the same record. Trimming removes the
// padding of fixed-width fields, and an empty field then equals "".
QString cell(tables::Cursor& c, qint64 recno, const QString& field) {
    c.go(recno);
    return c.value(field).as_string().trimmed();
}

}  // namespace

// ---- the pieces

TEST(JournalPieces, LinesAreCleanedBeforeTheyAreGathered) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"\t\tabc\td", "abc\td"},  // leading TABs cut
        {"  \tabc", " \tabc"},  // as many characters as TABs after the blanks
        {"\t\t  ", "\t  "},  // a blank first cell: nothing cut, runs still merged
        {"a\t\t\t\t\tb", "a\t\t\tb"},  // a run of n TABs becomes ceil(n/2)
        {"a#b##c", "a\tb\tc"},  // '#' counts as a TAB
        {"\"x\"\xA0y", "xy"},  // quotes and no-break spaces go
    };
    for (const Case& c : cases) EXPECT_EQ(textimport::clean_journal_line(c.in), QByteArray(c.out)) << c.in;
    // The same halving applies to mixed runs of TAB and '#': runs of 2, 4, 3 and 2 leave 1, 2, 2
    // and 1 TABs.
    EXPECT_EQ(textimport::normalise_record("a\t#b####c###d##e"), QByteArray("a\tb\t\tc\t\td\te"));
}

TEST(JournalPieces, RecordsSplitAtTheirAccountItem) {
    // The right part keeps the TAB in front of the item. The TAB after "Количество" comes out
    // doubled, which puts an empty slot before the amount; it is skipped when the cells are
    // counted and loaded. With only blanks after the word there is no quantity part, and the word
    // stays on the right.
    struct Case {
        const char* text;
        const char* left;
        const char* right;
        const char* quantity;
        bool whole;
    } cases[] = {
        // A ten-character date is never the item; 123 before the account is.
        {"01.01.2020\tДок\t01.01.2020\t60\t100", "01.01.2020\tДок\t01.01.2020", "\t60\t100", "", false},
        {"01.01.2020\t123\t60", "01.01.2020", "\t123\t60", "", false},
        // Only the leading occurrence of the left part leaves the right part.
        {"01.01.2020\t60\tот 01.01.2020\t5", "01.01.2020", "\t60\tот 01.01.2020\t5", "", false},
        {"01.01.2020\t\tx\t60\tКоличество\t3", "01.01.2020\t\tx", "\t60\t", "Количество\t\t3", false},
        {"01.01.2020\t60\tКоличество  \t", "01.01.2020", "\t60\tКоличество  \t", "", false},
        // A comma in the item, no item at all, an item only in the last cell: whole.
        {"01.01.2020\t1,50\t60\t7", "01.01.2020\t1,50\t60\t7", "", "", true},
        {"01.01.2020\tx\ty", "01.01.2020\tx\ty", "", "", true},
        {"01.01.2020\tx\t60", "01.01.2020\tx\t60", "", "", true},
    };
    for (const Case& c : cases) {
        const auto p = textimport::split_record(cp(QString::fromUtf8(c.text)));
        EXPECT_EQ(core::from_cp1251(p.left), QString::fromUtf8(c.left)) << c.text;
        EXPECT_EQ(core::from_cp1251(p.right), QString::fromUtf8(c.right)) << c.text;
        EXPECT_EQ(core::from_cp1251(p.quantity), QString::fromUtf8(c.quantity)) << c.text;
        EXPECT_EQ(p.whole, c.whole) << c.text;
    }
}

// ---- the split

class JournalSplit : public ImportTest {
protected:
    // Runs one split and hands back its counts. The rows of TK are counted before the cursor is
    // closed, and closing it frees the alias for the next split, as one test calls this several
    // times. The default period is January 2020, both ends included.
    textimport::JournalSplit split(const QByteArray& bytes, QDate begin = {2020, 1, 1}, QDate end = {2020, 1, 31}) {
        const QString path = write_file("journal.txt", bytes);
        tables::Cursor* tk = nullptr;
        auto r = textimport::split_journal({path, workdir, begin, end, false}, tables::session(1), &tk);
        EXPECT_TRUE(tk);
        if (tk) tk_rows = tk->reccount();
        tables::session(1).close("TK");
        return r;
    }
    // Rows of TK after the latest split; unchanged if no cursor came back.
    qint64 tk_rows = 0;
};

TEST_F(JournalSplit, PartFilesOfTheFixture) {
    const auto r = split(fixture("journal.txt"));
    EXPECT_EQ(r.records, 5);
    EXPECT_EQ(tk_rows, 5);
    EXPECT_EQ(r.written, 5);
    // Records 3 and 4: one meets 1,50 before any account, the other has no account number at all.
    EXPECT_EQ(r.whole_left, 2);
    // The largest over all records, every part counted by itself.
    EXPECT_EQ(r.lalen, 5);
    // Record 2 has the nine right cells, record 1 the three quantity cells, its empty slot not
    // counted. The left width above does include the record number: 3, 20.01.2020, 1,50, Счет and
    // 50 make five.
    EXPECT_EQ(r.lalen2, 9);
    EXPECT_EQ(r.lalen3, 3);
    const QStringList left = text_of(r.files.left).split("\r\n");
    EXPECT_EQ(left.value(0), "1\t01.01.2020\t\tПлатежное поручение 12");
    EXPECT_EQ(left.value(2), "3\t20.01.2020\t1,50\tСчет\t50");
    EXPECT_EQ(left.value(3), "4\t25.01.2020\tБезсчета\tКлиент\tМосква");
    EXPECT_EQ(left.value(4), "5\t31.01.2020\tСчет-фактура");
    const QStringList right = text_of(r.files.right).split("\r\n");
    // Each line starts with its record number, even where the part is empty, so line n of every
    // part file belongs to record n.
    EXPECT_EQ(right.value(0), "1\t60\t1500,00\t51\tОснование: договор 5\t");
    // Neither the braced 05.01.2020 nor 31.12.2019, which lies before the period, opens a record:
    // both stay as cells of record 2.
    EXPECT_EQ(right.value(1),
              "2\t123\tАванс от 15.01.2020\t60.01\t200,00\t51\t{Основание: договор}\t{05.01.2020}"
              "\t31.12.2019\tстарая запись\t");
    EXPECT_EQ(right.value(2), "3");
    // The empty slot between 41 and 300 is still present in the file; it disappears only when the
    // table is filled.
    EXPECT_EQ(right.value(4), "5\t41\t\t300\tКоличество   ");
    const QStringList qty = text_of(r.files.quantity).split("\r\n");
    EXPECT_EQ(qty.value(0), "1\tКоличество\t\t10\tшт");
    EXPECT_EQ(qty.value(4), "5\t");
    const QStringList marked = text_of(r.files.marked).split("\r\n");
    // Each cell has a quote mark in front, so the empty third cell is a lone mark and keeps its
    // place when the line is taken apart.
    EXPECT_EQ(marked.value(0), "\t\t\"1\t\"01.01.2020\t\"\t\"Платежное поручение 12");
    EXPECT_EQ(marked.size(), 6);  // five lines and the end
    EXPECT_TRUE(text_of(r.files.record).startsWith("1\t01.01.2020\t\tПлатежное поручение 12\t60\t"));
}

TEST_F(JournalSplit, PeriodBoundsOpenRecords) {
    const QByteArray bytes = cp("31.12.2019\t60\r\n01.01.2020\t60\r\n31.01.2020\t61\r\n01.02.2020\t62\r\n");
    EXPECT_EQ(split(bytes).records, 2);  // both ends taken; the later line joins the last record
    EXPECT_EQ(split(bytes, {2020, 2, 2}, {2020, 1, 1}).records, 0);
    const auto none = split(bytes, {2021, 1, 1}, {2021, 12, 31});
    EXPECT_EQ(none.records, 0);
    // The left width stays 1, for the record number alone, while the right width is 0. A table
    // built from these widths has no text columns.
    EXPECT_EQ(none.lalen, 1);
    EXPECT_EQ(none.lalen2, 0);
}

TEST_F(JournalSplit, UnreadableInputLeavesFiveEmptyFiles) {
    tables::Cursor* tk = nullptr;
    // The work files already exist when the error is thrown, and nothing removes them. TK is
    // closed by hand because this test bypasses split().
    EXPECT_THROW(textimport::split_journal({workdir + "missing.txt", workdir, {2020, 1, 1}, {2020, 1, 31}, false},
                                           tables::session(1), &tk),
                 core::Error);
    EXPECT_EQ(QDir(workdir).entryList({"*.txt"}).size(), 5);
    tables::session(1).close("TK");
}

// ---- the local import

class JournalImport : public ImportTest {
protected:
    // The work files go to a trash of the test's own.
    void SetUp() override {
        ImportTest::SetUp();
        saved_data_home = qgetenv("XDG_DATA_HOME");
        // Has to be set before an import runs: the trash lies under XDG_DATA_HOME, and without
        // this the work files would land in the user's own.
        qputenv("XDG_DATA_HOME", (dir.path() + "/data").toLocal8Bit());
    }
    void TearDown() override {
        // An empty saved value means the variable was unset or empty; both cases end as unset.
        if (saved_data_home.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", saved_data_home);
        ImportTest::TearDown();
    }
    // The trash holds the files themselves in Trash/files. The leading underscore picks out the
    // work files.
    QStringList trashed() const { return QDir(dir.path() + "/data/Trash/files").entryList({"_*.txt"}); }
    QByteArray saved_data_home;
    // Opens a window, sets what order15 needs, runs it and collects the viewers. The two answers
    // are queued in the order the questions come. EXPECT with a plain return stands in for ASSERT,
    // which works only in functions returning void. The list keeps the order of find_by_class, on
    // which the test with two viewers relies.
    QList<suite::brow41n*> run(const QByteArray& bytes, bool search_in_table) {
        w = open_window();
        EXPECT_TRUE(w);
        if (!w) return {};
        file = write_file("journal.txt", bytes);
        w->tabl_str->setText(file);
        w->TXTDate1->setDate({2020, 1, 1});
        w->TXTDate2->setDate({2020, 1, 31});
        core::vars().declare_public("obar", core::Value::object(w->Ponstatus1));
        core::vars().set("tmpworkdir", w->get("a4"));
        prompts->expect("импорт произвести?", ui::Answer::Yes);
        prompts->expect("Добавить поиск по всем столбцам в текущей таблице?",
                        search_in_table ? ui::Answer::Yes : ui::Answer::No);
        textimport::order15(*w);
        QList<suite::brow41n*> out;
        for (ui::Form* f : ui::forms().find_by_class("brow41n")) out << qobject_cast<suite::brow41n*>(f);
        return out;
    }
    QStringList waits() const {
        QStringList l;
        for (const auto& r : prompts->records())
            if (r.kind == ui::ScriptedPrompts::Record::Wait) l << r.text;
        return l;
    }
    Importexp* w = nullptr;
    // Path of the imported file; viewer titles carry its last 100 characters.
    QString file;
};

TEST_F(JournalImport, PartsSideBySideWithAuditColumnsAndSearchText) {
    const auto viewers = run(fixture("journal.txt"), true);
    ASSERT_EQ(viewers.size(), 1);
    tables::Cursor* c = viewers[0]->cursor();
    ASSERT_TRUE(c);
    QStringList names;
    for (const auto& f : c->fields())
        names << f.name.toUpper() + u':' + QChar::fromLatin1(f.type) + QString::number(f.width);
    // Numbers start at 2 because cell 1 is the record number, which is held in NUM. A number found
    // in more than one part gets the suffix of its part; only the right part goes past 5, so
    // CNAME6 to CNAME10 have none. That makes 4 left, 9 right and 3 quantity columns before PROC.
    EXPECT_EQ(names, (QStringList{"CNAME2_A:C245", "CNAME3_A:C245", "CNAME4_A:C245", "CNAME5_A:C245", "CNAME2_B:C245",
                                  "CNAME3_B:C245", "CNAME4_B:C245", "CNAME5_B:C245", "CNAME6:C245",   "CNAME7:C245",
                                  "CNAME8:C245",   "CNAME9:C245",   "CNAME10:C245",  "CNAME2_C:C245", "CNAME3_C:C245",
                                  "CNAME4_C:C245", "PROC:C100",     "PRIMO:M4",      "DA:N1",         "NET:N1",
                                  "OTVET:M4",      "INOE:M4",       "OBORUS_D:N20",  "OBORUS_K:N20",  "VIB:N1",
                                  "DOC:C8",        "NUM:N10",       "MTEXT:M4"}));
    ASSERT_EQ(c->reccount(), 5);
    // An empty left cell keeps its column; the quantity part keeps all its cells.
    EXPECT_EQ(cell(*c, 1, "cname2_a"), "01.01.2020");
    EXPECT_EQ(cell(*c, 1, "cname3_a"), "");
    EXPECT_EQ(cell(*c, 1, "cname4_a"), "Платежное поручение 12");
    EXPECT_EQ(cell(*c, 1, "cname2_b"), "60");
    EXPECT_EQ(cell(*c, 1, "cname5_b"), "Основание: договор 5");
    EXPECT_EQ(cell(*c, 1, "cname2_c"), "Количество");
    EXPECT_EQ(cell(*c, 1, "cname3_c"), "10");
    EXPECT_EQ(cell(*c, 1, "cname4_c"), "шт");
    EXPECT_EQ(cell(*c, 2, "cname3_b"), "Аванс от 15.01.2020");
    EXPECT_EQ(cell(*c, 2, "cname10"), "старая запись");
    EXPECT_EQ(cell(*c, 3, "cname5_a"), "50");  // kept whole as its left part
    // An empty right cell takes no column; "Количество" with blanks only stays right.
    EXPECT_EQ(cell(*c, 5, "cname3_b"), "300");
    EXPECT_EQ(cell(*c, 5, "cname4_b"), "Количество");
    EXPECT_EQ(cell(*c, 5, "cname2_c"), "");
    for (qint64 r = 1; r <= 5; ++r) {
        c->go(r);
        EXPECT_EQ(c->value("num").as_double(), r);
    }
    EXPECT_EQ(c->order_tag(), "NUM");
    // Of the fourteen dashes one ends "Москва", twelve stand for the empty right and quantity
    // cells and one for PROC. The zeros are DA, NET, OBORUS_D, OBORUS_K and VIB, and the double
    // dash before 4 comes from the empty DOC. The memo fields add nothing.
    EXPECT_EQ(cell(*c, 4, "mtext"), "25.01.2020-Безсчета-Клиент-Москва" + QString(14, u'-') + "0-0-0-0-0--4-");
    const QJsonObject s = viewers[0]->snapshot();
    EXPECT_EQ(s["lc_name"].toString(), "импорт файл" + file.right(100));
    EXPECT_EQ(s["a5"].toString(), c->alias());
    // The intermediate files went to the trash; the notice tells of the records kept whole.
    EXPECT_TRUE(QDir(workdir).entryList({"_*.txt"}).isEmpty());
    EXPECT_EQ(trashed().size(), 5);
    EXPECT_TRUE(waits().contains("Записей без счета, загруженных целиком в левую часть: 2"));
    EXPECT_TRUE(
        waits().contains("добавляю поля в таблицу\r+proc - добавлено\r+primo- добавлено\r?da-идет добавление"
                         "\r?net\r?otvet\r?inoe\r?oborus_d\r?oborus_k\r?vib\r?doc\r?num"));
}

TEST_F(JournalImport, NoToTheSearchQuestionOpensTheSearchTableFirst) {
    const auto viewers = run(fixture("journal.txt"), false);
    ASSERT_EQ(viewers.size(), 2);
    EXPECT_EQ(viewers[0]->snapshot()["lc_name"].toString(), "поле поиска mtext");
    tables::Cursor* search = viewers[0]->cursor();
    ASSERT_TRUE(search);
    ASSERT_EQ(search->reccount(), 5);
    // Text cells as stored, every cell followed by "-", then the audit columns and NUM.
    EXPECT_EQ(cell(*search, 5, "mtext"),
              "31.01.2020-Счет-фактура---41-300-Количество" + QString(11, u'-') + "0-0-0-0-0--5-");
    tables::Cursor* c = viewers[1]->cursor();
    ASSERT_TRUE(c);
    // After a No the search text goes to the separate table alone, and the field in the imported
    // one stays empty.
    EXPECT_EQ(cell(*c, 5, "mtext"), "");
}

TEST_F(JournalImport, ExportWithoutRecordsGivesAnEmptyTable) {
    const auto viewers = run(cp("Журнал\r\nнет записей\r\n"), true);
    ASSERT_EQ(viewers.size(), 1);
    ASSERT_TRUE(viewers[0]->cursor());
    EXPECT_EQ(viewers[0]->cursor()->reccount(), 0);
    // Without records there are no cell columns, so the column that normally follows them comes
    // first.
    EXPECT_EQ(viewers[0]->cursor()->field_name(0).toLower(), "proc");
}

TEST_F(JournalImport, MissingExportShowsTheErrorBoxAndImportsNothing) {
    w = open_window();
    ASSERT_TRUE(w);
    w->tabl_str->setText(workdir + "missing.txt");
    core::vars().set("tmpworkdir", w->get("a4"));
    // One answer is enough here: the error ends the import before the search question is asked.
    prompts->expect("импорт произвести?", ui::Answer::Yes);
    textimport::order15(*w);
    EXPECT_TRUE(ui::forms().find_by_class("brow41n").isEmpty());
    ASSERT_FALSE(prompts->boxes().empty());
    EXPECT_TRUE(prompts->boxes().back().text.startsWith("Ошибка:"));
    EXPECT_EQ(prompts->boxes().back().title, "ошибка");
    EXPECT_EQ(QDir(workdir).entryList({"_*.txt"}).size(), 5);  // the five empty files stay
    EXPECT_FALSE(tables::current_session().used("TK"));
}

TEST_F(JournalImport, TheImportButtonRunsItForTheArrayType) {
    w = open_window();
    ASSERT_TRUE(w);
    w->Combo1->setCurrentIndex(8);  // "Анализ текста через массив"
    // Applies the chosen type before the button is used. Unlike run(), this test sets neither obar
    // nor tmpworkdir itself.
    w->Combo1_click();
    w->TXTDate1->setDate({2020, 1, 1});
    w->TXTDate2->setDate({2020, 1, 31});
    w->tabl_str->setText(write_file("journal.txt", fixture("journal.txt")));
    prompts->expect("импорт произвести?", ui::Answer::Yes);
    prompts->expect("Добавить поиск по всем столбцам в текущей таблице?", ui::Answer::Yes);
    w->Command8_click();
    const auto viewers = ui::forms().find_by_class("brow41n");
    ASSERT_EQ(viewers.size(), 1);
    ASSERT_TRUE(qobject_cast<suite::brow41n*>(viewers[0])->cursor());
    EXPECT_EQ(qobject_cast<suite::brow41n*>(viewers[0])->cursor()->reccount(), 5);
}

TEST_F(JournalImport, PartLinesLongerThanTheAppendTakesKeepTheRecordsInStep) {
    // A record without an account item, kept whole: its left line passes 8192 bytes.
    QString wide = "01.01.2020";
    // Each turn adds a TAB, an x and 240 letters, one byte apiece in CP1251: 40 × 242 = 9680
    // bytes, 9690 with the date. A single cell has 241 characters and still fits a column of 245,
    // so only the line as a whole is too long.
    for (int i = 0; i < 40; ++i) wide += "\tx" + QString(240, u'я');
    // The long record comes first, so that a left line broken into two rows would throw the
    // records after it out of step with their right parts.
    const auto viewers = run(cp(wide + "\r\n02.01.2020\tДок\t60\t100\r\n03.01.2020\tДок\t62\t200\r\n"), true);
    ASSERT_EQ(viewers.size(), 1);
    tables::Cursor* c = viewers[0]->cursor();
    ASSERT_TRUE(c);
    ASSERT_EQ(c->reccount(), 3);
    EXPECT_EQ(cell(*c, 1, "cname2_a"), "01.01.2020");
    EXPECT_EQ(cell(*c, 2, "cname2_a"), "02.01.2020");
    EXPECT_EQ(cell(*c, 2, "cname2_b"), "60");
    EXPECT_EQ(cell(*c, 3, "cname3_b"), "200");
    // The cursor still stands on record 3, where the last cell() call left it.
    EXPECT_EQ(c->value("num").as_double(), 3);
    EXPECT_TRUE(waits().last().contains("строка длиннее 8192 байт"));
}

// ---- the earlier method

TEST_F(JournalImport, EarlierMethodJoinsTheBlocksLeftFurtherLinesAndRight) {
    w = open_window();
    ASSERT_TRUE(w);
    // The heading comes before any record and is not imported. A line that does not start with a
    // date belongs to the record above it and fills the _b columns; the dated line itself is cut
    // at the account into _a and _c.
    file = write_file("journal.txt", cp("Журнал проводок\r\n"
                                        "01.01.2020\tПлатеж\tпоручение\t60\t1500,00\t51\r\n"
                                        "\tОснование\tдоговор 5\t\r\n"
                                        "02.01.2020\tАванс\t62\t-200,00\t51\r\n"
                                        "Примечание\tстрока\t3\tx\r\n"
                                        "03.01.2020\tпоследний\t41\t300\r\n"));
    w->tabl_str->setText(file);
    core::vars().declare_public("obar", core::Value::object(w->Ponstatus1));
    core::vars().set("tmpworkdir", w->get("a4"));
    const size_t open_before = tables::current_session().cursors().size();
    prompts->expect("импорт произвести?", ui::Answer::Yes);
    textimport::order14(*w);
    const auto viewers = ui::forms().find_by_class("brow41n");
    ASSERT_EQ(viewers.size(), 1);
    tables::Cursor* c = qobject_cast<suite::brow41n*>(viewers[0])->cursor();
    ASSERT_TRUE(c);
    // LALEN 9: the most non-empty cells of a record (the second: 5 + 4), the last not counted.
    QStringList names;
    for (const auto& f : c->fields()) names << f.name.toLower();
    // Three blocks of nine columns and 11 audit columns. NUM is the last, as this method adds no
    // mtext.
    ASSERT_EQ(names.size(), 3 * 9 + 11);
    EXPECT_EQ(names.mid(0, 2), (QStringList{"cname1_a", "cname2_a"}));
    EXPECT_EQ(names[9], "cname1_b");
    EXPECT_EQ(names[18], "cname1_c");
    EXPECT_EQ(names.mid(27), (QStringList{"proc", "primo", "da", "net", "otvet", "inoe", "oborus_d", "oborus_k", "vib",
                                          "doc", "num"}));
    ASSERT_EQ(c->reccount(), 3);
    // Column 1 of a block is the record number, so the account 60 is in cname2_c, and x, the
    // fourth cell of its line, in cname5_b. Record 3 has no further line, which leaves even the
    // number of its _b block empty. Blanks inside a cell are removed: "договор 5" becomes
    // "договор5".
    struct Cell {
        qint64 row;
        const char* field;
        const char* value;
    } cells[] = {
        {1, "cname1_a", "1"},         {1, "cname2_a", "01.01.2020"}, {1, "cname4_a", "поручение"},
        {1, "cname2_b", "Основание"}, {1, "cname3_b", "договор5"},   {1, "cname2_c", "60"},
        {1, "cname3_c", "1500,00"},   {2, "cname5_b", "x"},          {2, "cname3_c", "-200,00"},  // the minus stays
        {3, "cname1_b", ""},          {3, "cname3_c", "300"},        {3, "cname1_c", "3"},
    };
    for (const Cell& k : cells) EXPECT_EQ(cell(*c, k.row, k.field), QString::fromUtf8(k.value)) << k.row << k.field;
    for (qint64 r = 1; r <= 3; ++r) {
        c->go(r);
        EXPECT_EQ(c->value("num").as_double(), r);
    }
    EXPECT_EQ(c->order_tag(), "NUM");
    EXPECT_EQ(qobject_cast<suite::brow41n*>(viewers[0])->snapshot()["lc_name"].toString(),
              "импорт файл" + file.right(100));
    // The three work files went to the trash; the work cursors are closed.
    EXPECT_TRUE(QDir(workdir).entryList({"_*.txt"}).isEmpty());
    EXPECT_EQ(trashed().size(), 3);
    EXPECT_EQ(tables::current_session().cursors().size(), open_before + 1);  // the imported table only
}

TEST_F(JournalImport, EarlierMethodPieces) {
    // Runs shrink more than in clean_journal_line: four TABs leave one and five leave two, where
    // the other leaves two and three. The bars around a TAB disappear.
    EXPECT_EQ(textimport::merge_tab_runs("a\tb\t\t\t\tc\t\t\t\t\td|\t|e"), QByteArray("a\tb\tc\t\td\te"));
    w = open_window();
    ASSERT_TRUE(w);
    // No: nothing is read.
    w->tabl_str->setText(workdir + "missing.txt");
    // The path does not exist, so an attempt to read it would add an error box. The single box
    // counted below is the question itself.
    prompts->expect("импорт произвести?", ui::Answer::No);
    textimport::order14(*w);
    EXPECT_TRUE(prompts->boxes().size() == 1);
    // A missing export: the five-line box, no viewer.
    prompts->expect("импорт произвести?", ui::Answer::Yes);
    textimport::order14(*w);
    EXPECT_TRUE(ui::forms().find_by_class("brow41n").isEmpty());
    EXPECT_TRUE(prompts->boxes().back().text.startsWith("Ошибка:"));
}
