/*
 * Builds a family of browse windows over table cursors, each a frmTest2 with its own FrameTraits
 * and its own choice of buttons from the shared bar. A constructor only fixes traits and buttons.
 * The data arrives in Init through two channels, the positional arguments and the published
 * variables such as a3, a7, a13 and lc_name, so a caller must publish before it opens. From there
 * the Init methods make the window's data session current, bind the grid and set the caption. The
 * functions at the end publish a host's values, open a nested window for a deeper level and
 * register the forms by name.
 */
#include "browse/browse_windows.h"

#include "browse/grid_br2.h"
#include "browse/handoff.h"
#include "browse/resizer.h"
#include "browse/sviaz5.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/vars.h"
#include "grid/filter_state.h"
#include "grid/smart_grid.h"
#include "server/dialect.h"
#include "shell/ponstatus.h"
#include "suite/brow41n.h"
#include "suite/start2.h"
#include "suite/taskbar.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace browse {

namespace {

// Reads a positional argument; one past the end comes back as logical false. Callers test
// is_text() or is_numeric(), so a short argument list behaves like one with false in the trailing
// places.
core::Value arg(const std::vector<core::Value>& args, size_t i) {
    return i < args.size() ? args[i] : core::Value::logical(false);
}

// The bar's buttons a window takes over.
void take(frmTest2* w, std::initializer_list<const char*> names) {
    grid_br2* bar = w->Grid_br21;
    for (const char* n : names) {
        const QString name = QLatin1String(n);
        // Maps a name to the bar's member. The last branch has no test of its own: a name that
        // matches none of the four before it takes cmdSave, and the click handler below falls
        // through the same way. A new button therefore needs a branch in both chains.
        QPushButton* b = name == QLatin1String("cmdClose")   ? bar->cmdClose
                         : name == QLatin1String("Command2") ? bar->Command2
                         : name == QLatin1String("Command5") ? bar->Command5
                         : name == QLatin1String("cmdSviaz") ? bar->cmdSviaz
                                                             : bar->cmdSave;
        bar->take_over(b);
        // The window is the connection's context object, so the handler goes away with it. The
        // name is captured by value because the loop variable is gone by the time of a click.
        QObject::connect(b, &QPushButton::clicked, w, ui::guard([w, name] {
                             if (name == QLatin1String("cmdClose"))
                                 w->cmdClose_click();
                             else if (name == QLatin1String("Command2"))
                                 w->questions_click();
                             else if (name == QLatin1String("Command5"))
                                 w->Command5_click();
                             else if (name == QLatin1String("cmdSviaz"))
                                 w->cmdSviaz_click();
                             else
                                 w->cmdSave_click();
                         }));
    }
}

// The common green look, returned by value so that each window can change its own copy. brow41,
// brow6 and test_form2nk start from it.
FrameTraits green() {
    FrameTraits t;
    t.cells = QColor(128, 255, 128);
    t.headers = QColor(128, 255, 128);
    return t;
}

}  // namespace

// ---- brow41 ---------------------------------------------------------------

brow41::brow41()
    : frmTest2(QStringLiteral("brow41"), [] {
          // The traits are built by a lambda called on the spot, because the base class needs them
          // finished before this constructor's body runs. The other windows here do the same.
          FrameTraits t = green();
          t.cpriz = true;
          t.writeback_prompt = false;
          t.on_taskbar = false;
          t.logs = false;
          return t;
      }()) {
    // Runs in the body, after the base constructor, since take() reaches into Grid_br21 and the
    // buttons on it.
    take(this, {"cmdSviaz", "Command2", "cmdClose"});
    Grid_br21->Command5->hide();
}

// Calls shell::baseform::Init directly, so a frmTest2 opening sequence is not run and each step
// has to be spelled out here. Unlike the other Init methods in these windows it writes no log row,
// in line with the logs trait being false.
bool brow41::Init(const std::vector<core::Value>& args) {
    shell::baseform::Init({});
    file3 = core::Value::logical(false);
    lnnumpad = arg(args, 0);
    tmpsubst = text_var(QStringLiteral("tmpsubst"));
    tmpworkdir = text_var(QStringLiteral("tmpworkdir"));
    read_common_handoff();
    tables::session(PageN()).make_current();
    status_on();
    read_owner_context(false, true);
    set_caption(text_var(QStringLiteral("lc_name")) + QStringLiteral(" форма ") + name());
    // Only a numeric first argument picks the level: 3 binds with 3, while a missing argument
    // reads as false and binds with -1.
    bind_grid(lnnumpad.is_numeric() ? int(lnnumpad.as_double()) : -1);
    status_off();
    return true;
}

