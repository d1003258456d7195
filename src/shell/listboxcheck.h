#pragma once
// listboxcheck: a list whose items carry a tick drawn in front of the text,
// filled once from a table (SrcAlias, item text SrcField, key KeyF, read-only
// mark FieldReadOnly). A click (or a double click, with click_or_dblclick),
// Space, Insert and Ctrl+N toggle the current item unless it is read-only;
// "+", "-" and "*" tick all, untick all and reverse; the right button offers
// the same three. ItemSel holds per item its key, tick state and read-only flag.

#include "core/value.h"
#include "shell/base_controls.h"

#include <vector>

namespace shell {

class listboxcheck : public vlst {
    Q_OBJECT
    Q_PROPERTY(QString SrcAlias MEMBER SrcAlias)
    Q_PROPERTY(QString SrcField MEMBER SrcField)
    Q_PROPERTY(QString KeyF MEMBER KeyF)
    Q_PROPERTY(QString FieldReadOnly MEMBER FieldReadOnly)
    Q_PROPERTY(bool click_or_dblclick MEMBER click_or_dblclick)
    Q_PROPERTY(int NumLstItm MEMBER NumLstItm)
public:
    explicit listboxcheck(QWidget* parent = nullptr);

    QString SrcAlias, SrcField, KeyF, FieldReadOnly;
    bool click_or_dblclick = false;
    int NumLstItm = 1;
    struct Item {
        core::Value key = core::Value::number(0);
        int ticked = 0;
        int read_only = 0;
    };
    std::vector<Item> ItemSel{Item{}};

    Q_INVOKABLE void Init();
    Q_INVOKABLE void SelAll();
    Q_INVOKABLE void ResAll();
    Q_INVOKABLE void ReversAll();
    Q_INVOKABLE void SetItem(const core::Value& lnKey_ID);
    void OnMoveItem(int nCurrentIndex, int nMoveBy);
    void toggle(int index);  // from 1
    // The picture an item shows ("bitmaps\box.bmp", "bitmaps\checkbx.bmp", "bitmaps\BoxZ.bmp").
    QString picture(int index) const;
    bool KeyPress(int nKeyCode, int nShiftAltCtrl);
    QMenu* context_menu(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void set_picture(int index, const QString& picture);
    bool items() const { return NumLstItm > 0 && count() > 0; }
    int last_key_ = 0;
};

}  // namespace shell
