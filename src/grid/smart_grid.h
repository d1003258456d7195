#pragma once
// The smart grid: any table of a data session in a grid, with sorting by
// header, column and value filters, the find and filter box, the totals row,
// marking and the shortcut menu. The view is this class over QTableView; the
// rows come from the table engine's visible-row set through grid::GridModel,
// never from a Qt proxy model. A host window carries the grid_host_form
// contract and puts the grid on itself as grdlistdocum.
//
// Properties keep their design names and defaults; colours held as text are
// "r,g,b". Operations of areas not built yet say so through ui::prompts.

#include "core/value.h"
#include "grid/cell_box.h"
#include "grid/grid_host_form.h"
#include "grid/scolumn.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

namespace tables {
class Cursor;
class RowSet;
}  // namespace tables

class QTimer;

namespace grid {

class SColumn;
class SHeader;
class cell_box;
class GridModel;
class GridHeader;
class itog_grid;
class cell_text;
struct filter_state;  // defined by the filter files
struct grid_cell_context;  // grid_menu.h

// "r,g,b" as a colour; black when the text is not three numbers.
QColor color_of(const QString& rgb);
// A colour as the platform's number R + 256·G + 65536·B.
int rgb_number(const QColor& c);

class smart_grid : public QTableView {
    Q_OBJECT
    Q_PROPERTY(QString RecordSource READ RecordSource WRITE set_RecordSource)
    Q_PROPERTY(int ColumnCount READ ColumnCount)
    Q_PROPERTY(int Height READ Height WRITE set_Height)
    Q_PROPERTY(int Width READ Width WRITE set_Width)
    Q_PROPERTY(int Top READ Top WRITE set_Top)
    Q_PROPERTY(int Left READ Left WRITE set_Left)
    Q_PROPERTY(int HeaderHeight READ HeaderHeight WRITE set_HeaderHeight)
    Q_PROPERTY(int RowHeight READ RowHeight WRITE set_RowHeight)
    Q_PROPERTY(int LockColumns READ LockColumns WRITE set_LockColumns)
    Q_PROPERTY(int ActiveColumn READ ActiveColumn)
    Q_PROPERTY(int ActiveRow READ ActiveRow)
    Q_PROPERTY(int RelativeColumn READ RelativeColumn)
    Q_PROPERTY(int LeftColumn READ LeftColumn)
    Q_PROPERTY(QString Total_Filtr MEMBER Total_Filtr)
    Q_PROPERTY(QString Total_Filtr2 MEMBER Total_Filtr2)
    Q_PROPERTY(QString Outer_Filter MEMBER Outer_Filter)
    Q_PROPERTY(bool lFilter MEMBER lFilter)
    Q_PROPERTY(double Recno MEMBER Recno)
    Q_PROPERTY(double CurrentRow READ CurrentRow WRITE currentrow_assign)
    Q_PROPERTY(QString SelectedRecNo MEMBER SelectedRecNo)
    Q_PROPERTY(QString SelText MEMBER SelText)
    Q_PROPERTY(int SelStart MEMBER SelStart)
    Q_PROPERTY(int nSchet MEMBER nSchet)
    Q_PROPERTY(int nChet MEMBER nChet)
    Q_PROPERTY(int nKey MEMBER nKey)
    Q_PROPERTY(QString cr_SelectedRecords MEMBER cr_SelectedRecords)
    Q_PROPERTY(QString cr_SelectedRecNo MEMBER cr_SelectedRecNo)
    Q_PROPERTY(QString Name_Summ_Grid MEMBER Name_Summ_Grid)
    Q_PROPERTY(QString Total_Key_Index MEMBER Total_Key_Index)
    Q_PROPERTY(int Count_Column_Index MEMBER Count_Column_Index)
    Q_PROPERTY(bool IsCanSort MEMBER IsCanSort)
    Q_PROPERTY(bool IsMultiSelect MEMBER IsMultiSelect)
    Q_PROPERTY(bool DefaultColoring MEMBER DefaultColoring)
    Q_PROPERTY(QString RowColor MEMBER RowColor)
    Q_PROPERTY(QString SelectedRowsColor MEMBER SelectedRowsColor)
    Q_PROPERTY(int DeltaY MEMBER DeltaY)
    Q_PROPERTY(int MinHeight MEMBER MinHeight)
    Q_PROPERTY(int MinWidth MEMBER MinWidth)
    Q_PROPERTY(int lock_pos MEMBER lock_pos)
    Q_PROPERTY(int lock_size MEMBER lock_size)
public:
    // The grid on its host window; named grdlistdocum unless told otherwise.
    explicit smart_grid(QWidget* host, const QString& name = QStringLiteral("grdlistdocum"));
    ~smart_grid() override;

