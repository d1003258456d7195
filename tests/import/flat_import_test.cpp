// The flat import to a local table: probes, cells, the table and its audit
// columns, the text file of cells, the hand-over and the wait messages.
#include "import_fixture.h"

#include "core/cancel.h"
#include "core/error.h"
#include "import/cells.h"
#include "import/imported_table.h"
#include "suite/brow41n.h"
#include "suite/text_editor.h"
#include "tables/cursor.h"
#include "ui/guard.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRadioButton>
#include <QSet>

using import_test::cp;
using import_test::ImportTest;
using textimport::Importexp;

namespace {

// Decimals are left out here, so a numeric column reads "oborus_d:N20" whatever its decimals are.
QStringList field_names(tables::Cursor& c) {
    QStringList l;
    for (const auto& f : c.fields())
        l << f.name.toLower() + u':' + QChar::fromLatin1(f.type) + QString::number(f.width);
    return l;
}

// Trims both ends and leaves the cursor on recno; the c->value() calls after it read the same row.
QString cell(tables::Cursor& c, qint64 recno, const char* field) {
    c.go(recno);
    return c.value(QLatin1String(field)).as_string().trimmed();
}

const QStringList k_audit_tab = {"proc:C100", "primo:M4",     "da:N1",        "net:N1", "otvet:M4",
                                 "inoe:M4",   "oborus_d:N20", "oborus_k:N20", "vib:N1", "doc:C8"};

}  // namespace

// Empty cells inside a line count, but a trailing empty or blank one does not: "a\t\tb" is 3 and
// "a\tb\t" is 2. An empty or blank line has no cells, and a lone back quote has none even when the
// separator is TAB.
TEST(ProbeCells, CountsAsTheProbeDefines) {
    struct Case {
        const char* line;
        char sep;
        int cells;
    } cases[] = {
        {"a\tb", '\t', 2}, {"a\tb\t", '\t', 2}, {"a\t\tb", '\t', 3}, {"a\tb\t   ", '\t', 2},
        {"", '\t', 0},     {"   ", '\t', 0},    {"plain", '\t', 1},  {"a`b\tc`", '\t', 2},
        {"a`b`c", '`', 3}, {"a`b`", '`', 2},    {"a`b`c", '\t', 1},  {"`", '\t', 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textimport::probe_cell_count(QByteArrayView(c.line), c.sep), c.cells)
            << c.line << " sep " << int(c.sep);
}

TEST(ProbeCells, SplitKeepsEmptyCellsAndBlanksAndStripsOneLeadingCharacter) {
    std::vector<QByteArrayView> cells;
    textimport::split_cells(QByteArrayView(" a \t\tb\t"), '\t', cells);
    // Unlike the count of the probe, the split keeps the empty cell after the last TAB, so a line
    // can give more cells than were counted for it.
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0], " a ");
    EXPECT_EQ(cells[1], "");
    EXPECT_EQ(cells[3], "");
    // In TAB mode only one leading TAB goes and a blank stays; with the back quote as separator,
    // one leading blank or TAB goes.
    EXPECT_EQ(textimport::strip_leading(QByteArrayView("\t\tx"), '\t'), "\tx");
    EXPECT_EQ(textimport::strip_leading(QByteArrayView(" x"), '\t'), " x");
    EXPECT_EQ(textimport::strip_leading(QByteArrayView(" x"), '`'), "x");
    EXPECT_EQ(textimport::strip_leading(QByteArrayView("\tx"), '`'), "x");
}

TEST(ImportedTableTexts, ProgressCaptionAndErrorBox) {
    // 25 of 200 is 12.5 %, shown rounded as 13, and the last line holds the rest, 200 - 25 = 175.
    // The probe's text below keeps two decimals instead.
    EXPECT_EQ(textimport::progress_text(25, 200),
              "Обработано записей\rначало файла        25 конец файла        200\r13%\r175");
    EXPECT_EQ(textimport::probe_progress_text(1, 3), "первый этап (анализ структуры записей)\rобработано байт 33.33%");
    const QString path150 = "/" + QString(149, u'x');
    // The blanks around the path are trimmed before it is cut to 100 characters; cut first, the
    // trailing blank would take the place of a character of the path.
    const QString lc = textimport::caption_name("импорт файл", "  " + path150 + " ");
    EXPECT_EQ(lc, "импорт файл" + path150.right(100));
    EXPECT_EQ(textimport::error_box_text(12, 3, "нет", "order6", "USE x"),
              "Ошибка:          12\rЛиния:              3\rСообщение: нет\rПроцедура: order6\rLineContents:  USE x");
}

