#pragma once
// The decoder of the .xls reader program's answer (filetools/xls_answer.h).

#include "core/value.h"
#include "filetools/xls_answer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <vector>

namespace filetools {

// Decodes the answer as it arrives, in pieces of any size, handing over each
// row when its last cell is in. States: status (nothing read), head (the
// sizes), cells, then finished once rows x columns cells are in; failed
// when a byte makes no sense there (an unknown kind, bytes after the last
// cell), and every later feed is ignored.
class XlsCellsDecoder {
public:
    using RowFn = std::function<void(std::vector<core::Value>& row)>;
    explicit XlsCellsDecoder(RowFn row) : row_(std::move(row)) {}

    void feed(QByteArrayView bytes);
    // The status byte; 0 while none came.
    char status() const { return status_; }
    // Every cell came and nothing after it (xls_read), or the one status byte.
    bool complete() const;
    bool failed() const { return failed_; }
    quint32 columns() const { return cols_; }

private:
    bool take_cells();

    RowFn row_;
    QByteArray pending_;  // bytes not yet decoded (at most one cell)
    char status_ = 0;
    bool have_head_ = false, failed_ = false, extra_ = false;
    quint32 rows_ = 0, cols_ = 0;
    quint64 cells_done_ = 0;
    std::vector<core::Value> row_cells_;
};

// The value of a date text of the answer (a text where it is none).
core::Value xls_date_value(const QString& text);

}  // namespace filetools
