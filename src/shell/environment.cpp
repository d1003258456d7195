#include "shell/environment.h"

#include "core/paths.h"
#include "core/vars.h"
#include "tables/session.h"
#include "ui/frame.h"
#include "ui/prompts.h"

#include <QStatusBar>

namespace shell {

namespace {
QString& handler() {
    static QString h;
    return h;
}
}  // namespace

QString shutdown_handler() { return handler(); }
void set_shutdown_handler(const QString& command) { handler() = command; }

environment::environment(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("oEnvironment"));
    // What the program's start saved before it changed anything, else the present values.
    auto saved = [](const char* global, const QString& now) {
        const QString name = QLatin1String(global);
        return core::vars().exists(name) ? core::vars().text(name) : now;
    };
    cOldTalk = saved("gcOldTalk", QStringLiteral("OFF"));
    cOldPath = saved("gcOldPath", core::search_path().join(u';'));
    cOldDir = saved("gcOldDir", core::default_folder());
    cOldClassLib = saved("gcOldClassLib", QString());
    cOldEscape = saved("gcOldEscape", QStringLiteral("ON"));
    cOldOnShutDown = shutdown_handler();
    cOldSafety = ui::overwrite_confirmation();
    if (ui::Frame* f = ui::frame()) cOldStatus = f->statusBar()->isVisible();
    saved_session = tables::session(1).settings();
}

tables::SessionSettings environment::framework_settings(const tables::SessionSettings& from) {
    tables::SessionSettings s = from;
    s.forms.date_mark = core::TextForms::DateMark::German;  // day.month.year
    s.forms.century = true;
    s.forms.decimals = 2;
    s.forms.point = u'.';
    s.forms.null_text = QStringLiteral(" ");
    s.ansi = true;  // whole texts in queries: a prefix does not match
    s.exact = false;  // comparison stops at the end of the right-hand text
    s.deleted = true;  // rows marked as deleted hidden
    s.near = false;  // a failed seek stays at the end
    return s;
}

void environment::Set(bool llOnNotShutDown) {
    ui::set_overwrite_confirmation(false);
    tables::Session& s = tables::session(1);
    s.set_settings(framework_settings(s.settings()));
    if (tables::current_session().id() == 1) s.apply();
    ui::prompts().status_visible(false);
    if (!llOnNotShutDown) set_shutdown_handler(QStringLiteral("OnShutDown"));
}

void environment::Reset() {
    set_shutdown_handler(cOldOnShutDown);
    if (!cOldPath.isEmpty()) core::set_search_path(cOldPath.split(u';', Qt::SkipEmptyParts));
    try {
        core::set_default_folder(cOldDir);
    } catch (...) {
        // a folder that is gone leaves the current one
    }
    tables::Session& s = tables::session(1);
    s.set_settings(saved_session);
    if (tables::current_session().id() == 1) s.apply();
    ui::set_overwrite_confirmation(cOldSafety);
    ui::prompts().status_visible(cOldStatus);
    if (ui::Frame* f = ui::frame()) f->setWindowIcon(QIcon());
}

}  // namespace shell
