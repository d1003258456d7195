// The applicability tests and descriptions of the query menu's rows.

#include "query/menu_rows.h"

#include "browse/frmtest2.h"
#include "core/conv.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"
#include "tables/cursor.h"
#include "tables/session.h"

#include <QLineEdit>

namespace query {

// The cut to 254 characters comes before the trim, so leading blanks count towards it and the
// result may be shorter.
QString value_text(const core::Value& v) {
    if (v.is_null()) return {};
    return core::alltrim(core::transform(v).left(254));
}

// Collects the state of the grid, the cell and the host once, so that lay_out() can work from a
// snapshot. lcalias is not set here, and while it is empty lay_out() offers no rows on the parent
// table.
cell_context context_of(grid::smart_grid& g, grid::SColumn* column) {
    cell_context c;
    c.grid = &g;
    c.column = column;
    c.host = dynamic_cast<browse::frmTest2*>(g.host());
    if (column) {
        c.locolumn = column->Caption_Original();
        if (tables::Cursor* cur = g.cursor()) {
            const int i = cur->field_index(c.locolumn);
            // The value keeps its default when the column is not a field of the cursor or the
            // cursor is at its end.
            if (i >= 0 && !cur->eof()) c.value = cur->value(i);
        }
    }
    c.value_text = value_text(c.value);
    c.seltext = g.SelText;
    c.selstart = g.SelStart;
    // Typed text is put in capitals here, so rows 21 to 23 show it that way.
    if (c.host && c.host->text1()) c.typed = c.host->text1()->text().toUpper();
    c.marks = g.cr_SelectedRecords;
    c.level = g.nSchet;
    return c;
}

// The table one level up, read from slot level - 1: level 4 reads slot 3. Levels below 3 give
// nothing, since at level 2 that slot would be slot 1, the parent table, which has rows of its
// own. Levels above 10 give nothing either.
QString previous_table(browse::frmTest2* host, int level) {
    if (!host || level < 3 || level > 10) return {};
    const core::Value& slot = host->parentable(level - 1);
    if (!slot.is_text()) return {};
    const core::Value& mother = host->parentable(1);
    const QString m = mother.is_text() ? core::alltrim(mother.as_string()) : QString();
    // A slot that names the same table as slot 1, apart from case and outer blanks, is no separate
    // previous table. The answer itself is not trimmed.
    if (core::alltrim(slot.as_string()).compare(m, Qt::CaseInsensitive) == 0) return {};
    return slot.as_string();
}

// Works out the conditions first, then adds the rows in menu order. A row keeps its number
// whichever others are left out, so gaps in the numbers are normal. With a grid, rows 1, 13 and 14
// are always present and just their text varies; the others depend on the conditions. Without a
// grid the layout is empty.
menu_layout lay_out(const cell_context& c) {
    menu_layout out;
    grid::smart_grid* g = c.grid;
    if (!g) return out;
    tables::Cursor* cur = g->cursor();
    // Without a cursor there is no session, and then both marks and mother are false.
    tables::Session* s = cur ? cur->session() : nullptr;
    const bool filter = !core::alltrim(g->Total_Filtr).isEmpty();
    const bool relation = !core::alltrim(g->getrelationfilter()).isEmpty();
    tables::Cursor* marks_cur = s && !c.marks.isEmpty() ? s->cursor(c.marks) : nullptr;
    // Marks count only when the grid lists marked records and the cursor named by c.marks is open
    // and holds at least one.
    const bool marks = !g->SelectedRecNo.isEmpty() && marks_cur && marks_cur->reccount() > 0;
    const QString cselect = c.host ? core::alltrim(c.host->cselect) : QString();
    // The parent table must be named, open in this session and different from the host's cselect,
    // ignoring case and outer blanks. Without a host cselect is empty and excludes nothing.
    const bool mother = !c.lcalias.isEmpty() && s && s->used(c.lcalias) &&
                        core::alltrim(c.lcalias).compare(cselect, Qt::CaseInsensitive) != 0;
    // 'U' stands until a field is found and matches none of the type tests below, so an unknown
    // column gets no rows that depend on the type.
    char type = 'U';
    if (c.column && cur) {
        const int i = cur->field_index(c.locolumn);
        if (i >= 0) type = cur->field_type(i);
    }
    const bool type_d = type == 'D';
    const bool type_n = type == 'N' || type == 'F' || type == 'B' || type == 'I';
    const bool type_cm = type == 'C' || type == 'M';
    const QString selection = core::alltrim(c.seltext);
    // A selection of blanks only counts as no selection.
    const bool selected = !selection.isEmpty();
    const QString typed = core::alltrim(c.typed);
    const bool has_typed = !typed.isEmpty();
    // At position 0 there is nothing to the left, and rows 28 to 31 are not offered.
    const bool cursor = c.selstart > 0;
    const QString previous = previous_table(c.host, c.level);
    const bool level = !previous.isEmpty();

    const QString column = c.locolumn;
    // Rows use either the header's caption or the field name; without a header the two are the
    // same.
    const QString header = c.column && c.column->SHeader1 ? c.column->SHeader1->Caption() : column;
    const QString value = core::alltrim(c.value_text);
    // An empty value is put into words, so that the row does not break off after its sign. Rows
    // 13, 26 and 27 use this form, row 14 the next one.
    const QString value_or_empty = value.isEmpty() ? QStringLiteral("пустое") : value;
    const QString value_or_not_empty = value.isEmpty() ? QStringLiteral("не пустое") : value;
    const QString selection100 = core::alltrim(selection.left(100));
    const QString position = QString::number(c.selstart);
    const QString value_right = value.right(c.selstart);
    const QString value_left = value.left(c.selstart);
    const QString m = c.lcalias;
    auto add = [&](int n, const QString& text) { out.rows.push_back({n, text}); };
    const QString cur_lat = QStringLiteral(") c текущей таблицы");

    // 1
    if (filter && !relation)
        add(1, QStringLiteral("SQL (данных при наличии фильтрации и отсутствия реляции) с текущей таблицы"));
    else if (filter && relation)
        add(1, QStringLiteral("SQL (данных при наличии фильтрации и реляции) c текущей таблицы"));
    else if (!filter && !relation)
        add(1, QStringLiteral("SQL (данных при отсутствии фильтрации и реляции) c текущей таблицы"));
    else
        add(1, QStringLiteral("SQL (данных при отсутствии фильтрации и наличии реляции) c текущей таблицы"));
    // Rows 2 and 3 split the current table into marked and unmarked records, so they need marks
    // but no parent table.
    if (marks) {
        add(2, QStringLiteral("SQL(выделенных записей в отдельную таблицу) c текущей таблицы"));
        add(3, QStringLiteral("SQL(невыделенных записей в отдельную таблицу) c текущей таблицы"));
    }
    if (marks && mother) {
        add(4, QStringLiteral("SQL(выделенных записей по полю ") + column +
                   QStringLiteral(") с материнской таблицы без ограничений ") + m);
        // Row 5 needs a previous table on top of the marks and the parent table that row 4 asks
        // for.
        if (level)
            add(5, QStringLiteral("SQL(выделенных записей по полю ") + column +
                       QStringLiteral(") с предыдущей таблицы без ограничений ") + previous);
    }
    if (filter || relation) {
        add(6, QStringLiteral("SQL(поле ") + column + QStringLiteral(" значение ") + value +
                   QStringLiteral(") с учетом фильтра и реляции c текущей таблицы"));
        add(7, QStringLiteral("SQL(поле ") + column + QStringLiteral(" значение <>") + value +
                   QStringLiteral(")  с учетом фильтра и реляции c текущей таблицы"));
    }
    if (type_d || type_n) {
        // Set for date and number columns only: true when rows 8 to 11 name the current table,
        // false when they name m.
        out.lparenttable = !mother;
        const QString here_gt =
            type_d ? QStringLiteral(") с текущей таблицы  ") : QStringLiteral(") с текущей таблицы ");
        const QString here = QStringLiteral(") с текущей таблицы ");
        const QString there = QStringLiteral(") с материнской таблицы ") + m;
        add(8,
            QStringLiteral("SQL(поле ") + column + QStringLiteral(" значение >") + value + (mother ? there : here_gt));
        add(9, QStringLiteral("SQL(поле ") + column + QStringLiteral(" значение <") + value + (mother ? there : here));
        // Rows 10 and 11 repeat the comparisons of 8 and 9 with the selected text, cut to 100
        // characters, in place of the cell value.
        if (selected) {
            add(10, QStringLiteral("SQL(поле ") + header + QStringLiteral(" значение > ") + selection100 +
                        (mother ? there : here));
            add(11, QStringLiteral("SQL(поле ") + header + QStringLiteral(" значение < ") + selection100 +
                        (mother ? there : here));
        }
    }
    // When a filter and a relation are both set, the text names the filter. Rows 19, 21 and 25
    // choose their wording in the same way.
    if (selected && (filter || relation))
        add(12, QStringLiteral("SQL(поле ") + header +
                    (filter ? QStringLiteral(" ВЫДЕЛЕННОЕ ЗНАЧЕНИЕ по фильтрации = ")
                            : QStringLiteral(" ВЫДЕЛЕННОЕ ЗНАЧЕНИЕ по реляции = ")) +
                    selection + cur_lat);
    // Row 13 has the same number for the selected text and for the cell value; this flag tells
    // which of them it shows.
    out.lmseltex = selected;
    if (selected)
        add(13, QStringLiteral("SQL(поле ") + header + QStringLiteral(" ВЫДЕЛЕННОЕ ЗНАЧЕНИЕ без ограничений = ") +
                    selection + cur_lat);
    else
        add(13, QStringLiteral("SQL(поле ") + header + QStringLiteral(" значение без ограничений = ") + value_or_empty +
                    cur_lat);
    // Row 14 uses the cell value even when text is selected.
    add(14, QStringLiteral("SQL(поле ") + header + QStringLiteral(" значение без ограничений <> ") +
                value_or_not_empty + cur_lat);
    // These rows look for a fragment within text, so they need a C or M column and a selection.
    if (type_cm && selected) {
        add(15, QStringLiteral("SQL(поле ") + header + QStringLiteral(" за выделенным фрагментом = ") + selection +
                    cur_lat);
        add(16, QStringLiteral("SQL(поле ") + header + QStringLiteral(" между выделенным фрагментом = ") + selection +
                    cur_lat);
        add(17,
            QStringLiteral("SQL(поле ") + header + QStringLiteral(" за последним фрагментом = ") + selection + cur_lat);
        add(18, QStringLiteral("SQL(поле ") + header + QStringLiteral(" перед выделенным фрагментом = ") + selection +
                    cur_lat);
    }
    if (mother && selected && (filter || relation))
        add(19, QStringLiteral("SQL(поле ") + header + QStringLiteral("  ПО ВЫДЕЛЕННОМУ ЗНАЧЕНИЮ = ") + selection +
                    (filter ? QStringLiteral(") с материнской таблицы ")
                            : QStringLiteral(") с материнской таблицы с учетом реляции ")) +
                    m);
    // Unlike row 19, this needs no filter or relation, so with either of them set both rows
    // appear.
    if (mother && selected)
        add(20, QStringLiteral("SQL(поле ") + header + QStringLiteral("  ПО ВЫДЕЛЕННОМУ ЗНАЧЕНИЮ = ") + selection +
                    QStringLiteral(") с материнской таблицы без ограничений") + m);
    if (has_typed && (filter || relation))
        add(21, QStringLiteral("SQL(поле ") + header +
                    (filter ? QStringLiteral(" ВВЕДЕННОЕ ЗНАЧЕНИЕ по фильтрации = ")
                            : QStringLiteral(" ВВЕДЕННОЕ ЗНАЧЕНИЕ по реляции = ")) +
                    typed + cur_lat);
    if (has_typed)
        add(22, QStringLiteral("SQL(поле ") + header + QStringLiteral(" ВВЕДЕННОЕ ЗНАЧЕНИЕ БЕЗ ОГРАНИЧЕНИЙ  = ") +
                    typed + cur_lat);
    // Left out only when filter and relation are both set. With a filter alone the text says the
    // relation is disregarded; with a relation alone, or neither, it says both are.
    if (mother && has_typed && !(filter && relation))
        add(23, QStringLiteral("SQL(поле ") + header + QStringLiteral(" выборка ПО ВВЕДЕННОМУ ЗНАЧЕНИЮ = ") + typed +
                    (!filter ? QStringLiteral(") с материнской таблицы без учета фильтрации и реляции ")
                             : QStringLiteral(") с материнской таблицы без учета реляции ")) +
                    m);
    if (mother && (filter || relation))
        add(25, filter ? QStringLiteral("SQL(поле ") + header + QStringLiteral(" выборка по значению ") + value +
                             QStringLiteral(") с материнской таблицы ") + m
                       : QStringLiteral("SQL(поле ") + header + QStringLiteral(" по значению ") + value +
                             QStringLiteral(") с материнской таблицы с учетом реляции ") + m);
    if (mother)
        add(26, QStringLiteral("SQL(поле ") + header + QStringLiteral("  по значению ") + value_or_empty +
                    QStringLiteral(") с материнской таблицы без ограничений") + m);
    // Row 27 does not need the parent table. The table name goes out with the layout, and without
    // a previous table it keeps its default.
    if (level) {
        add(27, QStringLiteral("SQL(поле ") + header + QStringLiteral("  по значению ") + value_or_empty +
                    QStringLiteral(") с предыдущей таблицы без ограничений") + previous);
        out.table = previous;
    }
    // Shared opening of rows 28, 29 and 31; the filter is named before the relation.
    const QString first28 = filter     ? QStringLiteral("SQL(с учетом фильтрации - поле ")
                            : relation ? QStringLiteral("SQL(с учетом реляции - поле ")
                                       : QStringLiteral("SQL(поле ");
    const QString at = QStringLiteral("  с позиции курсора выбранной строки ") + position;
    if (mother && cursor) {
        add(28, first28 + header + at + QStringLiteral(" вправо ") + value_right +
                    QStringLiteral(") с материнской таблицы ") + m);
        add(29, first28 + header + at + QStringLiteral(" влево ") + value_left +
                    QStringLiteral(") с материнской таблицы ") + m);
    }
    // Rows 30 and 31 work on the current table, so the cursor position is enough; 28 and 29 also
    // need the parent table.
    if (cursor) {
        // Row 30 differs from the shared opening only in its plain form, which has a blank after
        // the bracket.
        const QString first30 = filter     ? QStringLiteral("SQL(с учетом фильтрации - поле ")
                                : relation ? QStringLiteral("SQL(с учетом реляции - поле ")
                                           : QStringLiteral("SQL( поле ");
        add(30, first30 + header + at + QStringLiteral(" вправо) c текущей таблицы"));
        add(31, first28 + header + at + QStringLiteral(" влево) c текущей таблицы"));
    }
    // These rows depend on the column's type alone, not on the value in the cell.
    if (type_n) {
        add(32,
            QStringLiteral("SQL(записей в отдельную таблицу),где INT (есть после запятой числа) c текущей таблицы"));
        add(33, QStringLiteral("SQL(записей в отдельную таблицу),где INT (нет чисел после запятой) c текущей таблицы"));
    }
    // Carries the same text as row 5 but does not require the parent table.
    if (marks && level) {
        add(40, QStringLiteral("SQL(выделенных записей по полю ") + column +
                    QStringLiteral(") с предыдущей таблицы без ограничений ") + previous);
        out.table = previous;
    }
    // The caption uses the name of the marks cursor and the field name, not the header's caption.
    out.caption =
        QStringLiteral("SQL - запросы .... из ") + c.marks + QStringLiteral(" поле ") + core::alltrim(c.locolumn);
    return out;
}

}  // namespace query
