#pragma once
// The PDF control listener of the design-mode previewer: writes reports as a
// PDF file (report::write_pdf) and adds two things of the preview's listener:
// the object handlers a style names (rptctrl; rtfhandler lays out a text that
// is not RTF in the listener's own font, Arial 12 unless set), and a page
// filter: a page goes into the file unless the cursor _NPrintPages of the
// current session holds a row for it, found through its index, whose N_Copy
// is not above 0. It records no drawn objects (coutputalias is only the name
// "plan2"), binds no picture, reads no dynamic entries and copies no
// definition. Made by name ("pdfCtrlListener"); one object serves one export.

#include "report/definition.h"
#include "report/listener.h"
#include "report/outputs.h"
#include "report/listeners/rtf_handler.h"

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <vector>

namespace tables {
class Session;
}

namespace reports {

class PdfCtrlListener : public QObject, public report::Listener {
    Q_OBJECT
    Q_PROPERTY(QString fontname MEMBER fontname)
    Q_PROPERTY(int fontsize MEMBER fontsize)
    Q_PROPERTY(bool bold MEMBER bold)
    Q_PROPERTY(bool italic MEMBER italic)
    Q_PROPERTY(bool strikethrough MEMBER strikethrough)
    Q_PROPERTY(bool underline MEMBER underline)
    Q_PROPERTY(QString coutputalias MEMBER coutputalias)
    // The PDF writer's output settings.
    Q_PROPERTY(QString targetfilename MEMBER targetfilename)
    Q_PROPERTY(QString codepage MEMBER codepage)
    Q_PROPERTY(int pagemode READ pagemode WRITE setPagemode)
    Q_PROPERTY(bool canprint READ canprint WRITE setCanprint)
    Q_PROPERTY(bool cancopy READ cancopy WRITE setCancopy)
    Q_PROPERTY(bool canmodify READ canmodify WRITE setCanmodify)
    Q_PROPERTY(bool canaddnotes READ canaddnotes WRITE setCanaddnotes)
    Q_PROPERTY(QString cerror READ cerror)
public:
    explicit PdfCtrlListener(QObject* parent = nullptr);
    ~PdfCtrlListener() override;

    QString fontname = QStringLiteral("Arial");
    int fontsize = 12;
    bool bold = false, italic = false, strikethrough = false, underline = false;
    QString coutputalias = QStringLiteral("plan2");
    QString targetfilename;
    QString codepage = QStringLiteral("CP1251");  // accepted as set; the file's text is Unicode
    report::PdfOptions pdf;  // title, rights, page mode; passwords are dropped after each output

    int pagemode() const { return pdf.page_mode; }
    void setPagemode(int m) { pdf.page_mode = m; }
    bool canprint() const { return pdf.allow_print; }
    void setCanprint(bool on) { pdf.allow_print = on; }
    bool cancopy() const { return pdf.allow_copy; }
    void setCancopy(bool on) { pdf.allow_copy = on; }
    bool canmodify() const { return pdf.allow_modify; }
    void setCanmodify(bool on) { pdf.allow_modify = on; }
    bool canaddnotes() const { return pdf.allow_annotate; }
    void setCanaddnotes(bool on) { pdf.allow_annotate = on; }
    QString cerror() const { return error_; }

    // The passwords of the next output only; never kept after it.
    Q_INVOKABLE void setpasswords(const QString& user, const QString& owner);

    struct Job {
        QString definition;  // the .frx file
        QString alias = QStringLiteral("plan2");  // its report table in the session
    };
    // Runs the reports one after the other into targetfilename, with page
    // progress on the status line and Esc. True when the file exists whole
    // afterwards; otherwise cerror() says why and no file is left.
    bool output(const std::vector<Job>& jobs, tables::Session* session = nullptr);
    Q_INVOKABLE bool OutputReport(const QString& definition, const QString& alias = QStringLiteral("plan2"));

    // Whether the page goes into the file (_NPrintPages); sets the global npagen.
    static bool includepage(int page);

    // report::Listener
    void before_report(report::ReportRun& run) override;
    bool evaluate_size(report::ReportRun& run, const report::SizeRequest& request, report::SizeAnswer& answer) override;
    bool render(report::ReportRun& run, const report::RenderedObject& object, QPainter* painter) override;
    report::ObjectDrawing drawing(report::ReportRun& run, const report::RenderedObject& object) override;
    void after_report(report::ReportRun& run) override;

    // The font a text that is not RTF is laid out in.
    QFont plain_font(double units_per_inch) const;
    bool has_object_list(const report::ReportRun& run) const { return ofrx_.count(&run) > 0; }

private:
    ObjectHandler* handler(const report::ReportRun& run, int frxrecno) const;

    // The object list of each run under way: item n for definition record n.
    std::map<const report::ReportRun*, std::vector<std::unique_ptr<ObjectHandler>>> ofrx_;
    QString error_;
};

}  // namespace reports
