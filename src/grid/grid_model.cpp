/*
 * Serves the rows of a tables::Cursor to Qt's views, reading them page by page into a cache and
 * counting them while the window stays usable. reset() builds a RowSet and shows its first block;
 * screen_painted() or a short timer then lets the count go on, and on_progress() adds the rows
 * found since. Every reset() raises resets_, and queued count calls carry the number they were
 * made under, so late ones are ignored. shown_ is the count the views have been told of, which can
 * lag behind the set's own. bind() comes first, then set_columns(), then the headers.
 */
#include "grid/grid_model.h"

#include "core/conv.h"
#include "core/error.h"
#include "grid/marks.h"
#include "tables/field_def.h"
#include "tables/cursor.h"
#include "tables/row_set.h"
#include "tables/session.h"

#include <QPointer>
#include <QTimer>

namespace grid {

namespace {
constexpr int memo_shown = 254;
constexpr int pump_slice_ms = 10;  // one slice of a count built between events
constexpr int pump_start_late_ms = 50;  // counting starts then even when nothing was painted
}  // namespace

GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent) {
    // A set that its filter keeps on this thread is built a slice at a time
    // between events, so the window stays live while it counts.
    pump_ = new QTimer(this);
    pump_->setInterval(0);
    connect(pump_, &QTimer::timeout, this, [this] {
        // Stopped when the set is gone or pump() returns false; on_progress still runs once more
        // to publish the last slice.
        if (!rows_ || !rows_->pump(pump_slice_ms)) pump_->stop();
        on_progress(resets_);
    });
}

// The builder is ended here, while the model's members are all still alive, as its progress
// callback refers back to the model.
GridModel::~GridModel() { rows_.reset(); }

void GridModel::bind(tables::Cursor* cursor) {
    beginResetModel();
    // The old rows go before cursor_ changes, since the set was built on the old cursor. Columns
    // and headers are emptied too, so set_columns() must follow.
    drop_rows();
    cursor_ = cursor;
    columns_.clear();
    headers_.clear();
    endResetModel();
    if (cursor_) reset();
}

// Call it only between beginResetModel() and endResetModel(): shown_ falls to 0 without any
// row-removal signal. An empty model counts as complete.
void GridModel::drop_rows() {
    pump_->stop();
    pump_pending_ = false;
    painted_ = false;
    prefetch_after_paint_ = -1;
    rows_.reset();  // cancels and waits for its builder
    cache_.clear();
    shown_ = 0;
    complete_ = true;
}

bool GridModel::reset() {
    beginResetModel();
    drop_rows();
    ++resets_;
    bool ok = true;
    if (cursor_) {
        try {
            // The first block now, the rest of the count once the first screen is painted.
            rows_ = std::make_unique<tables::RowSet>(*cursor_, tables::RowSet::Start::first_block);
        } catch (const core::Error&) {
            ok = false;
        }
    }
    if (rows_) {
        const quint64 gen = resets_;
        QPointer<GridModel> self(this);
        rows_->set_progress([self, gen](qint64, bool) {
            // The builder's thread: hand over to the model's own.
            QMetaObject::invokeMethod(
                self.data(),
                [self, gen] {
                    if (self) self->on_progress(gen);
                },
                Qt::QueuedConnection);
        });
        // Taken inside the reset, so that the views see this count as the starting one and later
        // growth arrives as insertions.
        shown_ = rows_->known_size();
        complete_ = rows_->complete() || rows_->cancelled();
        content_stamp_ = rows_->content_stamp();
        if ((rows_->on_owner_thread() || rows_->held()) && !complete_) {
            // The first screen is painted before the count goes on.
            pump_pending_ = true;
            const quint64 gen = resets_;
            // A fallback for when no paint is reported. Whichever of this timer and the one from
            // screen_painted() fires first clears pump_pending_, and the other then does nothing.
            QTimer::singleShot(pump_start_late_ms, this, [this, gen] { start_pump(gen); });
        }
    }
    endResetModel();
    emit count_changed(shown_, complete_);
    return ok;
}

