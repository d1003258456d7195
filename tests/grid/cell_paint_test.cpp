// The grid's cells drawn by its own delegate look exactly as the style's
// item drawing makes them: the same pixels for fitting and elided texts,
// numbers on the right, the current row's colour and selected cells, on the
// first paint and on a repaint from the kept layouts, also when the texts of
// the first screen were laid out on worker threads before it.
#include "grid_fixture.h"

#include "grid/cell_delegate.h"

#include <QImage>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>

using core::Value;
using grid_test::GridTest;

namespace {

QImage cells_of(grid::smart_grid* g) {
    g->viewport()->repaint();
    return g->viewport()->grab().toImage();
}

// The same cells drawn by the style's own item delegate.
QImage as_the_style_draws(grid::smart_grid* g) {
    QAbstractItemDelegate* own = g->itemDelegate();
    auto* stock = new QStyledItemDelegate(g);
    g->setItemDelegate(stock);
    const QImage styled = cells_of(g);
    g->setItemDelegate(own);
    delete stock;
    return styled;
}

}  // namespace

TEST_F(GridTest, CellsLookAsTheStyleDrawsThem) {
    auto& c = tables::session(1).create_table(
        path("p"),
        {{"name", 'C', 254}, {"amount", 'N', 14, 2}, {"dt", 'D'}, {"note", 'M'}, {"code", 'C', 6}, {"edge", 'C', 20}},
        {.alias = "p", .area = 0});
    {
        tables::Cursor::Appender app(c);
        const char* names[] = {
            "ООО «Ромашка-1234»", "Арендная плата за 12 2024 по договору № 77123", "Ёлкин Д.М.", "",
            "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW iiiiiiiiii", "Лютик",
            // Long texts, also of narrow letters only, cut in a narrow cell.
            "Оплата аренды помещения по договору № 15 от 01.02.2024, в т.ч. НДС 20 % "
            "Оплата аренды помещения по договору № 15 от 01.02.2024, в т.ч. НДС 20 % "
            "Оплата аренды помещения по договору № 15 от 01.02.2024, в т.ч. НДС 20 %",
            "il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il."
            "il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il."
            "il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il.il",
            "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"};
        for (int i = 0; i < 30; ++i)
            app.add({Value::text(QString::fromUtf8(names[i % 9])), Value::number(i * 1234.5 - 700, 14, 2),
                     Value::date(QDate(2024, 1, 1).addDays(i)), Value::memo(QStringLiteral("заметка %1").arg(i)),
                     Value::text(QStringLiteral("60.%1").arg(i % 3)),
                     // Texts a letter longer each row: one of them just fits its cell.
                     Value::text(QStringLiteral("Шщ0").repeated(1 + i / 3).left(1 + i % 15))});
        app.flush();
        c.go(3);
    }
    auto* w = open(QStringLiteral("p"), QSize(900, 500));
    ASSERT_TRUE(w);
    grid::smart_grid* g = grid_of(w);
    settle(g);
    // Narrow and wide columns: texts that fit, that are cut, and the cell's own font.
    const int widths[] = {90, 60, 200, 45, 30, 57};
    for (int k = 0; k < 6; ++k) g->Columns(k + 1)->set_Width(widths[k]);
    g->Columns(3)->FontBold = true;
    g->selectionModel()->select(g->grid_model()->index(5, 0), QItemSelectionModel::Select);
    g->selectionModel()->select(g->grid_model()->index(6, 1), QItemSelectionModel::Select);
    QApplication::processEvents();

    const QImage first = cells_of(g), again = cells_of(g);
    const QImage styled = as_the_style_draws(g);

    ASSERT_FALSE(styled.isNull());
    EXPECT_EQ(first.size(), styled.size());
    EXPECT_TRUE(first == styled) << "the first paint differs from the style's";
    EXPECT_TRUE(again == styled) << "a repaint from the kept layouts differs from the style's";
}

