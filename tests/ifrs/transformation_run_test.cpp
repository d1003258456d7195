// The result hand-over of the IFRS window (plain and linked opening) and the
// trial-balance transformation run on a browse window, with the result viewer
// and the task bar of the suite.

#include "browse/browse_fixture.h"
#include "ifrs_window_fixture.h"
#include "core/codepage.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "grid/scolumn.h"
#include "ifrs/file_dialog.h"
#include "ifrs/ifrs_forms.h"
#include "ifrs/sql2.h"
#include "ifrs/model_file.h"
#include "ifrs/reference_texts.h"
#include "ifrs/report_rows.h"
#include "ifrs/result_handover.h"
#include "ifrs/transformation_run.h"
#include "suite/brow41n.h"
#include "suite/taskbar.h"
#include "support/esc_at_poll.h"
#include "ui/shortcut_menu.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>

namespace {

using core::Value;

// The result viewer, noting the IFRS window's state while it opens.
class ProbeViewer : public suite::brow41n {
public:
    // Static because the viewer is created by a registered factory that gets no arguments, so a
    // test has no instance to set up beforehand. Set it before the hand-over; the QPointer turns
    // null if the watched window is destroyed.
    static inline QPointer<QWidget> watched;
    // Written while the viewer opens and read once the hand-over has returned, when the window
    // itself already has another state.
    static inline Qt::WindowStates seen;

protected:
    // The state is sampled before the base Init runs, so it shows what the hand-over had done to
    // the window by then, not what the viewer does later.
    bool Init(const std::vector<core::Value>& args) override {
        if (watched) seen = watched->windowState();
        return suite::brow41n::Init(args);
    }
};

class TransformationTest : public ifrs_test::IfrsWindowTest {
protected:
    // Name and caption must match in the same entry, so an entry with the right name but a stale
    // caption does not count.
    bool on_task_bar(const ui::Form* f) const {
        for (const auto& e : tb->entries())
            if (e.name == f->name() && e.caption == f->caption()) return true;
        return false;
    }

