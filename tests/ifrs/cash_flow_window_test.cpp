// The cash-flow classification window on browse windows over fixture
// journals: opening from the grid's menu, its pages and line items, the
// classification writes into the shown and the mother table, the re-read of
// the cell last clicked, a closed browse window, the reference texts, the
// mother-table rule and the closing.

#include "browse/browse_fixture.h"
#include "ifrs_window_fixture.h"
#include "line_items_fixture.h"
#include "grid/cell_box.h"
#include "grid/scolumn.h"
#include "ifrs/ifrs_forms.h"
#include "ifrs/asql2.h"
#include "ifrs/reference_texts.h"
#include "suite/ae_commanmsfo.h"
#include "suite/taskbar.h"
#include "ui/frame.h"
#include "ui/shortcut_menu.h"

#include <QFocusEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

using browse_test::BrowseTest;
using core::Value;
using ui::Answer;

// Serves both as the prompt to script an answer for and as the prefix by which questions() picks
// out message boxes, so further text may follow it in the box.
const QString transform_question = QStringLiteral("Произвести трансформацию записей?");

// Drives the classification window end to end over real table files. A test writes journals with
// journal_file, opens one with browse_window, opens the classification window from its menu,
// scripts an answer in prompts, clicks a button and reads the klass column back from the file.
// Table session 1, the global variables, the form registry and the task bar are shared by these
// steps, so each answer must be queued before the click that asks for it, and the files must exist
// before a browse window is opened.
class CashFlowWindowTest : public BrowseTest {
protected:
    // The base runs first because the task bar is built on its owner member. The global named
    // taskbar then points at the same object as tb, so it has to be declared before a test opens a
    // window that registers itself there.
    void SetUp() override {
        BrowseTest::SetUp();
        ifrs::register_ifrs_forms();
        suite::register_ae_commanmsfo();
        tb = new suite::Taskbar(owner);
        core::vars().declare_public(QStringLiteral("taskbar"), Value::object(tb));
    }
    // Undoes the setup in reverse: open forms go first, while the task bar global they may still
    // use exists, and the base comes last. Each name is released in a loop until it no longer
    // exists, so a second declaration of it cannot leak into the next test.
    void TearDown() override {
        ui::set_menu_chooser({});
        ui::forms().clear_for_tests();
        for (const char* n : {"taskbar", "CurrentColumn"})
            while (core::vars().exists(QLatin1String(n))) core::vars().release(QLatin1String(n));
        BrowseTest::TearDown();
    }

