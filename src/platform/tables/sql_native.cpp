// SELECTs that the engine answers itself by one parallel scan of the stored
// records, with the rows and the result fields SQLite would give: the rows of
// one table under a condition the engine can evaluate on a record alone
// (comparisons, LIKE, IS NULL, AND/OR/NOT and the library's functions over
// its own fields), and the grouping of one table by text fields with
// COUNT(*), SUM() of numbers or of VAL() of a text and bare fields (the value of the group's first
// record); and a UNION of one table's rows under several conditions (the
// selection word by word). Everything else goes to SQLite.
// The chunked scan is in sql_native_scan.h, the conditions in
// sql_native_conditions.h, the result columns' plan in
// sql_native_plan.h, the group table in sql_native_groups.h, the order of a
// UNION's rows in sql_native_union.h.

#include "tables/sql_run.h"
#include "tables/sql_native_conditions.h"
#include "tables/sql_native_groups.h"
#include "tables/sql_native_plan.h"
#include "tables/sql_native_scan.h"
#include "tables/sql_native_union.h"

#include "core/cancel.h"
#include "core/codepage.h"
#include "core/conv.h"
#include "core/wildcard.h"
#include "tables/functions.h"
#include "tables/record_batch.h"
#include "tables/row_scan.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace tables::sql::exec {

using namespace native;

namespace {

std::atomic<bool> native_on{true};

}  // namespace

}  // namespace tables::sql::exec

namespace tables::sql {

void set_native_scans(bool on) { exec::native_on = on; }

}  // namespace tables::sql