    // Lines in Windows-1251, each ended by CR LF, in the working folder.
    QString trial_balance(const QStringList& lines) {
        // The TABs inside a line pass through unchanged and separate the cells. The file name is
        // fixed, so a later call in the same test replaces the earlier trial balance.
        QByteArray b;
        for (const QString& l : lines) b += core::to_cp1251(l) + "\r\n";
        const QString p = work + QStringLiteral("tb.txt");
        core::write_file_bytes(p, b);
        return p;
    }
    // One column as texts, in the order the cursor is scanned. Numbers go through QString::number,
    // so a num of 3 reads "3", while texts are not trimmed, so "60 " stays distinct from "60".
    static QStringList field(tables::Cursor& c, const QString& f) {
        QStringList out;
        c.scan({}, [&](tables::Cursor& r) {
            const Value v = r.value(f);
            out << (v.is_numeric() ? QString::number(v.as_double()) : v.as_string());
            return true;
        });
        return out;
    }
    suite::brow41n* viewer_of(const QString& alias) const {
        for (suite::brow41n* v : viewers())
            if (v->shown_alias().compare(alias, Qt::CaseInsensitive) == 0) return v;
        return nullptr;
    }
};

// ---- The hand-over -----------------------------------------------------------------------

TEST_F(TransformationTest, PlainHandOverPublishesTheValuesAndShowsTheTableAtItsFirstNumberUnregistered) {
    ifrs::sql2* w = ifrs_window();
    ASSERT_TRUE(w);
    const int entries = int(tb->entries().size());
    tables::Session& s = tables::session(w->data_session());
    // Rows out of num order, an old tag num on another key, a longer f_otchetsk before.
    auto& c = s.create_cursor(QStringLiteral("shown"), {{"pole1", 'M'}, {"pole2", 'M'}, {"num", 'N', 20}});
    // Record 2 gets num 1, so the viewer standing on record 2 later shows that it follows num and
    // not the order of appending.
    for (int n : {3, 1, 2})
        c.append({Value::memo(QStringLiteral("r%1").arg(n)), Value::memo(QString()), Value::number(n, 20, 0)});
    // The tag is named num but its key is pole1, so a hand-over that merely found a tag of that
    // name would keep the wrong key.
    c.index_on(QStringLiteral("pole1"), QStringLiteral("num"), true);
    core::vars().declare_public(QStringLiteral("f_otchetsk"));
    // Ten elements against the three fields of the table: the exact list of three names checked
    // below fails if leftovers of the longer array remain.
    core::vars().dimension(QStringLiteral("f_otchetsk"), 10);
    // Another table is made current, so the check that the shown one is selected afterwards cannot
    // pass by accident.
    s.select(QStringLiteral("jour"));
    // Inside an MDI area the window state belongs to the sub-window that wraps the form; without
    // one, the form carries it itself.
    QWidget* outer = w->sub_window() ? static_cast<QWidget*>(w->sub_window()) : w;
    // Starting from maximised separates "set to normal" from "put back as it was", which would
    // leave the window maximised.
    outer->showMaximized();
    ProbeViewer::watched = outer;
    // Must come before the hand-over, which then gets the probe when it asks for a brow41n form.
    ui::forms().register_form(QStringLiteral("brow41n"), [] { return new ProbeViewer; });

    ui::Form* v = ifrs::hand_over_result(*w, QStringLiteral("shown"), ifrs::opening::plain);
    auto* viewer = qobject_cast<suite::brow41n*>(v);
    ASSERT_TRUE(viewer);
    // Shown above the IFRS window, which stays above the browse windows.
    EXPECT_TRUE(viewer->kept_on_top());
    EXPECT_TRUE(viewer->isVisible());
    const QJsonObject snap = viewer->snapshot();
    // Three fields: pole1, pole2 and num. The same count is the length of f_otchetsk.
    EXPECT_EQ(snap.value("indexarr").toDouble(), 3);
    EXPECT_EQ(texts(snap.value("f_otchetsk")), QStringList({"POLE1", "POLE2", "NUM"}));
    EXPECT_EQ(snap.value("lc_name").toString(), QStringLiteral("SHOWN"));
    // Compared with a JSON false rather than through toBool(), which would also give false for a
    // missing key.
    EXPECT_EQ(snap.value("lc_proc"), QJsonValue(false));
    EXPECT_EQ(snap.value("a1").toString(), host->fform);
    EXPECT_EQ(snap.value("a2").toDouble(), host->PageN());
    EXPECT_EQ(snap.value("a3").toString(), QStringLiteral("t_trud"));
    EXPECT_EQ(snap.value("a4").toString(), core::quote_folder(work));
    EXPECT_EQ(snap.value("a5").toString(), QStringLiteral("SHOWN"));
    EXPECT_EQ(snap.value("a6").toString(), QStringLiteral("t_trud"));
    EXPECT_EQ(snap.value("a7").toString(), QString());
    EXPECT_EQ(snap.value("a13").toString(), QString());
    EXPECT_EQ(snap.value("a15"), QJsonValue(false));
    EXPECT_EQ(snap.value("level").toDouble(), 1);
    EXPECT_EQ(snap.value("order").toString().toLower(), QStringLiteral("num"));
    EXPECT_EQ(snap.value("recno").toDouble(), 2) << "the row of num 1, the tag rebuilt on num";
    EXPECT_EQ(s.cursor(s.selected_area()), &c) << "the shown table is current";

    EXPECT_EQ(int(tb->entries().size()), entries) << "a plain opening is not registered";
    // Objects are compared by identity, so a variable of whatever name that held this viewer would
    // be found.
    for (const auto& [n, value] : core::vars().visible())
        EXPECT_NE(value.as_object(), viewer) << "no variable holds a plain viewer: " << n.toStdString();
    // Window states are flags, so the minimised bit is tested alone and may be combined with the
    // maximised one.
    EXPECT_TRUE(ProbeViewer::seen & Qt::WindowMinimized) << "minimised while the viewer opens";
    EXPECT_EQ(outer->windowState(), Qt::WindowNoState) << "normal afterwards, whatever its state before";
}

TEST_F(TransformationTest, LinkedHandOverHoldsTheViewerInAGlobalAndRegistersIt) {
    ifrs::sql2* w = ifrs_window();
    ASSERT_TRUE(w);
    tables::Session& s = tables::session(w->data_session());
    auto& c = s.create_cursor(QStringLiteral("report_tmp6"), {{"pole1", 'M'}, {"num", 'N', 20}});
    c.append({Value::memo(QStringLiteral("x")), Value::number(1, 20, 0)});
    // The fourth argument is the name the viewer is expected to report as lc_name and a5.
    auto* viewer = qobject_cast<suite::brow41n*>(ifrs::hand_over_result(
        *w, QStringLiteral("report_tmp6"), ifrs::opening::linked, QStringLiteral("REPORT_TMP6")));
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->snapshot().value("lc_name").toString(), QStringLiteral("REPORT_TMP6"));
    EXPECT_EQ(viewer->snapshot().value("a5").toString(), QStringLiteral("REPORT_TMP6"));
    ASSERT_FALSE(tb->entries().isEmpty());
    EXPECT_EQ(tb->entries().back().name, viewer->name());
    EXPECT_EQ(tb->entries().back().caption, viewer->caption());
    // Held by a global of its own name, other than the window's; it goes with the variable.
    QString holder;
    // The variable's name is not known to the test, so it is found by the object it holds.
    for (const auto& [n, value] : core::vars().visible())
        if (value.as_object() == viewer) holder = n;
    ASSERT_FALSE(holder.isEmpty());
    EXPECT_NE(holder, viewer->name());
    QPointer<suite::brow41n> alive(viewer);
    // The variable owns the viewer, so releasing it has to destroy the form. The QPointer taken
    // before is the only pointer that can still be asked afterwards; the raw one must not be used
    // from here on.
    core::vars().release(holder);
    QApplication::processEvents();
    EXPECT_FALSE(alive) << "the viewer lives as long as its variable";
}

