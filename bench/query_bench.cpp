// Drill-down selections on a 1,000,000-record table, beside sqlite3 doing the
// same work on the same rows in the same run:
//  - a value selection of 10 % of the rows into a result table and its
//    result window (the rows counted), beside CREATE TABLE ... AS SELECT;
//  - a grouping by one text column with count and sum, beside GROUP BY
//    (groups and the sum of sums printed);
//  - a selection word by word (two words, 20 % of the rows: one SELECT a word
//    joined by UNION), beside the same UNION;
//  - a contains selection on a memo field (10 % of the rows), beside CREATE
//    TABLE ... AS SELECT ... LIKE.
// These two run on a table of name, num and a memo: a text first, as in an
// imported table, so that ordering the UNION's rows meets many equal texts.
// The last two also run with the engine's own scan off (through SQLite, as
// they ran before the scan took them). Each side runs three times; the
// figures are the range of the runs.
//
//   ./build/query_bench          AD_BENCH_ROWS (default 10^6)
#include "bench_check.h"
#include "quiet_prompts.h"

#include "browse/browse_windows.h"
#include "core/conv.h"
#include "core/vars.h"
#include "grid/grid_model.h"
#include "grid/smart_grid.h"
#include "query/selection.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "tables/sql_executor.h"
#include "ui/forms.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// "No" to the question whether a fragment is selected whole: word by word.
class FragmentQuiet : public Quiet {
public:
    // The title alone decides, so any other box is answered Yes. The base class is not called, so
    // these boxes leave no text on stderr.
    ui::Answer message(const ui::Message& m) override {
        return m.title == QStringLiteral("Выборка фрагмента") ? ui::Answer::No : ui::Answer::Yes;
    }
};

// The steady clock does not move when the system time is adjusted, so a difference is never
// negative.
double secs_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The empty case has to return first, because min_element of an empty vector gives end(), which
// must not be dereferenced. Runs of 0.5, 0.25 and 0.75 print as "0.250 to 0.750 s".
QString range(const std::vector<double>& v) {
    if (v.empty()) return QStringLiteral("-");
    return QStringLiteral("%1 to %2 s")
        .arg(*std::min_element(v.begin(), v.end()), 0, 'f', 3)
        .arg(*std::max_element(v.begin(), v.end()), 0, 'f', 3);
}

// Ten names, each on a tenth of the rows. A name holds just one digit, so the fragment "3" matches
// one group and "3 7" matches two, with no row in both.
QString name_of(int i) { return QStringLiteral("группа %1").arg(i % 10); }
// A payment purpose; "Ромашка" in a tenth of the rows.
QString note_of(int i) {
    // Row 14 gives "оплата по счёту 14 от 15 за ООО Ромашка": 14 % 28 + 1 is 15, and 14 % 10 is 4.
    // The row's number makes every memo text different.
    return QStringLiteral("оплата по счёту %1 от %2 за %3")
        .arg(i)
        .arg(i % 28 + 1)
        .arg(i % 10 == 4 ? QStringLiteral("ООО Ромашка") : QStringLiteral("услуги связи"));
}

// Compares the original caption with the field's name in either letter case. The result is the
// grid's own column object, or nullptr when none matches, which the caller must check.
grid::SColumn* column_named(grid::smart_grid* g, const char* field) {
    for (grid::SColumn* c : g->columns())
        if (c->Caption_Original().compare(QLatin1String(field), Qt::CaseInsensitive) == 0) return c;
    return nullptr;
}

}  // namespace

