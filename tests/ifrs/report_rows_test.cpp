// The report rows of pages 4 to 6 of the IFRS window, opened from the grid's
// menu on a browse window: the controls, the custom report and the model
// reports handed to the result viewer, the audit-file view, the file edit and
// the reference texts with their titles.

#include "browse/browse_fixture.h"
#include "ifrs_window_fixture.h"
#include "core/codepage.h"
#include "core/paths.h"
#include "core/unique_name.h"
#include "grid/scolumn.h"
#include "ifrs/file_dialog.h"
#include "ifrs/ifrs_forms.h"
#include "ifrs/sql2.h"
#include "ifrs/reference_texts.h"
#include "ifrs/report_rows.h"
#include "suite/ae_commanmsfo.h"
#include "suite/brow41n.h"
#include "suite/taskbar.h"
#include "suite/text_editor.h"
#include "suite/treebrow5n.h"
#include "ui/shortcut_menu.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using core::Value;

// Stands in for the reference-text viewer: keeps the arguments of every opening.
class ViewerSpy : public ui::Form {
public:
    // The name given to the base is the one the spy is registered under, and the one find_by_class
    // looks for when the open viewers are counted.
    ViewerSpy() : ui::Form(QStringLiteral("ae_commanmsfo")) {}
    // Shared by all spies, because the form registry creates them and the test never holds one
    // itself. The list lives until the program ends, so a test clears it before it counts.
    static std::vector<std::vector<Value>>& calls() {
        static std::vector<std::vector<Value>> c;
        return c;
    }

protected:
    bool Init(const std::vector<Value>& args) override {
        calls().push_back(args);
        return true;
    }
};

// The base fixture supplies the browse window (host), the work and program folders, the taskbar
// (tb) and the recorded message boxes (prompts). The file dialog is replaced: it returns `answer`,
// an empty one meaning cancel, and notes each request in `dialogs`.
class ReportRowsTest : public ifrs_test::IfrsWindowTest {
protected:
    void SetUp() override {
        IfrsWindowTest::SetUp();
        suite::register_treebrow5n();
        suite::register_text_editor();
        // The folder variables are set in quoted form, the form in which the tests later compare
        // them with the values the viewers receive.
        core::vars().declare_public(QStringLiteral("tmpworkdir"), Value::text(core::quote_folder(work)));
        core::vars().declare_public(QStringLiteral("tmpsubst"), Value::text(core::quote_folder(prog)));
    }
    void TearDown() override {
        IfrsWindowTest::TearDown();
        // One test registers ViewerSpy under this form name. The registry outlives the test, so
        // the real form is put back here after each test; otherwise later tests would open spies.
        suite::register_ae_commanmsfo();
    }

    // The title boxes of pages 4 to 6 that are bold, as "page:name".
    QStringList bold_boxes(ifrs::sql2* w) const {
        // The names come out in the order of report_rows(), not in the order of the presses. A
        // test that builds its expectation press by press therefore sorts both lists.
        QStringList out;
        for (const ifrs::report_row& r : ifrs::report_rows())
            if (ifrs::report_box(*w, r.page, r.box)->font().bold())
                out << QStringLiteral("%1:%2").arg(r.page).arg(r.box);
        return out;
    }
    // Cleaned, and compared with cleaned paths, so a trailing slash or a different separator does
    // not count as a different folder.
    static QString folder_now() { return QDir::cleanPath(core::default_folder()); }
    QStringList work_files() const { return QDir(work).entryList(QDir::Files); }
    // A tab-separated file of the working folder, CP1251, CR LF.
    QString text_file(const QString& name, const QStringList& lines) const {
        // The folder already ends in a slash, so the name is simply appended.
        const QString p = work + name;
        // The file is closed when this object goes out of scope, so its content is on disk before
        // the caller gets the path.
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QString& l : lines) f.write(core::to_cp1251(l) + "\r\n");
        return p;
    }
};

