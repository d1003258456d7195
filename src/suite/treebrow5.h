#pragma once
// The suite's questions window: shows the seven values it is opened with
// (main window name, data session, working folder, program folder, top,
// left, the name of the variable that holds it) and records them in the call
// log. It lives as long as that variable holds it.

#include "ui/form.h"

#include <QJsonArray>

class QPlainTextEdit;

namespace suite {

class treebrow5 : public ui::Form {
    Q_OBJECT
public:
    treebrow5();

    const QJsonArray& received() const { return received_; }
    QPlainTextEdit* view() const { return view_; }

protected:
    bool Init(const std::vector<core::Value>& args) override;

private:
    QPlainTextEdit* view_;
    QJsonArray received_;
};

void register_treebrow5();

}  // namespace suite
