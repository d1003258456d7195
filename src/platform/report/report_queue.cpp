#include "report/report_queue.h"

namespace report {

void ReportQueue::add(std::unique_ptr<PageSource> run) { runs_.push_back(std::move(run)); }

void ReportQueue::set_offset(PageSource& run, int offset) {
    if (auto* r = dynamic_cast<ReportRun*>(&run)) r->set_page_offset(offset);
}

int ReportQueue::page_count() {
    int total = 0;
    for (auto& r : runs_) {
        set_offset(*r, total);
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
        set_offset(*r, before);
        const int count = r->page_count();
        if (n <= before + count) {
            RenderedPage p = r->page(n - before);
            p.page = n;
            return p;
        }
        before += count;
    }
    RenderedPage none;
    none.page = n;
    return none;
}

}  // namespace report