// Drives the import through the button, from opening the window to fetching the viewer, so each
// test gives only the bytes, the separator answer and any change to the window's settings.
class FlatImport : public ImportTest {
protected:
    // Runs the import of bytes with the back-quote answer; answers the new table.
    tables::Cursor* import(const QByteArray& bytes, bool back_quote, const QString& name = "export.txt") {
        w = open_window();
        EXPECT_TRUE(w);
        if (!w) return nullptr;
        configure();
        file = write_file(name, bytes);
        w->tabl_str->setText(file);
        prompts->expect("импорт производить по карретке {`}?", back_quote ? ui::Answer::Yes : ui::Answer::No);
        w->Command8_click();
        viewer = qobject_cast<suite::brow41n*>(ui::forms().find_by_class("brow41n").value(0));
        // Null when the import opened no viewer; callers assert the cursor first.
        return viewer ? viewer->cursor() : nullptr;
    }
    // Called once the window is open and before the import starts; a test that needs other check
    // boxes sets them here. It does nothing by default.
    std::function<void()> configure = [] {};
    Importexp* w = nullptr;
    suite::brow41n* viewer = nullptr;
    QString file;
};

TEST_F(FlatImport, TabModeStrokaBuildsTheTableAndHandsItOver) {
    const QByteArray bytes =
        cp("Счёт\t100,50\tООО «Ромашка»\r\n"
           "\tотступ\tдва\r\n"
           "\r\n"
           "один\r\n"
           "а\tб\tв\tг\t\r\n");
    tables::Cursor* c = import(bytes, false);
    ASSERT_TRUE(c);
    // Four cells at most (the trailing TAB's empty cell does not count).
    EXPECT_EQ(field_names(*c), (QStringList{"pole1:C245", "pole2:C245", "pole3:C245", "pole4:C245", "mtext2:M4",
                                            "num:N20", "parent:C15"} +
                                k_audit_tab));
    ASSERT_EQ(c->reccount(), 5);
    EXPECT_EQ(cell(*c, 1, "pole1"), "Счёт");
    EXPECT_EQ(cell(*c, 1, "pole2"), "100,50");
    EXPECT_EQ(cell(*c, 1, "pole3"), "ООО «Ромашка»");
    // mtext2 keeps the line with its TABs, beside the single cells in the pole columns.
    EXPECT_EQ(c->value("mtext2").as_string(), "Счёт\t100,50\tООО «Ромашка»");
    EXPECT_EQ(cell(*c, 2, "pole1"), "отступ");  // one leading TAB taken off
    EXPECT_EQ(c->value("mtext2").as_string(), "отступ\tдва");
    EXPECT_EQ(cell(*c, 3, "pole1"), "");  // an empty line is an empty row
    EXPECT_EQ(cell(*c, 4, "pole1"), "один");
    EXPECT_EQ(cell(*c, 5, "pole4"), "г");
    EXPECT_EQ(c->value("mtext2").as_string(), "а\tб\tв\tг\t");

    // num 1..N in record order, unique parents, ordered by num on the first row.
    EXPECT_EQ(c->order_tag(), "NUM");
    QSet<QString> parents;
    c->go_top();
    // The walk follows the num tag, so recno equal to k shows that the tag order and the physical
    // order of the rows agree.
    for (qint64 k = 1; !c->eof(); ++k, c->skip()) {
        EXPECT_EQ(c->recno(), k);
        EXPECT_EQ(c->value("num").as_double(), k);
        const QString p = c->value("parent").as_string().trimmed();
        EXPECT_EQ(p.size(), 10);
        // A parent value is 10 characters long and starts with an underscore; the column of 15
        // leaves the rest blank.
        EXPECT_TRUE(p.startsWith('_'));
        parents.insert(p);
    }
    EXPECT_EQ(parents.size(), 5);
    EXPECT_TRUE(c->seek(core::Value::number(4)));  // the tag finds rows by num
    EXPECT_EQ(c->recno(), 4);
    // There are five rows, so 9 is not found, and seek must say so.
    EXPECT_FALSE(c->seek(core::Value::number(9)));

    // Hand-over as the viewer saw it while opening.
    const QJsonObject s = viewer->snapshot();
    EXPECT_EQ(s["a1"].toString(), "auditmain");
    EXPECT_EQ(s["a2"].toDouble(), 1);
    EXPECT_EQ(s["a3"].toString(), "t_trud");
    EXPECT_EQ(s["a4"].toString(), core::quote_folder(workdir));
    EXPECT_EQ(s["a5"].toString(), c->alias());
    EXPECT_EQ(s["a7"].toDouble(), 2);
    EXPECT_EQ(s["a13"].toString(), "");
    EXPECT_FALSE(s["a15"].toBool(true));
    EXPECT_EQ(s["lcalias"].toString(), c->alias());
    EXPECT_EQ(s["lc_name"].toString(), "импорт файл" + file.right(100));
    // Four pole columns, mtext2, num, parent and the ten audit columns make 17. MTEXT2 therefore
    // has index 4, right after the pole columns.
    EXPECT_EQ(s["indexarr"].toDouble(), 17);
    EXPECT_EQ(s["f_otchetsk"].toArray().size(), 17);
    EXPECT_EQ(s["f_otchetsk"].toArray()[4].toString(), "MTEXT2");
    EXPECT_EQ(s["gamyarray"].toArray()[0].toArray()[1].toString(), "C");
    EXPECT_EQ(s["level"].toDouble(), 1);
    EXPECT_EQ(s["recno"].toDouble(), 1);
    EXPECT_EQ(s["window_name"].toString(), viewer->name());
    EXPECT_EQ(viewer->name().size(), 10);
    EXPECT_EQ(viewer->caption(), s["lc_name"].toString());
    EXPECT_FALSE(core::vars().exists("lcalias"));  // a value of the running import only
    EXPECT_FALSE(core::vars().exists("gamyarray"));

    // The wait messages: the probe's, then the line counts; no byte of a line end counted.
    QStringList waits;
    for (const auto& r : prompts->records())
        if (r.kind == ui::ScriptedPrompts::Record::Wait) waits << r.text;
    ASSERT_GE(waits.size(), 3);
    EXPECT_EQ(waits[0], "первый этап (анализ структуры записей)\rобработано байт 0.00%");
    // Each character is one byte in the code page. The first line is 4 + 1 + 6 + 1 + 13 = 25, the
    // second 6 + 1 + 3 = 10 without its leading TAB, and the last 8 with its trailing one. The sum
    // of 47 stays below the 58 bytes of the file, as line ends and the stripped TAB are not
    // counted.
    const qint64 counted = 25 + 10 + 0 + 4 + 8;  // trimmed lengths after the leading TAB
    EXPECT_EQ(waits.last(), textimport::progress_text(counted, bytes.size()));
    EXPECT_TRUE(waits.last().startsWith("Обработано записей\rначало файла"));
    EXPECT_EQ(core::vars().get_or("c_eof", core::Value()).is_null(), true);  // released after the import
    // Reporting is back once the import ended.
    EXPECT_NE(core::error_mode(), core::ErrorMode::Silencing);
}

