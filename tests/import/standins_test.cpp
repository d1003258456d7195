// The suite stand-ins the import window opens: the text editor, the audit
// tables of a first start, and the F1 and F9 keys.
#include "import_fixture.h"

#include "import/hotkeys.h"
#include "suite/text_editor.h"
#include "tables/cursor.h"
#include "tables/dbf_file.h"

#include <QFile>
#include <QPlainTextEdit>

using import_test::cp;
using import_test::ImportTest;

namespace {

// The path goes to the form registry as the form's only parameter, and the cast gives null if the
// registry returned nothing or a form of another class.
suite::TextEditor* open_editor(const QString& path) {
    return qobject_cast<suite::TextEditor*>(ui::forms().open("texteditor", {core::Value::text(path)}));
}

}  // namespace

// The editor shows plain line feeds, so a file's own line ends have to be remembered on opening
// and put back by save. Three files cover this: CRLF with a final line end, bare LF without one,
// and a path with no file yet.
TEST_F(ImportTest, TextEditorKeepsWindows1251AndItsLineEnds) {
    const QString crlf = write_file("crlf.txt", cp("Первая\r\nВторая\r\n"));
    auto* ed = open_editor(crlf);
    ASSERT_TRUE(ed);
    // The final CRLF does not show as an empty third line. The appended line therefore comes
    // straight after the second, and save ends it with CRLF again.
    EXPECT_EQ(ed->edit()->toPlainText(), "Первая\nВторая");
    ed->edit()->appendPlainText("Ёж");
    ed->save();
    EXPECT_EQ(core::read_file_bytes(crlf), cp("Первая\r\nВторая\r\nЁж\r\n"));

    const QString lf = write_file("lf.txt", "a\nb");
    ed = open_editor(lf);
    ed->edit()->setPlainText("a\nb\nc");
    ed->save();
    EXPECT_EQ(core::read_file_bytes(lf), "a\nb\nc");

    // Opening a path that does not exist gives an empty editor and creates nothing on disk. The
    // file appears on saving, with CRLF between lines and no line end added after the last.
    const QString fresh = workdir + "new.txt";
    ed = open_editor(fresh);
    EXPECT_TRUE(ed->edit()->toPlainText().isEmpty());
    EXPECT_FALSE(QFile::exists(fresh));
    ed->edit()->setPlainText("x\ny");
    // setPlainText leaves the document marked unmodified, so the flag is set by hand to make close
    // ask its question.
    ed->edit()->document()->setModified(true);
    prompts->expect("Сохранить изменения", ui::Answer::Yes);
    ed->close();
    EXPECT_EQ(core::read_file_bytes(fresh), "x\r\ny");
}

TEST_F(ImportTest, AuditTablesAreMadeOnceWithTheirNamedFields) {
    // SetUp made them; a second call makes none and leaves rows alone.
    auto t = tables::DbfFile::open(workdir + "t_trud.dbf");
    QByteArray rec = t->blank_record();
    t->encode(rec.data(), t->field_index("cod"), core::Value::number(1));
    t->append_record(rec.constData());
    // The table is closed before the second call and opened again after it, so the count of 1
    // comes from the file.
    t.reset();
    EXPECT_TRUE(suite::create_audit_tables(workdir).isEmpty());
    t = tables::DbfFile::open(workdir + "t_trud.dbf");
    EXPECT_EQ(t->record_count(), 1);
    // A missing field has a negative index; the name is streamed to tell which one failed.
    for (const char* f : {"cod", "parent", "pcod", "razd", "name", "typ", "priz", "tabl_str", "file2", "created"})
        EXPECT_GE(t->field_index(QLatin1String(f)), 0) << f;
    auto p = tables::DbfFile::open(workdir + "t_proc.dbf");
    for (const char* f :
         {"alias", "proc", "cod", "text", "fullpath", "sdate", "stime", "razd", "form", "audit", "second"})
        EXPECT_GE(p->field_index(QLatin1String(f)), 0) << f;
    auto r = tables::DbfFile::open(workdir + "reestr.dbf");
    for (const char* f : {"rnum", "num", "cod", "sname", "sproc", "nar", "sfile2"})
        EXPECT_GE(r->field_index(QLatin1String(f)), 0) << f;
    EXPECT_FALSE(QFile::exists(workdir + "people.dbc"));
}

TEST_F(ImportTest, HelpKeyOpensTheConfiguredPageAndF9NamesTheTable) {
    textimport::Importexp* w = open_window();
    ASSERT_TRUE(w);
    QStringList opened;
    textimport::set_url_opener([&](const QString& a) {
        opened << a;
        return true;
    });
    QDir().mkpath(prog + "help");
    core::write_file_bytes(prog + "help/index.html", "<html></html>");
    textimport::conthelp();
    // The opener holds a reference to the local list, so it is taken out before the test ends.
    textimport::set_url_opener({});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith("help/index.html"));

    const QString f9 = textimport::f9_text();
    const int area = tables::session(1).selected_area();
    EXPECT_TRUE(f9.startsWith("Окно: ")) << f9.toStdString();
    // The area number is padded to three places with one blank after it: area 7 reads as two
    // blanks, 7, blank.
    EXPECT_TRUE(f9.contains(QStringLiteral("   Область: ") + QString::number(area).rightJustified(3) + u' '));
    EXPECT_TRUE(f9.endsWith("t_trud.dbf")) << f9.toStdString();
}