// The opening used in place of Init when the window sits inside a viewer. The session and the
// alias come from the caller instead of an argument list, the status line is left alone and the
// level is fixed at 1.
void brow41::show_embedded(const QString& alias, int session) {
    // The hand-over values as the window's own opening reads them: without
    // fform the cell editor finds no audit file to log to.
    file3 = core::Value::logical(false);
    tmpsubst = text_var(QStringLiteral("tmpsubst"));
    tmpworkdir = text_var(QStringLiteral("tmpworkdir"));
    read_common_handoff();
    read_owner_context(false, true);
    set_caption(text_var(QStringLiteral("lc_name")));  // the log rows of its editors name it
    // Set after the hand-over and owner reads, so the caller's session is the one in force when
    // the table is selected and the grid bound.
    PageN_ = session;
    set_data_session(session);
    tables::Session& s = tables::session(session);
    // The alias is selected before bind_grid, and only if it is open in that session.
    if (s.used(alias)) s.select(alias);
    bind_grid(1);
}

// Takes cselect afresh from the session's selected area, so it follows a table switched while
// another window was active. If the session can't be read, the exception is swallowed and the
// previous alias stays.
void brow41::Activate() {
    setUpdatesEnabled(true);
    try {
        tables::Session& s = tables::session(PageN());
        if (tables::Cursor* c = s.cursor(s.selected_area())) cselect = c->alias();
    } catch (...) {}
    // Clears a status line still showing when the window becomes active.
    if (status_line_on()) status_off();
    Resize();
    Refresh();
}

// Goes straight to baseform's Destroy and so bypasses frmTest2's; the tables have to be closed
// here first.
void brow41::Destroy() {
    close_tables(false);
    shell::baseform::Destroy();
}

// ---- brow11 ---------------------------------------------------------------

brow11::brow11()
    : frmTest2(QStringLiteral("brow11"), [] {
          // This window adds no Init, Activate or Destroy here, so its difference from the base
          // lies in these traits, its three buttons and its window kind.
          FrameTraits t;
          t.width_from_window = true;
          t.per_row_wait = true;
          t.selects_t_trud = true;
          return t;
      }()) {
    take(this, {"Command2", "cmdClose", "Command5"});
    set_window_kind(ui::WindowKind::TopLevel);
}

// ---- test_form2ns, test_form2ns2 ------------------------------------------

test_form2ns::test_form2ns(bool second)
    : frmTest2(second ? QStringLiteral("test_form2ns2") : QStringLiteral("test_form2ns"),
               [second] {
                   // One class serves two form names. The lambda captures the parameter because
                   // second_ is initialised only after the base. The second form reverses two
                   // traits: command5_before_rows and closes_file4 are true for test_form2ns and
                   // false for test_form2ns2.
                   FrameTraits t;
                   t.sort_keys = true;
                   t.keeps_a7 = true;
                   t.command5_before_rows = !second;
                   t.closes_file4 = !second;
                   return t;
               }()),
      second_(second) {
    take(this, {"cmdSave", "Command2", "cmdClose", "Command5"});
    Grid_br21->Command5->setToolTip(second ? QStringLiteral("обновить записи") : QStringLiteral("обновление данных"));
    set_window_kind(ui::WindowKind::InActiveWindow);
}

