/*
 * Runs a browse window over one table of a data session, from opening to write-back and closing.
 * Init takes its arguments and the public a-variables left by the window before it, binds the grid
 * to the table selected in that session, and records where changes can go: a server table or a
 * table file. From then on PageN_ and cselect identify the table, and most methods look the cursor
 * up again through them. When the window loses activation it publishes its own a-variables, which
 * the next window reads. The exit and write-back questions are hidden labels and buttons, and
 * lexit carries between their handlers whether an answer must also close the window.
 */
#include "browse/frmtest2.h"

#include "browse/grid_br2.h"
#include "browse/handoff.h"
#include "browse/resizer.h"
#include "core/cancel.h"
#include "core/clock.h"
#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "grid/base_controls.h"
#include "grid/cell_box.h"
#include "grid/filter_state.h"
#include "grid/not_ready.h"
#include "grid/scolumn.h"
#include "grid/itog_grid.h"
#include "grid/smart_grid.h"
#include "shell/ponstatus.h"
#include "suite/start2.h"
#include "suite/taskbar.h"
#include "tables/cursor.h"
#include "tables/row_set.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/guard.h"
#include "ui/object_classes.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QFileInfo>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace browse {

namespace {

// One flag for the whole process, shared by all windows on this frame. status_on and status_off
// test it first, so a second call of either changes nothing on screen.
bool& status_flag() {
    static bool on = false;
    return on;
}

}  // namespace

QString unique_window_name() { return core::unique_name(); }

bool status_line_on() { return status_flag(); }

// Prefers the suite's own task bar and falls back to an object held in the public variable
// taskbar. The cast gives null for an object of another class, so callers must test the result.
suite::Taskbar* task_bar() {
    if (suite::Taskbar* t = suite::taskbar()) return t;
    const core::Value v = var_or_false(QStringLiteral("taskbar"));
    return v.kind() == core::Value::Kind::Object ? qobject_cast<suite::Taskbar*>(v.as_object()) : nullptr;
}

