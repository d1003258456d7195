/*
 * Joins several page sources into one job by giving each run a first job page and translating
 * between job pages and the run's own. Every lookup goes through place(), which settles runs in
 * order because a start depends on the page counts before it. A shared page is put together by
 * asking each run that covers it and appending the objects.
 */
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

// Runs already placed keep their start, so this can be called repeatedly and after add(). With
// runs of 3, 2 and 4 pages where only the second shares, they start at 3 - 2 = 1, 3 and 5, and the
// job has 8 pages.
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
                        // Must precede the run's page_count() below: it discards the pages counted
                        // so far, as a lower start moves the page breaks.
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
    // A run that was never started answers with its fallback paper size.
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
        // Starts never decrease from run to run, so no later run can cover page n, and those runs
        // stay uncounted.
        if (e.first > n) break;
        const int count = e.source->page_count();
        if (n >= e.first + count) continue;
        RenderedPage p = e.source->page(n - e.first + 1);
        // The first run covering the page sets its size; later ones only add objects. A page
        // outside the job stays empty with zero size.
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

int ReportQueue::find_page(const QString& text, int from, bool forwards, const std::function<bool(int)>& progress) {
    // Each run looks through its own pages, in the job's order; a run that
    // goes on on the page before's last page shares that job page.
    if (runs_.empty()) return 0;
    place(runs_.size() - 1);
    int looked = 0;
    for (size_t k = 0; k < runs_.size(); ++k) {
        const size_t i = forwards ? k : runs_.size() - 1 - k;
        Entry& e = runs_[i];
        const int count = e.source->page_count();
        if (count <= 0) continue;
        const int last = e.first + count - 1;
        if (forwards ? from > last : from < e.first) continue;
        // Clamped for runs the search enters from their edge: from 5 is local page 3 in a run
        // starting at 3, but page 1 in one starting at 7 when going forwards.
        const int local = forwards ? qMax(1, from - e.first + 1) : qMin(count, from - e.first + 1);
        // Each run counts its looked-at pages from 1, so the total of the runs before is added for
        // progress. A shared page counts once per run.
        const int base = looked;
        const int n =
            e.source->find_page(text, local, forwards, [&](int k2) { return !progress || progress(base + k2); });
        if (n < 0) return -1;
        if (n > 0) return e.first + n - 1;
        looked += forwards ? count - local + 1 : local;
    }
    return 0;
}

}  // namespace report
