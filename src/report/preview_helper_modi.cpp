/*
 * Queues report names and opens the designer on their definition files one at a time. AddReport
 * fills queue_, and RunReport empties it, turns each name into a file name through definition_file
 * and opens the form modally, so the next report waits until the window has closed. A missing file
 * is noted in cerrors and shown in a box, and the run goes on with the rest.
 */
#include "report/preview_helper_modi.h"

#include "ui/forms.h"
#include "ui/prompts.h"

#include <QFileInfo>

namespace reports {

PreviewHelperModi::PreviewHelperModi(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("PreviewHelperModi"));
}

PreviewHelperModi::~PreviewHelperModi() = default;

void PreviewHelperModi::AddReport(const QString& report, const QString& clauses, const QString& alias,
                                  const QString& job_name) {
    queue_.push_back({report, clauses, alias, job_name.isEmpty() ? report : job_name});
}

QString PreviewHelperModi::definition_file(const QString& report) {
    const QString name = report.trimmed();
    // "orders" becomes "orders.frx", while "orders.frx" and "orders.txt" stay as they are.
    return QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".frx") : name;
}

bool PreviewHelperModi::RunReport() {
    cerrors.clear();
    bool all = true;
    // Moved out first, so a report added while a modal designer is open waits in queue_ for the
    // next run instead of changing the vector being looped over.
    const auto queue = std::move(queue_);
    queue_.clear();
    for (const Queued& q : queue) {
        const QString file = definition_file(q.report);
        if (!QFileInfo::exists(file)) {
            const QString text = QStringLiteral("Отчет не найден: ") + file;
            cerrors += text + u'\n';
            ui::prompts().box(text, QStringLiteral("Ошибка"), ui::Icon::Stop);
            all = false;
            continue;
        }
        ui::forms().open_modal(QStringLiteral("ReportDesigner"), {core::Value::text(file)});
    }
    return all;
}

}  // namespace reports
