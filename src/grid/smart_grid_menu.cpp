// The grid's shortcut menu: defined anew at every opening from the clicked
// column, the current row, the selected text, the search text and the
// clipboard, so that most bars show the value they act on. Also the small
// commands only the menu calls (relation refresh, freezing, report), the two
// launchers of windows on the grid-cell context, and the hot-key help.

#include "core/conv.h"
#include "core/error.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "grid/filter_text.h"
#include "grid/grid_menu.h"
#include "grid/itog_grid.h"
#include "grid/not_ready.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"
#include "suite/start2.h"
#include "suite/taskbar.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/form.h"
#include "ui/forms.h"
#include "ui/object_classes.h"
#include "ui/prompts.h"
#include "ui/shortcut_menu.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace grid {

namespace {

// The limit, in characters, for cell, filter, selection, search and clipboard text quoted in a
// bar. It shortens captions only: the commands get the untruncated value.
constexpr int caption_max = 50;

// The clipboard pointer is tested because it may be null; the callers then see an empty text, the
// same as with an empty clipboard.
QString clipboard_text() {
    const QClipboard* c = QApplication::clipboard();
    return c ? c->text() : QString();
}

// Finds the column a click belongs to. A header or a cell box is asked for its column directly;
// any other control counts as sitting in its parent column. A null control, or a parent that is no
// column, gives null, and setoption then shows no menu.
SColumn* column_of(QObject* control) {
    if (auto* h = qobject_cast<SHeader*>(control)) return h->column();
    if (auto* b = qobject_cast<cell_box*>(control)) return b->column();
    return qobject_cast<SColumn*>(control ? control->parent() : nullptr);
}

// The prefix test ignores case and the blanks around the caption, but the prefix itself is taken
// as written.
bool starts(const QString& caption, const QString& prefix) {
    return caption.trimmed().startsWith(prefix, Qt::CaseInsensitive);
}

// The standard edit commands act on the focused text control.
void select_all_focused() {
    // The focus is read when the bar is chosen. qobject_cast gives null for a null widget, so with
    // no focused widget, or one of another class, nothing happens.
    QWidget* w = QApplication::focusWidget();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->selectAll();
    else if (auto* t = qobject_cast<QTextEdit*>(w))
        t->selectAll();
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->selectAll();
}

// Each test asks for a selection as well as for the class, so a focused editor with nothing
// selected falls through to the grid's own text. That text comes from the context taken when the
// menu was opened, not from the cell as it is now.
void copy_focused(const grid_cell_context& c) {
    QWidget* w = QApplication::focusWidget();
    if (auto* e = qobject_cast<QLineEdit*>(w); e && e->hasSelectedText()) return e->copy();
    if (auto* t = qobject_cast<QTextEdit*>(w); t && t->textCursor().hasSelection()) return t->copy();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w); p && p->textCursor().hasSelection()) return p->copy();
    // In the grid the cell's selected text, else the cell's value.
    if (QClipboard* cb = QApplication::clipboard()) cb->setText(c.sel_text.isEmpty() ? c.value_text : c.sel_text);
}

// Tells whether the cursor of marked records holds any rows. A failed lookup, such as for a cursor
// that was never opened, counts as no marks, so the menu leaves out the unmarking bars instead of
// stopping.
bool marked_cursor_has_rows(smart_grid& g) {
    try {
        tables::Cursor* m = tables::session(g.page_session()).cursor(g.cr_SelectedRecords);
        return m && m->reccount() > 0;
    } catch (const core::Error&) {
        return false;
    }
}

// Fills down and up go by record numbers, whatever order the rows are shown in.
const QString fill_down_help = QStringLiteral(
    "Значение текущей ячейки - в записи с номерами больше номера текущей записи (по номерам записей, а не "
    "по порядку строк на экране), с учетом фильтра");
const QString fill_up_help = QStringLiteral(
    "Значение текущей ячейки - в записи с номерами меньше номера текущей записи (по номерам записей, а не "
    "по порядку строк на экране), с учетом фильтра");

}  // namespace

// Trims before cutting, so leading blanks do not use up the fifty characters. A shorter text comes
// back whole.
QString caption50(const QString& text) { return text.trimmed().left(caption_max); }

const std::vector<QString>& hot_key_help_lines() {
    // Built once, at the first call, and kept for the rest of the program, so the returned
    // reference stays valid for the callers.
    static const std::vector<QString> lines = {
        QStringLiteral("Вызов Помощи окна: нажатие клавиши F2"),
        QStringLiteral("Сортировка по колонке: одинарный щелчок мышкой по заголовку"),
        QStringLiteral("Сортировка по нескольким колонкам: нажатие клавиши Shift+одинарный щелчок мышкой по заголовку"),
        QStringLiteral("Пометить текущую запись: нажатие клавиши Ins или Ctrl+ Space"),
        QStringLiteral("Пометить все записи: нажатие клавиши F6"),
        QStringLiteral("Снять выделение со всех записей:нажатие клавиши F7"),
        QStringLiteral("Копировать данные в буфер обмена (только выделенные записи):нажатие клавиши Ctrl + F8"),
        QStringLiteral("Копировать данные в буфер обмена (все записи c учетом фильтрации):нажатие клавиши Ctrl + F5"),
        QStringLiteral("Копировать данные в буфер обмена (только текущую запись):нажатие клавиши Ctrl + F7"),
        QStringLiteral("Вызов ниспадающего меню: нажатие правой клавиши мыши по ячейки или заголовку"),
    };
    return lines;
}

