// PreviewHelper: the report queue, the preview run and the release.
#include "report/preview/preview_helper.h"

#include "report/extension/extension_handler.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/scope_exit.h"
#include "core/vars.h"
#include "report/engine_settings.h"
#include "report/listener.h"
#include "report/preview/report_output.h"
#include "report/common/preview_routines.h"
#include "report/preview_window.h"
#include "report/preview/previewer_therm.h"
#include "report/preview/queue_pages.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/form.h"
#include "ui/forms.h"
#include "ui/frame.h"
#include "ui/members.h"
#include "ui/object_classes.h"
#include "ui/prompts.h"

#include <QFileInfo>
#include <QMetaMethod>

namespace reports {

namespace {

ReportRunMaker& run_maker() {
    static ReportRunMaker m;
    return m;
}

const QString crlf = QStringLiteral("\r\n");

bool has_property(const QObject* o, const char* name) {
    if (!o) return false;
    const QMetaObject* mo = o->metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i)
        if (qstricmp(mo->property(i).name(), name) == 0) return true;
    return o->dynamicPropertyNames().contains(name);
}

bool has_method(const QObject* o, const char* name) {
    if (!o) return false;
    const QMetaObject* mo = o->metaObject();
    for (int i = 0; i < mo->methodCount(); ++i)
        if (qstricmp(mo->method(i).name().constData(), name) == 0) return true;
    return false;
}

// A member the listener may not have: offered, and passed over when missing.
void offer(QObject* o, const char* name, const core::Value& v) {
    if (!has_property(o, name)) return;
    try {
        ui::set_member(o, QLatin1String(name), v);
    } catch (const core::Error&) {}
}

void call_if_there(QObject* o, const char* name, const std::vector<core::Value>& args = {}) {
    if (!has_method(o, name)) return;
    try {
        ui::call_member(o, QLatin1String(name), args);
    } catch (const core::Error&) {}
}

// The definition file of a queued report: as given, else with ".frx".
QString definition_file(const QString& report) {
    try {
        const QString path = core::resolve_path(report.trimmed());
        if (QFileInfo(path).isFile()) return path;
        if (core::just_ext(path).isEmpty()) {
            const QString frx = core::resolve_path(report.trimmed() + QStringLiteral(".frx"));
            if (QFileInfo(frx).isFile()) return frx;
        }
    } catch (const core::Error&) {}
    return {};
}

void release_sheet(QObject*& sheet) {
    if (!sheet) return;
    if (has_method(sheet, "Release"))
        call_if_there(sheet, "Release");
    else
        delete sheet;
    sheet = nullptr;
}

}  // namespace

void set_report_run_maker(ReportRunMaker maker) { run_maker() = std::move(maker); }

std::unique_ptr<report::PageSource> make_report_run(const report::RunOptions& options) {
    if (run_maker()) return run_maker()(options);
    auto run = std::make_unique<report::ReportRun>(options);
    run->start();
    return run;
}

// ---- the queue

void PreviewHelper::AddReport(const QString& report, const QString& clauses, const QString& alias,
                              const QString& name) {
    queue_.push_back({report, clauses, alias, name.isEmpty() ? report : name});
}

QStringList PreviewHelper::queued_reports() const {
    QStringList l;
    for (const Queued& q : queue_) l << q.report;
    return l;
}
QStringList PreviewHelper::queued_clauses() const {
    QStringList l;
    for (const Queued& q : queue_) l << q.clauses;
    return l;
}
QStringList PreviewHelper::queued_aliases() const {
    QStringList l;
    for (const Queued& q : queue_) l << q.alias;
    return l;
}
QStringList PreviewHelper::queued_names() const {
    QStringList l;
    for (const Queued& q : queue_) l << q.name;
    return l;
}

report::PageSource* PreviewHelper::pages() const { return pages_.get(); }

bool PreviewHelper::can_print() const { return printers_installed(); }

