#pragma once
// A table in session 1 shown in a grid window opened through the window
// registry, offscreen, with scripted prompts.

#include "core/vars.h"
#include "grid/grid_model.h"
#include "grid/grid_window.h"
#include "grid/smart_grid.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/prompts.h"
#include "ui/scripted_prompts.h"

#include <QApplication>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace grid_test {

using core::Value;

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        prompts = std::make_shared<ui::ScriptedPrompts>();
        ui::set_prompts(prompts);
        grid::register_grid_window();
    }
    void TearDown() override {
        ui::forms().clear_for_tests();
        for (int id : tables::sessions()) tables::session(id).close_all();
        core::vars().clear_for_tests();
        ui::set_prompts(nullptr);
    }
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name + QStringLiteral(".dbf"); }

    // n rows: name (C 20), amount (N 12,2), dt (D), note (M), flag (L).
    // name cycles through a few words; amount = i * 1.25; dt = 2024-01-01 + i days.
    tables::Cursor& table(int n, const QString& alias = QStringLiteral("t")) {
        auto& c = tables::session(1).create_table(
            path(alias), {{"name", 'C', 20}, {"amount", 'N', 12, 2}, {"dt", 'D'}, {"note", 'M'}, {"flag", 'L'}},
            {.alias = alias, .area = 0});
        static const char* words[] = {"Ромашка", "Лютик", "Василёк", "Астра"};
        tables::Cursor::Appender app(c);
        for (int i = 1; i <= n; ++i)
            app.add({Value::text(QString::fromUtf8(words[i % 4])), Value::number(i * 1.25, 12, 2),
                     Value::date(QDate(2024, 1, 1).addDays(i)), Value::memo(QStringLiteral("заметка %1").arg(i)),
                     Value::logical(i % 2 == 0)});
        app.flush();
        c.go_top();
        return c;
    }
    // Opens alias in a grid window of the given size, shown offscreen.
    grid::grid_window* open(const QString& alias = QStringLiteral("t"), QSize size = QSize(800, 600)) {
        auto* w = qobject_cast<grid::grid_window*>(
            ui::forms().open(QStringLiteral("grid_window"), {Value::text(alias), Value::number(1)}));
        if (!w) return nullptr;
        w->resize(size);
        w->show();
        QApplication::processEvents();
        return w;
    }
    static grid::smart_grid* grid_of(grid::grid_window* w) { return w->grdlistdocum(); }
    // Lets the row set finish its count.
    static void settle(grid::smart_grid* g) {
        EXPECT_TRUE(QTest::qWaitFor([g] { return g->grid_model()->complete(); }, 10000));
        QApplication::processEvents();
    }
    // The record numbers the grid shows, top to bottom.
    static std::vector<qint64> shown(grid::smart_grid* g) {
        settle(g);
        std::vector<qint64> out;
        for (int r = 0; r < g->grid_model()->rowCount(); ++r) out.push_back(g->recno_of_row(r));
        return out;
    }
    // A double-click on the header of column i (1-based), Shift held or not.
    static void dbl_header(grid::smart_grid* g, int column, bool shift = false) {
        QHeaderView* h = g->horizontalHeader();
        const int logical = column - 1;
        const QPoint p(h->sectionViewportPosition(logical) + h->sectionSize(logical) / 2, h->height() / 2);
        const Qt::KeyboardModifiers m = shift ? Qt::ShiftModifier : Qt::NoModifier;
        QTest::mousePress(h->viewport(), Qt::LeftButton, m, p);
        QTest::mouseRelease(h->viewport(), Qt::LeftButton, m, p);
        QTest::mouseDClick(h->viewport(), Qt::LeftButton, m, p);
        settle(g);
    }

    QTemporaryDir dir;
    std::shared_ptr<ui::ScriptedPrompts> prompts;
};

}  // namespace grid_test
