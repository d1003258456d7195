/*
 * Collects reports for preview in a queue held by the helper object, in the order they are added.
 */
#include "report/preview_helper.h"

#include "shell/not_ready.h"

namespace reports {

PreviewHelper::PreviewHelper(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("PreviewHelper")); }

PreviewHelper::~PreviewHelper() = default;

void PreviewHelper::AddReport(const QString& report, const QString& clauses, const QString& alias,
                              const QString& job_name) {
    // An empty job name is replaced here, so a report "act" added without one is queued under
    // "act".
    queue_.push_back({report, clauses, alias, job_name.isEmpty() ? report : job_name});
}

bool PreviewHelper::RunReport() {
    shell::not_ready(QStringLiteral("Предварительный просмотр отчета"));
    return false;
}

}  // namespace reports
