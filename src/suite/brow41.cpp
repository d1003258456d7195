/*
 * A read-only grid over a table that the caller has open. Load notes the alias and session current
 * at that moment, Init may switch the session, finds the cursor by alias, shows it and logs what
 * was opened, and Destroy closes that table. The three share alias_ and session_, so Load has to
 * run before Init. Further input comes through the program variables named in handover.
 */
#include "suite/brow41.h"

#include "core/conv.h"
#include "core/paths.h"
#include "core/vars.h"
#include "suite/hand_over_names.h"
#include "suite/plain_table_model.h"
#include "suite/suite_log.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QJsonArray>
#include <QTableView>
#include <QVBoxLayout>

namespace suite {

brow41::brow41() : ui::Form(QStringLiteral("brow41")) {
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("grid1"));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(grid_);
    resize(900, 520);
}

void brow41::Load() {
    core::Vars& v = core::vars();
    // The folder change is optional: if it throws, the window still loads with the default folder
    // as it was.
    if (v.exists(handover::tmpsubst)) {
        try {
            core::set_default_folder(v.text(handover::tmpsubst));
        } catch (...) {}
    }
    // The source table is the alias selected while the window loads.
    if (tables::Cursor* c = tables::current_session().cursor(tables::current_session().selected_area()))
        alias_ = c->alias();
    session_ = tables::current_session().id();
}

bool brow41::Init(const std::vector<core::Value>& args) {
    core::Vars& v = core::vars();
    QJsonObject snap;
    namespace h = handover;
    // A variable that does not exist gets no key in the snapshot, whereas level is present even
    // without arguments, as null.
    for (const QString* name : {&h::a13, &h::a15, &h::a7, &h::a2, &h::a1, &h::lcalias, &h::a6, &h::tmpsubst,
                                &h::tmpworkdir, &h::a5, &h::a3, &h::a4, &h::lc_name})
        if (v.exists(*name)) snap.insert(*name, json_of(v.get(*name)));
    snap.insert(QStringLiteral("level"), args.empty() ? QJsonValue() : json_of(args[0]));
    snap.insert(QStringLiteral("window_name"), name());
    set_caption(v.text(handover::lc_name) + QStringLiteral(" форма ") + name());
    // A number of 1 or more in a2 replaces the session noted by Load; 0 or a negative one leaves
    // it. With Load in session 2 and a2 at 3, the alias is looked up in session 3.
    const int s = int(v.get_or(handover::a2, core::Value::number(session_)).as_double());
    if (s >= 1) session_ = s;
    set_data_session(session_);
    tables::Cursor* c = alias_.isEmpty() ? nullptr : tables::session(session_).cursor(alias_);
    QJsonArray fields, rows;
    // Without a cursor the window still opens, with an empty grid, and the log entry has empty
    // fields and rows and no recno or reccount.
    if (c) {
        fields = json_fields(*c);
        auto* model = new PlainTableModel(c, {.logical_as_check = true}, this);
        grid_->setModel(model);
        rows = json_rows(*model, logged_rows);
        snap.insert(QStringLiteral("recno"), double(c->recno()));
        snap.insert(QStringLiteral("reccount"), double(c->reccount()));
    }
    snap.insert(QStringLiteral("alias"), alias_);
    snap.insert(QStringLiteral("session"), session_);
    // Kept before fields and rows are added, so the table's contents go to the log only.
    snapshot_ = snap;
    QJsonObject logged = snap;
    logged.insert(QStringLiteral("fields"), fields);
    logged.insert(QStringLiteral("rows"), rows);
    log_call(QStringLiteral("brow41"), QStringLiteral("open"), logged);
    return true;
}

void brow41::Destroy() {
    // The model reads through the cursor, so the grid lets go of it before the table is closed.
    grid_->setModel(nullptr);
    try {
        tables::Session& s = tables::session(session_);
        // This closes the source table itself in its session, not a private copy, so the alias is
        // gone for other users of that session. An exception here does not stop the window from
        // closing.
        if (tables::Cursor* c = s.cursor(alias_)) s.close(c->area());
    } catch (...) {}
    log_call(QStringLiteral("brow41"), QStringLiteral("close"), {{QStringLiteral("window_name"), name()}});
}

void register_brow41() {
    ui::forms().register_form(QStringLiteral("brow41"), [] { return new brow41; });
}

}  // namespace suite
