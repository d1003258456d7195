#pragma once
// One table file on disk: header, fields, records, deletion marks, memo
// blocks and the byte-range locks that let several processes share it.
// The layout of its bytes: dbf_layout.h.

#include "core/value.h"
#include "tables/dbf_layout.h"
#include "tables/field_def.h"

#include <QString>
#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tables {

class MemoFile;
struct MemoWindow;

struct Field {
    QString name;  // as stored, upper case
    char type = 'C';
    int offset = 0;  // in the record, after the deletion mark
    int width = 0;
    int decimals = 0;
    bool nullable = false;
    bool binary = false;
    int null_bit = -1;  // bit in the null flags, -1 when not nullable
    int varlen_bit = -1;  // V and Q: bit set when the last byte holds the length
};

class DbfFile {
public:
    enum class Mode { Shared, ReadOnly };

    ~DbfFile();
    DbfFile(const DbfFile&) = delete;
    DbfFile& operator=(const DbfFile&) = delete;

    // Opens a table; throws core::Error naming the file and the problem. A
    // file that opens only in part (a count larger than the data, a missing
    // memo file) opens read-only: damaged() says why.
    static std::shared_ptr<DbfFile> open(const QString& path, Mode mode = Mode::Shared);
    // Creates a new table (replacing a file of the same name). The code-page
    // mark 0xC9 is Windows-1251; 0 leaves the mark empty.
    static std::shared_ptr<DbfFile> create(const QString& path, const FieldList& fields, int codepage_mark = 0xC9);

    const QString& path() const { return path_; }
    QString memo_path() const;
    bool writable() const { return writable_; }
    const QString& damaged() const { return damaged_; }
    int version() const { return version_; }
    int codepage_mark() const { return codepage_; }
    bool structural_index_flag() const { return (flags_ & dbf_layout::flag_structural_index) != 0; }

    int field_count() const { return static_cast<int>(fields_.size()); }
    const Field& field(int i) const { return fields_[static_cast<size_t>(i)]; }
    int field_index(const QString& name) const;  // case-insensitive; -1 when absent
    FieldList field_list() const;
    int record_length() const { return record_length_; }
    qint64 header_length() const { return header_length_; }

    // Record count from the header as it is now (another process may have
    // appended); readable records only.
    qint64 record_count();
    qint64 known_count() const { return count_; }

    // Reads record recno (1-based) into buf (record_length bytes). False past
    // the end.
    bool read_record(qint64 recno, char* buf);
    // Reads up to n records from first into buf; answers how many were read.
    qint64 read_records(qint64 first, qint64 n, char* buf);
    // The same from any thread: the count is not asked again, so a reader
    // stops at the end of the file as it is (no state of this object changes).
    qint64 read_records_concurrently(qint64 first, qint64 n, char* buf) const;
    // The records as mapped memory, for scans that read a few fields of many
    // records: the first record's bytes and how many whole records the
    // mapping holds (0 when the file cannot be mapped). A new mapping follows
    // the file as it grows; earlier ones stay valid while this object lives.
    // A record another writer cut off faults when read, so scans copy from
    // it only under the fault guard of row_scan.
    struct Mapped {
        const char* records = nullptr;
        qint64 count = 0;
    };
    Mapped mapped_records() const;
    // One pass over a big table (an import's own index build) lets the mapped
    // pages it read go as it reads: they stay in the page cache, so the pass
    // does not hold the table in the process. The grid keeps them for its
    // next scans. Turning it off lets go of what is mapped now.
    void set_mapped_pages_passing(bool on);
    // A scan read `bytes` of records through the mapping.
    void mapped_read(qint64 bytes) const;
    // Where the null flags lie in a record: offset and width (width 0: none).
    std::pair<int, int> null_flags_span() const { return {nullflags_offset_, nullflags_width_}; }
    // Numeric field i (N F I Y B) of a record image as a double, without a
    // Value: what decode gives for it (blank N is 0).
    double number_at(const char* rec, int field) const;
    // Writes a whole record under its record lock.
    void write_record(qint64 recno, const char* buf);
    // Writes n consecutive records from first under their record locks, taken
    // together, in one write (bulk updates).
    void write_records(qint64 first, qint64 n, const char* bufs);
    // Records first..first+n-1 in one write where only those in mine
    // (recno, record image; ascending) are this writer's: under a lock of
    // the whole span, taken at once or not at all, the span is read, mine are
    // put over it and it goes back whole. False, nothing written, while
    // another writer holds a record of the span.
    bool write_records_over(qint64 first, qint64 n, const std::vector<std::pair<qint64, const char*>>& mine);
    // Appends under the header lock: memo blocks are already written by the
    // caller, the record goes next, the header count last. Answers the recno.
    qint64 append_record(const char* buf);
    // Appends many records in one lock (bulk loads).
    qint64 append_records(const char* bufs, qint64 n);