// A trial-balance line of ten cells: number, account, name, then "base.k" in cells 4 to 10.
QString line_of(int n, const char* account, const char* name, int base) {
    // line_of(1, "60", "Поставщики", 100) gives the cells 1, 60, Поставщики, 100.4, 100.5 and so
    // on to 100.10. Each amount thus names its line and its cell, and a value carried from the
    // wrong place shows at once.
    QStringList cells{QString::number(n), QString::fromUtf8(account), QString::fromUtf8(name)};
    for (int k = 4; k <= 10; ++k) cells << QStringLiteral("%1.%2").arg(base).arg(k);
    return cells.join(u'\t');
}

// ---- The transformation run ------------------------------------------------------------

// Two heading lines, then second cells 60, 01, "60 ", 60.01, 60.1.2, " 60", empty, a letter, and 01 again.
QStringList fixture_lines() {
    return {QStringLiteral("Оборотно-сальдовая ведомость за 2026 год"),
            QStringLiteral("№\tСчет\tНаименование\tСн Д\tСн К\tОб Д\tОб К\tх\tСк Д\tСк К"),
            line_of(1, "60", "Поставщики", 100),
            line_of(2, "01", "Основные средства", 200),
            line_of(3, "60 ", "Поставщики с пробелом", 300),
            line_of(4, "60.01", "Субсчет", 400),
            line_of(5, "60.1.2", "Субсубсчет", 500),
            line_of(6, " 60", "Пробел впереди", 600),
            line_of(7, "", "Пусто", 700),
            line_of(8, "Итого", "Буква", 800),
            line_of(9, "01", "Основные средства еще раз", 900)};
}

