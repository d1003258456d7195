// The million-row road as a user takes it, on a table made by the flat
// import ("Без перевода", TAB cells) through the import window from a
// generated Windows-1251 export of ten cells a line (date, document number,
// debit and credit account, amount, VAT, counterparty, INN, purpose,
// comment), each step through the functions the user's action reaches and
// beside sqlite3 doing the same work on the same rows in the same run (an
// on-disk database filled by the sqlite3 shell's .import of the same lines):
//   first_screen      the grid window opened to the end of its first paint
//                     of the rows (each window's clock stops when the event
//                     loop first runs after that paint, before what it queued)
//                     vs opening the database and reading the first 40 rows
//   contains_99999    the column's fragment filter "аренд" on the purposes of
//                     a 99,999-record copy (applied to the rows), rows counted
//                     vs count(*) ... where instr(upper(c9), 'АРЕНД') > 0
//   totals_kept       the same filter kept (not applied, 100,000 records or
//                     more) on the whole table, then the totals of every
//                     column ("all columns" of the totals menu)
//                     vs one select of count() of each column and sum(num)
//                     under the same condition
//   value_selection   "значение без ограничений =" of the selected text
//                     "Ромашка" on the counterparties into its result table
//                     and its window, to the first painted rows
//                     vs create table ... as select ... instr(upper(c7), ...)
//   grouping          grouping by counterparty with count and SUM(VAL(amount)),
//                     to the first painted rows of its result window
//                     vs create table ... as select c7, count(*), sum(c5)
//                     ... group by c7
// One line a step: "<step> ours <s> s peer <s> s ratio <ours/peer>", each
// the range of the runs (the ratio taken within each run). Both sides'
// results are printed; the run fails when they differ. The last line gives
// the process's anonymous memory: the highest seen in each step (a sampler
// reads it every 5 ms) and what is left at the end.
//
//   ./build/user_road_bench [runs]    AD_RUNS (3), AD_BENCH_ROWS (10^6 lines),
//                                     AD_BENCH_DIR (the files: about 3 GB)
// Offscreen unless QT_QPA_PLATFORM says otherwise: QT_QPA_PLATFORM=xcb
// xvfb-run -a ./build/user_road_bench times the windows on an X display.
#include "bench_check.h"
#include "quiet_prompts.h"
#include "first_paint.h"
#include "flat_table.h"
#include "import_bench.h"
#include "sqlite_unicode.h"

#include "browse/browse_windows.h"
#include "browse/frmtest2.h"
#include "core/codepage.h"
#include "core/vars.h"
#include "suite/brow41n.h"
#include "tables/dbf_file.h"
#include "grid/grid_model.h"
#include "grid/grid_window.h"
#include "grid/itog_grid.h"
#include "grid/smart_grid.h"
#include "query/selection.h"
#include "tables/cursor.h"
#include "tables/row_set.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using core::Value;

int lines() { return import_bench::records(1000000); }
using import_bench::in_dir;

// ---- The export ---------------------------------------------------------------

const QStringList& roots() {
    static const QStringList r = {"Вектор",    "Альфа",      "Звезда",   "Север",   "Восток",   "Гарант",  "Меридиан",
                                  "Спектр",    "Импульс",    "Прогресс", "Сигма",   "Дельта",   "Орион",   "Феникс",
                                  "Атлант",    "Гефест",     "Кристалл", "Радуга",  "Лидер",    "Омега",   "Титан",
                                  "Стандарт",  "Магистраль", "Капитал",  "Ресурс",  "Профит",   "Монолит", "Эталон",
                                  "Янтарь",    "Ёлочка",     "Бриз",     "Вершина", "Горизонт", "Зенит",   "Исток",
                                  "Континент", "Надежда",    "Олимп",    "Парус",   "Союз"};
    return r;
}

