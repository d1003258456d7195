#pragma once
// The smart grid's model: grid rows are the rows of the table engine's
// visible-row set of the grid's cursor; cells are read on demand, a page of
// rows at a time, through a small row cache. Nothing of the table is copied
// beyond the cached pages.
//
// States:
//   unbound   - no cursor: no rows, no columns.
//   counting  - a row set is being built: rowCount() is the rows known so
//               far and grows as blocks arrive (rows are inserted, nothing
//               already shown is redrawn).
//   complete  - the row set is built (or its count was cancelled: the rows
//               known stay).
// reset() (a new filter or order) goes back to counting with a new row set;
// every reset is counted, and a fetch begun before it is dropped.

#include "core/value.h"
#include "grid/row_cache.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QTimer>
#include <memory>
#include <vector>

namespace tables {
class Cursor;
class RowSet;
}  // namespace tables

namespace grid {

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // What the model needs of one column, read once when the column changes.
    struct Column {
        int field = -1;  // cursor field, -1: evaluate `expression`
        QString expression;  // the column's ControlSource
        char type = 'C';
        int decimals = 0;
        bool zero_blank = true;  // Format "Z"
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
        QColor back, fore;  // the column's own colours
        QFont font;
    };
    // What the header shows of one column.
    struct Header {
        QString caption;
        QString tooltip;
        QIcon picture;
        QColor fore, back;
    };
    // Row colouring: marked rows, then the current row, else the column's own colour.
    struct Coloring {
        bool on = false;
        bool multi = false;
        QColor current, marked;
        qint64 current_recno = 0;
        const QString* marks = nullptr;  // "<recno>" tokens, owned by the grid
    };

    explicit GridModel(QObject* parent = nullptr);
    ~GridModel() override;

    // Binds a cursor (null unbinds) and makes its row set.
    void bind(tables::Cursor* cursor);
    tables::Cursor* cursor() const { return cursor_; }
    // A new row set after the cursor's filter, order or deleted setting changed.
    // False when the cursor's filter cannot be evaluated (no rows then).
    bool reset();
    tables::RowSet* rows() const { return rows_.get(); }
    // The cursor's records were written: cached rows are read again, shown rows redrawn.
    void refresh();
    void set_columns(std::vector<Column> columns);
    void set_header(int column, Header h);
    void set_coloring(const Coloring& c);
    const Coloring& coloring() const { return coloring_; }
    // Redraws rows whose colour may have changed (current or marked).
    void recolor();

    qint64 known_rows() const { return shown_; }
    // Takes in the rows the set has found since its last message (the
    // messages of a set built on other threads arrive later).
    void catch_up() { on_progress(resets_); }
    // The count is final (its last rows taken in when the set finished meanwhile).
    bool complete() const;
    // Stops the count in progress; the rows known stay.
    void cancel_count();
    // Record number of a row; 0 when none. Row of a record number; -1 when not shown.
    qint64 recno_at(int row) const;
    int row_of(qint64 recno) const;
    // The value of a cell, read through the cache.
    core::Value value(int row, int column) const;
    // The view has painted its screen of rows: the count goes on, and the page
    // after the screen is read, only now (nothing competes with the first paint).
    void screen_painted();
    bool painted() const { return painted_; }
    // How many records were read so far, and how many resets happened.
    qint64 rows_read() const { return rows_read_; }
    quint64 resets() const { return resets_; }
    static QString placeholder() { return QStringLiteral("…"); }
    // The text a value shows in a cell of this column.
    static QString display_text(const core::Value& v, const Column& c);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void multiData(const QModelIndex& index, QModelRoleDataSpan roles) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

signals:
    // The row count as far as known; complete once the count is final.
    void count_changed(qint64 rows, bool complete);

private:
    struct Row {
        qint64 recno = 0;
        std::vector<core::Value> values;
        std::vector<QString> texts;  // each value as its column shows it (display_text)
    };
    const Row* row(int r) const;
    // A cell's row, read at most once for the roles asked together.
    struct Lookup {
        const Row* row = nullptr;
        bool done = false;
    };
    QVariant cell_data(const QModelIndex& index, int role, Lookup& at) const;
    std::vector<Row> read_page(qint64 page) const;
    void prefetch(qint64 page) const;
    void on_progress(quint64 generation);
    void drop_rows();

    tables::Cursor* cursor_ = nullptr;
    std::unique_ptr<tables::RowSet> rows_;
    std::vector<Column> columns_;
    std::vector<Header> headers_;
    Coloring coloring_;
    mutable RowCache<Row> cache_;
    qint64 shown_ = 0;
    bool complete_ = true;
    quint64 resets_ = 0;
    quint64 content_stamp_ = 0;
    mutable qint64 rows_read_ = 0;
    mutable bool prefetch_pending_ = false;
    bool painted_ = false;  // the view has painted since the last reset
    mutable qint64 prefetch_after_paint_ = -1;  // the page to read once painted
    QTimer* pump_ = nullptr;  // advances a set built on this thread
    bool pump_pending_ = false;  // counting starts once the first screen is painted
    void start_pump(quint64 generation);
};

// Moves the cursor to the record a view row shows, unless it stands there
// already; a record gone meanwhile leaves the cursor where it is.
void follow_row(tables::Cursor* cursor, qint64 recno);

}  // namespace grid
