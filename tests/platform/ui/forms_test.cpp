/*
 * Opens windows through the form registry and checks their life from Load and Init to Destroy,
 * with and without a surrounding frame. Probe logs each event it receives, so a test can compare
 * what ran and in what order. The registry, the variables and the current frame are shared between
 * tests, so the fixture registers the design anew for each test, and tests with frame children
 * clear the forms while their local frame still exists.
 */
#include "ui_fixture.h"

#include "core/error.h"
#include "ui/frame.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

namespace {

// A window that writes down its events.
class Probe : public ui::Form {
    Q_OBJECT
    Q_PROPERTY(QString cselect MEMBER cselect)
public:
    // The label sits inside page1 and the button directly on the form, which gives the lookups
    // both a dotted path, page1.oletree, and a plain child name.
    Probe() : ui::Form(QStringLiteral("probe")) {
        auto* page = new QWidget(this);
        page->setObjectName(QStringLiteral("page1"));
        auto* tree = new QLabel(page);
        tree->setObjectName(QStringLiteral("oletree"));
        auto* button = new QPushButton(QStringLiteral("Выполнить"), this);
        button->setObjectName(QStringLiteral("Command8"));
    }
    // Exposed as a Qt property, which is how the by-name lookup can reach it, in any letter case.
    QString cselect = QStringLiteral("T_TRUD");
    QStringList events;
    std::vector<core::Value> args;
    bool refuse_init = false;
    bool refuse_close = false;

protected:
    void Load() override { events << "Load"; }
    bool Init(const std::vector<core::Value>& a) override {
        events << "Init";
        args = a;
        return !refuse_init;
    }
    // The activation number becomes part of the entry, so a first and a second activation can be
    // told apart.
    void Activate() override { events << QStringLiteral("Activate%1").arg(activation_count()); }
    void Deactivate() override { events << "Deactivate"; }
    bool QueryUnload() override {
        events << "QueryUnload";
        return !refuse_close;
    }
    void Destroy() override { events << "Destroy"; }
};

class FormsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The factory returns a new Probe for each open, so one design can have several windows at
        // once.
        ui::forms().register_form(QStringLiteral("probe"), [] { return new Probe; });
    }
};

TEST_F(FormsTest, OpensByDesignNameWithPositionalArguments) {
    auto* f = qobject_cast<Probe*>(
        ui::forms().open(QStringLiteral("PROBE"), {core::Value::number(1), core::Value::text("x")}));
    ASSERT_NE(f, nullptr);
    // The whole list is compared: Load comes before Init, and no Activate has been logged when
    // open() returns.
    EXPECT_EQ(f->events, (QStringList{"Load", "Init"}));
    ASSERT_EQ(f->args.size(), 2u);
    EXPECT_EQ(f->args[1].as_string(), "x");
    EXPECT_EQ(ui::forms().find(QStringLiteral("Probe")), f);
    EXPECT_EQ(ui::forms().open_forms().size(), 1);
}

// A refused Init is an ordinary outcome and gives null, while an unknown or disabled design name
// throws core::Error. Callers have to handle both.
TEST_F(FormsTest, RefusedInitLeavesNoWindowAndUnknownNamesFail) {
    ui::forms().register_form(QStringLiteral("refusing"), [] {
        auto* p = new Probe;
        p->refuse_init = true;
        return p;
    });
    EXPECT_EQ(ui::forms().open(QStringLiteral("refusing")), nullptr);
    EXPECT_TRUE(ui::forms().open_forms().isEmpty());
    EXPECT_THROW(ui::forms().open(QStringLiteral("nosuch")), core::Error);
    ui::forms().set_enabled(QStringLiteral("probe"), false);
    EXPECT_THROW(ui::forms().open(QStringLiteral("probe")), core::Error);
    ui::forms().set_enabled(QStringLiteral("probe"), true);
    EXPECT_NE(ui::forms().open(QStringLiteral("probe")), nullptr);
}