namespace tables::sql::exec {

bool run_native(Run& r, const Select& s, Rows& out, const Into* stream_into) {
    const bool united = !s.unions.empty();
    if (!native_on || s.from.size() != 1 || r.uses.empty() || s.distinct || s.top >= 0 || s.having ||
        !s.order.empty() || (united ? !union_of_rows(r, s) : r.uses.size() != 1))
        return false;
    TableUse& u = *r.uses.front();
    if (u.src.overlaid || u.cursor->has_pending()) return false;
    const bool grouped = !s.group.empty();
    // A UNION of the rows of one table: the rows any part's condition keeps.
    NodePtr any_part;
    if (united) {
        any_part = s.where;
        for (const Select::Union& p : s.unions) {
            auto n = std::make_shared<Node>();
            n->kind = NodeKind::Binary;
            n->op = Op::Or;
            n->args = {any_part, p.select->where};
            any_part = std::move(n);
        }
    }
    const Node* where = united ? any_part.get() : s.where.get();
    std::vector<Source> plan;
    std::vector<int> keys;
    Condition cond;
    // Past the numbers and logicals, the evaluator answers the condition; the
    // only bridge sites a plain row or grouping plan leaves are then the
    // condition's, which the scan evaluates itself.
    auto test = std::make_shared<Test>();
    bool by_test = false;
    // With no condition, the bridge sites of VAL(field) and RECNO() can only be
    // result columns', which the plan takes over or refuses.
    const bool column_sites = !where && std::all_of(r.sites.begin(), r.sites.end(), [&](const auto& site) {
        const Node* n = site->root.get();
        if (!n || n->kind != NodeKind::Call || !n->builtin) return false;
        if (qstrcmp(n->builtin->name, "RECNO") == 0) return n->args.empty();
        return qstrcmp(n->builtin->name, "VAL") == 0 && n->args.size() == 1 && n->args[0] &&
               own_field_of(u, *n->args[0]) >= 0;
    });
    if (!cond.compile(u, where) || (!r.sites.empty() && !column_sites)) {
        if (!where || !test->compile(u, *where, r.settings())) return false;
        by_test = true;
        cond = Condition();
        cond.compile(u, nullptr);
        // SQL hands the functions a null date as the empty date; the
        // evaluator would see it null.
        const DbfFile& f = u.cursor->file();
        for (int i : test->fields(f))
            if (f.field(i).nullable && (f.field(i).type == 'D' || f.field(i).type == 'T')) return false;
    }
    // What a record is tested against: the statement's condition, or each
    // part's of a UNION apart (of rows alike but for their memo texts, the
    // SQL path keeps the one the earliest part met first).
    std::vector<const Node*> wheres;
    if (united) {
        wheres.push_back(s.where.get());
        for (const Select::Union& p : s.unions) wheres.push_back(p.select->where.get());
    } else {
        wheres.push_back(where);
    }
    const size_t part_count = wheres.size();
    std::vector<Condition> conds(by_test ? 0 : part_count);
    for (size_t k = 0; k < conds.size(); ++k)
        if (!conds[k].compile(u, wheres[k])) return false;
    // The evaluator keeps its caches in the tree: a worker evaluates a copy
    // of its own.
    const int threads = scan_threads();
    std::vector<NodePtr> copies;
    std::vector<std::vector<Test>> tests(by_test ? static_cast<size_t>(threads) : 0);
    for (std::vector<Test>& own : tests) {
        own.resize(part_count);
        for (size_t k = 0; k < part_count; ++k) {
            NodePtr copy = fold_variables(*wheres[k], u.cursor->file());
            if (!copy || !own[k].compile(u, *copy, r.settings())) return false;
            copies.push_back(std::move(copy));
        }
    }
    if (!plan_columns(s, u, out.cols, grouped, plan) || (grouped && !plan_groups(s, u, out.cols, keys))) return false;
    // Memo texts are copied on the way into the result table, never held.
    std::vector<size_t> memos;  // plan positions of memo fields
    for (size_t i = 0; i < plan.size(); ++i)
        if (plan[i].kind == Source::K::Field && u.cursor->file().field(plan[i].field).type == 'M') memos.push_back(i);
    if (memos.empty() ? !images_possible(out.cols, r.settings()) : (grouped || !stream_into)) return false;
    // Of memo fields only, the SQL path drops no row alike: it keeps them all.
    if (united && memos.size() == plan.size()) return false;

    DbfFile& file = u.cursor->file();
    const qint64 count = file.record_count();
    for (size_t i = 0; i < out.cols.size(); ++i) out.fields.push_back(result_field(out.cols[i], r.settings()));
    ScratchLayout layout(out.fields);
    DbfFile& lf = layout.file();
    const QByteArray blank = lf.blank_record();
    const int len = lf.record_length();
    out.images_used = true;
    out.record_length = len;

    const std::vector<int> tested = by_test ? test->fields(file) : cond.fields();
    std::vector<int> used = tested;
    for (const Source& p : plan)
        if (p.field >= 0) used.push_back(p.field);
    for (int k : keys) used.push_back(k);
    const Spans spans = spans_for(file, used);
    // Plain rows read the condition's bytes of every record and the rest
    // only of the records it keeps.
    const Spans tested_spans = spans_for(file, tested);
    // A worker's block stays near 4 MB, also for wide records (a 1,024-record floor
    // made it 62 MB a worker on a table of 255 wide fields).
    const qint64 per_chunk = std::max<qint64>(64, (4 << 20) / std::max(1, file.record_length()));
    const qint64 chunks = std::max<qint64>(1, (count + per_chunk - 1) / per_chunk);

    // Fills the result record of a row from its record.
    auto fill_row = [&](char* to, const char* rec, qint64 recno) {
        std::memcpy(to, blank.constData(), size_t(len));
        for (size_t i = 0; i < plan.size(); ++i) {
            if (plan[i].kind == Source::K::Field) {
                const Field& sf = file.field(plan[i].field);
                if (sf.type == 'M') continue;  // its text goes in as the row is written
                copy_field(to, lf.field(int(i)), rec, sf);
                if (!sf.nullable || !lf.field(int(i)).nullable) continue;
                const bool null = file.is_null(rec, plan[i].field);
                if (null && (sf.type == 'D' || sf.type == 'T'))  // SQL gives a null date back as the empty one
                    lf.encode(to, int(i), sf.type == 'D' ? core::Value::empty_date() : core::Value::empty_datetime());
                else
                    lf.set_null(to, int(i), null);
            } else if (plan[i].kind == Source::K::Recno)
                lf.encode(to, int(i), fit_value(core::Value::number(double(recno)), out.fields[i]));
        }
    };

    // One evaluation context a worker, made on first use.
    std::vector<std::unique_ptr<RecordView>> views(static_cast<size_t>(threads));
    std::vector<std::unique_ptr<Evaluator>> evals(static_cast<size_t>(threads));
    const QString alias = u.cursor->alias(), path = u.cursor->dbf_path();
    // Whether condition k keeps the record.
    auto keeps_by = [&, count](size_t k, int worker, const char* rec, qint64 recno) {
        if (!by_test) return conds[k].empty() || conds[k].test(file, rec);
        auto& v = views[size_t(worker)];
        if (!v) {
            v = std::make_unique<RecordView>(file, alias, path, r.settings(), count);
            evals[size_t(worker)] = std::make_unique<Evaluator>(v.get(), v.get());
        }
        v->set(rec, recno);
        return tests[size_t(worker)][k].test(*evals[size_t(worker)], *v);
    };
    auto keeps = [&](int worker, const char* rec, qint64 recno) { return keeps_by(0, worker, rec, recno); };
    // The first part of a UNION that keeps the record; part_count for none.
    auto first_part = [&](int worker, const char* rec, qint64 recno) {
        size_t k = 0;
        while (k < part_count && !keeps_by(k, worker, rec, recno)) ++k;
        return k;
    };

    if (united) {
        // The matching records' numbers, chunk by chunk, with the head of
        // their order; sorted in SQLite's order, rows alike in every key
        // field but the first dropped, then read again and written block by
        // block. Only the numbers are held, never the rows.
        std::vector<int> fields;
        for (const Source& p : plan) fields.push_back(p.field);
        const UnionOrder order(file, fields);
        const Spans key_spans = spans_for(file, order.keys());
        std::vector<std::vector<UnionEntry>> found(static_cast<size_t>(chunks));
        std::vector<QByteArray> heads(static_cast<size_t>(threads));
        const DbfFile::Mapped mapped = file.mapped_records();
        scan_chunks(
            r, u, count, per_chunk, &tested_spans,
            [&](qint64 chunk, int worker, qint64 recno, const char* rec) {
                const size_t part = first_part(worker, rec, recno);
                if (part == part_count) return;
                if (!order.keys().empty()) {
                    QByteArray& h = heads[size_t(worker)];
                    if (h.size() < file.record_length()) h.resize(file.record_length());
                    if (fill_block(file, mapped, recno, 1, &key_spans, h.data()) != 1) return;
                    rec = h.constData();
                }
                found[size_t(chunk)].push_back(
                    {order.keys().empty() ? 0 : order.head(rec), quint32(recno), quint16(part), false});
            },
            [](qint64) {});
        std::vector<UnionEntry> all;
        {
            size_t n = 0;
            for (const auto& f : found) n += f.size();
            all.reserve(n);
            for (auto& f : found) {
                all.insert(all.end(), f.begin(), f.end());
                f = {};
            }
        }
        if (order.keys().empty()) {
            for (size_t k = 1; k < all.size(); ++k) all[k].dropped = true;
        } else {
            order_union(file, mapped, order, key_spans, all);
        }
        all.erase(std::remove_if(all.begin(), all.end(), [](const UnionEntry& e) { return e.dropped; }), all.end());
        core::poll_cancel();
        const qint64 total = qint64(all.size());
        Cursor* target = stream_into ? make_target(r, out.fields, *stream_into) : nullptr;
        try {
            if (target && target->file().record_length() != len)
                fail(core::err::internal,
                     QStringLiteral("Результат %1 не совпадает с разметкой записей.").arg(target->alias()));
            std::optional<RecordBatch> batch;
            if (target) batch.emplace(target->file());
            // A block's rows stay near 4 MB, also for wide records.
            const qint64 per_block = std::clamp<qint64>((4 << 20) / std::max(1, len), 64, 4096);
            const qint64 blocks = (total + per_block - 1) / per_block;
            const qint64 wave = 2 * qint64(threads);
            std::vector<QByteArray> rows(static_cast<size_t>(wave));
            std::vector<std::vector<core::Value>> memo_values(static_cast<size_t>(wave));
            std::vector<QByteArray> whole(static_cast<size_t>(threads));
            std::vector<MemoReader> readers(static_cast<size_t>(threads));
            for (qint64 first = 0; first < blocks; first += wave) {
                const qint64 in_wave = std::min(wave, blocks - first);
                // The wave's rows are made on the workers, memo texts read there too.
                for_each_chunk(in_wave, threads, [&](qint64 k, int worker) {
                    const qint64 from = (first + k) * per_block, upto = std::min(total, from + per_block);
                    QByteArray& p = rows[size_t(k)];
                    std::vector<core::Value>& values = memo_values[size_t(k)];
                    p.clear();
                    values.clear();
                    QByteArray& w = whole[size_t(worker)];
                    if (w.size() < file.record_length()) w.resize(file.record_length());
                    for (qint64 n = from; n < upto; ++n) {
                        const qint64 recno = all[size_t(n)].recno;
                        if (fill_block(file, mapped, recno, 1, &spans, w.data()) != 1)
                            fail(core::err::table_damaged,
                                 QStringLiteral("Таблица %1 изменилась во время выборки.").arg(alias));
                        const qsizetype at = p.size();
                        p.resize(at + len);
                        fill_row(p.data() + at, w.constData(), recno);
                        for (size_t i : memos) {
                            const int sf = plan[i].field;
                            values.push_back(memo_value(file, w.constData(), sf, &readers[size_t(worker)]));
                        }
                    }
                });
                for (qint64 k = 0; k < in_wave; ++k) {
                    QByteArray& p = rows[size_t(k)];
                    const qint64 got = p.size() / len;
                    if (!memos.empty()) put_memos(target->file(), p.data(), got, len, memos, memo_values[size_t(k)]);
                    if (batch)
                        batch->append(p.constData(), got);
                    else
                        out.images.append(p);
                }
                core::poll_cancel();
            }
            if (batch) batch->flush();
        } catch (...) {
            // Esc or a failure: no result table is left behind.
            if (target) r.session.close(target->alias());
            throw;
        }
        out.image_count = total;
        out.target = target;
        return true;
    }

    if (!grouped) {
        // The matching rows in record order, chunk by chunk: a chunk's rows go
        // on once every chunk before it went, so only the chunks in flight are
        // held. With a target they go straight into its file, never the whole
        // result in memory.
        Cursor* target = stream_into ? make_target(r, out.fields, *stream_into) : nullptr;
        std::optional<RecordBatch> batch;
        if (target) {
            if (target->file().record_length() != len) {
                r.session.close(target->alias());
                fail(core::err::internal,
                     QStringLiteral("Результат %1 не совпадает с разметкой записей.").arg(target->alias()));
            }
            batch.emplace(target->file());
        }
        std::vector<QByteArray> parts(static_cast<size_t>(chunks));
        // The memo values of a chunk's rows, read on the workers: the
        // writing thread only puts them into the result's memo batch.
        std::vector<std::vector<core::Value>> memo_values(memos.empty() ? 0 : static_cast<size_t>(chunks));
        std::vector<qint64> rows(static_cast<size_t>(chunks), 0);
        std::unique_ptr<std::atomic<char>[]> ready(new std::atomic<char>[size_t(chunks)]);
        for (qint64 c = 0; c < chunks; ++c) ready[size_t(c)].store(0);
        std::vector<QByteArray> whole(static_cast<size_t>(threads));
        std::vector<MemoReader> readers(static_cast<size_t>(threads));
        // One thread at a time writes the finished chunks in order; the
        // others go on scanning instead of waiting for it.
        std::mutex writing;
        std::atomic<qint64> next{0};
        // Bytes of the rows of finished chunks not yet in the file.
        std::atomic<qint64> unwritten{0};
        constexpr qint64 max_unwritten = qint64(16) << 20;
        qint64 total = 0;
        const DbfFile::Mapped mapped = file.mapped_records();
        auto write_ready = [&] {
            qint64 n = next.load();
            while (n < chunks && ready[size_t(n)].load()) {
                QByteArray& p = parts[size_t(n)];
                const qint64 got = rows[size_t(n)];
                if (got > 0 && !memos.empty()) {
                    // The chunk's memo blocks go first, then its rows, the
                    // pointers written into them where they lie.
                    std::vector<core::Value>& values = memo_values[size_t(n)];
                    put_memos(target->file(), p.data(), got, len, memos, values);
                    batch->append(p.constData(), got);
                    values = {};
                } else if (got > 0) {
                    if (batch)
                        batch->append(p.constData(), got);
                    else
                        out.images.append(p);
                }
                total += got;
                if (batch) unwritten -= p.size();
                p = QByteArray();
                next.store(++n);
            }
        };
        try {
            scan_chunks(
                r, u, count, per_chunk, &tested_spans,
                [&](qint64 chunk, int worker, qint64 recno, const char* rec) {
                    if (!keeps(worker, rec, recno)) return;
                    QByteArray& w = whole[size_t(worker)];
                    if (w.size() < file.record_length()) w.resize(file.record_length());
                    if (fill_block(file, mapped, recno, 1, &spans, w.data()) != 1) return;  // cut short meanwhile
                    rec = w.constData();
                    QByteArray& p = parts[size_t(chunk)];
                    const qsizetype at = p.size();
                    p.resize(at + len);
                    fill_row(p.data() + at, rec, recno);
                    ++rows[size_t(chunk)];
                    for (size_t i : memos) {
                        const int sf = plan[i].field;
                        memo_values[size_t(chunk)].push_back(memo_value(file, rec, sf, &readers[size_t(worker)]));
                    }
                },
                [&](qint64 chunk) {
                    if (batch) unwritten += parts[size_t(chunk)].size();
                    ready[size_t(chunk)].store(1);
                    // Also a chunk that finished while this thread wrote found the lock taken.
                    while (true) {
                        const qint64 n = next.load();
                        if (n >= chunks || !ready[size_t(n)].load()) return;
                        std::unique_lock<std::mutex> lock(writing, std::defer_lock);
                        // Rows made faster than the file takes them wait for
                        // the writer instead of piling up into the whole result.
                        if (unwritten.load() > max_unwritten)
                            lock.lock();
                        else if (!lock.try_lock())
                            return;
                        write_ready();
                    }
                });
            for (qint64 c = 0; c < chunks; ++c) ready[size_t(c)].store(1);  // chunks with no records
            write_ready();
            if (batch) batch->flush();
        } catch (...) {
            // Esc or a failure: no result table is left behind.
            batch.reset();
            if (target) r.session.close(target->alias());
            throw;
        }
        out.image_count = total;
        out.target = target;
        return true;
    }

    std::vector<const Field*> key_fields;
    for (int k : keys) key_fields.push_back(&file.field(k));
    std::vector<int> sum_at;  // plan position of each sum
    for (size_t i = 0; i < plan.size(); ++i)
        if (plan[i].kind == Source::K::Sum || plan[i].kind == Source::K::SumVal) sum_at.push_back(int(i));
    qint64 key_width = 0;
    for (const Field* k : key_fields) key_width += k->width;
    // A bare field that is a key field is read out of the key (its text as
    // SQLite has it, a zero byte as a blank); the others' bytes are kept.
    std::vector<int> in_key(plan.size(), -1);  // offset in the key's bytes
    qint64 bare_width = 0;
    for (size_t i = 0; i < plan.size(); ++i) {
        if (plan[i].kind != Source::K::Field) continue;
        int at = 0;
        for (const Field* k : key_fields) {
            if (k == &file.field(plan[i].field)) {
                in_key[i] = at;
                break;
            }
            at += k->width;
        }
        if (in_key[i] < 0) bare_width += file.field(plan[i].field).width;
    }
    const GroupLayout layout_of_groups(int(bare_width), int(sum_at.size()));
    const GroupLayout* gl = &layout_of_groups;
    // What a group holds: its slot, its key's bytes and its index entries.
    auto group_bytes = [gl](qint64 key_length) { return qint64(gl->size) + key_length + 8; };
    // The keys fall into parts by their hash; a part's tables of the chunks
    // are merged in chunk order as the chunks finish, so that the first
    // record stays first, the parts merge side by side, and only the chunks
    // in flight are held beside the merged groups.
    const int parts = std::max(1, threads);
    std::vector<std::vector<GroupTable>> chunk_tables(static_cast<size_t>(chunks));
    std::vector<GroupTable> merged;
    for (int p = 0; p < parts; ++p) merged.emplace_back(gl);
    for (auto& t : chunk_tables)
        for (int p = 0; p < parts; ++p) t.emplace_back(gl);

    std::unique_ptr<std::atomic<char>[]> ready(new std::atomic<char>[size_t(chunks)]);
    for (qint64 c = 0; c < chunks; ++c) ready[size_t(c)].store(0);
    std::vector<std::mutex> part_locks(static_cast<size_t>(parts));
    std::vector<qint64> next(static_cast<size_t>(parts), 0);  // a part's first chunk not merged
    // Bytes of the groups merged and in the unmerged tables; a chunk's new
    // groups count on their own until the chunk is done, so that the
    // workers do not all write one counter for every group.
    std::atomic<qint64> held{0};
    std::vector<qint64> chunk_held(static_cast<size_t>(chunks), 0);
    auto merge = [&](GroupTable& m, GroupTable& all) {
        qint64 joined = 0;
        for (qint64 k = 0; k < m.size(); ++k) {
            const char* g = m.slot(k);
            char* at = all.find(GroupLayout::hash(g), GroupLayout::key_of(g), GroupLayout::key_length(g));
            if (!at) {
                all.add_copy(g);
                continue;
            }
            joined += group_bytes(GroupLayout::key_length(g));
            GroupLayout::count(at) += GroupLayout::count(g);
            for (int j = 0; j < gl->sums; ++j) {
                GroupLayout::sum(at)[j] += GroupLayout::sum(g)[j];
                gl->summed(at)[j] += gl->summed(g)[j];
            }
        }
        held -= joined;
        m.clear();
    };
    // Under the part's lock: merges the part of every chunk finished in a row.
    auto catch_up = [&](int p) {
        qint64& n = next[size_t(p)];
        while (n < chunks && ready[size_t(n)].load(std::memory_order_acquire)) {
            merge(chunk_tables[size_t(n)][size_t(p)], merged[size_t(p)]);
            ++n;
        }
    };
    try {
        scan_chunks(
            r, u, count, per_chunk, &spans,
            [&](qint64 chunk, int worker, qint64 recno, const char* rec) {
                if (!keeps(worker, rec, recno)) return;
                // The key: the key fields' bytes, a zero byte read as a blank,
                // as the virtual table hands the text to SQLite; one field
                // without zero bytes is its own key, read where it lies.
                const char* kp = rec + key_fields[0]->offset;
                if (key_fields.size() > 1 || std::memchr(kp, 0, size_t(key_width))) {
                    thread_local QByteArray key;
                    if (key.size() < key_width) key.resize(key_width);
                    char* to = key.data();
                    for (const Field* k : key_fields) {
                        std::memcpy(to, rec + k->offset, size_t(k->width));
                        for (int i = 0; i < k->width; ++i)
                            if (to[i] == '\0') to[i] = ' ';
                        to += k->width;
                    }
                    kp = key.constData();
                }
                // Equal keys end in the same blanks: the hash leaves them out.
                const qint64 kn = unblanked(kp, key_width);
                const quint64 h = quint64(qHashBits(kp, size_t(kn)));
                GroupTable& m = chunk_tables[size_t(chunk)][size_t((h & 0x7F) % quint64(parts))];
                if (m.size() == 0) m.reserve(per_chunk / parts + 16);  // most records start a group
                char* g = m.find(h, kp, kn);
                if (!g) {
                    qint64& mine = chunk_held[size_t(chunk)];
                    mine += group_bytes(kn);
                    if (held.load(std::memory_order_relaxed) + mine > max_group_bytes) throw TooManyGroups{};
                    g = m.add(h, kp, kn);
                    GroupLayout::first(g) = recno;
                    char* bare = g + gl->bare_at;
                    for (size_t i = 0; i < plan.size(); ++i)
                        if (plan[i].kind == Source::K::Field && in_key[i] < 0) {
                            const Field& sf = file.field(plan[i].field);
                            std::memcpy(bare, rec + sf.offset, size_t(sf.width));
                            bare += sf.width;
                        }
                }
                ++GroupLayout::count(g);
                // Summed fields are plain (never null): numbers as decode reads
                // them, texts as VAL reads their characters.
                for (size_t k = 0; k < sum_at.size(); ++k) {
                    const Source& p = plan[size_t(sum_at[k])];
                    const Field& f = file.field(p.field);
                    GroupLayout::sum(g)[k] += p.kind == Source::K::SumVal
                                                  ? core::val_bytes(QByteArrayView(rec + f.offset, f.width))
                                                  : file.number_at(rec, p.field);
                    ++gl->summed(g)[k];
                }
            },
            [&](qint64 chunk) {
                held += chunk_held[size_t(chunk)];
                ready[size_t(chunk)].store(1, std::memory_order_release);
                // A part another thread merges is left to it or to the sweep after the scan.
                for (int q = 0; q < parts; ++q) {
                    const int p = int((chunk + q) % parts);
                    std::unique_lock<std::mutex> lock(part_locks[size_t(p)], std::try_to_lock);
                    if (lock.owns_lock()) catch_up(p);
                }
            });
    } catch (const TooManyGroups&) {
        out.fields.clear();
        out.images_used = false;
        out.record_length = 0;
        return false;
    }
    for (qint64 c = 0; c < chunks; ++c) ready[size_t(c)].store(1);  // chunks with no records
    for_each_chunk(parts, threads, [&](qint64 p, int) { catch_up(int(p)); });
    chunk_tables.clear();

    // SQLite hands the groups out in the order of their keys' characters.
    // Windows-1251 is one UTF-16 unit a byte, so the keys compare byte by
    // byte through each byte's rank among the units, with no text made of
    // them; the first 16 ranks, packed, settle most comparisons (every key
    // has the same length). Each part is sorted on a worker, then the parts
    // are merged.
    std::array<char16_t, 256> unit{};
    for (int b = 0; b < 256; ++b) {
        const char c = char(b);
        const QString t = core::from_cp1251(&c, 1);
        unit[size_t(b)] = t.size() == 1 ? t[0].unicode() : char16_t(0xFFFD);
    }
    std::array<uchar, 256> rank{};
    for (int b = 0; b < 256; ++b)
        for (int o = 0; o < 256; ++o)
            if (unit[size_t(o)] < unit[size_t(b)]) ++rank[size_t(b)];
    struct Sorted {
        quint64 head[2];
        const char* g;
    };
    const qsizetype kw = key_width;
    // A key's bytes past those kept are blanks.
    const uchar blank_rank = rank[uchar(' ')];
    auto before = [&rank, blank_rank](const Sorted& a, const Sorted& b) {
        if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
        const char *x = GroupLayout::key_of(a.g), *y = GroupLayout::key_of(b.g);
        const qint64 xn = GroupLayout::key_length(a.g), yn = GroupLayout::key_length(b.g);
        for (qint64 i = 16, n = std::max(xn, yn); i < n; ++i) {
            const uchar rx = i < xn ? rank[uchar(x[i])] : blank_rank, ry = i < yn ? rank[uchar(y[i])] : blank_rank;
            if (rx != ry) return rx < ry;
        }
        return false;
    };
    std::vector<std::vector<Sorted>> sorted(static_cast<size_t>(parts));
    for_each_chunk(parts, threads, [&](qint64 p, int) {
        const GroupTable& all = merged[size_t(p)];
        std::vector<Sorted>& v = sorted[size_t(p)];
        v.reserve(size_t(all.size()));
        for (qint64 k = 0; k < all.size(); ++k) {
            Sorted e{{0, 0}, all.slot(k)};
            const char* key = GroupLayout::key_of(e.g);
            const qint64 n = GroupLayout::key_length(e.g);
            for (qsizetype i = 0; i < 16; ++i)
                e.head[i / 8] = (e.head[i / 8] << 8) | (i >= kw ? 0
                                                        : i < n ? quint64(rank[uchar(key[i])])
                                                                : quint64(blank_rank));
            v.push_back(e);
        }
        std::sort(v.begin(), v.end(), before);
    });
    qint64 groups = 0;
    for (const auto& v : sorted) groups += qint64(v.size());
    // The sorted parts are merged in slices of the keys side by side: the
    // slices' bounds are keys sampled from the parts, and each slice's
    // groups of every part go through a heap of the parts.
    std::vector<const char*> order(static_cast<size_t>(groups));
    {
        std::vector<Sorted> samples;
        for (const auto& v : sorted)
            for (size_t k = 0; k < v.size(); k += std::max<size_t>(1, v.size() / 64)) samples.push_back(v[k]);
        std::sort(samples.begin(), samples.end(), before);
        const int slices = int(std::clamp<qint64>(groups / 1024, 1, threads));
        std::vector<Sorted> bounds;  // slice s ends before bounds[s]
        for (int k = 1; k < slices; ++k) bounds.push_back(samples[samples.size() * size_t(k) / size_t(slices)]);
        // cut[s][p]: where slice s begins in part p.
        std::vector<std::vector<size_t>> cut(size_t(slices) + 1, std::vector<size_t>(size_t(parts), 0));
        for (int p = 0; p < parts; ++p) {
            const auto& v = sorted[size_t(p)];
            for (int k = 1; k < slices; ++k)
                cut[size_t(k)][size_t(p)] =
                    size_t(std::lower_bound(v.begin(), v.end(), bounds[size_t(k - 1)], before) - v.begin());
            cut[size_t(slices)][size_t(p)] = v.size();
        }
        std::vector<qint64> start(size_t(slices) + 1, 0);
        for (int k = 0; k < slices; ++k) {
            start[size_t(k) + 1] = start[size_t(k)];
            for (int p = 0; p < parts; ++p)
                start[size_t(k) + 1] += qint64(cut[size_t(k) + 1][size_t(p)] - cut[size_t(k)][size_t(p)]);
        }
        for_each_chunk(slices, threads, [&](qint64 k, int) {
            std::vector<size_t> at = cut[size_t(k)];
            const std::vector<size_t>& end = cut[size_t(k) + 1];
            auto later = [&](int a, int b) {
                return before(sorted[size_t(b)][at[size_t(b)]], sorted[size_t(a)][at[size_t(a)]]);
            };
            std::vector<int> heap;
            for (int p = 0; p < parts; ++p)
                if (at[size_t(p)] < end[size_t(p)]) heap.push_back(p);
            std::make_heap(heap.begin(), heap.end(), later);
            qint64 n = start[size_t(k)];
            while (!heap.empty()) {
                std::pop_heap(heap.begin(), heap.end(), later);
                const int p = heap.back();
                order[size_t(n++)] = sorted[size_t(p)][at[size_t(p)]++].g;
                if (at[size_t(p)] < end[size_t(p)])
                    std::push_heap(heap.begin(), heap.end(), later);
                else
                    heap.pop_back();
            }
        });
    }
    sorted = {};

    // The rows are made on the workers, a block of groups each (a grouping
    // has no memo fields, so a record is nothing but its bytes), and written
    // in order by whichever thread is free; with a target they go straight
    // into its file.
    auto fill_rows = [&](qint64 from, qint64 upto, char* to) {
        for (qint64 n = from; n < upto; ++n) {
            const char* g = order[size_t(n)];
            std::memcpy(to, blank.constData(), size_t(len));
            qsizetype at = gl->bare_at;  // in the group's bare fields' bytes
            for (size_t i = 0; i < plan.size(); ++i) {
                const Field& df = lf.field(int(i));
                switch (plan[i].kind) {
                    case Source::K::Field: {
                        const int w = file.field(plan[i].field).width;
                        if (in_key[i] >= 0) {
                            // The key's kept bytes, blanks past them.
                            const qint64 n = std::min(w, df.width), kept = GroupLayout::key_length(g) - in_key[i];
                            const qint64 copied = std::clamp<qint64>(kept, 0, n);
                            if (copied > 0)
                                std::memcpy(to + df.offset, GroupLayout::key_of(g) + in_key[i], size_t(copied));
                            std::memset(to + df.offset + copied, ' ', size_t(n - copied));
                            break;
                        }
                        std::memcpy(to + df.offset, g + at, size_t(std::min(w, df.width)));
                        at += w;
                        break;
                    }
                    case Source::K::Recno:
                        lf.encode(to, int(i),
                                  fit_value(core::Value::number(double(GroupLayout::first(g))), out.fields[i]));
                        break;
                    case Source::K::Count:
                        lf.encode(to, int(i),
                                  fit_value(core::Value::number(double(GroupLayout::count(g))), out.fields[i]));
                        break;
                    case Source::K::Sum:
                    case Source::K::SumVal: break;
                }
            }
            for (size_t k = 0; k < sum_at.size(); ++k) {
                const int i = sum_at[k];
                const core::Value v =
                    gl->summed(g)[k] ? core::Value::number(GroupLayout::sum(g)[k]) : core::Value::null('N');
                lf.encode(to, i, fit_value(v, out.fields[size_t(i)]));
            }
            to += len;
        }
    };
    constexpr qint64 per_block = 4096;
    const qint64 blocks = (groups + per_block - 1) / per_block;
    Cursor* target = stream_into ? make_target(r, out.fields, *stream_into) : nullptr;
    if (!target) {
        out.images.resize(qsizetype(groups) * len);
        for_each_chunk(blocks, threads, [&](qint64 block, int) {
            const qint64 from = block * per_block;
            fill_rows(from, std::min(groups, from + per_block), out.images.data() + from * len);
        });
        out.image_count = groups;
        return true;
    }
    try {
        if (target->file().record_length() != len)
            fail(core::err::internal,
                 QStringLiteral("Результат %1 не совпадает с разметкой записей.").arg(target->alias()));
        RecordBatch batch(target->file());
        std::vector<QByteArray> rows(static_cast<size_t>(blocks));
        std::unique_ptr<std::atomic<char>[]> filled(new std::atomic<char>[size_t(std::max<qint64>(1, blocks))]);
        for (qint64 b = 0; b < blocks; ++b) filled[size_t(b)].store(0);
        std::mutex writing;
        std::atomic<qint64> written{0};
        auto write_filled = [&] {
            qint64 n = written.load();
            while (n < blocks && filled[size_t(n)].load()) {
                QByteArray& b = rows[size_t(n)];
                batch.append(b.constData(), b.size() / len);
                b = QByteArray();
                written.store(++n);
            }
        };
        // A few blocks a worker at a time, so that blocks filled faster
        // than they are written are never the whole result.
        const qint64 wave = 2 * qint64(threads);
        for (qint64 first = 0; first < blocks; first += wave) {
            for_each_chunk(std::min(wave, blocks - first), threads, [&](qint64 k, int) {
                const qint64 block = first + k;
                const qint64 from = block * per_block, upto = std::min(groups, from + per_block);
                QByteArray& b = rows[size_t(block)];
                b.resize(qsizetype(upto - from) * len);
                fill_rows(from, upto, b.data());
                filled[size_t(block)].store(1);
                while (true) {
                    std::unique_lock<std::mutex> lock(writing, std::try_to_lock);
                    if (!lock.owns_lock()) return;
                    write_filled();
                    lock.unlock();
                    const qint64 n = written.load();
                    if (n >= blocks || !filled[size_t(n)].load()) return;
                }
            });
            write_filled();
        }
        batch.flush();
    } catch (...) {
        r.session.close(target->alias());
        throw;
    }
    out.image_count = groups;
    out.target = target;
    return true;
}

}  // namespace tables::sql::exec
