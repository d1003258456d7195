#pragma once
// A table open in a work area: alias, record pointer, filter, order,
// relations and table buffering. Its code lies in cursor.cpp (fields,
// navigation, filters, relations), cursor_orders.cpp, cursor_write.cpp
// (changes, buffering, structure; the file rewrite itself is rewrite_table
// beside the table file) and cursor_new_key.cpp.
//
// What always holds between calls:
// - Record pointer. At the end (eof_) recno_ is reccount() + 1 as it was
//   then, rec_ is the blank record and no pending change is current.
//   Otherwise recno_ >= 1 and rec_ is record recno_'s image: its pending
//   change when it has one (cur_pending_ points to it), else the bytes read
//   from the file at the last move. order_pos_ is the record's place in
//   order_ (order_->size() at the end) and -1 without an order.
// - Read-ahead buffer. Used only inside a scan or visit in record order (ra_on_, set
//   by ScanGuard; GO and SKIP always read the file as it is now). ra_buf_
//   holds ra_n_ records from ra_first_ as read; every write to the file
//   through this cursor sets ra_n_ to 0 first, so a block never outlives a
//   write (a buffered change is not one: load() takes it before the block).
//   rec_ may point into the block: whatever keeps it past one step copies
//   it, and the guard copies it out when the scan ends.
// - Pending changes. Only under buffering::table. One entry a record number;
//   `original` is the record as on disk when first changed (empty for an
//   appended one); appended entries are numbered after the file's count and
//   appended_ counts them. table_update writes them all or leaves the ones
//   not written pending; pack, alter and buffering::none refuse while any are.

#include "core/value.h"
#include "tables/dbf_file.h"
#include "tables/expr.h"
#include "tables/order.h"
#include "tables/record_batch.h"
#include "tables/record_source.h"
#include "tables/settings.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

namespace tables {

class Session;

// One table file as the session holds it: shared by the aliases opened on it
// ("again"), with the orders built on it.
struct Table {
    QString path;
    std::shared_ptr<DbfFile> file;
    std::vector<std::unique_ptr<Order>> orders;
    bool temporary = false;  // a cursor: its files go when the last alias closes
    int users = 0;
    quint64 layout = 1;  // changes with every alter
    quint64 writes = 0;  // changes with every record written, appended or dropped
    Order* order(const QString& tag) const;
};

struct ColumnChange {
    enum class Kind { Add, Drop, Alter };
    Kind kind = Kind::Add;
    QString name;  // the column dropped or altered
    FieldSpec field;  // added or new definition (its name renames)
};

class Cursor : public RecordSource {
public:
    Cursor(Session* session, int area, QString alias, std::shared_ptr<Table> table);
    ~Cursor() override;
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    Session* session() const { return session_; }
    int area() const { return area_; }
    DbfFile& file() const { return *table_->file; }
    const std::shared_ptr<Table>& table() const { return table_; }

    // RecordSource
    QString alias() const override { return alias_; }
    int field_count() const override;
    int field_index(const QString& name) const override;
    QString field_name(int index) const override;
    char field_type(int index) const override;
    int field_width(int index) const override;
    int field_decimals(int index) const override;
    core::Value field_value(int index) const override;
    qint64 recno() const override;
    qint64 reccount() const override;  // deleted rows and pending appends counted
    bool eof() const override { return eof_; }
    bool bof() const override { return bof_; }
    bool deleted() const override;
    bool found() const override { return found_; }
    QString dbf_path() const override { return table_->path; }
    QString filter_text() const override { return filter_text_; }
    QString order_tag() const override;
    QString order_key() const override;
    QString relation_text(int n) const override;
    QString relation_target(int n) const override;
    quint64 layout_stamp() const override;
    QString tag_name(int n) const override;
    QString tag_key(int n) const override;
    // The stored bytes of a C field of the current record (no decoding).
    bool field_bytes(int index, QByteArrayView& out) const override;

    // Field access by name: throws core::Error when the field is unknown.
    core::Value value(const QString& name) const;
    core::Value value(int index) const { return field_value(index); }
    int field_or_throw(const QString& name) const;
    void replace(int index, const core::Value& v);
    void replace(const QString& name, const core::Value& v);
    FieldList fields() const;  // name, type, width, decimals, null
    // AFIELDS: one row per field, 18 columns as the platform's field array
    // (name, type, width, decimals, null allowed, no code-page translation,
    // then the rules, triggers and comments, empty for free tables, and the
    // autoincrement values 0).
    core::Value afields() const;

