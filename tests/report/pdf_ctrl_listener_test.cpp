// The design mode's PDF listener: the file read back with pdfinfo and
// pdftotext, its page filter and its handler's font.
#include "platform/report/report_fixture.h"
#include "report/listeners/pdf_ctrl_listener.h"
#include "report/report_forms.h"
#include "report/report_run.h"
#include "report/text_measure.h"

#include "core/vars.h"
#include "tables/session.h"
#include "ui/object_classes.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace report;
using reports::PdfCtrlListener;
namespace fx = report_fixture;

// Returns the tool's standard output, or an empty string when it cannot start, runs past 30
// seconds or exits with a code other than 0. A caller sees a failed run as empty text.
QString run_tool(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Finds the line that starts with "Pages:" and parses what follows those six characters. With no
// such line, as when run_tool gives back nothing, the result is -1, which no expected page count
// equals.
int pdf_pages(const QString& file) {
    for (const QString& line : run_tool(QStringLiteral("pdfinfo"), {file}).split(u'\n'))
        if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
}

// The "-" sends pdftotext's result to standard output, where run_tool reads it, instead of to a
// text file.
QString pdf_text(const QString& file) { return run_tool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}); }

// Each test gets its own session and temporary directory. Member order matters: the paths are
// built from dir, and the current session's id is saved before the new session is made. The
// destructor makes the saved session current again before it releases the test's own.
struct PdfListenerTest : ::testing::Test {
    QTemporaryDir dir;
    int before = tables::current_session().id();
    tables::Session& s = tables::new_session();
    QString frx = dir.filePath("rep.frx");
    QString pdf = dir.filePath("rep.pdf");
    PdfListenerTest() { tables::set_current_session(s.id()); }
    ~PdfListenerTest() override {
        tables::set_current_session(before);
        tables::release_session(s.id());
    }
    // The plan2 cursor and the definition file must exist before this is called. Every call writes
    // to the same path.
    bool write(PdfCtrlListener& l) {
        l.targetfilename = pdf;
        return l.output({{frx, QStringLiteral("plan2")}}, &s);
    }
    // _NPrintPages(page N, N_Copy) ordered by page.
    void print_pages(char copy_type, std::initializer_list<std::pair<int, int>> rows) {
        // copy_type decides both the column's type and the kind of value appended, so the two
        // agree: 'N' stores 0 as a number, 'C' stores it as the text "0".
        auto& c = s.create_cursor(QStringLiteral("_NPrintPages"),
                                  {{QStringLiteral("page"), 'N', 5}, {QStringLiteral("N_Copy"), copy_type, 3}});
        for (auto [page, copies] : rows)
            c.append({core::Value::number(page, 5, 0), copy_type == 'N' ? core::Value::number(copies, 3, 0)
                                                                        : core::Value::text(QString::number(copies))});
        c.index_on(QStringLiteral("page"), QStringLiteral("page"));
    }
};

