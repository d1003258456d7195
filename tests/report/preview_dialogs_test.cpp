/*
 * The tests drive the search box, the go-to-page box and the sheet of page miniatures through the
 * real form registry. A fake run object in the public variable _gopreview supplies texts and takes
 * the search text, and fake page sources record which pages are asked for. Modal dialogs are
 * scripted: the expectation is registered first, then the dialog's run function opens the window,
 * the lambda presses its buttons, and the run function hands back the answer. Other tests open a
 * form unshown, set it up, show it and release it themselves. The fixture empties forms, variables
 * and prompts after each test, so no state passes on.
 */
#include "report/extension/custom_frx_goto_page_form.h"
#include "report/extension/pr_search.h"
#include "report/preview_window.h"
#include "report/extension/proof_sheet.h"
#include "report/report_forms.h"
#include "core/vars.h"
#include "support/page_sources.h"
#include "ui/forms.h"
#include "ui/prompts.h"
#include "ui/scripted_prompts.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

using reports::CustomFrxGotoPageForm;
using reports::pr_search;
using reports::ProofSheet;

// The active run object as the dialogs see it: its texts are the keys in brackets.
class FakeHelper : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString _cTextToFind MEMBER text_to_find)
    Q_PROPERTY(QString cFormIcon MEMBER icon)
    Q_PROPERTY(int _nbtsize MEMBER button_size)
public:
    // The Q_PROPERTY MEMBER entries tie the names the dialogs use straight to these fields, so a
    // dialog's write is visible here without a setter. The start value is one that no case expects
    // back.
    QString text_to_find = QStringLiteral("untouched");
    QString icon;
    int button_size = 22;
    QHash<QString, QString> texts;
    Q_INVOKABLE QString GetLoc(const QString& key) {
        // The lookup asks whether the key exists, not whether its text is empty, so a test can
        // make GetLoc return an empty text on purpose. An absent key such as FIND gives "[FIND]",
        // which shows that the caption came through this call.
        return texts.contains(key) ? texts.value(key) : QStringLiteral("[%1]").arg(key);
    }
};

// Pages of A4 landscape, each asked for counted.
class FakePages : public test_pages::Pages {
public:
    explicit FakePages(int n) : Pages(n) {}

protected:
    void fill(report::RenderedPage& p) override {
        report::RenderedObject box;
        box.kind = report::ObjectKind::box;
        // Only the left half is covered. On a miniature 116 pixels wide the edge lies at 58, which
        // is why the test below reads black at x 20 and white at x 100.
        box.width = p.width / 2;
        box.height = p.height;
        box.fill = Qt::black;
        p.objects.push_back(box);
    }
};

