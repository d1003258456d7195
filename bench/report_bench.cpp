// The report road as a user takes it, on a journal of 100,000 rows of ten
// cells (the flat import's columns), from its browse window: "печать
// отчета..." (the report builder, plan2, the previewer and its preview
// window), each step through the functions the user's action reaches:
//   first_page       the builder started to page 1 drawn in the preview with
//                    its caption                              goal under 1 s
//   next_page_2000   the next page from page 2,000 drawn     goal under 50 ms
//   find_last_page   the find dialog's text (the last row's number) from
//                    page 1 to its page, framed               goal under 5 s
//   pdf_all_pages    "Печать..." into a PDF file, every page
//                    vs LibreOffice Calc printing the same rows from a CSV
//                    file (soffice --headless --convert-to pdf; soffice's
//                    start is in its time); ratio below 1 is the goal
//   pdf_all_pages_writer
//                    the same PDF beside LibreOffice Writer converting a text
//                    document of one table a page, each holding the rows our
//                    page holds (written before the clock starts)
//   direct_<ext>     the report written straight to a file (the previewer's
//                    cdestfile) for pdf, xls, txt and png    goal under 30 s
// Both sides' results are printed (pages, rows, the page found) and the run
// fails when they differ from each other or from the table's, or when a
// peer could not run; no ratio is given against a conversion that failed.
// After the results, one line a step as the range of the runs:
//   <step> ours <seconds> peer <seconds or -> ratio <ratio or ->
// and the memory and temporary-file lines: the anonymous memory left after
// the preview closes against before the report (goal within 20 MB), and the
// largest the temporary files grew during each direct output against the
// output's size (goal under twice).
//
//   ./build/report_bench [runs]   AD_RUNS (3), AD_BENCH_ROWS (100,000 rows),
//                                 AD_BENCH_DIR (the files: about 2 GB),
//                                 AD_PEERS=0 (our side alone; the run fails)
//                                 AD_STEPS=first_page,direct_pdf (only these
//                                 steps and their checks; the peers run only
//                                 with pdf_all_pages or pdf_all_pages_writer)
#include "bench_check.h"
#include "flat_table.h"
#include "import_bench.h"

#include "browse/browse_windows.h"
#include "browse/frmtest2.h"
#include "core/paths.h"
#include "core/vars.h"
#include "grid/grid_model.h"
#include "grid/smart_grid.h"
#include "report/extension/extension_handler.h"
#include "report/extension/pr_search.h"
#include "report/preview/preview_helper.h"
#include "report/preview_window.h"
#include "report/printer_service.h"
#include "report/report_forms.h"
#include "suite/audit_tables.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/form.h"
#include "ui/forms.h"
#include "ui/object_classes.h"
#include "ui/scripted_prompts.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextStream>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using core::Value;

int rows() { return import_bench::records(100000); }
using import_bench::in_dir;
using import_bench::run_tool;
using import_bench::secs;

struct NoPrinters : report::PrinterService {
    QStringList printers() const override { return {}; }
    QString default_printer() const override { return {}; }
};

// ---- The journal --------------------------------------------------------------

// The ten columns the browse window shows, from the flat import's layout.
const char* const k_columns[] = {"num",   "pole1", "pole2",    "pole3",    "pole4",
                                 "pole5", "pole6", "oborus_d", "oborus_k", "doc"};

qint64 write_journal(tables::Session& s, const QString& path) {
    tables::FieldList fields;
    for (const char* c : k_columns) {
        const char* n = c;
        if (qstrcmp(n, "num") == 0)
            fields.push_back({n, 'N', 10});
        else if (qstrncmp(n, "pole", 4) == 0)
            fields.push_back({n, 'C', 40});
        else if (qstrncmp(n, "oborus", 6) == 0)
            fields.push_back({n, 'N', 14, 2});
        else
            fields.push_back({n, 'C', 8});
    }
    auto& c = s.create_table(path, fields, {.alias = QStringLiteral("journal"), .again = false, .area = 0});
    std::vector<Value> v, out(std::size(k_columns));
    {
        tables::Cursor::Appender app(c);
        for (qint64 i = 0; i < rows(); ++i) {
            flat_bench::row(i, v);
            for (size_t k = 0; k < std::size(k_columns); ++k) {
                const Value& x = v[size_t(flat_bench::field_index(k_columns[k]))];
                out[k] = x.is_text() ? Value::text(x.as_string().left(40)) : x;
            }
            app.add(out);
        }
        app.flush();
    }
    c.go_top();
    return c.reccount();
}

