// Search in the preview: over the listener's output cursor (one record per
// drawn object with its page, place and text), in its natural record order;
// the cursor's current record is the current hit.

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

// Moves on from the current record to the first that holds the text; false
// (at the end) when none does.
bool seek_forward(tables::Cursor& c, int contents, const QString& text) {
    for (; !c.eof(); c.skip(1))
        if (holds(c, contents, text)) return true;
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

// A search again, forwards or back: the text to find and the output cursor
// with its contents field; no cursor when there is no text, not every page
// could be laid out or there is no output.
struct SearchStart {
    tables::Cursor* cursor = nullptr;
    QString text;
    int contents = -1;
};

SearchStart search_again_start(ExtensionHandler& h) {
    SearchStart s;
    s.text = ExtensionHandler::gp_text(QStringLiteral("_ctexttofind")).trimmed();
    if (s.text.isEmpty() || !h.record_all_pages()) return s;
    s.cursor = output_cursor(h.output_alias(), false);
    if (s.cursor) s.contents = s.cursor->field_index(QStringLiteral("contents"));
    return s;
}

}  // namespace

// The listener records a page's objects when the page is first laid out; a
// search must see the whole report, so the pages not laid out yet are laid out
// once (not drawn), with progress; Esc stops it and the search with it.
bool ExtensionHandler::record_all_pages() {
    if (all_pages_recorded_ || !previewform) return true;
    report::PageSource& pages = previewform->pages();
    const int total = pages.page_count();
    int n = 0;
    try {
        core::EscInterrupts esc;
        ui::WaitScope wait;
        ui::ProgressPacer pacer;
        auto show = [&] {
            ui::prompts().wait(QStringLiteral("ждите, идет поиск\rосталось просмотреть страниц - %1").arg(total - n));
        };
        for (n = 1; n <= total; ++n) {
            pacer.step(show);
            pages.page(n);
        }
        pacer.finish(show);
    } catch (const core::Abandon&) {
        return false;
    }
    all_pages_recorded_ = true;
    return true;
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
    if (!record_all_pages()) return;
    tables::Cursor* c = output_cursor(alias, true);
    if (!c) return;
    const int contents = c->field_index(QStringLiteral("contents"));
    c->go_top();
    handlefind(seek_forward(*c, contents, text), false);
}

void ExtensionHandler::dosearchagain() {
    clearbox();
    AreaBack back;
    const auto [c, text, contents] = search_again_start(*this);
    if (!c) return;
    if (!c->eof()) c->skip(1);
    bool found = seek_forward(*c, contents, text);
    if (!found) {  // again from the first record: one full turn at most
        c->go_top();
        found = seek_forward(*c, contents, text);
    }
    handlefind(found, true);
}

void ExtensionHandler::dosearchback() {
    clearbox();
    AreaBack back;
    const auto [c, text, contents] = search_again_start(*this);
    if (!c) return;
    // Backwards, going to the last record past the first, and ending after
    // one full turn when no record holds the text.
    const qint64 turn = c->reccount() + 1;
    bool found = false;
    for (qint64 step = 0; step < turn; ++step) {
        c->skip(-1);
        if (c->bof()) c->go_bottom();
        if (c->eof()) break;  // an empty cursor
        if (holds(*c, contents, text)) {
            found = true;
            break;
        }
    }
    handlefind(found, true);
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