// Fixture for every test here. It owns the fake run object, while the public variable merely
// points to it, so the variable has to be emptied before the object dies.
class PreviewDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A prompt that departs from the script ends in this callback and fails the test with its
        // description.
        prompts =
            std::make_shared<ui::ScriptedPrompts>([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
        // The script has to be in place before a form opens, since a modal window is answered from
        // it.
        ui::set_prompts(prompts);
        reports::register_report_forms();
        helper = std::make_unique<FakeHelper>();
        core::vars().declare_public(QStringLiteral("_gopreview"), core::Value::object(helper.get()));
    }
    void TearDown() override {
        // An expected dialog that never opened would otherwise pass unnoticed, because the checks
        // inside its lambda would not have run.
        EXPECT_TRUE(prompts->all_answered()) << "script not used up";
        ui::forms().clear_for_tests();
        // Qt carries out deleteLater only when the DeferredDelete event is delivered. No event
        // loop runs between tests, so it is delivered by hand, for all receivers, while the
        // variables and prompts still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        core::vars().clear_for_tests();
        ui::set_prompts(nullptr);
    }
    static void leave(QWidget* w) {
        // The event is made by hand so the result does not depend on which window really has the
        // focus. sendEvent is synchronous: the spinner has handled it when leave returns.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w, &out);
    }
    static void type(QAbstractSpinBox* spin, const QString& text) {
        // QAbstractSpinBox keeps its line edit protected, so it is looked up as a child. Selecting
        // all first makes the keys replace the old number. The typed text is left uncommitted: the
        // caller decides whether leaving, Enter or a button ends the entry.
        auto* edit = spin->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    std::shared_ptr<ui::ScriptedPrompts> prompts;
    std::unique_ptr<FakeHelper> helper;
};

TEST_F(PreviewDialogsTest, FindHandsBackTheTextTrimmedAndAnEmptyTextOnCancel) {
    struct Case {
        const char* start;
        const char* typed;  // nullptr: keep the start text
        const char* how;  // find, enter, cancel, esc
        const char* stored;
    };
    const Case cases[] = {
        {"", "  ООО  Ромашка ", "find", "ООО  Ромашка"},  // blanks inside stay
        {"старый", nullptr, "enter", "старый"},
        {"", "    ", "find", ""},  // only blanks: as cancel
        {"счет", nullptr, "cancel", ""},
        {"счет", nullptr, "esc", ""},  // Esc cancels also with a text in the box
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Reset for each case, so that the empty text stored on cancel is proved to be written and
        // not left over from the case before.
        helper->text_to_find = QStringLiteral("untouched");
        // Registered before run, which does not return until the dialog has ended. The lambda
        // captures by reference, which holds because it runs inside that call.
        prompts->expect_modal(QStringLiteral("pr_search"), [&](QWidget* w) {
            auto* d = qobject_cast<pr_search*>(w);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->objectName(), "frmSearch");
            EXPECT_EQ(d->caption(), "[FIND]");
            EXPECT_EQ(d->cmdFind->text(), "[FIND]");
            EXPECT_EQ(d->cmdCancel->text(), "[CANCEL]");
            EXPECT_EQ(d->lblString->text(), "[FINDTEXT]");
            EXPECT_EQ(d->txtTextToFind->text(), QString::fromUtf8(c.start));
            EXPECT_FALSE(d->close());  // no close box: only the buttons end it
            if (c.typed) {
                // Clearing comes first because insert adds at the cursor. A null typed text skips
                // both steps and leaves the start text in the box.
                d->txtTextToFind->clear();
                d->txtTextToFind->insert(QString::fromUtf8(c.typed));  // as typed (QTest types ASCII only)
            }
            const QString how = QString::fromLatin1(c.how);
            if (how == "find")
                QTest::mouseClick(d->cmdFind, Qt::LeftButton);
            else if (how == "enter")
                QTest::keyClick(d->txtTextToFind, Qt::Key_Return);
            else if (how == "cancel")
                QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
            else
                QTest::keyClick(d->txtTextToFind, Qt::Key_Escape);
        });
        const QString answer = pr_search::run(QString::fromUtf8(c.start), nullptr);
        EXPECT_EQ(answer, QString::fromUtf8(c.stored));
        EXPECT_EQ(helper->text_to_find, QString::fromUtf8(c.stored));
        // The release is deferred, so the registry is asked only after the pending deletions have
        // been delivered.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(ui::forms().find(QStringLiteral("frmSearch")), nullptr);  // released
    }
}

TEST_F(PreviewDialogsTest, WithoutARunObjectTheDialogsUseTheEnglishTexts) {
    // With the variable gone there is neither a GetLoc to ask nor a property to store into. The
    // caption falls back to English, and the trimmed text still comes back as the return value.
    core::vars().release(QStringLiteral("_gopreview"));
    prompts->expect_modal(QStringLiteral("pr_search"), [](QWidget* w) {
        auto* d = qobject_cast<pr_search*>(w);
        EXPECT_EQ(d->caption(), "Find");
        EXPECT_EQ(d->cmdCancel->text(), "Cancel");
        d->txtTextToFind->insert(QStringLiteral(" акт "));
        d->cmdFind->click();
    });
    EXPECT_EQ(pr_search::run({}, nullptr), "акт");
    // A run object without texts: the English ones too.
    QObject plain;
    // A bare QObject has no GetLoc, so the lookup must cope with a missing method as well as a
    // missing object. The variable is pointed back at the helper below, before this local object
    // goes out of scope.
    core::vars().declare_public(QStringLiteral("_gopreview"), core::Value::object(&plain));
    EXPECT_EQ(reports::preview_text(QStringLiteral("GOTOPG_OK")), "OK");
    // An empty text that GetLoc gives stays empty.
    core::vars().set(QStringLiteral("_gopreview"), core::Value::object(helper.get()));
    helper->texts.insert(QStringLiteral("FIND"), QString());
    EXPECT_EQ(reports::preview_text(QStringLiteral("FIND")), "");
}