// The same rows as CSV (UTF-8, a header line), as the cells print.
void write_csv(tables::Cursor& c, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    QTextStream out(&f);
    out.setEncoding(QStringConverter::Utf8);
    QStringList head;
    for (const char* n : k_columns) head << QString::fromLatin1(n);
    out << head.join(u',') << '\n';
    for (c.go_top(); !c.eof(); c.skip(1)) {
        QStringList cells;
        for (int k = 0; k < c.field_count(); ++k) {
            const Value v = c.value(k);
            QString t =
                v.is_text() ? v.as_string().trimmed() : QString::number(v.as_double(), 'f', k >= 7 && k <= 8 ? 2 : 0);
            cells << u'"' + t.replace(u'"', QStringLiteral("\"\"")) + u'"';
        }
        out << cells.join(u',') << '\n';
    }
    c.go_top();
}

// ---- Reading the outputs back ------------------------------------------------

int pdf_pages(const QString& path) {
    for (const QString& line : run_tool(QStringLiteral("pdfinfo"), {path}).split(u'\n'))
        if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
}

// The row numbers of each page of a PDF, by pdftotext's layout mode: a line
// whose first word is a whole number (the first column; no other column
// holds a word of digits alone). Calc prints the columns that do not fit
// on further pages; only the pages of the first column count its rows.
std::vector<std::vector<qint64>> pdf_rows_by_page(const QString& path) {
    std::vector<std::vector<qint64>> pages(1);
    const QString text = run_tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    for (const QStringView line : QStringView(text).split(u'\n')) {
        qsizetype k = 0;
        for (; k < line.size() && line[k] == u'\f'; ++k) pages.emplace_back();
        const QStringView rest = line.mid(k).trimmed();
        const qsizetype blank = rest.indexOf(u' ');
        bool ok = false;
        const qint64 n = (blank < 0 ? rest : rest.left(blank)).toLongLong(&ok);
        if (ok && n > 0 && n <= rows()) pages.back().push_back(n);
    }
    while (!pages.empty() && pages.back().empty()) pages.pop_back();
    return pages;
}

qint64 distinct_rows(const std::vector<std::vector<qint64>>& pages) {
    std::vector<bool> seen(size_t(rows()) + 1, false);
    qint64 n = 0;
    for (const auto& p : pages)
        for (qint64 r : p)
            if (!seen[size_t(r)]) seen[size_t(r)] = true, ++n;
    return n;
}

// Lines of a text output that begin with a row number.
qint64 text_rows(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    static const QRegularExpression first(QStringLiteral("^\\s*(\\d+)\\s"));
    qint64 n = 0;
    while (!f.atEnd()) {
        const QString line = QString::fromLatin1(f.readLine());
        const auto m = first.match(line);
        if (m.hasMatch() && m.captured(1).toLongLong() <= rows()) ++n;
    }
    return n;
}

// Rows of a workbook's sheets whose first cell is a row number, read by
// python3's zip and XML readers (an xlsx under the name .xls).
qint64 workbook_rows(const QString& path) {
    const QString script = QStringLiteral(
        "import sys,zipfile,re\n"
        "z=zipfile.ZipFile(sys.argv[1])\n"
        "n=0\n"
        "for name in z.namelist():\n"
        "  if name.startswith('xl/worksheets/sheet'):\n"
        "    x=z.read(name).decode('utf-8')\n"
        "    n+=len(re.findall(r'<row[^>]*><c r=\"A\\d+\"[^>]*t=\"n\"|<row[^>]*><c r=\"A\\d+\"[^>]*><v>\\d+</v>',x))\n"
        "print(n)\n");
    return run_tool(QStringLiteral("python3"), {QStringLiteral("-c"), script, path}).trimmed().toLongLong();
}

// ---- The peers --------------------------------------------------------------

QString xml_escaped(const QString& s) { return s.toHtmlEscaped(); }