    // ---- Working surface (not design names) --------------------------------
    grid_host_form* host() const;
    QWidget* host_widget() const { return parentWidget(); }
    // The cursor of RecordSource in the host's session; null when not open.
    tables::Cursor* cursor() const;
    // The rows in view; null without an open record source. Every reader and
    // writer of "the rows the grid shows" takes them from here.
    tables::RowSet* rows() const;
    // After the cursor's filter, order or deleted setting changed: a new row
    // set (a count in progress is cancelled) and a redraw of what changed.
    void reset_rows();
    GridModel* grid_model() const { return model_; }
    itog_grid* totals_grid() const { return oAgrGrid; }
    // Columns by 1-based index (the design's Columns(i)); null when out of range.
    SColumn* Columns(int index) const;
    SColumn* column_named(const QString& name) const;  // case-insensitive
    const std::vector<SColumn*>& columns() const { return columns_; }
    int column_index(const SColumn* c) const;  // 1-based; 0 when not ours
    // The record number under a view row; 0 when none.
    qint64 recno_of_row(int row) const;
    // The row of a record number; -1 when not shown.
    int row_of_recno(qint64 recno) const;
    // The record number of the cursor's current record; 0 at its end.
    qint64 current_recno() const;
    // Moves the view and the cursor to a record (the first row when 0).
    void go_record(qint64 recno);
    // The data session of the shown tables (the host's PageN, else 1).
    int page_session() const;
    // The colour of a row as the colouring rule gives it (invalid: the column's own).
    QColor row_back_color(qint64 recno) const;
    // The grid's object path from its window ("FORM1.GRDLISTDOCUM"), upper case.
    QString full_path() const;
    // The grid's top within its window, through the containers on the way.
    int top_in_window() const;
    // Tables of this many records or more (deleted ones counted) are not
    // record-filtered and their headers show no sort marks.
    static constexpr qint64 record_limit = 100000;
    bool over_record_limit() const;
    // The word split of the grid filter for readers of Total_Filtr; the
    // filter files install it (the text unchanged until then).
    std::function<QString(const QString&)> word_split;
    // The column specs and headers pushed to the model again (after a column
    // property that the cells show changed).
    void sync_columns();
    // Calls the window's resizer (its first child of class resizable) after
    // the totals row came or went.
    void adjust_host_controls();
    // The mark key of a record: its numeric num, else its record number.
    double mark_key(qint64 recno) const;
    // The text box of the active cell; null on a logical cell or with no current cell.
    cell_text* cell_editor() const;
    // Flips the logical field of the cell's record through the column's check
    // box (the host's save2 writes it); the cell becomes current and the
    // record pointer stays on its record. False when the cell has no check box.
    bool toggle_check(const QModelIndex& index);
    using QTableView::edit;
    // Before the model resets, a focused cell text box gives the focus to the grid.
    void reset() override;
    // Runs body over the rows in view in the grid's order; above the record
    // limit the grid's reader condition is added to the cursor's own filter.
    void for_rows_in_view(const std::function<void(qint64 recno, tables::RowSet& set, qint64 row)>& body);

