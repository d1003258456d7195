/*
 * Builds fonts for design names after registering, once per process, the substitutes Qt uses when
 * a family is missing.
 */
#include "ui/fonts.h"

#include <QFontMetrics>

namespace ui {

void install_font_substitutes() {
    static bool done = false;
    if (done) return;
    done = true;
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial Cyr"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
}

QFont design_font(const QString& family, int points, bool bold) {
    // Called here too, so a font made before any explicit install still finds the substitutes;
    // repeated calls stop at the static flag.
    install_font_substitutes();
    QFont f(family, points);
    f.setBold(bold);
    return f;
}

int text_width(const QString& text, const QFont& font) { return QFontMetrics(font).horizontalAdvance(text); }

}  // namespace ui
