// Records by line start: the record assembly over 40 slots and the local
// imports order1, order3 and order5 through the import window.
#include "import_fixture.h"

#include "import/imported_table.h"
#include "import/line_start.h"
#include "import/line_start_local.h"
#include "suite/brow41n.h"
#include "tables/cursor.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>

using import_test::cp;
using import_test::ImportTest;
using textimport::LineStart;
using textimport::LineStartRules;
using textimport::RecordAssembler;
using textimport::Slots;

namespace {

struct Rec {
    Slots record;
    qint64 line;
    QString at(int slot) const { return core::from_cp1251(record[size_t(slot - 1)]); }
};

// Feeds the lines (Unicode, encoded to Windows-1251) and collects the records.
std::vector<Rec> assemble(const LineStartRules& rules, const QStringList& lines) {
    std::vector<Rec> out;
    RecordAssembler a(rules, [&](const Slots& s, qint64 line) { out.push_back(Rec{s, line}); });
    for (const QString& l : lines) a.add_line(cp(l));
    a.finish();
    return out;
}

LineStartRules rules(LineStart start, bool back_quote = false) {
    LineStartRules r;
    r.start = start;
    r.back_quote = back_quote;
    r.blanks_before_test = start == LineStart::Date;
    return r;
}

const QString nbsp = QString(QChar(0xA0));

}  // namespace

TEST(LineStartAssembly, TabCellsAreCleanedByPlaceAndAmountsCopied) {
    const auto r = assemble(rules(LineStart::Digit), {"1\t01.02.2005\tОплата\t1 000,50", "\tдоговор 5"});
    ASSERT_EQ(r.size(), 1u);
    const Rec& a = r[0];
    EXPECT_EQ(a.at(1), "1");
    EXPECT_EQ(a.at(2), "01.02.2005");
    EXPECT_EQ(a.at(3), "Оплата");
    EXPECT_EQ(a.at(4), "1000,50");  // blank gone, comma kept in the cell
    EXPECT_EQ(a.at(5), "договор 5");  // the leading TAB dropped, no other TAB
    EXPECT_EQ(a.at(35), "1000.50");  // its comma copy
    EXPECT_EQ(a.at(31), "");
    EXPECT_EQ(a.at(6), "");

    // A no-break space as thousands separator stays in the cell, not in the copy.
    const auto b = assemble(rules(LineStart::Digit), {"1\tx\t1" + nbsp + "000,50\t2" + nbsp + "5.5"});
    EXPECT_EQ(b[0].at(3), "1" + nbsp + "000,50");
    EXPECT_EQ(b[0].at(35), "1000.50");
    // A point amount loses the no-break space in the cell as well.
    EXPECT_EQ(b[0].at(4), "25.5");
    EXPECT_EQ(b[0].at(31), "25.5");

    // Second cell of a line with two TABs or more: commas become points;
    // with one TAB the second cell is a further cell with its copy.
    const auto c = assemble(rules(LineStart::Digit), {"7\t1 2,5\tz", "4\t3,5"});
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].at(2), "12.5");
    EXPECT_EQ(c[0].at(35), "");
    EXPECT_EQ(c[1].at(2), "3,5");
    EXPECT_EQ(c[1].at(35), "3.5");
}

TEST(LineStartAssembly, BlankCellsAndLinesAndTheAmountArea) {
    // Blank cells take no slot; a line without TAB always takes one.
    const auto a = assemble(rules(LineStart::Digit), {"1\t\t \tx", "", "y"});
    EXPECT_EQ(a[0].at(2), "x");
    EXPECT_EQ(a[0].at(3), "");
    EXPECT_EQ(a[0].at(4), "y");

    // More than 30 cells run into the amount area: writes replace each other
    // in order, and nothing lands beyond slot 40.
    QStringList cells;
    for (int i = 1; i <= 45; ++i) cells << QString("c%1").arg(i);
    cells[3] = "7,25";  // cell 4: its copy goes to slot 35 before cell 35 replaces it
    const auto b = assemble(rules(LineStart::Digit), {"9\t" + cells.join('\t')});
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].at(1), "9");
    EXPECT_EQ(b[0].at(5), "7,25");
    EXPECT_EQ(b[0].at(31), "c30");  // cells 3.. copied to 31 then 32.., then the cells reach them
    EXPECT_EQ(b[0].at(35), "c34");
    EXPECT_EQ(b[0].at(40), "c39");
}