TEST_F(FlatImport, EachImportStartsFromDottedDates) {
    // An earlier import left slash dates behind after its search texts.
    tables::Session& s1 = tables::session(1);
    // The settings are changed in place and take effect with apply(), so both steps are needed to
    // imitate what an earlier import left.
    s1.edit_settings().forms.date_mark = core::TextForms::DateMark::British;
    s1.apply();
    ASSERT_TRUE(import(cp("a\tb\r\n"), false));
    EXPECT_EQ(s1.settings().forms.date_mark, core::TextForms::DateMark::German);
    // Checks the date text itself and not just the setting, since the texts are built from it.
    EXPECT_EQ(core::dtoc(core::Value::date(QDate(2024, 3, 5))), "05.03.2024");
}

TEST_F(FlatImport, BackQuoteModeCountsCellsByTheChosenSeparator) {
    configure = [this] { w->Check1->setChecked(true); };  // the text file beside the table
    tables::Cursor* c = import(cp(" a`b`c\r\nx`y\r\n"), true);
    ASSERT_TRUE(c);
    auto* ed = qobject_cast<suite::TextEditor*>(ui::forms().find_by_class("texteditor").value(0));
    ASSERT_TRUE(ed);
    // The text file gets the cells with nothing between them: " a`b`c" loses its leading blank and
    // becomes "abc".
    EXPECT_EQ(core::read_file_bytes(ed->file_path()), "abc\r\nxy\r\n");
    EXPECT_EQ(field_names(*c).mid(0, 6),
              (QStringList{"pole1:C245", "pole2:C245", "pole3:C245", "mtext2:M4", "num:N20", "parent:C15"}));
    EXPECT_EQ(field_names(*c)[6], "pro:C10");
    EXPECT_EQ(cell(*c, 1, "pole1"), "a");
    EXPECT_EQ(cell(*c, 1, "pole3"), "c");
    EXPECT_EQ(c->value("mtext2").as_string(), "a`b`c");
    EXPECT_EQ(cell(*c, 2, "pole2"), "y");
}

