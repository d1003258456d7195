// A grid report of 100,000 rows of the flat import's layout (about 2,500
// landscape A4 pages): the definition the grid report writes (title, page
// header with ruled captions, one framed cell per column, summary) over a
// report table of those rows, each step through the report engine:
//   first_page   the run started and page 1 drawn as the preview draws it
//                (an image at 96 pixels an inch)           goal under 1 s
//   next_page    page 2 drawn                              goal under 50 ms
//   last_page    the last page drawn (the pages before it laid out, not kept)
//   pdf          the whole report written as PDF
//                vs LibreOffice's headless conversion to PDF of the same rows
//                as a text table (a flat text document of one table a page,
//                each holding the rows our page holds, written before the
//                clock starts; soffice's start is in its time)
//   memory       the highest anonymous memory while previewing (first, next
//                and last page), sampled every few milliseconds, and while
//                writing the PDF                          goal under 200 MB
// One line a step, each the range of the runs (the ratio taken within each
// run). Both sides' page counts (pdfinfo) and row counts (the detail rows
// our engine drew; the rows pdftotext finds in the peer's PDF) are printed,
// and the run fails when they differ from each other or from the report
// table's. Without soffice the benchmark says so and gives our side alone.
//
//   ./build/report_bench [runs]   AD_RUNS (3), AD_BENCH_ROWS (100,000 rows),
//                                 AD_BENCH_DIR (the files: about 1 GB)
#include "bench_check.h"
#include "memory_sampler.h"
#include "flat_table.h"
#include "import_bench.h"

#include "core/error.h"
#include "core/vars.h"
#include "report/frx_fields.h"
#include "report/listener.h"
#include "report/outputs.h"
#include "report/rendered_page.h"
#include "report/report_run.h"
#include "tables/cursor.h"
#include "tables/session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

