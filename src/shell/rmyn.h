#pragma once
// RMYN: a yes/no question that fits itself to its text and leaves the answer
// in the global RMYNYes. Arguments: text, caption, left, top.

#include "shell/message_window.h"

#include <QRect>
#include <QSize>

namespace shell {

class RMYN : public MessageWindow {
    Q_OBJECT
public:
    RMYN();

    struct Layout {
        QSize window;
        QRect edit;
        QPoint yes, no;  // top left of the buttons
    };
    // The sizes for a shown text (the text with its two CR).
    static Layout layout_for(const QString& shown_text);

protected:
    bool Init(const std::vector<core::Value>& args) override;
};

}  // namespace shell
