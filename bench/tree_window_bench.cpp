// Opening the audit file's tree window over a t_trud of 10,000 rows (every
// record shown: blank search, no status), beside a peer that builds the same
// tree from the same table in a plain QTreeWidget: one pass over the records,
// then each node hung under its parent. Both node counts are printed and the
// run fails when they differ. The goal: the window opens in under 1 s.
//
//   ./build/tree_window_bench        AD_BENCH_ROWS sets the number of rows (10,000)
#include "core/paths.h"
#include "filetools/audit_main_window.h"
#include "filetools/filetools_forms.h"
#include "filetools/tree_window.h"
#include "suite/audit_tables.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/keyed_tree.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Read by make_audit_file(), so main sets it from the environment before the table is built.
int rows = 10000;
std::vector<double> t_ours, t_peer;
int n_ours = -1, n_peer = -1;

// Answers each prompt at once and returns from run_modal without showing anything, so no window
// can wait for a user who is not there.
class Quiet : public ui::Prompts {
public:
    ui::Answer message(const ui::Message&) override { return ui::Answer::Ok; }
    void wait(const QString&, double) override {}
    void wait_clear() override {}
    void status(const QString&) override {}
    void status_visible(bool) override {}
    void run_modal(QWidget*) override {}
};

QTemporaryDir& dir() {
    static QTemporaryDir d;
    return d;
}
// Ends in a slash, so callers append a file name directly.
QString work() { return dir().path() + QStringLiteral("/"); }

double secs_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Ten top records, each record with up to ten children, names and statuses varied.
void make_audit_file() {
    suite::create_audit_tables(work());
    tables::Session& s = tables::session(1);
    tables::UseOptions o;
    o.area = 0;
    tables::Cursor& t = s.use(work() + QStringLiteral("t_trud.dbf"), o);
    const char* statuses[] = {"H", "B", "T", "D", "F", "X", "U", "K", "E", "W"};
    tables::Cursor::Appender app(t);
    const int icod = t.field_index(QStringLiteral("cod")), iparent = t.field_index(QStringLiteral("parent")),
              iname = t.field_index(QStringLiteral("name")), ipriz = t.field_index(QStringLiteral("priz")),
              izakl = t.field_index(QStringLiteral("zakl"));
    for (int i = 1; i <= rows; ++i) {
        // Each record starts with all fields null and then gets the five the loop sets.
        std::vector<core::Value> v(size_t(t.field_count()));
        for (int f = 0; f < t.field_count(); ++f) v[size_t(f)] = core::Value::null();
        v[size_t(icod)] = core::Value::number(i, 10, 0);
        // Records 1 to 10 have parent 0, the rest i / 10 in whole numbers: 11 to 19 go under 1, 20
        // to 29 under 2, and 10000 under 1000, 100 and 10 in turn. A parent's number is always
        // below its child's, so there are no cycles.
        v[size_t(iparent)] = core::Value::number(i <= 10 ? 0 : i / 10, 10, 0);
        v[size_t(iname)] = core::Value::text(QStringLiteral("Рабочий документ %1 по разделу %2").arg(i).arg(i % 37));
        // Goes by the last digit: record 20 gets "H", 21 "B", 29 "W". The children of one parent
        // therefore all differ in status.
        v[size_t(ipriz)] = core::Value::text(QLatin1String(statuses[i % 10]));
        // Set on each 97th record, 103 of them in 10,000.
        v[size_t(izakl)] = core::Value::number(i % 97 == 0 ? 1 : 0, 1, 0);
        app.add(v);
    }
    // The appender lives until the function returns, after the table is closed, so its rows have
    // to be flushed here.
    app.flush();
    s.close(t.alias());
}

void BM_TreeWindowOpen(benchmark::State& state) {
    ui::OpenOptions o;
    o.name = QStringLiteral("auditmain");
    // Opened once, outside the clock: the tree window is given this window's name, data session
    // and temporary paths, so it must stay open until the last repetition ends.
    auto* main = static_cast<filetools::AuditMainWindow*>(ui::forms().open(
        QStringLiteral("auditmain"), {core::Value::text(core::quote_folder(work())), core::Value::text(QString())}, o));
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto* w = static_cast<filetools::treebrow*>(ui::forms().open(
            QStringLiteral("treebrow"), {core::Value::text(main->name()), core::Value::number(main->data_session()),
                                         core::Value::text(main->tmpworkdir), core::Value::text(main->tmpsubst),
                                         core::Value::number(0), core::Value::number(0)}));
        const double t = secs_since(t0);
        // Read after the clock has stopped but before Release, while the window is still there to
        // ask.
        n_ours = w->tree()->node_count();
        w->Release();
        t_ours.push_back(t);
        state.SetIterationTime(t);
    }
    main->Release();
}

