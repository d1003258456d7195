/*
 * Drives the file manager window through its methods and widgets, and checks what it leaves in its
 * list, in the cursors of session 1, in the resource table and on disk. Scripted prompts answer in
 * place of a user, and a small form named auditmain supplies the properties the window is tested
 * with. A search fills the list and t_list2, and a click copies the selected rows to t_list.
 * Closing saves the folders and the place, which the next window reads back. Prompts, forms,
 * variables and the resource path are shared by the process, so the fixture sets them before a
 * window opens and resets them afterwards.
 */
#include "core/cancel.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/vars.h"
#include "filetools/filer.h"
#include "filetools/filer_prefs.h"
#include "filetools/picture_page.h"
#include "tables/resource_table.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/frame.h"
#include "ui/keyed_tree.h"
#include "ui/scripted_prompts.h"
#include "core/codepage.h"
#include "core/scope_exit.h"
#include "filetools/rich_text_box.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QImage>
#include <gtest/gtest.h>

namespace {

using filetools::filer;

// Makes missing parent folders first, so callers can name a file in a folder that does not exist
// yet. Existing content is replaced. The ASSERT leaves this function alone; the calling test goes
// on.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The file names are chosen for the search and filter tests: three match "*.txt" and one does not,
// and of the three, two contain "abc" in some letter case while "aXc" fits only a pattern with a
// free middle character.
class FilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        prompts = std::make_shared<ui::ScriptedPrompts>([](const QString& w) { ADD_FAILURE() << w.toStdString(); });
        ui::set_prompts(prompts);
        ASSERT_TRUE(tmp.isValid());
        // The path lies in a fresh temporary folder, so each test starts with no saved
        // preferences.
        tables::set_resource_table_path(tmp.path() + QStringLiteral("/user/resource.dbf"));
        folder = tmp.path() + QStringLiteral("/files");
        write(folder + "/abc.txt", "one");
        write(folder + "/xAbCy.txt", "two");
        write(folder + "/aXc.txt", "three");
        write(folder + "/other.dat", "four");
        filetools::register_filer();
        // The class name and the object name differ on purpose: the form is opened as
        // auditmainfixture, but carries the name auditmain, which open() hands to the file
        // manager.
        ui::forms().register_form(QStringLiteral("auditmainfixture"), [] {
            auto* f = new ui::Form(QStringLiteral("auditmainfixture"));
            f->setObjectName(QStringLiteral("auditmain"));
            return f;
        });
        // The pointer is for setting properties. The form is cleared away by clear_for_tests(),
        // not deleted by the fixture.
        main = ui::forms().open(QStringLiteral("auditmainfixture"));
        main->set(QStringLiteral("actipageframe"), core::Value::number(1));
        // The value holds its own quotation marks and a closing slash. The copy page test expects
        // its dialog to start in this folder without the quotes.
        main->set(QStringLiteral("tmpworkdir"), core::Value::text(u'"' + tmp.path() + QStringLiteral("/\"")));
    }
    void TearDown() override {
        EXPECT_TRUE(prompts->all_answered());
        ui::forms().clear_for_tests();
        core::vars().clear_for_tests();
        ui::set_prompts(nullptr);
        tables::set_resource_table_path({});
        // A handler set by a test may refer to that test's locals, so it must not outlive the
        // test.
        core::set_cancel_handler({});
    }
    // page1 decides whether the first tab is enabled. The caption has blanks at both ends by
    // default, so the title check also shows that they are trimmed.
    filer* open(bool page1 = true, const QString& caption = QStringLiteral("  Журнал  ")) {
        ui::Form* f = ui::forms().open(
            QStringLiteral("filer"),
            {core::Value::number(1), core::Value::text(QStringLiteral("auditmain")),
             core::Value::text(QStringLiteral("t_trud")), core::Value::logical(page1), core::Value::text(caption)});
        return qobject_cast<filer*>(f);
    }
    static QStringList items(const filer* f) {
        QStringList out;
        for (int i = 0; i < f->lstFiles->count(); ++i) out << f->lstFiles->item(i)->text();
        return out;
    }
    // Gives each record as "num:name", for example "1:" and a path, in the order of the scan.
    // Trimming takes off the blanks that pad the field. The callback returns true to go on to the
    // next record.
    static QStringList names(const QString& alias) {
        QStringList out;
        tables::Cursor& c = tables::session(1).get(alias);
        c.scan({}, [&](tables::Cursor& r) {
            out << QString::number(r.value("num").as_int()) + u':' + r.value("name").as_string().trimmed();
            return true;
        });
        return out;
    }
    // Page 3's search over the fixture folder.
    void search(filer* f, const QString& mask = QStringLiteral("*.txt")) {
        f->pages[2].cboFiles->setCurrentText(mask);
        f->pages[2].cboPath->setCurrentText(folder + u'/');
        // Called directly, so the search has finished, or thrown, when this returns.
        f->find3();
    }

    std::shared_ptr<ui::ScriptedPrompts> prompts;
    QTemporaryDir tmp;
    QString folder;
    ui::Form* main = nullptr;
};

