/*
 * Looks up windows, controls, properties and methods by lists of names through the resolver that
 * ui::install_member_resolver sets up. The fixture registers a form with a label nested in a page;
 * the test opens it under another name, hangs a Holder on it and then calls the resolver directly.
 * Here a chain without an argument list reads a value, and one with a list calls a method.
 */
#include "ui_fixture.h"

#include "core/error.h"
#include "tables/program_functions.h"
#include "ui/members.h"

#include <QLabel>

namespace {

// Offers its members through Qt's meta-object, which is why it needs Q_OBJECT and the moc include
// at the end of the file. The mixed-case names let the lookups below show that letter case does
// not matter.
class Holder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString pIndicatorStyle MEMBER style)
public:
    QString style = QStringLiteral("||");
    QStringList calls;
    Q_INVOKABLE bool drawstatus(double n, double total, const QString& table) {
        calls << QStringLiteral("%1/%2 %3").arg(n).arg(total).arg(table);
        return true;
    }
    Q_INVOKABLE void AddObj(const QString& name, const QString& caption) { calls << name + u':' + caption; }
};

class MembersTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ui::install_member_resolver();
        ui::forms().register_form(QStringLiteral("main"), [] {
            auto* f = new ui::Form(QStringLiteral("main"));
            auto* page = new QWidget(f);
            page->setObjectName(QStringLiteral("pageframe1"));
            auto* tree = new QLabel(QStringLiteral("дерево"), page);
            tree->setObjectName(QStringLiteral("oletree"));
            return f;
        });
    }
};

TEST_F(MembersTest, ExpressionsReachWindowsAndObjectsByName) {
    ui::OpenOptions o;
    // The open window goes by this name, not by the registered main, so the name chains start with
    // auditmain.
    o.name = QStringLiteral("auditmain");
    ui::Form* f = ui::forms().open(QStringLiteral("main"), {}, o);
    f->set(QStringLiteral("cselect"), core::Value::text(QStringLiteral("T_TRUD")));
    auto* status = new Holder;
    status->setObjectName(QStringLiteral("ponstatus1"));
    status->setParent(f);
    const auto& r = tables::member_resolver();

    EXPECT_EQ(r({"AUDITMAIN", "CSELECT"}, nullptr).as_string(), "T_TRUD");
    EXPECT_EQ(r({"auditmain", "pageframe1", "oletree", "text"}, nullptr).as_string(), "дерево");
    EXPECT_EQ(r({"auditmain", "Ponstatus1", "pindicatorstyle"}, nullptr).as_string(), "||");
    std::vector<core::Value> args{core::Value::number(2), core::Value::number(4), core::Value::text("T")};
    EXPECT_TRUE(r({"auditmain", "ponstatus1", "DRAWSTATUS"}, &args).as_bool());
    EXPECT_EQ(status->calls, QStringList{"2/4 T"});
    EXPECT_THROW(r({"auditmain", "nosuch"}, nullptr), core::Error);
    EXPECT_THROW(r({"nowindow", "caption"}, nullptr), core::Error);

    Holder bar;  // an object held by a variable
    core::vars().declare_public(QStringLiteral("taskbar"), core::Value::object(&bar));
    std::vector<core::Value> add{core::Value::text("_X"), core::Value::text("Окно")};
    r({"taskbar", "addobj"}, &add);
    EXPECT_EQ(bar.calls, QStringList{"_X:Окно"});
}

}  // namespace

#include "members_test.moc"
