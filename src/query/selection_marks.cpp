// The selections of whole sets of rows: the current view, the marked rows
// and the rows not marked.

#include "query/selection_stages.h"

#include "browse/frmtest2.h"
#include "core/conv.h"
#include "core/error.h"
#include "grid/smart_grid.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/prompts.h"

#include <QSet>
#include <algorithm>

namespace query {

using namespace detail;

// ---- Whole sets of rows ------------------------------------------------------------

namespace {

// The result's grid shows the fields the source grid showed, in the order it
// showed them; the others stay in the table, hidden.
void show_as_in(grid::smart_grid& source, grid::smart_grid& result) {
    std::vector<grid::SColumn*> shown;
    for (grid::SColumn* c : source.columns())
        if (c->Visible()) shown.push_back(c);
    // The stable sort keeps columns with equal order numbers in the sequence the grid lists them.
    std::stable_sort(shown.begin(), shown.end(),
                     [](grid::SColumn* a, grid::SColumn* b) { return a->ColumnOrder() < b->ColumnOrder(); });
    QStringList fields;
    for (grid::SColumn* c : shown) fields << field_of(c).toUpper();
    // One place per shown field, in display order; a place stays null when the result has no
    // column for that field.
    std::vector<grid::SColumn*> placed(size_t(fields.size()), nullptr);
    for (grid::SColumn* c : result.columns()) {
        const qsizetype at = fields.indexOf(field_of(c).toUpper());
        c->set_Visible(at >= 0);
        // If two result columns show the same field, the first takes the place; the other stays
        // visible but gets no order here.
        if (at >= 0 && !placed[size_t(at)]) placed[size_t(at)] = c;
    }
    // Orders run from 1 without gaps: if the source shows B, A, C and the result lacks A, B gets 1
    // and C gets 2.
    int order = 1;
    for (grid::SColumn* c : placed)
        if (c) c->set_ColumnOrder(order++);
}

}  // namespace

browse::frmTest2* selectquery(grid::smart_grid& g, grid::SColumn* column) {
    browse::frmTest2* host = host_of(g);
    if (!host || !column || !g.cursor()) return nullptr;
    run_request rq;
    if (!restricted(g, rq)) return nullptr;
    // Each condition makes one query, so a condition true for all rows is needed for the
    // restriction alone to select.
    rq.conditions << QStringLiteral(".T.");
    rq.chain.rule = slot_rule::level;
    rq.whole_caption = true;
    rq.caption_tail = QStringLiteral(" из таблицы ") + g.RecordSource() +
                      QStringLiteral(" SQL(данных по фильтрации - ") + g.Total_Filtr + QStringLiteral(" )");
    browse::frmTest2* w = run(g, *host, rq);
    // The columns can be arranged only once run has opened the window and its grid exists.
    if (w && w->grdlistdocum()) show_as_in(g, *w->grdlistdocum());
    return w;
}

// The grid's restriction is named in the caption but not applied, so marked rows outside the
// current filter are selected too.
browse::frmTest2* selectquery2(grid::smart_grid& g, grid::SColumn* column, const QString& caption) {
    browse::frmTest2* host = host_of(g);
    tables::Cursor* marks = marks_of(g);
    if (!host || !column || !marks) return nullptr;
    run_request rq;
    const QString key = mark_key(g);
    // The marks table keeps its keys in num even when they are record numbers; key is the matching
    // side in the grid's table.
    rq.conditions << QStringLiteral("%1 IN (SELECT num FROM %2)").arg(key, marks->alias());
    rq.caption_tail = g.RecordSource() + u'.' + caption + QStringLiteral(" like '%%') фильтрация ") + g.Total_Filtr;
    // Marks whose record is gone are skipped and counted.
    rq.after = [marks, key](tables::Cursor& result) {
        // Sets count a repeated num once: marks 4, 7, 7, 9 with 4 and 9 found give one missing.
        QSet<qint64> found, marked;
        for (result.go_top(); !result.eof(); result.skip(1))
            if (key == u"num") found.insert(qint64(result.value(QStringLiteral("num")).as_double()));
        for (marks->go_top(); !marks->eof(); marks->skip(1))
            marked.insert(qint64(marks->value(QStringLiteral("num")).as_double()));
        qint64 missing = 0;
        if (key == u"num") {
            for (qint64 n : marked)
                if (!found.contains(n)) ++missing;
        } else {
            // Without num the result rows are not matched to marks one by one, so the counts are
            // compared: 5 marks and 3 rows give 2.
            missing = std::max<qint64>(0, marked.size() - result.reccount());
        }
        // The counting left the result at its end; the window should open on the first row.
        result.go_top();
        return missing > 0 ? QStringLiteral("отмеченных записей не найдено: %1").arg(missing) : QString();
    };
    return run(g, *host, rq);
}

browse::frmTest2* selectquery20(grid::smart_grid& g, grid::SColumn* column) {
    browse::frmTest2* host = host_of(g);
    column_info ci;
    tables::Cursor* marks = marks_of(g);
    // The column's field serves the caption, yet a column without one stops the selection.
    if (!host || !marks || !column_of(g, column, ci)) return nullptr;
    run_request rq;
    // Unlike selectquery2, the restriction applies here: the result is the unmarked rows of the
    // filtered view, not of the whole table.
    if (!restricted(g, rq)) return nullptr;
    rq.conditions << QStringLiteral("%1 NOT IN (SELECT num FROM %2)").arg(mark_key(g), marks->alias());
    rq.caption_tail = g.RecordSource() + u'.' + ci.field + QStringLiteral(" like '%%') фильтрация ") + g.Total_Filtr;
    return run(g, *host, rq);
}

}  // namespace query
