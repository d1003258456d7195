/*
 * Builds the text pieces that conditions are assembled from, and converts typed text to numbers,
 * dates and times. A type letter is first mapped to a kind, which decides the subject a word is
 * compared with; words then become LIKE tests joined by OR, and finished conditions are joined by
 * AND. The functions keep no state of their own, though two-digit years depend on the session's
 * rollover setting. Input that cannot be used gives an empty string, an empty value or nullopt
 * rather than an error.
 */
#include "grid/filter_text.h"

#include "core/conv.h"
#include "core/error.h"
#include "tables/field_def.h"
#include "tables/expr.h"
#include "tables/literal.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <cmath>

namespace grid {

// A letter matching no case leaves the switch and becomes other, just like the types that break.
filter_kind kind_of(char t) {
    using tables::FieldType;
    switch (FieldType(t)) {
        case FieldType::Character:
        case FieldType::Varchar:
        case FieldType::Memo: return filter_kind::text;
        case FieldType::Numeric:
        case FieldType::Float:
        case FieldType::Integer:
        case FieldType::Double:
        case FieldType::Currency: return filter_kind::number;
        case FieldType::Date: return filter_kind::date;
        case FieldType::DateTime: return filter_kind::datetime;
        case FieldType::Logical: return filter_kind::logical;
        case FieldType::General:
        case FieldType::Blob:
        case FieldType::Varbinary: break;
    }
    return filter_kind::other;
}

bool is_text_kind(char t) { return kind_of(t) == filter_kind::text; }

QString bracketed(const QString& text) {
    // A "]" would end the literal early, so the text is cut there: "a]b" becomes [a]+']'+[b].
    // Empty runs are skipped, so "]" alone gives just ']', while empty text gives [].
    if (!text.contains(u']')) return u'[' + text + u']';
    QStringList pieces;
    QString run;
    for (QChar c : text) {
        if (c == u']') {
            if (!run.isEmpty()) pieces << u'[' + run + u']';
            run.clear();
            pieces << QStringLiteral("']'");
        } else {
            run += c;
        }
    }
    if (!run.isEmpty()) pieces << u'[' + run + u']';
    return pieces.join(u'+');
}

QString quoted(const QString& text) { return tables::literal(text); }

QString upper_trimmed(const QString& field) { return QStringLiteral("UPPER(ALLTRIM(%1))").arg(field); }
QString upper_of(const QString& field) { return QStringLiteral("UPPER(%1)").arg(field); }

std::optional<double> number_from_text(const QString& text) {
    QString t = core::alltrim(text);
    t.replace(u',', u'.');
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!re.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

QString number_literal(double d) { return tables::literal(core::Value::number(d)); }

namespace {

// Day, month and year of "d.m.y" (any of . / - between them); invalid when not a date.
QDate dmy(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2})[./-](\\d{1,2})[./-](\\d{2}|\\d{4})$"));
    auto m = re.match(core::alltrim(text));
    if (!m.hasMatch()) return {};
    int y = m.captured(3).toInt();
    // Years up to and including the rollover fall in the 2000s: with a rollover of 50, 50 becomes
    // 2050 and 51 becomes 1951. Four-digit years stay as typed.
    if (m.captured(3).size() == 2) y += y <= core::text_forms().rollover ? 2000 : 1900;
    // The pattern checks only the digits; QDate rejects impossible days, so 31.02.2024 comes back
    // invalid.
    return QDate(y, m.captured(2).toInt(), m.captured(1).toInt());
}

}  // namespace

core::Value date_from_text(const QString& text) { return core::Value::date(dmy(text)); }

core::Value datetime_from_text(const QString& text) {
    QString t = core::alltrim(text);
    qsizetype blank = t.indexOf(u' ');
    QDate d = dmy(blank < 0 ? t : t.left(blank));
    if (!d.isValid()) return core::Value::empty_datetime();
    QTime time(0, 0, 0);
    if (blank >= 0) {
        static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
        auto m = re.match(core::alltrim(t.mid(blank)));
        // A malformed time empties the whole value instead of leaving the date at midnight;
        // "05.11.2024 25:00" passes the pattern but fails the validity test below, with the same
        // result.
        if (!m.hasMatch()) return core::Value::empty_datetime();
        // Missing seconds are captured as an empty string, which toInt() turns into 0.
        time = QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!time.isValid()) return core::Value::empty_datetime();
    }
    return core::Value::datetime(QDateTime(d, time));
}

QString value_text(const core::Value& v) {
    if (v.is_null()) return {};
    // An empty date becomes empty text, the same as a null, instead of whatever transform() would
    // write for it.
    if ((v.kind() == core::Value::Kind::Date || v.kind() == core::Value::Kind::DateTime) && v.is_empty_date())
        return {};
    QString t = v.is_text() ? v.as_string() : core::transform(v);
    // The cut comes before the trim, so leading blanks use up part of the 254 characters.
    return core::alltrim(QStringView(t).left(254));
}

QString contains_condition(const QString& word, const QString& subject) {
    // Both values go in with one arg() call, so a "%2" typed in the word is not replaced by the
    // subject.
    return QStringLiteral("LIKE(%1,%2)").arg(bracketed(u'*' + word + u'*'), subject);
}

QString word_subject(const QString& field, char type) {
    switch (kind_of(type)) {
        case filter_kind::text: return upper_of(field);
        case filter_kind::number:
        case filter_kind::date:
        case filter_kind::datetime: return QStringLiteral("PADR(%1,30)").arg(field);
        default: return {};
    }
}

QString words_condition(const QStringList& words, const QString& subject) {
    if (words.isEmpty() || subject.isEmpty()) return {};
    QStringList parts;
    for (const QString& w : words) parts << contains_condition(w, subject);
    // A single test needs no parentheses. Words A and B on subject S give "(LIKE([*A*],S) OR
    // LIKE([*B*],S))".
    if (parts.size() == 1) return parts.front();
    return u'(' + parts.join(QStringLiteral(" OR ")) + u')';
}

bool parses(const QString& condition) {
    try {
        tables::Expr::parse(condition);
        return true;
    } catch (const core::Error&) {
        return false;
    }
}

bool is_special(const QString& t, bool with_null) {
    static const QStringList specials{QString(),           QStringLiteral("+"), QStringLiteral("!"),
                                      QStringLiteral("-"), QStringLiteral("="), QStringLiteral("?")};
    // Compares the text exactly, without trimming, so " +" is an ordinary value.
    return specials.contains(t) || (with_null && t == k_isnull);
}

// Adds no parentheses: "a OR b" and "c" would give "a OR b AND c", where AND binds first. Parts
// containing an OR must bring their own, as words_condition() does, or go through
// and_join_grouped().
QString and_join(const QStringList& parts) {
    QStringList kept;
    for (const QString& p : parts) {
        QString t = core::alltrim(p);
        if (!t.isEmpty()) kept << t;
    }
    return kept.join(QStringLiteral(" AND "));
}

QString and_join_grouped(const QStringList& parts) {
    QStringList kept;
    for (const QString& p : parts) {
        QString t = core::alltrim(p);
        if (!t.isEmpty()) kept << t;
    }
    // With one part there is nothing to separate, so it is returned bare; with none the join gives
    // an empty string.
    if (kept.size() < 2) return kept.join(QString());
    for (QString& t : kept) t = u'(' + t + u')';
    return kept.join(QStringLiteral(" AND "));
}

}  // namespace grid
