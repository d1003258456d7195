#pragma once
// The pages of a report queue run as one job: the runs' pages one after the
// other, each run laying out its own pages on demand.

#include "report/rendered_page.h"
#include "report/report_queue.h"
#include "report/report_run.h"

#include <functional>
#include <memory>
#include <vector>

namespace reports {

// The pages of the queue as one job.
using QueuePages = report::ReportQueue;

// Makes and starts the run of one queued report; core::Error when it cannot
// start. Tests replace it (null brings the engine's ReportRun back).
using ReportRunMaker = std::function<std::unique_ptr<report::PageSource>(const report::RunOptions&)>;
void set_report_run_maker(ReportRunMaker maker);
std::unique_ptr<report::PageSource> make_report_run(const report::RunOptions& options);

}  // namespace reports
