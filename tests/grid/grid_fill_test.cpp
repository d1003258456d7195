// Fills down, up and over all rows in view, with their write-back by num
// into the source table, the change-history rows, a condition that is not
// logical, the rows above the record limit and Esc in the middle.

#include "core/cancel.h"
#include "grid_fixture.h"
#include "grid/bulk_edit.h"
#include "tables/dbf_file.h"

#include <QDateTime>

namespace {

using core::Value;
using grid_test::GridTest;
using ui::Answer;

class FillTest : public GridTest {
protected:
    // num (N 10) = i, name (C 10) "rI", amount (N 12,2). The source holds
    // the same rows in reverse record order.
    tables::Cursor& make(const QString& alias, int n, bool reverse = false) {
        auto& c = tables::session(1).create_table(
            path(alias), {{"num", 'N', 10}, {"name", 'C', 10}, {"amount", 'N', 12, 2}}, {.alias = alias, .area = 0});
        tables::Cursor::Appender app(c);
        for (int k = 1; k <= n; ++k) {
            const int i = reverse ? n + 1 - k : k;
            app.add({Value::number(i, 10, 0), Value::text(QStringLiteral("r%1").arg(i)), Value::number(i, 12, 2)});
        }
        app.flush();
        c.go_top();
        return c;
    }
    tables::Cursor& history() {
        return tables::session(1).create_table(
            path("h"), {{"num", 'N', 10}, {"name", 'C', 10}, {"created", 'T'}, {"num2", 'N', 10}},
            {.alias = "h", .area = 0});
    }
    grid::smart_grid* shown(bool with_source = true, bool with_history = true) {
        auto* w = open("t");
        if (!w) return nullptr;
        if (with_source) w->panel()->targets = {"src", path("src"), with_history ? "h" : "", "", dir.path()};
        grid::smart_grid* g = grid_of(w);
        settle(g);
        return g;
    }
    static grid::cell_box* cell(grid::smart_grid* g, int column) { return g->Columns(column)->CurrentControl(); }
    // name of every record in record order, read from the file's buffer view
    static QStringList names(const QString& alias) {
        tables::Cursor& c = tables::session(1).get(alias);
        const QString tag = c.order_tag();
        const QString filter = c.filter_text();
        c.set_order(QString());
        c.set_filter(QString());
        QStringList out;
        for (qint64 r = 1; r <= c.reccount(); ++r) {
            c.go(r);
            out << c.value(QStringLiteral("name")).as_string().trimmed();
        }
        c.set_filter(filter);
        c.set_order(tag);
        return out;
    }
    // Three thousand rows shown with their source in reverse record order and an
    // empty history; fills column 2 over all rows from record 1 while on_poll
    // answers every Esc poll (true stops the run).
    void fill_all_polled(const std::function<bool()>& on_poll) {
        make("t", 3000);
        make("src", 3000, true);
        history();
        grid::smart_grid* g = shown();
        ASSERT_TRUE(g);
        g->go_record(1);
        core::EscInterrupts on;
        core::request_cancel();
        core::set_cancel_handler([&] {
            if (on_poll()) return true;
            core::request_cancel();
            return false;
        });
        prompts->expect("все записи", Answer::Yes);
        g->txtedit34(cell(g, 2));
        core::set_cancel_handler({});
        core::clear_cancel();
    }

