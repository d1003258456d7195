#pragma once
// Fonts named by the design and text measures.

#include <QFont>
#include <QString>

namespace ui {

// Maps "Arial", "Arial Cyr", "MS Sans Serif" and "Courier New" to the Liberation fonts.
void install_font_substitutes();
QFont design_font(const QString& family, int points, bool bold = false);
// Width in pixels of the text in that font.
int text_width(const QString& text, const QFont& font);

}  // namespace ui
