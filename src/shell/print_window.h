#pragma once
// print: a window without caption or title bar that centres itself on the
// form that was active when it was made (P_FORM), kept inside the frame with
// margins of 10 at the top, 30 at the bottom, 5 at the left and 10 at the
// right. It is hidden until shown.

#include "ui/form.h"

#include <QPointer>

namespace shell {

// The place of a window of that size over the owner, inside the frame.
QPoint print_position(const QSize& frame, const QRect& owner, const QSize& own);

class print : public ui::Form {
    Q_OBJECT
    Q_PROPERTY(QObject* P_FORM READ p_form)
public:
    explicit print(QWidget* parent = nullptr);

    QObject* p_form() const { return p_form_; }

protected:
    bool Init(const std::vector<core::Value>& args) override;

private:
    QPointer<ui::Form> p_form_;
};

}  // namespace shell
