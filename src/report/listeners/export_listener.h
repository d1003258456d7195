#pragma once
// ExportListener: a listener that writes the report's data, not its pages.
// At the start of a run it copies the report table to cdestfile by the
// file's extension — "xls" or "xl5" into an Excel 5 workbook named ".xls",
// "csv" into comma-separated text — and stops the run; any other extension
// writes nothing. Whether a file was written the caller sees by the file.

#include "report/listener.h"

#include <QObject>
#include <QString>

namespace tables {
class Cursor;
}

namespace reports {

class ExportListener : public QObject, public report::Listener {
    Q_OBJECT
    Q_PROPERTY(QString cdestfile MEMBER cdestfile)
public:
    explicit ExportListener(QObject* parent = nullptr);

    QString cdestfile;

    // The file the destination gives: "xl5" becomes "xls".
    QString written_file() const;
    // Copies the table (its rows under its filter and order). False when the
    // extension is none of the three, or the copy failed (error says why;
    // Esc stops it with core::Abandon and no file).
    bool export_table(tables::Cursor& table, QString* error = nullptr);
    // The run's table (its alias in its session, else the selected one).
    void before_report(report::ReportRun& run) override;

    const QString& last_error() const { return last_error_; }

private:
    QString last_error_;
};

}  // namespace reports
