#pragma once
// The filter the grid applies, as the filter files keep it beside the
// design's texts (Total_Filtr, Outer_Filter, the columns' Filtr_Value): the
// record filter set on the grid's cursor, parsed once, and the one condition
// every reader of the grid's rows takes, so that fills, deletes, marks,
// copies, selections, totals and reports act on exactly the rows the grid
// filters.

#include "tables/expr.h"

#include <QString>

namespace grid {

class smart_grid;

struct filter_state {
    QString applied;  // the cursor's record filter; empty: none
    tables::Expr compiled;  // `applied`, parsed
    bool on_rows = false;  // applied to the rows shown (false at 100000 records or more)
};

// The outer filter when it is a valid logical expression on the grid's
// table; empty otherwise.
QString valid_outer_filter(smart_grid& g);
// The record filter of the grid: Total_Filtr and, when valid, the outer
// filter in parentheses.
QString record_filter_text(smart_grid& g);
// What every reader of the grid's rows adds to its condition: the record
// filter text and the relation condition in parentheses. split: the word
// split of the grid filter, for the read-only selections that ask for it
// (never while lFilter is true).
QString reader_condition(smart_grid& g, bool split = false);

}  // namespace grid
