/*
 * Shows a tree whose nodes are addressed by unique string keys or by 1-based numbers in the order
 * they were added. items_ finds the widget item for a key and order_ holds the sequence, so both
 * must change together with the tree itself. Key, image name, number and check mark are stored in
 * the item's own data roles. Changes made by code raise quiet_ while they write, which keeps
 * on_item_changed from reporting them; a user's tick, or toggle_check, goes through it and comes
 * out as NodeCheck.
 */
#include "ui/keyed_tree.h"

#include "core/error.h"

#include <QFont>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace ui {

namespace {
constexpr int key_role = Qt::UserRole + 1;
constexpr int image_role = Qt::UserRole + 2;
// Holds the 1-based position in order_.
constexpr int index_role = Qt::UserRole + 3;
// Set on a parent: its children are to be kept in text order.
constexpr int sorted_role = Qt::UserRole + 4;
constexpr int mark_role = Qt::UserRole + 5;  // the mark NodeCheck last told of

[[noreturn]] void refuse(const QString& what) { throw core::Error(core::err::function_args, what); }

struct AuditImage {
    const char* key;
    QRgb colour;
    const char* letter;
};
// One picture per image key of the audit file: a coloured tile with a letter.
constexpr AuditImage audit_images[] = {
    {"World", 0x2e7d32, "С"},    {"File", 0x607d8b, "Ф"},  {"Table", 0x1565c0, "Т"}, {"Excel", 0x2e7d32, "X"},
    {"Programm", 0x6a1b9a, "П"}, {"Word", 0x1976d2, "W"},  {"Photo", 0xef6c00, "К"}, {"Collapse", 0x8d6e63, "+"},
    {"Help", 0xf9a825, "?"},     {"Baza", 0x00838f, "Б"},  {"Del", 0xc62828, "×"},   {"Yes", 0x43a047, "✓"},
    {"Noy", 0xd84315, "!"},      {"Arxiv", 0x5d4037, "А"}, {"pdf", 0xb71c1c, "P"},   {"Text", 0x455a64, "Т"},
};

QIcon tile(QRgb colour, const QString& letter) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The table's colours have no alpha byte, but QColor built from a QRgb ignores alpha, so the
    // tile is opaque.
    p.setBrush(QColor(colour));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
    return QIcon(pm);
}
}  // namespace

KeyedTree::KeyedTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    connect(this, &QTreeWidget::itemChanged, this, &KeyedTree::on_item_changed);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it, int) {
        if (it) emit NodeClick(key_of(it));
    });
}

// All checks come before the item is created, so a refused call leaves the tree unchanged. An
// empty parent_key makes a top-level node, and relation is then not looked at.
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
    ++quiet_;
    auto* it = new QTreeWidgetItem;
    it->setText(0, text);
    it->setData(0, key_role, key);
    order_.push_back(key);
    // Taken after the push, so the first node gets 1 and key_at_index can subtract 1 to find it
    // again.
    it->setData(0, index_role, static_cast<int>(order_.size()));
    if (checkboxes_) {
        it->setCheckState(0, Qt::Unchecked);
        it->setData(0, mark_role, false);
    }
    if (parent) {
        if (parent->data(0, sorted_role).toBool()) {
            // Goes before the first sibling with a greater text, letter case ignored: between
            // "Ant" and "Cat", a new "bee" gets position 1. With no greater sibling it goes last,
            // so equal texts stay in the order they were added.
            int at = parent->childCount();
            for (int i = 0; i < parent->childCount(); ++i) {
                if (QString::localeAwareCompare(text.toLower(), parent->child(i)->text(0).toLower()) < 0) {
                    at = i;
                    break;
                }
            }
            parent->insertChild(at, it);
        } else {
            parent->addChild(it);
        }
    } else {
        addTopLevelItem(it);
    }
    items_.insert(key, it);
    --quiet_;
    // Must follow the insert into items_, because set_node_image looks the node up by its key.
    if (!image.isEmpty()) set_node_image(key, image);
}

