// Sets and deletes by the marks: the current cell's value into the marked or
// the unmarked records (logged, and carried by num into the source table),
// and deletes of the marked, the unmarked or all shown records of the grid's
// own table. The marks of deleted records go from both mark structures.

#include "core/cancel.h"
#include "core/error.h"
#include "grid/bulk_edit.h"
#include "grid/grid_model.h"
#include "grid/marks.h"
#include "grid/smart_grid.h"
#include "tables/cursor.h"
#include "tables/row_set.h"
#include "tables/session.h"
#include "ui/prompts.h"

#include <QSet>

namespace grid {

namespace {

struct mode_text {
    QString question, title;
};

mode_text text_of(int mode) {
    const QString set = QStringLiteral("Замена"), del = QStringLiteral("Удаление");
    switch (mode) {
        case 1: return {QStringLiteral("Заменить выделенные записи?"), set};
        case 2: return {QStringLiteral("Заменить не выделенные записи?"), set};
        case 3: return {QStringLiteral("Удалить выделенные записи?"), del};
        case 4: return {QStringLiteral("Удалить не выделенные записи?"), del};
        default: return {QStringLiteral("Удалить записи?"), del};
    }
}

// The value a set writes: an empty text is one blank; an empty value of any
// other type is the type's blank.
core::Value set_value(const tables::Cursor& c, int field) {
    if (c.eof()) return blank_of(c.field_type(field));
    core::Value v = c.field_value(field);
    if (v.is_null()) return blank_of(c.field_type(field));
    if (v.is_text() && v.as_string().trimmed().isEmpty()) return core::Value::text(QStringLiteral(" "));
    return v;
}

}  // namespace

void smart_grid::txtedit4(cell_box* box, SColumn* column, const core::Value&, const QString&, int mode) {
    core::EscInterrupts esc;
    SColumn* col = box ? box->column() : column;
    tables::Cursor* c = cursor();
    if (!col || !c || mode < 1 || mode > 5) return;
    const int num = c->field_index(QStringLiteral("num"));
    if (num < 0) {
        ui::prompts().box(QStringLiteral("В таблице нет поля num: записи не изменены"), text_of(mode).title,
                          ui::Icon::Stop);
        return;
    }
    bulk_edit edit(*this);
    tables::Cursor* hist = edit.history();
    const mode_text t = text_of(mode);
    if (ui::prompts().box(t.question, t.title, ui::Icon::Exclamation, ui::Buttons::YesNo) != ui::Answer::Yes) {
        edit.commit();  // the history's own pending rows
        return;
    }
    const bool sets = mode <= 2;
    const int field = col->field();
    if (sets && field < 0) return;
    const core::Value value = sets ? set_value(*c, field) : core::Value();
    const QString field_name = sets ? c->field_name(field) : QString();
    const qint64 current = c->eof() ? -1 : c->recno();
    QString condition;
    if (mode != 1 && mode != 3 && !edit.condition(condition)) return;

    QSet<qint64> deleted_recnos;
    QSet<double> deleted_keys;
    {
        edit_run run(*this, QStringLiteral("ждите, идет обработка значений ячеек"));
        try {
            edit.touch(*c);
            const std::vector<double> marked = marked_keys(*this);
            const QSet<double> marked_set(marked.begin(), marked.end());
            // The rows to act on, by key (sets and the deletes by the marks) or
            // by record (the delete of all shown).
            std::vector<double> keys;
            std::vector<qint64> recnos;
            if (mode == 1 || mode == 3) {
                keys = marked;
            } else {
                const qint64 total = c->reccount();
                for_rows_in_view([&](qint64 recno, tables::RowSet& set, qint64 row) {
                    run.step(row, total, c->alias());
                    const double key = set.value(row, num).as_double();
                    if (mode == 5 || !marked_set.contains(key)) {
                        keys.push_back(key);
                        recnos.push_back(recno);
                    }
                });
            }
            if (sets) {
                // The source first: a row another workstation changed since
                // it was read (the grid's value of its num) is left alone,
                // here as well, and gets no history row.
                // A mark without a row here has nothing to compare with.
                QSet<double> left;
                if (tables::Cursor* src = edit.source()) {
                    std::vector<double> read_keys, unread_keys;
                    std::vector<core::Value> as_read;
                    for (size_t i = 0; i < keys.size(); ++i) {
                        run.step(qint64(i), qint64(keys.size()), c->alias());
                        core::Value v;
                        if (edit.read_by_num(*c, keys[i], field_name, v)) {
                            read_keys.push_back(keys[i]);
                            as_read.push_back(v);
                        } else {
                            unread_keys.push_back(keys[i]);
                        }
                    }
                    const auto to_value = [&value](const core::Value&) { return value; };
                    left = edit.write_keys(*src, false, read_keys, field_name, to_value, false, run, &as_read);
                    edit.write_keys(*src, false, unread_keys, field_name, to_value, false, run);
                }
                for (size_t i = 0; i < keys.size(); ++i) {
                    run.step(qint64(i), qint64(keys.size()), c->alias());
                    if (!left.contains(keys[i]))
                        edit.write_by_num(*c, false, keys[i], field_name, value, hist != nullptr);
                }
            } else if (mode == 3) {
                // The first record of each marked key, found by num.
                c->set_order(QString());
                QHash<double, qint64> first;
                for (qint64 r = 1; r <= c->reccount(); ++r) {
                    run.step(r, c->reccount(), c->alias());
                    c->go(r);
                    if (c->deleted()) continue;
                    const double k = c->field_value(num).as_double();
                    if (marked_set.contains(k) && !first.contains(k)) first.insert(k, r);
                }
                for (auto it = first.cbegin(); it != first.cend(); ++it) recnos.push_back(it.value());
            }
            if (!sets) {
                for (size_t i = 0; i < recnos.size(); ++i) {
                    run.step(qint64(i), qint64(recnos.size()), c->alias());
                    c->go(recnos[i]);
                    deleted_keys.insert(c->field_value(num).as_double());
                    deleted_recnos.insert(recnos[i]);
                    c->delete_record();
                }
            }
            if (!edit.commit()) {
                deleted_recnos.clear();
                deleted_keys.clear();
            }
        } catch (const core::Abandon&) {
            edit.revert();
            deleted_recnos.clear();
            deleted_keys.clear();
        } catch (const core::Error& e) {
            edit.revert();
            deleted_recnos.clear();
            deleted_keys.clear();
            ui::prompts().box(e.message(), t.title, ui::Icon::Stop);
        }
    }
    if (!deleted_recnos.isEmpty()) drop_marks(*this, deleted_recnos, deleted_keys);
    try {
        if (current > 0 && !(mode >= 3 && deleted_recnos.contains(current)))
            c->go(current);
        else
            c->go_top();
    } catch (const core::Error&) {}
    if (sets) {
        model_->refresh();
    } else {
        reset_rows();
        call_hook(OnSelect);
        if (grid_host_form* h = host()) h->Refresh();
        AfterRowColChange();
    }
}

}  // namespace grid