    // Navigation. go_top, go_bottom and skip honour the filter and the
    // hidden deleted rows; go(n) goes to record n as asked.
    void go_top();
    void go_bottom();
    void go(qint64 recno);
    void skip(qint64 n = 1);

    // New records. The pointer moves to the new record.
    void append_blank();
    void append(const std::vector<core::Value>& values);  // in field order; the rest blank
    void append(const QHash<QString, core::Value>& by_name);
    // Many records at once: memo blocks and records are written in batches.
    class Appender {
    public:
        explicit Appender(Cursor& c);
        ~Appender();
        void add(const std::vector<core::Value>& values);
        // The same, with the record's bytes up to head_len (its first fields,
        // no memo among them) copied from head, a record of another table of
        // the same layout up to there; values fill the fields after it. Where
        // the appender goes through the cursor, values fill them all.
        void add(const std::vector<core::Value>& values, const char* head, int head_len);
        // The same (head may be null, head_len 0), with every memo field after
        // the values' fields pointing at one block of shared_memo (bytes in
        // the table's code page): the memos of a row that hold one text keep
        // it once. Other fields after the values stay blank.
        void add(const std::vector<core::Value>& values, const char* head, int head_len, const QByteArray& shared_memo);
        // n whole record images made by the caller (deletion mark first, no
        // memo fields), after what add() gathered.
        void add_records(const char* recs, qint64 n);
        void flush();

    private:
        Cursor& c_;
        RecordBatch batch_;
        int shared_from_ = -1;  // the memo fields that add() points at a shared block
        std::vector<int> shared_;
    };

    // Rows that take a new key (cursor_new_key.cpp). Under the table file's
    // header lock, which excludes other processes and the other aliases of
    // this one alike:
    //   1. the key is one more than the largest key_field of all records,
    //      deleted ones included (1 for an empty table), so a key is never
    //      given twice, not even after its row was deleted;
    //   2. rows(key, first) gives the rows to add, field name to value; the
    //      first of them gets record number first, the next first + 1, ...;
    //   3. they are written to the file (records, end mark, count) before the
    //      lock is released.
    // The rows bypass table buffering: they are on disk when this returns.
    // Answers the key; the pointer stands on the last new row.
    using NewKeyRows = std::function<std::vector<QHash<QString, core::Value>>(qint64 key, qint64 first)>;
    qint64 append_with_new_key(const QString& key_field, const NewKeyRows& rows);

    void delete_record();
    void recall();
    // SCATTER/GATHER: every field in field order; without memo, memo fields
    // are left out of the gather (their place in the scatter is null).
    std::vector<core::Value> scatter(bool memo = true) const;
    void gather(const std::vector<core::Value>& values, bool memo = true);
    void scatter_memvar(bool memo = true) const;  // m.<field> variables
    void gather_memvar(bool memo = true);
    void zap();
    void pack();

    // Table buffering: buffering::none or buffering::table (optimistic).
    void set_buffering(int mode);
    int buffering() const { return buffering_; }
    bool has_pending() const { return !pending_.empty(); }
    // Commits every pending change. False when another writer changed a
    // record since it was first read here (nothing is written then), unless
    // force is given.
    bool table_update(bool force = false);
    // True when another writer changed a record since it was first read
    // here: what table_update refuses. Lets a caller that commits several
    // tables test them all before writing any.
    bool pending_conflict();
    void table_revert();

    // Structure.
    void copy_structure(const QString& path, const QStringList& fields = {}, int codepage_mark = 0xC9) const;
    // Adds, drops and alters columns in one rewrite of the file.
    void alter(const std::vector<ColumnChange>& changes);

    // Filters, LOCATE/CONTINUE, SCAN FOR, COUNT FOR.
    void set_filter(const QString& condition);  // "" removes it
    bool locate(const QString& condition);  // from the top; FOUND()
    bool continue_locate();
    // Calls body on every visible record meeting condition ("" all) from the top
    // in the current order; body returns false to stop.
    void scan(const QString& condition, const std::function<bool(Cursor&)>& body);
    // Goes to each record of recnos (ascending) in turn, as GO does (the
    // filter plays no part), and calls body there; records that lie close
    // together are read a block at a time. The body may change the record.
    void visit(const std::vector<qint64>& recnos, const std::function<void(Cursor&)>& body);
    qint64 count(const QString& condition = {});

