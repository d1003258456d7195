/*
 * Gives windows and controls compile-time predicates for keys, so a handler asks KL_OPEN(code,
 * modifier) in place of comparing numbers. The KB_ constants feed the KL_ objects, partly through
 * a second set of KB_ names, so changing a base code changes the conditions built on it. Codes
 * alone are not unique: several keys share one number and the modifier tells them apart. Some
 * conditions also have equal rows, so the order in which a handler tests them decides which action
 * runs.
 */
#pragma once
// The framework's key vocabulary: key codes KB_... and key conditions KL_....
// A condition holds for a key event when its code and its modifier state are
// both equal to one of the condition's rows (Esc with Shift held is not
// KL_ROLLBACK). Windows and controls test conditions, never raw numbers.

#include "ui/key_codes.h"

#include <array>

namespace shell {

// Key codes: what ui::key_code() reports for the key.
inline constexpr int KB_ESC = 27;
inline constexpr int KB_ENTER = 13;
inline constexpr int KB_CTRL_ENTER = 10;
// Equal to KB_ENTER; KL_OPEN and KL_SHIFT_OPEN differ by the modifier alone, 0 against KB_SHIFT.
// Ctrl+Enter has a code of its own, 10.
inline constexpr int KB_SHIFT_ENTER = 13;
inline constexpr int KB_SPACE = 32;
inline constexpr int KB_BACK_SPACE = 127;
// These share numbers with key codes (1 is also KB_HOME, 2 KB_CTRL_RIGHT, 4 KB_RIGHT), so swapping
// the two arguments of a condition still compiles and can match the wrong key.
inline constexpr int KB_SHIFT = 1;  // the modifier values
inline constexpr int KB_CTRL = 2;
inline constexpr int KB_ALT = 4;
inline constexpr int KB_TAB = 9;
inline constexpr int KB_SHIFT_TAB = 15;
inline constexpr int KB_LEFT = 19;
inline constexpr int KB_RIGHT = 4;
inline constexpr int KB_UP = 5;
inline constexpr int KB_DOWN = 24;
inline constexpr int KB_CTRL_LEFT = 26;
inline constexpr int KB_CTRL_RIGHT = 2;
inline constexpr int KB_CTRL_UP = 141;
inline constexpr int KB_CTRL_DOWN = 145;
inline constexpr int KB_SHIFT_UP = 56;
inline constexpr int KB_SHIFT_DOWN = 50;
inline constexpr int KB_ALT_LEFT = 155;
inline constexpr int KB_ALT_RIGHT = 157;
inline constexpr int KB_ALT_UP = 152;
inline constexpr int KB_ALT_DOWN = 160;
inline constexpr int KB_HOME = 1;
inline constexpr int KB_END = 6;
inline constexpr int KB_PGUP = 18;
inline constexpr int KB_PGDOWN = 3;
inline constexpr int KB_CTRL_HOME = 29;
inline constexpr int KB_CTRL_END = 23;
inline constexpr int KB_CTRL_PGUP = 31;
inline constexpr int KB_CTRL_PGDOWN = 30;
inline constexpr int KB_SHIFT_HOME = 55;
inline constexpr int KB_SHIFT_END = 49;
inline constexpr int KB_INSERT = 22;
// 22 serves Insert, Shift+Insert and KB_PASTE1; KL_NEW, KL_SIGN and KL_PASTE1 separate them by the
// modifiers 0, 1 and 2.
inline constexpr int KB_SHIFT_INSERT = 22;
inline constexpr int KB_CTRL_INSERT = 146;
inline constexpr int KB_DELETE = 7;
inline constexpr int KB_SHIFT_DELETE = 7;
inline constexpr int KB_CTRL_DELETE = 147;
// F2 to F10 run from -1 down to -9, the key number less one with a minus: F5 is -4. Being negative
// they cannot meet the other codes, which are positive.
inline constexpr int KB_F2 = -1;
inline constexpr int KB_F3 = -2;
inline constexpr int KB_F4 = -3;
inline constexpr int KB_F5 = -4;
inline constexpr int KB_F6 = -5;
inline constexpr int KB_F7 = -6;
inline constexpr int KB_F8 = -7;
inline constexpr int KB_F9 = -8;
inline constexpr int KB_F10 = -9;
inline constexpr int KB_PLUS = 43;
inline constexpr int KB_MINUS = 45;
inline constexpr int KB_STAR = 42;
inline constexpr int KB_DROB = 47;
inline constexpr int KB_RAVNO = 61;
inline constexpr int KB_CTRL_SLASH = 28;
inline constexpr int KB_NEW2 = 14;
inline constexpr int KB_COPY1 = 3;
inline constexpr int KB_PASTE1 = 22;
inline constexpr int KB_FIND2 = 6;
inline constexpr int KB_PRINT2 = 16;
inline constexpr int KB_MENU_DEFAULT = 93;
inline constexpr int KB_UNDO = 26;
inline constexpr int KB_REDO = 18;

// The same codes under the names of what the keys do.
inline constexpr int KB_ROLLBACK = KB_ESC;
inline constexpr int KB_OPEN = KB_ENTER;
inline constexpr int KB_CTRL_OPEN = KB_CTRL_ENTER;
inline constexpr int KB_SHIFT_OPEN = KB_SHIFT_ENTER;
inline constexpr int KB_PREV_FPAGE = KB_CTRL_LEFT;
inline constexpr int KB_NEXT_FPAGE = KB_CTRL_RIGHT;
inline constexpr int KB_NEXT_KOD = KB_CTRL_UP;
inline constexpr int KB_PREV_KOD = KB_CTRL_DOWN;
inline constexpr int KB_GRID_SUM = KB_RAVNO;
inline constexpr int KB_SIGN = KB_SHIFT_INSERT;
inline constexpr int KB_SIGN_DEL = KB_SHIFT_DELETE;
inline constexpr int KB_LIST_HOME = KB_CTRL_HOME;
inline constexpr int KB_LIST_END = KB_CTRL_END;
inline constexpr int KB_PREV_DOC = KB_CTRL_PGUP;
inline constexpr int KB_NEXT_DOC = KB_CTRL_PGDOWN;
inline constexpr int KB_NEXT_OBJ = KB_TAB;
inline constexpr int KB_PREV_OBJ = KB_SHIFT_TAB;
inline constexpr int KB_NEW = KB_INSERT;
inline constexpr int KB_EDIT = KB_F4;
inline constexpr int KB_DEL = KB_DELETE;
inline constexpr int KB_COPY = KB_CTRL_INSERT;
inline constexpr int KB_FIND = KB_F2;
inline constexpr int KB_VIEW = KB_F3;
inline constexpr int KB_READ = KB_F5;
inline constexpr int KB_PRINT = KB_F7;
inline constexpr int KB_MENU = KB_F9;
inline constexpr int KB_SEL = KB_SPACE;
inline constexpr int KB_SELALL = KB_PLUS;
inline constexpr int KB_SELUN = KB_MINUS;
inline constexpr int KB_SELREV = KB_STAR;
inline constexpr int KB_SELDOWN = KB_SHIFT_DOWN;
inline constexpr int KB_SELUP = KB_SHIFT_UP;
inline constexpr int KB_FILTR = KB_CTRL_SLASH;
inline constexpr int KB_SORTUP = KB_ALT_UP;
inline constexpr int KB_SORTDOWN = KB_ALT_DOWN;

// A condition: one or two (code, modifier) rows.
struct KeyCondition {
    std::array<ui::KeyCode, 2> rows{};
    // Number of rows in use; the test loop stops there, so the filler second row of a one-row
    // condition is never compared.
    int count = 1;

