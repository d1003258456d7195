/*
 * Drives the editor module's tree-window and printing calls through the shared fixture and checks
 * what comes out: the arguments a form receives, the variable that holds it, the built text
 * document and the PDF on disk. open_tree_window picks the form by host.kind, so the first test
 * runs with the fixture's default kind and the second switches to record. Printing is tested in
 * two halves: print_document builds the layout from the selected text, and print_selection sends
 * it to the printer. The printer chooser is a replaceable callback, and each printing step
 * installs its own before it calls print_selection.
 */
#include "run_tools_fixture.h"

#include "suite/treebrow5.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>

using core::Value;
using run_tools_test::RunToolsTest;

namespace {

class TreePrintTest : public RunToolsTest {};

// Gives null both when the variable does not exist and when it holds an object of another class,
// so one null check answers whether a tree window is held under that name.
suite::treebrow5* held_by(const QString& var) {
    return core::vars().exists(var) ? qobject_cast<suite::treebrow5*>(core::vars().get(var).as_object()) : nullptr;
}

TEST_F(TreePrintTest, QuestionsWindowsTakeTheFirstFreeName) {
    // x and y differ on purpose: the window receives y before x, and equal values would hide a
    // swap.
    ed->move(30, 40);
    editor::open_tree_window(host);
    suite::treebrow5* first = held_by(QStringLiteral("tkname1"));
    ASSERT_NE(first, nullptr);
    const QJsonArray a = first->received();
    ASSERT_EQ(a.size(), 7);
    EXPECT_EQ(a[0].toString(), "auditmain");
    EXPECT_EQ(a[1].toDouble(), 1);
    EXPECT_EQ(a[2].toString(), core::quote_folder(work));
    EXPECT_EQ(a[3].toString(), core::quote_folder(prog));
    EXPECT_EQ(a[4].toDouble(), ed->y());
    EXPECT_EQ(a[5].toDouble(), ed->x());
    EXPECT_EQ(a[6].toString(), "tkname1");
    EXPECT_TRUE(first->view()->toPlainText().contains(QStringLiteral("Переменная окна: tkname1")));
    EXPECT_EQ(prompts->current_wait(), QStringLiteral("ждите, идет выборка записей"));

    editor::open_tree_window(host);
    ASSERT_NE(held_by(QStringLiteral("tkname2")), nullptr);
    first->close();  // the name is free again once its window is gone
    EXPECT_EQ(held_by(QStringLiteral("tkname1")), nullptr);
    editor::open_tree_window(host);
    EXPECT_NE(held_by(QStringLiteral("tkname1")), nullptr);
    // Three windows were opened and one closed, so two remain: tkname2 and the second holder of
    // tkname1.
    EXPECT_EQ(ui::forms().find_by_class(QStringLiteral("treebrow5")).size(), 2);
}

TEST_F(TreePrintTest, TheRecordEditorOpensTheProgramsOwnTreeWindow) {
    // The record kind leads to the form class treebrow instead of treebrow5, and the test has not
    // registered that class yet.
    host.kind = editor::EditorKind::record;
    editor::open_tree_window(host);  // not there yet: said plainly
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_TRUE(prompts->boxes()[0].text.contains(QStringLiteral("ещё нет")));

    std::vector<Value> got;
    // A minimal form that copies its Init arguments into a vector of the test, so they can be
    // checked after the call returns.
    struct Tree : ui::Form {
        std::vector<Value>* out;
        explicit Tree(std::vector<Value>* o) : ui::Form(QStringLiteral("treebrow")), out(o) {}
        bool Init(const std::vector<Value>& args) override {
            *out = args;
            return true;
        }
    };
    ui::forms().register_form(QStringLiteral("treebrow"), [&got] { return new Tree(&got); });
    editor::open_tree_window(host);
    // Six arguments here against seven for treebrow5; positions 0 and 3 carry the same content in
    // both.
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0].as_string(), "auditmain");
    EXPECT_EQ(got[3].as_string(), core::quote_folder(prog));
    EXPECT_EQ(ui::forms().find_by_class(QStringLiteral("treebrow5")).size(), 0);
}

TEST_F(TreePrintTest, TheDocumentHoldsTheHeadingsAndTheFragment) {
    // Turns each paragraph into one string, with a leading star when its first fragment is bold.
    // An empty paragraph has no fragment, so begin is compared with end before the format is read.
    auto paragraphs = [](const QTextDocument& d) {
        QStringList out;
        for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
            out << (b.begin() != b.end() && b.begin().fragment().charFormat().fontWeight() == QFont::Bold
                        ? QStringLiteral("*")
                        : QString()) +
                       b.text();
        return out;
    };
    // Mixes a CR LF pair with a lone CR: each must end exactly one paragraph, so the pair may not
    // leave an empty one between the two lines.
    auto doc = editor::print_document(QStringLiteral("строка 1\r\nстрока 2\rитог"));
    EXPECT_EQ(paragraphs(*doc),
              (QStringList{"*Рабочий документ", "", "*Выделенный фрагмент", "", "строка 1", "строка 2", "итог", ""}));
    const QTextCharFormat f = doc->begin().begin().fragment().charFormat();
    EXPECT_EQ(f.fontFamilies().toStringList(), QStringList{"Arial"});
    EXPECT_EQ(f.fontPointSize(), 12);

    // Rich text is printed as what it encodes.
    doc = editor::print_document(
        QStringLiteral("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 \\b \\'c8\\'f2\\'ee\\'e3\\b0  "
                       "\\{x\\}\\par \\u1046?ук\\par }"));
    const QStringList p = paragraphs(*doc);
    // The reads of p[4] and p[5] need six entries; more are allowed, because only the first two
    // paragraphs of the fragment are compared.
    ASSERT_GE(p.size(), 6);
    // The star shows that bold survived from the RTF, and the escaped braces arrive as plain text
    // instead of opening a group.
    EXPECT_EQ(p[4], QStringLiteral("*Итог {x}"));
    EXPECT_EQ(p[5], QStringLiteral("Жук"));
}

TEST_F(TreePrintTest, PrintingGoesToThePrinterTheChooserSetsUp) {
    const QString pdf = work + QStringLiteral("out.pdf");
    int asked = 0;
    // Returning true lets printing go on; the PDF output set here turns the result into a file the
    // test can read.
    editor::set_printer_chooser([&](QPrinter& printer) {
        ++asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    ed->show();
    // Starts from maximized so that the return to the normal state after printing can be seen.
    ed->setWindowState(Qt::WindowMaximized);
    QGuiApplication::clipboard()->setText(QStringLiteral("буфер пользователя"));
    select_all(QStringLiteral("Выделенный текст\rвторая строка"));
    editor::print_selection(host);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("буфер пользователя"));  // left alone
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
    EXPECT_GT(f.size(), 1000);
    EXPECT_EQ(ed->windowState(), Qt::WindowNoState);  // back in its normal size

    // Cancelled: nothing printed. A blank selection prints nothing either.
    f.close();
    // The first run's file has to go, or the last check could not tell whether the later calls
    // printed.
    QFile::remove(pdf);
    editor::set_printer_chooser([&](QPrinter&) { return ++asked, false; });
    editor::print_selection(host);
    select_all(QStringLiteral("  \r "));
    editor::print_selection(host);
    // One call from the first print and one from the cancelled one. The blank selection adds none,
    // so it is turned away before a printer is asked for.
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(QFile::exists(pdf));
}

}  // namespace
