// The smart grid's class: making it, its rows and columns, its properties,
// binding it to a table and its drill-down events; the Qt events are in
// smart_grid_events.cpp, the other topics in smart_grid_*.cpp.

#include "grid/filter_text.h"
#include "grid/smart_grid.h"

#include "core/conv.h"
#include "core/error.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "grid/cell_delegate.h"
#include "grid/grid_header.h"
#include "grid/grid_model.h"
#include "grid/header_pictures.h"
#include "grid/itog_grid.h"
#include "grid/marks.h"
#include "grid/not_ready.h"
#include "shell/program_functions.h"
#include "tables/cursor.h"
#include "tables/literal.h"
#include "tables/row_set.h"
#include "tables/session.h"
#include "ui/form.h"
#include "ui/forms.h"
#include "ui/hot_keys.h"
#include "ui/prompts.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <cmath>

#include "ui/key_codes.h"

namespace grid {

namespace {

constexpr int host_margin = 56;  // the grid is the host's height less this
constexpr int grid_line_width = 1;
constexpr int default_column_width = 75;
constexpr int horizontal_scroll_min = 4;  // Scrolled directions above 3 are horizontal

// The registration runs inside the initializer of a static local, so the first grid triggers it
// and later calls only return the stored true.
bool program_functions_ready() {
    // The sort keys call NumToStr and Revers; registering twice is harmless.
    static const bool done = [] {
        shell::register_program_functions();
        return true;
    }();
    return done;
}

Qt::Alignment alignment_of(int code, char type) {
    // Alignment codes: 0 left, 1 right, 2 centre, 3 automatic (numbers right).
    switch (code) {
        case 1: return Qt::AlignRight | Qt::AlignVCenter;
        case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
        case 3: break;
        default: break;
    }
    const bool number = kind_of(type) == filter_kind::number;
    return (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

}  // namespace

// Spaces around the numbers are accepted and each part is clamped, so "300, 0, -5" gives 255,0,0.
// Two parts, four parts or a word such as "red" give black, so the result is a valid colour
// whatever the text.
QColor color_of(const QString& rgb) {
    const QStringList parts = rgb.split(QLatin1Char(','));
    if (parts.size() != 3) return QColor(0, 0, 0);
    bool ok[3];
    const int r = parts[0].trimmed().toInt(&ok[0]);
    const int g = parts[1].trimmed().toInt(&ok[1]);
    const int b = parts[2].trimmed().toInt(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2]) return QColor(0, 0, 0);
    return QColor(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
}

// Red sits in the lowest byte, the reverse of the usual RRGGBB order. The default line colour
// 192,192,192 becomes 192 + 49152 + 12582912 = 12632256. The alpha channel is dropped.
int rgb_number(const QColor& c) { return c.red() + 256 * c.green() + 65536 * c.blue(); }

// The order of the steps matters. The header must exist before its height is set, the model before
// the signals are connected, and Init comes last because it records the header and row heights set
// here as the defaults. Header, model and delegate have the grid as parent, so Qt deletes them
// with it.
smart_grid::smart_grid(QWidget* host, const QString& name) : QTableView(host) {
    setObjectName(name);
    program_functions_ready();
    header_ = new GridHeader(this);
    setHorizontalHeader(header_);
    header_->setSectionResizeMode(QHeaderView::Interactive);
    header_->setDefaultSectionSize(default_column_width);
    verticalHeader()->hide();  // no record mark column
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setEditTriggers(QAbstractItemView::NoEditTriggers);  // read-only
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    // The current row stays highlighted when the grid loses the focus.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
    set_HeaderHeight(17);
    set_RowHeight(QFontMetrics(font()).height() + 4);
    model_ = new GridModel(this);
    setModel(model_);
    setItemDelegate(new cell_delegate(this));
    connect(model_, &GridModel::count_changed, this, &smart_grid::on_count);
    // Rows that come before the first paint have their texts laid out ahead of it.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // The keys of this cache are row and column pairs, which stand for other cells once the
        // model is reset, so it is emptied before new texts are prepared.
        prepared_cells_.clear();
        if (isVisible()) prepare_screen();
    });
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] {
        if (isVisible() && !model_->painted()) prepare_screen();
    });
    connect(header_, &QHeaderView::sectionMoved, this, &smart_grid::on_section_moved);
    connect(header_, &QHeaderView::sectionResized, this, &smart_grid::on_section_resized);
    Init();
}

