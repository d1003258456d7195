// The grid's shortcut menu: its bars and captions for each column type and
// state, its submenus, the commands it reaches, and the hot-key help.
#include "grid_menu_fixture.h"

#include "core/vars.h"
#include "grid/grid_menu.h"
#include "grid/grid_window.h"
#include "ui/form.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

using core::Value;
using grid_test::MenuTest;

namespace {
// The chooser in menu_on compares a bar's whole prompt with the one asked for, so these captions
// must match to the last space and quote mark; a bar that differs by one character counts as
// absent.
const QString kEmpty = QStringLiteral("установить фильтр (пустое поле)");
const QString kZero = QStringLiteral("установить фильтр: =0'");
const QString kPeriod = QStringLiteral("установить фильтр периода даты c .....  по .....");
const QString kMore = QStringLiteral("дополнительные фильтры данных");
const QString kSort1 = QStringLiteral("снять сортировку по колонке");
const QString kSortAll = QStringLiteral("снять сортировку по всем колонкам");
}  // namespace

TEST_F(MenuTest, TextColumnMenuHoldsItsBarsInOrderWithTheCellValue) {
    table(5);  // row 1: name "Лютик"
    auto* g = grid_of(open());
    // menu_on returns a reference into shown_, which the next menu_on resets and fills again.
    // Finish the checks on one menu before opening another through the fixture.
    auto& m = menu_on(g, 1);
    // When the grid never asks the chooser, menu_on hands back an empty menu named "none" instead
    // of failing. This assertion tells that case apart from a real menu with wrong bars.
    ASSERT_TRUE(opened());
    const std::vector<QString> expected = {
        "редактор ячейки",
        "(процедуры) ",
        "(трансформация МСФО) ",
        "редактирование записи",
        kEmpty,
        "установить фильтр: =ISNULL'",
        "установить фильтр: не =ISNULL'",
        "установить фильтр: 'Лютик'",
        "установить фильтр: не 'Лютик'",
        "установить фильтр: не ''",
        "снять фильтр по колонке",
        "снять фильтры по всем колонкам",
        "вывести итог по столбцу таблицы NAME",
        "вывести итоги по всем столбцам таблицы",
        "заморозить колонку NAME",
        "график по кол-ву ресурса...",  // the column amount: captions compare without letter case
        "печать отчета...",
        "редактирование отчета...",
        "работа с файлами ...",
        "работа с текстовым файлом ... ",
        "настройки таблицы"};
    // The comparison is of whole lists, so a bar added, dropped, renamed or moved in the grid's
    // menu has to be changed here as well.
    EXPECT_EQ(prompts_of(m), expected);
    // Separators stand where the design puts them: none doubled, none first or last.
    const auto& bars = m.bars();
    EXPECT_FALSE(bars.front().separator);
    EXPECT_FALSE(bars.back().separator);
    for (size_t i = 1; i < bars.size(); ++i) EXPECT_FALSE(bars[i].separator && bars[i - 1].separator) << i;
    // The opening keeps the record of the row and the position.
    EXPECT_EQ(g->Recno, 1);
    // 10 is the x that menu_on passes to displayshotcutmenu, so the grid must have stored the
    // point it was given.
    EXPECT_EQ(g->lnMouseX, 10);
}