    // Orders.
    void index_on(const QString& key, const QString& tag, bool descending = false);
    // The same for keys the caller knows to ascend with the record number
    // (rows written in key order, none of them text): value_of(recno) is
    // record recno's key, and the table is not read. value_of is called
    // from several threads at once.
    void index_in_record_order(const QString& key, const QString& tag,
                               const std::function<core::Value(qint64)>& value_of);
    // "" or "0": natural order. A tag named after a field is built on that
    // field when first asked for. descending flips the tag's own direction.
    void set_order(const QString& tag, bool descending = false);
    bool descending() const;
    // Whether set_order was asked to reverse the tag's own direction: what
    // set_order(order_tag(), order_flipped()) takes to put the order back.
    bool order_flipped() const { return order_ && order_flip_; }
    bool has_tag(const QString& tag) const;
    void delete_tag(const QString& tag);
    // SEEK: honours the filter and hidden deleted rows, NEAR and EXACT.
    bool seek(const core::Value& key);
    // The same, but reaching rows the filter hides (for write-back code);
    // deleted rows stay hidden when the session hides them.
    bool seek_unfiltered(const core::Value& key);

    // Relations into child aliases (additive); "" as key clears them all.
    void set_relation(const QString& key, const QString& child_alias);
    void clear_relations();
    void sync_relations();

private:
    friend class Session;
    friend struct CursorRows;  // the visible-row set reads pending changes and the order
    struct Pending {
        QByteArray rec;
        QByteArray original;  // as on disk when first changed
        std::map<int, core::Value> memos;
        bool appended = false;
    };
    struct Relation {
        QString text;
        Expr key;
        QString child;
    };

    const SessionSettings& settings() const;
    qint64 disk_count() const;
    qint64 known_reccount() const;  // without asking the file
    void load(qint64 recno);
    // Every record from 1 to total in file order, read a block at a time; a
    // record with a pending change, or past the file's end, loads on its own.
    void each_record_in_blocks(qint64 total, const std::function<void(qint64 recno)>& fn);
    void set_eof();
    bool visible();
    // Loads the first visible record from the top (dir 1) or the bottom (-1),
    // along the order or the record numbers; false when none is.
    bool load_first_visible(int dir);
    // The locate condition tried from the current record on, visible ones only.
    bool locate_from_here();
    void after_move();
    Pending& pending_for(qint64 recno);
    // The pending change of recno, pending_.end() when none. Bulk work goes
    // in record order, so the last entry is tried before a search.
    std::map<qint64, Pending>::iterator find_pending(qint64 recno) {
        if (pending_.empty() || recno > pending_.rbegin()->first) return pending_.end();
        if (recno == pending_.rbegin()->first) return std::prev(pending_.end());
        return pending_.find(recno);
    }
    void write_current();
    void reload_layout();
    void check_not_eof(const char* what) const;

    // Orders.
    void index_on(const QString& key, const QString& tag, bool descending,
                  const std::function<core::Value(qint64)>* in_record_order);
    Order* ensure_order(const QString& tag);
    void build_order(Order& o);
    QByteArray key_bytes();
    QByteArray key_of(Order& o, qint64 recno);
    bool direct_key(const Order& o) const;
    void append_direct_key(QByteArray& out, const Order& o, const char* rec) const;
    int direct_key_length(const Order& o) const;
    Order::KeyOf key_fn(Order& o);
    qint64 order_position();
    void refresh_order();
    std::vector<QByteArray> keys_before();
    void keys_after(const std::vector<QByteArray>& before);
    bool seek_impl(const core::Value& key, bool honour);
    QByteArray seek_key(const core::Value& key) const;
    void reset_orders_after_renumber();

    Session* session_;
    int area_;
    QString alias_;
    std::shared_ptr<Table> table_;
    QByteArray rec_;
    QByteArray blank_;
    const Pending* cur_pending_ = nullptr;
    qint64 recno_ = 0;
    bool eof_ = true, bof_ = true, found_ = false;

    QString filter_text_;
    Expr filter_;
    QString locate_text_;
    Expr locate_;

    Order* order_ = nullptr;
    bool order_flip_ = false;
    qint64 order_pos_ = -1;

    std::vector<Relation> relations_;
    int syncing_ = 0;

    // Read-ahead while a scan reads the table in order (never for GO/SKIP,
    // which always read the record as it is on disk now).
    struct ScanGuard;
    bool ra_on_ = false;
    QByteArray ra_buf_;
    qint64 ra_first_ = 0, ra_n_ = 0;
    qint64 ra_last_ = -1;  // the record loaded last: the next one reads ahead

    int buffering_ = buffering::none;
    std::map<qint64, Pending> pending_;
    qint64 appended_ = 0;  // pending appended rows
};

}  // namespace tables
