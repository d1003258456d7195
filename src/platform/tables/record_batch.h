#pragma once
// The appender of bulk work: records gathered in memory and appended in
// batches, in the order that survives a crash at any point: the batch's memo
// blocks first, then its records and the end mark, then the header count.
// (A stream that writes from a thread of its own while the next records are
// made: RecordStream, dbf_file_append.h.)

#include "core/value.h"

#include <QByteArray>
#include <functional>

namespace tables {

class DbfFile;

class RecordBatch {
public:
    // A batch holds about batch_bytes of records. memo_batch: the memo blocks
    // of the records encoded into it are written together when it goes (off
    // where the caller keeps a memo batch of its own open).
    explicit RecordBatch(DbfFile& f, qint64 batch_bytes = 4 << 20, bool memo_batch = true);
    // Records that must reach the table another way (through a cursor that
    // keeps orders or buffers changes): a full batch goes to to_table, which
    // answers the record number of its last record, in place of the append.
    using Receiver = std::function<qint64(const char* recs, qint64 n)>;
    RecordBatch(DbfFile& f, Receiver to_table, qint64 batch_bytes = 4 << 20, bool memo_batch = true);
    ~RecordBatch();  // drops what was not flushed
    RecordBatch(const RecordBatch&) = delete;
    RecordBatch& operator=(const RecordBatch&) = delete;

    // A blank record at the end of the batch, to fill.
    char* next();
    // Writes v into field i of rec (a record next() gave); memo fields write
    // their block into the batch's memo batch.
    void put(char* rec, int field, const core::Value& v);
    qint64 pending() const { return n_; }
    // Its records or its memo blocks have reached batch_bytes.
    bool full() const;
    // Appends the batch; answers the record number of its last record (0 when
    // it was empty). Throws the failure; the batch is dropped either way.
    qint64 flush();
    // Appends n records made elsewhere (whole record images, memo blocks
    // already written) after what is pending, a batch's worth per write
    // without copying them; answers the last record number.
    qint64 append(const char* recs, qint64 n);
    // The same, but a failed batch is counted, not thrown.
    void flush_counting();
    qint64 stored() const { return stored_; }
    qint64 failed() const { return failed_; }

private:
    DbfFile& f_;
    Receiver to_table_;
    QByteArray blank_, buf_;
    bool memo_batch_;
    qint64 batch_bytes_;
    qint64 n_ = 0, limit_ = 1, stored_ = 0, failed_ = 0;
};

}  // namespace tables
