#pragma once
// The report preview window: modal, it shows the pages of a PageSource one,
// two or four at a time at a chosen zoom, keeps a small cache of drawn pages
// (never the whole report), has a toolbar that docks or floats and a
// shortcut menu, and prints through the print dialog. The program's own part
// (toolbar buttons, search, commands) plugs in as a PreviewExtension.
//
// Coordinates: pages are in page units (1/960 inch); the canvas is in pixels,
// k = pixels_per_unit() at the current zoom (0.1 at 100 %, 96 pixels an inch).
// The view port is the visible part of the canvas.

#include "report/page_cache.h"
#include "report/rendered_page.h"

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QAction;
class QComboBox;
class QGridLayout;
class QMenu;
class QPainter;
class QPrinter;
class QScrollArea;
class QToolBar;
class QToolButton;

namespace report {

class PreviewWindow;
class PreviewCanvas;

// Hooks the window calls; every one has a do-nothing default.
class PreviewExtension {
public:
    virtual ~PreviewExtension() = default;
    // The window is shown for the first time.
    virtual void Show(PreviewWindow&) {}
    // The shortcut menu is being built; the window's own bars are in it.
    virtual void AddBarsToMenu(PreviewWindow&, QMenu&) {}
    // True when the extension took the key.
    virtual bool HandledKeyPress(PreviewWindow&, int /*key*/, int /*modifiers*/) { return false; }
    // After the shown pages are drawn, with the canvas's painter.
    virtual void Paint(PreviewWindow&, QPainter&) {}
    // The window closes.
    virtual void Release(PreviewWindow&) {}
    // The current page changed (page sync).
    virtual void page_changed(PreviewWindow&, int /*page*/) {}
    // The toolbar's own controls were brought up to date.
    virtual void refresh_toolbar(PreviewWindow&) {}
    // Page `page` was rendered for the canvas (after a page change or
    // render_pages(); not on a mere repaint): line objects added here show.
    virtual void render_page(PreviewWindow&, int /*page*/) {}
};

struct PreviewOptions {
    QString caption;  // the window title
    bool can_print = true;  // false: printing is disabled (no printer installed)
    QString report_file;  // the definition's file name, for captions
    QString job_name;  // print-job name
};

// One entry of the zoom list: percent > 0, or whole_page / fit_width.
struct ZoomLevel {
    static constexpr int whole_page = 0;
    static constexpr int fit_width = -1;
    QString caption;
    int percent = 100;
    int pages = 1;  // pages it allows side by side
};

class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    // Prints onto printer (set up for the chosen device) after asking the
    // user; false when cancelled. Replaced in tests so no dialog opens; a
    // replaced one is also called for printing without asking, so a test
    // never reaches a real printer.
    using PrintDialog = std::function<bool(QPrinter& printer, QWidget* parent)>;
    static void set_print_dialog(PrintDialog dialog);  // empty: the system's dialogs

    // Zoom levels 1 to 9 are 10 % to 500 %; 10 the whole page, 11 the width.
    static constexpr int zoom_whole_page = 10;
    static constexpr int zoom_fit_width = 11;

