// The accounting register: line preparation, the date test, the classifier,
// the placing of cells, the local import handed to brow41, the server
// import, and the materiality distribution locally and on the server.
#include "import_fixture.h"

#include "../platform/server/pg_server.h"
#include "import/materiality.h"
#include "import/order10.h"
#include "import/order9.h"
#include "import/register_table.h"
#include "import/variants.h"
#include "server/connection.h"
#include "server/connection_string.h"
#include "suite/brow41.h"
#include "suite/brow41n.h"
#include "suite/importsql.h"
#include "tables/cursor.h"

#include <QComboBox>
#include <QDateEdit>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QLabel>
#include <QToolButton>

using import_test::cp;
using import_test::ImportTest;
using textimport::CellClass;
using textimport::RegisterRecord;

namespace {

// Written by code number because the character looks like a plain blank in source text. Code 0xA0
// is the no-break space in Unicode and in code page 1251 alike.
const QString nbsp = QString(QChar(0xA0));

QString fixture(const char* name) { return QStringLiteral(AD_FIXTURES "/import/register/") + QLatin1String(name); }

// Periods are held as Julian day numbers. Both end days belong to the quarter: the fixture has
// records dated 01.01.2023 and 31.03.2023, and both are expected in the table.
textimport::RegisterPeriod q1() { return {QDate(2023, 1, 1).toJulianDay(), QDate(2023, 3, 31).toJulianDay()}; }

// Holds what one run of the placer produced. The placer is kept beside the records because the
// used-column marks are asked of it after the run. Column numbers are used directly as indexes, so
// pole 1 is poles[1] and slot 0 stands unused in front of it.
struct Placed {
    std::vector<RegisterRecord> records;
    std::unique_ptr<textimport::RegisterPlacer> placer;
    QString pole(size_t r, int n) const { return core::from_cp1251(records[r].poles[size_t(n)]); }
    QString ss(size_t r, int n) const { return core::from_cp1251(records[r].ss[size_t(n)]); }
};

// Runs lines through preparation and placing without a window or a file. The callback refers to
// the local result, so all lines must be fed and finish called before the function returns;
// callers only ask the returned placer about its marks.
Placed place(const QStringList& lines, int pole_count, bool server = false) {
    Placed out;
    textimport::PlacerRules rules;
    rules.pole_count = pole_count;
    rules.period = q1();
    rules.server = server;
    out.placer = std::make_unique<textimport::RegisterPlacer>(
        rules, [&out](const RegisterRecord& r) { out.records.push_back(r); });
    // The placer works on prepared code page 1251 bytes. Feeding it the raw text would leave the
    // quotes, commas and edge TABs that preparation removes or changes.
    for (const QString& l : lines) out.placer->add_line(textimport::prepare_register_line(cp(l)));
    // The last record has no later start line to end it, so the records may be counted only after
    // finish.
    out.placer->finish();
    return out;
}

// Describes each column as name:TypeWidth, for example num:N20, so that one list comparison checks
// presence, order, type and width together. Names are lowered first, and decimals are not part of
// the text.
QStringList field_names(tables::Cursor& c) {
    QStringList l;
    for (const auto& f : c.fields())
        l << f.name.toLower() + u':' + QChar::fromLatin1(f.type) + QString::number(f.width);
    return l;
}

// Moves the cursor to the record and leaves it there, so code that reads the cursor afterwards
// sees this record. Trimming removes the padding of fixed-width character fields.
QString at(tables::Cursor& c, qint64 recno, const QString& field) {
    c.go(recno);
    return c.value(field).as_string().trimmed();
}

}  // namespace

TEST(RegisterRules, LinePreparationDateTestAndClassifier) {
    using textimport::prepare_register_line;
    // The outer blank at the end has to go before the two TABs can. The comma becomes a point, and
    // both kinds of quotes and the back quote vanish, which leaves a.bc.
    EXPECT_EQ(prepare_register_line(QByteArrayView("  'a',\"b\"`c\t\t ")), "a.bc");
    // Only the outer TABs go. The inner one separates cells and must stay, or x and y would become
    // one cell.
    EXPECT_EQ(prepare_register_line(QByteArrayView("\t\tx\ty\t")), "x\ty");
    EXPECT_EQ(prepare_register_line(QByteArrayView("\t  x")), " x");  // one blank dropped after the TABs

    // An invalid QDate stands for "not a date". The cases fix the edges: a two-digit year means
    // 20xx, slashes still put the day first, a time may follow the date, but other trailing text
    // or an impossible day such as 31.02 rejects the cell.
    struct D {
        const char* cell;
        QDate date;
    } dates[] = {
        {"15.01.2023", {2023, 1, 15}},
        {" 15.01.23 ", {2023, 1, 15}},
        {"1/2/2023", {2023, 2, 1}},
        {"15.01.2023 08:08", {2023, 1, 15}},
        {"15.01.2023 08:08:09", {2023, 1, 15}},
        {"31.02.2023", {}},
        {"15.01.2023x", {}},
        {"15.01.2023 Оплата", {}},
        {"ПН-12", {}},
        {"", {}},
    };
    // register_date answers 0 when the cell is no date, so the invalid dates of the table are
    // turned into 0 before the comparison.
    for (const D& d : dates)
        EXPECT_EQ(textimport::register_date(cp(QString::fromUtf8(d.cell))), d.date.isValid() ? d.date.toJulianDay() : 0)
            << d.cell;

    // Numeric chooses the column family and does not promise a number that can be computed: RUB
    // and 20% are Numeric too and later land in c_ss columns. The pair 1-5 and 12-50 fixes a
    // boundary, the first being Numeric and the second Text.
    struct C {
        QString cell, clean;
        CellClass cls;
    } cells[] = {
        {"1 000.25", "1000.25", CellClass::Numeric},
        {"-500.00", "-500.00", CellClass::Numeric},
        {"1-5", "1-5", CellClass::Numeric},
        {"12-50", "12-50", CellClass::Text},
        {"RUB", "RUB", CellClass::Numeric},
        {"шт", "шт", CellClass::Numeric},
        {"20%", "20%", CellClass::Numeric},
        {"ПН-12", "ПН-12", CellClass::Text},
        {"1" + nbsp + "000", "1000", CellClass::Numeric},
        {" \t ", "", CellClass::Empty},
        {"-abcd", "-abcd", CellClass::Text},
    };
    for (const C& c : cells) {
        CellClass got;
        // analiz3 returns the cleaned cell and sets the class through its second argument, so this
        // check has to run before the one that reads got.
        EXPECT_EQ(core::from_cp1251(textimport::analiz3(cp(c.cell), got)), c.clean) << c.cell.toStdString();
        EXPECT_EQ(got, c.cls) << c.cell.toStdString();
    }
    // An empty end date admits nothing; an empty begin bounds from above only.
    const qint64 day = QDate(2023, 1, 15).toJulianDay();
    EXPECT_FALSE((textimport::RegisterPeriod{day - 1, 0}.contains(day)));
    EXPECT_TRUE((textimport::RegisterPeriod{0, day}.contains(day)));
    EXPECT_FALSE((textimport::RegisterPeriod{0, day - 1}.contains(day)));
}