// Follows one complete run from the file dialog to the two viewers, then reads the tables behind
// them: the split by kind of account, the expanded mapping and the amounts joined to it.
TEST_F(TransformationTest, RunSplitsTheTrialBalanceExpandsTheMappingCarriesTheAmountsAndShowsBoth) {
    ifrs::sql2* w = ifrs_window();
    ASSERT_TRUE(w);
    const int entries = int(tb->entries().size());
    // Row 5 of the window is the one whose run is tested; its title is plain before the run and
    // bold after it.
    QLineEdit* title = ifrs::report_box(*w, 5, u"Text1");  // the row's title box
    ASSERT_TRUE(title);
    EXPECT_FALSE(title->font().bold());
    // The path that the fixture's file dialog will return when the run asks for a trial balance.
    answer = trial_balance(fixture_lines());
    ifrs::transformation_run(*w);
    EXPECT_TRUE(title->font().bold());

    // A single entry: the run asks for one file, and the dialog starts in the working folder.
    EXPECT_EQ(dialogs, QStringList(work + QStringLiteral("|txt;prg|Файл|Выбор|Файл")));
    EXPECT_EQ(core::default_folder(), prog) << "the program folder is current afterwards";
    // The window shares the data session of the browse page, which is why the tables of the run
    // can be looked up there below.
    EXPECT_EQ(w->data_session(), host->PageN());
    EXPECT_TRUE(prompts->boxes().empty());
    tables::Session& s = tables::session(host->PageN());

    // Two viewers, each on the task bar, the synthetic accounts first.
    const QList<suite::brow41n*> shown = viewers();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(int(tb->entries().size()), entries + 2);
    for (suite::brow41n* v : shown) EXPECT_TRUE(on_task_bar(v)) << v->name().toStdString();
    suite::brow41n* first = shown[0];
    suite::brow41n* second = shown[1];
    const QJsonObject a = first->snapshot();
    const QString synthetic = a.value("lc_name").toString();
    EXPECT_EQ(a.value("a5").toString(), synthetic);
    // Ten cells of the trial balance and num make eleven fields.
    EXPECT_EQ(a.value("indexarr").toDouble(), 11);
    EXPECT_EQ(texts(a.value("f_otchetsk")).join(u','),
              QStringLiteral("POLE1,POLE2,POLE3,POLE4,POLE5,POLE6,POLE7,POLE8,POLE9,POLE10,NUM"));
    EXPECT_EQ(a.value("recno").toDouble(), 1);
    const QJsonObject b = second->snapshot();
    for (const QJsonObject& snap : {a, b}) {
        EXPECT_EQ(snap.value("a1").toString(), host->fform);
        EXPECT_EQ(snap.value("a2").toDouble(), host->PageN());
        EXPECT_EQ(snap.value("a4").toString(), core::quote_folder(work));
        for (const char* t : {"a3", "a6"}) EXPECT_EQ(snap.value(t).toString(), QStringLiteral("t_trud")) << t;
        for (const char* e : {"a7", "a13"}) EXPECT_EQ(snap.value(e), QJsonValue(QString())) << e;
        EXPECT_EQ(snap.value("a15"), QJsonValue(false));
        EXPECT_EQ(snap.value("lc_proc"), QJsonValue(false));
        EXPECT_EQ(snap.value("level").toDouble(), 1);
    }
    tables::Cursor& syn = s.get(synthetic);
    EXPECT_EQ(field(syn, QStringLiteral("pole2")), QStringList({"60", "01", "60 ", "01"}));
    EXPECT_EQ(field(syn, QStringLiteral("num")), QStringList({"3", "4", "5", "11"}))
        << "line numbers of the file, heading lines counted, nothing grouped";
    // The sub-accounts, in a table of their own.
    bool sub_found = false;
    // The alias of this table is not published, so it is recognised by its shape: it has pole10,
    // which report_tmp6 lacks, and two rows, and it is not the synthetic table.
    for (tables::Cursor* c : s.cursors())
        if (c->alias() != syn.alias() && c->field_index(QStringLiteral("pole10")) >= 0 && c->reccount() == 2) {
            sub_found = true;
            EXPECT_EQ(field(*c, QStringLiteral("pole2")), QStringList({"60.01", "60.1.2"}));
        }
    EXPECT_TRUE(sub_found);

    EXPECT_EQ(b.value("lc_name").toString(), QStringLiteral("REPORT_TMP6"));
    // pole1 to pole9 and num: one field fewer than the synthetic table.
    EXPECT_EQ(b.value("indexarr").toDouble(), 10);
    EXPECT_EQ(b.value("reccount").toDouble(), 221);
    EXPECT_EQ(b.value("recno").toDouble(), 1);
    EXPECT_EQ(b.value("order").toString().toLower(), QStringLiteral("num"));

    // report_tmp6: 221 rows numbered in order, the amounts of cells 5, 6, 9
    // and 10 of the account's first line on every row of the account.
    tables::Cursor& r = s.get(QStringLiteral("report_tmp6"));
    ASSERT_EQ(r.reccount(), 221);
    QStringList nums;
    for (int i = 1; i <= 221; ++i) nums << QString::number(i);
    EXPECT_EQ(field(r, QStringLiteral("num")), nums);
    // amounts(200) gives 200.5, 200.6, 200.9 and 200.10, the expected pole4 to pole7, then two
    // empty texts for pole8 and pole9. The zero at the end of 200.10 survives only if the amounts
    // are carried as text.
    auto amounts = [](int base) {
        QStringList l;
        for (int k : {5, 6, 9, 10}) l << QStringLiteral("%1.%2").arg(base).arg(k);
        return l << QString() << QString();
    };
    // Both accounts occur more than once in the file. The first line wins: 01 takes base 200 and
    // not 900, and 60 takes base 100 and not the 300 of "60 ".
    const QHash<QString, QStringList> carried{{"01", amounts(200)}, {"60", amounts(100)}};
    QHash<QString, int> per_account;
    r.go(1);
    EXPECT_EQ(r.value("pole1").as_string(), QStringLiteral("НСБУ##Основные средства#"));
    EXPECT_EQ(r.value("pole3").as_string(), QString());
    r.go(2);
    EXPECT_EQ(r.value("pole3").as_string(), QStringLiteral("M01-1{Здания и оборудование}"));
    // Covers all 221 rows, including those of accounts the trial balance does not have; their six
    // columns must be empty.
    r.scan({}, [&](tables::Cursor& row) {
        const QString acct = row.value("pole2").as_string();
        ++per_account[acct];
        QStringList got;
        for (int k = 4; k <= 9; ++k) got << row.value(QStringLiteral("pole%1").arg(k)).as_string();
        EXPECT_EQ(got, carried.value(acct, QStringList(6, QString()))) << acct.toStdString();
        return true;
    });
    // These counts pin how far the mapping expands for an account. 62 is not in the trial balance
    // and still has its rows, so the mapping alone decides which rows exist.
    EXPECT_EQ(per_account.value("01"), 4);
    EXPECT_EQ(per_account.value("60"), 22);
    EXPECT_EQ(per_account.value("62"), 26);

    // The model file is gone once read; written again, it is the template, 58 lines each
    // ended by CR LF, in Windows-1251.
    EXPECT_TRUE(QDir(work).entryList({QStringLiteral("_*.txt")}, QDir::Files).isEmpty());
    // The run deletes its own model file, so one is written here to look at its bytes.
    const QString again =
        ifrs::write_model_file(core::quote_folder(work), ifrs::text_resource(QStringLiteral("account_mapping")));
    const QByteArray bytes = core::read_file_bytes(again);
    EXPECT_EQ(bytes.count("\r\n"), 58);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    // The resource has no line break at its end; the writer adds the last CR LF, which is why it
    // is appended to the expected text.
    EXPECT_EQ(core::from_cp1251(bytes),
              ifrs::text_resource(QStringLiteral("account_mapping")) + QStringLiteral("\r\n"));
}