TEST_F(FilerTest, OpensWithCaptionPagesAndPaneIndicator) {
    filer* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->objectName(), "filefinder");
    // The blanks around the word passed in are gone, and "#" parts it from the fixed title.
    EXPECT_EQ(f->caption(), "Файл менеджер по работе с файлами#Журнал");
    EXPECT_EQ(f->pf1->currentIndex(), 2);  // "Импорт"
    EXPECT_TRUE(f->pf1->isTabEnabled(0));
    EXPECT_EQ(f->cselect2, "t_trud");
    f->fire_activate();
    // The text follows auditmain's actipageframe, read here after fire_activate: 1 gives the right
    // pane, and 2, set below for the second window, the left one.
    EXPECT_EQ(f->Label2->text(), "правое");
    EXPECT_FALSE(f->pages[1].cmdFind->isEnabled());  // until a folder is picked

    main->set(QStringLiteral("actipageframe"), core::Value::number(2));
    filer* g = open(false);
    EXPECT_FALSE(g->pf1->isTabEnabled(0));
    EXPECT_EQ(g->pf1->currentIndex(), 1);  // "Скопировать"
    g->fire_activate();
    EXPECT_EQ(g->Label2->text(), "левое");
    // Each window has its own pair of cursors.
    EXPECT_EQ(f->ct_list2(), "t_list2");
    // The first window has the plain cursor names and the second gets "_2" at the end, so a search
    // in one does not overwrite the other's files.
    EXPECT_EQ(g->ct_list2(), "t_list2_2");
    EXPECT_EQ(g->ct_list(), "t_list_2");
}

TEST_F(FilerTest, SearchFillsListAndFoundCursorClickMarks) {
    filer* f = open();
    search(f);
    // The order goes by character code, not by alphabet: "X" comes before "b", so aXc stands
    // before abc. The numbers in t_list2 follow this order from 1.
    const QStringList found{folder + "/aXc.txt", folder + "/abc.txt", folder + "/xAbCy.txt"};
    EXPECT_EQ(items(f), found);
    // The count is padded with blanks on the left to five characters.
    EXPECT_EQ(f->lblTotFiles->text(), "    3");
    EXPECT_EQ(names("t_list2"), (QStringList{"1:" + found[0], "2:" + found[1], "3:" + found[2]}));
    EXPECT_TRUE(f->pages[2].cmdBrow->isEnabled());
    EXPECT_TRUE(f->pages[2].Command1->isEnabled());

    // Marking: t_list holds the selection in list order.
    f->lstFiles->item(2)->setSelected(true);
    f->lstFiles->item(0)->setSelected(true);
    // NoUpdate moves the current row without touching the selection; a plain setCurrentRow would
    // drop the mark on row 0.
    f->lstFiles->setCurrentRow(2, QItemSelectionModel::NoUpdate);
    f->list_click();
    // The rows were selected last one first, yet they come out in list order. They are numbered
    // afresh: the third file found is number 2 here.
    EXPECT_EQ(names("t_list"), (QStringList{"1:" + found[0], "2:" + found[2]}));

    // The filter narrows the list only: LIKE with any letter case, "_" one character.
    f->Text1->setText("abc");
    f->apply_filter();
    EXPECT_EQ(items(f), (QStringList{found[1], found[2]}));
    // The pattern may match anywhere in the text: "a_c" fits aXc, abc and the AbC inside xAbCy, so
    // all three files return.
    f->Text1->setText("a_c");
    f->apply_filter();
    EXPECT_EQ(items(f), found);
    EXPECT_EQ(f->lblTotFiles->text(), "    3");
    // Refilling the list through the filter leaves the two marked files in t_list.
    EXPECT_EQ(names("t_list").size(), 2);

    // A search that finds nothing: empty list, "0", the actions disabled.
    search(f, "*.pdf");
    EXPECT_TRUE(items(f).isEmpty());
    EXPECT_FALSE(f->pages[2].cmdBrow->isEnabled());
    // A typed mask joins the list once, whatever its letter case later.
    const int masks = f->pages[2].cboFiles->count();
    search(f, "*.abc");
    search(f, "*.ABC");
    EXPECT_EQ(f->pages[2].cboFiles->count(), masks + 1);
}

