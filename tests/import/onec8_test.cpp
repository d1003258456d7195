// The 1С 8 conversions: the cleaning, the record gathering, the slots and the
// three variants through the import button.
#include "import_fixture.h"

#include "import/onec8.h"
#include "import/onec8_convert.h"
#include "suite/brow41n.h"
#include "suite/text_editor.h"
#include "tables/cursor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonObject>
#include <QRadioButton>
#include <QSet>

using import_test::cp;
using import_test::ImportTest;
using textimport::Importexp;
namespace onec8 = textimport::onec8;

namespace {

// The file is opened without text translation, so its line ends and single-byte characters reach
// the import unchanged.
QByteArray fixture(const char* name) {
    QFile f(QStringLiteral(AD_FIXTURES "/import/onec8/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// The cleaning as its replacements run, one after the other.
QByteArray replaced_step_by_step(QByteArray s) {
    s.replace("\t", "#");
    s.replace("\xA0", "");
    s.replace(",", ".");
    // The longest runs go first. Starting at 3 would turn fifteen separators into five TABs
    // instead of one.
    for (int n = 15; n >= 3; --n) s.replace(QByteArray(n, '#'), "\t");
    // Runs of at most two "#" are left here, and these three steps turn each "#" into one TAB.
    s.replace("#", "##");
    s.replace("##", "\t");
    s.replace("#", "\t");
    // The last three steps halve each run of TABs, rounding up. For 17 separators, fifteen give
    // one TAB and the other two give one each; these three then become two.
    s.replace("\t", "#");
    s.replace("##", "\t");
    s.replace("#", "\t");
    return s;
}

// Runs of TABs and "#" with no-break spaces and commas between them.
QByteArray run_of(int n, unsigned pattern) {
    QByteArray s = "a,b";
    for (int i = 0; i < n; ++i) {
        // The low sixteen bits of pattern choose "#" or TAB for each separator and repeat after
        // sixteen.
        s.append((pattern >> (i % 16)) & 1u ? '#' : '\t');
        // Bit 16 puts a no-break space inside the run. The run counts as whole only if the space
        // is removed before the separators are counted.
        if (i % 7 == 3 && (pattern & 0x10000u)) s.append('\xA0');
    }
    // The literal is split after \xA0 because the following "d" would otherwise be read as another
    // hexadecimal digit.
    return s +
           "c\xA0"
           "d";
}

// Passes each line through clean_line and then the slot records, and collects the finished lines.
// dropped may be null when the caller does not need the count.
std::vector<QByteArray> slot_lines(onec8::Start kind, const QByteArray& tpl, const std::vector<QByteArray>& lines,
                                   qint64* dropped = nullptr) {
    std::vector<QByteArray> out;
    // The callback receives a view, so the bytes are copied to outlive the call.
    onec8::SlotRecords r(kind, tpl, [&](QByteArrayView l) { out.push_back(l.toByteArray()); });
    for (const QByteArray& l : lines) r.line(onec8::clean_line(l));
    // The last record is closed by the end of the input, not by another start, so finish() comes
    // before the output and the count are read.
    r.finish();
    if (dropped) *dropped = r.dropped();
    return out;
}

}  // namespace

// ---- the conversions themselves

TEST(Onec8Convert, CleaningEqualsTheReplacementsInTheirOrder) {
    // Fifty goes past three full groups of fifteen, so each remainder is met after none, one and
    // two groups, and some after three.
    for (int n = 1; n <= 50; ++n)
        for (unsigned pattern : {0u, 0xFFFFu, 0x5555u, 0x10000u | 0x0F0Fu, 0x10000u}) {
            const QByteArray in = run_of(n, pattern);
            EXPECT_EQ(onec8::clean_export(in), replaced_step_by_step(in)) << n << ' ' << pattern;
        }
    // The runs that the rule names: 1 to 16 give one TAB, 17 two, 18 to 30 one, 47 three.
    for (auto [n, tabs] :
         std::vector<std::pair<int, int>>{{1, 1}, {16, 1}, {17, 2}, {18, 1}, {30, 1}, {31, 2}, {47, 3}})
        EXPECT_EQ(onec8::clean_export("x" + QByteArray(n, '\t') + "y"), "x" + QByteArray(tabs, '\t') + "y") << n;
    EXPECT_EQ(onec8::clean_export("a#b\xA0"
                                  "c,5"),
              "a\tbc.5");  // "#" separates like a TAB
    // The free text import test expects these same texts as its first 22 wait messages.
    EXPECT_EQ(onec8::stage_texts().size(), 22u);
}

TEST(Onec8Convert, ElementsStartsAndTemplate) {
    // CR and LF each end an element, so CR LF leaves an empty one between "a" and "b". The final
    // LF adds no further element.
    const auto e = onec8::split_elements("a\r\nb\rc\n");
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[1], "");
    EXPECT_EQ(e[3], "c");
    // Runs of 1, 2, 3 and 4 TABs become 1, 1, 2 and 2: half, rounded up.
    EXPECT_EQ(onec8::halve_tabs("a\tb\t\tc\t\t\td\t\t\t\t"), "a\tb\tc\t\td\t\t");
    // A leading TAB is allowed. The first test demands a time after the date; the second is
    // content with a date but needs its year.
    EXPECT_TRUE(onec8::is_datetime_start("\t01.02.2026 10:11:12\tx"));
    EXPECT_FALSE(onec8::is_datetime_start("\t01.02.2026\tx"));
    EXPECT_TRUE(onec8::is_date_start("\t01.02.2026\tx"));
    EXPECT_FALSE(onec8::is_date_start("\t01.02\tx"));
    // CR LF: the template line is the eighth line of the file.
    QByteArray crlf;
    for (int i = 1; i <= 9; ++i) crlf += "line" + QByteArray::number(i) + (i == 8 ? "\t\t\t" : "") + "\r\n";
    EXPECT_EQ(onec8::template_line(crlf), "line8\t\t\t");
    // The slot count is the number of TABs in the template plus ten, here 3 + 10.
    EXPECT_EQ(onec8::slot_count("line8\t\t\t"), 13);
    EXPECT_EQ(onec8::template_line(QByteArray("a\nb\nc\n").repeated(4) + "d\ne\nf\n"), "f");  // LF only: the 15th line
    // Seven CR LF lines make fourteen elements, one too few for a template.
    EXPECT_FALSE(onec8::template_line(QByteArray("a\r\n").repeated(7)));
    EXPECT_EQ(onec8::clean_line("\t\t1,5\xA0x"), "\t1.5x");
}

TEST(Onec8Convert, FreeTextRecordsNumberTheStartsAndKeepTheDate) {
    std::vector<QByteArray> out;
    onec8::FreeTextRecords r([&](QByteArrayView l) { out.push_back(l.toByteArray()); });
    // Elements are joined as they stand, so only an element's own leading TAB separates it from
    // the text before. The last one has none and sticks to "Вторая". The empty elements leave no
    // trace.
    for (const char* e : {"Заголовок", "", "\tстрока 2", "\t01.02.2026 10:11:12\tПроводка\t\t\t\tСумма", "",
                          "\tпродолжение", "\t03.02.2026 00:00:00\tВторая", "   \t "})
        r.element(e);
    r.finish();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], "Заголовок\tстрока 2");  // no record number
    EXPECT_EQ(out[1], "1\t01.02.2026\tПроводка\tСумма\tпродолжение");
    EXPECT_EQ(out[2], "2\t03.02.2026\tВторая   \t ");
    // Only start lines are counted; the heading is written but has no number.
    EXPECT_EQ(r.records(), 2);
}

