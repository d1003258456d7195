/*
 * Runs reports with this object as their listener and writes the pages that pass the filter to one
 * PDF. output() starts a run for each job, queues the runs and gives the queue to the PDF writer
 * through IncludedPages. In each run before_report() builds a list of handlers by record number;
 * evaluate_size(), render() and drawing() look up that list, and after_report() drops it. A
 * handler keeps the kind of its last value between sizing and drawing, so the two have to follow
 * each other for the same object.
 */
#include "report/listeners/pdf_ctrl_listener.h"

#include "core/cancel.h"
#include "core/error.h"
#include "core/vars.h"
#include "report/frx_style.h"
#include "report/common/preview_routines.h"
#include "report/report_expression.h"
#include "report/report_queue.h"
#include "report/report_run.h"
#include "report/text_measure.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/prompts.h"

#include <QFileInfo>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace reports {

namespace {

// rtfhandler of this listener: an RTF value keeps its own font, any other
// text is laid out in the listener's font. Positions go to twips as report
// units × 1440 ÷ 960 whatever the screen.
class PdfRtfHandler : public ObjectHandler {
public:
    // An expression in the style node wins over the record's own. The listener's font is copied
    // here, so a change to its properties reaches handlers built by a later before_report(), not
    // those already made.
    PdfRtfHandler(const report::FrxRecord& record, const report::HandlerNode& node, const PdfCtrlListener& l)
        : expr_(node.expr.isEmpty() ? record.expr : node.expr),
          rtf_face_(record.fontface),
          rtf_size_(record.fontsize),
          rtf_style_(record.fontstyle),
          plain_face_(l.fontname),
          plain_size_(l.fontsize),
          plain_style_((l.bold ? report::font_bold : 0) | (l.italic ? report::font_italic : 0) |
                       (l.underline ? report::font_underline : 0) | (l.strikethrough ? report::font_strikeout : 0)) {}

    // Evaluates the expression on the current row and lets fit_text_answer() measure the part due.
    // A failing expression counts as empty text, so the object is still sized and the run goes on.
    bool handleobjectsize(report::ReportRun& run, const report::SizeRequest& rq, report::SizeAnswer& answer) override {
        tables::Session& s = run.options().session ? *run.options().session : tables::current_session();
        // Without an alias the row comes from the session's selected table, otherwise from the
        // cursor of that name.
        tables::RecordSource* current = run.options().alias.isEmpty()
                                            ? s.selected()
                                            : static_cast<tables::RecordSource*>(s.cursor(run.options().alias));
        QString value;
        try {
            value = expr_.printed(&s, current, {run.current_page(), run.known_page_total()});
        } catch (const core::Error&) {
            value.clear();
        }
        // The same row gives the same value, so every part of one object is laid out alike.
        rtf_ = value.startsWith(QLatin1String("{\\rtf1"));
        // The prefix test above runs on the raw value, before any trimming. The lengths and
        // offsets below count characters of this plain text, not of the RTF source.
        const QString text = rtf_ ? rtf_plain_text(value) : value;
        nCharLen = static_cast<int>(text.size());
        // 1440 units per inch puts the font in twips, the unit of the rectangle fit_text_answer()
        // builds.
        nCharPos = fit_text_answer(text, rq, font(1440.0), answer);
        return true;
    }

    bool handlerender(report::ReportRun&, const report::RenderedObject&) override { return true; }

    // Takes the contents of the rendered part, but the font choice from rtf_ as the last sizing
    // left it, so it must be asked before another row's value is sized. The returned drawing holds
    // copies and doesn't need this handler.
    report::ObjectDrawing drawing(const report::RenderedObject& o) override {
        const QString text = o.contents;
        const QString face = rtf_ ? rtf_face_ : plain_face_;
        const double size = rtf_ ? rtf_size_ : plain_size_;
        const int style = rtf_ ? rtf_style_ : plain_style_;
        return wrapped_text_drawing(text, face, size, style);
    }

    // The font of the last value (twips or device units per inch).
    QFont font(double units_per_inch) const {
        return rtf_ ? report::report_font(rtf_face_, rtf_size_, rtf_style_, units_per_inch)
                    : report::report_font(plain_face_, plain_size_, plain_style_, units_per_inch);
    }

    int nCharPos = 0, nCharLen = 0;

private:
    report::ReportExpression expr_;
    QString rtf_face_;
    double rtf_size_;
    int rtf_style_;
    QString plain_face_;
    double plain_size_;
    int plain_style_;
    bool rtf_ = false;
};

std::unique_ptr<ObjectHandler> make_handler(const report::FrxRecord& r, const PdfCtrlListener& l) {
    const report::HandlerNode node = report::handler_node(r.style);
    if (node.class_name == QLatin1String("rtfhandler")) return std::make_unique<PdfRtfHandler>(r, node, l);
    // A null entry makes evaluate_size() and render() return false for that record.
    return nullptr;  // only the built-in classes
}

// The pages that go into the file, numbered on as one stream.
class IncludedPages : public report::PageSource {
public:
    explicit IncludedPages(report::PageSource& all) : all_(all) {}
    // The filter runs once, at the first call, because includepage() sets a global and moves a
    // cursor; later calls reuse the list. With four pages and page 2 refused, pages_ is 1, 3, 4
    // and the count is 3.
    int page_count() override {
        if (!counted_) {
            const int n = all_.page_count();
            for (int p = 1; p <= n; ++p)
                if (PdfCtrlListener::includepage(p)) pages_.push_back(p);
            counted_ = true;
        }
        return static_cast<int>(pages_.size());
    }
    QSizeF page_size() const override { return all_.page_size(); }
    report::RenderedPage page(int n) override {
        // Fills the list if a page is asked for before the count. n runs from 1 to page_count();
        // in the case above page(2) gives source page 3.
        page_count();
        return all_.page(pages_[static_cast<size_t>(n - 1)]);
    }

private:
    report::PageSource& all_;
    std::vector<int> pages_;
    bool counted_ = false;
};

}  // namespace

