/*
 * Feeds hand-made key press events to ui::key_code and compares the pair it gives back, a code and
 * a modifier number, with a fixed table. A row of the table becomes one QKeyEvent through code_of,
 * so no window or keyboard is involved. A second test covers Ctrl with a key whose symbol is not a
 * Latin letter, where the code has to come from the native key instead. The two tests share
 * nothing beyond the helper.
 */
#include "ui/key_codes.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

// Short names keep a table row on one line. They are flags, so a row can join them, as C | S does
// for Ctrl+Shift+Z.
constexpr auto S = Qt::ShiftModifier;
constexpr auto C = Qt::ControlModifier;
constexpr auto A = Qt::AltModifier;
constexpr auto N = Qt::NoModifier;

// One row: the event to build (key, mods, text) and the answer wanted (code, modifier). In the
// answer Shift counts 1, Ctrl 2 and Alt 4, added together, so Ctrl+Shift+Z expects 2 + 1 = 3; the
// keypad flag adds nothing.
struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers mods;
    // Must end in a zero character, since the loop turns it into a QString without giving a
    // length; u"" stands for a key press that brings no text.
    const char16_t* text;
    int code;
    int modifier;
};

ui::KeyCode code_of(int key, Qt::KeyboardModifiers mods, const QString& text = {}, quint32 native_key = 0) {
    // This longer constructor takes native values: scan code 0, then native_key as the virtual
    // key, then native modifiers 0.
    QKeyEvent e(QEvent::KeyPress, key, mods, 0, native_key, 0, text);
    return ui::key_code(e);
}