// The message depends on there being no search result, not on the disk: the fixture's folder holds
// four files.
TEST_F(FilerTest, FilterBeforeAnySearchSaysTheFolderIsEmpty) {
    filer* f = open();
    f->apply_filter();
    EXPECT_EQ(prompts->current_wait(), "извините каталог пуст");
}

TEST_F(FilerTest, EscStopsTheSearchAndLeavesNoResult) {
    filer* f = open();
    search(f);
    ASSERT_EQ(items(f).size(), 3);
    bool asked = false;
    // Returning true confirms the cancel. The flag shows that the handler was really asked before
    // the search was given up.
    core::set_cancel_handler([&] {
        asked = true;
        return true;
    });
    // Esc during the search stops the search; the window stays.
    f->search_progress = [f](const filetools::SearchControl&) {
        EXPECT_FALSE(f->key_press(27, 0));
        core::request_cancel();
    };
    // This mask would match files in the folder, so an empty list afterwards can only come from
    // the cancelled search.
    f->pages[2].cboFiles->setCurrentText("*.*");
    // The cancel leaves find3 as an exception. The checks below are about what has to be tidied on
    // that path: the search object, the list and the wait message.
    EXPECT_THROW(f->find3(), core::Abandon);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(items(f).isEmpty());
    EXPECT_EQ(f->ofilerapp(), nullptr);
    EXPECT_EQ(names("t_list2").size(), 3);  // the earlier search's cursor stays
    EXPECT_FALSE(f->is_closing());
    EXPECT_EQ(prompts->current_wait(), "");  // the wait message went with the search
}

TEST_F(FilerTest, PreferencesSavedAndReadBack) {
    filer* f = open();
    QComboBox* c = f->pages[2].cboPath;
    c->clear();
    c->addItems({"/a", "/b", "/c"});
    // The middle entry is chosen so that the saved order differs from the shown one: "/b" moves to
    // the front and "/a" and "/c" keep their order behind it.
    c->setCurrentIndex(1);
    f->set_place(QRect(40, 30, 800, 500));
    // Esc closes as the close box does, saving first.
    EXPECT_TRUE(f->key_press(27, 0));
    // The closed window is destroyed by a deferred delete, which has to be sent by hand because no
    // event loop is running here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(tables::session(1).used("t_list2"));

    const auto saved = filetools::read_filer_prefs(1);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->folders, (QStringList{"/b", "/a", "/c"}));
    EXPECT_EQ(saved->place.size(), QSize(800, 500));
    {
        tables::Cursor& r = tables::session(1).use(tables::resource_table_path(), {.alias = "res", .area = 0});
        // One window saved once makes one record. The table is opened under an alias of its own
        // and closed again before the window code uses it next.
        EXPECT_EQ(r.reccount(), 1);
        EXPECT_EQ(r.value("updated").as_qdate(), QDate::currentDate());
        EXPECT_EQ(r.value("type").as_string().trimmed(), "PREFW");
        tables::session(1).close("res");
    }

    filer* g = open();
    // The list was edited on the third page alone, but all three pages get it back, with the saved
    // first folder shown.
    for (int page : {0, 1, 2}) {
        QComboBox* box = g->pages[page].cboPath;
        EXPECT_EQ(box->count(), 3) << page;
        EXPECT_EQ(box->currentText(), "/b") << page;
        EXPECT_EQ(box->itemText(2), "/c") << page;
    }
    EXPECT_EQ(g->place().size(), QSize(800, 500));
    g->Release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A record changed behind the check value restores nothing; the next save repairs it.
    {
        tables::Cursor& r = tables::session(1).use(tables::resource_table_path(), {.alias = "res", .area = 0});
        r.go(1);
        // One character is added to the data and the stored check value is left as it was, so the
        // two no longer agree and reading gives no preferences.
        r.replace("data", core::Value::memo(r.value("data").as_string() + "x"));
        tables::session(1).close("res");
    }
    EXPECT_FALSE(filetools::read_filer_prefs(1).has_value());
    filer* h = open();
    EXPECT_EQ(h->pages[2].cboPath->count(), 1);  // the current folder only
    // Saving writes data and check value together, so the damaged record can be read again.
    EXPECT_TRUE(h->savepref());
    EXPECT_TRUE(filetools::read_filer_prefs(1).has_value());

    // A read-only record is read but never written.
    {
        tables::Cursor& r = tables::session(1).use(tables::resource_table_path(), {.alias = "res", .area = 0});
        r.go(1);
        r.replace("readonly", core::Value::logical(true));
        tables::session(1).close("res");
    }
    EXPECT_TRUE(filetools::read_filer_prefs(1).has_value());
    // False tells the caller that nothing was saved; it is not raised as an error.
    EXPECT_FALSE(h->savepref());
}

