#pragma once
// The preview's drawn pages: a few images kept by (page, width in pixels),
// the least recently used ones dropped when a new one comes and the count or
// the bytes held go over their limits, so memory stays the same whatever the
// page count. No Qt widgets: tested as a structure.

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

}  // namespace report