TEST(Onec8Convert, SlotsByVariant) {
    using K = onec8::Start;
    // One TAB and ten more slots, so each expected line has ten TABs even where the last cells are
    // empty.
    const QByteArray tpl = "a\tb";  // T = 11
    struct Case {
        const char* what;
        K kind;
        std::vector<QByteArray> lines;
        std::vector<QByteArray> out;
        qint64 dropped;
    };
    // Slot 1 takes the first cell, slots 2 to 6 text, and numbers go from slot 7. In the third
    // case -1,5 becomes -1.5 in slot 7, the 24-character number is left out, the 23-character one
    // takes slot 8, and the closing 7 goes to text slot 3 because a start line's last cell is
    // treated as text.
    const std::vector<Case> cases = {
        {"a start without continuation is written, also before another start",
         K::DateTime,
         {"\t01.02.2026 10:11:12\tОдна\t5", "\t02.02.2026 10:11:12\tДве\t6"},
         {"01.02.2026\tОдна\t5\t\t\t\t\t\t\t\t", "02.02.2026\tДве\t6\t\t\t\t\t\t\t\t"},
         0},
        {"variant 3 keeps the whole first cell",
         K::Date,
         {"\t01.02.2026 10:11:12\tОдна\t5"},
         {"01.02.2026 10:11:12\tОдна\t5\t\t\t\t\t\t\t\t"},
         0},
        {"number cells from slot 7, a 24-character one dropped, minus counts, the last cell is text",
         K::DateTime,
         {"\t01.02.2026 10:11:12\tТекст\t-1,5\t123456789012345678901234\t12345678901234567890123\t7"},
         {"01.02.2026\tТекст\t7\t\t\t\t-1.5\t12345678901234567890123\t\t\t"},
         0},
        {"variant 2 gives each middle text cell a slot",
         K::DateTime,
         {"\t01.02.2026 10:11:12\tА\tБ\tВ\tГ"},
         {"01.02.2026\tА\tБ\tВ\tГ\t\t\t\t\t\t"},
         0},
        {"variant 3 replaces the text slot filled before",
         K::Date,
         {"\t01.02.2026\tА\tБ\tВ\tГ"},
         {"01.02.2026\tВ\tГ\t\t\t\t\t\t\t\t"},
         0},
        {"continuations append after #, numbers without; a one-TAB line keeps its first cell",
         K::DateTime,
         {"\t01.02.2026 10:11:12\tА\t10\tБ", "\t\tа2\t20\tб2", "\tодин\tдва"},
         {"01.02.2026\tА#а2#один\tБ#б2#два\t\t\t\t10\t20\t\t\t"},
         0},
        {"cells beyond slot T are counted; the first number before any start has no slot",
         K::Date,
         {"x\t\t1\t\t", "\t01.02.2026\tк\tк", QByteArray("\tк").repeated(12)},
         {"a\tb#x\t\t\t\t\t\t\t\t\t", "01.02.2026\tк#к\tк#к" + QByteArray("\t#к").repeated(8)},
         3},
        {"a start line without TAB leaves nothing to write", K::DateTime, {"\t01.02.2026 10:11:12"}, {}, 0},
    };
    for (const Case& c : cases) {
        // Starts at -1, a count that cannot occur, so a value that was never set cannot pass for
        // 0.
        qint64 dropped = -1;
        EXPECT_EQ(slot_lines(c.kind, tpl, c.lines, &dropped), c.out) << c.what;
        // In the case that expects 3, the heading's number has no slot, and twelve continuation
        // cells laid from slot 2 leave two beyond slot 11. Numbers left out for their length are
        // not counted.
        EXPECT_EQ(dropped, c.dropped) << c.what;
    }
}