TEST_F(MenuTest, BarsFollowTheColumnTypeAndState) {
    table(5);
    auto* g = grid_of(open());
    // Number: the zero filter, no empty-field filter; value as text.
    auto& n = menu_on(g, 2);
    EXPECT_TRUE(has(n, kZero));
    EXPECT_FALSE(has(n, kEmpty));
    // The amounts of the test table go up by 1.25 a record, so row 1 holds 1.25, and the caption
    // carries it as text between quotes like any other value.
    EXPECT_TRUE(has(n, "установить фильтр: '1.25'"));
    EXPECT_FALSE(has(n, kSort1));
    // Date: the period bar.
    EXPECT_TRUE(has(menu_on(g, 3), kPeriod));
    EXPECT_FALSE(has(menu_on(g, 2), kPeriod));
    // Memo without a total: no totals bars at all.
    auto& memo = menu_on(g, 4);
    EXPECT_TRUE(has(memo, kEmpty));
    EXPECT_FALSE(has(memo, "вывести итог по столбцу таблицы NOTE"));
    EXPECT_FALSE(has(memo, "скрыть итог по столбцу NOTE"));
    // Sorted: both sort bars, enabled.
    dbl_header(g, 2);
    // The double click on the header must really have sorted the column, which shows as a non-zero
    // Order_Number. Otherwise the missing sort bars would be blamed on the menu.
    ASSERT_NE(g->Columns(2)->Order_Number, 0);
    auto& sorted = menu_on(g, 2);
    EXPECT_TRUE(enabled(sorted, kSort1));
    EXPECT_TRUE(enabled(sorted, kSortAll));
    // A grid that cannot sort: both bars stand, greyed.
    g->clearorder();
    g->IsCanSort = false;
    auto& nosort = menu_on(g, 1);
    EXPECT_TRUE(has(nosort, kSort1));
    EXPECT_FALSE(enabled(nosort, kSort1));
    EXPECT_FALSE(enabled(nosort, kSortAll));
    g->IsCanSort = true;
    // Filtered: the bar with the column's filter text.
    menu_on(g, 1, "установить фильтр: 'Лютик'");
    // menu_on also carries out a choice: the chooser returns the bar's number and the grid runs
    // its command before the call comes back, so the filter can be checked at once.
    EXPECT_FALSE(g->Columns(1)->Filtr_Value.isEmpty());
    // The expected caption is built from the column's own filter text, cut to 50 characters as
    // captions are, so the test does not depend on how that text is worded.
    EXPECT_TRUE(has(menu_on(g, 1), "установить фильтр: не '" + g->Columns(1)->Filtr_Column().left(50) + "'"));
    menu_on(g, 1, "снять фильтры по всем колонкам");
    // The removal for all columns is chosen from the menu of the filtered column itself, and must
    // leave its Filtr_Value empty.
    EXPECT_TRUE(g->Columns(1)->Filtr_Value.isEmpty());
}

TEST_F(MenuTest, TotalsBarsForShownTotalsAndMemoColumns) {
    table(5);
    auto* g = grid_of(open());
    menu_on(g, 2, "вывести итог по столбцу таблицы AMOUNT");
    // Choosing the bar sets the column's Aggregate, and that is the state the next menu reads. The
    // recalculating and hiding bars below mean nothing if it stayed empty.
    ASSERT_FALSE(g->Columns(2)->Aggregate.isEmpty());
    auto& m = menu_on(g, 2);
    EXPECT_TRUE(has(m, "сделать перерасчет итога по столбцу таблицы AMOUNT"));
    EXPECT_TRUE(has(m, "сделать перерасчет итогов по всем столбцам таблицы"));
    EXPECT_TRUE(has(m, "скрыть итог по столбцу AMOUNT"));
    EXPECT_TRUE(has(m, "скрыть итоги по всем столбцам"));
    // Showing and hiding exclude one another: once the total is shown, the bar that brought it is
    // gone from the menu.
    EXPECT_FALSE(has(m, "вывести итог по столбцу таблицы AMOUNT"));
    // A memo column with a total: only the two hiding bars.
    g->Columns(4)->Aggregate = QStringLiteral("COUNT");
    // The memo's Aggregate is set directly because its menu offers no bar to show a total, as
    // BarsFollowTheColumnTypeAndState checks. Such a total can be taken away from the menu but not
    // recalculated.
    auto& memo = menu_on(g, 4);
    EXPECT_TRUE(has(memo, "скрыть итог по столбцу NOTE"));
    EXPECT_FALSE(has(memo, "сделать перерасчет итога по столбцу таблицы NOTE"));
    menu_on(g, 2, "скрыть итоги по всем столбцам");
    EXPECT_TRUE(g->Columns(2)->Aggregate.isEmpty());
}

TEST_F(MenuTest, FreezingOffersTheOppositeForTheFrozenColumnOnly) {
    table(5);
    auto* g = grid_of(open());
    // The bar names the column by the first word of its header in upper case: "Сумма операции"
    // gives "СУММА", and the second word is left out.
    g->Columns(2)->SHeader1->set_Caption(QStringLiteral("Сумма операции"));
    menu_on(g, 2, "заморозить колонку СУММА");
    // LockColumns holds the number of the column chosen for freezing, here 2, and goes back to 0
    // when nothing is frozen.
    EXPECT_EQ(g->LockColumns(), 2);
    EXPECT_TRUE(has(menu_on(g, 2), "разморозить колонку СУММА"));
    // Column 1 stands to the left of the frozen column 2 but is not the one that was chosen, so
    // its menu still offers to freeze it.
    EXPECT_TRUE(has(menu_on(g, 1), "заморозить колонку NAME"));
    menu_on(g, 2, "разморозить колонку СУММА");
    EXPECT_EQ(g->LockColumns(), 0);
}

