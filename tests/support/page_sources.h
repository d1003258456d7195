#pragma once
// The page source the report tests lay out instead of a report run: n pages
// of one size (A4 landscape unless given), blank unless a test's source adds
// its objects in fill(); every page asked for is recorded in order.

#include "report/rendered_page.h"

#include <QSizeF>
#include <vector>

namespace test_pages {

inline QSizeF landscape_a4() { return {11.69 * 960, 8.27 * 960}; }
inline QSizeF portrait_a4() { return {8.27 * 960, 11.69 * 960}; }

class Pages : public report::PageSource {
public:
    explicit Pages(int n, QSizeF size = landscape_a4()) : n_(n), size_(size) {}
    int page_count() override { return n_; }
    QSizeF page_size() const override { return size_; }
    report::RenderedPage page(int n) override {
        asked.push_back(n);
        report::RenderedPage p;
        p.page = n;
        p.width = size_.width();
        p.height = size_.height();
        fill(p);
        return p;
    }
    std::vector<int> asked;

protected:
    virtual void fill(report::RenderedPage&) {}

private:
    int n_;
    QSizeF size_;
};

}  // namespace test_pages