// Packs the context into the thirteen arguments that launch hands to the opened window. They carry
// no names, so the order is the contract: adding or moving an entry means changing each window
// that reads them. The fifth is a constant 0, and the type and num of the context are not passed.
// A null grid is allowed and leaves the host empty.
std::vector<core::Value> context_values(smart_grid* grid, const grid_cell_context& c) {
    grid_host_form* h = grid ? grid->host() : nullptr;
    QObject* host = h ? static_cast<QObject*>(h->host_window()) : nullptr;
    return {core::Value::object(grid),
            core::Value::object(c.column.data()),
            c.value,
            core::Value::text(c.caption),
            core::Value::number(0),
            core::Value::object(host),
            core::Value::text(c.value_text),
            core::Value::text(c.sel_text),
            core::Value::text(c.search_text),
            core::Value::number(c.sel_start),
            core::Value::text(c.record_source),
            core::Value::text(c.clip_text),
            core::Value::text(c.marked_cursor)};
}

// ---- Opening the menu -------------------------------------------------------------

void smart_grid::displayshotcutmenu(cell_box* box, int x, int y) {
    // The current column changes only when there is a box. With a null box the earlier one stays,
    // and setoption finds no column and shows no menu.
    if (box) CurrentColumn = box;
    setoption(box, x, y);
}

