#pragma once
// The grid's column settings dialogs.
//
// formdialog: the modal dialog base: centred over its parent, OK and Cancel,
// a logical Response; with closemode 1 closing only hides it, so the caller
// reads the result afterwards.
//
// grid_property ("Установка опций таблицы"): every column in display order
// with its visibility, width, caption, font, text colour, resize flag and
// total, and the grid's header height, row height and grid line colour. It
// works on rows of its own in memory (each row holds its column itself, and
// the column's filter and sort stay on the column untouched), and the grid
// takes them only after OK.
//
// csetfisibility ("Настройка видимости колонок"): hidden and visible columns
// in two lists; columns move between them; "Изменить" applies at once.
//
// The font and colour dialogs go through choosers that tests replace.

#include "grid/base_controls.h"

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QLabel;

namespace grid {

class smart_grid;
class SColumn;

// Font dialog: from "name,size,style" to the chosen "name,size,style"; empty when cancelled.
using FontChooser = std::function<QString(QWidget* parent, const QString& start)>;
// Colour dialog: the chosen colour; none when cancelled.
using ColorChooser = std::function<std::optional<QColor>(QWidget* parent, const QColor& start)>;
void set_font_chooser(FontChooser f);  // empty: the toolkit's dialog
void set_color_chooser(ColorChooser f);  // empty: the toolkit's dialog

class formdialog : public QDialog {
    Q_OBJECT
public:
    explicit formdialog(QWidget* parent);
    bool tocentr = true;
    int closemode = 0;  // 0: closing releases; otherwise it only hides
    QPointer<QWidget> P_Form;
    bool Response = false;

    buttonok* cmdOK;
    buttoncancel* cmdCancel;

    virtual void cmdOK_Click();
    virtual void cmdCancel_Click();
    // Places the dialog over its parent as the design's formula says.
    void centre();

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void end_dialog();
};

// One row of the options dialog.
struct list_column {
    QPointer<SColumn> column;
    QString Name_Column;  // caption as edited (at most 50 characters)
    QString Caption_Default;
    bool Visible = true;  // visibility when the dialog opened
    bool checked = true;  // the list's check state
    bool locked = false;  // IsNotHide
    int WColumn = 0;
    QString Aggregate;
    QString FontName;
    int FontSize = 8;
    bool FontItalic = false, FontBold = false;
    bool FontChangeAllow = true;
    bool IsResize = false;
    QColor lBackColor;
};

class grid_property : public formdialog {
    Q_OBJECT
public:
    // The grid's window, the grid, the display position to preselect.
    grid_property(QWidget* parent, smart_grid* grid, int position);

    smart_grid* oGrid;
    QListWidget* lstSetColumns;
    button *cmdUp, *cmdDown, *cmdShow, *cmdHide;
    vspn *spnWColumn, *spnHeaderHeight, *spnRowHeight;
    txtbase *txtCaption, *txtCaptionDefault, *txtFont;
    cmdformtoolbar *cmdCopyOrigCaption, *cmdCopyOrigCaptionAll, *cmdSelFont, *cmdSetAllFont, *cmdSelColorLine,
        *Cmdformtoolbar1;
    aedtbox* edtTestFont;
    basecheckbox* chkIsResize;
    baseshapes* Baseshapes3;
    basecombobox* cmbSelAggregat;

    // Rows in list order: position k is rows()[k - 1].
    const std::vector<list_column>& rows() const { return rows_; }
    int HeaderHeight = 17, RowHeight = 17;
    QColor LineColor;
    int current() const;  // 1-based list position of the current row; 0 none
    void set_current(int position);
    // The rows the buttons act on: the selected ones, else the current one (positions).
    std::vector<int> t_list() const;
    QString font_text() const;  // the font box's text for the current row

    void move(int from, int to);  // positions, 1-based
    void toggle(int position);  // the double-click toggle
    void cmdUp_Click();
    void cmdDown_Click();
    void cmdShow_Click();
    void cmdHide_Click();
    void cmdSelFont_Click();
    void cmdSetAllFont_Click();
    void cmdSelColorLine_Click();
    void Cmdformtoolbar1_Click();
    void cmdCopyOrigCaption_Click();
    void cmdCopyOrigCaptionAll_Click();
    void txtCaption_Valid();
    void selall();
    void resall();
    void reversall();
    void refresh_state();
    void cmdOK_Click() override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void fill_list();
    void show_row();
    bool can_hide() const;
    int checked_count() const;
    void set_checked(int position, bool on);
    std::vector<list_column> rows_;
    bool showing_ = false;
};

class csetfisibility : public QDialog {
    Q_OBJECT
public:
    explicit csetfisibility(smart_grid* grid);
    // Any grid: its columns in display order (key, caption, shown), and what
    // "Изменить" does with the keys of the shown columns (in their new
    // order) and of the hidden ones.
    struct entry {
        QString key, caption;
        bool visible = true;
    };
    using applier = std::function<void(const QStringList& shown, const QStringList& hidden)>;
    csetfisibility(QWidget* parent, const std::vector<entry>& columns, applier apply);
    smart_grid* oGrid = nullptr;
    QListWidget* Listin;  // hidden columns
    QListWidget* Listout;  // visible columns, in display order
    QPushButton *CommandToRight, *CommandToLeft, *cmd_save, *cmd_cancel;

    void show_selected();  // Listin to Listout
    void hide_selected();  // Listout to Listin
    // A drag that started in one list dropped on the other moves its rows.
    void dropped(QListWidget* from, QListWidget* onto);
    void cmd_save_Click();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void build(const std::vector<entry>& columns);
    void move_selected(QListWidget* from, QListWidget* to);
    void enable();
    applier apply_;
};

}  // namespace grid
