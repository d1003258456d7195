// The grid report as a user takes it: "печать отчета..." on a browse window
// over a table, the real previewer, its preview window and extension, paging,
// a search, a PDF saved from the preview, and the grid as it was afterwards.
#include "report/extension/extension_handler.h"
#include "report/preview/preview_helper.h"
#include "report/preview_window.h"
#include "report/mail/pr_sendmail2.h"
#include "report/printer_service.h"
#include "report_fixture.h"
#include "smtp_sink.h"
#include "ui/members.h"

#include <QFileInfo>
#include <QLineEdit>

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

    int total = 0, holder = 0, after_next = 0, after_back = 0, found_on = 0;
    bool could_print = true, saved = false;
    QString first_page;
    prompts->expect_modal(QStringLiteral("PreviewWindow"), [&](QWidget* widget) {
        auto* pw = qobject_cast<report::PreviewWindow*>(widget);
        ASSERT_TRUE(pw);
        total = pw->page_total();
        for (int n = total; n >= 1 && !holder; --n)
            for (const report::RenderedObject& o : pw->pages().page(n).objects)
                if (o.contents.trimmed() == QStringLiteral("имя 117")) holder = n;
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
        saved = ext->domakepdfoffline(pdf);
        pw->close();
    });
    w->grdlistdocum()->doreport(0);
    report::set_printer_service(nullptr);

    EXPECT_GT(total, 1);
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