// ---- the run

void PreviewHelper::make_listener() {
    if (listener_) return;
    // The preview listener comes from the output routine's registry (made
    // there when missing); the helper takes it over and the registry lets go.
    QObject* o = nullptr;
    try {
        ListenerReference into;
        into.variable = &o;
        pr_frxoutput(core::Value::integer(int(report::ListenerType::preview)), into);
    } catch (const core::Error&) {
        o = nullptr;
    }
    if (!dynamic_cast<report::Listener*>(o)) o = nullptr;  // not a listener: left where it is
    if (o) {
        o->setParent(this);
        if (ListenerRegistry* r = report_output_registry()) r->remove(QStringLiteral("1"));
    } else {
        o = ui::make_object(QStringLiteral("CtrlListener"), this);
    }
    if (auto* l = dynamic_cast<report::Listener*>(o)) {
        listener_object_ = o;
        listener_ = l;
    } else {
        delete o;
        own_listener_ = std::make_unique<report::Listener>();
        listener_ = own_listener_.get();
    }
    offer(listener_object_, "_cthermclass", core::Value::text(_cthermclass));
    offer(listener_object_, "lexpandfields", core::Value::logical(lexpandfields));
}

bool PreviewHelper::RunReport(QObject* caller) {
    // Printing needs a printer; the preview does not (it offers printing only when one is there).
    if (ldirectprint && !printers_installed()) {
        SetError(GetLoc(QStringLiteral("ERRNOPRINTER")));
        return false;
    }
    ran_ = true;
    set_lprinted(false);
    _ocaller = caller;
    make_listener();

    if (ldirectprint) {
        listener_->listener_type = report::ListenerType::printer;
        offer(listener_object_, "lStoreData", core::Value::logical(false));
        DoOutput();
        return true;
    }
    if (!lang_loaded_) SetLanguage(clanguage_);

    bool shown = false;
    if (cdestfile_.isEmpty()) {
        listener_->listener_type = report::ListenerType::preview;
        try {
            if (CallReport()) {
                QObject* ext = ui::make_object(QStringLiteral("ExtensionHandler"), this);
                _oexhandler = ext;
                hide_windows();
                if (ui::frame()) ui::frame()->showMaximized();
                report::PreviewOptions options;
                options.caption = !ctitle.isEmpty() ? ctitle
                                                    : GetLoc(QStringLiteral("REPPREVIEW")) + QStringLiteral(" - ") +
                                                          core::just_stem(queue_.front().report);
                options.can_print = printers_installed();
                // The print-job name: the report's own (a mailed copy is named after it).
                const Queued& first = queue_.front();
                options.job_name = first.name != first.report ? first.name : core::just_stem(first.report);
                report::PreviewWindow window(*pages_, options);
                // The program's extension attaches itself (it keeps the window); another
                // extension only gets the hooks.
                if (auto* own = qobject_cast<ExtensionHandler*>(ext))
                    own->attach(window);
                else if (auto* e = dynamic_cast<report::PreviewExtension*>(ext))
                    window.set_extension(e);
                // The helper's zoom level and pages side by side, and the listener's container.
                window.set_zoom_level(nzoomlevel);
                window.set_pages_shown(ncanvascount);
                window.set_listener(listener_object_);
                _oparentform = &window;
                in_preview_ = true;
                core::ScopeExit forget([this] {
                    _oparentform = nullptr;
                    in_preview_ = false;
                });
                npagetotal = pages_->page_count();
                ui::prompts().run_modal(&window);
                shown = true;
            }
        } catch (const core::Abandon&) {
            ReportReleased();
            throw;
        } catch (const core::Error& e) {
            // The run failed in the preview: the output step still ends the run
            // and brings the windows back.
            SetError(e.message());
        }
        if (destroy_pending_) {
            // Released from inside the preview (by its extension): nothing is left to output.
            Destroy();
            return shown;
        }
    }
    if (!_lnowait) DoOutput();
    return shown || !cdestfile_.isEmpty() || lsaved_;
}

