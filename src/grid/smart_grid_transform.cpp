// Column transformations and classification writes: a text column of every
// row in view cleaned, re-cased or set to one value, and the same done by
// num to the source table (or, when that is not open, to the mother table's
// file). No change-history rows.

#include "core/cancel.h"
#include "core/error.h"
#include "grid/bulk_edit.h"
#include "grid/grid_model.h"
#include "grid/smart_grid.h"
#include "tables/cursor.h"
#include "tables/row_set.h"
#include "tables/session.h"
#include "ui/prompts.h"

namespace grid {

namespace {

const QString title = QStringLiteral("Трансформация");

QString proper_case(const QString& s) {
    QString out = s;
    bool start = true;
    for (QChar& ch : out) {
        if (ch.isLetter()) ch = start ? ch.toUpper() : ch.toLower();
        start = ch == u' ';
    }
    return out;
}

}  // namespace

// The text of a column transformation (modes 1 to 9).
QString transformed_text(const QString& s, int mode) {
    QString t = s;
    switch (mode) {
        case 1: t.replace(QChar(13), QChar(32)); break;
        case 2: t.replace(u',', u'.'); break;
        case 3: t.replace(u'.', u','); break;
        case 4: t.remove(QChar(0x00A0)); break;
        case 5: t.remove(QChar(32)); break;
        case 6: t.remove(QChar(9)); break;
        case 7: t = t.toLower(); break;
        case 8: t = t.toUpper(); break;
        case 9: t = proper_case(t); break;
        default: break;
    }
    return t;
}

namespace {

// One run over the rows in view: field := f(its own value), in the grid's
// table and by num in the source (or mother) table.
void column_write(smart_grid& g, SColumn* col, const std::function<core::Value(const core::Value&)>& f) {
    tables::Cursor* c = g.cursor();
    if (!col || !c || col->field() < 0) return;
    if (ui::prompts().box(QStringLiteral("Произвести трансформацию записей?"), title, ui::Icon::Exclamation,
                          ui::Buttons::YesNo) != ui::Answer::Yes)
        return;
    const int field = col->field();
    const char type = c->field_type(field);
    if (type != 'C' && type != 'M' && type != 'V') {
        ui::prompts().box(QStringLiteral("Поле %1 не текстовое: записи не изменены").arg(c->field_name(field)), title,
                          ui::Icon::Stop);
        return;
    }
    const QString field_name = c->field_name(field);
    const qint64 current = c->eof() ? -1 : c->recno();
    const int num = c->field_index(QStringLiteral("num"));
    bulk_edit edit(g);
    QString condition;
    if (!edit.condition(condition)) return;
    {
        edit_run run(g, QStringLiteral("ждите, идет трансформация столбца"));
        try {
            edit.touch(*c);
            std::vector<qint64> recnos = recnos_in_view(g, *c, run);
            std::sort(recnos.begin(), recnos.end());  // one read-ahead pass in record order
            std::vector<double> keys;
            keys.reserve(recnos.size());
            qint64 i = 0;
            for_records(*c, recnos, [&](tables::Cursor& cur) {
                run.step(i++, qint64(recnos.size()), cur.alias());
                cur.replace(field, f(cur.field_value(field)));
                if (num >= 0) keys.push_back(cur.field_value(num).as_double());
            });
            if (tables::Cursor* src = num >= 0 ? edit.source(true) : nullptr)
                edit.write_keys(*src, edit.source_from_file(), keys, field_name, f, false, run);
            edit.commit();
        } catch (const core::Abandon&) {
            edit.revert();
        } catch (const core::Error& e) {
            edit.revert();
            ui::prompts().box(e.message(), title, ui::Icon::Stop);
        }
    }
    back_to(*c, current);
    if (g.grid_model()) g.grid_model()->refresh();
}

void classify(smart_grid& g, SColumn* col, const QString& text) {
    if (text.isEmpty()) return;
    // A run over every row in view: Esc stops it and the edit is reverted.
    core::EscInterrupts esc;
    // The value is written as a value, never as text of a statement.
    column_write(g, col, [text](const core::Value& old) -> core::Value {
        return old.is_memo() ? core::Value::memo(text) : core::Value::text(text);
    });
}

}  // namespace

void smart_grid::pupdate(SColumn* column, int kind) {
    core::EscInterrupts esc;
    if (kind < 1 || kind > 9) return;
    column_write(*this, column, [kind](const core::Value& v) -> core::Value {
        const QString t = transformed_text(v.as_string(), kind);
        return v.is_memo() ? core::Value::memo(t) : core::Value::text(t);
    });
}

void smart_grid::pupdate2(SColumn* column, int, const QString& value) { classify(*this, column, value); }
void smart_grid::pupdate3(SColumn* column, int, const QString& value) { classify(*this, column, value); }
void smart_grid::pupdate4(SColumn* column, int, const QString& value) { classify(*this, column, value); }

}  // namespace grid