namespace {

using core::Value;

int rows() { return import_bench::records(100000); }
QString in_dir(const QString& name) { return import_bench::in_dir(name); }
using import_bench::run_tool;
using import_bench::secs;

// ---- The report table and its definition -------------------------------------

// The grid's columns as the browse window shows them: field, caption, width in pixels.
struct Column {
    const char* field;
    const char* caption;
    int width;
    int align;  // 0 left, 1 right
};
const Column k_columns[] = {
    {"num", "№", 60, 1},
    {"pole1", "Дата", 110, 0},
    {"pole2", "Документ", 120, 0},
    {"pole3", "Дебет", 120, 0},
    {"pole4", "Кредит", 120, 0},
    {"pole5", "Контрагент", 130, 0},
    {"pole6", "Назначение", 130, 0},
    {"oborus_d", "Оборот Д", 90, 1},
    {"oborus_k", "Оборот К", 90, 1},
    {"doc", "Док", 50, 0},
};
constexpr int k_header_px = 30;  // the browse windows' header height
constexpr int k_row_px = 17;
constexpr double k_left = 250;  // tableleft
const QString k_title = QStringLiteral("Журнал операций \"flat\"");

// Screen pixels at 96 an inch into report units, cut towards zero.
double pixel2frx(double px) { return double(qint64(px * 100 / 96 * 100)); }

// One record of the definition: every field empty, then the ones named.
class FrxRecord {
public:
    FrxRecord() {
        for (const tables::FieldSpec& f : report::frx_fields()) {
            switch (f.type) {
                case 'N': values_.push_back(Value::number(0)); break;
                case 'L': values_.push_back(Value::logical(false)); break;
                case 'M': values_.push_back(Value::memo({})); break;
                default: values_.push_back(Value::text({})); break;
            }
        }
        set("PLATFORM", Value::text(QStringLiteral("WINDOWS")));
        set("UNIQUEID", Value::text(QStringLiteral("_%1").arg(++serial_, 9, 10, QLatin1Char('0'))));
    }
    FrxRecord& set(const char* name, const Value& v) {
        const auto& f = report::frx_fields();
        for (size_t i = 0; i < f.size(); ++i) {
            if (f[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                values_[i] = f[i].type == 'M' && v.is_text() ? Value::memo(v.as_string()) : v;
                return *this;
            }
        }
        std::fprintf(stderr, "no definition field %s\n", name);
        std::abort();
    }
    FrxRecord& n(const char* name, double v) { return set(name, Value::number(v)); }
    FrxRecord& l(const char* name, bool v) { return set(name, Value::logical(v)); }
    FrxRecord& t(const char* name, const QString& v) { return set(name, Value::text(v)); }
    const std::vector<Value>& values() const { return values_; }

private:
    std::vector<Value> values_;
    static inline int serial_ = 0;
};

FrxRecord band(int code, double height) {
    FrxRecord r;
    r.n("OBJTYPE", report::frx_band).n("OBJCODE", code).n("HEIGHT", height);
    return r;
}

FrxRecord ruled(int type, double top, double left, double height, double width) {
    FrxRecord r;
    r.n("OBJTYPE", type).n("OBJCODE", type == report::frx_box ? report::frx_box_objcode : 0);
    r.n("VPOS", top).n("HPOS", left).n("HEIGHT", height).n("WIDTH", width);
    for (const char* c : {"PENRED", "PENGREEN", "PENBLUE", "FILLRED", "FILLGREEN", "FILLBLUE"}) r.n(c, -1);
    r.n("PENSIZE", 1).n("PENPAT", 8).l("TOP", true).l("SUPALWAYS", true).n("SUPRPCOL", 3);
    return r;
}
FrxRecord hline(double top, double left, double width) {
    return ruled(report::frx_line, top, left, 104.167, width).n("OFFSET", 1);
}
FrxRecord vline(double top, double left, double height) { return ruled(report::frx_line, top, left, height, 104.167); }
FrxRecord box(double top, double left, double height, double width) {
    return ruled(report::frx_box, top, left, height, width);
}

FrxRecord field(const QString& expr, double top, double left, double height, double width, const QString& font,
                int size, int style, int align) {
    FrxRecord r;
    r.n("OBJTYPE", report::frx_field).t("EXPR", expr).n("VPOS", top).n("HPOS", left).n("HEIGHT", height);
    r.n("WIDTH", width).t("FILLCHAR", QStringLiteral("C"));
    for (const char* c : {"PENRED", "PENGREEN", "PENBLUE", "FILLRED", "FILLGREEN", "FILLBLUE"}) r.n(c, -1);
    r.t("FONTFACE", font).n("FONTSIZE", size).n("FONTSTYLE", style).n("MODE", 1).l("DOUBLE", true);
    r.n("RESETTOTAL", 1).l("SUPALWAYS", true).n("OFFSET", align).n("RESOID", 1).l("TOP", true);
    r.l("CURPOS", true).l("SUPOVFLOW", true);
    return r;
}

QString literal(const QString& text) { return u'"' + QString(text).replace(u'"', QStringLiteral("\"+'\"'+\"")) + u'"'; }

// The grid report's definition of the columns above, as the report builder lays it out.
void write_definition(tables::Session& s, const QString& path) {
    s.close(QStringLiteral("frxbench"));
    QFile::remove(path);
    auto& c =
        s.create_table(path, report::frx_fields(), {.alias = QStringLiteral("frxbench"), .again = false, .area = 0});
    std::vector<FrxRecord> recs;
    double total_px = 0;
    for (const Column& col : k_columns) total_px += col.width;
    const double W = pixel2frx(total_px), H = pixel2frx(k_header_px);

    FrxRecord header;
    header.n("OBJTYPE", report::frx_header).n("OBJCODE", report::frx_header_objcode);
    header.t("EXPR", QStringLiteral("ORIENTATION=2\r\nPAPERSIZE=9\r\nCOPIES=1\r\n"));
    header.n("VPOS", 1).n("WIDTH", -1).t("FONTFACE", QStringLiteral("Courier New")).n("FONTSIZE", 10);
    header.n("RULER", 3).l("GRID", true).n("GRIDV", 12).n("GRIDH", 12).l("DOUBLE", true).l("ADDALIAS", true);
    header.n("RESOID", 1);
    recs.push_back(header);

    recs.push_back(band(report::band_title, 6980));
    recs.push_back(field(literal(k_title), 6833.333, k_left, 6145.833, W, QStringLiteral("Arial"), 9, 1, 0)
                       .n("RESOID", 204)
                       .l("SUPOVFLOW", false));

    recs.push_back(band(report::band_page_header, H + 416));
    recs.push_back(hline(9062.5, k_left, W));
    recs.push_back(hline(9062.5 + 208, k_left, W));
    const double t0 = 9062.5 + 208;
    double x = k_left;
    recs.push_back(vline(t0, x, H));
    for (const Column& col : k_columns) {
        recs.push_back(field(literal(QString::fromUtf8(col.caption)), t0, x + 208, H, pixel2frx(col.width - 4),
                             QStringLiteral("Arial"), 9, 1, col.align));
        x += pixel2frx(col.width);
        recs.push_back(vline(t0, x, H));
    }
    recs.push_back(hline(9062.5 + H + 208, k_left, W));
    recs.push_back(hline(9062.5 + H + 416, k_left, W));

    recs.push_back(band(report::band_detail, pixel2frx(k_row_px)));
    const double y = 6980 + pixel2frx(k_header_px + 46), r = pixel2frx(k_row_px + 1);
    x = k_left;
    for (const Column& col : k_columns) {
        recs.push_back(box(y, x, r, pixel2frx(col.width + 1)));
        recs.push_back(field(QStringLiteral("plan2.") + QLatin1String(col.field), y + 208, x + 208, r,
                             pixel2frx(col.width - 3), QStringLiteral("Arial"), 8, 0, col.align));
        x += pixel2frx(col.width);
    }

    recs.push_back(band(report::band_page_footer, 0));
    recs.push_back(band(report::band_summary, 8125));
    const double v = 6980 + pixel2frx(k_header_px + k_row_px + 85);
    recs.push_back(
        field(QStringLiteral("ALLTRIM(repFooter)"), v + 2708, k_left, 3125, W, QStringLiteral("Courier New"), 8, 0, 0)
            .l("CURPOS", false)
            .l("STRETCH", true));
    recs.push_back(
        field(QStringLiteral("ttoc(DATETIME())"), v + 625, k_left, 3125, W, QStringLiteral("Courier New"), 7, 0, 0)
            .l("TOP", false)
            .l("CURPOS", false)
            .l("STRETCH", true));
    {
        tables::Cursor::Appender app(c);
        for (const FrxRecord& rec : recs) app.add(rec.values());
        app.flush();
    }
    s.close(QStringLiteral("frxbench"));
}

// The report table: the flat import's layout, rows drawn from the benchmarks' pool.
qint64 write_table(tables::Session& s, const QString& path) {
    s.close(QStringLiteral("plan2"));
    QFile::remove(path);
    auto& c = s.create_table(path, flat_bench::layout(), {.alias = QStringLiteral("plan2"), .again = false, .area = 0});
    std::vector<Value> v;
    tables::Cursor::Appender app(c);
    for (qint64 i = 0; i < rows(); ++i) {
        flat_bench::row(i, v);
        app.add(v);
    }
    app.flush();
    return c.reccount();
}

// The text of a row's cell as the report prints it.
QString cell_text(qint64 i, const Column& col) {
    std::vector<Value> v;
    flat_bench::row(i, v);
    const Value& x = v[size_t(flat_bench::field_index(col.field))];
    if (x.is_text()) return x.as_string().trimmed();
    const int decimals = qstrcmp(col.field, "oborus_d") == 0 || qstrcmp(col.field, "oborus_k") == 0 ? 2 : 0;
    return QString::number(x.as_double(), 'f', decimals);
}

// ---- What the engine drew -----------------------------------------------------

// Which report table records each page's detail bands hold.
class RowsByPage : public report::Listener {
public:
    void before_band(report::ReportRun&, const report::BandEvent& e) override {
        if (e.band != report::band_detail || e.dbfrecno <= 0 || e.page <= 0) return;
        auto& [lo, hi] = pages[e.page];
        lo = lo == 0 ? e.dbfrecno : qMin(lo, e.dbfrecno);
        hi = qMax(hi, e.dbfrecno);
    }
    std::map<int, std::pair<int, int>> pages;  // page: first and last record
    qint64 rows() const {
        qint64 n = 0;
        for (const auto& [page, r] : pages) n += r.second - r.first + 1;
        return n;
    }
};

// ---- The peer: the same rows as a text table, one table a page ----------------

QString xml_escaped(const QString& s) { return s.toHtmlEscaped(); }

void write_peer_document(const QString& path, const RowsByPage& pages) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    QTextStream out(&f);
    out.setEncoding(QStringConverter::Utf8);
    int most = 1;
    for (const auto& [page, r] : pages.pages) most = qMax(most, r.second - r.first + 1);
    // Rows of fixed height, so that a page's rows fill one page of the peer too.
    const double row_cm = qMin(0.4, 16.5 / (most + 2));
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" office:version=\"1.2\" "
           "office:mimetype=\"application/vnd.oasis.opendocument.text\">\n"
           "<office:styles><style:style style:name=\"Standard\" style:family=\"paragraph\">"
           "<style:paragraph-properties fo:margin-top=\"0cm\" fo:margin-bottom=\"0cm\"/>"
           "<style:text-properties style:font-name=\"Liberation Sans\" fo:font-size=\"6pt\"/></style:style>"
           "</office:styles>\n<office:automatic-styles>"
           "<style:page-layout style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"29.7cm\" "
           "fo:page-height=\"21cm\" style:print-orientation=\"landscape\" fo:margin-top=\"1cm\" "
           "fo:margin-bottom=\"1cm\" fo:margin-left=\"1cm\" fo:margin-right=\"1cm\"/></style:page-layout>"
           "<style:style style:name=\"T\" style:family=\"table\"><style:table-properties style:width=\"27.7cm\" "
           "table:align=\"left\"/></style:style>"
           "<style:style style:name=\"TB\" style:family=\"table\"><style:table-properties style:width=\"27.7cm\" "
           "table:align=\"left\" fo:break-before=\"page\"/></style:style>"
           "<style:style style:name=\"R\" style:family=\"table-row\"><style:table-row-properties "
           "style:row-height=\""
        << row_cm
        << "cm\"/></style:style>"
           "<style:style style:name=\"C\" style:family=\"table-cell\"><style:table-cell-properties "
           "fo:padding=\"0cm\" fo:border=\"0.5pt solid #000000\"/></style:style>"
           "</office:automatic-styles>\n<office:master-styles><style:master-page style:name=\"Standard\" "
           "style:page-layout-name=\"pm1\"/></office:master-styles>\n<office:body><office:text>\n";
    auto row = [&](const QStringList& cells) {
        out << "<table:table-row table:style-name=\"R\">";
        for (const QString& c : cells)
            out << "<table:table-cell table:style-name=\"C\"><text:p>" << xml_escaped(c)
                << "</text:p></table:table-cell>";
        out << "</table:table-row>\n";
    };
    bool first = true;
    for (const auto& [page, r] : pages.pages) {
        out << "<table:table table:style-name=\"" << (first ? "T" : "TB") << "\">"
            << "<table:table-column table:number-columns-repeated=\"" << std::size(k_columns) << "\"/>\n";
        if (first) row({k_title});
        QStringList captions;
        for (const Column& col : k_columns) captions << QString::fromUtf8(col.caption);
        row(captions);
        for (int rec = r.first; rec <= r.second; ++rec) {
            QStringList cells;
            for (const Column& col : k_columns) cells << cell_text(rec - 1, col);
            row(cells);
        }
        out << "</table:table>\n";
        first = false;
    }
    out << "</office:text></office:body></office:document>\n";
}

// ---- Outside programs ---------------------------------------------------------

int pdf_pages(const QString& path) {
    for (const QString& line : run_tool(QStringLiteral("pdfinfo"), {path}).split(u'\n'))
        if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
}

// Rows of the peer's PDF: the lines that hold a row number alone (the first column).
qint64 peer_pdf_rows(const QString& path) {
    qint64 n = 0;
    const QString text = run_tool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    for (const QStringView line : QStringView(text).split(u'\n')) {
        bool ok = false;
        const qint64 number = line.trimmed().toLongLong(&ok);
        if (ok && number > 0 && !line.trimmed().contains(u'.')) ++n;
    }
    return n;
}

using Sampler = bench::MemorySampler;

struct Figures {
    std::vector<double> first, next, last, pdf, peer, preview_mb, pdf_mb;
};

void print_range(const char* step, const std::vector<double>& v, const char* unit, const char* goal) {
    if (v.empty()) {
        std::printf("%-12s not measured\n", step);
        return;
    }
    const auto r = bench_check::range(v);
    std::printf("%-12s ours %.4f-%.4f %s%s\n", step, r.lo, r.hi, unit, goal);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = import_bench::runs(argc, argv);
    const QString soffice = import_bench::soffice();

    tables::Session& s = tables::new_session();
    core::vars().declare_public(QStringLiteral("repFooter"), Value::text(QStringLiteral("Подготовил: аудитор")));
    const QString definition = in_dir(QStringLiteral("grid_report.frx"));
    write_definition(s, definition);
    const qint64 table_rows = write_table(s, in_dir(QStringLiteral("plan2.dbf")));
    std::printf("report table: %lld rows of the flat import's layout, %zu columns shown\n",
                static_cast<long long>(table_rows), std::size(k_columns));

    Figures fig;
    int report_pages = 0;
    Sampler sampler;
    for (int run = 1; run <= runs; ++run) {
        RowsByPage drawn;
        report::ReportRun rr({.definition_path = definition,
                              .alias = QStringLiteral("plan2"),
                              .session = &s,
                              .listener = &drawn,
                              .progress = {}});
        sampler.reset();
        QElapsedTimer t;
        t.start();
        try {
            rr.start();
        } catch (const core::Error& e) {
            std::printf("the report does not start: %s\n", qPrintable(e.message()));
            bench_check::fail(QStringLiteral("report run"));
            break;
        }
        const QImage first = report::page_image(rr.page(1), 1123);
        fig.first.push_back(secs(t));
        t.restart();
        const QImage next = report::page_image(rr.page(2), 1123);
        fig.next.push_back(secs(t));
        t.restart();
        const int pages = rr.page_count();
        if (pages < 2) {
            bench_check::fail(QStringLiteral("the report has %1 pages").arg(pages));
            break;
        }
        report_pages = pages;
        const QImage last = report::page_image(rr.page(pages), 1123);
        fig.last.push_back(secs(t));
        fig.preview_mb.push_back(sampler.peak());
        if (first.isNull() || next.isNull() || last.isNull()) bench_check::fail(QStringLiteral("a page drew nothing"));

        sampler.reset();
        const QString ours_pdf = in_dir(QStringLiteral("ours.pdf"));
        QString error;
        drawn.pages.clear();
        t.restart();
        const bool written = report::write_pdf(rr, ours_pdf, {}, {}, &error);
        fig.pdf.push_back(secs(t));
        fig.pdf_mb.push_back(sampler.peak());
        if (!written) bench_check::fail(QStringLiteral("the PDF was not written: %1").arg(error));
        const int ours_pages = pdf_pages(ours_pdf);
        bench_check::same(QStringLiteral("run %1: pages of the report run and of its PDF").arg(run), pages, ours_pages);
        bench_check::same(QStringLiteral("run %1: rows drawn and rows of the report table").arg(run), drawn.rows(),
                          table_rows);
        if (soffice.isEmpty()) continue;

        const QString peer_doc = in_dir(QStringLiteral("peer.fodt"));
        const QString peer_pdf = in_dir(QStringLiteral("peer.pdf"));
        write_peer_document(peer_doc, drawn);
        QFile::remove(peer_pdf);
        t.restart();
        import_bench::soffice_convert(soffice, {}, QStringLiteral("pdf"), peer_doc);
        fig.peer.push_back(secs(t));
        bench_check::same(QStringLiteral("run %1: pages of our PDF and of LibreOffice's").arg(run), ours_pages,
                          pdf_pages(peer_pdf));
        bench_check::same(QStringLiteral("run %1: rows of our report and of LibreOffice's").arg(run), drawn.rows(),
                          peer_pdf_rows(peer_pdf));
    }

    std::printf("\n%lld rows, %d pages, %d runs\n", static_cast<long long>(table_rows), report_pages, runs);
    print_range("first_page", fig.first, "s", "  (goal under 1 s)");
    print_range("next_page", fig.next, "s", "  (goal under 0.05 s)");
    print_range("last_page", fig.last, "s", "");
    if (fig.peer.empty() || fig.pdf.empty()) {
        print_range("pdf", fig.pdf, "s", "  (LibreOffice not measured)");
    } else {
        const auto a = bench_check::range(fig.pdf), b = bench_check::range(fig.peer),
                   r = bench_check::ratios(fig.pdf, fig.peer);
        std::printf("%-12s ours %.4f-%.4f s peer %.4f-%.4f s ratio %.2f-%.2f\n", "pdf", a.lo, a.hi, b.lo, b.hi, r.lo,
                    r.hi);
    }
    const auto pm = bench_check::range(fig.preview_mb), wm = bench_check::range(fig.pdf_mb);
    if (!pm.empty && !wm.empty)
        std::printf(
            "memory       previewing: anonymous peak %.0f-%.0f MB (goal under 200 MB); writing the PDF %.0f-%.0f MB; "
            "process high-water mark %.0f MB\n",
            pm.lo, pm.hi, wm.lo, wm.hi, import_bench::status_mb("VmHWM"));
    s.close_all();
    return bench_check::verdict("report_bench");
}