// Windows-1251 for our import and UTF-8 for sqlite3's, the same lines; made
// once for a line count.
void make_export(const QString& cp1251, const QString& utf8) {
    if (QFile::exists(cp1251) && QFile::exists(utf8)) return;
    const QStringList forms = {"ООО", "АО", "ПАО", "ЗАО", "ИП"};
    const QStringList accounts = {"60.01", "60.02", "62.01", "62.02", "51",    "50.01",
                                  "76.09", "90.01", "41.01", "10.01", "68.02", "19.03"};
    const QStringList goods = {"поставку товара", "услуги связи", "транспортные услуги", "материалы",
                               "запасные части",  "канцтовары",   "ремонт оборудования", "консультационные услуги"};
    const QStringList people = {"Иванов И.П.", "Петрова А.С.", "Сидоров В.В.", "Ёлкин Д.М.", "Кузнецова О.Н."};
    std::mt19937 rng(20261227);
    import_bench::ExportWriter out(cp1251, utf8);
    auto date = [&] {
        return QStringLiteral("%1.%2.2024")
            .arg(1 + int(rng() % 28), 2, 10, QLatin1Char('0'))
            .arg(1 + int(rng() % 12), 2, 10, QLatin1Char('0'));
    };
    for (int i = 0; i < lines(); ++i) {
        const qint64 cents = qint64(rng() % 10000000) + 100;
        // One in seven counterparties is a "Ромашка" (the value selected).
        const QString root = rng() % 7 == 0 ? QStringLiteral("Ромашка") : roots()[int(rng() % roots().size())];
        const QString party = forms[int(rng() % forms.size())] + QStringLiteral(" «") + root + u'-' +
                              QString::number(1 + rng() % 3000) + QStringLiteral("»");
        // About 12 % of the purposes hold "аренд" (the word filtered), in either case.
        QString purpose;
        const unsigned kind = rng() % 100;
        if (kind < 8)
            purpose =
                QStringLiteral("Арендная плата за %1 2024 по договору № %2").arg(1 + rng() % 12).arg(rng() % 100000);
        else if (kind < 12)
            purpose = QStringLiteral("Оплата аренды помещения по договору № %1").arg(rng() % 100000);
        else if (kind < 60)
            purpose = QStringLiteral("Оплата по счету № %1 от %2 за %3")
                          .arg(rng() % 1000000)
                          .arg(date(), goods[int(rng() % goods.size())]);
        else
            purpose = QStringLiteral("Возврат аванса по акту сверки № %1, в т.ч. НДС").arg(rng() % 1000000);
        const QString cells[10] = {
            date(),
            QStringLiteral("ПП-%1").arg(qint64(rng() % 10000000), 7, 10, QLatin1Char('0')),
            accounts[int(rng() % accounts.size())],
            accounts[int(rng() % accounts.size())],
            QString::number(double(cents) / 100.0, 'f', 2),
            QString::number(double(cents / 6) / 100.0, 'f', 2),
            party,
            QString::number(7700000000LL + rng() % 100000000),
            purpose,
            people[int(rng() % people.size())],
        };
        out.add(cells, 10);
    }
}

// ---- sqlite3 --------------------------------------------------------------------

void exec(sqlite3* db, const std::string& sql) { flat_bench::sqlite_exec(db, sql.c_str()); }

// The first row of a query, its columns as texts joined by " / ".
QString row_of(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    QStringList out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        for (int k = 0; k < sqlite3_column_count(st); ++k)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, k)));
    sqlite3_finalize(st);
    return out.join(QStringLiteral(" / "));
}