    // A journal of `rows` rows (num 1..rows, klass empty) in file `name`, closed.
    void journal_file(const QString& name, int rows) {
        // The table is closed again at the end because browse_window opens the same path under the
        // same alias.
        tables::Session& s = tables::session(1);
        auto& c = s.create_table(path(name), {{"num", 'N', 10}, {"name", 'C', 20}, {"klass", 'C', 200}},
                                 {.alias = name, .area = 0});
        // num equals the row's position, so a filter such as num > 2 picks rows 3 and up, and the
        // empty klass makes every written row stand out.
        for (int i = 1; i <= rows; ++i)
            c.append({Value::number(i, 10, 0), Value::text(QStringLiteral("r%1").arg(i)), Value::text(QString())});
        s.close(name);
    }
    // A browse window over journal `name` whose mother table is `mother` (a
    // table of the test folder, a path, or "" for none); the shown rows are
    // those of `filter`.
    browse::frmTest2* browse_window(const QString& name, const QString& mother, const QString& filter = {}) {
        tables::Session& s = tables::session(1);
        tables::Cursor& c = s.use(path(name), {.alias = name, .area = 0});
        // The filter is set before go_top, so the cursor starts on the first row that passes it.
        if (!filter.isEmpty()) c.set_filter(filter);
        c.go_top();
        // A name with a slash counts as a finished path. "moth" gives a5 its path in the test
        // folder and a6 the name "moth"; a full path gives a5 that path and a6 false; an empty
        // name makes both false. Both must be set before the form is opened below, since they tell
        // it its mother table.
        const QString parentable = mother.contains(u'/') ? mother : path(mother);
        core::vars().set(QStringLiteral("a5"), mother.isEmpty() ? Value::logical(false) : Value::text(parentable));
        core::vars().set(QStringLiteral("a6"),
                         mother.isEmpty() || mother.contains(u'/') ? Value::logical(false) : Value::text(mother));
        // Selecting the area again makes the journal the current table when the form opens.
        s.select(name);
        return open<browse::brow11>(QStringLiteral("brow11"));
    }
    static grid::SColumn* col(browse::frmTest2* w, const QString& field) {
        // Matches on the original caption, ignoring case. The result is null for an unknown field,
        // and the tests dereference it directly, so the field must be a column of the journal.
        for (grid::SColumn* c : w->grdlistdocum()->columns())
            if (c->Caption_Original().compare(field, Qt::CaseInsensitive) == 0) return c;
        return nullptr;
    }
    // "(трансформация МСФО) " chosen in the grid's shortcut menu on a cell of `field`.
    ifrs::Sql21* open_from_menu(browse::frmTest2* w, const QString& field) {
        // The cast also turns a window of the plain sql2 class into null, so a non-null result
        // proves that the menu opened the derived form.
        return qobject_cast<ifrs::Sql21*>(ifrs_test::open_ifrs_window(w, field, *tb));
    }
    // The window activated for the first time, then again (a re-read).
    static void activate_again(ifrs::sql2* f) {
        // The first activation keeps the context from opening, so it is used up here if it has not
        // happened yet. A new window therefore gets two activations and an already activated one
        // gets a single activation; only the last is sure to be a re-read.
        if (f->activation_count() == 0) {
            f->fire_activate();
            f->fire_deactivate();
        }
        f->fire_activate();
        f->fire_deactivate();
    }
    QStringList klass(const QString& file) { return column(file, QStringLiteral("klass")); }
    // Turns a row pattern into the expected column: the marks _, _, x, x with value v give "", "",
    // v, v.
    static QStringList repeated(const QStringList& marks, const QString& v) {
        QStringList out;
        for (const QString& m : marks) out << (m == u"x" ? v : QString());
        return out;
    }
    std::vector<ui::ScriptedPrompts::Record> questions() const {
        // Returns copies, so the records outlive a later clear_records.
        std::vector<ui::ScriptedPrompts::Record> out;
        for (const auto& r : prompts->boxes())
            if (r.text.startsWith(transform_question)) out.push_back(r);
        return out;
    }
    // Takes the last form found, which relies on the registry listing forms in opening order. Null
    // when no viewer is open.
    suite::ae_commanmsfo* newest_viewer() const {
        const QList<ui::Form*> v = ui::forms().find_by_class(QStringLiteral("ae_commanmsfo"));
        return v.isEmpty() ? nullptr : qobject_cast<suite::ae_commanmsfo*>(v.back());
    }
    // Builds the expected value from the controls as they stand now: the caption of the row's
    // paragraph button and the text of its box. The lookup result is used unchecked, so page and
    // execute must name an existing line item.
    static QString value_of(ifrs::sql2* f, int page, QStringView execute) {
        const ifrs::line_item* it = ifrs::find_line_item(page, execute);
        return ifrs::classification_value(f->button(page, it->paragraph)->text(), f->box(page, it->box)->toPlainText());
    }

    suite::Taskbar* tb = nullptr;
};