TEST_F(FilerTest, SavedListStartsWithTheShownFolder) {
    // The shown folder is trimmed before it is compared, so " /b " counts as the "/b" already in
    // the list and is moved, not added twice.
    EXPECT_EQ(filetools::saved_folder_list(" /b ", {"/a", "/b", "/c"}), (QStringList{"/b", "/a", "/c"}));
    // An empty folder box still takes the first place, so the saved list has one entry more than
    // the box. Restoring drops the empty entry, as the next check shows.
    EXPECT_EQ(filetools::saved_folder_list("", {"/a", "/b"}), (QStringList{"", "/a", "/b"}));
    EXPECT_EQ(filetools::restored_folder_items({"", "/a", "/b"}), (QStringList{"/a", "/b"}));
}

TEST_F(FilerTest, SplitterDropIsClamped) {
    filer* f = open();
    f->resize(900, 600);
    // A drop at 20 lies below the smallest position and is moved to 50. The later drop at 300 is
    // within the range and stays.
    f->splitter_tick(20);
    f->splitter_release();
    EXPECT_EQ(f->Container2->x(), 50);
    EXPECT_EQ(f->trew, 50);
    f->splitter_tick(300);
    f->splitter_release();
    EXPECT_EQ(f->trew, 300);
    // The pages end 2 pixels before the splitter: 300 - 2 = 298.
    EXPECT_EQ(f->pf1->width(), 298);
}

}  // namespace

namespace {

TEST_F(FilerTest, FurtherWindowsAreShiftedUntilASavedPlaceHolds) {
    ui::Frame frame;  // the windows open inside it, where their places are the program's
    frame.resize(1200, 900);
    frame.show();
    filer* f = open();
    ASSERT_NE(f->sub_window(), nullptr);
    filer* g = open();
    filer* h = open();
    // Each further window moves 22 pixels right and down from the one before, so the third is 44
    // away from the first.
    EXPECT_EQ(g->place().topLeft() - f->place().topLeft(), QPoint(22, 22));
    EXPECT_EQ(h->place().topLeft() - f->place().topLeft(), QPoint(44, 44));
    h->set_place(QRect(200, 150, 700, 400));
    EXPECT_TRUE(h->savepref());
    // With a saved place the fourth window opens exactly there, with no shift of 66 added.
    filer* k = open();
    EXPECT_EQ(k->place(), QRect(200, 150, 700, 400));
}

TEST_F(FilerTest, OpensInsideTheFrameLargeEnoughToShowTheFileList) {
    ui::Frame frame;
    frame.resize(1400, 950);
    frame.show();
    filer* f = open();
    ASSERT_NE(f->sub_window(), nullptr);
    // No place is saved in this test, so these are the sizes the window takes by itself. The frame
    // is made larger than both limits to leave room for them.
    EXPECT_GE(f->width(), 900);
    EXPECT_GE(f->height(), 600);
    // The list lies wholly inside the window, with room for some rows.
    EXPECT_LE(f->lstFiles->geometry().bottom(), f->height());
    EXPECT_GE(f->lstFiles->height(), 100);
}

TEST_F(FilerTest, FitPutsThePictureInsideThePictureFrame) {
    filer* f = open();
    f->resize(960, 640);
    QTemporaryDir d;
    const QString pic = d.path() + QStringLiteral("/p.bmp");
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(Qt::red);
    // The picture must really be on disk, since show_picture is given a path.
    ASSERT_TRUE(img.save(pic));
    f->Page9->show_picture(pic);
    f->Command10()->click();
    const QRect box = f->Page9->Image1->geometry();
    EXPECT_EQ(box.left(), 100);
    // With the window 960 wide, the picture gets 958 less the width of Pageframe1.
    EXPECT_EQ(box.width(), f->width() - f->Pageframe1->width() - 2);
    EXPECT_EQ(box.height(), f->Pageframe1->height());
    // QRect::right() is left + width - 1. For a window 960 wide this means 100 + (958 - w) - 1 <=
    // w, so the check holds when Pageframe1's width w is at least 529.
    EXPECT_LE(box.right(), f->Pageframe1->width());  // nothing is cut off at the right
}

}  // namespace