TEST(LineStartAssembly, RecordsBeforeTheFirstStartAndAtTheEnd) {
    // Lines before the first start form a record of their own, keyed by the start line.
    auto a = assemble(rules(LineStart::Digit), {"Заголовок", "1\tа", "2\tб"});
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].at(1), "Заголовок");
    EXPECT_EQ(a[0].line, 2);
    EXPECT_EQ(a[1].line, 3);
    EXPECT_EQ(a[2].line, 3);  // the last record: at the end of the file
    // A blank first line puts a blank into slot 1: those lines are dropped.
    a = assemble(rules(LineStart::Digit), {"   ", "текст", "1\tа"});
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].at(1), "1");
    // An empty file still gives one (empty) record; no start line gives one record of all.
    a = assemble(rules(LineStart::Digit), {});
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].line, 0);
    EXPECT_EQ(a[0].at(1), "");
    a = assemble(rules(LineStart::Digit), {"а", "б", "в"});
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].at(3), "в");
}

TEST(LineStartAssembly, BackQuoteCellsAndQuotes) {
    const auto a = assemble(rules(LineStart::Digit, true), {"1`Иванов`100", "``x\ty`", "2`\"ООО 'Вега'\""});
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].at(1), "1");
    EXPECT_EQ(a[0].at(2), "Иванов");
    EXPECT_EQ(a[0].at(3), "100");
    EXPECT_EQ(a[0].at(4), "x\ty");  // empty cells take no slot; TABs stay
    EXPECT_EQ(a[1].at(2), "ООО Вега");  // quotes dropped

    LineStartRules keep = rules(LineStart::Date);
    keep.keep_quotes = true;
    keep.blanks_before_test = false;
    const auto b = assemble(keep, {"01.02.2005\t\"ООО Вега\""});
    EXPECT_EQ(b[0].at(2), "\"ОООВега\"");  // not a letter first: cleaned as an amount cell
    // TAB mode takes the back-quotes out of the lines.
    EXPECT_EQ(assemble(rules(LineStart::Digit), {"1`2\tz"})[0].at(1), "12");
}

TEST(LineStartAssembly, DateStartFurtherCellsLoseBlanksBeforeTheLetterTest) {
    const QStringList lines = {"01.02.2005\tПриход\tООО Вега\t 5 000,00"};
    const auto date = assemble(rules(LineStart::Date), lines);
    EXPECT_EQ(date[0].at(3), "ОООВега");
    EXPECT_EQ(date[0].at(4), "5000,00");
    EXPECT_EQ(date[0].at(35), "5000.00");
    EXPECT_EQ(date[0].at(31), "");  // the text cell got no copy
    LineStartRules plain = rules(LineStart::Date);
    plain.blanks_before_test = false;
    EXPECT_EQ(assemble(plain, lines)[0].at(3), "ООО Вега");
}

TEST(LineStartAssembly, StartTests) {
    struct Case {
        LineStart start;
        const char* line;
        bool starts;
    } cases[] = {
        {LineStart::Digit, "1 x", true},
        {LineStart::Digit, " 1", false},
        {LineStart::Digit, "\t1", true},
        {LineStart::Digit, "\t\t1", false},
        {LineStart::Digit, "x1", false},
        {LineStart::Letter, "Иванов", true},
        {LineStart::Letter, "ёлка", true},
        {LineStart::Letter, "Zeta", true},
        {LineStart::Letter, " Иванов", false},
        {LineStart::Letter, "1 Иванов", false},
        {LineStart::Letter, "«Вега»", false},
        {LineStart::Date, "01.02.2005 x", true},
        {LineStart::Date, "01.02.05 Оплата", true},
        {LineStart::Date, "   01.02.2005", true},
        {LineStart::Date, "31.02.2005", false},
        {LineStart::Date, "1.2.2005", true},
        {LineStart::Date, "29.02.2004", true},
        {LineStart::Date, "29.02.2005", false},
        {LineStart::Date, "01.13.2005", false},
        {LineStart::Date, "01.02.20051", false},
        {LineStart::Date, "2005.01.02", false},
        {LineStart::Date, "01/02/2005", true},
        {LineStart::Date, "Дата 01.02.2005", false},
        {LineStart::Date, "", false},
    };
    for (const Case& c : cases) {
        std::vector<Rec> got;
        RecordAssembler a(rules(c.start), [&](const Slots& s, qint64 line) { got.push_back(Rec{s, line}); });
        a.add_line(cp("x"));  // a record in progress: a start line writes it
        a.add_line(cp(QString::fromUtf8(c.line)));
        EXPECT_EQ(got.size(), c.starts ? 1u : 0u) << c.line;
    }
}

// ---- through the window

