// The grid report as a user takes it: "печать отчета..." on a browse window
// over a table, the real previewer, its preview window and extension, paging,
// a search, a PDF saved from the preview, and the grid as it was afterwards.
#include "report/extension/extension_handler.h"
#include "report/preview/preview_helper.h"
#include "report/preview_window.h"
#include "report/mail/pr_sendmail2.h"
#include "report/extension/pr_search.h"
#include "report/printer_service.h"
#include "report/preview/queue_pages.h"
#include "core/cancel.h"
#include "core/paths.h"
#include "report_fixture.h"
#include "smtp_sink.h"
#include "ui/members.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

namespace report_test {
namespace {

struct NoPrinters : report::PrinterService {
    QStringList printers() const override { return {}; }
    QString default_printer() const override { return {}; }
};

QString pdf_text(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_F(ReportTest, AGridReportIsPreviewedPagedSearchedAndSavedAsPdf) {
    reports::register_report_forms();  // the real previewer, not the recording stand-in
    NoPrinters none;
    report::set_printer_service(&none);
    core::vars().declare_public(QStringLiteral("path_prog"), Value::text(dir.path() + u'/'));
    table(120);
    browse::frmTest2* w = open_window();
    ASSERT_TRUE(w);
    const QString pdf = dir.path() + QStringLiteral("/отчет.pdf");

    int total = 0, holder = 0, after_next = 0, after_back = 0, found_on = 0, summary_on = 0;
    bool could_print = true, saved = false;
    QString first_page, caption;
    prompts->expect_modal(QStringLiteral("PreviewWindow"), [&](QWidget* widget) {
        auto* pw = qobject_cast<report::PreviewWindow*>(widget);
        ASSERT_TRUE(pw);
        total = pw->page_total();
        caption = pw->windowTitle();
        for (const report::RenderedObject& o : pw->pages().page(1).objects) first_page += o.contents + u'\n';
        could_print = reports::active_preview()->property("_lcanprint").toBool();
        pw->go_to_page(pw->current_page() + 1);
        after_next = pw->current_page();
        pw->go_to_page(pw->current_page() - 1);
        after_back = pw->current_page();
        auto* ext = qobject_cast<reports::ExtensionHandler*>(reports::active_preview()->_oexhandler);
        ASSERT_TRUE(ext);
        reports::active_preview()->_ctexttofind = QStringLiteral("имя 117");
        ext->dosearchagain();
        found_on = pw->current_page();
        // Where the text is, told by laying every page out, after the search.
        for (int n = total; n >= 1 && !holder; --n)
            for (const report::RenderedObject& o : pw->pages().page(n).objects)
                if (o.contents.trimmed() == QStringLiteral("имя 117")) holder = n;
        // The summary ends the report: on the last page the total counts.
        for (const report::RenderedObject& o : pw->pages().page(total).objects)
            if (o.band == report::band_summary) summary_on = total;
        saved = ext->domakepdfoffline(pdf);
        pw->close();
    });
    w->grdlistdocum()->doreport(0);
    report::set_printer_service(nullptr);

    EXPECT_GT(total, 1);
    EXPECT_TRUE(caption.endsWith(QStringLiteral(" 1 / %1").arg(total))) << caption.toStdString();
    EXPECT_EQ(summary_on, total);
    EXPECT_TRUE(
        first_page.contains(QRegularExpression(QStringLiteral("^имя 1 *$"), QRegularExpression::MultilineOption)))
        << first_page.toStdString();
    EXPECT_TRUE(first_page.contains(QStringLiteral("NAME"))) << first_page.toStdString();
    EXPECT_EQ(after_next, 2);
    EXPECT_EQ(after_back, 1);
    EXPECT_GT(holder, 1);  // not on the pages laid out for the first screen
    EXPECT_EQ(found_on, holder);
    EXPECT_FALSE(could_print);  // no printer: the preview still shows
    ASSERT_TRUE(saved);
    const QString text = pdf_text(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("имя 117"))) << text.toStdString();
    EXPECT_FALSE(tables::session(1).cursor(QStringLiteral("plan2")));
}

// A run that counts the pages laid out (shown, written or searched by layout).
std::vector<int>& layouts() {
    static std::vector<int> v;
    return v;
}

class CountedRun : public report::PageSource {
public:
    explicit CountedRun(const report::RunOptions& o) : run_(o) { run_.start(); }
    int page_count() override { return run_.page_count(); }
    QSizeF page_size() const override { return run_.page_size(); }
    report::RenderedPage page(int n) override {
        layouts().push_back(n);
        return run_.page(n);
    }
    int find_page(const QString& text, int from, bool forwards, const std::function<bool(int)>& progress) override {
        return run_.find_page(text, from, forwards, progress);
    }

private:
    report::ReportRun run_;
};

// The report's forms, no printers and runs that count their layouts, while it lives.
struct CountedRoad {
    NoPrinters none;
    explicit CountedRoad(const QString& dir) {
        reports::register_report_forms();
        report::set_printer_service(&none);
        core::vars().declare_public(QStringLiteral("path_prog"), Value::text(dir + u'/'));
        reports::set_report_run_maker([](const report::RunOptions& o) -> std::unique_ptr<report::PageSource> {
            return std::make_unique<CountedRun>(o);
        });
    }
    ~CountedRoad() {
        reports::set_report_run_maker({});
        report::set_printer_service(nullptr);
    }
};

// The find dialog answers with text.
void find_answers(ui::ScriptedPrompts& prompts, const QString& text) {
    prompts.expect_modal(QStringLiteral("frmSearch"), [text](QWidget* w) {
        auto* f = qobject_cast<reports::pr_search*>(w);
        ASSERT_TRUE(f);
        f->txtTextToFind->setText(text);
        f->cmdFind_Click();
    });
}

// The work tables of the session and the files of the private temporary folder.
QStringList work_tables() {
    QStringList out;
    for (tables::Cursor* c : tables::session(1).cursors()) out << c->alias();
    for (const QString& f : QDir(core::temp_folder()).entryList(QDir::Files)) out << f;
    out.sort();
    return out;
}

// From page 1 of a report no page of which has been laid out: the find goes
// to the page of the hit, laying out that page alone (none between), shows
// its progress and frames the cell that holds the text, not its row's first
// cell; Esc stops a find at once. The report's work tables go with it.
TEST_F(ReportTest, AFindFromPageOneLaysOutOnlyTheHitsPageAndFramesItsCell) {
    const CountedRoad road(dir.path());
    table(1500);
    browse::frmTest2* w = open_window();
    ASSERT_TRUE(w);
    const QStringList before = work_tables();

    int total = 0, found_on = 0, stopped_on = 0;
    std::vector<int> laid_out, laid_out_stopped;
    QStringList waits;
    QRect frame, cell;
    bool stopped_said = false;
    prompts->expect_modal(QStringLiteral("PreviewWindow"), [&](QWidget* widget) {
        auto* pw = qobject_cast<report::PreviewWindow*>(widget);
        ASSERT_TRUE(pw);
        auto* ext = qobject_cast<reports::ExtensionHandler*>(reports::active_preview()->_oexhandler);
        ASSERT_TRUE(ext);
        total = pw->page_total();
        pw->render_pages();  // page 1 shown
        layouts().clear();
        prompts->clear_records();
        find_answers(*prompts, QStringLiteral("имя 1450"));  // the row's second cell
        ext->dosearch();
        found_on = pw->current_page();
        laid_out = layouts();
        for (const auto& r : prompts->records())
            if (r.kind == ui::ScriptedPrompts::Record::Wait) waits << r.text;
        frame = pw->line_geometry(QStringLiteral("lineTop"));
        // The cell's own rectangle, as the frame is drawn around it.
        const double k = pw->pixels_per_unit();
        const QPoint c = pw->canvas_origin();
        for (const report::RenderedObject& o : pw->pages().page(found_on).objects) {
            if (o.contents.trimmed() != QStringLiteral("имя 1450")) continue;
            cell = QRect(c.x() + int(qRound(o.left) * k) - 2, c.y() + int(qRound(o.top) * k) - 2,
                         int(qRound(o.width) * k) + 8, 0);
        }

        // Esc held: the find stops on its first step, lays nothing out and says nothing.
        pw->go_to_page(1);
        layouts().clear();
        prompts->clear_records();
        core::set_cancel_handler([] { return true; });
        find_answers(*prompts, QStringLiteral("имя 1499"));
        {
            core::EscInterrupts esc;
            core::request_cancel();
            ext->dosearch();
        }
        core::set_cancel_handler({});
        core::clear_cancel();
        stopped_on = pw->current_page();
        laid_out_stopped = layouts();
        stopped_said = !prompts->boxes().empty();
        pw->close();
    });
    w->grdlistdocum()->doreport(0);

    ASSERT_GT(total, 20);
    EXPECT_GT(found_on, total - 3);
    ASSERT_FALSE(laid_out.empty());
    for (int n : laid_out) EXPECT_EQ(n, found_on) << "a page laid out between";
    EXPECT_TRUE(std::any_of(waits.begin(), waits.end(), [](const QString& t) {
        return t.startsWith(QStringLiteral("ждите, идет поиск"));
    })) << waits.join(u'|').toStdString();
    ASSERT_FALSE(cell.isNull());
    EXPECT_EQ(frame.topLeft(), cell.topLeft());
    EXPECT_EQ(frame.width(), cell.width());
    EXPECT_EQ(stopped_on, 1);
    EXPECT_TRUE(laid_out_stopped.empty());
    EXPECT_FALSE(stopped_said);
    // No work table of the report stays open or on disk.
    EXPECT_EQ(work_tables(), before);
}

// The pages shown in the preview are printed and saved as they were laid out
// for it: "Печать..." into a PDF file and the preview's own PDF lay out only
// the pages not shown, each once; both files hold every page in order.
TEST_F(ReportTest, PrintingAndSavingFromThePreviewLayOutNoShownPageAgain) {
    const CountedRoad road(dir.path());
    layouts().clear();
    table(400);
    browse::frmTest2* w = open_window();
    ASSERT_TRUE(w);
    const QString printed = dir.path() + QStringLiteral("/печать.pdf");
    const QString saved = dir.path() + QStringLiteral("/отчет.pdf");
    int total = 0;
    std::vector<int> shown, while_printing, while_saving;
    prompts->expect_modal(QStringLiteral("PreviewWindow"), [&](QWidget* widget) {
        auto* pw = qobject_cast<report::PreviewWindow*>(widget);
        ASSERT_TRUE(pw);
        total = pw->page_total();
        pw->render_pages();
        pw->go_to_page(2);
        shown = layouts();  // since the report began
        layouts().clear();
        report::PreviewWindow::set_print_dialog([&](QPrinter& p, QWidget*) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(printed);
            return true;
        });
        pw->print_pages(true);
        report::PreviewWindow::set_print_dialog({});
        while_printing = layouts();
        layouts().clear();
        auto* ext = qobject_cast<reports::ExtensionHandler*>(reports::active_preview()->_oexhandler);
        ASSERT_TRUE(ext);
        ext->domakepdfoffline(saved);
        while_saving = layouts();
        pw->close();
    });
    w->grdlistdocum()->doreport(0);

