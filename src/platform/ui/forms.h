#pragma once
// The registry of windows: every window class registers its design name with
// a factory; code opens windows by that name with positional arguments and
// finds open windows by their window name.

#include "core/value.h"
#include "ui/form.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

namespace core::err {
constexpr int form_not_found = 1;  // as "File ... does not exist." for a missing window definition
}

namespace ui {

using FormFactory = std::function<Form*()>;
using Args = std::vector<core::Value>;

struct OpenOptions {
    QString name;  // window name instead of the window's own
    QString link;  // variable bound to the window: released with it, and it with the window
    bool show = true;  // false: opened and initialised, not yet shown
};

class FormRegistry {
public:
    FormRegistry();

    void register_form(const QString& design_name, FormFactory factory);
    bool is_registered(const QString& design_name) const;
    // A disabled entry opens as a missing definition would.
    void set_enabled(const QString& design_name, bool on);

    // Opens a window: factory, Load, Init(args), shown by its kind.
    // Error(form_not_found) for an unknown or disabled name; null when Init refused.
    Form* open(const QString& design_name, const Args& args = {}, const OpenOptions& options = {});
    // Opens it modal and returns when it has closed.
    void open_modal(const QString& design_name, const Args& args = {}, const OpenOptions& options = {});
    // Linked opening into variable var (created public when not declared);
    // the options' link is var.
    Form* open_linked(const QString& design_name, const QString& var, const Args& args = {}, OpenOptions options = {});

    Form* find(const QString& window_name) const;  // letters case ignored
    QList<Form*> find_by_class(const QString& design_name) const;
    QList<Form*> open_forms() const;  // in opening order
    Form* active() const;  // the active window or MDI child

    // The first of tkname1 ... tkname26 that holds no window; "" when all do.
    static QString first_free_tkname();

    void clear_for_tests();  // closes every open window
    void forget(Form* f);  // the window is going away

private:
    void track(Form* f, const QString& link);
    void on_variable_released(const QString& name, const core::Value& old);

    struct Entry {
        FormFactory factory;
        bool enabled = true;
    };
    QHash<QString, Entry> factories_;  // key: lower-case design name
    QList<Form*> open_;  // a window leaves the list in its destructor
    QHash<Form*, QString> links_;
};

FormRegistry& forms();

}  // namespace ui
