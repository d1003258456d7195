/*
 * Each access looks the previewer up afresh in the global variables, so no pointer kept here can
 * outlive it. Reads and method calls turn a core::Error into an empty value or false, while set
 * catches nothing and lets it reach the caller.
 */
#include "report/common/active_previewer.h"

#include "core/error.h"
#include "core/vars.h"
#include "ui/members.h"

namespace reports::previewer {

QObject* helper() { return core::vars().get_or(QStringLiteral("_gopreview"), core::Value::logical(false)).as_object(); }

core::Value get(const QString& name) {
    QObject* h = helper();
    if (!h) return {};
    try {
        return ui::get_member(h, name);
    } catch (const core::Error&) {
        return {};
    }
}

void set(const QString& name, const core::Value& v) {
    if (QObject* h = helper()) ui::set_member(h, name, v);
}

bool call(const QString& name, const std::vector<core::Value>& args, core::Value* result) {
    QObject* h = helper();
    if (!h) return false;
    try {
        core::Value r = ui::call_member(h, name, args);
        if (result) *result = r;
        return true;
    } catch (const core::Error&) {
        return false;
    }
}

QString loc(const QString& key) {
    core::Value text;
    // An answer that is not text counts as no answer, and the caller gets the key back.
    if (call(QStringLiteral("GetLoc"), {core::Value::text(key)}, &text) && text.is_text()) return text.as_string();
    return key;
}

}  // namespace reports::previewer