smart_grid::~smart_grid() = default;

grid_host_form* smart_grid::host() const { return host_of(this); }

// Without a host, or with a page number of zero or less, the grid works in session 1, so callers
// get a positive number in every case.
int smart_grid::page_session() const {
    grid_host_form* h = host();
    const int s = h ? h->PageN() : 1;
    return s > 0 ? s : 1;
}

// The cursor is looked up by alias on each call and not kept, so a table closed elsewhere does not
// leave a stale pointer in the grid. Errors of the lookup become null, which is the one case
// callers have to test.
tables::Cursor* smart_grid::cursor() const {
    if (RecordSource_.isEmpty()) return nullptr;
    try {
        return tables::session(page_session()).cursor(RecordSource_);
    } catch (const core::Error&) {
        return nullptr;
    }
}

tables::RowSet* smart_grid::rows() const { return model_->rows(); }

// The number comes from the table's cursor and not from the view. It is read before the reset, and
// the same record is then searched for among the new rows.
void smart_grid::reset_rows() {
    const qint64 keep = current_recno();
    model_->reset();
    show_record_row(keep);
}

// Only the view moves here; the table's cursor stays where it is. A record number of 0, or a
// record that the filter hides, puts the view on the first row. With no rows nothing becomes
// current.
void smart_grid::show_record_row(qint64 recno) {
    model_->catch_up();
    // A reset of the model forgets the current cell: the column stays the last one shown.
    const int col = std::max(0, currentIndex().isValid() ? currentIndex().column() : last_column_);
    // While this counter is above zero, a change of the current cell comes from the grid following
    // the cursor and not from the user. Every path must reach the matching decrement at the end.
    following_++;
    if (!model_->complete() && recno > 0) {
        // Finding a record in an order needs the whole count: the first rows
        // show at once and the view goes to the record when the count ends.
        locate_after_count_ = recno;
        if (model_->rowCount() > 0) setCurrentIndex(model_->index(0, col));
    } else {
        locate_after_count_ = 0;
        // row_of gives -1 for a record that is not among the rows, which leads to the first-row
        // branch below.
        const int r = recno > 0 ? model_->row_of(recno) : -1;
        if (r >= 0) {
            setCurrentIndex(model_->index(r, col));
            scrollTo(model_->index(r, col));
        } else if (model_->rowCount() > 0) {
            setCurrentIndex(model_->index(0, col));
        }
    }
    following_--;
}

// Called as the model's row count grows and once more when it is final. It gives the view a
// current cell as soon as there is a row, and finishes the search that show_record_row put off.
void smart_grid::on_count(qint64 rows, bool complete) {
    if (rows > 0 && !currentIndex().isValid()) {
        // The first rows arrived: the view stands on the first one, the cursor stays.
        following_++;
        // The last column is limited to those that exist now. With 5 columns, a last column of 7
        // becomes 4, and the initial -1 becomes 0.
        setCurrentIndex(model_->index(0, std::max(0, std::min(last_column_, ColumnCount() - 1))));
        following_--;
    }
    if (complete && locate_after_count_ > 0) {
        const qint64 recno = locate_after_count_;
        // Cleared before the call below, because show_record_row sets this field itself.
        locate_after_count_ = 0;
        // If the cursor has gone to another record during the count, the postponed search is
        // dropped, so the view does not jump back to the old record.
        if (current_recno() == recno) show_record_row(recno);
    }
    emit row_count_known(rows, complete);
}

// Indexes start at 1: Columns(1) is the first element, while 0 and ColumnCount() + 1 give null.
SColumn* smart_grid::Columns(int index) const {
    return index >= 1 && index <= int(columns_.size()) ? columns_[size_t(index - 1)] : nullptr;
}

SColumn* smart_grid::column_named(const QString& name) const {
    for (SColumn* c : columns_)
        if (c->objectName().compare(name, Qt::CaseInsensitive) == 0) return c;
    return nullptr;
}