void GridModel::screen_painted() {
    // Acts on the first paint after a reset only; drop_rows() clears the flag.
    if (painted_) return;
    painted_ = true;
    const quint64 gen = resets_;
    if (pump_pending_) QTimer::singleShot(0, this, [this, gen] { start_pump(gen); });
    if (const qint64 page = std::exchange(prefetch_after_paint_, -1); page >= 0) prefetch(page);
}

void GridModel::start_pump(quint64 generation) {
    if (generation != resets_ || !pump_pending_) return;
    pump_pending_ = false;
    if (!rows_ || complete_) return;
    // A held set only needs its start; one that is built on this thread has to be driven slice by
    // slice by the timer.
    if (rows_->held())
        rows_->start();
    else if (rows_->on_owner_thread())
        pump_->start();
}

void GridModel::on_progress(quint64 generation) {
    if (generation != resets_ || !rows_) return;  // a message of an earlier set
    const qint64 known = rows_->known_size();
    const bool done = rows_->complete() || rows_->cancelled();
    // With 100 rows shown and 250 known, rows 100 to 249 are inserted and shown_ becomes 250.
    const bool grown = known > shown_;
    if (grown) {
        // Grown: only the new rows are inserted; the rows shown stay as drawn.
        beginInsertRows({}, int(shown_), int(known - 1));
        shown_ = known;
        endInsertRows();
    }
    // The end of the count is reported even when the last step brought no new rows.
    if (grown || done != complete_) {
        complete_ = done;
        emit count_changed(shown_, complete_);
    }
}

bool GridModel::complete() const {
    // The message that ends the count may still be queued, so the set itself is asked too. A
    // cancelled count is treated as complete.
    if (!complete_ && rows_ && (rows_->complete() || rows_->cancelled())) const_cast<GridModel*>(this)->catch_up();
    return complete_;
}

void GridModel::cancel_count() {
    if (rows_ && !complete_) {
        rows_->cancel();
        on_progress(resets_);
    }
}

void GridModel::refresh() {
    if (!rows_) return;
    rows_->refresh();
    content_stamp_ = rows_->content_stamp();
    cache_.clear();
    if (shown_ > 0 && !columns_.empty())
        emit dataChanged(index(0, 0), index(int(shown_ - 1), int(columns_.size()) - 1));
}

void GridModel::set_columns(std::vector<Column> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    headers_.resize(columns_.size());
    // Cached rows hold one value and one text per column of the old layout, and cell_data()
    // indexes them by column unchecked.
    cache_.clear();
    endResetModel();
}

