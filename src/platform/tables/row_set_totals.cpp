// The totals of the rows in view: the sums and counts of fields over the
// set, and the numbers of one field, read by chunks on the workers.

#include "tables/row_set.h"
#include "tables/row_set_state.h"

namespace tables {

namespace {

// Field numbers count from 0 here, while the message shows them from 1. The range test has to come
// first, because the type is then looked up by that number.
void check_numeric(const DbfFile& f, const QString& alias, int fi) {
    if (fi < 0 || fi >= f.field_count())
        throw core::Error(core::err::field_not_found, QStringLiteral("Нет поля номер %1 в %2").arg(fi + 1).arg(alias));
    const char type = f.field(fi).type;
    if (type != 'N' && type != 'F' && type != 'I' && type != 'Y' && type != 'B')
        throw core::Error(core::err::type_mismatch, QStringLiteral("Поле %1 не числовое").arg(f.field(fi).name));
}

}  // namespace

// Both lists are checked in full before s.finish() is called, so a bad field number throws before
// the set is completed or a record is read. The results line up with the arguments by position:
// sums[j] and non_null[j] belong to fields[j], present[j] to counted[j].
RowSet::Totals RowSet::totals(const std::vector<int>& fields, const std::vector<int>& counted) {
    State& s = *s_;
    for (int fi : fields) check_numeric(s.file, s.alias, fi);
    for (int fi : counted)
        if (fi < 0 || fi >= s.file.field_count())
            throw core::Error(core::err::field_not_found,
                              QStringLiteral("Нет поля номер %1 в %2").arg(fi + 1).arg(s.alias));
    s.finish();
    const qint64 n = s.size_now();
    Totals t;
    t.rows = n;
    t.sums.assign(fields.size(), 0.0);
    t.non_null.assign(fields.size(), 0);
    t.present.assign(counted.size(), 0);
    // The vectors already have their full size, so an empty set still gives a zero for each
    // requested field.
    if ((fields.empty() && counted.empty()) || n == 0) return t;
    // Fields that hold no nulls need no pass: every row counts.
    std::vector<int> nullable;  // positions in counted
    // nullable keeps positions, not field numbers, so that counts can find their way back into
    // present. With counted = {4, 7} and a null bit on field 7 alone, present[0] is n at once and
    // nullable is {1}.
    for (size_t j = 0; j < counted.size(); ++j) {
        if (s.file.field(counted[j]).null_bit >= 0)
            nullable.push_back(int(j));
        else
            t.present[j] = n;
    }
    if (fields.empty() && nullable.empty()) return t;
    const qint64 chunks = s.chunk_count();
    const size_t nf = fields.size();
    const size_t nc = nullable.size();
    const size_t nk = nf + nc;
    // Each chunk owns a row of nf sums and a row of nk counts: first the nf summed fields, then
    // the nc nullable ones. With nf = 2 and nc = 1, chunk 3 has sums[6..7] and counts[9..11], and
    // counts[11] goes to present[nullable[0]]. Adding in chunk order matters, as floating-point
    // sums depend on the order of the additions.
    auto add_up = [&](const std::vector<double>& sums, const std::vector<qint64>& counts) {
        for (qint64 k = 0; k < chunks; ++k) {
            for (size_t j = 0; j < nf; ++j) {
                t.sums[j] += sums[size_t(k) * nf + j];
                t.non_null[j] += counts[size_t(k) * nk + j];
            }
            for (size_t j = 0; j < nc; ++j) t.present[size_t(nullable[j])] += counts[size_t(k) * nk + nf + j];
        }
    };
    // Gathered while the set was built: the same sums, chunk by chunk.
    if (s.gathered_for(fields, counted)) {
        // The gathered arrays are read with the same row widths, nf and nk, so whatever fills them
        // must keep this layout.
        add_up(s.gathered_sums, s.gathered_counts);
        return t;
    }
    std::vector<double> sums(size_t(chunks) * nf, 0.0);
    std::vector<qint64> counts(size_t(chunks) * nk, 0);
    const DbfFile& f = s.file;
    // Summed per chunk, so the sums do not depend on the threads; summed in
    // the worker's own slots and stored once (the chunks' slots share cache
    // lines).
    const int threads = scan_threads();
    // The counted fields are read for their null flags only: the pass
    // copies none of their bytes.
    std::vector<int> read = fields, flags_only;
    // After this loop, slot j of a worker's counts belongs to read[j], both for the summed fields
    // below nf and for the flag-only ones from nf on.
    for (int j : nullable) {
        read.push_back(counted[size_t(j)]);
        flags_only.push_back(counted[size_t(j)]);
    }
    std::vector<std::vector<double>> sum(size_t(threads), std::vector<double>(nf, 0.0));
    std::vector<std::vector<qint64>> cnt(size_t(threads), std::vector<qint64>(nk, 0));
    each_record(
        fields,
        [&](int w, const char* rec, qint64) {
            // A null adds to neither the sum nor the count, so dividing sums[j] by non_null[j]
            // averages the values that are present.
            for (size_t j = 0; j < nf; ++j) {
                if (f.is_null(rec, fields[j])) continue;
                sum[size_t(w)][j] += f.number_at(rec, fields[j]);
                ++cnt[size_t(w)][j];
            }
            for (size_t j = nf; j < nk; ++j)
                if (!f.is_null(rec, read[j])) ++cnt[size_t(w)][j];
        },
        [&](qint64 k, int w) {
            // Runs on the worker that has just finished chunk k. Its slots must go back to zero
            // here, or the next chunk it takes would include this one's sums again.
            std::copy(sum[size_t(w)].begin(), sum[size_t(w)].end(), sums.begin() + k * qint64(nf));
            std::copy(cnt[size_t(w)].begin(), cnt[size_t(w)].end(), counts.begin() + k * qint64(nk));
            std::fill(sum[size_t(w)].begin(), sum[size_t(w)].end(), 0.0);
            std::fill(cnt[size_t(w)].begin(), cnt[size_t(w)].end(), 0);
        },
        flags_only);
    add_up(sums, counts);
    return t;
}

// Gives one number per row, in the order of the view, with 0.0 for a null. The records are read in
// storage order, so the values are first filed by record number and then picked out by row.
std::vector<double> RowSet::numbers(int field) {
    State& s = *s_;
    check_numeric(s.file, s.alias, field);
    s.finish();
    const qint64 n = s.size_now();
    // Record numbers start at 1, so slot 0 stays unused. The workers need no lock, because each
    // record has its own slot.
    std::vector<double> by_recno(size_t(s.records + 1), 0.0);
    const DbfFile& f = s.file;
    if (n > 0)
        each_record(
            {field},
            [&](int, const char* rec, qint64 r) {
                by_recno[size_t(r)] = f.is_null(rec, field) ? 0.0 : f.number_at(rec, field);
            },
            [](qint64, int) {});
    // Here row i is record i + 1, so dropping slot 0 leaves the values in row order and s.rows is
    // not needed.
    if (s.identity) {
        by_recno.erase(by_recno.begin());
        return by_recno;
    }
    std::vector<double> out(static_cast<size_t>(n));
    // Rows {5, 2} give by_recno[5] followed by by_recno[2].
    for (qint64 i = 0; i < n; ++i) out[size_t(i)] = by_recno[s.rows[size_t(i)]];
    return out;
}

// Calls fn(worker, record bytes, record number) for the records of the set, chunk by chunk and not
// in view order, then done(chunk, worker) after each chunk. Both run on several threads at once,
// so they may write only to data that belongs to their worker, chunk or record.
template <class Fn, class Done>
void RowSet::each_record(const std::vector<int>& fields, Fn&& fn, Done&& done, const std::vector<int>& null_bits_of) {
    State& s = *s_;
    const qint64 n = s.size_now();
    // Which records: all of them, the rows themselves (ascending), or a map.
    const bool all = s.identity || (!s.hide_deleted && !s.filter.valid() && n == s.records);
    // Without an order s.rows is sorted by record number, which the binary searches below depend
    // on.
    const bool ascending = !s.ordered;
    std::vector<quint64> map;
    const std::vector<quint64>* member = &s.member;
    if (!all && !ascending && (s.member.empty() || !s.done)) {
        // An ordered set cannot be searched by record number, so its rows are turned into one bit
        // per record. This is done only when s.member is empty or the set is not done.
        map.assign(size_t(s.records / 64 + 1), 0);
        for (qint64 i = 0; i < n; ++i) {
            const quint32 r = s.rows[size_t(i)];
            // The map is sized from s.records, so a larger number could fall beyond its end.
            if (r <= s.records) row_bits::set_bit(map, r);
        }
        member = &map;
    }
    const PendingImages pend = CursorRows::pending(s.c);
    const Spans spans = spans_for(s.file, fields, null_bits_of);
    const int threads = scan_threads();
    const qint64 chunks = s.chunk_count();
    std::vector<QByteArray> bufs(static_cast<size_t>(threads));
    std::atomic<bool> stop{false};

    auto work = [&] {
        for_each_chunk(
            chunks, threads,
            [&](qint64 k, int w) {
                // Binds the worker number, which chunk_records does not pass on.
                auto each = [&](const char* rec, qint64 r) { fn(w, rec, r); };
                const qint64 a = s.chunk_first(k), b = s.chunk_last(k);
                std::vector<quint32> sparse;
                if (all) {
                    s.chunk_records(
                        k, pend, spans, bufs[size_t(w)], b - a + 1, [](qint64) { return true; }, sparse, each);
                } else if (ascending) {
                    // Cuts out the rows that lie in this chunk's records a to b, both included.
                    // For rows {3, 9, 20, 31} and a chunk of 9 to 24, lo points at 9 and hi just
                    // past 20.
                    const quint32* lo = std::lower_bound(s.rows.get(), s.rows.get() + n, quint32(a));
                    const quint32* hi = std::upper_bound(lo, static_cast<const quint32*>(s.rows.get() + n), quint32(b));
                    // The rows are listed one by one only when they are fewer than one in eight of
                    // the chunk's records. In a chunk of 1024, 127 rows make a list (1016 < 1024)
                    // and 128 do not.
                    if ((hi - lo) * 8 < b - a + 1) sparse.assign(lo, hi);
                    // This pointer only moves forward, so the test below is right only while the
                    // record numbers it is asked about ascend.
                    const quint32* at = lo;
                    s.chunk_records(
                        k, pend, spans, bufs[size_t(w)], hi - lo,
                        [&](qint64 r) {
                            while (at < hi && *at < r) ++at;
                            return at < hi && *at == r;
                        },
                        sparse, each);
                } else {
                    const std::vector<quint64>& bits = *member;
                    qint64 in = 0;
                    // Counts whole 64-bit words, so the chunk has to begin on a word boundary for
                    // the count to be its own. Records 1025 to 2048 take words 16 to 31.
                    for (qint64 wd = (a - 1) >> 6; wd <= ((b - 1) >> 6); ++wd) in += std::popcount(bits[size_t(wd)]);
                    if (in * 8 < b - a + 1)
                        for (qint64 r = a; r <= b; ++r)
                            if (row_bits::has_bit(bits, r)) sparse.push_back(quint32(r));
                    s.chunk_records(
                        k, pend, spans, bufs[size_t(w)], in, [&](qint64 r) { return row_bits::has_bit(bits, r); },
                        sparse, each);
                }
                done(k, w);
            },
            &stop);
    };
    // The workers run while this thread answers Esc.
    auto job = std::async(std::launch::async, work);
    try {
        // Sets how often this thread wakes to call s.waiting and poll for a cancel, either of
        // which may leave the loop by throwing.
        const auto slice = std::chrono::milliseconds(s.waiting ? 10 : 20);
        while (job.wait_for(slice) != std::future_status::ready) {
            if (s.waiting) s.waiting();
            core::poll_cancel();
        }
    } catch (...) {
        // The workers use this function's locals by reference, so the exception may travel on only
        // after they have ended. The flag makes that wait short.
        stop = true;
        job.wait();
        throw;
    }
    // Rethrows here an exception that escaped from work.
    job.get();
}

}  // namespace tables
