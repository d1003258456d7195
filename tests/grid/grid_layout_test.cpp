// The column layout store: rows written at a grid's first creation while
// Grdstyle is open, applied at the next, replaced when the version changes,
// and found again under a key longer than the Name field.
#include "filter_fixture.h"
#include "grid_fixture.h"

#include "core/paths.h"
#include "core/scope_exit.h"
#include "grid/scolumn.h"
#include "suite/grid_style.h"
#include "suite/start2.h"
#include "ui/form.h"

#include <QDir>
#include <QFileInfo>

using core::Value;
using grid_test::GridTest;

namespace {

class LayoutTest : public GridTest {
protected:
    tables::Cursor& store() {
        return tables::session(1).create_table(path("Grdstyle"),
                                               {{"Name", 'C', 50},
                                                {"Col_Width", 'I'},
                                                {"Ind", 'I'},
                                                {"ColOrder", 'I'},
                                                {"Version", 'I'},
                                                {"RowHeight", 'I'},
                                                {"Hide_Colum", 'I'},
                                                {"HeaderHeig", 'I'},
                                                {"ColumnCapt", 'C', 50},
                                                {"ColumnOldC", 'C', 50},
                                                {"FontName", 'C', 40},
                                                {"FontSize", 'I'},
                                                {"FontItalic", 'L'},
                                                {"FontBold", 'L'},
                                                {"IsResize", 'L'},
                                                {"LineColor", 'I'}},
                                               {.alias = "Grdstyle", .area = 0});
    }
    // The live rows of a key: (Ind, Version, Hide_Colum, HeaderHeig).
    std::vector<std::array<int, 4>> rows_of(const QString& key) {
        tables::Cursor* c = tables::session(1).cursor("Grdstyle");
        std::vector<std::array<int, 4>> out;
        c->go_top();
        for (; !c->eof(); c->skip())
            if (!c->deleted() && c->value("Name").as_string().trimmed() == key)
                out.push_back({int(c->value("Ind").as_int()), int(c->value("Version").as_int()),
                               int(c->value("Hide_Colum").as_int()), int(c->value("HeaderHeig").as_int())});
        return out;
    }
};

}  // namespace

TEST_F(LayoutTest, FirstCreationWritesRowsAndTheNextAppliesThem) {
    store();
    table(3);
    auto* w = open();
    auto* g = grid_of(w);
    // The window's design name and the table file: a layout of this table only.
    const QString key = g->getkeygrid();
    EXPECT_TRUE(key.startsWith(QStringLiteral("GRID_WINDOW_T_"))) << key.toStdString();
    EXPECT_TRUE(key.endsWith(QStringLiteral("_GRDLISTDOCUM"))) << key.toStdString();
    EXPECT_LE(key.size(), 50);
    auto rows = rows_of(key);
    ASSERT_EQ(rows.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rows[size_t(i)][0], i + 1);
        EXPECT_EQ(rows[size_t(i)][1], g->Version);
        EXPECT_EQ(rows[size_t(i)][2], 0);
    }
    // The user's layout, stored.
    g->Columns(2)->set_Width(123);
    g->Columns(3)->set_Visible(false);
    g->Columns(1)->Caption_Original_Assign(QStringLiteral("Наименование"));
    g->Columns(1)->FontBold = true;
    g->Columns(4)->set_ColumnOrder(1);
    g->set_HeaderHeight(12);
    g->save();
    rows = rows_of(key);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2][2], 1);  // hidden
    EXPECT_EQ(rows[0][3], 19);  // a header height of 12 is stored as 19 in existing rows
    w->Release();
    EXPECT_TRUE(tables::session(1).used("Grdstyle"));  // closing the window leaves other tables open
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The next grid of the window gets it back.
    auto* g2 = grid_of(open());
    ASSERT_EQ(g2->getkeygrid(), key);
    EXPECT_EQ(g2->Columns(2)->Width(), 123);
    EXPECT_FALSE(g2->Columns(3)->Visible());
    EXPECT_EQ(g2->Columns(1)->SHeader1->Caption(), "Наименование");
    EXPECT_EQ(g2->Columns(1)->Caption_Original(), "Наименование");
    EXPECT_TRUE(g2->Columns(1)->FontBold);
    EXPECT_EQ(g2->Columns(4)->ColumnOrder(), 1);
    EXPECT_EQ(g2->HeaderHeight(), 19);
    EXPECT_EQ(rows_of(key).size(), 5u);  // applying adds no rows
    // Another table in the same kind of window keeps its own captions and widths.
    table(2, QStringLiteral("u"));
    auto* other = grid_of(open(QStringLiteral("u")));
    EXPECT_NE(other->getkeygrid(), key);
    EXPECT_EQ(other->Columns(1)->SHeader1->Caption(), "name");
    EXPECT_TRUE(other->Columns(3)->Visible());
}

