// Classification writes (pupdate2/3/4): the rows in view and their mother
// table rows by num, read back from the table files; the mother table found
// by its path or, as a fallback, by name; refused fields, the long value,
// Esc, a window that closes at the question and a failing mother table.

#include "core/cancel.h"
#include "grid_fixture.h"
#include "tables/dbf_file.h"

#include <QDir>

namespace {

using core::Value;
using grid_test::GridTest;
using ui::Answer;

const QString value = QStringLiteral("(7.14 а)#Поступления от продажи товаров");

class ClassifyTest : public GridTest {
protected:
    // num, acc (C 10), klass (C 60), note (M), amount (N 12,2), dt (D), parent (N 10).
    tables::Cursor& make(const QString& file, const QString& alias, const std::vector<int>& nums, int klass = 60) {
        auto& c = tables::session(1).create_table(file,
                                                  {{"num", 'N', 10},
                                                   {"acc", 'C', 10},
                                                   {"klass", 'C', klass},
                                                   {"note", 'M'},
                                                   {"amount", 'N', 12, 2},
                                                   {"dt", 'D'},
                                                   {"parent", 'N', 10}},
                                                  {.alias = alias, .area = 0});
        tables::Cursor::Appender app(c);
        for (int i : nums)
            app.add({Value::number(i, 10, 0), Value::text(i % 2 ? "51" : "60"),
                     Value::text(QStringLiteral("k%1").arg(i)), Value::memo(QStringLiteral("m%1").arg(i)),
                     Value::number(i, 12, 2), Value::date(QDate(2026, 1, i)), Value::number(0, 10, 0)});
        app.flush();
        c.go_top();
        return c;
    }
    // The journal t (nums 1 to 5 and 99, which the mother table lacks) and
    // the mother table m (5 to 1, then 7), closed; the grid's window names m
    // by mother (a path) and an alias that is not open as its source.
    grid::smart_grid* journal(const QString& mother, int mother_klass = 60) {
        make(path("t"), "t", {1, 2, 3, 4, 5, 99});
        make(path("m"), "m", {5, 4, 3, 2, 1, 7}, mother_klass);
        tables::session(1).close("m");
        return shown(mother);
    }
    grid::smart_grid* shown(const QString& mother, const QString& source_alias = QStringLiteral("journal0")) {
        auto* w = open("t");
        if (!w) return nullptr;
        w->panel()->targets = {source_alias, "", "", mother, dir.path()};
        grid::smart_grid* g = grid_of(w);
        settle(g);
        return g;
    }
    // A field of every record of a table file, in record order, as on disk.
    QStringList disk(const QString& file, const QString& field = QStringLiteral("klass")) const {
        const auto f = tables::DbfFile::open(file);
        QByteArray rec(f->record_length(), '\0');
        QStringList out;
        for (qint64 r = 1; r <= f->record_count(); ++r) {
            EXPECT_TRUE(f->read_record(r, rec.data()));
            out << f->decode(rec.data(), f->field_index(field)).as_string().trimmed();
        }
        return out;
    }
    QString last_box() const { return prompts->boxes().empty() ? QString() : prompts->boxes().back().text; }
};

TEST_F(ClassifyTest, RowsInViewReachTheJournalAndEveryMotherRowByNum) {
    const QString v = value;
    struct Case {
        const char* what;
        QString journal_filter, grid_filter;
        QStringList journal, mother;  // klass in record order (mother: nums 5 4 3 2 1 7)
        QString count, closing;
    };
    const std::vector<Case> cases = {
        {"unfiltered",
         "",
         "",
         {v, v, v, v, v, v},
         {v, v, v, v, v, "k7"},
         "6",
         "Трансформация выполнена.\rЗаписано строк: таблица журнала T - 6; материнская таблица m.dbf - 5\r"
         "Строк журнала, чей num не найден в материнской таблице: 1"},
        {"table filter",
         "acc = '51'",
         "",
         {v, "k2", v, "k4", v, v},
         {v, "k4", v, "k2", v, "k7"},
         "4",
         "Трансформация выполнена.\rЗаписано строк: таблица журнала T - 4; материнская таблица m.dbf - 3\r"
         "Строк журнала, чей num не найден в материнской таблице: 1"},
        {"grid filter",
         "",
         "num < 3",
         {v, v, "k3", "k4", "k5", "k99"},
         {"k5", "k4", "k3", v, v, "k7"},
         "2",
         "Трансформация выполнена.\rЗаписано строк: таблица журнала T - 2; материнская таблица m.dbf - 2"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        tables::Cursor& t = make(path("t"), "t", {1, 2, 3, 4, 5, 99});
        make(path("m"), "m", {5, 4, 3, 2, 1, 7});
        tables::session(1).close("m");
        if (!k.journal_filter.isEmpty()) t.set_filter(k.journal_filter);
        grid::smart_grid* g = shown(path("m"));
        ASSERT_TRUE(g);
        g->Total_Filtr = k.grid_filter;
        g->go_record(2);
        prompts->expect("Произвести трансформацию", Answer::Yes);
        g->pupdate2(g->Columns(3), 1, v);
        const auto boxes = prompts->boxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].text, "Произвести трансформацию записей?\rТаблица T, поле KLASS, записей: " + k.count);
        EXPECT_EQ(boxes[0].title, "Трансформация");
        EXPECT_EQ(boxes[1].text, k.closing);
        EXPECT_EQ(t.filter_text(), k.journal_filter);
        EXPECT_EQ(tables::session(1).cursors().size(), 1u) << "the mother table opened for the write is closed";
        tables::session(1).close_all();
        EXPECT_EQ(disk(path("t")), k.journal);
        EXPECT_EQ(disk(path("m")), k.mother);
        ui::forms().clear_for_tests();
        prompts->clear_records();
    }
}