double secs(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

// ---- The windows ------------------------------------------------------------------

grid::SColumn* column_of(grid::smart_grid* g, const char* field) {
    for (grid::SColumn* c : g->columns())
        if (c->Caption_Original().trimmed().compare(QLatin1String(field), Qt::CaseInsensitive) == 0) return c;
    std::fprintf(stderr, "no column %s\n", field);
    std::abort();
}

// Runs the event loop until the grid's rows have been painted: on an X
// display the paint comes once the server has shown the window; offscreen
// nothing exposes it, so it is repainted.
void wait_for_paint(grid::smart_grid* g, FirstPaint& painted) {
    const bool x = QGuiApplication::platformName().startsWith(QLatin1String("xcb"));
    QElapsedTimer limit;
    limit.start();
    while (!painted.done() && limit.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        painted.settle();
        if (!painted.done() && !x) {
            g->viewport()->repaint();
            painted.settle();
        }
    }
    if (!painted.done()) bench_check::fail(QStringLiteral("a grid painted no rows in 10 s"));
}

// Until a result window's grid has painted its first rows, as the user sees
// them (the window shows, the event loop runs its paint): the clock's reading
// in seconds when that paint had ended (before the work it queued).
double until_painted(browse::frmTest2* w, const QElapsedTimer& clock) {
    if (!w) return secs(clock);
    FirstPaint painted(w->grdlistdocum(), &clock);
    wait_for_paint(w->grdlistdocum(), painted);
    return painted.ended_ns() >= 0 ? double(painted.ended_ns()) / 1e9 : secs(clock);
}

// The result window of the table open under alias (brow11, as the query menu's host).
browse::frmTest2* open_browse(const QString& alias, const QString& name) {
    core::vars().declare_public(QStringLiteral("a5"), Value::text(alias));
    core::vars().declare_public(QStringLiteral("lc_name"), Value::text(alias));
    tables::session(1).select(alias);
    ui::OpenOptions bo;
    bo.name = name;
    auto* w = qobject_cast<browse::frmTest2*>(ui::forms().open(QStringLiteral("brow11"), {}, bo));
    if (!w) std::abort();
    return w;
}

// Sum of a field over every record of a cursor, by the engine's own totals.
double field_sum(tables::Cursor& c, const char* field) {
    tables::RowSet set(c);
    return set.totals({c.field_index(QLatin1String(field))}).sums[0];
}

struct Step {
    const char* name;
    std::vector<double> ours, peer;
    std::atomic<double> anon_peak{0};  // MB, the highest seen while the step ran
};

// Reads the process's anonymous memory every few milliseconds into the step
// under way (-1: none).
struct AnonSampler {
    std::vector<Step>& steps;
    std::atomic<int> step{-1};
    std::atomic<bool> stop{false};
    std::thread t;
    explicit AnonSampler(std::vector<Step>& s) : steps(s) {
        t = std::thread([this] {
            while (!stop.load()) {
                take();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~AnonSampler() {
        stop = true;
        t.join();
    }
    void take() {
        const int k = step.load();
        if (k < 0) return;
        const double a = double(flat_bench::anon_kb()) / 1024.0;
        if (a > steps[size_t(k)].anon_peak.load()) steps[size_t(k)].anon_peak = a;
    }
    void enter(int k) {
        take();
        step = k;
        take();
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = qEnvironmentVariableIsSet("AD_RUNS") ? qEnvironmentVariableIntValue("AD_RUNS") : 3;
    if (argc > 1) runs = std::atoi(argv[1]);
    runs = std::max(1, runs);

    // 1. The export, imported by the import window; sqlite3's .import of the same lines.
    QDir().mkpath(in_dir("work"));
    const QString src = in_dir("work/road.txt"), src_utf8 = in_dir("road-utf8.txt");
    make_export(src, src_utf8);
    QString table_path;
    qint64 imported = 0;
    const double t_import = import_bench::run(
        src, import_bench::flat,
        [&] {
            auto* v = qobject_cast<suite::brow41n*>(ui::forms().find_by_class("brow41n").value(0));
            if (!v || !v->cursor()) return qint64(0);
            // The import's table is a temporary one that goes with the window: kept as a copy.
            tables::DbfFile& f = v->cursor()->file();
            const QString memo = f.memo_path(), memo_copy = in_dir("road.") + QFileInfo(memo).suffix();
            table_path = in_dir("road.dbf");
            for (const QString& p : {table_path, memo_copy}) QFile::remove(p);
            if (!QFile::copy(v->cursor()->dbf_path(), table_path) ||
                (QFile::exists(memo) && !QFile::copy(memo, memo_copy)))
                table_path.clear();
            return v->cursor()->reccount();
        },
        imported);
    const QString db_path = in_dir("road.sqlite");
    QFile::remove(db_path);
    QElapsedTimer t;
    t.start();
    {
        const QByteArray cmd = "sqlite3 '" + db_path.toUtf8() +
                               "' 'pragma journal_mode=off' 'create table t (c1, c2, c3, c4, c5, c6, c7, c8, c9, c10)' "
                               "'.mode tabs' \".import '" +
                               src_utf8.toUtf8() + "' t\" >/dev/null 2>&1";
        if (std::system(cmd.constData()) != 0) {
            std::fprintf(stderr, "sqlite3 .import failed\n");
            return 2;
        }
    }
    const double t_sqlite_import = secs(t);
    sqlite3* db = nullptr;
    sqlite3_open(db_path.toUtf8().constData(), &db);
    register_unicode_upper(db);
    const qint64 peer_rows = row_of(db, "select count(*) from t").toLongLong();
    std::printf("import of %d lines (%.1f MB): ours %.3f s, %lld records; sqlite3 .import %.3f s, %lld rows\n", lines(),
                double(QFile(src).size()) / 1e6, t_import, static_cast<long long>(imported), t_sqlite_import,
                static_cast<long long>(peer_rows));
    bench_check::same(QStringLiteral("rows imported"), imported, peer_rows);
    if (imported != lines()) bench_check::fail(QStringLiteral("rows lost: %1 of %2").arg(imported).arg(lines()));
    if (table_path.isEmpty()) return bench_check::verdict("user_road_bench");

    // 2. The windows of the road: the query menu's host form and the globals it reads.
    ui::set_prompts(std::make_shared<Quiet>());
    browse::register_browse_forms();
    grid::register_grid_window();
    ui::forms().register_form(QStringLiteral("auditmain_bench"), [] { return new Owner; });
    ui::OpenOptions oo;
    oo.name = QStringLiteral("auditmain");
    oo.show = false;
    ui::forms().open(QStringLiteral("auditmain_bench"), {}, oo);
    core::vars().declare_public(QStringLiteral("a1"), Value::text(QStringLiteral("auditmain")));
    core::vars().declare_public(QStringLiteral("a2"), Value::number(1));
    for (const char* n : {"a3", "a4", "a6", "a7", "a11", "a12", "a13"}) core::vars().declare_public(QLatin1String(n));

    tables::Session& s = tables::session(1);
    // The action log the selections write to, open as the main window opens it.
    s.use(in_dir("work/t_proc.dbf"), {.alias = "t_proc", .again = true, .area = 0})
        .set_buffering(tables::buffering::table);
    tables::Cursor& big = s.use(table_path, {.alias = "road", .area = 0});
    // The copy under the 100,000-record rule: the first 99,999 records.
    const qint64 small_n = std::min<qint64>(99999, big.reccount());
    const QString copy_path = in_dir("road99999.dbf");
    {
        QFile::remove(copy_path);
        big.copy_structure(copy_path);
        tables::Cursor& copy = s.use(copy_path, {.alias = "road99999", .area = 0});
        tables::Cursor::Appender app(copy);
        std::vector<Value> v(size_t(big.field_count()));
        for (qint64 r = 1; r <= small_n; ++r) {
            big.go(r);
            for (int k = 0; k < big.field_count(); ++k) v[size_t(k)] = big.value(k);
            app.add(v);
        }
        app.flush();
        copy.go_top();
        big.go_top();
    }
    exec(db, "drop table if exists t99");
    exec(db, "create table t99 as select * from t where rowid <= " + std::to_string(small_n));

    const QString word = QStringLiteral("аренд");
    const std::string peer_word = "instr(upper(c9),'АРЕНД')>0";
    const QString picked = QStringLiteral("Ромашка");
    const std::string peer_picked = "instr(upper(c7),'РОМАШКА')>0";

    std::vector<Step> steps(5);
    for (size_t k = 0; const char* n : {"first_screen", "contains_99999", "totals_kept", "value_selection", "grouping"})
        steps[k++].name = n;
    AnonSampler sampler(steps);
    std::vector<double> t_keep;
    QString shown_totals;
    for (int run = 0; run < runs; ++run) {
        // A closed result window takes its table with it: open again as the viewer gets them.
        for (const auto& [alias, path] : {std::pair{"road", table_path}, std::pair{"road99999", copy_path}})
            if (!s.used(QLatin1String(alias))) s.use(path, {.alias = QLatin1String(alias), .area = 0}).go_top();
        // First screen: the grid window opened on the table, to its first painted rows.
        {
            sampler.enter(0);
            s.select(QStringLiteral("road"));
            t.restart();
            auto* w = qobject_cast<grid::grid_window*>(ui::forms().open(
                QStringLiteral("grid_window"), {Value::text(QStringLiteral("road")), Value::number(1)}));
            grid::smart_grid* g = w->grdlistdocum();
            FirstPaint painted(g, &t);
            w->resize(1200, 900);
            w->show();
            wait_for_paint(g, painted);
            steps[0].ours.push_back(double(painted.ended_ns()) / 1e9);
            grid::GridModel* m = g->grid_model();
            int doc = -1;
            for (int k = 0; k < m->columnCount(); ++k)
                if (m->headerData(k, Qt::Horizontal, Qt::DisplayRole)
                        .toString()
                        .trimmed()
                        .compare(QLatin1String("pole2"), Qt::CaseInsensitive) == 0)
                    doc = k;
            const int n = std::min(40, m->rowCount());
            const QString ours = QStringLiteral("%1 rows, %2 .. %3")
                                     .arg(n)
                                     .arg(m->data(m->index(0, doc), Qt::DisplayRole).toString().trimmed(),
                                          m->data(m->index(n - 1, doc), Qt::DisplayRole).toString().trimmed());
            w->close();
            QApplication::processEvents();

            t.restart();
            sqlite3* d = nullptr;
            sqlite3_open(db_path.toUtf8().constData(), &d);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(d, "select * from t order by rowid limit 40", -1, &st, nullptr);
            QStringList docs;
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int k = 0; k < sqlite3_column_count(st); ++k) sqlite3_column_text(st, k);
                docs << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
            }
            sqlite3_finalize(st);
            steps[0].peer.push_back(secs(t));
            sqlite3_close(d);
            bench_check::same(
                QStringLiteral("first screen (document numbers)"), ours,
                QStringLiteral("%1 rows, %2 .. %3").arg(docs.size()).arg(docs.value(0), docs.value(docs.size() - 1)));
        }
        // The fragment filter on the copy under the rule: applied, rows counted.
        {
            sampler.enter(1);
            browse::frmTest2* w = open_browse(QStringLiteral("road99999"), QStringLiteral("roadsmall"));
            grid::smart_grid* g = w->grdlistdocum();
            t.restart();
            g->setvaluefilter3(column_of(g, "pole9"), word);
            const qint64 n = g->rows() ? g->rows()->size() : -1;
            steps[1].ours.push_back(secs(t));
            t.restart();
            const qint64 peer_n = row_of(db, "select count(*) from t99 where " + peer_word).toLongLong();
            steps[1].peer.push_back(secs(t));
            bench_check::same(QStringLiteral("rows of the fragment filter on %1 records").arg(small_n), n, peer_n);
            w->Release();
            QApplication::processEvents();
        }
        sampler.enter(2);
        // The same filter kept on the whole table; the totals of every column under it.
        browse::frmTest2* w = open_browse(QStringLiteral("road"), QStringLiteral("roadbig"));
        grid::smart_grid* g = w->grdlistdocum();
        {
            t.restart();
            g->setvaluefilter3(column_of(g, "pole9"), word);
            t_keep.push_back(secs(t));
            t.restart();
            g->setaggregatecolumnall(g->columns().front(), true);
            // Until the totals are on screen (a count that runs in the background ends later).
            const int first_total = column_of(g, "pole1")->index();
            while ((!g->totals_grid() || g->totals_grid()->total(first_total).trimmed().isEmpty()) && secs(t) < 600)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            steps[2].ours.push_back(secs(t));
            const grid::itog_grid* tg = g->totals_grid();
            auto total = [&](const char* f) {
                return tg ? tg->total(column_of(g, f)->index()).trimmed() : QStringLiteral("-");
            };
            QStringList all;
            for (grid::SColumn* c : g->columns())
                if (c->ViewColumnAggregate && tg)
                    all << c->Caption_Original().trimmed() + u'=' + tg->total(c->index()).trimmed();
            shown_totals = all.join(QStringLiteral(", "));
            QStringList counts;
            for (int k = 1; k <= 10; ++k) counts << total(qPrintable(QStringLiteral("pole%1").arg(k)));
            const QString ours = QStringLiteral("counts %1; sum num %2").arg(counts.join(u' '), total("num"));
            std::string sql = "select ";
            for (int k = 1; k <= 10; ++k) sql += "count(c" + std::to_string(k) + "),";
            sql += "sum(rowid) from t where " + peer_word;
            t.restart();
            const QStringList peer = row_of(db, sql).split(QStringLiteral(" / "));
            steps[2].peer.push_back(secs(t));
            bench_check::same(
                QStringLiteral("totals under the kept filter"), ours,
                QStringLiteral("counts %1; sum num %2").arg(QStringList(peer.mid(0, 10)).join(u' '), peer.value(10)));
            g->clearaggregate();
            g->clearfiltr();
        }
        // The value selection of the selected text on the counterparties.
        {
            sampler.enter(3);
            t.restart();
            browse::frmTest2* r = query::selectquery6(*g, column_of(g, "pole7"), Value::text(picked), 1);
            steps[3].ours.push_back(until_painted(r, t));
            QString ours = QStringLiteral("no result window");
            if (r) {
                tables::Cursor& rc = s.get(r->cselect);
                ours = QStringLiteral("%1 rows, sum num %2").arg(rc.reccount()).arg(field_sum(rc, "num"), 0, 'f', 0);
                r->Release();
                QApplication::processEvents();
            }
            exec(db, "drop table if exists r");
            t.restart();
            exec(db, "create table r as select rowid as num, * from t where " + peer_picked);
            steps[3].peer.push_back(secs(t));
            const QStringList peer = row_of(db, "select count(*), sum(num) from r").split(QStringLiteral(" / "));
            bench_check::same(QStringLiteral("value selection \"%1\"").arg(picked), ours,
                              QStringLiteral("%1 rows, sum num %2").arg(peer.value(0), peer.value(1)));
        }
        // The grouping by counterparty with count and sum.
        {
            sampler.enter(4);
            t.restart();
            browse::frmTest2* r =
                query::selectquery4(*g, column_of(g, "pole7"), Value(),
                                    query::grouping{.mode = 4,
                                                    .sums = QStringLiteral("SUM(VAL(pole5)) AS summa"),
                                                    .group = QStringLiteral("pole7"),
                                                    .columns = QStringLiteral("pole7"),
                                                    .text_numbers = true});
            steps[4].ours.push_back(until_painted(r, t));
            QString ours = QStringLiteral("no result window");
            if (r) {
                tables::Cursor& rc = s.get(r->cselect);
                ours = QStringLiteral("%1 groups, %2 rows, sum %3")
                           .arg(rc.reccount())
                           .arg(field_sum(rc, "dups"), 0, 'f', 0)
                           .arg(field_sum(rc, "summa"), 0, 'f', 2);
                r->Release();
                QApplication::processEvents();
            }
            exec(db, "drop table if exists g");
            t.restart();
            exec(db,
                 "create table g as select c7, count(*) as dups, sum(cast(c5 as real)) as summa from t group by c7");
            steps[4].peer.push_back(secs(t));
            const QStringList peer = row_of(db, "select count(*), sum(dups), printf('%.2f', sum(summa)) from g")
                                         .split(QStringLiteral(" / "));
            bench_check::same(
                QStringLiteral("grouping by counterparty"), ours,
                QStringLiteral("%1 groups, %2 rows, sum %3").arg(peer.value(0), peer.value(1), peer.value(2)));
        }
        w->Release();
        QApplication::processEvents();
    }
    sampler.enter(-1);
    sqlite3_close(db);

    std::printf("\n%lld records, %d runs; totals shown: %s\n", static_cast<long long>(imported), runs,
                qPrintable(shown_totals));
    const auto keep = bench_check::range(t_keep);
    std::printf("the filter kept on %lld records (rows shown unfiltered): %.3f-%.3f s\n",
                static_cast<long long>(imported), keep.lo, keep.hi);
    for (const Step& st : steps) {
        const auto a = bench_check::range(st.ours), b = bench_check::range(st.peer),
                   r = bench_check::ratios(st.ours, st.peer);
        std::printf("%s ours %.4f-%.4f s peer %.4f-%.4f s ratio %.2f-%.2f\n", st.name, a.lo, a.hi, b.lo, b.hi, r.lo,
                    r.hi);
    }
    std::printf("memory: peak %.0f MB, anonymous now %.0f MB; anonymous, the highest in each step:",
                import_bench::peak_mb(), double(flat_bench::anon_kb()) / 1024.0);
    for (const Step& st : steps) std::printf(" %s %.0f MB", st.name, st.anon_peak.load());
    std::printf("\n");
    ui::forms().clear_for_tests();
    tables::session(1).close_all();
    return bench_check::verdict("user_road_bench");
}
