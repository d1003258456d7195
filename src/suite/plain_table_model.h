#pragma once
// What the stand-in viewers share: a read-only model of one table's rows read
// straight from its file (so the opener's record pointer stays put), and the
// JSON form of a value for their call logs.

#include "core/value.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <memory>

namespace tables {
class Cursor;
class Order;
struct Table;
}  // namespace tables

namespace suite {

class PlainTableModel : public QAbstractTableModel {
public:
    struct Options {
        bool follow_order = false;  // rows in the cursor's order, else record order
        bool logical_as_check = false;  // L fields as check marks instead of text
        int text_limit = 0;  // longer texts cut with "…" (0: whole)
    };
    PlainTableModel(tables::Cursor* c, Options options, QObject* parent);

    int rowCount(const QModelIndex& p = {}) const override;
    int columnCount(const QModelIndex& p = {}) const override;
    QVariant data(const QModelIndex& i, int role) const override;
    QVariant headerData(int s, Qt::Orientation o, int role) const override;

private:
    std::shared_ptr<tables::Table> table_;
    tables::Order* order_ = nullptr;
    Options options_;
    mutable QByteArray rec_;
    mutable qint64 loaded_ = 0;
};

// Null, logical, numbers and texts as themselves, arrays as (nested) arrays,
// objects by name, anything else as its text form.
QJsonValue json_of(const core::Value& v);

// For the viewers' logs: the fields as [name, letter, width, decimals], and
// the first `limit` rows of a model as the texts it shows.
QJsonArray json_fields(const tables::Cursor& c);
QJsonArray json_rows(const QAbstractItemModel& m, int limit);

}  // namespace suite
