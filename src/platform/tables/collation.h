#pragma once
// Text order of the table engine: the machine order (Windows-1251 bytes) and
// the Russian order (case folded, Ё between Е and Ж), and the four ways a
// text comparison treats texts of different lengths.

#include "tables/settings.h"

#include <QByteArray>
#include <QStringView>

namespace core {
class Value;
}

namespace tables {

enum class TextCompare : unsigned char {
    Exact,  // ==: same length and characters; the collation does not apply
    Prefix,  // EXACT off: over the length of the right-hand text
    Shorter,  // ANSI off: over the length of the shorter text
    Padded,  // EXACT/ANSI on: the shorter padded with blanks
};

// Weight of one character, never 0. Equal weights sort together.
int collation_weight(QChar c, Collation c_kind);

// Three-way order of two texts of equal standing (the shorter padded with blanks).
int collate_compare(QStringView a, QStringView b, Collation c);

// a <op> b for the comparison kinds: sign of a against b.
int text_compare(QStringView a, QStringView b, TextCompare kind, Collation c);
bool text_equal(QStringView a, QStringView b, TextCompare kind, Collation c);

// Bytes whose byte order (memcmp) is the collation's order of the texts,
// one byte per character. A seek text's key is a prefix of the keys of the
// texts it begins.
QByteArray collation_key(QStringView s, Collation c);
void append_collation_key(QByteArray& out, QStringView s, Collation c);

// The key byte of each Windows-1251 byte (as collation_key of its
// character): text keys straight from stored bytes. Safe from any thread.
const unsigned char* collation_byte_weights(Collation c);

// A key of any scalar value whose byte order is the value order of its type
// (numbers, dates, date-times, logicals; texts as collation_key). Nulls sort
// first.
void append_sort_key(QByteArray& out, const core::Value& v, Collation c);

}  // namespace tables