    ASSERT_GT(total, 8);
    ASSERT_EQ(shown, (std::vector<int>{1, 2}));
    for (const std::vector<int>* laid : {&while_printing, &while_saving}) {
        std::vector<int> others;
        for (int n = 3; n <= total; ++n) others.push_back(n);
        EXPECT_EQ(*laid, others) << "a page shown laid out again, or a page twice";
    }
    for (const QString& pdf : {printed, saved}) {
        const QString text = pdf_text(pdf);
        qsizetype at = 0;
        for (int row : {1, 150, 399}) {
            const qsizetype next = text.indexOf(QStringLiteral("имя %1 ").arg(row), at);
            EXPECT_GT(next, at) << pdf.toStdString() << " row " << row;
            at = next;
        }
    }
}

// The preview's e-mail command: the PDF made for the mail is attached in the
// e-mail window, which sends it once; closing the window unsent sends nothing.
TEST_F(ReportTest, TheEmailCommandMailsTheReportThroughTheEmailWindowOnce) {
    reports::register_report_forms();
    NoPrinters none;
    report::set_printer_service(&none);
    core::vars().declare_public(QStringLiteral("path_prog"), Value::text(dir.path() + u'/'));
    report_test::SmtpSink sink;
    ASSERT_GT(sink.port(), 0);
    table(30);
    browse::frmTest2* w = open_window();
    ASSERT_TRUE(w);
    for (const bool send : {true, false}) {
        SCOPED_TRACE(send);
        QString mailed;
        QStringList attached;
        bool emailed = !send;
        prompts->expect_modal(QStringLiteral("PreviewWindow"), [&](QWidget*) {
            reports::PreviewHelper* h = reports::active_preview();
            ASSERT_TRUE(h);
            h->nemailmode = 2;
            h->lemailauto = true;
            h->cemailtype = QStringLiteral("PDF");
            h->csmtpserver = QStringLiteral("127.0.0.1");
            h->nsmtpport = sink.port();
            h->lsmtprequiretls = false;  // the test server has no TLS
            h->lquietmode = true;
            h->cemailfrom = QStringLiteral("auditor@example.test");
            auto* ext = qobject_cast<reports::ExtensionHandler*>(h->_oexhandler);
            ASSERT_TRUE(ext);
            ext->dosendemail();  // closes the preview; the output step writes and mails
        });
        prompts->expect_modal(QStringLiteral("_oemailsheet"), [&](QWidget* widget) {
            auto* mail = qobject_cast<reports::pr_sendmail2*>(widget);
            ASSERT_TRUE(mail);
            attached = mail->attachments();
            EXPECT_EQ(mail->caption(), QStringLiteral("Отправить письмо"));  // the text of SENDEMAIL
            mailed = reports::active_preview()->cdestfile();
            if (!send) {
                mail->close();
                return;
            }
            // No recipient: the run's check says so and nothing goes out yet.
            mail->txtDestination->clear();
            mail->TxtSubject->setText(QStringLiteral("Отчет"));
            EXPECT_FALSE(mail->cmdSend_Click());
            reports::PreviewHelper* h = reports::active_preview();
            EXPECT_EQ(h->cerrors, QStringLiteral("Не указан получатель письма"));  // DESTNOTDEF
            EXPECT_TRUE(sink.messages().empty());
            mail->txtDestination->setText(QStringLiteral("boss@example.test"));
            mail->TxtSubject->setText(QStringLiteral("Отчет"));
            emailed = mail->cmdSend_Click() && mail->lSent;  // sent: the window closes itself
        });
        w->grdlistdocum()->doreport(0);
        EXPECT_TRUE(prompts->all_answered());
        ASSERT_FALSE(mailed.isEmpty());
        EXPECT_EQ(attached, QStringList{mailed});
        // Under the report's title (the window's caption) in the temporary folder, not ".PDF" in the working folder.
        EXPECT_EQ(QFileInfo(mailed).fileName(), w->caption().trimmed() + QStringLiteral(".PDF"));
        EXPECT_FALSE(QFileInfo(mailed).absolutePath().startsWith(QDir(dir.path()).absolutePath()));
        EXPECT_TRUE(emailed);
        EXPECT_FALSE(QFileInfo::exists(mailed));  // made for the mail alone
    }
    report::set_printer_service(nullptr);
    const auto msgs = sink.messages();
    ASSERT_EQ(msgs.size(), 1u);  // the cancelled one sent nothing
    std::vector<QJsonObject> files;
    for (const QJsonObject& p : report_test::parts_of(msgs[0], {}))
        if (!p.value(QStringLiteral("filename")).toString().isEmpty()) files.push_back(p);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].value(QStringLiteral("filename")).toString(), w->caption().trimmed() + QStringLiteral(".PDF"));
    EXPECT_TRUE(
        QByteArray::fromBase64(files[0].value(QStringLiteral("data")).toString().toLatin1()).startsWith("%PDF"));
}

}  // namespace
}  // namespace report_test
