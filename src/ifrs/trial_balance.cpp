/*
 * Sorts imported trial-balance lines by the form of their account cell and later copies amounts
 * from such lines onto a report table, matching by account text. The split fills two new cursors
 * of the same structure as the source; the transformation run passes the synthetic one to the
 * carry once the report table exists. The carry makes three passes: it gathers the accounts the
 * target names, reads amounts for those alone, then writes them under table buffering. Both
 * operations undo their own work on an exception and pass it on, so the caller still sees a stop
 * or an error.
 */
#include "ifrs/trial_balance.h"

#include "core/cancel.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/unique_name.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "tables/settings.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

#include <QHash>
#include <QSet>
#include <array>

namespace ifrs {

namespace {

const QString pole2 = QStringLiteral("pole2");

QString pole(int n) { return QStringLiteral("pole%1").arg(n); }

// Progress on a long pass (a short one shows none), and Esc.
class pass_progress {
public:
    pass_progress(QString what, qint64 total) : what_(std::move(what)), total_(total) {}
    // Clears the wait text only if this pass put one up, on normal exit and during unwinding
    // alike.
    ~pass_progress() {
        if (shown_) ui::prompts().wait_clear();
    }
    // Below 20000 rows no text appears and cancellation is polled when n is a multiple of 1024; n
    // is the row's position, counted from 1.
    void step(qint64 n) {
        if (total_ < 20000) {
            if ((n & 1023) == 0) core::poll_cancel();
            return;
        }
        pace_.step([&] {
            ui::prompts().wait(QStringLiteral("%1\n%2 из %3").arg(what_).arg(n).arg(total_), 0);
            shown_ = true;
        });
    }

private:
    QString what_;
    qint64 total_;
    ui::ProgressPacer pace_;
    bool shown_ = false;
};

}  // namespace

// The digit test looks at the untrimmed cell, the point test at the trimmed one: "50 " is
// synthetic, "50.01" is a sub-account, and " 50" is none because it starts with a blank.
account_kind kind_of_account(const QString& cell) {
    const QString t = cell.trimmed();
    if (t.isEmpty() || cell.isEmpty() || !(cell.at(0) >= u'0' && cell.at(0) <= u'9')) return account_kind::none;
    return t.contains(u'.') ? account_kind::sub : account_kind::synthetic;
}

trial_balance_split split_trial_balance(tables::Session& s, const QString& tb) {
    tables::Cursor& in = s.get(tb);
    const int account = in.field_index(pole2);
    // Both names stay empty here, which the transformation run tests before it shows or carries
    // anything.
    if (account < 0) return {};
    core::EscInterrupts esc;
    const tables::FieldList fields = in.fields();
    trial_balance_split out;
    out.synthetic = core::unique_name();
    out.sub = core::unique_name();
    tables::Cursor& syn = s.create_cursor(out.synthetic, fields);
    tables::Cursor& sub = s.create_cursor(out.sub, fields);
    try {
        pass_progress progress(QStringLiteral("Разделение счетов и субсчетов"), in.reccount());
        // Written in batches: one record and its memo blocks at a time took
        // a write, a lock and a size check each.
        tables::Cursor::Appender to_syn(syn), to_sub(sub);
        qint64 n = 0;
        in.scan({}, [&](tables::Cursor& c) {
            progress.step(++n);
            const account_kind k = kind_of_account(c.field_value(account).as_string());
            if (k == account_kind::none) return true;
            (k == account_kind::synthetic ? to_syn : to_sub).add(c.scatter());
            return true;
        });
        // Rows still held in the batches must reach the cursors before the index on num is built
        // and the first row is sought.
        to_syn.flush();
        to_sub.flush();
    } catch (...) {
        // Neither half-filled cursor outlives a failure, since the caller never receives their
        // names.
        s.close(out.synthetic);
        s.close(out.sub);
        throw;
    }
    if (syn.field_index(QStringLiteral("num")) >= 0) syn.index_on(QStringLiteral("num"), QStringLiteral("num"));
    syn.go_top();
    return out;
}

qint64 carry_trial_balance(tables::Session& s, const QString& tb, const QString& target) {
    tables::Cursor& from = s.get(tb);
    tables::Cursor& to = s.get(target);
    core::EscInterrupts esc;
    const int from_account = from.field_or_throw(pole2);
    // An amount column the trial balance lacks has index -1 and yields empty text: with no pole10,
    // pole7 of a matched row is emptied.
    std::array<int, 4> from_amount{};
    for (int i = 0; i < 4; ++i) from_amount[size_t(i)] = from.field_index(pole(carried_from[i]));
    const int to_account = to.field_or_throw(pole2);
    std::array<int, 6> to_amount{};
    // Targets are consecutive while sources are not: i = 2 pairs pole9 with pole6.
    for (int i = 0; i < 6; ++i) to_amount[size_t(i)] = to.field_or_throw(pole(4 + i));

    // The accounts the target asks for; only their lines' amounts are read.
    QSet<QString> wanted;
    to.scan({}, [&](tables::Cursor& c) {
        wanted.insert(c.field_value(to_account).as_string().trimmed());
        return true;
    });
    // The amounts of each account, from its first line.
    QHash<QString, std::array<QString, 4>> amounts;
    {
        pass_progress progress(QStringLiteral("Чтение оборотно-сальдовой ведомости"), from.reccount());
        qint64 n = 0;
        from.scan({}, [&](tables::Cursor& c) {
            progress.step(++n);
            const QString key = c.field_value(from_account).as_string().trimmed();
            // The second test keeps the first line of a repeated account.
            if (!wanted.contains(key) || amounts.contains(key)) return true;
            std::array<QString, 4> a;
            for (int i = 0; i < 4; ++i)
                if (from_amount[size_t(i)] >= 0) a[size_t(i)] = c.field_value(from_amount[size_t(i)]).as_string();
            amounts.insert(key, a);
            return true;
        });
    }

    // The earlier buffering mode is put back on both exits, after the changes are committed or
    // reverted.
    const int mode = to.buffering();
    to.set_buffering(tables::buffering::table);
    qint64 changed = 0;
    try {
        pass_progress progress(QStringLiteral("Перенос сумм в report_tmp6"), to.reccount());
        qint64 n = 0;
        to.scan({}, [&](tables::Cursor& c) {
            progress.step(++n);
            auto it = amounts.constFind(c.field_value(to_account).as_string().trimmed());
            if (it == amounts.constEnd()) return true;
            // A cell that already holds its new text is not written again.
            auto put = [&](int field, const QString& text) {
                if (c.field_value(field).as_string() != text) c.replace(field, core::Value::memo(text));
            };
            for (int i = 0; i < 4; ++i) put(to_amount[size_t(i)], (*it)[size_t(i)]);
            put(to_amount[4], QString());
            put(to_amount[5], QString());
            // Counts matched rows, including those whose cells already held the right text.
            ++changed;
            return true;
        });
        to.table_update(true);  // the table is the run's own: no other writer to respect
    } catch (...) {
        to.table_revert();
        to.set_buffering(mode);
        throw;
    }
    to.set_buffering(mode);
    return changed;
}

}  // namespace ifrs