// Every control of pages 4 to 6 as the design gives it.
TEST_F(ReportRowsTest, EveryPageCarriesItsRowsCaptionsTooltipsAndPictures) {
    ifrs::sql2* w = ifrs_window();
    ASSERT_TRUE(w);
    struct Row {
        int page;
        const char* box;
        const char* title;
        const char* buttons;  // custom, reference, audit, edit, model
        const char* caption;  // the reference button's
        const char* tip;
    };
    // Titles, captions and tips are compared character for character, trailing blanks included, as
    // in the caption "счета ". A change of wording in the form has to be made here too.
    const Row rows[] = {
        {4, "Text1", "Консолидированный отчет о движении денежных средств (прямой метод)",
         "Command1 Command41 Command14 Command3 Command4", "IAS (7)",
         "Справка по консолидированному отчету о движении денежных средств (прямой метод)"},
        {4, "Text2", "Консолидированный отчет о движении денежных средств (удельный вес)",
         "Command5 Command6 Command7 Command8 Command9", "IAS (7)",
         "Справка по консолидированному отчету о движении денежных средств (удельный вес)"},
        {4, "Text3", "Консолидированный отчет о финансовом положении",
         "Command10 Command11 Command12 Command13 Command15", "IAS (1)",
         "Справка по структуре консолидированного отчета о финансовом положении   "},
        {4, "Text4", "Примечания к консолидированной финансовой отчетности",
         "Command16 Command17 Command18 Command19 Command20", "IAS (1)",
         "Справка по примечаниям к консолидированной финансовой отчетности"},
        {4, "Text5", "Консолидированный отчет о прибылях и убытках и прочем совокупном доходе (затрат по функциям)",
         "Command21 Command22 Command23 Command24 Command25", "IAS (1)",
         "Справка по консолидированному отчету о прибылях и убытках и прочем совокупном доходе (затрат по функциям)"},
        {4, "Text6", "Консолидированный отчет о прибылях и убытках и прочем совокупном доходе (по характеру затрат)",
         "Command26 Command27 Command28 Command29 Command30", "IAS (1)",
         "Справка по консолидированному отчету о прибылях и убытках и прочем совокупном доходе (по характеру "
         "затрат)"},
        {4, "Text7", "Консолидированный отчет об изменениях в собственном капитале",
         "Command31 Command32 Command33 Command34 Command35", "IAS (1)",
         "Справка по консолидированному отчету об изменениях в собственном капитале"},
        {4, "Text8", "Учетная политика по МСФО", "Command36 Command37 Command38 Command39 Command40", "IAS (8)",
         "Справка по положениям учетной политики по МСФО"},
        {5, "Text4", "Примечания к консолидированной финансовой отчетности",
         "Command16 Command17 Command18 Command19 Command20", "IAS (1)",
         "Справка по примечаниям к финансовой отчетнности"},
        {5, "Text1", "Оборотно-сальдовая ведомость (трасформация по МСФО)",
         "Command1 Command2 Command3 Command4 Command5", "счета ", "Расшифровка плана счетов по МСФО"},
        {6, "Text4", "Примечания к консолидированной финансовой отчетности",
         "Command16 Command17 Command18 Command19 Command20", "МСА", "Справка по процедурам и разделам аудита по МСФО"},
    };
    struct Kind {
        const char* picture;
        const char* tip;
    };
    // In the same order as the names in Row::buttons, so one index k serves both tables. The null
    // tip belongs to the reference button, whose tip differs from row to row and is taken from
    // Row.
    const Kind kinds[] = {{"export.bmp", "Произвольный отчет"},
                          {"help.bmp", nullptr},
                          {"wizard.bmp", "Просмотр аудиторского файла"},
                          {"edit.ico", "Редактировать файл"},
                          {"catalog.ico", "Запуск отчета автоматически"}};
    // Must run before the loop, which reads the accessible names and descriptions of the boxes and
    // buttons.
    w->apply_accessibility();
    for (const Row& r : rows) {
        const std::string where = std::to_string(r.page) + " " + r.box;
        QLineEdit* box = ifrs::report_box(*w, r.page, QString::fromLatin1(r.box));
        ASSERT_TRUE(box) << where;
        EXPECT_EQ(box->text(), QString::fromUtf8(r.title)) << where;
        EXPECT_FALSE(box->isReadOnly()) << where;
        // No row is bold in a fresh window; the other tests rely on this when they read the bold
        // boxes as the trace of earlier presses.
        EXPECT_FALSE(box->font().bold()) << where;
        // The description carries the control's own name, for boxes and buttons alike, so a
        // control can be told from its neighbours even where the visible texts repeat.
        EXPECT_EQ(box->accessibleDescription(), QString::fromLatin1(r.box)) << where;
        const QStringList names = QString::fromLatin1(r.buttons).split(u' ');
        for (int k = 0; k < 5; ++k) {
            QPushButton* b = ifrs::report_button(*w, r.page, names[k]);
            ASSERT_TRUE(b) << where << " " << names[k].toStdString();
            EXPECT_EQ(b->property("Picture").toString(), QString::fromLatin1(kinds[k].picture)) << where << k;
            // Only the reference button (k is 1) has a caption. The other four show just a
            // picture, which is why their accessible name has to repeat the tooltip.
            EXPECT_EQ(b->text(), k == 1 ? QString::fromUtf8(r.caption) : QString()) << where << k;
            EXPECT_EQ(b->toolTip(), QString::fromUtf8(k == 1 ? r.tip : kinds[k].tip)) << where << k;
            EXPECT_EQ(b->accessibleDescription(), names[k]) << where << k;
            if (k != 1) {
                EXPECT_EQ(b->accessibleName(), b->toolTip()) << where << k;
            }
            // isHidden() is true only for a control hidden explicitly. isVisible() would be false
            // for every control on a page that is not in front, so it could not be used here.
            EXPECT_TRUE(b->isEnabled() && !b->isHidden()) << where << k;
        }
    }
    // This button belongs to none of the five kinds in the table above, so its picture and tip are
    // checked separately.
    QPushButton* listing = ifrs::report_button(*w, 5, u"Command6");
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->property("Picture").toString(), QStringLiteral("note1.bmp"));
    EXPECT_EQ(listing->toolTip(), QStringLiteral("Листинг процедур"));
    EXPECT_TRUE(listing->text().isEmpty());
    // The heading labels and the general reference buttons.
    const struct {
        int page;
        const char* label;
        const char* general;
    } headings[] = {{4, "(IAS) 1 Представление финансовой отчетности", "Command2"},
                    {5, "Трансформационные действия по МСФО", "Command7"},
                    {6, "Аудит МСФО", "Command7"}};
    for (const auto& h : headings) {
        auto* label = w->child_as<QLabel>(QStringLiteral("pageframe1.page%1.label2").arg(h.page));
        ASSERT_TRUE(label) << h.page;
        EXPECT_EQ(label->text(), QString::fromUtf8(h.label));
        QPushButton* g = ifrs::report_button(*w, h.page, QString::fromLatin1(h.general));
        ASSERT_TRUE(g) << h.page;
        EXPECT_EQ(g->toolTip(), QStringLiteral("Общая справка по разделу"));
        EXPECT_EQ(g->property("Picture").toString(), QStringLiteral("help.bmp"));
        EXPECT_TRUE(g->text().isEmpty());
    }
    // Controls of the same name on pages 5 and 6 are the page's own.
    EXPECT_EQ(w->child(QStringLiteral("pageframe1.page6.text4")), ifrs::report_box(*w, 6, u"Text4"));
    // Box and button names repeat between pages, so a lookup needs the page number as well as the
    // name.
    EXPECT_NE(ifrs::report_box(*w, 5, u"Text4"), ifrs::report_box(*w, 6, u"Text4"));
}

