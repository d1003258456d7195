/*
 * Works the dialog forms and the vtxt box as a user would, through key codes, buttons and menu
 * entries, then reads the box's value, the field behind it or the list of open forms. A modal
 * dialog holds up its caller, so its script is queued with prompts->expect_modal before the key or
 * menu entry that opens it. Other dialogs are opened hidden by the open helper and released by
 * hand. The calendar and the calculator start from the box's value and write back only when
 * accepted, whereas the find dialog moves the record pointer of the bound cursor.
 */
#include "shell_fixture.h"

#include "shell/base_controls.h"
#include "shell/f_calendar.h"
#include "shell/formdialiog.h"
#include "shell/key_conditions.h"
#include "shell/vtxt.h"
#include "shell/vtxt_dialogs.h"
#include "core/cancel.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"

#include <QCalendarWidget>
#include <QMenu>
#include <QTest>

namespace {

using namespace shell;

class FrameworkDialogsTest : public ShellTest {
protected:
    // The menu a box would show, as entry names.
    static QStringList entries(vtxt& box) {
        // The actions belong to this local menu and die with it, so only their names are handed
        // back.
        QMenu m;
        box.ShortcutMenu(&m);
        QStringList out;
        for (QAction* a : m.actions()) {
            if (!a->isSeparator()) out << a->objectName();
        }
        return out;
    }
    template <class T>
    static T* open(const QString& name, ui::Args args = {}) {
        ui::OpenOptions o;
        // Opened without being shown, so a test can set CloseMode or a value first. The cast gives
        // null for a form of another class, which callers rule out with ASSERT_NE.
        o.show = false;
        return qobject_cast<T*>(ui::forms().open(name, args, o));
    }
};

TEST_F(FrameworkDialogsTest, DialogEndsOnEscAndCtrlEnterOnlyAndHidesWithCloseModeOne) {
    auto* d = open<formdialiog>(QStringLiteral("formdialiog"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->caption(), "Модальная форма для диалогов");
    // A default button would react to plain Enter, which in this dialog has to pass on to the
    // field being edited.
    EXPECT_FALSE(d->cmdOK->isDefault());
    EXPECT_EQ(d->cmdOK->toolTip(), "Завершить ввод (Ctrl + ENTER)");
    // Mode 1 only hides the dialog, so Response can still be read after it closes and the same
    // object can be shown again.
    d->CloseMode = 1;
    d->show();
    EXPECT_FALSE(d->key_press(KB_ENTER, 0));  // Enter alone passes on
    EXPECT_TRUE(d->isVisible());
    // The modifiers have to match too: Esc with Shift is not taken as cancel.
    EXPECT_FALSE(d->key_press(KB_ESC, KB_SHIFT));
    // The key combination follows the button: with OK disabled, Ctrl+Enter does nothing either.
    d->cmdOK->setEnabled(false);
    EXPECT_FALSE(d->key_press(KB_CTRL_ENTER, KB_CTRL));
    d->cmdOK->setEnabled(true);
    EXPECT_TRUE(d->key_press(KB_CTRL_ENTER, KB_CTRL));
    EXPECT_TRUE(d->Response);
    EXPECT_FALSE(d->isVisible());  // hidden, alive
    d->show();
    EXPECT_TRUE(d->key_press(KB_ESC, 0));
    // Response was true from the earlier OK, so Esc has to write it and not merely leave it.
    EXPECT_FALSE(d->Response);
    EXPECT_FALSE(d->isVisible());
    EXPECT_NE(ui::forms().find(QStringLiteral("formdialiog")), nullptr);

    d->CloseMode = 0;
    d->show();
    d->cmdCancel->click();
    // The release is a deferred deletion and no event loop is running here, so the pending deletes
    // are delivered by hand. After this d no longer points to a form.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ui::forms().find(QStringLiteral("formdialiog")), nullptr);  // released
}

TEST_F(FrameworkDialogsTest, DialogTakesItsParentsSessionAndStaysInsideTheFrame) {
    ui::Form owner(QStringLiteral("owner"));
    // A session of its own, so that equal numbers below can only come from the parent form.
    owner.set_data_session(tables::new_session().id());
    owner.setGeometry(100, 100, 400, 300);
    auto* d = open<formdialiog>(QStringLiteral("formdialiog"), {core::Value::object(&owner)});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->p_form(), &owner);
    EXPECT_EQ(d->data_session(), owner.data_session());
    // Taller than the frame: top 10; far left: left 5.
    EXPECT_EQ(formdialiog::centred(QSize(800, 600), QRect(0, 0, 100, 100), QSize(200, 700)).y(), 10);
    // Plain centring would put the left edge at -400 + 50 - 100 = -450, outside the frame, so the
    // lower limit applies.
    EXPECT_EQ(formdialiog::centred(QSize(800, 600), QRect(-400, 0, 100, 100), QSize(200, 100)).x(), 5);
    // The dialog goes before the session it shares with its owner.
    d->Release();
    tables::release_session(owner.data_session());

    auto* e = open<edit_form>(QStringLiteral("edit_form"));
    ASSERT_NE(e, nullptr);
    e->ShowStatus(core::Value::text(QStringLiteral("подсказка")));
    EXPECT_EQ(e->Status->panel_text(), "подсказка");
    // A value that is not text clears the panel instead of being shown as a number.
    EXPECT_EQ(e->ShowStatus(core::Value::number(5)), "");
    EXPECT_EQ(e->Status->panel_text(), "");
    e->Release();
}

TEST_F(FrameworkDialogsTest, CalendarWritesTheChosenDayByTheControlsType) {
    // The box's type decides what is written: a date takes the day, a datetime takes the day with
    // its time set to midnight (9:30 becomes 0:00), and text is left as it was.
    const struct {
        core::Value start;
        core::Value written;
    } cases[] = {
        {core::Value::date(QDate(2023, 5, 6)), core::Value::date(QDate(2023, 5, 20))},
        {core::Value::datetime(QDateTime(QDate(2023, 5, 6), QTime(9, 30))),
         core::Value::datetime(QDateTime(QDate(2023, 5, 20), QTime(0, 0)))},
        {core::Value::text(QStringLiteral("abc")), core::Value::text(QStringLiteral("abc"))},
    };
    for (const auto& k : cases) {
        vtxt box;
        box.set_value(k.start);
        auto* cal = open<f_calendar>(QStringLiteral("f_calendar"), {core::Value::object(&box), core::Value()});
        ASSERT_NE(cal, nullptr);
        // In this mode accepting only hides the calendar, which is why each turn ends with a
        // Release.
        EXPECT_EQ(cal->CloseMode, 1);
        cal->set_value(box.value_variant());
        cal->Show(0);
        cal->oleCalendar->setSelectedDate(QDate(2023, 5, 20));
        EXPECT_TRUE(cal->key_press(KB_ENTER, 0));  // Enter is OK here
        EXPECT_TRUE(box.value().same_as(k.written)) << box.value().debug().toStdString();
        EXPECT_FALSE(cal->isVisible());
        cal->Release();
    }
    vtxt box;
    box.set_value(core::Value::date(QDate(2023, 5, 6)));
    auto* cal = open<f_calendar>(QStringLiteral("f_calendar"), {core::Value::object(&box), core::Value()});
    cal->Show(0);
    cal->oleCalendar->setSelectedDate(QDate(2023, 1, 1));
    // The keys differ from the plain dialog: Enter accepts and Ctrl+Enter is not handled, so the
    // calendar is still open for the Esc that follows.
    EXPECT_FALSE(cal->key_press(KB_CTRL_ENTER, KB_CTRL));  // not special here
    EXPECT_TRUE(cal->key_press(KB_ESC, 0));
    EXPECT_FALSE(cal->Response);
    // The day picked before Esc is dropped and the box keeps its own.
    EXPECT_EQ(box.value().as_qdate(), QDate(2023, 5, 6));
    cal->cmdToDay_Click();
    // Today is the fixture's fixed day, not the real date.
    EXPECT_EQ(cal->oleCalendar->selectedDate(), QDate(2024, 1, 31));
    cal->Release();
}

TEST_F(FrameworkDialogsTest, TextBoxKeyRulesByValueType) {
    // Replacement depends on the value's type: in text an apostrophe becomes a double quote, in a
    // number a comma becomes a point, and in a date the apostrophe stays as typed.
    const struct {
        core::Value value;
        bool read_only;
        const char* typed;
        const char* shown;
    } cases[] = {
        {core::Value::text(QString()), false, "a'b", "a\"b"},
        {core::Value::number(0, 10, 2), false, "1,5", "0.001.5"},  // appended to "0.00"
        {core::Value::empty_date(), false, "'", "'"},
    };
    for (const auto& k : cases) {
        vtxt box;
        box.set_value(k.value);
        box.setReadOnly(k.read_only);
        // Puts the caret at the end without a selection, so the keys add to the text shown instead
        // of replacing it.
        box.end(false);
        QTest::keyClicks(&box, QString::fromUtf8(k.typed));
        EXPECT_EQ(box.text(), QString::fromUtf8(k.shown)) << k.typed;
    }
    // F8: nothing on a character or read-only box, the calculator on a number, the calendar on a date.
    vtxt text;
    EXPECT_FALSE(text.KeyPress(KB_F8, 0));
    vtxt number;
    number.set_value(core::Value::number(3));
    // Being read-only outweighs the numeric type: F8 is passed on and no dialog opens.
    number.setReadOnly(true);
    EXPECT_FALSE(number.KeyPress(KB_F8, 0));
    number.setReadOnly(false);
    prompts->expect_modal(QStringLiteral("vtxt_calculator"),
                          [](QWidget* w) { static_cast<vtxt_calculator*>(w)->cmdCancel->click(); });
    // The key counts as handled although the calculator was cancelled.
    EXPECT_TRUE(number.KeyPress(KB_F8, 0));
    EXPECT_EQ(number.value().as_double(), 3) << "cancelled: the value stays";
    EXPECT_TRUE(prompts->boxes().empty());

    vtxt date;
    date.set_value(core::Value::empty_date());
    prompts->expect_modal(QStringLiteral("f_calendar"), [](QWidget* w) {
        auto* cal = static_cast<f_calendar*>(w);
        EXPECT_EQ(cal->oleCalendar->selectedDate(), QDate(2024, 1, 31));  // today for an empty date
        cal->oleCalendar->setSelectedDate(QDate(2024, 2, 14));
        cal->cmdOK->click();
    });
    EXPECT_TRUE(date.KeyPress(KB_F8, 0));
    EXPECT_EQ(date.value().as_qdate(), QDate(2024, 2, 14));
    EXPECT_TRUE(date.isreallostfocus);
    // The box releases the calendar it opened, though accepting only hides it.
    EXPECT_EQ(ui::forms().find(QStringLiteral("f_calendar")), nullptr);
}

TEST_F(FrameworkDialogsTest, TextBoxMenuOffersWhatTheValueAllows) {
    const QStringList editing{"Cut", "Copy", "Paste", "Clear", "SelectAll"};
    vtxt number;
    number.set_value(core::Value::number(5));
    EXPECT_EQ(entries(number), editing + QStringList{"Calculator"});
    // Read-only takes away the calculator but not the editing entries.
    number.setReadOnly(true);
    EXPECT_EQ(entries(number), editing);
    vtxt date;
    date.set_value(core::Value::empty_date());
    // The menu is stricter than the key here: F8 does open the calendar on an empty date.
    EXPECT_EQ(entries(date), editing);  // empty: no calendar
    date.set_value(core::Value::date(QDate(2024, 1, 2)));
    EXPECT_EQ(entries(date), editing + QStringList{"Calendar"});
    vtxt text;
    text.lFind = true;
    text.set_control_source(QStringLiteral("t.c"));
    EXPECT_EQ(entries(text), editing + QStringList{"Find"});
}

TEST_F(FrameworkDialogsTest, ExpressionModeComputesOnLeavingOrRestores) {
    // Only plain arithmetic gives a result. An unfinished expression, a division by zero and a
    // function call all come back without a value instead of raising an error.
    EXPECT_EQ(arithmetic_value(QStringLiteral("12*3+5")), 41);
    EXPECT_EQ(arithmetic_value(QStringLiteral("-(2+4)/3")), -2);
    EXPECT_FALSE(arithmetic_value(QStringLiteral("2+")));
    EXPECT_FALSE(arithmetic_value(QStringLiteral("1/0")));
    EXPECT_FALSE(arithmetic_value(QStringLiteral("abs(1)")));

    const struct {
        const char* typed;
        double stored;
    } cases[] = {{"12*3+5", 41}, {"twelve", 7}};
    for (const auto& k : cases) {
        vtxt box;
        // In this mode the box turns into a text box while it has the focus, so that operators can
        // be typed, and Valid turns it back into a number. Text that does not compute brings back
        // the value from before: "twelve" gives 7 again.
        box.isonlineedit = true;
        box.set_value(core::Value::number(7));
        box.GotFocus();
        EXPECT_EQ(box.value_type(), 'C');
        box.setText(QString::fromUtf8(k.typed));
        box.Valid();
        EXPECT_EQ(box.value_type(), 'N');
        EXPECT_EQ(box.value().as_double(), k.stored) << k.typed;
    }
    // A box bound to a numeric field writes the result into it.
    auto& num =
        tables::session(1).create_cursor(QStringLiteral("cn"), {tables::make_field(QStringLiteral("n"), 'N', 10, 2)});
    num.append({core::Value::number(7)});
    vtxt field_box;
    field_box.isonlineedit = true;
    field_box.set_control_source(QStringLiteral("cn.n"));
    field_box.Refresh();
    EXPECT_EQ(field_box.value().as_double(), 7);
    // The box lets go of its field for the time of editing, since the text of an expression cannot
    // be held by a numeric field. Valid binds it again and only then is 30 stored.
    field_box.GotFocus();
    EXPECT_EQ(field_box.control_source(), "");
    field_box.setText(QStringLiteral("(1+2)*10"));
    field_box.Valid();
    EXPECT_EQ(field_box.control_source(), "cn.n");
    EXPECT_EQ(num.value(QStringLiteral("n")).as_double(), 30);
    tables::session(1).close(QStringLiteral("cn"));

    // A box bound to a character field never enters the mode.
    tables::session(1)
        .create_cursor(QStringLiteral("cs"), {tables::make_field(QStringLiteral("c"), 'C', 5)})
        .append_blank();
    vtxt bound;
    bound.isonlineedit = true;
    bound.set_control_source(QStringLiteral("cs.c"));
    // The value is numeric, but the bound field's type decides, so the type must still be N after
    // GotFocus.
    bound.set_value(core::Value::number(7));
    bound.GotFocus();
    EXPECT_EQ(bound.value_type(), 'N');
    tables::session(1).close(QStringLiteral("cs"));
}

}  // namespace

