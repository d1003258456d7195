#pragma once
// The data-session window (F8): every data session with its open tables,
// their work areas, aliases, files and record counts.

#include "ui/form.h"

class QTreeWidget;

namespace shell {

class DataSessionWindow : public ui::Form {
    Q_OBJECT
public:
    DataSessionWindow();
    void refresh();
    QTreeWidget* list() const { return list_; }

protected:
    void Activate() override { refresh(); }

private:
    QTreeWidget* list_;
};

}  // namespace shell
