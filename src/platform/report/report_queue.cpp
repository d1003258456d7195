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

int ReportQueue::find_page(const QString& text, int from, bool forwards, const std::function<bool(int)>& progress) {
    // Each run looks through its own pages, in the job's order.
    std::vector<int> first;  // pages before each run
    int total = 0;
    for (auto& r : runs_) {
        set_offset(*r, total);
        first.push_back(total);
        total += r->page_count();
    }
    int looked = 0;
    for (size_t k = 0; k < runs_.size(); ++k) {
        const size_t i = forwards ? k : runs_.size() - 1 - k;
        const int before = first[i];
        const int count = (i + 1 < runs_.size() ? first[i + 1] : total) - before;
        if (forwards ? from > before + count : from <= before) continue;
        const int local = forwards ? qMax(1, from - before) : qMin(count, from - before);
        const int base = looked;
        const int n = runs_[i]->find_page(text, local, forwards, [&](int k2) { return !progress || progress(base + k2); });
        if (n < 0) return -1;
        if (n > 0) return before + n;
        looked += forwards ? count - local + 1 : local;
    }
    return 0;
}

}  // namespace report