// clear() deletes the items, so the pointers in items_ are dropped right after it. Numbering
// starts again at 1.
void KeyedTree::clear_nodes() {
    ++quiet_;
    clear();
    --quiet_;
    items_.clear();
    order_.clear();
}

// Throws for an unknown key and never returns null, which is why callers use the result unchecked.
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
    ++quiet_;
    it->setData(0, image_role, image);
    // An image name missing from icons_ gives an empty icon, but the name is still stored and
    // node_image returns it.
    it->setIcon(0, icons_.value(image.toLower()));
    --quiet_;
}

QString KeyedTree::node_text(const QString& key) const { return require(key)->text(0); }

void KeyedTree::set_node_text(const QString& key, const QString& text) {
    QTreeWidgetItem* it = require(key);
    ++quiet_;
    it->setText(0, text);
    --quiet_;
}

// Empty for a top-level node, since key_of turns a null item into an empty string.
QString KeyedTree::parent_key(const QString& key) const { return key_of(require(key)->parent()); }

// Walks from the node up to its root, putting each text in front: "Users" under "Tables" under
// "Base" gives Base\Tables\Users.
QString KeyedTree::full_path(const QString& key) const {
    QStringList parts;
    for (const QTreeWidgetItem* it = require(key); it; it = it->parent()) parts.prepend(it->text(0));
    return parts.join(u'\\');
}

QString KeyedTree::key_at_index(int index) const {
    if (index < 1 || index > node_count()) refuse(QStringLiteral("Индекс узла вне диапазона"));
    return order_[static_cast<size_t>(index - 1)];
}

void KeyedTree::select_index(int index) { select_key(key_at_index(index)); }

void KeyedTree::select_key(const QString& key) {
    QTreeWidgetItem* it = require(key);
    setCurrentItem(it);
    it->setSelected(true);
}

// Falls back to the current item when nothing is selected; empty when there is neither.
QString KeyedTree::selected_key() const {
    const QList<QTreeWidgetItem*> sel = selectedItems();
    return sel.isEmpty() ? key_of(currentItem()) : key_of(sel.front());
}

// 0 means no node, which cannot clash with a real number because those start at 1.
int KeyedTree::selected_index() const {
    const QString k = selected_key();
    return k.isEmpty() ? 0 : node_index(k);
}

// Switching on clears all marks, even if checkboxes were on already. No NodeCheck is sent for the
// marks lost.
void KeyedTree::set_checkboxes(bool on) {
    checkboxes_ = on;
    ++quiet_;
    for (QTreeWidgetItem* it : std::as_const(items_)) {
        if (on) {
            it->setCheckState(0, Qt::Unchecked);
            it->setData(0, mark_role, false);
        } else {
            // An invalid value removes the check state altogether, and with it the box; Unchecked
            // would leave an empty box on show.
            it->setData(0, Qt::CheckStateRole, QVariant());
        }
    }
    --quiet_;
}

bool KeyedTree::node_checked(const QString& key) const { return require(key)->checkState(0) == Qt::Checked; }

// Records the mark along with the state, so that a later, unrelated change of the item is not
// mistaken for a tick.
void KeyedTree::set_node_checked(const QString& key, bool on) {
    QTreeWidgetItem* it = require(key);
    ++quiet_;
    it->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    it->setData(0, mark_role, on);
    --quiet_;
}

// Leaves quiet_ alone on purpose of the signal: the state change passes through on_item_changed.
// An unknown key is refused even while checkboxes are off.
void KeyedTree::toggle_check(const QString& key) {
    QTreeWidgetItem* it = require(key);
    if (!checkboxes_) return;
    it->setCheckState(0, it->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);  // NodeCheck follows
}

// Lists keys in the order the nodes were added, which may differ from the order on screen.
QStringList KeyedTree::checked_keys() const {
    QStringList out;
    for (const QString& k : order_)
        if (items_.value(k)->checkState(0) == Qt::Checked) out << k;
    return out;
}

