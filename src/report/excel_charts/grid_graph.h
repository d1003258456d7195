#pragma once
// The grid's chart command: the rows the grid shows under its filters become
// the chart cursor (one series column per row group, one row per month) and
// the chart window chartssample_builder opens on it.
//
// The grid reaches this step by name (ui::make_object("grid_graph")), since
// the grid library does not link the report area.
//
// Chart cursor, owned by the chart window from its Init to its Destroy:
//   C<num>      N(20,5), null allowed  one column per group, in ascending num
//   Legend      C(30)                  the month, "1" to "12"
//   Detach      L                      false
//   Color       I                      the month's slice colour, R + 256·G + 65536·B
//   Hide_Slice  L                      false
// Exactly 12 rows, in month order.

#include "core/value.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace grid {
class smart_grid;
class SColumn;
}  // namespace grid

namespace tables {
class Cursor;
class Session;
}  // namespace tables

namespace reports {

// The chart kinds of the grid's menu and their month fields.
enum class chart_kind { sums = 1, amounts = 2, counts = 3 };

// The month 1..12 a field name stands for in the kind (SUM1..SUM12,
// AMOUNT1..AMOUNT12, DUPS1..DUPS12, names compared in capitals); 0 when the
// field is not a month field of that kind (SUMMA, SUM01, SUM13).
int month_of_field(const QString& name, chart_kind kind);

// The slice colour of month 1..12 as R + 256·G + 65536·B.
int month_color(int month);

// What the chart selects by: the grid's find condition of several words as
// one contains condition per word joined by OR (the phrase whole while
// lFilter is set), the outer filter and the relation filter, each a parsed
// condition with literal operands, joined by AND. Empty when the grid has no
// filter at all.
QString chart_condition(grid::smart_grid& g);

struct chart_request {
    QString condition;  // the rows taken; "" all
    QStringList dropped;  // fields left out (hidden grid columns), any case
    chart_kind kind = chart_kind::sums;
    // Progress of the selection: rows examined, rows to examine, the table's alias.
    std::function<void(qint64 done, qint64 total, const QString& alias)> progress;
};

struct chart_made {
    QString alias;  // the chart cursor
    int series = 0;
};

// Builds the chart cursor in the table's session from the table's rows that
// pass the condition (the table's own filter stands aside meanwhile and is
// put back). Throws core::Error for a table without num, with neither a KORR
// field nor a fifth field, with a month field that is not a number, with one
// num in two groups, or with more groups than a table has columns for;
// core::Abandon on Esc. Nothing is left behind when it throws.
chart_made make_chart_cursor(tables::Cursor& table, const chart_request& request);

// The step the grid's menu runs (made by name; the grid owns it).
class grid_graph : public QObject {
    Q_OBJECT
public:
    explicit grid_graph(QObject* parent = nullptr) : QObject(parent) {}
    // grid: the smart grid; column: the clicked SColumn; value: the clicked
    // cell's value (only its type counts); caption: the column's header
    // caption; kind: 1 sums, 2 quantities, 3 counts of operations.
    Q_INVOKABLE void run(QObject* grid, QObject* column, const QVariant& value, const QString& caption, int kind);
    // The same with the cell's value as the engine holds it.
    void run_on(grid::smart_grid& g, grid::SColumn* column, const core::Value& value, int kind);

    // The alias and series count of the last chart opened (tests, callers).
    QString last_alias;
    int last_series = 0;
};

}  // namespace reports