TEST_F(MenuTest, LongAndNullValuesAndUnboundColumns) {
    // The text field is 120 wide so that a value longer than the 50 characters of a caption fits,
    // and opt accepts nulls so that the second column can hold one.
    auto& c = tables::session(1).create_table(path("v"), {{"txt", 'C', 120}, {"opt", 'N', 10, 2, true}},
                                              {.alias = "v", .area = 0});
    // 70 characters in two letters: the caption's first 50 are 30 "ж" and 20 "я", so a filter
    // built from the caption would lack the last 20 "я" and fail the check of the whole value.
    const QString long_text = QString(30, u'ж') + QString(40, u'я');
    c.append({Value::text(long_text), Value::null('N')});
    c.go_top();
    auto* g = grid_of(open("v"));
    // The caption shows the first 50 characters, the filter takes the whole value.
    auto& m = menu_on(g, 1);
    const QString cut = "установить фильтр: '" + long_text.left(50) + "'";
    // The bar must exist under the shortened caption before it is chosen, since the same string is
    // the key menu_on looks for.
    ASSERT_TRUE(has(m, cut));
    menu_on(g, 1, cut);
    // A text column's value is matched upper-cased, between square brackets, whole.
    const QString f = g->Columns(1)->Filtr_Value;
    EXPECT_TRUE(f.contains(QStringLiteral("[*") + long_text.toUpper() + QStringLiteral("*]"))) << f.toStdString();
    EXPECT_FALSE(f.contains(long_text)) << "the value as typed, not upper-cased";
    // A null cell: the negated bar with an empty text, no value bar, no extra filters.
    g->SelText = QStringLiteral("x");
    auto& n = menu_on(g, 2);
    EXPECT_TRUE(has(n, "установить фильтр: не ''"));
    EXPECT_TRUE(has(n, kZero));
    // SelText is filled just above, and selected text normally brings the extra filters. Their
    // absence here is therefore due to the null cell and not to an empty selection.
    EXPECT_FALSE(has(n, kMore));
    // A column bound to nothing: filter bars greyed; typed bars absent.
    g->Columns(2)->set_ControlSource(QString());
    // The table field is still there; just the column's link to it is gone. The bars that depend
    // on a field type disappear, while the general filter bars stay in place but cannot be chosen.
    auto& u = menu_on(g, 2);
    EXPECT_FALSE(enabled(u, "установить фильтр: =ISNULL'"));
    EXPECT_FALSE(enabled(u, "установить фильтр: не ''"));
    EXPECT_FALSE(has(u, kZero));
    EXPECT_TRUE(has(u, "вывести итог по столбцу таблицы OPT"));
}