    // What stays after a fill that did not go through: nothing pending, the shown
    // table as it was on disk, no history row.
    void expect_untouched() {
        for (const char* a : {"t", "src", "h"}) EXPECT_FALSE(tables::session(1).get(a).has_pending()) << a;
        EXPECT_EQ(names("t")[10], "r11");
        EXPECT_EQ(tables::session(1).get("h").reccount(), 0);
        tables::Cursor& disk = tables::session(1).use(path("t"), {.alias = "t2", .again = true, .area = 0});
        disk.go(11);
        EXPECT_EQ(disk.value("name").as_string().trimmed(), "r11");
    }
    // name of the source rows by num 1..n
    static QStringList source_by_num(int n) {
        const QStringList rev = names("src");
        QStringList out;
        for (int i = 1; i <= n; ++i) out << rev[n - i];
        return out;
    }
    // Three thousand rows shown with their source; the column's run meets Esc
    // at its wait message and stops once the source holds buffered changes.
    void escape_column_run(const std::function<void(grid::smart_grid*)>& run);
};

TEST_F(FillTest, DownUpAndAllFollowRecordNumbersAndTheRowsInView) {
    struct Case {
        const char* question;
        void (grid::smart_grid::*fill)(grid::cell_box*);
        QStringList grid;
    };
    const std::vector<Case> cases = {
        {"(вниз)", &grid::smart_grid::txtedit3, {"r1", "r2", "r3", "r4", "r3", "r6"}},
        {"(вверх)", &grid::smart_grid::txtedit33, {"r1", "r3", "r3", "r4", "r5", "r6"}},
        {"все записи", &grid::smart_grid::txtedit34, {"r1", "r3", "r3", "r4", "r3", "r6"}},
    };
    for (const Case& k : cases) {
        tables::Cursor& t = make("t", 6);
        make("src", 6, true);
        history();
        // Sorted descending by name and filtered: the rows in view are 2, 3, 5.
        t.index_on(QStringLiteral("name"), QStringLiteral("name"), true);
        t.set_filter(QStringLiteral("INLIST(num, 2, 3, 5)"));
        grid::smart_grid* g = shown();
        ASSERT_TRUE(g);
        g->go_record(3);
        prompts->expect(QString::fromUtf8(k.question), Answer::Yes);
        (g->*k.fill)(cell(g, 2));
        EXPECT_EQ(t.recno(), 3);
        EXPECT_EQ(names("t"), k.grid) << k.question;
        EXPECT_EQ(source_by_num(6), k.grid) << k.question;
        EXPECT_EQ(t.filter_text(), "INLIST(num, 2, 3, 5)");
        EXPECT_EQ(t.order_tag().toLower(), "name");
        tables::Cursor& h = tables::session(1).get("h");
        int changed = 0;
        for (int i = 0; i < 6; ++i) changed += k.grid[i] != QStringLiteral("r%1").arg(i + 1) ? 1 : 0;
        const qint64 logged = h.reccount();
        EXPECT_EQ(logged, changed + (k.fill == &grid::smart_grid::txtedit34 ? 1 : 0)) << k.question;
        for (qint64 r = 1; r <= logged; ++r) {
            h.go(r);
            EXPECT_EQ(h.value("num").as_double(), r);
            EXPECT_EQ(h.value("name").as_string().trimmed(), "r3");
            EXPECT_GT(h.value("created").as_qdatetime(), QDateTime::currentDateTime().addSecs(-60));
            EXPECT_NE(h.value("num2").as_double(), 0);
        }
        EXPECT_TRUE(prompts->all_answered());
        ui::forms().clear_for_tests();
        tables::session(1).close_all();
    }
}

TEST_F(FillTest, SourceRowsHiddenByTheirFilterAreWrittenAndNoHistoryWithoutOne) {
    make("t", 4);
    tables::Cursor& src = make("src", 4, true);
    src.set_filter(QStringLiteral("num < 3"));
    grid::smart_grid* g = shown(true, false);
    ASSERT_TRUE(g);
    g->go_record(1);
    prompts->expect("все записи", Answer::Yes);
    g->txtedit34(cell(g, 2));
    EXPECT_EQ(source_by_num(4), (QStringList{"r1", "r1", "r1", "r1"}));
    EXPECT_EQ(src.filter_text(), "num < 3");
}

// The walks in record order give the grid's table and the source their
// orders back as they were, a descending tag included.
TEST_F(FillTest, OrdersComeBackAsTheyWereAfterTheFill) {
    tables::Cursor& t = make("t", 40);
    tables::Cursor& src = make("src", 40, true);
    t.index_on(QStringLiteral("amount"), QStringLiteral("down"), true);
    src.index_on(QStringLiteral("name"), QStringLiteral("byname"));
    src.set_order(QStringLiteral("byname"), true);
    grid::smart_grid* g = shown(true, false);
    ASSERT_TRUE(g);
    g->go_record(40);
    prompts->expect("все записи", Answer::Yes);
    g->txtedit34(cell(g, 2));
    EXPECT_EQ(t.order_tag(), "DOWN");
    EXPECT_TRUE(t.descending());
    EXPECT_EQ(src.order_tag(), "BYNAME");
    EXPECT_TRUE(src.descending());
    EXPECT_EQ(names("t"), QStringList(40, "r40"));
    EXPECT_EQ(source_by_num(40), QStringList(40, "r40"));
}

TEST_F(FillTest, SourceOpenedFromItsFileChangesEveryRowOfTheKey) {
    make("t", 3);
    tables::Cursor& src = make("src", 3, true);
    src.append({Value::number(2, 10, 0), Value::text("twin"), Value::number(0, 12, 2)});
    tables::session(1).close("src");
    grid::smart_grid* g = shown();
    ASSERT_TRUE(g);
    g->go_record(1);
    prompts->expect("(вниз)", Answer::Yes);
    g->txtedit3(cell(g, 2));
    tables::Cursor& again = tables::session(1).use(path("src"), {.alias = "src2", .area = 0});
    QStringList got;
    for (qint64 r = 1; r <= again.reccount(); ++r) {
        again.go(r);
        got << again.value("name").as_string().trimmed();
    }
    EXPECT_EQ(got, (QStringList{"r1", "r1", "r1", "r1"}));
    // the fill's own alias is gone
    EXPECT_EQ(tables::session(1).cursors().size(), 2u);
}

TEST_F(FillTest, AConditionThatIsNotLogicalChangesNothing) {
    make("t", 3);
    make("src", 3, true);
    grid::smart_grid* g = shown();
    ASSERT_TRUE(g);
    g->Total_Filtr = QStringLiteral("name");
    prompts->expect("все записи", Answer::Yes);
    g->txtedit34(cell(g, 2));
    const auto boxes = prompts->boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(boxes.back().text.contains("не является логическим выражением"));
    EXPECT_EQ(names("t"), (QStringList{"r1", "r2", "r3"}));
    EXPECT_EQ(source_by_num(3), (QStringList{"r1", "r2", "r3"}));
    EXPECT_TRUE(prompts->all_answered());
}

TEST_F(FillTest, AboveTheRecordLimitTheGridConditionLimitsTheFill) {
    const int n = int(grid::smart_grid::record_limit) + 3;
    make("t", n);
    make("src", n, true);
    grid::smart_grid* g = shown(true, false);
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->over_record_limit());
    g->Total_Filtr = QStringLiteral("num >= 100002");
    g->go_record(2);
    prompts->expect("все записи", Answer::Yes);
    g->txtedit34(cell(g, 2));
    const QStringList grid_names = names("t");
    EXPECT_EQ(grid_names.mid(n - 3), (QStringList{"r100001", "r2", "r2"}));
    EXPECT_EQ(grid_names[1], "r2");
    EXPECT_EQ(grid_names[0], "r1");
    const QStringList src = names("src");  // reverse order
    EXPECT_EQ(src.mid(0, 3), (QStringList{"r2", "r2", "r100001"}));
    EXPECT_EQ(src[n - 2], "r2");
}

