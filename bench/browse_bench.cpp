// The write-back of a browse window's rows, beside a peer doing the same work
// on the same rows in the same run:
//  - server: 100,000 changed rows sent to the test server (one parameterised
//    UPDATE per row, with progress), beside psql loading the same rows into a
//    temporary table and running one UPDATE ... FROM it (load and update timed);
//  - local: 1,000,000 changed rows written into the source table file joined
//    on num (one buffered update and its commit, with progress), beside
//    sqlite3 running UPDATE ... FROM a table of the same rows on num.
// Both sides are checked to reach the same result (the rows that hold the new
// values are counted and printed).
//
//   eval "$(scripts/pg start)"; ./build/browse_bench; scripts/pg stop
//   AD_BENCH_ROWS (local rows, default 10^6), AD_BENCH_SERVER_ROWS (10^5);
//   without a test server only the local pair runs.
#include "bench_check.h"

#include "browse/write_back.h"
#include "core/codepage.h"
#include "server/connection.h"
#include "server/connection_string.h"
#include "shell/ponstatus.h"
#include "tables/cursor.h"
#include "tables/row_set.h"
#include "tables/session.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Times the write-backs with Google Benchmark and collects their figures in the globals below.
// Each BM_ function prepares its data outside the measured span, appends the seconds of its pass
// to its own vector and afterwards counts the rows that carry the new name. Once the benchmarks
// have run, main turns the vectors into ranges and ratios and the counts into the exit status. The
// psql side prepares its table with the same helper as our server side, and the files of the run
// share one temporary folder.
int local_rows = 1000000;
int server_rows = 100000;
// Seconds in the order of the repetitions. The ratios pair element i of one vector with element i
// of its peer, so these must not be sorted in place.
std::vector<double> t_local, t_sqlite, t_server, t_psql;
// -1 means that no count was taken; a real count is 0 or more.
qint64 n_local = -1, n_sqlite = -1, n_server = -1, n_psql = -1;

QString env(const char* n) { return qEnvironmentVariable(n); }

QTemporaryDir& dir() {
    // Created on the first call and removed with its files when the program's statics are
    // destroyed, after main has returned.
    static QTemporaryDir d;
    return d;
}
QString in_dir(const QString& name) { return dir().path() + QLatin1Char('/') + name; }

// Prompts that show nothing: the progress text costs what it costs, unrecorded.
class Quiet : public ui::Prompts {
public:
    // Answers Ok at once, so a message raised during a run can't stop it to wait for a user.
    ui::Answer message(const ui::Message&) override { return ui::Answer::Ok; }
    void wait(const QString&, double) override {}
    void wait_clear() override {}
    void status(const QString&) override {}
    void status_visible(bool) override {}
    void run_modal(QWidget*) override {}
};

// The steady clock isn't moved by changes to the system time, so a measured span can't jump or
// turn negative.
double secs_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The counting queries look for the first 10 characters, "новое имя " with its closing space. A
// change to this prefix has to be made in each of them too, or the counts drop to 0.
QString new_name(int i) { return QStringLiteral("новое имя %1").arg(i); }

// num N(10), name C(30), amount N(12,2); `fresh` names the rows "новое имя i".
tables::Cursor& make_table(tables::Session& s, const QString& alias, int n, bool fresh) {
    tables::Cursor& c =
        s.create_table(in_dir(alias + ".dbf"), {{"num", 'N', 10}, {"name", 'C', 30}, {"amount", 'N', 12, 2}},
                       {.alias = alias, .area = 0});
    tables::Cursor::Appender app(c);
    for (int i = 1; i <= n; ++i)
        app.add({core::Value::number(i, 10, 0),
                 core::Value::text(fresh ? new_name(i) : QStringLiteral("имя %1").arg(i)),
                 core::Value::number(fresh ? i * 2.5 : i, 12, 2)});
    app.flush();
    c.go_top();
    return c;
}

