#pragma once
// The suite's result viewer: shows the table that an import or a selection
// hands over, read-only, in a plain grid. While it opens it takes a snapshot
// of the hand-over variables (a1..a7, a13, a15, lc_name, lc_proc, indexarr,
// f_otchetsk, gamyarray, lcalias) and its own window name, and writes the
// snapshot, the field list and the first rows to the suite call log.
// Argument: the level of the window in the window chain.

#include "ui/form.h"

#include <QJsonObject>
#include <functional>

class QTableView;

namespace tables {
class Cursor;
}

namespace suite {

class brow41n : public ui::Form {
    Q_OBJECT
    Q_PROPERTY(QString lcalias READ shown_alias)
public:
    brow41n();

    const QJsonObject& snapshot() const { return snapshot_; }
    QString shown_alias() const { return alias_; }
    int session_id() const { return session_; }
    // The grid that shows the table: the program's smart grid when one was
    // installed (set_result_grid), else the plain one.
    QTableView* grid() const { return grid_; }
    // The shown cursor; null once the table has been closed elsewhere.
    tables::Cursor* cursor() const;

    static constexpr int logged_rows = 100;

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void Destroy() override;

private:
    QTableView* grid_ = nullptr;
    QTableView* plain_;
    QJsonObject snapshot_;
    QString alias_;
    int session_ = 1;
};

void register_brow41n();

// Makes the widget that shows table `alias` of `session` inside the viewer and
// answers it; the viewer puts it in its layout and finds its QTableView. The
// program installs its smart grid here; without one the plain grid shows.
using ResultGrid = std::function<QWidget*(QWidget* viewer, int session, const QString& alias)>;
void set_result_grid(ResultGrid make);

}  // namespace suite
