#include "ui/keyed_tree.h"

#include "core/error.h"

#include <algorithm>

namespace ui {

namespace {
constexpr int key_role = Qt::UserRole + 1;
constexpr int image_role = Qt::UserRole + 2;
constexpr int index_role = Qt::UserRole + 3;

[[noreturn]] void refuse(const QString& what) { throw core::Error(core::err::function_args, what); }
}  // namespace

KeyedTree::KeyedTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
}

void KeyedTree::add_node(const QString& parent_key, int relation, const QString& key, const QString& text,
                         const QString& image) {
    if (key.isEmpty()) refuse(QStringLiteral("Пустой ключ узла"));
    if (items_.contains(key)) refuse(QStringLiteral("Ключ узла не уникален: ") + key);
    QTreeWidgetItem* parent = nullptr;
    if (!parent_key.isEmpty()) {
        if (relation != relation_child) refuse(QStringLiteral("Недопустимое отношение узлов"));
        parent = items_.value(parent_key);
        if (!parent) refuse(QStringLiteral("Нет узла с ключом ") + parent_key);
    }
    auto* it = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    it->setText(0, text);
    it->setData(0, key_role, key);
    order_.push_back(key);
    it->setData(0, index_role, static_cast<int>(order_.size()));
    items_.insert(key, it);
    if (!image.isEmpty()) set_node_image(key, image);
}

void KeyedTree::clear_nodes() {
    clear();
    items_.clear();
    order_.clear();
}

QTreeWidgetItem* KeyedTree::require(const QString& key) const {
    QTreeWidgetItem* it = items_.value(key);
    if (!it) refuse(QStringLiteral("Нет узла с ключом ") + key);
    return it;
}

QString KeyedTree::key_of(const QTreeWidgetItem* item) const {
    return item ? item->data(0, key_role).toString() : QString();
}

int KeyedTree::node_index(const QString& key) const { return require(key)->data(0, index_role).toInt(); }

QString KeyedTree::node_image(const QString& key) const { return require(key)->data(0, image_role).toString(); }

void KeyedTree::set_node_image(const QString& key, const QString& image) {
    QTreeWidgetItem* it = require(key);
    it->setData(0, image_role, image);
    it->setIcon(0, icons_.value(image.toLower()));
}

QString KeyedTree::node_text(const QString& key) const { return require(key)->text(0); }

QString KeyedTree::parent_key(const QString& key) const { return key_of(require(key)->parent()); }

QString KeyedTree::full_path(const QString& key) const {
    QStringList parts;
    for (const QTreeWidgetItem* it = require(key); it; it = it->parent()) parts.prepend(it->text(0));
    return parts.join(u'\\');
}

void KeyedTree::select_index(int index) {
    if (index < 1 || index > node_count()) refuse(QStringLiteral("Индекс узла вне диапазона"));
    select_key(order_[static_cast<size_t>(index - 1)]);
}

void KeyedTree::select_key(const QString& key) {
    QTreeWidgetItem* it = require(key);
    setCurrentItem(it);
    it->setSelected(true);
}

QString KeyedTree::selected_key() const {
    const QList<QTreeWidgetItem*> sel = selectedItems();
    return sel.isEmpty() ? key_of(currentItem()) : key_of(sel.front());
}

int KeyedTree::selected_index() const {
    const QString k = selected_key();
    return k.isEmpty() ? 0 : node_index(k);
}

}  // namespace ui