// The window's source alias is open with a filter: the rows it hides are
// written all the same, its filter and order come back and no tag is added.
TEST_F(ClassifyTest, AFilteredOpenMotherTableIsWrittenWholeAndGivenBack) {
    make(path("t"), "t", {1, 2, 3, 4, 5, 99});
    tables::Cursor& m = make(path("m"), "m", {5, 4, 3, 2, 1, 7});
    m.set_filter("num > 3");
    m.go_top();
    grid::smart_grid* g = shown(path("m"), "m");
    ASSERT_TRUE(g);
    prompts->expect("Произвести трансформацию", Answer::Yes);
    g->pupdate4(g->Columns(4), 1, value);  // the memo field
    EXPECT_EQ(m.filter_text(), "num > 3");
    EXPECT_TRUE(m.tag_name(1).isEmpty());
    EXPECT_FALSE(m.has_pending());
    tables::session(1).close_all();
    const QStringList v(6, value);
    EXPECT_EQ(disk(path("t"), "note"), v);
    EXPECT_EQ(disk(path("m"), "note"), (QStringList{value, value, value, value, value, "m7"}));
}

TEST_F(ClassifyTest, TheMotherTableIsThePathNamedAndOnlyThenAFileOfItsName) {
    // The window's path in another letter case without ".dbf": the exact file.
    {
        grid::smart_grid* g = journal(path("m").toUpper().chopped(4));
        ASSERT_TRUE(g);
        prompts->expect("Произвести трансформацию", Answer::Yes);
        g->pupdate3(g->Columns(3), 1, value);
        EXPECT_FALSE(last_box().contains("по имени")) << last_box().toStdString();
        tables::session(1).close_all();
        EXPECT_EQ(disk(path("m"))[0], value);
        ui::forms().clear_for_tests();
    }
    // A folder that does not hold it: the file of that name in the working folder, said so.
    {
        grid::smart_grid* g = journal("/nowhere/else/M.DBF");
        ASSERT_TRUE(g);
        prompts->expect("Произвести трансформацию", Answer::Yes);
        g->pupdate3(g->Columns(3), 1, value);
        EXPECT_TRUE(last_box().contains("Материнская таблица не найдена по пути окна; записана таблица " + path("m") +
                                        ", найденная по имени"))
            << last_box().toStdString();
        tables::session(1).close_all();
        EXPECT_EQ(disk(path("m"))[0], value);
        ui::forms().clear_for_tests();
    }
    // Nowhere at all: a message, and the journal is not written either.
    {
        grid::smart_grid* g = journal("/nowhere/else/none.dbf");
        ASSERT_TRUE(g);
        g->pupdate3(g->Columns(3), 1, value);
        EXPECT_EQ(last_box(), "Материнская таблица: таблица /nowhere/else/none.dbf не найдена.\rЗаписи не изменены");
        tables::session(1).close_all();
        EXPECT_EQ(disk(path("t"))[0], "k1");
    }
}

