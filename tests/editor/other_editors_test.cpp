/*
 * Opens editor windows through the form registry or a grid's launchers and checks what they leave
 * in the table, the log and the message boxes. The child and record editors get their cell as a
 * positional argument list, so the order of those values decides which row and field a test edits.
 * Answers to questions and picks in dialogs are queued in the scripted prompts before the call
 * that raises them, because they are served inside that call. Counting log rows and boxes
 * afterwards tells one write or close from two.
 */
#include "editor_fixture.h"

#include "editor/record_editor.h"
#include "suite/text_editor.h"

#include <QFile>
#include <QFileDialog>

namespace editor_test {

namespace {

// The first fourteen (table twin) or nineteen (result twin) opening arguments.
std::vector<Value> child_args(bool result, const QString& alias, const Value& value, double key, qint64 recno) {
    // Both twins share these twelve values by position and differ only in the tail: two more for
    // the table, seven more for the result. key is the row's num while recno is its place in the
    // table, so the row named "имя 1" goes in as 11 and 1.
    std::vector<Value> a{Value::number(1),
                         Value::text(QStringLiteral("auditmain")),
                         value,
                         Value::number(key),
                         Value::text(alias),
                         Value::text(QStringLiteral("Просмотр")),
                         Value::number(200),
                         Value::text(QStringLiteral("\"/prog/\"")),
                         Value::text(alias + QStringLiteral(".name")),
                         Value::text(QStringLiteral("C")),
                         Value::text(QString()),
                         Value::text(QString())};
    if (!result) {
        a.push_back(Value::text(QString()));  // parentable
        a.push_back(Value::number(double(recno)));
    } else {
        // The record number goes in twice here, right after the key field's name and again as the
        // last value; the table's tail carries it once.
        a.insert(a.end(), {Value::text(QStringLiteral("num")), Value::number(double(recno)), Value::text(QString()),
                           Value::text(QString()), Value::text(QString()), Value::text(QString()),
                           Value::number(double(recno))});
    }
    return a;
}

}  // namespace

// Once mouse + size passes the frame, the offset becomes frame - size: 569 + 200 = 769 is over
// 768, so 568 comes back. At 568 both rules give the same answer. The result is not held at zero,
// so a window of 900 in a frame of 768 starts at 768 - 900 = -132.
TEST(ChildEditor, StandsAtTheMouseUnlessItWouldReachTheFramesEdge) {
    const struct {
        int mouse, size, frame, expected;
    } cases[] = {
        {100, 200, 768, 100},  // fits
        {568, 200, 768, 568},  // one short of the edge
        {569, 200, 768, 568},  // reaches the edge: far edge on it
        {700, 200, 768, 568}, {10, 900, 768, -132},  // larger than the frame
    };
    for (const auto& c : cases) EXPECT_EQ(editor::child_offset(c.mouse, c.size, c.frame), c.expected) << c.mouse;
}

// Both twins edit the same cell in turn, the table twin first. The history table is open, but the
// arguments carry no alias for it, so pclon stays empty and no row is added.
TEST_F(EditorTest, ChildTwinsAskOnEveryCloseAndWriteNoHistory) {
    table(QStringLiteral("t"), 2);
    tables::Cursor& hist = history(QStringLiteral("h"));
    // These two must be set before the windows open, since they place them: dd8 gives the x of 40
    // and dd7 the y of 30.
    core::vars().declare_public(QStringLiteral("dd7"), Value::number(30));
    core::vars().declare_public(QStringLiteral("dd8"), Value::number(40));
    for (bool result : {false, true}) {
        SCOPED_TRACE(result);
        const QString design = result ? QStringLiteral("ae_memo_cursor2_n") : QStringLiteral("ae_memo_cursor_n");
        auto* e = qobject_cast<editor::CellEditor*>(ui::forms().open(
            design, child_args(result, QStringLiteral("t"), Value::text(QStringLiteral("имя 1")), 11, 1)));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->pos(), QPoint(40, 30));
        EXPECT_TRUE(e->pclon.isEmpty());
        e->lzap = false;
        e->Command15_click();  // untouched, yet it asks: the twin keeps no value to compare
        EXPECT_TRUE(e->close_question_shown());
        type_text(e, result ? QStringLiteral("второй") : QStringLiteral("первый"));
        e->Command18_click();
        EXPECT_TRUE(ui::forms().find(e->name()) == nullptr);
    }
    // The second twin overwrote the first one's text, so the cell can prove only the last write;
    // the first shows in the two log rows counted below.
    EXPECT_EQ(column(QStringLiteral("t"), QStringLiteral("name"))[0], "второй");
    EXPECT_EQ(hist.reccount(), 0);
    EXPECT_EQ(log().filter(QStringLiteral("записана")).size(), 2);
}