// Collects what was clicked into a context, builds the whole menu from it and pops it up. With lc
// at 1 it stores the position and stops there. The bars run later than the lines that build them,
// so they capture values by copy and objects through guarded pointers, never references to the
// locals of this method.
void smart_grid::setoption(QObject* control, int x, int y) {
    // 1. Position only (the marking commands ask for it).
    if (lc == 1) {
        // The stored position is clamped at 0, so other code never sees a negative one. The raw x
        // and y are still needed at the end, to tell a real position from a missing one.
        lnMouseX = x < 0 ? 0 : x;
        lnMouseY = y < 0 ? 0 : y;
        return;
    }
    // 2. Failing statements of the menu and of the chosen command are skipped.
    core::ErrorScope quiet(core::ErrorMode::Silencing);
    // 3-4. The position and the host's program folder.
    lnMouseX = x < 0 ? 0 : x;
    lnMouseY = y < 0 ? 0 : y;
    grid_host_form* h = host();
    ui::Form* win = h ? h->host_window() : nullptr;
    if (win && win->has_member(QStringLiteral("tmpsubst")))
        core::vars().set(QStringLiteral("tmpsubst"), win->get(QStringLiteral("tmpsubst")));
    // 5. What the bars act on.
    grid_cell_context c;
    // The host and its search box are both optional; without either the search text is empty and
    // the bars that filter by it are left out.
    c.search_text = h && h->text1() ? h->text1()->text() : QString();
    c.sel_text = SelText;
    c.sel_start = SelStart;
    c.record_source = RecordSource();
    c.marked_cursor = cr_SelectedRecords;
    tables::Cursor* cur = cursor();
    if (cur) {
        try {
            // Makes the grid's table the current one of its session. A failure here is swallowed
            // by itself, so the record number and num below are still read.
            cur->session()->select(cur->alias());
        } catch (const core::Error&) {}
        // Recno is changed only on a real record; at the end of the table it keeps its last value.
        if (!cur->eof() && cur->recno() > 0) Recno = double(cur->recno());
        // At the end of the table the index is forced to -1, the same as for a table without a num
        // field. In both cases c.num keeps its initial value, and the bars that mark upwards or
        // downwards start from that.
        const int num_field = cur->eof() ? -1 : cur->field_index(QStringLiteral("num"));
        if (num_field >= 0) c.num = cur->field_value(num_field).as_double();
    }
    // 6. The column is the control's parent; without one, no menu.
    SColumn* col = column_of(control);
    // A column index of 0 is treated like no column at all. By now the table has been selected and
    // Recno updated, so these effects remain even when no menu appears.
    if (!col || column_index(col) == 0) return;
    c.column = col;
    // 7-8. The cell value and its text.
    const bool bound = !col->ControlSource().isEmpty();
    c.value = col->current_value();
    // 'U' stands here for a column with no control source or a cell that is null. The text below
    // is then left empty, which also drops the bar that filters by the cell's value.
    c.type = bound && !c.value.is_null() ? col->value_type() : 'U';
    if (bound && c.type == 'U' && !c.value.is_null()) c.type = col->value_type();
    // The type of the field decides the bars even on a null cell.
    const char field_type = bound ? col->value_type() : 'U';
    c.value_text = bound && c.type != 'U' ? value_text(c.value) : QString();
    c.caption = col->SHeader1 ? col->SHeader1->Caption() : QString();
    SHeader* header = col->SHeader1;
    cell_box* box = qobject_cast<cell_box*>(control);
    // After a click on a header there is no clicked cell, so the cell commands work on the
    // column's current control. That may be null too, which is why they test pbox.
    if (!box) box = col->CurrentControl();
    // 9. The menu.
    const QString H = c.caption.trimmed().toUpper();
    // The first word of the upper-cased caption, used where the full one would be too long: for "
    // Debit total " H is "DEBIT TOTAL" and W is "DEBIT".
    const QString W = H.section(QLatin1Char(' '), 0, 0);
    const QString V50 = caption50(c.value_text);
    const QString F50 = caption50(col->Filtr_Column());
    const QString S50 = caption50(c.sel_text);
    const QString T50 = caption50(c.search_text);
    // One reading of the clipboard, used for the captions and for deciding whether the clipboard
    // bars appear. The commands read it again when chosen.
    const QString clip_now = clipboard_text();
    const QString C50 = caption50(clip_now);
    // The kind comes from the field's type rather than from c.type, so a null cell in a number
    // column still gets the bar that filters by zero.
    const bool is_text = kind_of(field_type) == filter_kind::text;
    const bool is_memo = field_type == 'M';
    const bool is_number = kind_of(field_type) == filter_kind::number;
    // QPointer turns null when its object is destroyed. A column or control may go away while the
    // menu exists, so each command tests its pointer before using it.
    QPointer<SColumn> pc = col;
    QPointer<cell_box> pbox = box;
    QPointer<SHeader> phead = header;

    auto main = std::make_shared<ui::ShortcutMenu>(QStringLiteral("shortcut"));
    auto& M = *main;
    // Sets the picture and hands back the same bar, so that a call can be followed directly by
    // .enabled or .message.
    auto icon = [](ui::MenuBar& b, const char* pic) -> ui::MenuBar& {
        b.picture = QStringLiteral("graphics\\") + QLatin1String(pic);
        return b;
    };

    icon(M.add(QStringLiteral("редактор ячейки"),
               [this, pbox] {
                   if (pbox) txtedit2(pbox);
               }),
         "dblview.bmp");
    M.add_separator();
    icon(M.add(QStringLiteral("(процедуры) "),
               [this, c] {
                   // The captured context is const inside the lambda, so a copy takes the
                   // clipboard text. It is filled at the choice, because c.clip_text is not set
                   // when the menu is built.
                   grid_cell_context now = c;
                   now.clip_text = clipboard_text();
                   sql3(now);
               }),
         "query.bmp");
    icon(M.add(QStringLiteral("(трансформация МСФО) "),
               [this, c] {
                   grid_cell_context now = c;
                   now.clip_text = clipboard_text();
                   sql2(now);
               }),
         "query.bmp");
    M.add_separator();

    // Submenu "редактирование записи".
    auto zapis = std::make_shared<ui::ShortcutMenu>(QStringLiteral("zapis"));
    {
        auto& Z = *zapis;
        // The caption speaks of the whole record, but the command selects the text of the focused
        // edit control.
        ui::MenuBar& all = icon(Z.add(QStringLiteral("выделить всю запись "), select_all_focused), "dblview.bmp");
        all.key_label = QStringLiteral("ctrl+a");
        ui::MenuBar& copy =
            icon(Z.add(QStringLiteral("копировать выделенное значение"), [c] { copy_focused(c); }), "dblview.bmp");
        copy.key_label = QStringLiteral("ctrl+c");
        icon(Z.add(QStringLiteral("копировать столбец"),
                   [this, pbox] {
                       if (pbox) txttext9(pbox, true);
                   }),
             "column.bmp");
        if (IsMultiSelect) {
            // The number is fixed when the menu opens, so marking starts from the row that was
            // current then, even if the grid moves before the choice.
            const double num = c.num;
            Z.add_separator();
            icon(Z.add(QStringLiteral("выделить записи (вверх)"), [this, num] { selectrecordpgup(num); }),
                 "prvrec_v.bmp");
            icon(Z.add(QStringLiteral("выделить записи (все)"), [this] { selectallrecords(); }), "dbgrid.bmp");
            icon(Z.add(QStringLiteral("выделить записи (вниз)"), [this, num] { selectrecordpgdn(num); }),
                 "nxtrec_v.bmp");
            // Makes the command for one operation of txtedit4. Going by the captions, 1 sets the
            // value in the marked records, 2 in the unmarked ones, 3 deletes the marked, 4 the
            // unmarked, and 5 serves the general delete bar. The inner lambda copies everything
            // again, since it outlives both this helper and the method's locals.
            auto edit4 = [this, pbox, pc, c](int n) {
                return [this, pbox, pc, c, n] {
                    if (pc) txtedit4(pbox, pc, c.value, c.caption, n);
                };
            };
            // Unmarking bars and the bars for marked or unmarked records make sense only when
            // something is marked, so the whole group is left out otherwise.
            if (marked_cursor_has_rows(*this)) {
                Z.add_separator();
                icon(
                    Z.add(QStringLiteral("отменить выделение записи (вверх)"), [this, num] { selectrecordpgup1(num); }),
                    "prvrec_v.bmp");
                icon(Z.add(QStringLiteral("отменить выделение записи (всех)"), [this] { deselectallrecords(); }),
                     "fildel.bmp");
                icon(Z.add(QStringLiteral("отменить выделение записи (вниз)"), [this, num] { selectrecordpgdn1(num); }),
                     "nxtrec_v.bmp");
                Z.add_separator();
                // A second condition besides the rows in the cursor: with an empty SelectedRecNo
                // the four bars that change or delete records are shown greyed.
                const bool marks = !SelectedRecNo.isEmpty();
                icon(
                    Z.add(QStringLiteral("установка значения выделенных записей по данным выбранной ячейки"), edit4(1)),
                    "note1.bmp")
                    .enabled = marks;
                icon(Z.add(QStringLiteral("удалить выделенные записи"), edit4(3)), "delete.bmp").enabled = marks;
                icon(Z.add(QStringLiteral("установка значения невыделенных записей по данным выбранной ячейки"),
                           edit4(2)),
                     "note1.bmp")
                    .enabled = marks;
                icon(Z.add(QStringLiteral("удалить невыделенные записи"), edit4(4)), "delete.bmp").enabled = marks;
            }
            Z.add_separator();
            // Stands outside the test for marks, so this bar is there whenever the grid allows
            // multiple selection, even with nothing marked.
            icon(Z.add(QStringLiteral("удалить записи"), edit4(5)), "delete.bmp");
            Z.add_separator();
        }
        icon(Z.add(QStringLiteral("установка значения ячейки по умолчанию (вверх)"),
                   [this, pbox] {
                       if (pbox) txtedit33(pbox);
                   }),
             "pr_copy.bmp")
            .message = fill_up_help;
        icon(Z.add(QStringLiteral("установка значения ячейки по умолчанию (все записи)"),
                   [this, pbox] {
                       if (pbox) txtedit34(pbox);
                   }),
             "pr_copy.bmp");
        icon(Z.add(QStringLiteral("установка значения ячейки по умолчанию (вниз)"),
                   [this, pbox] {
                       if (pbox) txtedit3(pbox);
                   }),
             "pr_copy.bmp")
            .message = fill_down_help;
    }
    icon(M.add_submenu(QStringLiteral("редактирование записи"), zapis), "dblview.bmp");
    M.add_separator();

    // Sort removal.
    if (col->Order_Number != 0 || !IsCanSort) {
        // Three outcomes: a sorted column in a grid that can sort gets both bars enabled; a grid
        // that cannot sort shows them greyed, whatever the column's order number; an unsorted
        // column in a grid that can sort gets neither.
        const bool on = col->Order_Number != 0 && IsCanSort;
        icon(M.add(QStringLiteral("снять сортировку по колонке"),
                   [this, phead] {
                       // With a header clearorder acts on that column; the overload without
                       // arguments, used by the next bar, acts on the whole grid. clearfiltr
                       // follows the same pattern further down.
                       if (phead) clearorder(phead);
                   }),
             "sortup_delete.bmp")
            .enabled = on;
        icon(M.add(QStringLiteral("снять сортировку по всем колонкам"), [this] { clearorder(); }), "sortup_delete.bmp")
            .enabled = on;
        M.add_separator();
    }

    // Value filters.
    const core::Value value = c.value;
    // Adds a filter bar to the main menu, greyed when the column has no control source, because
    // there is then no field to filter by.
    auto vf = [&](const QString& prompt, std::function<void()> f) -> ui::MenuBar& {
        ui::MenuBar& b = icon(M.add(prompt, std::move(f)), "filtr.bmp");
        b.enabled = bound;
        return b;
    };
    if (is_text)
        vf(QStringLiteral("установить фильтр (пустое поле)"), [this, pc] {
            if (pc) setvaluefilter(pc, core::Value::text(QString()), false, true);
        });
    if (is_number)
        vf(QStringLiteral("установить фильтр: =0'"), [this, pc] {
            if (pc) setvaluefilter(pc, core::Value::number(0));
        });
    // The test for null travels as the text k_isnull in place of a cell value. The third argument
    // reverses the filter: false here, true for the "не" bar that follows.
    vf(QStringLiteral("установить фильтр: =ISNULL'"), [this, pc] {
        if (pc) setvaluefilter(pc, core::Value::text(k_isnull), false, false);
    });
    vf(QStringLiteral("установить фильтр: не =ISNULL'"), [this, pc] {
        if (pc) setvaluefilter(pc, core::Value::text(k_isnull), true, false);
    });
    // The caption shows at most fifty characters, while the filter gets the full value with its
    // own type. A null or empty cell has no text, so the bar is not added.
    if (!c.value_text.isEmpty())
        vf(QStringLiteral("установить фильтр: '") + V50 + QLatin1Char('\''), [this, pc, value] {
            if (pc) setvaluefilter(pc, value, false, false);
        });
    vf(QStringLiteral("установить фильтр: не '") + V50 + QLatin1Char('\''), [this, pc, value] {
        if (pc) setvaluefilter(pc, value, true, false);
    });
    vf(QStringLiteral("установить фильтр: не '") + F50 + QLatin1Char('\''), [this, pc] {
        // Reads the column's filter again at the choice. Only the caption keeps the text it had
        // when the menu was opened.
        if (pc) setvaluefilter(pc, core::Value::text(pc->Filtr_Column()), true, false);
    });
    if (field_type == 'D' || field_type == 'T') {
        // Tells period whether the field is a date ('d') or a date with time ('t').
        const char letter = field_type == 'D' ? 'd' : 't';
        icon(M.add(QStringLiteral("установить фильтр периода даты c ..... ") + QStringLiteral(" по ....."),
                   [this, pc, letter] {
                       if (pc) period(pc, letter);
                   }),
             "calendar.bmp");
    }
    // The submenu needs three things together: a column that may be filtered, a cell that is not
    // null and a selection that is more than blanks. Without a selection the search and clipboard
    // filters are therefore missing too.
    if (col->IsFiltred && !c.value.is_null() && !c.sel_text.trimmed().isEmpty()) {
        auto sf = std::make_shared<ui::ShortcutMenu>(QStringLiteral("selectfiltrer"));
        auto& S = *sf;
        auto add = [&](const QString& prompt, std::function<void()> f) {
            icon(S.add(prompt, std::move(f)), "filtr.bmp").enabled = bound;
        };
        const QString sel = c.sel_text.trimmed();
        add(QStringLiteral("установить фильтр по выд.фрагм.: '") + S50 + QLatin1Char('\''), [this, pc, sel] {
            if (pc) setvaluefilter3(pc, sel);
        });
        add(QStringLiteral("установить фильтр по выд.фрагм.: не '") + S50 + QLatin1Char('\''), [this, pc, sel] {
            if (pc) setvaluefilter3(pc, sel, true);
        });
        // Greater and less are offered only for columns that are not text. They compare with the
        // cell's value, not with the selected fragment.
        if (!is_text) {
            add(QStringLiteral("установить фильтр: > '") + V50 + QLatin1Char('\''), [this, pc, value] {
                if (pc) setvaluefilter2(pc, value, QStringLiteral(">"));
            });
            add(QStringLiteral("установить фильтр: < '") + V50 + QLatin1Char('\''), [this, pc, value] {
                if (pc) setvaluefilter2(pc, value, QStringLiteral("<"));
            });
        }
        const QString search = c.search_text.trimmed();
        if (!search.isEmpty()) {
            add(QStringLiteral("установить фильтр по фрагм.: '") + T50 + QLatin1Char('\''), [this, pc, search] {
                if (pc) setvaluefilter4(pc, search, false);
            });
            add(QStringLiteral("установить фильтр по фрагм.: не '") + T50 + QLatin1Char('\''), [this, pc, search] {
                if (pc) setvaluefilter4(pc, search, true);
            });
        }
        if (!clip_now.trimmed().isEmpty()) {
            // The clipboard as it is when the bar is chosen.
            add(QStringLiteral("фильтр буфера обмена: '") + C50 + QLatin1Char('\''), [this, pc] {
                if (pc) setvaluefilter4(pc, clipboard_text().trimmed(), false);
            });
            add(QStringLiteral("фильтр буфера обмена: не '") + C50 + QLatin1Char('\''), [this, pc] {
                if (pc) setvaluefilter4(pc, clipboard_text().trimmed(), true);
            });
        }
        icon(M.add_submenu(QStringLiteral("дополнительные фильтры данных"), sf), "filtr.bmp");
    }
    icon(M.add(QStringLiteral("снять фильтр по колонке"),
               [this, phead] {
                   if (phead) clearfiltr(phead);
               }),
         "filtr_delete.bmp");
    icon(M.add(QStringLiteral("снять фильтры по всем колонкам"), [this] { clearfiltr(); }), "filtr_delete.bmp");

    // relationship makes the same test again, since it can also be called without the menu.
    if (h && h->trel()) {
        M.add_separator();
        icon(M.add(QStringLiteral("обновить реляционные отношения"), [this] { relationship(); }), "eximp.bmp");
    }

    // Totals.
    const bool has_total = !col->Aggregate.trimmed().isEmpty();
    // The totals bars depend on two facts. A column with a total gets the recalculating and hiding
    // bars, or just the hiding ones if it is a memo. A column without a total gets the bars that
    // show one, or nothing if it is a memo.
    if (has_total && !is_memo) {
        M.add_separator();
        icon(M.add(QStringLiteral("сделать перерасчет итога по столбцу таблицы ") + H,
                   [this, pc] {
                       if (pc) setaggregatecolumn(pc, true);
                   }),
             "sum.bmp");
        icon(M.add(QStringLiteral("сделать перерасчет итогов по всем столбцам таблицы"),
                   [this, pc] {
                       if (pc) setaggregatecolumnall(pc, true);
                   }),
             "sum.bmp");
    }
    if (has_total) {
        // For a memo the recalculating block above was skipped together with its separator, so the
        // hiding bars need one of their own.
        if (is_memo) M.add_separator();
        icon(M.add(QStringLiteral("скрыть итог по столбцу ") + H,
                   [this, pc] {
                       // Without the second argument setaggregatecolumn hides the total; with true
                       // it calculates and shows it.
                       if (pc) setaggregatecolumn(pc);
                   }),
             "sum_delete.bmp");
        icon(M.add(QStringLiteral("скрыть итоги по всем столбцам"),
                   [this, pc] {
                       if (pc) clearaggregate(pc);
                   }),
             "sum_delete.bmp");
    }
    if (!has_total && !is_memo) {
        M.add_separator();
        icon(M.add(QStringLiteral("вывести итог по столбцу таблицы ") + H,
                   [this, pc] {
                       if (pc) setaggregatecolumn(pc, true);
                   }),
             "sum.bmp");
        icon(M.add(QStringLiteral("вывести итоги по всем столбцам таблицы"),
                   [this, pc] {
                       if (pc) setaggregatecolumnall(pc, true);
                   }),
             "sum.bmp");
    }

    // Freezing.
    M.add_separator();
    const int position = col->ColumnOrder();
    // Freezing means setting LockColumns to the column's position. With LockColumns at 3, the
    // column at position 3 offers unfreezing, which passes 0, while the one at position 2 offers
    // freezing, which moves the limit to 2.
    if (LockColumns() != position)
        icon(M.add(QStringLiteral("заморозить колонку ") + W,
                   [this, pc, position] {
                       if (pc) lockoptin(pc, position);
                   }),
             "loced.bmp");
    else
        icon(M.add(QStringLiteral("разморозить колонку ") + W,
                   [this, pc] {
                       if (pc) lockoptin(pc, 0);
                   }),
             "noloced.bmp");
    M.add_separator();

    // Charts: each at most once, in the order their first column comes.
    bool sums = false, amounts = false, dups = false;
    const QString caption = c.caption;
    // The other columns only decide which charts are offered. The chart itself is always started
    // for the clicked column, with its value and caption.
    for (SColumn* other : columns_) {
        const QString oc = other->SHeader1 ? other->SHeader1->Caption().trimmed() : QString();
        // A bare "SUM" is not enough: "SUM_RUB" has seven characters and passes, "SUM" has three
        // and does not. The other two prefixes have no such condition.
        if (!sums && starts(oc, QStringLiteral("SUM")) && oc.size() > 3) {
            sums = true;
            icon(M.add(QStringLiteral("график по суммам операций..."),
                       [this, pc, value, caption] {
                           if (pc) grid_graph(pc, value, caption, 1);
                       }),
                 "graph09.ico");
        }
        if (!amounts && starts(oc, QStringLiteral("AMOUNT"))) {
            amounts = true;
            icon(M.add(QStringLiteral("график по кол-ву ресурса..."),
                       [this, pc, value, caption] {
                           if (pc) grid_graph(pc, value, caption, 2);
                       }),
                 "graph09.ico");
        }
        if (!dups && starts(oc, QStringLiteral("DUPS"))) {
            dups = true;
            icon(M.add(QStringLiteral("график по кол-ву операций..."),
                       [this, pc, value, caption] {
                           if (pc) grid_graph(pc, value, caption, 3);
                       }),
                 "graph09.ico");
        }
    }
    // The same method serves both report bars; 0 prints and 1 opens the report for editing.
    icon(M.add(QStringLiteral("печать отчета..."), [this] { doreport(0); }), "ss_print.bmp");
    icon(M.add(QStringLiteral("редактирование отчета..."), [this] { doreport(1); }), "report.bmp");
    icon(M.add(QStringLiteral("работа с файлами ..."), [this] { proc1(2, 51); }), "find.bmp");
    icon(M.add(QStringLiteral("работа с текстовым файлом ... "), [this] { order9(1, 92); }), "PREVIEW.BMP");
    M.add_separator();

    // Submenu "настройки таблицы" with the column chooser.
    auto tools = std::make_shared<ui::ShortcutMenu>(QStringLiteral("tools"));
    {
        auto& T = *tools;
        QPointer<QObject> pcontrol = control;
        icon(T.add(QStringLiteral("настройка сетки ..."),
                   [this, pc, pcontrol] {
                       if (pc) showoption(pc, pcontrol);
                   }),
             "tools.bmp");
        icon(T.add(QStringLiteral("скрыть колонку: ") + col->Caption_Original().toUpper(),
                   [this, pc, pcontrol] {
                       if (pc) showhidecolumn(pc, pcontrol);
                   }),
             "delete.bmp");
        icon(T.add(QStringLiteral("все видимые колонки"), [this] { showresize(this); }), "column.bmp");
        auto fields = std::make_shared<ui::ShortcutMenu>(QStringLiteral("selectfields"), true);
        // Check marks and greyed bars follow the columns after each choice.
        fields->refresh = [this](ui::ShortcutMenu& m) {
            int visible = 0;
            for (SColumn* k : columns_) visible += k->Visible() ? 1 : 0;
            for (size_t i = 0; i < m.bars().size() && i < columns_.size(); ++i) {
                SColumn* k = columns_[i];
                m.bars()[i].checked = k->Visible();
                // A column marked IsNotHide can never be switched here. The last visible column is
                // greyed as well, so the grid cannot be left without columns: with one visible,
                // its bar is disabled and the hidden ones stay available.
                m.bars()[i].enabled = !k->IsNotHide && !(visible == 1 && k->Visible());
            }
        };
        for (SColumn* k : columns_) {
            QPointer<SColumn> pk = k;
            // A column without a header is listed under its object name, so it still takes its
            // place and the index matching holds.
            icon(fields->add(k->SHeader1 ? k->SHeader1->Caption() : k->objectName(),
                             [this, pk] {
                                 if (pk) showhidecolumn(pk);
                             }),
                 "column.bmp");
        }
        // Run once by hand, so that the check marks are already right when the submenu is first
        // shown.
        fields->refresh(*fields);
        icon(T.add_submenu(QStringLiteral("интерактивная настройка видимости колонок"), fields), "column.bmp");
    }
    icon(M.add_submenu(QStringLiteral("настройки таблицы"), tools), "tools.bmp");

    const QPoint at = viewport()->mapToGlobal(QPoint(lnMouseX, lnMouseY));
    // The test uses the raw arguments. With x at -1 the stored lnMouseX is 0, which looks like a
    // real position, so popup gets no point and chooses the place itself.
    M.popup(x >= 0 && y >= 0 ? std::optional<QPoint>(at) : std::nullopt);
}

