// The flat import to the server of 100,000 lines of six TAB cells, run
// through the import window into the test server (scripts/pg), beside psql's
// \copy of the same rows into a table of the same layout, in the same run.
// Both tables' rows (count and a digest of num and the six cells) are
// printed; the run fails when they differ.
//
//   eval "$(scripts/pg start)"; ./build/server_import_bench; scripts/pg stop
#include "bench_check.h"

#include "core/codepage.h"
#include "core/paths.h"
#include "core/saved_vars.h"
#include "core/textfile.h"
#include "core/vars.h"
#include "import/import_forms.h"
#include "import/importexp.h"
#include "server/connection.h"
#include "server/connection_string.h"
#include "suite/audit_tables.h"
#include "suite/suite_forms.h"
#include "ui/forms.h"
#include "ui/scripted_prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

// Times two ways of loading the same generated rows into the server and reports how near the
// form's rate comes to that of psql. data_file() writes the rows once in two encodings, window()
// prepares the form once, and both benchmarks take a new table name from fresh_table() for every
// run. Seconds gather in t_import and t_copy, table contents in import_rows and copy_rows, and
// main() reads these after the benchmarks have finished. The line count has to be settled before
// the first data_file() call, because the files are not written again.
int lines = 100000;

// A function-local static, so the folder is made at first use, inside main(), and removed with its
// files when the process ends.
QTemporaryDir& dir() {
    static QTemporaryDir d;
    return d;
}
QString in_dir(const QString& name) { return dir().path() + QLatin1Char('/') + name; }

QString env(const char* n) { return qEnvironmentVariable(n); }

// The export and the same rows as \copy reads them (the columns order7 fills).
const QString& data_file() {
    // The path doubles as the "already written" mark: a later call returns at once, so both
    // benchmarks load the same files.
    static QString path;
    if (!path.isEmpty()) return path;
    path = in_dir("export.txt");
    const QStringList names = {"ООО Ромашка", "АО Вектор", "ИП Сидоров", "ЗАО Звезда"};
    const QStringList accounts = {"60.01", "62.02", "51", "76.09", "90.01"};
    // The fixed seed gives the same rows in every run of the program, which keeps timings of
    // different runs comparable.
    std::mt19937 rng(7);
    QFile f(path), c(in_dir("copy.tsv"));
    if (!f.open(QIODevice::WriteOnly) || !c.open(QIODevice::WriteOnly)) std::abort();
    for (int i = 0; i < lines; ++i) {
        // The draws run from left to right in the braced list. The amount is 0.00 to 99999.99: a
        // draw of 1234567 becomes "12345.67". No cell holds a TAB or a backslash, so the same text
        // needs no escaping in either file.
        const QStringList cells = {QStringLiteral("%1.%2.2024").arg(1 + int(rng() % 28)).arg(1 + int(rng() % 12)),
                                   QStringLiteral("ПП-%1").arg(i),
                                   accounts[int(rng() % accounts.size())],
                                   accounts[int(rng() % accounts.size())],
                                   QString::number(double(rng() % 10000000) / 100, 'f', 2),
                                   names[int(rng() % names.size())]};
        // The window's file is Windows-1251 with CRLF ends; the psql file below is UTF-8 with LF
        // ends.
        f.write(core::to_cp1251(cells.join(u'\t')) + "\r\n");
        // The \copy command names no columns, so this row must keep the column order of the create
        // table in BM_PsqlCopy: pro, primo, num, the six cells, then da to mtext2. num counts from
        // 1, so line i = 0 is stored as 1.
        QStringList row = {QStringLiteral(" "), QStringLiteral(" "), QString::number(i + 1)};
        row += cells;
        // The ten values after the cells: zeros for the numeric columns, a blank for otvet, inoe
        // and doc, and for mtext2 the six cells run together without a separator.
        row << "0"
            << "0"
            << " "
            << " "
            << "0"
            << "0"
            << "0"
            << "0"
            << " " << cells.join(QString());
        c.write(row.join(u'\t').toUtf8() + "\n");
    }
    return path;
}

// One entry a repetition, in seconds; main() prints their ranges and the ratios between the two
// lists.
std::vector<double> t_import, t_copy;
// Each repetition overwrites its own text, so main() compares the last table of either side.
QString import_rows, copy_rows;

