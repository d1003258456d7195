/*
 * Shows the table whose alias and session a caller left in the hand-over variables, and logs what
 * arrived. Init copies the variables into the snapshot first, then works out session and alias,
 * binds the cursor to the installed grid or to the plain one, and logs last. Destroy finds the
 * same table again by that session and alias and closes it. The installed grid maker is one value
 * for the whole process, shared by the viewers and read each time one opens.
 */
#include "suite/brow41n.h"
#include "suite/plain_table_model.h"

#include "core/conv.h"
#include "core/vars.h"
#include "suite/hand_over_names.h"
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

namespace {

// Built on first use, so set_result_grid works however early in the start it is called. An empty
// function here means the plain grid.
ResultGrid& result_grid() {
    static ResultGrid make;
    return make;
}

}  // namespace

void set_result_grid(ResultGrid make) { result_grid() = std::move(make); }

brow41n::brow41n() : ui::Form(QStringLiteral("brow41n")) {
    plain_ = new QTableView(this);
    plain_->setObjectName(QStringLiteral("grid1"));
    plain_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    plain_->verticalHeader()->setDefaultSectionSize(20);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(plain_);
    resize(900, 520);
}

tables::Cursor* brow41n::cursor() const {
    // Looked up anew on each call rather than kept as a pointer, so a table closed elsewhere
    // cannot leave a dangling one behind.
    try {
        return tables::session(session_).cursor(alias_);
    } catch (...) {
        return nullptr;
    }
}

bool brow41n::Init(const std::vector<core::Value>& args) {
    core::Vars& v = core::vars();
    QJsonObject snap;
    using namespace handover;
    for (const QString* n : {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a13, &a15, &lc_name, &lc_proc, &indexarr, &f_otchetsk,
                             &gamyarray, &lcalias})
        if (v.exists(*n)) snap.insert(*n, json_of(v.get(*n)));
    snap.insert(QStringLiteral("level"), args.empty() ? QJsonValue() : json_of(args[0]));
    snap.insert(QStringLiteral("window_name"), name());
    snapshot_ = snap;

    // A missing a2 means session 1, and so does a value below 1: 0 and -3 both end as 1, while 2.7
    // is cut to 2.
    session_ = int(v.get_or(handover::a2, core::Value::number(1)).as_double());
    if (session_ < 1) session_ = 1;
    alias_ = v.text(handover::a5);
    if (alias_.isEmpty()) alias_ = v.text(handover::lcalias);
    set_data_session(session_);
    set_caption(v.text(handover::lc_name));

    tables::Cursor* c = cursor();
    QJsonArray fields, rows;
    if (c) {
        fields = json_fields(*c);
        // Made even when an installed grid shows the table, because the logged rows are read
        // through it. The window is its parent and frees it.
        auto* model = new PlainTableModel(c, {.follow_order = true, .text_limit = 254}, this);
        if (result_grid()) {
            if (QWidget* shown = result_grid()(this, session_, alias_)) {
                layout()->replaceWidget(plain_, shown);
                // Hidden, not deleted: Destroy still reaches plain_.
                plain_->hide();
                grid_ = shown->findChild<QTableView*>(QStringLiteral("grdlistdocum"));
                // The browse window places its controls itself and offers the
                // frame no size of its own: keep the viewer large enough to use.
                setMinimumSize(640, 360);
            }
        }
        if (!grid_) {
            plain_->setModel(model);
            grid_ = plain_;
        }
        rows = json_rows(*model, logged_rows);
        snapshot_.insert(QStringLiteral("recno"), double(c->recno()));
        snapshot_.insert(QStringLiteral("order"), c->order_tag());
        snapshot_.insert(QStringLiteral("reccount"), double(c->reccount()));
    }
    snapshot_.insert(QStringLiteral("alias"), alias_);
    snapshot_.insert(QStringLiteral("session"), session_);
    // Field list and rows go into this copy alone, so snapshot() stays without them.
    QJsonObject logged = snapshot_;
    logged.insert(QStringLiteral("fields"), fields);
    logged.insert(QStringLiteral("rows"), rows);
    log_call(QStringLiteral("brow41n"), QStringLiteral("open"), logged);
    return true;
}

// The plain view lets go of its model before the cursor closes, so it cannot ask for rows of a
// closed table. A table already closed elsewhere is passed over.
void brow41n::Destroy() {
    // The viewer owns the table it was handed: a temporary table goes with it.
    plain_->setModel(nullptr);
    if (tables::Cursor* c = cursor()) c->session()->close(c->area());
    log_call(QStringLiteral("brow41n"), QStringLiteral("close"), {{QStringLiteral("window_name"), name()}});
}

void register_brow41n() {
    ui::forms().register_form(QStringLiteral("brow41n"), [] { return new brow41n; });
}

}  // namespace suite
