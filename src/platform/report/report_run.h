#pragma once
// One run of a report definition over its report table: pages laid out on
// demand (a first pass records where each page starts; a page is laid out
// again from there when asked for), with a listener told of every band and
// object.

#include "report/listener.h"
#include "report/rendered_page.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace tables {
class Session;
}

namespace report {

struct RunOptions {
    QString definition_path;  // the .frx table (memo file beside it)
    QString alias;  // the report table, open in `session` (one detail band per record)
    tables::Session* session = nullptr;  // null: the current session
    Listener* listener = nullptr;  // not owned
    // Called during the first pass now and then (pages counted so far);
    // false stops it, as cancel() does.
    std::function<bool(int pages)> progress;
};

class Definition;
class PageLayout;

// While one lives, pages are laid out for writing or printing rather than for
// showing: page_first_time() is false, so a listener that records what is
// shown records nothing, and a page so laid out is still new when shown.
class OutputLayout {
public:
    OutputLayout();
    ~OutputLayout();
    OutputLayout(const OutputLayout&) = delete;
    OutputLayout& operator=(const OutputLayout&) = delete;
    static bool active();
};

class ReportRun : public PageSource {
public:
    explicit ReportRun(RunOptions options);
    ~ReportRun() override;

    // Reads the definition and opens the run; core::Error with the reason
    // when the definition is missing or unreadable.
    void start();
    int page_count() override;
    QSizeF page_size() const override;
    RenderedPage page(int n) override;
    // Looks through the pages' texts as a first pass does (the definition's
    // expressions over the report table, the listener only sizing), without
    // laying any page out for showing or telling the listener of it.
    int find_page(const QString& text, int from, bool forwards, const std::function<bool(int)>& progress) override;
    // Stops a first pass that is under way (Esc); page_count() is then what was counted.
    void cancel();
    // Tells the listener the run has ended (after_report); the destructor
    // does it when nobody has.
    void finish();

    const RunOptions& options() const { return options_; }
    const Definition& definition() const;
    // Pages of this run are numbered after `offset` pages of the runs before
    // it on the same page stream (_PAGENO, current_page(), the pages' numbers).
    void set_page_offset(int offset);
    int page_offset() const { return page_offset_; }
    // A job's runs after the first go on below the run before them on its
    // last page, unless the definition's header asks for a new page
    // (EJECTBEFOR). continue_below, before the first page is counted, lays
    // the first page out from top (page units) with neither page header nor
    // footer, as the page already has the earlier run's.
    bool begins_new_page() const;
    void continue_below(double top);
    // Where the last page's body ends (page units); counts the pages first.
    double end_of_last_page();
    // While a page is laid out: its number, and whether this is its first
    // layout for showing (listeners that record what is shown record it once).
    int current_page() const;
    bool page_first_time() const;
    // The page total when the first pass has finished; 0 before.
    int known_page_total() const;
    // Expressions that failed, each once, with the reason.
    QStringList problems() const;

private:
    friend class PageLayout;
    // The first pass over the page after the last one whose start is known:
    // records where the next page begins; false, with the count finished,
    // when nothing is left (or, with stop_when_cancelled, the run was cancelled).
    bool count_next_page(bool stop_when_cancelled);
    RunOptions options_;
    int page_offset_ = 0;
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace report