// A text document of one table a page, each holding the rows our page holds.
void write_writer_document(const QString& path, const std::vector<std::vector<qint64>>& pages,
                           const std::vector<QStringList>& cells) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    QTextStream out(&f);
    out.setEncoding(QStringConverter::Utf8);
    size_t most = 1;
    for (const auto& p : pages) most = qMax(most, p.size());
    const double row_cm = qMin(0.4, 16.5 / double(most + 2));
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
    auto row = [&](const QStringList& cs) {
        out << "<table:table-row table:style-name=\"R\">";
        for (const QString& c : cs)
            out << "<table:table-cell table:style-name=\"C\"><text:p>" << xml_escaped(c)
                << "</text:p></table:table-cell>";
        out << "</table:table-row>\n";
    };
    bool first = true;
    for (const auto& p : pages) {
        out << "<table:table table:style-name=\"" << (first ? "T" : "TB") << "\">"
            << "<table:table-column table:number-columns-repeated=\"" << std::size(k_columns) << "\"/>\n";
        QStringList head;
        for (const char* n : k_columns) head << QString::fromLatin1(n);
        row(head);
        for (qint64 r : p) row(cells[size_t(r - 1)]);
        out << "</table:table>\n";
        first = false;
    }
    out << "</office:text></office:body></office:document>\n";
}

// Converts src to PDF with soffice; the PDF's path, or empty when none came.
QString soffice_pdf(const QString& soffice, const QStringList& filter, const QString& src, double& seconds) {
    const QString pdf = QFileInfo(src).dir().filePath(QFileInfo(src).completeBaseName() + QStringLiteral(".pdf"));
    QFile::remove(pdf);
    QElapsedTimer t;
    t.start();
    import_bench::soffice_convert(soffice, filter, QStringLiteral("pdf"), src);
    seconds = secs(t);
    return QFileInfo(pdf).size() > 0 ? pdf : QString();
}

// ---- Sampling -----------------------------------------------------------------

