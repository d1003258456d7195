#pragma once
// Several report runs on one page stream: one print job whose pages are
// numbered on from run to run (the queue's no-page-eject entries). A run
// added as going on begins below the run before it on that run's last page
// (unless its definition asks for a new page, or no room is left there);
// any other run begins on a page of its own. Pages are laid out on demand as
// the runs' are; a page that several runs share holds their objects in run order.

#include "report/report_run.h"

#include <memory>
#include <vector>

namespace report {

class ReportQueue : public PageSource {
public:
    // Runs are started by the caller; the queue owns them. A ReportRun is told
    // where its pages begin in the job; any other page source is taken as it
    // is and always begins on a page of its own.
    void add(std::unique_ptr<PageSource> run, bool goes_on = false);
    int size() const { return static_cast<int>(runs_.size()); }
    int runs() const { return size(); }
    PageSource& run(int i) { return *runs_[static_cast<size_t>(i)].source; }

    int page_count() override;
    QSizeF page_size() const override;  // the first run's paper
    RenderedPage page(int n) override;
    int find_page(const QString& text, int from, bool forwards, const std::function<bool(int)>& progress) override;

private:
    struct Entry {
        std::unique_ptr<PageSource> source;
        bool goes_on = false;
        bool placed = false;  // first page and offset worked out
        bool shares = false;  // its first page is the run before's last
        int first = 1;  // its first page in the job
    };
    // Works out where each run begins, as far as run `upto`.
    void place(size_t upto);

    std::vector<Entry> runs_;
};

}  // namespace report
