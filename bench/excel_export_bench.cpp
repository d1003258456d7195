// The Excel export of 100,000 rows of ten columns of the flat import's layout
// (num, pole1..pole6, oborus_d, oborus_k, doc), as the browse bar's Excel
// button runs it (the progress window shown), beside LibreOffice's headless
// conversion of the same rows, written as TAB-separated text before the clock
// starts, to xlsx (soffice's start is in its time):
//   export   ours: the rows read and the workbook written     goal at least 3 times faster
//   memory   the highest anonymous memory while exporting     goal under 300 MB
// Both workbooks are read back with python3-openpyxl in read-only mode and
// every cell of their data rows compared (texts trimmed, numbers at two
// decimals, a zero empty as the export leaves it and as the peer's text
// gives it): the run fails when a cell differs between them or from the
// table's. Without soffice the benchmark says so and gives our
// side alone. One line a figure, each the range of the runs (the ratio taken
// within each run).
//
//   ./build/excel_export_bench [runs]   AD_RUNS (3), AD_BENCH_ROWS (100,000 rows),
//                                       AD_BENCH_DIR (the files: about 100 MB)
#include "bench_check.h"
#include "memory_sampler.h"
#include "flat_table.h"
#include "import_bench.h"

#include "core/value.h"
#include "report/excel_charts/export_to_excel.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/form.h"
#include "ui/prompts.h"
#include "ui/scripted_prompts.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using core::Value;

int rows() { return import_bench::records(100000); }
QString in_dir(const QString& name) { return import_bench::in_dir(name); }
using import_bench::secs;

struct Column {
    const char* field;
    const char* caption;
};
const Column k_columns[] = {
    {"num", "№"},
    {"pole1", "Дата"},
    {"pole2", "Документ"},
    {"pole3", "Дебет"},
    {"pole4", "Кредит"},
    {"pole5", "Контрагент"},
    {"pole6", "Назначение"},
    {"oborus_d", "Оборот Д"},
    {"oborus_k", "Оборот К"},
    {"doc", "Док"},
};

// The ten columns of the flat layout, and the rows of the flat benchmarks.
qint64 write_table(tables::Session& s, const QString& path) {
    tables::FieldList all = flat_bench::layout(), f;
    for (const Column& c : k_columns) f.push_back(all[size_t(flat_bench::field_index(c.field))]);
    s.close(QStringLiteral("flat10"));
    QFile::remove(path);
    auto& c = s.create_table(path, f, {.alias = QStringLiteral("flat10"), .again = false, .area = 0});
    std::vector<Value> v, out(std::size(k_columns));
    tables::Cursor::Appender app(c);
    for (qint64 i = 0; i < rows(); ++i) {
        flat_bench::row(i, v);
        for (size_t k = 0; k < std::size(k_columns); ++k)
            out[k] = v[size_t(flat_bench::field_index(k_columns[k].field))];
        app.add(out);
    }
    app.flush();
    c.go_top();
    return c.reccount();
}

// The same rows as TAB-separated UTF-8 text with a header line: the peer's input.
void write_tsv(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    QStringList head;
    for (const Column& c : k_columns) head << QString::fromUtf8(c.caption);
    f.write(head.join(u'\t').toUtf8() + '\n');
    std::vector<Value> v;
    QStringList cells;
    for (qint64 i = 0; i < rows(); ++i) {
        flat_bench::row(i, v);
        cells.clear();
        for (const Column& c : k_columns) {
            const Value& x = v[size_t(flat_bench::field_index(c.field))];
            // A zero is an empty cell, as the export writes it.
            cells << (x.is_text()          ? x.as_string().trimmed()
                      : x.as_double() == 0 ? QString()
                                           : QString::number(x.as_double(), 'f', 2));
        }
        f.write(cells.join(u'\t').toUtf8() + '\n');
    }
}

// The data rows of a workbook (rows whose num column holds a number), each
// as its ten cells from num on, joined by TAB: texts trimmed, numbers at two
// decimals, an empty cell empty. Read with openpyxl in read-only mode;
// num_col is 0-based.
struct ReadBack {
    qint64 rows = -1;
    QString cells;  // one line a row
};
QString cell_text(double v) { return QString::number(v, 'f', 2); }
ReadBack read_back(const QString& path, int num_col) {
    const char* script = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
ws = wb.worksheets[0]
col = int(sys.argv[2]); n = 0; out = []
def text(v):
    if v is None: return ''
    if isinstance(v, bool): return 'T' if v else 'F'
    if isinstance(v, (int, float)): return '%.2f' % v
    return str(v).strip()
for row in ws.iter_rows(values_only=True):
    v = row[col] if len(row) > col else None
    if isinstance(v, (int, float)) and not isinstance(v, bool):
        n += 1
        out.append('\t'.join(text(row[k]) if k < len(row) else '' for k in range(col, col + 10)))
sys.stdout.write('%d\n' % n)
sys.stdout.write('\n'.join(out) + '\n')
)";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QLatin1String(script), path, QString::number(num_col)});
    ReadBack r;
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::printf("openpyxl could not read %s: %s\n", qPrintable(path), p.readAllStandardError().constData());
        return r;
    }
    const QString all = QString::fromUtf8(p.readAllStandardOutput());
    const qsizetype nl = all.indexOf(u'\n');
    r.rows = all.left(nl).trimmed().toLongLong();
    r.cells = all.mid(nl + 1);
    return r;
}

