#pragma once
// The rows in view of one cursor, as a list of record numbers: what the grid
// shows and what every reader of "the rows in view" (marking, selections,
// totals, reports, writes) acts on.

#include "core/value.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace tables {

class Cursor;

// The rows in view of one cursor: its record numbers, in the cursor's current
// order (natural order when none), that pass the cursor's filter and the
// session's deleted setting, taken when the set is made. Rows are 0-based.
// Built in blocks in the background: the first rows are there at once, the
// size grows until complete. Never moves the cursor's record pointer and
// never copies the table: it holds at most 16 bytes a record.
// All const members may be called from the owning (GUI) thread while the
// build runs. The set does not follow later changes by itself: the owner
// makes a new set after a filter, order or deleted-setting change, or calls
// refresh() after it wrote records.
//
// Two ways of building:
// - Filters over the cursor's own fields with the library's functions (and
//   no filter at all) are examined by worker threads over the stored
//   records, split over the cores.
//   Memory variables count as their values when the set is made.
// - Filters that name other aliases, array elements, program functions or window
//   members can only be evaluated on the owning thread. They are examined
//   there in blocks: the constructor does the first block, and the owner
//   calls pump() from a timer until it answers false. Waiting members
//   (size, recno_at, row_of, totals) examine as far as they need themselves.
class RowSet {
public:
    // Starts building at once. The cursor must outlive the set. A filter
    // that cannot be evaluated raises core::Error from the constructor (bad
    // field, type mismatch on the first record), never later silently.
    explicit RowSet(Cursor& cursor);
    // When the first rows are wanted before the rest: a set that is built
    // on worker threads in natural order examines its first block (about
    // 512 KB of records, at most 2,048) on the calling thread and, when that
    // block fills a screen (128 rows), starts the workers on the rest only at
    // start(), or when a member waits for rows past that block (size,
    // recno_at, row_of, totals, numbers); cancel() before then leaves the
    // first block's rows. Other sets start at once, as above.
    enum class Start { now, first_block };
    RowSet(Cursor& cursor, Start start);
    // A set made for its totals: a build on the worker threads in natural
    // order reads these fields from each row it keeps as it goes, and
    // totals(fields, counted) of the same fields needs no pass of its own.
    struct Gather {
        std::vector<int> fields, counted;
    };
    RowSet(Cursor& cursor, Gather gather);
    void start();  // lets a held build go on; nothing otherwise
    bool held() const;  // built this far and waiting for start()
    ~RowSet();  // cancels and waits for the builder
    RowSet(const RowSet&) = delete;
    RowSet& operator=(const RowSet&) = delete;

    qint64 known_size() const;  // rows found so far (all of them once complete)
    bool complete() const;  // the whole table has been examined
    bool cancelled() const;  // stopped by cancel() before complete
    void cancel();  // stops the build; known rows stay valid
    // Waits until complete (or cancelled) and answers known_size().
    qint64 size();

    // Record number of row `row`, waiting until that row is known; 0 when
    // the set is complete (or cancelled) with no such row.
    qint64 recno_at(qint64 row);
    // Row of record `recno`, -1 when it is not in the set (waits for the
    // build as far as needed).
    qint64 row_of(qint64 recno);

    // Field `field` (0-based, the cursor's field order) of row `row`, read
    // without moving the cursor's record pointer, with the session's pending
    // buffered changes of that record applied. Throws core::Error past the end.
    core::Value value(qint64 row, int field);
    // The record image of row `row` (record_length bytes, deletion mark
    // first), pending buffered changes applied.
    QByteArray record(qint64 row);
    // The record images of rows row to row + n - 1 (fewer at the end of the
    // set) one after another in out, each as record() gives it; records that
    // lie side by side in the file are read at once. Answers how many.
    qint64 records(qint64 row, qint64 n, QByteArray& out);

    // Changes whenever what the rows show may have changed: a refresh(), a
    // new block found (so a model can tell "grown" from "changed"), or
    // a write through the cursor to a record of the set.
    quint64 stamp() const;
    quint64 content_stamp() const;  // changes on refresh() and writes only
    // Tells the set that records were written (values re-read on demand;
    // membership is not re-examined).
    void refresh();

    // Called on the builder's thread as blocks are found (known rows,
    // complete); the grid posts to its own thread from here. It runs while
    // the set holds its lock: it may read known_size() and complete(), and
    // must not call the set's other members.
    void set_progress(std::function<void(qint64 known, bool complete)> cb);

    // Called on the owning thread every few milliseconds while a member
    // waits for the build or a pass (size, recno_at, totals, numbers), so
    // that the owner's window keeps answering. It may throw (core::Abandon
    // on Esc): the wait ends there and the set stays valid. It must not
    // call the set's members.
    void set_waiting(std::function<void()> cb);

    // One pass over the rows of the set (waits for completion): for each
    // given numeric field (N F I Y B) its sum over non-null values, and the
    // row count. Runs natively over the records, split over the cores;
    // cancellable through core's Esc cancel token (throws core::Abandon or the
    // token's error as the engine does elsewhere).
    // Fields in `counted` (any type) have their non-null values counted in
    // the same pass.
    struct Totals {
        qint64 rows = 0;
        std::vector<double> sums;  // by position in `fields`
        std::vector<qint64> non_null;  // values counted per field
        std::vector<qint64> present;  // non-null values by position in `counted`
    };
    Totals totals(const std::vector<int>& fields, const std::vector<int>& counted = {});
    // Numeric field `field` (N F I Y B; null as 0) of every row, in row
    // order, read as totals() reads (waits for completion; Esc stops it).
    std::vector<double> numbers(int field);

    // Owner-thread builds: examines records for about budget_ms on the
    // calling (owning) thread. Answers true while records are left to
    // examine. Worker builds need no pumping: it answers !complete().
    bool pump(int budget_ms = 20);
    bool on_owner_thread() const;  // the build advances only through pump()
    qint64 examined() const;  // records examined so far
    qint64 records() const;  // records to examine (the table's count when made)
    // The build stopped at a record its filter could not evaluate: the
    // error's message; cancelled() is true then. Empty otherwise.
    QString error() const;
    // Bytes the set holds now (the row list, its index, the membership map).
    qint64 memory_bytes() const;

private:
    struct State;
    void build(Start start);
    // On the worker threads: fn(worker, rec, recno) for every record of the
    // complete set, chunk by chunk (record order within a chunk), reading the
    // spans of `fields`; done(chunk, worker) after each chunk.
    template <class Fn, class Done>
    // fn sees the bytes of `fields`, and the null flags of `null_bits_of`.
    void each_record(const std::vector<int>& fields, Fn&& fn, Done&& done, const std::vector<int>& null_bits_of = {});
    std::unique_ptr<State> s_;
};

}  // namespace tables
