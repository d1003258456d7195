#pragma once
// A small cache of display rows by page, with no Qt in it. Pages of
// page_rows consecutive rows are kept, at most max_pages of them, the least
// recently used going first. Every clear() starts a new generation; a page
// stored under an older generation is dropped, so a fetch that finishes
// after a reset never lands in the rows of the new set.
//
// States: empty (generation g, no pages) -> filling (pages of generation g)
// -> clear() -> empty (generation g + 1).

#include <QtGlobal>
#include <list>
#include <unordered_map>
#include <vector>

namespace grid {

template <class Row>
class RowCache {
public:
    explicit RowCache(int page_rows = 64, int max_pages = 32) : page_rows_(page_rows), max_pages_(max_pages) {}

    int page_rows() const { return page_rows_; }
    quint64 generation() const { return generation_; }
    // The page that holds row (rows and pages are 0-based).
    qint64 page_of(qint64 row) const { return row / page_rows_; }
    // First row of page.
    qint64 first_row(qint64 page) const { return page * page_rows_; }
    // The cached row, or null when its page is not held (the page becomes the newest).
    const Row* find(qint64 row) {
        auto it = pages_.find(page_of(row));
        if (it == pages_.end()) return nullptr;
        touch(it->second);
        const size_t k = size_t(row - first_row(it->first));
        return k < it->second.rows.size() ? &it->second.rows[k] : nullptr;
    }
    bool holds_page(qint64 page) const { return pages_.count(page) != 0; }
    // Stores the rows of one page read under generation; false (dropped) when
    // the cache was cleared since. rows may be fewer than page_rows at the end.
    bool store(qint64 page, std::vector<Row>&& rows, quint64 generation) {
        if (generation != generation_) return false;
        auto it = pages_.find(page);
        if (it != pages_.end()) {
            it->second.rows = std::move(rows);
            touch(it->second);
            return true;
        }
        while (int(pages_.size()) >= max_pages_ && !lru_.empty()) {
            pages_.erase(lru_.back());
            lru_.pop_back();
        }
        lru_.push_front(page);
        pages_.emplace(page, Page{std::move(rows), lru_.begin()});
        return true;
    }
    // Forgets every page; the generation advances.
    void clear() {
        pages_.clear();
        lru_.clear();
        ++generation_;
    }
    int pages_held() const { return int(pages_.size()); }

private:
    struct Page {
        std::vector<Row> rows;
        std::list<qint64>::iterator at;
    };
    void touch(Page& p) { lru_.splice(lru_.begin(), lru_, p.at); }

    int page_rows_;
    int max_pages_;
    quint64 generation_ = 1;
    std::unordered_map<qint64, Page> pages_;
    std::list<qint64> lru_;  // newest first
};

}  // namespace grid