TEST_F(CashFlowWindowTest, OpensFromTheGridMenuWithSixPagesItsCaptionAndATaskBarEntry) {
    journal_file(QStringLiteral("jour"), 3);
    browse::frmTest2* w = browse_window(QStringLiteral("jour"), QString());
    ASSERT_TRUE(w);
    ifrs::Sql21* f = open_from_menu(w, QStringLiteral("klass"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->design_name(), QStringLiteral("asql2"));
    // The name is the prefix SQL and ten more characters, thirteen in all.
    EXPECT_TRUE(f->name().startsWith(QStringLiteral("SQL")) && f->name().size() == 13) << f->name().toStdString();
    EXPECT_EQ(core::vars().get(f->name()).as_object(), f) << "the global of its name holds it";
    EXPECT_EQ(tb->entries().back().caption, f->caption());
    grid::smart_grid* g = w->grdlistdocum();
    // At opening the field part of the caption is the header's displayed caption; after a re-read
    // it is compared with Caption_Original instead.
    const QString header = col(w, QStringLiteral("klass"))->SHeader1->Caption();
    EXPECT_EQ(f->caption(), QStringLiteral("IAS(7) Отчет о движении денежных средств, прямой метод из ") +
                                g->RecordSource() + QStringLiteral(" поле ") + header);
    EXPECT_EQ(f->ogrid(), g);
    EXPECT_EQ(f->loheader(), col(w, QStringLiteral("klass")));
    EXPECT_EQ(f->fform(), w);

    QTabWidget* pages = f->pageframe();
    ASSERT_EQ(pages->count(), 6);
    EXPECT_EQ(pages->currentIndex(), 0);
    const char* captions[] = {"Операционная деятельность",
                              "Инвестиционная деятельность",
                              "Финансовая деятельность",
                              "Отчеты",
                              "Трансформация",
                              "Аудит (МСА)"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(pages->tabText(i), QString::fromUtf8(captions[i]));
        EXPECT_EQ(pages->widget(i)->objectName(), QStringLiteral("Page%1").arg(i + 1));
        EXPECT_EQ(pages->tabToolTip(i), i == 1 || i == 2 ? QStringLiteral("Общая справка по разделу") : QString());
    }
    for (int p = 4; p <= 6; ++p) EXPECT_FALSE(f->page(p)->findChildren<QPushButton*>().isEmpty()) << p;

    // Page 1's controls in their order, by design name and on the accessibility bus.
    QStringList order;
    // Walks the direct children of the page's container in child order and skips unnamed ones, so
    // the checks below depend on the order in which the controls were created.
    for (QObject* o : f->box(1, u"Edit1")->parentWidget()->children())
        if (o->isWidgetType() && !o->objectName().isEmpty()) order << o->objectName();
    EXPECT_EQ(order.mid(0, 8).join(u','),
              QStringLiteral("Command1,Command2,Label2,Edit1,Command3,Command4,Edit2,Command5"));
    EXPECT_EQ(order.indexOf(QStringLiteral("Label1")), order.indexOf(QStringLiteral("Command14")) + 1);
    EXPECT_EQ(order.indexOf(QStringLiteral("Edit11")), order.indexOf(QStringLiteral("Label1")) + 1);
    EXPECT_EQ(order.back(), QStringLiteral("Command41"));
    // Twenty line items with a paragraph button, an execute button and a box each make 60; two
    // labels and the general help button Command41 bring it to 63.
    EXPECT_EQ(order.size(), 20 * 3 + 2 + 1);
    f->apply_accessibility();
    // A missing control yields an empty string here, so it fails the comparison instead of
    // dereferencing null.
    for (const char* n : {"Pageframe1", "Page1", "Page3", "Page6", "Command41", "Edit20", "Label1"})
        EXPECT_EQ(f->child(QString::fromLatin1(n))
                      ? qobject_cast<QWidget*>(f->child(QString::fromLatin1(n)))->accessibleDescription()
                      : QString(),
                  QString::fromLatin1(n));
    // The lookup also takes a dotted path from the page frame down, in any letter case. The page
    // has to be part of it where pages reuse a name, as pages 1 and 3 do with Command41.
    EXPECT_EQ(f->child(QStringLiteral("pageframe1.page2.command47")), f->button(2, u"Command47"));

    // Buttons and boxes as the family says.
    EXPECT_EQ(f->button(1, u"Command3")->toolTip(), QStringLiteral("Справка по положениям МСФО"));
    EXPECT_FALSE(f->button(1, u"Command3")->icon().isNull());
    EXPECT_FALSE(f->button(2, u"Command47")->icon().isNull()) << "no caption: the picture alone";
    EXPECT_EQ(f->button(1, u"Command4")->toolTip(), QStringLiteral("Выберите поле журнала для трансформации"));
    EXPECT_TRUE(f->button(1, u"Command20")->toolTip().isEmpty());
    EXPECT_TRUE(f->button(1, u"Command40")->toolTip().isEmpty());
    EXPECT_EQ(f->button(1, u"Command41")->toolTip(), QStringLiteral("Общая справка по разделу"));
    EXPECT_TRUE(f->button(2, u"Command47")->toolTip().isEmpty());
    EXPECT_TRUE(f->button(3, u"Command41")->text().isEmpty());
    EXPECT_TRUE(f->box(2, u"Edit23")->isReadOnly());
    EXPECT_EQ(f->child_as<QLabel>(QStringLiteral("pageframe1.page3.label1"))->text(),
              QStringLiteral("Классы денежных выплат от финансовой деятельности"));
}

TEST_F(CashFlowWindowTest, InTheFrameItOpensCentredAndItsReferenceTextsAboveIt) {
    // The frame has to exist before the windows are opened, because only then do they get an MDI
    // sub-window to measure.
    ui::Frame frame;
    frame.resize(1600, 1000);
    frame.show();
    journal_file(QStringLiteral("jour"), 1);
    browse::frmTest2* w = browse_window(QStringLiteral("jour"), QString());
    ifrs::Sql21* f = open_from_menu(w, QStringLiteral("klass"));
    ASSERT_TRUE(f && f->sub_window());
    QApplication::processEvents();
    const QRect room = frame.mdi()->viewport()->rect();
    const QRect at = f->sub_window()->geometry();
    EXPECT_TRUE(room.contains(at));
    // One pixel of difference is allowed because integer centres round down. A room 1001 wide has
    // its centre at 500, while a window 300 wide placed at 350 has its centre at 499.
    EXPECT_LE(std::abs(at.center().x() - room.center().x()), 1);
    EXPECT_LE(std::abs(at.center().y() - room.center().y()), 1);
    EXPECT_TRUE(f->kept_on_top());
    // A reference text opens above it, not hidden behind it.
    f->click(1, u"Command3");
    // Two passes, so that work queued during the first one is also done before the stacking order
    // is read.
    QApplication::processEvents();
    QApplication::processEvents();
    suite::ae_commanmsfo* v = newest_viewer();
    ASSERT_TRUE(v && v->sub_window());
    // StackingOrder lists the sub-windows from bottom to top, so a higher index means nearer the
    // front.
    const QList<QMdiSubWindow*> stack = frame.mdi()->subWindowList(QMdiArea::StackingOrder);
    EXPECT_GT(stack.indexOf(v->sub_window()), stack.indexOf(f->sub_window()));
    // Back in the window: it is raised again, the viewer stays open.
    frame.mdi()->setActiveSubWindow(f->sub_window());
    QApplication::processEvents();
    EXPECT_TRUE(v->isVisible());
    // The forms are closed here and not left to TearDown, because the local frame that holds their
    // sub-windows is destroyed when the test body ends.
    ui::forms().clear_for_tests();
}

// Every line item as the window shows it: caption in force, text, and the
// value its "Выполнить" writes into the shown table, each against the
// fixture written from the item tables rather than the program's own.
TEST_F(CashFlowWindowTest, EveryExecuteButtonWritesItsItemsValue) {
    // One row is enough: each click overwrites the value of the click before, so the column must
    // hold exactly the current item's value.
    journal_file(QStringLiteral("jour"), 1);
    browse::frmTest2* w = browse_window(QStringLiteral("jour"), QString());
    ifrs::Sql21* f = open_from_menu(w, QStringLiteral("klass"));
    ASSERT_TRUE(f);
    const std::vector<ifrs_test::expected_line_item> items = ifrs_test::expected_line_items();
    ASSERT_EQ(items.size(), 59u);
    for (const ifrs_test::expected_line_item& it : items) {
        const std::string where = it.execute.toStdString() + " page " + std::to_string(it.page);
        EXPECT_EQ(f->button(it.page, it.paragraph)->text(), it.caption) << where;
        EXPECT_EQ(f->box(it.page, it.box)->toPlainText(), it.text) << where;
        EXPECT_EQ(f->button(it.page, it.execute)->text(), QStringLiteral("Выполнить")) << where;
        prompts->expect(transform_question, Answer::Yes);
        f->click(it.page, it.execute);
        EXPECT_EQ(klass(QStringLiteral("jour")), QStringList{it.value()}) << where;
        // A negative length in the expected item means that no length is given for it.
        if (it.length >= 0) {
            EXPECT_EQ(it.value().size(), it.length) << where;
        }
        EXPECT_TRUE(f->box(it.page, it.box)->font().bold()) << where;
    }
    // One question per click, 59 in all, shows that no button wrote without asking and none asked
    // twice.
    EXPECT_EQ(questions().size(), 59u) << "Command26 of page 3 writes too";
    EXPECT_TRUE(prompts->all_answered());
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join(u'\n').toStdString();
}

TEST_F(CashFlowWindowTest, ExecuteWritesTheRowsInViewAndTheSameRowsOfTheMotherTable) {
    struct Case {
        const char* filter;
        const char* in_view;  // x: the row of that num is written
        int page;
        const char* execute;
    };
    // Each case pairs a different filter with a different page, so the row selection is checked on
    // all three pages that hold line items.
    const Case cases[] = {
        {"", "xxxx", 1, "Command2"},
        {"num > 2", "__xx", 2, "Command30"},
        {"num = 1 OR num = 4", "x__x", 3, "Command26"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Every case gets its own pair of files, so no value written by an earlier case can be
        // mistaken for a result.
        const QString j = QStringLiteral("jour%1").arg(n), m = QStringLiteral("moth%1").arg(n);
        ++n;
        journal_file(m, 5);  // the mother holds one row more than the journal
        journal_file(j, 4);
        browse::frmTest2* w = browse_window(j, m, QString::fromLatin1(c.filter));
        ASSERT_TRUE(w) << c.filter;
        ifrs::Sql21* f = open_from_menu(w, QStringLiteral("klass"));
        ASSERT_TRUE(f) << c.filter;
        const QString v = value_of(f, c.page, QString::fromLatin1(c.execute));
        prompts->expect(transform_question, Answer::Yes);
        f->click(c.page, QString::fromLatin1(c.execute));
        // Splitting on an empty separator gives single characters plus an empty part at each end,
        // which SkipEmptyParts drops: "x__x" becomes x, _, _, x.
        const QStringList marks = QString::fromLatin1(c.in_view).split(QString(), Qt::SkipEmptyParts);
        EXPECT_EQ(klass(j), repeated(marks, v)) << c.filter;
        // The added mark stands for the mother's fifth row, which has no partner in the journal
        // and must stay empty. For "x__x" the mother reads v, "", "", v, "".
        EXPECT_EQ(klass(m), repeated(marks + QStringList{"_"}, v)) << c.filter;
        f->Release();
        w->Release();
        // Lets the closing of both windows finish before the next case opens its own.
        QApplication::processEvents();
    }
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join(u'\n').toStdString();
}

TEST_F(CashFlowWindowTest, NoWritesNothingAndLeavesTheBoxBoldUntilItHasHadTheFocus) {
    journal_file(QStringLiteral("moth"), 3);
    journal_file(QStringLiteral("jour"), 3);
    browse::frmTest2* w = browse_window(QStringLiteral("jour"), QStringLiteral("moth"));
    ifrs::Sql21* f = open_from_menu(w, QStringLiteral("klass"));
    ASSERT_TRUE(f);
    // Edit9 is the box of the row whose execute button is Command30 on page 2.
    QPlainTextEdit* box = f->box(2, u"Edit9");
    EXPECT_FALSE(box->font().bold());
    prompts->expect(transform_question, Answer::No);
    f->click(2, u"Command30");
    EXPECT_EQ(questions().size(), 1u);
    // The box turns bold on the click itself, whatever the answer, so bold type is no sign that
    // anything was written.
    EXPECT_TRUE(box->font().bold());
    EXPECT_EQ(klass(QStringLiteral("jour")), QStringList(3, QString()));
    EXPECT_EQ(klass(QStringLiteral("moth")), QStringList(3, QString()));
    // The box's own focus: bold while it has it, normal once it has left.
    QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
    QApplication::sendEvent(box, &in);
    EXPECT_TRUE(box->font().bold());
    QApplication::sendEvent(box, &out);
    EXPECT_FALSE(box->font().bold());
    QPlainTextEdit* other = f->box(1, u"Edit5");
    QApplication::sendEvent(other, &in);
    EXPECT_TRUE(other->font().bold());
    QApplication::sendEvent(other, &out);
    EXPECT_FALSE(other->font().bold());
    EXPECT_EQ(other->toPlainText(), ifrs::find_line_item(1, u"Edit5")->text.toString()) << "no typing changes it";
}

// The window follows the cell last clicked when it is activated again: the
// caption and the target change to that grid and column; the first grid is
// not written.
TEST_F(CashFlowWindowTest, AReReadTakesTheCellLastClickedInAnyGrid) {
    journal_file(QStringLiteral("joura"), 2);
    journal_file(QStringLiteral("jourb"), 2);
    browse::frmTest2* a = browse_window(QStringLiteral("joura"), QString());
    browse::frmTest2* b = browse_window(QStringLiteral("jourb"), QString());
    ASSERT_TRUE(a && b);
    ifrs::Sql21* f = open_from_menu(a, QStringLiteral("klass"));
    ASSERT_TRUE(f);
    const QString opened = f->caption();
    // The first activation keeps the context received at opening.
    b->grdlistdocum()->displayactivate(col(b, QStringLiteral("name"))->SText1);
    f->fire_activate();
    f->fire_deactivate();
    EXPECT_EQ(f->caption(), opened);
    EXPECT_EQ(f->ogrid(), a->grdlistdocum());
    // Later activations follow the cell.
    b->grdlistdocum()->displayactivate(col(b, QStringLiteral("klass"))->SText1);
    // The first activation has already been used above, so this call fires just one, and that one
    // is the re-read.
    activate_again(f);
    EXPECT_EQ(f->ogrid(), b->grdlistdocum());
    EXPECT_EQ(f->fform(), b);
    EXPECT_EQ(f->caption(), QStringLiteral("IAS(7) Отчет о движении денежных средств, прямой метод из ") +
                                b->grdlistdocum()->RecordSource() + QStringLiteral(" поле ") +
                                col(b, QStringLiteral("klass"))->Caption_Original());
    prompts->expect(transform_question, Answer::Yes);
    f->click(1, u"Command4");
    EXPECT_EQ(klass(QStringLiteral("jourb")), QStringList(2, value_of(f, 1, u"Command4")));
    // The journal the window was opened on stays empty, so the write went to the new target alone.
    EXPECT_EQ(klass(QStringLiteral("joura")), QStringList(2, QString()));
    // Another column of the same grid.
    b->grdlistdocum()->displayactivate(col(b, QStringLiteral("name"))->SText1);
    activate_again(f);
    EXPECT_EQ(f->loheader(), col(b, QStringLiteral("name")));
    EXPECT_TRUE(f->caption().endsWith(QStringLiteral(" поле ") + col(b, QStringLiteral("name"))->Caption_Original()))
        << f->caption().toStdString();
}

TEST_F(CashFlowWindowTest, AClosedBrowseWindowKeepsTheContextAndItsExecuteSaysTheGridIsClosed) {
    journal_file(QStringLiteral("jour"), 2);
    browse::frmTest2* w = browse_window(QStringLiteral("jour"), QString());
    ifrs::Sql21* f = open_from_menu(w, QStringLiteral("klass"));
    ASSERT_TRUE(f);
    // Uses up the first activation while the browse window is still alive, so the next one is a
    // real re-read that meets a dead cell.
    f->fire_activate();
    f->fire_deactivate();
    const QString caption = f->caption();
    w->Release();
    QApplication::processEvents();
    activate_again(f);
    EXPECT_EQ(f->caption(), caption) << "a dead cell keeps the old context";
    // The caption survives as plain text, while the references to the grid and its form read as
    // null once the browse window is gone.
    EXPECT_FALSE(f->ogrid());
    EXPECT_FALSE(f->fform()) << "the browse window is held weakly";
    // Cleared so that the only box left to count is the one raised by the click below.
    prompts->clear_records();
    f->click(1, u"Command2");
    EXPECT_TRUE(questions().empty()) << "nothing is asked, nothing written";
    const auto boxes = prompts->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, ifrs::closed_grid_message);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("закрыто")));
    EXPECT_TRUE(f->box(1, u"Edit1")->font().bold());
    EXPECT_EQ(klass(QStringLiteral("jour")), QStringList(2, QString()));
}

