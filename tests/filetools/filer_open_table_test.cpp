// A double-click on a table in the file manager's list: a damaged table says
// what is wrong once, and the window may go while a question is up.
#include "browse/browse_windows.h"
#include "core/error.h"
#include "core/vars.h"
#include "filetools/filer.h"
#include "shell/damaged_tables.h"
#include "suite/audit_tables.h"
#include "tables/dbf_file.h"
#include "tables/resource_table.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/scripted_prompts.h"

#include <QCoreApplication>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using filetools::filer;

// Gives the raw bytes, so that two states of a file can be compared exactly. A file that cannot be
// opened gives an empty array.
QByteArray read_all(const QString& p) {
    QFile f(p);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The scripted prompts, and an action run when a question shows: what a user
// does in another window while the question waits.
class ActingPrompts : public ui::Prompts {
public:
    explicit ActingPrompts(std::shared_ptr<ui::ScriptedPrompts> inner) : inner_(std::move(inner)) {}
    // Held for one use: message() takes it out before running it.
    std::function<void()> on_question;
    ui::Answer message(const ui::Message& m) override {
        // The action runs before the scripted answer is given, while the code that asked is still
        // on the stack. The exchange empties on_question before the call, so a question raised
        // from inside the action goes straight to the script. A message with a lone Ok button does
        // not set it off.
        if (m.buttons != ui::Buttons::Ok && on_question) std::exchange(on_question, {})();
        return inner_->message(m);
    }
    void wait(const QString& text, double timeout_s) override { inner_->wait(text, timeout_s); }
    void wait_clear() override { inner_->wait_clear(); }
    void status(const QString& text) override { inner_->status(text); }
    void status_visible(bool on) override { inner_->status_visible(on); }
    void run_modal(QWidget* w) override { inner_->run_modal(w); }

private:
    std::shared_ptr<ui::ScriptedPrompts> inner_;
};

// Writes a table of three records, which a test cuts short with damage() before it opens the
// window and double-clicks. Prompts, reporter, damage notice and resource table path are shared by
// the whole process, so SetUp sets them and TearDown puts them back.
class FilerOpenTable : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        scripted = std::make_shared<ui::ScriptedPrompts>([](const QString& w) { ADD_FAILURE() << w.toStdString(); });
        acting = std::make_shared<ActingPrompts>(scripted);
        ui::set_prompts(acting);
        tables::set_resource_table_path(tmp.path() + QStringLiteral("/user/resource.dbf"));
        filetools::register_filer();
        browse::register_browse_forms();
        shell::install_damage_notice();
        // The reporting handler's question, as the program asks it.
        core::set_reporter([](const core::Error& e) {
            if (ui::prompts().box(e.message() + QStringLiteral("\rПродолжить выполнение программы?"),
                                  QStringLiteral("Ошибка"), ui::Icon::Stop, ui::Buttons::YesNo) != ui::Answer::Yes)
                throw core::Abandon{};
        });
        table = tmp.path() + QStringLiteral("/акты.dbf");
        tables::Session& s = tables::session(1);
        tables::Cursor& c = s.create_table(table, {{"name", 'C', 20}}, {.alias = QStringLiteral("x"), .area = 0});
        for (const char* n : {"акт 1", "акт 2", "акт 3"}) c.append({core::Value::text(QString::fromUtf8(n))});
        // Closed here so that a complete file lies on disk for damage() to cut, with no cursor of
        // session 1 on it.
        s.close(QStringLiteral("x"));
        // The action log, open in session 1 as the import window leaves it.
        s.create_table(tmp.path() + QStringLiteral("/t_proc"), suite::t_proc_fields(),
                       {.alias = QStringLiteral("t_proc"), .area = 0});
    }
    void TearDown() override {
        EXPECT_TRUE(scripted->all_answered());
        // Windows go before the sessions they show are closed, and both go while the scripted
        // prompts are still in place. The temporary folder is a member, so it is removed after
        // this, with the tables already closed.
        ui::forms().clear_for_tests();
        for (int id : tables::sessions()) tables::session(id).close_all();
        core::vars().clear_for_tests();
        core::set_reporter({});
        tables::set_damage_notice({});
        ui::set_prompts(nullptr);
        tables::set_resource_table_path({});
    }
    // Keeps the first bytes of the table and rewrites the file with them. A number larger than the
    // file leaves it whole. The ASSERT leaves this method alone, not the test that called it.
    void damage(qsizetype keep) {
        QByteArray b = read_all(table);
        b.truncate(keep);
        QFile f(table);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b);
    }
    filer* open() {
        // The cast gives null if the registry returns nothing or another kind of form, so callers
        // assert on the result.
        return qobject_cast<filer*>(ui::forms().open(
            QStringLiteral("filer"),
            {core::Value::number(1), core::Value::text(QString()), core::Value::text(QStringLiteral("t_trud")),
             core::Value::logical(true), core::Value::text(QStringLiteral("  Журнал  "))}));
    }
    // The list holds the table; a double-click on it, as the mouse gives it.
    static void double_click_table(filer* f, const QString& path) {
        f->lstFiles->clear();
        f->lstFiles->addItem(path);
        f->lstFiles->setCurrentRow(0);
        QWidget* vp = f->lstFiles->viewport();
        // visualItemRect answers in viewport coordinates, which is why the mouse events go to the
        // viewport and not to the list widget.
        const QPoint at = f->lstFiles->visualItemRect(f->lstFiles->item(0)).center();
        QTest::mousePress(vp, Qt::LeftButton, {}, at);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
        QTest::mouseDClick(vp, Qt::LeftButton, {}, at);
    }
    int browse_windows() const { return int(ui::forms().find_by_class(QStringLiteral("brow4")).size()); }

    QTemporaryDir tmp;
    QString table;
    std::shared_ptr<ui::ScriptedPrompts> scripted;
    std::shared_ptr<ActingPrompts> acting;
};

