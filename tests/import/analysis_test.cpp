// Text analysis, account card and posting report imports to a local table.
#include "import_fixture.h"

#include "core/codepage.h"
#include "import/account_card.h"
#include "import/card_lines.h"
#include "import/imported_table.h"
#include "import/posting_report.h"
#include "import/text_analysis.h"
#include "shell/ponstatus.h"
#include "suite/brow41n.h"
#include "tables/cursor.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QSet>

using import_test::cp;
using import_test::ImportTest;
using textimport::Importexp;

namespace {

// Renders each column as name:TypeWidth, with .decimals added only when there are any, so that a
// whole layout compares as one list. A numeric column of width 20 with 2 decimals reads
// "oborus_d2:N20.2", one without reads "da:N1". Names are lower-cased first.
QStringList field_names(tables::Cursor& c) {
    QStringList l;
    for (const auto& f : c.fields())
        l << f.name.toLower() + u':' + QChar::fromLatin1(f.type) + QString::number(f.width) +
                 (f.decimals ? u'.' + QString::number(f.decimals) : QString());
    return l;
}

// Moves the cursor to recno and leaves it there; several tests then read c->value() directly and
// rely on that row. Only the right end is trimmed, so a leading TAB in a stored cell still shows
// in the comparison.
QString cell(tables::Cursor& c, qint64 recno, const QString& field) {
    c.go(recno);
    return core::rtrim(c.value(field).as_string());
}

// A file that cannot be opened is reported as a failure under its name, but the test goes on with
// empty bytes.
QByteArray fixture(const char* name) {
    QFile f(QStringLiteral(AD_FIXTURES "/import/analysis/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Shared steps for tests that call an import variant directly. run() prepares the window, the
// public variables and the default folder, calls the variant and collects the open viewers;
// analyse() adds the two questions of the text analysis and keeps the viewer, so that a test can
// also check what was handed to it.
class Analysis : public ImportTest {
protected:
    // Runs a variant on bytes as the import button does; answers the viewers opened.
    QList<suite::brow41n*> run(void (*variant)(Importexp&), const QByteArray& bytes, bool leave_open = false,
                               const QString& name = "export.txt") {
        // A window the test has already opened, or one from an earlier run in the same test, is
        // used again.
        if (!w) w = open_window();
        EXPECT_TRUE(w);
        // EXPECT_TRUE does not leave the function, and the ASSERT macros cannot be used where a
        // value is returned, so this return keeps the null window from being used below.
        if (!w) return {};
        file = write_file(name, bytes);
        w->tabl_str->setText(file);
        // The variant is called without the button, so the variables are declared here by hand.
        // c_eof holds the size of the file in bytes, and c_bof is declared without a value.
        core::Vars& v = core::vars();
        v.declare_public("obar", core::Value::object(w->Ponstatus1));
        v.declare_public("c_eof", core::Value::number(double(bytes.size()), 12, 0));
        v.declare_public("c_bof");
        v.set("tmpworkdir", w->get("a4"));
        core::set_default_folder(workdir);
        if (leave_open) w->fd().open(file);
        variant(*w);
        QList<suite::brow41n*> out;
        // Finds every open viewer, not just those of this run. A test that runs a second import
        // must release the earlier viewer first or its count will be off.
        for (ui::Form* f : ui::forms().find_by_class("brow41n")) out << qobject_cast<suite::brow41n*>(f);
        return out;
    }
    // Queues the answers in the order in which the questions are listed, then runs order11 with
    // the file already open on the window. Answers null when no viewer opened, so callers assert
    // the cursor before they use it.
    tables::Cursor* analyse(const QByteArray& bytes, bool back_quote, bool search = false) {
        prompts->expect("импорт производить по карретке {`}?", back_quote ? ui::Answer::Yes : ui::Answer::No);
        prompts->expect("Добавить поиск по всем столбцам текущей таблицы?", search ? ui::Answer::Yes : ui::Answer::No);
        const auto viewers = run(textimport::order11, bytes, true);
        EXPECT_EQ(viewers.size(), 1);
        viewer = viewers.value(0);
        return viewer ? viewer->cursor() : nullptr;
    }
    // The texts of the wait messages alone, in the order they were shown; questions and message
    // boxes are recorded in the same list and are skipped.
    QStringList waits() const {
        QStringList l;
        for (const auto& r : prompts->records())
            if (r.kind == ui::ScriptedPrompts::Record::Wait) l << r.text;
        return l;
    }
    Importexp* w = nullptr;
    suite::brow41n* viewer = nullptr;
    QString file;
};

// The columns that follow the pole columns, mtext2, num and parent in a text analysis table. The
// order matters, since whole lists are compared.
const QStringList k_tab_audit = {"proc:C100", "primo:M4",        "da:N1",           "net:N1", "otvet:M4",
                                 "inoe:M4",   "oborus_d2:N20.2", "oborus_k2:N20.2", "vib:N1", "doc:C8"};
// The account card and the posting report use oborus_d and oborus_k without the 2, and their num
// comes last with width 10 instead of standing before the audit columns.
const QStringList k_card_audit = {"proc:C100",      "primo:M4",       "da:N1",  "net:N1", "otvet:M4", "inoe:M4",
                                  "oborus_d:N20.2", "oborus_k:N20.2", "vib:N1", "doc:C8", "num:N10"};

}  // namespace

// ---- text analysis

TEST_F(Analysis, TabModeAppendsTheExportIntoTheDataColumns) {
    tables::Cursor* c = analyse(fixture("free_text.txt"), false);
    ASSERT_TRUE(c);
    // Width of the longest trimmed cell: "строка без табуляции" (20).
    EXPECT_EQ(field_names(*c),
              (QStringList{"pole1:C20", "pole2:C20", "pole3:C20", "mtext2:M4", "num:N20", "parent:C15"} + k_tab_audit));
    ASSERT_EQ(c->reccount(), 4);
    EXPECT_EQ(cell(*c, 2, "pole2"), "1 500,00");
    EXPECT_EQ(cell(*c, 2, "pole3"), "ООО Ромашка");
    EXPECT_EQ(cell(*c, 3, "pole2"), "ИП Иванов");  // the empty piece is left out
    EXPECT_EQ(cell(*c, 4, "pole1"), "строка без табуляции");
    EXPECT_EQ(cell(*c, 4, "mtext2"), "");
    // A set drops duplicates, so four entries after four rows prove that no two rows share a
    // parent value.
    QSet<QString> parents;
    for (qint64 r = 1; r <= 4; ++r) {
        c->go(r);
        EXPECT_EQ(c->value("num").as_double(), r);
        parents << c->value("parent").as_string().trimmed();
    }
    EXPECT_EQ(parents.size(), 4);
    EXPECT_EQ(c->order_tag(), "NUM");
    const QJsonObject s = viewer->snapshot();
    // Only the last 100 characters of the path go into the name, put straight after the fixed text
    // without a blank.
    EXPECT_EQ(s["lc_name"].toString(), "импортированный файл" + file.right(100));
    EXPECT_EQ(s["a5"].toString(), c->alias());
    // Six columns of the text (three pole columns, mtext2, num, parent) and ten audit columns make
    // 16.
    EXPECT_EQ(s["indexarr"].toDouble(), 16);
    // run() opened the file before the call, so this shows that the variant itself closes it.
    EXPECT_FALSE(w->fd().is_open());
    EXPECT_EQ(waits().value(0), "первый этап (анализ структуры записей)\rобработано байт 0.00%");
}

TEST_F(Analysis, TabModeLinesWiderThanTheProbeNeverOverwriteNumOrParent) {
    QByteArray bytes;
    for (int i = 0; i < 1000; ++i) bytes += "a\tb\r\n";
    bytes += "x\ty\tz\r\n";  // the 1001st line: not counted, the file goes on
    // Five cells for a table with two pole columns. Written by position, "3", "4" and "5" would
    // land in mtext2, num and parent, which the checks on num and parent below would catch.
    bytes += cp("длинная\t2\t3\t4\t5\r\n");
    tables::Cursor* c = analyse(bytes, false);
    ASSERT_TRUE(c);
    EXPECT_EQ(field_names(*c).mid(0, 3), (QStringList{"pole1:C1", "pole2:C1", "mtext2:M4"}));
    // 1000 counted lines and the two wider ones: the limit applies to the probe, and every line
    // still becomes a row.
    ASSERT_EQ(c->reccount(), 1002);
    EXPECT_EQ(cell(*c, 1002, "pole1"), "д");  // cut to the probed width
    EXPECT_EQ(cell(*c, 1002, "pole2"), "2");
    EXPECT_EQ(c->value("num").as_double(), 1002);
    EXPECT_EQ(c->value("parent").as_string().trimmed().size(), 10);
    EXPECT_EQ(c->value("proc").as_string().trimmed(), "");
}

TEST_F(Analysis, EmptyFileAndTextWithoutTabsStillGetPole1) {
    tables::Cursor* c = analyse(QByteArray(), false);
    ASSERT_TRUE(c);
    // With no text to measure, one pole column of width 1 is still made, since the table needs a
    // column for the cells.
    EXPECT_EQ(field_names(*c).mid(0, 4), (QStringList{"pole1:C1", "mtext2:M4", "num:N20", "parent:C15"}));
    EXPECT_EQ(c->reccount(), 0);
    // analyse() expects exactly one open viewer, so the first one has to go before the second
    // import.
    viewer->Release();
    c = analyse(cp("первая строка\r\nвторая\r\n"), false);
    ASSERT_TRUE(c);
    EXPECT_EQ(cell(*c, 1, "pole1"), "первая строка");
    EXPECT_EQ(cell(*c, 1, "proc"), "");
}

TEST_F(Analysis, BackQuoteModeCleansLinesAndCountsCellsByTheBackQuote) {
    tables::Cursor* c = analyse(fixture("back_quote.txt"), true);
    ASSERT_TRUE(c);
    // The back-quote mode puts a further column, pro, between parent and the audit columns; the
    // TAB mode has none.
    EXPECT_EQ(field_names(*c).mid(0, 8), (QStringList{"pole1:C11", "pole2:C11", "pole3:C11", "pole4:C11", "mtext2:M4",
                                                      "num:N20", "parent:C15", "pro:C10"}));
    EXPECT_EQ(field_names(*c).last(), "doc:C8");
    ASSERT_EQ(c->reccount(), 2);
    EXPECT_EQ(cell(*c, 1, "pole1"), "1500.00");
    EXPECT_EQ(cell(*c, 1, "pole2"), "ОООРомашка");
    EXPECT_EQ(cell(*c, 1, "pole4"), "итог");
    // mtext2 keeps the whole cleaned line with its back quotes, while the pole columns hold the
    // pieces between them.
    EXPECT_EQ(cell(*c, 1, "mtext2"), "1500.00`ОООРомашка`60.01`итог");
    EXPECT_EQ(cell(*c, 2, "pole2"), "два");
    EXPECT_EQ(c->value("num").as_double(), 2);
    // The status line followed the bytes.
    EXPECT_TRUE(waits().last().startsWith("Обработано записей"));
}

TEST_F(Analysis, SearchTextJoinsEveryValueWithTabsInSlashDateForm) {
    tables::Cursor* c = analyse(cp("а б\t12,5\r\n"), false, true);
    ASSERT_TRUE(c);
    c->go(1);
    const QString parent = c->value("parent").as_string().trimmed();
    // Each value is followed by one TAB, the last one too. After parent come the empty proc, the
    // five zeros of da, net, oborus_d2, oborus_k2 and vib, and the empty doc. The memo columns
    // leave no trace, otherwise more TABs would stand between the zeros.
    EXPECT_EQ(c->value("mtext2").as_string(), "а б\t12,5\t1\t" + parent + "\t\t0\t0\t0\t0\t0\t\t");
    // The slash date form stays set in the session after the search text is built.
    EXPECT_EQ(c->session()->settings().forms.date_mark, core::TextForms::DateMark::British);
}

TEST_F(Analysis, IntermediateFileProbeReadsEveryLineCleanedAndLeavesTheWindowAlone) {
    w = open_window();
    ASSERT_TRUE(w);
    // Quotes and apostrophes do not count in the width, end TABs and a leading
    // blank make no cell, and the widest line comes after the 1001st.
    QByteArray bytes = cp("\t \"Иванов-Петров\"\t'12,5'\t\r\n");
    for (int i = 0; i < 1001; ++i) bytes += "a\tb\r\n";
    bytes += "a\tb\tc\r\n";
    const QString inter = write_file("inter.txt", bytes);
    // The file named in the window has four cells in its line. A result of 3 therefore shows that
    // the probe read the file named by ex_file instead.
    w->tabl_str->setText(write_file("chosen.txt", "x\ty\tz\tq\r\n"));
    core::vars().declare_public("ex_file", core::Value::text(inter));
    core::vars().declare_public("c_eof", core::Value::number(double(bytes.size()), 12, 0));
    // Kept for the comparison after the call: analiz4 answers through the public N_TAB and C_TABLE
    // and must not change the window's own values of the same names.
    const core::Value n_tab = w->get("n_tab"), c_table = w->get("c_table");
    textimport::analiz4(*w);
    // The three cells come from the last line, the 1003rd. The width of 13 comes from the first
    // line, where Иванов-Петров is 6 + 1 + 6 characters without its quotes.
    EXPECT_EQ(core::vars().get("N_TAB").as_double(), 3);
    const QString alias = core::vars().text("C_TABLE");
    tables::Cursor* c = tables::current_session().cursor(alias);
    ASSERT_TRUE(c) << alias.toStdString();
    EXPECT_EQ(field_names(*c),
              (QStringList{"pole1:C13", "pole2:C13", "pole3:C13", "mtext2:M4", "num:N20", "parent:C15"}));
    EXPECT_EQ(w->get("n_tab").as_double(), n_tab.as_double());
    EXPECT_EQ(w->get("c_table").as_string(), c_table.as_string());
    EXPECT_TRUE(w->fd().is_open());
    EXPECT_EQ(w->fd().path(), core::resolve_path(inter));
    // The file is left open at its start, so the next step can read it from the first line.
    EXPECT_EQ(w->fd().position(), 0);
    tables::current_session().close(alias);
    w->fd().close();

    // Without the file: a message and no table.
    core::vars().set("ex_file", core::Value::text(workdir + "missing.txt"));
    textimport::analiz4(*w);
    ASSERT_EQ(prompts->boxes().size(), 1);
    EXPECT_TRUE(prompts->boxes()[0].text.startsWith("Промежуточный файл не найден"));
    // C_TABLE still names the table of the first call, so a failed call does not touch the earlier
    // answer.
    EXPECT_EQ(core::vars().text("C_TABLE"), alias);
}

// ---- the line table

TEST(CardLines, HeaderLinesAndClasses) {
    // A header starts with a date written with dots and a four-digit year; day and month may have
    // one digit. The date must exist, so the 32nd of January is refused, and slashes or hyphens do
    // not make a header.
    struct Case {
        const char* text;
        bool header;
    } cases[] = {
        {"01.02.2026 Поступление", true},          {"1.2.2026\tx\ty", true},     {"1.2.26 Оплата", false},
        {"01.02.26ab", false} /* 10 characters */, {"15/02/2026 Оплата", false}, {"15-02-2026 Оплата", false},
        {"32.01.2026 нет такой", false},           {"Итого по счету 60", false},
    };
    for (const Case& k : cases) EXPECT_EQ(textimport::is_header_line(QString::fromUtf8(k.text)), k.header) << k.text;

    // The fields set here are the text, the number of TABs as text, the header mark and a number.
    // "3" occurs twice and must come back once.
    textimport::CardLines t;
    for (const char* tabs : {"", "3", "9", "10", "3"})
        t.lines.push_back({QStringLiteral("text"), QLatin1String(tabs), false, 0});
    // Compared as text, "9" is the greatest and goes.
    EXPECT_EQ(textimport::remaining_classes(t), (QStringList{"", "10", "3"}));
    // The sum starts at 1 and adds the number of each class, with "" and "0" counting as 1: 1 + 1
    // + 10 + 3 = 15, and 1 + 1 = 2 for "0" alone.
    EXPECT_EQ(textimport::npolen({"", "10", "3"}), 15);
    EXPECT_EQ(textimport::npolen({"0"}), 2);
}

TEST(PostingReport, TabRunsShrinkToAQuarter) {
    // A bar counts as a TAB, and a run of n becomes n / 4 rounded up: 1 and 4 give one TAB, 5
    // gives two, and the nine bars below give three. A run never vanishes, so neighbouring cells
    // stay apart.
    EXPECT_EQ(textimport::shrink_tab_runs("a\tb\t\t\t\tc\t\t\t\t\td|e||f"), "a\tb\tc\t\td\te\tf");
    EXPECT_EQ(textimport::shrink_tab_runs("|||||||||"), "\t\t\t");
}

// ---- account card

TEST_F(Analysis, AccountCardMakesOneRowPerBlockAndSplitsThePosting) {
    prompts->expect("импорт произвести?", ui::Answer::Yes);
    prompts->expect("Добавить поиск по всем столбцам в текущей таблице?", ui::Answer::Yes);
    const auto viewers = run(textimport::order12, fixture("account_card.txt"));
    ASSERT_EQ(viewers.size(), 1);
    tables::Cursor* c = viewers[0]->cursor();
    ASSERT_TRUE(c);
    // Classes "", "1", "10", "6" remain ("9" goes): npolen 1 + 1 + 1 + 10 + 6 = 19.
    QStringList names;
    // Ten columns more than npolen: 19 + 10 = 29.
    for (int i = 1; i <= 29; ++i) names << QStringLiteral("cname%1:C245").arg(i);
    EXPECT_EQ(field_names(*c), names + k_card_audit + QStringList{"mtext:M4"});
    ASSERT_EQ(c->reccount(), 2);
    // The header's cells, their quotes gone.
    EXPECT_EQ(cell(*c, 1, "cname1"), "01.02.2026");
    EXPECT_EQ(cell(*c, 1, "cname2"), "Поступление товаров");
    EXPECT_EQ(cell(*c, 1, "cname4"), "1 500,00");
    // Two lines of class "1": the earlier lost its blanks; the seventh line adds nothing.
    // Quotes inside the texts stay where they are.
    EXPECT_EQ(cell(*c, 1, "cname5"), "\tДоговор№5\tООО\"Ромашка\"\tСчет-фактура 15\tНДС 20 %");
    EXPECT_EQ(cell(*c, 1, "cname6"), "\ta\tb\tc\td\te\tf\tg\th\ti\tj\tk");
    // Six TABs came back as seven: cname7 is split into cname8 .. cname14.
    EXPECT_EQ(cell(*c, 1, "cname7"), "\tДт\t60.01\tКт\t41.01\tКол.\t10\tЦена 150");
    // The leading TAB of cname7 makes no cell of its own, so the first piece, "Дт", lands in
    // cname8 and the seventh in cname14.
    const QStringList split1 = {"Дт", "60.01", "Кт", "41.01", "Кол.", "10", "Цена 150"};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(cell(*c, 1, QStringLiteral("cname%1").arg(8 + k)), split1[k]);
    EXPECT_EQ(cell(*c, 2, "cname1"), "03.02.26");
    EXPECT_EQ(cell(*c, 2, "cname3"), "\"Вектор\" АО");
    EXPECT_EQ(cell(*c, 2, "cname4"), "1 500,00");
    EXPECT_EQ(cell(*c, 2, "cname5"), "\t15/02/2026 Оплата\tпо счету");  // "/" kept, no header
    EXPECT_EQ(cell(*c, 2, "cname13"), "");
    EXPECT_EQ(cell(*c, 2, "cname11"), "51");
    EXPECT_EQ(cell(*c, 2, "cname14"), "Сумма 1 500");
    // The search column added to the table keeps it ordered by num.
    EXPECT_EQ(c->order_tag(), "NUM");
    c->go(1);
    EXPECT_EQ(c->value("num").as_double(), 1);
    // Here the values are joined with hyphens, in column order, unlike the TABs of the text
    // analysis.
    EXPECT_TRUE(c->value("mtext").as_string().startsWith("01.02.2026-Поступление товаров-60.01-1 500,00-"));
    const QJsonObject s = viewers[0]->snapshot();
    EXPECT_EQ(s["lc_name"].toString(), "импорт файл" + file.right(100));
    EXPECT_EQ(s["a5"].toString(), c->alias());
    // The work file is gone, the wait message cleared, the status line off.
    EXPECT_TRUE(QDir(workdir).entryList({"*.txt"}).filter(QRegularExpression("^_")).isEmpty());
    EXPECT_EQ(prompts->current_wait(), "");
}

TEST_F(Analysis, AccountCardDeclinedSearchOpensTheSearchTableFirst) {
    prompts->expect("импорт произвести?", ui::Answer::Yes);
    prompts->expect("Добавить поиск по всем столбцам в текущей таблице?", ui::Answer::No);
    const auto viewers = run(textimport::order12, fixture("account_card.txt"));
    // Answering No does not drop the search text: it goes to a table of its own with num and
    // mtext, whose viewer opens before that of the imported table. The imported table then has no
    // mtext column.
    ASSERT_EQ(viewers.size(), 2);
    const QJsonObject first = viewers[0]->snapshot();
    EXPECT_EQ(first["lc_name"].toString(), "поле поиска mtext");
    tables::Cursor* st = viewers[0]->cursor();
    ASSERT_TRUE(st);
    EXPECT_EQ(field_names(*st), (QStringList{"num:N20", "mtext:M4"}));
    EXPECT_EQ(st->reccount(), 2);
    st->go(2);
    EXPECT_EQ(st->value("num").as_double(), 2);
    EXPECT_TRUE(st->value("mtext").as_string().startsWith("03.02.26-Оплата поставщику-"));
    tables::Cursor* c = viewers[1]->cursor();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->field_index("mtext"), -1);
    EXPECT_EQ(c->order_tag(), "NUM");
}

// First both variants are declined and must open nothing, then both run on texts that give no
// posting to split.
TEST_F(Analysis, CardAndReportDeclinedOrWithoutPostings) {
    prompts->expect("импорт произвести?", ui::Answer::No);
    EXPECT_TRUE(run(textimport::order12, fixture("account_card.txt")).isEmpty());
    prompts->expect("импорт произвести?", ui::Answer::No);
    EXPECT_TRUE(run(textimport::order13, fixture("posting_report.txt")).isEmpty());
    struct Case {
        void (*variant)(Importexp&);
        const char* text;
        qint64 rows;
    } cases[] = {
        {textimport::order12, "Итого по счету\t100\r\nещё\r\n", 0},  // no header line
        {textimport::order13, "Итого по счету\t100\r\nещё\r\n", 0},
        // Header lines only: one class, dropped; each block still gives a row.
        {textimport::order12, "01.02.2026 Оплата\r\n02.02.2026 Оплата\r\n", 2},
        {textimport::order13, "01.02.2026 Оплата\r\n02.02.2026 Оплата\r\n", 2},
    };
    for (const Case& k : cases) {
        prompts->expect("импорт произвести?", ui::Answer::Yes);
        // Only the account card asks the second question, so the answer is queued for it alone.
        if (k.variant == textimport::order12)
            prompts->expect("Добавить поиск по всем столбцам в текущей таблице?", ui::Answer::Yes);
        const auto viewers = run(k.variant, cp(QString::fromUtf8(k.text)));
        ASSERT_EQ(viewers.size(), 1) << k.text;
        EXPECT_EQ(viewers[0]->cursor()->reccount(), k.rows) << k.text;
        // Field indexes start at 0, so 10 means that cname1 to cname11 lead the table even when no
        // class is left to size it.
        EXPECT_EQ(viewers[0]->cursor()->field_index("cname11"), 10);
        // The next round expects a single open viewer again.
        viewers[0]->Release();
    }
}

// ---- posting report

TEST_F(Analysis, PostingReportJoinsBlocksAndSpreadsTheirCells) {
    prompts->expect("импорт произвести?", ui::Answer::Yes);
    const auto viewers = run(textimport::order13, fixture("posting_report.txt"));
    ASSERT_EQ(viewers.size(), 1);
    tables::Cursor* c = viewers[0]->cursor();
    ASSERT_TRUE(c);
    // Classes "0", "1", "4" remain ("5" goes): npolen 1 + 1 + 1 + 4 = 7.
    QStringList names;
    // npolen is 7 here, and the same ten extra columns make 17.
    for (int i = 1; i <= 17; ++i) names << QStringLiteral("cname%1:C245").arg(i);
    EXPECT_EQ(field_names(*c), names + k_card_audit);
    ASSERT_EQ(c->reccount(), 3);
    EXPECT_EQ(cell(*c, 1, "cname1"), "01.02.2026\tПоступление\t60.01\t41.01\t1500,00");
    EXPECT_EQ(cell(*c, 1, "cname2"), "Договор5\tОООРомашка\tСклад1\t");
    // Indexed by column number less one; the first three entries are placeholders, as the loop
    // starts at cname4. The five header cells fill cname4 to cname8, cname9 stays empty, and the
    // further line starts at cname10. Its trailing TAB gives one more, empty, cell.
    const QStringList row1 = {"",        "", "",         "01.02.2026", "Поступление", "60.01", "41.01",
                              "1500,00", "", "Договор5", "ОООРомашка", "Склад1",      "",      ""};
    for (int k = 4; k <= 14; ++k) EXPECT_EQ(cell(*c, 1, QStringLiteral("cname%1").arg(k)), row1[k - 1]) << k;
    // A block of one line without TABs: nothing spread.
    EXPECT_EQ(cell(*c, 2, "cname1"), "02.02.26Оплатапоставщику");
    EXPECT_EQ(cell(*c, 2, "cname4"), "");
    // One TAB in the header: cname4 and cname5; the further line from cname7.
    EXPECT_EQ(cell(*c, 3, "cname5"), "Возврат");
    EXPECT_EQ(cell(*c, 3, "cname6"), "");
    EXPECT_EQ(cell(*c, 3, "cname7"), "Кт60.01");
    EXPECT_EQ(cell(*c, 3, "cname8"), "сумма");
    c->go(3);
    EXPECT_EQ(c->value("num").as_double(), 3);
    EXPECT_EQ(viewers[0]->snapshot()["lc_name"].toString(), "импорт файл" + file.right(100));
    EXPECT_TRUE(waits().contains("Третий этап \r" + textimport::progress_text(1, 3)))
        << waits().join("|").toStdString();
}

TEST_F(Analysis, PostingReportKeepsEveryCellOfAWideHeader) {
    // Header lines with 9 TABs are the greatest class and size nothing; their
    // ten cells still need cname4 .. cname13.
    prompts->expect("импорт произвести?", ui::Answer::Yes);
    const auto viewers =
        run(textimport::order13, cp("01.02.2026\t1\t2\t3\t4\t5\t6\t7\t8\tдесятая\r\nДоговор\tпоставки\r\n"));
    ASSERT_EQ(viewers.size(), 1);
    tables::Cursor* c = viewers[0]->cursor();
    ASSERT_TRUE(c);
    EXPECT_EQ(cell(*c, 1, "cname13"), "десятая");
    // The further line's cells start after the header's and one empty column.
    EXPECT_EQ(cell(*c, 1, "cname14"), "");
    // The first further cell stands at 4 + header cells + 1, here 4 + 10 + 1 = 15.
    EXPECT_EQ(cell(*c, 1, "cname15"), "Договор");
    EXPECT_EQ(cell(*c, 1, "cname16"), "поставки");
    // The table ends exactly at the last cell needed.
    EXPECT_EQ(c->field_index("cname17"), -1);
}

// Goes the whole way from the file type in the combo box through the button, where the other tests
// call the variants directly. This covers the choice of variant and the variables that run()
// otherwise sets.
TEST_F(Analysis, TheImportButtonRunsEachVariantOnItsFileType) {
    struct Case {
        int combo_index;  // file types 8, 7 and 6
        const char* fixture;
        QStringList questions;
        qint64 rows;
    } cases[] = {
        {7,
         "free_text.txt",
         {"импорт производить по карретке {`}?", "Добавить поиск по всем столбцам текущей таблицы?"},
         4},
        {6, "account_card.txt", {"импорт произвести?", "Добавить поиск по всем столбцам в текущей таблице?"}, 2},
        {5, "posting_report.txt", {"импорт произвести?"}, 3},
    };
    w = open_window();
    ASSERT_TRUE(w);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fixture);
        w->Combo1->setCurrentIndex(k.combo_index);
        // The handler is called by hand after the index is set, so the window takes over the new
        // file type before the file is named.
        w->Combo1_click();
        file = write_file(k.fixture, fixture(k.fixture));
        w->tabl_str->setText(file);
        for (const QString& q : k.questions)
            prompts->expect(q, q.contains("карретке") ? ui::Answer::No : ui::Answer::Yes);
        w->Command8_click();
        const auto viewers = ui::forms().find_by_class("brow41n");
        ASSERT_EQ(viewers.size(), 1);
        auto* v = qobject_cast<suite::brow41n*>(viewers[0]);
        EXPECT_EQ(v->cursor()->reccount(), k.rows);
        EXPECT_FALSE(w->fd().is_open());
        v->Release();
        // Carries out pending deletions now, without waiting for an event loop, so that the next
        // round starts with no viewer in the list.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(ui::forms().find_by_class("brow41n").isEmpty());
    }
}