// A date inside the period in the first cell starts a record, and later lines continue it. Poles
// are numbered by the running cell count of the record, while the ss columns have a counter of
// their own. The first line holds six cells, so ООО Альфа, the seventh cell, goes to pole7, while
// the next amount, 20%, goes to ss5.
TEST(RegisterPlacing, WorkedExampleAndLaterLinesContinueTheRecord) {
    const Placed p =
        place({"15.01.2023\tПН-12\tПоступление товаров\t41.01\t60.01\t1 000.25", "\tООО Альфа\t20%\t200.08",
               "20.04.2023\tвне периода", "31.01.2023\tДокумент\t1" + nbsp + "000.5"},
              11);
    ASSERT_EQ(p.records.size(), 2u);
    EXPECT_EQ(p.ss(0, 1), "15.01.2023");
    EXPECT_EQ(p.pole(0, 2), "ПН-12");
    EXPECT_EQ(p.pole(0, 3), "Поступлениетоваров");  // blanks go on a start line
    EXPECT_EQ(p.ss(0, 2), "41.01");
    EXPECT_EQ(p.ss(0, 4), "1000.25");
    EXPECT_EQ(p.pole(0, 7), "ООО Альфа");  // blanks stay on a continuation line
    EXPECT_EQ(p.ss(0, 5), "20%");
    EXPECT_EQ(p.ss(0, 6), "200.08");
    EXPECT_EQ(p.ss(0, 7), "20.04.2023");  // a date outside the period is a value
    // The count goes on over all three lines: six cells, then three, then the date as the tenth,
    // so this text is the eleventh and just fits the pole count of 11.
    EXPECT_EQ(p.pole(0, 11), "вне периода");
    EXPECT_EQ(p.records[0].num, 1);
    EXPECT_EQ(p.records[1].num, 2);
    EXPECT_EQ(p.ss(1, 2), "1000.5");  // a no-break space goes on a start line
    // The first cell of each record here is a date and goes to ss1, so nothing ever marks pole1.
    EXPECT_FALSE(p.placer->pole_used(1));
    EXPECT_TRUE(p.placer->ss_used(7));
    EXPECT_FALSE(p.placer->ss_used(8));

    // Continuation amounts keep a no-break space; eleven amounts keep the first eight.
    const Placed q = place({"15.01.2023\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10", "\t1" + nbsp + "000"}, 20);
    // The date takes ss1, so the amount 1 is in ss2 and 8 is in ss9. If a later amount overwrote
    // the last slot, this would show 9, 10 or the continuation amount instead.
    EXPECT_EQ(q.ss(0, 9), "8");
    const Placed r = place({"15.01.2023\tДокумент", "\t1" + nbsp + "000"}, 20);
    EXPECT_EQ(r.ss(0, 2), "1" + nbsp + "000");

    // A line stops at a cell beyond the pole count; a title line before the
    // first record stores nothing but marks its column.
    const Placed s = place({"Заголовок регистра", "15.01.2023\tДокумент один\t5\tлишнее"}, 3);
    ASSERT_EQ(s.records.size(), 1u);
    EXPECT_TRUE(s.placer->pole_used(1));
    EXPECT_EQ(s.pole(0, 1), "");
    EXPECT_EQ(s.pole(0, 2), "Документодин");
    // The amount is the third cell and is still within the count of 3. The fourth cell, лишнее, is
    // the one that stops the line.
    EXPECT_EQ(s.ss(0, 2), "5");
    // Four slots for three poles, because indexing starts at 1.
    EXPECT_EQ(s.records[0].poles.size(), 4u);  // nothing beyond pole3

    // On the server the first cell stays as written and continuation texts keep the cell as split.
    const Placed t = place({"15.01.23\tДокумент два", "\t длинный текст \t-7 рублей"}, 5, true);
    EXPECT_EQ(t.ss(0, 1), "15.01.23");
    EXPECT_EQ(t.pole(0, 3), "длинный текст ");
    // On the server this one cell is stored twice: as text in pole4 with its blank, and as an
    // amount in ss2 with the blank removed.
    EXPECT_EQ(t.pole(0, 4), "-7 рублей");
    EXPECT_EQ(t.ss(0, 2), "-7рублей");
}