TEST_F(FilerOpenTable, TheWindowClosedDuringTheDamageQuestionIsNotUsedAfterIt) {
    damage(40);  // cut inside its header: it does not open
    filer* f = open();
    ASSERT_TRUE(f);
    QPointer<filer> alive(f);
    // The lambda refers to locals of this test. It is used up by the first question, inside the
    // double-click, while they still exist.
    acting->on_question = [&] {
        f->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The QPointer is null if the deferred delete has already run, and deleting null does
        // nothing; otherwise the window is destroyed here. From this point f dangles, so the test
        // goes on with alive.
        delete alive.data();  // gone while the question is up, whatever the loop did
    };
    // Yes makes the reporter return instead of throwing core::Abandon, so the code that asked
    // carries on with its window gone.
    scripted->expect(QStringLiteral("повреждена"), ui::Answer::Yes);
    double_click_table(f, table);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(browse_windows(), 0);
    const auto boxes = scripted->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("повреждена"))) << boxes[0].text.toStdString();
}

TEST_F(FilerOpenTable, ADamagedTableOpensReadOnlyAfterOneMessageNamingTheDamage) {
    const qsizetype whole = read_all(table).size();
    // A record takes 21 bytes, the deletion mark and 20 characters. Two whole records and the
    // first 14 bytes of the third remain, which is why the message names record 3 while reccount
    // is 2.
    damage(whole - 1 - 7);  // the end mark and most of the last record gone
    // Taken after the cut, since the damaged bytes are what must survive.
    const QByteArray before = read_all(table);
    filer* f = open();
    ASSERT_TRUE(f);
    double_click_table(f, table);
    QCoreApplication::processEvents();
    ASSERT_EQ(browse_windows(), 1);
    const auto boxes = scripted->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("только для чтения"))) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("акты.dbf повреждена: файл обрезан внутри записи 3")))
        << boxes[0].text.toStdString();
    // The alias of the opened table is read from the variable a5.
    tables::Cursor* c = tables::session(1).cursor(core::vars().get(QStringLiteral("a5")).as_string());
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->file().writable());
    EXPECT_EQ(c->reccount(), 2);
    EXPECT_THROW(c->replace(0, core::Value::text(QStringLiteral("x"))), core::Error);
    // Windows and cursors are closed before the file is read again, so a write made on closing
    // would show in the comparison too.
    ui::forms().clear_for_tests();
    tables::session(1).close_all();
    EXPECT_EQ(read_all(table), before);
}

}  // namespace