class LineStartImport : public ImportTest {
protected:
    tables::Cursor* run(int nfiltype, const QString& fixture, bool back_quote) {
        return run_bytes(nfiltype, fixture,
                         core::read_file_bytes(QStringLiteral(AD_FIXTURES "/import/line_start/") + fixture),
                         back_quote);
    }
    tables::Cursor* run_bytes(int nfiltype, const QString& name, const QByteArray& bytes, bool back_quote) {
        w = open_window();
        EXPECT_TRUE(w);
        if (!w) return nullptr;
        w->Combo1->setCurrentIndex(w->Combo1->findData(nfiltype));
        w->Combo1_click();
        file = write_file(name, bytes);
        w->tabl_str->setText(file);
        if (a15_before) core::vars().declare_public("a15", core::Value::logical(true));
        prompts->expect("импорт производить по карретке {`}?", back_quote ? ui::Answer::Yes : ui::Answer::No);
        w->Command8_click();
        viewer = qobject_cast<suite::brow41n*>(ui::forms().find_by_class("brow41n").value(0));
        return viewer ? viewer->cursor() : nullptr;
    }
    static QStringList columns(tables::Cursor& c) {
        QStringList l;
        for (const auto& f : c.fields())
            l << f.name.toLower() + u':' + QChar::fromLatin1(f.type) + QString::number(f.width) +
                     (f.decimals ? "." + QString::number(f.decimals) : QString());
        return l;
    }
    static QString at(tables::Cursor& c, qint64 recno, const QString& field) {
        c.go(recno);
        return c.value(field).as_string().trimmed();
    }
    textimport::Importexp* w = nullptr;
    suite::brow41n* viewer = nullptr;
    QString file;
    bool a15_before = false;
};

TEST_F(LineStartImport, DigitStartTabModeBuildsFortyColumnsAndHandsOver) {
    a15_before = true;  // as another window of the suite may leave it
    tables::Cursor* c = run(1, "numbered.txt", false);
    ASSERT_TRUE(c);
    QStringList expected;
    for (int i = 1; i <= 40; ++i) expected << QString("pole%1:C245").arg(i);
    expected << "proc:C100"
             << "primo:M4"
             << "da:N1"
             << "net:N1"
             << "otvet:M4"
             << "inoe:M4"
             << "oborus_d2:N20.2"
             << "oborus_k2:N20.2"
             << "vib:N1"
             << "doc:C8"
             << "num:N10";
    EXPECT_EQ(columns(*c), expected);
    ASSERT_EQ(c->reccount(), 4);
    EXPECT_EQ(at(*c, 1, "pole1"), "Журнал операций за январь 2005");
    EXPECT_EQ(at(*c, 2, "pole3"), "Оплата поставщику");
    EXPECT_EQ(at(*c, 2, "pole4"), "1000,50");
    EXPECT_EQ(at(*c, 2, "pole5"), "договор 5 от 10.01.2005");
    EXPECT_EQ(at(*c, 2, "pole35"), "1000.50");
    EXPECT_EQ(at(*c, 3, "pole4"), "25" + nbsp + "300,00");
    EXPECT_EQ(at(*c, 3, "pole35"), "25300.00");
    EXPECT_EQ(at(*c, 3, "pole31"), "62.1");
    EXPECT_EQ(at(*c, 3, "pole6"), "ООО Ромашка");
    EXPECT_EQ(at(*c, 4, "pole31"), "-150.25");
    EXPECT_EQ(c->order_tag(), "NUM");
    c->go_top();
    for (qint64 k = 1; !c->eof(); ++k, c->skip()) EXPECT_EQ(c->value("num").as_double(), k);

    const QJsonObject s = viewer->snapshot();
    EXPECT_EQ(s["lc_name"].toString(), "импортировнный файл" + file.right(100));
    EXPECT_EQ(s["a5"].toString(), c->alias());
    EXPECT_EQ(s["a1"].toString(), "auditmain");
    EXPECT_EQ(s["a13"].toString(), "");
    EXPECT_TRUE(s["a15"].toBool(false));  // these imports leave a15 as it was
    EXPECT_EQ(s["indexarr"].toDouble(), 51);
    EXPECT_EQ(s["level"].toDouble(), 1);

    QStringList waits;
    for (const auto& r : prompts->records())
        if (r.kind == ui::ScriptedPrompts::Record::Wait) waits << r.text;
    ASSERT_FALSE(waits.isEmpty());
    const qint64 size = core::read_file_bytes(file).size();
    EXPECT_TRUE(waits.last().startsWith("обработано записей\r")) << waits.last().toStdString();
    EXPECT_EQ(
        waits.last().mid(1),
        textimport::progress_text(size - 2 * 6 - 2 - 2, size).mid(1));  // line ends, leading TABs and quotes left out
}