// The largest the files of some folders grew (bytes), the named file left
// out, sampled every 100 ms; the files named by count_apart()
// (plan2's, the report's copy of the grid's rows, known only once it is
// made) are counted on their own, in every sample.
class FolderSampler {
public:
    FolderSampler(QStringList folders, QString except) : folders_(std::move(folders)), except_(std::move(except)) {
        worker_ = std::thread([this] {
            while (!stop_) {
                Sample sample;
                for (const QString& d : folders_) {
                    QDirIterator it(d, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                    while (it.hasNext()) {
                        const QString f = it.next();
                        if (f == except_ || f.contains(QLatin1String("/soffice/"))) continue;
                        sample.emplace_back(QFileInfo(f).completeBaseName(), QFileInfo(f).size());
                    }
                }
                {
                    QMutexLocker lock(&mutex_);
                    samples_.push_back(std::move(sample));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~FolderSampler() { stop(); }
    void count_apart(const QString& base) {
        QMutexLocker lock(&mutex_);
        apart_ << base;
    }
    // The highest sum of the other files; apart: the highest of the files counted apart.
    qint64 stop(qint64* apart = nullptr) {
        if (worker_.joinable()) {
            stop_ = true;
            worker_.join();
        }
        qint64 peak = 0, peak_apart = 0;
        for (const Sample& sample : samples_) {
            qint64 n = 0, a = 0;
            for (const auto& [base, size] : sample) (apart_.contains(base) ? a : n) += size;
            peak = qMax(peak, n);
            peak_apart = qMax(peak_apart, a);
        }
        if (apart) *apart = peak_apart;
        return peak;
    }

private:
    using Sample = std::vector<std::pair<QString, qint64>>;
    QStringList folders_;
    QString except_;
    std::atomic<bool> stop_{false};
    QMutex mutex_;
    QStringList apart_;
    std::vector<Sample> samples_;
    std::thread worker_;
};

// ---- The steps --------------------------------------------------------------

struct Step {
    explicit Step(std::string n = {}) : name(std::move(n)) {}
    std::string name;
    std::vector<double> ours, peer;
    bool peer_failed = false;
};

void print_step(const Step& s) {
    const auto a = bench_check::range(s.ours);
    if (a.empty) {
        std::printf("%s ours - peer - ratio -\n", s.name.c_str());
        return;
    }
    std::printf("%s ours %.3f-%.3f", s.name.c_str(), a.lo, a.hi);
    const auto b = bench_check::range(s.peer);
    if (b.empty || s.peer_failed) {
        std::printf(" peer - ratio -\n");
        return;
    }
    const auto r = bench_check::ratios(s.ours, s.peer);
    std::printf(" peer %.3f-%.3f ratio %.2f-%.2f\n", b.lo, b.hi, r.lo, r.hi);
}

void find_answers(ui::ScriptedPrompts& prompts, const QString& text) {
    prompts.expect_modal(QStringLiteral("frmSearch"), [text](QWidget* w) {
        auto* f = qobject_cast<reports::pr_search*>(w);
        if (!f) std::abort();
        f->txtTextToFind->setText(text);
        f->cmdFind_Click();
    });
}

QStringList work_tables() {
    QStringList out;
    for (tables::Cursor* c : tables::session(1).cursors()) out << c->alias();
    for (const QString& f : QDir(core::temp_folder()).entryList(QDir::Files)) out << f;
    out.sort();
    return out;
}

void settle(grid::smart_grid* g) {
    for (int i = 0; i < 100000 && g->grid_model() && !g->grid_model()->complete(); ++i) QApplication::processEvents();
    QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = import_bench::runs(argc, argv);
    // AD_PEERS=0 leaves the peers out (a quicker look at our side; the run then fails).
    const bool peers = qEnvironmentVariable("AD_PEERS") != QLatin1String("0");
    const QStringList only = qEnvironmentVariable("AD_STEPS").split(u',', Qt::SkipEmptyParts);
    const auto wanted = [&only](const std::string& step) {
        return only.isEmpty() || only.contains(QString::fromStdString(step));
    };
    const bool want_pdf = wanted("pdf_all_pages") || wanted("pdf_all_pages_writer");
    const bool want_preview = want_pdf || wanted("first_page") || wanted("next_page_2000") || wanted("find_last_page");
    const QString soffice = peers && want_pdf ? import_bench::soffice() : QString();
    if (want_pdf && soffice.isEmpty()) bench_check::fail(QStringLiteral("LibreOffice did not run: no peer figures"));

    // The windows of the road, as the program has them.
    auto prompts = std::make_shared<ui::ScriptedPrompts>();
    ui::set_prompts(prompts);
    browse::register_browse_forms();
    reports::register_report_forms();
    NoPrinters no_printers;
    report::set_printer_service(&no_printers);
    const QString work = in_dir(QStringLiteral("work"));
    QDir().mkpath(work);
    ui::forms().register_form(QStringLiteral("auditmain_bench"), [work] {
        auto* f = new ui::Form(QStringLiteral("auditmain_bench"));
        f->setProperty("tmpsubst", QStringLiteral("\"%1/\"").arg(work));
        f->setProperty("tmpworkdir", QStringLiteral("\"%1/\"").arg(work));
        f->setProperty("c_alias", QString());
        f->setProperty("actipageframe", 1);
        return f;
    });
    ui::OpenOptions oo;
    oo.name = QStringLiteral("auditmain");
    oo.show = false;
    ui::forms().open(QStringLiteral("auditmain_bench"), {}, oo);
    core::vars().declare_public(QStringLiteral("a1"), Value::text(QStringLiteral("auditmain")));
    core::vars().declare_public(QStringLiteral("a2"), Value::number(1));
    for (const char* n : {"a3", "a4", "a5", "a6", "a7", "a11", "a12", "a13"})
        core::vars().declare_public(QLatin1String(n), Value::logical(false));
    core::vars().declare_public(QStringLiteral("lc_name"), Value::text(QStringLiteral("журнал")));
    core::vars().declare_public(QStringLiteral("path_prog"), Value::text(work + u'/'));
    tables::Session& s = tables::session(1);
    s.create_table(in_dir(QStringLiteral("t_proc.dbf")), suite::t_proc_fields(),
                   {.alias = QStringLiteral("t_proc"), .area = 0});

    const qint64 table_rows = write_journal(s, in_dir(QStringLiteral("journal.dbf")));
    tables::Cursor& journal = s.get(QStringLiteral("journal"));
    const QString csv = in_dir(QStringLiteral("calc_peer.csv"));
    write_csv(journal, csv);
    std::vector<QStringList> cells;  // for Writer's document
    for (journal.go_top(); !journal.eof(); journal.skip(1)) {
        QStringList row;
        for (int k = 0; k < journal.field_count(); ++k) {
            const Value v = journal.value(k);
            row << (v.is_text() ? v.as_string().trimmed()
                                : QString::number(v.as_double(), 'f', k >= 7 && k <= 8 ? 2 : 0));
        }
        cells.push_back(row);
    }
    s.select(QStringLiteral("journal"));
    journal.go_top();
    ui::OpenOptions bo;
    bo.name = QStringLiteral("journal_window");
    auto* w = qobject_cast<browse::frmTest2*>(
        ui::forms().open(QStringLiteral("brow11"), std::vector<Value>(18, Value::logical(false)), bo));
    if (!w) {
        std::printf("the browse window did not open\n");
        return 2;
    }
    settle(w->grdlistdocum());
    std::printf("journal: %lld rows, %zu columns shown\n", static_cast<long long>(table_rows), std::size(k_columns));
    const QString last_row = QString::number(table_rows);  // printed on the last row alone

    Step first("first_page"), next("next_page_2000"), find("find_last_page"), pdf("pdf_all_pages"),
        pdf_writer("pdf_all_pages_writer");
    std::map<QString, Step> direct;
    for (const char* e : {"pdf", "xls", "txt", "png"})
        if (wanted(std::string("direct_") + e)) direct[QLatin1String(e)].name = std::string("direct_") + e;
    std::vector<double> left_mb;
    std::map<QString, std::vector<double>> temp_ratio;

    for (int run = 1; run <= runs; ++run) {
        // ---- The preview road.
        int total = 0;
        if (want_preview) {
            const QStringList before = work_tables();
            const double anon_before = import_bench::status_mb("RssAnon");
            const QString ours_pdf = in_dir(QStringLiteral("ours.pdf"));
            QFile::remove(ours_pdf);
            int found_on = -1, expected_page = -1;
            bool framed = false, caption_ok = false;
            QElapsedTimer t;
            prompts->expect_modal(QStringLiteral("PreviewWindow"), [&](QWidget* widget) {
                auto* pw = qobject_cast<report::PreviewWindow*>(widget);
                if (!pw) std::abort();
                pw->resize(1200, 900);
                pw->show();
                pw->render_pages();
                total = pw->page_total();
                caption_ok = pw->windowTitle().contains(QStringLiteral("1 / %1").arg(total));
                first.ours.push_back(secs(t));
                auto* ext = qobject_cast<reports::ExtensionHandler*>(reports::active_preview()->_oexhandler);
                if (!ext) std::abort();

                if (total > 2001 && wanted(next.name)) {
                    pw->go_to_page(2000);
                    QElapsedTimer tn;
                    tn.start();
                    pw->go_to_page(2001);
                    next.ours.push_back(secs(tn));
                }

                if (wanted(find.name)) {
                    pw->go_to_page(1);
                    find_answers(*prompts, last_row);
                    QElapsedTimer tf;
                    tf.start();
                    ext->dosearch();
                    find.ours.push_back(secs(tf));
                    found_on = pw->current_page();
                    framed = pw->has_line(QStringLiteral("lineTop"));
                }
                if (!want_pdf) {
                    pw->close();
                    return;
                }

                report::PreviewWindow::set_print_dialog([&](QPrinter& p, QWidget*) {
                    p.setOutputFormat(QPrinter::PdfFormat);
                    p.setOutputFileName(ours_pdf);
                    return true;
                });
                QElapsedTimer tp;
                tp.start();
                pw->print_pages(true);
                pdf.ours.push_back(secs(tp));
                report::PreviewWindow::set_print_dialog({});
                pw->close();
            });
            t.start();
            w->grdlistdocum()->doreport(0);
            QApplication::processEvents();
            left_mb.push_back(import_bench::status_mb("RssAnon") - anon_before);
            bench_check::same(QStringLiteral("run %1: work tables and files after the report").arg(run),
                              work_tables().join(u' '), before.join(u' '));

            if (!caption_ok) bench_check::fail(QStringLiteral("run %1: the caption lacks the page count").arg(run));
            if (!want_pdf) {
                if (wanted(find.name)) {
                    std::printf("run %d: ours: %d pages in the preview; \"%s\" found on page %d%s\n", run, total,
                                qPrintable(last_row), found_on, framed ? ", framed" : ", not framed");
                    // Without the PDF the row's page is not known: it is on the last page.
                    bench_check::same(QStringLiteral("run %1: the page found and the last page").arg(run), found_on,
                                      total);
                    if (!framed) bench_check::fail(QStringLiteral("run %1: the hit was not framed").arg(run));
                } else {
                    std::printf("run %d: ours: %d pages in the preview\n", run, total);
                }
            } else {
                const auto our_pages = pdf_rows_by_page(ours_pdf);
                for (size_t p = 0; p < our_pages.size(); ++p)
                    for (qint64 r : our_pages[p])
                        if (r == table_rows) expected_page = int(p) + 1;
                std::printf(
                    "run %d: ours: %d pages in the preview, %d in the PDF, %lld rows; \"%s\" found on page %d "
                    "(its row is on page %d)%s%s\n",
                    run, total, pdf_pages(ours_pdf), static_cast<long long>(distinct_rows(our_pages)),
                    qPrintable(last_row), found_on, expected_page, framed ? ", framed" : ", not framed",
                    caption_ok ? "" : ", caption without the page count");
                bench_check::same(QStringLiteral("run %1: pages of the preview and of its PDF").arg(run), total,
                                  pdf_pages(ours_pdf));
                bench_check::same(QStringLiteral("run %1: rows of our PDF and of the table").arg(run),
                                  distinct_rows(our_pages), table_rows);
                if (wanted(find.name)) {
                    bench_check::same(QStringLiteral("run %1: the page found and the page of the row").arg(run),
                                      found_on, expected_page);
                    if (!framed) bench_check::fail(QStringLiteral("run %1: the hit was not framed").arg(run));
                }

                // ---- The peers.
                if (!soffice.isEmpty()) {
                    double seconds = 0;
                    const QString calc_pdf =
                        soffice_pdf(soffice, {QStringLiteral("--infilter=CSV:44,34,76,1")}, csv, seconds);
                    if (calc_pdf.isEmpty()) {
                        pdf.peer_failed = true;
                        bench_check::fail(QStringLiteral("run %1: LibreOffice Calc wrote no PDF").arg(run));
                    } else {
                        pdf.peer.push_back(seconds);
                        const auto calc_rows = pdf_rows_by_page(calc_pdf);
                        std::printf("run %d: Calc: %d pages, %lld rows\n", run, pdf_pages(calc_pdf),
                                    static_cast<long long>(distinct_rows(calc_rows)));
                        bench_check::same(QStringLiteral("run %1: rows of our PDF and of Calc's").arg(run),
                                          distinct_rows(our_pages), distinct_rows(calc_rows));
                    }
                    const QString doc = in_dir(QStringLiteral("writer_peer.fodt"));
                    write_writer_document(doc, our_pages, cells);
                    const QString writer_pdf = soffice_pdf(soffice, {}, doc, seconds);
                    pdf_writer.ours.push_back(pdf.ours.back());
                    if (writer_pdf.isEmpty()) {
                        pdf_writer.peer_failed = true;
                        bench_check::fail(QStringLiteral("run %1: LibreOffice Writer wrote no PDF").arg(run));
                    } else {
                        pdf_writer.peer.push_back(seconds);
                        const auto writer_rows = pdf_rows_by_page(writer_pdf);
                        std::printf("run %d: Writer: %d pages, %lld rows\n", run, pdf_pages(writer_pdf),
                                    static_cast<long long>(distinct_rows(writer_rows)));
                        bench_check::same(QStringLiteral("run %1: pages of our PDF and of Writer's").arg(run),
                                          pdf_pages(ours_pdf), pdf_pages(writer_pdf));
                        bench_check::same(QStringLiteral("run %1: rows of our PDF and of Writer's").arg(run),
                                          distinct_rows(our_pages), distinct_rows(writer_rows));
                    }
                }
            }
        }

        // ---- Direct outputs: the previewer with its destination file set.
        for (auto& [ext, st] : direct) {
            const QString out_dir = in_dir(QStringLiteral("direct"));
            QDir(out_dir).removeRecursively();
            QDir().mkpath(out_dir);
            const QString dest = out_dir + QStringLiteral("/journal.") + ext;
            const QStringList before_direct = work_tables();
            FolderSampler temp({core::temp_folder(), out_dir}, dest);
            ui::register_object_class(QStringLiteral("PreviewHelper"), [dest, &temp](QObject* parent) -> QObject* {
                // Made once plan2 is filled: its files are told apart from the output's.
                if (tables::Cursor* p = tables::current_session().cursor(QStringLiteral("plan2")))
                    temp.count_apart(QFileInfo(p->dbf_path()).completeBaseName());
                auto* h = new reports::PreviewHelper(parent);
                h->set_cdestfile(dest);
                return h;
            });
            QElapsedTimer td;
            td.start();
            w->grdlistdocum()->doreport(0);
            st.ours.push_back(secs(td));
            qint64 plan2_peak = 0;
            const qint64 temp_peak = temp.stop(&plan2_peak);
            QApplication::processEvents();
            qint64 size = 0;
            QString result;
            if (ext == QLatin1String("png")) {
                const QStringList files = QDir(out_dir).entryList({QStringLiteral("*.png")}, QDir::Files);
                for (const QString& f : files) size += QFileInfo(QDir(out_dir).filePath(f)).size();
                result = QStringLiteral("%1 page files").arg(files.size());
                if (want_preview)
                    bench_check::same(QStringLiteral("run %1: page files and pages").arg(run), files.size(), total);
            } else {
                size = QFileInfo(dest).size();
                if (ext == QLatin1String("pdf")) {
                    const auto r = pdf_rows_by_page(dest);
                    result = QStringLiteral("%1 pages, %2 rows").arg(pdf_pages(dest)).arg(distinct_rows(r));
                    bench_check::same(QStringLiteral("run %1: rows of the direct PDF").arg(run), distinct_rows(r),
                                      table_rows);
                } else if (ext == QLatin1String("txt")) {
                    result = QStringLiteral("%1 rows").arg(text_rows(dest));
                    bench_check::same(QStringLiteral("run %1: rows of the text file").arg(run), text_rows(dest),
                                      table_rows);
                } else {
                    result = QStringLiteral("%1 rows").arg(workbook_rows(dest));
                    bench_check::same(QStringLiteral("run %1: rows of the workbook").arg(run), workbook_rows(dest),
                                      table_rows);
                }
            }
            const qint64 temp_other = temp_peak - (ext == QLatin1String("png") ? size : 0);
            std::printf("run %d: direct %s: %s, %.1f MB; temporary files at most %.1f MB besides plan2's %.1f MB\n",
                        run, qPrintable(ext), qPrintable(result), double(size) / 1e6,
                        double(qMax<qint64>(0, temp_other)) / 1e6, double(plan2_peak) / 1e6);
            if (size <= 0) bench_check::fail(QStringLiteral("run %1: no %2 file").arg(run).arg(ext));
            temp_ratio[ext].push_back(size > 0 ? double(qMax<qint64>(0, temp_other)) / double(size) : 0);
            bench_check::same(QStringLiteral("run %1: work tables after the %2 output").arg(run).arg(ext),
                              work_tables().join(u' '), before_direct.join(u' '));
        }
        ui::register_object_class(QStringLiteral("PreviewHelper"),
                                  [](QObject* parent) -> QObject* { return new reports::PreviewHelper(parent); });
        QDir(in_dir(QStringLiteral("direct"))).removeRecursively();
    }

    std::printf("\n%lld rows, %d runs\n", static_cast<long long>(table_rows), runs);
    for (const Step* st : {&first, &next, &find, &pdf, &pdf_writer})
        if (wanted(st->name)) print_step(*st);
    for (auto& [e, st] : direct) print_step(st);
    const auto m = bench_check::range(left_mb);
    if (!m.empty)
        std::printf(
            "memory after the preview closes: %+.0f to %+.0f MB anonymous against before the report "
            "(goal within 20 MB)\n",
            m.lo, m.hi);
    for (auto& [e, v] : temp_ratio) {
        const auto r = bench_check::range(v);
        std::printf("temporary files of direct_%s besides plan2: %.2f-%.2f of the output's size (goal under 2)\n",
                    qPrintable(e), r.lo, r.hi);
    }
    ui::forms().clear_for_tests();
    report::set_printer_service(nullptr);
    s.close_all();
    return bench_check::verdict("report_bench");
}
