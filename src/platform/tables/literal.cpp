/*
 * Turns text and values into source text of the expression language that evaluates back to them.
 * The Value overload picks a written form by kind and hands characters to the text overload, which
 * gives one quoted string or several joined by +. Numbers go through number_text, and kinds
 * without a written form end in core::Error.
 */
#include "tables/literal.h"

#include "core/error.h"

#include <QDate>
#include <QTime>

#include <charconv>
#include <cmath>

namespace tables {

namespace {

// Relies on writable() having passed for this text: with all three delimiters inside, the brackets
// would close early at the ].
QString quoted(const QString& t) {
    if (!t.contains(u'\'')) return u'\'' + t + u'\'';
    if (!t.contains(u'"')) return u'"' + t + u'"';
    return u'[' + t + u']';
}

bool writable(bool q, bool d, bool b) { return !(q && d && b); }

QString number_text(double d) {
    if (!std::isfinite(d)) throw core::Error(core::err::function_args, QStringLiteral("Numeric overflow."));
    // Negative zero comes here too and loses its sign; to_chars would write it as -0.
    if (d == 0.0) return QStringLiteral("0");
    // Fixed notation has no exponent, so extreme doubles take over 300 characters; 400 holds them
    // with sign and point.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    return QString::fromLatin1(buf, r.ptr - buf);
}

}  // namespace

QString literal(const QString& text) {
    bool q = text.contains(u'\''), d = text.contains(u'"'), b = text.contains(u']');
    if (writable(q, d, b)) return quoted(text);
    // Pieces, each lacking one of the three delimiters.
    QString out;
    qsizetype start = 0;
    bool pq = false, pd = false, pb = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        bool nq = pq || c == u'\'', nd = pd || c == u'"', nb = pb || c == u']';
        // The piece stops before the character that would bring in the third delimiter, and that
        // character opens the next one: a'b"c]d becomes [a'b"c]+']d'.
        if (!writable(nq, nd, nb)) {
            if (!out.isEmpty()) out += u'+';
            out += quoted(text.mid(start, i - start));
            start = i;
            nq = c == u'\'';
            nd = c == u'"';
            nb = c == u']';
        }
        pq = nq;
        pd = nd;
        pb = nb;
    }
    if (!out.isEmpty()) out += u'+';
    out += quoted(text.mid(start));
    return out;
}

QString literal(const core::Value& v) {
    using K = core::Value::Kind;
    switch (v.kind()) {
        case K::Null: return QStringLiteral(".NULL.");
        case K::Logical: return v.as_bool() ? QStringLiteral(".T.") : QStringLiteral(".F.");
        case K::Character: return literal(v.as_string());
        case K::Integer: return QString::number(v.as_int());
        case K::Number:
        case K::Currency: return number_text(v.as_double());
        case K::Date: {
            // An empty date has no year, month or day to print, so it needs a form of its own.
            if (v.is_empty_date()) return QStringLiteral("{}");
            QDate d = v.as_qdate();
            return QStringLiteral("{^%1.%2.%3}").arg(d.year()).arg(d.month()).arg(d.day());
        }
        case K::DateTime: {
            if (v.is_empty_date()) return QStringLiteral("{/:}");
            QDateTime t = v.as_qdatetime();
            QDate d = t.date();
            return QStringLiteral("{^%1.%2.%3 %4}")
                .arg(d.year())
                .arg(d.month())
                .arg(d.day())
                .arg(t.time().toString(QStringLiteral("HH:mm:ss")));
        }
        case K::Binary:
        case K::Array:
        case K::Object: break;
    }
    throw core::Error(core::err::function_args, QStringLiteral("Function argument value, type, or count is invalid."));
}

}  // namespace tables
