#pragma once
// The suite's result viewer: shows the table that an import or a selection
// hands over, read-only, in a plain grid. While it opens it takes a snapshot
// of the hand-over variables (a1..a7, a13, a15, lc_name, lc_proc, indexarr,
// f_otchetsk, gamyarray, lcalias) and its own window name, and writes the
// snapshot, the field list and the first rows to the suite call log.
// Argument: the level of the window in the window chain.

#include "ui/form.h"

#include <QJsonObject>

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
    QTableView* grid() const { return grid_; }
    // The shown cursor; null once the table has been closed elsewhere.
    tables::Cursor* cursor() const;

    static constexpr int logged_rows = 100;

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void Destroy() override;

private:
    QTableView* grid_;
    QJsonObject snapshot_;
    QString alias_;
    int session_ = 1;
};

void register_brow41n();

}  // namespace suite