// The argument positions mirror the list built in open_level_window: 0 to 9 the parent slots, 10
// the slot number, 11 the condition, 15 csql, 16 connectionstring, 17 pclon, 18 file3 and 19 the
// grouped flag. Places 12 to 14 are passed but not read here. A change to the order must be made
// on both sides.
bool test_form2ns::Init(const std::vector<core::Value>& args) {
    shell::baseform::Init({});
    ll = arg(args, 19).as_bool();
    // A fresh name for each window, so two open levels don't share an alias; Destroy closes it.
    parentable0 = unique_window_name();
    read_file3(arg(args, 18));
    pclon = arg(args, 17);
    csql = arg(args, 15);
    connectionstring = arg(args, 16);
    ui::prompts().wait(QStringLiteral("ждите, идет формирование курсора"));
    move(1, 1);
    lcwhere = arg(args, 11).is_text() ? arg(args, 11).as_string() : QString();
    read_common_handoff();
    lcalias2 = text_var(QStringLiteral("a7"));
    ui::prompts().wait(lcalias2, 2);
    tmpsubst = text_var(QStringLiteral("tmpsubst"));
    tmpworkdir = text_var(QStringLiteral("tmpworkdir"));
    tables::session(PageN()).make_current();
    for (size_t i = 0; i < 10; ++i) {
        const core::Value v = arg(args, i);
        // A slot ends up either as non-empty text or as logical false. Empty text is turned into
        // false so that a plain is_text() test is enough to tell a used slot.
        pslots[i] = v.is_text() && !v.as_string().isEmpty() ? v : core::Value::logical(false);
    }
    read_owner_context(false, true);
    set_caption(text_var(QStringLiteral("lc_name")));
    const core::Value k = arg(args, 10);
    // The window shows the level below the slot it was opened from: slot 1 binds level 2, slot 3
    // binds level 4. Without a numeric slot it binds level 1.
    bind_grid(k.is_numeric() ? int(k.as_double()) + 1 : 1);
    build_arrpolestring();
    Resize();
    set_caption(text_var(QStringLiteral("lc_name")));
    log_row(true);
    ui::prompts().wait_clear();
    return true;
}

// Closes the alias named in Init before the base tears down the rest.
void test_form2ns::Destroy() {
    close_alias(parentable0);
    frmTest2::Destroy();
}

// ---- brow1 ----------------------------------------------------------------

brow1::brow1()
    : frmTest2(QStringLiteral("brow1"), [] {
          FrameTraits t;
          t.cells = QColor(128, 255, 255);
          t.numeric_cells = QColor(128, 255, 128);
          t.headers = QColor(128, 255, 128);
          t.cpriz = true;
          t.width_from_window = true;
          t.command5_before_rows = false;
          t.unique_local_alias = true;
          t.closes_pclon = true;
          t.rejected_blank = false;
          t.publishes_a13 = true;
          return t;
      }()) {
    take(this, {"Command2", "cmdClose", "Command5"});
    // Stops the base's timer while the window is still being built.
    Timer1->stop();
    Resizer1 = new resizer(this);
    // Both members point to the same resizer object, so it must not be deleted through each of
    // them.
    resizer_ = Resizer1;
    set_window_kind(ui::WindowKind::InActiveWindow);
}

bool brow1::Init(const std::vector<core::Value>& args) {
    shell::baseform::Init({});
    read_file3(arg(args, 6));
    // The size is tested instead of using arg(), to tell a missing argument from a passed false: a
    // passed false is kept, and only a missing one falls back to a13.
    pclon = args.size() > 7 ? args[7] : var_or_false(QStringLiteral("a13"));
    connectionstring = arg(args, 2);
    csql = arg(args, 3);
    read_common_handoff();
    read_owner_context(true, false);
    tables::session(PageN()).make_current();
    // Level 1 of the parent chain is the file this window was opened on, so it is filled before
    // the grid is bound.
    parentable(1) = file3;
    status_on();
    set_caption(text_var(QStringLiteral("lc_name")) + QStringLiteral(" форма ") + name());
    read_owner_context(false, true);
    const core::Value level = arg(args, 0);
    bind_grid(level.is_numeric() ? int(level.as_double()) : -1);
    build_arrpolestring();
    status_off();
    log_row(true);
    // Adds the maximised bit to the current state and keeps the other bits.
    setWindowState(windowState() | Qt::WindowMaximized);
    // Called directly, so that the header colour and the owner's c_alias are set as part of the
    // opening. It runs after bind_grid.
    Activate();
    Resize();
    Refresh();
    ui::prompts().wait_clear();
    return true;
}

// Tells the owner form which alias is being browsed. The owner is looked up by name every time, so
// one that has since closed, or that has no c_alias member, is skipped. The header colour is
// changed before the base's Activate runs.
void brow1::Activate() {
    traits_.headers = QColor(150, 255, 128);
    if (ui::Form* owner = fform.isEmpty() ? nullptr : ui::forms().find(fform))
        if (owner->has_member(QStringLiteral("c_alias")))
            owner->set(QStringLiteral("c_alias"), core::Value::text(cselect));
    frmTest2::Activate();
}