int smart_grid::column_index(const SColumn* c) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i] == c) return int(i) + 1;
    return 0;
}

qint64 smart_grid::recno_of_row(int row) const { return model_->recno_at(row); }
int smart_grid::row_of_recno(qint64 recno) const { return model_->row_of(recno); }

qint64 smart_grid::current_recno() const {
    tables::Cursor* c = cursor();
    return c && !c->eof() ? c->recno() : 0;
}

// Zero, a negative number or a record the cursor refuses leads to the top of the table. The view
// is then placed by the record really reached, not by the number asked for.
void smart_grid::go_record(qint64 recno) {
    tables::Cursor* c = cursor();
    if (!c) return;
    try {
        if (recno > 0)
            c->go(recno);
        else
            c->go_top();
    } catch (const core::Error&) {
        c->go_top();
    }
    show_record_row(current_recno());
}

// A mark wins over the current row, so a marked current row shows the mark colour. Marks count
// only when multiple selection was on at the last apply_coloring, and an invalid colour lets the
// column's own colour show.
QColor smart_grid::row_back_color(qint64 recno) const {
    const GridModel::Coloring& k = model_->coloring();
    if (!k.on || recno <= 0) return {};
    if (k.multi && marks_contain(SelectedRecNo, recno)) return k.marked;
    if (recno == k.current_recno) return k.current;
    return {};
}

QString smart_grid::full_path() const {
    QStringList parts;
    for (const QWidget* w = this; w; w = w->parentWidget()) {
        if (!w->objectName().isEmpty()) parts.prepend(w->objectName());
        // Tested after the name is added, so the window or form at the top contributes the first
        // part of the path. Widgets without a name are left out.
        if (w->isWindow() || qobject_cast<const ui::Form*>(w)) break;
    }
    return parts.join(QLatin1Char('.')).toUpper();
}

int smart_grid::top_in_window() const {
    const QWidget* top = window();
    if (grid_host_form* h = host()) top = h->host_window();
    return top ? mapTo(top, QPoint(0, 0)).y() : y();
}

bool smart_grid::over_record_limit() const {
    tables::Cursor* c = cursor();
    return c && c->reccount() >= record_limit;
}

// A hidden header counts as 0, so a height of 0 set through set_HeaderHeight also reads back as 0.
int smart_grid::HeaderHeight() const { return header_->isHidden() ? 0 : header_->height(); }

void smart_grid::set_HeaderHeight(int h) {
    header_->setVisible(h > 0);
    header_->setFixedHeight(std::max(0, h));
}

int smart_grid::RowHeight() const { return verticalHeader()->defaultSectionSize(); }

void smart_grid::set_RowHeight(int h) {
    // The lower bound goes down first, since the header view may otherwise hold a small row height
    // up to its own minimum.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(std::max(1, h));
}

void smart_grid::set_LockColumns(int n) {
    LockColumns_ = std::max(0, n);
    if (oAgrGrid) oAgrGrid->update();
}

int smart_grid::ActiveColumn() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() + 1 : 0;
}

int smart_grid::ActiveRow() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() + 1 : 0;
}

// The column at the left edge is found by its model index and then turned into its place on
// screen, because the user can drag columns out of model order. The result is 0 when no column
// lies there.
int smart_grid::LeftColumn() const {
    const int logical = columnAt(0);
    return logical < 0 ? 0 : header_->visualIndex(logical) + 1;
}

int smart_grid::RelativeColumn() const {
    const QModelIndex i = currentIndex();
    if (!i.isValid()) return 0;
    // With the current column at display position 5 and position 3 leftmost, the result is 5 - 3 +
    // 1 = 3. A current column scrolled off to the left gives zero or less: position 1 would give
    // -1.
    return header_->visualIndex(i.column()) + 1 - LeftColumn() + 1;
}

void smart_grid::set_GridLineColor(const QColor& c) {
    GridLineColor_ = c;
    setStyleSheet(QStringLiteral("QTableView { gridline-color: %1; }").arg(c.name()));
}

