#pragma once
// The suite's audit-file viewer: the rows of t_trud of the data session it is
// given, as a tree by parent and cod. It records its arguments in the call log
// and reads the server table reference ex_file, kid and typ that a server
// import left. Arguments: main window name, data session, working folder,
// program folder, top, left, window name[, offer to add, offer to add].

#include "ui/form.h"

#include <QJsonObject>

class QTreeWidget;

namespace suite {

class treebrow5n : public ui::Form {
    Q_OBJECT
public:
    treebrow5n();

    const QJsonObject& received() const { return received_; }
    QTreeWidget* tree() const { return tree_; }
    Q_INVOKABLE bool drawstatus(double, double, const QString& = {}, const QString& = {}, double = 0) { return true; }

protected:
    bool Init(const std::vector<core::Value>& args) override;

private:
    void fill(int session);

    QTreeWidget* tree_;
    QJsonObject received_;
};

void register_treebrow5n();

}  // namespace suite