// An import's viewer: the window names the shown table as its mother and
// the audit file's table (no such field) as its source alias. The journal
// alone is written; the other table is neither written nor a reason to refuse.
TEST_F(ClassifyTest, AWindowWhoseMotherIsTheShownTableWritesTheJournalAlone) {
    make(path("t"), "t", {1, 2, 3});
    auto& audit = tables::session(1).create_table(path("audit"), {{"cod", 'N', 10}, {"name", 'C', 20}},
                                                  {.alias = "audit", .area = 0});
    audit.append({Value::number(1, 10, 0), Value::text("узел")});
    grid::smart_grid* g = shown(QStringLiteral("t"), QStringLiteral("audit"));
    ASSERT_TRUE(g);
    prompts->expect("Произвести трансформацию", Answer::Yes);
    g->pupdate2(g->Columns(3), 1, value);
    EXPECT_EQ(last_box(), "Трансформация выполнена.\rЗаписано строк: таблица журнала T - 3")
        << last_box().toStdString();
    tables::session(1).close_all();
    EXPECT_EQ(disk(path("t")), (QStringList{value, value, value}));
    EXPECT_EQ(disk(path("audit"), "name"), QStringList{"узел"});
}

TEST_F(ClassifyTest, KeysAndFieldsThatAreNotTextAreRefused) {
    grid::smart_grid* g = journal(path("m"));
    ASSERT_TRUE(g);
    struct Case {
        int column;
        QString message;
    };
    const std::vector<Case> cases = {
        {1, "Поле NUM - ключ записей: классификация в него не пишется.\rЗаписи не изменены"},
        {7, "Поле PARENT - ключ записей: классификация в него не пишется.\rЗаписи не изменены"},
        {5,
         "Поле AMOUNT (таблица журнала T) имеет тип N: классификация пишется только в поля типа C и M.\r"
         "Записи не изменены"},
        {6,
         "Поле DT (таблица журнала T) имеет тип D: классификация пишется только в поля типа C и M.\r"
         "Записи не изменены"},
    };
    for (const Case& k : cases) {
        g->pupdate2(g->Columns(k.column), 1, value);
        EXPECT_EQ(last_box(), k.message);
    }
    EXPECT_EQ(prompts->boxes().size(), cases.size()) << "no question asked";
    g->pupdate2(nullptr, 1, value);  // a column of a closed window
    EXPECT_EQ(prompts->boxes().size(), cases.size());
    tables::session(1).close_all();
    EXPECT_EQ(disk(path("t"))[0], "k1");
    EXPECT_EQ(disk(path("m"))[0], "k5");
}

TEST_F(ClassifyTest, AValueLongerThanTheFieldIsWrittenCutOnlyWhenTheUserSaysSo) {
    // The mother table's field is the narrower one (20 of 60).
    grid::smart_grid* g = journal(path("m"), 20);
    ASSERT_TRUE(g);
    const QString warning = QStringLiteral(
                                "Значение длиннее поля KLASS (материнская таблица m.dbf): длина значения %1, ширина "
                                "поля 20.\rЗаписать значение, обрезанное до 20 символов?")
                                .arg(value.size());
    prompts->expect("длиннее поля", Answer::No);
    g->pupdate2(g->Columns(3), 1, value);
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_EQ(prompts->boxes()[0].text, warning);
    EXPECT_EQ(prompts->boxes()[0].message.default_button, 2);
    EXPECT_EQ(disk(path("t"))[0], "k1");
    prompts->expect("длиннее поля", Answer::Yes);
    prompts->expect("Произвести трансформацию", Answer::Yes);
    g->pupdate2(g->Columns(3), 1, value);
    EXPECT_TRUE(prompts->all_answered());
    tables::session(1).close_all();
    EXPECT_EQ(disk(path("t"))[0], value);
    EXPECT_EQ(disk(path("m"))[0], value.left(20));
}

}  // namespace

// A No to either question, or a refused field, leaves the journal's own
// buffered change pending as it was.
TEST_F(ClassifyTest, ANoKeepsTheJournalsOwnPendingChange) {
    grid::smart_grid* g = journal(path("m"), 20);
    ASSERT_TRUE(g);
    tables::Cursor& t = tables::session(1).get("t");
    t.set_buffering(tables::buffering::table);
    t.go(2);
    t.replace("acc", Value::text("mine"));
    struct Case {
        int column;
        std::vector<std::pair<QString, Answer>> answers;
    };
    const std::vector<Case> cases = {
        {3, {{"длиннее поля", Answer::No}}},
        {3, {{"длиннее поля", Answer::Yes}, {"Произвести трансформацию", Answer::No}}},
        {5, {}},  // amount: refused
    };
    for (const Case& k : cases) {
        for (const auto& [text, answer] : k.answers) prompts->expect(text, answer);
        g->pupdate2(g->Columns(k.column), 1, value);
        EXPECT_TRUE(prompts->all_answered());
        ASSERT_TRUE(t.has_pending()) << k.column;
    }
    EXPECT_TRUE(t.table_update());
    tables::session(1).close_all();
    EXPECT_EQ(disk(path("t"), "acc")[1], "mine");
    EXPECT_EQ(disk(path("t"))[1], "k2");
}

