/*
 * Turns values into sort keys and SQL literals, shades colours and does small session and window
 * chores. The value form of Revers chooses by kind: text and datetimes go through a byte mirror
 * built once, numbers become a NumToStr key that is then mirrored, and dates are subtracted from a
 * constant. The session and window helpers act on the session or form that is current when they
 * are called.
 */
#include "shell/utils.h"

#include "core/codepage.h"
#include "core/conv.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/frame.h"

#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>

namespace shell {

namespace {

// The mirror list: the k-th byte and the (161-k)-th are partners; bytes
// outside the list map to themselves.
std::array<unsigned char, 256> build_mirror() {
    std::array<unsigned char, 256> map{};
    for (int i = 0; i < 256; ++i) map[i] = static_cast<unsigned char>(i);
    std::vector<unsigned char> list;
    for (int c = 0x20; c <= 0x7E; ++c) {
        if (c != 'X') list.push_back(static_cast<unsigned char>(c));
    }
    list.push_back(0xA8);  // Ё
    list.push_back(0xB8);  // ё
    list.push_back(0xB9);  // №
    for (int c = 0xC0; c <= 0xDF; ++c) {
        if (c != 0xC6) list.push_back(static_cast<unsigned char>(c));  // А..Я without Ж
    }
    for (int c = 0xE0; c <= 0xFF; ++c) list.push_back(static_cast<unsigned char>(c));  // а..я
    const size_t n = list.size();  // 160
    // The space, first in the list, trades places with я, the last; 0 becomes п and 9 becomes ж,
    // so higher digits get lower codes. The map is its own inverse, and X and Ж, left out of the
    // list, stay as they are.
    for (size_t k = 0; k < n; ++k) map[list[k]] = list[n - 1 - k];
    return map;
}

const std::array<unsigned char, 256>& mirror() {
    static const auto m = build_mirror();
    return m;
}

double number_or(const core::Value& v, double fallback) { return v.is_numeric() ? v.as_double() : fallback; }

}  // namespace

QString Revers(const QString& text) {
    const auto& m = mirror();
    QString out(text.size(), Qt::Uninitialized);
    QChar* o = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A character with no code in the page gives a negative byte and is copied unchanged,
        // which also keeps b a valid index into the map.
        const int b = c.unicode() < 0x80 ? c.unicode() : core::cp1251_byte(c);
        o[i] = b < 0 ? c : core::cp1251_char(m[b]);
    }
    return out;
}

QString NumToStr(double value, int precision, int scale) {
    // The letters put negatives (A) before the rest (Z). Subtracting from the constant makes a
    // larger negative number a smaller digit string: -5 gives -99999999999994.98 and -1 gives
    // -99999999999998.98, each 18 characters, the default width.
    if (value < 0) return QStringLiteral("A") + core::str(-99999999999999.98 - value, precision, scale);
    return QStringLiteral("Z") + core::str(value, precision, scale);
}

QString NumToStr(const core::Value& value, const core::Value& precision, const core::Value& scale) {
    const double v = value.is_null() ? 0.0 : value.as_double();
    return NumToStr(v, static_cast<int>(number_or(precision, 18)), static_cast<int>(number_or(scale, 2)));
}

QString Revers(const core::Value& value, const core::Value& precision, const core::Value& scale) {
    using K = core::Value::Kind;
    switch (value.kind()) {
        case K::DateTime: {
            // Fourteen blanks match the length of a written datetime and mirror to я, beyond any
            // mirrored digit, so empty datetimes come last.
            if (value.is_empty_date()) return Revers(QString(14, u' '));
            return Revers(value.as_qdatetime().toString(QStringLiteral("yyyyMMddhhmmss")));
        }
        case K::Character: return Revers(value.as_string());
        case K::Number:
        case K::Integer:
        case K::Currency: return Revers(NumToStr(value, precision, scale));
        case K::Date: {
            // An empty date leaves n at 0 and gives 99999999, the largest key. 15 March 2024 is
            // 20240315 and gives 79759684.
            double n = 0;
            if (!value.is_empty_date()) {
                const QDate d = value.as_qdate();
                n = d.year() * 10000.0 + d.month() * 100.0 + d.day();
            }
            return core::str(99999999 - n, 10, 0);
        }
        default: return QString();
    }
}

double ModifyColor(const core::Value& colour, const core::Value& delta, const core::Value& index) {
    const qint64 c = std::clamp<qint64>(static_cast<qint64>(number_or(colour, 0)), 0, 16777216);
    const int i = static_cast<int>(std::clamp<qint64>(static_cast<qint64>(number_or(index, 0)), 0, 3));
    const double d = number_or(delta, 0);
    // The sum loses its fraction and is held to 0..255 before repacking, so one component cannot
    // spill into the next: colour 255 with delta 32 gives 255, 32, 32, packed as 2105599.
    auto shade = [&](qint64 comp) { return std::clamp<double>(std::trunc(comp + d), 0, 255); };
    const qint64 r = c % 256, g = (c / 256) % 256, b = c / 65536;
    switch (i) {
        case 1: return shade(r);
        case 2: return shade(g);
        case 3: return shade(b);
        default: return shade(r) + 256 * shade(g) + 65536 * shade(b);
    }
}

bool SetDSession() {
    tables::Session& s = tables::current_session();
    // The reference is taken before session 1 becomes current, so the settings go to the session
    // that was current on entry.
    s.edit_settings() = tables::program_environment(s.settings());
    s.apply();
    tables::set_current_session(1);
    return true;
}

bool FormIsObject(const QString& name) {
    ui::Form* f = ui::forms().active();
    if (!f) return false;
    return name.isEmpty() || f->name().compare(name, Qt::CaseInsensitive) == 0;
}

QString NULLIF(const core::Value& value) {
    using K = core::Value::Kind;
    const QString null = QStringLiteral("NULL");
    auto quoted = [](QString s) { return u'\'' + s.replace(u'\'', QStringLiteral("''")) + u'\''; };
    switch (value.kind()) {
        case K::Character: {
            const QString t = core::alltrim(value.as_string());
            return t.isEmpty() ? null : quoted(t);
        }
        case K::Date: return value.is_empty_date() ? null : quoted(core::dtoc(value));
        case K::DateTime: return value.is_empty_date() ? null : quoted(core::ttoc(value));
        case K::Number:
        case K::Integer:
        case K::Currency: {
            // Zero is tested before rounding, so 0.4 is written as 0 and not as NULL.
            if (value.as_double() == 0) return null;
            return QString::number(core::round_half_away(value.as_double(), 0), 'f', 0);
        }
        default: return null;
    }
}

bool SetTopWin(QWidget* window) {
    QWidget* w = window ? window : ui::frame();
    if (!w) return false;
    // Raising alone would leave a minimised window minimised, so it is restored first.
    if (w->isMinimized()) w->showNormal();
    w->raise();
    w->activateWindow();
    return true;
}

}  // namespace shell
