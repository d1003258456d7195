// Opening list entries by extension, the picture page and the rich-text box.
#include "filetools/file_open.h"
#include "filetools/filer.h"
#include "filetools/filetools_forms.h"
#include "filetools/picture_page.h"
#include "filetools/rich_text_box.h"

#include "browse/browse_windows.h"
#include "editor/tools_run_export.h"
#include "grid/grid_model.h"
#include "core/vars.h"
#include "grid/smart_grid.h"
#include "fixture_main.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/frame.h"
#include "ui/scripted_prompts.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using core::Value;

// Gives each test its own temporary folder and a scripted set of prompt answers. A prompt problem
// reported by the script, or an expected prompt that never came, fails the test.
class OpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The callback turns whatever the scripted prompts report into a test failure instead of a
        // box that would wait for a user.
        prompts = std::make_shared<ui::ScriptedPrompts>([](const QString& w) { ADD_FAILURE() << w.toStdString(); });
        ui::set_prompts(prompts);
    }
    void TearDown() override {
        EXPECT_TRUE(prompts->all_answered());
        // The forms go before the sessions are closed, because browse windows work on cursors of
        // those sessions. Forms, sessions and variables are global, so without this cleanup the
        // next test would meet the aliases and values of this one.
        ui::forms().clear_for_tests();
        for (int id : tables::sessions()) tables::session(id).close_all();
        core::vars().clear_for_tests();
        ui::set_prompts(nullptr);
    }
    QString path(const QString& name) const { return dir.path() + u'/' + name; }
    QTemporaryDir dir;
    std::shared_ptr<ui::ScriptedPrompts> prompts;
};