TEST_F(ReportRowsTest, ACustomReportShowsThePickedFileUnregisteredAndBoldsOnlyItsRow) {
    ifrs::sql2* w = ifrs_window();
    ASSERT_TRUE(w);
    // At most three TABs a line: four text columns and num.
    answer = text_file(QStringLiteral("отчет.txt"),
                       {QStringLiteral("a\tb\tc\td"), QStringLiteral("e"), QStringLiteral("\t(1,234)\t\t-")});
    struct Case {
        int page;
        const char* button;
        const char* bold;
    };
    // The cases run in one window and build on each other: viewers stay open and boxes stay bold,
    // so counts and bold lists are compared with the state before each press.
    const Case cases[] = {{4, "Command5", "4:Text2"},
                          {4, "Command31", "4:Text7"},
                          {5, "Command1", "5:Text1"},
                          {6, "Command16", "6:Text4"}};
    int shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Taken before the press, because the rows of earlier cases remain bold. In the third case
        // it holds 4:Text2 and 4:Text7, and the press must add 5:Text1 and nothing else.
        const QStringList bold_before = bold_boxes(w);
        const int entries = int(tb->entries().size());
        dialogs.clear();
        ifrs::click_report_button(*w, c.page, QString::fromLatin1(c.button));
        ASSERT_EQ(viewers().size(), ++shown);
        // A request is recorded as the folder, the extensions and the three captions, joined by
        // "|". Exactly one dialog appears for each press, and it opens in the working folder, not
        // in the program folder.
        EXPECT_EQ(dialogs, QStringList{QDir::cleanPath(work) + u'/' + QStringLiteral("|txt;prg|Файл|Выбор|Файл")});
        suite::brow41n* v = viewers().back();
        const QJsonObject snap = v->snapshot();
        // Four text columns and NUM make 5, while n_tab counts the text columns alone and gives 4.
        EXPECT_EQ(snap.value("indexarr").toDouble(), 5);
        EXPECT_EQ(w->property("n_tab").toInt(), 4);
        EXPECT_EQ(texts(snap.value("f_otchetsk")), QStringList({"POLE1", "POLE2", "POLE3", "POLE4", "NUM"}));
        // The viewer gets the table's name twice, as lc_name and as a5, and both must be the table
        // the window has just built.
        EXPECT_EQ(snap.value("lc_name").toString(), w->c_table());
        EXPECT_EQ(snap.value("a5").toString(), w->c_table());
        EXPECT_EQ(snap.value("a1").toString(), host->fform);
        EXPECT_EQ(snap.value("a2").toDouble(), host->PageN());
        EXPECT_EQ(snap.value("a4").toString(), core::quote_folder(work));
        // One record a line, short lines included: "e" fills one column of four and still counts.
        EXPECT_EQ(snap.value("reccount").toDouble(), 3);
        EXPECT_EQ(v->session_id(), host->PageN()) << "loaded in the browse window's data session";
        tables::Cursor* rows = v->cursor();
        ASSERT_TRUE(rows);
        // The third line, "\t(1,234)\t\t-", splits into an empty value, "(1,234)", an empty value
        // and "-". The second one must arrive as written, not turned into a negative number.
        rows->go(3);
        EXPECT_EQ(rows->value(QStringLiteral("pole2")).as_string(), QStringLiteral("(1,234)"));
        // A model report does the opposite and adds one entry for each viewer.
        EXPECT_EQ(int(tb->entries().size()), entries) << "a custom report's viewer is not registered";
        QStringList expected = bold_before;
        if (!expected.contains(QString::fromLatin1(c.bold))) expected << QString::fromLatin1(c.bold);
        QStringList now = bold_boxes(w);
        now.sort();
        expected.sort();
        EXPECT_EQ(now, expected);
        EXPECT_EQ(folder_now(), QDir::cleanPath(prog)) << "the program folder is current afterwards";
        EXPECT_EQ(core::vars().text(QStringLiteral("tmpworkdir")), host->tmpworkdir);
    }
    EXPECT_TRUE(QFile::exists(answer)) << "the picked file stays";
    EXPECT_TRUE(prompts->boxes().empty());
}