TEST(KeyCodes, EveryKeyOfTheListGivesItsCodeAndModifier) {
    const Case cases[] = {
        {"Enter", Qt::Key_Return, N, u"\r", 13, 0},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, u"\r", 13, 0},
        {"Shift+Enter", Qt::Key_Return, S, u"\r", 13, 1},
        {"Ctrl+Enter", Qt::Key_Return, C, u"", 10, 2},
        {"Esc", Qt::Key_Escape, N, u"\x1b", 27, 0},
        {"Shift+Esc", Qt::Key_Escape, S, u"", 27, 1},
        {"Space", Qt::Key_Space, N, u" ", 32, 0},
        {"Backspace", Qt::Key_Backspace, N, u"\b", 127, 0},
        {"Tab", Qt::Key_Tab, N, u"\t", 9, 0},
        {"Shift+Tab", Qt::Key_Backtab, S, u"", 15, 1},
        {"Left", Qt::Key_Left, N, u"", 19, 0},
        {"Right", Qt::Key_Right, N, u"", 4, 0},
        {"Up", Qt::Key_Up, N, u"", 5, 0},
        {"Down", Qt::Key_Down, N, u"", 24, 0},
        {"Ctrl+Left", Qt::Key_Left, C, u"", 26, 2},
        {"Ctrl+Right", Qt::Key_Right, C, u"", 2, 2},
        {"Ctrl+Up", Qt::Key_Up, C, u"", 141, 2},
        {"Ctrl+Down", Qt::Key_Down, C, u"", 145, 2},
        {"Shift+Up", Qt::Key_Up, S, u"", 56, 1},
        {"Shift+Down", Qt::Key_Down, S, u"", 50, 1},
        {"Alt+Left", Qt::Key_Left, A, u"", 155, 4},
        {"Alt+Right", Qt::Key_Right, A, u"", 157, 4},
        {"Alt+Up", Qt::Key_Up, A, u"", 152, 4},
        {"Alt+Down", Qt::Key_Down, A, u"", 160, 4},
        {"Home", Qt::Key_Home, N, u"", 1, 0},
        {"End", Qt::Key_End, N, u"", 6, 0},
        {"PgUp", Qt::Key_PageUp, N, u"", 18, 0},
        {"PgDn", Qt::Key_PageDown, N, u"", 3, 0},
        {"Ctrl+Home", Qt::Key_Home, C, u"", 29, 2},
        {"Ctrl+End", Qt::Key_End, C, u"", 23, 2},
        {"Ctrl+PgUp", Qt::Key_PageUp, C, u"", 31, 2},
        {"Ctrl+PgDn", Qt::Key_PageDown, C, u"", 30, 2},
        {"Shift+Home", Qt::Key_Home, S, u"", 55, 1},
        {"Shift+End", Qt::Key_End, S, u"", 49, 1},
        {"Insert", Qt::Key_Insert, N, u"", 22, 0},
        {"Shift+Insert", Qt::Key_Insert, S, u"", 22, 1},
        {"Ctrl+Insert", Qt::Key_Insert, C, u"", 146, 2},
        {"Delete", Qt::Key_Delete, N, u"\x7f", 7, 0},
        {"Shift+Delete", Qt::Key_Delete, S, u"", 7, 1},
        {"Ctrl+Delete", Qt::Key_Delete, C, u"", 147, 2},
        {"F1", Qt::Key_F1, N, u"", 28, 0},
        {"F2", Qt::Key_F2, N, u"", -1, 0},
        {"F7", Qt::Key_F7, N, u"", -6, 0},
        {"F10", Qt::Key_F10, N, u"", -9, 0},
        {"F11", Qt::Key_F11, N, u"", 133, 0},
        {"F12", Qt::Key_F12, N, u"", 134, 0},
        {"Shift+F6", Qt::Key_F6, S, u"", 89, 1},
        {"Shift+F10", Qt::Key_F10, S, u"", 93, 1},
        {"Ctrl+F5", Qt::Key_F5, C, u"", 98, 2},
        {"Ctrl+F6", Qt::Key_F6, C, u"", 99, 2},
        {"Ctrl+F7", Qt::Key_F7, C, u"", 100, 2},
        {"Ctrl+F8", Qt::Key_F8, C, u"", 101, 2},
        {"Alt+F4 keeps the key's code", Qt::Key_F4, A, u"", -3, 4},
        {"Ctrl+\\", Qt::Key_Backslash, C, u"\x1c", 28, 2},
        {"Ctrl+C", Qt::Key_C, C, u"\x03", 3, 2},
        {"Ctrl+F", Qt::Key_F, C, u"\x06", 6, 2},
        {"Ctrl+N", Qt::Key_N, C, u"\x0e", 14, 2},
        {"Ctrl+P", Qt::Key_P, C, u"\x10", 16, 2},
        {"Ctrl+R", Qt::Key_R, C, u"\x12", 18, 2},
        {"Ctrl+S", Qt::Key_S, C, u"\x13", 19, 2},
        {"Ctrl+T", Qt::Key_T, C, u"\x14", 20, 2},
        {"Ctrl+V", Qt::Key_V, C, u"\x16", 22, 2},
        {"Ctrl+Y", Qt::Key_Y, C, u"\x19", 25, 2},
        {"Ctrl+Z", Qt::Key_Z, C, u"\x1a", 26, 2},
        {"Ctrl+Shift+Z", Qt::Key_Z, C | S, u"", 26, 3},
        // Under the Russian layout the letter keys report Cyrillic letters.
        {"Ctrl+С (the C key)", 0x0421, C, u"", 3, 2},
        {"Ctrl+М (the V key)", 0x041C, C, u"", 22, 2},
        {"Ctrl+Я (the Z key)", 0x042F, C, u"", 26, 2},
        {"Ctrl+Ы (the S key)", 0x042B, C, u"", 19, 2},
        // Printable keys: their Windows-1251 code.
        {"a", Qt::Key_A, N, u"a", 97, 0},
        {"Shift+a", Qt::Key_A, S, u"A", 65, 1},
        {"!", Qt::Key_Exclam, S, u"!", 33, 1},
        {"~", Qt::Key_AsciiTilde, S, u"~", 126, 1},
        {"+ on the keypad", Qt::Key_Plus, Qt::KeypadModifier, u"+", 43, 0},
        {"- on the keypad", Qt::Key_Minus, Qt::KeypadModifier, u"-", 45, 0},
        {"* on the keypad", Qt::Key_Asterisk, Qt::KeypadModifier, u"*", 42, 0},
        {"/ on the keypad", Qt::Key_Slash, Qt::KeypadModifier, u"/", 47, 0},
        {"=", Qt::Key_Equal, N, u"=", 61, 0},
        {"А", 0x0410, S, u"А", 192, 1},
        {"я", 0x042F, N, u"я", 255, 0},
        {"Ё", 0x0401, S, u"Ё", 168, 1},
        {"ё", 0x0401, N, u"ё", 184, 0},
        {"Є", 0x0404, S, u"Є", 170, 1},
        {"«", 0, N, u"«", 171, 0},
        {"Alt+a keeps the letter", Qt::Key_A, A, u"a", 97, 4},
        {"Ctrl+1 keeps the digit", Qt::Key_1, C, u"1", 49, 2},
        {"a character outside the code page", 0, N, u"\u4e2d", 0, 0},
        {"Shift alone", Qt::Key_Shift, S, u"", 0, 0},  // the key itself is no modifier yet
    };
    // EXPECT rather than ASSERT lets the loop go on after a bad row, and c.what names that row in
    // the report.
    for (const Case& c : cases) {
        const ui::KeyCode k = code_of(c.key, c.mods, QString::fromUtf16(c.text));
        EXPECT_EQ(k.code, c.code) << c.what;
        EXPECT_EQ(k.modifier, c.modifier) << c.what;
    }
}

TEST(KeyCodes, CtrlLetterFollowsTheNativeKeyWhenTheLayoutReportsNoLetter) {
    // A layout whose key reports a sign: the key symbol still names the letter.
    EXPECT_EQ(code_of(0x0436, Qt::ControlModifier, {}, 'c').code, 3);
    // An upper-case native key works like a lower-case one: V is the 22nd letter and gives 22, as
    // c, the 3rd, gives 3 above.
    EXPECT_EQ(code_of(0x0436, Qt::ControlModifier, {}, 'V').code, 22);
}

}  // namespace