    // ---- Design properties -------------------------------------------------
    QString RecordSource() const { return RecordSource_; }
    void set_RecordSource(const QString& alias) { recordsource_assign(alias); }
    int ColumnCount() const { return int(columns_.size()); }
    int Height() const { return height(); }
    void set_Height(int h) { height_assign(h); }
    int Width() const { return width(); }
    void set_Width(int w) { width_assign(w); }
    int Top() const { return y(); }
    void set_Top(int t) { move(x(), t); }
    int Left() const { return x(); }
    void set_Left(int l) { move(l, y()); }
    int HeaderHeight() const;
    void set_HeaderHeight(int h);
    int RowHeight() const;
    void set_RowHeight(int h);
    int LockColumns() const { return LockColumns_; }
    void set_LockColumns(int n);
    int ActiveColumn() const;  // 1-based column index of the current cell; 0 none
    int ActiveRow() const;  // 1-based view row; 0 none
    int RelativeColumn() const;  // current column counted from the leftmost visible one
    int LeftColumn() const;  // display position (1-based) of the leftmost visible column
    double CurrentRow() const { return CurrentRow_; }
    QColor GridLineColor() const { return GridLineColor_; }
    void set_GridLineColor(const QColor& c);
    QColor BackColor() const { return BackColor_; }

    int Version = 0;
    bool IsNeedSaveSize = true;
    int Default_HeaderHeight = 17;
    int Default_RowHeight = 0;
    int Default_GridLineColor = 0;
    int MinHeight = 30;
    int MinWidth = 30;
    int lock_pos = 0;
    int lock_size = 3;
    int DeltaY = 0;
    bool IsMultiSelect = false;
    int nSelectKey = 22;
    int nSelectKey3 = 32;
    int nSelectAllKey = -5;
    int nDeselectAllKey = -6;
    int nToClipboardKey = 98;
    int nToClipboardKey2 = 101;
    int nToClipboardKey3 = 100;
    int nHelpKey = -1;
    int nKey = 0;
    QString cr_SelectedRecords;
    QString cr_SelectedRecNo;
    QString SelectedRecNo;
    double PreviousCurrentRow = 0;
    bool DefaultColoring = false;
    QString RowColor = QStringLiteral("232,232,232");
    QString SelectedRowsColor = QStringLiteral("106,188,215");
    double Recno = -1;
    double cRecCount = 0;
    QColor Color_Order = QColor(0, 0, 255);
    QString DefaultHeaderBackColor = QStringLiteral("212,208,200");
    QString DefaultHeaderForeColor = QStringLiteral("0,0,0");
    QString FilteredHeaderBackColor = QStringLiteral("100,128,192");
    QString FilteredHeaderForeColor = QStringLiteral("255,255,255");
    bool IsCanSort = true;
    QString Total_Key_Index;
    QString Total_Key_Index2;
    int Count_Column_Index = 0;
    QString Aggregate;
    QString Name_Summ_Grid;
    QString Name_Summ_Grid2;
    int WindoStatus = 0;
    itog_grid* oAgrGrid = nullptr;
    int AfterIndecs = 1;
    bool IsMoveColumnEvent = false;
    bool IsResizeColumnEvent = false;
    bool IsRenameColumnEvent = false;
    QPointer<cell_box> CurrentColumn;
    QString SelText;
    int SelStart = 0;
    core::Value SetFilter3;
    int lnMouseX = 0, lnMouseY = 0, lc = 0;
    int nSchet = 0;
    int nChet = 1;
    QString arrpolestring;
    QString CaptionReport = QStringLiteral("Новый отчет");

    // Filter state (the filter files work on these).
    QString Total_Filtr;
    QString Total_Filtr2 = QStringLiteral("(None)");
    bool lFilter = false;
    QString Outer_Filter;
    bool AutoFindAndFiltr = true;
    int Filtr_mode = 0;
    int DockFindOrFiltr = 0;
    QString catext, catext1, catext2, Text1Value, KeySelText, PrimFilter, lcFilter;
    std::shared_ptr<filter_state> filters;  // the filter files' own state