TEST_F(FillTest, EscDuringTheWriteBackLeavesEveryTableAsItWas) {
    // Esc lands once the source table holds buffered changes.
    fill_all_polled([] { return tables::session(1).get("src").has_pending(); });
    expect_untouched();
    EXPECT_EQ(source_by_num(3000)[10], "r11");
}

TEST_F(FillTest, AChangeByAnotherWriterInTheSourceLeavesEveryTableAsItWas) {
    // Once the source's first record is buffered, another writer changes it
    // on disk; the shown table would be committed before the source.
    tables::Cursor* other = nullptr;
    bool changed = false;
    fill_all_polled([&] {
        if (!changed && tables::session(1).get("src").has_pending()) {
            other = &tables::session(1).use(path("src"), {.alias = "src2", .again = true, .area = 0});
            other->go(1);
            other->replace("name", Value::text("theirs"));
            changed = true;
        }
        return false;
    });
    ASSERT_TRUE(changed);
    ASSERT_FALSE(prompts->boxes().empty());
    EXPECT_TRUE(prompts->boxes().back().text.contains("другим пользователем"))
        << prompts->boxes().back().text.toStdString();
    expect_untouched();
    other->go(2);
    EXPECT_EQ(other->value("name").as_string().trimmed(), "r2999");
    other->go(1);
    EXPECT_EQ(other->value("name").as_string().trimmed(), "theirs");
}

