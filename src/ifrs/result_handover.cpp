// The table shown in the result viewer: the hand-over values the viewer reads
// while it opens, and the plain or linked opening.

#include "ifrs/result_handover.h"

#include "browse/frmtest2.h"
#include "browse/handoff.h"
#include "core/error.h"
#include "core/scope_exit.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "ifrs/sql2.h"
#include "suite/hand_over_names.h"
#include "suite/taskbar.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"

#include <QMdiSubWindow>

namespace ifrs {

namespace {

// The IFRS window as the frame shows it: its sub-window inside the frame.
QWidget* outer_window(sql2& w) {
    if (QMdiSubWindow* sub = w.sub_window()) return sub;
    return &w;
}

}  // namespace

ui::Form* hand_over_result(sql2& w, const QString& alias, opening how, const QString& lc_name) {
    using namespace handover;
    core::Vars& v = core::vars();
    browse::frmTest2* host = w.fform();
    // The session the window's imports make their tables in.
    const int session = host ? host->PageN() : w.data_session();
    tables::Session& s = tables::session(session);
    tables::Cursor& c = s.get(alias);

    // The field list, made anew with its new length at each hand-over.
    const tables::FieldList fields = c.fields();
    const int n = int(fields.size());
    browse::publish(indexarr, core::Value::number(n, 10, 0));
    if (!v.exists(f_otchetsk)) v.declare_public(f_otchetsk);
    auto names = v.dimension(f_otchetsk, std::max(n, 1));
    for (int i = 1; i <= n; ++i) names->at(i) = core::Value::text(fields[size_t(i - 1)].name.toUpper());

    // The table current, ordered on num (rebuilt), at its first record.
    s.select(c.alias());
    if (c.field_index(QStringLiteral("num")) >= 0) {
        if (c.has_tag(QStringLiteral("num"))) c.delete_tag(QStringLiteral("num"));
        c.index_on(QStringLiteral("num"), QStringLiteral("num"));
        c.set_order(QStringLiteral("num"));
    }
    c.go_top();

    browse::publish(handover::lc_name, core::Value::text(lc_name.isEmpty() ? c.alias() : lc_name));
    browse::publish(lc_proc, w.get(QStringLiteral("lcbotyp")));
    const QString window = core::unique_name();

    browse::publish(a1, core::Value::text(host ? host->fform : QString()));
    browse::publish(a2, core::Value::number(session, 10, 0));
    browse::publish(a3, core::Value::text(QStringLiteral("t_trud")));
    browse::publish(a4, core::Value::text(host ? host->tmpworkdir : v.text(handover::tmpworkdir)));
    browse::publish(a5, core::Value::text(c.alias()));
    browse::publish(a6, core::Value::text(QStringLiteral("t_trud")));
    browse::publish(a7, core::Value::text(QString()));
    browse::publish(a13, core::Value::text(QString()));
    browse::publish(a15, core::Value::logical(false));

    // Out of the way while the viewer opens, in the normal state afterwards
    // whatever state it had before.
    QWidget* outer = outer_window(w);
    outer->setWindowState((outer->windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
    auto restore_window = [outer] {
        outer->setWindowState(outer->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    };
    core::ScopeExit restore(restore_window);
    // The viewer is shown once the IFRS window is back, and above it: that
    // window stays above the browse windows and would hide the viewer.
    auto show_above = [&](ui::Form* f) {
        if (!f) return f;
        restore_window();
        f->set_kept_on_top(true);
        f->show_by_kind();
        return f;
    };

    ui::OpenOptions o;
    o.name = window;
    o.show = false;
    const ui::Args one{core::Value::number(1, 1, 0)};
    if (how == opening::plain) return show_above(ui::forms().open(QStringLiteral("brow41n"), one, o));

    const QString holder = core::unique_name();
    browse::publish(holder, core::Value::logical(false));
    o.link = holder;
    ui::Form* viewer = show_above(ui::forms().open(QStringLiteral("brow41n"), one, o));
    if (!viewer) return nullptr;
    // Read through the variable, as the opening left them.
    auto* held = qobject_cast<ui::Form*>(v.get_or(holder, core::Value()).as_object());
    if (!held) held = viewer;
    if (suite::Taskbar* tb = browse::task_bar()) tb->AddObj(held->name(), held->caption());
    return viewer;
}

}  // namespace ifrs
