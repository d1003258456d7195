// The model over the visible-row set: pages read on demand, a count that
// grows by inserted rows, resets that drop late reads, and writes seen.
#include "grid_fixture.h"

#include "core/vars.h"

#include "tables/row_set.h"

#include <QElapsedTimer>
#include <QSignalSpy>

using core::Value;
using grid_test::GridTest;

namespace {

std::vector<grid::GridModel::Column> field_columns(tables::Cursor& c) {
    std::vector<grid::GridModel::Column> out;
    for (int i = 0; i < c.field_count(); ++i) {
        grid::GridModel::Column k;
        k.field = i;
        k.type = c.field_type(i);
        out.push_back(k);
    }
    return out;
}

// Lets the row set's blocks arrive until the count is complete.
void settle_model(grid::GridModel& m) {
    EXPECT_TRUE(QTest::qWaitFor([&m] { return m.complete(); }, 10000));
}

}  // namespace

TEST_F(GridTest, ModelReadsOnlyThePagesAskedFor) {
    auto& c = table(1000);
    grid::GridModel m;
    m.bind(&c);
    m.set_columns(field_columns(c));
    settle_model(m);
    ASSERT_EQ(m.rowCount(), 1000);
    EXPECT_EQ(m.rows_read(), 0);
    EXPECT_EQ(m.data(m.index(999, 1), Qt::DisplayRole).toString(), "1250.00");
    const qint64 after_last = m.rows_read();
    EXPECT_LE(after_last, 64);
    EXPECT_EQ(m.data(m.index(990, 3), Qt::DisplayRole).toString(), "заметка 991");
    EXPECT_EQ(m.rows_read(), after_last);  // the same page, from the cache
    EXPECT_EQ(m.recno_at(5), 6);
    EXPECT_EQ(m.row_of(6), 5);
    EXPECT_EQ(m.row_of(2000), -1);
    EXPECT_EQ(c.recno(), 1);  // reading never moved the record pointer
    // Zero shows blank under the "Z" format.
    grid::GridModel::Column z;
    z.type = 'N';
    EXPECT_EQ(grid::GridModel::display_text(Value::number(0), z), "");
    z.zero_blank = false;
    EXPECT_EQ(grid::GridModel::display_text(Value::number(0, 12, 2), z), "0.00");
    EXPECT_EQ(grid::GridModel::display_text(Value::null('N'), z), ".NULL.");
}

TEST_F(GridTest, ReadsBegunBeforeAResetNeverLandInTheNewRows) {
    auto& c = table(1000);
    grid::GridModel m;
    m.bind(&c);
    m.set_columns(field_columns(c));
    settle_model(m);
    m.screen_painted();  // as its view tells it after a paint
    m.data(m.index(0, 0), Qt::DisplayRole);  // page 0 now, page 1 queued
    const qint64 read = m.rows_read();
    const quint64 resets = m.resets();
    c.index_on("amount", "down", true);  // the rows in a new order
    m.reset();
    EXPECT_EQ(m.resets(), resets + 1);
    settle_model(m);
    EXPECT_EQ(m.rows_read(), read);  // the queued read of the old rows was dropped
    EXPECT_EQ(m.data(m.index(64, 1), Qt::DisplayRole).toString(), "1170.00");  // row 65 of the new order
    EXPECT_EQ(m.recno_at(0), 1000);
}

