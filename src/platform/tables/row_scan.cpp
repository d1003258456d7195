/*
 * Spreads table scans over threads and builds index orders with them. for_each_chunk deals out the
 * work, scan_safe decides which expressions a worker may evaluate, and a RecordView shows such an
 * expression the record being scanned. fill_block reads blocks through guarded copies from the
 * mapped file and falls back to ordinary reads. CursorRows works on the state of the cursor
 * itself: it saves and restores the position, lays pending changes over records of the file, and
 * in build_order joins these parts to fill an Order.
 */
#include "tables/row_scan.h"

#include "core/error.h"
#include "core/memory.h"
#include "core/vars.h"
#include "tables/collation.h"
#include "tables/dbf_file.h"
#include "tables/functions.h"
#include "tables/order.h"
#include "tables/session.h"

#include <algorithm>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <exception>
#include <mutex>
#include <thread>

namespace tables {

namespace {

constexpr int err_key_length = 112;

std::atomic<int> g_threads{0};

int default_threads() {
    bool ok = false;
    const int env = qEnvironmentVariableIntValue("AD_SCAN_THREADS", &ok);
    if (ok && env > 0) return env;
    const int hw = int(std::thread::hardware_concurrency());
    // hardware_concurrency() answers 0 when the count is not known, which becomes 1 here; 32
    // becomes 15. The environment value above is taken without this cap.
    return std::clamp(hw, 1, 15);
}

}  // namespace

// A count given to set_scan_threads wins. The default is worked out once and kept, so a later
// change of the environment variable has no effect.
int scan_threads() {
    const int n = g_threads.load(std::memory_order_relaxed);
    if (n > 0) return n;
    static const int d = default_threads();
    return d;
}

// Zero or a negative count brings the default back.
void set_scan_threads(int n) { g_threads.store(std::max(0, n), std::memory_order_relaxed); }

// Calls fn(k, w) for chunks k = 0..n-1. Threads draw the next k from a shared counter, so one slow
// chunk does not hold up the rest. w stays the same for a thread and lies below the thread count,
// which lets callers index per-worker buffers by it without a lock. Setting stop ends the run
// early without an error: chunks already begun are finished, the others are not called.
void for_each_chunk(qint64 n, int threads, const std::function<void(qint64, int)>& fn, const std::atomic<bool>* stop) {
    if (n <= 0) return;
    core::fix_allocator_thresholds();
    // No more threads than chunks: 3 chunks on 8 threads start two threads beside the caller's
    // own.
    threads = int(std::clamp<qint64>(threads, 1, n));
    std::atomic<qint64> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr first;
    std::mutex m;
    auto work = [&](int w) {
        for (;;) {
            if (failed.load(std::memory_order_relaxed) || (stop && stop->load(std::memory_order_relaxed))) return;
            const qint64 k = next.fetch_add(1);
            if (k >= n) return;
            try {
                fn(k, w);
            } catch (...) {
                std::lock_guard<std::mutex> lock(m);
                // Only the first failure is kept. It has to be caught here, because an exception
                // leaving a thread's function ends the process.
                if (!first) first = std::current_exception();
                failed = true;
                return;
            }
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(size_t(threads - 1));
    for (int w = 1; w < threads; ++w) pool.emplace_back(work, w);
    // The calling thread is worker 0. work() catches what fn throws, so the joins below are
    // reached.
    work(0);
    for (auto& t : pool) t.join();
    // Only after the joins, as the threads use the counter, flags and mutex of this frame.
    if (first) std::rethrow_exception(first);
}

// ---- what a worker may evaluate --------------------------------------------

namespace {

bool own_field(const QString& name, const DbfFile& f, bool memos) {
    const int i = f.field_index(name);
    return i >= 0 && (memos || !DbfFile::is_memo_type(f.field(i).type));
}

// Decides which built-ins a worker may call. Type and Evaluate are refused before the pure mark is
// looked at, since their argument is an expression held as text, which a walk over this tree
// cannot check.
bool safe_builtin(const Node& n) {
    const Builtin* b = n.builtin;
    if (!b) return false;  // a program function
    if (b->kind == Fn::Type || b->kind == Fn::Evaluate) return false;
    if (b->pure || b->kind == Fn::Min || b->kind == Fn::Max) return true;
    const QLatin1String name(b->name);
    // The date texts read the process's date forms, which no scan changes.
    for (const char* ok : {"PADR", "PADL", "PADC", "INLIST", "BETWEEN", "DTOC", "DTOS", "TTOC"})
        if (name == QLatin1String(ok)) return true;
    // The record's own number and mark, asked without naming a table.
    if (n.args.empty())
        for (const char* ok : {"RECNO", "DELETED"})
            if (name == QLatin1String(ok)) return true;
    return false;
}

}  // namespace

// True when the tree can be evaluated from the scanned record alone. One refused node refuses the
// whole tree: PADR(name, 10) = city passes when both names are fields of f, and fails when city is
// a program variable. memos says whether memo fields are allowed too.
bool scan_safe(const Node& n, const DbfFile& f, const QString& alias, bool memos) {
    switch (n.kind) {
        case NodeKind::Literal: return true;
        case NodeKind::Name: return own_field(n.name, f, memos);
        case NodeKind::Field:
            // ALIAS.FIELD keeps its two-part path; on the scan's own alias it
            // reads the scanned record (the view answers to that alias).
            if (n.alias.isEmpty()) return n.path.isEmpty() && own_field(n.name, f, memos);
            return n.path.size() <= 2 && n.alias.compare(alias, Qt::CaseInsensitive) == 0 &&
                   own_field(n.name, f, memos);
        case NodeKind::Call:
            if (n.member_call || !safe_builtin(n)) return false;
            break;
        case NodeKind::Unary:
        case NodeKind::Binary: break;
        case NodeKind::Variable:
        case NodeKind::Element:
        case NodeKind::Member: return false;
    }
    for (const auto& a : n.args)
        if (!a || !scan_safe(*a, f, alias, memos)) return false;
    return true;
}

// Copies the tree with program variables replaced by their present values as literals, so that
// evaluating the copy does not look them up. A bare name is taken as a field first and as a
// variable only when the file has no such field. Null when a variable is missing or holds an
// array; the null passes up through the recursion, so the caller gets a whole tree or nothing.
NodePtr fold_variables(const Node& n, const DbfFile& f) {
    auto literal_of = [](const QString& name) -> NodePtr {
        if (!core::vars().exists(name)) return nullptr;
        core::Value v = core::vars().get(name);
        if (v.as_array()) return nullptr;
        auto out = std::make_shared<Node>();
        out->kind = NodeKind::Literal;
        out->value = std::move(v);
        return out;
    };
    if (n.kind == NodeKind::Variable) return literal_of(n.name);
    if (n.kind == NodeKind::Name && f.field_index(n.name) < 0) {
        NodePtr lit = literal_of(n.name);
        if (lit) lit->pos = n.pos;
        return lit;
    }
    // A new node, so the caller's tree is left as it was. The members are carried over one by one:
    // a member added to Node that evaluation depends on must be copied here too.
    auto out = std::make_shared<Node>();
    out->kind = n.kind;
    out->op = n.op;
    out->compare = n.compare;
    out->member_call = n.member_call;
    out->pos = n.pos;
    out->name = n.name;
    out->alias = n.alias;
    out->path = n.path;
    out->value = n.value;
    out->builtin = n.builtin;
    for (const auto& a : n.args) {
        // An empty argument slot stays empty and is no failure here; scan_safe refuses it later if
        // asked.
        if (!a) {
            out->args.push_back(nullptr);
            continue;
        }
        NodePtr c = fold_variables(*a, f);
        if (!c) return nullptr;
        out->args.push_back(std::move(c));
    }
    return out;
}

// ---- RecordView -----------------------------------------------------------

RecordView::RecordView(const DbfFile& file, QString alias, QString path, const SessionSettings& settings,
                       qint64 reccount)
    : file_(file),
      alias_(QString(alias.constData(), alias.size())),
      path_(QString(path.constData(), path.size())),
      settings_(settings),
      reccount_(reccount) {
    // Built from the characters and not by sharing the string, so views on different threads do
    // not contend for one reference count.
    for (int i = 0; i < file.field_count(); ++i)
        names_.emplace_back(file.field(i).name.constData(), file.field(i).name.size());
}

int RecordView::field_count() const { return file_.field_count(); }
int RecordView::field_index(const QString& name) const { return file_.field_index(name); }
QString RecordView::field_name(int i) const { return names_[size_t(i)]; }
char RecordView::field_type(int i) const { return file_.field(i).type; }
int RecordView::field_width(int i) const { return file_.field(i).width; }
int RecordView::field_decimals(int i) const { return file_.field(i).decimals; }

core::Value RecordView::field_value(int i) const {
    if (i < 0 || i >= field_count())
        throw core::Error(core::err::field_not_found, QStringLiteral("Нет поля номер %1 в %2").arg(i + 1).arg(alias_));
    // Memo texts straight from the memo file, on any worker; a scan that
    // reads them (scan_safe with memos) has no pending changes to see.
    if (DbfFile::is_memo_type(file_.field(i).type)) return file_.decode_concurrently(rec_, i, &memo_window_);
    return file_.decode(rec_, i);
}

// The bytes lie inside the scanned record and last no longer than its block does. They have the
// field's full width, trailing blanks included. Binary and null fields answer false and go through
// field_value().
bool RecordView::field_bytes(int i, QByteArrayView& out) const {
    if (i < 0 || i >= field_count()) return false;
    const Field& f = file_.field(i);
    if (f.type != 'C' || f.binary || file_.is_null(rec_, i)) return false;
    out = QByteArrayView(rec_ + f.offset, f.width);
    return true;
}

// The view knows one table; another alias answers null.
RecordSource* RecordView::by_alias(const QString& alias) {
    return alias.compare(alias_, Qt::CaseInsensitive) == 0 ? this : nullptr;
}

// ---- reading blocks ------------------------------------------------------------

namespace {

// A scan copying from the mapped file when another writer cut the file
// short faults with SIGBUS: the handler jumps back into the copy, which then
// reads with pread. Only plain copies run under the guard, no C++ objects.
// volatile: the stores around the copies must stay where they are.
thread_local sigjmp_buf* volatile t_guard = nullptr;
// The handler found at installation; on_bus passes on to it the faults that do not come from a
// guarded copy.
struct sigaction g_previous_bus;

void on_bus(int sig, siginfo_t* info, void* uctx) {
    if (sigjmp_buf* env = t_guard) {
        // Cleared before the jump, so a later fault outside a copy does not jump into a frame that
        // has already returned.
        t_guard = nullptr;
        siglongjmp(*env, 1);
    }
    // Not a guarded copy: what was there before.
    if (g_previous_bus.sa_flags & SA_SIGINFO) {
        // SA_SIGINFO tells which of the two handler forms the earlier owner installed.
        g_previous_bus.sa_sigaction(sig, info, uctx);
        return;
    }
    if (g_previous_bus.sa_handler != SIG_DFL && g_previous_bus.sa_handler != SIG_IGN) {
        g_previous_bus.sa_handler(sig);
        return;
    }
    ::signal(SIGBUS, SIG_DFL);
    ::raise(SIGBUS);
}

// Installs the handler once per process, at the first copy; the static initialiser makes other
// threads wait for it. The answer is kept, so a failed installation is not tried again.
bool install_guard() {
    static const bool ok = [] {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_sigaction = on_bus;
        // The handler is left by a jump, and the jump does not restore the signal mask. Without
        // SA_NODEFER, SIGBUS would stay blocked on this thread and the next fault could not be
        // caught.
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        return ::sigaction(SIGBUS, &sa, &g_previous_bus) == 0;
    }();
    return ok;
}

}  // namespace

// Copies the given spans of n records to the same offsets in `to`; bytes between the spans keep
// what the buffer held. On false the buffer may be partly written, so the caller has to read the
// block another way.
bool copy_spans(const char* from, qint64 n, int len, const Span* spans, size_t nspans, char* to) {
    if (!install_guard()) return false;
    sigjmp_buf env;
    // The second return, with 1, comes from on_bus. The 0 leaves the signal mask unsaved, which
    // spares a system call per block.
    if (sigsetjmp(env, 0) != 0) return false;
    t_guard = &env;
    // Keeps the compiler from moving copies ahead of the guard; the fence after the loop keeps
    // them from sliding behind its removal.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    for (qint64 k = 0; k < n; ++k) {
        const char* src = from + k * len;
        char* dst = to + k * len;
        for (size_t i = 0; i < nspans; ++i)
            std::memcpy(dst + spans[i].offset, src + spans[i].offset, size_t(spans[i].length));
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_guard = nullptr;
    return true;
}

// The byte ranges of a record a scan has to copy: the deletion mark, the given fields, and the
// null flags when one of the fields can be null. null_bits_of names fields of which only the null
// state matters. Field numbers out of range are skipped.
Spans spans_for(const DbfFile& file, const std::vector<int>& fields, const std::vector<int>& null_bits_of) {
    std::vector<std::pair<int, int>> ranges{{0, 1}};  // the deletion mark
    bool nullable = false;
    for (int i : fields) {
        if (i < 0 || i >= file.field_count()) continue;
        const Field& f = file.field(i);
        ranges.emplace_back(f.offset, f.offset + f.width);
        nullable = nullable || f.null_bit >= 0;
    }
    for (int i : null_bits_of)
        if (i >= 0 && i < file.field_count()) nullable = nullable || file.field(i).null_bit >= 0;
    const auto [noff, nwidth] = file.null_flags_span();
    if (nullable && noff >= 0 && nwidth > 0) ranges.emplace_back(noff, noff + nwidth);
    std::sort(ranges.begin(), ranges.end());
    Spans out;
    for (const auto& [a, b] : ranges) {
        // Touching ranges are joined as well as overlapping ones: [0,1), [1,11) and [30,40) come
        // out as offset 0 length 11 and offset 30 length 10.
        if (!out.empty() && a <= out.back().offset + out.back().length) {
            out.back().length = std::max(out.back().length, b - out.back().offset);
        } else {
            out.push_back({a, b - a});
        }
    }
    return out;
}

// Adds the fields the tree names to out, each once, keeping what is there. The alias is not looked
// at, so a field of another table with a matching name is added too; that costs some copied bytes
// and nothing else.
void used_fields(const Node& n, const DbfFile& file, std::vector<int>& out) {
    if (n.kind == NodeKind::Name || n.kind == NodeKind::Field) {
        const int i = file.field_index(n.name);
        if (i >= 0 && std::find(out.begin(), out.end(), i) == out.end()) out.push_back(i);
    }
    for (const auto& a : n.args)
        if (a) used_fields(*a, file, out);
}

// Fetches the mapping itself. Null spans ask for whole records, which are read without it.
qint64 fill_block(const DbfFile& file, qint64 first, qint64 n, const Spans* spans, char* buf) {
    if (first < 1 || n <= 0) return 0;
    return fill_block(file, spans ? file.mapped_records() : DbfFile::Mapped{}, first, n, spans, buf);
}

// Answers the number of records placed in buf. The mapping is used only when the whole block lies
// within it: with a count of 1000, 100 records from 901 are copied, while 100 from 902 go to the
// ordinary read. That read is also the way out when the guarded copy fails, and it writes over
// what the copy left.
qint64 fill_block(const DbfFile& file, const DbfFile::Mapped& m, qint64 first, qint64 n, const Spans* spans,
                  char* buf) {
    if (first < 1 || n <= 0) return 0;
    if (spans) {
        if (m.records && first + n - 1 <= m.count &&
            copy_spans(m.records + (first - 1) * file.record_length(), n, file.record_length(), spans->data(),
                       spans->size(), buf)) {
            file.mapped_read(n * file.record_length());
            return n;
        }
    }
    return file.read_records_concurrently(first, n, buf);
}

// ---- the cursor's inside ----------------------------------------------------

CursorRows::Keep::Keep(Cursor& cur)
    : c(cur),
      rec(cur.rec_.constData(), cur.rec_.size()),
      pending(cur.cur_pending_),
      recno(cur.recno_),
      order_pos(cur.order_pos_),
      eof(cur.eof_),
      bof(cur.bof_),
      found(cur.found_) {}

// Puts the cursor's record, position and flags back as the constructor saw them. Following the
// relations can fail, and an exception must not leave a destructor, so it is dropped.
CursorRows::Keep::~Keep() {
    c.rec_ = rec;
    c.cur_pending_ = pending;
    c.recno_ = recno;
    c.order_pos_ = order_pos;
    c.eof_ = eof;
    c.bof_ = bof;
    c.found_ = found;
    c.ra_last_ = -1;
    // Children follow the parent's record again.
    if (!c.relations_.empty()) {
        try {
            c.sync_relations();
        } catch (...) {}
    }
}

// Remembers the earlier state of ra_on_, so one Reading can stand inside another: the inner one
// leaves it on, and only the outermost gives up the buffer.
CursorRows::Reading::Reading(Cursor& cur) : c(cur), was(cur.ra_on_) {
    c.ra_on_ = true;
    c.ra_n_ = 0;
}

CursorRows::Reading::~Reading() {
    // Has to come before ra_buf_ is released below, as the record may still refer to bytes of that
    // buffer.
    c.rec_ = QByteArray(c.rec_.constData(), c.rec_.size());  // out of the block
    c.ra_on_ = was;
    c.ra_n_ = 0;
    if (!was) c.ra_buf_ = QByteArray();
}

// Copies the bytes of each changed record, so the result shares no data with the cursor and
// outlives later changes to it.
PendingImages CursorRows::pending(const Cursor& c) {
    PendingImages out;
    out.reserve(c.pending_.size());
    for (const auto& [r, p] : c.pending_) out.emplace(r, QByteArray(p.rec.constData(), p.rec.size()));
    return out;
}

// Points into the cursor's own pending changes, so it lasts only while that entry does. Null when
// the record has no change pending.
const std::map<int, core::Value>* CursorRows::pending_memos(const Cursor& c, qint64 recno) {
    auto it = c.pending_.find(recno);
    return it == c.pending_.end() ? nullptr : &it->second.memos;
}

// Moves the cursor to r and leaves it there; a caller that needs the old position holds a Keep
// around it. The deletion mark is tested first, which spares the filter, and related tables are
// moved before the filter because it may read them.
bool CursorRows::visible_at(Cursor& c, qint64 r, bool hide_deleted, const Expr& f) {
    c.load(r);
    c.bof_ = false;
    if (hide_deleted && c.rec_.constData()[0] == '*') return false;
    if (!f.valid()) return true;
    if (!c.relations_.empty()) c.sync_relations();
    return f.test(c.session_, &c);
}

// The record numbers as the cursor walks them: stored entries 4, 9, 2 come out as 2, 9, 4 when
// descending. Null with n = 0 means no order is set; an order without entries gives a non-null
// array.
std::unique_ptr<quint32[]> CursorRows::order_recnos(Cursor& c, qint64& n) {
    n = 0;
    if (!c.order_) return {};
    {
        // Ends with this block, so the cursor is back in its place before the order is read.
        Keep keep(c);
        c.refresh_order();
    }
    const Order& o = *c.order_;
    n = o.size();
    // Allocated without zeroing, as the copy below fills the n entries that count.
    std::unique_ptr<quint32[]> out(new quint32[size_t(std::max<qint64>(n, 1))]);
    if (c.descending())
        std::reverse_copy(o.recnos(), o.recnos() + n, out.get());
    else
        std::copy(o.recnos(), o.recnos() + n, out.get());
    return out;
}

std::vector<quint32> CursorRows::order_recnos(Cursor& c) {
    qint64 n = 0;
    const std::unique_ptr<quint32[]> a = order_recnos(c, n);
    return a ? std::vector<quint32>(a.get(), a.get() + n) : std::vector<quint32>();
}

// A pending change wins over the file. False is the file's answer that the record could not be
// read.
bool CursorRows::read(Cursor& c, qint64 r, QByteArray& out) {
    auto it = c.pending_.find(r);
    if (it != c.pending_.end()) {
        out = it->second.rec;
        return true;
    }
    DbfFile& f = c.file();
    // After a pending hit `out` may still share that image. A new buffer then spares the copy
    // data() would make before writing.
    if (out.size() != f.record_length() || !out.isDetached()) out = QByteArray(f.record_length(), '\0');
    return f.read_record(r, out.data());
}

// Fills out with n records as the cursor sees them. With first = 10, n = 5 and 3 records read,
// records 13 and 14 are made blank. Pending images go on last, so a pending record past the file's
// end replaces its blank.
void CursorRows::read_run(Cursor& c, qint64 first, qint64 n, char* out) {
    DbfFile& f = c.file();
    const int len = f.record_length();
    const qint64 got = std::max<qint64>(0, f.read_records(first, n, out));
    if (got < n) {
        const QByteArray blank = f.blank_record();
        for (qint64 k = got; k < n; ++k) std::memcpy(out + k * len, blank.constData(), size_t(len));
    }
    for (auto it = c.pending_.lower_bound(first); it != c.pending_.end() && it->first < first + n; ++it)
        std::memcpy(out + (it->first - first) * len, it->second.rec.constData(), size_t(len));
}

// ---- orders on the workers ------------------------------------------------------

namespace {

// Owns nothing: key points into an arena that must stay put until sorting is over.
// place_by_distinct_keys stores a key's number in recno instead of a record number.
struct KeyEntry {
    quint64 prefix;
    const char* key;
    quint32 len;
    quint32 recno;
};

// Bytes compare as unsigned, and a key that begins another comes before it: AB before ABC.
inline int compare_bytes(const char* a, qsizetype na, const char* b, qsizetype nb) {
    const int c = std::memcmp(a, b, size_t(std::min(na, nb)));
    if (c != 0) return c < 0 ? -1 : 1;
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

// (key, record number): the order's own order of entries.
inline bool key_less(const KeyEntry& a, const KeyEntry& b) {
    // Most unequal keys are settled here without touching their bytes. Equal prefixes still need
    // the full comparison, since a short key's prefix is filled with zeros.
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    const int c = compare_bytes(a.key, a.len, b.key, b.len);
    if (c != 0) return c < 0;
    // No two entries tie, so the result does not depend on how the work was split.
    return a.recno < b.recno;
}

// The first byte goes to the top, so comparing the numbers equals comparing the bytes. AB gives
// 0x4142000000000000.
inline quint64 prefix8(const char* k, qsizetype n) {
    quint64 p = 0;
    for (int j = 0; j < 8; ++j) p = (p << 8) | (j < n ? uchar(k[j]) : 0);
    return p;
}

// Slices sorted side by side, then merged pairwise, each merge split over
// the threads at matching points of its two halves.
void parallel_sort(std::vector<KeyEntry>& v, int threads) {
    const size_t n = v.size();
    // Keys already rising in record order (a num column, a result of rows
    // taken in record order) need no sort.
    if (std::is_sorted(v.begin(), v.end(), key_less)) return;
    if (threads <= 1 || n < 65536) {
        std::sort(v.begin(), v.end(), key_less);
        return;
    }
    std::vector<size_t> bounds;
    // Slice limits: 100000 entries on 4 threads give 0, 25000, 50000, 75000, 100000.
    for (int i = 0; i <= threads; ++i) bounds.push_back(n * size_t(i) / size_t(threads));
    for_each_chunk(threads, threads, [&](qint64 k, int) {
        std::sort(v.begin() + qint64(bounds[size_t(k)]), v.begin() + qint64(bounds[size_t(k) + 1]), key_less);
    });
    std::vector<KeyEntry> tmp(n);
    KeyEntry* src = v.data();
    KeyEntry* dst = tmp.data();
    // One merge job: src[ls, le) with src[rs, re), written to dst from out on.
    struct Piece {
        size_t ls, le, rs, re, out;
    };
    // Each round joins neighbouring runs and swaps the two buffers; five runs become three, then
    // two, then one. Two bounds left mean a single run.
    while (bounds.size() > 2) {
        std::vector<Piece> pieces;
        std::vector<size_t> next{0};
        for (size_t i = 0; i + 1 < bounds.size(); i += 2) {
            const size_t lo = bounds[i], mid = bounds[i + 1];
            const size_t hi = i + 2 < bounds.size() ? bounds[i + 2] : mid;
            next.push_back(hi);
            if (mid == hi) {  // no partner: copied as it is
                pieces.push_back({lo, mid, mid, mid, lo});
                continue;
            }
            // Parts in proportion to the pair's size: on 4 threads a pair covering half the
            // entries is split in 2.
            const size_t parts = std::max<size_t>(1, size_t(threads) * (hi - lo) / n);
            size_t rs = mid;
            for (size_t p = 0; p < parts; ++p) {
                const size_t ls = lo + (mid - lo) * p / parts;
                const size_t le = lo + (mid - lo) * (p + 1) / parts;
                // The right half is cut where the next part's first left entry would stand, so
                // what this piece writes sorts before the next piece. The last part takes the rest
                // of the right half.
                const size_t re =
                    le == mid ? hi : size_t(std::lower_bound(src + mid, src + hi, src[le], key_less) - src);
                // Left entries before ls plus right entries already given out: with lo = 0, mid =
                // 100, ls = 50 and rs = 130 the piece starts at 80. Pieces therefore write to
                // separate stretches.
                pieces.push_back({ls, le, rs, re, ls + (rs - mid)});
                rs = re;
            }
        }
        for_each_chunk(qint64(pieces.size()), threads, [&](qint64 k, int) {
            const Piece& p = pieces[size_t(k)];
            std::merge(src + p.ls, src + p.le, src + p.rs, src + p.re, dst + p.out, key_less);
        });
        bounds = std::move(next);
        std::swap(src, dst);
    }
    // After an odd number of rounds the result lies in tmp.
    if (src != v.data()) v.swap(tmp);
}

// The distinct keys a worker met, and for each chunk of records each
// record's key among its worker's.
struct WorkerKeys {
    // Maps a key to its index in distinct. The views point into the chunks' arenas, which must not
    // be resized or released while they are used.
    std::unordered_map<std::string_view, quint32> seen;
    std::vector<std::string_view> distinct;
};
struct ChunkKeys {
    // Indexes into distinct of the worker named below; empty when the chunk's keys were not
    // counted.
    std::vector<quint32> local;
    std::vector<quint32> ends;  // each record's key ends here in the chunk's arena
    int worker = 0;
};

// Keys that repeat (accounts, names, dates): the distinct keys are sorted
// once, then the records are placed by the rank of their key, in record
// order within a key.
void place_by_distinct_keys(Order& o, const std::vector<ChunkKeys>& chunks, const std::vector<WorkerKeys>& workers,
                            qint64 total, qint64 per_chunk, int threads) {
    // Gives one number to a key that several workers met. If worker 0 met A, B and worker 1 met B,
    // C, the numbers are A 0, B 1, C 2 and global[1] is {1, 2}.
    std::unordered_map<std::string_view, quint32> ids;
    std::vector<std::string_view> keys;
    std::vector<std::vector<quint32>> global(workers.size());
    for (size_t w = 0; w < workers.size(); ++w) {
        global[w].resize(workers[w].distinct.size());
        for (size_t j = 0; j < workers[w].distinct.size(); ++j) {
            auto [it, added] = ids.try_emplace(workers[w].distinct[j], quint32(keys.size()));
            if (added) keys.push_back(it->first);
            global[w][j] = it->second;
        }
    }
    const size_t d = keys.size();
    std::vector<KeyEntry> sorted(d);
    for (size_t j = 0; j < d; ++j)
        sorted[j] = {prefix8(keys[j].data(), qsizetype(keys[j].size())), keys[j].data(), quint32(keys[j].size()),
                     quint32(j)};
    parallel_sort(sorted, threads);
    // Turns the sorted list round, from key number to place: keys C, A, B numbered 0, 1, 2 get
    // ranks 2, 0, 1.
    std::vector<quint32> rank(d);
    for (size_t j = 0; j < d; ++j) rank[sorted[j].recno] = quint32(j);
    // Each record's rank.
    const qint64 nchunks = qint64(chunks.size());
    std::vector<quint32> rank_of(static_cast<size_t>(total));
    for_each_chunk(nchunks, threads, [&](qint64 k, int) {
        const ChunkKeys& ck = chunks[size_t(k)];
        const std::vector<quint32>& g = global[size_t(ck.worker)];
        // Each chunk writes only the stretch of its own records, so no lock is needed.
        for (size_t i = 0; i < ck.local.size(); ++i) rank_of[size_t(k * per_chunk) + i] = rank[g[ck.local[i]]];
    });
    std::vector<quint64> prefix(static_cast<size_t>(total));
    std::vector<quint32> recno(static_cast<size_t>(total));
    // The parallel way needs a counter per key and chunk; past 4194304 counters (16 MiB) a single
    // count over the whole table takes its place.
    if (d * size_t(nchunks) <= (size_t(1) << 22)) {
        // Counted per chunk, placed per chunk: chunk k's records of a key
        // come after those of the chunks before it.
        std::vector<std::vector<quint32>> at(static_cast<size_t>(nchunks));
        for_each_chunk(nchunks, threads, [&](qint64 k, int) {
            std::vector<quint32>& c = at[size_t(k)];
            c.assign(d, 0);
            const qint64 a = k * per_chunk, b = std::min(total, a + per_chunk);
            for (qint64 i = a; i < b; ++i) ++c[rank_of[size_t(i)]];
        });
        // Turns counts into first positions, by key and then by chunk. Counts of {2, 1} for key 0
        // and {1, 3} for key 1 in chunks 0 and 1 start chunk 0 at 0 and 3, chunk 1 at 2 and 4. The
        // threads then fill positions that do not overlap.
        quint32 next = 0;
        for (size_t g = 0; g < d; ++g)
            for (auto& c : at) {
                const quint32 n = c[g];
                c[g] = next;
                next += n;
            }
        for_each_chunk(nchunks, threads, [&](qint64 k, int) {
            std::vector<quint32>& c = at[size_t(k)];
            const qint64 a = k * per_chunk, b = std::min(total, a + per_chunk);
            for (qint64 i = a; i < b; ++i) {
                const quint32 g = rank_of[size_t(i)];
                const quint32 pos = c[g]++;
                recno[pos] = quint32(i + 1);
                prefix[pos] = sorted[g].prefix;
            }
        });
    } else {
        std::vector<quint32> start(d + 1, 0);
        // Counted one place further on, so that the running sum leaves in start[g] the number of
        // records with smaller keys.
        for (quint32 g : rank_of) ++start[g + 1];
        for (size_t j = 0; j < d; ++j) start[j + 1] += start[j];
        // Before the placing loop, which moves start[] forward as it goes.
        for (size_t j = 0; j < d; ++j)
            std::fill(prefix.begin() + start[j], prefix.begin() + start[j + 1], sorted[j].prefix);
        for (size_t i = 0; i < rank_of.size(); ++i) recno[start[rank_of[i]]++] = quint32(i + 1);
    }
    o.assign(std::move(prefix), std::move(recno));
}

[[noreturn]] void key_too_long(qsizetype n) {
    throw core::Error(err_key_length, QStringLiteral("Длина ключа %1 больше %2 символов").arg(n).arg(max_key_length));
}

}  // namespace

// Builds o over the whole table on the workers. False means o was left alone and the caller has to
// build it another way: changes are pending, the table is too small to gain or too large for
// 32-bit record numbers, or the key cannot be evaluated on a worker. A key that is too long
// throws.
bool CursorRows::build_order(Cursor& c, Order& o) {
    if (!c.pending_.empty()) return false;
    const qint64 total = c.reccount();
    const int threads = scan_threads();
    // Small tables build faster on one thread than threads start.
    if (total < 16384 || total > qint64(0xFFFFFFFFu)) return false;
    DbfFile& f = c.file();
    const bool direct = c.direct_key(o);
    if (!direct && o.field < 0 && (!o.key.valid() || !scan_safe(o.key.root(), f, c.alias_))) return false;
    if (!direct && o.field >= 0 && DbfFile::is_memo_type(f.field(o.field).type)) return false;
    if (direct && c.direct_key_length(o) > max_key_length) key_too_long(c.direct_key_length(o));

    const SessionSettings& settings = c.settings();
    const Collation coll = settings.collation;
    const unsigned char* weights = collation_byte_weights(coll);
    const qint64 per_chunk = 16384;
    // Rounded up: 40000 records make 3 chunks, the last with 7232 records.
    const qint64 chunks = (total + per_chunk - 1) / per_chunk;
    std::vector<QByteArray> arenas(static_cast<size_t>(chunks));
    std::vector<QByteArray> bufs(static_cast<size_t>(threads));
    // One parsed key per worker: the tree keeps per-evaluation caches.
    std::vector<Expr> keys;
    std::vector<std::unique_ptr<RecordView>> views;
    if (!direct && o.field < 0) {
        for (int w = 0; w < threads; ++w) {
            keys.push_back(Expr::parse(o.key_text));
            views.push_back(std::make_unique<RecordView>(f, c.alias_, c.table_->path, settings, total));
        }
    }
    std::vector<int> key_fields;
    if (o.field >= 0)
        key_fields.push_back(o.field);
    else
        used_fields(o.key.root(), f, key_fields);
    Spans spans = spans_for(f, key_fields);
    const Field& kf = f.field(std::max(o.field, 0));
    // A LEFT of 5 on a field 20 wide reads 5 bytes. A PADR to 30 reads the 20 there are; the
    // blanks it would add are not kept in keys anyway.
    const int cut = direct ? (o.field_len >= 0 ? std::min(o.field_len, kf.width) : kf.width) : 0;
    if (direct) {
        // The key's own bytes: a LEFT or PADR key reads only its first characters.
        spans = {{0, 1}, {kf.offset, cut}};
        // Needed to recognise a null, whose key stays empty.
        const auto [noff, nwidth] = f.null_flags_span();
        if (kf.null_bit >= 0 && noff >= 0 && nwidth > 0) spans.push_back({noff, nwidth});
    }
    const PendingImages none;
    std::vector<ChunkKeys> chunk_keys(static_cast<size_t>(chunks));
    std::vector<WorkerKeys> worker_keys(static_cast<size_t>(threads));
    std::atomic<bool> many_keys{false};

    for_each_chunk(chunks, threads, [&](qint64 k, int w) {
        const qint64 first = k * per_chunk + 1, last = std::min(total, (k + 1) * per_chunk);
        QByteArray& arena = arenas[size_t(k)];
        // Zero marks a record not reached by the read; the pass over ends below mends it.
        std::vector<quint32> ends(size_t(last - first + 1), 0);
        // Direct keys are at most cut bytes: written in place, cut to size after.
        if (direct) arena.resize((last - first + 1) * cut);
        qsizetype used = 0;
        read_range(
            f, first, last, none, bufs[size_t(w)],
            [&](const char* rec, qint64 r) {
                if (direct) {
                    if (!f.is_null(rec, o.field)) {
                        const char* p = rec + kf.offset;
                        // Trailing blanks are left out before weighing, so a key does not depend
                        // on the field's width.
                        int n = cut;
                        while (n > 0 && p[n - 1] == ' ') --n;
                        char* q = arena.data() + used;
                        for (int i = 0; i < n; ++i) q[i] = char(weights[uchar(p[i])]);
                        used += n;
                    }
                    // Set for a null as well, where it repeats the previous end and makes the key
                    // empty.
                    ends[size_t(r - first)] = quint32(used);
                    return true;
                } else {
                    core::Value v;
                    if (o.field >= 0) {
                        v = f.decode(rec, o.field);
                    } else {
                        RecordView& view = *views[size_t(w)];
                        view.set(rec, r);
                        v = keys[size_t(w)].eval(&view, &view);
                    }
                    if (v.is_text()) {
                        QStringView s(v.as_string());
                        // Measured before the trailing blanks go, so a text of 241 characters
                        // fails even when its last one is blank.
                        if (s.size() > max_key_length) key_too_long(s.size());
                        qsizetype n = s.size();
                        while (n > 0 && s[n - 1] == u' ') --n;
                        append_collation_key(arena, s.left(n), coll);
                    } else {
                        append_sort_key(arena, v, coll);
                    }
                }
                ends[size_t(r - first)] = quint32(arena.size());
                return true;
            },
            &spans);
        // A record that cannot be read (the file got shorter) keys as blank.
        ChunkKeys& ck = chunk_keys[size_t(k)];
        ck.worker = w;
        WorkerKeys& wk = worker_keys[size_t(w)];
        auto& seen = wk.seen;
        // Keys that hardly repeat are sorted record by record: once a chunk
        // brought more new keys than half its records, none are counted.
        const bool count_keys = !many_keys.load(std::memory_order_relaxed);
        if (count_keys) ck.local.resize(size_t(last - first + 1));
        qint64 added_here = 0;
        quint32 start = 0;
        for (qint64 r = first; r <= last; ++r) {
            quint32& end = ends[size_t(r - first)];
            // Ends must not fall. With 4, 8, 0, 0 after a short read, the last two are lifted to 8
            // and their keys are empty.
            end = std::max(end, start);
            if (count_keys) {
                // Views are taken only now that the arena is complete; appending to it could move
                // the bytes under them.
                auto [it, added] = seen.try_emplace(std::string_view(arena.constData() + start, end - start),
                                                    quint32(wk.distinct.size()));
                if (added) {
                    wk.distinct.push_back(it->first);
                    ++added_here;
                }
                ck.local[size_t(r - first)] = it->second;
            }
            start = end;
        }
        ck.ends = std::move(ends);
        // Chunks under 1024 records are too small to judge by. In a full chunk of 16384 the flag
        // is set from 8193 new keys on.
        if (count_keys && last - first + 1 >= 1024 && added_here > (last - first + 1) / 2) many_keys = true;
    });

    size_t met = 0;
    for (const WorkerKeys& wk : worker_keys) met += wk.distinct.size();
    // met counts a key once for each worker that saw it, so it may exceed the true number.
    // many_keys has to be clear as well, because chunks handled after it was set have no local
    // numbers.
    if (!many_keys && met <= size_t(total) / 4) {
        place_by_distinct_keys(o, chunk_keys, worker_keys, total, per_chunk, threads);
        return true;
    }
    // Releases the workers' key maps side by side before the large arrays of the sort are made.
    for_each_chunk(threads, threads, [&](qint64 k, int) { worker_keys[size_t(k)] = {}; });
    // Keys that hardly repeat: every record's key sorted.
    std::vector<KeyEntry> entries(static_cast<size_t>(total));
    for_each_chunk(chunks, threads, [&](qint64 k, int) {
        const ChunkKeys& ck = chunk_keys[size_t(k)];
        const char* arena = arenas[size_t(k)].constData();
        quint32 start = 0;
        for (size_t i = 0; i < ck.ends.size(); ++i) {
            const quint32 end = ck.ends[i];
            const qint64 r = k * per_chunk + qint64(i) + 1;
            // Position r - 1 belongs to record r alone, so chunks fill the array without a lock,
            // and keys already rising are found sorted.
            entries[size_t(r - 1)] = {prefix8(arena + start, end - start), arena + start, end - start, quint32(r)};
            start = end;
        }
    });
    // The ends are no longer needed, but the arenas must stay: the entries point into them through
    // the sort.
    chunk_keys = {};
    parallel_sort(entries, threads);
    std::vector<quint64> prefix(static_cast<size_t>(total));
    std::vector<quint32> recno(static_cast<size_t>(total));
    for_each_chunk(chunks, threads, [&](qint64 k, int) {
        const qint64 a = k * per_chunk, b = std::min(total, (k + 1) * per_chunk);
        for (qint64 i = a; i < b; ++i) {
            prefix[size_t(i)] = entries[size_t(i)].prefix;
            recno[size_t(i)] = entries[size_t(i)].recno;
        }
    });
    o.assign(std::move(prefix), std::move(recno));
    return true;
}

}  // namespace tables