// A cancelled dialog, the name of no file, a file the import refuses, and a
// browse window closed since: nothing is handed over, the box is bold.
TEST_F(ReportRowsTest, ACustomReportWithoutATableHandsNothingOver) {
    ifrs::sql2* w = ifrs_window();
    ASSERT_TRUE(w);
    // A single line of 300 values separated by tabs.
    QStringList too_wide;
    too_wide << QStringList(300, QStringLiteral("x")).join(u'\t');
    struct Case {
        const char* what;
        QString file;
        int boxes;  // message boxes shown
    };
    // The wide file is written while this table is built, so it exists before the first press. The
    // file new.txt is never written, and its missing content is passed over without a message.
    const Case cases[] = {
        {"cancelled", QString(), 0},
        {"a new file's name", work + QStringLiteral("new.txt"), 0},
        {"more columns than a cursor holds", text_file(QStringLiteral("wide.txt"), too_wide), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps the count of message boxes to the case at hand, since the recorder would otherwise
        // add them up.
        prompts->clear_records();
        answer = c.file;
        ifrs::click_report_button(*w, 4, u"Command36");
        EXPECT_TRUE(viewers().isEmpty());
        EXPECT_EQ(core::vars().text(QStringLiteral("lc_name")), QStringLiteral("тест")) << "the values before stay";
        // The three cases press the same button, so the list stays at one name. The row turns bold
        // even though no table came out of the press.
        EXPECT_EQ(bold_boxes(w), QStringList{QStringLiteral("4:Text8")});
        EXPECT_EQ(folder_now(), QDir::cleanPath(prog));
        EXPECT_EQ(int(prompts->boxes().size()), c.boxes);
    }
    // Picking the name of a file that does not exist must not create it.
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("new.txt")));
    // The trial-balance run bolds its own row only, also when its dialog is cancelled.
    answer.clear();
    // This is the model button of the trial-balance row. It asks for a file, where the other model
    // buttons load a stored template, so it is tested here and left out of the model-report cases.
    ifrs::click_report_button(*w, 5, u"Command5");
    EXPECT_EQ(bold_boxes(w), QStringList({QStringLiteral("4:Text8"), QStringLiteral("5:Text1")}));

    host->Release();
    // Lets the closing finish before the next press, so that the window meets a browse window that
    // is really gone.
    QApplication::processEvents();
    prompts->clear_records();
    dialogs.clear();
    const auto shown = viewers().size();  // the run shows its mapping table
    ifrs::click_report_button(*w, 4, u"Command1");
    // The missing browse window is noticed before a file is asked for: no dialog, just the one
    // message.
    EXPECT_TRUE(dialogs.isEmpty());
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_EQ(prompts->boxes()[0].text, ifrs::closed_browse_window.toString());
    EXPECT_EQ(viewers().size(), shown);
}