bool PreviewHelper::CallReport(QObject* listener, bool keephandle) {
    report::Listener* l = listener ? dynamic_cast<report::Listener*>(listener) : nullptr;
    QObject* lo = l ? listener : listener_object_;
    if (!l) l = listener_;
    if (!cprintername.trimmed().isEmpty() &&
        core::upper(current_printer().trimmed()) != core::upper(cprintername.trimmed()))
        SetPrinter(cprintername);

    pages_ = std::make_unique<QueuePages>();
    runs_.clear();
    if (queue_.empty()) return false;
    // A label layout first in the queue runs alone.
    const bool label = core::lower(core::just_ext(queue_.front().report)) == QLatin1String("lbx");
    const int count = label ? 1 : int(queue_.size());
    tables::Session& session = tables::session(session_);
    for (int i = 0; i < count; ++i) {
        const Queued& q = queue_[size_t(i)];
        RunRecord rec{q.report, q.clauses, q.alias, q.name, false, false};
        _nindex = i + 1;
        // All but the last of several layouts run without a page eject: one job.
        rec.no_page_eject = !label && i < count - 1;
        offer(lo, "cprintjobname", core::Value::text(core::just_stem(q.name.isEmpty() ? q.report : q.name)));
        if (!q.alias.trimmed().isEmpty()) session.select(q.alias.trimmed());
        if (keephandle) offer(lo, "WaitForNextReport", core::Value::logical(i < count - 1));

        const QString path = definition_file(q.report);
        if (path.isEmpty()) {
            SetError(GetLoc(QStringLiteral("REPNOTFOUN")) + QStringLiteral(": ") + q.report);
            break;
        }
        // These runs go out in the engine's older listener-less mode, with the
        // console and preview words taken out of their clauses.
        const bool old_mode = (!luselistener && (_lsendtoprinter || ldirectprint)) || _lisdotmatrix;
        if (old_mode) rec.clauses = cleanclauses(q.clauses);

        tables::Cursor* table = session.cursor(session.selected_area());
        const QString alias = table ? table->alias() : QString();
        const QString upper_alias = core::upper(alias);
        if (!label && (upper_alias == QLatin1String("PLAN2") || upper_alias == QLatin1String("OTHET2"))) {
            call_if_there(lo, "initblobimage",
                          {core::Value::text(upper_alias == QLatin1String("PLAN2") ? QStringLiteral("PLAN2.PIC")
                                                                                   : QStringLiteral("othet2.PIC"))});
            rec.bound_picture = true;
        }
        report::RunOptions o;
        o.definition_path = path;
        o.alias = alias;
        o.session = &session;
        o.listener = l;
        // After a no-page-eject entry the next goes on on its last page.
        const bool goes_on =
            !runs_.empty() && (runs_.back().no_page_eject ||
                               runs_.back().clauses.contains(QLatin1String("NOPAGEEJECT"), Qt::CaseInsensitive));
        try {
            report::EngineSettings& engine = report::engine();
            const int level = engine.report_behavior;
            if (old_mode) engine.report_behavior = report::behavior_old;
            core::ScopeExit back([&engine, level] { engine.report_behavior = level; });
            pages_->add(make_report_run(o), goes_on);
        } catch (const core::Error& e) {
            SetError(GetLoc(QStringLiteral("ERR_CREATI")) + crlf + e.message());
            break;
        }
        runs_.push_back(rec);
    }
    return pages_->runs() > 0;
}

// ---- the windows while the preview is up