// Each paragraph button shows its row's reference text, each general help
// button its page's overview, in a viewer of its own.
TEST_F(CashFlowWindowTest, HelpButtonsOpenTheViewerWithTheirTexts) {
    journal_file(QStringLiteral("jour"), 1);
    browse::frmTest2* w = browse_window(QStringLiteral("jour"), QString());
    ifrs::Sql21* f = open_from_menu(w, QStringLiteral("klass"));
    ASSERT_TRUE(f);
    prompts->clear_records();
    int viewers = 0;
    // Each click must add exactly one viewer, so an already open one is never reused, even for the
    // same text. A failed ASSERT leaves only this lambda, and the test goes on with the next
    // button.
    auto expect_viewer = [&](int page, QStringView button, QStringView text) {
        f->click(page, button);
        ++viewers;
        ASSERT_EQ(ui::forms().find_by_class(QStringLiteral("ae_commanmsfo")).size(), viewers);
        suite::ae_commanmsfo* v = newest_viewer();
        EXPECT_EQ(v->received(), ifrs::text_resource(text.toString()))
            << page << " " << button.toString().toStdString() << " " << text.toString().toStdString();
    };
    for (const ifrs::line_item& it : ifrs::line_items()) expect_viewer(it.page, it.paragraph, it.reference);
    expect_viewer(1, u"Command41", u"overview_operating");
    expect_viewer(2, u"Command47", u"overview_investing");
    expect_viewer(3, u"Command41", u"overview_financing");
    // The texts shared between pages are one text.
    expect_viewer(1, u"Command25", u"ias7_p31_34");
    expect_viewer(3, u"Command33", u"ias7_p31_34");
    EXPECT_TRUE(prompts->boxes().empty()) << "the class's hot-key list never shows here";
}