// The mapping report opens in each case, whatever became of the trial balance. A second window
// appears only when the file has a second cell to look for accounts in, even if none is found.
TEST_F(TransformationTest, WithoutSyntheticAccountsOnlyTheRightWindowsOpen) {
    struct Case {
        const char* what;
        int file;  // 0 the dialog cancelled, 1 a name that does not exist, 2 no second cell, 3 names in the second cell
        // How many viewers are expected, that of report_tmp6 included.
        int viewers;
    };
    ifrs::sql2* w = ifrs_window();
    ASSERT_TRUE(w);
    for (const Case& c :
         {Case{"cancelled", 0, 1}, Case{"new file", 1, 1}, Case{"no second cell", 2, 1}, Case{"no account", 3, 2}}) {
        SCOPED_TRACE(c.what);
        switch (c.file) {
            case 0: answer.clear(); break;
            case 1: answer = work + QStringLiteral("нет.txt"); break;
            // Neither line has a TAB, so each is a single cell. The 60 stands in the first cell
            // and is not taken for an account.
            case 2: answer = trial_balance({QStringLiteral("одна ячейка"), QStringLiteral("60")}); break;
            default:
                // There is a second cell, but it holds Поставщики and ОС, so the synthetic table
                // is made without rows and its viewer opens empty.
                answer = trial_balance({QStringLiteral("60\tПоставщики\t1\t2\t3"), QStringLiteral("01\tОС\t4\t5\t6")});
        }
        ifrs::transformation_run(*w);
        const QList<suite::brow41n*> shown = viewers();
        ASSERT_EQ(shown.size(), c.viewers);
        // The report is shown last, so it is the back of the list whether one or two viewers are
        // open.
        EXPECT_EQ(shown.back()->snapshot().value("lc_name").toString(), QStringLiteral("REPORT_TMP6"));
        EXPECT_EQ(shown.back()->snapshot().value("reccount").toDouble(), 221);
        EXPECT_TRUE(on_task_bar(shown.back()));
        if (c.viewers == 2) {
            EXPECT_EQ(shown.front()->snapshot().value("reccount").toDouble(), 0) << "shown empty";
        }
        EXPECT_EQ(core::default_folder(), prog);
        EXPECT_TRUE(prompts->boxes().empty());
        // Each turn closes its viewers; a report window left open would make the next run ask
        // about it.
        for (suite::brow41n* v : shown) v->Release();
        QApplication::processEvents();
    }
}

