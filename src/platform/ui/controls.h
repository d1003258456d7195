#pragma once
// Makes a window's control as its design describes it: the design name
// (objectName: members, scripts and the window's tests find the control by
// it; Form::apply_accessibility also gives it as accessible description), the
// caption and the tooltip. A control that shows no caption of its own (a
// picture button, a text box) is named for assistive tools by its tooltip.

#include <QString>
#include <concepts>
#include <utility>
#include <QWidget>

namespace ui {

template <class W, class... Args>
requires std::derived_from<W, QWidget> W* control(QWidget* parent, const char* design_name, const QString& caption = {},
                                                  const QString& tip = {}, Args&&... args) {
    auto* w = new W(std::forward<Args>(args)..., parent);
    w->setObjectName(QLatin1String(design_name));
    // Controls without a caption of their own (lists, date boxes) take none.
    if (!caption.isEmpty()) {
        if constexpr (requires { w->setText(caption); })
            w->setText(caption);
        else if constexpr (requires { w->setTitle(caption); })
            w->setTitle(caption);
    }
    if (!tip.isEmpty()) {
        w->setToolTip(tip);
        if (caption.isEmpty()) w->setAccessibleName(tip);
    }
    return w;
}

}  // namespace ui
