#include "grid/grid_window.h"

#include "core/conv.h"
#include "grid/smart_grid.h"
#include "ui/forms.h"

#include <QLineEdit>
#include <QResizeEvent>

namespace grid {

namespace {
constexpr int bar_height = 26;
}

grid_window::grid_window() : ui::Form(QStringLiteral("grid_window")) {
    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("grid_br21"));
    text1_ = new QLineEdit(bar_);
    text1_->setObjectName(QStringLiteral("text1"));
    text1_->setGeometry(4, 2, 240, bar_height - 4);
    grid_ = new smart_grid(this);
    resize(900, 600);
}

bool grid_window::Init(const std::vector<core::Value>& args) {
    const QString alias = args.size() > 0 ? core::transform(args[0]).trimmed() : QString();
    const int session = args.size() > 1 && args[1].is_numeric() ? int(args[1].as_double()) : 1;
    set_caption(args.size() > 2 && args[2].is_text() ? args[2].as_string() : alias);
    if (!alias.isEmpty()) show_alias(alias, session);
    return true;
}

bool grid_window::show_alias(const QString& alias, int session) {
    page_ = session > 0 ? session : 1;
    set_data_session(page_);
    grid_->set_RecordSource(alias);
    Resize();
    return grid_->cursor() != nullptr;
}

void grid_window::Refresh() { update(); }

void grid_window::Resize() {
    // The grid fills the window above the bar; its height follows the window's.
    bar_->setGeometry(0, height() - bar_height - 4, width(), bar_height);
    grid_->set_Width(width() - 1);
    grid_->set_Height(height() - 56);
}

void grid_window::resizeEvent(QResizeEvent* e) {
    ui::Form::resizeEvent(e);
    Resize();
}

void register_grid_window() {
    ui::forms().register_form(QStringLiteral("grid_window"), [] { return new grid_window; });
}

}  // namespace grid