TEST_F(PreviewDialogsTest, DialogsStandOverATopLevelPreviewsVisibleAreaElseMidScreen) {
    // Half the spare room goes on each side: (801 - 345) / 2 = 228 across and (600 - 92) / 2 = 254
    // down, both added to the area's corner.
    EXPECT_EQ(reports::frmreport::over_view_port(QRect(100, 50, 801, 600), QSize(345, 92)),
              QPoint(100 + 228, 50 + 254));
    FakePages pages(3);
    report::PreviewWindow preview(pages, {});
    preview.setGeometry(200, 100, 1000, 700);
    QWidget holder;  // a preview inside another window
    // Having a parent, this widget is no top-level window, so its own geometry must not be used
    // and the dialog is centred on the screen.
    QWidget inside(&holder);
    inside.setGeometry(10, 10, 300, 200);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const char* form : {"CustomFrxGotoPageForm", "pr_search"}) {
        for (QWidget* where : {static_cast<QWidget*>(&preview), &inside}) {
            SCOPED_TRACE(form);
            ui::OpenOptions o;
            o.show = false;
            // The two forms take different arguments: the search box wants the start text before
            // the window, the page box the window alone.
            const ui::Args args = qstrcmp(form, "pr_search") == 0
                                      ? ui::Args{core::Value::text({}), core::Value::object(where)}
                                      : ui::Args{core::Value::object(where)};
            auto* d = ui::forms().open(QString::fromLatin1(form), args, o);
            ASSERT_NE(d, nullptr);
            d->show();
            const QRect area = where == &preview ? QRect(200, 100, 1000, 700) : screen;
            // The expected position is computed from the dialog's actual size, so the check holds
            // for both forms.
            EXPECT_EQ(d->pos(), reports::frmreport::over_view_port(area, d->size()));
            if (qstrcmp(form, "CustomFrxGotoPageForm") == 0) {
                EXPECT_EQ(d->size(), QSize(345, 92));
            }
            d->Release();
        }
    }
}

