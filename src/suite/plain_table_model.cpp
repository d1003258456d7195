/*
 * Serves a table's rows to a view cell by cell from a one-record buffer, and turns values, field
 * lists and model rows into JSON. The constructor sizes the buffer and settles whether rows follow
 * an index order; data() then maps a row to a record number and reads the file only when that
 * number differs from the buffered one. json_rows goes through the general model interface, so its
 * output depends on the display options of the model it is given.
 */
#include "suite/plain_table_model.h"

#include "core/conv.h"
#include "tables/cursor.h"

#include <QJsonArray>
#include <algorithm>

namespace suite {

PlainTableModel::PlainTableModel(tables::Cursor* c, Options options, QObject* parent)
    : QAbstractTableModel(parent), table_(c->table()), options_(options) {
    rec_.resize(table_->file->record_length());
    // Without follow_order the pointer stays null, which rowCount() and data() take as record
    // order.
    if (options_.follow_order) order_ = table_->order(c->order_tag());
}

int PlainTableModel::rowCount(const QModelIndex& p) const {
    if (p.isValid()) return 0;
    return int(order_ ? order_->size() : table_->file->record_count());
}

int PlainTableModel::columnCount(const QModelIndex& p) const { return p.isValid() ? 0 : table_->file->field_count(); }

QVariant PlainTableModel::data(const QModelIndex& i, int role) const {
    if (!i.isValid()) return {};
    const bool check = options_.logical_as_check && table_->file->field(i.column()).type == 'L';
    if (role != Qt::DisplayRole && !(check && role == Qt::CheckStateRole)) return {};
    // Record numbers start at 1, so row 0 is record 1 in record order; the initial loaded_ of 0
    // matches no record and forces the first read.
    const qint64 recno = order_ ? order_->recno_at(i.row()) : i.row() + 1;
    if (recno != loaded_) {
        if (!table_->file->read_record(recno, rec_.data())) return {};
        loaded_ = recno;
    }
    try {
        const core::Value v = table_->file->decode(rec_.constData(), i.column());
        // A check column has no display text, so json_rows gives an empty string for it.
        if (check) return role == Qt::CheckStateRole ? QVariant(v.as_bool() ? Qt::Checked : Qt::Unchecked) : QVariant();
        if (v.is_text()) {
            QString s = v.as_string();
            // With a limit of 10, a text of 25 characters keeps 10 and gains the ellipsis.
            // Trimming comes after the cut, so leading spaces count towards the limit.
            if (options_.text_limit > 0 && s.size() > options_.text_limit)
                s = s.left(options_.text_limit) + QStringLiteral("…");
            return s.trimmed();
        }
        return core::transform(v).trimmed();
    } catch (...) {
        // A value that fails to decode spoils only its own cell, and no exception reaches the
        // view.
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("?")) : QVariant();
    }
}

QVariant PlainTableModel::headerData(int s, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole) return {};
    // Row headers count rows from 1 and are not record numbers once an order is followed.
    return o == Qt::Horizontal ? QVariant(table_->file->field(s).name.toLower()) : QVariant(s + 1);
}

QJsonValue json_of(const core::Value& v) {
    using K = core::Value::Kind;
    switch (v.kind()) {
        case K::Null: return QJsonValue();
        case K::Logical: return v.as_bool();
        case K::Number:
        case K::Integer:
        case K::Currency: return v.as_double();
        case K::Character: return v.as_string();
        case K::Array: {
            QJsonArray a;
            auto arr = v.as_array();
            if (!arr) return a;
            // Array indexes start at 1; a 2 by 3 array becomes two inner arrays of three values.
            if (arr->two_d()) {
                for (int r = 1; r <= arr->rows(); ++r) {
                    QJsonArray row;
                    for (int c = 1; c <= arr->cols(); ++c) row.append(json_of(arr->at(r, c)));
                    a.append(row);
                }
            } else {
                for (int i = 1; i <= arr->size(); ++i) a.append(json_of(arr->at(i)));
            }
            return a;
        }
        case K::Object: return v.as_object() ? v.as_object()->objectName() : QString();
        default: return core::transform(v);
    }
}

QJsonArray json_fields(const tables::Cursor& c) {
    QJsonArray fields;
    for (int i = 0; i < c.field_count(); ++i)
        fields.append(QJsonArray{c.field_name(i).toLower(), QString(QChar::fromLatin1(c.field_type(i))),
                                 c.field_width(i), c.field_decimals(i)});
    return fields;
}

QJsonArray json_rows(const QAbstractItemModel& m, int limit) {
    QJsonArray rows;
    const int n = std::min(m.rowCount(), limit);
    for (int r = 0; r < n; ++r) {
        QJsonArray row;
        for (int col = 0; col < m.columnCount(); ++col) row.append(m.data(m.index(r, col), Qt::DisplayRole).toString());
        rows.append(row);
    }
    return rows;
}

}  // namespace suite