    PreviewWindow(PageSource& pages, PreviewOptions options, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    void set_extension(PreviewExtension* extension);  // not owned
    PreviewExtension* extension() const { return extension_; }
    // The report's pages through the preview's laid-out pages: a page shown
    // lately is not laid out again to find in, print or write it.
    PageSource& pages() { return laid_out_; }
    const PreviewOptions& options() const { return options_; }
    // The report listener of the run shown (an object with the listener's members), not owned.
    void set_listener(QObject* listener) { listener_ = listener; }
    QObject* listener() const { return listener_; }

    // Runs the window modal; returns when it has closed.
    int run();

    // Pages.
    int current_page() const;  // 1-based, the first page shown
    void go_to_page(int n);  // clamped to 1 .. total
    int page_total();
    int page_offset() const { return page_offset_; }
    void set_page_offset(int n) { page_offset_ = n; }
    int pages_shown() const { return pages_shown_; }
    // 1, 2 or 4, at most what the zoom level allows.
    void set_pages_shown(int n);
    int last_shown_page();

    // Zoom.
    const std::vector<ZoomLevel>& zoom_levels() const { return zoom_levels_; }
    void set_zoom_caption(int level, const QString& caption);  // 1-based level
    int zoom_level() const { return zoom_; }
    void set_zoom_level(int level);
    double pixels_per_unit() const;

    // View port and canvas.
    QPoint canvas_origin() const;  // the first shown page's top left on the canvas
    QRect view_port() const;  // left, top, width, height of the canvas part in view
    void set_view_port(int left, int top);
    // Scrolls so that rect (page units) of a shown page is in view.
    void scroll_to(int page, const QRectF& rect);
    // Line objects over the canvas, by name: geometry in canvas pixels, a
    // zero height or width makes a horizontal or vertical line.
    void add_line(const QString& name, const QRect& geometry, const QColor& color);
    bool remove_line(const QString& name);  // false when there was none
    bool has_line(const QString& name) const;
    QRect line_geometry(const QString& name) const;
    // The next rendering that a page change asks for is skipped.
    void hold_next_repaint() { hold_repaint_ = true; }
    // Renders the shown pages again now (the render hooks run) and repaints.
    void render_pages();
    const PageCache& page_cache() const { return cache_; }
    QImage page_picture(int n, int width_px);  // through the cache
    // A page larger than this as a picture is drawn straight onto the canvas
    // (only its part in view), so a high zoom never holds huge images.
    static constexpr qint64 max_picture_bytes = 16LL * 1024 * 1024;

    // Toolbar: its own controls carry their names (cntPrev with cmdTop and
    // cmdPrev, cntNext with cmdNext and cmdBottom, cmdGoto, cboZoom,
    // opgPageCount with opt1, opt2, opt4, cmdPrint, cmdPrintPdf, cmdClose).
    QToolBar* toolbar() const { return toolbar_; }
    QToolBar* create_toolbar();  // the existing one when there is one
    void show_toolbar(bool on);
    bool toolbar_shown() const { return toolbar_shown_; }
    QWidget* control(const QString& name) const;
    // Shows or hides a control: one placed on the toolbar through its action
    // (the toolbar decides its widgets' visibility), one inside a group itself.
    void set_control_visible(QWidget* w, bool on);
    bool control_visible(QWidget* w) const;
    void add_toolbar_widget(QWidget* w);
    void lock_toolbar(bool locked);
    void refresh_toolbar();
    bool toolbar_docked() const;
    void dock_toolbar(int area);  // Qt::ToolBarArea: top, bottom, left or right
    int dock_area() const { return dock_area_; }  // 0 when floating or detached
    void undock_toolbar();  // a floating window of its own
    // A top-level strip on top of the other windows: left 0 under a title
    // bar's height, 1000 pixels wide, neither movable nor sizable.
    void detach_toolbar();
    bool toolbar_detached() const { return detached_; }

    // Shortcut menu: the window's bars 1 to 5, 7, 8, 10 and 13 first, then
    // the extension's. Bars carry their number; callers own the menu.
    QMenu* build_menu();
    static QAction* menu_bar(QMenu& menu, int bar);
    static QAction* add_menu_bar(QMenu& menu, int bar, const QString& caption);
    static void remove_menu_bar(QMenu& menu, int bar);  // nothing when absent

    // Printing.
    bool can_print() const { return options_.can_print; }
    // Printing from the window's own print buttons (the extension switches it
    // off and prints through its own commands); they stay where they are.
    void set_print_from_controls(bool on);
    // Asks through the print dialog (or, without a printer, for a PDF file)
    // and prints; false when cancelled, stopped or failed. ask false:
    // straight to the default printer (nothing without a printer).
    bool print_pages(bool ask = true);
    // Prints every page (or the printer's page range) onto printer; false
    // when stopped with Esc or failed (a file is then not written, and said).
    bool print_to(QPrinter& printer);
    bool printed() const { return printed_; }

signals:
    void preview_closes(bool printed);

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void done(int r) override;

private:
    friend class PreviewCanvas;
    void build_toolbar_controls();
    void place_toolbar();
    void relayout();
    void page_changed_now();
    void go_to_page_dialog();
    QSizeF page_pixels() const;
    void paint_canvas(QPainter& p);
    bool draws_direct() const;

    struct Line {
        QString name;
        QRect geometry;
        QColor color;
    };

    PageSource& pages_;
    LaidOutPages laid_out_;  // the pages shown lately, for every road
    PreviewOptions options_;
    PreviewExtension* extension_ = nullptr;
    QPointer<QObject> listener_;
    int current_ = 1;
    int page_offset_ = 0;
    int pages_shown_ = 1;
    int zoom_ = zoom_whole_page;
    std::vector<ZoomLevel> zoom_levels_;
    PageCache cache_;
    std::vector<Line> lines_;
    bool hold_repaint_ = false;
    bool shown_once_ = false;
    bool released_ = false;
    bool printed_ = false;
    bool toolbar_shown_ = false;
    bool detached_ = false;
    bool print_from_controls_ = true;
    int dock_area_ = 0;
    QGridLayout* grid_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    PreviewCanvas* canvas_ = nullptr;
    QToolBar* toolbar_ = nullptr;
};

}  // namespace report