void BM_LocalWriteBack(benchmark::State& state) {
    tables::Session& s = tables::session(1);
    // The function is called again for each repetition; the flag keeps the two tables from being
    // created a second time.
    static bool made = false;
    if (!made) {
        make_table(s, QStringLiteral("src"), local_rows, false);
        // Only "shown" stays open, to be fetched by its alias below; the write-back receives the
        // source table as a file path.
        s.close(QStringLiteral("src"));
        make_table(s, QStringLiteral("shown"), local_rows, true);
        made = true;
    }
    tables::Cursor& shown = s.get(QStringLiteral("shown"));
    shell::ponstatus bar;
    for (auto _ : state) {
        // The clock starts before the row set and the view are built, so their cost counts as part
        // of our write-back.
        const auto t0 = std::chrono::steady_clock::now();
        tables::RowSet rows(shown);
        const std::vector<qint64> view = browse::rows_in_view(shown, rows, {});
        const browse::WriteBackResult r =
            browse::local_write_back(shown, rows, view, in_dir("src.dbf"), {},
                                     [&](qint64 k, qint64 n) { bar.drawstatus(double(k), double(n), "shown"); });
        const double t = secs_since(t0);
        if (!r.ok) state.SkipWithError(r.message.toStdString().c_str());
        t_local.push_back(t);
        state.SetIterationTime(t);
    }
    // Counted after the clock has stopped, through a separate alias on the same file. With the
    // default size, a full write-back gives 1000000.
    tables::Cursor& c = s.use(in_dir("src.dbf"), {.alias = QStringLiteral("chk"), .again = true, .area = 0});
    n_local = c.count(QStringLiteral("LEFT(name, 10) == 'новое имя '"));
    s.close(QStringLiteral("chk"));
}

