#pragma once
// atreeview: the framework's base tree. It gets an image list (the form's
// member ImageList, else a new one added to the form), selects the node under
// the right mouse button before its context menu, and routes F2 and the
// context-menu key. ShowMenu and NodeClick are hooks a derived tree fills.
// aimagelist: an image list, pictures by key.

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QTreeWidget>

namespace shell {

class aimagelist : public QObject {
    Q_OBJECT
public:
    explicit aimagelist(QObject* parent = nullptr);
    void add(const QString& key, const QIcon& icon) { images_.insert(key.toLower(), icon); }
    QIcon image(const QString& key) const { return images_.value(key.toLower()); }
    int count() const { return static_cast<int>(images_.size()); }

private:
    QHash<QString, QIcon> images_;
};

class atreeview : public QTreeWidget {
    Q_OBJECT
    Q_PROPERTY(QString imagelistcontrol MEMBER imagelistcontrol)
    Q_PROPERTY(bool isneednodeclickrightmousedown MEMBER isneednodeclickrightmousedown)
    Q_PROPERTY(int lock_pos MEMBER lock_pos)
    Q_PROPERTY(int lock_size MEMBER lock_size)
    Q_PROPERTY(QString treeviewcursor MEMBER treeviewcursor)
    Q_PROPERTY(QString treeviewkeyfield MEMBER treeviewkeyfield)
    Q_PROPERTY(QString treeviewdfield MEMBER treeviewdfield)
    Q_PROPERTY(QString treeviewsfield MEMBER treeviewsfield)
    Q_PROPERTY(QString treeviewkey MEMBER treeviewkey)
    Q_PROPERTY(QString captionfield1 MEMBER captionfield1)
    Q_PROPERTY(QString captionfield2 MEMBER captionfield2)
    Q_PROPERTY(int widthcolumn1 MEMBER widthcolumn1)
    Q_PROPERTY(QString captionformselect MEMBER captionformselect)
    Q_PROPERTY(bool isneedconvert MEMBER isneedconvert)
public:
    explicit atreeview(QWidget* parent = nullptr);

    QString imagelistcontrol;
    bool isneednodeclickrightmousedown = true;
    int lock_pos = 0, lock_size = 0;
    QString treeviewcursor, treeviewkeyfield, treeviewdfield, treeviewsfield;
    QString treeviewkey = QStringLiteral("_");
    QString captionfield1 = QStringLiteral("Наименование"), captionfield2 = QStringLiteral("Код");
    int widthcolumn1 = 20;
    QString captionformselect = QStringLiteral("Поиск");
    bool isneedconvert = true;

    // Attaches the image list: the form's member named by imagelistcontrol or
    // "ImageList", else a new "_ImageList" on the form.
    void Init();
    aimagelist* image_list() const { return images_; }
    void SelectNode(QTreeWidgetItem* loNode);
    // Right button: selects the node under (x, y) and opens the menu; false beside the nodes.
    bool MouseDown(Qt::MouseButton button, const QPoint& pos);
    // True when the key was taken from the form's key handling.
    bool KeyDown(int nKeyCode, int nShiftAltCtrl);
    bool KeyPress(int nKeyCode);

    virtual void ShowMenu() { emit menu_requested(); }
    virtual void NodeClick(QTreeWidgetItem* node) { emit node_clicked(node); }

signals:
    void menu_requested();
    void node_clicked(QTreeWidgetItem* node);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    aimagelist* images_ = nullptr;
};

}  // namespace shell
