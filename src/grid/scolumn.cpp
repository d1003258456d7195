/*
 * Binds a grid column to a cursor field or expression and passes its layout on to the grid's
 * horizontal header view. Width, position and visibility are read from that view while it has the
 * column's section, and from fallbacks otherwise. Header setters report to the grid through
 * changed(), and the filter text reaches the user as part of the header tooltip. Moves and resizes
 * first bring a visible totals row into line and then call the grid's handlers. Sorting needs
 * SHeader::MouseDown() before DblClick(), with no column move in between.
 */
#include "grid/scolumn.h"

#include "grid/cell_box.h"
#include "grid/smart_grid.h"
#include "grid/itog_grid.h"
#include "tables/cursor.h"
#include "tables/session.h"

#include <QHeaderView>
#include <QLineEdit>

namespace grid {

namespace {
// Limits the filter text alone; the old tip and the prefixes come on top.
constexpr int tooltip_filter_max = 254;
}

SColumn::SColumn(smart_grid* grid, int index, const QString& name) : QObject(grid), grid_(grid), index_(index) {
    setObjectName(name);
    auto arr = std::make_shared<core::ValueArray>(4);
    FilterArray = core::Value::array(arr);
    // Runs last because it uses grid_ and index_, and it calls back into the grid before this
    // constructor has returned.
    Init();
}

SColumn::~SColumn() = default;

void SColumn::Init() {
    // The cell box, then the header; the box is the column's current control.
    SText1 = new text_for_smart_grid(this);
    // A repeated call keeps the header, so its present caption, width and font become the new
    // defaults.
    if (!SHeader1) SHeader1 = new SHeader(this);
    current_ = SText1;
    Default_Caption_Assign(SHeader1->Caption());
    Default_Width = Width();
    Default_Font = font_text();
}

void SColumn::set_ControlSource(const QString& source) {
    ControlSource_ = source.trimmed();
    // -1 stands for an expression and remains on each early return. The index found below belongs
    // to the grid's present cursor, so the source must be set again when that changes.
    field_ = -1;
    tables::Cursor* c = grid_->cursor();
    if (!c || ControlSource_.isEmpty()) return;
    QString name = ControlSource_;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        // With alias orders, "Orders.sum" is looked up as sum. A prefix that is not the alias,
        // like the 1 in "1.5*x", leaves the text to be evaluated as an expression.
        if (name.left(dot).compare(c->alias(), Qt::CaseInsensitive) != 0) return;
        name = name.mid(dot + 1);
    }
    field_ = c->field_index(name);
}

char SColumn::value_type() const {
    tables::Cursor* c = grid_->cursor();
    if (!c || ControlSource_.isEmpty()) return 'U';
    if (field_ >= 0) return c->field_type(field_);
    try {
        // Parsed anew at each call; an expression that fails to parse or type gives U.
        return tables::Expr::parse(ControlSource_).type(c->session(), c);
    } catch (...) {
        return 'U';
    }
}

core::Value SColumn::current_value() const {
    tables::Cursor* c = grid_->cursor();
    // Reads whatever record the cursor stands on, so the caller positions it first. Past the end,
    // or on an error, the value is a default one.
    if (!c || ControlSource_.isEmpty() || c->eof()) return core::Value();
    try {
        if (field_ >= 0) return c->field_value(field_);
        return tables::Expr::parse(ControlSource_).eval(c->session(), c);
    } catch (...) {
        return core::Value();
    }
}

int SColumn::Width() const {
    QHeaderView* h = grid_->horizontalHeader();
    return section() < h->count() ? h->sectionSize(section()) : grid_->property_width(this);
}

void SColumn::set_Width(int w) {
    if (w < 0) w = 0;
    // Stored in the grid first, so the width is kept even when the view has no section for this
    // column yet.
    grid_->store_width(this, w);
    QHeaderView* h = grid_->horizontalHeader();
    if (section() < h->count()) h->resizeSection(section(), w);
}

int SColumn::ColumnOrder() const {
    QHeaderView* h = grid_->horizontalHeader();
    return section() < h->count() ? h->visualIndex(section()) + 1 : index_;
}

void SColumn::set_ColumnOrder(int order) {
    QHeaderView* h = grid_->horizontalHeader();
    if (section() >= h->count() || order < 1 || order > h->count()) return;
    // The view counts positions from 0: order 3 moves the section to visual index 2, and the
    // sections between shift by one.
    h->moveSection(h->visualIndex(section()), order - 1);
}

bool SColumn::Visible() const {
    QHeaderView* h = grid_->horizontalHeader();
    // A column without a section in the view counts as visible.
    return section() < h->count() ? !h->isSectionHidden(section()) : true;
}

void SColumn::set_Visible(bool v) {
    QHeaderView* h = grid_->horizontalHeader();
    if (section() < h->count()) h->setSectionHidden(section(), !v);
}