PdfCtrlListener::PdfCtrlListener(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("CtrlListener"));
    listener_type = report::ListenerType::printer;
}

PdfCtrlListener::~PdfCtrlListener() = default;

void PdfCtrlListener::setpasswords(const QString& user, const QString& owner) {
    pdf.user_password = user;
    pdf.owner_password = owner;
}

QFont PdfCtrlListener::plain_font(double units_per_inch) const {
    const int style = (bold ? report::font_bold : 0) | (italic ? report::font_italic : 0) |
                      (underline ? report::font_underline : 0) | (strikethrough ? report::font_strikeout : 0);
    return report::report_font(fontname, fontsize, style, units_per_inch);
}

bool PdfCtrlListener::includepage(int page) {
    // Set before the lookups, so npagen holds the page number even when no filter applies.
    core::vars().set(QStringLiteral("npagen"), core::Value::number(page, 10, 0));
    tables::Cursor* c = tables::current_session().cursor(QStringLiteral("_NPrintPages"));
    if (!c) return true;
    const int copies = c->field_index(QStringLiteral("N_Copy"));
    // A table without N_Copy, or with that column in another type than these five, filters
    // nothing.
    if (copies < 0 || !QByteArrayView("NFIBY").contains(c->field_type(copies))) return true;
    // Looked up through its index; without one no page can be found.
    if (c->order_tag().isEmpty() || !c->seek(core::Value::number(page))) return true;
    // The number of copies acts as a switch: 0 drops the page, while 1 and 3 both put it in once.
    return c->value(copies).as_double() > 0;
}

// Record numbers start at 1 and list items at 0. Null comes back for a run without a list, a
// number out of range and a record without a handler.
ObjectHandler* PdfCtrlListener::handler(const report::ReportRun& run, int frxrecno) const {
    const auto it = ofrx_.find(&run);
    if (it == ofrx_.end() || frxrecno < 1 || frxrecno > static_cast<int>(it->second.size())) return nullptr;
    return it->second[static_cast<size_t>(frxrecno - 1)].get();
}

void PdfCtrlListener::before_report(report::ReportRun& run) {
    auto& list = ofrx_[&run];
    list.clear();
    const auto& records = run.definition().records();
    int count = 0;
    // The list is sized by the highest record number, not by the number of records, so gaps are
    // allowed: records 1, 2 and 5 give five items, of which the third and fourth stay null.
    for (const auto& r : records) count = qMax(count, r.recno);
    list.resize(static_cast<size_t>(count));
    for (const auto& r : records) list[static_cast<size_t>(r.recno - 1)] = make_handler(r, *this);
}

bool PdfCtrlListener::evaluate_size(report::ReportRun& run, const report::SizeRequest& request,
                                    report::SizeAnswer& answer) {
    ObjectHandler* h = handler(run, request.frxrecno);
    return h && h->handleobjectsize(run, request, answer);
}

// The painter isn't used: a handler paints through the function drawing() returns.
bool PdfCtrlListener::render(report::ReportRun& run, const report::RenderedObject& object, QPainter*) {
    ObjectHandler* h = handler(run, object.frxrecno);
    return h && h->handlerender(run, object);
}

report::ObjectDrawing PdfCtrlListener::drawing(report::ReportRun& run, const report::RenderedObject& object) {
    ObjectHandler* h = handler(run, object.frxrecno);
    return h ? h->drawing(object) : report::ObjectDrawing{};
}

// The key is the run's address, so the entry must go before that address can belong to another
// run.
void PdfCtrlListener::after_report(report::ReportRun& run) { ofrx_.erase(&run); }

bool PdfCtrlListener::output(const std::vector<Job>& jobs, tables::Session* session) {
    error_.clear();
    // Declared ahead of the first check, so its destructor clears both passwords on every way out,
    // including the refusal below and an exception.
    struct ForgetPasswords {
        report::PdfOptions& o;
        ~ForgetPasswords() {
            o.user_password.clear();
            o.owner_password.clear();
        }
    } forget{pdf};
    if (targetfilename.trimmed().isEmpty()) {
        error_ = QStringLiteral("Не задан файл PDF");
        return false;
    }
    core::EscInterrupts esc;
    try {
        report::ReportQueue queue;
        for (const Job& j : jobs) {
            // Passing this as the listener is what brings the callbacks of the run to the handler
            // lists here.
            auto run =
                std::make_unique<report::ReportRun>(report::RunOptions{j.definition, j.alias, session, this, {}});
            run->start();
            queue.add(std::move(run));
        }
        // Holds a reference to the queue, which therefore has to be declared first and live
        // longer.
        IncludedPages pages(queue);
        const report::OutputProgress progress = page_status_progress();
        if (!report::write_pdf(pages, targetfilename, pdf, progress, &error_)) return false;
    } catch (const core::Error& e) {
        error_ = e.message();
        return false;
    }
    // A writer that reports success isn't enough; the file must be on disk too.
    if (!QFileInfo::exists(targetfilename)) {
        error_ = QStringLiteral("Файл %1 не создан").arg(targetfilename);
        return false;
    }
    return true;
}

bool PdfCtrlListener::OutputReport(const QString& definition, const QString& alias) {
    // An empty alias from the caller falls back to the default name, and the session stays null.
    return output({Job{definition, alias.isEmpty() ? QStringLiteral("plan2") : alias}});
}

}  // namespace reports
