#include "suite/taskbar.h"

#include "suite/suite_log.h"
#include "ui/form.h"
#include "ui/forms.h"
#include "ui/frame.h"

#include <QDockWidget>
#include <QListWidget>
#include <QStyle>

namespace suite {

Taskbar::Taskbar(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("taskbar")); }

Taskbar::~Taskbar() {
    if (dock_) dock_->deleteLater();
}

void Taskbar::AddObj(const QString& name, const QString& caption) {
    log_call(QStringLiteral("taskbar"), QStringLiteral("AddObj"),
             {{QStringLiteral("name"), name}, {QStringLiteral("caption"), caption}});
    // A window that closes leaves the bar, whether or not it says delobj itself.
    ui::Form* window = ui::forms().find(name);
    for (Entry& e : entries_) {
        if (e.name.compare(name, Qt::CaseInsensitive) == 0) {
            e.caption = caption;
            if (window && e.window != window) {
                e.window = window;
                follow(window);
            }
            refresh();
            return;
        }
    }
    entries_.append(Entry{name, caption, window});
    if (window) follow(window);
    refresh();
}

void Taskbar::follow(QObject* window) {
    connect(window, &QObject::destroyed, this, [this, window] {
        entries_.removeIf([window](const Entry& e) { return e.window == window; });
        refresh();
    });
}

void Taskbar::delobj(const QString& name) {
    log_call(QStringLiteral("taskbar"), QStringLiteral("delobj"), {{QStringLiteral("name"), name}});
    entries_.removeIf([&](const Entry& e) { return e.name.compare(name, Qt::CaseInsensitive) == 0; });
    refresh();
}

QStringList Taskbar::names() const {
    QStringList out;
    for (const Entry& e : entries_) out.append(e.name);
    return out;
}

bool Taskbar::contains(const QString& name) const { return names().contains(name, Qt::CaseInsensitive); }

void Taskbar::dock_into_frame() {
    ui::Frame* f = ui::frame();
    if (!f || dock_) return;
    dock_ = new QDockWidget(QStringLiteral("Окна"), f);
    dock_->setObjectName(QStringLiteral("taskbar_dock"));
    dock_->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    // One row of captions under the window area, there from the start: a
    // strip that came and went, or grew, would move the bottom edge of the
    // area and cut off the button bars of windows already placed.
    dock_->setTitleBarWidget(new QWidget(dock_));
    view_ = new QListWidget(dock_);
    view_->setObjectName(QStringLiteral("taskbar_list"));
    view_->setFlow(QListView::LeftToRight);
    view_->setWrapping(false);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const int bar = view_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    view_->setFixedHeight(view_->fontMetrics().height() + 8 + bar + 2 * view_->frameWidth());
    // Not a window of the framework, so its design names are given here.
    dock_->setAccessibleDescription(dock_->objectName());
    view_->setAccessibleDescription(view_->objectName());
    dock_->setWidget(view_);
    f->addDockWidget(Qt::BottomDockWidgetArea, dock_);
    refresh();
}

void Taskbar::refresh() {
    if (!view_) return;
    view_->clear();
    for (const Entry& e : entries_) view_->addItem(e.caption.isEmpty() ? e.name : e.caption);
}

}  // namespace suite
