#pragma once
// What the cursor's files (navigation, orders, writing) share.

#include "tables/cursor.h"

namespace tables {

// Turns the read-ahead on for one scan in record order; on leaving, the
// current record is copied out of the block and the read-ahead is as before.
struct Cursor::ScanGuard {
    Cursor& c;
    bool was;
    explicit ScanGuard(Cursor& cur) : c(cur), was(cur.ra_on_) {
        c.ra_on_ = true;
        c.ra_n_ = 0;
        c.file().set_memo_read_ahead(true);
    }
    ~ScanGuard() {
        c.rec_ = QByteArray(c.rec_.constData(), c.rec_.size());  // out of the block
        c.ra_on_ = was;
        c.ra_n_ = 0;
        if (!was) {
            c.ra_buf_ = QByteArray();
            c.file().set_memo_read_ahead(false);
        }
    }
};

}  // namespace tables
