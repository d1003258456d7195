/*
 * An editable table view over whichever table is selected when Init runs, driven mostly from the
 * keyboard. A key press goes through keyPressEvent to tbkeypress, which either runs a hot key or
 * leaves the key to the view's own cell handling. Columns are 1-based in these methods and map to
 * field column - 1, and the cursor is looked up by alias on each use. Filter changes only fill a
 * per-column slot until Filter_run applies them. A move to another cell arrives in currentChanged,
 * which first brings the cursor to the row's record and then lets AfterRowColChange publish the
 * cell, rebind Ctrl+Enter and log the visit.
 */
#include "grid/bgrid.h"

#include "core/clock.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/vars.h"
#include "grid/bgrid_filter_form.h"
#include "grid/column_dialogs.h"
#include "grid/grid_model.h"
#include "shell/vtxt_dialogs.h"
#include "grid/not_ready.h"
#include "grid/structured_filter.h"
#include "shell/log_row_lost.h"
#include "tables/field_def.h"
#include "tables/cursor.h"
#include "tables/row_set.h"
#include "tables/session.h"
#include "ui/form.h"
#include "ui/forms.h"
#include "ui/hot_keys.h"
#include "ui/key_codes.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>

namespace grid {

namespace {

// The two arrow codes count only together with a shift of exactly 1; the Ctrl codes are compared
// without looking at the modifier and act only on a writable table.
constexpr int key_shift_down = 50, key_shift_up = 56, key_ctrl_t = 20, key_ctrl_y = 25;

// The cells can be typed into; a typed value goes into the record at once.
class bgrid_model : public GridModel {
public:
    using GridModel::GridModel;
    Qt::ItemFlags flags(const QModelIndex& i) const override { return GridModel::flags(i) | Qt::ItemIsEditable; }
    // Converts the typed text to the field's own kind and writes it to the record behind the row.
    // False means nothing was accepted, either because the role, cursor or index does not fit or
    // because the table raised an error.
    bool setData(const QModelIndex& i, const QVariant& v, int role) override {
        tables::Cursor* c = cursor();
        if (role != Qt::EditRole || !c || !i.isValid()) return false;
        try {
            // The edited row need not be the cursor's current record, so the cursor is moved
            // before the field is read or replaced.
            c->go(recno_at(i.row()));
            const char type = c->field_type(i.column());
            core::Value value = core::Value::text(v.toString());  // text, and letters of other programs
            using tables::FieldType;
            // There is no default branch: a type letter outside the enumeration matches no case
            // and keeps the text value set above.
            switch (FieldType(type)) {
                case FieldType::Numeric:
                case FieldType::Float:
                case FieldType::Double:
                // A decimal comma is accepted: "12,5" becomes "12.5" and is stored as 12.5. Text
                // that is not a number converts to 0.
                case FieldType::Currency: value = core::Value::number(v.toString().replace(',', '.').toDouble()); break;
                case FieldType::Integer: value = core::Value::integer(v.toLongLong()); break;
                case FieldType::Date:
                    // Only the day.month.year layout parses, such as 05.03.2024; other text gives
                    // an invalid QDate.
                    value = core::Value::date(QDate::fromString(v.toString(), QStringLiteral("dd.MM.yyyy")));
                    break;
                case FieldType::Logical: value = core::Value::logical(v.toBool()); break;
                case FieldType::Memo: value = core::Value::memo(v.toString()); break;
                case FieldType::Character:
                case FieldType::DateTime:
                case FieldType::General:
                case FieldType::Blob:
                case FieldType::Varchar:
                case FieldType::Varbinary: break;
            }
            c->replace(i.column(), value);
        } catch (const core::Error& e) {
            ui::prompts().box(e.message(), QStringLiteral("Ошибка"), ui::Icon::Stop);
            return false;
        }
        refresh();
        return true;
    }
};

// The rows appear in the help box in this order. The tab count differs by label length so that the
// key names line up, and help_text takes the row count from the array itself, so a new row needs
// no other change.
const struct {
    const char* label;
    int tabs;
    const char* key;
} help_rows[] = {
    {"Помощь:", 4, "F2"},
    {"Сортировать по колонке (1):", 1, "F5"},
    {"Сортировать по колонке (2):", 1, "Одинарный щелчок мышкой по заголовку"},
    {"Форма фильтра по колонке (1):", 1, "F6"},
    {"Форма фильтра по колонке (2):", 1, "Shift + Одинарный щелчок мышкой по заголовку"},
    {"Быстрый фильтр по колонке:", 1, "Shift + F6"},
    {"Отмена фильтра по колонке (1):", 1, "Ctrl + F6"},
    {"Отмена фильтра по колонке (2):", 1, "Щелчок правой кнопкой мышки по заголовку"},
    {"Отмена всех фильтров (1):", 2, "Shift + F10"},
    {"Отмена всех фильтров (2):", 2, "Двойной щелчок мышкой по пустой таблице"},
    {"Поиск по колонке (1):", 2, "F7"},
    {"Поиск по колонке (2):", 2, "Двойной щелчок мышкой по заголовку"},
    {"Пометить текущую запись:", 2, "Ins"},
    {"Пометить все записи:", 2, "F11"},
    {"Снять выделение со всех записей:", 1, "F12"},
    {"Изменить заголовок колонки:", 1, "Ctrl + щелчок мышкой по заголовку"},
    {"Изменить видимость колонок:", 1, "Ctrl + F11"},
    {"Изменить порядок колонок:", 2, "Alt + щелчок мышкой по заголовку"},
    {"Копировать данные в буфер обмена:", 1, "Ctrl + F5"},
};

// The letters whose quick-filter value is written out with the field's own width and decimals.
bool number_type(char t) { return t == 'N' || t == 'F' || t == 'B' || t == 'I'; }

// Declares the variable on first use, so later calls just overwrite its value.
void set_public(const QString& name, const core::Value& v) {
    core::Vars& vars = core::vars();
    if (!vars.exists(name)) vars.declare_public(name);
    vars.set(name, v);
}

}  // namespace

bgrid::bgrid(ui::Form* host) : QTableView(host), host_(host) {
    setObjectName(QStringLiteral("bgrid"));
    model_ = new bgrid_model(this);
    setModel(model_);
    // Typing over a cell starts editing, but keyPressEvent offers each key to tbkeypress first, so
    // a hot key does not open the editor.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // The view's selection follows one row only; the marks made with Ins or F11 are kept apart
    // from it, in marked_.
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The current row stays highlighted without the focus.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    setPalette(pal);
    // Comes last because Init binds the model and reads members of the host window.
    Init();
}

// A missing host or member yields an empty Value, so callers test the kind of the result instead
// of checking the host first.
core::Value bgrid::host_value(const char* name) const {
    const QString n = QLatin1String(name);
    return host_ && host_->has_member(n) ? host_->get(n) : core::Value();
}

// The table is found again by alias on each call rather than held as a pointer, so a table closed
// in the meantime gives null and not a dangling pointer. Callers must test for null.
tables::Cursor* bgrid::cursor() const {
    try {
        return alias_.isEmpty() ? nullptr : tables::session(session_).cursor(alias_);
    } catch (const core::Error&) {
        return nullptr;
    }
}

// Takes the session and its selected table, then rebuilds columns, headers and filter slots for
// it. Without a table the grid is left with zero columns, and the column operations return early.
void bgrid::Init() {
    const core::Value page = host_value("PageN");
    // A PageN that is missing, not numeric, zero or negative selects session 1; 3 selects session
    // 3.
    session_ = page.is_numeric() && page.as_double() > 0 ? int(page.as_double()) : 1;
    tables::Cursor* c = nullptr;
    try {
        tables::Session& s = tables::session(session_);
        c = s.cursor(s.selected_area());
    } catch (const core::Error&) {}
    alias_ = c ? c->alias() : QString();
    model_->bind(c);
    const core::Value n = core::vars().get_or(QStringLiteral("indexarr"), core::Value());
    // The public variable indexarr can limit the number of columns: with 8 fields, 5 shows the
    // first five, 12 is cut to 8, and a missing or non-numeric value shows all 8.
    columns_ = c ? (n.is_numeric() ? std::min(int(n.as_double()), c->field_count()) : c->field_count()) : 0;
    std::vector<GridModel::Column> specs;
    for (int i = 0; i < columns_; ++i) {
        GridModel::Column s;
        // Column i shows field i. The rest of the class relies on this when it turns a 1-based
        // column into a field by subtracting 1.
        s.field = i;
        s.type = c->field_type(i);
        s.decimals = c->field_decimals(i);
        s.font = QFont(QStringLiteral("Arial"), 8);
        specs.push_back(s);
    }
    model_->set_columns(std::move(specs));
    for (int i = 0; i < columns_; ++i) {
        GridModel::Header h;
        h.caption = c->field_name(i).toLower();
        model_->set_header(i, h);
    }
    // One slot per column, in field order; Column_Filter_Set and the filter form index it by
    // column - 1.
    filters_.assign(size_t(columns_), core::Value());
    // Declared up front so that they exist before a memo cell has been visited: AfterRowColChange
    // assigns premo and primo at non-empty memo cells only.
    for (const char* g : {"premo", "primo", "kname"})
        if (!core::vars().exists(QLatin1String(g))) core::vars().declare_public(QLatin1String(g));
    if (host_) host_->set(QStringLiteral("ncolumn"), core::Value::number(columns_));
}

// Only schedules a repaint. Where rows or their order change, the model is reset separately.
void bgrid::redraw() { viewport()->update(); }

// A row outside the model is ignored, so stepping up from the first row or down from the last
// stays put. The column is kept, or 0 is used when there is no current cell. Setting the index
// fires currentChanged, which moves the cursor.
void bgrid::go_row(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    setCurrentIndex(model_->index(row, std::max(0, currentIndex().column())));
}

// ---- Hot keys ---------------------------------------------------------------------

bool bgrid::tbkeypress(int code, int shift, int column) {
    // The first matching test wins, so the order matters where two keys share a code, as unmarking
    // and column visibility do with 134. True means the key is consumed, even when a switch such
    // as Is_Filterable kept it from doing anything.
    tables::Cursor* c = cursor();
    if (code == nhelpkey) {
        showhelpwindow();
        return true;
    }
    if (code == nFilterKey) {
        if (Is_Filterable) Column_FilterByCol(column);
        return true;
    }
    if (code == nQuickFilterKey) {
        const char type = Column_FieldType(column);
        // 'U' stands for a column outside the grid, and at the end of the table there is no cell
        // value to filter by.
        if (Is_Filterable && type != 'U' && c && !c->eof()) {
            const core::Value v = c->field_value(column - 1);
            // Zero counts as empty here, unlike in AfterRowColChange, so the quick filter on a 0
            // asks for the empty values.
            const bool empty = v.is_null() || (v.is_text() && v.as_string().trimmed().isEmpty()) ||
                               (v.is_numeric() && v.as_double() == 0) ||
                               ((type == 'D' || type == 'T') && v.is_empty_date());
            // Tested before emptiness: a logical column gets mode 2 (filled) whatever the cell
            // holds. Other types get mode 3 (empty) for an empty cell and mode 4 (strictly equal)
            // for the rest.
            if (type == 'L') {
                Column_Filter_Set(column, 2, QString(), QString());
            } else if (empty) {
                Column_Filter_Set(column, 3, QString(), QString());
            } else {
                QString text;
                if (type == 'C' || type == 'M' || type == 'V')
                    text = v.as_string().trimmed().toUpper();
                else if (number_type(type))
                    text =
                        core::str(v.as_double(), c->field_width(column - 1), c->field_decimals(column - 1)).trimmed();
                else if (type == 'D')
                    text = core::dtoc(v);
                if (!text.isEmpty()) Column_Filter_Set(column, 4, text, QString());
            }
            Filter_run();
            redraw();
        }
        return true;
    }
    if (code == nFieldFilterResetKey) {
        if (Is_Filterable) {
            // Resets this column's slot alone; the conditions of the other columns are joined
            // again by Filter_run.
            Column_Filter_Clear(column);
            Filter_run();
            redraw();
        }
        return true;
    }
    if (code == nAllFilterResetKey) {
        // With no condition in force the key is consumed without rereading the table.
        if (Is_Filterable && !Filter_Get().isEmpty()) {
            Filter_Clear();
            Filter_run();
            if (c && !c->eof()) go_row(0);
            redraw();
        }
        return true;
    }
    if (code == nSearchKey) {
        if (SortBeforeSearch) {
            // The direction is given explicitly, because without one a repeated search on the same
            // column would turn the order round each time.
            Sort_By_Column(column, QStringLiteral("A"));
            redraw();
        }
        Column_SearchByCol(column);
        return true;
    }
    if (code == nSelectKey || (code == key_shift_down && shift == 1) || (code == key_shift_up && shift == 1)) {
        if (IsMULTISELECT) {
            ui::prompts().wait(QStringLiteral("Выделение записи"));
            // The mark goes to the cursor's record, so it has to be set before go_row moves the
            // cursor on.
            SelectRecord();
            const int r = currentIndex().row();
            go_row(code == key_shift_up ? r - 1 : r + 1);
            ui::prompts().wait_clear();
        }
        return true;
    }
    if (code == nSelectAllKey) {
        if (IsMULTISELECT) {
            SelectAllRecords();
            redraw();
            // Marking moves no cell and so fires no currentChanged; the cell's variables and key
            // binding are refreshed by hand.
            AfterRowColChange(column);
        }
        return true;
    }
    // Ctrl+F12 is the visibility key, F12 alone unmarks.
    if (code == nDeselectAllKey && !(shift & ui::KM_CTRL)) {
        if (IsMULTISELECT) {
            DeselectAllRecords();
            redraw();
            AfterRowColChange(column);
        }
        return true;
    }
    if (code == nSortKey) {
        Sort_By_Column(column);
        redraw();
        return true;
    }
    if (code == nGoTopKey) {
        go_row(0);
        redraw();
        return true;
    }
    if (code == nGoBottomKey) {
        // The last row in the order in force, under the filter.
        while (!model_->complete()) QCoreApplication::processEvents();
        // The row count is final only once the model is complete, hence the wait above. That loop
        // handles pending events, so other handlers can run before this line.
        go_row(model_->rowCount() - 1);
        redraw();
        return true;
    }
    if (code == nOnActionKey) return true;  // OnAction: no action of its own
    if (code == nToClipboardKey && (shift & ui::KM_CTRL)) {
        CopyDataToClipboard(2);
        return true;
    }
    if (code == nVisibilityKey && (shift & ui::KM_CTRL)) {
        SetColumnsVisibility();
        return true;
    }
    // On a read-only table Ctrl+T and Ctrl+Y match nothing here and go on to the cell.
    const bool writable = c && c->file().writable();
    if (code == key_ctrl_t && writable) {
        if (ui::prompts().ask_yes_no(QStringLiteral("Удалить текущую запись?"), QStringLiteral("Удаление записи")) &&
            !c->eof()) {
            core::step(QStringLiteral("tbkeypress"), 1, QStringLiteral("DELETE"), [&] { c->delete_record(); });
            // The set of records has changed, so the view has to be filled anew before it is
            // painted.
            model_->reset();
            redraw();
        }
        return true;
    }
    if (code == key_ctrl_y && writable) {
        if (ui::prompts().ask_yes_no(QStringLiteral("Добавить новую запись?"), QStringLiteral("Добавление записи"))) {
            core::step(QStringLiteral("tbkeypress"), 1, QStringLiteral("APPEND BLANK"), [&] { c->append_blank(); });
            model_->reset();
            redraw();
        }
        return true;
    }
    return false;  // TextBoxKeyPress: the cell's own handling
}

// Each line is the label, its tabs and the key name; all but the last end in a space before the
// "\n\r" separator.
QString bgrid::help_text() {
    QStringList lines;
    const int n = int(std::size(help_rows));
    for (int i = 0; i < n; ++i)
        lines << QString::fromUtf8(help_rows[i].label) + QString(help_rows[i].tabs, QLatin1Char('\t')) +
                     QString::fromUtf8(help_rows[i].key) + (i + 1 < n ? QStringLiteral(" ") : QString());
    return lines.join(QStringLiteral("\n\r"));
}

void bgrid::showhelpwindow() {
    ui::prompts().box(help_text(), QStringLiteral("Горячие клавиши"), ui::Icon::Information);
}

// ---- Filters, sort, marks ------------------------------------------------------------

char bgrid::Column_FieldType(int column) const {
    // 'U' is returned for no table and for a column outside 1 to columns_, so callers can test the
    // letter alone.
    tables::Cursor* c = cursor();
    return c && column >= 1 && column <= columns_ ? c->field_type(column - 1) : 'U';
}

// Only stores the condition; the table is not filtered until Filter_run. The join is fixed at 1
// here, while the filter form can store 2. A column out of range is ignored.
void bgrid::Column_Filter_Set(int column, int mode, const QString& from, const QString& to) {
    if (column < 1 || column > columns_) return;
    filters_[size_t(column - 1)] = structured_array(mode, from, to, 1);
}

// Clearing means storing mode 1, "all values", rather than emptying the slot.
void bgrid::Column_Filter_Clear(int column) { Column_Filter_Set(column, 1, QString(), QString()); }

// Builds the whole filter from the slots each time, so it shows what Filter_run would set, not
// necessarily what the table has now. Columns without a condition are left out: conditions A and B
// give "A and B", none gives an empty string.
QString bgrid::Filter_Get() const {
    tables::Cursor* c = cursor();
    if (!c) return {};
    QStringList parts;
    for (int i = 0; i < columns_; ++i) {
        const structured_field f{c->field_name(i), c->field_type(i), c->field_width(i), c->field_decimals(i)};
        const QString cond = structured_condition(structured_from(filters_[size_t(i)]), f);
        if (!cond.isEmpty()) parts << cond;
    }
    return parts.join(QStringLiteral(" and "));
}

// Changes the slots only; the table stays filtered until Filter_run follows.
void bgrid::Filter_Clear() {
    for (int i = 1; i <= columns_; ++i) Column_Filter_Clear(i);
}

// Sets the joined condition on the table, or an empty one when no column has any, then resets the
// model so that the rows are read under it.
void bgrid::Filter_run() {
    tables::Cursor* c = cursor();
    if (!c) return;
    core::step(QStringLiteral("Filter_run"), 1, QStringLiteral("SET FILTER"), [&] { c->set_filter(Filter_Get()); });
    model_->reset();
}

void bgrid::Sort_By_Column(int column, const QString& direction) {
    tables::Cursor* c = cursor();
    if (!c || column < 1 || column > columns_) return;
    const QString field = c->field_name(column - 1);
    // The same column again turns the direction round, unless one is asked for.
    bool desc = direction.compare(QStringLiteral("D"), Qt::CaseInsensitive) == 0;
    // F5 passes no direction: the first press on a column sorts ascending, the second descending,
    // the third ascending again. Another column starts ascending, and an explicit "A" or "D" is
    // obeyed as given.
    if (direction.isEmpty() && sort_key_ == field) desc = !sort_desc_;
    core::step(QStringLiteral("Sort_By_Column"), 1, QStringLiteral("INDEX ON ") + field, [&] {
        // The prefix and seven characters make at most ten, the length limit of a tag name in a
        // compound index: customer_name gives bg_custome. An existing tag is reused, since the
        // direction is given to set_order and not stored in the index.
        const QString tag = QStringLiteral("bg_") + field.left(7);
        if (!c->has_tag(tag)) c->index_on(field, tag);
        c->set_order(tag, desc);
    });
    sort_key_ = field;
    sort_desc_ = desc;
    model_->reset();
}

// Toggles the mark of the cursor's record. Marks are record numbers, not rows, so they stay with
// their records when the order or filter changes.
void bgrid::SelectRecord() {
    tables::Cursor* c = cursor();
    if (!c || c->eof()) return;
    const qint64 r = c->recno();
    if (marked_.contains(r))
        marked_.remove(r);
    else
        marked_.insert(r);
}

void bgrid::SelectAllRecords() {
    while (!model_->complete()) QCoreApplication::processEvents();
    // Adds the rows of the view to the marks already there; records hidden by the filter are not
    // marked by this, but neither do they lose an earlier mark.
    for (int r = 0; r < model_->rowCount(); ++r) marked_.insert(model_->recno_at(r));
}

void bgrid::DeselectAllRecords() { marked_.clear(); }

// Copies all rows of the view under the present filter and order, not just the marked ones. Hidden
// columns are included too, since the loop runs over the fields.
void bgrid::CopyDataToClipboard(int) {
    tables::Cursor* c = cursor();
    if (!c) return;
    while (!model_->complete()) QCoreApplication::processEvents();
    QStringList lines;
    for (int r = 0; r < model_->rowCount(); ++r) {
        QStringList cells;
        for (int i = 0; i < columns_; ++i) {
            const core::Value v = model_->value(r, i);
            // Cells are trimmed and separated by tabs, and rows by CR LF, a layout that
            // spreadsheets paste into separate cells.
            cells << (v.is_text() ? v.as_string().trimmed() : core::transform(v).trimmed());
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    QApplication::clipboard()->setText(lines.join(QStringLiteral("\r\n")));
    ui::prompts().box(QStringLiteral("В буфер обмена скопировано записей: %1").arg(lines.size()),
                      QStringLiteral("Копирование в буфер обмена!"), ui::Icon::Information);
}

// The form opens with the column's stored filter. Cancelling leaves both the slot and the table's
// filter as they were.
void bgrid::Column_FilterByCol(int column) {
    tables::Cursor* c = cursor();
    if (!c || column < 1 || column > columns_) return;
    column_filter_form d(this, c->field_name(column - 1), structured_from(filters_[size_t(column - 1)]));
    ui::prompts().run_modal(&d);
    if (d.result() != QDialog::Accepted) return;
    // Written to the slot directly, because Column_Filter_Set would lose the join chosen in the
    // form.
    filters_[size_t(column - 1)] = structured_array(d.mode(), d.Text1->text(), d.Text2->text(), d.join());
    Filter_run();
    redraw();
}

void bgrid::Column_SearchByCol(int column) {
    tables::Cursor* c = cursor();
    if (!c || column < 1 || column > columns_) return;
    // The text box's find, on this column's field; the view follows each record found.
    shell::vtxt_find d(this, *c, column - 1, [this, column] {
        // The callback runs while the form is open, so the cursor is looked up afresh instead of
        // being captured.
        tables::Cursor* now = cursor();
        if (!now || now->eof()) return;
        while (!model_->complete()) QCoreApplication::processEvents();
        const int row = model_->row_of(now->recno());
        // A record that is not in the view gives a negative row, and the current cell then stays.
        // Otherwise the move fires currentChanged, as any other move does.
        if (row >= 0) setCurrentIndex(model_->index(row, column - 1));
    });
    ui::prompts().run_modal(&d);
}

void bgrid::SetColumnsVisibility() {
    QHeaderView* h = horizontalHeader();
    std::vector<csetfisibility::entry> columns;
    for (int v = 0; v < h->count(); ++v) {
        // Columns are listed in their visual order but keyed by logical index, which does not
        // change when sections are moved.
        const int logical = h->logicalIndex(v);
        columns.push_back({QString::number(logical),
                           model_->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString().trimmed(),
                           !h->isSectionHidden(logical)});
    }
    csetfisibility d(window(), columns, [h](const QStringList& shown, const QStringList& hidden) {
        // The shown columns first, in the list's order; the hidden ones after them.
        int at = 0;
        for (const QStringList* part : {&shown, &hidden})
            for (const QString& key : *part) {
                const int logical = key.toInt();
                h->setSectionHidden(logical, part == &hidden);
                // The visual index is read again for each key because every move shifts other
                // sections. Slots below at are already settled: with A B C on screen, shown C, A
                // and hidden B, moving C to 0 gives C A B, and the next two moves change nothing.
                h->moveSection(h->visualIndex(logical), at++);
            }
    });
    ui::prompts().run_modal(&d);
}

// ---- Moving to another cell -------------------------------------------------------------

void bgrid::AfterRowColChange(int column) {
    // Works from the cursor's record, so the cursor must already stand on the cell's row. At the
    // end of the table or with a bad column it returns at once, leaving the variables and the key
    // binding of the previous cell.
    tables::Cursor* c = cursor();
    if (!c || c->eof() || column < 1 || column > columns_) return;
    // 1-2. The cell's field and description.
    const int f = column - 1;
    const QString field = c->field_name(f).toLower();
    const core::Value v = c->field_value(f);
    const QString n = QString::number(c->recno());
    const char type = c->field_type(f);
    QString para5;
    core::Value para2 = v;
    // Zero is a value here and gets a description; NULL, blank text and an empty date leave para5
    // empty.
    const bool empty = v.is_null() || (v.is_text() && v.as_string().trimmed().isEmpty()) ||
                       ((type == 'D' || type == 'T') && v.is_empty_date());
    if (!empty) {
        using tables::FieldType;
        bool text = true;  // the text form below: text, and letters of other programs
        switch (FieldType(type)) {
            case FieldType::Numeric:
            case FieldType::Float:
            case FieldType::Double:
            case FieldType::Integer:
            case FieldType::Currency:
                // The number is shown without decimals, and a carriage return follows the field
                // name: field price, record 7 and value 250 give "price\r Строка 7 250".
                para5 = field + QLatin1Char('\r') + QStringLiteral(" Строка ") + n + QLatin1Char(' ') +
                        core::str(v.as_double(), 10, 0).trimmed();
                text = false;
                break;
            case FieldType::Date:
                para5 = field + QStringLiteral(" Строка ") + n + QLatin1Char(' ') + core::dtoc(v);
                text = false;
                break;
            case FieldType::DateTime:
                para5 = field + QStringLiteral(" Строка ") + n + QLatin1Char(' ') + core::ttoc(v);
                text = false;
                break;
            case FieldType::Memo:
                // para_2 gets the whole trimmed memo, while the description is cut to its first 50
                // characters.
                para2 = core::Value::text(v.as_string().trimmed());
                para5 = field + QStringLiteral(" Строка ") + n + QLatin1Char('\r') + QLatin1Char(' ') +
                        v.as_string().trimmed().left(50);
                set_public(QStringLiteral("premo"), host_value("cselect"));
                set_public(QStringLiteral("primo"), core::Value::number(column));
                text = false;
                break;
            // A logical cell gets no description: para_5 is empty and para_2 holds the logical
            // value itself.
            case FieldType::Logical: text = false; break;
            case FieldType::Character:
            case FieldType::General:
            case FieldType::Blob:
            case FieldType::Varchar:
            case FieldType::Varbinary: break;
        }
        if (text) {
            para2 = core::Value::text(v.as_string().trimmed());
            para5 = field + QStringLiteral(" Строка ") + n + QLatin1Char(' ') + v.as_string().trimmed();
        }
    }
    // Set for empty cells as well, so that the description of the previous cell does not linger.
    set_public(QStringLiteral("para_1"), core::Value::text(field));
    set_public(QStringLiteral("para_2"), para2);
    set_public(QStringLiteral("para_5"), core::Value::text(para5));
    // 4. Ctrl+Enter opens the cell editor on this cell, as it stands now.
    const qint64 recno = c->recno();
    const QString alias = host_value("cselect").as_string();
    const QString caption = host_ ? host_->caption() : QString();
    const core::Value fform = host_value("fform"), tmp = host_value("TmpSubst");
    // The binding below copies locals and uses no member of the grid, so it keeps this cell's
    // values after the cursor moves and does not depend on the grid still existing.
    const int session = session_, h = height() - 25;
    const QString letter(QChar::fromLatin1(type == 'T' ? 'T' : type));
    ui::bind_key(QKeySequence(Qt::CTRL | Qt::Key_Return), [=] {
        // Checked when the key is pressed, not when it is bound, so an editor form registered
        // later is found.
        if (!ui::forms().is_registered(QStringLiteral("ae_memo"))) {
            not_ready(QStringLiteral("Редактор ячейки"));
            return;
        }
        const QDateTime now = core::now();
        ui::OpenOptions o;
        // The name joins the date and the whole seconds since midnight, so 10:00:00.5 adds 36000;
        // editors opened in different seconds get different names.
        o.name = core::dtoc(core::Value::date(now.date())) + QString::number(now.time().msecsSinceStartOfDay() / 1000);
        ui::forms().open(QStringLiteral("ae_memo"),
                         {core::Value::number(session), fform, core::Value::number(column),
                          core::Value::number(double(recno)), core::Value::text(alias), core::Value::text(caption),
                          core::Value::number(h), tmp, core::Value::text(field), core::Value::text(letter)},
                         o);
    });
    // 5. The action log: one row per record visited, written at once.
    const core::Value ak = host_value("ak");
    // A logical or null ak turns logging off. The record comparison keeps moves between columns of
    // one record from adding rows.
    if (ak.kind() == core::Value::Kind::Logical || ak.is_null() || recno == logged_recno_) return;
    tables::Cursor* log = nullptr;
    // The log table is sought in the grid's own session first, then in session 1; a session that
    // raises an error is passed over.
    for (int s : {session_, 1}) {
        try {
            if ((log = tables::session(s).cursor(QStringLiteral("t_proc")))) break;
        } catch (const core::Error&) {}
    }
    if (!log) {
        if (!log_loss_told_) shell::tell_log_row_lost(shell::log_not_open_reason(session_));
        log_loss_told_ = true;
        return;
    }
    // Set before the append, so a failing one is not repeated at each column of the same record.
    // It is not set when the log is closed, so a log opened later still gets the current record at
    // the next cell move.
    logged_recno_ = recno;
    const QDateTime now = core::now();
    QHash<QString, core::Value> row;
    row.insert(QStringLiteral("alias"), core::Value::text(caption));
    row.insert(QStringLiteral("proc"), core::Value::memo(QStringLiteral("просмотp записи ") + n));
    row.insert(QStringLiteral("cod"), core::Value::text(ak.is_text() ? ak.as_string() : core::transform(ak)));
    row.insert(QStringLiteral("text"), core::Value::memo(para5));
    row.insert(QStringLiteral("fullpath"),
               core::Value::memo(QStringLiteral("активно ") + host_value("ak1").as_string()));
    row.insert(QStringLiteral("sdate"), core::Value::date(now.date()));
    row.insert(QStringLiteral("stime"), core::Value::text(core::ttoc(core::Value::datetime(now))));
    row.insert(QStringLiteral("razd"), core::Value::text(QStringLiteral("0")));
    row.insert(QStringLiteral("form"), core::Value::text((host_ ? host_->name() : QString()) + QStringLiteral(" к ") +
                                                         core::transform(fform).trimmed()));
    row.insert(QStringLiteral("audit"), core::Value::memo(QString()));
    // Seconds since midnight with milliseconds as the fraction: 01:00:00.250 is 3600.25.
    row.insert(QStringLiteral("second"), core::Value::number(now.time().msecsSinceStartOfDay() / 1000.0));
    core::step(QStringLiteral("AfterRowColChange"), 5, QStringLiteral("INSERT INTO t_proc"), [&] {
        log->append(row);
        // In buffering modes above 1 the appended row would stay pending, so it is written out at
        // once.
        if (log->buffering() > 1) log->table_update(true);
    });
}

void bgrid::keyPressEvent(QKeyEvent* e) {
    // A code of 0 means there is no code to compare, and the key goes straight to the view.
    // Without a current cell column() is -1, so tbkeypress gets column 0, which the column methods
    // reject.
    const ui::KeyCode k = ui::key_code(*e);
    if (k.code != 0 && tbkeypress(k.code, k.modifier, currentIndex().column() + 1)) {
        e->accept();
        return;
    }
    QTableView::keyPressEvent(e);
}

void bgrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (!current.isValid()) return;
    // The cursor must reach the new row's record first, because AfterRowColChange reads its fields
    // from the cursor and not from the model.
    follow_row(cursor(), model_->recno_at(current.row()));
    AfterRowColChange(current.column() + 1);
}

}  // namespace grid