// Three windows are opened on record 2: one answered yes, one answered no, and one whose table is
// gone before the answer. The record editor writes from inside close(), so each expected answer
// has to be queued ahead of that call.
TEST_F(EditorTest, TheRecordEditorWritesItsFieldAfterTheQuestion) {
    tables::Cursor& t = table(QStringLiteral("t"), 2);
    t.go(2);
    // The third argument picks the field, counted from one: 2 is name and 3 is amount. The
    // column() results are indexed from zero, so record 2 is read back as [1].
    const auto open = [&](int field) {
        return qobject_cast<editor::RecordEditor*>(ui::forms().open(
            QStringLiteral("ae_memo"),
            {Value::number(1), Value::text(QStringLiteral("auditmain")), Value::number(field), Value::number(2),
             Value::text(QStringLiteral("t")), Value::text(QStringLiteral("Просмотр")), Value::number(200),
             Value::text(QStringLiteral("\"/prog/\""))}));
    };
    editor::RecordEditor* e = open(2);  // name: its letter comes from the field list
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type.toLower(), "name");
    EXPECT_EQ(e->t_1, 2);
    EXPECT_EQ(e->caption(), "Редактирование записи ...");
    e->Text2->set_text(QStringLiteral("запись"));
    prompts->expect(QStringLiteral("Записать данные ?"), ui::Answer::Yes);
    e->close();
    EXPECT_TRUE(prompts->all_answered());
    EXPECT_EQ(column(QStringLiteral("t"), QStringLiteral("name"))[1], "запись");

    e = open(3);  // amount: a comma ends the number
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Text2->text(), "               3.000");
    e->Text2->set_text(QStringLiteral("8,75"));
    prompts->expect(QStringLiteral("Записать данные ?"), ui::Answer::No);
    e->close();
    EXPECT_EQ(column(QStringLiteral("t"), QStringLiteral("amount"))[1], "3.000");  // "Нет" writes nothing
    // One close row per window, whether the answer was yes or no.
    EXPECT_EQ(log().filter(QStringLiteral("закрыто окно для процедур ")).size(), 2);

    // The table closed under the window: the write fails with one message, the close row still comes.
    e = open(2);
    ASSERT_TRUE(e);
    e->Text2->set_text(QStringLiteral("поздно"));
    // The text is changed while the table is still open and the table closed afterwards, so the
    // failure falls in the write and not in opening the window.
    tables::session(1).close(QStringLiteral("t"));
    // Drops the records of the two earlier windows; otherwise their questions would be counted in
    // boxes() below.
    prompts->clear_records();
    prompts->expect(QStringLiteral("Записать данные ?"), ui::Answer::Yes);
    e->close();
    EXPECT_TRUE(prompts->all_answered());
    const auto b = boxes();
    ASSERT_EQ(b.size(), 2u);  // the question, then the one message
    EXPECT_TRUE(b[1].text.startsWith(QStringLiteral("Запись в таблицу t не выполнена"))) << b[1].text.toStdString();
    EXPECT_EQ(log().filter(QStringLiteral("закрыто окно для процедур ")).size(), 3);
    // The cell still holds the text of the first window. The alias t is closed by now, so column()
    // does not need it open.
    EXPECT_EQ(column(QStringLiteral("t"), QStringLiteral("name"))[1], "запись");
}

