// The grid's filter operations. Placeholder bodies until the filters land:
// each says plainly that it is not there yet.

#include "grid/not_ready.h"
#include "grid/smart_grid.h"

namespace grid {

void smart_grid::clearfiltr(SHeader*) { not_ready(QStringLiteral("Снятие фильтра")); }
void smart_grid::refreshfilter(QObject*) { not_ready(QStringLiteral("Фильтр")); }
void smart_grid::setread(SHeader*) {}
void smart_grid::setvaluefilter(SColumn*, const core::Value&, bool, bool) { not_ready(QStringLiteral("Фильтр по значению")); }
void smart_grid::setvaluefilter2(SColumn*, const core::Value&, const QString&) { not_ready(QStringLiteral("Фильтр по значению")); }
void smart_grid::setvaluefilter3(SColumn*, const QString&, bool) { not_ready(QStringLiteral("Фильтр по фрагменту")); }
void smart_grid::setvaluefilter4(SColumn*, const QString&, bool) { not_ready(QStringLiteral("Фильтр по тексту поиска")); }
void smart_grid::filter(SColumn*, const core::Value&, bool) {}
void smart_grid::setfindorfiltr(SColumn*, int) { not_ready(QStringLiteral("Окно поиска и фильтра")); }
void smart_grid::ensure_find_box() {}
void smart_grid::move_find_box(int) {}

}  // namespace grid