    // Working storage of the selections and edits (areas built later).
    QString ctable, ctable2, ctable3, cpole, cpole2, tk, tk2, tk5, tmpfile, lccurname_a, cvar1, cselect10, lcalias2,
        lcalias3, lcnum, cpoint, ccaption;
    core::Value lafields, lafields2, marray;
    bool yestable = false;
    double lnum = 0;

    // Hooks with no body in this system; a host or subclass may set them.
    std::function<void()> OnSelect, CurrentRecordRefresh, AfterRowChange, After_Set_Filter;
    std::function<void(SColumn*)> ColumnMove, ColumnResize;

    // ---- Class, state and events -------------------------------------------
    void Init();
    void recordsource_assign(const QString& alias);
    void height_assign(int height);
    void width_assign(int width);
    void resizeallcolumns(const core::Value& old_width, const core::Value& new_width);
    QString getrelationfilter();
    void displayactivate(cell_box* box);
    // index 0: called without a column index (no totals column is highlighted).
    void AfterRowColChange(int column_index = 0);
    void Resize();
    void RightClick();
    void makequery(const core::Value& report_id = {});
    void viewdatasource(const core::Value& mode = {});
    void currentrow_assign(double value);

    // ---- Column layout store -----------------------------------------------
    void setdefault();
    void save();
    void load();
    void saveheader();
    void renameheadercaption(SColumn* column, const QString& caption);
    QString getkeygrid() const;
    // A host's FormIdentificator for a grid over a table file: the host's
    // design name, the file's base name and a stamp of its path, within the
    // key's 50 characters; empty for a temporary table or none. A layout kept
    // under it is found again for that table in the next run.
    static QString table_identity(const QString& design, const tables::Cursor* c);
    // The layout version of a table's field list: another list, another version.
    static int field_list_version(const tables::Cursor& c);
    // The creation step: with an alias Grdstyle open in session 1, the stored
    // layout is applied, or fresh rows are written for this grid.
    void apply_stored_layout();
    // Whether the creation step found the store and the grid keeps its sizes:
    // then the user's changes of the columns are stored as they are made and
    // when the grid lets its columns go.
    bool layout_kept() const { return layout_kept_; }
    // A column's order, width, visibility, caption or font changed.
    void layout_changed();

    // ---- Shortcut menu and hot-key help ------------------------------------
    // control: a column's header or cell box; none: only the position is kept.
    void setoption(QObject* control = nullptr, int x = -1, int y = -1);
    void displayshotcutmenu(cell_box* box = nullptr, int x = -1, int y = -1);
    // A double-click on a cell (editexcel hands it to its form).
    virtual void txtedit(cell_box* box);
    void showhelpwindow();
    void relationship();
    // Freezes the columns up to a display position (0: none frozen).
    void lockoptin(SColumn* column, int position);
    void doreport(int mode = 0);
    void sql2(cell_box* box = nullptr);
    void sql3(cell_box* box = nullptr);
    // The launchers with the context the menu gathered.
    void sql2(const grid_cell_context& context);
    void sql3(const grid_cell_context& context);

    // ---- Period filter -----------------------------------------------------
    // type: 'd' a date column, 't' a date-time column (0: the column's own type).
    void period(SColumn* column = nullptr, char type = 0);

    // ---- Sort by header ----------------------------------------------------
    // The Shift state comes with the double-click that asks for the sort.
    void setorder(SHeader* header, bool shift_held = false);
    void clearorder(SHeader* header = nullptr);
    void refreshorder();
    void showpictureheader(SHeader* header);
    void showallpictureheader();
    int calculscale(const core::Value& value) const;

    // ---- Totals row --------------------------------------------------------
    void setaggregatecolumn(SColumn* column, bool keep = false);
    void setaggregatecolumnall(SColumn* column, bool keep);
    void showaggregate(SColumn* column = nullptr);
    void displayaggregate(SColumn* column = nullptr);
    int refreshaggregate();
    void clearaggregate(SColumn* column = nullptr);
    void setsizepositoggrid(SColumn* column = nullptr);

