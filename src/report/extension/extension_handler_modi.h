#pragma once
// ExtensionHandlerModi: the preview extension of the design run. It is the
// main extension with these differences: the toolbar is built but starts
// hidden (the shortcut menu's toolbar bar brings it up); the toolbar carries
// save (page images or a Word document only), print, printer dialog,
// settings and exit buttons of its own, and no copies box, search group or
// e-mail; the shortcut menu carries print, save, close and settings; the
// window is neither maximised nor given a detached toolbar; the caption puts
// " - " between page and page total. Everything else is the main extension's.

#include "report/extension/extension_handler.h"

class QComboBox;

namespace reports {

class ExtensionHandlerModi : public ExtensionHandler {
    Q_OBJECT
public:
    explicit ExtensionHandlerModi(QObject* parent = nullptr);
    ~ExtensionHandlerModi() override;

    void Show(report::PreviewWindow& w) override;
    void AddBarsToMenu(report::PreviewWindow& w, QMenu& menu) override;
    void Release(report::PreviewWindow& w) override;
    void page_changed(report::PreviewWindow& w, int page) override;

    // The toolbar's set-up: the main extension's, then the design-mode controls.
    Q_INVOKABLE void updatetoolbar(bool visible = false);
    Q_INVOKABLE void synchpageno();
    // 1 shows the toolbar, 2 hides it; it is built first when there is none.
    Q_INVOKABLE void actionshowtoolbar(int how);
    // Save types 1 (page images) and 4 (RTF or Word); see dosavetype.
    Q_INVOKABLE void dosave(int type);
    // Type 4 in complete mode keeps the file as the run's destination and
    // closes the preview, so that the run's output step writes it; any other
    // case is the main extension's.
    Q_INVOKABLE void dosavetype(int type);
    Q_INVOKABLE void dosetup();
    // The main extension's search, but a report without an output cursor
    // gets the design program's own message.
    Q_INVOKABLE void dosearch();

private:
    QComboBox* save_list() const;
};

}  // namespace reports