// Texts elided at many widths, with pairs the font kerns, ligatures, signs
// and a letter from another font: the same pixels as the style's eliding.
TEST_F(GridTest, ElidedTextsLookAsTheStyleDrawsThemAtEveryWidth) {
    auto& c = tables::session(1).create_table(path("k"), {{"a", 'C', 120}, {"b", 'C', 120}}, {.alias = "k", .area = 0});
    {
        tables::Cursor::Appender app(c);
        const char* texts[] = {"AVATAR To Ty Wa LT Yo P. V.A. «Ромашка»", "office affine flow fifty-fifty",
                               "ГАРАНТ Тютчев Г.А. УФК Ъ ЯЯ ТУ-16",       "ООО поставка услуги 62.01 НДС 20 %",
                               "№ 77123 от 01.02.2024 — аванс…",          "Ω≈ אב 中文 mixed ℕ",
                               "iiiiiiiiiiiiiiiiiiiiiiiiiiiii",           "WWWWWWWWWWWWWWWW"};
        for (int i = 0; i < 16; ++i)
            app.add({Value::text(QString::fromUtf8(texts[i % 8])), Value::text(QString::fromUtf8(texts[(i + 3) % 8]))});
        app.flush();
    }
    auto* w = open(QStringLiteral("k"), QSize(900, 500));
    ASSERT_TRUE(w);
    grid::smart_grid* g = grid_of(w);
    settle(g);
    for (int width = 14; width <= 160; width += 9) {
        g->Columns(1)->set_Width(width);
        g->Columns(2)->set_Width(width + 4);
        QApplication::processEvents();
        const QImage first = cells_of(g);
        const QImage styled = as_the_style_draws(g);
        EXPECT_TRUE(first == styled) << "cells " << width << " pixels wide differ from the style's";
    }
}

// The first screen's texts are laid out on the text workers while the window
// is shown; its paint draws them: the same pixels as the style's, also for
// kerned pairs, ligatures, a right-to-left run, a bold column and letters from
// a fallback font (those are laid out by the paint itself).
TEST_F(GridTest, TextsLaidOutAheadOfTheFirstPaintLookAsTheStyleDrawsThem) {
    auto& c = tables::session(1).create_table(path("a"), {{"a", 'C', 120}, {"b", 'C', 120}, {"n", 'N', 12, 2}},
                                              {.alias = "a", .area = 0});
    {
        tables::Cursor::Appender app(c);
        const char* texts[] = {"AVATAR To Ty Wa LT Yo P. V.A. «Ромашка»",
                               "office affine flow fifty-fifty",
                               "ГАРАНТ Тютчев Г.А. УФК Ъ ЯЯ ТУ-16",
                               "ООО поставка услуги 62.01 НДС 20 %",
                               "№ 77123 от 01.02.2024 — аванс…",
                               "Ω≈ אב 中文 mixed ℕ",
                               "Шщ0",
                               "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"};
        for (int i = 0; i < 24; ++i)
            app.add({Value::text(QString::fromUtf8(texts[i % 8])), Value::text(QString::fromUtf8(texts[(i + 3) % 8])),
                     Value::number(i * 977.25 - 3000, 12, 2)});
        app.flush();
    }
    auto* w = qobject_cast<grid::grid_window*>(
        ui::forms().open(QStringLiteral("grid_window"), {Value::text(QStringLiteral("a")), Value::number(1)}));
    ASSERT_TRUE(w);
    grid::smart_grid* g = grid_of(w);
    g->Columns(1)->set_Width(75);
    g->Columns(2)->set_Width(260);
    g->Columns(2)->FontBold = true;
    w->resize(900, 500);
    w->show();
    auto* own = qobject_cast<grid::cell_delegate*>(g->itemDelegate());
    ASSERT_TRUE(own);
    settle(g);
    const QImage first = cells_of(g);
    EXPECT_GT(own->prepared_drawn(), 24) << "the first screen was not laid out ahead";
    const QImage styled = as_the_style_draws(g);
    ASSERT_FALSE(styled.isNull());
    EXPECT_TRUE(first == styled) << "texts laid out ahead differ from the style's";
}

// A window closed before its first paint leaves its texts to the workers,
// which drop them; the next window lays out its own.
TEST_F(GridTest, AWindowClosedBeforeItsFirstPaintLeavesTheWorkersSound) {
    auto& c = tables::session(1).create_table(path("q"), {{"a", 'C', 40}}, {.alias = "q", .area = 0});
    {
        tables::Cursor::Appender app(c);
        for (int i = 0; i < 200; ++i) app.add({Value::text(QStringLiteral("строка %1 текст").arg(i))});
        app.flush();
    }
    for (int round = 0; round < 3; ++round) {
        auto* w = qobject_cast<grid::grid_window*>(
            ui::forms().open(QStringLiteral("grid_window"), {Value::text(QStringLiteral("q")), Value::number(1)}));
        ASSERT_TRUE(w);
        w->resize(700, 500);
        w->show();
        delete w;
    }
    auto* w = open(QStringLiteral("q"), QSize(700, 500));
    ASSERT_TRUE(w);
    grid::smart_grid* g = grid_of(w);
    settle(g);
    const QImage shown = cells_of(g);
    EXPECT_FALSE(shown.isNull());
    EXPECT_EQ(g->grid_model()->data(g->grid_model()->index(0, 0), Qt::DisplayRole).toString(),
              QStringLiteral("строка 0 текст"));
}