TEST_F(ClassifyTest, EscLeavesTheJournalAndTheMotherTableAsTheyWere) {
    std::vector<int> nums(3000);
    for (int i = 0; i < 3000; ++i) nums[size_t(i)] = i + 1;
    make(path("t"), "t", nums);
    std::reverse(nums.begin(), nums.end());
    make(path("m"), "m", nums);
    tables::session(1).close("m");
    grid::smart_grid* g = shown(path("m"));
    ASSERT_TRUE(g);
    const auto mother_pending = [this] {
        for (tables::Cursor* c : tables::session(1).cursors())
            if (c->dbf_path() == path("m") && c->has_pending()) return true;
        return false;
    };
    core::EscInterrupts on;
    core::set_cancel_handler([&] {
        if (mother_pending()) return true;
        core::request_cancel();
        return false;
    });
    core::request_cancel();
    prompts->expect("Произвести трансформацию", Answer::Yes);
    g->pupdate2(g->Columns(3), 1, value);
    core::set_cancel_handler({});
    core::clear_cancel();
    ASSERT_FALSE(prompts->boxes().empty());
    EXPECT_TRUE(prompts->boxes()[0].text.endsWith("записей: 3 000"));
    EXPECT_EQ(prompts->boxes().size(), 1u) << "no closing message";
    EXPECT_FALSE(tables::session(1).get("t").has_pending());
    EXPECT_EQ(tables::session(1).cursors().size(), 1u);
    tables::session(1).close_all();
    EXPECT_EQ(disk(path("t"))[10], "k11");
    EXPECT_EQ(disk(path("m"))[10], "k2990");
}

namespace {

// Closes the grid's window while the question is open, then says Yes.
class CloseAtTheQuestion : public ui::ScriptedPrompts {
public:
    QPointer<QWidget> window;
    ui::Answer message(const ui::Message& m) override {
        if (m.text.startsWith(QStringLiteral("Произвести трансформацию")) && window) delete window.data();
        return ui::ScriptedPrompts::message(m);
    }
};

}  // namespace

TEST_F(ClassifyTest, AGridWhoseWindowClosesAtTheQuestionIsNotWritten) {
    grid::smart_grid* g = journal(path("m"));
    ASSERT_TRUE(g);
    auto p = std::make_shared<CloseAtTheQuestion>();
    p->window = g->window();
    prompts = p;
    ui::set_prompts(p);
    p->expect("Произвести трансформацию", Answer::Yes);
    g->pupdate2(g->Columns(3), 1, value);
    EXPECT_TRUE(p->window.isNull());
    EXPECT_EQ(p->boxes().size(), 1u);
    tables::session(1).close_all();
    EXPECT_EQ(disk(path("t"))[0], "k1");
    EXPECT_EQ(disk(path("m"))[0], "k5");
}

// The mother table fails to write after the journal went to disk: the
// message names the stage and says what was written.
TEST_F(ClassifyTest, AFailingMotherTableIsNamedInTheMessage) {
    grid::smart_grid* g = journal(path("m"));
    ASSERT_TRUE(g);
    const qint64 journal_bytes = 6 * tables::DbfFile::open(path("t"))->record_length();
    prompts->expect("Произвести трансформацию", Answer::Yes);
    tables::DbfFile::set_write_fault(journal_bytes);
    g->pupdate2(g->Columns(3), 1, value);
    tables::DbfFile::set_write_fault(-1);
    EXPECT_TRUE(last_box().startsWith("Изменения не записаны: ошибка записи, материнская таблица m.dbf: "))
        << last_box().toStdString();
    EXPECT_TRUE(last_box().endsWith("\rУже записаны: таблица журнала T")) << last_box().toStdString();
    tables::session(1).close_all();
    EXPECT_EQ(disk(path("m"))[0], "k5");
}
