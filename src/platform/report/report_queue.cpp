#include "report/report_queue.h"

namespace report {

void ReportQueue::add(std::unique_ptr<ReportRun> run) { runs_.push_back(std::move(run)); }

int ReportQueue::page_count() {
    int total = 0;
    for (auto& r : runs_) {
        r->set_page_offset(total);
        total += r->page_count();
    }
    return total;
}

QSizeF ReportQueue::page_size() const {
    if (runs_.empty()) return ReportRun(RunOptions{}).page_size();
    return runs_.front()->page_size();
}

RenderedPage ReportQueue::page(int n) {
    int before = 0;
    for (auto& r : runs_) {
        r->set_page_offset(before);
        const int count = r->page_count();
        if (n <= before + count) return r->page(n - before);
        before += count;
    }
    RenderedPage none;
    none.page = n;
    return none;
}

}  // namespace report