void BM_SqliteUpdateFrom(benchmark::State& state) {
    sqlite3* db = nullptr;
    const QByteArray file = in_dir("peer.sqlite").toUtf8();
    // Each repetition starts from a new database. With the old file left in place, the tables
    // would already exist and the inserts would collide on their primary keys.
    QFile::remove(QString::fromUtf8(file));
    sqlite3_open(file.constData(), &db);
    auto exec = [&](const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); };
    // An integer primary key is SQLite's own row key, so the join on num needs no further index.
    exec(
        "create table t (num integer primary key, name text, amount real);"
        "create table s (num integer primary key, name text, amount real);");
    // One transaction for all the inserts; otherwise each would be committed on its own and the
    // untimed preparation would take far longer.
    exec("begin");
    sqlite3_stmt* ins_t = nullptr;
    sqlite3_stmt* ins_s = nullptr;
    sqlite3_prepare_v2(db, "insert into t values (?,?,?)", -1, &ins_t, nullptr);
    sqlite3_prepare_v2(db, "insert into s values (?,?,?)", -1, &ins_s, nullptr);
    for (int i = 1; i <= local_rows; ++i) {
        const QByteArray old_name = QStringLiteral("имя %1").arg(i).toUtf8(), fresh = new_name(i).toUtf8();
        sqlite3_bind_int(ins_t, 1, i);
        // SQLITE_TRANSIENT makes SQLite copy the text, as the byte arrays live only for one pass
        // of the loop.
        sqlite3_bind_text(ins_t, 2, old_name.constData(), int(old_name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(ins_t, 3, i);
        sqlite3_step(ins_t);
        // A stepped statement must be reset before new values can be bound to it.
        sqlite3_reset(ins_t);
        sqlite3_bind_int(ins_s, 1, i);
        sqlite3_bind_text(ins_s, 2, fresh.constData(), int(fresh.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(ins_s, 3, i * 2.5);
        sqlite3_step(ins_s);
        sqlite3_reset(ins_s);
    }
    sqlite3_finalize(ins_t);
    sqlite3_finalize(ins_s);
    exec("commit");
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // No transaction is open here, so SQLite commits as the statement ends and the commit
        // falls within the measured time.
        exec("update t set num = s.num, name = s.name, amount = s.amount from s where t.num = s.num");
        const double t = secs_since(t0);
        t_sqlite.push_back(t);
        state.SetIterationTime(t);
    }
    sqlite3_stmt* q = nullptr;
    // substr counts characters of a text value, not UTF-8 bytes, so 10 covers the whole Cyrillic
    // prefix.
    sqlite3_prepare_v2(db, "select count(*) from t where substr(name, 1, 10) = 'новое имя '", -1, &q, nullptr);
    if (sqlite3_step(q) == SQLITE_ROW) n_sqlite = sqlite3_column_int64(q, 0);
    sqlite3_finalize(q);
    sqlite3_close(db);
}

// ---- server ----------------------------------------------------------------

bool server_table(server::Connection& c, const QString& t) {
    // The steps are chained, so the first failure stops the rest and returns false. Success leaves
    // rows 1 to server_rows under their old names, which gives each timed pass unchanged rows to
    // work on.
    return c.execute("drop table if exists dbo." + t) &&
           c.execute("create table dbo." + t +
                     " (num numeric(10,0) not null primary key, name varchar(30), amount numeric(12,2))") &&
           c.execute("insert into dbo." + t + " select g, 'имя ' || g, g from generate_series(1, " +
                     QString::number(server_rows) + ") g");
}

qint64 fresh_on_server(server::Connection& c, const QString& t) {
    server::Rows r;
    // A failed query or an empty answer gives -1, which can't be mistaken for a count of no rows.
    if (!c.execute("select count(*) from dbo." + t + " where name like 'новое имя %'", &r) || r.rows.empty()) return -1;
    return qint64(r.rows[0][0].as_double());
}

void BM_ServerWriteBack(benchmark::State& state) {
    tables::Session& s = tables::session(1);
    server::Connection c;
    if (!c.connect(env("AUDITDESK_PG_DSN"))) {
        // Returning before any time is stored leaves t_server empty, which the summary prints as
        // "-".
        state.SkipWithError("no test server");
        return;
    }
    tables::Cursor& shown = make_table(s, QStringLiteral("sshown"), server_rows, true);
    // The password is handed over separately because the target below carries the connection
    // string with it stripped.
    browse::set_server_password(env("AUDITDESK_PG_PASSWORD"));
    const browse::ServerTarget target{QStringLiteral("dbo.bwb"), server::strip_password(env("AUDITDESK_PG_DSN")), {}};
    shell::ponstatus bar;
    for (auto _ : state) {
        if (!server_table(c, QStringLiteral("bwb"))) {
            state.SkipWithError("table not made");
            return;
        }
        const auto t0 = std::chrono::steady_clock::now();
        tables::RowSet rows(shown);
        const std::vector<qint64> view = browse::rows_in_view(shown, rows, {});
        browse::ServerNotices notices;
        notices.per_row_wait = true;
        // The write-back is given the target, not the connection c, which serves only to make the
        // table and count its rows.
        const browse::WriteBackResult r = browse::server_write_back(
            shown, rows, view, target, [&](qint64 k, qint64 n) { bar.drawstatus(double(k), double(n), "sshown"); },
            notices);
        const double t = secs_since(t0);
        if (!r.ok) state.SkipWithError(r.message.toStdString().c_str());
        t_server.push_back(t);
        state.SetIterationTime(t);
    }
    n_server = fresh_on_server(c, QStringLiteral("bwb"));
    // Frees the alias, since the next repetition creates "sshown" again.
    s.close(QStringLiteral("sshown"));
}

void BM_PsqlUpdateFrom(benchmark::State& state) {
    server::Connection c;
    if (!c.connect(env("AUDITDESK_PG_DSN"))) {
        state.SkipWithError("no test server");
        return;
    }
    {
        // The inner block closes both files at its end, which puts their buffered content on disk
        // before psql reads them.
        QFile f(in_dir("rows.tsv"));
        if (!f.open(QIODevice::WriteOnly)) std::abort();
        QByteArray out;
        // Tab is the default separator of COPY's text format. Row 3 becomes "3", "новое имя 3" and
        // "7.50", with tabs between.
        for (int i = 1; i <= server_rows; ++i)
            out += QStringLiteral("%1\t%2\t%3\n").arg(i).arg(new_name(i)).arg(i * 2.5, 0, 'f', 2).toUtf8();
        f.write(out);
        QFile sql(in_dir("update.sql"));
        if (!sql.open(QIODevice::WriteOnly)) std::abort();
        // \copy has psql read the file on the client side, so the server needs no access to the
        // temporary folder. The temporary table ends with its session, so the same script can run
        // in each repetition.
        sql.write(("create temp table tmp (num numeric(10,0), name varchar(30), amount numeric(12,2));\n"
                   "\\copy tmp from '" +
                   in_dir("rows.tsv") +
                   "'\n"
                   "update dbo.bwp set num = tmp.num, name = tmp.name, amount = tmp.amount from tmp where dbo.bwp.num "
                   "= tmp.num;\n")
                      .toUtf8());
    }
    const QString psql = env("AUDITDESK_PG_BIN").isEmpty() ? QStringLiteral("psql") : env("AUDITDESK_PG_BIN") + "/psql";
    for (auto _ : state) {
        if (!server_table(c, QStringLiteral("bwp"))) {
            state.SkipWithError("table not made");
            return;
        }
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("PGPASSWORD"), env("AUDITDESK_PG_PASSWORD"));  // never on the command line
        p.setProcessEnvironment(e);
        // The span covers starting psql and connecting as well as the load and the update.
        const auto t0 = std::chrono::steady_clock::now();
        // -X keeps a user's psqlrc out of the run. ON_ERROR_STOP makes an error in the script give
        // a non-zero exit code; without it psql would carry on and the check below would see
        // success.
        p.start(psql,
                {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", env("AUDITDESK_PG_HOST"), "-p", env("AUDITDESK_PG_PORT"),
                 "-U", env("AUDITDESK_PG_USER"), "-d", env("AUDITDESK_PG_DATABASE"), "-f", in_dir("update.sql")});
        // Waits at most 600000 ms, which is ten minutes; the wait also fails when psql couldn't be
        // started.
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError("psql failed");
            return;
        }
        const double t = secs_since(t0);
        t_psql.push_back(t);
        state.SetIterationTime(t);
    }
    n_psql = fresh_on_server(c, QStringLiteral("bwp"));
}

