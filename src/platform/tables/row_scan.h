#pragma once
// Scans over the stored records on worker threads: the pieces the
// visible-row set, its totals and the order build share. A worker reads
// record images straight from the table file in blocks and evaluates
// expressions against them through a RecordView; nothing on a worker touches
// the cursor, the session, variables or windows.

#include "tables/cursor.h"
#include "tables/expr.h"
#include "tables/memo_file.h"
#include "tables/record_source.h"

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tables {

// Threads a scan uses: the hardware's, at most 15 (AD_SCAN_THREADS in the
// environment or set_scan_threads() change it; 0 gives the default back).
int scan_threads();
void set_scan_threads(int n);

// Calls fn(chunk, worker) for every chunk 0..n-1 on up to `threads`
// threads, the caller among them (worker 0); chunks start in rising order.
// Once *stop is set no further chunk starts. The first exception a call
// throws stops the rest and is rethrown here after every thread ended.
void for_each_chunk(qint64 n, int threads, const std::function<void(qint64 chunk, int worker)>& fn,
                    const std::atomic<bool>* stop = nullptr);

// True when the expression can be evaluated on a worker over a record of
// this table alone: literals, the table's own fields (memo fields only with
// `memos`: their texts are then read from the memo file, never from a
// cursor's pending changes), operators and the library's functions that
// depend on nothing but their arguments and the settings. Variables, other
// aliases, program functions and window members are not.
bool scan_safe(const Node& n, const DbfFile& file, const QString& alias, bool memos = false);

// A fresh copy of the tree (caches empty) with the memory variables it reads
// as literals of their values now: a condition over variables that stay as
// they are while a scan runs can then go to the workers. Null when a name is
// neither a field of the table nor a variable, or a variable holds an array.
NodePtr fold_variables(const Node& n, const DbfFile& file);

// The pending buffered changes of a cursor, copied when a scan starts.
using PendingImages = std::unordered_map<qint64, QByteArray>;

// A record image as the current record of its table, and as the whole
// evaluation context of an expression on a worker thread.
class alignas(64) RecordView final : public RecordSource, public EvalContext {
public:
    RecordView(const DbfFile& file, QString alias, QString path, const SessionSettings& settings, qint64 reccount);
    void set(const char* rec, qint64 recno) {
        rec_ = rec;
        recno_ = recno;
    }
    const char* rec() const { return rec_; }
    // The stored data of memo field i of the record, through the view's own
    // read-ahead over the memo file.
    QByteArray memo_data(int i) const { return file_.memo_data_concurrently(rec_, i, &memo_window_); }

    // RecordSource
    QString alias() const override { return alias_; }
    int field_count() const override;
    int field_index(const QString& name) const override;
    QString field_name(int index) const override;
    char field_type(int index) const override;
    int field_width(int index) const override;
    int field_decimals(int index) const override;
    core::Value field_value(int index) const override;
    qint64 recno() const override { return recno_; }
    qint64 reccount() const override { return reccount_; }
    bool eof() const override { return false; }
    bool bof() const override { return false; }
    bool deleted() const override { return rec_ && rec_[0] == '*'; }
    bool found() const override { return false; }
    QString dbf_path() const override { return path_; }
    QString filter_text() const override { return {}; }
    QString order_tag() const override { return {}; }
    QString order_key() const override { return {}; }
    QString relation_text(int) const override { return {}; }
    QString relation_target(int) const override { return {}; }
    bool field_bytes(int index, QByteArrayView& out) const override;

    // EvalContext
    RecordSource* selected() override { return this; }
    RecordSource* by_alias(const QString& alias) override;
    RecordSource* by_area(int) override { return nullptr; }
    const SessionSettings& settings() const override { return settings_; }

private:
    const DbfFile& file_;
    // Own copies: the evaluator copies names for every record, and a text
    // shared by all workers would have its count bounced between the cores.
    std::vector<QString> names_;
    QString alias_, path_;
    SessionSettings settings_;
    qint64 reccount_;
    const char* rec_ = nullptr;
    qint64 recno_ = 0;
    mutable MemoWindow memo_window_;
};

// Bytes of a record a scan reads: offset and length.
struct Span {
    int offset, length;
};
using Spans = std::vector<Span>;
// The spans of the given fields, with the deletion mark and, when one of
// them may be null, the null flags.
// null_bits_of: fields of which only the null flag is read.
Spans spans_for(const DbfFile& file, const std::vector<int>& fields, const std::vector<int>& null_bits_of = {});
// The fields an expression reads (names and fields of its own table).
void used_fields(const Node& n, const DbfFile& file, std::vector<int>& out);

// The spans of n records of record_length len from mapped memory into to;
// false (and no crash) when the memory faulted, as a mapped file that
// another writer cut short does.
bool copy_spans(const char* from, qint64 n, int len, const Span* spans, size_t nspans, char* to);

// Records first..first+n-1 into buf (record_length bytes each): with spans,
// only those bytes, copied from the mapped file (the rest of each image is
// left as it was); without, or where the file cannot be mapped or faults,
// whole records read from the file. Answers how many the file holds.
qint64 fill_block(const DbfFile& file, qint64 first, qint64 n, const Spans* spans, char* buf);
// The same with the file's mapping asked for once by the caller: reading
// scattered records one by one asks it (a lock and a file size) only once.
qint64 fill_block(const DbfFile& file, const DbfFile::Mapped& m, qint64 first, qint64 n, const Spans* spans, char* buf);

// Reads records first..last (record numbers) in blocks into buf and calls
// fn(rec, recno) on each readable one, the pending change in place of the
// stored image. With spans only those bytes of a stored image are read.
// Answers false when fn answered false.
template <class Fn>
bool read_range(const DbfFile& file, qint64 first, qint64 last, const PendingImages& pending, QByteArray& buf, Fn&& fn,
                const Spans* spans = nullptr) {
    const int len = file.record_length();
    // Each worker holds one block: 256 KB, since a span in every record of a
    // wide table makes the whole block resident.
    const qint64 per =
        spans ? std::clamp<qint64>((256 << 10) / len, 64, 1024) : std::max<qint64>(1, (256 * 1024) / len);
    if (buf.size() < per * len) buf.resize(per * len);
    for (qint64 a = first; a <= last; a += per) {
        const qint64 want = std::min(per, last - a + 1);
        const qint64 got = fill_block(file, a, want, spans, buf.data());
        if (pending.empty()) {
            for (qint64 k = 0; k < got; ++k)
                if (!fn(buf.constData() + k * len, a + k)) return false;
            if (got < want) return true;  // the file ends here
            continue;
        }
        for (qint64 k = 0; k < want; ++k) {
            auto it = pending.find(a + k);
            if (it != pending.end()) {
                if (!fn(it->second.constData(), a + k)) return false;
            } else if (k < got) {
                if (!fn(buf.constData() + k * len, a + k)) return false;
            }
        }
    }
    return true;
}

// What the row set and the order build need of the cursor's inside.
struct CursorRows {
    // The cursor's pointer as it was, put back when the object goes.
    struct Keep {
        Cursor& c;
        QByteArray rec;
        const Cursor::Pending* pending;
        qint64 recno, order_pos;
        bool eof, bof, found;
        explicit Keep(Cursor& cur);
        ~Keep();
    };
    // Loads in order of record numbers through the cursor's read-ahead.
    struct Reading {
        Cursor& c;
        bool was;
        explicit Reading(Cursor& cur);
        ~Reading();
    };

    static const Expr& filter(const Cursor& c) { return c.filter_; }
    static const QString& filter_text(const Cursor& c) { return c.filter_text_; }
    static const SessionSettings& settings(const Cursor& c) { return c.settings(); }
    static bool ordered(const Cursor& c) { return c.order_ != nullptr; }
    static quint64 writes(const Cursor& c) { return c.table_->writes; }
    static PendingImages pending(const Cursor& c);
    static const std::map<int, core::Value>* pending_memos(const Cursor& c, qint64 recno);
    // Record r in the cursor with its children positioned, then the test.
    static bool visible_at(Cursor& c, qint64 r, bool hide_deleted, const Expr& f);
    // The traversal order's record numbers (the order brought up to date first).
    static std::vector<quint32> order_recnos(Cursor& c);
    // The same into an array of their number, n (nothing written twice: a
    // set of the order as it stands takes the array as its rows).
    static std::unique_ptr<quint32[]> order_recnos(Cursor& c, qint64& n);
    // The record image the session sees: the pending change, else the file.
    static bool read(Cursor& c, qint64 r, QByteArray& out);
    // Records first to first + n - 1 so, in one read of the file (blank past its end).
    static void read_run(Cursor& c, qint64 first, qint64 n, char* out);

    // Builds the order on worker threads when its key allows (a field, or an
    // expression scan_safe accepts) and nothing is pending; false: the
    // caller builds it on its own thread.
    static bool build_order(Cursor& c, Order& o);
};

}  // namespace tables