// Every model-report button: its template written out, loaded, shown linked
// and registered, and the file gone afterwards.
TEST_F(ReportRowsTest, EveryModelReportShowsItsTemplateLinkedAndLeavesNoFile) {
    ifrs::sql2* w = ifrs_window();
    ASSERT_TRUE(w);
    struct Case {
        int page;
        const char* button;
        const char* box;
        const char* model;
        // The size of the template. NUM is not counted in the columns, so indexarr must be one
        // higher: 5 columns give 6, the 14 of the equity statement give 15.
        int lines, columns;
    };
    const Case cases[] = {
        {4, "Command4", "Text1", "model_cashflow_direct", 51, 5},
        {4, "Command9", "Text2", "model_cashflow_indirect", 83, 5},
        {4, "Command15", "Text3", "model_financial_position", 62, 6},
        {4, "Command20", "Text4", "model_notes", 100, 2},
        {4, "Command25", "Text5", "model_income_by_function", 54, 5},
        {4, "Command30", "Text6", "model_income_by_nature", 68, 5},
        {4, "Command35", "Text7", "model_changes_in_equity", 34, 14},
        {4, "Command40", "Text8", "model_policies", 96, 3},
        {5, "Command20", "Text4", "model_notes_outline", 85, 2},
        {6, "Command20", "Text4", "model_audit_index", 73, 2},
    };
    int shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // Read before each press, because earlier viewers stay registered and the list keeps
        // growing.
        const int entries = int(tb->entries().size());
        ifrs::click_report_button(*w, c.page, QString::fromLatin1(c.button));
        ASSERT_EQ(viewers().size(), ++shown);
        suite::brow41n* v = viewers().back();
        const QJsonObject snap = v->snapshot();
        EXPECT_EQ(snap.value("reccount").toDouble(), c.lines);
        EXPECT_EQ(snap.value("indexarr").toDouble(), c.columns + 1);
        EXPECT_EQ(texts(snap.value("f_otchetsk")).last(), QStringLiteral("NUM"));
        // The viewer opens on the first record, although loading has gone through the whole table.
        EXPECT_EQ(snap.value("recno").toDouble(), 1);
        EXPECT_EQ(snap.value("a2").toDouble(), host->PageN());
        ASSERT_EQ(int(tb->entries().size()), entries + 1);
        // A new entry goes to the end of the list and carries the viewer's own name and caption.
        EXPECT_EQ(tb->entries().back().name, v->name());
        EXPECT_EQ(tb->entries().back().caption, v->caption());
        // The first line as the template holds it, its amounts still text.
        tables::Cursor* rows = v->cursor();
        ASSERT_TRUE(rows);
        // The expectation is read from the template itself, so a change of its wording needs no
        // change here. Only its line and column counts are fixed in the cases above.
        const QStringList first = ifrs::text_lines(QString::fromLatin1(c.model)).first().split(u'\t');
        rows->go(1);
        // Columns are named from pole1, values are counted from 0. The loop follows the first
        // line, which may hold fewer values than the table has columns.
        for (int i = 0; i < first.size(); ++i)
            EXPECT_EQ(rows->value(QStringLiteral("pole%1").arg(i + 1)).as_string(), first[i]) << i;
        EXPECT_TRUE(ifrs::report_box(*w, c.page, QString::fromLatin1(c.box))->font().bold());
        // The template passes through a file in the working folder, which must be removed again
        // once its rows are in the table.
        EXPECT_TRUE(work_files().isEmpty()) << work_files().join(u' ').toStdString();
        EXPECT_EQ(folder_now(), QDir::cleanPath(prog));
        EXPECT_EQ(w->data_session(), host->PageN());
    }
    // Bold boxes add up over the presses. Pages 4, 5 and 6 have 8, 2 and 1 rows, which makes 11,
    // and the trial balance was not run.
    EXPECT_EQ(bold_boxes(w).size(), 10) << "every row but the trial balance's";
    // The same button twice: two tables, two viewers, each registered.
    ifrs::click_report_button(*w, 4, u"Command4");
    ASSERT_EQ(viewers().size(), shown + 1);
    // viewers()[0] comes from the first case, which pressed this same button. Its table must stay
    // in use beside the new one, so both the alias and the form name have to differ.
    EXPECT_NE(viewers().back()->shown_alias(), viewers()[0]->shown_alias());
    EXPECT_NE(tb->entries().back().name, viewers()[0]->name());
    EXPECT_TRUE(prompts->boxes().empty());
}

TEST_F(ReportRowsTest, AModelReportNeverOverwritesAFileAndAFolderThatTakesNoneShowsWhy) {
    // The name drawn first is taken: the model file takes the next, the file there stays.
    ifrs::sql2* w = ifrs_window();
    ASSERT_TRUE(w);
    // The same seed gives the same series of names. Seeding with 77, drawing one name for the file
    // below and seeding with 77 again makes the window draw exactly that name first, so the clash
    // is certain.
    core::seed_unique_names(77);
    const QString taken = work + core::unique_name() + QStringLiteral(".txt");
    QFile other(taken);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("keep\r\n");
    // Closed before the press, so that "keep" is on disk when the window looks for a free name.
    other.close();
    core::seed_unique_names(77);
    ifrs::click_report_button(*w, 4, u"Command4");
    ASSERT_EQ(viewers().size(), 1);
    // 51 is the line count of the direct cash-flow template. Loading the existing file by mistake
    // would give a single record.
    EXPECT_EQ(viewers().back()->snapshot().value("reccount").toDouble(), 51);
    // Only the file that was there before is left: the model file written under the next name has
    // been deleted, and the clean-up did not touch its neighbour.
    EXPECT_EQ(work_files(), QStringList{QFileInfo(taken).fileName()});
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("keep\r\n"));
    other.close();

    // A working folder that is not there: a message, nothing handed over, nothing deleted.
    core::vars().set(QStringLiteral("tmpworkdir"), Value::text(core::quote_folder(dir.path() + "/gone/")));
    ifrs::click_report_button(*w, 4, u"Command9");
    // The one viewer is from the first press; the failed one adds none.
    EXPECT_EQ(viewers().size(), 1);
    ASSERT_EQ(prompts->boxes().size(), 1u);
    // Only the beginning of the message is compared.
    EXPECT_TRUE(prompts->boxes()[0].text.startsWith(QStringLiteral("Файл шаблона не записан")));
    EXPECT_TRUE(QFile::exists(taken));
    EXPECT_EQ(folder_now(), QDir::cleanPath(prog));
}

