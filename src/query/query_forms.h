#pragma once
// The query dialogs of a grid cell: the auditor's procedures window asql3
// and the query menu asql. Both are modeless, follow the cell last clicked
// in any smart grid when they get the focus again, register with the task
// bar through their opener and leave it when they close.

#include "query/menu_rows.h"
#include "ui/form.h"

#include <map>
#include <optional>

class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;

namespace query {

// Shared by both dialogs: the context, the mother table, the closing.
class form1 : public ui::Form {
    Q_OBJECT
public:
    explicit form1(const QString& design_name);
    const cell_context& context() const { return ctx_; }
    // The focus came back: the context of the cell last clicked, laid out again.
    void refocus();

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void GotFocus() override;
    void Destroy() override;
    bool event(QEvent* e) override;
    virtual void refreshcommand() = 0;

    cell_context ctx_;
    bool lt_ = false;
    bool refocused_ = false;  // the context came from a refocus, not from the opener
    QString reopened_;  // the mother table's alias this dialog opened; "" when none

    // The mother table of the context's browse window: the file its parentable
    // names, reopened once for the dialogs that need it when no alias has it.
    void establish_mother();

private:
    void release_mother();  // gives back the alias reopened for this dialog
};

// The query menu: one description and one "Выполнить" per row that applies.
class sql : public form1 {
    Q_OBJECT
public:
    sql();
    const menu_layout& layout_now() const { return layout_; }
    // Presses a row's button; false when the row is not shown.
    bool press(int row);
    QPlainTextEdit* description(int row) const;

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void refreshcommand() override;

    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void run_row(int row);
    // The value in row 21, 22 or 23's description becomes the typed value.
    void take_typed(int row);
    // The window grows to show every row it lays out, as far as the frame has room.
    void fit_rows(int rows);
    menu_layout layout_;
    QVBoxLayout* rows_box_ = nullptr;
    QScrollArea* area_ = nullptr;
    std::map<int, std::pair<QPlainTextEdit*, QPushButton*>> rows_;
    int edited_ = 0;  // the editable row whose text the user changed and has not left yet
    bool filling_ = false;  // the layout writes the descriptions
    // What the user made of rows 21 to 23 and the typed value it gave: a new
    // layout (a refocus) keeps them until the menu closes.
    std::map<int, QString> kept_texts_;
    std::optional<QString> kept_typed_;
};

// The auditor's procedures window: selections and column transformations.
class sql3 : public form1 {
    Q_OBJECT
public:
    sql3();
    // Presses row n of page 1 ("SQL (выборки)") or 2 ("Трансформация").
    void press(int page, int row);
    QPlainTextEdit* description(int page, int row) const;

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void refreshcommand() override;

private:
    QTabWidget* pages_ = nullptr;
};

// Opens a query dialog (asql or asql3) on a cell: a window named "SQL" and a
// unique name, linked to a global of that name, registered with the task bar.
ui::Form* open_query_dialog(const QString& design, grid::smart_grid& g, grid::SColumn* column);

void register_query_forms();

}  // namespace query
