#pragma once
// The suite's audit-file viewer: the rows of t_trud of the data session it is
// given, as a tree by parent and cod. It records its arguments in the call log
// and reads the server table reference ex_file, kid and typ that a server
// import left. Arguments: main window name (or the browse window whose fform
// names it), data session, working folder, program folder, top, left, window
// name[, offer to add, offer to add].
// A double click (or Enter) on a node that names a server table or a table
// file opens its rows in a browse window that offers, when it closes, to
// write them back there (listed_table.h).

#include "ui/form.h"

#include <QJsonObject>

class QTreeWidget;
class QTreeWidgetItem;

namespace suite {

class treebrow5n : public ui::Form {
    Q_OBJECT
public:
    treebrow5n();

    const QJsonObject& received() const { return received_; }
    QTreeWidget* tree() const { return tree_; }
    QString main_window() const { return main_window_; }  // the audit-file main window's name
    // The node's table in a browse window; null when the node names none or
    // it could not be opened (the user is told why).
    ui::Form* open_node(QTreeWidgetItem* item);
    Q_INVOKABLE bool drawstatus(double, double, const QString& = {}, const QString& = {}, double = 0) { return true; }

protected:
    bool Init(const std::vector<core::Value>& args) override;

private:
    void fill(int session);

    QTreeWidget* tree_;
    QJsonObject received_;
    QString main_window_;
    int session_ = 1;
};

void register_treebrow5n();

}  // namespace suite