TEST_F(LineStartImport, LetterStartBackQuoteModeRunsTheCellsTogether) {
    tables::Cursor* c = run(2, "text.txt", true);
    ASSERT_TRUE(c);
    EXPECT_EQ(columns(*c), (QStringList{"mtext2:M4", "num:N10"}));
    ASSERT_EQ(c->reccount(), 3);
    EXPECT_EQ(at(*c, 1, "mtext2"), "Иванов И.И.табельный 15оклад12000,00премия3000");
    EXPECT_EQ(at(*c, 2, "mtext2"), "Петров П.П.оклад9500,00");
    EXPECT_EQ(at(*c, 3, "mtext2"), "Сидоровотпуск продолжение записи");
    c->go(3);
    EXPECT_EQ(c->value("num").as_double(), 3);
}

TEST_F(LineStartImport, DateStartTakesValidDatesOnly) {
    tables::Cursor* c = run(3, "dated.txt", false);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->reccount(), 4);
    EXPECT_EQ(at(*c, 1, "pole1"), "Выписка по счету 51");
    EXPECT_EQ(at(*c, 2, "pole3"), "ОООВега");
    EXPECT_EQ(at(*c, 2, "pole35"), "5000.00");
    EXPECT_EQ(at(*c, 2, "pole5"), "оплата по счету 12");
    EXPECT_EQ(at(*c, 3, "pole1"), "02.02.05");
    EXPECT_EQ(at(*c, 3, "pole5"), "31.02.2005");  // not a start: part of the record before
    EXPECT_EQ(at(*c, 3, "pole32"), "0");
    EXPECT_EQ(at(*c, 4, "pole1"), "03.02.2005");
    EXPECT_EQ(at(*c, 4, "pole3"), "700");
    EXPECT_EQ(at(*c, 4, "pole31"), "700");
}

TEST(LineStartAssembly, CellsPastTheLastSlotAreCounted) {
    // Letter cells take no amount copies: the record's 40 slots hold cells only.
    auto cells = [](int from, int to) {
        QStringList l;
        for (int i = from; i <= to; ++i) l << QStringLiteral("c%1").arg(i);
        return l;
    };
    const struct {
        bool back_quote;
        QStringList lines;
        qint64 dropped;
    } cases[] = {
        {false, {"1\t" + cells(2, 45).join(u'\t')}, 5},
        {false,
         {"1\t" + cells(2, 39).join(u'\t'), "\t\t", "без табуляции", "", "ещё одна"},
         1},  // the blank line is no loss
        {false, {"1\t" + cells(2, 40).join(u'\t')}, 0},
        {true, {"1`" + cells(2, 43).join(u'`') + "``"}, 3},  // empty cells take no slot
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.join(u'|').left(40).toStdString());
        RecordAssembler a(rules(LineStart::Digit, c.back_quote), [](const Slots&, qint64) {});
        for (const QString& l : c.lines) a.add_line(cp(l));
        a.finish();
        EXPECT_EQ(a.dropped_cells(), c.dropped);
    }
}

TEST_F(LineStartImport, TheClosingNoticeSaysHowManyCellsFoundNoSlot) {
    QStringList cells{"1"};
    for (int i = 2; i <= 45; ++i) cells << QStringLiteral("c%1").arg(i);
    tables::Cursor* c = run_bytes(1, "wide.txt", cp(cells.join(u'\t') + "\r\n2\tc2\r\n"), false);
    ASSERT_TRUE(c);
    EXPECT_EQ(at(*c, 1, "pole40"), "c40");
    QString last_wait;
    for (const auto& r : prompts->records())
        if (r.kind == ui::ScriptedPrompts::Record::Wait) last_wait = r.text;
    EXPECT_EQ(last_wait, textimport::cells_dropped_text(5));
    EXPECT_EQ(last_wait, "Не сохранено ячеек за пределами записи: 5");
}

TEST_F(LineStartImport, EmptyFileGivesOneEmptyRow) {
    for (bool back : {false, true}) {
        SCOPED_TRACE(back);
        tables::Cursor* c = run_bytes(1, "empty.txt", QByteArray(), back);
        ASSERT_TRUE(c);
        ASSERT_EQ(c->reccount(), 1);
        EXPECT_EQ(at(*c, 1, back ? "mtext2" : "pole1"), "");
        c->go(1);
        EXPECT_EQ(c->value("num").as_double(), 1);
        ui::forms().clear_for_tests();
    }
}

TEST_F(LineStartImport, LongLinesAreReadInPieces) {
    // A line of 8192 + 7 bytes: its second piece "12345\tb" starts a record of its own.
    tables::Cursor* c = run_bytes(1, "long.txt", "1\t" + QByteArray(8190, 'a') + "12345\tb\r\n", false);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->reccount(), 2);
    EXPECT_EQ(at(*c, 1, "pole2").size(), 245);
    EXPECT_EQ(at(*c, 2, "pole1"), "12345");
    EXPECT_EQ(at(*c, 2, "pole2"), "b");
}