TEST(EntryKind, AnExtensionMatchesAListedOneItBeginsWith) {
    using filetools::EntryKind;
    // The match runs from the start of the extension: "docx" begins with "doc" and "TIFF" with
    // "tif" in any case, while "jpeg" does not begin with "jpg" and so stays Other. In
    // "/d.txt/noext" the dot belongs to the folder, so the file has no extension at all.
    const std::pair<const char*, EntryKind> cases[] = {
        {"notes.TXT", EntryKind::Document}, {"header.hpp", EntryKind::Document}, {"a.docx", EntryKind::Document},
        {"photo.jpeg", EntryKind::Other},   {"scan.TIFF", EntryKind::Picture},   {"p.bmp", EntryKind::Picture},
        {"t.DBF", EntryKind::Table},        {"/d.txt/noext", EntryKind::Other},  {"arch.zip", EntryKind::Other},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(filetools::entry_kind(QString::fromUtf8(name)), kind) << name;
}

TEST_F(OpenTest, AnExecutableIsOpenedOnlyWhenTheUserSaysSo) {
    QFile f(path(QStringLiteral("run.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    // The owner's execute bit is what makes this .txt file an executable; by its extension alone
    // it would count as a document.
    f.setPermissions(f.permissions() | QFile::ExeOwner);
    prompts->expect(QStringLiteral("Запустить"), ui::Answer::No);
    EXPECT_FALSE(filetools::open_document(f.fileName()));
    // No prompt is scripted for the missing file, so it has to be turned down without the question
    // about running it.
    EXPECT_FALSE(filetools::open_document(path(QStringLiteral("missing.txt"))));
}

TEST_F(OpenTest, TablesOpenInBrowseWindowsUnderTheirOwnAliasesWithNoStaleServerTarget) {
    browse::register_browse_forms();
    ui::forms().register_form(QStringLiteral("fixture_main"), [] { return new filetools_test::FixtureMain; });
    ui::OpenOptions o;
    // The form is registered as fixture_main but opened under the name auditmain, the name that
    // the table request below gives for its main window.
    o.name = QStringLiteral("auditmain");
    o.show = false;
    auto* main = static_cast<filetools_test::FixtureMain*>(ui::forms().open(QStringLiteral("fixture_main"), {}, o));
    main->actipageframe = 1;
    tables::Session& s = tables::new_session();
    main->session = s.id();
    {
        // The table is made in a session of its own, which is released before the file is opened
        // again, so that s starts with no alias on it.
        tables::Session& w = tables::new_session();
        tables::Cursor& c = w.create_table(path(QStringLiteral("акты.dbf")), {{"name", 'C', 20}, {"sum", 'N', 12, 2}},
                                           {.alias = QStringLiteral("x"), .area = 0});
        c.append({Value::text(QStringLiteral("акт 1")), Value::number(10.5, 12, 2)});
        tables::release_session(w.id());
    }
    // What an earlier window left behind.
    for (const char* n : {"a11", "a12", "a13", "a15", "lcalias"})
        core::vars().declare_public(QLatin1String(n), Value::text(QStringLiteral("dbo.old")));
    filetools::TableOpenRequest r{s.id(), QStringLiteral("auditmain"), QStringLiteral("t_trud"),
                                  path(QStringLiteral("акты.dbf"))};

    // The same request is made twice in one session. Each call has to find a free alias, t_table1
    // and then t_table2, and a free window name, so the second window does not take over the
    // cursor of the first.
    auto* first = qobject_cast<browse::brow4*>(filetools::open_table(r));
    auto* second = qobject_cast<browse::brow4*>(filetools::open_table(r));

    ASSERT_TRUE(first && second);
    EXPECT_NE(first->name(), second->name());
    EXPECT_EQ(first->data_session(), s.id());
    EXPECT_TRUE(s.used(QStringLiteral("t_table1")));
    EXPECT_TRUE(s.used(QStringLiteral("t_table2")));
    EXPECT_TRUE(first->caption().startsWith(QStringLiteral("(T_TABLE1)  Таблица ") + path(QStringLiteral("акты.dbf"))));
    EXPECT_FALSE(first->csql.is_text());  // no server target to write back to
    for (const char* n : {"a11", "a12", "a13", "a15", "lcalias"})
        EXPECT_FALSE(core::vars().get(QLatin1String(n)).is_text()) << n;
    // The caption that FixtureMain gave itself arrives in a4, which shows that the main window was
    // found by its name.
    EXPECT_EQ(core::vars().get(QStringLiteral("a4")).as_string(), "Аудиторское досье");
    EXPECT_EQ(core::vars().get(QStringLiteral("a7")).as_double(), 1);
    EXPECT_FALSE(core::vars().exists(QStringLiteral("indexarr")));  // only while the window opened

    r.path = path(QStringLiteral("нет.dbf"));
    // A path without a file gives a null window, so callers have to test the result before using
    // it.
    EXPECT_EQ(filetools::open_table(r), nullptr);
}

TEST_F(OpenTest, ATableFromTheListReadsItsDatesDayMonthYearInTheGridAndInAnExport) {
    browse::register_browse_forms();
    tables::Session& s = tables::new_session();  // as the audit-file window makes its own
    s.create_table(path(QStringLiteral("акты.dbf")), {{"name", 'C', 20}, {"dt", 'D'}},
                   {.alias = QStringLiteral("x"), .area = 0})
        .append({Value::text(QStringLiteral("акт")), Value::date(QDate(2013, 2, 1))});
    // Alias x is closed so that open_table opens the file itself and names the cursor t_table1,
    // the alias used for the export below.
    s.close(QStringLiteral("x"));
    auto* table = qobject_cast<browse::brow4*>(
        filetools::open_table({s.id(), QString(), QStringLiteral("t_trud"), path(QStringLiteral("акты.dbf"))}));
    ASSERT_TRUE(table);
    s.make_current();

    grid::GridModel* model = table->grdlistdocum()->grid_model();
    // The grid model fills while events are processed, so the test waits up to ten seconds for it
    // to be complete; reading a cell earlier could find it empty.
    ASSERT_TRUE(QTest::qWaitFor([model] { return model->complete(); }, 10000));
    // Column 1 is dt, after name in column 0. Day 1 and month 2 are both valid either way round,
    // so a month-first format would show here as 02.01.2013.
    EXPECT_EQ(model->data(model->index(0, 1), Qt::DisplayRole).toString().trimmed(), "01.02.2013");

    const QString out = path(QStringLiteral("out.txt"));
    ASSERT_TRUE(editor::write_table_text(s.get(QStringLiteral("t_table1")), out));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The semicolon in the searched text ties the date to its place behind a field separator, as
    // dt is the second field.
    EXPECT_TRUE(f.readAll().contains(";01.02.2013"));
    // The current session is global state, so session 1 is put back for the tests that follow.
    tables::set_current_session(1);
}

TEST_F(OpenTest, TheFileManagerOfATablesWindowWorksForTheMainWindowThatOpenedIt) {
    browse::register_browse_forms();
    filetools::register_filetools_forms();
    ui::forms().register_form(QStringLiteral("fixture_main"), [] { return new filetools_test::FixtureMain; });
    ui::OpenOptions o;
    o.name = QStringLiteral("auditmain");
    o.show = false;
    // The returned form is not needed: the main window only has to exist under the name auditmain
    // for the calls below.
    ui::forms().open(QStringLiteral("fixture_main"), {}, o);
    tables::Session& s = tables::new_session();
    s.create_table(path(QStringLiteral("акты.dbf")), {{"name", 'C', 20}}, {.alias = QStringLiteral("x"), .area = 0});
    s.close(QStringLiteral("x"));
    auto* table = qobject_cast<browse::brow4*>(filetools::open_table(
        {s.id(), QStringLiteral("auditmain"), QStringLiteral("t_trud"), path(QStringLiteral("акты.dbf"))}));
    ASSERT_TRUE(table);

    table->grdlistdocum()->proc1(2, 51);  // "работа с файлами ..."

    const auto managers = ui::forms().find_by_class(QStringLiteral("filer"));
    ASSERT_EQ(managers.size(), 1u);
    auto* fm = qobject_cast<filetools::filer*>(managers.front());
    ASSERT_TRUE(fm);
    EXPECT_EQ(fm->lform, "auditmain");  // attach reaches the main window by this name
    // The file manager takes the session of the table's window, so it works on the same cursors as
    // the main window's tables.
    EXPECT_EQ(fm->pagen, s.id());
    EXPECT_TRUE(fm->caption().endsWith(u'#' + table->caption().trimmed())) << fm->caption().toStdString();
}

TEST_F(OpenTest, ATableOpensInsideTheFrameAtTheSizeItsWindowAsks) {
    browse::register_browse_forms();
    ui::Frame frame;
    frame.resize(1400, 950);
    frame.show();
    tables::Session& s = tables::new_session();
    s.create_table(path(QStringLiteral("акты.dbf")), {{"name", 'C', 20}}, {.alias = QStringLiteral("x"), .area = 0});
    s.close(QStringLiteral("x"));
    ui::Form* table =
        filetools::open_table({s.id(), QString(), QStringLiteral("t_trud"), path(QStringLiteral("акты.dbf"))});
    ASSERT_TRUE(table && table->sub_window());
    EXPECT_GE(table->width(), 800);
    EXPECT_GE(table->height(), 500);
    // The geometry of an MDI subwindow is relative to the viewport, so the room starts at 0,0 and
    // not at the viewport's position in the frame.
    const QRect room(QPoint(), frame.mdi()->viewport()->size());
    EXPECT_TRUE(room.contains(table->sub_window()->geometry()))
        << table->sub_window()->x() << ' ' << table->sub_window()->y();
}

// A 3 by 2 picture whose every pixel differs.
QImage sample() {
    // Red steps with x (0, 40, 80) and green with y (0, 100), so a pixel tells where it came from:
    // (2, 1) is 80, 100, 200. A turn in the wrong direction would therefore be noticed.
    QImage img(3, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) img.setPixel(x, y, qRgb(40 * x, 100 * y, 200));
    return img;
}

TEST_F(OpenTest, FourQuarterTurnsOfThePictureFileBringItBack) {
    // Both formats are lossless, which the exact comparison of pixels after four rewrites depends
    // on.
    for (const char* ext : {"png", "bmp"}) {
        const QString p = path(QStringLiteral("фото.") + QLatin1String(ext));
        ASSERT_TRUE(sample().save(p));
        ASSERT_TRUE(filetools::rotate_picture_file(p));
        const QImage once(p);
        ASSERT_EQ(once.size(), QSize(2, 3)) << ext;
        EXPECT_EQ(once.pixel(0, 0), sample().pixel(0, 1)) << ext;  // clockwise: the bottom-left comes to the top
        // Three more turns after the first make four, 360 degrees in all.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(filetools::rotate_picture_file(p));
        // QImage counts images of different formats as unequal, and a loaded file may have another
        // format than the sample, so it is converted first.
        EXPECT_EQ(QImage(p).convertToFormat(QImage::Format_RGB32), sample()) << ext;
    }
    QString error;
    EXPECT_FALSE(filetools::rotate_picture_file(path(QStringLiteral("нет.png")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(OpenTest, ThePicturePageShowsZoomsPrintsAndCopiesThePicture) {
    // The window is declared before the page and so outlives it. It also holds the Command10
    // button that is looked up below.
    QWidget window;
    filetools::picture_page page(nullptr, &window);
    page.resize(1200, 800);
    const QString p = path(QStringLiteral("фото.png"));
    ASSERT_TRUE(sample().save(p));

    page.hide_picture();
    EXPECT_FALSE(page.Command1->isEnabled());
    ASSERT_TRUE(page.show_picture(p));
    EXPECT_TRUE(page.Command2->isEnabled());
    EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("Command10"))->toolTip(),
              "Установка масштаба по размеру окна");

    // In and out again: 0.99 of the size, the left edge where it was.
    page.zoom_in();
    EXPECT_EQ(page.iwidth, 1056);
    page.zoom_out();
    // The sizes agree with steps of 1.1 and 0.9: 960 × 1.1 = 1056, and 1056 × 0.9 = 950.4, which
    // is kept as 950. Zooming in and out again therefore shrinks the picture slightly.
    EXPECT_EQ(page.iwidth, 950);
    EXPECT_EQ(page.iheight, 623);
    EXPECT_EQ(page.ileft, 3);
    page.fit(700, 1500, 400);
    EXPECT_EQ(page.Image1->geometry(), QRect(100, 2, 1098, 700));

    QPrinter printer;
    // Output to a PDF file needs no installed printer, and the first four bytes prove that a
    // document was written.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path(QStringLiteral("печать.pdf")));
    EXPECT_TRUE(page.print_picture(&printer));
    QFile pdf(printer.outputFileName());
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(4) == "%PDF");

    // Clearing first makes sure that the image found afterwards comes from this call. It has the
    // picture's own 3 by 2 size, not the zoomed one.
    QApplication::clipboard()->clear();
    EXPECT_TRUE(page.copy_to_clipboard());
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(3, 2));
    ASSERT_FALSE(prompts->boxes().empty());
    EXPECT_EQ(prompts->boxes().back().text, "Изображение помещено в ClipBoard Windows");

    // The rotate tool rewrites the file and shows it turned.
    QTest::mouseClick(page.Command1, Qt::LeftButton);
    // Both the file and the image on the page are checked, since turning only one of them would
    // leave the two out of step.
    EXPECT_EQ(QImage(p).size(), QSize(2, 3));
    EXPECT_EQ(page.Image1->image().size(), QSize(2, 3));
}

TEST(RichTextBox, UndoRedoCutAndTheSelectionsLook) {
    filetools::richtextbox box;
    box.show();
    EXPECT_FALSE(box.canundo());
    QTest::keyClicks(&box, QStringLiteral("akt"));
    EXPECT_TRUE(box.canundo());
    // The three typed letters form one undo step, so a single undo empties the box and a single
    // redo brings all of them back.
    EXPECT_TRUE(box.undo());
    EXPECT_EQ(box.toPlainText(), "");
    EXPECT_TRUE(box.canredo());
    EXPECT_TRUE(box.redo());
    EXPECT_EQ(box.toPlainText(), "akt");

    box.selectAll();
    // Even with everything selected, cut leaves the text of the box as it was.
    box.cut();
    EXPECT_EQ(box.toPlainText(), "akt");

    box.setTextColor(QColor(0, 0, 255));
    box.setPlainText(QString());
    QTest::keyClicks(&box, QStringLiteral("blue"));
    box.selectAll();
    // The colour is a number with red in its lowest byte, so 255 (0x0000FF) means QColor(255, 0,
    // 0).
    box.set_selbackcolor(255);  // red
    QTextCursor c = box.textCursor();
    // textCursor returns a copy, so moving it leaves the selection in the box whole for the calls
    // that follow. At position 2 charFormat describes the character before it, the second letter.
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().background().color(), QColor(255, 0, 0));
    box.set_seldisabled(true);
    c = box.textCursor();
    c.setPosition(2);
    EXPECT_NE(c.charFormat().foreground().color(), QColor(0, 0, 255));
    // Enabling has to bring back the blue that disabling replaced, so the earlier colour must
    // survive in between; the red background must survive as well.
    box.set_seldisabled(false);
    c = box.textCursor();
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(0, 0, 255));
    EXPECT_EQ(c.charFormat().background().color(), QColor(255, 0, 0));

    const QByteArray rec = filetools::richtextbox::_charformat2(0x04000000, 0x2000);
    ASSERT_EQ(rec.size(), 84);
    // The record holds little-endian 32-bit numbers: its own size 84 (0x54), then 0x04000000 as 00
    // 00 00 04, then 0x2000 as 00 20 00 00. The length 12 is passed because the literal contains
    // zero bytes, at which a plain string would end. The other 72 bytes stay zero.
    EXPECT_EQ(rec.left(12), QByteArray("\x54\0\0\0\0\0\0\x04\0\x20\0\0", 12));
    EXPECT_EQ(rec.mid(12), QByteArray(72, '\0'));
}

}  // namespace

namespace {

TEST_F(OpenTest, RotateThatCannotWriteThePictureSaysSoAndLeavesTheFile) {
    // A GIF under a .jpg name: read by its content, but this library writes no GIF.
    const QByteArray gif =
        QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");
    const QString p = path(QStringLiteral("снимок.jpg"));
    {
        // The inner scope closes the file, so its bytes are on disk before the page reads them.
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(gif);
    }
    filetools::picture_page page(nullptr);
    // Showing succeeds although the extension does not fit the content, so the failure below comes
    // from writing alone.
    ASSERT_TRUE(page.show_picture(p));
    EXPECT_FALSE(page.rotate());
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_TRUE(prompts->boxes().front().text.startsWith(QStringLiteral("Файл не перезаписан: ") + p));
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The bytes are compared whole: a save that emptied or cut the file before failing would lose
    // the user's picture.
    EXPECT_EQ(f.readAll(), gif);
}

}  // namespace