TEST_F(FlatImport, TextWithoutTabsStillGetsPole1NumAndParent) {
    // A file name of 150 characters: lc_name keeps its last 100.
    const int stem = 150 - int(workdir.size()) - 4;
    ASSERT_GT(stem, 0);
    tables::Cursor* c = import(cp("первая строка\r\nвторая\r\n"), false, QString(stem, u'д') + ".txt");
    ASSERT_TRUE(c);
    ASSERT_EQ(file.size(), 150);
    // The name is still there as a public variable after the import, unlike lcalias and gamyarray.
    EXPECT_EQ(core::vars().text("lc_name"), "импорт файл" + file.right(100));
    const auto question = prompts->boxes().at(0).message;
    EXPECT_EQ(question.text, "импорт производить по карретке {`}?");
    EXPECT_EQ(question.title, "сообщение");
    EXPECT_EQ(question.buttons, ui::Buttons::YesNo);
    EXPECT_EQ(field_names(*c).mid(0, 4), (QStringList{"pole1:C245", "mtext2:M4", "num:N20", "parent:C15"}));
    EXPECT_EQ(cell(*c, 2, "pole1"), "вторая");
    EXPECT_EQ(c->value("num").as_double(), 2);
}

TEST_F(FlatImport, MemoKeepsCellsOfLinesAfterTheFirstThousand) {
    QByteArray bytes;
    for (int i = 0; i < 1000; ++i) bytes += "a\tb\r\n";
    // The only line with four cells comes after the first thousand, so pole3 and pole4 exist only
    // if the probe of the memo mode reads on to the end.
    bytes += "1\t2\t3\t4\r\n";
    configure = [this] { w->lmemo->setChecked(true); };
    tables::Cursor* c = import(bytes, false);
    ASSERT_TRUE(c);
    EXPECT_EQ(field_names(*c).mid(0, 5), (QStringList{"pole1:M4", "pole2:M4", "pole3:M4", "pole4:M4", "mtext2:M4"}));
    EXPECT_EQ(c->reccount(), 1001);
    c->go(1001);
    EXPECT_EQ(c->value("pole4").as_string(), "4");
    c->go(7);
    EXPECT_EQ(c->value("pole2").as_string(), "b");

    // The thousand-line probe itself stops there.
    w->fd().open(file);
    core::vars().declare_public("c_eof", core::Value::number(double(bytes.size())));
    w->analiz70(false, file);
    // analiz70 stops after the thousand lines of two cells, while analiz7 below also reaches the
    // line of four.
    EXPECT_EQ(w->get("n_tab").as_double(), 2);
    w->analiz7(false, file);
    EXPECT_EQ(w->get("n_tab").as_double(), 4);
    EXPECT_EQ(core::vars().get("mmd_begin").as_qdate(), QDate(2026, 1, 1));
    EXPECT_EQ(core::vars().get("mmd_end").as_qdate(), QDate(2026, 3, 15));
}

