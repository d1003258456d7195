/*
 * Shows the pages of a report in a modal dialog, one, two or four at a time, and prints them or
 * writes them to a PDF file. The state shared by all of it is the first page shown, the zoom level
 * and the number of pages side by side. Changes to these end in page_changed_now(), which sizes
 * the canvas, renders the shown pages if the window is visible, refreshes the toolbar and tells
 * the extension. Painting comes later, through the canvas, from cached pictures or directly when a
 * picture would be too large. Printing goes from print_pages(), which sets up the printer and asks
 * the user, to print_to(), which writes the pages.
 */
#include "report/preview_window.h"

#include "core/cancel.h"
#include "core/error.h"
#include "report/engine_settings.h"
#include "report/outputs.h"
#include "report/printer_service.h"
#include "report/report_run.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QGridLayout>
#include <QMenu>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace report {

namespace {

constexpr int margin = 10;  // pixels around and between pages on the canvas

// One holder shared by all preview windows. While it is empty, print_pages() uses the system's
// dialogs.
PreviewWindow::PrintDialog& print_dialog_seam() {
    static PreviewWindow::PrintDialog d;
    return d;
}

// The system's dialogs: the print dialog for a printer, a file choice for PDF.
bool system_print_dialog(QPrinter& printer, QWidget* parent) {
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        QFileDialog dialog(parent, QStringLiteral("Печать в файл PDF"), QString(), QStringLiteral("PDF (*.pdf)"));
        dialog.setObjectName(QStringLiteral("dlgPrintPdf"));
        dialog.setAccessibleDescription(dialog.objectName());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("pdf"));
        ui::prompts().run_modal(&dialog);
        // A cancelled choice returns false, so print_pages() stops before any output is opened.
        if (dialog.result() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        // print_to() takes its PDF branch only when the printer has both the PDF format and a file
        // name.
        printer.setOutputFileName(dialog.selectedFiles().first());
        return true;
    }
    // The dialog writes the user's choices into the printer itself. print_to() reads the page
    // range back from there.
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("dlgPrint"));
    dialog.setAccessibleDescription(dialog.objectName());
    ui::prompts().run_modal(&dialog);
    return dialog.result() == QDialog::Accepted;
}

// The object name is the key by which control() finds the button later. The parent may be null for
// buttons that group() adopts.
QToolButton* tool_button(QWidget* parent, const QString& name, const QString& tip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAccessibleDescription(name);
    b->setAutoRaise(true);
    return b;
}

// Takes the children over as its own. Only the group becomes a toolbar item, so
// set_control_visible() on a button inside it acts on the button itself.
QWidget* group(QWidget* parent, const QString& name, std::initializer_list<QWidget*> children) {
    auto* g = new QWidget(parent);
    g->setObjectName(name);
    g->setAccessibleDescription(name);
    auto* l = new QHBoxLayout(g);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(1);
    for (QWidget* c : children) {
        c->setParent(g);
        l->addWidget(c);
    }
    return g;
}

}  // namespace

// The drawing surface inside the scroll area. It keeps no page state and hands each paint event to
// the window, which it points to but does not own.
class PreviewCanvas : public QWidget {
public:
    // Made without a parent because the scroll area takes ownership in setWidget().
    explicit PreviewCanvas(PreviewWindow* w) : QWidget(nullptr), window_(w) {
        setObjectName(QStringLiteral("PreviewCanvas"));
        setAccessibleDescription(objectName());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        window_->paint_canvas(p);
    }

private:
    PreviewWindow* window_;
};

// Applies to every preview window until replaced. An empty dialog brings the system's dialogs
// back.
void PreviewWindow::set_print_dialog(PrintDialog dialog) { print_dialog_seam() = std::move(dialog); }

// The order of the steps matters: the printing option is settled before the toolbar chooses its
// print buttons, the zoom table fills the toolbar's list, and the grid must exist before the
// toolbar is placed in it. The page source is kept by reference and must outlive the window.
PreviewWindow::PreviewWindow(PageSource& pages, PreviewOptions options, QWidget* parent)
    : QDialog(parent), pages_(pages), laid_out_(pages), options_(std::move(options)) {
    // No printer installed: the preview works, only printing is off (the
    // built-in PDF printer is offered instead).
    options_.can_print = options_.can_print && printer_installed();
    setObjectName(QStringLiteral("PreviewWindow"));
    setAccessibleDescription(objectName());
    setWindowTitle(options_.caption);
    setModal(true);
    // Each entry holds a caption, a percent and the most pages that may stand side by side at that
    // level. Levels count from 1, so level 5 is entry 4, "100%", with at most two pages. The last
    // two entries carry marker values in place of a percent, and pixels_per_unit() works out their
    // scale from the view port.
    zoom_levels_ = {
        {QStringLiteral("10%"), 10, 4},
        {QStringLiteral("25%"), 25, 4},
        {QStringLiteral("50%"), 50, 4},
        {QStringLiteral("75%"), 75, 2},
        {QStringLiteral("100%"), 100, 2},
        {QStringLiteral("150%"), 150, 1},
        {QStringLiteral("200%"), 200, 1},
        {QStringLiteral("300%"), 300, 1},
        {QStringLiteral("500%"), 500, 1},
        {QStringLiteral("Вся страница"), ZoomLevel::whole_page, 4},
        {QStringLiteral("По ширине"), ZoomLevel::fit_width, 1},
    };

    // The toolbar docks on one side of the view port (a cell of the grid
    // around it) or floats as a window of its own.
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("PreviewViewPort"));
    scroll_->setAccessibleDescription(scroll_->objectName());
    scroll_->setBackgroundRole(QPalette::Dark);
    canvas_ = new PreviewCanvas(this);
    scroll_->setWidget(canvas_);
    // relayout() alone decides the canvas size; a resizable widget would be stretched to the view
    // port.
    scroll_->setWidgetResizable(false);
    scroll_->installEventFilter(this);  // paging keys page, they do not scroll
    grid_->addWidget(scroll_, 1, 1);
    grid_->setRowStretch(1, 1);
    grid_->setColumnStretch(1, 1);
    create_toolbar();
    // create_toolbar() leaves the toolbar hidden, so it has to be shown here.
    show_toolbar(true);
    resize(1000, 700);
    // The window is not visible yet, so this sizes the canvas and renders nothing.
    relayout();
}

