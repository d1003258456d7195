/*
 * Sends key clicks to a line edit inside a form and checks which of them reach the form's
 * KeyPress: with key preview on, with it off, and while events are pumped during long work.
 * KeyProbe stores what it saw, and the text of the line edit shows what got past it.
 */
#include "ui/esc_watcher.h"
#include "ui/form.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A window that writes down the keys its KeyPress sees and takes "x".
class KeyProbe : public ui::Form {
public:
    KeyProbe() : ui::Form(QStringLiteral("keyprobe")) {
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Text1"));
    }
    QLineEdit* edit;
    std::vector<std::pair<int, int>> keys;

protected:
    bool KeyPress(int code, int modifier) override {
        // Stored before the answer is given, so a key the window takes is listed as well.
        keys.emplace_back(code, modifier);
        return code == 'x';
    }
};

TEST(KeyPreview, WithPreviewTheWindowSeesEachKeyOnceBeforeTheControlAndCanTakeIt) {
    KeyProbe f;
    f.set_key_preview(true);
    QTest::keyClick(f.edit, Qt::Key_A);
    QTest::keyClick(f.edit, Qt::Key_X);
    QTest::keyClick(f.edit, Qt::Key_F5);  // the control ignores it and hands it on
    QTest::keyClick(f.edit, Qt::Key_Return, Qt::ControlModifier);
    // F5 gives -4, and Ctrl+Enter gives 10 with modifier 2. F5 stands here once, though the edit
    // passes it on after the preview.
    const std::vector<std::pair<int, int>> want{{'a', 0}, {'x', 0}, {-4, 0}, {10, 2}};
    EXPECT_EQ(f.keys, want);
    EXPECT_EQ(f.edit->text(), "a");  // "x" was taken by the window
}

TEST(KeyPreview, WithoutPreviewTheWindowSeesOnlyKeysTheControlLeaves) {
    KeyProbe f;
    QTest::keyClick(f.edit, Qt::Key_A);
    QTest::keyClick(f.edit, Qt::Key_X);
    QTest::keyClick(f.edit, Qt::Key_F5);
    QTest::keyClick(&f, Qt::Key_Escape);
    // The edit uses up a and x as text, so these two do not get to the form; Escape is sent to the
    // form itself.
    const std::vector<std::pair<int, int>> want{{-4, 0}, {27, 0}};
    EXPECT_EQ(f.keys, want);
    EXPECT_EQ(f.edit->text(), "ax");
    EXPECT_EQ(f.get(QStringLiteral("keypreview")).as_bool(), false);
}

TEST(KeyPreview, KeysDuringLongWorkReachNoWindow) {
    ui::install_esc_watcher();
    KeyProbe f;
    f.set_key_preview(true);
    // postEvent takes over the event, so it has to come from new and must not be deleted here.
    QCoreApplication::postEvent(f.edit,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
    ui::pump_events();  // as long work lets paint events through
    EXPECT_TRUE(f.keys.empty());
}

}  // namespace
