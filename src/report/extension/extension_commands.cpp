// The preview's commands: printing, go to page, proof sheet, settings and
// closing with the release of the form the preview was opened over.

#include "core/error.h"
#include "report/extension/extension_handler.h"
#include "report/common/preview_routines.h"
#include "report/extension/preview_settings_form.h"
#include "shell/not_ready.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/members.h"
#include "ui/prompts.h"

#include <QPointer>
#include <QToolBar>

namespace reports {

namespace {

// Blanks around the names and letter case do not count: " Office " and "OFFICE" are the same
// printer. Two blank names are equal as well.
bool same_printer(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Switches to the chosen printer when it is not the starting one.
void switch_printer() {
    const QString chosen = ExtensionHandler::gp_text(QStringLiteral("cprintername"));
    if (!chosen.trimmed().isEmpty() &&
        !same_printer(chosen, ExtensionHandler::gp_text(QStringLiteral("_coriginalprinter"))))
        ExtensionHandler::gp_call(QStringLiteral("SetPrinter"), {core::Value::text(chosen)});
}

void simplified_clear_cache() {
    if (!ExtensionHandler::gp_bool(QStringLiteral("lextended")))
        ExtensionHandler::gp_call(QStringLiteral("ClearCache"));
}

// Tells the listener that the preview closes (printed or not); a listener without it is fine.
void notify_listener(QObject* listener, bool printed) {
    if (!listener) return;
    try {
        ui::call_member(listener, QStringLiteral("OnPreviewClose"), {core::Value::logical(printed)});
    } catch (const core::Error&) {}
}

// A dialog made, not yet shown; null when its window is not there (or refused to open).
ui::Form* open_hidden(const QString& name, const ui::Args& args) {
    // A missing window shows up in two ways, as an unregistered name or as form_not_found during
    // the opening; both give null. Every other core::Error goes on to the caller.
    if (!ui::forms().is_registered(name)) return nullptr;
    ui::OpenOptions hidden;
    hidden.show = false;
    try {
        return ui::forms().open(name, args, hidden);
    } catch (const core::Error& e) {
        if (e.number() != core::err::form_not_found) throw;
        return nullptr;
    }
}

// Lets go of one of the previewer's dialogs (a member that holds an object).
void clear_sheet(const char* member) {
    if (QObject* h = ExtensionHandler::helper()) h->setProperty(member, QVariant::fromValue<QObject*>(nullptr));
}

}  // namespace

// With nprinterproptype 2 the run ends at setprinterprops() without reaching print_pages(). Any
// other value closes the sheets, prints through print_pages() and marks the report as printed when
// that returns true. The chosen printer is switched to first in both cases.
void ExtensionHandler::docustomprint() {
    tables::Session& s = tables::current_session();
    if (s.cursor(QStringLiteral("plan2"))) s.select(QStringLiteral("plan2"));
    if (gp_int(QStringLiteral("nprinterproptype")) == 2) {
        switch_printer();
        setprinterprops(previewform);
        return;
    }
    switch_printer();
    gp_call(QStringLiteral("CloseSheets"));
    if (!previewform) return;
    // The print dialog first (without a printer: the PDF file), then the pages.
    if (previewform->print_pages()) dialogprinting();
    // Comes after the printing, because print_pages() works from the cached pages; it also runs
    // when print_pages() returned false.
    simplified_clear_cache();
}

// With hooks_ off, refresh_toolbar(), page_changed() and Release() return at once, so later calls
// through them no longer touch the toolbar or the caption.
void ExtensionHandler::dialogprinting() {
    hooks_ = false;
    gp_set(QStringLiteral("lprinted"), core::Value::logical(true));
}

// Prints at once only if the chosen printer is the starting one, luselistener is set and the
// printer is not dot matrix. Otherwise it just switches the printer and leaves ncopies as it is
// for DoOutput.
void ExtensionHandler::actionprintex() {
    gp_call(QStringLiteral("CloseSheets"));
    const QString chosen = gp_text(QStringLiteral("cprintername"));
    const bool dot_matrix = isdotmatrix(chosen);
    gp_set(QStringLiteral("_lisdotmatrix"), core::Value::logical(dot_matrix));
    if (same_printer(chosen, gp_text(QStringLiteral("_coriginalprinter"))) && gp_bool(QStringLiteral("luselistener")) &&
        !dot_matrix) {
        // This print counts as one copy; DoOutput prints the others.
        gp_set(QStringLiteral("lprinted"), core::Value::logical(true));
        // With ncopies 3 this leaves 2 for DoOutput, with 1 it leaves 0.
        gp_set(QStringLiteral("ncopies"), core::Value::integer(gp_int(QStringLiteral("ncopies")) - 1));
        gp_set(QStringLiteral("_lsendtoprinter"), core::Value::logical(true));
        actionprint();
        simplified_clear_cache();
    } else {
        core::Value ok = core::Value::logical(false);
        // If the call itself fails, ok is put back to false, so _lsendtoprinter is true only when
        // SetPrinter ran and answered true.
        if (!gp_call(QStringLiteral("SetPrinter"), {core::Value::text(chosen)}, &ok)) ok = core::Value::logical(false);
        gp_set(QStringLiteral("_lsendtoprinter"), core::Value::logical(ok.as_bool()));
    }
    if (gp_bool(QStringLiteral("_lnowait"))) gp_call(QStringLiteral("DoOutput"));
}

void ExtensionHandler::actionprint() {
    // The cached pages straight to the printer, without asking.
    if (previewform) previewform->print_pages(false);
}

void ExtensionHandler::actiongotopage() {
    report::PreviewWindow* w = previewform;
    if (!w) return;
    const QString name = QStringLiteral("CustomFrxGotoPageForm");
    // A QPointer, because the dialog can delete itself during the modal run; a plain pointer would
    // then dangle in the check after it.
    QPointer<ui::Form> dialog = open_hidden(name, {core::Value::object(w)});
    if (!dialog) {
        shell::not_ready(QStringLiteral("Окно перехода к странице"));
        return;
    }
    with_toolbar_hidden([&] {
        dialog->set(QStringLiteral("oparentform"), core::Value::object(w));
        ui::prompts().run_modal(dialog);
    });
    // Cancelled: the dialog released itself (it is gone or going).
    if (!dialog || dialog->is_closing() || !previewform) return;
    const int page = static_cast<int>(dialog->get(QStringLiteral("pageno")).as_double());
    dialog->Release();
    w->activateWindow();
    if (page != w->current_page()) w->go_to_page(page);
}

void ExtensionHandler::doproof() {
    report::PreviewWindow* w = previewform;
    if (!w) return;
    gp_call(QStringLiteral("CloseSheets"));
    QPointer<ui::Form> sheet = open_hidden(QStringLiteral("ProofSheet"), {});
    if (!sheet) {
        shell::not_ready(QStringLiteral("Миниатюры страниц"));
        return;
    }
    with_toolbar_hidden([&] {
        gp_set(QStringLiteral("_oproofsheet"), core::Value::object(sheet));
        QObject* listener = w->listener() ? w->listener() : static_cast<QObject*>(w);
        try {
            ui::call_member(sheet, QStringLiteral("setreport"), {core::Value::object(listener)});
        } catch (const core::Error&) {}
        sheet->set_caption(loc(QStringLiteral("GLOBALPREV")));
        const int most = gp_int(QStringLiteral("nmaxminiaturedisplay"));
        // Zero or a negative setting gives 64 miniatures; 20 stays 20.
        sheet->set(QStringLiteral("nmaxminiatureitem"), core::Value::integer(most > 0 ? most : 64));
        if (QObject* parent = gp(QStringLiteral("_oparentform")).as_object())
            if (auto* f = qobject_cast<QWidget*>(parent)) f->activateWindow();
        try {
            ui::call_member(sheet, QStringLiteral("setproofcaption"), {});
        } catch (const core::Error&) {}
        ui::prompts().run_modal(sheet);
        // Leaves only the lambda: with_toolbar_hidden() still brings the toolbar back.
        if (!sheet || sheet->is_closing()) return;
        try {  // the miniature clicked; a failure here is ignored
            const int page = static_cast<int>(sheet->get(QStringLiteral("currentpage")).as_double());
            // previewform is tested again because actionclose() can empty it while the sheet runs;
            // page 0 or less moves nowhere.
            if (page > 0 && previewform) w->go_to_page(page);
        } catch (const core::Error&) {}
        // The previewer's member is emptied before Release(), so it is not left pointing at a
        // released form.
        clear_sheet("_oproofsheet");
        sheet->Release();
    });
}

void ExtensionHandler::dosetup() {
    gp_call(QStringLiteral("CloseSheets"));
    with_toolbar_hidden([this] { PreviewSettingsForm::run(previewform); });
    clear_sheet("_osettingssheet");
    if (previewform && previewform->isVisible()) previewform->activateWindow();
}

// Closing.

void ExtensionHandler::actionclose() {
    // Held in a QPointer of its own, since previewform is emptied below while the window is still
    // needed for reject(), and the calls in between may destroy it.
    QPointer<report::PreviewWindow> w = previewform;
    notify_listener(w ? w->listener() : gp(QStringLiteral("olistener")).as_object(), false);
    if (!gp_bool(QStringLiteral("lextended")) && helper()) {
        // Set before the call, so the destructor does not send ReportReleased a second time.
        released_ = true;
        gp_call(QStringLiteral("ReportReleased"));
    }
    if (w) {
        w->set_listener(nullptr);
        // Must be emptied before restoreparent(): its hideform() would otherwise hide the window,
        // isVisible() would be false and the reject() below would be skipped.
        previewform = nullptr;
    }
    gp_call(QStringLiteral("ClearCache"));
    restoreparent();
    if (w && w->isVisible()) w->reject();  // ends the preview's modal run
}

// Release() comes here when no parent form was taken; in parent mode previewunload2() frees the
// parent instead and Destroy is not called.
void ExtensionHandler::previewunload() {
    hideform();
    gp_call(QStringLiteral("Destroy"));
}

void ExtensionHandler::previewunload2() { restoreparent(); }

void ExtensionHandler::hideform() {
    hooks_ = false;
    if (previewform && previewform->isVisible()) previewform->hide();
}

void ExtensionHandler::restoreparent() {
    hooks_ = false;
    hideform();
    delete close_block_.data();  // the parent may close again
    if (auto* parent = qobject_cast<QWidget*>(gp(QStringLiteral("_oparentform")).as_object())) {
        // remember_parent() passes over a form whose Closable is false, so without this a later
        // preview could not take it as its parent.
        parent->setProperty("Closable", true);
        parent->update();
    }
}

void ExtensionHandler::parentclosed() {
    // Switched off ahead of actionclose(), which would do so only near its end, so the window's
    // hooks stay quiet during the closing.
    hooks_ = false;
    actionclose();
    gp_call(QStringLiteral("ReportReleased"), {core::Value::object(this)});
}

}  // namespace reports