// Here the base runs first, so the owner gets cselect as it stands after the base's handling; in
// Activate the owner is told before it.
void brow1::LostFocus() {
    frmTest2::LostFocus();
    if (ui::Form* owner = fform.isEmpty() ? nullptr : ui::forms().find(fform))
        if (owner->has_member(QStringLiteral("c_alias")))
            owner->set(QStringLiteral("c_alias"), core::Value::text(cselect));
}

void brow1::Destroy() {
    // pclon is either text naming an alias or logical false, and false means there is nothing to
    // close.
    if (pclon.is_text()) close_alias(pclon.as_string());
    frmTest2::Destroy();
}

// ---- brow4 ----------------------------------------------------------------

brow4::brow4()
    : frmTest2(QStringLiteral("brow4"), [] {
          FrameTraits t;
          t.cells = QColor(100, 250, 100);
          t.memo_back = QColor(100, 250, 100);
          t.default_headers = true;
          t.cpriz = true;
          t.command5_hides = false;
          t.command5_before_rows = false;
          t.statement_file = true;
          t.rejected_blank = false;
          t.publishes_a13 = true;
          return t;
      }()) {
    take(this, {"cmdSviaz", "Command2", "cmdClose", "Command5"});
    set_window_kind(ui::WindowKind::InFrame);
}

// Decides first whether the window has a server target, then binds the grid, and last places
// itself under its siblings in the owner's frame. The label is written only when there is a
// target.
bool brow4::Init(const std::vector<core::Value>& args) {
    shell::baseform::Init({});
    read_file3(arg(args, 6));
    pclon = var_or_false(QStringLiteral("a13"));
    // The server target only when a12 holds a connection string and a11 a
    // table name the server can be asked about.
    const core::Value a11 = var_or_false(QStringLiteral("a11"));
    const core::Value a12 = var_or_false(QStringLiteral("a12"));
    bool valid =
        a11.is_text() && !a11.as_string().trimmed().isEmpty() && a12.is_text() && !a12.as_string().trimmed().isEmpty();
    if (valid) {
        try {
            // Called only for its exception; the result is dropped. A name the dialect rejects
            // leaves the window without a server target instead of stopping the opening.
            server::Dialect().qualified(a11.as_string().trimmed());
        } catch (const core::Error&) {
            valid = false;
        }
    }
    // csql and connectionstring are set together or are both false, so there is no state with a
    // table name but no connection. csql keeps a11 as published; only the label and the check use
    // the trimmed name.
    csql = valid ? a11 : core::Value::logical(false);
    connectionstring = valid ? a12 : core::Value::logical(false);
    if (valid) Label1->setText(QStringLiteral("Обновить данные на сервере? ") + a11.as_string().trimmed());
    lnnumpad = arg(args, 0);
    read_common_handoff();
    read_owner_context(true, false);
    tables::session(PageN()).make_current();
    read_owner_context(false, true);
    set_caption(text_var(QStringLiteral("lc_name")) + QStringLiteral(" форма ") + name());
    bind_grid(lnnumpad.is_numeric() ? int(lnnumpad.as_double()) : -1);
    build_arrpolestring();
    Resize();
    const core::Value nheight = arg(args, 8), nheight2 = arg(args, 9);
    // The test above zero also guards the division below. Missing arguments read as false, and the
    // window then keeps its size and place.
    if (nheight.is_numeric() && nheight.as_double() > 0) {
        // The share of the total height, less 40, and at least 60. With nheight2 900 and nheight 3
        // it is 300 - 40 = 260; with nheight 10 it is 90 - 40 = 50, raised to 60.
        const int h = int(nheight2.as_double() / nheight.as_double()) - 40;
        resize(width(), std::max(60, h));
        if (ui::Form* owner = fform.isEmpty() ? nullptr : ui::forms().find(fform)) {
            const core::Value top =
                owner->has_member(QStringLiteral("ntop")) ? owner->get(QStringLiteral("ntop")) : core::Value::number(0);
            const core::Value left = owner->has_member(QStringLiteral("nleft")) ? owner->get(QStringLiteral("nleft"))
                                                                                : core::Value::number(0);
            move(int(left.as_double()), int(top.as_double()));
            // Moves the owner's ntop down for the next window: a top of 0 and a height of 260
            // leave 270. height() is read after the resize, so the step follows the size the
            // window really has.
            owner->set(QStringLiteral("ntop"), core::Value::number(top.as_double() + height() + 10));
        }
    }
    log_row(true);
    ui::prompts().wait_clear();
    return true;
}