TEST_F(FormsTest, MembersAndControlsByName) {
    ui::OpenOptions o;
    // With a name of its own the window is found under that name instead of its design name, again
    // ignoring case.
    o.name = QStringLiteral("_ABC123");
    auto* f = ui::forms().open(QStringLiteral("probe"), {}, o);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ui::forms().find(QStringLiteral("_abc123")), f);
    EXPECT_EQ(f->get(QStringLiteral("CSELECT")).as_string(), "T_TRUD");
    EXPECT_EQ(f->get(QStringLiteral("name")).as_string(), "_ABC123");
    f->set(QStringLiteral("Caption"), core::Value::text(QStringLiteral("Заголовок")));
    EXPECT_EQ(f->windowTitle(), "Заголовок");
    f->set(QStringLiteral("c_alias"), core::Value::text(QStringLiteral("plan2")));  // added
    EXPECT_EQ(f->get(QStringLiteral("C_ALIAS")).as_string(), "plan2");
    // A plain try block is used because the error number matters too; without the explicit
    // failure, a call that throws nothing would pass unnoticed.
    try {
        f->get(QStringLiteral("nosuch"));
        ADD_FAILURE() << "a missing member must fail";
    } catch (const core::Error& e) {
        EXPECT_EQ(e.number(), core::err::member_not_found);
    }
    // Each part of the dotted path is looked up inside the one before it. A part that is not found
    // gives null, unlike get(), which throws.
    ASSERT_NE(f->child(QStringLiteral("PAGE1.oletree")), nullptr);
    EXPECT_EQ(f->child(QStringLiteral("page1.oletree"))->objectName(), "oletree");
    EXPECT_EQ(f->child(QStringLiteral("page1.nosuch")), nullptr);
}

TEST_F(FormsTest, ShownWindowGivesControlsTheirDesignNames) {
    auto* f = ui::forms().open(QStringLiteral("probe"));
    auto* b = f->findChild<QPushButton*>(QStringLiteral("Command8"));
    EXPECT_EQ(b->accessibleDescription(), "Command8");
    EXPECT_EQ(f->findChild<QLabel*>(QStringLiteral("oletree"))->accessibleDescription(), "oletree");
    f->set_caption(QStringLiteral("Окно"));
    EXPECT_EQ(f->accessibleName(), "Окно");
}

TEST_F(FormsTest, ControlsMadeAfterTheWindowShowsGetTheirDesignNamesToo) {
    auto* f = ui::forms().open(QStringLiteral("probe"));
    auto* late = new QPushButton(QStringLiteral("Позже"), f);
    late->setObjectName(QStringLiteral("Command9"));
    auto* inner = new QLabel(late);
    inner->setObjectName(QStringLiteral("Label3"));
    // Qt does not show a child added to a visible window by itself, so the names are taken over at
    // this call. The label inside the button is shown along with it and gets its name too.
    late->show();
    EXPECT_EQ(late->accessibleDescription(), "Command9");
    EXPECT_EQ(inner->accessibleDescription(), "Label3");
    // A dialog of the window is a window of its own: its controls are named when it shows.
    QDialog dialog(f);
    // The dialog lives on the stack with the form as parent. It is destroyed at the end of the
    // test, before the form, and so leaves the parent's child list in time.
    dialog.setObjectName(QStringLiteral("period2"));
    auto* date = new QLabel(&dialog);
    date->setObjectName(QStringLiteral("TXTDate1"));
    dialog.show();
    EXPECT_EQ(dialog.accessibleDescription(), "period2");
    EXPECT_EQ(date->accessibleDescription(), "TXTDate1");
    // A control renamed before it shows again carries the new name.
    late->hide();
    late->setObjectName(QStringLiteral("Command10"));
    late->show();
    EXPECT_EQ(late->accessibleDescription(), "Command10");
}

TEST_F(FormsTest, LinkedWindowLivesAsLongAsItsVariable) {
    QString var = ui::FormRegistry::first_free_tkname();
    EXPECT_EQ(var, "tkname1");
    // QPointer turns null when the form is deleted, so the later checks never touch a dead object.
    QPointer<ui::Form> f = ui::forms().open_linked(QStringLiteral("probe"), var);
    ASSERT_TRUE(f);
    EXPECT_EQ(core::vars().get(var).as_object(), f.data());
    EXPECT_EQ(ui::FormRegistry::first_free_tkname(), "tkname2");

    core::vars().release(var);  // releasing the variable closes the window
    // Either state is accepted, because the form may be deleted at once or only marked as closing.
    // The null test must come first.
    EXPECT_TRUE(f.isNull() || f->is_closing());

    QPointer<ui::Form> g = ui::forms().open_linked(QStringLiteral("probe"), QStringLiteral("tkname2"));
    g->close();  // closing the window releases the variable
    EXPECT_FALSE(core::vars().exists(QStringLiteral("tkname2")));

    // Both earlier names are gone by now, and the loop creates them again with 24 more. A name is
    // therefore free when its variable holds no window, even though the variable exists.
    for (int i = 1; i <= 26; ++i) core::vars().declare_public(QStringLiteral("tkname%1").arg(i));
    EXPECT_EQ(ui::FormRegistry::first_free_tkname(), "tkname1");  // logical values hold no window
}