// Another workstation changes a source row's field after the grid's table was
// read and before the write-back: that row is left alone in the source and in
// the grid, the user is told how many were left, and the other rows are
// written. The fill goes by one pass over the source, the set of two marks by
// a seek per key.
TEST_F(FillTest, ASourceRowChangedMeanwhileByAnotherWriterIsLeftAloneAndCounted) {
    struct Case {
        const char* what;
        std::function<void(grid::smart_grid*)> act;
        QStringList grid, source;  // the first six names, the source by num
        int history;
    };
    const std::vector<Case> cases = {
        {"fill all",
         [&](grid::smart_grid* g) {
             prompts->expect("все записи", Answer::Yes);
             g->txtedit34(cell(g, 2));
         },
         {"r2", "r2", "r3", "r2", "r2", "r2"},
         {"r2", "r2", "theirs", "r2", "r2", "r2"},
         99},
        {"set marked",
         [&](grid::smart_grid* g) {
             g->IsMultiSelect = true;
             g->selectrecord(3);
             g->selectrecord(5);
             g->go_record(2);
             prompts->expect("Заменить выделенные", Answer::Yes);
             g->txtedit4(cell(g, 2), nullptr, Value(), QString(), 1);
         },
         {"r1", "r2", "r3", "r4", "r2", "r6"},
         {"r1", "r2", "theirs", "r4", "r2", "r6"},
         1},
    };
    const int n = 100;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        make("t", n);
        make("src", n, true);
        history();
        grid::smart_grid* g = shown();
        ASSERT_TRUE(g);
        g->go_record(2);
        {
            // The other workstation: its own handle on the file; num 3 is record n - 2.
            auto other = tables::DbfFile::open(path("src"));
            QByteArray rec(other->record_length(), '\0');
            ASSERT_TRUE(other->read_record(n - 2, rec.data()));
            other->encode(rec.data(), other->field_index("name"), Value::text("theirs"));
            other->write_record(n - 2, rec.data());
        }
        const size_t boxes = prompts->boxes().size();
        k.act(g);
        EXPECT_EQ(names("t").mid(0, 6), k.grid);
        EXPECT_EQ(source_by_num(n).mid(0, 6), k.source);
        EXPECT_EQ(tables::session(1).get("h").reccount(), k.history) << "no history row for the row left alone";
        ASSERT_EQ(prompts->boxes().size(), boxes + 2);  // the question, then the count
        EXPECT_EQ(prompts->boxes().back().text,
                  "Записи, измененные в исходной таблице после их чтения, оставлены как есть: 1");
        tables::session(1).close_all();
        const auto disk = tables::DbfFile::open(path("src"));
        QByteArray rec(disk->record_length(), '\0');
        ASSERT_TRUE(disk->read_record(n - 2, rec.data()));
        EXPECT_EQ(disk->decode(rec.data(), disk->field_index("name")).as_string().trimmed(), "theirs");
        ASSERT_TRUE(disk->read_record(n - 4, rec.data()));  // num 5
        EXPECT_EQ(disk->decode(rec.data(), disk->field_index("name")).as_string().trimmed(), "r2");
        EXPECT_TRUE(prompts->all_answered());
        ui::forms().clear_for_tests();
    }
}

// ---- Sets and deletes by the marks ----------------------------------------------