TEST_F(GridTest, AGrowingCountInsertsRowsAndRedrawsNothingShown) {
    auto& c = table(100000);
    grid::GridModel m;
    m.bind(&c);
    m.set_columns(field_columns(c));
    // A condition that reads a variable is examined on this thread, in slices.
    core::vars().declare_public(QStringLiteral("gridtest_on"), Value::logical(true));
    c.set_filter(QStringLiteral("LIKE('*7*', note) AND m.gridtest_on"));
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    QSignalSpy counts(&m, &grid::GridModel::count_changed);
    m.reset();
    ASSERT_FALSE(m.complete());
    EXPECT_TRUE(QTest::qWaitFor([&m] { return m.rowCount() > 0; }, 10000));
    EXPECT_GT(m.rowCount(), 0);
    EXPECT_EQ(m.data(m.index(0, 3), Qt::DisplayRole).toString(), "заметка 7");
    settle_model(m);
    ASSERT_TRUE(m.complete());
    EXPECT_EQ(m.rowCount(), 40951);
    EXPECT_GT(inserted.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    ASSERT_GE(counts.count(), 2);
    EXPECT_FALSE(counts.first()[1].toBool());  // counting first
    EXPECT_TRUE(counts.last()[1].toBool());  // then complete
    EXPECT_EQ(counts.last()[0].toLongLong(), 40951);
}

TEST_F(GridTest, WrittenRecordsShowTheirNewValues) {
    auto& c = table(10);
    grid::GridModel m;
    m.bind(&c);
    m.set_columns(field_columns(c));
    settle_model(m);
    EXPECT_EQ(m.data(m.index(2, 0), Qt::DisplayRole).toString(), "Астра");
    c.go(3);
    c.replace(QStringLiteral("name"), Value::text(QStringLiteral("Пион")));
    EXPECT_EQ(m.data(m.index(2, 0), Qt::DisplayRole).toString(), "Пион");
    // Under table buffering the pending change shows as well.
    c.set_buffering(5);
    c.go(4);
    c.replace(QStringLiteral("name"), Value::text(QStringLiteral("Мак")));
    m.refresh();
    EXPECT_EQ(m.data(m.index(3, 0), Qt::DisplayRole).toString(), "Мак");
    c.table_revert();
}

// Opening a large table: the first block's rows are there for the first
// screen, and the count of the rest begins once that screen is painted,
// never before (a read for the active cell's box does not start it); the
// first paint reads one page of rows, the page after it comes once the
// screen is painted. The count ends with every row, the first screen's rows
// unchanged.
TEST_F(GridTest, TheCountGoesOnOnceTheFirstScreenIsPainted) {
    table(6000);
    QElapsedTimer since_open;
    since_open.start();
    auto* w = qobject_cast<grid::grid_window*>(
        ui::forms().open(QStringLiteral("grid_window"), {Value::text(QStringLiteral("t")), Value::number(1)}));
    ASSERT_TRUE(w);
    grid::smart_grid* g = grid_of(w);
    grid::GridModel* m = g->grid_model();
    ASSERT_TRUE(g->rows());
    EXPECT_TRUE(g->rows()->held());
    EXPECT_EQ(m->rowCount(), 2048);
    EXPECT_FALSE(m->complete());
    const QString first = m->data(m->index(0, 0), Qt::DisplayRole).toString();
    QCoreApplication::processEvents();
    EXPECT_EQ(m->rows_read(), 64);  // the next page waits for the paint
    // Unless nothing painted for a while, the count waits as well.
    if (since_open.elapsed() < 40) {
        EXPECT_TRUE(g->rows()->held());
    }
    w->resize(800, 600);
    w->show();
    g->viewport()->repaint();
    EXPECT_EQ(m->rows_read(), 64);  // the screen's rows, one page
    EXPECT_TRUE(QTest::qWaitFor([m] { return m->complete(); }, 10000));
    EXPECT_FALSE(g->rows()->held());
    EXPECT_EQ(m->rows_read(), 128);  // and the page after it
    EXPECT_EQ(m->rowCount(), 6000);
    EXPECT_EQ(m->data(m->index(0, 0), Qt::DisplayRole).toString(), first);
    EXPECT_EQ(g->recno_of_row(5999), 6000);
}

TEST_F(GridTest, RolesAskedTogetherAnswerAsEachAskedAlone) {
    // A drawn cell asks its roles in one go: the same answers, one row look-up.
    auto& c = table(200);
    grid::GridModel m;
    m.bind(&c);
    std::vector<grid::GridModel::Column> cols = field_columns(c);
    cols[1].align = Qt::AlignRight | Qt::AlignVCenter;
    cols[1].fore = QColor(Qt::darkBlue);
    cols[0].back = QColor(Qt::yellow);
    m.set_columns(cols);
    settle_model(m);
    const QString marks = QStringLiteral("<3><150>");
    grid::GridModel::Coloring k;
    k.on = true;
    k.multi = true;
    k.current = QColor(Qt::green);
    k.marked = QColor(Qt::red);
    k.current_recno = 5;
    k.marks = &marks;
    m.set_coloring(k);
    const int roles[] = {Qt::FontRole,       Qt::TextAlignmentRole, Qt::ForegroundRole, Qt::CheckStateRole,
                         Qt::DecorationRole, Qt::DisplayRole,       Qt::BackgroundRole, Qt::ToolTipRole};
    // A plain row, the current one, marked ones, one on a page not yet read.
    for (const int row : {0, 2, 4, 149, 199}) {
        for (int col = 0; col < m.columnCount(); ++col) {
            const QModelIndex i = m.index(row, col);
            std::vector<QModelRoleData> asked;
            for (const int r : roles) asked.emplace_back(r);
            m.multiData(i, asked);
            for (const QModelRoleData& d : asked)
                EXPECT_EQ(d.data(), m.data(i, d.role())) << "row " << row << " column " << col << " role " << d.role();
        }
    }
    EXPECT_EQ(m.data(m.index(2, 1), Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(m.data(m.index(4, 0), Qt::BackgroundRole).value<QColor>(), QColor(Qt::green));
    EXPECT_EQ(m.data(m.index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
    EXPECT_EQ(m.data(m.index(1, 4), Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
}