PreviewWindow::~PreviewWindow() {
    // The toolbar is a child and is destroyed by the base class, after this class's members are
    // gone. Without the disconnect its destroyed handler would still run and write to them.
    if (toolbar_) toolbar_->disconnect(this);
}

// May be null; each use tests it. Set it before the first show, because showEvent() calls Show()
// just once and turns to the engine's preview routine when there is no extension.
void PreviewWindow::set_extension(PreviewExtension* extension) { extension_ = extension; }

// Returns the dialog's result code. Whether anything was printed is told by the preview_closes
// signal instead.
int PreviewWindow::run() {
    ui::prompts().run_modal(this);
    return result();
}

int PreviewWindow::current_page() const { return current_; }

int PreviewWindow::page_total() { return pages_.page_count(); }

// Clamps the number, so callers may step past either end: going back four from page 2 asks for -2
// and lands on 1. An empty report stays on page 1. Asking for the current page does nothing, not
// even a repaint.
void PreviewWindow::go_to_page(int n) {
    const int total = page_total();
    const int page = qBound(1, n, qMax(1, total));
    if (page == current_) return;
    current_ = page;
    page_changed_now();
}

// The layout comes first, so that the extension finds the canvas and the toolbar already in their
// new state when it hears of the page.
void PreviewWindow::page_changed_now() {
    relayout();
    refresh_toolbar();
    if (extension_) extension_->page_changed(*this, current_);
}

// Rounds down to 1, 2 or 4, then halves until the zoom level allows it: 3 becomes 2, 0 becomes 1,
// and 4 at 75%, where two are allowed, becomes 2. Halving keeps the count one of the three values
// the page grid is built for.
void PreviewWindow::set_pages_shown(int n) {
    int allowed = zoom_levels_[zoom_ - 1].pages;
    int count = n >= 4 ? 4 : n >= 2 ? 2 : 1;
    while (count > allowed) count /= 2;
    if (count == pages_shown_) return;
    pages_shown_ = count;
    page_changed_now();
}

// Cut at the end of the report: four pages from page 9 of 10 end at 10, not 12. An empty report
// gives 1.
int PreviewWindow::last_shown_page() { return qMin(current_ + pages_shown_ - 1, qMax(1, page_total())); }

// Levels count from 1 and others are ignored. The table is changed as well as the list, so
// shortcut menus and toolbars built later show the new caption.
void PreviewWindow::set_zoom_caption(int level, const QString& caption) {
    if (level < 1 || level > static_cast<int>(zoom_levels_.size())) return;
    zoom_levels_[level - 1].caption = caption;
    if (auto* box = qobject_cast<QComboBox*>(control(QStringLiteral("cboZoom")))) box->setItemText(level - 1, caption);
}

void PreviewWindow::set_zoom_level(int level) {
    level = qBound(1, level, static_cast<int>(zoom_levels_.size()));
    if (level == zoom_) return;
    zoom_ = level;
    if (auto* box = qobject_cast<QComboBox*>(control(QStringLiteral("cboZoom")))) {
        // The list only follows the level here; blocked signals keep the change from being
        // reported as a new choice.
        QSignalBlocker block(box);
        box->setCurrentIndex(level - 1);
    }
    const int allowed = zoom_levels_[zoom_ - 1].pages;
    // Going from 50% to 100% with four pages shown has to drop to two. set_pages_shown() then runs
    // page_changed_now() itself, so returning here avoids rendering twice.
    if (pages_shown_ > allowed) {
        set_pages_shown(allowed);
        return;
    }
    page_changed_now();
}

// Screen pixels for one page unit. A percent level divides by 1000: 100% gives 0.1, so a page 8000
// units wide takes 800 pixels. The fitting levels divide what the view port has left after the
// margins.
double PreviewWindow::pixels_per_unit() const {
    const ZoomLevel& z = zoom_levels_[zoom_ - 1];
    if (z.percent > 0) return z.percent / 1000.0;
    const QSizeF page = pages_.page_size();
    // A page without a size would mean dividing by zero below, so the scale of 100% is used.
    if (page.width() <= 0 || page.height() <= 0) return 0.1;
    const int cols = pages_shown_ == 1 ? 1 : 2;
    const int rows = pages_shown_ == 4 ? 2 : 1;
    const QSize view = scroll_->viewport()->size();
    // There is one more margin than there are columns: two pages in a view 1000 pixels wide share
    // 1000 - 30 = 970.
    const double kw = (view.width() - margin * (cols + 1)) / (cols * page.width());
    if (z.percent == ZoomLevel::fit_width) return qMax(0.01, kw);
    const double kh = (view.height() - margin * (rows + 1)) / (rows * page.height());
    // A view port smaller than its margins would give a zero or negative scale; the lower bound
    // keeps it positive. The smaller of the two scales makes the pages fit both ways.
    return qMax(0.01, qMin(kw, kh));
}

// Rounded down to whole pixels, so that the layout, the picture width and the frame drawn around a
// page agree.
QSizeF PreviewWindow::page_pixels() const {
    const double k = pixels_per_unit();
    const QSizeF page = pages_.page_size();
    return {std::floor(page.width() * k), std::floor(page.height() * k)};
}