TEST_F(FillTest, SetsAndDeletesByTheMarks) {
    struct Case {
        int mode;
        const char* question;
        QStringList grid;  // names of the grid's records 1..6, "-" deleted
        QStringList source;  // names by num 1..6
        int history;
        QString marks;
    };
    const std::vector<Case> cases = {
        {1,
         "Заменить выделенные",
         {"r1", "r5", "r3", "r5", "r5", "r6"},
         {"r1", "r5", "r3", "r5", "r5", "r6"},
         2,
         "<2><4>"},
        {2,
         "Заменить не выделенные",
         {"r5", "r2", "r5", "r4", "r5", "r6"},
         {"r5", "r2", "r5", "r4", "r5", "r6"},
         3,
         "<2><4>"},
        {3, "Удалить выделенные", {"r1", "-", "r3", "-", "r5", "r6"}, {"r1", "r2", "r3", "r4", "r5", "r6"}, 0, ""},
        {4,
         "Удалить не выделенные",
         {"-", "r2", "-", "r4", "-", "r6"},
         {"r1", "r2", "r3", "r4", "r5", "r6"},
         0,
         "<2><4>"},
        {5, "Удалить записи?", {"r1", "r2", "r3", "-", "-", "-"}, {"r1", "r2", "r3", "r4", "r5", "r6"}, 0, "<2>"},
    };
    for (const Case& k : cases) {
        tables::Cursor& t = make("t", 6);
        make("src", 6, true);
        history();
        grid::smart_grid* g = shown();
        ASSERT_TRUE(g);
        g->IsMultiSelect = true;
        g->selectrecord(2);
        g->selectrecord(4);
        // In view: rows 1-5 for the sets and the delete of unmarked; 4-6 for the delete of all shown.
        t.set_filter(k.mode == 5 ? QStringLiteral("num > 3") : QStringLiteral("num < 6"));
        g->reset_rows();
        settle(g);
        g->go_record(5);
        prompts->expect(QString::fromUtf8(k.question), Answer::Yes);
        g->txtedit4(cell(g, 2), nullptr, Value(), QString(), k.mode);
        QStringList got;
        t.set_filter(QString());
        t.set_order(QString());
        for (qint64 r = 1; r <= t.reccount(); ++r) {
            t.go(r);
            got << (t.deleted() ? QStringLiteral("-") : t.value("name").as_string().trimmed());
        }
        EXPECT_EQ(got, k.grid) << k.mode;
        EXPECT_EQ(source_by_num(6), k.source) << k.mode;
        EXPECT_EQ(tables::session(1).get("h").reccount(), k.history) << k.mode;
        EXPECT_EQ(g->SelectedRecNo, k.marks) << k.mode;
        EXPECT_EQ(tables::session(1).used(g->cr_SelectedRecords), !k.marks.isEmpty()) << k.mode;
        EXPECT_FALSE(t.has_pending()) << k.mode;
        EXPECT_TRUE(prompts->all_answered());
        ui::forms().clear_for_tests();
        tables::session(1).close_all();
    }
}

TEST_F(FillTest, AnEmptyTextIsSetAsOneBlankAndHistoryKeepsTheKey) {
    tables::Cursor& t = make("t", 3);
    make("src", 3, true);
    history();
    t.go(3);
    t.replace("name", Value::text(QString()));
    grid::smart_grid* g = shown();
    ASSERT_TRUE(g);
    g->IsMultiSelect = true;
    g->selectrecord(1);
    g->go_record(3);
    prompts->expect("Заменить выделенные", Answer::Yes);
    g->txtedit4(cell(g, 2), nullptr, Value(), QString(), 1);
    t.go(1);
    EXPECT_EQ(t.value("name").as_string(), QString(" ").leftJustified(10));
    tables::Cursor& h = tables::session(1).get("h");
    ASSERT_EQ(h.reccount(), 1);
    h.go(1);
    EXPECT_EQ(h.value("num").as_double(), 1);
    EXPECT_EQ(h.value("num2").as_double(), 1);
}

// ---- Transformations and classification writes ---------------------------------

TEST(TransformText, EachMode) {
    struct Case {
        int mode;
        QString in, out;
    };
    const std::vector<Case> cases = {
        {1, "a\r\nb", "a \nb"},
        {2, "1,5.2", "1.5.2"},
        {3, "1,5.2", "1,5,2"},
        {4, QString("a") + QChar(0xA0) + "b", "ab"},
        {5, " a b ", "ab"},
        {6, "a\tb", "ab"},
        {7, "ОСНОВНЫЕ Ёлки AB", "основные ёлки ab"},
        {8, "основные ёлки ab", "ОСНОВНЫЕ ЁЛКИ AB"},
        {9, "основные СРЕДСТВА mIxEd", "Основные Средства Mixed"},
    };
    for (const Case& k : cases) EXPECT_EQ(grid::transformed_text(k.in, k.mode), k.out) << k.mode;
    EXPECT_EQ(grid::transformed_text(grid::transformed_text("a,b.c", 2), 3), "a,b,c");
}