// ---- the variants through the import button

namespace {

// Drives the three variants through one window. import() selects the type, applies configure,
// writes the export file, presses the button and returns the table of the viewer that opened.
// XDG_DATA_HOME points into the test's own directory, so files moved to the trash can be checked
// there and the user's trash is not touched.
class Onec8 : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        saved_data_home = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
    }
    void TearDown() override {
        qputenv("XDG_DATA_HOME", saved_data_home);
        ImportTest::TearDown();
    }
    // Trash/files under the data home is where the desktop trash keeps its files.
    QStringList trashed() const { return QDir(dir.path() + "/Trash/files").entryList({"_*.txt"}, QDir::Files); }
    // Runs file type 11, 12 or 13 on bytes; answers the viewer's table, or null.
    tables::Cursor* import(int nfiltype, const QByteArray& bytes, bool yes = true) {
        // The window is kept for further imports in the same test, so a setting made by one
        // configure stays until another changes it.
        if (!w) w = open_window();
        EXPECT_TRUE(w);
        if (!w) return nullptr;
        // Types 1 to 9 take indexes 0 to 8, so 11, 12 and 13 are at 9, 10 and 11. The nfiltype
        // check below confirms this.
        w->Combo1->setCurrentIndex(nfiltype - 2);  // the list has no type 10
        w->Combo1_click();
        EXPECT_EQ(core::vars().get("nfiltype").as_double(), nfiltype);
        // Runs once the type is chosen and before the button is pressed, so the import sees these
        // settings.
        configure();
        file = write_file("export.txt", bytes);
        w->tabl_str->setText(file);
        prompts->expect("импорт произвести?", yes ? ui::Answer::Yes : ui::Answer::No);
        w->Command8_click();
        // Takes the first viewer found. A test that imports twice must release the earlier viewer
        // first, or it would get the old table again.
        viewer = qobject_cast<suite::brow41n*>(ui::forms().find_by_class("brow41n").value(0));
        return viewer ? viewer->cursor() : nullptr;
    }
    // Moves the table to recno and leaves it there. Only trailing blanks are removed, so leading
    // ones show up in a comparison.
    QString cell(tables::Cursor& c, qint64 recno, int pole) {
        c.go(recno);
        return core::rtrim(c.value(QStringLiteral("pole%1").arg(pole)).as_string());
    }
    QStringList waits() const {
        QStringList l;
        for (const auto& r : prompts->records())
            if (r.kind == ui::ScriptedPrompts::Record::Wait) l << r.text;
        return l;
    }
    // The pattern matches the records file the import makes, not the export.txt that import()
    // writes.
    QStringList text_files() const { return QDir(workdir).entryList({"_*.txt"}, QDir::Files); }
    void expect_finished(tables::Cursor& c, qint64 rows) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(c.reccount(), rows);
        EXPECT_EQ(c.order_tag(), "NUM");
        QSet<QString> parents;
        for (qint64 r = 1; r <= rows; ++r) {
            c.go(r);
            EXPECT_EQ(c.value("num").as_double(), r);
            parents << c.value("parent").as_string().trimmed();
        }
        // Equal counts mean that no two rows share a parent value.
        EXPECT_EQ(parents.size(), rows);
        const QJsonObject s = viewer->snapshot();
        EXPECT_EQ(s["lc_name"].toString(), "импорт файл" + file.right(100));
        EXPECT_EQ(s["a5"].toString(), c.alias());
        EXPECT_EQ(s["a13"].toString(), "");
        EXPECT_TRUE(text_files().isEmpty()) << "the text file of records goes to the trash";
        // Together with the check before it: the file has left the work folder and was moved to
        // the trash, not just deleted.
        EXPECT_FALSE(trashed().isEmpty());
    }
    // Does nothing by default, so import() can call it without a test; calling an empty
    // std::function would throw.
    std::function<void()> configure = [] {};
    Importexp* w = nullptr;
    suite::brow41n* viewer = nullptr;
    QString file;
    QByteArray saved_data_home;
};

