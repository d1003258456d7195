/*
 * Opens windows by design name and keeps track of the open ones and of the variables that hold
 * them. open builds the form with its registered factory, runs Load and Init, then tracks, links
 * and shows it. A link works both ways: a closing form releases its variable, and a hook on the
 * variable store closes the form when the variable lets go of it. Form's destructor calls forget,
 * so deleted windows leave the lists.
 */
#include "ui/forms.h"

#include "core/error.h"
#include "core/vars.h"
#include "ui/frame.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <memory>

namespace ui {

FormRegistry& forms() {
    static FormRegistry r;
    return r;
}

FormRegistry::FormRegistry() {
    core::vars().set_release_hook(
        [this](const QString& name, const core::Value& old) { on_variable_released(name, old); });
}

void FormRegistry::register_form(const QString& design_name, FormFactory factory) {
    // Keyed in lower case; registering a name again replaces its factory and enables it.
    factories_[design_name.toLower()] = Entry{std::move(factory), true};
}

bool FormRegistry::is_registered(const QString& design_name) const {
    return factories_.contains(design_name.toLower());
}

void FormRegistry::set_enabled(const QString& design_name, bool on) {
    auto it = factories_.find(design_name.toLower());
    if (it != factories_.end()) it->enabled = on;
}

Form* FormRegistry::open(const QString& design_name, const Args& args, const OpenOptions& options) {
    auto it = factories_.constFind(design_name.toLower());
    // A disabled form is reported just like an unknown one.
    if (it == factories_.constEnd() || !it->enabled)
        throw core::Error(core::err::form_not_found,
                          QStringLiteral("Файл %1.scx не существует.").arg(design_name.toLower()));
    // Owned here until Init agrees, so a refusal or an exception deletes the form before it is
    // tracked or linked.
    std::unique_ptr<Form> f(it->factory());
    if (!f) return nullptr;
    if (!options.name.isEmpty()) f->set_name(options.name);
    f->Load();
    if (!f->Init(args)) return nullptr;
    Form* form = f.release();
    // Tracked before the variable is set, so links_ already knows the form if the variable is
    // released from then on.
    track(form, options.link);
    if (!options.link.isEmpty()) core::vars().set(options.link, core::Value::object(form));
    if (options.show) form->show_by_kind();
    return form;
}

void FormRegistry::open_modal(const QString& design_name, const Args& args, const OpenOptions& options) {
    OpenOptions o = options;
    // show_by_kind could put the form into an MDI area, while a modal window has to be a top-level
    // one.
    o.show = false;
    Form* f = open(design_name, args, o);
    if (!f) return;
    f->setWindowFlag(Qt::Window, true);
    prompts().run_modal(f);
}

Form* FormRegistry::open_linked(const QString& design_name, const QString& var, const Args& args, OpenOptions o) {
    o.link = var;
    if (core::vars().exists(var)) {
        // Reassigning the variable closes the window it held.
        core::vars().set(var, core::Value::logical(false));
    } else {
        core::vars().declare_public(var);
    }
    return open(design_name, args, o);
}

void FormRegistry::track(Form* f, const QString& link) {
    open_.append(f);
    if (!link.isEmpty()) links_.insert(f, link);
    QObject::connect(f, &Form::closing, [this](Form* closing) {
        auto it = links_.find(closing);
        if (it == links_.end()) return;
        QString var = it.value();
        // Erased before the release below: the release hook then finds no link and does not call
        // Release on a form already closing.
        links_.erase(it);
        // The variable may have been given another value since, and only one that still holds this
        // form is released.
        if (core::vars().exists(var) && core::vars().get(var).as_object() == closing) core::vars().release(var);
    });
}

void FormRegistry::forget(Form* f) {
    open_.removeAll(f);
    links_.remove(f);
}

void FormRegistry::on_variable_released(const QString&, const core::Value& old) {
    auto* f = qobject_cast<Form*>(old.as_object());
    if (!f || !links_.contains(f) || f->is_closing()) return;
    // Unlinked first, so the closing handler does not release the variable a second time.
    links_.remove(f);
    f->Release();
}

Form* FormRegistry::find(const QString& window_name) const {
    for (Form* p : open_) {
        if (!p->is_closing() && p->name().compare(window_name, Qt::CaseInsensitive) == 0) return p;
    }
    return nullptr;
}

QList<Form*> FormRegistry::find_by_class(const QString& design_name) const {
    QList<Form*> out;
    for (Form* p : open_) {
        if (!p->is_closing() && p->design_name().compare(design_name, Qt::CaseInsensitive) == 0) out.append(p);
    }
    return out;
}

QList<Form*> FormRegistry::open_forms() const {
    QList<Form*> out;
    for (Form* p : open_) {
        if (!p->is_closing()) out.append(p);
    }
    return out;
}

Form* FormRegistry::active() const {
    QWidget* w = QApplication::activeWindow();
    if (auto* f = qobject_cast<Form*>(w)) return f;
    // With no active window in the program, as when another program has the focus, the frame's
    // active form still counts.
    if (Frame* fr = frame(); fr && (w == fr || !w)) {
        if (Form* f = fr->active_form()) return f;
    }
    if (auto* top = qobject_cast<Form*>(w); top && top->own_mdi()) {
        if (QMdiSubWindow* s = top->own_mdi()->activeSubWindow()) return qobject_cast<Form*>(s->widget());
    }
    return nullptr;
}

// A variable that exists but holds no form counts as free: if tkname1 holds a window and tkname2
// holds false, the result is tkname2. When all 26 hold forms the result is empty.
QString FormRegistry::first_free_tkname() {
    for (int i = 1; i <= 26; ++i) {
        QString n = QStringLiteral("tkname%1").arg(i);
        if (!core::vars().exists(n) || !qobject_cast<Form*>(core::vars().get(n).as_object())) return n;
    }
    return {};
}

void FormRegistry::clear_for_tests() {
    while (!open_.isEmpty()) {
        Form* f = open_.first();
        f->Release();
        // Deletion on close can be deferred, so a form still at the head is deleted here; its
        // destructor calls forget, which shortens the list and lets the loop end.
        if (!open_.isEmpty() && open_.first() == f) delete f;  // leaves the list
    }
    links_.clear();
}

}  // namespace ui