// One iteration and three repetitions call the function three times with one timed pass each.
// Manual time makes the library report the value given to SetIterationTime, which leaves the
// preparation out.
BENCHMARK(BM_LocalWriteBack)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteUpdateFrom)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Takes a copy, so sorting leaves the caller's vector in repetition order. Times of 2.5, 2.1 and
// 2.3 give "2.10 to 2.50 s".
QString range(std::vector<double> v) {
    if (v.empty()) return QStringLiteral("-");
    std::sort(v.begin(), v.end());
    return QStringLiteral("%1 to %2 s").arg(v.front(), 0, 'f', 2).arg(v.back(), 0, 'f', 2);
}

}  // namespace

int main(int argc, char** argv) {
    // Must be set before the QApplication is built, which picks its platform plugin then;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::set_prompts(std::make_shared<Quiet>());
    if (const QString n = env("AD_BENCH_ROWS"); !n.isEmpty()) local_rows = n.toInt();
    if (const QString n = env("AD_BENCH_SERVER_ROWS"); !n.isEmpty()) server_rows = n.toInt();
    const bool with_server = !env("AUDITDESK_PG_DSN").isEmpty();
    if (with_server) {
        // Registered at run time because it depends on the environment, and before
        // RunSpecifiedBenchmarks, which runs only what is registered by then.
        benchmark::RegisterBenchmark("BM_ServerWriteBack", BM_ServerWriteBack)
            ->Iterations(1)
            ->Repetitions(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_PsqlUpdateFrom", BM_PsqlUpdateFrom)
            ->Iterations(1)
            ->Repetitions(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    // Takes the library's own --benchmark_ options out of argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nlocal write-back of %d rows: ours %s (%lld rows written), sqlite3 UPDATE ... FROM %s (%lld rows)\n",
                local_rows, qPrintable(range(t_local)), n_local, qPrintable(range(t_sqlite)), n_sqlite);
    if (!t_local.empty() && !t_sqlite.empty())
        std::printf("  ours / sqlite3 of each repetition: %.2f to %.2f (goal: at most 2)\n",
                    bench_check::ratios(t_local, t_sqlite).lo, bench_check::ratios(t_local, t_sqlite).hi);
    if (with_server) {
        std::printf("server write-back of %d rows: ours %s (%lld rows), psql load + UPDATE ... FROM %s (%lld rows)\n",
                    server_rows, qPrintable(range(t_server)), n_server, qPrintable(range(t_psql)), n_psql);
        // Both sides handle the same number of rows, so rates compare as the inverse of times, and
        // psql's time is the one on top: 2 s for psql and 10 s for ours give 0.200.
        if (!t_server.empty() && !t_psql.empty())
            std::printf("  our rate as a share of psql's of each repetition: %.3f to %.3f (goal: at least 0.10)\n",
                        bench_check::ratios(t_psql, t_server).lo, bench_check::ratios(t_psql, t_server).hi);
    }
    // Only the row counts decide the exit status; the goals printed above don't affect it. The
    // server counts matter only when a test server was configured.
    const bool same = n_local == n_sqlite && (!with_server || n_server == n_psql);
    if (!same) std::fprintf(stderr, "the results differ\n");
    // The "shown" table is still open up to here; it is closed before the temporary folder is
    // removed at exit.
    tables::session(1).close_all();
    return same ? 0 : 1;
}