void smart_grid::txtedit(cell_box*) {}

void smart_grid::showhelpwindow() {
    QStringList lines;
    for (const QString& l : hot_key_help_lines()) lines << l;
    ui::prompts().box(lines.join(QLatin1Char('\r')), QStringLiteral("Горячие клавиши"), ui::Icon::Information);
}

// ---- Commands of the menu ---------------------------------------------------------

void smart_grid::relationship() {
    grid_host_form* h = host();
    if (!h || !h->trel()) return;
    tables::Cursor* src = cursor();
    if (!src || src->eof()) return;
    const int korr = src->field_index(QStringLiteral("korr"));
    const core::Value key = korr >= 0 ? src->field_value(korr) : core::Value();
    const QString a3 = h->lcalias3(), a4 = h->lcalias4();
    if (a3.isEmpty() || a4.isEmpty()) return;
    tables::Session& s = *src->session();
    tables::Cursor* related = s.cursor(a3);
    tables::Cursor* source = s.cursor(a4);
    if (!related || !source) return;
    ui::prompts().status_visible(true);
    // The related table is emptied before the search, so a key with no matching rows leaves it
    // empty rather than showing the rows of an earlier key.
    core::step(QStringLiteral("relationship"), 1, QStringLiteral("ZAP IN ") + a3, [&] { related->zap(); });
    core::step(QStringLiteral("relationship"), 2, QStringLiteral("SCAN ") + a4, [&] {
        // The index on korr must be active before the seek: it puts rows with equal keys next to
        // each other, and skip then walks them in that order.
        source->set_order(QStringLiteral("korr"));
        const QString k = key.is_text() ? key.as_string().trimmed() : core::transform(key).trimmed();
        // Text keys are sought trimmed, others with their own type. The return leaves only this
        // step; the lines after it still run and hide the status line again.
        if (!source->seek(key.is_text() ? core::Value::text(k) : key)) return;
        const qint64 total = source->reccount();
        const int kf = source->field_index(QStringLiteral("korr"));
        // Read on through the index while the key still matches.
        while (!source->eof()) {
            const core::Value v = source->field_value(kf);
            const QString t = v.is_text() ? v.as_string() : core::transform(v);
            // Compared as text and by prefix, so blanks that pad the field do no harm: "A1  "
            // still starts with "A1". The first row that differs ends the reading, which relies on
            // the index order.
            if (!t.startsWith(k)) break;
            ui::prompts().status(QStringLiteral("%1 из %2 %3").arg(source->recno()).arg(total).arg(a4));
            QHash<QString, core::Value> row;
            // The row is keyed by field name rather than by position, so the copy does not depend
            // on the order of the fields in the source.
            for (int i = 0; i < source->field_count(); ++i) row.insert(source->field_name(i), source->field_value(i));
            related->append(row);
            // Must stay the last step of the loop: without it the same row would be copied again
            // and again.
            source->skip();
        }
    });
    // Appending leaves the table at its last row, so it is put back to the first.
    related->go_top();
    ui::prompts().status_visible(false);
}

