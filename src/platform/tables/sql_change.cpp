// The statements that change data: UPDATE, DELETE and INSERT through the
// target's cursor, CREATE TABLE/CURSOR and ALTER TABLE. SQLite only finds the
// rows and computes the values; the changes go through the table engine.

#include "tables/sql_run.h"

#include <QFileInfo>

#include <algorithm>
#include <set>

namespace tables::sql::exec {

namespace {

// The target's record pointer, put back when the change is done.
struct KeepPointer {
    Cursor* c;
    // The end-of-file state is kept beside the record number, and put_back gets both.
    bool eof;
    qint64 at;
    explicit KeepPointer(Cursor* cur) : c(cur), eof(cur->eof()), at(cur->recno()) {}
    // Also runs when a change throws. An exception leaving a destructor could end the program, so
    // a failure to restore the pointer is dropped.
    ~KeepPointer() {
        try {
            put_back(c, eof, at);
        } catch (...) {}
    }
};

// The target as the first table in scope, under its own alias.
TableUse* add_target(Run& r, Scope& sc, Cursor* c) {
    TableUse* tu = add_use(r, c, c->alias());
    sc.tables.push_back(tu);
    return tu;
}

Outcome changed(size_t rows) {
    Outcome o;
    o.rows = static_cast<qint64>(rows);
    return o;
}

using Change = std::pair<qint64, std::vector<core::Value>>;

// No buffer and no order to keep up: the record images of all changes but
// the last are changed in place, read in runs and written back a run of
// consecutive records at a time. Sorts changes by record number.
void write_in_place(Cursor* c, std::vector<Change>& changes, const std::vector<int>& fields) {
    // The rest depends on this order: the block only moves forward, and neighbouring records can
    // join into one run. It also makes the change left for the caller, the last one, that of the
    // highest record number.
    std::sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    DbfFile& f = c->file();
    const int len = f.record_length();
    constexpr qint64 k_run = 1024;
    QByteArray block(static_cast<qsizetype>(len * k_run), '\0');
    // The block holds records first to first + got - 1. The run inside it, run_len records from
    // run_start, is changed but not yet written.
    qint64 first = 0, got = 0;
    qint64 run_start = 0, run_len = 0;
    auto flush = [&] {
        if (run_len > 0) f.write_records(run_start, run_len, block.constData() + (run_start - first) * len);
        run_len = 0;
    };
    // Needs at least one change, as an empty list would wrap round to a huge count. run_update
    // calls this with two or more.
    const size_t direct = changes.size() - 1;
    // Not read_blocks: the changed rows come as a list of record numbers, not a range.
    for (size_t k = 0; k < direct; ++k) {
        const qint64 rn = changes[k].first;
        // The next block starts at the wanted record itself. The run has to be written first,
        // since its bytes and their offset belong to the old block.
        if (rn < first || rn >= first + got) {
            flush();
            first = rn;
            got = f.read_records(rn, k_run, block.data());
            if (got <= 0) fail(core::err::eof, QStringLiteral("Запись %1 вне таблицы %2").arg(rn).arg(c->alias()));
        }
        char* rec = block.data() + (rn - first) * len;
        // Only the assigned fields are encoded; the other bytes of the record go back as they were
        // read.
        for (size_t i = 0; i < fields.size(); ++i) f.encode(rec, fields[i], changes[k].second[i], true);
        // A gap ends the run. Direct changes to records 5, 6, 7 and 10 make two writes, 5 to 7 and
        // then 10.
        if (run_len > 0 && rn != run_start + run_len) flush();
        if (run_len == 0) run_start = rn;
        ++run_len;
    }
    flush();
}

}  // namespace

// Works in two steps: one query collects the record numbers and all new values, and only then is
// the table changed. The query therefore never meets a row that this statement has already
// updated.
Outcome run_update(Run& r, Translator& tr, const Statement& st) {
    Cursor* c = find_or_open(r, st.target);
    Scope sc;
    TableUse* tu = add_target(r, sc, c);
    QString from;
    for (const TableRef& ref : st.from) {
        // The target named again in FROM is the target itself.
        if (ref.local.isEmpty() && (ref.name.compare(st.target, Qt::CaseInsensitive) == 0 ||
                                    ref.name.compare(c->alias(), Qt::CaseInsensitive) == 0))
            continue;
        // The target may also be named by its local alias in FROM. Adding it again would join the
        // table with itself and pair each row with all the others.
        if (!ref.local.isEmpty() && ref.local.compare(st.target, Qt::CaseInsensitive) == 0) {
            tu->user = ref.local;
            continue;
        }
        TableUse* u = add_from(r, sc, ref);
        from += (from.isEmpty() ? QString() : QStringLiteral(", ")) + from_item(*u);
    }
    std::vector<int> fields;
    std::vector<char> types;
    // Column 0 is the record number and assignment i is column i + 1, matching fields[i] and
    // types[i]. The expressions are translated after the FROM loop, so they can refer to its
    // tables.
    QString sql = QStringLiteral("SELECT ") + tu->sql + QStringLiteral(".rowid");
    for (const Assignment& a : st.sets) {
        int f = c->field_index(a.field);
        if (f < 0) fail_no_column(a.field);
        Translated t = tr.expr(*a.value, &sc);
        fields.push_back(f);
        types.push_back(t.type == 'U' ? '?' : t.type);
        sql += u',' + t.sql;
    }
    sql += QStringLiteral(" FROM ") + from_item(*tu);
    if (!from.isEmpty()) sql += QStringLiteral(", ") + from;
    if (st.where) sql += QStringLiteral(" WHERE ") + tr.expr(*st.where, &sc).sql;
    std::vector<Change> changes;
    // One mark per record number, with slot 0 unused. A rowid beyond reccount() makes it grow:
    // with 3 records there are 4 slots, and rowid 5 extends them to 6.
    std::vector<char> done(static_cast<size_t>(c->reccount()) + 1, 0);
    execute(r, sql, [&](sqlite3_stmt* s) {
        qint64 rn = sqlite3_column_int64(s, 0);
        // SQLite gives 0 for a null rowid, so a row without a target record is dropped here.
        if (rn < 1) return;
        if (static_cast<size_t>(rn) >= done.size()) done.resize(static_cast<size_t>(rn) + 1, 0);
        if (done[static_cast<size_t>(rn)]) return;  // one of several matching rows
        done[static_cast<size_t>(rn)] = 1;
        std::vector<core::Value> vals;
        vals.reserve(fields.size());
        for (size_t i = 0; i < fields.size(); ++i)
            vals.push_back(value_of(sqlite3_column_value(s, static_cast<int>(i) + 1), types[i]));
        changes.emplace_back(rn, std::move(vals));
    });
    KeepPointer keep(c);
    size_t through_cursor = 0;
    // Writing in place goes round the cursor, so it is allowed only when there is no buffering, no
    // pending change and no first tag whose order would have to follow the new values. It also
    // takes two or more changes, as one is kept for the cursor.
    if (c->buffering() == buffering::none && !c->has_pending() && c->tag_name(1).isEmpty() && changes.size() > 1) {
        // The last change goes through the cursor, which so forgets any
        // records it read ahead.
        write_in_place(c, changes, fields);
        through_cursor = changes.size() - 1;
    }
    // Starts at the last change after a write in place, otherwise at the first.
    for (size_t k = through_cursor; k < changes.size(); ++k) {
        c->go(changes[k].first);
        for (size_t i = 0; i < fields.size(); ++i) c->replace(fields[i], changes[k].second[i]);
    }
    return changed(changes.size());
}

// A join can match one target row several times, hence DISTINCT: each record is deleted and
// counted once. The numbers are all collected before the first deletion, so the query does not run
// over a table that is changing.
Outcome run_delete(Run& r, Translator& tr, const Statement& st) {
    Cursor* c = find_or_open(r, st.target);
    Scope sc;
    TableUse* tu = add_target(r, sc, c);
    QString sql = QStringLiteral("SELECT DISTINCT ") + tu->sql + QStringLiteral(".rowid FROM ") + from_item(*tu);
    for (const TableRef& ref : st.from) {
        if (ref.name.compare(st.target, Qt::CaseInsensitive) == 0 && ref.local.isEmpty()) continue;
        sql += QStringLiteral(", ") + from_item(*add_from(r, sc, ref));
    }
    if (st.where) sql += QStringLiteral(" WHERE ") + tr.expr(*st.where, &sc).sql;
    std::vector<qint64> rows;
    execute(r, sql, [&](sqlite3_stmt* s) { rows.push_back(sqlite3_column_int64(s, 0)); });
    KeepPointer keep(c);
    for (qint64 rn : rows) {
        c->go(rn);
        c->delete_record();
    }
    return changed(rows.size());
}

Outcome run_insert(Run& r, Translator& tr, const Statement& st) {
    Cursor* c = find_or_open(r, st.target);
    std::vector<int> fields;
    for (const QString& f : st.fields) {
        int i = c->field_index(f);
        if (i < 0) fail_no_column(f);
        fields.push_back(i);
    }
    std::vector<std::vector<core::Value>> rows;
    // The SELECT is read to its end before the first append, so inserting a table's rows into
    // itself does not pick up the new ones.
    if (st.select) {
        Rows res = run_select(r, tr, *st.select);
        rows = std::move(res.rows);
    } else {
        // VALUES are computed by the program's own evaluator with the selected cursor as context,
        // without a query.
        Evaluator ev(&r.session, r.session.selected());
        std::vector<core::Value> row;
        for (const NodePtr& n : st.values) row.push_back(ev.eval(*n));
        rows.push_back(std::move(row));
    }
    // Without a field list, the values go to the fields in table order.
    if (fields.empty())
        for (int i = 0; i < c->field_count(); ++i) fields.push_back(i);
    for (const auto& row : rows) {
        // Tested before append_blank, so a row of the wrong width adds no empty record.
        if (row.size() != fields.size())
            fail(core::err::function_args, QStringLiteral("Число значений не совпадает с числом полей."));
        // Puts the values in field order: fields {2, 0} with row {a, b} give vals[2] = a and
        // vals[0] = b. The given flags tell a field that was left out, which keeps what
        // append_blank set, from one given an empty value. A field listed twice takes its later
        // value.
        std::vector<core::Value> vals(static_cast<size_t>(c->field_count()));
        std::vector<bool> given(vals.size(), false);
        for (size_t i = 0; i < fields.size(); ++i) {
            vals[static_cast<size_t>(fields[i])] = row[i];
            given[static_cast<size_t>(fields[i])] = true;
        }
        c->append_blank();
        for (size_t i = 0; i < vals.size(); ++i)
            if (given[i]) c->replace(static_cast<int>(i), vals[i]);
    }
    return changed(rows.size());
}

Outcome run_create(Run& r, const Statement& st) {
    Outcome o;
    // Names are compared by their first 10 characters in upper case, so CUSTOMER_NAME1 and
    // CUSTOMER_NAME2 clash as CUSTOMER_N. This comes before anything is created.
    std::set<QString> names;
    for (const FieldSpec& f : st.columns)
        if (!names.insert(f.name.left(10).toUpper()).second)
            fail(core::err::syntax, QStringLiteral("Поле %1 указано дважды.").arg(f.name));
    if (st.cursor) {
        Cursor& c = r.session.create_cursor(st.target, st.columns);
        r.session.select(c.area());
        o.result_alias = c.alias();
    } else {
        QString path = st.target;
        if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".dbf");
        UseOptions u;
        // Zero asks for the lowest free area. The default of -1 would close the table in the
        // selected area.
        u.area = 0;
        Cursor& c = r.session.create_table(path, st.columns, u);
        r.session.select(c.area());
        o.result_alias = c.alias();
    }
    return o;
}

// All names are checked against the present structure before alter() runs, so an unknown column
// leaves the table untouched. Columns being added are exempt, as they need not exist yet, but
// another change in the same statement cannot name one of them.
Outcome run_alter(Run& r, const Statement& st) {
    Cursor* c = find_or_open(r, st.target);
    for (const ColumnChange& ch : st.changes)
        if (ch.kind != ColumnChange::Kind::Add && c->field_index(ch.name) < 0) fail_no_column(ch.name);
    c->alter(st.changes);
    return {};
}

}  // namespace tables::sql::exec
