/*
 * Checks the KL_ key conditions, each a short list of code and modifier pairs that is called like
 * a function on an event. The table drives the general test, which tries each listed event with
 * its own modifier and then with the other seven. The next test spells out codes that several keys
 * share. The last one builds Qt key events, passes them through ui::key_code and feeds the result
 * to the conditions, so translation and matching are checked together.
 */
#include "shell/key_conditions.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

using namespace shell;

// A condition with several rows can have several entries: KL_NEW is listed with 22 and 0, and
// again with 14 and 2. The name goes into the failure message and tells them apart.
struct Row {
    const char* name;
    KeyCondition cond;
    int code, modifier;
};

// Every condition with the event it stands for.
const Row kConditions[] = {
    {"KL_LEFT", KL_LEFT, 19, 0},
    {"KL_RIGHT", KL_RIGHT, 4, 0},
    {"KL_UP", KL_UP, 5, 0},
    {"KL_DOWN", KL_DOWN, 24, 0},
    {"KL_PGUP", KL_PGUP, 18, 0},
    {"KL_PGDOWN", KL_PGDOWN, 3, 0},
    {"KL_CTRL_UP", KL_CTRL_UP, 141, 2},
    {"KL_CTRL_DOWN", KL_CTRL_DOWN, 145, 2},
    {"KL_F2", KL_F2, -1, 0},
    {"KL_F3", KL_F3, -2, 0},
    {"KL_F4", KL_F4, -3, 0},
    {"KL_F5", KL_F5, -4, 0},
    {"KL_F6", KL_F6, -5, 0},
    {"KL_F7", KL_F7, -6, 0},
    {"KL_F8", KL_F8, -7, 0},
    {"KL_F9", KL_F9, -8, 0},
    {"KL_ROLLBACK", KL_ROLLBACK, 27, 0},
    {"KL_OPEN", KL_OPEN, 13, 0},
    {"KL_CTRL_OPEN", KL_CTRL_OPEN, 10, 2},
    {"KL_SHIFT_OPEN", KL_SHIFT_OPEN, 13, 1},
    {"KL_PREV_FPAGE", KL_PREV_FPAGE, 26, 2},
    {"KL_NEXT_FPAGE", KL_NEXT_FPAGE, 2, 2},
    {"KL_NEXT_KOD", KL_NEXT_KOD, 141, 2},
    {"KL_PREV_KOD", KL_PREV_KOD, 145, 2},
    {"KL_GRID_SUM", KL_GRID_SUM, 61, 0},
    {"KL_SIGN", KL_SIGN, 22, 1},
    {"KL_SIGN_DEL", KL_SIGN_DEL, 7, 1},
    {"KL_LIST_HOME", KL_LIST_HOME, 29, 2},
    {"KL_LIST_END", KL_LIST_END, 23, 2},
    {"KL_PREV_DOC", KL_PREV_DOC, 31, 2},
    {"KL_NEXT_DOC", KL_NEXT_DOC, 30, 2},
    {"KL_NEXT_OBJ", KL_NEXT_OBJ, 9, 0},
    {"KL_PREV_OBJ", KL_PREV_OBJ, 15, 1},
    {"KL_NEW2", KL_NEW2, 14, 2},
    {"KL_NEW", KL_NEW, 22, 0},
    {"KL_NEW (Ctrl+N)", KL_NEW, 14, 2},
    {"KL_EDIT", KL_EDIT, -3, 0},
    {"KL_DEL", KL_DEL, 7, 0},
    {"KL_COPY", KL_COPY, 146, 2},
    {"KL_COPY1", KL_COPY1, 3, 2},
    {"KL_PASTE1", KL_PASTE1, 22, 2},
    {"KL_FIND2", KL_FIND2, 6, 2},
    {"KL_FIND", KL_FIND, -1, 0},
    {"KL_FIND (Ctrl+F)", KL_FIND, 6, 2},
    {"KL_VIEW", KL_VIEW, -2, 0},
    {"KL_READ", KL_READ, -4, 0},
    {"KL_PRINT2", KL_PRINT2, 16, 2},
    {"KL_PRINT", KL_PRINT, -6, 0},
    {"KL_PRINT (Ctrl+P)", KL_PRINT, 16, 2},
    {"KL_MENU", KL_MENU, -8, 0},
    {"KL_MENU (Shift+F10)", KL_MENU, 93, 1},
    {"KL_SEL", KL_SEL, 32, 0},
    {"KL_SELALL", KL_SELALL, 43, 0},
    {"KL_SELUN", KL_SELUN, 45, 0},
    {"KL_SELREV", KL_SELREV, 42, 0},
    {"KL_SELUP", KL_SELUP, 56, 1},
    {"KL_SELDOWN", KL_SELDOWN, 50, 1},
    {"KL_SELHOME", KL_SELHOME, 55, 1},
    {"KL_SELEND", KL_SELEND, 49, 1},
    {"KL_CALC", KL_CALC, -7, 0},
    {"KL_FILTR", KL_FILTR, 28, 2},
    {"KL_SORTUP", KL_SORTUP, 152, 4},
    {"KL_SORTDOWN", KL_SORTDOWN, 160, 4},
    {"KL_UNDO", KL_UNDO, 26, 2},
    {"KL_REDO", KL_REDO, 18, 2},
    {"KL_INSERT_LINE", KL_INSERT_LINE, -5, 0},
    {"KL_DELETE_LINE", KL_DELETE_LINE, -6, 0},
};