// Builds a working folder with its settings file and tables, then opens the form on it. The steps
// run in this order because the form is opened last, on a folder that is already complete. Later
// calls return the same form, so the setup is paid once and stays out of the timings.
textimport::Importexp* window() {
    static textimport::Importexp* w = nullptr;
    if (w) return w;
    // Both folder names keep their closing slash, as file names are appended to them directly.
    const QString work = in_dir("work/"), prog = work + "program/";
    QDir().mkpath(prog);
    core::MMConst m;
    m.values.emplace_back(QStringLiteral("mma4"), core::Value::text(core::quote_folder(work)));
    m.values.emplace_back(QStringLiteral("mma5"), core::Value::text(core::quote_folder(prog)));
    m.values.emplace_back(QStringLiteral("mmpath_prog"), core::Value::text(prog));
    const QString dsn = env("AUDITDESK_PG_DSN");
    // Server and login are cut out of the connection string; database and password come from their
    // own environment variables.
    m.connection.server = server::connection_value(dsn, QStringLiteral("server"));
    m.connection.database = env("AUDITDESK_PG_DATABASE");
    m.connection.login = server::connection_value(dsn, QStringLiteral("uid"));
    m.connection.password = env("AUDITDESK_PG_PASSWORD");
    m.connection.server_on = true;
    core::write_mmconst(work + QStringLiteral("MMConst"), m);
    suite::create_audit_tables(work);
    suite::register_suite_forms();
    textimport::register_import_forms();
    core::set_default_folder(work);
    // open() gives a general form, so the cast checks that the name led to the expected class.
    // Without the form there is nothing to measure, hence the abort.
    w = qobject_cast<textimport::Importexp*>(ui::forms().open(QStringLiteral("Importexp")));
    if (!w) std::abort();
    // Index 1 is the second entry, as the box counts from 0. The click handler is then called
    // directly, as the benchmark has no user to click.
    w->Combo9->setCurrentIndex(1);
    w->Combo9_click();
    // The form's text field gets the masked string; the password itself went into the settings
    // above.
    w->Text8->setText(server::mask_password(dsn));
    return w;
}

int table_no = 0;
// The process id keeps runs against one server apart and the counter keeps the tables of one run
// apart: process 4711 makes bench_4711_1, bench_4711_2 and so on, across both benchmarks.
QString fresh_table() { return QStringLiteral("bench_%1_%2").arg(QCoreApplication::applicationPid()).arg(++table_no); }

// Opens its own connection, so it counts what another session can see. Any failure gives -1, which
// cannot equal a real row count and so reads as lost rows.
qint64 count_rows(const QString& table) {
    server::Connection c;
    server::Rows r;
    if (!c.connect(env("AUDITDESK_PG_DSN")) || !c.execute("select count(*) from " + c.dialect().dbo_table(table), &r) ||
        r.rows.empty())
        return -1;
    return qint64(r.rows[0][0].as_double());
}

// What a table holds: its row count and a digest of num and the six cells in num order.
QString table_rows(const QString& table) {
    // Sorting by num inside string_agg makes the digest independent of the order in which the
    // server stored the rows. The first 12 hex digits of the MD5 are enough to show a difference
    // in print.
    server::Connection c;
    server::Rows r;
    if (!c.connect(env("AUDITDESK_PG_DSN")) ||
        !c.execute("select count(*), md5(string_agg(concat_ws('|', num, column1, column2, column3, column4, column5, "
                   "column6), chr(10) order by num)) from " +
                       c.dialect().dbo_table(table),
                   &r) ||
        r.rows.empty() || r.rows[0].size() < 2)
        return QStringLiteral("(not read)");
    return QStringLiteral("%1 rows, digest %2")
        .arg(qint64(r.rows[0][0].as_double()))
        .arg(r.rows[0][1].as_string().left(12));
}

void BM_ServerFlatImport(benchmark::State& state) {
    // The files and the form are made ready before the loop, so neither is part of a timing.
    const QString src = data_file();
    textimport::Importexp* w = window();
    auto prompts = std::make_shared<ui::ScriptedPrompts>();
    // Sends the form's questions to the script; a dialog on screen would wait for an answer for
    // ever.
    ui::set_prompts(prompts);
    for (auto _ : state) {
        const QString t = fresh_table();
        w->Text1->setText(t);
        w->tabl_str->setText(src);
        // The answers have to be queued before the click, as the handler asks while it runs: Yes
        // to the first question, No to the second.
        prompts->expect(QStringLiteral("импорт произвести?"), ui::Answer::Yes);
        prompts->expect(QStringLiteral("импорт производить по карретке"), ui::Answer::No);
        // Just the click is timed; the counting and the digest come after the clock has been read.
        const auto t0 = std::chrono::steady_clock::now();
        w->Command8_click();
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // SkipWithError marks the benchmark's own report, while bench_check::fail feeds the exit
        // code that main() returns. Both are needed for a loss to show in both places.
        if (count_rows(t) != lines) {
            state.SkipWithError("rows lost");
            bench_check::fail(QStringLiteral("import: rows lost"));
        }
        import_rows = table_rows(t);
        t_import.push_back(secs);
        // UseManualTime takes the time from here, so the checks after the click do not count.
        state.SetIterationTime(secs);
        state.counters["rows_per_s"] = lines / secs;
    }
}