TEST_F(TransformationTest, ASecondRunAsksBeforeClosingTheEarlierReportWindow) {
    ifrs::sql2* w = ifrs_window();
    ASSERT_TRUE(w);
    answer = trial_balance(fixture_lines());
    ifrs::transformation_run(*w);
    ASSERT_EQ(viewers().size(), 2);
    suite::brow41n* first_syn = viewers()[0];
    // A QPointer, because this window is closed further down and the test must still be able to
    // ask whether it exists.
    QPointer<suite::brow41n> first_report(viewers()[1]);
    // Kept apart from the window, since the task bar is searched for this name after the window is
    // gone.
    const QString first_report_name = first_report->name();

    // No: the earlier window and its table stay; the new synthetic accounts show.
    prompts->expect(QStringLiteral("report_tmp6"), ui::Answer::No);
    // The answer is queued before the run, as the question comes up inside it.
    ifrs::transformation_run(*w);
    EXPECT_TRUE(prompts->all_answered());
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_EQ(prompts->boxes()[0].text, ifrs::earlier_report_question);
    EXPECT_TRUE(first_report);
    // Two viewers from the first run and one from this run, for the new synthetic accounts; the
    // report is not shown a second time.
    ASSERT_EQ(viewers().size(), 3);
    EXPECT_NE(viewers()[2]->shown_alias(), first_syn->shown_alias()) << "a new alias at each run";
    EXPECT_EQ(core::default_folder(), prog);

    // Yes: it closes, leaves the task bar, and report_tmp6 is made and shown again.
    prompts->expect(QStringLiteral("report_tmp6"), ui::Answer::Yes);
    ifrs::transformation_run(*w);
    EXPECT_TRUE(prompts->all_answered());
    QApplication::processEvents();
    // Either outcome is accepted: the form already destroyed, or still in memory but closing.
    EXPECT_TRUE(!first_report || first_report->is_closing());
    EXPECT_FALSE(tb->contains(first_report_name));
    const QList<suite::brow41n*> shown = viewers();
    // Three were open; the old report goes and the third run adds two, which makes four.
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown.back()->snapshot().value("lc_name").toString(), QStringLiteral("REPORT_TMP6"));
    EXPECT_TRUE(on_task_bar(shown.back()));
    EXPECT_EQ(tables::session(host->PageN()).get(QStringLiteral("report_tmp6")).reccount(), 221);
}

TEST_F(TransformationTest, EscDuringTheMappingReadLeavesNoModelFileBehind) {
    ifrs::sql2* w = ifrs_window();
    ASSERT_TRUE(w);
    answer.clear();  // no trial balance: the mapping's is the only read
    // Stopped in the scan of the mapping template's model file.
    const bool stopped = test_support::stopped_at_poll(10, [&] { ifrs::transformation_run(*w); });
    EXPECT_TRUE(stopped);
    // No trial balance was written in this test, so the folder must hold no file at all, not
    // merely no model file.
    EXPECT_TRUE(QDir(work).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(tables::session(host->PageN()).used(QStringLiteral("report_tmp6")));
    EXPECT_EQ(core::default_folder(), prog);
}

// ---- The model file --------------------------------------------------------------------

TEST(ModelFile, ANameThatExistsIsNeverOverwritten) {
    QTemporaryDir d;
    ASSERT_TRUE(d.isValid());
    // The slash is needed because the unique name is appended directly.
    const QString folder = d.path() + u'/';
    // The same seed gives the same sequence of names. The first name is used up by the file "old";
    // after seeding again the writer meets that name first and has to move on to another.
    core::seed_unique_names(27);
    const QString taken = folder + core::unique_name() + QStringLiteral(".txt");
    core::write_file_bytes(taken, "old");
    core::seed_unique_names(27);  // the same name comes first again
    const QString made = ifrs::write_model_file(core::quote_folder(folder), QStringLiteral("Счет\tМСФО\r\n01\tM01"));
    EXPECT_NE(made, taken);
    EXPECT_EQ(core::read_file_bytes(taken), QByteArray("old"));
    // The text passed in has no final line break, and the file ends with one.
    EXPECT_EQ(core::read_file_bytes(made), core::to_cp1251(QStringLiteral("Счет\tМСФО\r\n01\tM01\r\n")));
}

}  // namespace
