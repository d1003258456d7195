#include "grid/grid_window.h"

#include "grid/text_workers.h"

#include "core/conv.h"
#include "grid/grid_query.h"
#include "grid/smart_grid.h"
#include "suite/brow41n.h"
#include "tables/cursor.h"
#include "tables/row_set.h"
#include "tables/session.h"
#include "ui/forms.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace grid {

namespace {
constexpr int bar_height = 26;
constexpr int header_height = 30;
}  // namespace

grid_panel::grid_panel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("gridpanel"));
    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("grid_br21"));
    text1_ = new QLineEdit(bar_);
    text1_->setObjectName(QStringLiteral("text1"));
    text1_->setGeometry(4, 2, 240, bar_height - 4);
    count_ = new QLabel(bar_);
    count_->setObjectName(QStringLiteral("lblcount"));
    count_->setGeometry(252, 2, 420, bar_height - 4);
    grid_ = new smart_grid(this);
    grid_->IsMultiSelect = true;
    grid_->DefaultColoring = true;
    connect(grid_, &smart_grid::row_count_known, this, &grid_panel::show_count);
    // The rows are let go before the window's own closing closes its tables.
    if (ui::Form* f = host_window())
        connect(f, &ui::Form::closing, grid_, [this] {
            // The totals cursor goes with the window.
            const QString totals = grid_->Name_Summ_Grid;
            if (tables::Cursor* c = grid_->cursor(); c && !totals.isEmpty() && c->session()->used(totals))
                c->session()->close(totals);
            grid_->set_RecordSource(QString());
        });
}

ui::Form* grid_panel::host_window() {
    for (QWidget* w = this; w; w = w->parentWidget())
        if (auto* f = qobject_cast<ui::Form*>(w)) return f;
    return nullptr;
}

bool grid_panel::KeyPreview() const {
    const ui::Form* f = const_cast<grid_panel*>(this)->host_window();
    return f && f->key_preview();
}

void grid_panel::set_KeyPreview(bool on) {
    if (ui::Form* f = host_window()) f->set_key_preview(on);
}

bool grid_panel::show_alias(const QString& alias, int session) {
    set_PageN(session);
    grid_->set_RecordSource(alias);
    tables::Cursor* c = grid_->cursor();
    if (!c) return false;
    grid_->set_HeaderHeight(header_height);
    // Not laid out yet: take the host's size, so the columns share its real width.
    if (QWidget* p = parentWidget(); p && !isVisible()) resize(p->size());
    Resize();
    const int n = std::max(1, grid_->ColumnCount());
    const int w = std::max(20, (grid_->Width() - 40) / n);
    for (SColumn* col : grid_->columns()) {
        col->ReadOnly = true;
        col->set_Width(w);
    }
    // The panel's layout is the grid's design layout; a stored one replaces it,
    // for a table file only: the layout of one table never lands on another.
    grid_->IsNeedSaveSize = !FormIdentificator().isEmpty();
    grid_->Version = smart_grid::field_list_version(*c);
    grid_->apply_stored_layout();
    return true;
}

QString grid_panel::FormIdentificator() const {
    const ui::Form* f = const_cast<grid_panel*>(this)->host_window();
    return smart_grid::table_identity(f ? f->design_name() : objectName(), grid_->cursor());
}

void grid_panel::show_count(qint64 rows, bool complete) {
    const tables::RowSet* set = grid_->rows();
    if (set && !set->error().isEmpty())
        count_->setText(QStringLiteral("Записей: %1 (подсчет остановлен: %2)").arg(rows).arg(set->error()));
    else if (set && set->cancelled())
        count_->setText(QStringLiteral("Записей: не менее %1 (подсчет прерван)").arg(rows));
    else
        count_->setText(complete ? QStringLiteral("Записей: %1").arg(rows)
                                 : QStringLiteral("Записей: %1 (идет подсчет…)").arg(rows));
}

QString grid_panel::count_text() const { return count_->text(); }

void grid_panel::Refresh() { update(); }

void grid_panel::Resize() {
    // The grid's height follows the window's; the bar stands at the bottom.
    bar_->setGeometry(0, height() - bar_height - 2, width(), bar_height);
    grid_->set_Width(width() - 1);
    grid_->set_Height(height());
    grid_->Resize();
}

void grid_panel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Resize();
}

grid_window::grid_window() : ui::Form(QStringLiteral("grid_window")) {
    panel_ = new grid_panel(this);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(panel_);
    resize(900, 600);
}

smart_grid* grid_window::grdlistdocum() const { return panel_->grdlistdocum(); }

bool grid_window::Init(const std::vector<core::Value>& args) {
    const QString alias = args.size() > 0 ? core::transform(args[0]).trimmed() : QString();
    const int session = args.size() > 1 && args[1].is_numeric() ? int(args[1].as_double()) : 1;
    set_data_session(session);
    set_caption(args.size() > 2 && args[2].is_text() ? args[2].as_string() : alias);
    if (!alias.isEmpty()) panel_->show_alias(alias, session);
    return true;
}

bool grid_window::KeyPress(int nKeyCode, int nShiftAltCtrl) {
    smart_grid* g = grdlistdocum();
    if (g && nKeyCode == g->nHelpKey && nShiftAltCtrl == 0) {
        g->showhelpwindow();
        return true;
    }
    return false;
}

void grid_window::Destroy() {
    // The window shows a table it did not open: the table stays open.
}

namespace {

// The grid's default font (its cells', also bold) and the captions' (the
// program's font, measured bold) laid out and drawn once over Cyrillic
// letters and digits: loading the fonts and their shaping would otherwise
// fall to the first grid's first paint. The text workers load the cells'
// font too, each on its thread.
void lay_out_sample(QPainter* p, const QFont& font) {
    QTextLayout l(QStringLiteral("АаБбЯяЁё ООО «Ромашка» ПП-0123456789 .,-№ Zz…"), font);
    l.beginLayout();
    QTextLine line = l.createLine();
    if (line.isValid()) line.setLineWidth(2000);
    l.endLayout();
    if (p) l.draw(p, QPointF(0, 0));
}

std::vector<QFont> cell_fonts() {
    QFont f(QStringLiteral("Arial"), 8);
    QFont bold = f;
    bold.setBold(true);
    return {f, bold};
}

void warm_grid_text() {
    text_workers::on_each([] {
        for (const QFont& f : cell_fonts()) lay_out_sample(nullptr, f);
    });
    QImage image(64, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    std::vector<QFont> fonts = cell_fonts();
    QFont caption = QGuiApplication::font();
    caption.setBold(true);
    fonts.push_back(caption);
    for (const QFont& f : fonts) lay_out_sample(&p, f);
}

}  // namespace

void register_grid_window() {
    ui::forms().register_form(QStringLiteral("grid_window"), [] { return new grid_window; });
    register_grid_query();
    // Soon after the program's start, once its main window has painted and
    // before a grid is asked for.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QTimer::singleShot(250, app, &warm_grid_text);
    suite::set_result_grid([](QWidget* viewer, int session, const QString& alias) -> QWidget* {
        auto* panel = new grid_panel(viewer);
        panel->show_alias(alias, session);
        return panel;
    });
}

}  // namespace grid
