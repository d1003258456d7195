#pragma once
// KeyedTree: a tree view whose nodes are reached by a text key, as the audit
// file's panes and the tree window use them. Keys are unique in a tree;
// adding a duplicate key or under a missing parent is an error, and callers
// rely on that refusal. Node indexes count from 1 in insertion order.

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

namespace ui {

class KeyedTree : public QTreeWidget {
    Q_OBJECT
public:
    // How a new node relates to the node named by the first argument.
    static constexpr int relation_child = 4;

    explicit KeyedTree(QWidget* parent = nullptr);

    // Adds a node; an empty parent key adds a top-level node. Throws
    // core::Error on a duplicate key, a missing parent or another relation.
    Q_INVOKABLE void add_node(const QString& parent_key, int relation, const QString& key, const QString& text,
                              const QString& image = {});
    Q_INVOKABLE bool has_node(const QString& key) const { return items_.contains(key); }
    Q_INVOKABLE int node_count() const { return static_cast<int>(order_.size()); }
    void clear_nodes();

    // Per node by key; each throws core::Error when the key is missing.
    Q_INVOKABLE int node_index(const QString& key) const;
    Q_INVOKABLE QString node_image(const QString& key) const;
    Q_INVOKABLE void set_node_image(const QString& key, const QString& image);
    Q_INVOKABLE QString node_text(const QString& key) const;
    Q_INVOKABLE void set_node_text(const QString& key, const QString& text);
    Q_INVOKABLE QString parent_key(const QString& key) const;  // "" for a top-level node
    // Node texts from the top down to the node, joined by "\".
    Q_INVOKABLE QString full_path(const QString& key) const;
    // The key of the node at the index (1-based, insertion order).
    Q_INVOKABLE QString key_at_index(int index) const;
    // Selects the node at the index (1-based, insertion order) or by key.
    Q_INVOKABLE void select_index(int index);
    Q_INVOKABLE void select_key(const QString& key);

    // The selected node; "" and 0 when none is selected.
    Q_INVOKABLE QString selected_key() const;
    Q_INVOKABLE int selected_index() const;

    // Check boxes on every node (off at first). Setting a mark from code
    // sends no NodeCheck; toggle_check does, as the user's click would.
    void set_checkboxes(bool on);
    bool checkboxes() const { return checkboxes_; }
    Q_INVOKABLE bool node_checked(const QString& key) const;
    Q_INVOKABLE void set_node_checked(const QString& key, bool on);
    Q_INVOKABLE void toggle_check(const QString& key);
    QStringList checked_keys() const;  // in insertion order

    Q_INVOKABLE bool node_bold(const QString& key) const;
    Q_INVOKABLE void set_node_bold(const QString& key, bool on);
    QColor node_back_color(const QString& key) const;  // white unless set
    void set_node_back_color(const QString& key, const QColor& c);

    // Children of a sorted node stay in text order as nodes are added;
    // unsorted ones keep the order they came in.
    void set_children_sorted(const QString& key, bool on);
    bool children_sorted(const QString& key) const;

    Q_INVOKABLE bool node_expanded(const QString& key) const;
    Q_INVOKABLE void set_node_expanded(const QString& key, bool on);
    void expand_all_nodes();
    void collapse_all_nodes();
    Q_INVOKABLE void ensure_visible(const QString& key);

    // The key of the node at a point of the viewport; "" when none is there.
    QString hit_test(const QPoint& viewport_pos) const;

    // The pop-up full text of a node under the mouse; on at first.
    void set_tooltips(bool on) { tooltips_ = on; }
    bool tooltips() const { return tooltips_; }

    QTreeWidgetItem* item(const QString& key) const { return items_.value(key); }
    QString key_of(const QTreeWidgetItem* item) const;

    // Pictures of nodes by image key ("File", "Table", ...); an unknown key shows none.
    void set_image(const QString& image_key, const QIcon& icon) { icons_.insert(image_key.toLower(), icon); }
    bool has_image(const QString& image_key) const { return icons_.contains(image_key.toLower()); }
    // The audit file's image list: "World", "File", "Table", "Excel" and the
    // status pictures, each a small drawn picture of its own.
    void use_audit_images();
    static QStringList audit_image_keys();

signals:
    // A node was clicked (not its check box) or chosen by the keyboard.
    void NodeClick(const QString& key);
    // The user changed a node's check mark (click on the box or Space).
    void NodeCheck(const QString& key, bool checked);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    QTreeWidgetItem* require(const QString& key) const;
    void on_item_changed(QTreeWidgetItem* it, int column);

    QHash<QString, QTreeWidgetItem*> items_;
    std::vector<QString> order_;  // keys in insertion order; index = position + 1
    QHash<QString, QIcon> icons_;  // by lower-case image key
    bool checkboxes_ = false;
    bool tooltips_ = true;
    int quiet_ = 0;  // > 0 while code changes check marks
};

}  // namespace ui
