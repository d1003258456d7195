#pragma once
// The suite's register of audit procedures, opened by the record editor's
// bookmark on a new register number. A stand-in: it shows and logs the 18
// values it gets (the node's cod, the register number right-aligned in ten
// characters, the main window's cselect2, lcbotyp and name, the editor's
// data session, position, program folder and caption, ...).

#include "ui/form.h"

#include <QJsonArray>

class QListWidget;

namespace suite {

class torabn : public ui::Form {
    Q_OBJECT
public:
    torabn();

    const QJsonArray& received() const { return received_; }

protected:
    bool Init(const std::vector<core::Value>& args) override;

private:
    QListWidget* list_;
    QJsonArray received_;
};

void register_torabn();

}  // namespace suite