void brow4::Destroy() {
    if (pclon.is_text()) close_alias(pclon.as_string());
    frmTest2::Destroy();
}

// ---- brow6 ----------------------------------------------------------------

brow6::brow6()
    : frmTest2(QStringLiteral("brow6"), [] {
          // Starts from the green look and turns off the exit prompt, the write-back prompt and
          // the taskbar entry.
          FrameTraits t = green();
          t.cpriz = true;
          t.exit_prompt = false;
          t.writeback_prompt = false;
          t.on_taskbar = false;
          return t;
      }()) {
    take(this, {"Command2"});
    Grid_br21->Command5->hide();
    set_window_kind(ui::WindowKind::InFrame);
}

bool brow6::Init(const std::vector<core::Value>& args) {
    shell::baseform::Init({});
    read_file3(arg(args, 2));
    pclon = var_or_false(QStringLiteral("a13"));
    read_common_handoff();
    // Both parts of the owner context are read in one call, before the session is made current;
    // brow1, brow4 and test_form2nk split them around that step.
    read_owner_context(true, true);
    tables::session(PageN()).make_current();
    set_caption(text_var(QStringLiteral("lc_name")) + QStringLiteral(" форма ") + name());
    status_on();
    const core::Value level = arg(args, 0);
    bind_grid(level.is_numeric() ? int(level.as_double()) : -1);
    status_off();
    Resize();
    log_row(true);
    return true;
}

// Bypasses frmTest2's Destroy, so closing the tables and writing the closing log row, the pair of
// log_row(true) in Init, are done here.
void brow6::Destroy() {
    close_tables(true);
    shell::baseform::Destroy();
    log_row(false);
}

// ---- test_form2nk ---------------------------------------------------------

test_form2nk::test_form2nk()
    : frmTest2(QStringLiteral("test_form2nk"), [] {
          FrameTraits t = green();
          t.cpriz = true;
          t.a7_false = true;
          t.on_taskbar = false;
          t.closes_pclon = true;
          t.rejected_blank = false;
          t.unique_local_alias = true;
          return t;
      }()) {
    take(this, {"Command2", "cmdClose"});
    set_window_kind(ui::WindowKind::TopLevel);
}

// Browses a copy instead of the source: the selected cursor's rows are copied into a new cursor
// under a unique name, the source is put back on its record, and the grid is bound after that.
// cselect names the source during the copying and the copy at the end.
bool test_form2nk::Init(const std::vector<core::Value>& args) {
    shell::baseform::Init({});
    read_file3(arg(args, 6));
    pclon = var_or_false(QStringLiteral("a13"));
    read_common_handoff();
    lcalias = var_or_false(QStringLiteral("a6"));
    read_owner_context(true, false);
    tables::Session& s = tables::session(PageN());
    s.make_current();
    scelect = text_var(QStringLiteral("a3"));
    status_on();
    read_owner_context(false, true);
    tables::Cursor* src = s.cursor(s.selected_area());
    // With no cursor in the selected area the opening still succeeds, but nothing is copied or
    // bound and no log row is written. The status line must be cleared on this early way out too.
    if (!src) {
        status_off();
        return true;
    }
    cselect = src->alias();
    // The copy: the fields of the common types, each accepting null.
    tables::FieldList fields;
    // Source positions of the copied fields. Skipped types make the numbering differ: for source
    // types C, G, N the copy has two fields and this holds 0 and 2.
    std::vector<int> from;
    for (int i = 0; i < src->field_count(); ++i) {
        const char t = src->field_type(i);
        if (!QByteArrayView("CNDIMLT").contains(t)) continue;
        tables::FieldSpec f;
        f.name = src->field_name(i);
        f.type = t;
        // Only C and N carry a width over, and only N its decimals; the other types get 0 for
        // both.
        f.width = (t == 'C' || t == 'N') ? src->field_width(i) : 0;
        f.decimals = t == 'N' ? src->field_decimals(i) : 0;
        f.nullable = true;
        fields.push_back(f);
        from.push_back(i);
    }
    ctable = unique_window_name();
    // The copying loop walks the source to its end, so the record it stood on is kept for the
    // return below.
    const qint64 keep = src->recno();
    try {
        tables::Cursor& copy = s.create_cursor(ctable, fields);
        {
            // The inner block ends the appender's life, after its flush, before the copy is
            // indexed and positioned.
            tables::Cursor::Appender app(copy);
            const qint64 n = src->reccount();
            qint64 k = 0;
            src->go_top();
            while (!src->eof()) {
                Ponstatus1->drawstatus(double(src->recno()), double(n), cselect, QString(), 0);
                std::vector<core::Value> row;
                row.reserve(from.size());
                // Values go in the order of from, which is the order the fields were declared in;
                // add() gets one value for each field of the copy.
                for (int i : from) row.push_back(src->field_value(i));
                app.add(row);
                src->skip(1);
                ++k;
            }
            app.flush();
        }
        // The num field may be absent from the source or dropped by the type filter, so the index
        // is made only when the copy has it.
        if (copy.field_index(QStringLiteral("num")) >= 0) copy.index_on(QStringLiteral("num"), QStringLiteral("num"));
        copy.set_order(QString());
        copy.go_top();
        s.select(ctable);
    } catch (const core::Error& e) {
        // A failed copy is reported and the opening goes on; the source is still put back on its
        // record.
        ui::prompts().box(e.message(), QStringLiteral("Ошибка"), ui::Icon::Stop);
    }
    try {
        // Goes back only to a record that exists: with 5 records, a kept position of 6, past the
        // end, is skipped. An error here is ignored, since the copy doesn't depend on it.
        if (keep >= 1 && keep <= src->reccount()) src->go(keep);
    } catch (...) {}
    const core::Value level = arg(args, 0);
    bind_grid(level.is_numeric() ? int(level.as_double()) : -1);
    // Switched only after binding; from here on the window counts as browsing the copy.
    cselect = ctable;
    if (file3.is_text()) build_arrpolestring();
    status_off();
    Resize();
    set_caption(QStringLiteral(" Курсор ") + ctable);
    log_row(true);
    return true;
}

