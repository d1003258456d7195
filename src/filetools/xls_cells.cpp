/*
 * Turns the byte stream of the .xls reader's answer into rows of values, however the stream is
 * cut. Each feed appends to pending_, takes the status byte and the two sizes once they are in,
 * then has take_cells decode the whole cells and keep a cut one for the next feed. A failure is
 * final, so rows already handed over count only if complete() is true after the last feed.
 */
#include "filetools/xls_cells.h"

#include <QDateTime>
#include <QString>
#include <cstring>

namespace filetools {

namespace {

// More than a sheet of either kind holds: an answer past it makes no sense.
constexpr quint32 most_rows = 1048576, most_columns = 16384;
// A cell holds at most 32,767 characters, three bytes each in UTF-8.
constexpr quint32 most_text = 3 * 32767;

// Copied with memcpy because a length may start at any byte, aligned or not.
quint32 u32_at(const char* p) {
    quint32 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

core::Value xls_date_value(const QString& text) {
    // A full date and time has 19 characters, a date 10. A time such as "12:30:00" fits neither
    // pattern and stays text.
    if (text.size() >= 19) {
        const QDateTime dt = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (dt.isValid()) return core::Value::datetime(dt);
    }
    const QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (d.isValid()) return core::Value::date(d);
    return core::Value::text(text);
}

void XlsCellsDecoder::feed(QByteArrayView bytes) {
    if (failed_ || bytes.isEmpty()) return;
    pending_.append(bytes.data(), bytes.size());
    if (status_ == 0) {
        status_ = pending_[0];
        pending_.remove(0, 1);
        if (status_ != xls_read && status_ != xls_unreadable && status_ != xls_no_sheet) failed_ = true;
    }
    // For the other statuses the one byte is the whole answer; a byte after it does not set
    // failed_ but makes complete() false.
    if (status_ != xls_read) {
        if (!pending_.isEmpty()) extra_ = true;
        pending_.clear();
        return;
    }
    if (!have_head_) {
        if (pending_.size() < 8) return;
        rows_ = u32_at(pending_.constData());
        cols_ = u32_at(pending_.constData() + 4);
        pending_.remove(0, 8);
        have_head_ = true;
        if (rows_ > most_rows || cols_ > most_columns) {
            failed_ = true;
            return;
        }
    }
    if (!take_cells()) failed_ = true;
}

bool XlsCellsDecoder::take_cells() {
    // Widened before multiplying: the largest sizes let through give 1048576 x 16384 = 2^34, past
    // 32 bits.
    const quint64 total = quint64(rows_) * cols_;
    const char* p = pending_.constData();
    const qsizetype n = pending_.size();
    qsizetype at = 0;
    while (at < n) {
        if (cells_done_ == total) return false;  // bytes after the last cell
        const char kind = p[at];
        qsizetype need = 1;
        if (kind == cell_number)
            need += sizeof(double);
        else if (kind == cell_text || kind == cell_date) {
            // The kind and length take 5 bytes; with fewer, the cell waits. Since at has not
            // moved, the next feed starts again from the kind byte.
            if (n - at < 5) break;
            const quint32 len = u32_at(p + at + 1);
            if (len > most_text) return false;
            // A text of 3 bytes needs 1 + 4 + 3 = 8, and its characters start at offset 5.
            need += 4 + qsizetype(len);
        } else if (kind != cell_null)
            return false;
        if (n - at < need) break;
        if (kind == cell_null) {
            row_cells_.push_back(core::Value::null());
        } else if (kind == cell_number) {
            double d;
            std::memcpy(&d, p + at + 1, sizeof d);
            row_cells_.push_back(core::Value::number(d));
        } else {
            const QString t = QString::fromUtf8(p + at + 5, need - 5);
            row_cells_.push_back(kind == cell_text ? core::Value::text(t) : xls_date_value(t));
        }
        at += need;
        ++cells_done_;
        if (row_cells_.size() == cols_) {
            row_(row_cells_);
            // Cleared after the call, as the callback gets the vector by non-const reference and
            // may have changed it or moved from it.
            row_cells_.clear();
        }
    }
    pending_.remove(0, at);
    return true;
}

bool XlsCellsDecoder::complete() const {
    if (failed_ || extra_ || status_ == 0) return false;
    if (status_ != xls_read) return true;
    // With zero rows or columns the product is 0, so the answer is complete right after the sizes.
    return have_head_ && cells_done_ == quint64(rows_) * cols_ && pending_.isEmpty();
}

}  // namespace filetools