// The meter groups lines as the placer does, by start dates inside the period, but keeps only
// maxima from which the table layout can be decided before any row is stored.
TEST(RegisterShape, MeasuresRecordsAndTheLinesBeforeThem) {
    textimport::ShapeMeter m(q1(), true);
    for (const char* l : {"a\tb\tc\td", "15.01.2023\tx", "\ty", "15.02.2023\t  длинная ячейка  "})
        m.add_line(textimport::prepare_register_line(cp(QString::fromUtf8(l))));
    const textimport::RegisterShape s = m.finish();
    // The title group has four cells, against three in the first record and two in the second.
    // Leaving it out would give too few pole columns for a title line that also marks columns.
    EXPECT_EQ(s.most_cells, 4);  // the lines before the first record
    // The first record has two lines, its start line and the continuation y; the second record has
    // one.
    EXPECT_EQ(s.most_lines, 2);
    // The length of "длинная ячейка" is 7 + 1 + 6 characters; the blanks around it do not count.
    EXPECT_EQ(s.longest, 14);
    EXPECT_EQ(s.pole_count(), 4);
}

// Opens the import window on the register type with the first quarter of 2023 as its period. A
// test then runs an import through run_local, or only sets up a trial balance, and works with the
// window through w.
class RegisterImport : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        w = open_window(QStringLiteral("auditdb"), true);
        // A fatal failure in SetUp keeps the test body from running, which is why the tests use w
        // without checking it again.
        ASSERT_TRUE(w);
        w->Combo1->setCurrentIndex(4);
        // The handler is called outright, so the type takes effect before the dates are set.
        // Setting the dates last leaves the test's period in force whatever the choice of type
        // does to the form.
        w->Combo1_click();
        w->TXTDate1->setDate(QDate(2023, 1, 1));
        w->TXTDate2->setDate(QDate(2023, 3, 31));
    }
    // The local import of the file with the search-text answer; the browse window.
    suite::brow41* run_local(const QString& path, bool search_in_table) {
        w->tabl_str->setText(path);
        // The question is asked while the click runs, so the answer must be queued beforehand.
        prompts->expect("полнотекстный поиск добавить в таблицу", search_in_table ? ui::Answer::Yes : ui::Answer::No);
        w->Command8_click();
        // The first open brow41 is taken, or null when there is none. A test that imports twice
        // has to clear the forms in between, or it would get the window of the first import.
        return qobject_cast<suite::brow41*>(ui::forms().find_by_class("brow41").value(0));
    }
    // A null window gives a null cursor, so a failed import ends at the caller's ASSERT and not in
    // a crash here.
    tables::Cursor* shown(suite::brow41* b) { return b ? tables::session(1).cursor(b->shown_alias()) : nullptr; }
    // Writes the rows (account, debit amount, credit amount) to osv.dbf and returns its path. The
    // path is the same on each call within a work folder, so a test makes one such table.
    QString trial_balance(const std::vector<std::tuple<QString, double, double>>& rows) {
        const QString path = workdir + QStringLiteral("osv.dbf");
        tables::Session& s = tables::session(1);
        tables::UseOptions o;
        o.alias = QStringLiteral("osv_make");
        o.area = 0;
        tables::Cursor& c =
            s.create_table(path, {{"schot", 'C', 20, 0}, {"oborus_d", 'N', 15, 2}, {"oborus_k", 'N', 15, 2}}, o);
        // Values go in by position and must follow the order of the field list above.
        for (const auto& [a, d, k] : rows)
            c.append({core::Value::text(a), core::Value::number(d, 15, 2), core::Value::number(k, 15, 2)});
        // The table is closed so that the distribution opens it from its path, as it would a file
        // the user picked.
        s.close(QStringLiteral("osv_make"));
        return path;
    }
    textimport::Importexp* w = nullptr;
};

TEST_F(RegisterImport, FixtureBuildsTheRegisterTableAndOpensBrow41) {
    suite::brow41* b = run_local(fixture("register.txt"), true);
    ASSERT_TRUE(b);
    tables::Cursor* c = shown(b);
    ASSERT_TRUE(c);
    // The title line keeps pole1; pole2 follows it after c_ss1; unused columns are gone.
    EXPECT_EQ(field_names(*c), (QStringList{"num:N20",      "parent:C15",   "c_ss1:C50", "pole1:C28",  "pole2:C28",
                                            "c_ss2:C50",    "c_ss3:C50",    "c_ss4:C50", "c_ss5:C50",  "c_ss6:C50",
                                            "c_ss7:C50",    "pole3:C28",    "pole7:C28", "pole11:C28", "proc:C100",
                                            "primo:M4",     "da:N1",        "net:N1",    "otvet:M4",   "inoe:M4",
                                            "oborus_d:N20", "oborus_k:N20", "mtext2:M4", "vib:N1",     "doc:C8"}));
    ASSERT_EQ(c->reccount(), 3);
    EXPECT_EQ(at(*c, 1, "c_ss1"), "15.01.2023");
    EXPECT_EQ(at(*c, 1, "pole1"), "");
    EXPECT_EQ(at(*c, 1, "pole3"), "Поступлениетоваров");
    EXPECT_EQ(at(*c, 1, "c_ss4"), "1000.25");
    EXPECT_EQ(at(*c, 1, "c_ss7"), "20.04.2023");
    EXPECT_EQ(at(*c, 1, "pole11"), "вне периода");
    EXPECT_EQ(at(*c, 2, "c_ss1"), "31.03.2023");  // the date of a date-time start alone
    EXPECT_EQ(at(*c, 2, "c_ss4"), "-500.00");
    EXPECT_EQ(at(*c, 2, "c_ss5"), "RUB");
    EXPECT_EQ(at(*c, 3, "c_ss1"), "01.01.2023");
    QSet<QString> parents;
    // num must equal the record number. The parent values are only required to differ from one
    // another, hence the set and its size of 3.
    for (qint64 r = 1; r <= 3; ++r) {
        c->go(r);
        EXPECT_EQ(c->value("num").as_double(), r);
        parents.insert(c->value("parent").as_string().trimmed());
    }
    EXPECT_EQ(parents.size(), 3);
    // The search text covers every data column, in the work table's order.
    c->go(2);
    const QString text = c->value("mtext2").as_string();
    // The text lists the poles before the c_ss columns, unlike the table itself. After the parent
    // comes an empty pole1, then pole2 and pole3, then empty pole7 and pole11, which accounts for
    // each run of TABs.
    EXPECT_TRUE(text.startsWith("2\t" + at(*c, 2, "parent") +
                                "\t\tРН-7\tРеализация\t\t\t31.03.2023\t62.01\t90.01\t-500.00\tRUB\t"))
        << text.toStdString();
    // One TAB closes every data column: num, parent, five poles and seven c_ss columns make 14.
    // The service columns from proc on are left out.
    EXPECT_EQ(text.count('\t'), 14);

    const QJsonObject s = b->snapshot();
    // The name carries at most the last 100 characters of the path; a shorter path appears whole.
    EXPECT_EQ(s["lc_name"].toString(), "имп.файл" + fixture("register.txt").right(100));
    // The browse window and the import window must all point at the same work table. This alias is
    // compared with a5, lcalias and, below, c_table.
    EXPECT_EQ(s["a5"].toString(), c->alias());
    EXPECT_EQ(s["lcalias"].toString(), c->alias());
    EXPECT_EQ(s["a13"].toString(), "");
    EXPECT_EQ(s["level"].toDouble(), 1);
    EXPECT_EQ(b->caption(), s["lc_name"].toString() + " форма " + b->name());
    EXPECT_EQ(w->get("c_table").as_string(), c->alias());
    EXPECT_TRUE(w->Command1->isEnabled());
    EXPECT_TRUE(ui::forms().find_by_class("brow41n").isEmpty());
    EXPECT_EQ(core::vars().get("mmd_end").julian_day(), QDate(2023, 3, 31).toJulianDay());
    // The table is the journal of the distribution.
    EXPECT_EQ(w->Combo4->findText("c_ss1"), 2);
}

