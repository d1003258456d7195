#pragma once
// A key event as the windows of this program test it: a code and a modifier
// state (Shift 1 + Ctrl 2 + Alt 4).
//
// Codes:
// - a printable key gives its Windows-1251 character code (Cyrillic 192-255,
//   Ё 168, ё 184); + - * / = give the same code on the keypad;
// - the fixed keys and combinations of the table in key_codes.cpp;
// - Ctrl with a letter gives the letter's place in the alphabet (Ctrl+A 1 ...
//   Ctrl+Z 26), matched on the physical key, so it works under the Russian
//   layout too; Ctrl+\ gives 28;
// - Shift+F1..F10 give 84..93 and Ctrl+F1..F10 give 94..103;
// - a combination that none of these names gives the code of the key alone;
// - a key with no code (a modifier alone, a character outside the code page)
//   gives code 0.
// Collisions are deliberate and told apart by the modifier only: 22 is Insert,
// Shift+Insert and Ctrl+V; 26 is Ctrl+Left and Ctrl+Z; 18 PgUp and Ctrl+R;
// 3 PgDn and Ctrl+C; 6 End and Ctrl+F; 28 F1 and Ctrl+\.

class QKeyEvent;

namespace ui {

enum KeyModifier { KM_NONE = 0, KM_SHIFT = 1, KM_CTRL = 2, KM_ALT = 4 };

struct KeyCode {
    int code = 0;
    int modifier = 0;
    friend bool operator==(const KeyCode&, const KeyCode&) = default;
};

KeyCode key_code(const QKeyEvent& e);

}  // namespace ui