QStringList layout(tables::Cursor& c) {
    QStringList l;
    for (const auto& f : c.fields())
        l << f.name.toLower() + u':' + QChar::fromLatin1(f.type) + QString::number(f.width);
    return l;
}

// The n data columns come first and the fixed service columns follow. data_type is C245 for text
// columns and M4 for memo.
QStringList expected_layout(int n, const char* data_type) {
    QStringList l;
    for (int i = 1; i <= n; ++i) l << QStringLiteral("pole%1:%2").arg(i).arg(QLatin1String(data_type));
    return l + QStringList{"mtext2:M4", "num:N20", "parent:C15",   "proc:C100",    "primo:M4", "da:N1", "net:N1",
                           "otvet:M4",  "inoe:M4", "oborus_d:N20", "oborus_k:N20", "vib:N1",   "doc:C8"};
}

}  // namespace

TEST_F(Onec8, FreeTextVariantGathersTheCardExport) {
    tables::Cursor* c = import(11, fixture("card_datetime.txt"));
    ASSERT_TRUE(c);
    EXPECT_EQ(layout(*c), expected_layout(10, "C245"));
    expect_finished(*c, 4);
    // The heading lines run together into the first row, without a number.
    EXPECT_TRUE(cell(*c, 1, 1).startsWith("ООО РомашкаКарточка счета 60Период"));
    // Only no-break spaces are removed, so the ordinary blank inside the amount stays. The same
    // holds for -3 000.00 below.
    EXPECT_EQ(cell(*c, 1, 2), "1 200.50");
    EXPECT_EQ(cell(*c, 1, 3), "Период");
    // Date kept, time dropped, the no-break space gone, the comma a point.
    const QStringList first = {"1",
                               "15.01.2026",
                               "Поступление товаров 0000-000012 от 15.01.2026",
                               "ООО \"Поставщик\"",
                               "60.01",
                               "12500.00",
                               "Товары",
                               "Договор №5 от 01.01.2026",
                               "41.01",
                               "НДС 20%"};
    for (int i = 0; i < first.size(); ++i) EXPECT_EQ(cell(*c, 2, i + 1), first[i]) << i;
    EXPECT_EQ(cell(*c, 3, 4), "-3 000.00");
    // The heading takes the first row without a number, so row 4 holds record 3.
    EXPECT_EQ(cell(*c, 4, 1), "3");
    EXPECT_EQ(cell(*c, 4, 9), "продолжение");  // "#" splits the cell
    EXPECT_EQ(cell(*c, 4, 10), "2");
    c->go(4);
    // mtext2 holds the whole record with its TABs, including what is split into cells.
    EXPECT_TRUE(c->value("mtext2").as_string().startsWith("3\t31.01.2026\tКорректировка долга\t"));
    // The wait messages: the 22 stages in order, then the elements.
    const QStringList ws = waits();
    const auto& stages = onec8::stage_texts();
    ASSERT_GE(ws.size(), 23);
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ(ws[i], "ждите, идет преобразование данных\r" + QString::fromUtf8(stages[size_t(i)]));
    EXPECT_EQ(ws[22], "осталось обработать         25\r% обработано          0%");
}

