#pragma once
// bgrid: the older grid class, an editable grid over the alias selected when
// it is made, with its own table of hot keys (tbkeypress), a hot-key help,
// and at every move to another cell the cell's description in para_1,
// para_2 and para_5, the application-wide Ctrl+Enter that opens the cell
// editor on that cell, and a line in the action log t_proc.
//
// The log line is written only when the record changes (moving between the
// columns of one record logs nothing more), and it is on disk at once.
//
// The filter keys use the structured column filter (one FilterArray per
// column); sorting is a session-private order on the column's field.
//
// The host window (a ui::Form) offers ncolumn, PageN, fform, cselect,
// Caption, Name, TmpSubst, ak and ak1 as members.

#include "core/value.h"

#include <QSet>
#include <QTableView>
#include <vector>

namespace tables {
class Cursor;
}

namespace ui {
class Form;
}

namespace grid {

class GridModel;

class bgrid : public QTableView {
    Q_OBJECT
public:
    explicit bgrid(ui::Form* host);

    // Key properties: the codes tbkeypress compares with.
    int nhelpkey = -1;  // F2
    int nFilterKey = -5;  // F6
    int nQuickFilterKey = 89;  // Shift+F6
    int nFieldFilterResetKey = 99;  // Ctrl+F6
    int nAllFilterResetKey = 93;  // Shift+F10
    int nSearchKey = -6;  // F7
    int nSelectKey = 22;  // Ins
    int nSelectAllKey = 133;  // F11
    int nDeselectAllKey = 134;  // F12
    int nSortKey = -4;  // F5
    int nGoTopKey = 29;  // Ctrl+Home
    int nGoBottomKey = 23;  // Ctrl+End
    int nOnActionKey = 13;  // Enter
    int nToClipboardKey = 98;  // Ctrl+F5
    int nVisibilityKey = 134;  // Ctrl+F12 (with Ctrl)
    bool Is_Filterable = true;
    bool SortBeforeSearch = false;
    bool IsMULTISELECT = true;

    ui::Form* host() const { return host_; }
    tables::Cursor* cursor() const;
    GridModel* grid_model() const { return model_; }
    QString RecordSource() const { return alias_; }
    int ColumnCount() const { return columns_; }
    const QSet<qint64>& marked() const { return marked_; }

    void Init();
    // One key in the cell of a column (1-based); true when a hot key took it.
    bool tbkeypress(int code, int shift, int column);
    void showhelpwindow();
    void AfterRowColChange(int column);
    // The help's text, as the box shows it.
    static QString help_text();

    // The operations the hot keys call.
    char Column_FieldType(int column) const;
    void Column_Filter_Set(int column, int mode, const QString& from, const QString& to);
    void Column_Filter_Clear(int column);
    QString Filter_Get() const;
    void Filter_Clear();
    void Filter_run();
    void Sort_By_Column(int column, const QString& direction = {});
    void SelectRecord();
    void SelectAllRecords();
    void DeselectAllRecords();
    void CopyDataToClipboard(int mode);
    // F6: the column's filter form; F7: the search in the column;
    // Ctrl+F12: the columns shown and their order.
    void Column_FilterByCol(int column);
    void Column_SearchByCol(int column);
    void SetColumnsVisibility();
    void go_row(int row);  // 0-based view row; the cursor follows

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    core::Value host_value(const char* name) const;
    void redraw();
    ui::Form* host_;
    GridModel* model_;
    QString alias_;
    int session_ = 1;
    int columns_ = 0;
    std::vector<core::Value> filters_;  // FilterArray per column
    QSet<qint64> marked_;
    qint64 logged_recno_ = -1;
    bool log_loss_told_ = false;  // a grid without a log says so once, not at every row
    QString sort_key_;
    bool sort_desc_ = false;
};

}  // namespace grid