TEST_F(PreviewDialogsTest, GoToPageTakesThePreviewsPagesAndClampsWhenTheSpinnerIsLeft) {
    FakePages pages(12);
    report::PreviewWindow preview(pages, {});
    // Moved before the dialog opens, so the spinner's start value of 5 can only come from the
    // preview, not from a default of 1.
    preview.go_to_page(5);
    ui::OpenOptions o;
    o.show = false;
    auto* d = qobject_cast<CustomFrxGotoPageForm*>(ui::forms().open(QStringLiteral("CustomFrxGotoPageForm"), {}, o));
    ASSERT_NE(d, nullptr);
    // The form was opened without arguments, so the preview reaches it through this property.
    // Setting it fills in the page, the total, the spinner's range and the caption.
    d->set(QStringLiteral("oParentForm"), core::Value::object(&preview));
    d->show();
    EXPECT_EQ(d->objectName(), "frxgotopageform");
    EXPECT_EQ(d->caption(), "[REPORTTITL]");
    EXPECT_EQ(d->lblCaption->text(), "[GOTOPG_CAP] (1-12)");
    EXPECT_EQ(d->cmdOK->text(), "[GOTOPG_OK]");
    EXPECT_EQ(d->cmdCancel->text(), "[CANCEL]");
    EXPECT_EQ(d->PageNo, 5);
    EXPECT_EQ(d->PageTotal, 12);
    EXPECT_EQ(d->spnPageno->minimum(), 1);
    EXPECT_EQ(d->spnPageno->maximum(), 12);
    EXPECT_EQ(d->spnPageno->value(), 5);
    // Values below the range go to 1 and values above it to 12, also when they have more digits
    // than the largest page number. 7 lies inside and stays.
    const struct {
        const char* typed;
        int kept;
    } cases[] = {{"0", 1}, {"99", 12}, {"9999", 12}, {"12345", 12}, {"7", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        type(d->spnPageno, QString::fromLatin1(c.typed));
        leave(d->spnPageno);
        EXPECT_EQ(d->spnPageno->value(), c.kept);
        // The shown text is checked beside the value, since a spinner could hold 12 while still
        // displaying 99.
        EXPECT_EQ(d->spnPageno->text(), QString::number(c.kept));
    }
    // Esc is no cancel key here, and the window cannot be closed.
    QTest::keyClick(d->spnPageno, Qt::Key_Escape);
    EXPECT_FALSE(d->close());
    EXPECT_TRUE(d->isVisible());
    // Enter presses OK, also with a page typed out of range and not yet left.
    type(d->spnPageno, QStringLiteral("40"));
    QTest::keyClick(d->spnPageno, Qt::Key_Return);
    // No focus-out was sent after typing 40, so Enter itself has to commit and clamp the entry
    // before PageNo is taken.
    EXPECT_EQ(d->PageNo, 12);
    EXPECT_FALSE(d->isVisible());  // hidden, kept for the caller
    EXPECT_FALSE(d->is_closing());
    d->Release();
}

TEST_F(PreviewDialogsTest, GoToPageOkGivesThePageAndCancelReleasesTheDialog) {
    FakePages pages(1);
    report::PreviewWindow preview(pages, {});
    prompts->expect_modal(QStringLiteral("CustomFrxGotoPageForm"), [&](QWidget* w) {
        auto* d = qobject_cast<CustomFrxGotoPageForm*>(w);
        EXPECT_EQ(d->spnPageno->maximum(), 1);  // a one-page report allows only 1
        type(d->spnPageno, QStringLiteral("3"));
        QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    });
    // The typed 3 is clamped to the only page. OK merely hides the dialog, which lets run read
    // PageNo before it releases the form.
    EXPECT_EQ(CustomFrxGotoPageForm::run(&preview), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ui::forms().find(QStringLiteral("frxgotopageform")), nullptr);  // the caller released it

    FakePages more(8);
    report::PreviewWindow second(more, {});
    prompts->expect_modal(QStringLiteral("CustomFrxGotoPageForm"), [&](QWidget* w) {
        auto* d = qobject_cast<CustomFrxGotoPageForm*>(w);
        type(d->spnPageno, QStringLiteral("6"));
        QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
        // Cancel, unlike OK, starts the release within the click, so it can be seen before run
        // returns.
        EXPECT_TRUE(d->is_closing());
    });
    // Pages count from 1, so 0 can stand for no choice.
    EXPECT_EQ(CustomFrxGotoPageForm::run(&second), 0);
}

TEST_F(PreviewDialogsTest, ProofSheetSizeFollowsThePagesAndTheMainWindow) {
    // A4 landscape is 11.69 by 8.27 inches, given here at 960 units an inch. The miniature gets
    // ten pixels an inch with the fraction cut: 116.9 becomes 116 and 82.7 becomes 82.
    const QSizeF a4_landscape(11.69 * 960, 8.27 * 960);
    EXPECT_EQ(ProofSheet::miniature_size(a4_landscape), QSize(116, 82));
    // A cell is the miniature plus a gap of 10, so 126 by 92. Seven columns would need 10 + 7 *
    // 126 = 892, yet a main window 1000 wide gives six, so the sheet may not fill the whole width.
    // 64 pages then need 11 rows, or 10 + 11 * 92 = 1022 high, which is cut to 640. With 8 pages
    // to a set, six columns give two rows, however many sets there are.
    const struct {
        int pages, max_items, button;
        QSize main, sheet;
    } cases[] = {
        // Three pages: one row of three; one set, top margin 10.
        {3, 64, 22, QSize(1000, 800), QSize(10 + 3 * 126, 10 + 92)},
        // 64 pages in six columns: 11 rows cut to 4/5 of the height, 20 wider.
        {64, 64, 22, QSize(1000, 800), QSize(10 + 6 * 126 + 20, 640)},
        // Two sets of 8: the buttons' row on top.
        {16, 8, 36, QSize(1000, 800), QSize(10 + 6 * 126, 46 + 2 * 92)},
        // No pages, and a room narrower than a miniature: still one column.
        {0, 64, 22, QSize(100, 800), QSize(10 + 126, 10 + 92)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages);
        EXPECT_EQ(ProofSheet::sheet_size(c.main, a4_landscape, c.pages, c.max_items, c.button), c.sheet);
    }
}

TEST_F(PreviewDialogsTest, ProofSheetSwitchesSetsOfSixtyFourPages) {
    // The first and last page numbers of the shown set replace %FP% and %LP%.
    helper->texts.insert(QStringLiteral("MINILABEL"), QStringLiteral("Страницы с %FP% по %LP%"));
    helper->texts.insert(QStringLiteral("PAGECAPTIO"), QStringLiteral("Стр."));
    // One page more than a set holds: the smallest count that gives a second set, and that set has
    // a single page.
    FakePages pages(65);
    ui::OpenOptions o;
    o.show = false;
    auto* sheet = qobject_cast<ProofSheet*>(ui::forms().open(QStringLiteral("ProofSheet"), {}, o));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->objectName(), "proofsheet");
    // The page source and the set size go in before the caption and buttons are refreshed, because
    // both depend on the number of sets. All of it happens before the first show.
    sheet->SetReport(&pages);
    sheet->set_max_items(64);
    sheet->SetProofCaption();
    sheet->RefreshPageBtn();
    sheet->show();
    EXPECT_EQ(sheet->nPages, 65);
    EXPECT_EQ(sheet->page_sets(), 2);
    EXPECT_EQ(sheet->PageSetCaption->text(), "Страницы с 1 по 64");
    EXPECT_TRUE(sheet->PageSetNext->isVisible());
    EXPECT_EQ(sheet->first_row_top(), 30);
    EXPECT_FALSE(sheet->PageSetFirst->isEnabled());
    EXPECT_FALSE(sheet->PageSetPrev->isEnabled());
    EXPECT_TRUE(sheet->PageSetNext->isEnabled());
    EXPECT_TRUE(sheet->PageSetLast->isEnabled());
    ASSERT_EQ(sheet->miniatures().size(), 64u);
    // Controls are numbered from 1 and the miniatures follow the form's other controls, so the
    // first one sits at that count plus one.
    EXPECT_EQ(sheet->control(sheet->other_controls() + 1), sheet->miniatures().front());
    EXPECT_EQ(sheet->miniatures()[63]->PageNo, 64);

    sheet->Paint();
    // The list holds every request so far, so 64 means that each page of the set was fetched once
    // and page 65 not at all.
    EXPECT_EQ(pages.asked.size(), 64u);
    EXPECT_EQ(sheet->miniatures()[9]->toolTip(), "Стр. 10");
    const QImage& pic = sheet->miniatures()[0]->picture();
    ASSERT_EQ(pic.size(), QSize(116, 82));
    EXPECT_EQ(pic.pixelColor(20, 40), QColor(Qt::black));  // the page's left half
    EXPECT_EQ(pic.pixelColor(100, 40), QColor(Qt::white));

    QTest::mouseClick(sheet->PageSetNext, Qt::LeftButton);
    EXPECT_EQ(sheet->page_set(), 2);
    EXPECT_EQ(sheet->PageSetCaption->text(), "Страницы с 65 по 65");
    EXPECT_TRUE(sheet->PageSetFirst->isEnabled());
    EXPECT_FALSE(sheet->PageSetNext->isEnabled());
    EXPECT_FALSE(sheet->PageSetLast->isEnabled());
    int visible = 0;
    // A bool adds as 0 or 1, so the sum is the number of miniatures on view. The second set needs
    // one, and leftovers of the first set must not show.
    for (auto* m : sheet->miniatures()) visible += m->isVisible();
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(sheet->miniatures().front()->PageNo, 65);
    // Switching sets marks the drawing as outstanding. The Paint call below then fetches the new
    // page.
    EXPECT_FALSE(sheet->lShowDone);
    // Emptied so that the next check sees only what the second set asks for.
    pages.asked.clear();
    sheet->Paint();
    EXPECT_EQ(pages.asked, std::vector<int>{65});  // only the set's one page is drawn
    EXPECT_EQ(sheet->miniatures().front()->drawn_page(), 65);

    QTest::mouseClick(sheet->PageSetFirst, Qt::LeftButton);
    visible = 0;
    for (auto* m : sheet->miniatures()) visible += m->isVisible();
    EXPECT_EQ(visible, 64);
    EXPECT_EQ(sheet->PageSetCaption->text(), "Страницы с 1 по 64");
    EXPECT_FALSE(sheet->PageSetPrev->isEnabled());

    // Minimised and restored: the set's miniatures are drawn again.
    sheet->setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(sheet->lInactive);
    // Put to false by hand so that finding it true after the restore shows that the restore itself
    // did the drawing.
    sheet->lShowDone = false;
    sheet->setWindowState(Qt::WindowNoState);
    EXPECT_FALSE(sheet->lInactive);
    EXPECT_TRUE(sheet->lShowDone);
    EXPECT_EQ(sheet->miniatures()[63]->drawn_page(), 64);
    sheet->Release();
}

