#pragma once
// The suite's browse window for a register table, as a stand-in: it shows the
// table selected when it opens, read-only, under the caption lc_name +
// " форма " + its window name, and writes what it received (the hand-over
// values, the shown alias, its fields and first rows) to the suite call log.
// It closes the table it shows when it is released. Argument: the level of
// the grid in the window chain.

#include "ui/form.h"

#include <QJsonObject>

class QTableView;

namespace suite {

class brow41 : public ui::Form {
    Q_OBJECT
public:
    brow41();

    const QJsonObject& snapshot() const { return snapshot_; }
    QString shown_alias() const { return alias_; }
    QTableView* grid() const { return grid_; }

    static constexpr int logged_rows = 100;

protected:
    void Load() override;
    bool Init(const std::vector<core::Value>& args) override;
    void Destroy() override;

private:
    QTableView* grid_;
    QJsonObject snapshot_;
    QString alias_;
    int session_ = 1;
};

void register_brow41();

}  // namespace suite