// current_ is a QPointer and turns null when its box is destroyed; the column then falls back to
// its own text box.
cell_box* SColumn::CurrentControl() const { return current_ ? current_.data() : SText1; }

void SColumn::Default_Caption_Assign(const QString& caption) {
    Default_Caption_ = caption;
    // Written directly, so setting a default caption does not raise the rename event.
    Caption_Original_ = caption;
    if (SHeader1) SHeader1->set_Caption(caption);
}

void SColumn::Default_Caption_Assign(const core::Value& caption) {
    // A value that is not text takes the header's present caption as the default.
    Default_Caption_Assign(caption.is_text() ? caption.as_string() : (SHeader1 ? SHeader1->Caption() : QString()));
}

void SColumn::Caption_Original_Assign(const QString& caption) {
    Caption_Original_ = caption;
    if (grid_->IsRenameColumnEvent) grid_->renameheadercaption(this, caption);
}

void SColumn::Filtr_Column_Assign(const QString& text) {
    Filtr_Column_ = text.trimmed();
    if (!SHeader1) return;
    // Built from the saved base tip each time, so successive filters do not pile up. Base "Sum",
    // Filtr_Not and "a>5" give "Sum; ФИЛЬТР: НЕ a>5"; Filtr_Not must therefore be set before this
    // call.
    QString tip = SHeader1->ToolTipTextOld.trimmed();
    if (!Filtr_Column_.isEmpty()) {
        if (!tip.isEmpty()) tip += QStringLiteral("; ");
        tip += QStringLiteral("ФИЛЬТР: ");
        if (Filtr_Not) tip += QStringLiteral("НЕ ");
        tip += Filtr_Column_.left(tooltip_filter_max);
    }
    SHeader1->set_ToolTipText(tip);
}

void SColumn::Moved() {
    // The press that began the drag must not count towards a sort.
    if (SHeader1) SHeader1->IsSort = false;
    if (itog_grid* t = grid_->oAgrGrid; t && t->isVisible()) t->follow_order(grid_);
    if (grid_->IsMoveColumnEvent && grid_->ColumnMove) grid_->ColumnMove(this);
}

void SColumn::Resize() {
    if (itog_grid* t = grid_->oAgrGrid; t && t->isVisible()) t->follow_width(this);
    if (grid_->IsResizeColumnEvent && grid_->ColumnResize) grid_->ColumnResize(this);
}

void SColumn::MouseDown(int x, int y) {
    lnMouseX = x;
    lnMouseY = y;
}

void SColumn::LostFocusToTxt(const QString& text, int position) {
    // Blank text leaves the earlier SelText in place, while the position is always taken.
    if (!text.trimmed().isEmpty()) grid_->SelText = text;
    grid_->SelStart = position;
    if (grid_host_form* h = grid_->host())
        if (QLineEdit* t1 = h->text1(); t1 && t1->text().trimmed().isEmpty()) t1->setText(text);
}

// Bold and italic together give "Arial,8,BI"; with neither, the text ends in the comma.
QString SColumn::font_text() const {
    QString s = FontName + QLatin1Char(',') + QString::number(FontSize) + QLatin1Char(',');
    if (FontBold) s += QLatin1Char('B');
    if (FontItalic) s += QLatin1Char('I');
    return s;
}

// ---- SHeader ---------------------------------------------------------------

SHeader::SHeader(SColumn* column) : QObject(column), column_(column) { setObjectName(QStringLiteral("SHeader1")); }

void SHeader::changed() { column_->grid()->header_changed(column_); }

void SHeader::set_Caption(const QString& c) {
    Caption_ = c;
    changed();
}

void SHeader::set_ToolTipText(const QString& t) {
    ToolTipText_ = t;
    changed();  // the header view shows the new tooltip
}

void SHeader::set_Picture(const QString& p) {
    Picture_ = p;
    changed();
}

void SHeader::set_ForeColor(const QColor& c) {
    ForeColor_ = c;
    changed();
}

void SHeader::set_BackColor(const QColor& c) {
    BackColor_ = c;
    changed();
}

void SHeader::Init() {
    if (ToolTipText_.isEmpty()) ToolTipText_ = Caption_;
    // Becomes the base for filter tooltips, so call this before a filter text has been added to
    // the tip.
    ToolTipTextOld = ToolTipText_;
}

void SHeader::MouseDown(int x, int y) {
    lnMouseX = x;
    lnMouseY = y;
    // Arms the sort that DblClick() carries out.
    IsSort = true;
}

void SHeader::DblClick(bool shift) {
    if (!IsSort) return;
    // Used up at once, so each sort needs a new press.
    IsSort = false;
    column_->grid()->setorder(this, shift);
}

void SHeader::RightClick() {
    smart_grid* g = column_->grid();
    // Tests the point stored by the last MouseDown(), so that must have run for this click.
    if (!g->header_hit(lnMouseX, lnMouseY)) return;
    g->setoption(this, lnMouseX, lnMouseY);
}

}  // namespace grid