namespace {

// StackingOrder lists the windows from bottom to top, so the last one is in front. An area without
// windows gives null.
QMdiSubWindow* top_window(QMdiArea* area) {
    const QList<QMdiSubWindow*> order = area->subWindowList(QMdiArea::StackingOrder);
    return order.isEmpty() ? nullptr : order.last();
}

TEST_F(FilerTest, StaysAboveTheWindowsOpenBeforeItButNotAboveLaterOnes) {
    ui::Frame frame;
    frame.resize(1200, 900);
    frame.show();
    ui::forms().register_form(QStringLiteral("plainwindow"),
                              [] { return new ui::Form(QStringLiteral("plainwindow")); });
    ui::Form* before = ui::forms().open(QStringLiteral("plainwindow"));
    filer* f = open();
    ASSERT_NE(f->sub_window(), nullptr);
    ASSERT_NE(before->sub_window(), nullptr);
    QMdiArea* area = f->sub_window()->mdiArea();
    // Choosing the earlier window (a node in the opener's tree) leaves the file list in view.
    area->setActiveSubWindow(before->sub_window());
    QCoreApplication::processEvents();
    // Being active and being on top are checked apart: the earlier window gets the focus while the
    // file manager still lies over it.
    EXPECT_EQ(area->activeSubWindow(), before->sub_window());
    EXPECT_EQ(top_window(area), f->sub_window());
    // A window opened afterwards (the merged text, a table) comes above it.
    ui::Form* later = ui::forms().open(QStringLiteral("plainwindow"));
    // Activating the file manager first makes the next line a real change of window, so the later
    // one has to come up by being chosen and not just by having been opened last.
    area->setActiveSubWindow(f->sub_window());
    area->setActiveSubWindow(later->sub_window());
    QCoreApplication::processEvents();
    EXPECT_EQ(top_window(area), later->sub_window());
}

}  // namespace

namespace {

TEST_F(FilerTest, FileMenuCloseClosesTheWindowAsEscDoes) {
    filer* f = open();
    // A folder found nowhere else in the tests: seeing it in the saved preferences proves that
    // this close did the saving.
    f->pages[2].cboPath->setCurrentText(QStringLiteral("/closing/"));
    QAction* close_item = nullptr;
    // The item is looked up by its texts in the menu, pad first, so the test triggers the same
    // action a user would choose.
    for (QAction* pad : f->notepad_menu->actions())
        if (pad->menu() && pad->text() == QStringLiteral("Файл"))
            for (QAction* a : pad->menu()->actions())
                if (a->text() == QStringLiteral("Закрыть")) close_item = a;
    ASSERT_NE(close_item, nullptr);
    close_item->trigger();  // no "not there yet" box: the prompts would fail on one
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ui::forms().find_by_class(QStringLiteral("filer")).isEmpty());
    const auto saved = filetools::read_filer_prefs(1);
    ASSERT_TRUE(saved.has_value());
    // value(0) gives an empty string for an empty list, so a missing entry fails the comparison
    // instead of stopping the program.
    EXPECT_EQ(saved->folders.value(0), QStringLiteral("/closing/"));
}

