#pragma once
// Several report runs on one page stream: one print job whose pages are
// numbered on from run to run (the queue's no-page-eject entries). Each run
// still begins on a page of its own; its pages are laid out on demand as
// the run's are.

#include "report/report_run.h"

#include <memory>
#include <vector>

namespace report {

class ReportQueue : public PageSource {
public:
    // Runs are started by the caller; the queue owns them. A ReportRun is told
    // where its pages begin in the job; any other page source is taken as it is.
    void add(std::unique_ptr<PageSource> run);
    int size() const { return static_cast<int>(runs_.size()); }
    int runs() const { return size(); }
    PageSource& run(int i) { return *runs_[static_cast<size_t>(i)]; }

    int page_count() override;
    QSizeF page_size() const override;  // the first run's paper
    RenderedPage page(int n) override;
    int find_page(const QString& text, int from, bool forwards, const std::function<bool(int)>& progress) override;

private:
    void set_offset(PageSource& run, int offset);

    std::vector<std::unique_ptr<PageSource>> runs_;
};

}  // namespace report