void GridModel::set_header(int column, Header h) {
    // Headers exist only for columns already set, so set_columns() must come before; other indexes
    // are ignored.
    if (column < 0 || column >= int(headers_.size())) return;
    headers_[size_t(column)] = std::move(h);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void GridModel::set_coloring(const Coloring& c) {
    coloring_ = c;
    recolor();
}

void GridModel::recolor() {
    if (shown_ > 0 && !columns_.empty())
        emit dataChanged(index(0, 0), index(int(shown_ - 1), int(columns_.size()) - 1), {Qt::BackgroundRole});
}

qint64 GridModel::recno_at(int r) const {
    if (!rows_ || r < 0 || r >= shown_) return 0;
    if (const Row* x = row(r)) return x->recno;
    return rows_->recno_at(r);
}

int GridModel::row_of(qint64 recno) const {
    if (!rows_ || recno <= 0) return -1;
    const qint64 r = rows_->row_of(recno);
    // The set may know rows the views have not been told of. After catching up, the range is
    // tested again, and -1 means not shown.
    if (r >= shown_) const_cast<GridModel*>(this)->catch_up();
    return r >= 0 && r < shown_ ? int(r) : -1;
}

core::Value GridModel::value(int r, int column) const {
    const Row* x = row(r);
    if (!x || column < 0 || size_t(column) >= x->values.size()) return core::Value();
    return x->values[size_t(column)];
}

// The pointer comes from the cache, which a later call may clear, so use it at once and do not
// keep it.
const GridModel::Row* GridModel::row(int r) const {
    if (!rows_ || r < 0 || r >= shown_) return nullptr;
    if (rows_->content_stamp() != content_stamp_) {
        // Records were written since the rows were read.
        const_cast<GridModel*>(this)->content_stamp_ = rows_->content_stamp();
        cache_.clear();
    }
    if (const Row* x = cache_.find(r)) return x;
    const qint64 page = cache_.page_of(r);
    cache_.store(page, read_page(page), cache_.generation());
    prefetch(page + 1);
    return cache_.find(r);
}

std::vector<GridModel::Row> GridModel::read_page(qint64 page) const {
    std::vector<Row> out;
    const qint64 first = cache_.first_row(page);
    // The last page may be short: if it starts at row 128, pages have 64 rows and 150 are shown,
    // rows 128 to 149 are read.
    const qint64 last = std::min<qint64>(shown_, first + cache_.page_rows());
    if (first >= last) return out;
    out.reserve(size_t(last - first));
    tables::DbfFile& file = cursor_->file();
    bool has_expr = false;
    for (const Column& c : columns_) has_expr |= c.field < 0 && !c.expression.isEmpty();
    // Expression columns move the shared cursor, so its current record is remembered for the go()
    // after the loop. Plain fields are decoded from the record's bytes and need no such move.
    const qint64 saved = has_expr && !cursor_->eof() ? cursor_->recno() : 0;
    for (qint64 r = first; r < last; ++r) {
        Row x;
        try {
            x.recno = rows_->recno_at(r);
            const QByteArray rec = rows_->record(r);
            ++rows_read_;
            x.values.reserve(columns_.size());
            for (const Column& c : columns_) {
                if (c.field >= 0) {
                    x.values.push_back(file.decode(rec.constData(), c.field));
                } else if (!c.expression.isEmpty()) {
                    // An expression column: evaluated on the record itself.
                    cursor_->go(x.recno);
                    x.values.push_back(tables::evaluate(c.expression, cursor_->session(), cursor_));
                } else {
                    x.values.push_back(core::Value());
                }
            }
        } catch (const core::Error&) {
            // Replaces whatever was read before the error by one null per column, so that values
            // and texts keep the columns' length and the rest of the page is still read.
            x.values.assign(columns_.size(), core::Value());
        }
        // Made once here: a cell's text is asked at every paint of it.
        x.texts.reserve(columns_.size());
        for (size_t k = 0; k < columns_.size(); ++k) x.texts.push_back(display_text(x.values[k], columns_[k]));
        out.push_back(std::move(x));
    }
    if (has_expr) {
        if (saved > 0) cursor_->go(saved);
    }
    return out;
}

void GridModel::prefetch(qint64 page) const {
    // The next page is read once the events of this paint have run; a reset
    // meanwhile drops it (its generation no longer matches).
    if (prefetch_pending_ || cache_.holds_page(page) || cache_.first_row(page) >= shown_) return;
    if (!painted_) {
        // A row read before the first paint (the active cell's box): the
        // screen is painted first.
        prefetch_after_paint_ = page;
        return;
    }
    prefetch_pending_ = true;
    const quint64 gen = cache_.generation();
    QPointer<const GridModel> self(this);
    QTimer::singleShot(0, const_cast<GridModel*>(this), [self, page, gen] {
        if (!self) return;
        self->prefetch_pending_ = false;
        // A paint may have read the page meanwhile. read_page() is called directly, not row(), so
        // one prefetch does not set off the next.
        if (gen != self->cache_.generation() || self->cache_.holds_page(page)) return;
        self->cache_.store(page, self->read_page(page), gen);
    });
}

QString GridModel::display_text(const core::Value& v, const Column& c) {
    if (v.is_null()) return QStringLiteral(".NULL.");
    using tables::FieldType;
    switch (FieldType(c.type)) {
        case FieldType::Character:
        case FieldType::Varchar: return v.as_string().trimmed();
        case FieldType::Memo: {
            QString s = v.as_string();
            // Cut before trimming: a 300-character memo gives its first 254 characters and the
            // ellipsis.
            if (s.size() > memo_shown) s = s.left(memo_shown) + QStringLiteral("…");
            return s.trimmed();
        }
        case FieldType::Logical: return QString();
        case FieldType::Numeric:
        case FieldType::Float:
        case FieldType::Integer:
        case FieldType::Currency:
        case FieldType::Double:
            if (c.zero_blank && v.as_double() == 0) return QString();
            break;
        case FieldType::Date:
        case FieldType::DateTime:
        case FieldType::General:
        case FieldType::Blob:
        case FieldType::Varbinary: break;
    }
    return core::transform(v).trimmed();
}

// A table's cells have no children, so a valid parent gives 0.
int GridModel::rowCount(const QModelIndex& p) const { return p.isValid() ? 0 : int(shown_); }
int GridModel::columnCount(const QModelIndex& p) const { return p.isValid() ? 0 : int(columns_.size()); }

QVariant GridModel::data(const QModelIndex& i, int role) const {
    if (!i.isValid() || size_t(i.column()) >= columns_.size()) return {};
    Lookup row_of_cell;
    return cell_data(i, role, row_of_cell);
}

void GridModel::multiData(const QModelIndex& i, QModelRoleDataSpan roles) const {
    // A cell's roles, asked together when it is drawn, share one look-up of its row.
    if (!i.isValid() || size_t(i.column()) >= columns_.size()) {
        for (QModelRoleData& d : roles) d.clearData();
        return;
    }
    Lookup row_of_cell;
    for (QModelRoleData& d : roles) d.setData(cell_data(i, d.role(), row_of_cell));
}

// The row is looked up only by roles that need it, so font or alignment do not cause a read.
// at.done is kept apart from at.row so that a failed look-up is not repeated.
QVariant GridModel::cell_data(const QModelIndex& i, int role, Lookup& at) const {
    const Column& c = columns_[size_t(i.column())];
    const auto cell_row = [&]() -> const Row* {
        if (!at.done) {
            at.row = row(i.row());
            at.done = true;
        }
        return at.row;
    };
    switch (role) {
        case Qt::DisplayRole: {
            const Row* x = cell_row();
            if (!x || x->values.empty()) return placeholder();
            return x->texts[size_t(i.column())];
        }
        case Qt::CheckStateRole: {
            if (c.type != 'L') return {};
            const Row* x = cell_row();
            return x && x->values[size_t(i.column())].as_bool() ? Qt::Checked : Qt::Unchecked;
        }
        case Qt::TextAlignmentRole: return QVariant::fromValue(c.align);
        case Qt::FontRole: return c.font;
        case Qt::ForegroundRole: return c.fore.isValid() ? QVariant(c.fore) : QVariant();
        case Qt::BackgroundRole: {
            if (coloring_.on) {
                qint64 recno = 0;
                if (rows_ && i.row() >= 0 && i.row() < shown_) {
                    const Row* x = cell_row();
                    recno = x ? x->recno : rows_->recno_at(i.row());
                }
                // A mark wins over the current row's colour, and both win over the column's own.
                if (coloring_.multi && coloring_.marks && marks_contain(*coloring_.marks, recno))
                    return coloring_.marked;
                if (recno == coloring_.current_recno) return coloring_.current;
            }
            return c.back.isValid() ? QVariant(c.back) : QVariant();
        }
        default: return {};
    }
}

QVariant GridModel::headerData(int s, Qt::Orientation o, int role) const {
    if (o == Qt::Vertical) return role == Qt::DisplayRole ? QVariant(s + 1) : QVariant();
    if (s < 0 || size_t(s) >= headers_.size()) return {};
    const Header& h = headers_[size_t(s)];
    switch (role) {
        case Qt::DisplayRole: {
            QString t = h.caption;
            // The pair goes first: replacing a lone \r first would turn A\r\nB into two line
            // breaks.
            t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            return t;
        }
        case Qt::ToolTipRole: return h.tooltip;
        case Qt::DecorationRole: return h.picture.isNull() ? QVariant() : QVariant(h.picture);
        case Qt::ForegroundRole: return h.fore.isValid() ? QVariant(h.fore) : QVariant();
        case Qt::BackgroundRole: return h.back.isValid() ? QVariant(h.back) : QVariant();
        case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
        default: return {};
    }
}

// Leaves the cursor alone when it already stands on the record, which spares a needless move. An
// error from go() is not passed on to the caller.
void follow_row(tables::Cursor* cursor, qint64 recno) {
    if (!cursor || recno <= 0 || (!cursor->eof() && cursor->recno() == recno)) return;
    try {
        cursor->go(recno);
    } catch (const core::Error&) {}
}

}  // namespace grid
