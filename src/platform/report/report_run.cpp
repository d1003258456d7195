#include "report/report_run.h"

#include "core/error.h"

namespace report {

struct ReportRun::State {};

ReportRun::ReportRun(RunOptions options) : options_(std::move(options)) {}
ReportRun::~ReportRun() = default;

void ReportRun::start() { throw core::Error(0, QStringLiteral("report engine: not built yet")); }
int ReportRun::page_count() { return 0; }
QSizeF ReportRun::page_size() const { return {11.69 * page_units_per_inch, 8.27 * page_units_per_inch}; }
RenderedPage ReportRun::page(int n) {
    RenderedPage p;
    p.page = n;
    return p;
}
void ReportRun::cancel() {}

}  // namespace report
