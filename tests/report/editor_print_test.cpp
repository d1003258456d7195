// The cell editor's print through the previewer: plan2 of the two headings
// and the fragment as rich text, over the editor's layout, handed over as
// the grid reports are; nothing left afterwards.
#include "report_fixture.h"

#include "editor/edit_box.h"
#include "editor/print_text.h"
#include "editor/text_tools.h"

using namespace report_test;

namespace {

// Opens a minimal editor form, prints text from its edit box and checks what reached the previewer
// through the fixture's seen() record. SetUp builds the form and the box that the tests share; a
// test then fills and selects the text, bundles form, box and editor kind with host(), and calls
// print_selection. The first test follows plain text to its encoded row and on to the cleanup, the
// second a fragment that is already rich text.
class EditorPrint : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        ui::forms().register_form(QStringLiteral("editor_stub"), [] {
            auto* f = new ui::Form(QStringLiteral("editor_stub"));
            auto* box = new editor::EditBox(f);
            box->setObjectName(QStringLiteral("Text2"));
            f->set_window_kind(ui::WindowKind::TopLevel);
            return f;
        });
        ui::OpenOptions o;
        o.name = core::unique_name();
        ed = ui::forms().open(QStringLiteral("editor_stub"), {}, o);
        ed->set(QStringLiteral("PageN"), Value::number(1));
        ed->set(QStringLiteral("fform"), Value::text(QStringLiteral("auditmain")));
        // Found by the object name given in the factory above, so the two names have to agree. The
        // form is the box's parent and owns it.
        box = ed->findChild<editor::EditBox*>(QStringLiteral("Text2"));
    }
    editor::ToolHost host(editor::EditorKind kind) { return {ed, box, kind}; }

    ui::Form* ed = nullptr;
    editor::EditBox* box = nullptr;
};

TEST_F(EditorPrint, TheFragmentGoesToThePreviewerAsRichText) {
    // The text holds what the encoder must treat specially: Cyrillic letters, braces, a carriage
    // return and a backslash.
    box->set_text(QStringLiteral("Итог {1}\r\\вторая строка"));
    box->set_selection(0, int(box->text().size()));
    auto h = host(editor::EditorKind::table);
    editor::print_selection(h);

    ASSERT_EQ(seen().runs, 1);
    EXPECT_EQ(seen().fform, owner);
    EXPECT_EQ(seen().ccodepage, "CP1251");
    EXPECT_EQ(seen().selected.toLower(), "plan2");
    EXPECT_EQ(seen().plan2_fields,
              QStringList({"name", "cod", "m_memo", "nar", "primech", "nstr", "primo", "bold", "pic"}));
    ASSERT_EQ(seen().plan2.size(), 3u);
    // The first two rows are the headings and print bold; the third is the selected fragment and
    // does not.
    const double bold[] = {1, 1, 0};
    const QString primech[] = {QStringLiteral("1"), QStringLiteral("Результаты процедур"), QString()};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(seen().plan2[i].value("BOLD").as_double(), bold[i]);
        EXPECT_EQ(seen().plan2[i].value("PRIMECH").as_string(), primech[i]);
        EXPECT_TRUE(seen().plan2[i].value("M_MEMO").as_string().startsWith(QStringLiteral("{\\rtf1")));
    }
    const QString third = seen().plan2[2].value("M_MEMO").as_string();
    // Letters become their CP1251 bytes in hex (И is \'c8), braces and the backslash get a
    // backslash in front, and the carriage return turns into \par.
    EXPECT_TRUE(
        third.contains(QStringLiteral("\\'c8\\'f2\\'ee\\'e3 \\{1\\}\\par \\\\\\'e2\\'f2\\'ee\\'f0\\'e0\\'ff "
                                      "\\'f1\\'f2\\'f0\\'ee\\'ea\\'e0\\par \r\n\\par }")))
        << third.toStdString();
    EXPECT_TRUE(seen().plan2[0].value("M_MEMO").as_string().contains(QStringLiteral("\\b ")));
    EXPECT_FALSE(third.contains(QStringLiteral("\\b ")));
    // The layout: one detail band whose rich-text field grows with plan2.m_memo.
    bool rtf_field = false;
    // The flag is assigned for each field record, so a later field other than the note would turn
    // it false again.
    for (const Record& r : seen().definition)
        if (int(r.value("OBJTYPE").as_double()) == report::frx_field)
            rtf_field = r.value("EXPR").as_string() == "plan2.m_memo" && r.value("STRETCH").as_bool() &&
                        r.value("STYLE").as_string().contains(QStringLiteral("class=\"rtfhandler\""));
    EXPECT_TRUE(rtf_field);
    // Afterwards: plan2 and the layout's files are gone, the editor is back.
    EXPECT_FALSE(tables::session(1).used(QStringLiteral("plan2")));
    EXPECT_FALSE(QFile::exists(seen().reports.last() + QStringLiteral(".frx")));
    EXPECT_EQ(ed->windowState(), Qt::WindowNoState);
}

TEST_F(EditorPrint, ASelectionThatIsRichTextIsPrintedAsItEncodes) {
    const QString rtf = QStringLiteral("{\\rtf1\\ansi \\b x\\par }");
    // Text that is already rich text is not encoded again: it only gains a line break and \par
    // before its closing brace, and its own \b survives although bold is false.
    EXPECT_EQ(editor::row_rtf(rtf, false), QStringLiteral("{\\rtf1\\ansi \\b x\\par \r\n\\par }"));
    // The numero sign exists in CP1251, so it is written as the byte b9.
    EXPECT_EQ(editor::rtf_text(QStringLiteral("a\tb\u2116")), QStringLiteral("a\\tab b\\'b9"));
    EXPECT_EQ(editor::rtf_text(QStringLiteral("\u4e2d")), QStringLiteral("\\u20013?"));
    box->set_text(rtf);
    box->set_selection(0, int(box->text().size()));
    auto h = host(editor::EditorKind::result);
    editor::print_selection(h);
    ASSERT_EQ(seen().runs, 1);
    EXPECT_EQ(seen().plan2[2].value("M_MEMO").as_string(), editor::row_rtf(rtf, false));
    EXPECT_EQ(seen().reports.size(), 1);
}

}  // namespace