// Exit codes: 0 when both sides agree, 1 when they differ, 2 when a browse window or a notes
// column is not there. 3 to 6 mean that a selection gave no window: by value, grouping, word by
// word, memo.
int main(int argc, char** argv) {
    // Has to be set before QApplication is constructed, since Qt picks its platform plugin there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Installed before the first window opens, so no question waits for a user.
    ui::set_prompts(std::make_shared<FragmentQuiet>());
    int rows = 1000000;
    if (const QString n = qEnvironmentVariable("AD_BENCH_ROWS"); !n.isEmpty()) rows = n.toInt();
    QTemporaryDir dir;
    browse::register_browse_forms();
    ui::forms().register_form(QStringLiteral("auditmain_bench"), [] { return new Owner; });
    ui::OpenOptions oo;
    oo.name = QStringLiteral("auditmain");
    oo.show = false;
    ui::forms().open(QStringLiteral("auditmain_bench"), {}, oo);
    core::vars().declare_public(QStringLiteral("a1"), core::Value::text(QStringLiteral("auditmain")));
    core::vars().declare_public(QStringLiteral("a2"), core::Value::number(1));
    for (const char* n : {"a3", "a4", "a6", "a7", "a11", "a12", "a13"}) core::vars().declare_public(QLatin1String(n));
    // a5 and lc_name hold the alias of the table to be browsed. a5 is switched to "notes" for the
    // second window and then back, so it has to follow the selected table.
    core::vars().declare_public(QStringLiteral("a5"), core::Value::text(QStringLiteral("big")));
    core::vars().declare_public(QStringLiteral("lc_name"), core::Value::text(QStringLiteral("big")));

    tables::Session& s = tables::session(1);
    {
        tables::Cursor& c =
            s.create_table(dir.path() + "/big.dbf", {{"num", 'N', 10}, {"name", 'C', 20}, {"amount", 'N', 12, 2}},
                           {.alias = "big", .area = 0});
        tables::Cursor::Appender a(c);
        // amount is i % 10, so the value 3 selects rows 3, 13, 23 and so on, a tenth of the table.
        // The same formula fills sqlite3's table below, and the comparison at the end depends on
        // that.
        for (int i = 1; i <= rows; ++i)
            a.add({core::Value::number(i, 10, 0), core::Value::text(name_of(i)), core::Value::number(i % 10, 12, 2)});
        a.flush();
        c.go_top();
    }
    {
        tables::Cursor& c =
            s.create_table(dir.path() + "/notes.dbf", {{"name", 'C', 20}, {"num", 'N', 10}, {"note", 'M'}},
                           {.alias = "notes", .area = 0});
        tables::Cursor::Appender a(c);
        for (int i = 1; i <= rows; ++i)
            a.add({core::Value::text(name_of(i)), core::Value::number(i, 10, 0), core::Value::text(note_of(i))});
        a.flush();
        c.go_top();
    }
    // The notes table was created after this one, so big is selected again before its window
    // opens.
    s.select(QStringLiteral("big"));
    ui::OpenOptions bo;
    bo.name = QStringLiteral("bigwin");
    auto* top = qobject_cast<browse::frmTest2*>(ui::forms().open(QStringLiteral("brow11"), {}, bo));
    // The cast gives null both when no form opened and when the form is of another class.
    if (!top) return 2;
    grid::smart_grid* g = top->grdlistdocum();
    grid::SColumn* amount = nullptr;
    grid::SColumn* name = nullptr;
    for (grid::SColumn* c : g->columns()) {
        if (c->Caption_Original().compare(QStringLiteral("amount"), Qt::CaseInsensitive) == 0) amount = c;
        if (c->Caption_Original().compare(QStringLiteral("name"), Qt::CaseInsensitive) == 0) name = c;
    }

    // The word-by-word and memo selections, by the scan and through SQLite.
    std::vector<double> t_words[2], t_memo[2], t_sq_words, t_sq_memo;
    // In the paired arrays index 1 is the engine's scan and index 0 the way through SQLite. The -1
    // marks a figure not yet taken, as 0 would be a possible result.
    qint64 n_words[2] = {-1, -1}, n_memo[2] = {-1, -1}, n_sq_words = -1, n_sq_memo = -1;
    // The sum of the rows' num: the same rows, not only as many.
    qint64 sum_words[2] = {-1, -1}, sum_memo[2] = {-1, -1}, sum_sq_words = -1, sum_sq_memo = -1;
    // Records are numbered from 1. With 1,000,000 rows the groups 3 and 7 add up to
    // 100,000,000,000, too much for 32 bits but still exact in a double. It is called after the
    // clock has been read, so this walk is not in the times.
    auto num_sum = [&](const QString& alias) {
        tables::Cursor& c = s.get(alias);
        const int f = c.field_index(QStringLiteral("num"));
        qint64 sum = 0;
        for (qint64 r = 1; r <= c.reccount(); ++r) {
            c.go(r);
            sum += qint64(c.value(f).as_double());
        }
        return sum;
    };
    {
        // The variable and the selected table change together before the window on notes opens.
        core::vars().set(QStringLiteral("a5"), core::Value::text(QStringLiteral("notes")));
        s.select(QStringLiteral("notes"));
        ui::OpenOptions no;
        no.name = QStringLiteral("noteswin");
        auto* nw = qobject_cast<browse::frmTest2*>(ui::forms().open(QStringLiteral("brow11"), {}, no));
        if (!nw) return 2;
        grid::smart_grid* ng = nw->grdlistdocum();
        grid::SColumn* words_on = column_named(ng, "name");
        grid::SColumn* note = column_named(ng, "note");
        if (!words_on || !note) return 2;
        // The flag is also the array index: first the scan (1), then SQLite (0).
        for (int native = 1; native >= 0; --native) {
            tables::sql::set_native_scans(native == 1);
            for (int k = 0; k < 3; ++k) {
                auto t0 = std::chrono::steady_clock::now();
                // Two words of one digit each, which the prompt's No keeps apart: 200,000 of
                // 1,000,000 rows. The call returns the result window, so building it is part of
                // the time.
                browse::frmTest2* w = query::selectquery5(*ng, words_on, QStringLiteral("3 7"));
                t_words[native].push_back(secs_since(t0));
                if (!w) return 5;
                // The result table is found through the window's cselect, so both figures are read
                // before the window is released.
                n_words[native] = s.get(w->cselect).reccount();
                sum_words[native] = num_sum(w->cselect);
                w->Release();
                // Runs the events still queued from the release now, so that they do not fall into
                // the next measured step.
                QApplication::processEvents();
                t0 = std::chrono::steady_clock::now();
                // Rows with i % 10 == 4 hold this word, so 100,000 of 1,000,000 are expected.
                w = query::selectquery3(*ng, note, core::Value::text(QStringLiteral("Ромашка")));
                t_memo[native].push_back(secs_since(t0));
                if (!w) return 6;
                n_memo[native] = s.get(w->cselect).reccount();
                sum_memo[native] = num_sum(w->cselect);
                w->Release();
                QApplication::processEvents();
            }
        }
        // The loop ends with the scan off. It is switched on again so the selections on big are
        // not timed in that state.
        tables::sql::set_native_scans(true);
        nw->Release();
        QApplication::processEvents();
        // Back to big, table and variable together, before its own selections run.
        s.select(QStringLiteral("big"));
        core::vars().set(QStringLiteral("a5"), core::Value::text(QStringLiteral("big")));
    }

    std::vector<double> t_sel, t_screen, t_grp, t_sq_sel, t_sq_grp;
    qint64 n_sel = -1, n_sq_sel = -1, n_grp = -1, n_sq_grp = -1;
    double sum_grp = 0, sum_sq_grp = 0;
    for (int k = 0; k < 3; ++k) {
        auto t0 = std::chrono::steady_clock::now();
        browse::frmTest2* w = query::selectquery3(*g, amount, core::Value::number(3, 12, 2));
        t_sel.push_back(secs_since(t0));
        if (!w) return 3;
        // The first screen: the result grid's first rows drawn.
        t0 = std::chrono::steady_clock::now();
        // Asks the model for the first cell so that its row has to be read. The text is dropped,
        // since only the time counts.
        w->grdlistdocum()->grid_model()->data(w->grdlistdocum()->grid_model()->index(0, 0), Qt::DisplayRole);
        QApplication::processEvents();
        t_screen.push_back(secs_since(t0));
        n_sel = s.get(w->cselect).reccount();
        w->Release();
        QApplication::processEvents();

        t0 = std::chrono::steady_clock::now();
        // The sum is named amount because the loop below reads the result by that field name.
        // Grouping by name should leave ten rows.
        browse::frmTest2* gw = query::selectquery4(
            *g, name, core::Value(),
            query::grouping{.mode = 4, .sums = "SUM(amount) AS amount", .group = "name", .columns = "name"});
        t_grp.push_back(secs_since(t0));
        if (!gw) return 4;
        tables::Cursor& r = s.get(gw->cselect);
        n_grp = r.reccount();
        // Cleared in each repetition, so the figure is one run's sum and not three added up. With
        // 1,000,000 rows it is 100,000 * (0 + 1 + ... + 9) = 4,500,000.
        sum_grp = 0;
        for (r.go_top(); !r.eof(); r.skip(1)) sum_grp += r.value(QStringLiteral("amount")).as_double();
        // r refers to the cursor of this window's result, so the release comes after the last read
        // through it.
        gw->Release();
        QApplication::processEvents();
    }

    sqlite3* db = nullptr;
    // sqlite3's tables are held in memory, so its times include no database file on disk.
    sqlite3_open(":memory:", &db);
    auto exec = [&](const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); };
    exec("create table t (num integer, name text, amount real)");
    // One transaction spans the filling of both tables. Without it each insert would be a
    // transaction of its own.
    exec("begin");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "insert into t values (?,?,?)", -1, &ins, nullptr);
    for (int i = 1; i <= rows; ++i) {
        const QByteArray nm = name_of(i).toUtf8();
        sqlite3_bind_int(ins, 1, i);
        // SQLITE_TRANSIENT makes sqlite3 copy the text, as nm is gone at the end of each pass.
        sqlite3_bind_text(ins, 2, nm.constData(), int(nm.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(ins, 3, i % 10);
        sqlite3_step(ins);
        // A stepped statement must be reset before it can be bound again. Old bindings survive a
        // reset, but all three are set anew in each pass.
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    exec("create table n (name text, num integer, note text)");
    // The handle is free for reuse because the first statement has been finalized.
    sqlite3_prepare_v2(db, "insert into n values (?,?,?)", -1, &ins, nullptr);
    for (int i = 1; i <= rows; ++i) {
        const QByteArray nm = name_of(i).toUtf8(), nt = note_of(i).toUtf8();
        sqlite3_bind_text(ins, 1, nm.constData(), int(nm.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(ins, 2, i);
        sqlite3_bind_text(ins, 3, nt.constData(), int(nt.size()), SQLITE_TRANSIENT);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    exec("commit");
    // Gives -1 when the query yields no row. It also serves for sum(num): the sum over an empty
    // table is NULL, which reads as 0, just as num_sum gives for an empty result.
    auto count = [&](const char* sql) {
        sqlite3_stmt* q = nullptr;
        qint64 n = -1;
        sqlite3_prepare_v2(db, sql, -1, &q, nullptr);
        if (sqlite3_step(q) == SQLITE_ROW) n = sqlite3_column_int64(q, 0);
        sqlite3_finalize(q);
        return n;
    };
    for (int k = 0; k < 3; ++k) {
        // The tables of the previous repetition are dropped before the clock starts. Those of the
        // last one stay for the counts after the loop.
        exec("drop table if exists r; drop table if exists g");
        auto t0 = std::chrono::steady_clock::now();
        exec("create table r as select * from t where amount = 3");
        t_sq_sel.push_back(secs_since(t0));
        t0 = std::chrono::steady_clock::now();
        exec("create table g as select name, count(*) as dups, sum(amount) as amount from t group by name");
        t_sq_grp.push_back(secs_since(t0));
        exec("drop table if exists w; drop table if exists m");
        t0 = std::chrono::steady_clock::now();
        // UNION also removes equal rows, but num differs in every row, so none is lost. sqlite3's
        // built-in upper() changes ASCII letters only, which does not matter for a digit.
        exec(
            "create table w as select * from n where upper(name) like '%3%' union select * from n where upper(name) "
            "like '%7%'");
        t_sq_words.push_back(secs_since(t0));
        t0 = std::chrono::steady_clock::now();
        exec("create table m as select * from n where note like '%Ромашка%'");
        t_sq_memo.push_back(secs_since(t0));
    }
    n_sq_words = count("select count(*) from w");
    n_sq_memo = count("select count(*) from m");
    sum_sq_words = count("select sum(num) from w");
    sum_sq_memo = count("select sum(num) from m");
    n_sq_sel = count("select count(*) from r");
    n_sq_grp = count("select count(*) from g");
    sqlite3_stmt* q = nullptr;
    // Read apart from count(), which returns whole numbers, because this sum is a real.
    sqlite3_prepare_v2(db, "select sum(amount) from g", -1, &q, nullptr);
    if (sqlite3_step(q) == SQLITE_ROW) sum_sq_grp = sqlite3_column_double(q, 0);
    sqlite3_finalize(q);
    sqlite3_close(db);

    std::printf(
        "value selection of %d rows: ours %s (%lld rows; first screen %s), sqlite3 CREATE TABLE AS SELECT %s (%lld "
        "rows)\n",
        rows, qPrintable(range(t_sel)), n_sel, qPrintable(range(t_screen)), qPrintable(range(t_sq_sel)), n_sq_sel);
    std::printf(
        "grouping by a text column with count and sum: ours %s (%lld groups, sum %.2f), sqlite3 GROUP BY %s (%lld "
        "groups, sum %.2f)\n",
        qPrintable(range(t_grp)), n_grp, sum_grp, qPrintable(range(t_sq_grp)), n_sq_grp, sum_sq_grp);
    // Each repetition's own ratio: ours' k-th run beside sqlite3's k-th.
    std::printf("ratio ours / sqlite3 of each repetition: value selection %.2f to %.2f, grouping %.2f to %.2f\n",
                bench_check::ratios(t_sel, t_sq_sel).lo, bench_check::ratios(t_sel, t_sq_sel).hi,
                bench_check::ratios(t_grp, t_sq_grp).lo, bench_check::ratios(t_grp, t_sq_grp).hi);
    std::printf(
        "selection word by word (2 words): ours %s (%lld rows, num sum %lld), ours through SQLite %s (%lld rows, "
        "num sum %lld), sqlite3 UNION %s (%lld rows, num sum %lld)\n",
        qPrintable(range(t_words[1])), n_words[1], sum_words[1], qPrintable(range(t_words[0])), n_words[0],
        sum_words[0], qPrintable(range(t_sq_words)), n_sq_words, sum_sq_words);
    std::printf(
        "memo contains selection: ours %s (%lld rows, num sum %lld), ours through SQLite %s (%lld rows, num sum "
        "%lld), sqlite3 LIKE %s (%lld rows, num sum %lld)\n",
        qPrintable(range(t_memo[1])), n_memo[1], sum_memo[1], qPrintable(range(t_memo[0])), n_memo[0], sum_memo[0],
        qPrintable(range(t_sq_memo)), n_sq_memo, sum_sq_memo);
    std::printf("ratio ours / sqlite3 of each repetition: word by word %.2f to %.2f, memo contains %.2f to %.2f\n",
                bench_check::ratios(t_words[1], t_sq_words).lo, bench_check::ratios(t_words[1], t_sq_words).hi,
                bench_check::ratios(t_memo[1], t_sq_memo).lo, bench_check::ratios(t_memo[1], t_sq_memo).hi);
    // The counts and sums are those of the last repetition, as each run overwrites them. The group
    // sums are doubles added in possibly different orders, so they may differ by less than half a
    // hundredth; all else must be equal.
    const bool same = n_sel == n_sq_sel && n_grp == n_sq_grp && qAbs(sum_grp - sum_sq_grp) < 0.005 &&
                      n_words[1] == n_sq_words && n_words[0] == n_sq_words && n_memo[1] == n_sq_memo &&
                      n_memo[0] == n_sq_memo && sum_words[1] == sum_sq_words && sum_words[0] == sum_sq_words &&
                      sum_memo[1] == sum_sq_memo && sum_memo[0] == sum_sq_memo;
    if (!same) std::fprintf(stderr, "the results differ\n");
    // The browse window on big is released before the session closes the tables under it.
    top->Release();
    tables::session(1).close_all();
    return same ? 0 : 1;
}