TEST_F(MenuTest, ExtraFiltersSubmenuNeedsASelectedText) {
    table(5);
    auto* w = open();
    auto* g = grid_of(w);
    auto* panel = qobject_cast<grid::grid_window*>(w)->panel();
    // The search box and the clipboard get different texts from the selection, so each pair of
    // bars in the submenu shows which source it took its text from.
    panel->text1()->setText(QStringLiteral("Лют"));
    QApplication::clipboard()->setText(QStringLiteral("Аст"));
    EXPECT_FALSE(has(menu_on(g, 1), kMore));  // search and clipboard texts alone do not bring it
    g->SelText = QStringLiteral(" ют ");
    auto& m = menu_on(g, 1);
    const std::vector<QString> expected = {
        "установить фильтр по выд.фрагм.: 'ют'", "установить фильтр по выд.фрагм.: не 'ют'",
        "установить фильтр по фрагм.: 'Лют'",    "установить фильтр по фрагм.: не 'Лют'",
        "фильтр буфера обмена: 'Аст'",           "фильтр буфера обмена: не 'Аст'"};
    // The selection " ют " has a space on either side and the captions show 'ют', so the text is
    // trimmed before it is used. The order is selection, search box, clipboard, each with its
    // negation.
    EXPECT_EQ(prompts_of(m, "selectfiltrer"), expected);
    // Numbers also get greater and less.
    auto& n = menu_on(g, 2);
    EXPECT_TRUE(has(n, "установить фильтр: > '1.25'"));
    // The clipboard is read when the bar is chosen.
    QApplication::clipboard()->setText(QStringLiteral("Аст"));
    // menu_on cannot be used here, because the clipboard has to change between the building of the
    // menu and the choice. This chooser does it at that very moment.
    ui::set_menu_chooser([](const ui::ShortcutMenu& m) {
        QApplication::clipboard()->setText(QStringLiteral("Лютик"));
        // The bar is still found under 'Аст', since its caption was fixed when the menu was built,
        // although the clipboard already holds "Лютик".
        return ui::MenuChoice{"selectfiltrer", m.find("фильтр буфера обмена: 'Аст'")->number};
    });
    g->displayshotcutmenu(g->Columns(1)->CurrentControl(), 1, 1);
    // Records 1 and 5 hold "Лютик". A filter that used the text from the caption would have kept
    // the names with "Аст" in them instead.
    EXPECT_EQ(shown(g), (std::vector<qint64>{1, 5}));
}

TEST_F(MenuTest, RecordEditingSubmenuFollowsMarking) {
    table(5);
    auto* g = grid_of(open());
    g->IsMultiSelect = false;
    auto& plain = menu_on(g, 1);
    // With marking switched off the submenu holds these six bars and nothing about marked records;
    // the exact list would catch one that slipped in.
    EXPECT_EQ(prompts_of(plain, "zapis"),
              (std::vector<QString>{"выделить всю запись ", "копировать выделенное значение", "копировать столбец",
                                    "установка значения ячейки по умолчанию (вверх)",
                                    "установка значения ячейки по умолчанию (все записи)",
                                    "установка значения ячейки по умолчанию (вниз)"}));
    // The status line says that fills down and up go by record numbers.
    for (const char* bar :
         {"установка значения ячейки по умолчанию (вниз)", "установка значения ячейки по умолчанию (вверх)"})
        EXPECT_TRUE(plain.find(bar)->message.contains("по номерам записей, а не по порядку строк на экране")) << bar;
    EXPECT_EQ(plain.find("выделить всю запись ")->key_label, "ctrl+a");
    EXPECT_EQ(plain.find("копировать выделенное значение")->key_label, "ctrl+c");
    g->IsMultiSelect = true;
    auto& none = menu_on(g, 1);
    EXPECT_TRUE(has(none, "выделить записи (все)"));
    EXPECT_TRUE(has(none, "удалить записи"));
    // IsMultiSelect alone brings the bars for marking and deleting, but not the one for unmarking,
    // as no record is marked yet.
    EXPECT_FALSE(has(none, "отменить выделение записи (всех)"));
    // With a marked-records cursor holding a row: the unmarking and the four edit bars.
    auto& marks = tables::session(1).create_cursor(g->cr_SelectedRecords, {{"Recno", 'N', 10}, {"num", 'N', 10}});
    marks.append({Value::number(1), Value::number(1)});
    auto& m = menu_on(g, 1);
    EXPECT_TRUE(has(m, "отменить выделение записи (всех)"));
    // Two states work apart here: a row in the cursor makes the bar appear, and the text in
    // SelectedRecNo makes it available. With the row alone it is shown greyed.
    EXPECT_FALSE(enabled(m, "удалить выделенные записи"));  // SelectedRecNo is empty
    // Record numbers are kept in this string in angle brackets, so record 1 is written as "<1>".
    g->SelectedRecNo = QStringLiteral("<1>");
    EXPECT_TRUE(enabled(menu_on(g, 1), "удалить выделенные записи"));
    // The copy bar puts the cell's value on the clipboard.
    menu_on(g, 1, "копировать выделенное значение", "zapis");
    EXPECT_EQ(QApplication::clipboard()->text(), "Лютик");
}