int smart_grid::property_width(const SColumn* c) const {
    const size_t i = size_t(c->index() - 1);
    return i < widths_.size() ? widths_[i] : default_column_width;
}

// Widths are kept by column index, apart from the header view, so they can be set before sections
// exist. Storing a width for column 3 in an empty list first fills it with 75, 75, 75 and then
// replaces the third.
void smart_grid::store_width(const SColumn* c, int w) {
    const size_t i = size_t(c->index() - 1);
    if (widths_.size() <= i) widths_.resize(i + 1, default_column_width);
    widths_[i] = w;
}

void smart_grid::header_changed(SColumn* c) {
    // A column the model does not know yet is passed over without loss: sync_columns calls this
    // again for each column once the model has its list.
    if (!c->SHeader1 || c->section() >= model_->columnCount()) return;
    const SHeader* h = c->SHeader1;
    GridModel::Header out;
    out.caption = h->Caption();
    out.tooltip = h->ToolTipText();
    out.picture = header_picture(h->Picture());
    out.fore = h->ForeColor();
    out.back = h->BackColor();
    model_->set_header(c->section(), out);
}

// A hidden header has height 0, so no point hits it. The space to the right of the last column has
// no logical index and is not a hit either.
bool smart_grid::header_hit(int x, int y) const {
    return y >= 0 && y < HeaderHeight() && x >= 0 && header_->logicalIndexAt(x) >= 0;
}

// ---- Class, state and events -------------------------------------------------

void smart_grid::Init() {
    // Step 2: names of the marking cursors; step 4: the window's find box.
    cr_SelectedRecords = core::unique_name();
    cr_SelectedRecNo = core::unique_name();
    CurrentRow_ = 0;
    ensure_find_box();
    // Step 8: the defaults the reset to defaults restores.
    Default_HeaderHeight = HeaderHeight();
    Default_RowHeight = RowHeight();
    Default_GridLineColor = rgb_number(GridLineColor_);
    if (grid_host_form* h = host()) session_at_init_ = h->PageN();
    // Step 9: the stored layout of the columns that exist now.
    if (!columns_.empty()) apply_stored_layout();
}

// The layout is stored first because the columns are deleted right after. The pointers handed out
// by Columns and columns() are invalid from then on.
void smart_grid::drop_columns() {
    // The columns go: a layout changed since it was last stored is stored now.
    if (!columns_.empty()) store_layout_now();
    layout_kept_ = layout_dirty_ = false;
    for (SColumn* c : columns_) delete c;
    columns_.clear();
    widths_.clear();
    CurrentColumn = nullptr;
}

// The old columns go even when the record source is not open. Otherwise the model is bound first,
// the columns are made, and only then does sync_columns create the header sections that widths can
// be applied to.
void smart_grid::build_columns() {
    // One SColumn per field, in field order, bound to alias.field.
    drop_columns();
    tables::Cursor* c = cursor();
    if (!c) {
        model_->bind(nullptr);
        return;
    }
    model_->bind(c);
    for (int i = 0; i < c->field_count(); ++i) {
        auto* col = new SColumn(this, i + 1, QStringLiteral("SColumn%1").arg(i + 1));
        columns_.push_back(col);
        col->set_ControlSource(c->alias().toLower() + QLatin1Char('.') + c->field_name(i).toLower());
        col->Default_Caption_Assign(c->field_name(i).toLower());
        col->SHeader1->Init();
        col->Default_Order = i + 1;
    }
    sync_columns();
    for (SColumn* col : columns_) {
        header_->resizeSection(col->section(), property_width(col));
        // Read back after the section has been resized, so the default is the width this column
        // has at creation.
        col->Default_Width = col->Width();
    }
    bound_alias_ = c->alias();
    // The alias and this stamp are what recordsource_assign compares to tell the same table from
    // one reopened under the same alias with other fields.
    bound_layout_ = c->layout_stamp();
}

