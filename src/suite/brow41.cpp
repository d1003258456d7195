#include "suite/brow41.h"

#include "core/conv.h"
#include "core/paths.h"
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

// The rows of the table in record order, read from the file so the cursor's
// record pointer stays where the opener left it.
class Rows : public QAbstractTableModel {
public:
    Rows(tables::Cursor* c, QObject* parent) : QAbstractTableModel(parent), table_(c->table()) {
        rec_.resize(table_->file->record_length());
    }
    int rowCount(const QModelIndex& p = {}) const override {
        return p.isValid() ? 0 : int(table_->file->record_count());
    }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : table_->file->field_count(); }
    QVariant data(const QModelIndex& i, int role) const override {
        if (!i.isValid()) return {};
        const tables::Field& f = table_->file->field(i.column());
        if (i.row() + 1 != loaded_) {
            if (!table_->file->read_record(i.row() + 1, rec_.data())) return {};
            loaded_ = i.row() + 1;
        }
        try {
            const core::Value v = table_->file->decode(rec_.constData(), i.column());
            if (f.type == 'L') {
                if (role == Qt::CheckStateRole) return v.as_bool() ? Qt::Checked : Qt::Unchecked;
                return {};
            }
            if (role != Qt::DisplayRole) return {};
            if (v.is_text()) return v.as_string().trimmed();
            return core::transform(v).trimmed();
        } catch (...) {
            return role == Qt::DisplayRole ? QVariant(QStringLiteral("?")) : QVariant();
        }
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override {
        if (role != Qt::DisplayRole) return {};
        return o == Qt::Horizontal ? QVariant(table_->file->field(s).name.toLower()) : QVariant(s + 1);
    }

private:
    std::shared_ptr<tables::Table> table_;
    mutable QByteArray rec_;
    mutable qint64 loaded_ = 0;
};

QJsonValue json_of(const core::Value& v) {
    using K = core::Value::Kind;
    switch (v.kind()) {
        case K::Null: return QJsonValue();
        case K::Logical: return v.as_bool();
        case K::Number:
        case K::Integer:
        case K::Currency: return v.as_double();
        case K::Character: return v.as_string();
        default: return core::transform(v);
    }
}

}  // namespace

brow41::brow41() : ui::Form(QStringLiteral("brow41")) {
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("grid1"));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(grid_);
    resize(900, 520);
}

void brow41::Load() {
    core::Vars& v = core::vars();
    if (v.exists(handover::tmpsubst)) {
        try {
            core::set_default_folder(v.text(handover::tmpsubst));
        } catch (...) {}
    }
    // The source table is the alias selected while the window loads.
    if (tables::Cursor* c = tables::current_session().cursor(tables::current_session().selected_area()))
        alias_ = c->alias();
    session_ = tables::current_session().id();
}

bool brow41::Init(const std::vector<core::Value>& args) {
    core::Vars& v = core::vars();
    QJsonObject snap;
    namespace h = handover;
    for (const QString* name : {&h::a13, &h::a15, &h::a7, &h::a2, &h::a1, &h::lcalias, &h::a6, &h::tmpsubst,
                                &h::tmpworkdir, &h::a5, &h::a3, &h::a4, &h::lc_name})
        if (v.exists(*name)) snap.insert(*name, json_of(v.get(*name)));
    snap.insert(QStringLiteral("level"), args.empty() ? QJsonValue() : json_of(args[0]));
    snap.insert(QStringLiteral("window_name"), name());
    set_caption(v.text(handover::lc_name) + QStringLiteral(" форма ") + name());
    const int s = int(v.get_or(handover::a2, core::Value::number(session_)).as_double());
    if (s >= 1) session_ = s;
    set_data_session(session_);
    tables::Cursor* c = alias_.isEmpty() ? nullptr : tables::session(session_).cursor(alias_);
    QJsonArray fields, rows;
    if (c) {
        for (int i = 0; i < c->field_count(); ++i)
            fields.append(QJsonArray{c->field_name(i).toLower(), QString(QChar::fromLatin1(c->field_type(i))),
                                     c->field_width(i), c->field_decimals(i)});
        auto* model = new Rows(c, this);
        grid_->setModel(model);
        const int n = std::min(model->rowCount(), logged_rows);
        for (int r = 0; r < n; ++r) {
            QJsonArray row;
            for (int col = 0; col < model->columnCount(); ++col)
                row.append(model->data(model->index(r, col), Qt::DisplayRole).toString());
            rows.append(row);
        }
        snap.insert(QStringLiteral("recno"), double(c->recno()));
        snap.insert(QStringLiteral("reccount"), double(c->reccount()));
    }
    snap.insert(QStringLiteral("alias"), alias_);
    snap.insert(QStringLiteral("session"), session_);
    snapshot_ = snap;
    QJsonObject logged = snap;
    logged.insert(QStringLiteral("fields"), fields);
    logged.insert(QStringLiteral("rows"), rows);
    log_call(QStringLiteral("brow41"), QStringLiteral("open"), logged);
    return true;
}

void brow41::Destroy() {
    grid_->setModel(nullptr);
    try {
        tables::Session& s = tables::session(session_);
        if (tables::Cursor* c = s.cursor(alias_)) s.close(c->area());
    } catch (...) {}
    log_call(QStringLiteral("brow41"), QStringLiteral("close"), {{QStringLiteral("window_name"), name()}});
}

void register_brow41() {
    ui::forms().register_form(QStringLiteral("brow41"), [] { return new brow41; });
}

}  // namespace suite
