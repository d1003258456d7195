/*
 * Turns a tree of menu bars into a QMenu and the picked action back into a menu name and bar
 * number. fill() stamps both on each action as properties, choice_of() reads them back, and
 * choose() finds the bar in the tree and runs it. An installed chooser replaces the QMenu but goes
 * through the same choose(), so both paths refuse the same bars. The bars hold the state and the
 * QMenu is a copy, which resync() brings up to date after a pick in a multi-choice submenu.
 */
#include "ui/shortcut_menu.h"

#include "ui/graphics.h"
#include "ui/prompts.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>

namespace ui {

namespace {

MenuChooser g_chooser;

// A menu whose checkable bars run without closing it.
class StayOpenMenu : public QMenu {
public:
    using QMenu::QMenu;
    std::function<void(QAction*)> on_pick;

protected:
    // The base handler would trigger the action and close the menu, so it is skipped for a
    // pickable action. The check mark is therefore not toggled here; it changes when resync()
    // copies the bar's state.
    void mouseReleaseEvent(QMouseEvent* e) override {
        QAction* a = activeAction();
        if (a && a->isEnabled() && !a->menu() && !a->isSeparator() && on_pick) {
            on_pick(a);
            return;
        }
        QMenu::mouseReleaseEvent(e);
    }
};

// "graphics\filtr.bmp" gives "filtr.bmp". Without a slash lastIndexOf() answers -1, and mid(0)
// keeps the whole name.
QString picture_name(const QString& design) {
    QString n = design;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return n.mid(n.lastIndexOf(QLatin1Char('/')) + 1);
}

void fill(QMenu* qm, const ShortcutMenu& menu) {
    qm->setObjectName(menu.name());
    qm->setToolTipsVisible(true);
    for (const MenuBar& b : menu.bars()) {
        if (b.separator) {
            QAction* s = qm->addSeparator();
            s->setProperty("menu", menu.name());
            s->setProperty("bar", b.number);
            continue;
        }
        QString text = b.prompt;
        // A single & would underline the next letter as a shortcut; doubled, it is shown as
        // itself.
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The toolkit reads a TAB as the start of the key label: one inside a
        // prompt (a cell value with TABs) is shown as a blank.
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
        if (!b.key_label.isEmpty()) text += QLatin1Char('\t') + b.key_label;
        QAction* a = nullptr;
        // A submenu is a child of the menu above it, so deleting the top menu frees the tree and
        // popup() can find submenus at any depth.
        if (b.submenu) {
            QMenu* sub = b.submenu->multi_choice() ? new StayOpenMenu(qm) : new QMenu(qm);
            fill(sub, *b.submenu);
            sub->setTitle(text);
            a = qm->addMenu(sub);
        } else {
            a = qm->addAction(text);
        }
        if (!b.picture.isEmpty()) a->setIcon(graphic(picture_name(b.picture)));
        a->setStatusTip(b.message);
        a->setEnabled(b.enabled);
        // In a multi-choice menu unchecked bars are checkable too, so that a later resync() can
        // show a mark on them.
        if (menu.multi_choice() || b.checked) {
            a->setCheckable(true);
            a->setChecked(b.checked);
        }
        a->setProperty("menu", menu.name());
        a->setProperty("bar", b.number);
    }
}

// Brings the actions of a shown menu in line with its bars again.
void resync(QMenu* qm, const ShortcutMenu& menu) {
    const auto actions = qm->actions();
    for (QAction* a : actions) {
        // Actions are matched by their stored number, not by position.
        const int n = a->property("bar").toInt();
        for (const MenuBar& b : menu.bars())
            if (b.number == n && !b.separator) {
                a->setEnabled(b.enabled);
                a->setChecked(b.checked);
            }
    }
}

// A null action, from a dismissed menu, gives bar 0.
MenuChoice choice_of(const QAction* a) {
    if (!a) return {};
    return MenuChoice{a->property("menu").toString(), a->property("bar").toInt()};
}

}  // namespace

ShortcutMenu::ShortcutMenu(QString name, bool multi_choice) : name_(std::move(name)), multi_(multi_choice) {}

// The number is the position plus one, which choose() relies on to index bars_. The reference
// points into the vector: finish with it before the next add, which may move the bars.
MenuBar& ShortcutMenu::add(const QString& prompt, std::function<void()> action) {
    MenuBar b;
    b.number = int(bars_.size()) + 1;
    b.prompt = prompt;
    b.action = std::move(action);
    bars_.push_back(std::move(b));
    return bars_.back();
}

MenuBar& ShortcutMenu::add_separator() {
    MenuBar& b = add(QString());
    b.separator = true;
    return b;
}

MenuBar& ShortcutMenu::add_submenu(const QString& prompt, std::shared_ptr<ShortcutMenu> submenu) {
    MenuBar& b = add(prompt);
    b.submenu = std::move(submenu);
    return b;
}

// Depth first: a submenu's bars are searched before the bars that follow it.
const MenuBar* ShortcutMenu::find(const QString& prompt) const {
    for (const MenuBar& b : bars_) {
        if (!b.separator && b.prompt == prompt) return &b;
        if (b.submenu)
            if (const MenuBar* f = b.submenu->find(prompt)) return f;
    }
    return nullptr;
}

std::vector<QString> ShortcutMenu::prompts() const {
    std::vector<QString> out;
    for (const MenuBar& b : bars_)
        if (!b.separator) out.push_back(b.prompt);
    return out;
}

// The first match wins, so menu names must be unique within a tree for a choice to reach its own
// bar.
ShortcutMenu* ShortcutMenu::menu_named(const QString& name) {
    if (name_ == name) return this;
    for (MenuBar& b : bars_)
        if (b.submenu)
            if (ShortcutMenu* m = b.submenu->menu_named(name)) return m;
    return nullptr;
}

bool ShortcutMenu::choose(const MenuChoice& c) {
    ShortcutMenu* m = menu_named(c.menu);
    if (!m || c.bar < 1 || c.bar > int(m->bars_.size())) return false;
    MenuBar& b = m->bars_[size_t(c.bar - 1)];
    if (b.separator || b.submenu || !b.enabled) return false;
    if (b.action) b.action();
    // The refresh of the menu that holds the bar runs, not that of the top menu, and after the
    // action, so it sees what the action changed.
    if (m->refresh) m->refresh(*m);
    return true;
}

MenuChoice ShortcutMenu::popup(std::optional<QPoint> at) {
    if (g_chooser) {
        const MenuChoice c = g_chooser(*this);
        return choose(c) ? c : MenuChoice{};
    }
    std::unique_ptr<QMenu> qm(new QMenu());
    fill(qm.get(), *this);
    MenuChoice last;
    // Multi-choice submenus run each pick at once and stay open.
    // StayOpenMenu has no meta-object of its own, so findChildren<StayOpenMenu*>
    // would answer every submenu: pick the real ones out by their C++ type.
    for (QMenu* child : qm->findChildren<QMenu*>()) {
        auto* sub = dynamic_cast<StayOpenMenu*>(child);
        if (!sub) continue;
        // The handler borrows last and sub, which both live until exec() below has returned. A
        // refused pick leaves last as it was.
        sub->on_pick = [this, sub, &last](QAction* a) {
            const MenuChoice c = choice_of(a);
            if (!choose(c)) return;
            last = c;
            if (ShortcutMenu* m = menu_named(c.menu)) resync(sub, *m);
        };
    }
    QObject::connect(qm.get(), &QMenu::hovered, qm.get(), [](QAction* a) {
        if (a && !a->statusTip().isEmpty()) ui::prompts().status(a->statusTip());
    });
    QAction* chosen = qm->exec(at ? *at : QCursor::pos());
    // Dismissing the menu still answers the last multi-choice pick, or bar 0 when there was none.
    if (!chosen) return last;
    const MenuChoice c = choice_of(chosen);
    return choose(c) ? c : last;
}

// No on_pick is set here, so multi-choice submenus close on a pick like ordinary ones. Without a
// parent the caller owns the menu.
QMenu* build_qmenu(const ShortcutMenu& menu, QWidget* parent) {
    auto* qm = new QMenu(parent);
    fill(qm, menu);
    return qm;
}

void set_menu_chooser(MenuChooser chooser) { g_chooser = std::move(chooser); }

}  // namespace ui
