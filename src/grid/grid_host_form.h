#pragma once
// What a window must carry to host a smart grid (member name grdlistdocum).
// A host window derives from ui::Form (or a class built on it) and from this
// interface; the grid finds it through its parent chain. Optional members
// have defaults that behave as "the window does not declare it": the grid's
// steps that need them are skipped.

#include <QString>

class QWidget;
class QLineEdit;

namespace ui {
class Form;
}

namespace grid {

class smart_grid;

class grid_host_form {
public:
    virtual ~grid_host_form() = default;

    // The window itself (Name, Caption, Height, Visible, KeyPreview).
    virtual ui::Form* host_window() = 0;
    // The hosted grid, named grdlistdocum.
    virtual smart_grid* grdlistdocum() = 0;

    // Data session of the shown tables; sort, totals and row changes switch to it.
    virtual int PageN() const = 0;
    // Relation-mode flag: true once a filter has been cleared (sorting by header is off).
    virtual bool trel() const = 0;
    virtual void set_trel(bool on) = 0;
    // Related cursor and its source; both must be named for the relation mode to count.
    virtual QString lcalias3() const { return {}; }
    virtual QString lcalias4() const { return {}; }

    // Window height remembered around long operations; false: not declared.
    virtual bool has_lheight() const { return false; }
    virtual int lheight() const { return 0; }
    virtual void set_lheight(int) {}

    // Whether keys reach the window before the focused control.
    virtual bool KeyPreview() const { return false; }
    virtual void set_KeyPreview(bool) {}

    // The window's search and filter text box (text1); null when it has none.
    virtual QLineEdit* text1() { return nullptr; }
    // The button bar below the grid (grid_br21); the totals row ends above it.
    virtual QWidget* grid_br21() { return nullptr; }
    // The find and filter box; null until the grid adds one.
    virtual QWidget* Ctl_FF() { return nullptr; }
    virtual void set_Ctl_FF(QWidget*) {}

    // Called after every row or column change and by sort, totals and dialogs.
    virtual void Refresh() {}
    // Lays the window out again (the grid's height follows the window's).
    virtual void Resize() {}
    // Writes a logical cell's check box value into the current record.
    virtual void save2() {}
    // Picks the cell editor (true: the table editor).
    virtual bool cpriz() const { return false; }
    // When true, destroying the grid leaves its record source open.
    virtual bool IsErrorInForm() const { return false; }
    // Optional text that replaces Name in the layout key.
    virtual QString FormIdentificator() const { return {}; }

    // Where the grid's bulk edits carry their changes (lcalias2, file3,
    // pclon, parentable and tmpworkdir of the window); empty: none.
    struct edit_targets {
        QString source_alias;  // the source table's alias in the window's session
        QString source_file;  // its table file
        QString history_alias;  // the change-history table
        QString mother;  // the mother table: an alias or a table-file path
        QString workdir;  // folder of relative paths
    };
    virtual edit_targets bulk_edit_targets() const { return {}; }
};

// The host of a grid: the first window up its parent chain that carries the
// contract; null when none does.
grid_host_form* host_of(const QWidget* grid);

}  // namespace grid
