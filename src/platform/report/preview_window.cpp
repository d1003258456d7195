#include "report/preview_window.h"

namespace report {

PreviewWindow::PreviewWindow(PageSource& pages, PreviewOptions options, QWidget* parent)
    : QDialog(parent), pages_(pages), options_(std::move(options)) {
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(options_.caption);
    setModal(true);
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::set_extension(PreviewExtension* extension) { extension_ = extension; }

int PreviewWindow::current_page() const { return current_; }

void PreviewWindow::go_to_page(int n) {
    const int total = page_total();
    current_ = qBound(1, n, qMax(1, total));
    if (extension_) extension_->page_changed(*this, current_);
}

int PreviewWindow::page_total() { return pages_.page_count(); }

}  // namespace report