TEST_F(ReportRowsTest, AnAuditFileViewerTakesTheFirstFreeTreeNameAndSilencesOnlyItsOpening) {
    ifrs::sql2* w = ifrs_window();
    ASSERT_TRUE(w);
    // Names 1 and 3 are taken and 2 is left open between them, so the test can tell the first free
    // name from the one after the last, which would be tkname4.
    for (const char* n : {"tkname1", "tkname3"}) ui::forms().open_linked(QStringLiteral("treebrow5n"), n, {});
    // Each open viewer is held in a public variable of its own name. The cast gives null when the
    // variable is not set or holds no such form, so a null result means that the name is free.
    auto holder = [](int n) {
        return qobject_cast<suite::treebrow5n*>(
            core::vars().get_or(QStringLiteral("tkname%1").arg(n), Value()).as_object());
    };
    // A known setting in place before the press. The opening switches errors off for its own
    // duration, and this value shows whether it puts back what it found.
    core::ErrorScope reporting(core::ErrorMode::Reporting);
    ifrs::click_report_button(*w, 6, u"Command18");
    EXPECT_EQ(core::error_mode(), core::ErrorMode::Reporting) << "the setting before comes back";
    suite::treebrow5n* v = holder(2);
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->kept_on_top()) << "above the IFRS window, not hidden behind it";
    const QJsonArray args = v->received().value("args").toArray();
    // The first of the seven is not compared directly; main_window() below shows that the viewer
    // took the browse window's name from it.
    ASSERT_EQ(args.size(), 7);
    EXPECT_EQ(v->main_window(), host->fform) << "the browse window handed over names it";
    EXPECT_EQ(args[1].toDouble(), host->PageN());
    EXPECT_EQ(args[2].toString(), host->tmpworkdir);
    EXPECT_EQ(args[3].toString(), host->tmpsubst);
    // The position is that of the frame around the window, or of the window itself when it has no
    // frame. The vertical value is passed before the horizontal one.
    const QWidget* at = w->sub_window() ? static_cast<QWidget*>(w->sub_window()) : w;
    EXPECT_EQ(args[4].toDouble(), at->y());
    EXPECT_EQ(args[5].toDouble(), at->x());
    EXPECT_EQ(args[6].toString(), QStringLiteral("tkname2"));
    EXPECT_EQ(core::vars().text(QStringLiteral("tmpsubst")), host->tmpsubst);
    // Opening an audit file leaves the title box alone; only the custom and model reports mark
    // their row.
    EXPECT_TRUE(bold_boxes(w).isEmpty());
    // Its name is free again once it has closed.
    v->Release();
    // The name is given up only when the closing has gone through the event loop; a press before
    // that could still find it taken.
    QApplication::processEvents();
    ifrs::click_report_button(*w, 4, u"Command14");
    EXPECT_TRUE(holder(2));
    // Name 2 has been used again, although 4 was free as well: the search starts from 1 at each
    // press.
    EXPECT_FALSE(holder(4));

    // All 26 taken: the user is asked; No opens nothing, Yes replaces the 26th.
    for (int n = 4; n <= 26; ++n)
        ui::forms().open_linked(QStringLiteral("treebrow5n"), QStringLiteral("tkname%1").arg(n), {});
    // A QPointer turns null when its form is destroyed. This tells a replaced viewer from the old
    // one, which the name alone cannot do, as both are tkname26.
    QPointer<suite::treebrow5n> last = holder(26);
    const auto count = [] { return ui::forms().find_by_class(QStringLiteral("treebrow5n")).size(); };
    ASSERT_EQ(count(), 26);
    // The question is recognised by its first line, the part before the first carriage return. The
    // answer has to be queued before the press, because the question is asked during it.
    prompts->expect(ifrs::all_viewers_open.toString().section(u'\r', 0, 0), ui::Answer::No);
    ifrs::click_report_button(*w, 5, u"Command3");
    EXPECT_EQ(count(), 26);
    EXPECT_EQ(holder(26), last.data());
    prompts->expect(ifrs::all_viewers_open.toString().section(u'\r', 0, 0), ui::Answer::Yes);
    ifrs::click_report_button(*w, 5, u"Command3");
    // The old viewer is destroyed through the event loop, so the pointer is read only after this.
    QApplication::processEvents();
    EXPECT_FALSE(last) << "the 26th gave way";
    ASSERT_TRUE(holder(26));
    EXPECT_EQ(holder(26)->received().value("args").toArray()[6].toString(), QStringLiteral("tkname26"));
    // One closed and one opened, so the number stays at 26.
    EXPECT_EQ(count(), 26);
    EXPECT_TRUE(prompts->all_answered());
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join(u'\n').toStdString();
}