QPoint PreviewWindow::canvas_origin() const { return {margin, margin}; }

// The visible part in canvas pixels. It can reach beyond the canvas when the canvas is smaller
// than the view.
QRect PreviewWindow::view_port() const {
    return {scroll_->horizontalScrollBar()->value(), scroll_->verticalScrollBar()->value(),
            scroll_->viewport()->width(), scroll_->viewport()->height()};
}

// The scroll bars clamp both values, so a position past an edge stops at that edge.
void PreviewWindow::set_view_port(int left, int top) {
    scroll_->horizontalScrollBar()->setValue(left);
    scroll_->verticalScrollBar()->setValue(top);
}

// Brings a rectangle, given in page units, into view. The shown pages change only when the page is
// not among them, and the view moves only when the rectangle is not wholly visible.
void PreviewWindow::scroll_to(int page, const QRectF& rect) {
    const int index = page - current_;
    if (index < 0 || index >= pages_shown_) go_to_page(page);
    const QSizeF px = page_pixels();
    // go_to_page() may have clamped the page, so the index is bounded again: page 50 of 10, with
    // one page shown, leaves an index of 40, which becomes 0.
    const int i = qBound(0, page - current_, pages_shown_ - 1);
    const int col = pages_shown_ == 1 ? 0 : i % 2;
    const int row = pages_shown_ == 4 ? i / 2 : 0;
    const double k = pixels_per_unit();
    // Must match the grid in paint_canvas(). With pages of 800 by 1100 pixels, the fourth of four
    // (index 3, column 1, row 1) starts at 10 + 810 = 820 across and 10 + 1110 = 1120 down.
    const QPoint origin(margin + col * int(px.width() + margin), margin + row * int(px.height() + margin));
    const QRect target =
        QRectF(origin.x() + rect.left() * k, origin.y() + rect.top() * k, rect.width() * k, rect.height() * k)
            .toAlignedRect();
    const QRect view = view_port();
    if (!view.contains(target))
        set_view_port(target.center().x() - view.width() / 2, target.center().y() - view.height() / 2);
}

// The geometry is in canvas pixels and does not follow zoom or page changes. Names ignore case and
// are unique, because a line of the same name is removed first.
void PreviewWindow::add_line(const QString& name, const QRect& geometry, const QColor& color) {
    remove_line(name);
    lines_.push_back({name, geometry, color});
    canvas_->update();
}

bool PreviewWindow::remove_line(const QString& name) {
    for (auto it = lines_.begin(); it != lines_.end(); ++it) {
        if (it->name.compare(name, Qt::CaseInsensitive) != 0) continue;
        // Erasing invalidates the iterator, so the loop must end here. One removal is enough, as
        // add_line() keeps names unique.
        lines_.erase(it);
        canvas_->update();
        return true;
    }
    return false;
}

