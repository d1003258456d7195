#pragma once
// KeyedTree: a tree view whose nodes are reached by a text key, as the audit
// file's panes and the tree window use them. Keys are unique in a tree;
// adding a duplicate key or under a missing parent is an error, and callers
// rely on that refusal. Node indexes count from 1 in insertion order.

#include <QHash>
#include <QString>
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
    Q_INVOKABLE QString parent_key(const QString& key) const;  // "" for a top-level node
    // Node texts from the top down to the node, joined by "\".
    Q_INVOKABLE QString full_path(const QString& key) const;
    // Selects the node at the index (1-based, insertion order) or by key.
    Q_INVOKABLE void select_index(int index);
    Q_INVOKABLE void select_key(const QString& key);

    // The selected node; "" and 0 when none is selected.
    Q_INVOKABLE QString selected_key() const;
    Q_INVOKABLE int selected_index() const;

    QTreeWidgetItem* item(const QString& key) const { return items_.value(key); }
    QString key_of(const QTreeWidgetItem* item) const;

    // Pictures of nodes by image key ("File", "Table", ...); an unknown key shows none.
    void set_image(const QString& image_key, const QIcon& icon) { icons_.insert(image_key.toLower(), icon); }

private:
    QTreeWidgetItem* require(const QString& key) const;

    QHash<QString, QTreeWidgetItem*> items_;
    std::vector<QString> order_;  // keys in insertion order; index = position + 1
    QHash<QString, QIcon> icons_;  // by lower-case image key
};

}  // namespace ui
