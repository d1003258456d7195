#include "report/page_cache.h"

namespace report {

const QImage* PageCache::find(int page, int width_px) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->page != page || it->width != width_px) continue;
        if (it != entries_.begin()) entries_.splice(entries_.begin(), entries_, it);
        return &entries_.front().image;
    }
    return nullptr;
}

const QImage& PageCache::put(int page, int width_px, QImage image) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->page == page && it->width == width_px) {
            bytes_ -= it->image.sizeInBytes();
            entries_.erase(it);
            break;
        }
    }
    bytes_ += image.sizeInBytes();
    entries_.push_front(Entry{page, width_px, std::move(image)});
    while (entries_.size() > 1 && (static_cast<int>(entries_.size()) > capacity_ || bytes_ > max_bytes_)) {
        bytes_ -= entries_.back().image.sizeInBytes();
        entries_.pop_back();
    }
    return entries_.front().image;
}

}  // namespace report