// Answering No moves the search text out of the register into a small table of num and mtext2 with
// its own viewer. The second half imports a file whose only record lies outside the period.
TEST_F(RegisterImport, SearchTableOpensItsOwnViewerAndNoRecordGivesAnEmptyTable) {
    suite::brow41* b = run_local(fixture("register.txt"), false);
    ASSERT_TRUE(b);
    auto* v = qobject_cast<suite::brow41n*>(ui::forms().find_by_class("brow41n").value(0));
    ASSERT_TRUE(v);
    tables::Cursor* search = v->cursor();
    ASSERT_TRUE(search);
    EXPECT_EQ(field_names(*search), (QStringList{"num:N20", "mtext2:M4"}));
    // The viewer goes by record number, so num is the active order and the third record is the one
    // whose text begins with 3.
    EXPECT_EQ(search->order_tag(), "NUM");
    ASSERT_EQ(search->reccount(), 3);
    search->go(3);
    EXPECT_TRUE(search->value("mtext2").as_string().startsWith("3\t"));
    // The register still has the mtext2 column, but it stays empty because the texts went to the
    // other table.
    EXPECT_EQ(shown(b)->value("mtext2").as_string(), "");
    // The viewer opened first, then the browse window.
    EXPECT_LT(ui::forms().open_forms().indexOf(v), ui::forms().open_forms().indexOf(b));

    // Every record outside the period: a table with the columns no record could fill dropped.
    ui::forms().clear_for_tests();
    w = open_window(QStringLiteral("auditdb"), true);
    w->Combo1->setCurrentIndex(4);
    w->Combo1_click();
    w->TXTDate1->setDate(QDate(2030, 1, 1));
    w->TXTDate2->setDate(QDate(2030, 3, 31));
    b = run_local(write_file("late.txt", cp("15.01.2023\tДокумент\t5\r\n")), true);
    ASSERT_TRUE(b);
    tables::Cursor* c = shown(b);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->reccount(), 0);
    // The rejected line fills no record but still marks its columns: the date c_ss1, the text
    // pole2 and the amount c_ss2. The pole width of 10 is the length of 15.01.2023, the longest
    // cell in the file.
    EXPECT_EQ(field_names(*c).mid(0, 5), (QStringList{"num:N20", "parent:C15", "c_ss1:C50", "pole2:C10", "c_ss2:C50"}));
}