TEST_F(Onec8, SlotVariantsLayTheCardExportIntoTheTemplatesSlots) {
    for (int type : {12, 13}) {
        SCOPED_TRACE(type);
        // The messages of the first type would otherwise be mixed with those of the second.
        prompts->clear_records();
        tables::Cursor* c = import(type, fixture("card_datetime.txt"));
        ASSERT_TRUE(c);
        // Template: the eighth line, five TABs.
        EXPECT_EQ(layout(*c), expected_layout(15, "C245"));
        expect_finished(*c, 4);
        // The heading on top of the template's cells.
        EXPECT_EQ(cell(*c, 1, 2), "Период#Сальдо на начало#Период");
        EXPECT_EQ(cell(*c, 1, 6), "Кредит#Кредит");
        // Numbers fill the slots from 7 on in the order they are met, whatever text stands between
        // them.
        EXPECT_EQ(cell(*c, 2, 7), "60.01");
        EXPECT_EQ(cell(*c, 2, 8), "12500.00");
        EXPECT_EQ(cell(*c, 2, 9), "41.01");
        // The start line without continuation is a row of its own.
        EXPECT_EQ(cell(*c, 3, 2), "Оплата поставщику 0000-000007");
        // 51 is the last cell of its line, so it counts as text and goes to slot 3, not among the
        // numbers.
        EXPECT_EQ(cell(*c, 3, 3), "51");
        EXPECT_EQ(cell(*c, 3, 7), "-3 000.00");
        // The 25-digit number is dropped; "#" stays inside the cell.
        EXPECT_EQ(cell(*c, 4, 3).endsWith("#продолжение#2"), true);
        // Type 12 cuts the time and gives each middle text its own slot. Type 13 keeps the first
        // cell whole and lets a later middle text replace slot 2, so the supplier stands where
        // type 12 has the document.
        if (type == 12) {
            EXPECT_EQ(cell(*c, 2, 1), "15.01.2026");
            EXPECT_EQ(cell(*c, 2, 2), "Поступление товаров 0000-000012 от 15.01.2026#Договор №5 от 01.01.2026");
            EXPECT_EQ(cell(*c, 2, 3), "ООО \"Поставщик\"#НДС 20%");
            EXPECT_EQ(cell(*c, 2, 4), "Товары");
            EXPECT_EQ(cell(*c, 4, 5), "100");
        } else {
            EXPECT_EQ(cell(*c, 2, 1), "15.01.2026 10:12:30");
            EXPECT_EQ(cell(*c, 2, 2), "ООО \"Поставщик\"#Договор №5 от 01.01.2026");
            EXPECT_EQ(cell(*c, 2, 3), "Товары#НДС 20%");
            EXPECT_EQ(cell(*c, 4, 2), "Товарная накладная#Комментарий");
            EXPECT_EQ(cell(*c, 4, 3), "100#продолжение#2");
        }
        // The heading's amount found no slot: told without waiting.
        const QStringList ws = waits();
        EXPECT_EQ(ws.last(), "Не сохранено ячеек за пределами записи: 1");
        // 11 of 560 is 1.96 percent, shown as 2, and 560 - 11 = 549 remain.
        EXPECT_TRUE(
            ws.contains("Обработано записей\rначало файла        11 конец файла        560\r2%\r549"
                        "\rидет запись текстового файла"));
        // The next pass looks for the first viewer again, so this one has to be gone by then.
        ui::forms().find_by_class("brow41n").value(0)->Release();
        viewer = nullptr;
    }
}

