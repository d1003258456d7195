#pragma once
// The report preview window: modal, it shows the pages of a PageSource one,
// two or four at a time at a chosen zoom, keeps a small cache of drawn pages
// (never the whole report), has a toolbar that docks or floats and a
// shortcut menu, and prints through the print dialog. The program's own part
// (toolbar buttons, search, commands) plugs in as a PreviewExtension.

#include "report/rendered_page.h"

#include <QDialog>
#include <QString>

class QMenu;
class QPainter;
class QToolBar;

namespace report {

class PreviewWindow;

// Hooks the window calls; every one has a do-nothing default.
class PreviewExtension {
public:
    virtual ~PreviewExtension() = default;
    virtual void Show(PreviewWindow&) {}
    virtual void AddBarsToMenu(PreviewWindow&, QMenu&) {}
    // True when the extension took the key.
    virtual bool HandledKeyPress(PreviewWindow&, int /*key*/, int /*modifiers*/) { return false; }
    virtual void Paint(PreviewWindow&, QPainter&) {}
    virtual void Release(PreviewWindow&) {}
    virtual void page_changed(PreviewWindow&, int /*page*/) {}
    virtual void refresh_toolbar(PreviewWindow&) {}
};

struct PreviewOptions {
    QString caption;  // the window title
    bool can_print = true;  // false: printing is disabled (no printer installed)
};

class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    PreviewWindow(PageSource& pages, PreviewOptions options, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    void set_extension(PreviewExtension* extension);  // not owned
    PageSource& pages() { return pages_; }

    int current_page() const;  // 1-based
    void go_to_page(int n);
    int page_total();

private:
    PageSource& pages_;
    PreviewOptions options_;
    PreviewExtension* extension_ = nullptr;
    int current_ = 1;
};

}  // namespace report