void BM_PlainTreeFill(benchmark::State& state) {
    for (auto _ : state) {
        // Started before the table is opened, and read after it is closed, so the peer's time
        // covers the file access as well as the tree.
        const auto t0 = std::chrono::steady_clock::now();
        tables::Session& s = tables::session(1);
        tables::UseOptions o;
        o.area = 0;
        tables::Cursor& c = s.use(work() + QStringLiteral("t_trud.dbf"), o);
        tables::DbfFile& f = c.file();
        const int icod = f.field_index(QStringLiteral("cod")), iparent = f.field_index(QStringLiteral("parent")),
                  iname = f.field_index(QStringLiteral("name"));
        QTreeWidget tree;
        // The root counts as a node too: 10,000 records give 10,001.
        auto* root = new QTreeWidgetItem(&tree, {QStringLiteral("Содержание")});
        QHash<qint64, QTreeWidgetItem*> by_cod;
        // Linking waits for a second pass, so a child may stand before its parent in the file.
        std::vector<std::pair<qint64, QTreeWidgetItem*>> waiting;
        QByteArray rec(f.record_length(), ' ');
        for (qint64 r = 1; r <= f.record_count(); ++r) {
            // Skips records that cannot be read and those marked deleted, which a DBF file shows
            // by '*' in the first byte.
            if (!f.read_record(r, rec.data()) || rec[0] == '*') continue;
            auto* item = new QTreeWidgetItem({f.decode(rec.constData(), iname).as_string().trimmed()});
            // If a cod occurred twice, the later item would replace the earlier one as the parent
            // to hang children on; both would still be in the tree.
            by_cod.insert(f.decode(rec.constData(), icod).as_int(), item);
            waiting.emplace_back(f.decode(rec.constData(), iparent).as_int(), item);
        }
        for (auto& [parent, item] : waiting) {
            // A parent not found, such as 0 for the top records, falls back to the root, and so
            // does a record naming itself. Each item thus gets one parent, and the tree owns and
            // deletes it.
            QTreeWidgetItem* p = by_cod.value(parent, root);
            (p == item ? root : p)->addChild(item);
        }
        s.close(c.alias());
        const double t = secs_since(t0);
        int n = 0;
        // The iterator visits collapsed branches as well, and runs after the clock has been read.
        for (QTreeWidgetItemIterator it(&tree); *it; ++it) ++n;
        n_peer = n;
        t_peer.push_back(t);
        state.SetIterationTime(t);
    }
}

BENCHMARK(BM_TreeWindowOpen)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTreeFill)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Takes a copy because it sorts; the caller's times stay in the order of the runs. "-" stands for
// a benchmark that was filtered out.
QString range(std::vector<double> v) {
    if (v.empty()) return QStringLiteral("-");
    std::sort(v.begin(), v.end());
    return QStringLiteral("%1 to %2 s").arg(v.front(), 0, 'f', 3).arg(v.back(), 0, 'f', 3);
}

}  // namespace

int main(int argc, char** argv) {
    // Has to precede QApplication, which picks its platform plugin when constructed. It replaces
    // any value already set.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::set_prompts(std::make_shared<Quiet>());
    // Text that is not a number gives 0, and so a table without records.
    if (const QString n = qEnvironmentVariable("AD_BENCH_ROWS"); !n.isEmpty()) rows = n.toInt();
    // The benchmarks open their windows by name, so the forms must be registered before they run.
    filetools::register_filetools_forms();
    make_audit_file();
    core::set_default_folder(work());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\ntree window over %d rows: ours %s (%d nodes), plain QTreeWidget fill %s (%d nodes)\n", rows,
                qPrintable(range(t_ours)), n_ours, qPrintable(range(t_peer)), n_peer);
    if (!t_ours.empty())
        std::printf("  goal: under 1 s; slowest opening %.3f s\n", *std::max_element(t_ours.begin(), t_ours.end()));
    // Only the node counts decide the exit code; a slow opening is printed but does not fail the
    // run.
    const bool same = n_ours == n_peer;
    if (!same) std::fprintf(stderr, "the node counts differ\n");
    // Closes the tables before the temporary folder is removed at exit.
    tables::session(1).close_all();
    return same ? 0 : 1;
}
