#pragma once
// The grid's shortcut menu opened on a column without showing it: the
// chooser keeps the menu that was built and chooses a bar by its prompt.

#include "filter_fixture.h"  // readable QString in failures
#include "grid_fixture.h"

#include "grid/cell_box.h"
#include "grid/scolumn.h"
#include "ui/shortcut_menu.h"

#include <optional>

namespace grid_test {

class MenuTest : public GridTest {
protected:
    void TearDown() override {
        ui::set_menu_chooser({});
        GridTest::TearDown();
    }
    // Opens the menu on column i's cell; chooses `prompt` in menu `in` when given.
    ui::ShortcutMenu& menu_on(grid::smart_grid* g, int column, const QString& prompt = {},
                              const QString& in = QStringLiteral("shortcut")) {
        shown_.reset();
        ui::set_menu_chooser([&, prompt, in](const ui::ShortcutMenu& m) {
            shown_.emplace(m);
            if (prompt.isEmpty()) return ui::MenuChoice{};
            ui::ShortcutMenu* sub = shown_->menu_named(in);
            if (!sub) return ui::MenuChoice{};
            for (const ui::MenuBar& b : sub->bars())
                if (!b.separator && b.prompt == prompt) return ui::MenuChoice{in, b.number};
            ADD_FAILURE() << "no bar " << prompt.toStdString();
            return ui::MenuChoice{};
        });
        grid::SColumn* c = g->Columns(column);
        g->displayshotcutmenu(c->CurrentControl(), 10, 10);
        if (!shown_) shown_.emplace(QStringLiteral("none"));
        return *shown_;
    }
    bool opened() const { return shown_ && shown_->name() != QLatin1String("none"); }
    static std::vector<QString> prompts_of(ui::ShortcutMenu& m, const QString& name = QStringLiteral("shortcut")) {
        ui::ShortcutMenu* s = m.menu_named(name);
        return s ? s->prompts() : std::vector<QString>{};
    }
    static bool has(ui::ShortcutMenu& m, const QString& prompt) { return m.find(prompt) != nullptr; }
    static bool enabled(ui::ShortcutMenu& m, const QString& prompt) {
        const ui::MenuBar* b = m.find(prompt);
        return b && b->enabled;
    }
    std::optional<ui::ShortcutMenu> shown_;
};

}  // namespace grid_test