TEST_F(MenuTest, ChartBarsStandOnceInTheOrderOfTheirFirstColumn) {
    table(3);
    auto* g = grid_of(open());
    // Captions choose the charts: "amount_1" asks for the resource chart, while "SUM_D" and
    // "sum_k" both ask for the sums chart, which must still be listed once.
    g->Columns(1)->SHeader1->set_Caption(QStringLiteral("amount_1"));
    g->Columns(2)->SHeader1->set_Caption(QStringLiteral("SUM_D"));
    g->Columns(3)->SHeader1->set_Caption(QStringLiteral("sum_k"));
    g->Columns(4)->SHeader1->set_Caption(QStringLiteral("SUM"));  // too short for a sums chart
    auto p = prompts_of(menu_on(g, 1));
    // For a missing caption this gives the size of the list, which is past every real position.
    // The order check below therefore also fails when the resource chart is absent.
    auto at = [&](const QString& s) { return std::find(p.begin(), p.end(), s) - p.begin(); };
    EXPECT_EQ(std::count(p.begin(), p.end(), QStringLiteral("график по суммам операций...")), 1);
    EXPECT_LT(at("график по кол-ву ресурса..."), at("график по суммам операций..."));
    EXPECT_EQ(std::count(p.begin(), p.end(), QStringLiteral("график по кол-ву операций...")), 0);
}

TEST_F(MenuTest, ColumnChooserTogglesVisibilityAndKeepsOneColumn) {
    table(3);
    auto* g = grid_of(open());
    auto& m = menu_on(g, 1);
    ui::ShortcutMenu* fields = m.menu_named("selectfields");
    ASSERT_TRUE(fields);
    EXPECT_TRUE(fields->multi_choice());
    EXPECT_EQ(fields->prompts(), (std::vector<QString>{"name", "amount", "dt", "note", "flag"}));
    // Bars count from 0 and columns from 1, so bars()[1] belongs to column 2, "amount". Its check
    // mark follows the column's visibility.
    EXPECT_TRUE(fields->bars()[1].checked);
    menu_on(g, 1, "amount", "selectfields");
    EXPECT_FALSE(g->Columns(2)->Visible());
    EXPECT_FALSE(menu_on(g, 1).menu_named("selectfields")->bars()[1].checked);
    // Column 2 is hidden already, so this leaves column 1 as the last one on show, and its bar
    // must be greyed to keep the grid from losing all its columns.
    for (int i : {2, 3, 4, 5}) g->Columns(i)->set_Visible(false);
    auto& one = menu_on(g, 1);
    EXPECT_FALSE(one.menu_named("selectfields")->bars()[0].enabled);  // the last visible column
    g->Columns(2)->set_Visible(true);
    // Two columns are visible again, so the rule about the last column no longer applies and the
    // greyed bar can come from IsNotHide alone.
    g->Columns(2)->IsNotHide = true;
    EXPECT_FALSE(menu_on(g, 1).menu_named("selectfields")->bars()[1].enabled);
    menu_on(g, 1, "скрыть колонку: NAME", "tools");
    EXPECT_FALSE(g->Columns(1)->Visible());
}

TEST_F(MenuTest, NoMenuWithoutAControlOrInPositionMode) {
    table(3);
    auto* g = grid_of(open());
    bool asked = false;
    // The chooser is called once a menu has been built, so the flag shows whether one was about to
    // open. Returning an empty choice makes sure no command runs.
    ui::set_menu_chooser([&](const ui::ShortcutMenu&) {
        asked = true;
        return ui::MenuChoice{};
    });
    g->displayshotcutmenu(nullptr, 5, 6);
    EXPECT_FALSE(asked);
    // The point is stored even though no menu opens, so the coordinates are taken before the
    // control is looked at.
    EXPECT_EQ(g->lnMouseX, 5);
    g->lc = 1;
    g->setoption(g->Columns(1)->SHeader1, 7, 8);
    EXPECT_FALSE(asked);
    EXPECT_EQ(g->lnMouseY, 8);
    g->setoption();
    // Called without arguments, setoption stores 0 as the position, replacing the 7 from the call
    // above.
    EXPECT_EQ(g->lnMouseX, 0);
    g->lc = 0;
    g->setoption(g->Columns(1)->SHeader1, 1, 1);
    // The same header opens the menu now, which shows that the silence above was not caused by the
    // header passed in.
    EXPECT_TRUE(asked);
}