TEST_F(ReportRowsTest, AFileEditOpensTheEditorForItsExtensionsInAnyLetterCase) {
    ifrs::sql2* w = ifrs_window();
    ASSERT_TRUE(w);
    // The only one of the names below that exists on disk. The others show that the extension
    // alone decides, even for a file that is not there.
    text_file(QStringLiteral("a.txt"), {QStringLiteral("строка")});
    struct Case {
        const char* name;  // "" cancels
        bool opens;
    };
    // The set that opens is wider than the dialog's own list: xml and mnx are not offered there
    // but still open. The entry "h" is a name without an extension, so it is refused although
    // files of type h are offered.
    const Case cases[] = {{"a.txt", true}, {"b.LOG", true},  {"c.Xml", true},  {"новый.ini", true}, {"d.prg", true},
                          {"e.mnx", true}, {"f.doc", false}, {"g.dbf", false}, {"h", false},        {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Editors of earlier cases stay open, so each case is measured against the number before
        // it.
        const auto before = ui::forms().find_by_class(QStringLiteral("texteditor")).size();
        dialogs.clear();
        // An empty name becomes an empty answer, which the window takes as a cancelled dialog;
        // otherwise the full path is given.
        answer = *c.name ? work + QString::fromUtf8(c.name) : QString();
        ifrs::click_report_button(*w, 4, u"Command39");
        EXPECT_EQ(dialogs, QStringList{QDir::cleanPath(work) + u'/' +
                                       QStringLiteral("|txt;prg;lbt;lbx;h;ini;log;qpr|Файл|Выбор|Файл")});
        const auto editors = ui::forms().find_by_class(QStringLiteral("texteditor"));
        // Must stop the test on a wrong count, since the last editor is read right after it.
        ASSERT_EQ(editors.size(), before + (c.opens ? 1 : 0));
        if (c.opens) {
            EXPECT_EQ(editors.back()->get(QStringLiteral("FilePath")).as_string(), answer);
            EXPECT_TRUE(editors.back()->kept_on_top());
        }
        // A report button goes back to the program folder; the edit button does not, and this
        // holds for refused names and a cancelled dialog too.
        EXPECT_EQ(folder_now(), QDir::cleanPath(work)) << "the working folder stays current";
    }
    EXPECT_TRUE(bold_boxes(w).isEmpty());
    EXPECT_TRUE(viewers().isEmpty());
    EXPECT_TRUE(prompts->boxes().empty());
}

// The statement rows 1 to 6 of page 4 edit in the browse window's data
// session and keep the window there; the other rows leave the window's own.
TEST_F(ReportRowsTest, AFileEditOfTheStatementRowsWorksInTheBrowseWindowsSession) {
    ifrs::sql2* w = ifrs_window();
    ASSERT_TRUE(w);
    answer = QString();  // the dialog cancelled: the session changes all the same
    // A session number that surely differs from the browse window's, so a change to that session
    // can be seen.
    const int own = host->PageN() + 7;
    for (const ifrs::report_row& r : ifrs::report_rows()) {
        SCOPED_TRACE(QStringLiteral("%1:%2").arg(r.page).arg(r.edit).toStdString());
        // Set again for each row, because a statement row leaves the window in the browse window's
        // session and the next row would start from there.
        w->set_data_session(own);
        ifrs::click_report_button(*w, r.page, r.edit);
        // On page 4 this leaves Text1 to Text6. Pages 5 and 6 have boxes of the same names, so the
        // page has to be tested as well.
        const bool statement = r.page == 4 && r.box != u"Text7" && r.box != u"Text8";
        EXPECT_EQ(w->data_session(), statement ? host->PageN() : own);
    }
    // Each press has asked for a file exactly once, whichever session it worked in.
    EXPECT_EQ(dialogs.size(), ifrs::report_rows().size());
}

// The dialog's new-file button: off until a name is typed, then it gives
// that name in the folder shown, a file that need not exist; the confirm
// button takes existing files only.
TEST_F(ReportRowsTest, TheFileDialogsNewFileButtonGivesTheTypedName) {
    // Takes out the fixture's replacement, so the real dialog is built from here on and `answer`
    // no longer has a say.
    ifrs::set_file_dialog({});
    const ifrs::file_request req{QStringLiteral("txt;prg"), QStringLiteral("Файл"), QStringLiteral("Выбор"),
                                 QStringLiteral("Файл")};
    // Declared before the dialog, which keeps a pointer to it, so that it is destroyed after the
    // dialog.
    QString chosen;
    // Built but not run: its captions and the state of its buttons can be read without a modal
    // loop.
    std::unique_ptr<QFileDialog> dlg(ifrs::make_file_dialog(work, req, &chosen));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Файл"));
    EXPECT_EQ(dlg->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dlg->labelText(QFileDialog::Accept), QStringLiteral("Выбор"));
    EXPECT_EQ(dlg->labelText(QFileDialog::FileName), QStringLiteral("Файл"));
    auto* fresh = dlg->findChild<QPushButton*>(QStringLiteral("cmdNew"));
    // This is the name Qt gives the file-name field of its own, non-native dialog. A native dialog
    // would have no such child to find.
    auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(fresh && name);
    EXPECT_EQ(fresh->text(), QStringLiteral("Новый"));
    EXPECT_FALSE(fresh->isEnabled());

    // Through choose_file, as the edit-file button runs it: the editor opens on the new name.
    prompts->expect_modal(QStringLiteral("getfile"), [](QWidget* d) {
        // Runs while the press further down is waiting in the modal dialog. The handler has to be
        // set up before that press, or nothing would close the dialog.
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("новый.txt"));
        auto* b = d->findChild<QPushButton*>(QStringLiteral("cmdNew"));
        // Typing the name must have switched the button on by now, with no further event needed.
        ASSERT_TRUE(b->isEnabled());
        b->click();
    });
    ifrs::sql2* w = ifrs_window();
    ASSERT_TRUE(w);
    ifrs::click_report_button(*w, 4, u"Command39");
    const auto editors = ui::forms().find_by_class(QStringLiteral("texteditor"));
    ASSERT_EQ(editors.size(), 1);
    EXPECT_EQ(editors.back()->get(QStringLiteral("FilePath")).as_string(),
              QDir::cleanPath(work + QStringLiteral("новый.txt")));
    // The editor holds the name only; opening it writes no file.
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("новый.txt")));
    EXPECT_TRUE(prompts->all_answered());
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join(u'\n').toStdString();
}