TEST_F(FormsTest, QueryUnloadCanRefuseReleaseCannot) {
    auto* f = qobject_cast<Probe*>(ui::forms().open(QStringLiteral("probe")));
    f->refuse_close = true;
    // close() asks QueryUnload and gives up when it returns false, so the form stays open and
    // usable.
    EXPECT_FALSE(f->close());
    EXPECT_FALSE(f->is_closing());
    f->Release();
    // The form is still read after Release(), so these checks depend on its deletion being
    // deferred past the call.
    EXPECT_TRUE(f->is_closing());
    EXPECT_TRUE(f->events.contains("Destroy"));
    // The single entry comes from the refused close(); Release() did not ask.
    EXPECT_EQ(f->events.count("QueryUnload"), 1);
    EXPECT_EQ(ui::forms().find(QStringLiteral("probe")), nullptr);
}

TEST_F(FormsTest, FrameChildrenActivateAndCountActivations) {
    // The frame has to exist before the forms are opened, since they get their sub-windows from
    // it.
    ui::Frame frame;
    auto* a = qobject_cast<Probe*>(ui::forms().open(QStringLiteral("probe")));
    ui::OpenOptions o;
    o.name = QStringLiteral("second");
    auto* b = qobject_cast<Probe*>(ui::forms().open(QStringLiteral("probe"), {}, o));
    ASSERT_TRUE(a->sub_window() && b->sub_window());
    // Going from a to b and back makes a lose the activation once and regain it, which must log
    // Deactivate and then Activate2.
    frame.mdi()->setActiveSubWindow(a->sub_window());
    frame.mdi()->setActiveSubWindow(b->sub_window());
    frame.mdi()->setActiveSubWindow(a->sub_window());
    EXPECT_TRUE(a->events.contains("Activate1"));
    EXPECT_TRUE(a->events.contains("Deactivate"));
    EXPECT_TRUE(a->events.contains("Activate2"));
    EXPECT_EQ(frame.active_form(), a);
    // Clear the forms before the local frame is destroyed at the end of the scope.
    ui::forms().clear_for_tests();
}

TEST_F(FormsTest, ClosingTheActiveWindowGivesTheFocusBackToTheOneBeforeIt) {
    ui::Frame frame;
    frame.show();
    std::vector<Probe*> w;
    for (const char* name : {"first", "second", "third"}) {
        ui::OpenOptions o;
        o.name = QString::fromLatin1(name);
        w.push_back(qobject_cast<Probe*>(ui::forms().open(QStringLiteral("probe"), {}, o)));
        ASSERT_TRUE(w.back() && w.back()->sub_window());
    }
    // The second opened the third, as a selection opens its result.
    frame.mdi()->setActiveSubWindow(w[1]->sub_window());
    frame.mdi()->setActiveSubWindow(w[2]->sub_window());
    w[2]->Release();
    // Lets pending activation events run before the active form is read.
    QApplication::processEvents();
    // Activation history decides: w[1] was active just before w[2], so it is chosen over w[0].
    EXPECT_EQ(frame.active_form(), w[1]);
    ui::forms().clear_for_tests();
}

TEST_F(FormsTest, WindowsStayInsideTheAreaWhenItShrinks) {
    ui::Frame frame;
    frame.resize(1000, 800);
    frame.show();
    // The area has its real size only after the pending layout events have run, and the position
    // below is computed from it.
    QApplication::processEvents();
    auto* a = qobject_cast<Probe*>(ui::forms().open(QStringLiteral("probe")));
    ASSERT_TRUE(a && a->sub_window());
    QMdiSubWindow* sub = a->sub_window();
    sub->resize(300, 200);
    const QSize room = frame.mdi()->viewport()->size();
    // The window's right and bottom edges now touch those of the area. The frame then shrinks by
    // 200 in width and 300 in height, so a window left where it was would stick out on both sides.
    sub->move(room.width() - 300, room.height() - 200);  // in the bottom right corner
    frame.resize(800, 500);
    QApplication::processEvents();
    const QRect inside(QPoint(0, 0), frame.mdi()->viewport()->size());
    EXPECT_TRUE(inside.contains(sub->geometry())) << sub->geometry().y() << " of " << inside.height();
    ui::forms().clear_for_tests();
}

TEST_F(FormsTest, FrameKeepsItsCloseBoxStateUnderLocks) {
    ui::Frame frame;
    // Constructing a frame makes it the current one that ui::frame() returns.
    ASSERT_EQ(ui::frame(), &frame);
    EXPECT_TRUE(frame.close());  // closable by default
    frame.show();
    frame.set_closable(false);
    EXPECT_FALSE(frame.close());
    frame.set_closable(true);
    {
        // Locks nest: the end of the inner one must not make the frame closable while the outer
        // one is still held. The earlier state comes back only with the last lock.
        ui::FrameCloseLock lock;
        EXPECT_FALSE(frame.closable());
        {
            ui::FrameCloseLock inner;
            EXPECT_FALSE(frame.closable());
        }
        EXPECT_FALSE(frame.closable());
    }
    EXPECT_TRUE(frame.closable());
}

}  // namespace

#include "forms_test.moc"