TEST_F(Onec8, NoCreatesNothing) {
    // Opened before the tables are counted, so any table the window itself opens is already in the
    // count.
    w = open_window();
    ASSERT_TRUE(w);
    for (int type : {11, 12, 13}) {
        const size_t before = tables::session(1).cursors().size();
        EXPECT_FALSE(import(type, fixture("card_datetime.txt"), false));
        EXPECT_EQ(tables::session(1).cursors().size(), before);
        EXPECT_TRUE(text_files().isEmpty());
    }
}

TEST_F(Onec8, TableOffTextOnKeepsTheFileForTheEditor) {
    w = open_window();
    ASSERT_TRUE(w);
    const size_t before = tables::session(1).cursors().size();
    // Asks for the text file without the table. No viewer opens, so import() returns null on
    // success too.
    configure = [this] {
        w->Check1->setChecked(true);
        w->Check2->setChecked(false);
    };
    for (int type : {11, 12}) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(import(type, fixture("card_datetime.txt")));
        EXPECT_EQ(tables::session(1).cursors().size(), before);
        auto* ed = qobject_cast<suite::TextEditor*>(ui::forms().find_by_class("texteditor").value(0));
        ASSERT_TRUE(ed);
        // The editor works on the file itself, so here it stays in the work folder instead of
        // going to the trash.
        EXPECT_TRUE(core::same_file(core::just_path(ed->file_path()) + "/", workdir));
        const QByteArray text = core::read_file_bytes(ed->file_path());
        EXPECT_EQ(text.count("\r\n"), 4);
        // Type 11 keeps the cells in their order, with the amount before 51. Type 12 moves the
        // closing 51 to slot 3 and the amount to slot 7. The line end in front proves that the
        // match begins at the start of a line.
        EXPECT_TRUE(text.contains(type == 11
                                      ? cp("\r\n2\t20.01.2026\tОплата поставщику 0000-000007\t-3 000.00\t51\r\n")
                                      : cp("\r\n20.01.2026\tОплата поставщику 0000-000007\t51\t\t\t\t-3 000.00\t")));
        // The second pass must find its own editor, not this one.
        ed->Release();
    }
}