// The grid's other launchers: the file manager and the text editor.
TEST_F(EditorTest, TheGridOpensTheFileManagerOrSaysItIsNotThere) {
    table(QStringLiteral("t"), 1);
    HostWindow* h = host(QStringLiteral("t"));
    // This call has to come before "filer" is registered: with no such form the grid shows a box
    // instead of opening a window.
    h->grid_->proc1(2, 51);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(boxes()[0].text.contains(QStringLiteral("Файловый менеджер")));
    std::vector<Value> got;
    ui::forms().register_form(QStringLiteral("filer"), [&got] {
        struct Filer : ui::Form {
            std::vector<Value>* out;
            explicit Filer(std::vector<Value>* o) : ui::Form(QStringLiteral("filer")), out(o) {}
            bool Init(const std::vector<Value>& a) override {
                *out = a;
                return true;
            }
        };
        return new Filer(&got);
    });
    // The first argument chooses the entry and 51 is the same in both calls. got must still be
    // empty here, or the values read below could come from this call.
    h->grid_->proc1(1, 51);  // another entry does nothing
    EXPECT_TRUE(got.empty());
    h->grid_->proc1(2, 51);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[2].as_string(), "t_trud");
    EXPECT_TRUE(got[3].as_bool());
    EXPECT_EQ(got[4].as_string(), "Просмотр таблицы");
}

// The first order9 call goes straight to the file dialog; once a folder is remembered in tmpfile,
// the next call asks about keeping it before the dialog comes up.
TEST_F(EditorTest, TheGridOpensAPickedTextFileAndAsksToKeepItsFolderNextTime) {
    suite::register_text_editor();
    table(QStringLiteral("t"), 1);
    HostWindow* h = host(QStringLiteral("t"));
    const QString file = dir.path() + QStringLiteral("/заметки.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc\r\n");
    f.close();
    // Queues what to do with the next file dialog; an empty name stands for cancelling. chosen is
    // captured by value because the handler runs later, inside order9, when pick() has already
    // returned.
    const auto pick = [&](const QString& chosen) {
        prompts->expect_modal(QStringLiteral("order9_pick"), [chosen](QWidget* w) {
            auto* d = static_cast<QFileDialog*>(w);
            if (chosen.isEmpty()) {
                d->reject();
                return;
            }
            d->selectFile(chosen);
            // QFileDialog makes accept() protected while QDialog has it public, so the call goes
            // through the base pointer. It is virtual, so the file dialog's own version still
            // runs.
            static_cast<QDialog*>(d)->accept();
        });
    };
    pick(file);
    h->grid_->order9(1, 92);
    EXPECT_TRUE(prompts->all_answered());
    auto editors = ui::forms().find_by_class(QStringLiteral("texteditor"));
    ASSERT_EQ(editors.size(), 1);
    EXPECT_EQ(editors[0]->get(QStringLiteral("FilePath")).as_string(), file);
    EXPECT_TRUE(h->grid_->tmpfile.contains(dir.path()));

    // Kept for comparison after the cancelled pick. The question is queued ahead of the dialog
    // because order9 raises them in that order.
    const QString kept = h->grid_->tmpfile;
    prompts->expect(QStringLiteral("Оставить каталог ранее выбранного файла"), ui::Answer::Yes);
    pick(QString());  // cancelled: nothing opens, the folder stays
    h->grid_->order9(1, 92);
    EXPECT_TRUE(prompts->all_answered());
    EXPECT_EQ(h->grid_->tmpfile, kept);
    EXPECT_EQ(ui::forms().find_by_class(QStringLiteral("texteditor")).size(), 1);
}

}  // namespace editor_test
