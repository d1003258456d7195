#include "grid/smart_grid.h"

#include "core/unique_name.h"
#include "grid/itog_grid.h"
#include "grid/not_ready.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/form.h"

#include <QHeaderView>
#include <QScrollBar>

namespace grid {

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

int rgb_number(const QColor& c) { return c.red() + 256 * c.green() + 65536 * c.blue(); }

smart_grid::smart_grid(QWidget* host, const QString& name) : QTableView(host) {
    setObjectName(name);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->hide();
    set_HeaderHeight(17);
    Init();
}

smart_grid::~smart_grid() = default;

grid_host_form* smart_grid::host() const { return host_of(this); }

int smart_grid::page_session() const {
    grid_host_form* h = host();
    const int s = h ? h->PageN() : 1;
    return s > 0 ? s : 1;
}

tables::Cursor* smart_grid::cursor() const {
    if (RecordSource_.isEmpty()) return nullptr;
    try {
        return tables::session(page_session()).cursor(RecordSource_);
    } catch (...) {
        return nullptr;
    }
}

tables::RowSet* smart_grid::rows() const { return nullptr; }
void smart_grid::reset_rows() {}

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

qint64 smart_grid::recno_of_row(int) const { return 0; }
int smart_grid::row_of_recno(qint64) const { return -1; }

qint64 smart_grid::current_recno() const {
    tables::Cursor* c = cursor();
    return c && !c->eof() ? c->recno() : 0;
}

void smart_grid::go_record(qint64 recno) {
    tables::Cursor* c = cursor();
    if (!c) return;
    if (recno > 0) c->go(recno);
    else c->go_top();
}

QColor smart_grid::row_back_color(qint64 recno) const {
    if (!DefaultColoring || recno <= 0) return {};
    if (IsMultiSelect && SelectedRecNo.contains(QStringLiteral("<%1>").arg(recno))) return color_of(SelectedRowsColor);
    if (recno == qint64(CurrentRow_)) return color_of(RowColor);
    return {};
}

int smart_grid::HeaderHeight() const { return horizontalHeader()->isHidden() ? 0 : horizontalHeader()->height(); }

void smart_grid::set_HeaderHeight(int h) {
    horizontalHeader()->setFixedHeight(std::max(0, h));
}

int smart_grid::RowHeight() const { return verticalHeader()->defaultSectionSize(); }
void smart_grid::set_RowHeight(int h) { verticalHeader()->setDefaultSectionSize(std::max(1, h)); }
void smart_grid::set_LockColumns(int n) { LockColumns_ = std::max(0, n); }

int smart_grid::ActiveColumn() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() + 1 : 0;
}

int smart_grid::ActiveRow() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() + 1 : 0;
}

int smart_grid::LeftColumn() const {
    const int logical = columnAt(0);
    return logical < 0 ? 0 : horizontalHeader()->visualIndex(logical) + 1;
}

int smart_grid::RelativeColumn() const {
    const QModelIndex i = currentIndex();
    if (!i.isValid()) return 0;
    return horizontalHeader()->visualIndex(i.column()) + 1 - LeftColumn() + 1;
}

void smart_grid::set_GridLineColor(const QColor& c) { GridLineColor_ = c; }

int smart_grid::property_width(const SColumn* c) const {
    const size_t i = size_t(c->index() - 1);
    return i < widths_.size() ? widths_[i] : 75;
}

void smart_grid::store_width(const SColumn* c, int w) {
    const size_t i = size_t(c->index() - 1);
    if (widths_.size() <= i) widths_.resize(i + 1, 75);
    widths_[i] = w;
}

void smart_grid::header_changed(SColumn* c) {
    horizontalHeader()->headerDataChanged(Qt::Horizontal, c->section(), c->section());
}

bool smart_grid::header_hit(int, int y) const { return y >= 0 && y < HeaderHeight(); }

// ---- Class, state and events -------------------------------------------------