// Freezes the columns up to the position, or unfreezes with 0; negative positions count as 0. The
// totals grid is a separate widget, so if it is visible it has to be repainted and scrolled along.
void smart_grid::lockoptin(SColumn* column, int position) {
    set_LockColumns(position > 0 ? position : 0);
    viewport()->update();
    if (oAgrGrid && oAgrGrid->isVisible()) {
        oAgrGrid->update();
        if (column)
            for (int i = RelativeColumn(); i < position; ++i) oAgrGrid->follow_scroll(this);
        oAgrGrid->viewport()->update();
    }
}

// Looks for a report builder in three places: the window's own member tarreport1, then a child
// object of that name, then a newly made one. The builder is driven only through its properties
// and a method called by name, so this code needs no knowledge of its class.
void smart_grid::doreport(int mode) {
    grid_host_form* h = host();
    ui::Form* win = h ? h->host_window() : nullptr;
    QObject* builder = win && win->has_member(QStringLiteral("tarreport1"))
                           ? win->get(QStringLiteral("tarreport1")).as_object()
                           : nullptr;
    if (!builder && win) {
        // A host without a report builder of its own (the result viewer, a
        // grid window) gets one, kept with the window for its later reports.
        builder = win->findChild<QObject*>(QStringLiteral("tarreport1"), Qt::FindDirectChildrenOnly);
        if (!builder) {
            builder = ui::make_object(QStringLiteral("tarreport"), win);
            // The name is what lets the search above find this object at the next report; without
            // it each report would make another builder.
            if (builder) builder->setObjectName(QStringLiteral("tarreport1"));
        }
    }
    // Reached when the grid has no host window or the object could not be made; the user gets a
    // message instead of a report.
    if (!builder) {
        not_ready(QStringLiteral("Отчет по таблице"));
        return;
    }
    // The properties carry the mode and the titles, so they are set before createreport is
    // invoked.
    builder->setProperty("lm", mode);
    builder->setProperty("ccaption", win->caption().trimmed());
    builder->setProperty("cfooter", QStringLiteral(" "));
    // Called through Qt's meta-object system: the method must be invokable and take two plain
    // QObject pointers, hence the cast of the totals grid. That second pointer may be null.
    QMetaObject::invokeMethod(builder, "createreport", Q_ARG(QObject*, this),
                              Q_ARG(QObject*, static_cast<QObject*>(oAgrGrid)));
}

