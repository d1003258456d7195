/*
 * Keeps recently used page images and page layouts in two lists, newest at the front. A hit moves
 * its entry to the front, and trimming takes from the back. Drawn images are limited by count and
 * bytes, layouts by count alone.
 */
#include "report/page_cache.h"

#include "report/report_run.h"

namespace report {

const QImage* PageCache::find(int page, int width_px) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->page != page || it->width != width_px) continue;
        // Splicing relinks the node without copying it, so references to its image stay valid.
        if (it != entries_.begin()) entries_.splice(entries_.begin(), entries_, it);
        return &entries_.front().image;
    }
    return nullptr;
}

const QImage& PageCache::put(int page, int width_px, QImage image) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->page == page && it->width == width_px) {
            // Taken off before the erase, or a replaced image would count twice.
            bytes_ -= it->image.sizeInBytes();
            entries_.erase(it);
            break;
        }
    }
    bytes_ += image.sizeInBytes();
    entries_.push_front(Entry{page, width_px, std::move(image)});
    // With a 64 MB limit, a new 70 MB image pushes out all others and stays alone.
    while (entries_.size() > 1 && (static_cast<int>(entries_.size()) > capacity_ || bytes_ > max_bytes_)) {
        bytes_ -= entries_.back().image.sizeInBytes();
        entries_.pop_back();
    }
    return entries_.front().image;
}

const RenderedPage* LaidOutPages::find(int n) {
    for (auto it = held_.begin(); it != held_.end(); ++it) {
        if (it->n != n) continue;
        if (it != held_.begin()) held_.splice(held_.begin(), held_, it);
        return &held_.front().page;
    }
    return nullptr;
}

const RenderedPage& LaidOutPages::shown(int n) {
    if (const RenderedPage* p = find(n)) return *p;
    held_.push_front({n, pages_.page(n)});
    while (static_cast<int>(held_.size()) > capacity_) held_.pop_back();
    return held_.front().page;
}

RenderedPage LaidOutPages::page(int n) {
    // Even a page fetched for output moves to the front here, which delays its dropping.
    if (const RenderedPage* p = find(n)) return *p;
    if (OutputLayout::active()) return pages_.page(n);
    return shown(n);
}

}  // namespace report