TEST_F(LayoutTest, TheStartKeepsGrdstyleOpenSoALayoutOutlivesTheRun) {
    const QString saved_folder = core::default_folder();
    core::ScopeExit restore(
        [&] { core::set_default_folder(QDir(saved_folder).exists() ? saved_folder : QDir::tempPath()); });
    const QString work = dir.path() + QStringLiteral("/work/");
    // First run: a first start makes the table and keeps it open in session 1.
    ASSERT_TRUE(suite::start2({work}));
    EXPECT_TRUE(QFileInfo::exists(suite::grdstyle_path(suite::program_folder_of(work))));
    ASSERT_TRUE(tables::session(1).used(QStringLiteral("Grdstyle")));
    table(3);
    auto* w = open();
    grid_of(w)->Columns(2)->set_Width(123);
    grid_of(w)->Columns(3)->set_Visible(false);
    grid_of(w)->save();
    w->Release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    tables::session(1).close_all();  // the run ends
    core::vars().clear_for_tests();

    // Second run over the same working folder: the grid gets its layout back.
    ASSERT_TRUE(suite::start2({work}));
    tables::session(1).use(path(QStringLiteral("t")), {.alias = QStringLiteral("t"), .area = 0});
    auto* g = grid_of(open());
    EXPECT_EQ(g->Columns(2)->Width(), 123);
    EXPECT_FALSE(g->Columns(3)->Visible());
    EXPECT_TRUE(prompts->boxes().empty());
}

TEST_F(LayoutTest, AnotherVersionReplacesTheRowsAndNullsFallBack) {
    auto& st = store();
    table(2);
    auto* g = grid_of(open());
    const QString key = g->getkeygrid();
    ASSERT_EQ(rows_of(key).size(), 5u);
    // Stored orders out of range, an empty font and a zero size change nothing.
    for (st.go_top(); !st.eof(); st.skip()) {
        st.replace("ColOrder", Value::integer(st.value("Ind").as_int() == 1 ? 0 : 99));
        st.replace("FontName", Value::text(QString()));
        st.replace("FontSize", Value::integer(0));
    }
    g->Columns(1)->FontName = QStringLiteral("Courier New");
    g->apply_stored_layout();
    EXPECT_EQ(g->Columns(1)->ColumnOrder(), 1);
    EXPECT_EQ(g->Columns(1)->FontName, "Courier New");
    EXPECT_EQ(g->Columns(1)->FontSize, 8);
    // A column that does not keep its visibility ignores Hide_Colum.
    g->Columns(2)->ColumnSaveVisible = false;
    for (st.go_top(); !st.eof(); st.skip()) st.replace("Hide_Colum", Value::integer(1));
    g->apply_stored_layout();
    EXPECT_TRUE(g->Columns(2)->Visible());
    EXPECT_FALSE(g->Columns(3)->Visible());
    // Version 1: the rows are replaced by rows of version 1 from the grid as it is.
    g->Version = 1;
    g->apply_stored_layout();
    const auto rows = rows_of(key);
    ASSERT_EQ(rows.size(), 5u);
    for (const auto& r : rows) {
        EXPECT_EQ(r[1], 1);
        EXPECT_EQ(r[2], 0);  // fresh rows mark every column shown
    }
    // load() of another version drops the key's rows.
    g->Version = 2;
    g->load();
    EXPECT_TRUE(rows_of(key).empty());
}

TEST_F(LayoutTest, ALongKeyIsCutTheSameWayWhenWrittenAndSought) {
    store();
    table(2);
    auto* w = open();
    auto* g = grid_of(w);
    w->set_name(QString(60, u'W'));
    const QString cut = g->getkeygrid().left(50);
    g->apply_stored_layout();
    ASSERT_EQ(rows_of(cut).size(), 5u);
    g->Columns(2)->set_Width(77);
    g->save();
    g->Columns(2)->set_Width(10);
    g->apply_stored_layout();  // found again: applied, not written anew
    EXPECT_EQ(g->Columns(2)->Width(), 77);
    EXPECT_EQ(rows_of(cut).size(), 5u);
}

TEST_F(LayoutTest, SetDefaultAsksAndSaveHeaderTakesTheCurrentCaptions) {
    table(2);
    auto* g = grid_of(open());
    g->Columns(1)->SHeader1->set_Caption(QStringLiteral("Имя"));
    prompts->expect("Установка свойств таблицы", ui::Answer::No);
    g->setdefault();
    EXPECT_EQ(g->Columns(1)->SHeader1->Caption(), "Имя");
    g->setvaluefilter(g->Columns(1), Value::text("Лютик"));
    g->Columns(2)->set_Width(200);
    prompts->expect("Установка свойств таблицы", ui::Answer::Yes);
    g->setdefault();
    EXPECT_EQ(g->Columns(1)->SHeader1->Caption(), "name");
    EXPECT_TRUE(g->Columns(1)->Filtr_Value.isEmpty());
    g->Columns(1)->SHeader1->set_Caption(QStringLiteral("Имя"));
    g->saveheader();
    EXPECT_EQ(g->Columns(1)->Default_Caption(), "Имя");
    EXPECT_EQ(g->Columns(1)->Caption_Original(), "Имя");
    EXPECT_TRUE(prompts->all_answered());
}