TEST_F(MenuTest, LaterWindowsSayTheyAreNotThereYet) {
    table(3);
    auto* g = grid_of(open());
    for (const char* bar :
         {"(процедуры) ", "(трансформация МСФО) ", "печать отчета...", "редактор ячейки", "работа с файлами ..."}) {
        // The recorded boxes pile up from bar to bar, so they are cleared first; the count of 1
        // then speaks for this bar alone, and boxes()[0] is its message.
        prompts->clear_records();
        menu_on(g, 1, QString::fromUtf8(bar));
        ASSERT_EQ(prompts->boxes().size(), 1u) << bar;
        EXPECT_TRUE(prompts->boxes()[0].text.contains("появится")) << bar;
    }
}

namespace {
// Takes the place of the procedures window: it keeps the arguments it was opened with, so the test
// can read them back afterwards.
class cell_window : public ui::Form {
public:
    cell_window() : ui::Form(QStringLiteral("asql3")) {}
    std::vector<Value> args;

protected:
    bool Init(const std::vector<Value>& a) override {
        args = a;
        // The window takes its name from the global lc_SearchForm2, so the grid must put a fresh
        // name there before it opens the form; Init runs too early for a later change to count.
        set_name(core::vars().text(QStringLiteral("lc_SearchForm2")));
        set_caption(QStringLiteral("SQL (процедуры аудитора)"));
        return true;
    }
};
}  // namespace

TEST_F(MenuTest, ProceduresWindowOpensOnTheCellContextUnderItsOwnGlobal) {
    table(3);
    ui::forms().register_form(QStringLiteral("asql3"), [] { return new cell_window; });
    auto* g = grid_of(open());
    g->SelText = QStringLiteral("ют");
    QApplication::clipboard()->setText(QStringLiteral("буфер"));
    menu_on(g, 1, "(процедуры) ");
    // Opened twice on purpose: two windows must live side by side, each under a name of its own,
    // or the second would take over the global of the first.
    menu_on(g, 1, "(процедуры) ");
    auto opened_windows = ui::forms().find_by_class(QStringLiteral("asql3"));
    ASSERT_EQ(opened_windows.size(), 2);
    EXPECT_NE(opened_windows[0]->name(), opened_windows[1]->name());
    EXPECT_TRUE(opened_windows[0]->name().startsWith("SQL"));
    EXPECT_TRUE(core::vars().exists(opened_windows[0]->name()));
    // The cast holds because the factory registered above for "asql3" creates nothing but
    // cell_window.
    const auto& a = static_cast<cell_window*>(opened_windows[1])->args;
    // The count is asserted before the elements are read, as the indexes below go up to 12.
    ASSERT_EQ(a.size(), 13u);
    EXPECT_EQ(a[0].as_object(), g);
    EXPECT_EQ(a[1].as_object(), g->Columns(1));
    EXPECT_EQ(a[2].as_string().trimmed(), "Лютик");
    EXPECT_EQ(a[3].as_string(), "name");
    // a[2] is compared after trimming but this one as it stands, so the cell's text must arrive
    // here without the field's trailing spaces.
    EXPECT_EQ(a[6].as_string(), "Лютик");
    EXPECT_EQ(a[7].as_string(), "ют");
    EXPECT_EQ(a[10].as_string(), "t");
    EXPECT_EQ(a[11].as_string(), "буфер");
    EXPECT_EQ(a[12].as_string(), g->cr_SelectedRecords);
    // Left registered, the form could open in other tests too, such as
    // LaterWindowsSayTheyAreNotThereYet, which expects a message from the same bar.
    ui::forms().set_enabled(QStringLiteral("asql3"), false);  // the window of a later version again
}

TEST_F(MenuTest, HotKeyHelpShowsItsTenLines) {
    table(1);
    auto* g = grid_of(open());
    g->showhelpwindow();
    ASSERT_EQ(prompts->boxes().size(), 1u);
    const auto b = prompts->boxes()[0];
    EXPECT_EQ(b.title, "Горячие клавиши");
    EXPECT_EQ(b.message.icon, ui::Icon::Information);
    // The help is one text with a carriage return between lines, so ten lines need nine of them
    // and no trailing one, which would add an empty eleventh.
    const QStringList lines = b.text.split('\r');
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0], "Вызов Помощи окна: нажатие клавиши F2");
    EXPECT_EQ(lines[9], "Вызов ниспадающего меню: нажатие правой клавиши мыши по ячейки или заголовку");
    // F2 in the grid's window.
    prompts->clear_records();
    g->setFocus();
    QTest::keyClick(g, Qt::Key_F2);
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_EQ(prompts->boxes()[0].title, "Горячие клавиши");
}

