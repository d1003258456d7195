#pragma once
// PreviewHelper: every setting of report preview and output, the report
// queue and the run. One is active at a time, published as the global
// _gopreview; the previewer's procedures, extension, toolbar and dialogs
// reach it only through that global, by member name.

#include <QObject>
#include <QString>
#include <vector>

namespace reports {

class PreviewHelper : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* fform MEMBER fform)
    Q_PROPERTY(QString ccodepage MEMBER ccodepage)
    Q_PROPERTY(QString ctitle MEMBER ctitle)
public:
    explicit PreviewHelper(QObject* parent = nullptr);
    ~PreviewHelper() override;

    QObject* fform = nullptr;  // the audit-file main window
    QString ccodepage;
    QString ctitle;

    // Appends a report to the queue; the print-job name defaults to the report name.
    Q_INVOKABLE void AddReport(const QString& report, const QString& clauses = {}, const QString& alias = {},
                               const QString& job_name = {});
    // Previews (or outputs) the queued reports; returns after the preview has
    // closed and the output is written.
    Q_INVOKABLE bool RunReport();

private:
    struct Queued {
        QString report, clauses, alias, job_name;
    };
    std::vector<Queued> queue_;
};

}  // namespace reports