TEST_F(FilerTest, CopyPageFileButtonPutsTheChosenFileIntoTheImportPage) {
    // The chooser is a replaceable function shared by the whole program. It is put back after the
    // loop; the loop uses EXPECT, which does not return early, so the restoring lines are reached.
    const auto real_chooser = filer::choose_open_file;
    const QString real_default = core::default_folder();  // the button moves it into this test's folders
    filer* f = open();
    f->pages[1].cboFiles->setCurrentText(QStringLiteral("*.txt"));
    f->tmpisubst = folder;
    // One run of the button: the answer to the question, the file the dialog returns (empty when
    // cancelled) and what should be seen afterwards.
    struct Case {
        ui::Answer keep;  // "Оставить текущий каталог"
        QString chosen;
        QString start, shown;  // start folder of the dialog, then the import page's folder box
    };
    const QString work = tmp.path() + u'/';
    const QString before = f->pages[2].cboPath->currentText();
    // Yes starts the dialog in the folder held in tmpisubst, No in auditmain's tmpworkdir. The
    // chosen file goes into the folder box with its full path.
    const std::vector<Case> cases = {
        {ui::Answer::Yes, QString(), folder, before},  // cancelled: the box keeps its folder
        {ui::Answer::No, folder + QStringLiteral("/abc.txt"), work, folder + QStringLiteral("/abc.txt")},
    };
    for (const Case& c : cases) {
        prompts->expect(QStringLiteral("Оставить текущий каталог"), c.keep);
        QString start, type;
        // Stands in for the file dialog and notes how it was called. It refers to locals of this
        // turn of the loop, so the next turn sets a new one.
        filer::choose_open_file = [&](const QString& title, const QString& s, const QString& t) {
            EXPECT_EQ(title, QStringLiteral("Файл"));
            start = s;
            type = t;
            return c.chosen;
        };
        f->pages[1].Command2->click();
        // absolutePath drops a closing slash, so "dir" and "dir/" compare as equal.
        EXPECT_EQ(QDir(start).absolutePath(), QDir(c.start).absolutePath());
        // The type is the mask "*.txt" of the copy page without its "*.".
        EXPECT_EQ(type, QStringLiteral("txt"));
        // tmpisubst takes the result even when the dialog is cancelled and is then empty, which is
        // why it is set again at the end of each turn.
        EXPECT_EQ(f->tmpisubst, c.chosen);
        EXPECT_EQ(f->pages[2].cboPath->currentText(), c.shown);
        f->tmpisubst = folder;
    }
    filer::choose_open_file = real_chooser;
    core::set_default_folder(real_default);
}

}  // namespace

namespace {

TEST_F(FilerTest, TheSubFolderBoxKeepsClearOfThePagesButtonsWithEachCaption) {
    filer* f = open();
    for (int page = 0; page < 3; ++page) {
        QCheckBox* box = f->pages[page].chkSubFolders;
        // The third click returns to the first state, so a caption that changes properly once but
        // not again is caught.
        for (bool on : {true, false, true}) {
            box->click();  // each click gives the box its longer caption for that state
            ASSERT_EQ(box->isChecked(), on);
            // The rectangle uses the size the caption asks for, not the size the box has now: a
            // box that is too narrow would cut off its text without touching a button.
            const QRect needed(box->pos(), box->sizeHint());
            for (QPushButton* b : f->pages[page].page->findChildren<QPushButton*>())
                EXPECT_FALSE(needed.intersects(b->geometry()))
                    << "page " << page + 1 << " " << b->text().toStdString() << " / " << box->text().toStdString();
        }
    }
}

}  // namespace

namespace {

// childAt gives the topmost child at a point, so a pane or list lying over the splitter would be
// returned in its place and would take the mouse press.
TEST_F(FilerTest, TheSplitterIsWhatAPressOnItReaches) {
    filer* f = open();
    f->resize(960, 640);
    f->layout_controls();
    const QRect s = f->Container2->geometry();
    ASSERT_GT(s.width(), 0);
    // right() and bottom() are the last pixels inside the rectangle, so the points test both side
    // edges as well as the middle.
    for (const QPoint& p : {s.center(), QPoint(s.left(), s.top() + 5), QPoint(s.right(), s.bottom() - 5)})
        EXPECT_EQ(f->childAt(p), f->Container2) << p.x() << "," << p.y();
}

}  // namespace