// The table's rows as read_back gives a workbook's.
QString table_cells(tables::Cursor& c) {
    QString out;
    QStringList cells;
    c.scan({}, [&](tables::Cursor& r) {
        cells.clear();
        for (const Column& col : k_columns) {
            const Value v = r.value(QLatin1String(col.field));
            cells << (!v.is_numeric()      ? v.as_string().trimmed()
                      : v.as_double() == 0 ? QString()  // the export leaves a zero empty
                                           : cell_text(v.as_double()));
        }
        out += cells.join(u'\t') + u'\n';
        return true;
    });
    return out;
}

// Compares every cell; a difference names its first row.
void same_cells(const QString& what, const QString& ours, const QString& peer) {
    if (ours == peer) {
        std::printf("%s: every cell the same (%lld rows)\n", qPrintable(what),
                    static_cast<long long>(ours.count(u'\n')));
        return;
    }
    const QStringList a = ours.split(u'\n'), b = peer.split(u'\n');
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
        if (a.value(i) != b.value(i)) {
            bench_check::fail(QStringLiteral("%1: data row %2 differs: ours \"%3\", peer \"%4\"")
                                  .arg(what)
                                  .arg(i + 1)
                                  .arg(a.value(i), b.value(i)));
            return;
        }
}

using Sampler = bench::MemorySampler;

// The browse window as the export sees its host: caption, working folder.
class Host : public ui::Form {
public:
    Host() : ui::Form(QStringLiteral("excel_bench_host")) {
        set_caption(QStringLiteral("Журнал операций \"flat\""));
        excel = new reports::export_to_excel(this);
    }
    reports::export_to_excel* excel;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = import_bench::runs(argc, argv);
    const QString soffice = import_bench::soffice();
    auto prompts = std::make_shared<ui::ScriptedPrompts>();
    ui::set_prompts(prompts);

    Host host;
    tables::Session& s = tables::session(host.data_session());
    const qint64 table_rows = write_table(s, in_dir(QStringLiteral("flat10.dbf")));
    // Only a digest of the table's cells is kept: the text itself would count in the export's memory.
    auto digest = [](const QString& t) { return QCryptographicHash::hash(t.toUtf8(), QCryptographicHash::Sha256); };
    const QByteArray table_digest = digest(table_cells(s.get(QStringLiteral("flat10"))));
    const QString tsv = in_dir(QStringLiteral("peer.csv"));
    write_tsv(tsv);
    std::printf("table: %lld rows of ten columns of the flat import's layout\n", static_cast<long long>(table_rows));

    const QString ours = in_dir(QStringLiteral("ours.xlsx"));
    reports::export_to_excel::choose_file = [&ours](const QString&, const QString&) { return ours; };
    reports::export_to_excel::open_file = [](const QString&) { return true; };
    QVariantList caption_list;
    for (size_t k = 0; k < std::size(k_columns); ++k) caption_list << QString::fromUtf8(k_columns[k].caption);

    std::vector<double> t_ours, t_peer, mb;
    Sampler sampler;
    for (int run = 1; run <= runs; ++run) {
        QFile::remove(ours);
        sampler.reset();
        QElapsedTimer t;
        t.start();
        host.excel->export_(QStringLiteral("flat10"), host.caption(), 1, caption_list);
        t_ours.push_back(secs(t));
        mb.push_back(sampler.peak());
        const ReadBack a = read_back(ours, 1);
        bench_check::same(QStringLiteral("run %1: data rows of our workbook and of the table").arg(run), a.rows,
                          table_rows);
        const QString against = QStringLiteral("run %1: cells of our workbook and of the table").arg(run);
        if (digest(a.cells) == table_digest)
            same_cells(against, a.cells, a.cells);
        else
            same_cells(against, a.cells, table_cells(s.get(QStringLiteral("flat10"))));
        if (soffice.isEmpty()) continue;

        const QString peer = in_dir(QStringLiteral("peer.xlsx"));
        QFile::remove(peer);
        t.restart();
        import_bench::soffice_convert(
            soffice, {QStringLiteral("--infilter=CSV:9,34,76,1,1/1/2/2/3/2/4/2/5/2/6/2/7/2/8/1/9/1/10/2")},
            QStringLiteral("xlsx"), tsv);
        t_peer.push_back(secs(t));
        const ReadBack b = read_back(peer, 0);
        bench_check::same(QStringLiteral("run %1: data rows of our workbook and of LibreOffice's").arg(run), a.rows,
                          b.rows);
        same_cells(QStringLiteral("run %1: cells of our workbook and of LibreOffice's").arg(run), a.cells, b.cells);
    }

    std::printf("\n%lld rows, %d runs\n", static_cast<long long>(table_rows), runs);
    const auto a = bench_check::range(t_ours);
    if (t_peer.empty()) {
        std::printf("%-8s ours %.3f-%.3f s  (LibreOffice not measured)\n", "export", a.lo, a.hi);
    } else {
        const auto b = bench_check::range(t_peer), r = bench_check::ratios(t_peer, t_ours);
        std::printf("%-8s ours %.3f-%.3f s peer %.3f-%.3f s, ours %.1f-%.1f times faster (goal at least 3)\n", "export",
                    a.lo, a.hi, b.lo, b.hi, r.lo, r.hi);
        if (r.lo < 3) std::printf("export   below the goal in at least one run\n");
    }
    const auto m = bench_check::range(mb);
    std::printf(
        "%-8s anonymous peak while exporting %.0f-%.0f MB (goal under 300 MB); process high-water mark %.0f MB\n",
        "memory", m.lo, m.hi, import_bench::status_mb("VmHWM"));
    s.close_all();
    ui::set_prompts(nullptr);
    return bench_check::verdict("excel_export_bench");
}