namespace {
// A panel with a relation between two cursors: the refresh reads rows from "src" and puts them in
// "rel". The base panel's virtual names are overridden to point at the test's tables.
class RelationHost : public grid::grid_panel {
public:
    using grid::grid_panel::grid_panel;
    QString lcalias3() const override { return QStringLiteral("rel"); }
    QString lcalias4() const override { return QStringLiteral("src"); }
};
}  // namespace

TEST_F(MenuTest, RelationRefreshCopiesTheSourceRowsOfTheKey) {
    auto& s = tables::session(1);
    // Builds a table with one row per key, numbers the rows in sum from 1, and leaves the pointer
    // on the first, so the grid's table "g" starts on key "60".
    auto make = [&](const QString& alias, std::vector<const char*> keys) -> tables::Cursor& {
        auto& c = s.create_table(path(alias), {{"korr", 'C', 10}, {"sum", 'N', 10, 2}}, {.alias = alias, .area = 0});
        double n = 1;
        for (const char* k : keys) c.append({Value::text(QString::fromLatin1(k)), Value::number(n++)});
        c.go_top();
        return c;
    };
    make("src", {"61", "60.2", "62", "60.1", "6"});
    make("rel", {"old"});
    make("g", {"60", "62"});
    ui::Form form(QStringLiteral("host"));
    RelationHost host(&form);
    form.resize(600, 400);
    host.resize(600, 400);
    ASSERT_TRUE(host.show_alias("g", 1));
    auto* g = host.grdlistdocum();
    EXPECT_FALSE(has(menu_on(g, 1), "обновить реляционные отношения"));
    g->clearfiltr();  // a filter removal turns the relation mode on
    // Without the relation mode the menu has no refresh bar, as checked just above, so choosing it
    // would fail for the wrong reason.
    ASSERT_TRUE(host.trel());
    menu_on(g, 1, "обновить реляционные отношения");
    tables::Cursor& rel = s.get("rel");
    std::vector<QString> got;
    for (rel.go_top(); !rel.eof(); rel.skip())
        if (!rel.deleted()) got.push_back(rel.value("korr").as_string().trimmed());
    // The key "60" takes the source rows that begin with it: "60.2" and "60.1" match, "61", "62"
    // and the shorter "6" do not, and "old" is gone. The result is in key order, not in the
    // source's order.
    EXPECT_EQ(got, (std::vector<QString>{"60.1", "60.2"}));
    rel.go_top();
    EXPECT_FALSE(rel.eof());
}

TEST_F(MenuTest, F10InACellAndARightClickOnAHeaderOpenTheColumnsMenu) {
    table(3);
    auto* g = grid_of(open());
    QString title;
    // The amount's totals bar serves as the sign of column 2's menu: the title is its caption when
    // that column was meant, and "other column" when a menu opened elsewhere.
    ui::set_menu_chooser([&](const ui::ShortcutMenu& m) {
        const ui::MenuBar* b = m.find(QStringLiteral("вывести итог по столбцу таблицы AMOUNT"));
        title = b ? b->prompt : QStringLiteral("other column");
        return ui::MenuChoice{};
    });
    settle(g);
    // Model indexes start at 0, so (0, 1) is the first row of the grid's column 2.
    g->setCurrentIndex(g->grid_model()->index(0, 1));
    g->setFocus();
    QTest::keyClick(g, Qt::Key_F10);
    EXPECT_EQ(title, "вывести итог по столбцу таблицы AMOUNT");
    EXPECT_EQ(g->CurrentColumn.data(), g->Columns(2)->CurrentControl());
    // Cleared so that the caption left by F10 cannot pass for the result of the right click.
    title.clear();
    // RightClick takes no position, so the press before it supplies one: 3 pixels inside the left
    // edge of the second header section.
    g->Columns(2)->SHeader1->MouseDown(g->horizontalHeader()->sectionViewportPosition(1) + 3, 3);
    g->Columns(2)->SHeader1->RightClick();
    EXPECT_EQ(title, "вывести итог по столбцу таблицы AMOUNT");
}