namespace {

TEST_F(FilerTest, TreeLoaderFillsTheSecondTreeFiveLevelsBelowTheSelectedNode) {
    // The alias differs from the "t_trud" given to the window in letter case, and the loader still
    // has to find it.
    tables::Cursor& t = tables::session(1).create_cursor(QStringLiteral("T_TRUD"), {{"cod", 'N', 10},
                                                                                    {"parent", 'N', 10},
                                                                                    {"name", 'C', 30},
                                                                                    {"tabl_str", 'C', 30},
                                                                                    {"typ", 'C', 1},
                                                                                    {"folder", 'L'}});
    // Rows 1, 2, 3, 6, 7, 8 and 9 form one chain, each the parent of the next, so 8 is five levels
    // below 1 and 9 is six. Row 4 is marked as a folder and has row 5 below it; neither appears in
    // the result.
    struct Row {
        int cod, parent;
        const char* name;
        const char* tabl;
        const char* typ;
        bool folder;
    } rows[] = {
        {1, 0, "Корень", "", "P", false},    {2, 1, "Раздел", "a.dbf", "T", false}, {3, 2, "Письмо", "", "W", false},
        {4, 1, "Папка", "", "X", true},      {5, 4, "Внутри", "", "X", false},      {6, 3, "Иное", "", "Z", false},
        {7, 6, "Четвертый", "", "E", false}, {8, 7, "Пятый", "", "?", false},       {9, 8, "Шестой", "", "R", false},
    };
    for (const Row& r : rows)
        t.append({core::Value::number(r.cod), core::Value::number(r.parent),
                  core::Value::text(QString::fromUtf8(r.name)), core::Value::text(QLatin1String(r.tabl)),
                  core::Value::text(QLatin1String(r.typ)), core::Value::logical(r.folder)});
    // The form carries the object name spravt and two trees: the selection is read from oletree,
    // and oletree2 is filled. Both trees belong to the form and go with it.
    ui::forms().register_form(QStringLiteral("spravtfixture"), [] {
        auto* f = new ui::Form(QStringLiteral("spravtfixture"));
        f->setObjectName(QStringLiteral("spravt"));
        (new ui::KeyedTree(f))->setObjectName(QStringLiteral("oletree"));
        (new ui::KeyedTree(f))->setObjectName(QStringLiteral("oletree2"));
        return f;
    });
    filer* f = open();
    ASSERT_NE(f, nullptr);
    // Without the window: a message, nothing built.
    f->loadrecords();
    // The form is registered but not yet open, so this call ends with a box naming the window it
    // needs.
    ASSERT_EQ(prompts->boxes().size(), 1);
    EXPECT_TRUE(prompts->boxes()[0].text.contains("spravt"));

    ui::Form* target = ui::forms().open(QStringLiteral("spravtfixture"));
    auto* tree = target->findChild<ui::KeyedTree*>(QStringLiteral("oletree"));
    auto* tree2 = target->findChild<ui::KeyedTree*>(QStringLiteral("oletree2"));
    // A key is the row's code followed by an underscore, so selecting "1_" makes row 1 the root of
    // the load.
    tree->add_node(QString(), 0, QStringLiteral("1_"), QStringLiteral("Корень"));
    tree->select_key(QStringLiteral("1_"));
    // A node from an earlier load: it must be gone afterwards, or it would show up in the compared
    // list.
    tree2->add_node(QString(), 0, QStringLiteral("old_"), QStringLiteral("прежний"));
    f->loadrecords();
    QStringList nodes;
    // Tree indexes run from 1 to node_count. Each node is written as parent key, ">", own key,
    // text and image.
    for (int i = 1; i <= tree2->node_count(); ++i) {
        const QString k = tree2->key_at_index(i);
        nodes << tree2->parent_key(k) + u'>' + k + u' ' + tree2->node_text(k) + u' ' + tree2->node_image(k);
    }
    // The text is the name with tabl_str after it, as in "Раздел a.dbf". Row 6 has a type without
    // an image, so its entry ends in a blank; row 8, of type "?", gets Help.
    EXPECT_EQ(nodes, (QStringList{">1_ Корень Collapse", "1_>2_ Раздел a.dbf Table", "2_>3_ Письмо Word", "3_>6_ Иное ",
                                  "6_>7_ Четвертый Excel", "7_>8_ Пятый Help"}));
    EXPECT_TRUE(tree2->node_expanded(QStringLiteral("1_")));
    EXPECT_TRUE(prompts->current_wait().isEmpty());
    bool waited = false;
    // The wait text has been cleared by now, so the record of past prompts is searched to show
    // that it was up during the load.
    for (const auto& r : prompts->records())
        waited = waited || r.text == QStringLiteral("Выполняется построение дерева Групп... ");
    EXPECT_TRUE(waited);
}

}  // namespace

