#pragma once
// The cell boxes of the smart grid's columns: text_for_smart_grid for
// ordinary cells, edit for memo cells. A box stands for the column's cell
// control: the view routes the current cell's keys and mouse actions to it,
// and CurrentColumn holds the box last clicked (its parent is the column,
// the column's parent the grid).

#include "core/value.h"

#include <QObject>
#include <QString>

namespace grid {

class SColumn;
class smart_grid;

class cell_box : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool IsUpdate MEMBER IsUpdate)
    Q_PROPERTY(bool ReadOnly READ ReadOnly)
public:
    cell_box(SColumn* column, const QString& name, bool memo);

    SColumn* column() const;
    smart_grid* grid() const;
    bool is_memo() const { return memo_; }
    bool ReadOnly() const;
    // The value of the current cell.
    core::Value Value() const;

    bool IsUpdate = false;
    bool OldKeyPreview = false;
    core::Value Old_Value;
    // Selection in the cell (the view's editor reports it).
    QString SelText;
    int SelStart = 0;

    void Click();
    void DblClick();
    void MouseDown(int x, int y);
    void MouseUp(const QString& selected, int position);
    void RightClick();
    void GotFocus();
    void LostFocus();
    void InteractiveChange();
    bool Valid();
    // The cell keys; true when the key was swallowed.
    bool KeyPress(int code, int modifier);

protected:
    bool read_only_always_ = false;

private:
    bool memo_;
};

class text_for_smart_grid : public cell_box {
    Q_OBJECT
public:
    explicit text_for_smart_grid(SColumn* column, const QString& name = QStringLiteral("SText1"))
        : cell_box(column, name, false) {}
};

class edit : public cell_box {
    Q_OBJECT
public:
    explicit edit(SColumn* column, const QString& name = QStringLiteral("edit1")) : cell_box(column, name, true) {}
};

}  // namespace grid