// ---- Windows on the grid-cell context ----------------------------------------------

namespace {

// Opens a registered window on the given context and puts it on the task bar. A window that is not
// registered leads to the not-ready message, before any global is touched.
void launch(smart_grid* g, const QString& window, const QString& what, const grid_cell_context& c) {
    if (!ui::forms().is_registered(window)) {
        not_ready(what);
        return;
    }
    // 1. The global that holds the window, named "SQL" and a unique name.
    const QString var = QStringLiteral("SQL") + core::unique_name();
    // The public variable is set before the window is opened, so the name of the window's global
    // is already there while the window is being created.
    core::vars().declare_public(QStringLiteral("lc_SearchForm2"));
    core::vars().set(QStringLiteral("lc_SearchForm2"), core::Value::text(var));
    // 2. The window, linked to it, on the context.
    ui::Form* f = nullptr;
    try {
        f = ui::forms().open_linked(window, var, context_values(g, c));
    } catch (const core::Error& e) {
        // Only a form that cannot be found is turned into the message; any other error goes on to
        // the caller.
        if (e.number() != core::err::form_not_found) throw;
        not_ready(what);
        return;
    }
    // 3. On the task bar.
    if (f)
        if (suite::Taskbar* tb = suite::taskbar()) tb->AddObj(f->name(), f->caption());
}

// Builds the context for calls that come with a cell box instead of from the menu. The clipboard
// is read at once, since the window opens right away, and num is left unset because context_values
// does not pass it. A null box gives a context without column or value but with the search text,
// selection and record source.
grid_cell_context context_of(smart_grid* g, cell_box* box) {
    grid_cell_context c;
    SColumn* col = box ? box->column() : nullptr;
    c.column = col;
    if (col) {
        c.value = col->current_value();
        c.type = col->value_type();
        c.value_text = col->ControlSource().isEmpty() ? QString() : value_text(c.value);
        c.caption = col->SHeader1 ? col->SHeader1->Caption() : QString();
    }
    grid_host_form* h = g->host();
    c.search_text = h && h->text1() ? h->text1()->text() : QString();
    c.sel_text = g->SelText;
    c.sel_start = g->SelStart;
    c.record_source = g->RecordSource();
    c.clip_text = clipboard_text();
    c.marked_cursor = g->cr_SelectedRecords;
    return c;
}

}  // namespace

void smart_grid::sql3(const grid_cell_context& c) {
    launch(this, QStringLiteral("asql3"), QStringLiteral("SQL (процедуры аудитора)"), c);
}
void smart_grid::sql2(const grid_cell_context& c) {
    launch(this, QStringLiteral("asql2"), QStringLiteral("Окно МСФО"), c);
}
// The overloads for a cell box only build the context and pass it on; the menu calls the other
// pair with the context it took at opening.
void smart_grid::sql3(cell_box* box) { sql3(context_of(this, box)); }
void smart_grid::sql2(cell_box* box) { sql2(context_of(this, box)); }

}  // namespace grid