void smart_grid::sync_columns() {
    tables::Cursor* c = cursor();
    std::vector<GridModel::Column> specs;
    for (SColumn* col : columns_) {
        GridModel::Column s;
        s.field = col->field();
        s.expression = col->ControlSource();
        // A column bound to an expression has a negative field number. Its type then comes from
        // the column's own value and its decimals count as 0.
        s.type = c && s.field >= 0 ? c->field_type(s.field) : col->value_type();
        s.decimals = c && s.field >= 0 ? c->field_decimals(s.field) : 0;
        s.zero_blank = col->Format.contains(QLatin1Char('Z'), Qt::CaseInsensitive);
        s.align = alignment_of(col->Alignment, s.type);
        s.back = col->BackColor;
        s.fore = col->ForeColor;
        QFont f(col->FontName, col->FontSize);
        f.setBold(col->FontBold);
        f.setItalic(col->FontItalic);
        s.font = f;
        specs.push_back(std::move(s));
    }
    // The model must get its columns before the loop below, since header_changed ignores sections
    // beyond the model's column count and resizing needs existing sections.
    model_->set_columns(std::move(specs));
    for (SColumn* col : columns_) {
        header_changed(col);
        if (col->section() < header_->count()) header_->resizeSection(col->section(), property_width(col));
    }
}

void smart_grid::apply_coloring() {
    // The colours as they are at this moment; the current row is the record
    // current at the binding, not the record under the cursor.
    GridModel::Coloring k;
    k.on = DefaultColoring;
    k.multi = IsMultiSelect;
    k.current = color_of(RowColor);
    k.marked = color_of(SelectedRowsColor);
    k.current_recno = qint64(CurrentRow_);
    // This is a pointer to the grid's own string, unlike the values above. Later marks are
    // therefore visible through it, while a change of the colours or switches needs apply_coloring
    // again.
    k.marks = &SelectedRecNo;
    model_->set_coloring(k);
}

// CurrentRow passes through 0 before it takes the record number. Since currentrow_assign compares
// with the value before, its hooks run on every binding to an open table with a current record,
// even when the record is the same as last time.
void smart_grid::recordsource_assign(const QString& alias) {
    // 1. Store; an empty source removes the totals row.
    RecordSource_ = alias.trimmed();
    if (RecordSource_.isEmpty()) {
        clearaggregate();
        drop_columns();
        model_->bind(nullptr);
        bound_alias_.clear();
        return;
    }
    // 3. CurrentRow 0 until the alias is known to be open.
    currentrow_assign(0);
    tables::Cursor* c = cursor();
    if (!c) {
        // Not open: nothing of an earlier table stays bound.
        drop_columns();
        model_->bind(nullptr);
        // Forgetting the alias makes the next successful binding build the columns anew.
        bound_alias_.clear();
        return;
    }
    // The columns are made once per table; binding the same table again
    // (after a sort) keeps them and their sort and filter state.
    if (columns_.empty() || bound_alias_.compare(c->alias(), Qt::CaseInsensitive) != 0 ||
        bound_layout_ != c->layout_stamp())
        build_columns();
    // 4. The current record and the row colours.
    currentrow_assign(double(current_recno()));
    // Must follow the assignment of CurrentRow, whose value is copied into the colouring.
    apply_coloring();
    show_record_row(current_recno());
    viewport()->update();
}

void smart_grid::height_assign(int) {
    // The assigned value is not used: the grid follows its window.
    grid_host_form* h = host();
    const QWidget* win = h ? h->host_window() : parentWidget();
    int target = height();
    // With MinHeight 30, a window 600 high gives 600 - 56 = 544, and one only 20 high counts as
    // 30, which ends at 0 after the clamp. With MinHeight 0 the grid loses DeltaY from its present
    // height at each assignment.
    if (MinHeight > 0)
        target = std::max(win ? win->height() : height(), MinHeight) - host_margin;
    else
        target = height() - DeltaY;
    resize(width(), std::max(0, target));
    // The find box of this grid stays on the grid's last row.
    QWidget* box = h ? h->Ctl_FF() : nullptr;
    // The box is moved only if it is shown, not docked elsewhere, and its GRID_PARENT names this
    // grid, since another grid of the window may be using it. For a top of 40, a height of 544 and
    // rows of 17 it goes to 40 + 544 - 17 - 2 = 565.
    if (box && box->isVisible() && DockFindOrFiltr == 0 &&
        box->property("GRID_PARENT").toString().toUpper() == full_path())
        move_find_box(top_in_window() + height() - RowHeight() - 2 * grid_line_width);
}

