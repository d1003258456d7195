#pragma once
// The drill-down selections of a smart grid: each puts the rows of the shown
// table that match a cell, a typed or selected text, under the grid's
// restriction, into a new result table and opens it in the next result
// window, one level further down the window chain. Every value the user
// clicked, typed or selected enters the query through the literal writer.

#include "core/value.h"

#include <QString>

namespace browse {
class frmTest2;
}
namespace grid {
class smart_grid;
class SColumn;
}  // namespace grid

namespace query {

// How the hand-over slot is chosen: the first empty slot of the host, or the
// grid's own level.
enum class slot_rule { first_empty, level };

// The grid's restriction: its filter (split into one alternative per word of
// its first multi-word pattern unless lFilter keeps it whole), outer filter
// and relation filter, each in parentheses, joined by " AND ". `valid` is
// false when the text does not compile as a condition on the shown table.
struct restriction {
    QString text;
    QString pattern;  // the multi-word pattern found in the filter
    QString split;  // its per-word split
    bool valid = true;
};
restriction grid_restriction(grid::smart_grid& g, bool with_relation = true);

// What a selection hands to the window chain.
struct chain_request {
    QString caption;  // the result window's caption
    QString lcwhere;  // the restriction applied to the rows; "" when none
    slot_rule rule = slot_rule::first_empty;
    bool grouped = false;  // no write-back offer on closing
    QString a6;  // the table handed on as a6; the grid's RecordSource when empty
};
// Opens the result table (selected in the host's session) in test_form2ns
// (test_form2ns2 below a top-level window) under a new unique name linked to
// a global of that name, registers it with the task bar and gives the
// hand-over slot its earlier value back. Answers the window; null when it
// did not open.
browse::frmTest2* open_in_chain(browse::frmTest2& host, const chain_request& r);

// The rows whose field equals the cell value (op "") or differs from it
// (op "<>"). Answers the result window; null when refused or failed.
browse::frmTest2* selectquery3(grid::smart_grid& g, grid::SColumn* column, const core::Value& value,
                               const QString& op = {});

// The rows whose field holds the text (the selected or typed text) under the
// grid's restriction; asks whether to take the text whole or word by word.
browse::frmTest2* selectquery5(grid::smart_grid& g, grid::SColumn* column, const QString& text);

// The rows that match (mode 1) or differ from (mode 2) a value without the
// grid's restriction; a text value may carry an operator on N and D columns.
browse::frmTest2* selectquery6(grid::smart_grid& g, grid::SColumn* column, const core::Value& value, int mode);

// The rows the grid shows under its restriction (the current view), kept at
// the grid's own level.
browse::frmTest2* selectquery(grid::smart_grid& g, grid::SColumn* column);
// The records marked in the grid, whatever its filter; marks whose record is
// gone are skipped and counted. `caption` is the header caption.
browse::frmTest2* selectquery2(grid::smart_grid& g, grid::SColumn* column, const QString& caption);
// The rows under the grid's restriction that are not marked.
browse::frmTest2* selectquery20(grid::smart_grid& g, grid::SColumn* column);

// The rows of the compared table (the grid's own or the mother table, open
// under `compared` in the host's session) whose field is greater (op ">")
// or less (op "<") than the cell value, under the host's own restriction.
browse::frmTest2* selectquery31(grid::smart_grid& g, grid::SColumn* column, const core::Value& value, const QString& op,
                                const QString& compared);
// The same with the selected text: a number on a numeric column, a month on
// a date column.
browse::frmTest2* selectquery32(grid::smart_grid& g, grid::SColumn* column, const QString& text, const QString& op,
                                const QString& compared);

// The rows under the grid's restriction whose numeric field has a
// fractional part (mode 1) or none (mode 2).
browse::frmTest2* selectquery8(grid::smart_grid& g, grid::SColumn* column, const core::Value& value, int mode);
// Every row under the grid's restriction, the clicked text field cut to the
// part after (1), between (2), after the last (3) or before (4) the
// selected fragment; the grid's table is not changed.
browse::frmTest2* selectquery7(grid::smart_grid& g, grid::SColumn* column, const QString& fragment, int mode);
// The part of `text` that the fragment cut of mode 1 to 4 keeps.
QString fragment_cut(const QString& text, const QString& fragment, int mode);

// Every row under the grid's restriction with the clicked field cut at the
// cell's cursor position p: direction 1 keeps what stands right of it, 2 the
// first p characters. selectquery41 reads the mother table open under
// `mother`, selectquery43 the grid's own table.
browse::frmTest2* selectquery41(grid::smart_grid& g, grid::SColumn* column, int p, int direction,
                                const QString& mother);
browse::frmTest2* selectquery43(grid::smart_grid& g, grid::SColumn* column, int p, int direction);

// The rows of the mother table (open under `table`) whose field holds the
// text, whole or word by word; the grid's restrictions take no part.
browse::frmTest2* selectquery40(grid::smart_grid& g, grid::SColumn* column, const QString& text, const QString& table);
// The rows of the mother table whose field, as text, contains the whole text.
browse::frmTest2* selectquery42(grid::smart_grid& g, grid::SColumn* column, const QString& text, const QString& table);

// The rows of the previous-level table (the table the window one level up
// shows) whose field matches the cell value; duplicates kept.
browse::frmTest2* selectquery44(grid::smart_grid& g, grid::SColumn* column, const core::Value& value);
// For each marked record, the rows of the looked-up table (source 1: open
// under `table`; 2: the previous-level table) whose clicked field matches
// the marked record's value of `field`. Marks whose record is gone are
// skipped and counted; a blank value matches blank fields.
browse::frmTest2* selectquery22(grid::smart_grid& g, grid::SColumn* column, const QString& field, int source,
                                const QString& table);

// The grouping selection. Modes 1 to 3 group by the clicked column with
// counts and the sums of sum, amount and cursum (3 also by DATE); mode 4
// groups by `group` with the `columns` and the sum terms `sums`; mode 5
// lists `columns` and `sums` ordered by `group` (`ascending` for the last
// order column). `text_numbers`: a sum term reads numbers out of text.
struct grouping {
    int mode = 4;
    QString sums, group, columns;
    bool text_numbers = false;
    bool ascending = true;
};
browse::frmTest2* selectquery4(grid::smart_grid& g, grid::SColumn* column, const core::Value& value,
                               const grouping& how);

// The refusal messages.
extern const QString refused_ndtc;
extern const QString refused_ndtcm;

}  // namespace query
