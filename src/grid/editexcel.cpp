/*
 * Passes a cell edit in the grid to the host form: the active page of its page frame gives the
 * cursor alias, and that cursor gives the record number for the form's EditCell.
 */
#include "grid/editexcel.h"

#include "core/error.h"
#include "grid/cell_box.h"
#include "grid/scolumn.h"
#include "shell/new_pageframe.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/form.h"
#include "ui/members.h"

namespace grid {

editexcel::editexcel(QWidget* host, const QString& name) : smart_grid(host, name) {}

QString editexcel::page_alias(int page) { return QStringLiteral("cExcel%1").arg(page); }

ui::Form* editexcel::form() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* f = qobject_cast<ui::Form*>(w)) return f;
    return nullptr;
}

void editexcel::txtedit(cell_box* box) {
    ui::Form* f = form();
    if (!f || !box) return;
    auto* frames = f->findChild<shell::new_pageframe*>(QStringLiteral("Frames"));
    if (!frames) return;
    tables::Session& s = tables::session(page_session());
    const QString alias = page_alias(frames->active_page());
    tables::Cursor* c = s.cursor(alias);
    if (!c) return;
    // Selected before the checks below, so the page's cursor stays the current one even when no
    // edit starts.
    s.select(alias);
    SColumn* column = box->column();
    const int order = column ? column->ColumnOrder() : 0;
    // At end of file no record is there to edit. A box without a column has order 0 and stops here
    // together with column 1.
    if (c->eof() || order <= 1) return;
    const qint64 recno = c->recno();
    core::step(QStringLiteral("editexcel.txtedit"), 1, QStringLiteral("thisform.EditCell"), [&] {
        ui::call_member(f, QStringLiteral("EditCell"),
                        {core::Value::number(order, 10, 0), core::Value::number(double(recno), 10, 0),
                         core::Value::object(column)});
    });
}

}  // namespace grid