// Hands the owner the copy's alias, not the source's, and selects the copy again in case another
// window moved the session's selected area. The base's Activate is not called.
void test_form2nk::Activate() {
    if (ui::Form* owner = fform.isEmpty() ? nullptr : ui::forms().find(fform))
        if (owner->has_member(QStringLiteral("c_alias")))
            owner->set(QStringLiteral("c_alias"), core::Value::text(ctable));
    try {
        tables::Session& s = tables::session(PageN());
        if (s.used(ctable)) s.select(ctable);
    } catch (...) {}
    setUpdatesEnabled(true);
}

void test_form2nk::Destroy() {
    close_tables(false);
    // The copy belongs to this window, which created it, so it is closed here by name in addition
    // to close_tables.
    close_alias(ctable);
    shell::baseform::Destroy();
    log_row(false);
}

// ---- The opening of a result window ----------------------------------------

void publish_result_handover(frmTest2& host, const QString& table, const QString& caption) {
    // These variables are the other half of the reads in the Init methods: a3, a6, a7 and lc_name
    // are read back there by name. They are global to the program, so each call overwrites the
    // values of the one before.
    publish(QStringLiteral("a1"), core::Value::text(host.fform));
    publish(QStringLiteral("a2"), core::Value::number(host.PageN()));
    publish(QStringLiteral("a3"), core::Value::text(host.cselect));
    publish(QStringLiteral("a4"), core::Value::text(host.Label5 ? host.Label5->text() : QString()));
    publish(QStringLiteral("a6"), core::Value::text(table));
    publish(QStringLiteral("a7"), core::Value::text(host.lcalias2));
    publish(QStringLiteral("lc_name"), core::Value::text(caption));
}