TEST_F(FillTest, TransformationGivesEachSourceRowItsOwnValue) {
    tables::Cursor& t = make("t", 4);
    tables::Cursor& src = make("src", 4, true);
    history();
    src.go(1);  // num 4
    src.replace("name", Value::text("a b c"));
    t.set_filter("num > 2");
    grid::smart_grid* g = shown();
    ASSERT_TRUE(g);
    g->go_record(3);
    prompts->expect("Произвести трансформацию", Answer::Yes);
    prompts->expect("Произвести трансформацию", Answer::No);
    g->pupdate(g->Columns(2), 8);
    g->pupdate(g->Columns(2), 8);  // declined: nothing more
    EXPECT_EQ(t.recno(), 3);
    EXPECT_EQ(names("t"), (QStringList{"r1", "r2", "R3", "R4"}));
    EXPECT_EQ(source_by_num(4), (QStringList{"r1", "r2", "R3", "A B C"}));
    EXPECT_EQ(tables::session(1).get("h").reccount(), 0);
    // A number field is not transformed at all.
    prompts->expect("Произвести трансформацию", Answer::Yes);
    g->pupdate(g->Columns(1), 5);
    EXPECT_TRUE(prompts->boxes().back().text.contains("не текстовое"));
}

TEST_F(FillTest, ClassificationWritesTheJournalAndItsMotherTable) {
    make("t", 4);
    make("mother", 4, true);
    tables::session(1).close("mother");
    history();
    auto* w = open("t");
    ASSERT_TRUE(w);
    // The source alias is not open: the mother table's file is written, its
    // extension given in another case.
    w->panel()->targets = {"src", path("src"), "h", path("mother").replace(".dbf", ".DBF"), dir.path()};
    grid::smart_grid* g = grid_of(w);
    settle(g);
    g->go_record(2);
    const QString value = QStringLiteral("Пункт 7 \"кавычки\" и 'апостроф'#x");
    prompts->expect("длиннее поля", Answer::Yes);
    prompts->expect("Произвести трансформацию", Answer::Yes);
    g->pupdate3(g->Columns(2), 1, value);
    const QString cut = value.left(10);
    EXPECT_EQ(names("t"), (QStringList{cut, cut, cut, cut}));
    tables::Cursor& m = tables::session(1).use(path("mother"), {.alias = "m2", .area = 0});
    for (qint64 r = 1; r <= 4; ++r) {
        m.go(r);
        EXPECT_EQ(m.value("name").as_string().trimmed(), cut);
    }
    EXPECT_EQ(tables::session(1).get("h").reccount(), 0);
    EXPECT_EQ(tables::session(1).cursors().size(), 3u);  // t, h, m2: the run's own alias is gone
}

}  // namespace

namespace {
// Presses Esc as the column's run shows its wait message.
class EscOnTransform : public ui::ScriptedPrompts {
public:
    void wait(const QString& text, double timeout_s) override {
        ui::ScriptedPrompts::wait(text, timeout_s);
        if (text == QStringLiteral("ждите, идет трансформация столбца")) core::request_cancel();
    }
};
}  // namespace

// Esc once the source holds buffered changes: the column's run leaves every
// table as it was.
TEST_F(FillTest, EscDuringATransformationLeavesEveryTableAsItWas) {
    escape_column_run([](grid::smart_grid* g) { g->pupdate(g->Columns(2), 8); });
}

TEST_F(FillTest, EscDuringAClassificationWriteLeavesEveryTableAsItWas) {
    escape_column_run([](grid::smart_grid* g) { g->pupdate2(g->Columns(2), 1, QStringLiteral("a#b")); });
}

namespace {

void FillTest::escape_column_run(const std::function<void(grid::smart_grid*)>& run) {
    make("t", 3000);
    make("src", 3000, true);
    history();
    grid::smart_grid* g = shown();
    ASSERT_TRUE(g);
    auto esc = std::make_shared<EscOnTransform>();
    prompts = esc;
    ui::set_prompts(esc);
    esc->expect("Произвести трансформацию", Answer::Yes);
    core::set_cancel_handler([] {
        if (tables::session(1).get("src").has_pending()) return true;
        core::request_cancel();
        return false;
    });
    run(g);
    core::set_cancel_handler({});
    core::clear_cancel();
    expect_untouched();
    EXPECT_EQ(source_by_num(3000)[10], "r11");
}

}  // namespace