TEST_F(CashFlowWindowTest, TheClassAloneShowsTheHotKeysAndItsOwnCaptions) {
    // The base class is built directly, with no browse window, menu or task bar behind it, so what
    // shows here is its own behaviour and not that of Sql21.
    ifrs::sql2 f;
    f.click(1, u"Command1");
    const auto boxes = prompts->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Горячие клавиши"));
    EXPECT_EQ(boxes[0].message.icon, ui::Icon::Information);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Вызов Помощи окна: нажатие клавиши F2")));
    EXPECT_EQ(f.button(1, u"Command1")->text(), QStringLiteral("(7.14 а)"));
    EXPECT_EQ(f.button(2, u"Command39")->text(), QStringLiteral("(7.35, 7.14 f)"));
    f.click(1, u"Command3");
    f.click(1, u"Command2");
    // The count is still one after two more clicks, so neither the paragraph button nor the
    // execute button raised a box.
    EXPECT_EQ(prompts->boxes().size(), 1u) << "no other button acts in the class";
    EXPECT_TRUE(ui::forms().find_by_class(QStringLiteral("ae_commanmsfo")).isEmpty());
}

// The mother table: the shown table itself, none, already open, or the file
// reopened once for the window and closed when it closes.
TEST_F(CashFlowWindowTest, TheMotherTableIsOpenedOnlyWhenNoAliasHasItAndClosedWithTheWindow) {
    journal_file(QStringLiteral("moth"), 3);
    journal_file(QStringLiteral("jour"), 3);
    tables::Session& s = tables::session(1);
    struct Case {
        const char* what;
        const char* mother;  // the file parentable names (*: its path upper-cased, no extension)
        bool mother_open;  // the file already open under its own name
        const char* lcalias;  // "*": a new alias
    };
    const Case cases[] = {
        {"no mother", "", false, ""},
        {"the shown table is the mother", "jour", false, "jour"},
        {"the shown table's path without .dbf, other letter case", "*jour", false, "jour"},
        {"open under its name", "moth", true, "moth"},
        {"reopened", "moth", false, "*"},
    };
    for (const Case& c : cases) {
        // Opened before the browse window, so the classification window finds the file under an
        // existing alias.
        if (c.mother_open) s.use(path(QStringLiteral("moth")), {.alias = QStringLiteral("moth"), .area = 0});
        QString mother = QString::fromLatin1(c.mother);
        // For "*jour" this takes the path of jour, cuts the four characters of the extension and
        // upper-cases the rest. The slash in it makes browse_window pass it on as a path, without
        // a name in a6.
        if (mother.startsWith(u'*')) mother = path(mother.mid(1)).chopped(4).toUpper();
        browse::frmTest2* w = browse_window(QStringLiteral("jour"), mother);
        ASSERT_TRUE(w) << c.what;
        // Counted after the browse window is open, so any later difference comes from the
        // classification window.
        const size_t before = s.cursors().size();
        ifrs::Sql21* f = open_from_menu(w, QStringLiteral("klass"));
        ASSERT_TRUE(f) << c.what;
        const bool fresh = QString::fromLatin1(c.lcalias) == u"*";
        if (fresh) {
            EXPECT_FALSE(f->lcalias().isEmpty());
            EXPECT_TRUE(s.used(f->lcalias()));
            EXPECT_NE(f->lcalias().toLower(), QStringLiteral("moth"));
        } else {
            EXPECT_EQ(f->lcalias().toLower(), QString::fromLatin1(c.lcalias)) << c.what;
        }
        EXPECT_EQ(s.cursors().size(), before + (fresh ? 1 : 0)) << c.what;
        // A re-read on the same cell opens nothing more.
        w->grdlistdocum()->displayactivate(col(w, QStringLiteral("klass"))->SText1);
        // The first call makes the opening activation and one re-read, the second makes another
        // re-read; neither may open the file again.
        activate_again(f);
        activate_again(f);
        EXPECT_EQ(s.cursors().size(), before + (fresh ? 1 : 0)) << c.what;
        // Copied before Release, because the window cannot be asked for it afterwards.
        const QString alias = f->lcalias();
        f->Release();
        QApplication::processEvents();
        EXPECT_EQ(s.cursors().size(), before) << c.what;
        if (!alias.isEmpty()) {
            // Only an alias the window opened itself is closed with it; one that was already in
            // use stays open for its owner.
            EXPECT_EQ(s.used(alias), !fresh) << c.what;
        }
        w->Release();
        QApplication::processEvents();
        // The next case needs the mother closed, or it would find the alias instead of reopening
        // the file.
        if (c.mother_open) s.close(QStringLiteral("moth"));
    }
}

