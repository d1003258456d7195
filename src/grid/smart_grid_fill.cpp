// Fills: the current cell's value into the same column of the rows in view
// after the current record (by record number, not by the rows shown), before
// it, or all of them; carried by num into the source table, each changed
// source row logged in the change-history table when it is open.

#include "core/cancel.h"
#include "core/error.h"
#include "grid/bulk_edit.h"
#include "grid/grid_model.h"
#include "grid/smart_grid.h"
#include "shell/ponstatus.h"
#include "tables/cursor.h"
#include "tables/row_set.h"
#include "tables/session.h"
#include "ui/form.h"
#include "ui/prompts.h"

#include <algorithm>

namespace grid {

namespace {

enum class bound { down, up, all };

void fill(smart_grid& g, cell_box* box, bound b) {
    core::EscInterrupts esc;
    SColumn* col = box ? box->column() : nullptr;
    tables::Cursor* c = g.cursor();
    if (!col || !c || col->field() < 0) return;
    const QString question = b == bound::down ? QStringLiteral("Заменить записи по умолчанию (вниз)?")
                             : b == bound::up ? QStringLiteral("Заменить записи по умолчанию (вверх)?")
                                              : QStringLiteral("Заменить по умолчанию все записи?");
    if (ui::prompts().box(question, QStringLiteral("Замена"), ui::Icon::Exclamation, ui::Buttons::YesNo) !=
        ui::Answer::Yes)
        return;
    const int field = col->field();
    const QString field_name = c->field_name(field);
    const qint64 current = c->eof() ? -1 : c->recno();
    const core::Value value = current > 0 ? c->field_value(field) : blank_of(c->field_type(field));
    g.marray = value;
    bulk_edit edit(g);
    QString condition;
    if (!edit.condition(condition)) return;
    const int num = c->field_index(QStringLiteral("num"));
    {
        edit_run run(g, QStringLiteral("ждите, идет обработка значений ячеек"));
        try {
            edit.touch(*c);
            // The rows in view within the record-number bound.
            std::vector<qint64> recnos = recnos_in_view(g, *c, run);
            std::erase_if(recnos, [&](qint64 recno) {
                return (b == bound::down && !(recno > current)) || (b == bound::up && !(recno < current));
            });
            // In record order, in one read-ahead pass (the buffered writes
            // leave the file as it is).
            std::sort(recnos.begin(), recnos.end());
            std::vector<double> keys;  // num of each changed row
            std::vector<core::Value> as_read;  // its field before the fill
            keys.reserve(recnos.size());
            as_read.reserve(recnos.size());
            for_records(*c, recnos, [&](tables::Cursor& cur) {
                run.step(qint64(keys.size()), qint64(recnos.size()), cur.alias());
                as_read.push_back(cur.field_value(field));
                cur.replace(field, value);
                keys.push_back(num >= 0 ? cur.field_value(num).as_double() : 0);
            });
            // The write-back by num. A source row another workstation changed
            // since it was read is left alone, and so is its row here.
            if (num >= 0) {
                if (tables::Cursor* src = edit.source()) {
                    const QSet<double> left = edit.write_keys(
                        *src, edit.source_from_file(), keys, field_name, [&value](const core::Value&) { return value; },
                        !edit.source_from_file(), run, &as_read);
                    if (!left.isEmpty()) {
                        std::vector<qint64> back;
                        std::vector<core::Value> old;
                        for (size_t i = 0; i < recnos.size(); ++i)
                            if (left.contains(keys[i])) {
                                back.push_back(recnos[i]);
                                old.push_back(as_read[i]);
                            }
                        size_t i = 0;
                        for_records(*c, back, [&](tables::Cursor& cur) { cur.replace(field, old[i++]); });
                    }
                }
            }
            edit.commit();
        } catch (const core::Abandon&) {
            edit.revert();
        } catch (const core::Error& e) {
            edit.revert();
            ui::prompts().box(e.message(), QStringLiteral("Замена"), ui::Icon::Stop);
        }
    }
    back_to(*c, current);
    if (g.grid_model()) g.grid_model()->refresh();
}

}  // namespace

void smart_grid::txtedit3(cell_box* box) { fill(*this, box, bound::down); }
void smart_grid::txtedit33(cell_box* box) { fill(*this, box, bound::up); }
void smart_grid::txtedit34(cell_box* box) { fill(*this, box, bound::all); }

}  // namespace grid