    // ---- Column settings dialogs -------------------------------------------
    void showoption(SColumn* column = nullptr, QObject* control = nullptr);
    // Toggles the column's visibility; the focus goes to control when given.
    void showhidecolumn(SColumn* column, QObject* control = nullptr);
    void setcolumnsvisibility();
    SColumn* columnbyorder(int order) const;

    // ---- Filters (bodies in the filter files) ------------------------------
    void clearfiltr(SHeader* header = nullptr);
    // source: the find and filter box or a column; null for none.
    void refreshfilter(QObject* source = nullptr);
    void setread(SHeader* header);
    void setvaluefilter(SColumn* column, const core::Value& value, bool negate = false, bool empty_flag = false);
    void setvaluefilter2(SColumn* column, const core::Value& value, const QString& op);
    void setvaluefilter3(SColumn* column, const QString& fragment, bool negate = false);
    void setvaluefilter4(SColumn* column, const QString& text, bool negate);
    void filter(SColumn* column, const core::Value& value, bool negate);
    void setfindorfiltr(SColumn* column, int key_code);
    // Adds the window's find and filter box when the host has none (creation).
    void ensure_find_box();
    // Puts the find and filter box of this grid at top (window coordinates)
    // without running a search (the height rule calls it).
    void move_find_box(int top);

    // ---- Structured column filter ------------------------------------------
    void filter_clear();
    QString filter_get();
    void filter_reset();
    QString column_filter_get(SColumn* column);
    void column_filter_clear(SColumn* column);
    // join: 1 (also when empty) joins the words by AND, any other by OR.
    void column_filter_set(SColumn* column, int mode, const QString& from, const QString& to,
                           const core::Value& join = {});
    void column_filtercolorrefresh(SColumn* column);
    char column_fieldtype(SColumn* column);

    // ---- Grid editing and marking ------------------------------------------
    void selectrecord(qint64 recno);
    void selectallrecords();
    void deselectallrecords();
    void selectrecordpgup(double num);
    void selectrecordpgdn(double num);
    void selectrecordpgup1(double num);
    void selectrecordpgdn1(double num);
    void copydatatoclipboard(int mode = 0);
    void txttext9(cell_box* box, bool all = true);
    void txtedit2(cell_box* box);
    void txtedit3(cell_box* box);
    void txtedit33(cell_box* box);
    void txtedit34(cell_box* box);
    void txtedit4(cell_box* box, SColumn* column, const core::Value& value, const QString& caption, int mode);
    void pupdate(SColumn* column, int kind);
    // Classification writes: value into the column of the rows in view (an
    // empty value writes nothing).
    void pupdate2(SColumn* column, int number, const QString& value = {});
    void pupdate3(SColumn* column, int number, const QString& value = {});
    void pupdate4(SColumn* column, int number, const QString& value = {});
    void proc1(int group, int order);
    void order9(int group, int order);
    void savealias();
    void restorealias();
    // Closes alias when open; closes second likewise and deletes its table
    // and memo files (second + ".dbf", ".fpt") from the current folder.
    void tryclose(const QString& alias, const QString& second = {});
    qint64 getrecordscount();
    // Unbinds the grid, keeping the columns' sources and the record source
    // in ControlSources; grid_set binds them again.
    void grid_clear();
    void grid_set();
    // A read-only table open as alias becomes writable under the same alias.
    void makecursoreditable(const QString& alias);
    QStringList ControlSources;

    // ---- Drill-down query menu ---------------------------------------------
    void Destroy();
    void Scrolled(int direction);
    bool When();

    // ---- Drill-down selections ---------------------------------------------
    void selectquery(cell_box* box, int kind = 0);
    void selectquery2(cell_box* box);
    void selectquery20(cell_box* box);
    void selectquery21(cell_box* box);
    void selectquery22(cell_box* box);
    void selectquery3(cell_box* box);
    void selectquery30(cell_box* box);
    void selectquery31(cell_box* box);
    void selectquery32(cell_box* box);
    void selectquery4(cell_box* box);
    void selectquery40(cell_box* box);
    void selectquery41(cell_box* box);
    void selectquery42(cell_box* box);
    void selectquery43(cell_box* box);
    void selectquery44(cell_box* box);
    void selectquery5(cell_box* box);
    void selectquery6(cell_box* box);
    void selectquery7(cell_box* box);
    void selectquery8(cell_box* box);
    void sqlparentable(cell_box* box);
    void sqlparentable2(cell_box* box);
    void setsqlvisibility();
    void sql(cell_box* box);
    void showresize(smart_grid* grid = nullptr);

