#pragma once
// baseform: the base of data windows. A window works on one source table in
// a data session (its own private one unless the derived window says
// otherwise), moves through the table's records with a check for unsaved
// changes, and carries the refresh timer RTimer and the Excel export member
// ToExcel. Key preview is on, so KeyPress sees every key before the focused
// control.
//
// The position, size and colour kept in the INI file and the window's bar in
// the "Window" popup of the frame's menu bar belong to the framework's
// application object oApp: while no such object exists (this program never
// creates one) Init and Destroy leave them alone, silently.
//
// Pending-change check (before First, Last, Next, Prior, AddNew and closing):
// a new record nothing was typed into is undone; otherwise, with unsaved
// changes, AskToSave may cancel the operation.

#include "shell/aform.h"

#include <QPointer>

class QAction;
class QMenu;

namespace tables {
class Cursor;
class Session;
}  // namespace tables

namespace shell {

class refresh_timer;

// Navigation results.
enum NavResult { FILE_OK = 0, FILE_BOF = 1, FILE_EOF = 2, FILE_CANCEL = 3 };
// Message box answers.
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The framework's INI file in the application object's folder, else the current one.
inline constexpr const char* INIFILE = "auditdesk.ini";
QString baseform_ini_path();
// Whether the framework's application object oApp holds an object.
bool app_object_exists();
// A window counts as a base form when "BASEFORM" stands among the names of its
// class and its ancestors, letters case ignored.
bool is_base_form(const QObject* window);

class baseform : public aform {
    Q_OBJECT
    Q_PROPERTY(QString SourceTable MEMBER SourceTable)
    Q_PROPERTY(bool lAllowEdits MEMBER lAllowEdits)
    Q_PROPERTY(bool lAllowNew MEMBER lAllowNew)
    Q_PROPERTY(bool lAllowFind MEMBER lAllowFind)
    Q_PROPERTY(bool lAllowReload MEMBER lAllowReload)
    Q_PROPERTY(bool lAllowExcel MEMBER lAllowExcel)
    Q_PROPERTY(bool PrintEnabled MEMBER PrintEnabled)
    Q_PROPERTY(int NumPad MEMBER NumPad)
    Q_PROPERTY(QString MainMenu MEMBER MainMenu)
    Q_PROPERTY(int PadOfWindow MEMBER PadOfWindow)
    Q_PROPERTY(bool IsNeedActivate MEMBER IsNeedActivate)
    Q_PROPERTY(bool ESC_Enabled MEMBER ESC_Enabled)
    Q_PROPERTY(int indtoolbar MEMBER indtoolbar)
    Q_PROPERTY(int solidar MEMBER solidar)
    Q_PROPERTY(int uo_kod MEMBER uo_kod)
    Q_PROPERTY(bool IsNeedEditMenu MEMBER IsNeedEditMenu)
    Q_PROPERTY(QObject* ToExcel READ to_excel)
    Q_PROPERTY(QObject* RTimer READ rtimer_object)
public:
    // private_session: the window gets a data session of its own, released
    // when it goes; false keeps the session it is given.
    explicit baseform(const QString& design_name, QWidget* parent = nullptr, bool private_session = true);
    ~baseform() override;

    QString SourceTable;
    bool lAllowEdits = true;  // false once the user started an edit
    bool lAllowNew = true;  // false with lAllowEdits true: a record was added and is still empty
    bool lAllowFind = true, lAllowReload = true, lAllowExcel = true;
    bool PrintEnabled = false;
    int NumPad = 0;  // the menu bar that opened the window
    QString MainMenu;  // the popup that holds that bar
    int PadOfWindow = 0;  // the window's bar in the "Window" popup
    bool IsNeedActivate = true;  // false: the next activation only sets it again
    bool ESC_Enabled = true;
    int indtoolbar = 0, solidar = -1, uo_kod = 0;
    bool IsNeedEditMenu = true;

    QObject* to_excel() const { return to_excel_; }
    refresh_timer* rtimer() const { return rtimer_; }
    QObject* rtimer_object() const;

    // The window menu of the application's menu bar.
    Q_INVOKABLE void AddToMenu();
    Q_INVOKABLE void RemoveFromMenu();
    // Position, size (sizable windows only) and colour in the INI file, under
    // the entry name (the caption when empty).
    Q_INVOKABLE void RestoreWindowPos(const QString& entry = {});
    Q_INVOKABLE void SaveWindowPos(const QString& entry = {});

    Q_INVOKABLE int First();
    Q_INVOKABLE int Last();
    Q_INVOKABLE int Next();
    Q_INVOKABLE int Prior();
    Q_INVOKABLE bool AddNew();
    Q_INVOKABLE bool Delete();
    Q_INVOKABLE bool DataChanged() const { return !lAllowEdits; }
    Q_INVOKABLE int AskToSave();
    Q_INVOKABLE bool IsNewAndEmpty() const { return !lAllowNew && lAllowEdits; }
    // A derived window writes its changes here; false when that fails.
    Q_INVOKABLE virtual bool Save() { return true; }
    Q_INVOKABLE void SetTime();
    Q_INVOKABLE void inkeycode() {}  // the key vocabulary lives in key_conditions.h
    Q_INVOKABLE void RefreshForm() override;
    // Drop the pending changes; bring the toolbars up to date. Derived windows fill them.
    Q_INVOKABLE virtual void Undo() {}
    Q_INVOKABLE virtual void RefreshToolBars() {}

    // The session the window works in.
    tables::Session& work_session() const;

    // The grid the window shows (the grid library places it here): the form
    // owns it, and it is found by its name, "grdlistdocum" unless it has one.
    void set_grid(QWidget* grid);
    QWidget* grid() const { return grid_; }

signals:
    void grid_changed(QWidget* grid);
    void resized();  // after Resize ran

protected:
    // lnNumPad (number) and lcPopUp (text), both optional.
    bool Init(const std::vector<core::Value>& args) override;
    void Activate() override;
    void Deactivate() override;
    bool QueryUnload() override;
    void Destroy() override;
    bool KeyPress(int nKeyCode, int nShiftAltCtrl) override;
    // The size changed: a resizer the form holds places the controls again.
    virtual void Resize();
    void resizeEvent(QResizeEvent* e) override;

    // False when the pending-change check cancels.
    bool pending_change_check();

private:
    tables::Cursor* select_source();  // SourceTable when set and open, else the selected table
    bool select_source_if_open();
    QAction* own_bar() const;
    void set_menu_bar_enabled(bool on);

    QPointer<QWidget> grid_;
    QObject* to_excel_ = nullptr;
    refresh_timer* rtimer_ = nullptr;
    int private_session_ = 0;
};

}  // namespace shell