TEST_F(RegisterImport, MaterialityWritesTheTrialBalanceOnTheImportedJournal) {
    suite::brow41* b = run_local(fixture("register.txt"), true);
    ASSERT_TRUE(b);
    tables::Cursor* j = shown(b);
    ASSERT_TRUE(j);
    // The working folder and the decimals setting are noted before the runs, because the
    // distribution must leave both as it found them.
    const QString a4 = w->get("a4").as_string();
    w->Text2->setText(
        trial_balance({{"41.01", 10, 11}, {"60.01", 20, 21}, {"41.01", 99, 99}, {"62", 30, 31}, {"90.01", 40, 41}}));
    // The five lists name, in this order, the date, the debit account, the credit account, and the
    // columns that receive the debit and credit amounts.
    w->Combo4->setCurrentText("c_ss1");
    w->Combo2->setCurrentText("c_ss2");
    w->Combo3->setCurrentText("c_ss3");
    w->Combo6->setCurrentText("oborus_d");
    w->Combo5->setCurrentText("oborus_k");
    const int decimals = core::text_forms().decimals;
    struct Case {
        QDate from, to;
        double d[3], k[3];
    } cases[] = {
        // Both ends of the period belong to it; 62 is no match for 62.01; the first 41.01 row wins.
        {{2023, 1, 1}, {2023, 3, 31}, {10, 0, 20}, {21, 41, 0}},
        // The day after the begin date and the day before the end date leave the ends out.
        {{2023, 1, 2}, {2023, 3, 30}, {10, 0, 0}, {21, 0, 0}},
    };
    for (const Case& cs : cases) {
        // The amounts are set back to 0 before each case. Otherwise the 20 and 41 of the first
        // case would still stand where the second case expects nothing to be written.
        for (qint64 r = 1; r <= 3; ++r) {
            j->go(r);
            j->replace("oborus_d", core::Value::number(0));
            j->replace("oborus_k", core::Value::number(0));
        }
        w->TXTDate1->setDate(cs.from);
        w->TXTDate2->setDate(cs.to);
        prompts->clear_records();
        w->Command1->click();
        for (qint64 r = 1; r <= 3; ++r) {
            j->go(r);
            EXPECT_EQ(j->value("oborus_d").as_double(), cs.d[r - 1]) << r << " " << cs.from.toString().toStdString();
            EXPECT_EQ(j->value("oborus_k").as_double(), cs.k[r - 1]) << r;
        }
        // The results must be in the table itself: no row buffering left on and no change waiting
        // to be saved.
        EXPECT_EQ(j->buffering(), 1);
        EXPECT_FALSE(j->has_pending());
        EXPECT_EQ(prompts->current_wait(), "распределение уровня существенности завершено");
        bool told = false;
        // The message counts the repeated accounts; here it is one, 41.01. The records are cleared
        // before each click, so it must appear anew in both cases.
        for (const auto& rec : prompts->records()) told |= rec.text.contains("повторяются (1");
        EXPECT_TRUE(told);
    }
    EXPECT_EQ(w->get("a4").as_string(), a4);
    EXPECT_EQ(core::text_forms().decimals, decimals);
    EXPECT_EQ(w->caption(), "распределение уровня существенности на жхо");
    // The distribution writes to the journal only, so t_trud must have no change waiting.
    EXPECT_FALSE(tables::session(1).cursor("t_trud")->has_pending());

    // A missing trial balance is named; nothing is written.
    w->Text2->setText(workdir + "нет.dbf");
    prompts->clear_records();
    w->Command1->click();
    const auto boxes = prompts->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Не найдена оборотно-сальдовая ведомость: " + workdir + "нет.dbf");
    EXPECT_NE(prompts->current_wait(), "распределение уровня существенности завершено");
}

TEST_F(RegisterImport, MaterialityRefusesAFieldWithoutDatesAndRunsNothingForOtherTypes) {
    suite::brow41* b = run_local(fixture("register.txt"), true);
    ASSERT_TRUE(b);
    w->Text2->setText(trial_balance({{"41.01", 10, 11}}));
    w->Combo4->setCurrentText("pole2");
    w->Combo2->setCurrentText("c_ss2");
    w->Combo3->setCurrentText("c_ss3");
    w->Combo6->setCurrentText("oborus_d");
    w->Combo5->setCurrentText("oborus_k");
    w->Command1->click();
    bool told = false;
    for (const auto& rec : prompts->records()) told |= rec.text == "это поле не даты, выберите другое поле";
    EXPECT_TRUE(told);
    tables::Cursor* j = shown(b);
    j->go(1);
    // Record 1 has debit account 41.01 and would have received 10, so the 0 shows that the refusal
    // came before any writing.
    EXPECT_EQ(j->value("oborus_d").as_double(), 0);

    w->Combo1->setCurrentIndex(3);
    w->Combo1_click();
    prompts->clear_records();
    // Called directly, without the button. For this type the routine still reports completion but
    // must not ask for a trial balance.
    textimport::materiality(*w);
    EXPECT_EQ(prompts->current_wait(), "распределение уровня существенности завершено");
    for (const auto& rec : prompts->records()) EXPECT_NE(rec.text, "выберите оборотно-сальдовую ведомость");
}

TEST_F(RegisterImport, MaterialityOnAPickedJournalFileButNeverOnTTrud) {
    // No journal yet: the distribution says so and writes nothing.
    w->Text2->setText(trial_balance({{"41.01", 10, 11}}));
    prompts->clear_records();
    w->Command1->click();
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_TRUE(prompts->boxes()[0].text.startsWith("Не выбран журнал"));
    EXPECT_FALSE(tables::session(1).cursor("t_trud")->has_pending());

    tables::Cursor* trud = tables::session(1).cursor("t_trud");
    ASSERT_TRUE(trud);
    prompts->clear_records();
    // The file of t_trud is refused as a journal even when it is picked by its path, and one box
    // tells the user.
    EXPECT_FALSE(textimport::open_journal(*w, trud->dbf_path()));
    EXPECT_EQ(prompts->boxes().size(), 1u);

    // A journal file with date-time texts: the date part is compared.
    const QString path = workdir + "journal.dbf";
    {
        // The block ends the life of the cursor reference together with the table, which is closed
        // so that open_journal can open the file by its path.
        tables::UseOptions o;
        o.alias = "jmake";
        o.area = 0;
        tables::Cursor& j = tables::session(1).create_table(
            path, {{"d", 'C', 19, 0}, {"dt", 'C', 10, 0}, {"kt", 'C', 10, 0}, {"sd", 'N', 12, 2}, {"sk", 'N', 12, 2}},
            o);
        // Only the first three fields are given; the amounts are what the distribution has to
        // fill. This record has no date and must be passed over without an error.
        j.append({core::Value::text(""), core::Value::text("41.01"), core::Value::text("x")});
        // The last second of the end day still belongs to the period, because only the date part
        // counts. The blanks around 41.01 must not prevent the match.
        j.append({core::Value::text("31.03.2023 23:59:59"), core::Value::text(" 41.01 "), core::Value::text("x")});
        j.append({core::Value::text("01.04.2023 00:00:00"), core::Value::text("41.01"), core::Value::text("x")});
        tables::session(1).close("jmake");
    }
    ASSERT_TRUE(textimport::open_journal(*w, path));
    w->Combo4->setCurrentText("d");
    w->Combo2->setCurrentText("dt");
    w->Combo3->setCurrentText("kt");
    w->Combo6->setCurrentText("sd");
    w->Combo5->setCurrentText("sk");
    w->Command1->click();
    tables::Cursor* j = tables::session(1).cursor(w->Label7->text());
    ASSERT_TRUE(j);
    // Only the second record is inside the period. The first has no date, and the third comes one
    // second after the second, on the next day.
    const double want[] = {0, 10, 0};
    for (qint64 r = 1; r <= 3; ++r) {
        j->go(r);
        EXPECT_EQ(j->value("sd").as_double(), want[r - 1]) << r;
    }
}