TEST_F(PdfListenerTest, WritesTheReportAsPdfText) {
    fx::write_definition(frx, fx::grid_report());
    fx::make_plan2(s, 40);
    PdfCtrlListener l;
    ASSERT_TRUE(write(l)) << l.cerror().toStdString();
    EXPECT_EQ(pdf_pages(pdf), 2);
    const QString text = pdf_text(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Обороты \"A\""))) << text.toStdString();
    // The character after the 1 matters: a bare "row 1" would also be found in "row 10".
    EXPECT_TRUE(text.contains(QStringLiteral("row 1 ")) || text.contains(QStringLiteral("row 1\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("row 40")));
    // The alias is that of the open data cursor, so the missing frxrecno field is what shows that
    // no page objects were recorded under it.
    EXPECT_FALSE(s.used(l.coutputalias) && s.get(l.coutputalias).field_index(QStringLiteral("frxrecno")) >= 0);
    EXPECT_EQ(l.coutputalias, "plan2");  // a name only: nothing recorded
}

TEST_F(PdfListenerTest, PagesMarkedWithNoCopiesAreLeftOut) {
    fx::write_definition(frx, fx::grid_report());
    fx::make_plan2(s, 40);
    struct Case {
        char type;
        std::initializer_list<std::pair<int, int>> rows;
        int pages;
        bool first_page;
    };
    // N_Copy selects pages and does not multiply them: copies of 2 and 1 still give two pages, not
    // three.
    const Case cases[] = {
        {'N', {{1, 0}}, 1, false},  // page 1 has no copies; page 2 has no row and goes
        {'N', {{1, 2}, {2, 1}}, 2, true},
        {'C', {{1, 0}}, 2, true},  // N_Copy not numeric: every page
    };
    for (const Case& c : cases) {
        // All cases share one session, so the previous case's cursor is closed before print_pages
        // creates another under the same alias.
        if (s.used(QStringLiteral("_NPrintPages"))) s.close(QStringLiteral("_NPrintPages"));
        print_pages(c.type, c.rows);
        PdfCtrlListener l;
        ASSERT_TRUE(write(l)) << l.cerror().toStdString();
        EXPECT_EQ(pdf_pages(pdf), c.pages) << c.type;
        // The line break keeps "row 20" from matching, so this tells whether the first page is in
        // the file.
        EXPECT_EQ(pdf_text(pdf).contains(QStringLiteral("row 2\n")), c.first_page) << c.type;
        // It stays 2 even in the case that writes a single page, so it follows the pages asked
        // for, not those written.
        EXPECT_EQ(core::vars().get_or(QStringLiteral("npagen"), {}).as_int(), 2);  // the last page asked for
    }
}

// One detail field of Courier New 8 handled by rtfhandler, growing.
std::vector<FrxRecord> handled_report() {
    // Record order matters to the caller: the header is record 1, the two bands are 2 and 3, and
    // the field is 4, the frxrecno by which the test picks its cells.
    auto out = std::vector<FrxRecord>{fx::grid_report()[0]};
    out.push_back(fx::band(band_page_header, 1000));
    out.push_back(fx::band(band_detail, 2000));
    auto f = fx::field(1000 + 2083.333 + 200, 250, 1500, 30000, QStringLiteral("plan2.primech"), 0,
                       QStringLiteral("Courier New"), 8);
    f.style = QStringLiteral(R"(<reportctrls><rptctrl class="rtfhandler" expr=""/></reportctrls>)");
    f.stretch = true;
    f.uniqueid = QStringLiteral("_3GB0S5O4O");  // sized by the handler here too
    out.push_back(f);
    out.push_back(fx::band(band_page_footer, 0));
    return out;
}

TEST_F(PdfListenerTest, PlainTextIsLaidOutInTheListenersFontAndRtfInItsOwn) {
    fx::write_definition(frx, handled_report());
    auto& plan2 = fx::make_plan2(s, 2);
    // 180 characters, enough to wrap, so the height depends on the font.
    const QString words = QStringLiteral("слово ").repeated(30);
    plan2.go(1);
    plan2.replace(QStringLiteral("primech"), core::Value::memo(words));
    plan2.go(2);
    plan2.replace(QStringLiteral("primech"), core::Value::memo("{\\rtf1 " + words + "}"));
    // The edits left the pointer on record 2; it goes back to the top before the run.
    plan2.go_top();
    PdfCtrlListener l;
    l.bold = true;
    ReportRun run(RunOptions{frx, QStringLiteral("plan2"), &s, &l, {}});
    // The run is driven by hand, not through write(), so that its pages can be examined between
    // start() and finish(). The listener holds an object list for the run only during that span.
    run.start();
    ASSERT_TRUE(l.has_object_list(run));
    std::vector<RenderedObject> cells;
    for (int n = 1; n <= run.page_count(); ++n)
        for (const RenderedObject& o : run.page(n).objects)
            if (o.frxrecno == 4) cells.push_back(o);
    // Stops the test here unless both rows gave a cell, since the checks below index them.
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].conttype, 0);
    EXPECT_TRUE(cells[0].suppressed && cells[0].draw);
    // The heights the two fonts give the same words at the object's width.
    auto height = [&](const QFont& f) { return measure_text(words, 0, f, cells[0].width, -1).height; };
    const double arial_12_bold = height(report_font("Arial", 12, font_bold, page_units_per_inch));
    const double courier_8 = height(report_font("Courier New", 8, 0, page_units_per_inch));
    // The heights must differ by more than 20 for the tolerance of 5 below to tell the fonts
    // apart; otherwise one height could pass both checks.
    ASSERT_GT(std::abs(arial_12_bold - courier_8), 20);
    EXPECT_NEAR(cells[0].height, arial_12_bold, 5);
    EXPECT_NEAR(cells[1].height, courier_8, 5);
    // The space after \rtf1 only ends the control word and is not part of the text, so the
    // contents match exactly, trailing space included.
    EXPECT_EQ(cells[1].contents, words);  // the RTF's text
    run.finish();
    EXPECT_FALSE(l.has_object_list(run));

    // Drawn by the handler, the text reaches the PDF.
    PdfCtrlListener w;
    ASSERT_TRUE(write(w));
    // Two rows of 30 words make 60, so both rows must have reached the file to give 50.
    EXPECT_GE(pdf_text(pdf).count(QStringLiteral("слово")), 50);
}

TEST_F(PdfListenerTest, IsMadeByNameAndForgetsItsPasswords) {
    // Registration comes first, because the object is then made from its class name alone.
    reports::register_report_forms();
    QObject parent;
    QObject* o = ui::make_object(QStringLiteral("pdfCtrlListener"), &parent);
    auto* l = qobject_cast<PdfCtrlListener*>(o);
    ASSERT_NE(l, nullptr);
    // These defaults are what the font test above relies on when it sets only bold and expects
    // Arial 12.
    EXPECT_EQ(o->property("fontname").toString(), "Arial");
    EXPECT_EQ(o->property("fontsize").toInt(), 12);
    fx::write_definition(frx, fx::grid_report());
    fx::make_plan2(s, 3);
    o->setProperty("targetfilename", pdf);
    QMetaObject::invokeMethod(o, "setpasswords", Q_ARG(QString, "u"), Q_ARG(QString, "owner"));
    EXPECT_TRUE(l->output({{frx, QStringLiteral("plan2")}}, &s)) << l->cerror().toStdString();
    // output() clears both passwords, so a later run of the same listener does not inherit them.
    EXPECT_TRUE(l->pdf.user_password.isEmpty());
    EXPECT_TRUE(l->pdf.owner_password.isEmpty());
    // A missing definition: no file and the reason.
    QFile::remove(pdf);
    // The earlier PDF was deleted first, so a file found now could only come from this failed run.
    EXPECT_FALSE(l->output({{dir.filePath("none.frx"), QStringLiteral("plan2")}}, &s));
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_FALSE(l->cerror().isEmpty());
}

}  // namespace