bool PreviewWindow::has_line(const QString& name) const {
    for (const Line& l : lines_)
        if (l.name.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// An unknown name gives an empty rectangle; has_line() tells that apart from a line that is there.
QRect PreviewWindow::line_geometry(const QString& name) const {
    for (const Line& l : lines_)
        if (l.name.compare(name, Qt::CaseInsensitive) == 0) return l.geometry;
    return {};
}

// Gets the shown pages ready ahead of the paint event and lets the extension work on each one once
// it is ready.
void PreviewWindow::render_pages() {
    hold_repaint_ = false;
    const int total = page_total();
    // The width is part of the cache key. paint_canvas() computes it the same way, so it finds the
    // pictures made here.
    const int width_px = qMax(1, int(page_pixels().width()));
    const bool direct = draws_direct();
    for (int n = current_; n < current_ + pages_shown_ && n <= total; ++n) {
        if (direct)
            laid_out_.shown(n);
        else
            page_picture(n, width_px);
        if (extension_) extension_->render_page(*this, n);
    }
    canvas_->update();
}

// A picture takes four bytes per pixel: a page of 4000 by 5000 pixels would need 80,000,000. The
// limit applies to one page, not to all the pages shown together.
bool PreviewWindow::draws_direct() const {
    const QSizeF px = page_pixels();
    return px.width() * px.height() * 4 > max_picture_bytes;
}

// Pictures are kept by page and width, so a new zoom makes new ones. The returned image shares its
// pixels with the cached one, which makes the copy cheap and keeps it valid if the cache drops its
// own.
QImage PreviewWindow::page_picture(int n, int width_px) {
    if (const QImage* hit = cache_.find(n, width_px)) return *hit;
    return cache_.put(n, width_px, page_image(laid_out_.shown(n), width_px));
}

// Makes room only for pages that exist. With pages of 800 by 1100 pixels and four to show from
// page 9 of 10, two remain: the canvas is 2 * 810 + 10 = 1630 wide and 1110 + 10 = 1120 high.
void PreviewWindow::relayout() {
    const QSizeF px = page_pixels();
    const int total = qMax(1, page_total());
    const int shown = qMin(pages_shown_, total - current_ + 1);
    const int cols = shown == 1 ? 1 : 2;
    const int rows = shown > 2 ? 2 : 1;
    canvas_->resize(int(cols * (px.width() + margin) + margin), int(rows * (px.height() + margin) + margin));
    // A set hold_repaint_ skips one rendering and is used up by it. A hidden window renders
    // nothing; the first showEvent() lays out again.
    if (hold_repaint_)
        hold_repaint_ = false;
    else if (isVisible())
        render_pages();
}

// Draws from back to front: background, pages, named lines, then the extension on top of
// everything.
void PreviewWindow::paint_canvas(QPainter& p) {
    p.fillRect(QRect(QPoint(0, 0), canvas_->size()), palette().color(QPalette::Dark));
    const int total = page_total();
    // With no pages only the background is drawn; lines and the extension are skipped too.
    if (total < 1) return;
    const QSizeF px = page_pixels();
    const int width_px = qMax(1, int(px.width()));
    for (int i = 0; i < pages_shown_ && current_ + i <= total; ++i) {
        const int n = current_ + i;
        const int col = pages_shown_ == 1 ? 0 : i % 2;
        const int row = pages_shown_ == 4 ? i / 2 : 0;
        const QPoint at(margin + col * int(px.width() + margin), margin + row * int(px.height() + margin));
        const QRect frame(at, QSize(width_px, int(px.height())));
        if (draws_direct()) {
            // Direct drawing starts on the dark canvas, so the white paper has to be laid first.
            p.fillRect(frame, Qt::white);
            paint_page(laid_out_.shown(n), p, QRectF(frame));
        } else {
            p.drawImage(at, page_picture(n, width_px));
        }
        p.setPen(Qt::black);
        // A one-pixel outline extends one pixel past the rectangle's width and height; the
        // adjustment keeps it on the page's own edge pixels.
        p.drawRect(frame.adjusted(0, 0, -1, -1));
    }
    for (const Line& l : lines_) {
        p.setPen(QPen(l.color, 1));
        // The rectangle is a start point plus offsets, not a box: a width of 0 draws a vertical
        // line. The ends are added up by hand because QRect's right() is one less than left plus
        // width.
        const QRect& g = l.geometry;
        p.drawLine(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
    }
    if (extension_) extension_->Paint(*this, p);
}

// Toolbar.

QToolBar* PreviewWindow::create_toolbar() {
    // May be called again at any time: the toolbar is built only when there is none, which the
    // shortcut menu relies on.
    if (toolbar_) return toolbar_;
    toolbar_ = new QToolBar(QStringLiteral("Панель просмотра"), this);
    toolbar_->setObjectName(QStringLiteral("PreviewToolbar"));
    toolbar_->setAccessibleDescription(toolbar_->objectName());
    toolbar_->setMovable(false);
    // place_toolbar() reads the dock area, so it has to be set first.
    dock_area_ = Qt::TopToolBarArea;
    place_toolbar();
    toolbar_->hide();
    toolbar_shown_ = false;
    detached_ = false;
    build_toolbar_controls();
    // Someone else may delete the toolbar. Clearing the pointer turns later toolbar calls into
    // no-ops and lets create_toolbar() build a new one.
    connect(toolbar_, &QObject::destroyed, this, ui::guard([this] {
                toolbar_ = nullptr;
                toolbar_shown_ = false;
                detached_ = false;
            }));
    refresh_toolbar();
    return toolbar_;
}

// The object names given here are the ones refresh_toolbar() and set_zoom_caption() look up; a
// changed name would silently leave its control without updates.
void PreviewWindow::build_toolbar_controls() {
    auto* top = tool_button(nullptr, QStringLiteral("cmdTop"), QStringLiteral("Первая страница"));
    auto* prev = tool_button(nullptr, QStringLiteral("cmdPrev"), QStringLiteral("Предыдущая страница"));
    auto* next = tool_button(nullptr, QStringLiteral("cmdNext"), QStringLiteral("Следующая страница"));
    auto* bottom = tool_button(nullptr, QStringLiteral("cmdBottom"), QStringLiteral("Последняя страница"));
    top->setText(QStringLiteral("|<"));
    prev->setText(QStringLiteral("<"));
    next->setText(QStringLiteral(">"));
    bottom->setText(QStringLiteral(">|"));
    connect(top, &QToolButton::clicked, this, ui::guard([this] { go_to_page(1); }));
    // Steps by the number of pages shown, a whole screen at a time; go_to_page() takes care of the
    // ends.
    connect(prev, &QToolButton::clicked, this, ui::guard([this] { go_to_page(current_ - pages_shown_); }));
    connect(next, &QToolButton::clicked, this, ui::guard([this] { go_to_page(current_ + pages_shown_); }));
    connect(bottom, &QToolButton::clicked, this, ui::guard([this] { go_to_page(page_total()); }));
    toolbar_->addWidget(group(toolbar_, QStringLiteral("cntPrev"), {top, prev}));
    toolbar_->addWidget(group(toolbar_, QStringLiteral("cntNext"), {next, bottom}));

    auto* go = tool_button(toolbar_, QStringLiteral("cmdGoto"), QStringLiteral("Перейти к странице"));
    go->setText(QStringLiteral("№"));
    connect(go, &QToolButton::clicked, this, ui::guard([this] { go_to_page_dialog(); }));
    toolbar_->addWidget(go);

    auto* zoom = new QComboBox(toolbar_);
    zoom->setObjectName(QStringLiteral("cboZoom"));
    zoom->setAccessibleDescription(zoom->objectName());
    zoom->setToolTip(QStringLiteral("Масштаб"));
    for (const ZoomLevel& z : zoom_levels_) zoom->addItem(z.caption);
    zoom->setCurrentIndex(zoom_ - 1);
    // The activated signal comes from the user's choice, not from setCurrentIndex(). List entries
    // count from 0 and levels from 1.
    connect(zoom, &QComboBox::activated, this, ui::guard([this](int index) { set_zoom_level(index + 1); }));
    toolbar_->addWidget(zoom);

    auto* one = tool_button(nullptr, QStringLiteral("opt1"), QStringLiteral("Одна страница"));
    auto* two = tool_button(nullptr, QStringLiteral("opt2"), QStringLiteral("Две страницы"));
    auto* four = tool_button(nullptr, QStringLiteral("opt4"), QStringLiteral("Четыре страницы"));
    one->setText(QStringLiteral("1"));
    two->setText(QStringLiteral("2"));
    four->setText(QStringLiteral("4"));
    for (auto [b, n] : {std::pair{one, 1}, std::pair{two, 2}, std::pair{four, 4}}) {
        b->setCheckable(true);
        // The init capture gives the handler its own copy of the count, since it outlives the
        // loop.
        connect(b, &QToolButton::clicked, this, ui::guard([this, n = n] { set_pages_shown(n); }));
    }
    toolbar_->addWidget(group(toolbar_, QStringLiteral("opgPageCount"), {one, two, four}));

    auto* print = tool_button(toolbar_, QStringLiteral("cmdPrint"), QStringLiteral("Печать"));
    print->setText(QStringLiteral("Печать"));
    connect(print, &QToolButton::clicked, this, ui::guard([this] { print_pages(); }));
    toolbar_->addWidget(print);
    auto* pdf = tool_button(toolbar_, QStringLiteral("cmdPrintPdf"),
                            QStringLiteral("Принтер не установлен: печать в файл PDF"));
    pdf->setText(builtin_pdf_printer());
    connect(pdf, &QToolButton::clicked, this, ui::guard([this] { print_pages(); }));
    toolbar_->addWidget(pdf);
    // Has to follow addWidget(), because visibility is set on the toolbar's action for the widget.
    // Both print buttons call print_pages(), which picks printer or PDF itself; without a printer
    // cmdPrint stays in place but disabled.
    set_control_visible(pdf, !can_print());
    auto* close = tool_button(toolbar_, QStringLiteral("cmdClose"), QStringLiteral("Закрыть"));
    close->setText(QStringLiteral("Закрыть"));
    connect(close, &QToolButton::clicked, this, ui::guard([this] { reject(); }));
    toolbar_->addWidget(close);
}

void PreviewWindow::show_toolbar(bool on) {
    if (!toolbar_) return;
    toolbar_->setVisible(on);
    // Remembers what was asked for, apart from the widget's own state, so that a floating toolbar
    // can be hidden with the window and come back with it.
    toolbar_shown_ = on;
}

QWidget* PreviewWindow::control(const QString& name) const {
    if (!toolbar_) return nullptr;
    // The search goes through nested children, so buttons inside a group are found as well.
    return toolbar_->findChild<QWidget*>(name);
}

// A toolbar shows its widgets through actions, and hiding such a widget directly does not hold, so
// the action is switched when there is one. Widgets inside a group have no action of their own and
// are switched directly.
void PreviewWindow::set_control_visible(QWidget* w, bool on) {
    if (!w) return;
    if (toolbar_)
        for (QAction* a : toolbar_->actions())
            if (toolbar_->widgetForAction(a) == w) {
                a->setVisible(on);
                return;
            }
    w->setVisible(on);
}

bool PreviewWindow::control_visible(QWidget* w) const {
    if (!w) return false;
    if (toolbar_)
        for (QAction* a : toolbar_->actions())
            if (toolbar_->widgetForAction(a) == w) return a->isVisible();
    // Tests the widget's own hidden flag, so a control still counts as visible while the toolbar
    // around it is hidden.
    return !w->isHidden();
}

// The widget must not be null and belongs to the toolbar afterwards. Without a toolbar nothing
// happens and it stays with the caller.
void PreviewWindow::add_toolbar_widget(QWidget* w) {
    if (!toolbar_) return;
    if (w->accessibleDescription().isEmpty()) w->setAccessibleDescription(w->objectName());
    toolbar_->addWidget(w);
}

// Stops repainting during a batch of changes. Each lock needs an unlock, or the toolbar stays
// frozen on screen.
void PreviewWindow::lock_toolbar(bool locked) {
    if (toolbar_) toolbar_->setUpdatesEnabled(!locked);
}

// Sets the controls from the window's state and never the other way round, so it may be called
// after any change.
void PreviewWindow::refresh_toolbar() {
    if (!toolbar_) return;
    const int total = page_total();
    for (const char* name : {"cmdTop", "cmdPrev"})
        if (QWidget* w = control(QLatin1String(name))) w->setEnabled(current_ > 1);
    for (const char* name : {"cmdNext", "cmdBottom"})
        if (QWidget* w = control(QLatin1String(name))) w->setEnabled(last_shown_page() < total);
    const int allowed = zoom_levels_[zoom_ - 1].pages;
    for (auto [name, n] : {std::pair{"opt1", 1}, std::pair{"opt2", 2}, std::pair{"opt4", 4}}) {
        if (auto* b = qobject_cast<QToolButton*>(control(QLatin1String(name)))) {
            // setChecked() does not emit clicked, so this does not come back to set_pages_shown().
            b->setChecked(pages_shown_ == n);
            b->setEnabled(n <= allowed);
        }
    }
    // Printing only with a printer; the built-in PDF printer otherwise.
    if (QWidget* print = control(QStringLiteral("cmdPrint"))) print->setEnabled(can_print() && print_from_controls_);
    if (QWidget* pdf = control(QStringLiteral("cmdPrintPdf"))) pdf->setEnabled(print_from_controls_);
    // Called last, so the extension can overrule the states set above.
    if (extension_) extension_->refresh_toolbar(*this);
}

// A dock area of 0 means the toolbar is a window of its own, floating or detached.
bool PreviewWindow::toolbar_docked() const { return toolbar_ && dock_area_ != 0; }

// Needs an existing toolbar. The view port has the middle cell (1, 1) and the toolbar goes to the
// cell on its side: top is (0, 1), left is (1, 0). It leaves its old cell first, so the layout
// never holds it twice.
void PreviewWindow::place_toolbar() {
    grid_->removeWidget(toolbar_);
    const bool vertical = dock_area_ == Qt::LeftToolBarArea || dock_area_ == Qt::RightToolBarArea;
    toolbar_->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
    switch (dock_area_) {
        case Qt::BottomToolBarArea: grid_->addWidget(toolbar_, 2, 1); break;
        case Qt::LeftToolBarArea: grid_->addWidget(toolbar_, 1, 0); break;
        case Qt::RightToolBarArea: grid_->addWidget(toolbar_, 1, 2); break;
        default: grid_->addWidget(toolbar_, 0, 1); break;
    }
}

void PreviewWindow::dock_toolbar(int area) {
    if (!toolbar_) return;
    // Changing the parent hides a widget, so the wanted visibility is saved here and applied again
    // at the end.
    const bool visible = toolbar_shown_;
    if (dock_area_ == 0) {  // floating or detached: back into the window
        toolbar_->setParent(this, Qt::Widget);
        // Undoes the fixed size that detach_toolbar() sets; otherwise the docked toolbar could not
        // follow the window's width.
        toolbar_->setMinimumSize(0, 0);
        toolbar_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        detached_ = false;
    }
    // A value that is none of the other three sides docks at the top.
    dock_area_ = area == Qt::BottomToolBarArea || area == Qt::LeftToolBarArea || area == Qt::RightToolBarArea
                     ? area
                     : int(Qt::TopToolBarArea);
    place_toolbar();
    show_toolbar(visible);
}

void PreviewWindow::undock_toolbar() {
    if (!toolbar_) return;
    const bool visible = toolbar_shown_;
    if (dock_area_ != 0) grid_->removeWidget(toolbar_);
    dock_area_ = 0;
    detached_ = false;
    const QPoint at = mapToGlobal(QPoint(0, 0));
    // A tool window of its own that is still a child of the preview, so it is destroyed with it.
    toolbar_->setParent(this, Qt::Tool);
    toolbar_->setOrientation(Qt::Horizontal);
    toolbar_->setMinimumSize(0, 0);
    toolbar_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    toolbar_->move(at);
    show_toolbar(visible);
}

// Makes the toolbar a frameless bar of fixed size that stays on top of other windows, unlike
// undock_toolbar(), which gives an ordinary tool window.
void PreviewWindow::detach_toolbar() {
    if (!toolbar_) return;
    const bool visible = toolbar_shown_;
    if (dock_area_ != 0) grid_->removeWidget(toolbar_);
    dock_area_ = 0;
    toolbar_->setParent(this, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    toolbar_->setOrientation(Qt::Horizontal);
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    toolbar_->setFixedSize(1000, toolbar_->sizeHint().height());
    // As a window the toolbar is placed in screen coordinates: at the left edge, one title bar's
    // height from the top.
    toolbar_->move(0, title);
    detached_ = true;
    show_toolbar(visible);
}

// Switches the two print buttons only; print_pages() can still be called from code.
void PreviewWindow::set_print_from_controls(bool on) {
    print_from_controls_ = on;
    refresh_toolbar();
}

// Shortcut menu.

QAction* PreviewWindow::menu_bar(QMenu& menu, int bar) {
    // Looks at the top level only, not into submenus. An action without a number reads as 0, so 0
    // is no use as a bar number.
    for (QAction* a : menu.actions())
        if (a->property("bar").toInt() == bar) return a;
    return nullptr;
}

QAction* PreviewWindow::add_menu_bar(QMenu& menu, int bar, const QString& caption) {
    QAction* a = menu.addAction(caption);
    // The number identifies the entry for menu_bar() and remove_menu_bar(). The built-in entries
    // use 1 to 5, 7, 8, 10 and 13.
    a->setProperty("bar", bar);
    a->setObjectName(QStringLiteral("bar%1").arg(bar));
    return a;
}

void PreviewWindow::remove_menu_bar(QMenu& menu, int bar) {
    if (QAction* a = menu_bar(menu, bar)) {
        menu.removeAction(a);
        // Deleted later rather than at once, so an entry can be removed even while its own signal
        // is being handled.
        a->deleteLater();
    }
}

// Built anew for each use, so check marks, captions and allowed page counts reflect the present
// state. The caller disposes of the menu, and its submenus go with it.
QMenu* PreviewWindow::build_menu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PreviewMenu"));
    menu->setAccessibleDescription(menu->objectName());
    connect(add_menu_bar(*menu, 1, QStringLiteral("Первая страница")), &QAction::triggered, this,
            ui::guard([this] { go_to_page(1); }));
    connect(add_menu_bar(*menu, 2, QStringLiteral("Предыдущая страница")), &QAction::triggered, this,
            ui::guard([this] { go_to_page(current_ - pages_shown_); }));
    connect(add_menu_bar(*menu, 3, QStringLiteral("Следующая страница")), &QAction::triggered, this,
            ui::guard([this] { go_to_page(current_ + pages_shown_); }));
    connect(add_menu_bar(*menu, 4, QStringLiteral("Последняя страница")), &QAction::triggered, this,
            ui::guard([this] { go_to_page(page_total()); }));
    connect(add_menu_bar(*menu, 5, QStringLiteral("Перейти к странице...")), &QAction::triggered, this,
            ui::guard([this] { go_to_page_dialog(); }));

    QAction* zoom_bar = add_menu_bar(*menu, 7, QStringLiteral("Масштаб"));
    auto* zoom = new QMenu(menu);
    zoom->setObjectName(QStringLiteral("PreviewZoomMenu"));
    for (int i = 0; i < static_cast<int>(zoom_levels_.size()); ++i) {
        QAction* a = zoom->addAction(zoom_levels_[i].caption);
        a->setCheckable(true);
        a->setChecked(i + 1 == zoom_);
        connect(a, &QAction::triggered, this, ui::guard([this, i] { set_zoom_level(i + 1); }));
    }
    zoom_bar->setMenu(zoom);

    QAction* count_bar = add_menu_bar(*menu, 8, QStringLiteral("Страниц рядом"));
    auto* count = new QMenu(menu);
    count->setObjectName(QStringLiteral("PreviewPagesMenu"));
    const int allowed = zoom_levels_[zoom_ - 1].pages;
    for (int n : {1, 2, 4}) {
        QAction* a = count->addAction(QString::number(n));
        a->setCheckable(true);
        a->setChecked(n == pages_shown_);
        a->setEnabled(n <= allowed);
        connect(a, &QAction::triggered, this, ui::guard([this, n] { set_pages_shown(n); }));
    }
    count_bar->setMenu(count);

    QAction* tb = add_menu_bar(*menu, 10, QStringLiteral("Панель инструментов"));
    tb->setCheckable(true);
    tb->setChecked(toolbar_shown_);
    connect(tb, &QAction::triggered, this, ui::guard([this](bool on) {
                // Brings the toolbar back if it was destroyed; otherwise this changes nothing.
                create_toolbar();
                show_toolbar(on);
            }));
    connect(add_menu_bar(*menu, 13, QStringLiteral("Закрыть")), &QAction::triggered, this,
            ui::guard([this] { reject(); }));
    // Called after the built-in entries are in, so the extension can find and remove them by
    // number as well as add its own.
    if (extension_) extension_->AddBarsToMenu(*this, *menu);
    return menu;
}

void PreviewWindow::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* menu = build_menu();
    // Blocks until the menu closes, so the menu can be given up right after.
    menu->exec(e->globalPos());
    menu->deleteLater();
}

void PreviewWindow::go_to_page_dialog() {
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgGotoPage"));
    dialog.setAccessibleDescription(dialog.objectName());
    dialog.setWindowTitle(QStringLiteral("Перейти к странице"));
    dialog.setLabelText(QStringLiteral("Страница (1-%1)").arg(page_total()));
    dialog.setInputMode(QInputDialog::IntInput);
    // An empty report still gets the valid range 1 to 1.
    dialog.setIntRange(1, qMax(1, page_total()));
    dialog.setIntValue(current_);
    ui::prompts().run_modal(&dialog);
    if (dialog.result() == QDialog::Accepted) go_to_page(dialog.intValue());
}

// Printing.

bool PreviewWindow::print_pages(bool ask) {
    // Without a printer the output is a PDF file whose name comes from the dialog, so printing
    // without asking is refused.
    if (!ask && !can_print()) return false;
    QPrinter printer(QPrinter::HighResolution);
    if (can_print()) {
        const QString name = printer_service().default_printer();
        if (!name.isEmpty()) printer.setPrinterName(name);
        apply_default_printer_settings(printer, name);  // what the printer's properties dialog chose
    } else {
        printer.setOutputFormat(QPrinter::PdfFormat);  // the built-in PDF printer
    }
    if (!options_.job_name.isEmpty()) printer.setDocName(options_.job_name);
    // Presets the whole report as the range. A dialog may narrow it, and print_to() reads it back.
    printer.setFromTo(1, qMax(1, page_total()));
    const QSizeF size = pages_.page_size();
    printer.setPageOrientation(size.width() > size.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    const PrintDialog& dialog = print_dialog_seam();
    // A dialog set by set_print_dialog() is called even when ask is false. Otherwise ask = false
    // goes ahead at once and ask = true depends on the system dialog's answer.
    const bool go = dialog ? dialog(printer, this) : !ask || system_print_dialog(printer, this);
    if (!go) return false;
    return print_to(printer);
}

namespace {

// Pages from .. to of a report as pages 1 .. to - from + 1.
class PageRange : public PageSource {
public:
    // Keeps a reference, so the source must outlive the range. For 3 to 5 it has three pages, and
    // its page 1 is the source's page 3.
    PageRange(PageSource& pages, int from, int to) : pages_(pages), from_(from), to_(to) {}
    // A range that starts past its end, such as 8 to 5, counts as empty instead of negative.
    int page_count() override { return qMax(0, to_ - from_ + 1); }
    QSizeF page_size() const override { return pages_.page_size(); }
    RenderedPage page(int n) override { return pages_.page(from_ + n - 1); }

private:
    PageSource& pages_;
    int from_, to_;
};

}  // namespace

bool PreviewWindow::print_to(QPrinter& printer) {
    const int total = page_total();
    // Zero means that no range was set, which stands for the whole report. The end is cut to the
    // last page: 1 to 99 of a 10-page report prints 1 to 10.
    int from = printer.fromPage() > 0 ? printer.fromPage() : 1;
    int to = printer.toPage() > 0 ? qMin(printer.toPage(), total) : total;
    const QSizeF size = pages_.page_size();
    // Set again because the dialog may have changed it; the shape of the pages decides.
    printer.setPageOrientation(size.width() > size.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    // Puts the origin at the paper's edge rather than at the printable area.
    printer.setFullPage(true);
    core::EscInterrupts esc;  // a long print stops cleanly on Esc
    const OutputLayout printing;  // the pages printed are not the pages shown
    const QString file = printer.outputFileName();
    if (printer.outputFormat() == QPrinter::PdfFormat && !file.isEmpty()) {
        // Into a PDF file: the PDF writer's road (its workers, the file put in
        // place only when every page is in), on the printer's paper.
        PdfOptions o;
        o.title = printer.docName();
        o.creator = printer.creator();
        const QSizeF points = printer.pageLayout().fullRect(QPageLayout::Point).size();
        // A point is 1/72 inch, so this converts the paper to page units: 612 points are 8.5
        // inches.
        o.paper = points * (page_units_per_inch / 72.0);
        bool stopped = false;
        const OutputProgress progress = [&](int done, int count) {
            // The writer counts within the range, the message within the report: for pages 3 to 5
            // the first step, 1 of 3, reads as 3 of 5.
            ui::prompts().status(
                QStringLiteral("Печать: страница %1 из %2").arg(from + done - 1).arg(from + count - 1));
            try {
                core::poll_cancel();
            } catch (const core::Abandon&) {
                // The cancellation is turned into a return value here instead of passing through
                // the writer. The flag later tells a stop by the user from a failure, which get
                // different messages.
                stopped = true;
                return false;
            }
            return true;
        };
        PageRange range(laid_out_, from, to);
        QString why;
        const bool written = write_pdf(range, file, o, progress, &why);
        // Clears the progress text whatever the outcome.
        ui::prompts().status(QString());
        if (!written) {
            if (stopped)
                ui::prompts().box(QStringLiteral("Печать прервана, файл %1 не записан.").arg(file),
                                  QStringLiteral("Печать"), ui::Icon::Information);
            else
                ui::prompts().box(QStringLiteral("Печать в файл не удалась: файл %1 не записан (%2).").arg(file, why),
                                  QStringLiteral("Печать"), ui::Icon::Stop);
            return false;
        }
        // Set only after success; done() passes it on in preview_closes.
        printed_ = true;
        return true;
    }
    // A printer (or a file of its own format) takes the pages through one painter.
    QPainter painter;
    // A failed start is reported here only when a file was to be written; for a printer just the
    // result tells.
    if (!painter.begin(&printer)) {
        if (!file.isEmpty())
            ui::prompts().box(QStringLiteral("Печать в файл не удалась: файл %1 не записан.").arg(file),
                              QStringLiteral("Печать"), ui::Icon::Stop);
        return false;
    }
    for (int n = from; n <= to; ++n) {
        ui::prompts().status(QStringLiteral("Печать: страница %1 из %2").arg(n).arg(to));
        try {
            // Checked once before each page, so a stop takes effect between pages.
            core::poll_cancel();
        } catch (const core::Abandon&) {
            // Aborted before the painter ends, so that ending it does not complete the job.
            printer.abort();
            painter.end();
            ui::prompts().status(QString());
            return false;
        }
        // begin() has already opened the first sheet; a new page before it would print a blank
        // one.
        if (n > from) printer.newPage();
        // A page of 8000 by 11000 units on a device of 4000 by 6000 gets the smaller of 0.5 and
        // 0.545: it is drawn 4000 by 5500 from the top left corner, and the rest stays empty.
        const QRectF device(0, 0, printer.width(), printer.height());
        // Keep the page's shape inside the paper.
        const double k = qMin(device.width() / size.width(), device.height() / size.height());
        paint_page(laid_out_.page(n), painter, QRectF(0, 0, size.width() * k, size.height() * k));
    }
    // The job can still fail while it is being finished, so this result counts before the report
    // is marked as printed.
    const bool ended = painter.end();
    ui::prompts().status(QString());
    if (!ended) return false;
    printed_ = true;
    return true;
}

// Events.

void PreviewWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A floating or detached toolbar is a window of its own: it comes and goes with the preview.
    if (toolbar_ && dock_area_ == 0 && toolbar_shown_) toolbar_->show();
    if (shown_once_) return;
    // Set before the calls below, so a show event caused by one of them does not run the setup
    // twice.
    shown_once_ = true;
    // Sizes are known now: the fitting zoom levels need the view port's.
    layout()->activate();
    relayout();
    // A preview nobody extended is handed to the engine's preview application.
    if (!extension_ && engine().preview_routine) engine().preview_routine(*this);
    // Tested again because the routine gets this window and may have set an extension. The first
    // page does not come through page_changed_now(), so page_changed() is called here by hand.
    if (extension_) extension_->Show(*this);
    refresh_toolbar();
    if (extension_) extension_->page_changed(*this, current_);
}

bool PreviewWindow::eventFilter(QObject* o, QEvent* e) {
    if (o == scroll_ && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        switch (k->key()) {
            case Qt::Key_PageDown:
            // Returning true for these keys keeps the scroll area from seeing them. Others, such
            // as the arrows, still reach it.
            case Qt::Key_PageUp:
            case Qt::Key_Home:
            case Qt::Key_End: keyPressEvent(k); return true;
            default: break;
        }
    }
    return QDialog::eventFilter(o, e);
}

void PreviewWindow::hideEvent(QHideEvent* e) {
    QDialog::hideEvent(e);
    // Leaves toolbar_shown_ alone, so the next showEvent() brings the toolbar back.
    if (toolbar_ && dock_area_ == 0) toolbar_->hide();
}

void PreviewWindow::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // The fitting zoom levels depend on the view port's size. At a percent level the width stays
    // the same, so cached pictures can be used again.
    if (isVisible()) relayout();
}

void PreviewWindow::keyPressEvent(QKeyEvent* e) {
    bool handled = false;
    // The extension sees each key first and can take over even paging and Esc.
    ui::guarded([&] { handled = extension_ && extension_->HandledKeyPress(*this, e->key(), int(e->modifiers())); });
    if (handled) return;
    switch (e->key()) {
        case Qt::Key_PageDown: ui::guarded([&] { go_to_page(current_ + pages_shown_); }); return;
        case Qt::Key_PageUp: ui::guarded([&] { go_to_page(current_ - pages_shown_); }); return;
        case Qt::Key_Home: ui::guarded([&] { go_to_page(1); }); return;
        case Qt::Key_End: ui::guarded([&] { go_to_page(page_total()); }); return;
        case Qt::Key_Escape: reject(); return;
        default: QDialog::keyPressEvent(e);
    }
}

// Closing by accept or reject ends up here. The flag makes the signal and Release() happen once
// even if done() runs again, and it is set first because either of them might close the window
// too.
void PreviewWindow::done(int r) {
    if (!released_) {
        released_ = true;
        emit preview_closes(printed_);
        if (extension_) extension_->Release(*this);
    }
    QDialog::done(r);
}

}  // namespace report
