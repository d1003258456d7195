// The smart grid on 10^6 records of the flat import's layout, offscreen or
// on the X display QT_QPA_PLATFORM=xcb names (xvfb-run), each figure beside
// the same work done by sqlite3 in the same run:
//   open       opening the grid window to the end of the first paint of its
//              rows (on X: once the server has shown the window; the clock
//              stops when the event loop first runs after the paint); the first
//              opening of the process is printed apart at the end. As in the
//              program, a main window (a stand-in with a text box in focus)
//              is on screen before; AD_BENCH_BARE=1 leaves it out
//              vs sqlite3 opening the database and reading the first screen
//   jump       Ctrl+End and Ctrl+Home with a repaint each (rows read counted)
//              vs sqlite3 reading the last screen by OFFSET and the first again
//   sort       a header double-click on pole1 to the first painted rows
//              vs sqlite3 ORDER BY c1 COLLATE RUSSIAN (the engine's order,
//              case folded) LIMIT of one screen
//   totals     the totals row over all records (SUM oborus_d, SUM oborus_k, COUNT pole1)
//              vs sqlite3 SUM, SUM, COUNT
// AD_BENCH_ROWS (1000000) and AD_BENCH_DIR (a folder under /tmp) change the
// run; the table and the database are made once and kept there.
// Both sides' results (the rows shown, the row jumped to, the first sorted
// row, the totals) are printed; the run fails when they differ.

#include "bench_check.h"
#include "first_paint.h"
#include "flat_table.h"
#include "sqlite_unicode.h"

#include "grid/grid_model.h"
#include "grid/grid_window.h"
#include "grid/itog_grid.h"
#include "grid/smart_grid.h"
#include "tables/row_set.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/prompts.h"
#include "ui/scripted_prompts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using flat_bench::rows;
using flat_bench::V;

QString dir() {
    static QString d = flat_bench::bench_dir("auditdesk-grid-view-bench");
    return d;
}

QString table_path() { return dir() + QStringLiteral("/flat%1.dbf").arg(rows()); }
QString sqlite_path() { return dir() + QStringLiteral("/flat%1.sqlite").arg(rows()); }

constexpr int screen_rows = 40;

// Makes the table and the database once (kept for later runs).
void prepare() {
    if (!QFile::exists(table_path())) {
        tables::Session& s = tables::session(1);
        auto& c = s.create_table(table_path(), flat_bench::layout(), {.alias = "gridflat", .area = 0});
        tables::Cursor::Appender app(c);
        std::vector<V> v;
        for (qint64 i = 0; i < rows(); ++i) {
            flat_bench::row(i, v);
            app.add(v);
        }
        app.flush();
        s.close("gridflat");
    }
    if (!QFile::exists(sqlite_path())) {
        sqlite3* db = nullptr;
        sqlite3_open(sqlite_path().toUtf8().constData(), &db);
        flat_bench::sqlite_create(db);
        flat_bench::sqlite_insert_rows(db, rows());
        sqlite3_close(db);
    }
}

// The imported table as the result viewer gets it: open, ordered by num.
tables::Cursor& open_table() {
    tables::Session& s = tables::session(1);
    if (tables::Cursor* c = s.cursor("gridflat")) return *c;
    auto& c = s.use(table_path(), {.alias = "gridflat", .area = 0});
    c.set_order(QStringLiteral("num"));
    c.go_top();
    return c;
}

// Reads every column of the rows of a query; answers the rows read, and
// their num (c8) in nums, their first column in firsts.
int sqlite_rows(sqlite3* db, const std::string& sql, std::vector<qint64>* nums = nullptr,
                QStringList* firsts = nullptr) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    int n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int k = 0; k < sqlite3_column_count(st); ++k) sqlite3_column_text(st, k);
        if (nums) nums->push_back(sqlite3_column_int64(st, 7));
        if (firsts) firsts->push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
        ++n;
    }
    sqlite3_finalize(st);
    return n;
}

