#pragma once
// A window of this program that hosts a smart grid on any open alias: the
// grid (grdlistdocum) over the window, a button bar (grid_br21) below it and
// the search box text1. It carries the grid_host_form contract.
// Arguments: alias, data session (default 1), caption (default the alias).

#include "grid/grid_host_form.h"
#include "ui/form.h"

class QLineEdit;

namespace grid {

class smart_grid;

class grid_window : public ui::Form, public grid_host_form {
    Q_OBJECT
    Q_PROPERTY(int PageN READ PageN WRITE set_PageN)
    Q_PROPERTY(bool trel READ trel WRITE set_trel)
    Q_PROPERTY(int lheight READ lheight WRITE set_lheight)
public:
    grid_window();

    // grid_host_form
    ui::Form* host_window() override { return this; }
    smart_grid* grdlistdocum() override { return grid_; }
    int PageN() const override { return page_; }
    void set_PageN(int s) { page_ = s; }
    bool trel() const override { return trel_; }
    void set_trel(bool on) override { trel_ = on; }
    bool has_lheight() const override { return true; }
    int lheight() const override { return lheight_; }
    void set_lheight(int h) override { lheight_ = h; }
    bool KeyPreview() const override { return key_preview_; }
    void set_KeyPreview(bool on) override { key_preview_ = on; }
    QLineEdit* text1() override { return text1_; }
    QWidget* grid_br21() override { return bar_; }
    QWidget* Ctl_FF() override { return find_box_; }
    void set_Ctl_FF(QWidget* w) override { find_box_ = w; }
    void Refresh() override;
    void Resize() override;

    // Opens the alias of a session in the grid (the window's Init does it).
    bool show_alias(const QString& alias, int session);

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    smart_grid* grid_ = nullptr;
    QWidget* bar_ = nullptr;
    QLineEdit* text1_ = nullptr;
    QWidget* find_box_ = nullptr;
    int page_ = 1;
    bool trel_ = false;
    int lheight_ = 0;
    bool key_preview_ = true;
};

// Registers grid_window with the window registry.
void register_grid_window();

}  // namespace grid