TEST(KeyConditions, EachHoldsForItsEventAndNotWithAnotherModifier) {
    for (const Row& r : kConditions) {
        EXPECT_TRUE(r.cond(r.code, r.modifier)) << r.name;
        // Shift is 1, Ctrl is 2, and the table also uses 4, so 0 to 7 covers every sum of the
        // three.
        for (int m = 0; m <= 7; ++m) {
            if (m == r.modifier) continue;
            // Only a second row of the condition may hold with another modifier.
            bool other_row = false;
            // The expected answer is read from the condition's own rows. For KL_NEW with code 22,
            // modifier 2 finds no row, since its Ctrl row has code 14, and the call must return
            // false.
            for (int i = 0; i < r.cond.count; ++i)
                other_row |= r.cond.rows[i].code == r.code && r.cond.rows[i].modifier == m;
            EXPECT_EQ(r.cond(r.code, m), other_row) << r.name << " modifier " << m;
        }
    }
}

// Ctrl with a letter reports the letter's place in the alphabet, V being 22, C 3 and R 18, and
// these numbers collide with those of Insert, PgDn and PgUp. The modifier must match exactly, or
// Ctrl+V would also satisfy KL_NEW.
TEST(KeyConditions, SharedCodesAreToldApartByTheModifier) {
    // 22: Insert, Shift+Insert, Ctrl+V.
    EXPECT_TRUE(KL_NEW(22, 0));
    EXPECT_FALSE(KL_NEW(22, 1));
    EXPECT_TRUE(KL_SIGN(22, 1));
    EXPECT_TRUE(KL_PASTE1(22, 2));
    EXPECT_FALSE(KL_SIGN(22, 2));
    // 13: Enter and Shift+Enter.
    EXPECT_FALSE(KL_OPEN(13, 1));
    EXPECT_TRUE(KL_SHIFT_OPEN(13, 1));
    // Ctrl+Left and Ctrl+Z report the same event: both conditions hold.
    EXPECT_TRUE(KL_PREV_FPAGE(26, 2) && KL_UNDO(26, 2));
    // PgUp / Ctrl+R, PgDn / Ctrl+C, End / Ctrl+F.
    EXPECT_TRUE(KL_PGUP(18, 0) && !KL_PGUP(18, 2) && KL_REDO(18, 2) && !KL_REDO(18, 0));
    EXPECT_TRUE(KL_PGDOWN(3, 0) && !KL_COPY1(3, 0) && KL_COPY1(3, 2));
    EXPECT_TRUE(KL_FIND2(6, 2) && !KL_FIND2(6, 0));
    // F7 is both print and delete line.
    EXPECT_TRUE(KL_PRINT(-6, 0) && KL_DELETE_LINE(-6, 0));
    // Ctrl+Right reports 2 with Ctrl, the value of the Ctrl modifier itself.
    EXPECT_EQ(KB_CTRL_RIGHT, KB_CTRL);
    EXPECT_TRUE(KL_NEXT_FPAGE(2, 2));
    // Esc with Shift held is not a rollback.
    EXPECT_FALSE(KL_ROLLBACK(27, 1));
}

TEST(KeyConditions, KeyEventsTranslateIntoTheConditions) {
    // The result of ui::key_code carries code and modifier together, so a condition takes it as
    // one argument.
    auto ev = [](int key, Qt::KeyboardModifiers m, const QString& t = {}) {
        QKeyEvent e(QEvent::KeyPress, key, m, t);
        return ui::key_code(e);
    };
    EXPECT_TRUE(KL_ROLLBACK(ev(Qt::Key_Escape, Qt::NoModifier)));
    EXPECT_FALSE(KL_ROLLBACK(ev(Qt::Key_Escape, Qt::ShiftModifier)));
    EXPECT_TRUE(KL_CTRL_OPEN(ev(Qt::Key_Return, Qt::ControlModifier)));
    EXPECT_TRUE(KL_SIGN(ev(Qt::Key_Insert, Qt::ShiftModifier)));
    // The Cyrillic letter shares its physical key with V, so it must give 22 with Ctrl just as V
    // does.
    EXPECT_TRUE(KL_PASTE1(ev(0x041C, Qt::ControlModifier)));  // Ctrl+М under the Russian layout
    EXPECT_TRUE(KL_MENU(ev(Qt::Key_F10, Qt::ShiftModifier)));
    // The table has plus as 43 with modifier 0, so Qt's keypad flag must not count as a modifier.
    EXPECT_TRUE(KL_SELALL(ev(Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+"))));
    EXPECT_TRUE(KL_FILTR(ev(Qt::Key_Backslash, Qt::ControlModifier)));
}

}  // namespace
