#pragma once
// The preview's drawn pages: a few images kept by (page, width in pixels),
// the least recently used one dropped when a new one comes, so memory stays
// the same whatever the page count. No Qt widgets: tested as a structure.

#include <QImage>
#include <list>
#include <utility>

namespace report {

class PageCache {
public:
    explicit PageCache(int capacity = 6) : capacity_(capacity < 1 ? 1 : capacity) {}

    // The image of page n drawn at width_px, or null when not cached; a hit
    // makes the entry the most recently used.
    const QImage* find(int page, int width_px);
    // Adds (or replaces) an entry; drops the least recently used beyond capacity.
    const QImage& put(int page, int width_px, QImage image);
    void clear() { entries_.clear(); }

    int size() const { return static_cast<int>(entries_.size()); }
    int capacity() const { return capacity_; }

private:
    struct Entry {
        int page = 0;
        int width = 0;
        QImage image;
    };
    int capacity_;
    std::list<Entry> entries_;  // most recently used first
};

}  // namespace report