void PreviewHelper::hide_windows() {
    const QList<ui::Form*> forms = ui::forms().open_forms();
    if (forms.isEmpty()) return;
    ui::prompts().wait(QStringLiteral("сворачиваю окна"));
    for (qsizetype i = forms.size() - 1; i >= 0; --i) {
        ui::Form* f = forms[i];
        // Windows inside the frame stay as they are.
        if (!f || f->sub_window() || !f->isWindow() || !f->isVisible()) continue;
        f->setWindowState(f->windowState() | Qt::WindowMinimized);
        f->hide();
        hidden_.push_back(f);
    }
    ui::prompts().wait_clear();
}

void PreviewHelper::show_windows() {
    if (hidden_.empty()) return;
    ui::prompts().wait(QStringLiteral("сворачиваю окна"));
    // Visible again; they stay minimised, as the run left them.
    for (auto it = hidden_.rbegin(); it != hidden_.rend(); ++it)
        if (*it) (*it)->show();
    hidden_.clear();
    ui::prompts().wait_clear();
}

// ---- the end of the run

void PreviewHelper::ReportReleased(QObject*) {
    call_if_there(listener_object_, "erase_temp_files");
    if (core::upper(_coriginalprinter.trimmed()) != core::upper(cprintername.trimmed())) SetPrinter(_coriginalprinter);
    CloseSheets();
    if (active_preview() && core::default_folder() != _cdefaultfolder) {
        try {
            core::set_default_folder(_cdefaultfolder);
        } catch (const core::Error&) {}
    }
    ClearCache();
    Destroy();
}

void PreviewHelper::Destroy() {
    if (in_preview_) {
        // The preview still shows these pages and runs its extension: the
        // rest waits until the window has closed.
        destroy_pending_ = true;
        if (active_preview() == this) core::vars().release(QStringLiteral("_gopreview"));
        return;
    }
    destroy_pending_ = false;
    if (_ocaller) {
        for (const char* name : {"lsaved", "lprinted", "cdestfile", "lemailed", "cerrors", "nversion", "cversion"})
            _ocaller->setProperty(name, property(name));
    }
    pages_.reset();
    if (listener_object_) {
        delete listener_object_;
        listener_object_ = nullptr;
    }
    own_listener_.reset();
    listener_ = nullptr;
    queue_.clear();
    // Let go before deleting: a simplified-mode extension reports its end
    // to the helper from its destructor, which would come back here.
    QObject* extension = _oexhandler;
    _oexhandler = nullptr;
    if (extension && extension->parent() == this) delete extension;  // one the window owns goes with it
    release_sheet(_oproofsheet);
    release_sheet(_osettingssheet);
    release_sheet(_oemailsheet);
    _ocaller = nullptr;
    _oparentform = nullptr;
    ClearCache();
    if (active_preview() == this) core::vars().release(QStringLiteral("_gopreview"));
    // A helper that never ran leaves the caller's tables and windows alone.
    if (!ran_) return;
    try {
        tables::Session& s = tables::session(session_);
        if (s.used(QStringLiteral("plan2"))) s.close(QStringLiteral("plan2"));
    } catch (const core::Error&) {}
    show_windows();
    if (ui::frame() && !destroyed_) ui::frame()->showMaximized();
    destroyed_ = true;
}

void PreviewHelper::CloseSheets() {
    release_sheet(_oproofsheet);
    release_sheet(_osettingssheet);
    release_sheet(_oemailsheet);
    dopellixtherm();
}

// The engine keeps no preview container between runs: nothing to drop.
void PreviewHelper::ClearCache() { clear_preview_cache(); }

bool PreviewHelper::SetPrinter(const QString& name) {
    if (set_current_printer(name)) return true;
    SetError(QStringLiteral("Could not change the current printer.") + crlf + QStringLiteral("Current Printer: ") +
             current_printer() + crlf + QStringLiteral("Failed Printer: ") + name);
    return false;
}

void PreviewHelper::RestorePrinter() {
    if (core::upper(current_printer().trimmed()) != core::upper(_coriginalprinter.trimmed()))
        SetPrinter(_coriginalprinter);
}

}  // namespace reports