    constexpr KeyCondition(int code, int modifier) : rows{ui::KeyCode{code, modifier}, ui::KeyCode{}}, count(1) {}
    // Joins two one-row conditions. It takes rows[0] of each, so a second row in either argument
    // is dropped; three alternatives would need a larger array and another constructor.
    constexpr KeyCondition(const KeyCondition& a, const KeyCondition& b) : rows{a.rows[0], b.rows[0]}, count(2) {}

    // True at the first row where both numbers are equal. KL_NEW holds for (22, 0) and (14, 2) but
    // not for (22, 2), since a code and a modifier from different rows do not combine.
    constexpr bool operator()(int nKeyCode, int nShiftAltCtrl) const {
        for (int i = 0; i < count; ++i) {
            if (rows[i].code == nKeyCode && rows[i].modifier == nShiftAltCtrl) return true;
        }
        return false;
    }
    constexpr bool operator()(const ui::KeyCode& k) const { return (*this)(k.code, k.modifier); }
};

inline constexpr KeyCondition KL_LEFT{KB_LEFT, 0};
inline constexpr KeyCondition KL_RIGHT{KB_RIGHT, 0};
inline constexpr KeyCondition KL_UP{KB_UP, 0};
inline constexpr KeyCondition KL_DOWN{KB_DOWN, 0};
inline constexpr KeyCondition KL_PGUP{KB_PGUP, 0};
inline constexpr KeyCondition KL_PGDOWN{KB_PGDOWN, 0};
// Has the same row as KL_NEXT_KOD below, as KL_CTRL_DOWN has with KL_PREV_KOD; both names hold for
// one event.
inline constexpr KeyCondition KL_CTRL_UP{KB_CTRL_UP, KB_CTRL};
inline constexpr KeyCondition KL_CTRL_DOWN{KB_CTRL_DOWN, KB_CTRL};
inline constexpr KeyCondition KL_F2{KB_F2, 0};
inline constexpr KeyCondition KL_F3{KB_F3, 0};
inline constexpr KeyCondition KL_F4{KB_F4, 0};
inline constexpr KeyCondition KL_F5{KB_F5, 0};
inline constexpr KeyCondition KL_F6{KB_F6, 0};
inline constexpr KeyCondition KL_F7{KB_F7, 0};
inline constexpr KeyCondition KL_F8{KB_F8, 0};
inline constexpr KeyCondition KL_F9{KB_F9, 0};
inline constexpr KeyCondition KL_ROLLBACK{KB_ROLLBACK, 0};
inline constexpr KeyCondition KL_OPEN{KB_OPEN, 0};
inline constexpr KeyCondition KL_CTRL_OPEN{KB_CTRL_OPEN, KB_CTRL};
inline constexpr KeyCondition KL_SHIFT_OPEN{KB_SHIFT_OPEN, KB_SHIFT};
inline constexpr KeyCondition KL_PREV_FPAGE{KB_PREV_FPAGE, KB_CTRL};
inline constexpr KeyCondition KL_NEXT_FPAGE{KB_NEXT_FPAGE, KB_CTRL};
inline constexpr KeyCondition KL_NEXT_KOD{KB_NEXT_KOD, KB_CTRL};
inline constexpr KeyCondition KL_PREV_KOD{KB_PREV_KOD, KB_CTRL};
inline constexpr KeyCondition KL_GRID_SUM{KB_GRID_SUM, 0};
inline constexpr KeyCondition KL_SIGN{KB_SIGN, KB_SHIFT};
inline constexpr KeyCondition KL_SIGN_DEL{KB_SIGN_DEL, KB_SHIFT};
inline constexpr KeyCondition KL_LIST_HOME{KB_LIST_HOME, KB_CTRL};
inline constexpr KeyCondition KL_LIST_END{KB_LIST_END, KB_CTRL};
inline constexpr KeyCondition KL_PREV_DOC{KB_PREV_DOC, KB_CTRL};
inline constexpr KeyCondition KL_NEXT_DOC{KB_NEXT_DOC, KB_CTRL};
inline constexpr KeyCondition KL_NEXT_OBJ{KB_NEXT_OBJ, 0};
inline constexpr KeyCondition KL_PREV_OBJ{KB_PREV_OBJ, KB_SHIFT};
// Defined before KL_NEW because a constexpr initializer can only read constants already defined;
// KL_FIND2 and KL_PRINT2 precede their pairs for the same reason.
inline constexpr KeyCondition KL_NEW2{KB_NEW2, KB_CTRL};
inline constexpr KeyCondition KL_NEW{KeyCondition{KB_NEW, 0}, KL_NEW2};
inline constexpr KeyCondition KL_EDIT{KB_EDIT, 0};
inline constexpr KeyCondition KL_DEL{KB_DEL, 0};
inline constexpr KeyCondition KL_COPY{KB_COPY, KB_CTRL};
inline constexpr KeyCondition KL_COPY1{KB_COPY1, KB_CTRL};
inline constexpr KeyCondition KL_PASTE1{KB_PASTE1, KB_CTRL};
inline constexpr KeyCondition KL_FIND2{KB_FIND2, KB_CTRL};
inline constexpr KeyCondition KL_FIND{KeyCondition{KB_FIND, 0}, KL_FIND2};
inline constexpr KeyCondition KL_VIEW{KB_VIEW, 0};
inline constexpr KeyCondition KL_READ{KB_READ, 0};
inline constexpr KeyCondition KL_PRINT2{KB_PRINT2, KB_CTRL};
// F7 satisfies this, KL_F7 and KL_DELETE_LINE alike, so a handler that tests more than one of them
// must put the wanted meaning first.
inline constexpr KeyCondition KL_PRINT{KeyCondition{KB_PRINT, 0}, KL_PRINT2};
// The second key needs Shift: (93, 1) holds and (93, 0) does not.
inline constexpr KeyCondition KL_MENU{KeyCondition{KB_MENU, 0}, KeyCondition{KB_MENU_DEFAULT, KB_SHIFT}};
inline constexpr KeyCondition KL_SEL{KB_SEL, 0};
// (43, 1) does not hold, so a plus reported with Shift fails here, while listboxcheck::KeyPress
// accepts it both ways.
inline constexpr KeyCondition KL_SELALL{KB_SELALL, 0};
inline constexpr KeyCondition KL_SELUN{KB_SELUN, 0};
inline constexpr KeyCondition KL_SELREV{KB_SELREV, 0};
inline constexpr KeyCondition KL_SELUP{KB_SELUP, KB_SHIFT};
inline constexpr KeyCondition KL_SELDOWN{KB_SELDOWN, KB_SHIFT};
inline constexpr KeyCondition KL_SELHOME{KB_SHIFT_HOME, KB_SHIFT};
inline constexpr KeyCondition KL_SELEND{KB_SHIFT_END, KB_SHIFT};
inline constexpr KeyCondition KL_CALC = KL_F8;
inline constexpr KeyCondition KL_FILTR{KB_FILTR, KB_CTRL};
inline constexpr KeyCondition KL_SORTUP{KB_SORTUP, KB_ALT};
inline constexpr KeyCondition KL_SORTDOWN{KB_SORTDOWN, KB_ALT};
// Its row (26, 2) is also that of KL_PREV_FPAGE, so the event cannot tell the two apart; in a
// handler that tests both, the first test wins.
inline constexpr KeyCondition KL_UNDO{KB_UNDO, KB_CTRL};
inline constexpr KeyCondition KL_REDO{KB_REDO, KB_CTRL};
inline constexpr KeyCondition KL_INSERT_LINE = KL_F6;
inline constexpr KeyCondition KL_DELETE_LINE = KL_F7;

}  // namespace shell