void smart_grid::width_assign(int w) {
    const int old = width();
    resize(std::max(0, w), height());
    grid_host_form* h = host();
    const QWidget* win = h ? h->host_window() : window();
    // Columns are stretched only in a visible window, so sizes given while the window is being
    // built leave their widths alone.
    if (w != old && win && win->isVisible()) resizeallcolumns(core::Value::number(old), core::Value::number(w));
}

// Spreads a change of the grid's width evenly over the columns that allow it. Values that are not
// numbers count as 0, and equal widths change nothing.
void smart_grid::resizeallcolumns(const core::Value& old_width, const core::Value& new_width) {
    const double o = old_width.is_numeric() ? old_width.as_double() : 0;
    const double n = new_width.is_numeric() ? new_width.as_double() : 0;
    if (o == n) return;
    std::vector<SColumn*> resizable;
    for (SColumn* c : columns_)
        if (c->IsResize && c->Resizable) resizable.push_back(c);
    // Also keeps the division below from dividing by zero.
    if (resizable.empty()) return;
    // The remainder of the division is not spread.
    const int delta = int(std::trunc((n - o) / double(resizable.size())));
    // From 800 to 1000 with three columns, each gains 66 and 2 pixels stay unused. When shrinking,
    // a column stops at its MinWidth, so the columns together may give up less than asked.
    for (SColumn* c : resizable) c->set_Width(std::max(c->MinWidth, c->Width() + delta));
}

// Searches the session's cursors for the first relation that points at this grid's table and turns
// its present value into a filter of the form key=value. An empty text means there is no such
// relation or its value cannot be used.
QString smart_grid::getrelationfilter() {
    tables::Cursor* a = cursor();
    if (RecordSource_.isEmpty()) return {};
    tables::Session& s = tables::session(page_session());
    const int selected = s.selected_area();
    QString result;
    bool found = false;
    for (tables::Cursor* p : s.cursors()) {
        for (int n = 1; !found; ++n) {
            const QString target = p->relation_target(n);
            // Relations are numbered from 1 and an empty target marks the end of this cursor's
            // list.
            if (target.isEmpty()) break;
            if (target.compare(RecordSource_, Qt::CaseInsensitive) != 0) continue;
            // Set before the evaluation, so a relation whose expression fails ends the whole
            // search with an empty result and no later relation is tried.
            found = true;
            // L: the key of the grid table's controlling index; without one,
            // the relation goes by record number.
            QString key = a ? a->order_key().trimmed() : QString();
            core::Value v;
            try {
                v = tables::evaluate(p->relation_text(n), &s, p);
            } catch (const core::Error&) {
                break;
            }
            // Without a controlling index only a numeric value makes sense, as a record number
            // compared with RECNO(). A text or date value then gives no filter.
            if (key.isEmpty()) {
                if (v.is_numeric())
                    key = QStringLiteral("RECNO()");
                else
                    break;
            }
            if (v.is_numeric())
                result = key + QLatin1Char('=') + tables::literal(v).trimmed();
            else if (v.is_text())
                result = key + QLatin1Char('=') + tables::literal(v.as_string());
            else if (v.kind() == core::Value::Kind::Date && !v.is_empty_date()) {
                // Year, month and day go in as plain numbers without leading zeros. Empty dates
                // and other kinds of value leave the result empty.
                const QDate d = v.as_qdate();
                result = key + QStringLiteral("={^%1.%2.%3}").arg(d.year()).arg(d.month()).arg(d.day());
            }
        }
        if (found) break;
    }
    // The work area selected on entry is selected again if it is still open, so callers see no
    // change of area.
    if (s.used(selected)) s.select(selected);
    return result;
}

void smart_grid::displayactivate(cell_box* box) {
    // The active cell box is kept twice, in the grid and in a public variable of the same name for
    // code that reads program variables. Destroy clears both.
    CurrentColumn = box;
    core::Vars& v = core::vars();
    if (!v.exists(QStringLiteral("CurrentColumn"))) v.declare_public(QStringLiteral("CurrentColumn"));
    v.set(QStringLiteral("CurrentColumn"), core::Value::object(box));
}