// Every reference, listing and general button: its text, its title in its
// place, the title box's value as it stands at the press.
TEST_F(ReportRowsTest, ReferenceButtonsShowTheirTextsUnderTheirTitles) {
    // From here the window's reference buttons open spies. TearDown registers the real viewer
    // again.
    ui::forms().register_form(QStringLiteral("ae_commanmsfo"), [] { return new ViewerSpy; });
    // The list is static and may still hold the openings of an earlier run.
    ViewerSpy::calls().clear();
    ifrs::sql2* w = ifrs_window();
    ASSERT_TRUE(w);
    struct Case {
        int page;
        const char* button;
        const char* text;
        const char* box;  // whose value is the title; "" for a fixed title
        const char* fixed;
        // Usually the arguments are the text and the title. With this set, a false value stands
        // between them and the title moves to third place.
        bool third;  // the title in the third place
    };
    const Case cases[] = {
        {4, "Command41", "ias7_reports_page", "Text1", "", false},
        {4, "Command6", "ias7_reports_page", "Text2", "", false},
        {4, "Command11", "ref_ias1_position", "Text3", "", false},
        {4, "Command17", "ref_ias1_notes", "Text4", "", false},
        {4, "Command22", "ref_ias1_income_single", "Text5", "", false},
        {4, "Command27", "ref_ias1_income_two", "Text6", "", false},
        {4, "Command32", "ref_changes_in_equity", "Text7", "", true},
        {4, "Command37", "ref_ias8_policies", "Text8", "", false},
        {4, "Command2", "ref_reports_general", "", "(IAS)1 Представление финансовой отчетности", false},
        {5, "Command17", "ref_ias1_notes", "Text4", "", false},
        {5, "Command2", "ref_chart_of_accounts", "Text1", "", false},
        {5, "Command6", "ref_procedures_listing", "Text1", "", false},
        {5, "Command7", "ref_transformation_general", "", "Общая справка по трансформации по МСФО", false},
        {6, "Command17", "ref_audit_sections", "Text4", "", false},
        {6, "Command7", "ref_audit_general", "", "Общая справка по аудиту по МСФО", false},
    };
    // Counts the presses so far, and with them the recorded openings; it also varies the titles
    // typed below.
    int pressed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + " " + c.button);
        QString title = QString::fromUtf8(c.fixed);
        if (*c.box) {
            // Edited before the press (an emptied box gives an empty title).
            QLineEdit* box = ifrs::report_box(*w, c.page, QString::fromLatin1(c.box));
            // Every third press starts from an emptied box. Press 0 gives an empty title, press 1
            // gives "  правлено 1 ". The blanks at both ends show that the title is passed on
            // untrimmed, and the number that it is read at this press and not kept from an earlier
            // one.
            title = pressed % 3 == 0 ? QString() : QStringLiteral("  правлено %1 ").arg(pressed);
            box->setText(title);
        }
        ifrs::click_report_button(*w, c.page, QString::fromLatin1(c.button));
        ++pressed;
        ASSERT_EQ(int(ViewerSpy::calls().size()), pressed);
        const std::vector<Value>& args = ViewerSpy::calls().back();
        ASSERT_EQ(args.size(), c.third ? 3u : 2u);
        EXPECT_EQ(args[0].as_string(), ifrs::text_resource(QString::fromLatin1(c.text)));
        // The title is the last argument in both forms of the call, so one check covers the two.
        EXPECT_EQ(args.back().as_string(), title);
        if (c.third) {
            EXPECT_FALSE(args[1].as_bool());
        }
    }
    // A second press opens another viewer with the same text.
    ifrs::click_report_button(*w, 4, u"Command11");
    ASSERT_EQ(int(ViewerSpy::calls().size()), pressed + 1);
    // Index 2 is the first press of this button, the third case above. Only the text is compared.
    EXPECT_EQ(ViewerSpy::calls().back()[0].as_string(), ViewerSpy::calls()[2][0].as_string());
    const QList<ui::Form*> shown = ui::forms().find_by_class(QStringLiteral("ae_commanmsfo"));
    // None of the viewers has been closed: 15 cases and the repeated press make 16.
    EXPECT_EQ(int(shown.size()), pressed + 1) << "each press opens another viewer";
    for (ui::Form* v : shown) EXPECT_TRUE(v->kept_on_top()) << "above the IFRS window";
    EXPECT_TRUE(bold_boxes(w).isEmpty()) << "no reference button bolds its row";
    EXPECT_TRUE(viewers().isEmpty());

    // The class alone gives the two "IAS (7)" buttons no action.
    ViewerSpy::calls().clear();
    // Created directly and not through ifrs_window(), so it has just what the class itself
    // provides. The action of the two buttons is added when the window is opened the usual way.
    ifrs::sql2 plain;
    ifrs::click_report_button(plain, 4, u"Command41");
    ifrs::click_report_button(plain, 4, u"Command6");
    EXPECT_TRUE(ViewerSpy::calls().empty());
    // Another reference button works on the bare class too, which shows that the two silent ones
    // are not silent for want of a browse window.
    ifrs::click_report_button(plain, 4, u"Command11");
    EXPECT_EQ(ViewerSpy::calls().size(), 1u);
}

}  // namespace