TEST_F(FlatImport, TableOffMakesNoTableAndTextFileHoldsTheCellsByteForByte) {
    w = open_window();
    ASSERT_TRUE(w);
    w->Check1->setChecked(true);
    w->Check2->setChecked(false);
    // The number of open cursors before the import; the same number afterwards shows that no table
    // was opened.
    const size_t before = tables::session(1).cursors().size();
    file = write_file("cells.txt", cp("a`b`c\r\n\tя\r\n"));
    w->tabl_str->setText(file);
    prompts->expect("импорт производить по карретке", ui::Answer::Yes);
    w->Command8_click();
    EXPECT_EQ(tables::session(1).cursors().size(), before);
    EXPECT_TRUE(ui::forms().find_by_class("brow41n").isEmpty());
    auto* ed = qobject_cast<suite::TextEditor*>(ui::forms().find_by_class("texteditor").value(0));
    ASSERT_TRUE(ed);
    EXPECT_TRUE(core::same_file(core::just_path(ed->file_path()) + "/", workdir));
    // Compared as raw bytes, so the Cyrillic letter must come out in the code page of the input,
    // not in another encoding. The leading TAB of the second line is gone.
    EXPECT_EQ(core::read_file_bytes(ed->file_path()), cp("abc\r\nя\r\n"));
}

TEST_F(FlatImport, BothOffStoreNothing) {
    w = open_window();
    ASSERT_TRUE(w);
    w->Check2->setChecked(false);
    const size_t before = tables::session(1).cursors().size();
    // Counted before the export is written to the same folder, hence the one extra file expected
    // below.
    const int files = QDir(workdir).entryList(QDir::Files).size();
    w->tabl_str->setText(write_file("x.txt", "1\t2\r\n"));
    prompts->expect("карретке", ui::Answer::No);
    w->Command8_click();
    EXPECT_EQ(tables::session(1).cursors().size(), before);
    EXPECT_EQ(QDir(workdir).entryList(QDir::Files).size(), files + 1);  // only the export itself
    // The import window alone is left: neither a viewer nor a text editor was opened.
    EXPECT_TRUE(ui::forms().open_forms().size() == 1);
}

TEST_F(FlatImport, LongLinesSplitAndEmptyFilesAreStillHandedOver) {
    // A line is read in pieces of at most 8192 bytes, so these 8202 give one row of 8192
    // characters and one of 10. The lengths are checked in mtext2, a memo, as pole1 holds only 245
    // characters.
    QByteArray longline(8192 + 10, 'z');
    tables::Cursor* c = import(longline + "\r\n", false);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->reccount(), 2);
    c->go(1);
    EXPECT_EQ(c->value("mtext2").as_string().size(), 8192);
    c->go(2);
    EXPECT_EQ(c->value("mtext2").as_string(), QString(10, u'z'));
    // import() takes the first viewer it finds, so the old one must be gone before the second run.
    // The tables are closed and the records cleared as well, so that the loop below sees only the
    // messages of the empty file.
    ui::forms().clear_for_tests();
    for (int id : tables::sessions()) tables::session(id).close_all();
    prompts->clear_records();

    c = import(QByteArray(), false, "empty.txt");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->reccount(), 0);
    // With no line to read, the line count is never shown.
    for (const auto& r : prompts->records())
        EXPECT_FALSE(r.kind == ui::ScriptedPrompts::Record::Wait && r.text.startsWith("Обработано"))
            << r.text.toStdString();
}