void smart_grid::AfterRowColChange(int column_index) {
    // 1. Hot keys of an earlier cell's tools go (the right button is never bound program-wide).
    for (const QKeySequence& k : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::Key_F7)})
        if (ui::key_bound(k)) ui::unbind_key(k);
    // 2. The record of the row is remembered for the filter, totals and copy steps.
    if (tables::Cursor* c = cursor(); c && !c->eof() && c->recno() > 0) Recno = double(c->recno());
    // 3. The totals column of the active column is highlighted.
    if (column_index > 0 && oAgrGrid && oAgrGrid->isVisible()) {
        // All totals cells go back to white first because the column highlighted last is not
        // remembered. With a column index of 0 the earlier highlight stays.
        for (int i = 1; i <= oAgrGrid->column_count(); ++i) oAgrGrid->set_column_color(i, QColor(255, 255, 255));
        oAgrGrid->set_column_color(column_index, QColor(160, 255, 255));
        oAgrGrid->viewport()->update();
    }
    // 4. The host redraws; 5. the status line goes.
    if (grid_host_form* h = host()) h->Refresh();
}

void smart_grid::Resize() {
    if (oAgrGrid && oAgrGrid->isVisible() && cursor()) {
        // The totals row is fitted to the new size before AfterRowColChange colours and repaints
        // it.
        setsizepositoggrid();
        AfterRowColChange(AfterIndecs);
    }
}

void smart_grid::RightClick() { displayshotcutmenu(); }

void smart_grid::adjust_host_controls() {
    // The window's proportional resizer, when it has one, takes the new layout.
    grid_host_form* h = host();
    QObject* win = h ? static_cast<QObject*>(h->host_window()) : window();
    if (!win) return;
    for (QObject* o : win->children()) {
        QString cls = QString::fromLatin1(o->metaObject()->className());
        // Removes the namespace, so a class "a::Resizable" is compared as "Resizable". Without a
        // colon lastIndexOf gives -1 and the whole name is kept.
        cls = cls.mid(cls.lastIndexOf(QLatin1Char(':')) + 1);
        if (cls.toUpper() == QLatin1String("RESIZABLE")) {
            // The call goes by name through Qt's meta-object system, so the grid needs no header
            // of that class. AdjustControls has to be a slot or invokable method taking a bool.
            QMetaObject::invokeMethod(o, "AdjustControls", Q_ARG(bool, true));
            return;
        }
    }
}

void smart_grid::makequery(const core::Value& report_id) {
    const double id = report_id.is_numeric() ? report_id.as_double() : 0;
    grid_host_form* h = host();
    ui::forms().open_modal(QStringLiteral("Grid_Query"),
                           {core::Value::object(h ? h->host_window() : nullptr), core::Value::object(this),
                            core::Value::number(id), core::Value::text(CaptionReport)});
    tables::Session& s = tables::session(page_session());
    // The dialog is modal, so this runs after it has closed. A _Param cursor left open in the
    // session would otherwise outlive the query.
    if (s.used(QStringLiteral("_Param"))) s.close(QStringLiteral("_Param"));
}