// Opens one nested window with the host's state as positional arguments and returns null when no
// frmTest2 came of it. The taskbar entry is added only for a window that was really opened.
frmTest2* open_level_window(frmTest2& host, int slot, const QString& condition, bool grouped) {
    const QString name = unique_window_name();
    // One unique name serves as the variable, the form name and the link, and the variable must
    // exist before the form is opened.
    publish(name, core::Value::logical(false));
    std::vector<core::Value> args(host.pslots.begin(), host.pslots.end());
    args.push_back(core::Value::number(slot));
    args.push_back(core::Value::text(condition));
    args.push_back(core::Value::number(host.x()));
    args.push_back(core::Value::number(host.y()));
    args.push_back(core::Value::number(host.show_window_value()));
    args.push_back(host.csql);
    args.push_back(host.connectionstring);
    args.push_back(host.pclon);
    args.push_back(host.file3);
    // Appended only when true: left out, place 19 is past the end and test_form2ns reads it as
    // false.
    if (grouped) args.push_back(core::Value::logical(true));
    ui::OpenOptions o;
    o.name = name;
    o.link = name;
    const QString design =
        host.show_window_value() == 2 ? QStringLiteral("test_form2ns2") : QStringLiteral("test_form2ns");
    auto* w = qobject_cast<frmTest2*>(ui::forms().open(design, args, o));
    if (w)
        if (suite::Taskbar* tb = task_bar()) tb->AddObj(w->name(), w->caption());
    return w;
}

frmTest2* open_result_window(frmTest2& host, const QString& caption, bool grouped) {
    grid::smart_grid* g = host.grdlistdocum();
    // Published before the opening, because the new window's Init reads these variables. That
    // happens ahead of the depth check, so they change even when the opening is refused.
    publish_result_handover(host, g->RecordSource(), caption);
    // Finds the first free of the slots 1 to 10; 0 means all are taken. With slots 1 and 2 filled
    // it gives 3, and the new window binds level 4.
    int slot = 0;
    for (int k = 1; k <= 10; ++k)
        if (!host.parentable(k).is_text()) {
            slot = k;
            break;
        }
    if (slot == 0) {
        ui::prompts().box(QStringLiteral("Достигнут предел вложенности окон: десять уровней"),
                          QStringLiteral("Сообщение"), ui::Icon::Exclamation);
        return nullptr;
    }
    // The slot is filled before the call so that the new window receives this table among its
    // parents.
    host.parentable(slot) = core::Value::text(g->RecordSource());
    g->nSchet = slot;
    frmTest2* w = open_level_window(host, slot, grid::reader_condition(*g), grouped);
    // The host's slot is occupied only while the window opens, since the arguments were already
    // handed over. Freeing it lets the next opening from the same host use the same level again.
    if (host.parentable(slot).is_text()) host.parentable(slot) = core::Value::logical(false);
    return w;
}

// Gives each form name a factory that makes a new window, with both test_form2ns names sharing one
// class. Opening by name, as open_level_window does, depends on this having run first.
void register_browse_forms() {
    ui::FormRegistry& r = ui::forms();
    r.register_form(QStringLiteral("brow41"), [] { return new brow41; });
    r.register_form(QStringLiteral("brow11"), [] { return new brow11; });
    r.register_form(QStringLiteral("test_form2ns"), [] { return new test_form2ns(false); });
    r.register_form(QStringLiteral("test_form2ns2"), [] { return new test_form2ns(true); });
    r.register_form(QStringLiteral("brow1"), [] { return new brow1; });
    r.register_form(QStringLiteral("brow4"), [] { return new brow4; });
    r.register_form(QStringLiteral("brow6"), [] { return new brow6; });
    r.register_form(QStringLiteral("test_form2nk"), [] { return new test_form2nk; });
    register_sviaz5();
    // The result viewer shows its table in a browse window of this program.
    suite::set_result_grid([](QWidget* viewer, int session, const QString& alias) -> QWidget* {
        auto* w = new brow41;
        // Makes the viewer the parent, and so the owner, and shows the window as a plain child
        // widget instead of a top-level one. Done before the table is bound.
        w->setParent(viewer, Qt::Widget);
        w->show_embedded(alias, session);
        // The rows are let go before the viewer's own closing closes the table.
        if (auto* f = qobject_cast<ui::Form*>(viewer))
            QObject::connect(f, &ui::Form::closing, w, [w] { w->grdlistdocum()->set_RecordSource(QString()); });
        // Leaving the browse window ("Выход", "да") leaves the viewer around it,
        // not an empty frame; the closing finishes before the viewer goes.
        QObject::connect(w, &ui::Form::closing, viewer, [viewer] {
            // A zero timer runs on the next pass of the event loop, once the current closing has
            // returned. With the viewer as its context the call is dropped if the viewer is
            // already gone.
            QTimer::singleShot(0, viewer, [viewer] {
                if (auto* f = qobject_cast<ui::Form*>(viewer))
                    f->Release();
                else
                    viewer->close();
            });
        });
        return w;
    });
}

}  // namespace browse
