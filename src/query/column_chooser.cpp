// The grouping column chooser and its hand-over to the grouping selection.

#include "query/column_chooser.h"

#include "browse/browse_windows.h"
#include "browse/frmtest2.h"
#include "browse/handoff.h"
#include "core/conv.h"
#include "core/unique_name.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"
#include "query/selection.h"
#include "tables/cursor.h"
#include "ui/forms.h"
#include "ui/prompts.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QDropEvent>
#include <QPushButton>

namespace query {

namespace {

// A list that reorders its own items by dragging and hands a drop of another
// list of the chooser to the chooser, which copies or removes columns; the
// dragged list keeps its items.
class chooser_list : public QListWidget {
public:
    explicit chooser_list(csetsqlvisibility* owner) : QListWidget(owner), owner_(owner) {}

protected:
    // A drag from this list, or from something that is not a list, takes the normal route. For
    // another list the action becomes a copy before it is accepted: after a move the source would
    // delete its dragged rows. drop_onto() then makes the changes itself.
    void dropEvent(QDropEvent* e) override {
        auto* from = qobject_cast<QListWidget*>(e->source());
        if (!from || from == this) {
            QListWidget::dropEvent(e);
            return;
        }
        e->setDropAction(Qt::CopyAction);
        e->accept();
        owner_->drop_onto(this, from);
    }

private:
    // Also the list's parent widget, so it outlives the list.
    csetsqlvisibility* owner_;
};

QListWidget* make_list(csetsqlvisibility* parent, const char* name, const QString& tip) {
    auto* l = new chooser_list(parent);
    l->setObjectName(QLatin1String(name));
    l->setToolTip(tip);
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    l->setDragDropMode(QAbstractItemView::DragDrop);
    // Moving by default makes a drag inside one list reorder its rows instead of duplicating them.
    l->setDefaultDropAction(Qt::MoveAction);
    return l;
}

// Texts come in row order, so the order the user drags the items into is the order of the fields
// in the selection.
QStringList texts(const QListWidget* l) {
    QStringList out;
    for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
    return out;
}

// Types that cmd_save_click() sums as they are; fields of other types are wrapped in VAL() first.
bool is_number_type(char t) { return t == 'N' || t == 'F' || t == 'B' || t == 'I' || t == 'Y'; }

}  // namespace

// Builds the widgets before the grid and the mode are known. Init() then fills Listout and, for
// mode 5, hides the SUM part and renames the group label.
csetsqlvisibility::csetsqlvisibility() : ui::Form(QStringLiteral("a1sqlgroup")) {
    setObjectName(QStringLiteral("Csetsqlvisibility1"));
    set_window_kind(ui::WindowKind::InActiveWindow);
    set_key_preview(true);
    auto* grid = new QGridLayout(this);
    Listout = make_list(this, "Listout",
                        QStringLiteral("Поля таблицы для переноса в разделы Колонки (Select, SUM,Group by)"));
    Listin = make_list(this, "Listin", QStringLiteral("Суммирование"));
    ListGroup = make_list(this, "ListGroup", QStringLiteral("Группируем по полям"));
    ListColumn = make_list(this, "ListColumn", QStringLiteral("Поля таблицы"));
    // The buttons are passed by reference to pointer, so this sets the members that
    // enable_buttons() uses later. The list is captured by value, because the handlers run long
    // after pair() has returned.
    auto pair = [this](QListWidget* list, QPushButton*& add, QPushButton*& remove) {
        add = new QPushButton(QStringLiteral("Добавить"), this);
        remove = new QPushButton(QStringLiteral("Отменить"), this);
        connect(add, &QPushButton::clicked, this, [this, list] { add_to(list); });
        connect(remove, &QPushButton::clicked, this, [this, list] { remove_from(list); });
        connect(list, &QListWidget::itemDoubleClicked, this, [this, list] { remove_from(list); });
    };
    pair(Listin, add_sum_, remove_sum_);
    pair(ListGroup, add_group_, remove_group_);
    pair(ListColumn, add_column_, remove_column_);
    connect(Listout, &QListWidget::itemDoubleClicked, this, [this] {
        // The mode is tested at the click, since Init() sets it after this connection is made. In
        // mode 5 the SUM list is hidden and a double click does nothing.
        if (mode_ == 4) add_to(Listin);
    });
    sum_label_ = new QLabel(QStringLiteral("Колонки для SUM"), this);
    group_label_ = new QLabel(QStringLiteral("Колонки для Group by "), this);
    grid->addWidget(new QLabel(QStringLiteral("Колонки для выбора"), this), 0, 0);
    grid->addWidget(Listout, 1, 0, 6, 1);
    grid->addWidget(sum_label_, 0, 2);
    grid->addWidget(Listin, 1, 2);
    grid->addWidget(add_sum_, 1, 1, Qt::AlignTop);
    grid->addWidget(remove_sum_, 1, 1, Qt::AlignBottom);
    grid->addWidget(group_label_, 2, 2);
    grid->addWidget(ListGroup, 3, 2);
    grid->addWidget(add_group_, 3, 1, Qt::AlignTop);
    grid->addWidget(remove_group_, 3, 1, Qt::AlignBottom);
    grid->addWidget(new QLabel(QStringLiteral("Колонки для Select"), this), 4, 2);
    grid->addWidget(ListColumn, 5, 2);
    grid->addWidget(add_column_, 5, 1, Qt::AlignTop);
    grid->addWidget(remove_column_, 5, 1, Qt::AlignBottom);
    auto* save = new QPushButton(QStringLiteral("SQL"), this);
    save->setObjectName(QStringLiteral("cmd_save"));
    save->setToolTip(QStringLiteral("Запуск выборки"));
    save->setDefault(true);
    // Click focus keeps the button out of the Tab order.
    save->setFocusPolicy(Qt::ClickFocus);
    auto* cancel = new QPushButton(QStringLiteral("Закрыть"), this);
    cancel->setObjectName(QStringLiteral("cmd_cancel"));
    cancel->setFocusPolicy(Qt::ClickFocus);
    connect(save, &QPushButton::clicked, this, [this, save] {
        cmd_save_click();
        save->setFocus();
    });
    connect(cancel, &QPushButton::clicked, this, [this] { Release(); });
    grid->addWidget(save, 6, 1);
    grid->addWidget(cancel, 6, 2, Qt::AlignRight);
    resize(560, 520);
}

// Reads its arguments by position, as open_column_chooser() packs them: 0 the grid, 1 the column,
// 2 the cell value, 4 the mode. The others are not read here. Without a grid it answers false
// before any list is filled; a missing column is accepted.
bool csetsqlvisibility::Init(const std::vector<core::Value>& a) {
    grid_ = a.size() > 0 ? qobject_cast<grid::smart_grid*>(a[0].as_object()) : nullptr;
    column_ = a.size() > 1 ? qobject_cast<grid::SColumn*>(a[1].as_object()) : nullptr;
    if (!grid_) return false;
    value_ = a.size() > 2 ? a[2] : core::Value();
    mode_ = a.size() > 4 ? int(a[4].as_double()) : 4;
    // Any mode but 5 counts as 4, so the other methods have just two cases to handle.
    if (mode_ != 5) mode_ = 4;
    set_caption(
        (mode_ == 4 ? QStringLiteral(" SQL группировка колонок (полей) ") : QStringLiteral(" SQL (колонок (полей))")) +
        QStringLiteral(" из ") + grid_->RecordSource());
    // Positions start at 1, and one without a column is skipped. The item shows the trimmed
    // caption and keeps the column's object name as its data.
    for (int pos = 1; pos <= grid_->ColumnCount(); ++pos)
        if (grid::SColumn* c = grid_->columnbyorder(pos)) {
            auto* item = new QListWidgetItem(core::alltrim(c->Caption_Original()), Listout);
            item->setData(Qt::UserRole, c->objectName());
        }
    // Mode 5 has no sums. The SUM controls are disabled as well as hidden, and enable_buttons()
    // leaves them alone in this mode.
    if (mode_ == 5) {
        group_label_->setText(QStringLiteral("Сортировка для Order by"));
        for (QWidget* w : {static_cast<QWidget*>(Listin), static_cast<QWidget*>(sum_label_),
                           static_cast<QWidget*>(add_sum_), static_cast<QWidget*>(remove_sum_)}) {
            w->setVisible(false);
            w->setEnabled(false);
        }
    }
    enable_buttons();
    return true;
}

void csetsqlvisibility::add_to(QListWidget* to) {
    QList<QListWidgetItem*> picked = Listout->selectedItems();
    // selectedItems() promises no order, so the items are sorted by row: picking row 5 and then
    // row 2 adds row 2 first.
    std::sort(picked.begin(), picked.end(), [this](auto* a, auto* b) { return Listout->row(a) < Listout->row(b); });
    for (QListWidgetItem* i : picked) {
        // Listout keeps its items, so one column can go into several lists. The copy is cut to 30
        // characters and then trimmed: a caption of 34 characters loses its last 4.
        // cmd_save_click() matches SUM items by prefix, so a cut name still finds its field.
        auto* copy = new QListWidgetItem(i->text().left(30).trimmed(), to);
        copy->setData(Qt::UserRole, i->data(Qt::UserRole).toString().left(30).trimmed());
    }
    enable_buttons();
}

void csetsqlvisibility::drop_onto(QListWidget* target, QListWidget* source) {
    if (!target || !source || target == source) return;
    // Dropping on the column list means taking the columns back: the source loses its selected
    // items and Listout gains none, as it never lost them.
    if (target == Listout) {
        remove_from(source);
        return;
    }
    if (target == Listin && mode_ != 4) return;
    add_to(target);
}

void csetsqlvisibility::remove_from(QListWidget* from) {
    QList<int> rows;
    for (QListWidgetItem* i : from->selectedItems()) rows << from->row(i);
    // Rows are deleted from the bottom up. With rows 1 and 3 selected, taking row 1 first would
    // move row 3 to 2 and the wrong item would go next.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    // takeItem() hands the item over to the caller, so it must be deleted here.
    for (int r : rows) delete from->takeItem(r);
    enable_buttons();
}

// Must run after each change to the lists. It goes by the number of items, not by the selection,
// so an enabled button may find nothing selected and then changes nothing.
void csetsqlvisibility::enable_buttons() {
    if (mode_ == 4) {
        add_sum_->setEnabled(Listout->count() > 0);
        remove_sum_->setEnabled(Listin->count() > 0);
        remove_group_->setEnabled(ListGroup->count() > 0);
    } else {
        remove_group_->setEnabled(true);
    }
    add_group_->setEnabled(Listout->count() > 0);
    add_column_->setEnabled(Listout->count() > 0);
    remove_column_->setEnabled(ListColumn->count() > 0);
}

bool csetsqlvisibility::cmd_save_click() {
    // grid_ is a QPointer: it turns null if the grid is destroyed while this window is open.
    if (!grid_) return false;
    tables::Cursor* c = grid_->cursor();
    if (!c) return false;
    grouping how;
    how.mode = mode_;
    QStringList terms;
    if (mode_ == 4)
        for (const QString& item : texts(Listin))
            for (int i = 0; i < c->field_count(); ++i) {
                const QString f = c->field_name(i);
                // Matches by prefix and ignores case, because add_to() may have cut the name. Each
                // field that begins with the item gives a term.
                if (!f.startsWith(item, Qt::CaseInsensitive)) continue;
                // Every numeric type sums directly; other columns sum the number read from their text.
                const bool number = is_number_type(c->field_type(i));
                // A numeric field PRICE gives "SUM(PRICE) AS PRICE", a text one "SUM(VAL(PRICE))
                // AS PRICE". The result column keeps the field's name either way.
                terms << (number ? QStringLiteral("SUM(%1) AS %1").arg(f)
                                 : QStringLiteral("SUM(VAL(%1)) AS %1").arg(f));
                how.text_numbers = !number;
            }
    how.sums = terms.join(u',');
    how.group = texts(ListGroup).join(u',');
    how.columns = texts(ListColumn).join(u',');
    // Mode 4 needs select and group columns, but the SUM list may be empty. Mode 5 needs select
    // columns only, so its order list may be empty.
    if (mode_ == 4 && (ListColumn->count() == 0 || ListGroup->count() == 0)) {
        ui::prompts().wait(QStringLiteral("выберите, поля для SQL и группы"));
        return false;
    }
    if (mode_ == 5 && ListColumn->count() == 0) {
        ui::prompts().wait(QStringLiteral("выберите, поля для SQL"));
        return false;
    }
    return selectquery4(*grid_, column_, value_, how) != nullptr;
}

bool csetsqlvisibility::KeyPress(int nKeyCode, int) {
    if (nKeyCode == 27 || nKeyCode == 13) {
        Release();
        return true;
    }
    return false;
}

void csetsqlvisibility::Destroy() {
    if (browse::status_line_on()) ui::prompts().status_visible(false);
}

csetsqlvisibility* open_column_chooser(grid::smart_grid& g, grid::SColumn* column, int mode) {
    // The form is registered at the first opening; later calls find it there.
    if (!ui::forms().is_registered(QStringLiteral("a1sqlgroup")))
        ui::forms().register_form(QStringLiteral("a1sqlgroup"), [] { return new csetsqlvisibility; });
    // Each opening gets a fresh name. The published name and the one in the open options must be
    // the same.
    const QString name = QStringLiteral("VisibilityForm_") + core::unique_name();
    browse::publish(QStringLiteral("lc_SearchForm"), core::Value::text(name));
    core::Value value;
    if (column)
        if (tables::Cursor* c = g.cursor()) {
            const int i = c->field_index(column->Caption_Original());
            // The value keeps its default when there is no column or cursor, the caption is not a
            // field name, or the cursor is at its end.
            if (i >= 0 && !c->eof()) value = c->value(i);
        }
    auto* host = dynamic_cast<browse::frmTest2*>(g.host());
    // The order is fixed, because Init() picks the arguments by index: one inserted before the
    // mode would shift it away from index 4. Without a frmTest2 host the last two are false.
    std::vector<core::Value> args{
        core::Value::object(&g),
        core::Value::object(column),
        value,
        core::Value::text(column && column->SHeader1 ? column->SHeader1->Caption() : QString()),
        core::Value::number(mode),
        core::Value::text(g.RecordSource()),
        core::Value::text(QString()),
        host ? host->pclon : core::Value::logical(false),
        host ? host->file3 : core::Value::logical(false)};
    ui::OpenOptions o;
    o.name = name;
    return qobject_cast<csetsqlvisibility*>(ui::forms().open(QStringLiteral("a1sqlgroup"), args, o));
}

}  // namespace query
