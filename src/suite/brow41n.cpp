#include "suite/brow41n.h"

#include "core/conv.h"
#include "core/vars.h"
#include "suite/hand_over_names.h"
#include "suite/suite_log.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QJsonArray>
#include <QTableView>
#include <QVBoxLayout>

namespace suite {

namespace {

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

// The rows of one table by order position, read straight from the file so the
// cursor's record pointer stays where the opener left it.
class TableModel : public QAbstractTableModel {
public:
    TableModel(tables::Cursor* c, QObject* parent) : QAbstractTableModel(parent), table_(c->table()) {
        rec_.resize(table_->file->record_length());
        order_ = table_->order(c->order_tag());
    }
    int rowCount(const QModelIndex& p = {}) const override {
        if (p.isValid()) return 0;
        return int(order_ ? order_->size() : table_->file->record_count());
    }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : table_->file->field_count(); }
    QVariant data(const QModelIndex& i, int role) const override {
        if (role != Qt::DisplayRole || !i.isValid()) return {};
        const qint64 recno = order_ ? order_->recno_at(i.row()) : i.row() + 1;
        if (recno != loaded_) {
            if (!table_->file->read_record(recno, rec_.data())) return {};
            loaded_ = recno;
        }
        try {
            const core::Value v = table_->file->decode(rec_.constData(), i.column());
            if (v.is_text()) {
                QString s = v.as_string();
                if (s.size() > 254) s = s.left(254) + QStringLiteral("…");
                return s.trimmed();
            }
            return core::transform(v).trimmed();
        } catch (...) {
            return QStringLiteral("?");
        }
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override {
        if (role != Qt::DisplayRole) return {};
        if (o == Qt::Horizontal) return table_->file->field(s).name.toLower();
        return s + 1;
    }

private:
    std::shared_ptr<tables::Table> table_;
    tables::Order* order_ = nullptr;
    mutable QByteArray rec_;
    mutable qint64 loaded_ = 0;
};

ResultGrid& result_grid() {
    static ResultGrid make;
    return make;
}

}  // namespace

void set_result_grid(ResultGrid make) { result_grid() = std::move(make); }

brow41n::brow41n() : ui::Form(QStringLiteral("brow41n")) {
    plain_ = new QTableView(this);
    plain_->setObjectName(QStringLiteral("grid1"));
    plain_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    plain_->verticalHeader()->setDefaultSectionSize(20);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(plain_);
    resize(900, 520);
}

tables::Cursor* brow41n::cursor() const {
    try {
        return tables::session(session_).cursor(alias_);
    } catch (...) {
        return nullptr;
    }
}

bool brow41n::Init(const std::vector<core::Value>& args) {
    core::Vars& v = core::vars();
    QJsonObject snap;
    using namespace handover;
    for (const QString* n : {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a13, &a15, &lc_name, &lc_proc, &indexarr, &f_otchetsk,
                             &gamyarray, &lcalias})
        if (v.exists(*n)) snap.insert(*n, json_of(v.get(*n)));
    snap.insert(QStringLiteral("level"), args.empty() ? QJsonValue() : json_of(args[0]));
    snap.insert(QStringLiteral("window_name"), name());
    snapshot_ = snap;

    session_ = int(v.get_or(handover::a2, core::Value::number(1)).as_double());
    if (session_ < 1) session_ = 1;
    alias_ = v.text(handover::a5);
    if (alias_.isEmpty()) alias_ = v.text(handover::lcalias);
    set_data_session(session_);
    set_caption(v.text(handover::lc_name));

    tables::Cursor* c = cursor();
    QJsonArray fields, rows;
    if (c) {
        for (int i = 0; i < c->field_count(); ++i) {
            fields.append(QJsonArray{c->field_name(i).toLower(), QString(QChar::fromLatin1(c->field_type(i))),
                                     c->field_width(i), c->field_decimals(i)});
        }
        auto* model = new TableModel(c, this);
        if (result_grid()) {
            if (QWidget* shown = result_grid()(this, session_, alias_)) {
                layout()->replaceWidget(plain_, shown);
                plain_->hide();
                grid_ = shown->findChild<QTableView*>(QStringLiteral("grdlistdocum"));
            }
        }
        if (!grid_) {
            plain_->setModel(model);
            grid_ = plain_;
        }
        const int n = std::min(model->rowCount(), logged_rows);
        for (int r = 0; r < n; ++r) {
            QJsonArray row;
            for (int col = 0; col < model->columnCount(); ++col)
                row.append(model->data(model->index(r, col), Qt::DisplayRole).toString());
            rows.append(row);
        }
        snapshot_.insert(QStringLiteral("recno"), double(c->recno()));
        snapshot_.insert(QStringLiteral("order"), c->order_tag());
        snapshot_.insert(QStringLiteral("reccount"), double(c->reccount()));
    }
    snapshot_.insert(QStringLiteral("alias"), alias_);
    snapshot_.insert(QStringLiteral("session"), session_);
    QJsonObject logged = snapshot_;
    logged.insert(QStringLiteral("fields"), fields);
    logged.insert(QStringLiteral("rows"), rows);
    log_call(QStringLiteral("brow41n"), QStringLiteral("open"), logged);
    return true;
}

void brow41n::Destroy() {
    // The viewer owns the table it was handed: a temporary table goes with it.
    plain_->setModel(nullptr);
    if (tables::Cursor* c = cursor()) c->session()->close(c->area());
    log_call(QStringLiteral("brow41n"), QStringLiteral("close"), {{QStringLiteral("window_name"), name()}});
}

void register_brow41n() {
    ui::forms().register_form(QStringLiteral("brow41n"), [] { return new brow41n; });
}

}  // namespace suite
