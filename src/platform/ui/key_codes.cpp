#include "ui/key_codes.h"

#include "core/codepage.h"

#include <QKeyEvent>

namespace ui {

namespace {

// Codes of the keys that print nothing, alone and with one modifier; 0 where
// the combination has no code of its own (the key's own code is used).
struct FixedKey {
    int key;
    int plain, shift, ctrl, alt;
};

constexpr FixedKey kFixed[] = {
    {Qt::Key_Escape, 27, 0, 0, 0},    {Qt::Key_Return, 13, 13, 10, 0}, {Qt::Key_Enter, 13, 13, 10, 0},
    {Qt::Key_Tab, 9, 15, 0, 0},       {Qt::Key_Backtab, 15, 15, 0, 0}, {Qt::Key_Backspace, 127, 0, 0, 0},
    {Qt::Key_Left, 19, 0, 26, 155},   {Qt::Key_Right, 4, 0, 2, 157},   {Qt::Key_Up, 5, 56, 141, 152},
    {Qt::Key_Down, 24, 50, 145, 160}, {Qt::Key_Home, 1, 55, 29, 0},    {Qt::Key_End, 6, 49, 23, 0},
    {Qt::Key_PageUp, 18, 0, 31, 0},   {Qt::Key_PageDown, 3, 0, 30, 0}, {Qt::Key_Insert, 22, 22, 146, 0},
    {Qt::Key_Delete, 7, 7, 147, 0},   {Qt::Key_F1, 28, 84, 94, 0},     {Qt::Key_F11, 133, 0, 0, 0},
    {Qt::Key_F12, 134, 0, 0, 0},
};

int modifier_of(Qt::KeyboardModifiers m) {
    int r = KM_NONE;
    if (m & Qt::ShiftModifier) r += KM_SHIFT;
    if (m & Qt::ControlModifier) r += KM_CTRL;
    if (m & Qt::AltModifier) r += KM_ALT;
    return r;
}

int fixed_code(int key, int modifier) {
    // F2 to F10: -1 to -9; with Shift 85 to 93, with Ctrl 95 to 103.
    if (key >= Qt::Key_F2 && key <= Qt::Key_F10) {
        const int n = key - Qt::Key_F1;  // 1 for F2
        if (modifier == KM_SHIFT) return 84 + n;
        if (modifier == KM_CTRL) return 94 + n;
        return -n;
    }
    for (const FixedKey& f : kFixed) {
        if (f.key != key) continue;
        int c = 0;
        if (modifier == KM_SHIFT)
            c = f.shift;
        else if (modifier == KM_CTRL)
            c = f.ctrl;
        else if (modifier == KM_ALT)
            c = f.alt;
        return c ? c : f.plain;
    }
    return 0;
}

// The Latin letter on the same key of the Russian layout.
char latin_under_russian(char16_t upper) {
    static const char16_t ru[] = u"ЙЦУКЕНГШЩЗФЫВАПРОЛДЯЧСМИТЬ";
    static const char lat[] = "QWERTYUIOPASDFGHJKLZXCVBNM";
    for (int i = 0; ru[i]; ++i) {
        if (ru[i] == upper) return lat[i];
    }
    return 0;
}

// Ctrl with a letter: its place in the alphabet, matched on the physical key.
int ctrl_letter_code(const QKeyEvent& e) {
    const int key = e.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key - Qt::Key_A + 1;
    if (key == Qt::Key_Backslash) return 28;
    const quint32 native = e.nativeVirtualKey();  // a Latin key symbol on every layout of Latin letters
    if (native >= 'A' && native <= 'Z') return int(native - 'A' + 1);
    if (native >= 'a' && native <= 'z') return int(native - 'a' + 1);
    QChar c = key > 0 && key <= 0xFFFF ? QChar(char16_t(key)) : QChar();
    if (c.isNull() && e.text().size() == 1) c = e.text().at(0);
    if (const char l = latin_under_russian(core::upper_char(c).unicode())) return l - 'A' + 1;
    return 0;
}

// The character a printable key types, or a null QChar.
QChar printable(const QKeyEvent& e, int modifier) {
    const QString t = e.text();
    if (t.size() == 1 && t.at(0).isPrint()) return t.at(0);
    // With Ctrl or Alt the text may be empty or a control character: take the key.
    const int key = e.key();
    if (key < 0x20 || key > 0xFFFF) return {};
    const QChar c{char16_t(key)};
    if (!c.isPrint()) return {};
    return (modifier & KM_SHIFT) ? c : core::lower_char(c);
}

}  // namespace

KeyCode key_code(const QKeyEvent& e) {
    KeyCode k;
    k.modifier = modifier_of(e.modifiers());
    const int key = e.key();
    if (int c = fixed_code(key, k.modifier)) {
        k.code = c;
        return k;
    }
    if ((k.modifier & KM_CTRL) && !(k.modifier & KM_ALT)) {
        if (int c = ctrl_letter_code(e)) {
            k.code = c;
            return k;
        }
    }
    const QChar c = printable(e, k.modifier);
    if (!c.isNull()) {
        const int b = core::cp1251_byte(c);
        if (b > 0) k.code = b;
    }
    return k;
}

}  // namespace ui
