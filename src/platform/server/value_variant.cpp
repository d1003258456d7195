/*
 * Converts values on their way into bound parameters and back from fetched columns. Outgoing
 * values are chosen by kind and nulls by type letter; incoming ones go by the column's type, with
 * text split into short text and memo by column length. The round trip does not keep every kind: a
 * currency goes out as a double, and a double comes back as a plain number.
 */
#include "server/value_variant.h"

#include "core/error.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace server {

namespace {

// A QVariant built from a type alone is null but still carries that type. Letters not listed, such
// as C and M, become null strings.
QVariant typed_null(char letter) {
    switch (letter) {
        case 'N':
        case 'F':
        case 'B':
        case 'Y': return QVariant(QMetaType(QMetaType::Double));
        case 'I': return QVariant(QMetaType(QMetaType::LongLong));
        case 'D': return QVariant(QMetaType(QMetaType::QDate));
        case 'T': return QVariant(QMetaType(QMetaType::QDateTime));
        case 'L': return QVariant(QMetaType(QMetaType::Bool));
        case 'G':
        case 'W':
        case 'Q': return QVariant(QMetaType(QMetaType::QByteArray));
        default: return QVariant(QMetaType(QMetaType::QString));
    }
}

}  // namespace

QVariant to_variant(const core::Value& v) {
    using K = core::Value::Kind;
    switch (v.kind()) {
        case K::Null: return typed_null(v.type_letter());
        case K::Logical: return QVariant(v.as_bool());
        case K::Number: return QVariant(v.as_double());
        case K::Integer: return QVariant(static_cast<qlonglong>(v.as_int()));
        case K::Currency: return QVariant(v.as_double());
        case K::Character: return QVariant(v.as_string());
        case K::Date: return v.is_empty_date() ? QVariant(QMetaType(QMetaType::QDate)) : QVariant(v.as_qdate());
        case K::DateTime:
            return v.is_empty_date() ? QVariant(QMetaType(QMetaType::QDateTime)) : QVariant(v.as_qdatetime());
        case K::Binary: return QVariant(v.as_bytes());
        case K::Array:
        case K::Object: break;
    }
    throw core::Error(core::err::type_mismatch, QStringLiteral("Operator/operand type mismatch."));
}

core::Value from_variant(const QVariant& v, QMetaType type, int length) {
    // The column's type wins over the variant's own, which serves only when the caller has no
    // valid type.
    const int id = type.isValid() ? type.id() : v.metaType().id();
    const bool null = v.isNull();
    switch (id) {
        case QMetaType::Double:
        case QMetaType::Float: return null ? core::Value::null('N') : core::Value::number(v.toDouble());
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort: return null ? core::Value::null('I') : core::Value::integer(v.toLongLong());
        case QMetaType::Bool: return null ? core::Value::null('L') : core::Value::logical(v.toBool());
        case QMetaType::QDate: return null ? core::Value::null('D') : core::Value::date(v.toDate());
        case QMetaType::QDateTime: return null ? core::Value::null('T') : core::Value::datetime(v.toDateTime());
        // A time has no kind of its own here and becomes text to the second: 09:05:07.250 gives
        // 09:05:07.
        case QMetaType::QTime:
            return null ? core::Value::null('C') : core::Value::text(v.toTime().toString(QStringLiteral("HH:mm:ss")));
        case QMetaType::QByteArray: return null ? core::Value::null('G') : core::Value::binary(v.toByteArray());
        default: {
            // Length 254 still gives plain text, 255 or -1 a memo, and a null follows the same
            // split. Types without a case above also end here, through toString().
            const bool memo = length < 0 || length > 254;
            if (null) return core::Value::null(memo ? 'M' : 'C');
            return memo ? core::Value::memo(v.toString()) : core::Value::text(v.toString());
        }
    }
}

}  // namespace server
