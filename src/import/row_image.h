#pragma once
// One record of a table file read, changed and written back whole: passes
// that rewrite several cells of every row write each row once.

#include "core/value.h"
#include "tables/cursor.h"
#include "tables/dbf_file.h"

#include <QByteArray>
#include <cstring>

namespace textimport {

class RowImage {
public:
    explicit RowImage(tables::Cursor& c) : f_(c.file()), rec_(f_.record_length(), ' ') {}

    bool load(qint64 recno) {
        recno_ = recno;
        dirty_ = false;
        return f_.read_record(recno, rec_.data());
    }
    // A record read elsewhere (a batch of records), changed here, copied back.
    void take(const char* rec) { std::memcpy(rec_.data(), rec, size_t(rec_.size())); }
    void give(char* rec) const { std::memcpy(rec, rec_.constData(), size_t(rec_.size())); }
    core::Value get(int field) const { return f_.decode(rec_.constData(), field); }
    void put(int field, const core::Value& v) {
        f_.encode(rec_.data(), field, v);
        dirty_ = true;
    }
    void save() {
        if (dirty_) f_.write_record(recno_, rec_.constData());
        dirty_ = false;
    }

private:
    tables::DbfFile& f_;
    QByteArray rec_;
    qint64 recno_ = 0;
    bool dirty_ = false;
};

}  // namespace textimport
