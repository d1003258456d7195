#pragma once
// Conversions and text forms shared by the expression evaluator and C++ code:
// VAL, STR, ROUND, the default text form, and the date texts.

#include "core/value.h"

#include <QString>
#include <QByteArrayView>
#include <QStringView>

namespace core {

// How dates and numbers are written and read. Each data session has one; the
// session that is current makes its own current here.
struct TextForms {
    enum class DateMark { German, British };  // dd.mm.yyyy or dd/mm/yyyy
    DateMark date_mark = DateMark::German;
    bool century = true;
    int rollover = 49;  // dd.mm.yy: yy <= rollover gives 20yy, else 19yy
    int decimals = 2;  // SET DECIMALS
    QString null_text = QStringLiteral(" ");
    QChar point = u'.';
};
TextForms& text_forms();  // the current one
void set_text_forms(const TextForms& f);

double val(QStringView s);  // VAL
// VAL of the bytes of a single-byte code page (its digits, signs, point and
// blank are ASCII), as of the text they decode to.
double val_bytes(QByteArrayView s);
QString str(double n, int len = 10, int dec = 0);  // STR, with the overflow rules
double round_half_away(double x, int n);  // ROUND, decimal-exact
QString transform(const Value& v);  // default text form (no picture)

QString dtoc(qint64 julian_day);  // "" for the empty date
QString dtoc(const Value& v);
QString dtos(qint64 julian_day);  // 8 blanks for the empty date
QString ttoc(const Value& v);  // DTOC + " hh:mm:ss"; "" when empty
Value ctod(QStringView s);  // the empty date when unreadable
Value ctot(QStringView s);

// Trim blanks only (TAB and NBSP stay).
QString alltrim(QStringView s);
QString ltrim(QStringView s);
QString rtrim(QStringView s);

}  // namespace core