// The calculator of a numeric box, through F8 and through the menu's entry:
// the expression starts as the box's value, "=" shows its result or what is
// wrong, OK takes the number into the box (and its field).
TEST_F(FrameworkDialogsTest, TheTextBoxCalculatorComputesIntoTheBox) {
    vtxt box;
    // Two decimals are part of the value: the dialog starts with "12.50", and the result is given
    // back with two decimals as well.
    box.set_value(core::Value::number(12.5, 10, 2));
    prompts->expect_modal(QStringLiteral("vtxt_calculator"), [](QWidget* w) {
        auto* d = static_cast<vtxt_calculator*>(w);
        EXPECT_EQ(d->Text1->text(), "12.50");
        d->Text1->setText(QStringLiteral("12.50*2+(1"));
        // The script goes on in the same dialog, which is possible only because a failed OK leaves
        // it open.
        d->cmdOK->click();  // not an expression: the dialog stays and says so
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(d->Label1->text().isEmpty());
        d->Text1->setText(QStringLiteral("12.50*2+(1-0.25)"));
        // This button only shows the result, 25 + 0.75; the box gets nothing until OK.
        d->cmdCalc->click();
        EXPECT_EQ(d->Label1->text(), "= 25.75");
        d->cmdOK->click();
    });
    EXPECT_TRUE(box.KeyPress(KB_F8, 0));
    EXPECT_EQ(box.value().as_double(), 25.75);
    EXPECT_EQ(box.value().decimals(), 2);
    // The menu's entry opens the same dialog.
    QMenu m;
    box.ShortcutMenu(&m);
    QAction* calc = nullptr;
    for (QAction* a : m.actions())
        if (a->objectName() == QLatin1String("Calculator")) calc = a;
    // The pointer is still null if the menu lacks the entry, so the test stops before using it.
    ASSERT_TRUE(calc);
    prompts->expect_modal(QStringLiteral("vtxt_calculator"), [](QWidget* w) {
        auto* d = static_cast<vtxt_calculator*>(w);
        d->Text1->setText(QStringLiteral("100/4"));
        d->cmdOK->click();
    });
    calc->trigger();
    EXPECT_EQ(box.value().as_double(), 25);
    // A script that never ran means a dialog that never opened, which the value checks alone might
    // not show.
    EXPECT_TRUE(prompts->all_answered());
}

