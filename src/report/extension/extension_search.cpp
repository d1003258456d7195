// Search in the preview: the page source finds the next page that holds the
// text from the report's data, that page alone is laid out, and the
// listener's output cursor (one record per object of the pages shown, with
// its page, place and own text) gives the object; the cursor's current
// record is the current hit.

#include "core/error.h"
#include "report/extension/extension_handler.h"

#include "ui/wait_scope.h"

#include "ui/progress_pacer.h"

#include "core/cancel.h"
#include "report/extension/preview_controls.h"
#include "shell/not_ready.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/prompts.h"

#include <QToolBar>
#include <cmath>

namespace reports {

namespace {

const QString no_report = QStringLiteral("Поиск невозможен нет отчета");
const QString report_error = QStringLiteral("Ошибка отчета");

// Selects the work area to come back to (plan2 when open, else the current
// one) again when it ends; a failure is ignored.
class AreaBack {
public:
    AreaBack() {
        tables::Session& s = tables::current_session();
        area_ = s.cursor(QStringLiteral("plan2")) ? s.cursor(QStringLiteral("plan2"))->area() : s.selected_area();
    }
    ~AreaBack() {
        try {
            tables::current_session().select(area_);
        } catch (...) {}
    }

private:
    int area_ = 1;
};

bool holds(const tables::Cursor& c, int contents, const QString& text) {
    return c.field_value(contents).as_string().contains(text, Qt::CaseInsensitive);
}

// The records of one page (the job's numbering) that hold the text, in
// record order; the listener records a page's objects together, once.
std::vector<qint64> hits_on_page(tables::Cursor& c, int page, const QString& text, bool* recorded = nullptr) {
    std::vector<qint64> out;
    const int contents = c.field_index(QStringLiteral("contents"));
    const int page_field = c.field_index(QStringLiteral("page"));
    if (recorded) *recorded = false;
    for (c.go_top(); !c.eof(); c.skip(1)) {
        if (c.field_value(page_field).as_int() != page) continue;
        if (recorded) *recorded = true;
        if (holds(c, contents, text)) out.push_back(c.recno());
    }
    return out;
}

// Puts c on the hit of the page after (forwards) or before `after` (0: the
// page's first or last); false when there is none.
bool seek_on_page(tables::Cursor& c, const std::vector<qint64>& hits, qint64 after, bool forwards) {
    if (forwards) {
        for (qint64 r : hits)
            if (after == 0 || r > after) return c.go(r), true;
    } else {
        for (auto it = hits.rbegin(); it != hits.rend(); ++it)
            if (after == 0 || *it < after) return c.go(*it), true;
    }
    return false;
}

}  // namespace

// The output cursor selected, with no order; null (and the message) when it cannot be.
static tables::Cursor* output_cursor(const QString& alias, bool clear_order) {
    tables::Cursor* c = alias.isEmpty() ? nullptr : tables::current_session().cursor(alias);
    if (c && c->field_index(QStringLiteral("contents")) < 0) c = nullptr;
    if (!c) {
        ui::prompts().box(no_report, report_error, ui::Icon::Stop);
        return nullptr;
    }
    try {
        tables::current_session().select(c->area());
        if (clear_order) c->set_order(QString());
    } catch (const core::Error&) {
        ui::prompts().box(no_report, report_error, ui::Icon::Stop);
        return nullptr;
    }
    return c;
}

namespace {

// A search again, forwards or back: the text to find and the output cursor;
// no cursor when there is no text or no output.
struct SearchStart {
    tables::Cursor* cursor = nullptr;
    QString text;
};

SearchStart search_again_start(ExtensionHandler& h) {
    SearchStart s;
    s.text = ExtensionHandler::gp_text(QStringLiteral("_ctexttofind")).trimmed();
    if (s.text.isEmpty()) return s;
    s.cursor = output_cursor(h.output_alias(), false);
    return s;
}

}  // namespace

bool ExtensionHandler::find_from(tables::Cursor& c, const QString& text, int from, qint64 after, bool forwards,
                                 bool wrap, bool& stopped) {
    stopped = false;
    report::PreviewWindow* w = previewform;
    if (!w) return false;
    report::PageSource& pages = w->pages();
    const int total = pages.page_count();
    if (total < 1) return false;
    const int offset = w->page_offset();
    const int step = forwards ? 1 : -1;
    int page = qBound(1, from, total);
    if (after > 0) {
        if (seek_on_page(c, hits_on_page(c, page + offset, text), after, forwards)) return true;
        page += step;
    }
    bool turned = false;
    for (;;) {
        if (page < 1 || page > total) {
            if (!wrap || turned) return false;
            turned = true;
            page = forwards ? 1 : total;
        }
        // The page from the report's data, with progress; Esc stops it.
        int n = 0;
        try {
            core::EscInterrupts esc;
            ui::WaitScope wait;
            ui::ProgressPacer pacer;
            const int left = forwards ? total - page + 1 : page;
            int looked = 0;
            auto show = [&] {
                ui::prompts().wait(
                    QStringLiteral("ждите, идет поиск\rосталось просмотреть страниц - %1").arg(left - looked));
            };
            n = pages.find_page(text, page, forwards, [&](int k) {
                looked = k;
                pacer.step(show);
                return true;
            });
            pacer.finish(show);
        } catch (const core::Abandon&) {
            n = -1;
        }
        if (n < 0) {
            stopped = true;
            return false;
        }
        if (n == 0 || (turned && (forwards ? n > from : n < from))) {
            if (n == 0 && wrap && !turned) {
                page = forwards ? total + 1 : 0;
                continue;
            }
            return false;
        }
        // Only that page is laid out (and so recorded), unless it already is.
        bool recorded = false;
        std::vector<qint64> hits = hits_on_page(c, n + offset, text, &recorded);
        if (!recorded) {
            pages.page(n);
            hits = hits_on_page(c, n + offset, text);
        }
        if (seek_on_page(c, hits, 0, forwards)) return true;
        page = n + step;  // the data held it, the drawn page does not: on from there
    }
}

void ExtensionHandler::dosearch() {
    gp_call(QStringLiteral("CloseSheets"));
    clearbox();
    AreaBack back;
    const QString alias = output_alias();
    if (alias.isEmpty()) {
        ui::prompts().box(no_report, report_error, ui::Icon::Stop);
        return;
    }
    bool missing = !ui::forms().is_registered(QStringLiteral("frmSearch"));
    if (!missing) {
        with_toolbar_hidden([&] {
            try {
                ui::forms().open_modal(
                    QStringLiteral("frmSearch"),
                    {core::Value::text(gp_text(QStringLiteral("_ctexttofind"))), core::Value::object(previewform)});
            } catch (const core::Error& e) {
                if (e.number() != core::err::form_not_found) throw;
                missing = true;
            }
        });
    }
    if (missing) {
        shell::not_ready(QStringLiteral("Окно поиска в отчете"));
        return;
    }
    if (previewform && previewform->isVisible()) previewform->activateWindow();
    const QString text = gp_text(QStringLiteral("_ctexttofind")).trimmed();
    if (text.isEmpty()) {
        cmdsearchvisibility(false);
        return;
    }
    tables::Cursor* c = output_cursor(alias, true);
    if (!c) return;
    bool stopped = false;
    const bool found = find_from(*c, text, 1, 0, true, false, stopped);
    if (!stopped) handlefind(found, false);
}

void ExtensionHandler::dosearchagain() {
    clearbox();
    AreaBack back;
    const auto [c, text] = search_again_start(*this);
    if (!c || !previewform) return;
    // On from the current hit, round to the report's start: one full turn at most.
    const bool at_hit = !c->eof() && !c->bof();
    const int page =
        at_hit ? static_cast<int>(c->value(QStringLiteral("page")).as_int()) - previewform->page_offset() : 1;
    bool stopped = false;
    const bool found = find_from(*c, text, page, at_hit ? c->recno() : 0, true, true, stopped);
    if (!stopped) handlefind(found, true);
}

void ExtensionHandler::dosearchback() {
    clearbox();
    AreaBack back;
    const auto [c, text] = search_again_start(*this);
    if (!c || !previewform) return;
    // Back from the current hit, round from the report's end: one full turn at most.
    const bool at_hit = !c->eof() && !c->bof();
    const int page = at_hit ? static_cast<int>(c->value(QStringLiteral("page")).as_int()) - previewform->page_offset()
                            : previewform->page_total();
    bool stopped = false;
    const bool found = find_from(*c, text, page, at_hit ? c->recno() : 0, false, true, stopped);
    if (!stopped) handlefind(found, true);
}

void ExtensionHandler::handlefind(bool found, bool again) {
    tables::Cursor* c = tables::current_session().cursor(output_alias());
    if (!found || !c) {
        if (!again) cmdsearchvisibility(false);
        QString title = loc(QStringLiteral("FINDTEXT"));
        title.remove(u':');
        ui::prompts().box(loc(QStringLiteral("NOTFOUND")), title, ui::Icon::Exclamation);
        if (c) c->go_top();
        lhighlighttext = false;
        return;
    }
    lhighlighttext = true;
    cmdsearchvisibility(true);
    report::PreviewWindow* w = previewform;
    if (!w) return;
    const int page = static_cast<int>(c->value(QStringLiteral("page")).as_int());
    if (page != w->current_page() + w->page_offset()) {
        lhighlighttext = true;
        w->hold_next_repaint();
        w->go_to_page(page - w->page_offset());
    }
    // Listener units to canvas pixels at the zoom shown (a tenth at 100 %).
    const double k = w->pixels_per_unit();
    auto px = [&](const char* field) { return static_cast<int>(c->value(QLatin1String(field)).as_double() * k); };
    ScrollToObject(px("left"), px("top"), px("width"), px("height"));
    lhighlighttext = true;
    w->render_pages();
}

void ExtensionHandler::render_page(report::PreviewWindow& w, int page) {
    if (!hooks_ || &w != previewform) return;
    // The first page shown clears the old frame; the hit's page draws a pending one.
    if (page == w.current_page()) renderpage(page);
}

void ExtensionHandler::renderpage(int) {
    clearbox();
    if (!lhighlighttext) return;
    tables::Cursor* c = tables::current_session().cursor(output_alias());
    if (!c || c->eof()) return;
    lhighlighttext = false;
    highlightobject(static_cast<int>(c->value(QStringLiteral("left")).as_int()),
                    static_cast<int>(c->value(QStringLiteral("top")).as_int()),
                    static_cast<int>(c->value(QStringLiteral("width")).as_int()),
                    static_cast<int>(c->value(QStringLiteral("height")).as_int()));
}

void ExtensionHandler::highlightobject(int l, int t, int wd, int h) {
    report::PreviewWindow* w = previewform;
    if (!w) return;
    const double k = w->pixels_per_unit();
    const QPoint canvas = w->canvas_origin();
    const int x = canvas.x() + static_cast<int>(std::trunc(l * k)) - 2;
    const int y = canvas.y() + static_cast<int>(std::trunc(t * k)) - 2;
    const int width = static_cast<int>(std::trunc(wd * k)) + 8;
    const int height = static_cast<int>(std::trunc(h * k)) + 8;
    const QColor red(255, 64, 64);
    w->hold_next_repaint();
    w->add_line(QStringLiteral("lineTop"), QRect(x, y, width, 0), red);
    w->hold_next_repaint();
    w->add_line(QStringLiteral("lineBott"), QRect(x, y + height, width, 0), red);
    w->hold_next_repaint();
    w->add_line(QStringLiteral("lineLeft"), QRect(x, y, 0, height), red);
    w->hold_next_repaint();
    w->add_line(QStringLiteral("lineRight"), QRect(x + width, y, 0, height), red);
    lhighlighttext = false;
}

void ExtensionHandler::clearbox() {
    if (!previewform) return;
    for (const char* name : {"lineTop", "lineBott", "lineLeft", "lineRight"})
        previewform->remove_line(QLatin1String(name));
}

void ExtensionHandler::ScrollToObject(int left, int top, int width, int height) {
    report::PreviewWindow* w = previewform;
    if (!w) return;
    const QRect view = w->view_port();
    const QPoint canvas = w->canvas_origin();
    const int v = top + height + canvas.y();
    const int h = left + width + canvas.x();
    int new_top = view.top(), new_left = view.left();
    if (v - 20 < view.top() || v - 20 > view.top() + view.height()) new_top = v - view.height() / 2;
    if (h < view.left() || h > view.left() + view.width()) new_left = h - view.width() / 2;
    if (new_top != view.top() || new_left != view.left()) w->set_view_port(new_left, new_top);
}

void ExtensionHandler::cmdsearchvisibility() {
    if (!previewform || !previewform->toolbar()) return;
    auto* next = previewform->toolbar()->findChild<cmdreport*>(QStringLiteral("cmdsearchagain1"));
    if (!next) return;
    const int s = gp_int(QStringLiteral("_nbtsize")) > 0 ? gp_int(QStringLiteral("_nbtsize")) : 22;
    for (const char* name : {"cmdsearch1", "cmdsearchback1", "cmdsearchagain1"})
        if (auto* b = previewform->toolbar()->findChild<cmdreport*>(QLatin1String(name))) b->setFixedWidth(s);
    cmdsearchvisibility(!next->isHidden());
}

void ExtensionHandler::cmdsearchvisibility(bool visible) {
    if (!previewform || !previewform->toolbar()) return;
    QToolBar* tb = previewform->toolbar();
    auto* group = tb->findChild<cntsearch*>(QStringLiteral("cntSearch1"));
    auto* find = tb->findChild<cmdreport*>(QStringLiteral("cmdsearch1"));
    auto* back = tb->findChild<cmdreport*>(QStringLiteral("cmdsearchback1"));
    auto* next = tb->findChild<cmdreport*>(QStringLiteral("cmdsearchagain1"));
    if (group && find && back && next) {
        const int s = gp_int(QStringLiteral("_nbtsize")) > 0 ? gp_int(QStringLiteral("_nbtsize")) : 22;
        back->setVisible(visible);
        next->setVisible(visible);
        if (visible) {
            const QString quoted =
                QStringLiteral(": '") + gp_text(QStringLiteral("_ctexttofind")).trimmed() + QStringLiteral("'");
            back->move(s + 1, 0);
            back->setToolTip(loc(QStringLiteral("FINDBACK")) + quoted);
            next->move(2 * s + 2, 0);
            next->setToolTip(loc(QStringLiteral("FINDNEXT")) + quoted);
            group->setFixedSize(find->width() + back->width() + next->width() + 2 + 2, group->height());
        } else {
            group->setFixedSize(find->width(), group->height());
        }
    }
    gp_set(QStringLiteral("_lshowsearchagain"), core::Value::logical(visible));
}

}  // namespace reports
