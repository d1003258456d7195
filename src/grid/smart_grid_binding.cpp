// The grid's binding utilities: closing work tables by name, unbinding the
// grid and binding it again, and making a read-only table writable.

#include "core/error.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"
#include "tables/cursor.h"
#include "tables/session.h"

#include <QDir>
#include <QFile>

namespace grid {

void smart_grid::tryclose(const QString& alias, const QString& second) {
    tables::Session& s = tables::session(page_session());
    auto close = [&s](const QString& a) {
        try {
            if (!a.trimmed().isEmpty() && s.used(a.trimmed())) s.close(a.trimmed());
        } catch (const core::Error&) {}
    };
    close(alias);
    const QString name = second.trimmed();
    if (name.isEmpty()) return;
    close(name);
    // Only a plain name: what a caller names never reaches another folder.
    if (name.contains(u'/') || name.contains(u'\\') || name == QLatin1String("..")) return;
    for (const char* ext : {".dbf", ".fpt"}) QFile::remove(QDir::current().filePath(name + QLatin1String(ext)));
}

void smart_grid::grid_clear() {
    ControlSources.clear();
    for (SColumn* c : columns()) ControlSources << c->ControlSource();
    ControlSources << RecordSource();
    for (SColumn* c : columns()) c->set_ControlSource(QString());
    set_RecordSource(QString());
}

void smart_grid::grid_set() {
    PreviousCurrentRow = -1;
    if (ControlSources.isEmpty()) return;
    const QStringList kept = ControlSources;
    set_RecordSource(kept.back());
    // The columns are made again with the binding; those of the same count
    // get their kept sources back.
    if (kept.size() == ColumnCount() + 1)
        for (int i = 0; i < ColumnCount(); ++i)
            if (!kept[i].trimmed().isEmpty()) columns()[size_t(i)]->set_ControlSource(kept[i]);
    PreviousCurrentRow = -1;
}

void smart_grid::makecursoreditable(const QString& alias) {
    tables::Session& s = tables::session(page_session());
    tables::Cursor* c = alias.trimmed().isEmpty() ? nullptr : s.cursor(alias.trimmed());
    // Not while another alias holds the file read-only too, nor for a
    // damaged file: it stays read-only as it opened.
    if (!c || c->file().writable() || c->table()->users > 1 || !c->file().damaged().isEmpty()) return;
    savealias();
    const QString a = c->alias(), path = c->dbf_path(), tag = c->order_tag();
    const bool desc = c->order_flipped();
    const qint64 recno = c->eof() ? 0 : c->recno();
    const int area = c->area();
    const bool temporary = c->table()->temporary;
    // The same file opened again writable; a temporary table keeps its files
    // across the reopening, and the orders (same records) go with it.
    auto orders = std::move(c->table()->orders);
    c->table()->temporary = false;
    try {
        s.close(a);
        tables::Cursor& n = s.use(path, {.alias = a, .area = area});
        n.table()->temporary = temporary;
        n.table()->orders = std::move(orders);
        s.select(a);
        if (!tag.isEmpty()) n.set_order(tag, desc);
        if (recno >= 1 && recno <= n.reccount()) n.go(recno);
    } catch (const core::Error&) {}
    restorealias();
}

}  // namespace grid