TEST_F(RegisterImport, TrialBalanceAndJournalArePickedByTheirControls) {
    const QString journal = workdir + "picked.dbf";
    {
        tables::UseOptions o;
        o.alias = "jmake";
        o.area = 0;
        tables::session(1).create_table(journal, {{"d", 'D', 8, 0}, {"dt", 'C', 10, 0}}, o);
        tables::session(1).close("jmake");
    }
    const core::Value a4 = w->get("a4");
    QStringList titles;
    QString answer = workdir + "osv.dbf";
    textimport::set_file_dialog([&](const QString&, const QStringList&, const QString& title) {
        titles << title;
        return answer;
    });
    w->Text2_click();
    EXPECT_EQ(w->Text2->text(), QDir::toNativeSeparators(answer));
    // Picking a file in another place must not move the working folder held in a4.
    EXPECT_EQ(w->get("a4").as_string(), a4.as_string());  // the working folder stays

    answer = journal;
    w->Label7_click();
    // The handler refers to local variables, so it is taken out before an assertion can end the
    // test and leave it behind.
    textimport::set_file_dialog({});
    EXPECT_EQ(titles, (QStringList{"Таблица", "Журнал"}));
    tables::Cursor* j = tables::session(1).cursor(w->Label7->text());
    ASSERT_TRUE(j);
    EXPECT_TRUE(core::same_file(j->dbf_path(), journal, "dbf"));
    // This match ignores letter case, so the spelling of field names in the table file does not
    // matter.
    EXPECT_GE(w->Combo4->findText("dt", Qt::MatchFixedString), 0);
}

// ---- the server

class RegisterServer : public RegisterImport {
protected:
    // Switches the already opened window to the server. The type and period from SetUp stay in
    // force, so the same fixture can be compared with the local result.
    void use_server(const pgtest::Server& s) {
        w->Combo9->setCurrentIndex(1);
        w->Combo9_click();
        w->Text8->setText(s.dsn);
    }
};

TEST_F(RegisterServer, RegisterRowsReachTheServerTable) {
    REQUIRE_PG_SERVER(s);
    use_server(s);
    const QString table = pgtest::table_name("reg");
    w->Text1->setText(table);
    w->tabl_str->setText(fixture("register.txt"));
    // No keeps the record rule of the local import: a record starts at a date inside the period.
    prompts->expect("импорт производить по карретке {`}?", ui::Answer::No);
    // The viewer button of the server table is hidden until an import has made one.
    EXPECT_FALSE(w->Command12->isVisibleTo(w));
    w->Command8_click();

    // The rows are read through a connection of the test's own, so they must have been committed
    // by the import to be seen.
    server::Connection con;
    ASSERT_TRUE(con.connect(s.dsn));
    server::Rows rows;
    ASSERT_TRUE(con.execute(
        "select num, c_ss1, pole2, pole3, c_ss4, c_ss7, pole7, pole11, mtext2 from dbo." + table + " order by num",
        &rows));
    ASSERT_EQ(int(rows.rows.size()), 3);
    EXPECT_EQ(rows.rows[size_t(0)][size_t(1)].as_string().trimmed(), "15.01.2023");
    EXPECT_EQ(rows.rows[size_t(0)][size_t(2)].as_string().trimmed(), "ПН-12");
    EXPECT_EQ(rows.rows[size_t(0)][size_t(4)].as_string().trimmed(), "1000.25");
    EXPECT_EQ(rows.rows[size_t(0)][size_t(5)].as_string().trimmed(), "20.04.2023");
    EXPECT_EQ(rows.rows[size_t(0)][size_t(6)].as_string().trimmed(), "ООО Альфа");
    EXPECT_EQ(rows.rows[size_t(1)][size_t(1)].as_string().trimmed(), "31.03.2023");
    // The server text starts with a TAB before the number, where the local text starts with the
    // number itself.
    EXPECT_TRUE(rows.rows[size_t(1)][size_t(8)].as_string().startsWith("\t2\t"));
    // pole4..pole10 held nothing and are not in the table.
    bool exists = true;
    ASSERT_TRUE(con.execute(
        "select count(*) from information_schema.columns where table_name = '" + table + "' and column_name = 'pole4'",
        &rows));
    exists = rows.rows[size_t(0)][size_t(0)].as_double() > 0;
    EXPECT_FALSE(exists);
    EXPECT_EQ(core::vars().get("kid").as_double(), 6);
    EXPECT_EQ(core::vars().get("typ").as_string(), "q");
    // The variable outlives the import and names the server, so the password must have been taken
    // out of the connection text stored there.
    EXPECT_FALSE(core::vars().get("ex_file").as_string().contains(s.password));
    EXPECT_TRUE(w->Command12->isVisibleTo(w));
    con.execute("drop table dbo." + table);
}