frmTest2::frmTest2(const QString& design_name, const FrameTraits& traits)
    : shell::baseform(design_name, nullptr, false), traits_(traits) {
    setWindowIcon(QIcon(QStringLiteral(":/graphics/calc.ico")));
    set_caption(QString());
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setToolTip(QStringLiteral("Строка фильтра и выборки"));
    Text1->setStatusTip(QStringLiteral("Строка фильтра и выборки"));
    Label5 = new QLabel(this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setWordWrap(true);
    grid_ = new grid::smart_grid(this);
    grid_->IsMultiSelect = true;
    grid_->DefaultColoring = true;
    grid_->RowColor = QStringLiteral("232,232,232");
    set_grid(grid_);
    Grid_br21 = new grid_br2(this);

    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // Qt shows a child together with its parent unless it was hidden explicitly. Without this
        // the answer buttons would appear as soon as the window opens.
        b->hide();
        return b;
    };
    Label2 = new QLabel(QStringLiteral("Выйти?"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    // The hidden state of this label is also the record of whether the exit question is open:
    // exit_prompt_shown reads it, and writeback_prompt_shown reads Label1 in the same way.
    Label2->hide();
    Command1 = button("Command1", QStringLiteral("да"));
    Command2 = button("Command2", QStringLiteral("нет"));
    Label1 = new QLabel(QStringLiteral("Обновить данные на сервере?"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->hide();
    Command3 = button("Command3", QStringLiteral("да"));
    Command4 = button("Command4", QStringLiteral("нет"));

    Ponstatus1 = new shell::ponstatus(this);
    Tarreport1 = ui::make_object(QStringLiteral("tarreport"), this);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    // Twice a second painting is switched on again. Deactivate and questions_click switch it off,
    // so while the event loop runs a frozen window recovers after about 500 ms at the latest.
    connect(Timer1, &QTimer::timeout, this, [this] { setUpdatesEnabled(true); });
    Timer1->start();

    connect(Command1, &QPushButton::clicked, this, ui::guard([this] { Command1_click(); }));
    connect(Command2, &QPushButton::clicked, this, ui::guard([this] { Command2_click(); }));
    connect(Command3, &QPushButton::clicked, this, ui::guard([this] { Command3_click(); }));
    connect(Command4, &QPushButton::clicked, this, ui::guard([this] { Command4_click(); }));
    resize(840, 520);
}

frmTest2::~frmTest2() = default;

QWidget* frmTest2::grid_br21() { return Grid_br21; }

// Needs both parts: text in csql and a connection string that is not blank. A connection string of
// three spaces trims to nothing and gives false.
bool frmTest2::server_target() const {
    return csql.is_text() && connectionstring.is_text() && !connectionstring.as_string().trimmed().isEmpty();
}

// Tests the kind and not the content: read_file3 stores logical false when no file was handed
// over.
bool frmTest2::file_target() const { return file3.is_text(); }

// Collects the names a bulk edit works with. A slot that holds logical false instead of text
// becomes an empty string, which therefore stands for "none" in the result.
grid::grid_host_form::edit_targets frmTest2::bulk_edit_targets() const {
    edit_targets t;
    t.source_alias = lcalias2;
    t.source_file = file3.is_text() ? file3.as_string() : QString();
    t.history_alias = pclon.is_text() ? pclon.as_string() : QString();
    const core::Value& mother = pslots[0];
    t.mother = mother.is_text() ? mother.as_string() : QString();
    // The work folder is held as a quoted path, ready to be evaluated.
    QString work = tmpworkdir.trimmed();
    // Strips one pair of equal quotes: "C:\tmp" with its quotes has 8 characters and leaves the 6
    // of C:\tmp. The size test keeps a lone quote, which is both front and back, from being taken
    // for a pair.
    if (work.size() >= 2 && (work.front() == u'"' || work.front() == u'\'') && work.back() == work.front())
        work = work.mid(1, work.size() - 2);
    t.workdir = work;
    return t;
}

// Looks the cursor up by alias at each call, so no pointer outlives a closed table. A lookup that
// throws gives null, and callers must be ready for that.
tables::Cursor* frmTest2::shown_cursor() const {
    try {
        return tables::session(PageN_).cursor(cselect);
    } catch (...) {
        return nullptr;
    }
}

// ---- Init pieces ----------------------------------------------------------

void frmTest2::read_common_handoff() {
    // PageN_ is settled first because the data session depends on it. A value that is not a number
    // or is below 1 falls back to session 1, and a fraction is cut off, so 2.9 means session 2.
    const core::Value a2 = var_or_false(QStringLiteral("a2"));
    PageN_ = a2.is_numeric() && a2.as_double() >= 1 ? int(a2.as_double()) : 1;
    set_data_session(PageN_);
    fform = text_var(QStringLiteral("a1"));
    lcalias2 = text_var(QStringLiteral("a6"));
    lnokno = var_or_false(QStringLiteral("a7"));
    parentable(1) = var_or_false(QStringLiteral("a5"));
    Label5->setText(core::transform(var_or_false(QStringLiteral("a4"))));
}

// Takes context from the window named by fform, so read_common_handoff must have run. `folders`
// asks for the two folder texts, `pane` for the tree node selected in the owner's active pane.
void frmTest2::read_owner_context(bool folders, bool pane) {
    ui::Form* owner = fform.isEmpty() ? nullptr : ui::forms().find(fform);
    // A missing owner, a missing member and a getter that throws all give logical false, so the
    // tests on kind below cover the three cases alike.
    auto member = [owner](const char* name) -> core::Value {
        try {
            return owner && owner->has_member(QLatin1String(name)) ? owner->get(QLatin1String(name))
                                                                   : core::Value::logical(false);
        } catch (...) {
            return core::Value::logical(false);
        }
    };
    if (folders) {
        const core::Value ts = member("tmpsubst"), tw = member("tmpworkdir");
        // The owner's text wins, and the public variable of the same name is the fallback. An
        // owner that holds an empty text still counts as having one.
        tmpsubst = ts.is_text() ? ts.as_string() : text_var(QStringLiteral("tmpsubst"));
        tmpworkdir = tw.is_text() ? tw.as_string() : text_var(QStringLiteral("tmpworkdir"));
    }
    if (!pane) return;
    // Cleared before the owner is tested, so a window without an owner logs empty node values and
    // not those of an earlier reading.
    ak.clear();
    ak1.clear();
    if (!owner) return;
    const core::Value pf = member("actipageframe");
    // The owner's current pane replaces the number that came in a7. If neither is numeric, pane 1
    // is used for the node, while lnokno itself keeps its value.
    if (pf.is_numeric()) lnokno = pf;
    const int n = lnokno.is_numeric() ? int(lnokno.as_double()) : 1;
    const TreeNode node = selected_node(owner, n);
    ak = node.key;
    ak1 = node.path;
}

// Reduces whatever was passed to text or logical false, the two forms file_target tells apart.
// file4 follows file3, so it is empty when there is no file.
void frmTest2::read_file3(const core::Value& file2) {
    file3 = file2.is_text() ? file2 : core::Value::logical(false);
    file4 = file3.is_text() ? file_table_name(file3.as_string()) : QString();
}

// Ties the grid to the table selected in the session at this moment, so the caller must have
// selected it beforehand. Without a table, cselect is empty, indexarr is 0 and the columns are
// left alone. A negative `level` leaves nSchet unchanged.
void frmTest2::bind_grid(int level) {
    tables::Session& s = tables::session(PageN_);
    tables::Cursor* c = s.cursor(s.selected_area());
    cselect = c ? c->alias() : QString();
    indexarr = c ? c->field_count() : 0;
    Resize();
    // Resize has just laid the grid out, so its width is current here. With the window's width of
    // 840 and 8 fields, each column gets (840 - 40) / 8 = 100 pixels.
    const int w = traits_.width_from_window ? width() : grid_->Width();
    // No field: nothing to divide among.
    lwidth = indexarr > 0 ? (w - 40) / indexarr : 0;
    if (level >= 0) grid_->nSchet = level;
    grid_->set_HeaderHeight(30);
    if (!c) return;
    grid_->set_RecordSource(cselect.toUpper());
    // Grid columns count from 1 and cursor fields from 0, hence n for the column and n - 1 for its
    // field.
    for (int n = 1; n <= indexarr; ++n) {
        Ponstatus1->drawstatus(n, indexarr, cselect, QString(), 0);
        grid::SColumn* col = grid_->Columns(n);
        if (!col) continue;
        const QString field = c->field_name(n - 1);
        const char type = c->field_type(n - 1);
        col->set_ControlSource(cselect + u'.' + field);
        // Logical fields alone can be edited in the cell, and save2 writes them back. Columns of
        // other types are read-only here.
        col->ReadOnly = type != 'L';
        col->Caption_Original_Assign(field);
        if (col->SHeader1) {
            col->SHeader1->set_Caption(field);
            if (!traits_.default_headers) col->SHeader1->set_BackColor(traits_.headers);
            col->SHeader1->set_ForeColor(QColor(0, 0, 0));
        }
        // The division is a whole-number one and can reach 0 with very many fields, or fall below
        // it in a very narrow window. The column then keeps the width it has.
        if (lwidth > 0) col->set_Width(lwidth);
        col->ForeColor = QColor(0, 0, 0);
        col->BackColor = (traits_.numeric_cells.isValid() &&
                          (type == 'N' || type == 'F' || type == 'I' || type == 'Y' || type == 'B'))
                             ? traits_.numeric_cells
                             : traits_.cells;
        // Logical fields get a check box, which save2 later reads through check1. Memo fields get
        // an edit control and a background that replaces the colour chosen just above, so this
        // step must follow that one.
        if (type == 'L') {
            auto* box = new grid::check(this);
            box->setObjectName(QStringLiteral("check1"));
            box->hide();
            col->check1 = box;
        } else if (type == 'M') {
            auto* e = new grid::edit(col);
            col->edit1 = e;
            col->BackColor = traits_.memo_back;
        }
        // Builds the sort expressions as text. For a numeric field SUM of width 10 with 2 decimals
        // in table T, the ascending key is NumToStr(T.SUM,10,2). Types other than C, N and D get
        // no key here.
        if (traits_.sort_keys) {
            const int wd = c->field_width(n - 1), dc = c->field_decimals(n - 1);
            const QString f = cselect + u'.' + field;
            if (type == 'C') {
                col->Key_Order_Asc = QStringLiteral("UPPER(%1)").arg(f);
                col->Key_Order_Desc = QStringLiteral("Revers(UPPER(%1))").arg(f);
            } else if (type == 'N') {
                col->Key_Order_Asc = QStringLiteral("NumToStr(%1,%2,%3)").arg(f).arg(wd).arg(dc);
                col->Key_Order_Desc = QStringLiteral("Revers(%1,%2,%3)").arg(f).arg(wd).arg(dc);
            } else if (type == 'D') {
                col->Key_Order_Asc = QStringLiteral("DTOS(%1)").arg(f);
                col->Key_Order_Desc = QStringLiteral("Revers(%1)").arg(f);
            }
        }
    }
    grid_->sync_columns();
    // The user's layout of this table, kept from an earlier run: a table file
    // keeps one, a temporary table (a result, an import) none. A change of
    // the table's fields makes another version, so old rows never fit it.
    grid_->IsNeedSaveSize = !FormIdentificator().isEmpty();
    grid_->Version = grid::smart_grid::field_list_version(*c);
    // Comes after the loop because that gives the columns their even widths, which would otherwise
    // overwrite a stored layout. The version is set before it so that the layout is looked up for
    // the present field list.
    if (grid_->IsNeedSaveSize) grid_->apply_stored_layout();
}

// The identity under which the grid layout is kept. An unknown alias or a failed lookup passes a
// null cursor on, and bind_grid takes an empty result to mean that nothing is stored.
QString frmTest2::FormIdentificator() const {
    tables::Cursor* c = nullptr;
    try {
        c = cselect.isEmpty() ? nullptr : tables::session(PageN_).cursor(cselect);
    } catch (const core::Error&) {}
    return grid::smart_grid::table_identity(design_name(), c);
}

// Prepares the assignment text for changed rows. For table T1 with fields A and NUM, a file gives
// "A=T1.A,NUM=T1.NUM". A server table S gives "UPDATE S SET A=?T1.A,NUM=?T1.NUM WHERE
// S.NUM=?T1.num", so the row is found by its NUM field. A file takes precedence when both are set,
// and with neither the text stays empty.
void frmTest2::build_arrpolestring() {
    grid_->arrpolestring.clear();
    tables::Cursor* c = shown_cursor();
    if (!c) return;
    QStringList parts;
    for (int i = 0; i < c->field_count(); ++i) {
        const QString f = c->field_name(i);
        parts << (file3.is_text() ? f + u'=' + cselect + u'.' + f : f + QStringLiteral("=?") + cselect + u'.' + f);
    }
    if (file3.is_text())
        grid_->arrpolestring = parts.join(u',');
    else if (csql.is_text())
        grid_->arrpolestring = QStringLiteral("UPDATE ") + csql.as_string() + QStringLiteral(" SET ") +
                               parts.join(u',') + QStringLiteral(" WHERE ") + csql.as_string() +
                               QStringLiteral(".NUM=?") + cselect + QStringLiteral(".num");
}

void frmTest2::log_row(bool start) {
    if (!traits_.logs) return;
    // The clock is read once, so the date, the time and the seconds of one row describe the same
    // moment even around midnight.
    const QDateTime now = core::now();
    QHash<QString, core::Value> row;
    row.insert(QStringLiteral("alias"), core::Value::text(caption()));
    row.insert(QStringLiteral("proc"),
               core::Value::memo(
                   (start ? QStringLiteral("начало процедуры ") : QStringLiteral("закончили процедуру ")) + caption()));
    row.insert(QStringLiteral("cod"), core::Value::text(ak));
    row.insert(QStringLiteral("text"), core::Value::memo(QString()));
    row.insert(QStringLiteral("fullpath"), core::Value::memo(QStringLiteral("активно ") + ak1));
    row.insert(QStringLiteral("sdate"), core::Value::date(now.date()));
    row.insert(QStringLiteral("stime"), core::Value::text(core::ttoc(core::Value::datetime(now))));
    row.insert(QStringLiteral("razd"), core::Value::number(0));
    row.insert(QStringLiteral("form"), core::Value::text(name() + QStringLiteral(" к ") + fform));
    row.insert(QStringLiteral("audit"), core::Value::memo(QString()));
    // Seconds since midnight with three decimals: 01:00:00.250 is 3600250 ms and is stored as
    // 3600.250.
    row.insert(QStringLiteral("second"), core::Value::number(now.time().msecsSinceStartOfDay() / 1000.0, 12, 3));
    append_log_row(PageN_, row, true);
}

// ---- Init of the model window ---------------------------------------------

bool frmTest2::Init(const std::vector<core::Value>& args) {
    // The steps depend on each other. read_common_handoff supplies the session and owner name that
    // read_owner_context and bind_grid use, bind_grid sets the cselect that build_arrpolestring
    // puts into its text, and log_row comes last because it needs the caption and the node values.
    shell::baseform::Init({});
    // Positions count from 0, so arg(17) is the eighteenth argument. One that was not passed reads
    // as logical false, the same as one passed empty-handed.
    auto arg = [&](size_t i) { return i < args.size() ? args[i] : core::Value::logical(false); };
    parentable0 = unique_window_name();
    read_file3(arg(17));
    pclon = var_or_false(QStringLiteral("a13"));
    const core::Value level = arg(15);
    // The row comes before the column in the arguments while move wants x first, hence the swapped
    // order. Unless both are numeric the window stays where it is.
    if (arg(4).is_numeric() && arg(5).is_numeric()) move(int(arg(5).as_double()), int(arg(4).as_double()));
    connectionstring = arg(2);
    csql = arg(3);
    read_common_handoff();
    read_owner_context(true, true);
    tables::session(PageN_).make_current();
    set_caption(text_var(QStringLiteral("lc_name")) + QStringLiteral(" форма ") + name());
    // The window sits one level below its opener: a passed level of 2 becomes 3. Without a number,
    // -1 tells bind_grid to keep the grid's own value.
    bind_grid(level.is_numeric() ? int(level.as_double()) + 1 : -1);
    build_arrpolestring();
    status_off();
    Resize();
    log_row(true);
    return true;
}

// ---- Events ---------------------------------------------------------------

void frmTest2::Activate() {
    // Makes this window the current context again: painting back on after Deactivate, its tmpsubst
    // in the public variable, its alias in the owner's c_alias, and its session and table
    // selected. With several windows open, each of these may have been changed by another one.
    setUpdatesEnabled(true);
    if (!tmpsubst.isEmpty()) publish(QStringLiteral("tmpsubst"), core::Value::text(tmpsubst));
    if (ui::Form* owner = fform.isEmpty() ? nullptr : ui::forms().find(fform))
        if (owner->has_member(QStringLiteral("c_alias")))
            owner->set(QStringLiteral("c_alias"), core::Value::text(cselect));
    try {
        tables::session(PageN_).make_current();
        if (!cselect.isEmpty() && tables::session(PageN_).used(cselect)) tables::session(PageN_).select(cselect);
    } catch (...) {}
    if (!traits_.default_headers)
        for (grid::SColumn* col : grid_->columns())
            if (col->SHeader1) col->SHeader1->set_BackColor(traits_.headers);
    if (status_line_on()) status_off();
    Resize();
    Refresh();
}

// Stops painting while another window is active. Activate or the next tick of Timer1 turns it on
// again.
void frmTest2::Deactivate() { setUpdatesEnabled(false); }

void frmTest2::LostFocus() { publish_handoff(); }

void frmTest2::focusOutEvent(QFocusEvent* e) { shell::baseform::focusOutEvent(e); }

bool frmTest2::event(QEvent* e) {
    // Publishes on the window-level event too, since focus usually sits in a child such as the
    // grid and the window itself then gets no focus event of its own.
    if (e->type() == QEvent::WindowDeactivate) publish_handoff();
    return shell::baseform::event(e);
}

// Writes the variables the next window reads. Some names change meaning on the way: a4 came in as
// the label text and goes out as the work folder, a5 came in as the parent table and goes out as
// tmpsubst, while the parent goes out as a11.
void frmTest2::publish_handoff() {
    if (traits_.publishes_a13) publish(QStringLiteral("a13"), pclon);
    publish(QStringLiteral("a11"), parentable(1));
    publish(QStringLiteral("a1"), core::Value::text(fform));
    publish(QStringLiteral("a2"), core::Value::number(PageN_));
    publish(QStringLiteral("a3"), core::Value::text(cselect));
    publish(QStringLiteral("a4"), core::Value::text(tmpworkdir));
    publish(QStringLiteral("a5"), core::Value::text(tmpsubst));
    publish(QStringLiteral("a6"), core::Value::text(cselect));
    // Three cases chosen by the window's traits: always false, the current pane number, or the
    // value already there, which is created as false if the variable does not exist.
    if (traits_.a7_false)
        publish(QStringLiteral("a7"), core::Value::logical(false));
    else if (!traits_.keeps_a7)
        publish(QStringLiteral("a7"), lnokno);
    else if (!core::vars().exists(QStringLiteral("a7")))
        publish(QStringLiteral("a7"), core::Value::logical(false));
    // Makes sure all three exist before they are filled. This matters for a10: if the relation
    // filter below throws, it keeps its earlier value or this false.
    for (const char* n : {"a8", "a9", "a10"})
        if (!core::vars().exists(QLatin1String(n))) publish(QLatin1String(n), core::Value::logical(false));
    const QString total = grid_->Total_Filtr;
    publish(QStringLiteral("a8"), core::Value::text(total));
    publish(QStringLiteral("a9"), core::Value::text(grid_->Outer_Filter));
    try {
        publish(QStringLiteral("a10"), core::Value::text(grid_->getrelationfilter()));
    } catch (...) {}
}

void frmTest2::Refresh() {
    if (!traits_.default_headers)
        for (grid::SColumn* col : grid_->columns())
            if (col->SHeader1) col->SHeader1->set_BackColor(traits_.headers);
    update();
}

// Reserves the bottom 56 pixels for the button bar and the line with the filter text and
// questions. In a window 520 high the grid gets 464, and it never gets less than 30.
void frmTest2::layout_controls() {
    const int h = height(), w = width();
    grid_->set_Width(w - 1);
    grid_->set_Height(std::max(30, h - 56));
    grid_->move(0, 0);
    Grid_br21->setGeometry(0, h - 56, w, grid_br2::bar_height);
    Text1->setGeometry(2, h - 26, 260, 22);
    Label5->setGeometry(266, h - 26, std::max(40, w - 266 - 330), 24);
    // The exit question sits near the right edge: at width 840 it starts at 520 and its buttons at
    // 572 and 614. The minimum of 270 keeps it clear of Text1, which ends at 262.
    const int px = std::max(270, w - 320);
    Label2->setGeometry(px, h - 26, 50, 22);
    Command1->setGeometry(px + 52, h - 26, 40, 22);
    Command2->setGeometry(px + 94, h - 26, 40, 22);
    Label1->setGeometry(px - 160, h - 52, 200, 22);
    Command3->setGeometry(px + 52, h - 52, 40, 22);
    Command4->setGeometry(px + 94, h - 52, 40, 22);
    // A shown totals row is placed again under the grid's new size.
    if (grid::itog_grid* t = grid_->totals_grid(); t && t->isVisible()) grid_->setsizepositoggrid(nullptr);
}

// The resizer, when there is one, runs after the fixed layout so that its sizes are the last to be
// applied.
void frmTest2::Resize() {
    layout_controls();
    if (resizer_) resizer_->set_sizes();
}

void frmTest2::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Resize();
}

// Answers true when the key was used up here and false when the grid should have it. The selection
// keys are left to the grid while multiple selection is off.
bool frmTest2::KeyPress(int code, int mods) {
    grid::smart_grid& g = *grid_;
    constexpr int ctrl = 2;
    auto current = [&] { return g.current_recno(); };
    // A key the window acts on is taken here: a question it asks runs its own
    // event loop, after which a key handed on to the window would act again.
    if ((code == g.nSelectKey3 && mods == ctrl) || (code == g.nSelectKey && mods == 0)) {
        if (!g.IsMultiSelect) return false;
        g.selectrecord(current());
        // Posted, not sent, so the grid receives this Ctrl+Down after the current key has been
        // dealt with and not in the middle of it.
        QApplication::postEvent(grid_, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::ControlModifier));
        ui::prompts().wait_clear();
    } else if (code == g.nHelpKey) {
        g.showhelpwindow();
    } else if (code == g.nToClipboardKey && mods == ctrl) {
        g.copydatatoclipboard(1);
    } else if (code == g.nToClipboardKey2 && mods == ctrl) {
        g.copydatatoclipboard(2);
    } else if (code == g.nToClipboardKey3 && mods == ctrl) {
        g.copydatatoclipboard(3);
    } else if (code == g.nSelectAllKey || code == g.nDeselectAllKey) {
        if (!g.IsMultiSelect) return false;
        if (code == g.nSelectAllKey)
            g.selectallrecords();
        else
            g.deselectallrecords();
        g.viewport()->update();
        g.AfterRowColChange();
    } else {
        return false;  // the grid gets every other key
    }
    return true;
}

// Writes the check box of the active column into the current record. Without a box the stored
// value is inverted instead. Columns that are not logical, and a cursor at the end of the table,
// are left alone.
void frmTest2::save2() {
    myactivecolumn = grid_->ActiveColumn();
    grid::SColumn* col = grid_->Columns(myactivecolumn);
    tables::Cursor* c = shown_cursor();
    if (!col || !c || c->eof()) return;
    auto* box = qobject_cast<QCheckBox*>(col->check1);
    const int f = col->field();
    if (f < 0 || c->field_type(f) != 'L') return;
    const bool value = box ? box->isChecked() : !c->field_value(f).as_bool();
    const qint64 rec = c->recno();
    try {
        c->replace(f, core::Value::logical(value));
        // A check-box write is committed at once; a conflict is reported.
        if (c->buffering() == 5 && !c->table_update()) {
            c->table_revert();
            ui::prompts().box(QStringLiteral("Запись изменена другим пользователем; значение не записано"),
                              QStringLiteral("Сетевое сообщение"), ui::Icon::Exclamation);
        }
    } catch (const core::Error& e) {
        ui::prompts().box(e.message(), QStringLiteral("Ошибка"), ui::Icon::Stop);
    }
    // Puts the cursor back on the record that was edited, provided that number still exists in the
    // table. The row set and view are refreshed afterwards so that they show what was really
    // stored, also after a revert.
    if (rec >= 1 && rec <= c->reccount()) c->go(rec);
    if (tables::RowSet* rs = grid_->rows()) rs->refresh();
    grid_->viewport()->update();
}

// ---- Status line ----------------------------------------------------------

void frmTest2::status_on() {
    // Remembers the height before the status line appears; after_write_back sets the window back
    // to it.
    lheight_ = height();
    if (!status_line_on()) {
        ui::prompts().status_visible(true);
        status_flag() = true;
    }
}

void frmTest2::status_off() {
    if (status_line_on()) {
        ui::prompts().status_visible(false);
        status_flag() = false;
    }
}

// ---- Prompts --------------------------------------------------------------

bool frmTest2::exit_prompt_shown() const { return !Label2->isHidden(); }
bool frmTest2::writeback_prompt_shown() const { return !Label1->isHidden(); }

// The label starts with the server wording from the constructor, so the text is replaced just for
// a table file. `front` raises the controls because their row, 52 pixels above the bottom edge,
// lies in the strip of the button bar, which begins at 56.
void frmTest2::show_writeback_prompt(bool server, bool front) {
    if (!server) Label1->setText(QStringLiteral("Обновить данные в таблице"));
    Label1->show();
    Command3->show();
    Command4->show();
    if (front) {
        Label1->raise();
        Command3->raise();
        Command4->raise();
    }
}

void frmTest2::hide_writeback_prompt() {
    Label1->hide();
    Command3->hide();
    Command4->hide();
}

// Closing is a question first: this shows it and sets lexit, and the window goes away only through
// a later answer.
void frmTest2::cmdClose_click() {
    if (!traits_.exit_prompt) return;
    Label2->show();
    Command1->show();
    Command2->show();
    lexit = true;
}

// A yes to leaving. If there is somewhere to write changes, the write-back question follows and
// lexit stays true, so either answer to it can close the window. Otherwise the window is released
// at once.
void frmTest2::Command1_click() {
    // A grouped result has no rows of its own to write back, anywhere.
    if (traits_.writeback_prompt && !ll && server_target()) {
        show_writeback_prompt(true, true);
        lexit = true;
    } else if (traits_.writeback_prompt && file_target() && !ll) {
        show_writeback_prompt(false, false);
        lexit = true;
    } else {
        Release();
    }
}

// A no to leaving withdraws both questions and resets lexit, so a later write-back does not close
// the window.
void frmTest2::Command2_click() {
    ui::prompts().wait(QStringLiteral("выход отклонен"), 1);
    Label2->hide();
    Command1->hide();
    Command2->hide();
    hide_writeback_prompt();
    lexit = false;
}

// Starts a write-back without leaving: the same question as on exit, but with lexit false, so the
// window stays open after the answer.
void frmTest2::Command5_click() {
    if (traits_.command5_hides) Grid_br21->Command5->hide();
    if (!traits_.writeback_prompt || ll) return;
    if (server_target()) {
        show_writeback_prompt(true, true);
        lexit = false;
    } else if (file_target() && !ll) {
        show_writeback_prompt(false, true);
        lexit = false;
    }
}

// Tolerates an empty alias, one that is no longer in use and a failing close, so the closing code
// can call it repeatedly for the same table.
void frmTest2::close_alias(const QString& alias) {
    if (alias.isEmpty()) return;
    try {
        tables::Session& s = tables::session(PageN_);
        if (s.used(alias)) s.close(alias);
    } catch (...) {}
}

// Declines the write-back. When leaving, the tables named by the traits are closed before Release;
// otherwise the window simply gets its Command5 button back, which Command5_click may have hidden.
void frmTest2::Command4_click() {
    ui::prompts().wait(
        traits_.rejected_blank ? QStringLiteral("обновления отклонены ") : QStringLiteral("обновления отклонены"), 1);
    hide_writeback_prompt();
    if (lexit) {
        if (traits_.closes_file4) close_alias(file4);
        if (traits_.closes_pclon && pclon.is_text()) close_alias(pclon.as_string());
        Grid_br21->Command5->show();
        Release();
        return;
    }
    Grid_br21->Command5->show();
}

QString frmTest2::filter_condition() {
    // The record filter the grid already put on its cursor is in the rows;
    // what is left is tested row by row.
    if (grid_->filters && grid_->filters->on_rows) {
        // Here only the relation filter remains to be tested, put in brackets so that a condition
        // such as A=1 OR B=2 stays one unit. An empty answer means no further test.
        const QString rel = grid_->getrelationfilter().trimmed();
        return rel.isEmpty() ? QString() : u'(' + rel + u')';
    }
    return grid::reader_condition(*grid_);
}

// Writes the rows in view to the server table or, failing that, to the table file. Failures return
// early with the question still open, so the user can try again; after_write_back is reached when
// no branch has returned.
void frmTest2::Command3_click() {
    core::EscInterrupts esc;
    status_on();
    tables::Cursor* c = shown_cursor();
    tables::RowSet* rs = grid_->rows();
    ui::Prompts& p = ui::prompts();
    shell::ponstatus* bar = Ponstatus1;
    // Progress goes to the owner's status bar if the owner has one, else to this window's own.
    if (ui::Form* owner = fform.isEmpty() ? nullptr : ui::forms().find(fform))
        if (auto* ps = owner->findChild<shell::ponstatus*>(QStringLiteral("ponstatus1"))) bar = ps;
    bar->pIndicatorStyle = QStringLiteral("||");
    publish(QStringLiteral("obar"), core::Value::object(bar));
    if (!c || !rs) {
        p.box(QStringLiteral("Таблица окна не открыта"), QStringLiteral("Ошибка"), ui::Icon::Stop);
        return;
    }
    const QString alias = c->alias();
    const qint64 total = c->reccount();
    auto progress = [bar, alias, total](qint64 k, qint64) { bar->drawstatus(double(k), double(total), alias); };
    try {
        if (ll) return;
        // The record numbers are fixed before anything is written, so changes made during the run
        // do not alter which rows are visited.
        const std::vector<qint64> view = rows_in_view(*c, *rs, filter_condition(), progress);
        if (server_target()) {
            ServerTarget t{csql.as_string(), connectionstring.as_string(), {}};
            ServerNotices n;
            n.per_row_wait = traits_.per_row_wait;
            if (traits_.command5_before_rows) n.before_rows = [this] { Grid_br21->Command5->show(); };
            const WriteBackResult r = server_write_back(*c, *rs, view, t, progress, n);
            if (!r.ok) {
                p.box(r.message, QStringLiteral("Ошибка SQL"), ui::Icon::Stop);
                // Keeps the failed statement in a new text file in Windows-1251. The folder is the
                // window's own, then the public variable's, then the current directory.
                if (traits_.statement_file && !r.failed_statement.isEmpty()) {
                    const QString folder =
                        core::folder_path(tmpworkdir.isEmpty() ? text_var(QStringLiteral("tmpworkdir")) : tmpworkdir);
                    const QString path = QDir(folder.isEmpty() ? QDir::currentPath() : folder)
                                             .filePath(unique_window_name() + QStringLiteral(".txt"));
                    core::write_file_bytes(path, core::to_cp1251(r.failed_statement) + "\r\n");
                    statement_file = path;
                }
                return;  // the prompt, the status line and lexit stay
            }
            p.box(QStringLiteral("Данные с сервером синхронизированы"), QStringLiteral("Работа с сервером"));
        } else if (file_target() && !ll) {
            const WriteBackResult r =
                local_write_back(*c, *rs, view, file3.as_string(),
                                 traits_.unique_local_alias ? unique_window_name() : QString(), progress);
            if (!r.ok) {
                p.box(r.message, QStringLiteral("Ошибка"), ui::Icon::Stop);
                return;  // nothing written; the window and the prompt stay
            }
        }
    } catch (const core::Abandon&) {
        p.wait(QStringLiteral("Обновление прервано"), 2);
        return;
    } catch (const core::Error& e) {
        p.box(e.message(), QStringLiteral("Ошибка"), ui::Icon::Stop);
        return;
    }
    after_write_back();
}

// After a successful run the window either closes, if lexit was set by the exit question, or
// returns to its state before the run: question hidden, status line off, old height restored.
void frmTest2::after_write_back() {
    if (lexit) {
        if (traits_.closes_pclon && pclon.is_text()) close_alias(pclon.as_string());
        status_off();
        Grid_br21->Command5->show();
        Release();
        return;
    }
    hide_writeback_prompt();
    if (status_line_on()) {
        status_off();
        if (lheight_ > 0) resize(width(), lheight_);
        Resize();
    }
    Grid_br21->Command5->show();
}

void frmTest2::questions_click() {
    // Painting is off while the other window opens, so each way out of this method has to switch
    // it on again.
    setUpdatesEnabled(false);
    const QString var = ui::FormRegistry::first_free_tkname();
    if (var.isEmpty()) {
        // The 26th questions window stays: a 27th is refused.
        ui::prompts().box(QStringLiteral("Открыто 26 окон вопросов: закройте одно из них"), QStringLiteral("Сообщение"),
                          ui::Icon::Exclamation);
        setUpdatesEnabled(true);
        return;
    }
    if (!ui::forms().is_registered(QStringLiteral("treebrow5"))) {
        grid::not_ready(QStringLiteral("Окно вопросов на соответствие"));
        setUpdatesEnabled(true);
        return;
    }
    // The variable must exist before open_linked ties the new window to it by name; the same name
    // is also passed as the last argument.
    publish(var, core::Value::logical(false));
    ui::forms().open_linked(
        QStringLiteral("treebrow5"), var,
        {core::Value::text(fform), core::Value::number(PageN_), core::Value::text(tmpworkdir),
         core::Value::text(tmpsubst), core::Value::number(y()), core::Value::number(x()), core::Value::text(var)});
    setUpdatesEnabled(true);
}

void frmTest2::cmdSviaz_click() {
    ui::forms().open(QStringLiteral("sviaz5"), {core::Value::number(PageN_), core::Value::text(fform),
                                                core::Value::text(tmpsubst), core::Value::text(cselect)});
}

void frmTest2::cmdSave_click() {
    // After the import window opened (lasin) the export window of the import road.
    const bool lasin = var_or_false(QStringLiteral("lasin")).as_bool();
    const QString design = lasin ? QStringLiteral("exporn") : QStringLiteral("expor");
    if (!ui::forms().is_registered(design)) {
        grid::not_ready(QStringLiteral("Окно экспорта"));
        return;
    }
    // The export window takes these by position, so the order matters. On the import road a ninth
    // value, xmlfile, is added, and lf and tmpsubst are published before the window opens.
    std::vector<core::Value> args{core::Value::text(grid_->RecordSource()),
                                  core::Value::text(name()),
                                  core::Value::logical(false),  // lcbotyp
                                  core::Value::number(PageN_),
                                  core::Value::text(fform),
                                  core::Value::text(tmpsubst),
                                  core::Value::number(y()),
                                  core::Value::number(x())};
    if (lasin) {
        publish(QStringLiteral("lf"), core::Value::logical(true));
        publish(QStringLiteral("tmpsubst"), core::Value::text(tmpsubst));
        args.push_back(core::Value::logical(xmlfile));
    }
    ui::forms().open(design, args);
}

// ---- Closing --------------------------------------------------------------

void frmTest2::close_tables(bool close_cselect) {
    try {
        tables::Session& s = tables::session(PageN_);
        // The name is read before the grid is detached, and the grid is detached before the tables
        // are closed, so it never points at a closed table. bind_grid made this name from cselect
        // in upper case, so both usually mean one table, and close_alias skips what is already
        // closed.
        const QString rs = grid_->RecordSource();
        grid_->set_RecordSource(QString());
        if (close_cselect) close_alias(cselect);
        close_alias(rs);
        close_alias(grid_->cr_SelectedRecords);
        close_alias(grid_->cr_SelectedRecNo);
        (void)s;
    } catch (...) {}
    core::Vars& v = core::vars();
    if (v.exists(QStringLiteral("CurrentColumn"))) v.set(QStringLiteral("CurrentColumn"), core::Value::logical(false));
}

// Tables are closed first, while the grid still exists. The task bar entry is removed by window
// name, and the closing log row is written last.
void frmTest2::Destroy() {
    close_tables(true);
    shell::baseform::Destroy();
    if (traits_.on_taskbar)
        if (suite::Taskbar* tb = task_bar()) tb->delobj(name());
    log_row(false);
    if (traits_.selects_t_trud) {
        try {
            tables::Session& s = tables::session(PageN_);
            if (s.used(QStringLiteral("t_trud"))) s.select(QStringLiteral("t_trud"));
        } catch (...) {}
    }
}

}  // namespace browse
