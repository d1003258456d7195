#pragma once
// OutputConfigForm (window frmOutputConfig, "Output Configuration Table"):
// the output configuration table for editing, one line a record with its
// deleted mark first, then each field as text. OK writes the table (a copy
// beside it, put in place when whole); Cancel and Esc leave it as it was.

#include "ui/form.h"

#include <QString>

class QPushButton;
class QTableWidget;

namespace reports {

class OutputConfigForm : public ui::Form {
    Q_OBJECT
public:
    explicit OutputConfigForm(QWidget* parent = nullptr);

    QTableWidget* grdConfig;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    Q_INVOKABLE void cmdOK_Click();
    Q_INVOKABLE void cmdCancel_Click();

    // Runs the window modal over the table; true when saved.
    static bool run(const QString& table);

protected:
    // Argument: the table.
    bool Init(const std::vector<core::Value>& args) override;
    bool KeyPress(int nKeyCode, int nShiftAltCtrl) override;

private:
    bool save(QString* error);
    QString table_;
    bool saved_ = false;
};

}  // namespace reports