TEST_F(PreviewDialogsTest, ProofSheetClickGivesThePageAndEscOrTheCloseBoxGiveNone) {
    FakePages pages(3);
    prompts->expect_modal(QStringLiteral("ProofSheet"), [&](QWidget* w) {
        auto* sheet = qobject_cast<ProofSheet*>(w);
        EXPECT_EQ(sheet->caption(), "[GLOBALPREV]");
        EXPECT_EQ(sheet->page_sets(), 1);
        EXPECT_FALSE(sheet->PageSetFirst->isVisible());  // one set: no set buttons
        EXPECT_EQ(sheet->first_row_top(), 10);
        ASSERT_EQ(sheet->miniatures().size(), 3u);
        EXPECT_EQ(sheet->miniatures()[1]->y(), 10);
        // The second miniature starts one cell to the right of the margin, at x 136, still in the
        // top row.
        EXPECT_EQ(sheet->miniatures()[1]->x(), 10 + 126);
        // Miniatures made after the window was built still carry their names on the accessibility bus.
        EXPECT_EQ(sheet->miniatures()[1]->accessibleDescription(), sheet->miniatures()[1]->objectName());
        QTest::mouseClick(sheet->miniatures()[1], Qt::LeftButton);
        // Read inside the lambda, while the sheet is sure to exist. The click on index 1 chooses
        // page 2, as pages count from 1.
        EXPECT_EQ(sheet->CurrentPage, 2);
    });
    EXPECT_EQ(ProofSheet::run(pages), 2);

    prompts->expect_modal(QStringLiteral("ProofSheet"), [&](QWidget* w) {
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_TRUE(qobject_cast<ui::Form*>(w)->is_closing());
    });
    EXPECT_EQ(ProofSheet::run(pages), 0);

    // This window accepts close(), where the search and page boxes refuse it, and it counts as
    // choosing nothing.
    prompts->expect_modal(QStringLiteral("ProofSheet"), [&](QWidget* w) { EXPECT_TRUE(w->close()); });
    EXPECT_EQ(ProofSheet::run(pages), 0);
}

}  // namespace

#include "preview_dialogs_test.moc"
