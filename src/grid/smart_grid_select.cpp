// The grid's drill-down methods, handed to the installed selection handler.

#include "grid/not_ready.h"
#include "grid/selection_hook.h"
#include "grid/smart_grid.h"

namespace grid {

namespace {

// The handler is built on the first call, so it can be installed even during another file's static
// initialisation. Returning a reference lets installing and dispatching work on the same object,
// shared by all grids.
selection_handler& handler() {
    static selection_handler h;
    return h;
}

// The method's name is the only thing that tells the handler which drill-down was asked for. With
// no handler installed, the user gets the not-ready notice instead.
void dispatch(smart_grid& g, const char* method, cell_box* box) {
    if (handler())
        handler()(g, QLatin1String(method), box);
    else
        not_ready(QStringLiteral("Выборки из таблицы"));
}

}  // namespace

// Replaces the previous handler for every grid at once; one that tests false brings the not-ready
// notice back.
void set_selection_handler(selection_handler h) { handler() = std::move(h); }

// The int argument is dropped here, so the handler cannot tell calls that differ only in it.
void smart_grid::selectquery(cell_box* box, int) { dispatch(*this, "selectquery", box); }
void smart_grid::selectquery2(cell_box* box) { dispatch(*this, "selectquery2", box); }
void smart_grid::selectquery20(cell_box* box) { dispatch(*this, "selectquery20", box); }
// For example, selectquery21(box) reaches the handler as (grid, "selectquery21", box). The
// compiler does not check these strings, so a changed one must be changed in the handler too.
void smart_grid::selectquery21(cell_box* box) { dispatch(*this, "selectquery21", box); }
void smart_grid::selectquery22(cell_box* box) { dispatch(*this, "selectquery22", box); }
void smart_grid::selectquery3(cell_box* box) { dispatch(*this, "selectquery3", box); }
void smart_grid::selectquery30(cell_box* box) { dispatch(*this, "selectquery30", box); }
void smart_grid::selectquery31(cell_box* box) { dispatch(*this, "selectquery31", box); }
void smart_grid::selectquery32(cell_box* box) { dispatch(*this, "selectquery32", box); }
void smart_grid::selectquery4(cell_box* box) { dispatch(*this, "selectquery4", box); }
void smart_grid::selectquery40(cell_box* box) { dispatch(*this, "selectquery40", box); }
void smart_grid::selectquery41(cell_box* box) { dispatch(*this, "selectquery41", box); }
void smart_grid::selectquery42(cell_box* box) { dispatch(*this, "selectquery42", box); }
void smart_grid::selectquery43(cell_box* box) { dispatch(*this, "selectquery43", box); }
void smart_grid::selectquery44(cell_box* box) { dispatch(*this, "selectquery44", box); }
void smart_grid::selectquery5(cell_box* box) { dispatch(*this, "selectquery5", box); }
void smart_grid::selectquery6(cell_box* box) { dispatch(*this, "selectquery6", box); }
void smart_grid::selectquery7(cell_box* box) { dispatch(*this, "selectquery7", box); }
void smart_grid::selectquery8(cell_box* box) { dispatch(*this, "selectquery8", box); }
void smart_grid::sqlparentable(cell_box* box) { dispatch(*this, "sqlparentable", box); }
void smart_grid::sqlparentable2(cell_box* box) { dispatch(*this, "sqlparentable2", box); }
// No cell is involved, so the handler gets a null box under this name.
void smart_grid::setsqlvisibility() { dispatch(*this, "setsqlvisibility", nullptr); }
void smart_grid::sql(cell_box* box) { dispatch(*this, "sql", box); }

}  // namespace grid
