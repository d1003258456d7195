/*
 * Converts values between core::Value and QVariant with one switch in each direction, calling
 * itself for the elements of arrays. The way back does not always give the kind that went in: a
 * Currency travels as a double and returns as a number.
 */
#include "ui/variant.h"

#include <QMetaType>

namespace ui {

QVariant to_variant(const core::Value& v) {
    using K = core::Value::Kind;
    switch (v.kind()) {
        case K::Null: return {};
        case K::Logical: return v.as_bool();
        case K::Number: return v.as_double();
        case K::Currency: return v.as_double();
        case K::Integer: return v.as_int();
        case K::Character: return v.as_string();
        // An empty date keeps its QDate type in the QVariant, while Null gives an invalid one, so
        // the two stay apart on the way back.
        case K::Date: return v.is_empty_date() ? QVariant(QDate()) : QVariant(v.as_qdate());
        case K::DateTime: return v.is_empty_date() ? QVariant(QDateTime()) : QVariant(v.as_qdatetime());
        case K::Binary: return v.as_bytes();
        case K::Object: return QVariant::fromValue(v.as_object());
        case K::Array: {
            QVariantList list;
            auto a = v.as_array();
            // The array counts from 1 and the list from 0. A null array gives an empty list.
            for (int i = 1; a && i <= a->size(); ++i) list.append(to_variant(a->at(i)));
            return list;
        }
    }
    return {};
}

core::Value from_variant(const QVariant& v) {
    // A null QVariant may still carry a type: text, date and date-time become the empty value of
    // that type, the rest a null Value.
    if (!v.isValid() || v.isNull()) {
        if (v.typeId() == QMetaType::QString) return core::Value::text(QString());
        if (v.typeId() == QMetaType::QDate) return core::Value::empty_date();
        if (v.typeId() == QMetaType::QDateTime) return core::Value::empty_datetime();
        return core::Value();
    }
    switch (v.typeId()) {
        case QMetaType::Bool: return core::Value::logical(v.toBool());
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort: return core::Value::number(v.toInt(), 10, 0);
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong: return core::Value::integer(v.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float: return core::Value::number(v.toDouble());
        case QMetaType::QString: return core::Value::text(v.toString());
        case QMetaType::QChar: return core::Value::text(QString(v.toChar()));
        case QMetaType::QDate: return core::Value::date(v.toDate());
        case QMetaType::QDateTime: return core::Value::datetime(v.toDateTime());
        case QMetaType::QByteArray: return core::Value::binary(v.toByteArray());
        case QMetaType::QVariantList: {
            const auto list = v.toList();
            // An empty list becomes an array of one element, left as constructed. A list of 3
            // fills elements 1 to 3.
            auto a = std::make_shared<core::ValueArray>(list.isEmpty() ? 1 : int(list.size()));
            for (int i = 0; i < list.size(); ++i) a->at(i + 1) = from_variant(list[i]);
            return core::Value::array(a);
        }
        default: break;
    }
    // Pointers to QObject subclasses have type ids of their own and match no case above. They are
    // tried before text.
    if (v.canConvert<QObject*>()) return core::Value::object(v.value<QObject*>());
    if (v.canConvert<QString>()) return core::Value::text(v.toString());
    return core::Value();
}

}  // namespace ui