TEST_F(RegisterServer, UnusedPoleColumnsAreDroppedOnceTheRowsAreIn) {
    REQUIRE_PG_SERVER(s);
    use_server(s);
    const QString table = pgtest::table_name("regd");
    w->Text1->setText(table);
    w->tabl_str->setText(fixture("register.txt"));
    prompts->expect("импорт производить по карретке {`}?", ui::Answer::No);
    w->Command8_click();

    server::Connection con;
    ASSERT_TRUE(con.connect(s.dsn));
    server::Rows rows;
    // The table was made with every pole column; the empty ones were dropped
    // afterwards, which leaves them as dropped columns in the catalogue.
    const QString rel = "'dbo.\"" + table + "\"'::regclass";
    ASSERT_TRUE(con.execute("select count(*) from pg_attribute where attrelid = " + rel + " and attisdropped", &rows));
    EXPECT_EQ(rows.rows[0][0].as_double(), 6);  // pole4, 5, 6, 8, 9 and 10
    ASSERT_TRUE(
        con.execute("select column_name from information_schema.columns where table_schema = 'dbo' and "
                    "table_name = '" +
                        table + "' and column_name like 'pole%' order by ordinal_position",
                    &rows));
    // The query sorts by position in the table. Sorted by name, pole11 would come before pole2.
    QStringList poles;
    for (const auto& r : rows.rows) poles << r[0].as_string();
    EXPECT_EQ(poles, (QStringList{"pole2", "pole3", "pole7", "pole11"}));
    ASSERT_TRUE(con.execute("select count(*) from dbo." + table, &rows));
    // Dropping the columns must not cost any rows.
    EXPECT_EQ(rows.rows[0][0].as_double(), 3);
    QStringList waits;
    for (const auto& r : prompts->records())
        if (r.kind == ui::ScriptedPrompts::Record::Wait && r.text.startsWith("удаляю")) waits << r.text;
    ASSERT_FALSE(waits.isEmpty());
    EXPECT_EQ(waits[0], "удаляю пустые поля таблицы\rосталось обработать 8");
    EXPECT_EQ(waits.last(), "удаляю пустые поля таблицы\rосталось обработать 1");
    // The closing box in small letters, as the line-start imports write it.
    QString closing;
    // If no box names the table, closing stays empty and the checks below fail.
    for (const auto& b : prompts->boxes())
        if (b.text.contains("dbo.")) closing = b.text;
    EXPECT_TRUE(closing.startsWith("добавлена успешно таблица dbo." + table + "\r")) << closing.toStdString();
    EXPECT_TRUE(closing.contains("\rвнесите в аудиторский файл следующие данные\rсерверные настройки \r"));
    EXPECT_TRUE(closing.endsWith("\rфайл database \r" + table +
                                 "\rуказанные данные добавляются по кнопке - добавить файл database"));
    con.execute("drop table dbo." + table);
}

// The server counterpart of the local distribution. The journal has fixed column names, the trial
// balance is chosen in a dialog, and two update passes, debit and credit, write the amounts.
TEST_F(RegisterServer, MaterialityUpdatesTheServerJournalInOneTransaction) {
    REQUIRE_PG_SERVER(s);
    use_server(s);
    const QString table = pgtest::table_name("jr");
    server::Connection con;
    ASSERT_TRUE(con.connect(s.dsn));
    ASSERT_TRUE(con.execute(
        "create table dbo." + table +
        " (num int, ACCDTID char(20), ACCKTID char(20), \"date\" timestamp, OBORUS_D float, OBORUS_K float)"));
    // Row 1 lies at the very start of the period and row 2 in the evening of its last day, so both
    // count. Row 3 is one minute too early. Row 4 has debit account 60, which must not match
    // 60.01, while its credit account does match.
    ASSERT_TRUE(con.execute("insert into dbo." + table +
                            " values "
                            "(1, '41.01', '60.01', '2023-01-01 00:00', 0, 0),"
                            "(2, '41.01', '90.01', '2023-03-31 18:30', 0, 0),"
                            "(3, '41.01', '60.01', '2022-12-31 23:59', 0, 0),"
                            "(4, '60', '60.01', '2023-02-01 00:00', 0, 0)"));
    const QString tb = trial_balance({{"41.01", 10, 11}, {"60.01", 20, 21}, {"41.01", 99, 99}});
    // The dialog blocks inside the click, so its handler is registered first. An ASSERT in the
    // handler leaves only the handler; the test goes on after the click.
    prompts->expect_modal("importsql", [&](QWidget* dlg) {
        auto* d = qobject_cast<suite::importsql*>(dlg);
        ASSERT_TRUE(d);
        const auto found = d->List1->findItems("dbo." + table, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        d->List1->setCurrentItem(found[0]);
        d->Text1->setText(tb);
        d->Command1->click();
    });
    w->Command1->click();
    EXPECT_FALSE(core::vars().get("tk2").as_string().contains(s.password));
    server::Rows rows;
    ASSERT_TRUE(con.execute("select num, OBORUS_D, OBORUS_K from dbo." + table + " order by num", &rows));
    ASSERT_EQ(int(rows.rows.size()), 4);
    // Debit and credit for each row: 90.01 is not in the trial balance, so row 2 gets no credit
    // amount, and row 4 gets only the 21 of 60.01. A repeated 41.01 again gives 10 and not 99.
    const double want[4][2] = {{10, 21}, {10, 0}, {0, 0}, {0, 21}};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(rows.rows[size_t(r)][size_t(1)].as_double(), want[r][0]) << r;
        EXPECT_EQ(rows.rows[size_t(r)][size_t(2)].as_double(), want[r][1]) << r;
    }
    EXPECT_EQ(prompts->current_wait(), "распределение уровня существенности завершено");
    // The working cursor inbox must be closed again when the distribution ends.
    EXPECT_FALSE(tables::current_session().cursor("inbox"));
    con.execute("drop table dbo." + table);
}