namespace {

// The "Файл" pad's texts: loaded into the view's rich-text box from
// Windows-1251 and from DOS, added to, saved in both code pages byte for
// byte; a choice cancelled does nothing.
TEST_F(FilerTest, FileMenuLoadsAddsAndSavesTextsInBothCodePages) {
    filer* f = open();
    // Finds an item by its exact text under the "Файл" pad. It gives null when there is none, and
    // the callers use the result directly.
    auto item = [&](const QString& prompt) -> QAction* {
        for (QAction* pad : f->notepad_menu->actions())
            if (pad->menu() && pad->text() == QStringLiteral("Файл"))
                for (QAction* a : pad->menu()->actions())
                    if (a->text() == prompt) return a;
        return nullptr;
    };
    const QString dir = tmp.path() + u'/';
    // Hides the function of the same name above: this one takes a name inside the test's folder
    // and makes no folders.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile out(dir + name);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    auto read = [&](const QString& name) {
        QFile in(dir + name);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        return in.readAll();
    };
    // "ё" and "№" are in the text because they lie outside the run of ordinary letters in the code
    // page, where a conversion by a plain offset would go wrong.
    const QString text = QStringLiteral("Касса ё №5\r\nИтого: 100");
    write(QStringLiteral("win.txt"), core::to_cp1251(text));
    write(QStringLiteral("dos.txt"), filetools::to_cp866(QStringLiteral("Дос Ёж\r\n")));
    // The bytes stand at the breaks of the DOS code page: its small letters stop at 0xAF, "п", and
    // go on at 0xE0, "р", while "Ё" and "№" lie apart at 0xF0 and 0xFC.
    EXPECT_EQ(filetools::from_cp866(QByteArray("\x80\xAF\xE0\xEF\xF0\xFC", 6)), QStringLiteral("АпряЁ№"));
    QString next;
    // Each path is handed out once and then emptied, so an item triggered without setting next
    // first gets an empty path, which means cancelled.
    filer::text_chooser() = [&](QWidget*, bool) { return std::exchange(next, QString()); };
    // Runs on every way out of the test, also when an ASSERT returns early. It is declared after
    // next, so the chooser is removed before the variable it refers to.
    core::ScopeExit restore([] { filer::text_chooser() = nullptr; });

    next = dir + QStringLiteral("win.txt");
    item(QStringLiteral("Загрузить текст"))->trigger();
    // The line end CR LF of the file becomes a single LF in the box.
    EXPECT_EQ(f->oleRTF->toPlainText(), QStringLiteral("Касса ё №5\nИтого: 100"));
    write(QStringLiteral("add.txt"), core::to_cp1251(QStringLiteral("\r\nещё")));
    next = dir + QStringLiteral("add.txt");
    item(QStringLiteral("Добавить текст к загруженному"))->trigger();
    // Added text goes straight after the old one; the new line comes from the line end at the
    // start of add.txt.
    EXPECT_EQ(f->oleRTF->toPlainText(), QStringLiteral("Касса ё №5\nИтого: 100\nещё"));
    next = dir + QStringLiteral("dos.txt");
    item(QStringLiteral("Загрузить текст ДОС"))->trigger();
    EXPECT_EQ(f->oleRTF->toPlainText(), QStringLiteral("Дос Ёж\n"));
    item(QStringLiteral("Загрузить текст"))->trigger();  // cancelled: the text stays
    EXPECT_EQ(f->oleRTF->toPlainText(), QStringLiteral("Дос Ёж\n"));

    f->oleRTF->setPlainText(QStringLiteral("Строка 1\nСтрока ё"));
    next = dir + QStringLiteral("out.txt");
    item(QStringLiteral("Сохранить в файл"))->trigger();
    // Saving turns LF back into CR LF and adds no line end after the last line.
    EXPECT_EQ(read(QStringLiteral("out.txt")), core::to_cp1251(QStringLiteral("Строка 1\r\nСтрока ё")));
    next = dir + QStringLiteral("out866.txt");
    item(QStringLiteral("Сохранить в файл как текст ДОС"))->trigger();
    EXPECT_EQ(read(QStringLiteral("out866.txt")),
              QByteArray("\x91\xE2\xE0\xAE\xAA\xA0 1\r\n\x91\xE2\xE0\xAE\xAA\xA0 \xF1"));
    // A folder that is not there: said, nothing written.
    next = dir + QStringLiteral("nosuch/out.txt");
    item(QStringLiteral("Сохранить в файл"))->trigger();
    // The count covers the whole test, so it also shows that none of the loads and saves before
    // this one raised a box.
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_TRUE(prompts->boxes()[0].text.contains(QStringLiteral("не записан")));
}

}  // namespace
