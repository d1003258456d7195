#include "report/report_queue.h"

namespace report {

namespace {

// Less than this below the earlier run's body, and the next run takes a new page.
constexpr double least_room = page_units_per_inch / 4;

}  // namespace

void ReportQueue::add(std::unique_ptr<PageSource> run, bool goes_on) {
    Entry e;
    e.source = std::move(run);
    e.goes_on = goes_on;
    runs_.push_back(std::move(e));
}

void ReportQueue::place(size_t upto) {
    int next = 1;  // the job's page after the runs placed so far
    for (size_t i = 0; i < runs_.size() && i <= upto; ++i) {
        Entry& e = runs_[i];
        auto* run = dynamic_cast<ReportRun*>(e.source.get());
        if (!e.placed) {
            e.shares = false;
            if (i > 0 && e.goes_on && run && !run->begins_new_page()) {
                auto* before = dynamic_cast<ReportRun*>(runs_[i - 1].source.get());
                if (before && before->page_count() > 0) {
                    const double top = before->end_of_last_page();
                    if (top > 0 && top + least_room < run->page_size().height()) {
                        run->continue_below(top);
                        e.shares = true;
                    }
                }
            }
            e.first = e.shares ? next - 1 : next;
            if (run) run->set_page_offset(e.first - 1);
            e.placed = true;
        }
        next = e.first + e.source->page_count();
    }
}

int ReportQueue::page_count() {
    if (runs_.empty()) return 0;
    place(runs_.size() - 1);
    const Entry& last = runs_.back();
    return last.first + last.source->page_count() - 1;
}

QSizeF ReportQueue::page_size() const {
    if (runs_.empty()) return ReportRun(RunOptions{}).page_size();
    return runs_.front().source->page_size();
}

RenderedPage ReportQueue::page(int n) {
    RenderedPage out;
    out.page = n;
    bool any = false;
    for (size_t i = 0; i < runs_.size(); ++i) {
        place(i);
        Entry& e = runs_[i];
        if (e.first > n) break;
        const int count = e.source->page_count();
        if (n >= e.first + count) continue;
        RenderedPage p = e.source->page(n - e.first + 1);
        if (!any) {
            out.width = p.width;
            out.height = p.height;
            out.objects = std::move(p.objects);
            any = true;
        } else {
            for (RenderedObject& o : p.objects) out.objects.push_back(std::move(o));
        }
    }
    return out;
}

}  // namespace report
