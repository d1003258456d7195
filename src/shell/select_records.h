#pragma once
// Record selection on a form that shows one table: select_records marks and
// unmarks rows through a numeric marking field (1 marked, 0 not; toggling
// turns 0 into 1 and anything else into 0), cmdselrecord is the strip of four
// buttons that drives it, and main_toolbar the strip of record buttons that
// calls the host form's operations and keeps them available after the state
// of the form and its table.

#include "core/value.h"
#include "shell/base_controls.h"

#include <QObject>
#include <QPointer>

namespace shell {

// The selection modes of selrec.
enum SelMode {
    SEL_TOGGLE = 1,  // the current row; stays on it
    SEL_ALL = 2,  // mark every row
    SEL_NONE = 3,  // unmark every row
    SEL_REVERSE = 4,  // toggle every row
    SEL_TOGGLE_UP = 5,  // the current row, then the row before
    SEL_TOGGLE_DOWN = 6,  // the current row, then the row after
    SEL_TO_TOP = 7,  // mark from the first row to the current one; ends on the first
    SEL_TO_BOTTOM = 8,  // mark from the current row to the last; ends on the last
};

class select_records : public QObject {
    Q_OBJECT
public:
    explicit select_records(QObject* parent = nullptr);

    // The rows are those of the table's current order and filter; only rows for
    // which the guard holds change (a guard that is empty or not logical lets
    // every row pass). lcAlias is a table name or a work-area number. False
    // when the key field is no text, the table is at its end or the field is not numeric.
    Q_INVOKABLE bool selrec(const core::Value& lcKeyField, const core::Value& lnMode = {},
                            const core::Value& lcAlias = {}, const core::Value& lcGuard = {});
};

class cmdselrecord : public vcnt {
    Q_OBJECT
    Q_PROPERTY(QString FieldSel MEMBER FieldSel)
    Q_PROPERTY(QString CursorForSel MEMBER CursorForSel)
public:
    explicit cmdselrecord(QWidget* parent = nullptr);

    QString FieldSel;
    QString CursorForSel;
    // The selection object: the host form's member SRec unless set.
    QPointer<select_records> ClasSelLib;

    cmdformtoolbar* cmdSel;
    cmdformtoolbar* cmdSelAll;
    cmdformtoolbar* cmdUnSelAll;
    cmdformtoolbar* cmdRevAll;

    void Init();  // resolves ClasSelLib
    Q_INVOKABLE void Refresh();

private:
    void run(int mode);
};

class main_toolbar : public vcnt {
    Q_OBJECT
public:
    explicit main_toolbar(QWidget* parent = nullptr);

    cmdformtoolbar *cmdNew, *cmdFind, *cmdReLoad, *CmdPrint, *cmdFirst, *cmdToExcel, *cmdEdit, *cmdClose, *cmdSave,
        *cmdUndo, *cmdPrior, *cmdNext, *cmdLast, *cmdDel;

    Q_INVOKABLE void Refresh(const QString& unused = {});

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void call(const char* operation);
};

}  // namespace shell