    // A blank record: deletion mark blank, every field its type's blank.
    QByteArray blank_record() const;
    core::Value decode(const char* rec, int field) const;
    // The bytes encode writes for memo field `field` of another table when
    // given the value decode reads from the record image here (a copy of the
    // memo), made without the text: the block's data, with the bytes the code
    // page has no letter for as the text gives them back. Reads the memo
    // file past its read-ahead window, so many threads may call it at once.
    QByteArray memo_copy_bytes(const char* rec, int field, MemoWindow* window = nullptr) const;
    // decode, with a memo block read past the read-ahead window (through the
    // caller's own window when given): many threads may call it at once.
    core::Value decode_concurrently(const char* rec, int field, MemoWindow* window = nullptr) const;
    // The data of memo field `field`'s block as stored, read the same way
    // (empty for no block).
    QByteArray memo_data_concurrently(const char* rec, int field, MemoWindow* window = nullptr) const;
    // Writes v into the record image. Memo fields write their block now;
    // with reuse_memo the block the image points to is written over when the
    // new text fits (only for an image read from this record). Throws on
    // numeric overflow.
    // A block another memo field of the image points to as well is never
    // written over: the field gets a block of its own.
    void encode(char* rec, int field, const core::Value& v, bool reuse_memo = false);
    // Memo fields `fields` of the record image pointed at one new block of
    // data (bytes as stored, in the table's code page; empty: no block), so
    // that memos of a record holding the same text keep it once.
    void put_shared_memo(char* rec, const std::vector<int>& fields, const QByteArray& data);
    // A number into N or F field i of the record image, as encode writes it
    // (the null flag is left alone). Throws on numeric overflow.
    void put_number(char* rec, int i, double d) const;
    bool is_null(const char* rec, int field) const {
        const int bit = fields_[size_t(field)].null_bit;
        return bit >= 0 && nullflags_offset_ > 0 && ((uchar(rec[nullflags_offset_ + bit / 8]) >> (bit % 8)) & 1);
    }
    void set_null(char* rec, int field, bool null) const;
    static bool is_memo_type(char t) { return t == 'M' || t == 'G' || t == 'W'; }

    // Bulk appends: memo blocks of the records encoded meanwhile are written
    // together at end_memo_batch (before the records that point to them);
    // a block written over in place (reuse_memo) is written at once. False
    // when no batch was begun here (no memo file, or one already open).
    bool begin_memo_batch();
    void end_memo_batch();
    // Bytes of memo blocks the open memo batch holds (0 with none open).
    qint64 memo_batch_bytes() const;
    bool has_memo() const { return memo_ != nullptr; }
    // Sequential scans read memo blocks through a window.
    void set_memo_read_ahead(bool on);

    // Empties the table and its memo file.
    void zap();
    // Drops deleted records in place; answers the new count.
    qint64 pack();

    // Record locks for writers that must not interleave.
    void lock_record(qint64 recno);
    void unlock_record(qint64 recno);
    void lock_header();
    void unlock_header();
    // A lock on a name, for writers that keep several rows together (the
    // rows of one key): other processes and other openings of the file wait.
    // Its byte lies below the header lock, apart from the record locks.
    void lock_name(const QString& name);
    void unlock_name(const QString& name);

    // Test seam: called inside append between the record write and the
    // header count update.
    static void set_append_hook(std::function<void(qint64 recno)> hook);
    // Test seam, as a full disk behaves: once `bytes` more bytes of records
    // (and their end mark) have gone to table files, the next write is cut
    // short there and fails with `error`. The repair after a failure is
    // spared unless repair_fails. -1 turns it off.
    static void set_write_fault(qint64 bytes, int error = ENOSPC, bool repair_fails = false);

private:
    friend class RecordStream;
    // Writes records (or their end mark) at off; throws core::Error naming
    // the file and the system's error. aligned: fd takes direct writes, so a
    // short write stops at a 4096-byte boundary.
    void write_data(int fd, const void* buf, qint64 n, qint64 off, bool aligned = false) const;
    // After a failed append: the file cut to `count` records, the end mark
    // after them and the header count `count`. False when that failed too.
    bool cut_back(qint64 count);
    // The header's count and date as write_count writes them, count_ untouched.
    void write_header_count(qint64 count) const;
    // The system's error of the last failed write_data on this thread.
    static int last_write_errno();
    DbfFile() = default;
    void parse_header(const QByteArray& head, qint64 file_size);
    void write_count(qint64 count);
    void clear_foreign_index_flag();
    void write_eof_mark(qint64 count);
    [[noreturn]] void fail(const QString& problem) const;
    // Writes a memo block (into the open memo batch, if any); 0 for no data.
    quint32 write_memo(const QByteArray& data, quint32 old, int fpt_type);
    void need_writable() const;

    QString path_;
    int fd_ = -1;
    bool writable_ = false;
    QString damaged_;
    int version_ = 0x30;
    int flags_ = 0;
    int codepage_ = 0;
    qint64 header_length_ = 0;
    int record_length_ = 0;
    qint64 count_ = 0;
    std::vector<Field> fields_;
    int nullflags_offset_ = -1;  // offset of the system null-flags field
    int nullflags_width_ = 0;
    bool dbase_memo_ = false;  // memo pointers as 10 ASCII digits
    std::unique_ptr<MemoFile> memo_;
    bool memo_batch_ = false;
    mutable std::mutex map_mutex_;
    mutable std::vector<std::pair<void*, size_t>> maps_;
    std::atomic<bool> pages_passing_{false};
    mutable std::atomic<qint64> mapped_read_{0};
};

// Rewrites the table open as `file` at path with the fields `specs`, as a
// change of structure does: new field j takes the value of old field
// source[j] (-1, or a value the new type cannot hold: blank), and deletion
// marks stay. The copy is written beside the table under a temporary name and
// then takes its place, memo file included; `file` then holds the table opened
// again. A failed copy leaves the table as it was.
void rewrite_table(std::shared_ptr<DbfFile>& file, const QString& path, const FieldList& specs,
                   const std::vector<int>& source);

}  // namespace tables