TEST_F(FlatImport, ImportedTableReadsBackWithDbfread) {
    tables::Cursor* c = import(cp("Дебет\t60.01\r\nКредит\t51\r\n"), false);
    ASSERT_TRUE(c);
    // Reads the table with an independent reader, so that a mistake shared by the writer and the
    // reader of this program would show. Strict decoding makes a byte outside cp1251 fail the
    // script, and default=str turns values that JSON lacks into text.
    const QString script = QStringLiteral(
        "import dbfread, json, sys\n"
        "t = dbfread.DBF(sys.argv[1], encoding='cp1251', char_decode_errors='strict')\n"
        "print(json.dumps({'fields': t.field_names, 'rows': [dict(r) for r in t]}, ensure_ascii=False, "
        "default=str))\n");
    QProcess p;
    p.start("/usr/bin/python3", {"-c", script, c->dbf_path()});
    ASSERT_TRUE(p.waitForFinished(60000));
    // A script that fails, for instance because dbfread is not installed, fails the test here with
    // its own error output.
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    // Two pole columns, mtext2, num, parent and the ten audit columns make 15.
    EXPECT_EQ(o["fields"].toArray().size(), 15);
    const QJsonArray rows = o["rows"].toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject()["POLE1"].toString(), "Дебет");
    EXPECT_EQ(rows[1].toObject()["POLE2"].toString(), "51");
    EXPECT_EQ(rows[1].toObject()["MTEXT2"].toString(), "Кредит\t51");
    EXPECT_EQ(rows[1].toObject()["NUM"].toDouble(), 2);
    EXPECT_EQ(rows[0].toObject()["PARENT"].toString().size(), 10);
}

TEST_F(ImportTest, RowWriterRefusesATableItCannotWrite) {
    const QString path = workdir + "ro.dbf";
    tables::DbfFile::create(path, textimport::probe_layout(2, false));
    tables::UseOptions o;
    o.read_only = true;
    tables::Cursor& c = tables::session(1).use(path, o);
    try {
        // The refusal has to come from the constructor, before any row is written, and the message
        // must name the file.
        textimport::RowWriter w(c);
        ADD_FAILURE() << "a writer on a read-only table";
    } catch (const core::Error& e) {
        EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
    }
}

// Presses Esc when the first line's progress shows: the table exists then.
class EscAtFirstLine : public ui::ScriptedPrompts {
public:
    using ui::ScriptedPrompts::ScriptedPrompts;
    void wait(const QString& text, double timeout_s) override {
        // The base class goes first, so the message is recorded as usual before the cancel is
        // requested. The messages of the probe start with other words and request nothing.
        ui::ScriptedPrompts::wait(text, timeout_s);
        if (text.startsWith(QStringLiteral("Обработано"))) core::request_cancel();
    }
};

TEST_F(FlatImport, EscStopsTheImportAndDropsTheHalfBuiltTable) {
    // The prompts are replaced before the window opens, so the whole import talks to this object.
    // An unexpected question is reported as a failure.
    prompts = std::make_shared<EscAtFirstLine>([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
    ui::set_prompts(prompts);
    w = open_window();
    ASSERT_TRUE(w);
    const size_t before = tables::session(1).cursors().size();
    w->tabl_str->setText(write_file("esc.txt", "1\t2\r\n3\t4\r\n"));
    prompts->expect("карретке", ui::Answer::No);
    prompts->expect("Прервать?", ui::Answer::Yes);  // the escape handler's question
    // guarded() catches the interruption and answers false when the call did not run to its end.
    const bool ran = ui::guarded([this] { w->Command8_click(); });
    // Takes the request back, so that it cannot stop whatever runs next in the same process.
    core::clear_cancel();
    EXPECT_FALSE(ran);
    // The same number of cursors as before means that the table begun by the import was closed
    // again; the file must be closed too.
    EXPECT_EQ(tables::session(1).cursors().size(), before);
    EXPECT_TRUE(ui::forms().find_by_class("brow41n").isEmpty());
    EXPECT_FALSE(w->fd().is_open());
}