void smart_grid::Init() {
    cr_SelectedRecords = core::unique_name();
    cr_SelectedRecNo = core::unique_name();
    CurrentRow_ = 0;
    ensure_find_box();
    Default_HeaderHeight = HeaderHeight();
    Default_RowHeight = RowHeight();
    Default_GridLineColor = rgb_number(GridLineColor_);
}

void smart_grid::build_columns() {}
void smart_grid::drop_columns() {}
void smart_grid::apply_coloring() {}

void smart_grid::recordsource_assign(const QString& alias) {
    RecordSource_ = alias;
    if (alias.isEmpty()) clearaggregate();
    CurrentRow_ = 0;
}

void smart_grid::height_assign(int) {}
void smart_grid::width_assign(int w) { resize(w, height()); }
void smart_grid::resizeallcolumns(const core::Value&, const core::Value&) {}
QString smart_grid::getrelationfilter() { return {}; }
void smart_grid::displayactivate(cell_box* box) { CurrentColumn = box; }
void smart_grid::AfterRowColChange(int) {}
void smart_grid::Resize() {}
void smart_grid::RightClick() { displayshotcutmenu(); }
void smart_grid::makequery(const core::Value&) { not_ready(QStringLiteral("Конструктор запросов")); }
void smart_grid::viewdatasource(const core::Value&) {}

void smart_grid::currentrow_assign(double value) {
    PreviousCurrentRow = CurrentRow_;
    CurrentRow_ = value;
    if (value != PreviousCurrentRow && value != 0) {
        call_hook(CurrentRecordRefresh);
        call_hook(AfterRowChange);
    }
}

// ---- Sort by header ------------------------------------------------------------

void smart_grid::setorder(SHeader*, bool) {}
void smart_grid::clearorder(SHeader*) {}
void smart_grid::refreshorder() {}
void smart_grid::showpictureheader(SHeader*) {}
void smart_grid::showallpictureheader() {}
int smart_grid::calculscale(const core::Value&) const { return 0; }

// ---- Totals row ----------------------------------------------------------------

void smart_grid::setaggregatecolumn(SColumn*, bool) {}
void smart_grid::setaggregatecolumnall(SColumn*, bool) {}
void smart_grid::showaggregate(SColumn*) {}
void smart_grid::displayaggregate(SColumn*) {}
int smart_grid::refreshaggregate() { return 0; }
void smart_grid::clearaggregate(SColumn*) {}
void smart_grid::setsizepositoggrid(SColumn*) {}

// ---- Drill-down events -----------------------------------------------------------

void smart_grid::Destroy() {}
void smart_grid::Scrolled(int) {}
bool smart_grid::When() { return true; }
void smart_grid::showresize(smart_grid*) {}

// ---- Qt events -------------------------------------------------------------------

void smart_grid::keyPressEvent(QKeyEvent* e) { QTableView::keyPressEvent(e); }
void smart_grid::mousePressEvent(QMouseEvent* e) { QTableView::mousePressEvent(e); }
void smart_grid::mouseReleaseEvent(QMouseEvent* e) { QTableView::mouseReleaseEvent(e); }
void smart_grid::mouseDoubleClickEvent(QMouseEvent* e) { QTableView::mouseDoubleClickEvent(e); }
void smart_grid::contextMenuEvent(QContextMenuEvent* e) { QTableView::contextMenuEvent(e); }
void smart_grid::resizeEvent(QResizeEvent* e) { QTableView::resizeEvent(e); }
void smart_grid::scrollContentsBy(int dx, int dy) { QTableView::scrollContentsBy(dx, dy); }
void smart_grid::currentChanged(const QModelIndex& c, const QModelIndex& p) { QTableView::currentChanged(c, p); }
void smart_grid::on_section_moved(int, int, int) {}
void smart_grid::on_section_resized(int, int, int) {}

}  // namespace grid