// The model's column that shows a field.
int model_column(grid::smart_grid* g, const char* field) {
    auto* m = g->grid_model();
    for (int k = 0; k < m->columnCount(); ++k)
        if (m->headerData(k, Qt::Horizontal, Qt::DisplayRole)
                .toString()
                .trimmed()
                .compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            return k;
    return -1;
}

// The text of a cell of the grid, trimmed.
QString cell(grid::smart_grid* g, int row, int column) {
    return g->grid_model()->data(g->grid_model()->index(row, column), Qt::DisplayRole).toString().trimmed();
}

// Rows as "n rows: a..b".
QString num_span(qint64 n, qint64 first, qint64 last) {
    return QStringLiteral("%1 rows, num %2..%3").arg(n).arg(first).arg(last);
}

void press(QWidget* w, int key, Qt::KeyboardModifiers m) {
    QKeyEvent down(QEvent::KeyPress, key, m);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, m);
    QApplication::sendEvent(w, &up);
}

void report(benchmark::State& state, double ours, double peer) {
    state.SetIterationTime(ours);
    state.counters["ours_s"] = ours;
    state.counters["sqlite_s"] = peer;
    state.counters["speedup"] = peer / ours;
}

// Opens the grid window and waits until its rows have been painted: on an X
// display the paint comes when the server has shown the window. With a
// clock, painted_ns gets its reading at the end of that paint, and read the
// records read by then.
grid::grid_window* open_window(const QElapsedTimer* clock = nullptr, qint64* painted_ns = nullptr,
                               qint64* read = nullptr) {
    auto* w = qobject_cast<grid::grid_window*>(
        ui::forms().open(QStringLiteral("grid_window"), {V::text(QStringLiteral("gridflat")), V::number(1)}));
    grid::smart_grid* g = w->grdlistdocum();
    FirstPaint painted(g, clock);
    w->resize(1200, 900);
    w->show();
    QElapsedTimer limit;
    limit.start();
    while (!painted.done() && limit.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        painted.settle();
        if (!painted.done() && !QGuiApplication::platformName().startsWith(QLatin1String("xcb"))) {
            g->viewport()->repaint();  // offscreen: nothing exposes the window
            painted.settle();
        }
    }
    if (!painted.done()) bench_check::fail(QStringLiteral("the grid painted no rows in 10 s"));
    if (painted_ns) *painted_ns = painted.ended_ns();
    if (read) *read = painted.rows_read_at_end();
    return w;
}

// What the program has on screen before any grid opens: its main window with
// a text box in focus (the fonts, the style, the input method and the window
// system's first use are behind it then). AD_BENCH_BARE=1 leaves it out: the
// first opening then pays for them too.
void show_main_window_stand_in() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("main_window_stand_in"));
    w->setWindowTitle(QStringLiteral("Аудит"));
    auto* box = new QLineEdit(QStringLiteral("Рабочая папка: аудит 2026"), w);
    box->setGeometry(10, 10, 400, 24);
    w->resize(800, 600);
    w->show();
    box->setFocus();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The openings' times, the first of the process apart.
std::vector<double>& open_times() {
    static std::vector<double> t;
    return t;
}

void BM_OpenToFirstRows(benchmark::State& state) {
    open_table();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        qint64 painted_ns = 0, read = 0;
        grid::grid_window* w = open_window(&t, &painted_ns, &read);
        const double ours = painted_ns / 1e9;
        open_times().push_back(ours);
        grid::smart_grid* g = w->grdlistdocum();
        const int num = model_column(g, "num");
        const QString shown = num_span(std::min<qint64>(screen_rows, g->grid_model()->rowCount()),
                                       cell(g, 0, num).toLongLong(), cell(g, screen_rows - 1, num).toLongLong());
        w->close();
        QApplication::processEvents();

        t.restart();
        sqlite3* db = nullptr;
        sqlite3_open(sqlite_path().toUtf8().constData(), &db);
        std::vector<qint64> nums;
        const int n = sqlite_rows(db, "select * from t order by rowid limit " + std::to_string(screen_rows), &nums);
        const double peer = t.nsecsElapsed() / 1e9;
        sqlite3_close(db);
        report(state, ours, peer);
        state.counters["rows_read"] = double(read);
        state.counters["sqlite_rows"] = n;
        bench_check::same(QStringLiteral("first screen"), shown,
                          num_span(n, nums.empty() ? 0 : nums.front(), nums.empty() ? 0 : nums.back()));
    }
}

