// The smart grid's structured column filters: each column's FilterArray as a
// condition, the conditions of all columns joined, and the header colours
// that mark a column filtered this way. They never enter Total_Filtr or the
// grid's record filter.

#include "core/error.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"
#include "grid/structured_filter.h"
#include "tables/cursor.h"

namespace grid {

namespace {

structured_field field_of(smart_grid& g, SColumn* col) {
    structured_field f;
    if (!col || col->ControlSource().isEmpty()) return f;
    f.name = structured_field_name(col->ControlSource());
    f.type = g.column_fieldtype(col);
    if (tables::Cursor* c = g.cursor()) {
        const int i = c->field_index(f.name);
        if (i >= 0) {
            f.width = c->field_width(i);
            f.decimals = c->field_decimals(i);
        }
    }
    return f;
}

QColor color_or(const QString& text, const char* fallback) {
    return color_of(text.trimmed().isEmpty() ? QString::fromLatin1(fallback) : text);
}

}  // namespace

char smart_grid::column_fieldtype(SColumn* column) {
    tables::Cursor* c = cursor();
    if (!column || !c) return 'U';
    const int i = c->field_index(structured_field_name(column->ControlSource()).toUpper());
    return i >= 0 ? c->field_type(i) : 'U';
}

QString smart_grid::column_filter_get(SColumn* column) {
    // Reading a structured filter skips what fails.
    core::ErrorScope quiet(core::ErrorMode::Silencing);
    if (!column) return {};
    return structured_condition(structured_from(column->FilterArray), field_of(*this, column));
}

QString smart_grid::filter_get() {
    if (!cursor()) return {};
    QString out;
    for (SColumn* col : columns_) {
        const QString c = column_filter_get(col);
        if (!c.isEmpty()) out += QStringLiteral(" and ") + c;
    }
    const QString prim = PrimFilter.trimmed();
    if (out.isEmpty()) return prim;
    return prim.isEmpty() ? out.mid(5) : prim + out;
}

void smart_grid::column_filter_set(SColumn* column, int mode, const QString& from, const QString& to,
                                   const core::Value& join) {
    if (!column) return;
    const int j = join.is_numeric() ? int(join.as_double()) : 1;
    column->FilterArray = structured_array(mode, from, to, j);
    column_filtercolorrefresh(column);
}

void smart_grid::column_filter_clear(SColumn* column) { column_filter_set(column, 1, QString(), QString(), {}); }

void smart_grid::filter_clear() {
    for (SColumn* col : columns_) column_filter_clear(col);
}

// No column class defines a reset of its own; nothing calls this.
void smart_grid::filter_reset() {}

void smart_grid::column_filtercolorrefresh(SColumn* column) {
    if (!column || !column->SHeader1) return;
    const bool filtered = structured_filtered_look(structured_from(column->FilterArray), column_fieldtype(column));
    column->SHeader1->set_BackColor(filtered ? color_or(FilteredHeaderBackColor, "100,128,192")
                                             : color_or(DefaultHeaderBackColor, "212,208,200"));
    column->SHeader1->set_ForeColor(filtered ? color_or(FilteredHeaderForeColor, "255,255,255")
                                             : color_or(DefaultHeaderForeColor, "0,0,0"));
}

}  // namespace grid
