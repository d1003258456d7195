#pragma once
// RMOK: a notice with the buttons "Да" and "Нет" (the answer in RMYNYes).
// Arguments: text, caption. The caption is NameApp unless exactly two came.

#include "shell/message_window.h"

namespace shell {

class RMOK : public MessageWindow {
    Q_OBJECT
public:
    RMOK();

protected:
    bool Init(const std::vector<core::Value>& args) override;
};

}  // namespace shell
