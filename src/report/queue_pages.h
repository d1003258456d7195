#pragma once
// The pages of a report queue run as one job: the runs' pages one after the
// other, each run laying out its own pages on demand.

#include "report/rendered_page.h"
#include "report/report_run.h"

#include <functional>
#include <memory>
#include <vector>

namespace reports {

class QueuePages : public report::PageSource {
public:
    void add(std::unique_ptr<report::PageSource> run) { runs_.push_back(std::move(run)); }
    int runs() const { return int(runs_.size()); }
    report::PageSource& run(int i) { return *runs_[size_t(i)]; }

    int page_count() override {
        int n = 0;
        for (auto& r : runs_) n += r->page_count();
        return n;
    }
    QSizeF page_size() const override { return runs_.empty() ? QSizeF() : runs_.front()->page_size(); }
    report::RenderedPage page(int n) override {
        int first = 0;
        for (auto& r : runs_) {
            const int count = r->page_count();
            if (n <= first + count) {
                report::RenderedPage p = r->page(n - first);
                p.page = n;
                return p;
            }
            first += count;
        }
        report::RenderedPage none;
        none.page = n;
        return none;
    }

private:
    std::vector<std::unique_ptr<report::PageSource>> runs_;
};

// Makes and starts the run of one queued report; core::Error when it cannot
// start. Tests replace it (null brings the engine's ReportRun back).
using ReportRunMaker = std::function<std::unique_ptr<report::PageSource>(const report::RunOptions&)>;
void set_report_run_maker(ReportRunMaker maker);
std::unique_ptr<report::PageSource> make_report_run(const report::RunOptions& options);

}  // namespace reports