void BM_JumpToLastAndBack(benchmark::State& state) {
    open_table();
    grid::grid_window* w = open_window();
    grid::smart_grid* g = w->grdlistdocum();
    while (!g->grid_model()->complete()) QApplication::processEvents();
    g->setFocus();
    for (auto _ : state) {
        const qint64 before = g->grid_model()->rows_read();
        QElapsedTimer t;
        t.start();
        press(g, Qt::Key_End, Qt::ControlModifier);
        g->viewport()->repaint();
        const int end_row = g->ActiveRow();
        press(g, Qt::Key_Home, Qt::ControlModifier);
        g->viewport()->repaint();
        const double ours = t.nsecsElapsed() / 1e9;
        const qint64 read = g->grid_model()->rows_read() - before;
        const int last_row = g->ActiveRow();

        sqlite3* db = nullptr;
        sqlite3_open(sqlite_path().toUtf8().constData(), &db);
        t.restart();
        std::vector<qint64> last, first;
        int n = sqlite_rows(db,
                            "select * from t order by rowid limit " + std::to_string(screen_rows) + " offset " +
                                std::to_string(rows() - screen_rows),
                            &last);
        n += sqlite_rows(db, "select * from t order by rowid limit " + std::to_string(screen_rows), &first);
        const double peer = t.nsecsElapsed() / 1e9;
        sqlite3_close(db);
        report(state, ours, peer);
        state.counters["rows_read"] = double(read);
        state.counters["sqlite_rows"] = n;
        state.counters["back_at_row"] = last_row;
        // The grid is ordered by num, which is the row's place.
        bench_check::same(QStringLiteral("jump to the last row and back"),
                          QStringLiteral("last row %1, back at row %2").arg(end_row).arg(last_row),
                          QStringLiteral("last row %1, back at row %2")
                              .arg(last.empty() ? 0 : last.back())
                              .arg(first.empty() ? 0 : first.front()));
    }
    w->close();
    QApplication::processEvents();
}

void BM_HeaderSortFirstRows(benchmark::State& state) {
    tables::Cursor& c = open_table();
    for (auto _ : state) {
        grid::grid_window* w = open_window();
        grid::smart_grid* g = w->grdlistdocum();
        c.delete_tag(QStringLiteral("SColumn1"));
        QElapsedTimer t;
        t.start();
        const qint64 before = g->grid_model()->rows_read();
        g->setorder(g->Columns(1)->SHeader1);
        // Until the first rows in the new order have been painted.
        for (int i = 0; i < 100000 && g->grid_model()->rows_read() == before; ++i) {
            QApplication::processEvents();
            g->viewport()->repaint();
        }
        const double ours = t.nsecsElapsed() / 1e9;
        const QString first = cell(g, 0, model_column(g, "pole1"));
        g->clearorder();
        w->close();
        QApplication::processEvents();
        c.set_order(QStringLiteral("num"));

        sqlite3* db = nullptr;
        sqlite3_open(sqlite_path().toUtf8().constData(), &db);
        register_russian_collation(db);
        t.restart();
        QStringList firsts;
        const int n = sqlite_rows(
            db, "select * from t order by c1 collate russian limit " + std::to_string(screen_rows), nullptr, &firsts);
        const double peer = t.nsecsElapsed() / 1e9;
        sqlite3_close(db);
        report(state, ours, peer);
        state.counters["sqlite_rows"] = n;
        state.counters["first_shown"] = first.isEmpty() ? 0 : 1;
        // In the Russian order "Ромашка" and "РОМАШКА" tie: compared in capitals.
        bench_check::same(QStringLiteral("first row sorted on pole1"), first.toUpper(),
                          firsts.value(0).trimmed().toUpper());
    }
}

