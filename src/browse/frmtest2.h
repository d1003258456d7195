#pragma once
// frmTest2: the frame of the browse windows. One table of the window's data
// session in the smart grid grdlistdocum, the button bar Grid_br21, the
// filter line Text1, the label Label5, the exit prompt ("Выйти?") and the
// write-back prompt; the window's context comes in through the hand-over
// variables when it opens and goes out through them when it loses the focus.
//
// Write-back target, fixed when the window opens: the server target when csql
// is text and connectionstring is not empty; else the file target when file3
// is text; else none. Each window class says how it differs (its traits).
//
// Prompt states: browsing → (cmdClose) exit prompt, lexit → ("да") with a
// target the write-back prompt, else closed → ("да") write-back, then closed
// when lexit, else the prompt hidden; ("нет") the prompt hidden, closed when
// lexit. A write-back that fails keeps the prompt and lexit as they are.

#include "browse/write_back.h"
#include "grid/grid_host_form.h"
#include "shell/baseform.h"

#include <QColor>
#include <QPointer>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace grid {
class smart_grid;
}
namespace shell {
class ponstatus;
}
namespace tables {
class Cursor;
}
namespace suite {
class Taskbar;
}

namespace browse {

class grid_br2;
class resizer;

// What one browse window differs in.
struct FrameTraits {
    QColor cells{255, 255, 128};
    QColor headers{255, 255, 128};
    bool default_headers = false;  // headers keep the grid's own colour
    QColor memo_back{128, 255, 128};
    QColor numeric_cells;  // valid: numeric columns in this colour
    bool width_from_window = false;  // column width from the window's width (else the grid's)
    bool sort_keys = false;  // explicit sort keys for C, N, D columns
    bool cpriz = false;
    bool exit_prompt = true;
    bool writeback_prompt = true;
    bool command5_hides = true;  // the bar's write-back button hides itself when clicked
    bool command5_before_rows = true;  // shown again once the server statement is built
    bool per_row_wait = false;  // "Изменения вносятся" after each server row
    bool statement_file = false;  // a failing server statement is left in a file
    bool unique_local_alias = false;  // the reopened source file under a unique name
    bool closes_file4 = true;  // "нет" while closing closes the alias file4
    bool closes_pclon = false;  // closing after a write-back prompt closes pclon
    bool rejected_blank = true;  // "обновления отклонены " with its closing blank
    bool publishes_a13 = false;
    bool keeps_a7 = false;  // LostFocus leaves a7 as it is
    bool a7_false = false;  // LostFocus publishes a7 as false
    bool on_taskbar = true;  // Destroy asks the task bar to forget the window
    bool selects_t_trud = false;  // Destroy selects t_trud
    bool logs = true;  // activity-log rows in t_proc
};

class frmTest2 : public shell::baseform, public grid::grid_host_form {
    Q_OBJECT
    Q_PROPERTY(int PageN READ PageN)
    Q_PROPERTY(QString fform MEMBER fform)
    Q_PROPERTY(QString cselect MEMBER cselect)
    Q_PROPERTY(QString lcalias2 MEMBER lcalias2)
    Q_PROPERTY(QString tmpsubst MEMBER tmpsubst)
    Q_PROPERTY(QString tmpworkdir MEMBER tmpworkdir)
    Q_PROPERTY(QString lcwhere MEMBER lcwhere)
    Q_PROPERTY(QString file4 MEMBER file4)
    Q_PROPERTY(QString parentable0 MEMBER parentable0)
    Q_PROPERTY(bool lexit MEMBER lexit)
    Q_PROPERTY(bool ll MEMBER ll)
    Q_PROPERTY(int indexarr MEMBER indexarr)
    Q_PROPERTY(int lwidth MEMBER lwidth)
    Q_PROPERTY(int lheight READ lheight WRITE set_lheight)
    Q_PROPERTY(int myactivecolumn MEMBER myactivecolumn)
    Q_PROPERTY(QObject* Tarreport1 READ tarreport1)
public:
    frmTest2(const QString& design_name, const FrameTraits& traits);
    ~frmTest2() override;

    // ---- grid_host_form -----------------------------------------------------
    ui::Form* host_window() override { return this; }
    grid::smart_grid* grdlistdocum() override { return grid_; }
    int PageN() const override { return PageN_; }
    bool trel() const override { return trel_; }
    void set_trel(bool on) override { trel_ = on; }
    bool has_lheight() const override { return true; }
    int lheight() const override { return lheight_; }
    void set_lheight(int h) override { lheight_ = h; }
    bool KeyPreview() const override { return key_preview(); }
    void set_KeyPreview(bool on) override { set_key_preview(on); }
    QLineEdit* text1() override { return Text1; }
    QWidget* grid_br21() override;
    QWidget* Ctl_FF() override { return find_box_; }
    void set_Ctl_FF(QWidget* w) override { find_box_ = w; }
    void Refresh() override;
    void Resize() override;
    void save2() override;
    bool cpriz() const override { return traits_.cpriz; }
    // The layout key's window part: the design name and the shown table
    // file, so that a table's layout is found again in the next run; empty
    // (the window name) for a temporary table.
    QString FormIdentificator() const override;

