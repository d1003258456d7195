#pragma once
// Bulk appends of whole records to a table file, written by a thread of
// their own while the caller encodes the next records.
//
// States and what holds in each:
// - open: the header lock is held; the file holds `stored()` records, the
//   header says so, and the end mark follows them (the file may run on past
//   the mark with the padding of the last block written).
// - filling: the caller writes records into the chunk it got from next();
//   nothing of them is on the file yet.
// - written: submit() hands the chunk to the writer, which writes the
//   records with the end mark after them and only then raises the header
//   count. A process killed at any moment leaves a count over whole records.
// - failed: a write failed. The file is cut back to the records stored, its
//   end mark written again (or, when even that fails, consistent() is false);
//   no later chunk is written, and the next submit() or finish() throws the
//   failure, which names the file and the system's error.
// - finished: finish() waited for the writer, cut the padding off and gave
//   the header lock back.
//
// On a file system that takes direct writes, chunks go past the page cache
// in blocks aligned to 4096 bytes: the last, partial block of each chunk is
// written again at the start of the next. Memory stays at a few chunks
// whatever the number of records.

#include <QByteArray>
#include <QString>
#include <memory>

namespace tables {

class DbfFile;

class RecordStream {
public:
    // chunk_records: the records a chunk holds before it should be submitted.
    // direct: past the page cache where the file system allows it.
    RecordStream(DbfFile& f, qint64 chunk_records, bool direct = true);
    ~RecordStream();  // finishes; its errors are dropped
    RecordStream(const RecordStream&) = delete;
    RecordStream& operator=(const RecordStream&) = delete;

    // Room for one more record (record_length bytes, to be filled whole).
    // Throws the writer's failure, if any.
    char* next();
    // Takes back the record next() gave last (it could not be encoded).
    void drop_last();
    // Records in the chunk being filled.
    qint64 pending() const;
    // Hands the chunk to the writer; waits while the writer has enough.
    void submit();
    // Drops the chunk being filled (its memo blocks could not be written).
    void discard();
    // Submits what is left, waits for the writer and sets the file's final
    // size and count. Throws the first failure.
    void finish();

    // Records of this stream that the file holds (whole, counted in the header).
    qint64 stored() const;
    // After a failure: the file was cut back to its stored records.
    bool consistent() const;
    bool failed() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace tables