// Splitting the listed name at each point would look for a table that does not exist. The list
// shows the name unquoted, while the SQL needs it quoted as one identifier.
TEST_F(RegisterServer, MaterialityOnAJournalWhoseNameHoldsAPoint) {
    REQUIRE_PG_SERVER(s);
    use_server(s);
    const QString table = pgtest::table_name("jp") + ".2023";
    server::Connection con;
    ASSERT_TRUE(con.connect(s.dsn));
    const QString quoted = con.dialect().dbo_table(table);
    ASSERT_TRUE(con.execute(
        "create table " + quoted +
        " (num int, ACCDTID char(20), ACCKTID char(20), \"date\" timestamp, OBORUS_D float, OBORUS_K float)"));
    ASSERT_TRUE(con.execute("insert into " + quoted + " values (1, '41.01', '60.01', '2023-02-01 00:00', 0, 0)"));
    const QString tb = trial_balance({{"41.01", 10, 11}, {"60.01", 20, 21}});
    prompts->expect_modal("importsql", [&](QWidget* dlg) {
        auto* d = qobject_cast<suite::importsql*>(dlg);
        ASSERT_TRUE(d);
        const auto found = d->List1->findItems("dbo." + table, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        d->List1->setCurrentItem(found[0]);
        d->Text1->setText(tb);
        d->Command1->click();
    });
    w->Command1->click();
    // tk2 names the table as ex_file does: no schema, the name whole.
    EXPECT_EQ(core::vars().get("tk2").as_string(), server::table_reference(server::strip_password(s.dsn), table));
    server::Rows rows;
    ASSERT_TRUE(con.execute("select OBORUS_D, OBORUS_K from " + quoted, &rows));
    ASSERT_EQ(int(rows.rows.size()), 1);
    EXPECT_EQ(rows.rows[0][0].as_double(), 10);
    EXPECT_EQ(rows.rows[0][1].as_double(), 21);
    EXPECT_EQ(prompts->current_wait(), "распределение уровня существенности завершено");
    con.execute("drop table " + quoted);
}

TEST_F(RegisterServer, BackQuoteRecordsAndRefusedTables) {
    REQUIRE_PG_SERVER(s);
    use_server(s);
    server::Connection con;
    ASSERT_TRUE(con.connect(s.dsn));
    server::Rows rows;
    // Yes: a record at every line that begins with a date, whatever the period; quotes go.
    const QString table = pgtest::table_name("regq");
    w->Text1->setText(table);
    // Two lines begin with a date, so three lines give two records, and the middle one joins the
    // first. Both dates lie outside the window's 2023 period, which this mode ignores.
    w->tabl_str->setText(write_file("bq.txt", cp("15.01.2030`\"док\"`1,5\r\nещё`строка\r\n16.01.2030`два\r\n")));
    prompts->expect("импорт производить по карретке {`}?", ui::Answer::Yes);
    w->Command8_click();
    ASSERT_TRUE(con.execute("select num, mtext2 from dbo." + table + " order by num", &rows));
    ASSERT_EQ(int(rows.rows.size()), 2);
    // Cells and lines are joined with nothing between them. The comma of 1,5 stays, unlike in line
    // preparation, where it becomes a point.
    EXPECT_EQ(rows.rows[0][1].as_string(), "15.01.2030док1,5ещёстрока");
    EXPECT_EQ(rows.rows[1][1].as_string(), "16.01.2030два");
    con.execute("drop table dbo." + table);

    // An empty file gives a pole width of 0, which the server refuses: nothing is made.
    const QString empty = pgtest::table_name("rege");
    w->Text1->setText(empty);
    w->tabl_str->setText(write_file("empty.txt", QByteArray()));
    prompts->clear_records();
    prompts->expect("импорт производить по карретке {`}?", ui::Answer::No);
    w->Command8_click();
    ASSERT_FALSE(prompts->boxes().empty());
    EXPECT_TRUE(prompts->boxes().back().text.startsWith("ошибка выборки"));
    // Starts as true, so a call that never set it could not pass for a missing table.
    bool exists = true;
    ASSERT_TRUE(con.table_exists("dbo", empty, exists));
    EXPECT_FALSE(exists);
}

TEST_F(RegisterServer, MaterialityFailureRollsBackBothPasses) {
    REQUIRE_PG_SERVER(s);
    use_server(s);
    const QString table = pgtest::table_name("jrf");
    server::Connection con;
    ASSERT_TRUE(con.connect(s.dsn));
    // No credit amount column: the credit pass fails after the debit pass ran.
    ASSERT_TRUE(con.execute("create table dbo." + table +
                            " (ACCDTID char(20), ACCKTID char(20), \"date\" timestamp, OBORUS_D float)"));
    // The debit pass would set 10 for account 41.01. That makes a surviving change visible against
    // the 0 stored here.
    ASSERT_TRUE(con.execute("insert into dbo." + table + " values ('41.01', '60.01', '2023-02-01 00:00', 0)"));
    const QString tb = trial_balance({{"41.01", 10, 11}});
    prompts->expect_modal("importsql", [&](QWidget* dlg) {
        auto* d = qobject_cast<suite::importsql*>(dlg);
        ASSERT_TRUE(d);
        const auto found = d->List1->findItems("dbo." + table, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        d->List1->setCurrentItem(found[0]);
        d->Text1->setText(tb);
        d->Command1->click();
    });
    w->Command1->click();
    const auto boxes = prompts->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Ошибка SQL");
    // The server may report the column name in small letters, since unquoted names are folded, so
    // letter case is ignored.
    EXPECT_TRUE(boxes[0].text.contains("oborus_k", Qt::CaseInsensitive)) << boxes[0].text.toStdString();
    server::Rows rows;
    ASSERT_TRUE(con.execute("select OBORUS_D from dbo." + table, &rows));
    EXPECT_EQ(rows.rows[0][0].as_double(), 0);  // the debit pass was rolled back
    EXPECT_NE(prompts->current_wait(), "распределение уровня существенности завершено");
    con.execute("drop table dbo." + table);
}