// The find of a box bound to a field: the first record holding the text,
// then the next, letters case ignored; the box shows the record found; a
// text found nowhere leaves the record where it was.
TEST_F(FrameworkDialogsTest, TheTextBoxFindGoesToTheRecordsHoldingTheText) {
    tables::Session& s = tables::session(1);
    auto& c = s.create_table(dir.path() + QStringLiteral("/f.dbf"), {{"name", 'C', 20}}, {.alias = "f", .area = 0});
    for (const char* n : {"Астра", "Лютик", "астрагал", "Роза"}) c.append({core::Value::text(QString::fromUtf8(n))});
    // Starting on record 2 tells the two searches apart: one going on from here would reach record
    // 3 first, while Find has to begin at the top and stop on record 1.
    c.go(2);
    vtxt box;
    box.lFind = true;
    box.set_control_source(QStringLiteral("f.name"));
    // Loads the field of record 2 into the box before the search starts.
    box.Refresh();
    QMenu m;
    box.ShortcutMenu(&m);
    QAction* find = nullptr;
    for (QAction* a : m.actions())
        if (a->objectName() == QLatin1String("Find")) find = a;
    ASSERT_TRUE(find);
    prompts->expect_modal(QStringLiteral("vtxt_find"), [&](QWidget* w) {
        auto* d = static_cast<vtxt_find*>(w);
        // Upper case on purpose: it has to match both "Астра" and "астрагал".
        d->Text1->setText(QStringLiteral("АСТР"));
        d->cmdFind->click();
        EXPECT_EQ(c.recno(), 1);
        EXPECT_EQ(box.text().trimmed(), "Астра");
        d->cmdNext->click();
        EXPECT_EQ(c.recno(), 3);
        EXPECT_EQ(box.text().trimmed(), "астрагал");
        d->cmdNext->click();
        EXPECT_EQ(c.recno(), 3) << "no further record: the shown one stays";
        EXPECT_EQ(d->Label1->text(), "Больше не найдено");
        // No single kind of string delimiter can enclose this text, yet the search has to run and
        // report that nothing was found, not fail.
        d->Text1->setText(QStringLiteral("'\"]"));  // all three quotes: a literal all the same
        d->cmdFind->click();
        EXPECT_EQ(d->Label1->text(), "Не найдено");
        EXPECT_EQ(c.recno(), 3);
        // Esc stops a search; the record shown stays.
        {
            // The cancel request is already pending when the search starts, and the handler
            // confirms it. "роза" exists in record 4, so staying on record 3 shows that the search
            // was really cut short.
            core::EscInterrupts on;
            core::request_cancel();
            core::set_cancel_handler([] { return true; });
            d->Text1->setText(QStringLiteral("роза"));
            d->cmdFind->click();
            // The handler and the pending request are global, so both are cleared before anything
            // else runs.
            core::set_cancel_handler({});
            core::clear_cancel();
        }
        EXPECT_EQ(d->Label1->text(), "Поиск прерван");
        EXPECT_EQ(c.recno(), 3);
        // Ends the modal dialog, which lets the trigger call below return.
        d->cmdClose->click();
    });
    find->trigger();
    EXPECT_TRUE(prompts->all_answered());
    // Without a field to search: said, nothing opens.
    vtxt loose;
    loose.lFind = true;
    loose.set_control_source(QStringLiteral("nosuch.name"));
    // Called directly, not through the menu. The alias does not exist, so the one recorded box is
    // the message and no find dialog is scripted.
    loose.FindField();
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_EQ(prompts->boxes()[0].title, "Поиск");
    // The table is a file in the test's folder, so it is closed before the test ends.
    s.close(QStringLiteral("f"));
}