// Mode 1, also used when the argument is not a number, opens the table in a window of its own. Any
// other mode shows the field list in a message box.
void smart_grid::viewdatasource(const core::Value& mode_in) {
    const int mode = mode_in.is_numeric() ? int(mode_in.as_double()) : 1;
    tables::Cursor* c = cursor();
    if (!c) return;
    if (mode == 1) {
        ui::forms().open(QStringLiteral("grid_window"),
                         {core::Value::text(c->alias()), core::Value::number(page_session())});
        return;
    }
    if (c->field_count() == 0) return;
    const QFontMetrics fm(QFont(QStringLiteral("Arial"), 8));
    // At least 1, because the tab calculation below divides by it.
    const double avg = std::max(1, fm.averageCharWidth());
    QString text = QStringLiteral("\tN.\tName\t\t\t\t\tТype\tLen\r") + QString(70, QLatin1Char('-'));
    for (int i = 0; i < c->field_count(); ++i) {
        const QString name = c->field_name(i);
        // A tab is taken as four average characters. A name 40 pixels wide at an average of 5
        // fills 2 tabs, so 4 follow it; longer names still get one.
        const int tabs = std::max(1, 6 - int(fm.horizontalAdvance(name) / avg / 4));
        text += QStringLiteral("\r\t%1.\t%2").arg(i + 1).arg(name) + QString(tabs, QLatin1Char('\t')) +
                QLatin1Char('\t') + QChar::fromLatin1(c->field_type(i)) + QLatin1Char('\t');
        text += c->field_decimals(i) > 0 ? QStringLiteral("(%1,%2)").arg(c->field_width(i)).arg(c->field_decimals(i))
                                         : QStringLiteral("(%1)").arg(c->field_width(i));
    }
    ui::prompts().box(text, QStringLiteral("Структура таблицы ") + c->alias(), ui::Icon::Exclamation);
}

// The earlier value is stored even when nothing changed. The hooks run after both fields are set,
// and not for 0, which stands for no current row.
void smart_grid::currentrow_assign(double value) {
    PreviousCurrentRow = CurrentRow_;
    CurrentRow_ = value;
    if (value != PreviousCurrentRow && value != 0) {
        call_hook(CurrentRecordRefresh);
        call_hook(AfterRowChange);
    }
}

void smart_grid::showresize(smart_grid* grid) {
    smart_grid* g = grid ? grid : this;
    int visible = 0;
    for (SColumn* c : g->columns_) visible += c->Visible() ? 1 : 0;
    if (visible == 0) return;
    grid_host_form* h = g->host();
    // The width comes from the host's main list grid when there is one, even if the columns belong
    // to another grid. With a width of 840 and 8 visible columns each gets (840 - 40) / 8 = 100.
    smart_grid* hosted = h && h->grdlistdocum() ? h->grdlistdocum() : g;
    const int w = (hosted->width() - 40) / visible;
    for (SColumn* c : g->columns_)
        if (c->Visible()) c->set_Width(w);
}

// ---- Drill-down events -----------------------------------------------------------

void smart_grid::Destroy() {
    oAgrGrid = nullptr;
    CurrentColumn = nullptr;
    core::Vars& v = core::vars();
    if (v.exists(QStringLiteral("CurrentColumn"))) v.set(QStringLiteral("CurrentColumn"), core::Value::object(nullptr));
    tables::Session* s = nullptr;
    try {
        s = &tables::session(page_session());
    } catch (const core::Error&) {
        // When the session cannot be reached there are no cursors left to close, and the OnSelect
        // hook does not run either.
        return;
    }
    auto close = [s](const QString& alias) {
        if (!alias.isEmpty() && s->used(alias)) s->close(alias);
    };
    close(Name_Summ_Grid);
    // After an error in the form only the totals cursor is closed. The grid's table, the marks and
    // the hook are left untouched.
    if (grid_host_form* h = host(); h && h->IsErrorInForm()) return;
    // The model lets go of the table before the cursor is closed, so it does not keep reading from
    // a closed one.
    model_->bind(nullptr);
    close(RecordSource_);
    close(cr_SelectedRecords);
    close(cr_SelectedRecNo);
    SelectedRecNo.clear();
    call_hook(OnSelect);
}

void smart_grid::Scrolled(int direction) {
    // Directions below 4 are vertical and do not shift the columns, so only horizontal scrolling
    // has to be passed on to the totals row.
    if (direction >= horizontal_scroll_min && oAgrGrid && oAgrGrid->isVisible()) {
        oAgrGrid->follow_scroll(this);
        oAgrGrid->viewport()->update();
    }
    viewport()->update();
}

// Puts the window's find box away when it is showing, whichever grid it served, and agrees in
// every case.
bool smart_grid::When() {
    if (grid_host_form* h = host())
        if (QWidget* box = h->Ctl_FF(); box && box->isVisible()) {
            box->hide();
            box->setEnabled(false);
        }
    return true;
}

}  // namespace grid