    // ---- Reports, export and charts ----------------------------------------
    void grid_graph(SColumn* column, const core::Value& value, const QString& caption, int kind);

    // Starts laying out the texts of the cells in view on worker threads,
    // for the paint to come (done as the grid is shown).
    void prepare_screen();

signals:
    // The counted row total changed (complete: the count is final).
    void row_count_known(qint64 rows, bool complete);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* e) override;

    // A cell with its text box takes no edit trigger (F2, a click): its keys
    // go on to the window as before the box existed.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    // The cells whose texts were laid out ahead of the first paint since the
    // last reset, with the size they were laid out for.
    QHash<QPair<int, int>, QSize> prepared_cells_;
    friend class SColumn;
    friend class SHeader;
    friend class GridHeader;
    // Column widths before the view has sections for them.
    int property_width(const SColumn* c) const;
    void store_width(const SColumn* c, int w);
    // A header's caption, picture or colours changed: redraw its section.
    void header_changed(SColumn* c);
    // Whether a point of the grid (its own coordinates) lies on a column header.
    bool header_hit(int x, int y) const;
    void build_columns();
    void drop_columns();
    void apply_coloring();
    void on_section_moved(int logical, int old_visual, int new_visual);
    void on_section_resized(int logical, int old_size, int new_size);
    void call_hook(const std::function<void()>& h) {
        if (h) h();
    }
    bool counting_totals_ = false;  // a totals count is running (events are pumped meanwhile)

    QString RecordSource_;
    double CurrentRow_ = 0;
    int LockColumns_ = 0;
    QColor GridLineColor_ = QColor(192, 192, 192);
    QColor BackColor_ = QColor(255, 255, 255);
    std::vector<SColumn*> columns_;
    std::vector<int> widths_;
    GridModel* model_ = nullptr;
    GridHeader* header_ = nullptr;
    int last_column_ = -1;
    // The layout store: kept under the key of the creation step; widths that
    // a drag changes pixel by pixel are stored once the drag rests.
    bool layout_kept_ = false;
    bool layout_dirty_ = false;
    QString layout_key_;
    QTimer* layout_timer_ = nullptr;
    void save_layout(const QString& key);
    void store_layout_now();
    QString bound_alias_;  // the alias the columns were made for
    quint64 bound_layout_ = 0;
    int following_ = 0;  // the view is being moved to the cursor's record
    // While a count runs the view shows its first rows; the cursor's record is
    // found among the rows once the count ends (0: nothing to find).
    qint64 locate_after_count_ = 0;
    // Puts the view on the row of recno without moving the cursor; when the
    // rows are still being counted, once the count ends.
    void show_record_row(qint64 recno);
    // The active cell's text box: closed on the cell left, opened on the new
    // one; it keeps the focus when the box left had it.
    void move_cell_text(const QModelIndex& current, const QModelIndex& previous);
    // A box about to be closed gives the focus back to the grid first, so
    // that Qt does not move the focus (and the current cell) on by itself.
    void take_focus_from_cell_text();
    // Hands a mouse event of the viewport to the active cell's text box; true when handed.
    bool forward_mouse(QMouseEvent* e);
    QPointer<cell_text> forwarding_;  // the box that gets the rest of a drag
    void on_count(qint64 rows, bool complete);
    int session_at_init_ = 1;
    bool in_height_rule_ = false;
    // savealias/restorealias: the alias selected and its record.
    int saved_session_ = 0;
    QString saved_alias_;
    qint64 saved_recno_ = 0;
};

}  // namespace grid
