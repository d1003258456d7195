#pragma once
// A panel of this program that hosts a smart grid and carries the
// grid_host_form contract: the grid (grdlistdocum) over the panel, the
// button bar grid_br21 below it with the search box text1 and the row count
// as far as known. grid_window is a window holding one panel; the result
// viewer brow41n holds one too.
// grid_window arguments: alias, data session (default 1), caption (default the alias).

#include "grid/grid_host_form.h"
#include "ui/form.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace grid {

class smart_grid;

class grid_panel : public QWidget, public grid_host_form {
    Q_OBJECT
    Q_PROPERTY(int PageN READ PageN WRITE set_PageN)
    Q_PROPERTY(bool trel READ trel WRITE set_trel)
    Q_PROPERTY(int lheight READ lheight WRITE set_lheight)
public:
    explicit grid_panel(QWidget* parent);

    // grid_host_form
    ui::Form* host_window() override;
    smart_grid* grdlistdocum() override { return grid_; }
    int PageN() const override { return page_; }
    void set_PageN(int s) { page_ = s > 0 ? s : 1; }
    bool trel() const override { return trel_; }
    void set_trel(bool on) override { trel_ = on; }
    bool has_lheight() const override { return true; }
    int lheight() const override { return lheight_; }
    void set_lheight(int h) override { lheight_ = h; }
    bool KeyPreview() const override;
    void set_KeyPreview(bool on) override;
    QLineEdit* text1() override { return text1_; }
    QWidget* grid_br21() override { return bar_; }
    QWidget* Ctl_FF() override { return find_box_; }
    void set_Ctl_FF(QWidget* w) override { find_box_ = w; }
    void Refresh() override;
    void Resize() override;
    // The window's design name and the shown table file (see smart_grid::table_identity).
    QString FormIdentificator() const override;

    // Shows an alias of a session: the grid binds it, one column per field,
    // each (grid width - 40) / field count wide, read-only, captions the field names.
    bool show_alias(const QString& alias, int session);
    // The row-count text under the grid.
    QString count_text() const;
    // Where bulk edits write back; none unless the opener sets them.
    edit_targets targets;
    edit_targets bulk_edit_targets() const override { return targets; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void show_count(qint64 rows, bool complete);

    smart_grid* grid_ = nullptr;
    QWidget* bar_ = nullptr;
    QLineEdit* text1_ = nullptr;
    QLabel* count_ = nullptr;
    QWidget* find_box_ = nullptr;
    int page_ = 1;
    bool trel_ = false;
    int lheight_ = 0;
};

class grid_window : public ui::Form {
    Q_OBJECT
public:
    grid_window();
    grid_panel* panel() const { return panel_; }
    smart_grid* grdlistdocum() const;

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void Destroy() override;
    // The grid's help key (F2) shows its hot-key help.
    bool KeyPress(int nKeyCode, int nShiftAltCtrl) override;

private:
    grid_panel* panel_;
};

// Registers grid_window with the window registry and lets the result viewer
// show its table in the smart grid.
void register_grid_window();

}  // namespace grid
