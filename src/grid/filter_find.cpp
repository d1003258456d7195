/*
 * Turns the text typed in the box into condition text for the table engine; nothing is run here.
 * Both functions take the bound field, its type letter and the raw box text, and branch on the
 * type. The search compares the beginning of the value, while the filter looks for words anywhere
 * in it; dates are split into DAY, MONTH and YEAR tests, unless a blank in the filter text makes
 * them words. An empty condition is a normal answer, so callers test for it before use, and for
 * the filter they test refused as well.
 */
#include "grid/filter_find.h"

#include "core/conv.h"
#include "grid/filter_text.h"
#include "grid/filter_value.h"
#include "tables/field_def.h"

#include <QRegularExpression>
#include <QStringList>

namespace grid {

namespace {

bool digits(const QString& t) {
    static const QRegularExpression re(QStringLiteral("^\\d+$"));
    return re.match(t).hasMatch();
}

QString part(const char* fn, const QString& field, const QString& number) {
    return QStringLiteral("%1(%2) = %3").arg(QLatin1String(fn), field, number);
}

}  // namespace

QString find_condition(const QString& field, char type, const QString& box_text) {
    if (field.isEmpty()) return {};
    const QString t = core::alltrim(box_text);
    auto begins = [&](const QString& subject, const QString& what) {
        // Empty text begins every value, so the search lands on the first row.
        if (what.isEmpty()) return QStringLiteral(".T.");
        // The typed text is filled in last, so a %1 typed by the user stays as it is. Typing ab on
        // a text field f compares LEFT(UPPER(ALLTRIM(f)),2) with the literal AB.
        return QStringLiteral("LEFT(%1,%2)==%3").arg(subject).arg(what.size()).arg(quoted(what));
    };
    using tables::FieldType;
    switch (FieldType(type)) {
        case FieldType::Character:
        case FieldType::Varchar: return begins(upper_trimmed(field), t.toUpper());
        case FieldType::Numeric:
        case FieldType::Float:
        case FieldType::Integer:
        case FieldType::Double: return begins(QStringLiteral("ALLTRIM(PADR(%1,100))").arg(field), t);
        case FieldType::Date:
        case FieldType::DateTime: {
            // Cut from the untrimmed text, because leading blanks hold the places: "  .11.2024"
            // leaves the day empty and gives MONTH(f) = 11 AND YEAR(f) = 2024. A one-digit day has
            // to be padded to two places; "5.11.2024" cuts "5." and fails digits().
            const QString d = core::alltrim(QStringView(box_text).mid(0, 2));
            const QString m = core::alltrim(QStringView(box_text).mid(3, 2));
            const QString y = core::alltrim(QStringView(box_text).mid(6, 4));
            QStringList parts;
            for (auto [fn, v] : {std::pair{"DAY", d}, std::pair{"MONTH", m}, std::pair{"YEAR", y}}) {
                if (v.isEmpty()) continue;
                if (!digits(v)) return {};  // not a date: the grid stays where it is
                parts << part(fn, field, v);
            }
            return and_join(parts);
        }
        case FieldType::Currency:
        case FieldType::Logical:
        case FieldType::Memo:
        case FieldType::General:
        case FieldType::Blob:
        case FieldType::Varbinary: break;
    }
    return {};
}

find_filter find_filter_condition(const QString& field, char type, const QString& box_text) {
    find_filter r;
    const QString s = core::alltrim(box_text);
    if (s.isEmpty() || field.isEmpty()) return r;
    const bool is_date = type == 'D' || type == 'T';
    // s is already trimmed, so only a blank between characters sends a date to the word filter.
    if (!is_date || s.contains(u' ')) {
        QString subject;
        using tables::FieldType;
        switch (FieldType(type)) {
            case FieldType::Character:
            case FieldType::Varchar:
            case FieldType::Memo:
            case FieldType::Numeric:
            case FieldType::Float:
            case FieldType::Integer:
            case FieldType::Double:
            case FieldType::Date:
            case FieldType::DateTime: subject = word_subject(field, type); break;
            case FieldType::Currency:
            case FieldType::Logical:
            case FieldType::General:
            case FieldType::Blob:
            case FieldType::Varbinary: break;
        }
        // A type without a subject yields an empty condition here, whatever was typed.
        r.condition = words_condition(filter_words(s), subject);
        return r;
    }
    // Day, month and year, each used when given; "." separates as "/" does.
    static const QRegularExpression sep(QStringLiteral("[/.]"));
    const QStringList p = s.split(sep);
    // value() gives an empty string past the end of the list, so short input needs no length
    // check: "/11" leaves day and year empty and becomes MONTH(f) = 11.
    const QString day = core::alltrim(p.value(0));
    const QString month = core::alltrim(p.value(1));
    const QString year = core::alltrim(p.value(2));
    QStringList parts;
    auto use = [&](const char* fn, const QString& v) {
        if (!digits(v))
            r.refused = true;
        else
            parts << part(fn, field, v);
    };
    if (day.size() == 1 || day.size() == 2) use("DAY", day);
    if (!month.isEmpty()) use("MONTH", month);
    if (year.size() == 4) use("YEAR", year);
    // One bad part discards the parts already collected. The condition stays empty, which without
    // refused would read as a request to remove the filter.
    if (r.refused) return r;
    r.condition = and_join(parts);
    return r;
}

}  // namespace grid
