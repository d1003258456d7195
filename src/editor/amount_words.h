#pragma once
// Amounts in words, as the cell editors write them after a selected amount.
// Both throw core::Error when the text holds no amount they can write.

#include <QString>

namespace editor {

// Roubles and kopecks, first letter upper case: "1 234,56" gives "Одна
// тысяча двести тридцать четыре рубля 56 копеек". Blanks between the digits
// (group separators) are left out; a comma or a point separates the kopecks;
// more than two decimals round to whole kopecks. A sign, letters, or more than
// twelve groups of digits are refused.
QString amount_in_words_rub(const QString& amount);

// The number-table method: the amount read as a number (a comma ends it, the
// sign is dropped, kopecks only count through rounding), words in lower case
// up to the trillions, each followed by a blank, in Belarusian roubles:
// "1234.56" gives "одна тысяча двести тридцать четыре белорусских рубля ".
// An amount of a thousand trillion roubles or more is refused.
QString amount_in_words_byn(const QString& amount);

}  // namespace editor
