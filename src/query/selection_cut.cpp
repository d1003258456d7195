// The selections that cut the clicked field: numbers with or without a
// fractional part, a text cut at a selected fragment or at the cursor.

#include "query/selection_stages.h"

#include "browse/frmtest2.h"
#include "core/conv.h"
#include "core/error.h"
#include "shell/progress.h"
#include "grid/smart_grid.h"
#include "tables/cursor.h"
#include "tables/expr.h"
#include "tables/session.h"
#include "ui/prompts.h"

#include <algorithm>

namespace query {

using namespace detail;

// ---- Fractions and fragments ------------------------------------------------------------

browse::frmTest2* selectquery8(grid::smart_grid& g, grid::SColumn* column, const core::Value& value, int mode) {
    browse::frmTest2* host = host_of(g);
    column_info ci;
    if (!host || (mode != 1 && mode != 2) || !column_of(g, column, ci)) return nullptr;
    // Both the clicked value and the field must be numeric. A currency (Y) field is refused too,
    // because is_n_type leaves it out.
    if (value.vartype() != 'N' || !is_n_type(ci.type)) {
        ui::prompts().wait(QStringLiteral("выборка только в отношении N полей"));
        return nullptr;
    }
    run_request rq;
    // restricted has already told the user why when it answers false, so there is nothing to
    // report here.
    if (!restricted(g, rq)) return nullptr;
    // A null has no fractional part to test: neither mode takes it.
    rq.conditions << (mode == 1 ? QStringLiteral("%1 - INT(%1) <> 0").arg(ci.field)
                                : QStringLiteral("!ISNULL(%1) AND %1 - INT(%1) = 0").arg(ci.field));
    const QString header = column->SHeader1 ? column->SHeader1->Caption() : ci.field;
    const QString what = mode == 1 ? QStringLiteral(" выборка INT (целочисленное значение) <> 0")
                                   : QStringLiteral(" выборка INT (целочисленное значение) = 0");
    rq.caption_tail = g.RecordSource() + u'.' + header + what;
    // A non-empty title makes run open the stepped progress window besides the status line.
    rq.progress_window = QStringLiteral("SQL(поле ") + header + what + QStringLiteral(" с таблицы ") + g.RecordSource();
    return run(g, *host, rq);
}

// With the text "a-b-c" and the fragment "-", mode 1 keeps "b-c", mode 2 "b", mode 3 "c" and mode
// 4 "a". A text without the fragment gives an empty result, as does mode 2 when the fragment
// occurs only once.
QString fragment_cut(const QString& text, const QString& fragment, int mode) {
    // An empty fragment would be found at position 0, and mode 1 would then keep the whole text.
    if (fragment.isEmpty()) return {};
    const int first = text.indexOf(fragment);
    switch (mode) {
        case 1: return first < 0 ? QString() : text.mid(first + fragment.size());
        case 2: {
            if (first < 0) return {};
            const int from = first + fragment.size();
            // The search resumes behind the first occurrence, so overlapping ones do not count:
            // "aa" in "aaa" has no second occurrence.
            const int next = text.indexOf(fragment, from);
            return next < 0 ? QString() : text.mid(from, next - from);
        }
        case 3: {
            const int last = text.lastIndexOf(fragment);
            return last < 0 ? QString() : text.mid(last + fragment.size());
        }
        case 4: return first < 0 ? QString() : text.left(first);
        default: return text;
    }
}

browse::frmTest2* selectquery7(grid::smart_grid& g, grid::SColumn* column, const QString& fragment, int mode) {
    browse::frmTest2* host = host_of(g);
    column_info ci;
    if (!host || mode < 1 || mode > 4 || !column_of(g, column, ci)) return nullptr;
    if (ci.type != 'C' && ci.type != 'M') {
        ui::prompts().wait(refused_ndtcm);
        return nullptr;
    }
    // Outer blanks are dropped before the search, so "- " cuts at "-" and the blank after it stays
    // in the kept part.
    const QString piece = core::alltrim(fragment);
    run_request rq;
    if (!restricted(g, rq)) return nullptr;
    // run builds one SELECT per condition, so taking every row still needs one that is true; the
    // restriction is joined to it with AND.
    rq.conditions << QStringLiteral(".T.");
    rq.whole_caption = true;
    const char* const words[] = {" SQL( за фрагментом ", " SQL( между фрагментом ", " SQL( за последним фрагментом ",
                                 " SQL( перед фрагментом "};
    const QString f = ci.field;
    // The STREXTRACT text is only the caption; the cut itself is made by fragment_cut.
    const QString tail = mode == 2   ? QStringLiteral(",'%1','%1')").arg(piece)
                         : mode == 4 ? QStringLiteral(",'','%1')").arg(piece)
                                     : QStringLiteral(",'%1','')").arg(piece);
    rq.caption_tail = QString::fromUtf8(words[mode - 1]) + f + QStringLiteral("=STREXTRACT(") + f + tail;
    // finish calls this on the new result table before its window opens, so the source rows keep
    // their text. The captures are copies, and the empty answer means no message is shown.
    rq.after = [f, piece, mode](tables::Cursor& result) {
        const int i = result.field_index(f);
        if (i >= 0)
            for (result.go_top(); !result.eof(); result.skip(1)) {
                const core::Value v = result.value(i);
                const QString cut = fragment_cut(v.as_string(), piece, mode);
                // The replacement keeps the kind of the value, memo or plain text.
                result.replace(i, v.is_memo() ? core::Value::memo(cut) : core::Value::text(cut));
            }
        result.go_top();
        return QString();
    };
    return run(g, *host, rq);
}

// ---- Cut at the cursor ---------------------------------------------------------------------

namespace {

// The column's type is read from the grid's table, the rows from `from`, which may be another
// table.
browse::frmTest2* cut_at_cursor(grid::smart_grid& g, grid::SColumn* column, int p, int direction, tables::Cursor* from,
                                const QString& shown_name, bool with_relation) {
    browse::frmTest2* host = host_of(g);
    column_info ci;
    if (!host || !from || !column_of(g, column, ci)) return nullptr;
    // Numeric and date columns pass this test, but only C and M fields are cut below; the others
    // come through unchanged.
    if (!is_n_type(ci.type) && ci.type != 'D' && ci.type != 'C' && ci.type != 'M') {
        ui::prompts().wait(refused_ndtcm);
        return nullptr;
    }
    restriction r = grid_restriction(g, with_relation);
    // grid_restriction compiled the text against the grid's table only. The query reads `from`,
    // whose fields may differ, so the text must compile there as well.
    if (!r.text.isEmpty() && tables::type_of(r.text, from->session(), from) != u"L") r.valid = false;
    if (!r.valid) {
        ui::prompts().box(QStringLiteral("Ограничение таблицы не применимо к выборке:\n") + r.text,
                          QStringLiteral("Выборка"), ui::Icon::Exclamation);
        return nullptr;
    }
    run_request rq;
    rq.from = from->alias();
    rq.conditions << QStringLiteral(".T.");
    rq.restriction = r.text;
    rq.chain.lcwhere = r.text;
    rq.whole_caption = true;
    rq.bare_caption = true;
    // QString::left with a negative count returns the whole string; at 0 it keeps nothing.
    p = std::max(0, p);
    rq.caption_tail = QStringLiteral(" SQL(c таблицы ") + shown_name +
                      QStringLiteral(" выборка по значению позиции курсора ") + QString::number(p) +
                      (direction == 1 ? QStringLiteral(" вправо) ") : QStringLiteral(" влево) "));
    const QString f = ci.field;
    const bool text = ci.type == 'C' || ci.type == 'M';
    rq.after = [f, p, direction, text](tables::Cursor& result) {
        const int i = result.field_index(f);
        if (i >= 0 && text)
            for (result.go_top(); !result.eof(); result.skip(1)) {
                const core::Value v = result.value(i);
                const QString s = v.as_string();
                // With "ABCDE" and p = 2, direction 1 keeps "CDE" and any other value "AB". When p
                // is past the end, the first gives an empty text and the second the whole one.
                const QString cut = direction == 1 ? s.mid(p) : s.left(p);
                result.replace(i, v.is_memo() ? core::Value::memo(cut) : core::Value::text(cut));
            }
        result.go_top();
        return QString();
    };
    return run(g, *host, rq);
}

}  // namespace

browse::frmTest2* selectquery41(grid::smart_grid& g, grid::SColumn* column, int p, int direction,
                                const QString& mother) {
    browse::frmTest2* host = host_of(g);
    if (!host) return nullptr;
    // An empty or unopened alias leaves a null cursor, and cut_at_cursor then answers null without
    // a message.
    tables::Cursor* m = mother.isEmpty() ? nullptr : tables::session(host->PageN()).cursor(core::alltrim(mother));
    // Slot 1 only supplies the table name for the caption; the rows come from the cursor found
    // under `mother`.
    const core::Value& slot = host->parentable(1);
    return cut_at_cursor(g, column, p, direction, m, slot.is_text() ? slot.as_string() : mother, true);
}

browse::frmTest2* selectquery43(grid::smart_grid& g, grid::SColumn* column, int p, int direction) {
    // The relation filter is left out here, unlike in selectquery41; the grid's own and outer
    // filters still apply.
    return cut_at_cursor(g, column, p, direction, g.cursor(), g.RecordSource(), false);
}

}  // namespace query