void BM_TotalsAllRecords(benchmark::State& state) {
    open_table();
    grid::grid_window* w = open_window();
    grid::smart_grid* g = w->grdlistdocum();
    for (auto _ : state) {
        g->clearaggregate();
        for (const char* f : {"oborus_d", "oborus_k", "pole1"}) {
            grid::SColumn* c =
                g->column_named(QStringLiteral("SColumn%1").arg(g->cursor()->field_index(QLatin1String(f)) + 1));
            c->Aggregate = QString::fromLatin1(f[0] == 'p' ? "COUNT" : "SUM");
            c->ViewColumnAggregate = true;
        }
        QElapsedTimer t;
        t.start();
        g->showaggregate();
        const double ours = t.nsecsElapsed() / 1e9;
        auto total = [&](const char* f) {
            const int k = g->cursor()->field_index(QLatin1String(f)) + 1;
            return g->totals_grid() ? g->totals_grid()->total(k).trimmed().toDouble() : -1.0;
        };
        const double sum = total("oborus_d");
        const QString shown = QStringLiteral("%1 / %2 / %3")
                                  .arg(sum, 0, 'f', 2)
                                  .arg(total("oborus_k"), 0, 'f', 2)
                                  .arg(total("pole1"), 0, 'f', 0);

        sqlite3* db = nullptr;
        sqlite3_open(sqlite_path().toUtf8().constData(), &db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "select sum(c16), sum(c17), count(c1) from t", -1, &st, nullptr);
        t.restart();
        sqlite3_step(st);
        const double peer_sum = sqlite3_column_double(st, 0);
        const double peer = t.nsecsElapsed() / 1e9;
        const QString peer_shown = QStringLiteral("%1 / %2 / %3")
                                       .arg(peer_sum, 0, 'f', 2)
                                       .arg(sqlite3_column_double(st, 1), 0, 'f', 2)
                                       .arg(sqlite3_column_int64(st, 2));
        sqlite3_finalize(st);
        bench_check::same(QStringLiteral("totals (SUM oborus_d / SUM oborus_k / COUNT pole1)"), shown, peer_shown);
        sqlite3_close(db);
        report(state, ours, peer);
        state.counters["sum_d"] = sum;
        state.counters["sqlite_sum_d"] = peer_sum;
    }
    w->close();
    QApplication::processEvents();
}

}  // namespace

BENCHMARK(BM_OpenToFirstRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_JumpToLastAndBack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_HeaderSortFirstRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_TotalsAllRecords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::set_prompts(std::make_shared<ui::ScriptedPrompts>());
    grid::register_grid_window();
    prepare();
    const bool bare = qEnvironmentVariableIntValue("AD_BENCH_BARE") != 0;
    if (!bare) show_main_window_stand_in();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!open_times().empty()) {
        const std::vector<double> later(open_times().begin() + 1, open_times().end());
        const bench_check::Range r = bench_check::range(later);
        std::printf("open to the first painted rows on %s: first in the process (%s) %.1f ms",
                    qPrintable(QGuiApplication::platformName()),
                    bare ? "bare process" : "after the main window's stand-in", open_times().front() * 1e3);
        if (!later.empty()) std::printf(", later %.1f to %.1f ms", r.lo * 1e3, r.hi * 1e3);
        std::printf(" (goal under 50 ms)\n");
    }
    ui::forms().clear_for_tests();
    tables::session(1).close_all();
    return bench_check::verdict("grid_view_bench");
}
