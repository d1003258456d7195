#pragma once
// Text helpers of the expression language, usable from C++ too. Positions
// are 1-based and 0 means "not found", as in the expression language. All
// searches are case-sensitive unless the name says otherwise.

#include <QString>
#include <QStringView>

namespace core {

int at(QStringView needle, QStringView s, int occurrence = 1);
int rat(QStringView needle, QStringView s, int occurrence = 1);
int atc(QStringView needle, QStringView s, int occurrence = 1);  // letter case ignored (Cyrillic too)
int occurs(QStringView needle, QStringView s);  // non-overlapping

// Replaces occurrences start .. start+count-1 (count -1: all) of find.
QString strtran(QStringView s, QStringView find, QStringView repl, int start = 1, int count = -1,
                bool ignore_case = false);
// Each character of s found in from becomes the one at the same place in
// to, or is dropped when to is shorter.
QString chrtran(QStringView s, QStringView from, QStringView to);

enum StrExtractFlags { extract_ignore_case = 1, extract_end_optional = 2, extract_include = 4 };
// The text after the occurrence-th begin and before the next end. An empty
// begin starts at the text's start; an empty end runs to its end.
QString strextract(QStringView s, QStringView begin, QStringView end, int occurrence = 1, int flags = 0);

// Cut to n characters (the left part stays) or padded with fill.
QString padr(QStringView s, int n, QChar fill = u' ');
QString padl(QStringView s, int n, QChar fill = u' ');
QString padc(QStringView s, int n, QChar fill = u' ');
QString proper(QStringView s);  // first letter of each blank-separated word capital, the rest small
QString stuff(QStringView s, int start, int len, QStringView repl);

// Whole-value match: '*' any run, '?' one character, the rest itself.
bool like(QStringView pattern, QStringView s);

}  // namespace core