    // ---- properties ----------------------------------------------------------
    QString fform, cselect, lcalias2, tmpsubst, tmpworkdir, lcwhere, file4, parentable0, ak, ak1;
    // parentable (slot 1) to parentable10 (slot 10): text, or false when empty.
    std::array<core::Value, 10> pslots;
    core::Value& parentable(int slot) { return pslots[size_t(slot - 1)]; }
    core::Value csql = core::Value::logical(false);
    core::Value connectionstring = core::Value::logical(false);
    core::Value file3 = core::Value::logical(false);
    core::Value pclon = core::Value::logical(false);
    core::Value lnokno = core::Value::logical(false);
    bool lexit = false;
    bool ll = false;
    bool xmlfile = false;  // handed to the export window
    QString
        statement_file;  // where the last failing server statement was left  // a grouped result: no local write-back
    int indexarr = 0, lwidth = 0, myactivecolumn = 0;
    const FrameTraits& traits() const { return traits_; }

    // ---- controls ------------------------------------------------------------
    grid::smart_grid* grid_ = nullptr;
    grid_br2* Grid_br21 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label2 = nullptr;  // "Выйти?"
    QPushButton* Command1 = nullptr;  // "да"
    QPushButton* Command2 = nullptr;  // "нет"
    QLabel* Label1 = nullptr;  // "Обновить данные на сервере?"
    QPushButton* Command3 = nullptr;  // "да": the write-back
    QPushButton* Command4 = nullptr;  // "нет"
    shell::ponstatus* Ponstatus1 = nullptr;
    QTimer* Timer1 = nullptr;
    // The report builder (class tarreport, made by name: the report layer
    // registers it); null when no such class is registered.
    QObject* Tarreport1 = nullptr;
    QObject* tarreport1() const { return Tarreport1; }

    // ---- targets -------------------------------------------------------------
    bool server_target() const;
    bool file_target() const;
    // The tables a bulk edit of the grid writes back into and logs to.
    edit_targets bulk_edit_targets() const override;
    tables::Cursor* shown_cursor() const;

    // ---- buttons and prompts ---------------------------------------------------
    void cmdClose_click();
    void Command1_click();
    void Command2_click();
    void Command3_click();
    void Command4_click();
    void Command5_click();
    void questions_click();  // the bar's Command2
    virtual void cmdSviaz_click();
    virtual void cmdSave_click();
    bool exit_prompt_shown() const;
    bool writeback_prompt_shown() const;

    // The grid's filter condition at this moment: total_filtr, outer_filter and
    // the relation filter, joined by " AND ".
    QString filter_condition();

    // The status line on, the window's height kept in lheight.
    void status_on();
    void status_off();

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void Activate() override;
    void Deactivate() override;
    void LostFocus() override;
    void Destroy() override;
    bool KeyPress(int nKeyCode, int nShiftAltCtrl) override;
    void resizeEvent(QResizeEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool event(QEvent* e) override;

    // Init pieces the windows put together.
    void read_common_handoff();  // fform, PageN, lcalias2, lnokno, Label5, parentable, name, pclon
    // From the owner window named by fform: folders (else the globals), lnokno and ak/ak1.
    void read_owner_context(bool folders, bool pane);
    void read_file3(const core::Value& file2);
    // Binds the shown alias (the one selected in the session) to the grid.
    void bind_grid(int level_or_minus1);
    void build_arrpolestring();
    void log_row(bool start);
    void publish_handoff();
    // After a path of the write-back ran to its end.
    virtual void after_write_back();
    // Closes the shown alias, the grid's record source and its cursors.
    void close_tables(bool close_cselect);
    void close_alias(const QString& alias);

    FrameTraits traits_;
    int PageN_ = 1;
    bool trel_ = false;
    int lheight_ = 0;
    bool status_was_on_ = false;
    QPointer<QWidget> find_box_;
    resizer* resizer_ = nullptr;  // windows that hold a proportional resizer

private:
    void layout_controls();
    void show_writeback_prompt(bool server, bool front);
    void hide_writeback_prompt();
};

// A unique name of ten characters beginning with an underscore.
QString unique_window_name();

// The window task bar: the suite's, else the one the variable taskbar holds.
suite::Taskbar* task_bar();

// The application's status line as the browse windows switch it.
bool status_line_on();

}  // namespace browse