TEST_F(Onec8, MissingTemplateLineStops) {
    // Two lines are far fewer than the eight needed to reach a template.
    EXPECT_FALSE(import(13, cp("\t01.02.2026\tА\tБ\r\n\t02.02.2026\tВ\tГ\r\n")));
    const auto boxes = prompts->boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "нет строки шаблона");
    EXPECT_TRUE(text_files().isEmpty());
    EXPECT_TRUE(ui::forms().find_by_class("texteditor").isEmpty());
}

TEST_F(Onec8, StrokaCutsLongCellsMemoKeepsThem) {
    // Seven filler lines put the template on the eighth, where it is looked for.
    const QByteArray head = QByteArray("шапка\r\n").repeated(7) + "\tА\tБ\r\n";
    const QByteArray bytes = cp(QString::fromUtf8(head + "\t01.02.2026\tкороткий\t" + QByteArray(300, 'x') + "\r\n"));
    for (bool memo : {false, true}) {
        SCOPED_TRACE(memo);
        // The two buttons choose between text columns of 245 characters and memo columns.
        configure = [this, memo] { (memo ? w->lmemo : w->lStr)->setChecked(true); };
        tables::Cursor* c = import(13, bytes);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->fields()[0].type, memo ? 'M' : 'C');
        // The 300 characters are the last cell and so stand in slot 3. Row 1 is the heading, which
        // makes this row 2.
        EXPECT_EQ(cell(*c, 2, 3).size(), memo ? 300 : 245);
        ui::forms().find_by_class("brow41n").value(0)->Release();
    }
}

TEST_F(Onec8, FreeTextMemoTellsOfCellsBeyondTheFirstThousandLines) {
    QByteArray bytes;
    // These 1001 records of three cells, number, date and text, settle the column count at three.
    // The wider record comes after the first thousand lines and cannot raise it.
    for (int i = 0; i < 1001; ++i) bytes += "\t01.02.2026 10:11:12\tстрока\r\n";
    bytes += "\t02.02.2026 10:11:12\tа\tб\tв\r\n";
    configure = [this] { w->lmemo->setChecked(true); };
    tables::Cursor* c = import(11, cp(QString::fromUtf8(bytes)));
    ASSERT_TRUE(c);
    // mtext2 directly after pole3 shows that there are three data columns and no more.
    EXPECT_EQ(layout(*c).mid(0, 4), (QStringList{"pole1:M4", "pole2:M4", "pole3:M4", "mtext2:M4"}));
    ASSERT_EQ(c->reccount(), 1002);
    c->go(1002);
    // The record has five cells for three columns, but the whole line is kept here. The notice
    // counts such lines, not the cells.
    EXPECT_EQ(c->value("mtext2").as_string(), "1002\t02.02.2026\tа\tб\tв");
    EXPECT_EQ(waits().last(), "Строк с ячейками без столбца (строка целиком в mtext2): 1");
}

TEST_F(Onec8, TableThatCannotBeMadeShowsTheErrorBoxAndKeepsNothingOpen) {
    w = open_window();
    ASSERT_TRUE(w);
    const size_t before = tables::session(1).cursors().size();
    // A template of 300 TABs asks for 310 data columns.
    const QByteArray head = QByteArray("шапка\r\n").repeated(7) + QByteArray(300, '\t') + "\r\n";
    EXPECT_FALSE(import(12, cp(QString::fromUtf8(head + "\t01.02.2026 10:11:12\tА\tБ\r\n"))));
    const auto boxes = prompts->boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().title, "ошибка");
    EXPECT_TRUE(boxes.back().text.contains("Процедура: analiz7n"));
    // The count is the same as before the import, so the failed creation leaves no table open.
    EXPECT_EQ(tables::session(1).cursors().size(), before);
    // The records file is removed on this path as well, not only after a finished import.
    EXPECT_TRUE(text_files().isEmpty());
}
