#pragma once
// PreviewSettingsForm (window frmPreviewSettings): the previewer's settings
// dialog over its settings table. One line per row of the table: the
// property and its value, edited as the property's kind (the first letter:
// C text, N number, L yes/no). The mail and PDF passwords are shown masked
// and stored enciphered by the run object's DoEncrypt. OK writes the table
// (a copy beside it, put in place when whole) and has the active run object
// read its settings again; Cancel and Esc leave the table as it was.

#include "report/common/frmreport.h"

#include <QString>
#include <vector>

class QPushButton;
class QTableWidget;

namespace reports {

class PreviewSettingsForm : public frmreport {
    Q_OBJECT
public:
    explicit PreviewSettingsForm(QWidget* parent = nullptr);

    QTableWidget* grdSettings;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    // The table shown ("" when the previewer has none).
    QString table() const { return table_; }
    Q_INVOKABLE void cmdOK_Click();
    Q_INVOKABLE void cmdCancel_Click();

    // Runs the dialog modal over the active run object's settings; true when saved.
    static bool run(QWidget* over = nullptr);

protected:
    // Argument: the settings table (optional; the previewer's own by default).
    bool Init(const std::vector<core::Value>& args) override;
    bool KeyPress(int nKeyCode, int nShiftAltCtrl) override;

private:
    struct Row {
        qint64 recno = 0;
        QString property;
        QChar kind;  // C, N or L
        bool secret = false;
    };
    bool load();
    bool save(QString* error);

    QString table_;
    std::vector<Row> rows_;
    bool saved_ = false;
};

}  // namespace reports