// Compares the check state with the mark last reported. A tick on a node with mark false gives on
// = true, stores true and emits once; a following change of text or font finds both equal and
// returns.
void KeyedTree::on_item_changed(QTreeWidgetItem* it, int column) {
    if (quiet_ > 0 || !checkboxes_ || column != 0 || !it) return;
    const bool on = it->checkState(0) == Qt::Checked;
    // itemChanged comes for every data change; only a changed mark is a check.
    const QVariant was = it->data(0, mark_role);
    if (was.isValid() && was.toBool() == on) return;
    // Storing the mark is itself a data change and would call this slot again.
    ++quiet_;
    it->setData(0, mark_role, on);
    --quiet_;
    emit NodeCheck(key_of(it), on);
}

bool KeyedTree::node_bold(const QString& key) const { return require(key)->font(0).bold(); }

void KeyedTree::set_node_bold(const QString& key, bool on) {
    QTreeWidgetItem* it = require(key);
    QFont f = it->font(0);
    f.setBold(on);
    ++quiet_;
    it->setFont(0, f);
    --quiet_;
}

// A node that was never coloured has no brush and is reported as white.
QColor KeyedTree::node_back_color(const QString& key) const {
    const QBrush b = require(key)->background(0);
    return b.style() == Qt::NoBrush ? QColor(Qt::white) : b.color();
}

void KeyedTree::set_node_back_color(const QString& key, const QColor& c) {
    QTreeWidgetItem* it = require(key);
    ++quiet_;
    it->setBackground(0, c);
    --quiet_;
}

// Sorts the present children once and leaves the flag on the parent, by which add_node places
// later ones. Switching it off keeps the current order and lets new children go to the end.
void KeyedTree::set_children_sorted(const QString& key, bool on) {
    QTreeWidgetItem* it = require(key);
    ++quiet_;
    it->setData(0, sorted_role, on);
    if (on) it->sortChildren(0, Qt::AscendingOrder);
    --quiet_;
}

bool KeyedTree::children_sorted(const QString& key) const { return require(key)->data(0, sorted_role).toBool(); }

bool KeyedTree::node_expanded(const QString& key) const { return require(key)->isExpanded(); }

void KeyedTree::set_node_expanded(const QString& key, bool on) { require(key)->setExpanded(on); }

void KeyedTree::expand_all_nodes() { expandAll(); }

void KeyedTree::collapse_all_nodes() { collapseAll(); }

// Opens the ancestors only; the node's own expanded state stays as it was.
void KeyedTree::ensure_visible(const QString& key) {
    QTreeWidgetItem* it = require(key);
    for (QTreeWidgetItem* p = it->parent(); p; p = p->parent()) p->setExpanded(true);
    scrollToItem(it);
}

// Empty when the position is over no node.
QString KeyedTree::hit_test(const QPoint& viewport_pos) const { return key_of(itemAt(viewport_pos)); }

void KeyedTree::use_audit_images() {
    for (const AuditImage& i : audit_images)
        set_image(QLatin1String(i.key), tile(i.colour, QString::fromUtf8(i.letter)));
}

QStringList KeyedTree::audit_image_keys() {
    QStringList out;
    for (const AuditImage& i : audit_images) out << QLatin1String(i.key);
    return out;
}

void KeyedTree::keyPressEvent(QKeyEvent* e) {
    // Space is not passed on to the base class, so one press toggles the mark just once. With a
    // modifier, or without checkboxes, it takes the normal route.
    if (e->key() == Qt::Key_Space && e->modifiers() == Qt::NoModifier && checkboxes_) {
        if (QTreeWidgetItem* it = currentItem()) toggle_check(key_of(it));
        e->accept();
        return;
    }
    QTreeWidgetItem* before = currentItem();
    QTreeWidget::keyPressEvent(e);
    // Moving to another node by keyboard counts as a click on it; a key that leaves the current
    // node unchanged sends nothing.
    if (currentItem() && currentItem() != before) emit NodeClick(key_of(currentItem()));
}

bool KeyedTree::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ToolTip && !tooltips_) {
        e->ignore();
        // Returning true ends the handling here, so the base class gets no chance to show a
        // tooltip.
        return true;
    }
    return QTreeWidget::viewportEvent(e);
}

}  // namespace ui
