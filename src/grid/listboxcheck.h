#pragma once
// A list whose rows carry a check state, filled from a table: one row per
// record of SrcAlias (text SrcField, key KeyF, locked when FieldReadOnly is
// not 0). Row i of ItemSel belongs to list position i (both 1-based in the
// design; 0-based here).
//
// Row pictures: checked "graphics\checkbx.bmp", unchecked "graphics\box.bmp";
// a row locked when filled shows "graphics\Box.bmp" whatever its state.

#include "core/value.h"

#include <QListWidget>
#include <vector>

namespace grid {

class listboxcheck : public QListWidget {
    Q_OBJECT
    Q_PROPERTY(int NumLstItm READ NumLstItm)
    Q_PROPERTY(QString SrcAlias MEMBER SrcAlias)
    Q_PROPERTY(QString SrcField MEMBER SrcField)
    Q_PROPERTY(QString KeyF MEMBER KeyF)
    Q_PROPERTY(QString FieldReadOnly MEMBER FieldReadOnly)
    Q_PROPERTY(bool click_or_dblclick MEMBER click_or_dblclick)
public:
    struct Item {
        core::Value key;
        bool checked = false;
        bool locked = false;
    };
    explicit listboxcheck(QWidget* parent = nullptr);

    QString SrcAlias, SrcField, KeyF, FieldReadOnly;
    bool click_or_dblclick = false;  // false: a click toggles; true: a double-click
    int data_session = 1;  // the session of SrcAlias

    const std::vector<Item>& ItemSel() const { return items_; }
    int NumLstItm() const { return filled_; }
    // The picture of a row as the design names it.
    QString picture(int row) const;

    // Fills the list from the source again.
    void fill();
    void selall();
    void resall();
    void reversall();
    // Checks the first row whose key equals a numeric key; other keys do nothing.
    void setitem(const core::Value& key);
    // Toggles the current row as a click (or double-click) does.
    void toggle_current();
    // A row moved from p by m places: the states of rows p and p + m swap.
    void move_request(int p, int m);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void show_state(int row);
    std::vector<Item> items_;
    int filled_ = 0;
    int last_key_ = 0;
};

}  // namespace grid
