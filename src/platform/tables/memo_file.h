#pragma once
// The memo file beside a table: .fpt blocks (type, length, data) or the older
// .dbt blocks (text ended by 0x1A, or the length-prefixed later form).

#include <QByteArray>
#include <QString>

namespace tables {

// A reader's own read-ahead over a memo file: one a thread, so that many
// threads read blocks lying side by side without a read each.
struct MemoWindow {
    QByteArray data;
    qint64 start = 0;
};

class MemoFile {
public:
    enum class Kind { Fpt, Dbt3, Dbt4 };

    ~MemoFile();
    MemoFile(const MemoFile&) = delete;
    MemoFile& operator=(const MemoFile&) = delete;

    // Opens an existing memo file; throws core::Error naming the file.
    static MemoFile* open(const QString& path, Kind kind, bool writable);
    // Creates an empty .fpt with the given block size.
    static MemoFile* create(const QString& path, int block_size = 64);

    const QString& path() const { return path_; }
    Kind kind() const { return kind_; }
    // What is wrong with the file as opened ("" when nothing): a file cut
    // short of its header or of the blocks its header says are in use.
    QString damage() const;

    // The data of block n (0 is the empty memo). Throws core::Error when the
    // block lies past the end of the file or its length does.
    QByteArray read(quint32 block, int* fpt_type = nullptr) const;
    // The same past the read-ahead window, so that many threads may read at once.
    QByteArray read_concurrently(quint32 block) const;
    // The same through the caller's window, moved to the block when it lies
    // outside (the window sees the file as it was when read).
    QByteArray read_concurrently(quint32 block, MemoWindow& window) const;
    // The data of block n inside the read-ahead window, when it lies there
    // whole (valid until the next read). False: use read().
    bool view(quint32 block, QByteArrayView& out) const;
    // Writes data and answers its block. When old is given and the data fits
    // in the space old had, it is written over it. Callers hold the memo lock.
    quint32 write(const QByteArray& data, quint32 old, int fpt_type = 1);
    // While on, reads take a window of the file at once (sequential scans).
    void set_read_ahead(bool on);
    // Empties the file (zap).
    void reset();
    void lock();
    void unlock();
    // Bulk appends: the lock is held and new blocks gather in memory until
    // end_batch writes them at once.
    void begin_batch();
    void end_batch();
    // Bytes gathered since begin_batch.
    qint64 batch_bytes() const { return batch_data_.size(); }

private:
    MemoFile() = default;
    // With a window: through it, moved to the block when fill is on.
    QByteArray read_block(quint32 block, int* fpt_type, QByteArray* window, qint64* window_start, bool fill) const;
    quint32 next_free() const;
    void set_next_free(quint32 n);
    qint64 size() const;

    QString path_;
    Kind kind_ = Kind::Fpt;
    int fd_ = -1;
    int block_size_ = 64;
    bool batch_ = false;
    quint32 batch_start_ = 0;
    QByteArray batch_data_;
    bool window_on_ = false;
    mutable QByteArray window_;
    mutable qint64 window_start_ = 0;
};

}  // namespace tables
