#pragma once
// The stages and condition pieces the selection families share (selection.cpp
// holds them): the request one selection runs, the query into a new result
// table, the return to the grid, and the typed pieces a condition is built of.
// Internal to the query folder.

#include "query/selection.h"

#include "core/value.h"
#include "tables/sql_executor.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace browse {
class frmTest2;
}
namespace tables {
class Cursor;
class Session;
}  // namespace tables

namespace query::detail {

QString wrap(const QString& s);
browse::frmTest2* host_of(grid::smart_grid& g);

struct run_request {
    QString from;  // the table read; the grid's own when empty
    QStringList conditions;  // one query each; several are joined as one union
    bool whole_caption = false;  // caption_tail is the whole caption after the table's name
    bool bare_caption = false;  // the caption does not begin with "курсор "
    QString restriction;  // applied to every query; "" when none
    QString caption_tail;  // after "курсор <table> SQL("
    chain_request chain;
    // On the result before its window opens; a text it answers is shown once the window is open.
    std::function<QString(tables::Cursor&)> after;
    // When not empty, a progress window with this title also follows the query, counted
    // over the grid's table, and goes as soon as the query has run.
    QString progress_window;
};

// The shown table's field of a column; empty when the column shows an expression.
QString field_of(grid::SColumn* column);
void close_quietly(tables::Session& s, const QString& alias);
// The status line's percentage of the rows a query examined, paced.
tables::sql::RowProgress status_progress(browse::frmTest2& host);
// Runs the query work with Esc on; false when it failed (reported) or Esc stopped it.
bool attempt(const std::function<void()>& work);
// The stages after the query: the result keyed by num, selected and opened
// one level down (a text `note` answers is shown once the window is open);
// a failed query or a window that did not open leaves no result table.
// Then the shown table, the grid's record and the status line come back.
browse::frmTest2* finish(grid::smart_grid& g, browse::frmTest2& host, const QString& table, bool ok, qint64 back,
                         const chain_request& ch, const std::function<QString(tables::Cursor&)>& note = {});
// The grid's current record, to come back to; -1 at the end of the table.
qint64 current_record(grid::smart_grid& g);
browse::frmTest2* run(grid::smart_grid& g, browse::frmTest2& host, run_request rq);

// A number as its text at the decimals it holds, without blanks.
QString number_text(const core::Value& v, int decimals);

struct column_info {
    QString field;
    char type = 'U';
    int decimals = 0;
};

// The column's field in `table`, typed as the table holds it; false when the
// table has no field of that name.
bool column_in(tables::Cursor& table, grid::SColumn* column, column_info& out);
// The column's field in the grid's own table.
bool column_of(grid::smart_grid& g, grid::SColumn* column, column_info& out);
bool is_n_type(char t);
// Every field type that holds a number adds up, currency too.
bool summable(char t);
// A numeric field compared with a number as given, never rounded: 12.5
// finds 12.5, and 12.555 does not find 12.56.
QString number_condition(const column_info& ci, const QString& op, double v);
// A numeric field as text at its own decimals, for the contains tests of a
// typed text: the text 12.5 is inside 12.50.
QString number_as_text(const column_info& ci);
QString contains(const QString& field, const QString& fragment);
QString upper_contains(const QString& field, const QString& fragment);
QString blank(const QString& field);
// The grid's restriction; reported, and false, when it does not compile as a
// condition on the shown table.
bool checked(grid::smart_grid& g, restriction& r);
// The grid's restriction on every query of the request and in the result
// window's lcwhere; false (reported) when it does not compile. `noted` also
// keeps its pattern and split on the grid (catext, catext1).
bool restricted(grid::smart_grid& g, run_request& rq, bool noted = false);

// The key marks hold: num, or the record number when the table has none.
QString mark_key(grid::smart_grid& g);
tables::Cursor* marks_of(grid::smart_grid& g);

// The value text cut at every blank (k blanks give k + 1 words), or whole.
QStringList fragments(const QString& text, bool whole);
// An operator at the head of a fragment: "<>", "<=", ">=" or one of "<", ">", "=".
QString head_operator(const QString& f);
// The empty date (a text that is no date reads so) is earlier than every date.
QString date_compare(const QString& field, const QString& op, const core::Value& d);
bool asked_whole(const QString& text, const QString& title);

}  // namespace query::detail