// A re-read onto a browse window with another mother table gives back the
// alias reopened for the first one.
TEST_F(CashFlowWindowTest, AReReadOntoAnotherMotherClosesTheOneReopenedBefore) {
    for (const char* n : {"motha", "mothb", "joura", "jourb"}) journal_file(QString::fromLatin1(n), 2);
    tables::Session& s = tables::session(1);
    browse::frmTest2* a = browse_window(QStringLiteral("joura"), QStringLiteral("motha"));
    browse::frmTest2* b = browse_window(QStringLiteral("jourb"), QStringLiteral("mothb"));
    ASSERT_TRUE(a && b);
    const size_t before = s.cursors().size();
    ifrs::Sql21* f = open_from_menu(a, QStringLiteral("klass"));
    ASSERT_TRUE(f);
    const QString first = f->lcalias();
    ASSERT_TRUE(s.used(first));
    b->grdlistdocum()->displayactivate(col(b, QStringLiteral("klass"))->SText1);
    activate_again(f);
    const QString second = f->lcalias();
    EXPECT_NE(second, first);
    EXPECT_TRUE(s.used(second));
    EXPECT_FALSE(s.used(first));
    // One alias was opened and one given back, so the count stays one above the start however
    // often the target changes.
    EXPECT_EQ(s.cursors().size(), before + 1);
    // Its writes reach the second mother.
    prompts->expect(transform_question, Answer::Yes);
    f->click(3, u"Command4");
    EXPECT_EQ(klass(QStringLiteral("mothb")), QStringList(2, value_of(f, 3, u"Command4")));
    EXPECT_EQ(klass(QStringLiteral("motha")), QStringList(2, QString()));
    f->Release();
    QApplication::processEvents();
    EXPECT_FALSE(s.used(second));
    EXPECT_EQ(s.cursors().size(), before);
}

