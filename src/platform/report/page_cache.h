#pragma once
// The preview's drawn pages: a few images kept by (page, width in pixels),
// the least recently used ones dropped when a new one comes and the count or
// the bytes held go over their limits, so memory stays the same whatever the
// page count. No Qt widgets: tested as a structure.

#include "report/rendered_page.h"

#include <QImage>
#include <list>
#include <utility>

namespace report {

class PageCache {
public:
    static constexpr qint64 default_bytes = 64LL * 1024 * 1024;
    explicit PageCache(int capacity = 6, qint64 max_bytes = default_bytes)
        : capacity_(capacity < 1 ? 1 : capacity), max_bytes_(max_bytes) {}

    // The image of page n drawn at width_px, or null when not cached; a hit
    // makes the entry the most recently used.
    const QImage* find(int page, int width_px);
    // Adds (or replaces) an entry; drops the least recently used beyond the
    // count or the bytes (the new entry itself always stays).
    const QImage& put(int page, int width_px, QImage image);
    bool contains(int page, int width_px) const {
        for (const Entry& e : entries_)
            if (e.page == page && e.width == width_px) return true;
        return false;
    }
    void clear() {
        entries_.clear();
        bytes_ = 0;
    }

    int size() const { return static_cast<int>(entries_.size()); }
    int capacity() const { return capacity_; }
    qint64 bytes() const { return bytes_; }
    qint64 max_bytes() const { return max_bytes_; }

private:
    struct Entry {
        int page = 0;
        int width = 0;
        QImage image;
    };
    int capacity_;
    qint64 max_bytes_;
    qint64 bytes_ = 0;
    std::list<Entry> entries_;  // most recently used first
};

// The pages laid out for the preview, one road for showing, printing and
// writing them: the last few pages laid out for showing are kept, so drawing
// one again at another zoom, printing or writing it lays nothing out again.
// A page it does not hold is laid out by the report's pages; it is kept only
// when laid out for showing (no OutputLayout lives), so a page first laid out
// to be printed or written is still new when it is shown.
class LaidOutPages : public PageSource {
public:
    explicit LaidOutPages(PageSource& pages, int capacity = 6)
        : pages_(pages), capacity_(capacity < 4 ? 4 : capacity) {}

    int page_count() override { return pages_.page_count(); }
    QSizeF page_size() const override { return pages_.page_size(); }
    RenderedPage page(int n) override;
    int find_page(const QString& text, int from, bool forwards, const std::function<bool(int)>& progress) override {
        return pages_.find_page(text, from, forwards, progress);
    }
    // Page n as shown: laid out and kept unless held. The reference holds
    // until capacity() other pages are shown after it.
    const RenderedPage& shown(int n);
    bool holds(int n) const {
        for (const Held& h : held_)
            if (h.n == n) return true;
        return false;
    }
    int size() const { return static_cast<int>(held_.size()); }
    int capacity() const { return capacity_; }
    void clear() { held_.clear(); }

private:
    const RenderedPage* find(int n);
    PageSource& pages_;
    int capacity_;
    struct Held {
        int n = 0;  // the number asked for (a queued run's page carries the job's number)
        RenderedPage page;
    };
    std::list<Held> held_;  // most recently shown first
};

}  // namespace report