void BM_PsqlCopy(benchmark::State& state) {
    // Called for its side effect: copy.tsv must exist even when a filter on the command line
    // leaves the import benchmark out.
    data_file();
    const QString psql =
        qEnvironmentVariable("AUDITDESK_PG_BIN", QStringLiteral("/usr/lib/postgresql/15/bin")) + "/psql";
    for (auto _ : state) {
        const QString t = fresh_table();
        {
            // The same table as the import makes.
            server::Connection c;
            // The table is made before the clock starts and in a scope of its own, so this
            // connection object is gone when psql begins.
            if (!c.connect(env("AUDITDESK_PG_DSN")) ||
                !c.execute(
                    "create table dbo." + t +
                    " (pro char(10), primo text, num numeric(10,0) not null, column1 char(245), column2 char(245), "
                    "column3 char(245), column4 char(245), column5 char(245), column6 char(245), da numeric(1,0), "
                    "net numeric(1,0), otvet text, inoe text, oborus_d2 double precision, kurs2 double precision, "
                    "oborus_k2 double precision, vib numeric(1,0), doc char(10), mtext2 text, primary key (num))")) {
                state.SkipWithError("create table failed");
                bench_check::fail(QStringLiteral("psql \\copy: create table failed"));
                return;
            }
        }
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("PGPASSWORD"), env("AUDITDESK_PG_PASSWORD"));  // never on the command line
        p.setProcessEnvironment(e);
        // The time covers the start of psql and its login as well as the copy.
        const auto t0 = std::chrono::steady_clock::now();
        // -X keeps a user's psqlrc out of the run. \copy reads the file on the client side, so the
        // server needs no access to the temporary folder.
        p.start(psql, {"-X", "-q", "-h", env("AUDITDESK_PG_HOST"), "-p", env("AUDITDESK_PG_PORT"), "-U",
                       env("AUDITDESK_PG_USER"), "-d", env("AUDITDESK_PG_DATABASE"), "-c",
                       "\\copy dbo." + t + " from '" + in_dir("copy.tsv") + "'"});
        // The limit is ten minutes, in milliseconds. waitForFinished also returns false when psql
        // could not be started, so a wrong AUDITDESK_PG_BIN ends here too.
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError("psql failed");
            bench_check::fail(QStringLiteral("psql \\copy failed"));
            return;
        }
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (count_rows(t) != lines) {
            state.SkipWithError("rows lost");
            bench_check::fail(QStringLiteral("psql \\copy: rows lost"));
        }
        copy_rows = table_rows(t);
        t_copy.push_back(secs);
        state.SetIterationTime(secs);
        state.counters["rows_per_s"] = lines / secs;
    }
}

// One iteration a repetition, so every timed load meets an empty table; three repetitions give the
// range that main() prints.
BENCHMARK(BM_ServerFlatImport)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PsqlCopy)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform plugin when it is built. With
    // offscreen no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (env("AUDITDESK_PG_DSN").isEmpty()) {
        std::fprintf(stderr, "no test server: run eval \"$(scripts/pg start)\" first\n");
        return 1;
    }
    // Has to happen before the benchmarks run, as data_file() reads the count when it writes the
    // files.
    if (const QString n = env("AD_BENCH_ROWS"); !n.isEmpty()) lines = n.toInt();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A filter or a failure can leave one list empty, and then there is no range or ratio to
    // print.
    if (!t_import.empty() && !t_copy.empty()) {
        // Time of \copy over time of the import equals the import's rate as a share of \copy's: 1
        // s against 5 s gives 0.20.
        const auto a = bench_check::range(t_import), b = bench_check::range(t_copy),
                   share = bench_check::ratios(t_copy, t_import);
        std::printf("\nflat server import of %d lines, %zu runs:\n", lines, t_import.size());
        // The longest time gives the lowest rate, so hi is divided first: 100,000 lines in 2.0 to
        // 2.5 s print as 40000 to 50000 rows/s.
        std::printf("  import %.3f to %.3f s (%.0f to %.0f rows/s), psql \\copy %.3f to %.3f s (%.0f to %.0f rows/s)\n",
                    a.lo, a.hi, lines / a.hi, lines / a.lo, b.lo, b.hi, lines / b.hi, lines / b.lo);
        std::printf("  share of \\copy's rate of each run %.2f to %.2f (goal: at least 0.10)\n", share.lo, share.hi);
    }
    bench_check::same(QStringLiteral("table after the import / after \\copy"), import_rows, copy_rows);
    // Done while the QApplication still lives, as widgets must not outlast it. The pointer kept in
    // window() is not to be used after this.
    ui::forms().clear_for_tests();
    return bench_check::verdict("server_import_bench");
}