TEST_F(CashFlowWindowTest, ClosingLeavesTheTaskBarReleasesTheGlobalAndHidesTheStatusLine) {
    journal_file(QStringLiteral("jour"), 1);
    browse::frmTest2* w = browse_window(QStringLiteral("jour"), QString());
    ifrs::Sql21* f = open_from_menu(w, QStringLiteral("klass"));
    // A second window on the same grid, for another column, shows that closing one leaves the
    // other's task bar entry alone.
    ifrs::Sql21* g = open_from_menu(w, QStringLiteral("name"));
    ASSERT_TRUE(f && g);
    const QString name = f->name();
    EXPECT_NE(name, g->name());
    EXPECT_TRUE(tb->contains(name));
    // Cleared so that the status line record found below can only come from the closing.
    prompts->clear_records();
    f->Release();
    QApplication::processEvents();
    EXPECT_FALSE(tb->contains(name));
    EXPECT_TRUE(tb->contains(g->name()));
    EXPECT_FALSE(core::vars().exists(name));
    EXPECT_FALSE(ui::forms().find(name));
    bool hidden = false;
    for (const auto& r : prompts->records())
        if (r.kind == ui::ScriptedPrompts::Record::StatusVisible && r.text == u"off") hidden = true;
    EXPECT_TRUE(hidden);
    // Releasing the global closes the window it holds.
    const QString other = g->name();
    core::vars().release(other);
    QApplication::processEvents();
    EXPECT_FALSE(ui::forms().find(other));
    EXPECT_FALSE(tb->contains(other));
}

}  // namespace
