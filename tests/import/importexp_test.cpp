// The import window: start states, file types, targets, the file choice and
// the file editor, closing.
#include "import_fixture.h"

#include "import/variants.h"
#include "support/closed_port.h"

#include "core/cancel.h"
#include "core/error.h"
#include "suite/text_editor.h"
#include "suite/treebrow5n.h"
#include "tables/cursor.h"
#include "tables/dbf_file.h"
#include "ui/frame.h"
#include "ui/guard.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QToolButton>

using import_test::ImportTest;
using textimport::Importexp;

namespace {

// Asks only whether the widget itself was hidden. isVisible would also need every parent to be on
// screen, which would make these checks depend on the window being shown.
bool shown(QWidget* w) { return !w->isHidden(); }

}  // namespace

// Opens with no database name in MMConst, so the .dbf target is the only entry in Combo9. The
// expected values below are the state before any handler is called by the test.
TEST_F(ImportTest, StartStatesAfterInit) {
    Importexp* w = open_window();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->name(), "Form1");
    EXPECT_EQ(w->caption(), "Импорт текста в .dbf");
    EXPECT_EQ(w->Combo9->count(), 1);
    EXPECT_EQ(w->Combo1->count(), 12);
    EXPECT_EQ(w->Combo1->currentText(), "Без перевода");
    EXPECT_EQ(core::vars().get("nfil").as_double(), 1);
    EXPECT_EQ(core::vars().get("nfiltype").as_double(), 4);
    EXPECT_EQ(w->Label4->text(),
              "Без перевода\nИмпорт текста без преобразований, сохранение структуры документа\n"
              "рекомендуется использовать для просмотра текстов различной направленности");
    EXPECT_TRUE(w->lStr->isChecked());
    EXPECT_TRUE(shown(w->Optionstr) && w->Optionstr->isEnabled());
    EXPECT_TRUE(shown(w->Check1) && !w->Check1->isChecked());
    EXPECT_TRUE(shown(w->Check2) && w->Check2->isChecked());
    // The negated "or" demands that both parts are false: the option is hidden and disabled as
    // well.
    EXPECT_FALSE(shown(w->OptionDate) || w->OptionDate->isEnabled());
    EXPECT_FALSE(w->Text1->isEnabled() || w->Text8->isEnabled());
    EXPECT_TRUE(w->Text8->text().isEmpty());
    for (QWidget* b : {static_cast<QWidget*>(w->Command9), static_cast<QWidget*>(w->Command10),
                       static_cast<QWidget*>(w->Command11), static_cast<QWidget*>(w->Command12)})
        EXPECT_FALSE(shown(b)) << b->objectName().toStdString();
    for (QWidget* c : {static_cast<QWidget*>(w->TXTDate1), static_cast<QWidget*>(w->Combo2),
                       static_cast<QWidget*>(w->Text2), static_cast<QWidget*>(w->Command1)})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    // The default period runs from the first day of the year to today, and today is the fixture's
    // fixed clock: 15 March 2026 gives 1 January to 15 March.
    EXPECT_EQ(w->TXTDate1->date(), QDate(2026, 1, 1));
    EXPECT_EQ(w->TXTDate2->date(), QDate(2026, 3, 15));
    EXPECT_EQ(w->Command8->text(), "Импорт!");
    EXPECT_EQ(w->Command8->toolTip(), "Запуск процедур импорта");
    EXPECT_EQ(w->Command3->toolTip(), "Редактировать файл");
    EXPECT_EQ(w->Optionstr->toolTip(), "Как производить импорт текста (в строку или мемо- поле)");
    EXPECT_EQ(w->Label7->text(), "t_trud");

    // The four tables, shared and buffered, in session 1; t_trud selected; no people.
    tables::Session& s1 = tables::session(1);
    for (const char* alias : {"t_trud", "reestr", "t_trud2", "t_proc"}) {
        tables::Cursor* c = s1.cursor(QLatin1String(alias));
        ASSERT_TRUE(c) << alias;
        EXPECT_EQ(c->buffering(), 5) << alias;
    }
    EXPECT_EQ(s1.cursor("t_trud")->order_tag(), "COD");
    EXPECT_EQ(s1.cursor("reestr")->order_tag(), "COD");
    // Cursors are looked up above in lower case, but a cursor reports its alias in capitals.
    EXPECT_EQ(s1.cursor(s1.selected_area())->alias(), "T_TRUD");
    EXPECT_FALSE(w->people_open());
    EXPECT_GT(w->Combo2->count(), 5);
    EXPECT_EQ(w->Combo2->itemText(0), "cod");

    // Window values and globals from MMConst; the password is in none of them.
    EXPECT_EQ(w->get("a1").as_string(), "auditmain");
    EXPECT_EQ(w->get("a2").as_double(), 1);
    // The two folders keep the form they have in MMConst: mma4 was written through quote_folder,
    // mmpath_prog as the plain path.
    EXPECT_EQ(core::vars().text("tmpworkdir"), core::quote_folder(workdir));
    EXPECT_EQ(core::vars().text("path_prog"), prog);
    EXPECT_TRUE(core::vars().get("lasin").as_bool());
    EXPECT_FALSE(core::vars().get("a15").as_bool());
    // open_window set the work folder as default, and opening the form moved it to the program
    // folder. This is why open_window sets the default again on each call.
    EXPECT_TRUE(core::same_file(core::default_folder(), prog));
    // Searches every visible variable for the password instead of a fixed list, so a variable
    // added later is covered as well. Values that are not text are passed over.
    for (const auto& [name, value] : core::vars().visible())
        EXPECT_FALSE(value.is_text() && value.as_string().contains("s3cret")) << name.toStdString();
}

// The frame has to exist before the window is opened; the test then expects the form to sit in a
// subwindow of it, and sub_window() to be set.
TEST_F(ImportTest, WindowInTheFrameCanBeMinimisedButNotMaximised) {
    auto frame = std::make_unique<ui::Frame>();
    frame->resize(1000, 800);
    frame->show();
    Importexp* w = open_window();
    ASSERT_TRUE(w);
    QMdiSubWindow* sub = w->sub_window();
    ASSERT_TRUE(sub);
    const Qt::WindowFlags f = sub->windowFlags();
    EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(f & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(f & Qt::WindowContextHelpButtonHint);
    // A double click on the title bar leaves the window as it was.
    const QRect before = sub->geometry();
    // The height comes from the style in use, so the click lands on the bar under any theme. A bar
    // 24 pixels high gives y = 24 / 2 + 2 = 14.
    const int title = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
    const QPoint on_title(sub->width() / 2, title / 2 + 2);
    QTest::mouseMove(sub, on_title);
    QTest::mouseDClick(sub, Qt::LeftButton, {}, on_title);
    EXPECT_FALSE(sub->isMaximized());
    EXPECT_EQ(sub->geometry(), before);
    sub->showMinimized();
    EXPECT_TRUE(sub->isMinimized());
    // The form goes while its frame still exists. Left to TearDown, it would be cleared only after
    // the local frame had been destroyed.
    ui::forms().clear_for_tests();
    frame.reset();
}

// The file is made before open_window because the window is checked right after opening.
// StartStatesAfterInit covers the opposite case, where the file is absent and people_open() is
// false.
TEST_F(ImportTest, PeopleIsOpenedOnlyWhenPresent) {
    tables::DbfFile::create(workdir + "people.dbc", {{"objectname", 'C', 20, 0}});
    Importexp* w = open_window();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->people_open());
}

// Each case damages one table, opens the window and expects a single message that names the file
// and the reason, while the window still opens. The bytes on disk must not change, so no repair
// may be written back.
TEST_F(ImportTest, DamagedAuditTablesAreNamedOnceAndLeftAsTheyAre) {
    struct Case {
        const char* table;
        std::function<void(const QString& dbf)> damage;
        const char* why;
    } cases[] = {
        {"t_trud", [](const QString& dbf) { QFile::remove(dbf.chopped(4) + ".fpt"); }, "нет файла memo"},
        {"reestr",
         [](const QString& dbf) {
             QFile f(dbf);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // In a .dbf header the record count is a four-byte number at offset 4, low byte
             // first. Only the header is altered, so the count no longer agrees with the length of
             // the file.
             f.seek(4);
             f.write(QByteArray("\xe8\x03\x00\x00", 4));  // 1000 records, none in the file
         },
         "1000"},
    };
    for (const Case& c : cases) {
        const QString dbf = workdir + c.table + ".dbf";
        c.damage(dbf);
        // Read after the damage, not before it: the comparison below is with the damaged file, so
        // even a well-meant correction of the header would fail the test.
        const QByteArray before = [&] {
            QFile f(dbf);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        Importexp* w = open_window();
        ASSERT_TRUE(w) << c.table;
        const auto boxes = prompts->boxes();
        ASSERT_EQ(boxes.size(), 1u) << c.table;
        EXPECT_TRUE(boxes[0].message.text.contains(dbf)) << boxes[0].message.text.toStdString();
        EXPECT_TRUE(boxes[0].message.text.contains(QString::fromUtf8(c.why))) << boxes[0].message.text.toStdString();
        EXPECT_TRUE(boxes[0].message.text.contains("только для чтения"));
        QFile f(dbf);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before) << c.table;
        // Put right for the next case: a whole set of tables again.
        w->close();
        ui::forms().clear_for_tests();
        for (int id : tables::sessions()) tables::session(id).close_all();
        prompts->clear_records();
        for (const QString& name : suite::audit_table_names()) {
            QFile::remove(workdir + name + ".dbf");
            QFile::remove(workdir + name + ".fpt");
        }
        suite::create_audit_tables(workdir);
    }
}

// Walks through Combo1 from top to bottom and checks the type number, the help text and the
// controls that each entry switches on or off.
TEST_F(ImportTest, EachFileTypeShowsItsHelpAndEnablesItsControls) {
    Importexp* w = open_window();
    ASSERT_TRUE(w);
    struct Row {
        int nfiltype;
        const char* help_start;
        bool options, materiality, period, date_option;
    };
    // The rows stand in the order of the Combo1 entries, not by position equal to number. Type 10
    // does not occur, so index 8 is type 9 and index 9 is type 11. A new entry in the list needs a
    // row at the same place and a higher loop limit.
    const Row rows[] = {
        {1, "Импорт текста преобразования по числу (начало строки) (рекомендуется", false, false, false, false},
        {2, "Импорт текста преобразования по тексту (начало строки) -(рекомендуется", false, false, false, false},
        {3, "Импорт текста преобразования по дате", false, false, false, false},
        {4, "Импорт текста без преобразований, сохранение структуры документа - рекомендуется", true, false, false,
         false},
        {5, "Регист бухучета\nИмпорт текста с анализом строк", false, true, true, false},
        {6, "Импорт отчета проводок", false, false, false, false},
        {7, "Карточка счетаИмпорт карточки счета", false, false, false, false},
        {8,
         "Импорт текста c преобразованием по табуляции, без сохранения структуры документа.Рекомендуется, использовать "
         "для просмотра карточек 1с.",
         false, false, false, false},
        {9,
         "Импорт текста c преобразованием по табуляции, без сохранения структуры документа.Рекомендуется, использовать "
         "для просмотра карточек и журнал",
         false, false, true, true},
        {11, "Импорт текста c преобразованием по полю дата-время", true, false, false, false},
        {12, "Импорт текста c преобразованием по полю дата-время", true, false, false, false},
        {13, "Импорт текста c преобразованием по полю дата,", true, false, false, false},
    };
    for (int i = 0; i < 12; ++i) {
        const Row& r = rows[i];
        w->Combo1->setCurrentIndex(i);
        // The handler is called directly after the index is set, so the result does not depend on
        // which signal of the combo box it is connected to.
        w->Combo1_click();
        SCOPED_TRACE(r.nfiltype);
        EXPECT_EQ(core::vars().get("nfiltype").as_double(), r.nfiltype);
        // This compares the label with the function that supplies its text; the next check
        // compares that text with the literal in the row. Without the second one, a wrong text
        // would agree with itself.
        EXPECT_EQ(w->Label4->text(), Importexp::help_text(r.nfiltype));
        EXPECT_TRUE(w->Label4->text().startsWith(QString::fromUtf8(r.help_start)));
        EXPECT_EQ(shown(w->Optionstr) && w->Optionstr->isEnabled(), r.options);
        EXPECT_EQ(shown(w->Check1) && shown(w->Check2), r.options);
        // For a row with the flag set, all four controls have to be enabled together; one that was
        // forgotten makes the left side false.
        EXPECT_EQ(w->Combo2->isEnabled() && w->Combo6->isEnabled() && w->Text2->isEnabled() && w->Command1->isEnabled(),
                  r.materiality);
        EXPECT_EQ(w->TXTDate1->isEnabled() && w->TXTDate2->isEnabled(), r.period);
        EXPECT_EQ(shown(w->OptionDate) && w->OptionDate->isEnabled(), r.date_option);
    }
    // The texts that the toolkit's quoting could spoil, whole.
    EXPECT_TRUE(Importexp::help_text(6).endsWith("перед импортом убрать знаки \" и запятую"));
    EXPECT_TRUE(Importexp::help_text(12).endsWith("(вар.2)\nЗабалансовые счета выводить отдельно"));
    // The trailing blank belongs to the text, so trimming the help texts would break this.
    EXPECT_EQ(Importexp::help_text(2).right(1), " ");
}

// The first window has no database and must offer one target. The second has one and must offer
// two, with the password in the real connection string but masked in the box on the form.
TEST_F(ImportTest, ServerTargetOnlyWithADatabaseAndPasswordNeverShown) {
    {
        Importexp* w = open_window();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->Combo9->count(), 1);
        // Form and tables of the first window are removed, so that the second open starts from
        // nothing and reads the new MMConst.
        ui::forms().clear_for_tests();
        for (int id : tables::sessions()) tables::session(id).close_all();
    }
    // The blanks around the name are deliberate: the connection string below must hold it trimmed,
    // as database=auditdb.
    Importexp* w = open_window(QStringLiteral(" auditdb "), true);
    ASSERT_TRUE(w);
    ASSERT_EQ(w->Combo9->count(), 2);
    EXPECT_EQ(w->Combo9->itemText(1), "Импорт текста в SQL server");
    EXPECT_EQ(w->connection_string(), "DRIVER=SQL Server;server=srv1;uid=auditor;pwd=s3cret;database=auditdb");
    EXPECT_FALSE(w->Text8->text().contains("s3cret"));
    EXPECT_TRUE(w->Text8->text().startsWith("DRIVER=SQL Server;server=srv1;uid=auditor;pwd=*"));

    // Goes to the server target and back, because the return has to undo everything the first
    // switch showed or enabled.
    w->Combo9->setCurrentIndex(1);
    w->Combo9_click();
    EXPECT_EQ(w->caption(), "Импорт текста в SQL server");
    EXPECT_EQ(core::vars().get("nfil").as_double(), 2);
    EXPECT_TRUE(w->Text1->isEnabled() && w->Text8->isEnabled());
    EXPECT_TRUE(shown(w->Command9) && shown(w->Command10) && shown(w->Command11));
    EXPECT_FALSE(shown(w->Command12));
    w->Command12->show();  // as a server import leaves it
    w->Combo9->setCurrentIndex(0);
    w->Combo9_click();
    EXPECT_EQ(w->caption(), "Импорт текста в .dbf");
    EXPECT_FALSE(shown(w->Command12) || shown(w->Command9) || w->Text1->isEnabled());

    // The box holds the masked text at this point, and the database name must still be found in it
    // for Label1.
    w->Text8_lostfocus();
    EXPECT_EQ(w->Label1->text(), "Файл базы данных auditdb");
    w->Command9_click();
    // A generated name is an underscore followed by nine more characters, ten in all.
    EXPECT_EQ(w->Text1->text().size(), 10);
    EXPECT_TRUE(w->Text1->text().startsWith('_'));
}

// The first click finds the box empty and the dialog returns a path. The second finds it filled,
// so a question comes first, and then the dialog returns nothing; the earlier path has to survive.
TEST_F(ImportTest, FileChoiceKeepsThePathWhenCancelled) {
    Importexp* w = open_window();
    ASSERT_TRUE(w);
    dialog_answer = workdir + "chosen.txt";
    w->tabl_str_click();  // empty box: no question
    EXPECT_EQ(w->tabl_str->text(), QDir::toNativeSeparators(workdir + "chosen.txt"));
    EXPECT_EQ(dialog_titles, QStringList{"Файл"});
    // Has to be scripted before the click, because the question is asked and answered inside the
    // handler. In the first click an unexpected question would have failed the test.
    prompts->expect("Оставить каталог файла", ui::Answer::No);
    dialog_answer.clear();
    w->tabl_str_click();
    EXPECT_EQ(w->tabl_str->text(), QDir::toNativeSeparators(workdir + "chosen.txt"));
}

// The file does not exist on disk, so the editor must open empty under the given path. The
// extension is in capitals to show that the check of allowed kinds ignores case.
TEST_F(ImportTest, FileEditorOpensNewFilesOfAllowedKindsOnly) {
    Importexp* w = open_window();
    ASSERT_TRUE(w);
    w->tabl_str->setText(workdir + "notes.LOG");
    w->Command3_click();
    auto editors = ui::forms().find_by_class("texteditor");
    ASSERT_EQ(editors.size(), 1);
    auto* ed = qobject_cast<suite::TextEditor*>(editors[0]);
    EXPECT_TRUE(ed->edit()->toPlainText().isEmpty());
    EXPECT_TRUE(core::same_file(ed->file_path(), workdir + "notes.LOG"));

    w->tabl_str->setText(workdir + "table.dbf");
    w->Command3_click();
    // Still one, the editor of the first file: the .dbf was refused and no second editor was
    // opened.
    EXPECT_EQ(ui::forms().find_by_class("texteditor").size(), 1);
}

TEST_F(ImportTest, EditMenuBarsAndHints) {
    Importexp* w = open_window();
    ASSERT_TRUE(w);
    w->tabl_str->setText("abc");
    // The text is put in the box first, since "select all" is tried on it below.
    QMenu* m = w->make_edit_menu(w->tabl_str);
    QStringList bars;
    // Separators are actions too and count in the indexes used below: 0 is the heading, 1 is
    // "select all", 2 is a separator and 3 is "cut".
    for (QAction* a : m->actions()) bars << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(bars,
              (QStringList{"МЕНЮ", "Выделить все", "-", "Вырезать", "Копировать", "-", "Вставить", "-", "Откат"}));
    // The heading is an ordinary menu entry, disabled so that it cannot be chosen.
    EXPECT_FALSE(m->actions()[0]->isEnabled());
    EXPECT_EQ(m->actions()[3]->statusTip(), "Removes the selection and places it onto the Clipboard");
    m->actions()[1]->trigger();
    EXPECT_EQ(w->tabl_str->selectedText(), "abc");
    delete m;
}

// Uses a real mouse click, so the connection of the button to its handler is tested as well; other
// tests call Command8_click directly. A plain notice needs no scripted answer and is only recorded
// in boxes().
TEST_F(ImportTest, EmptyFileBoxSaysSoAndRunsNothing) {
    Importexp* w = open_window();
    ASSERT_TRUE(w);
    // Taken after the window has opened its own tables. An equal count at the end shows that the
    // refused import left no further cursor open.
    const size_t before = tables::session(1).cursors().size();
    QTest::mouseClick(w->Command8, Qt::LeftButton);
    auto boxes = prompts->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message.text, "Вы не выбрали файл");
    EXPECT_EQ(boxes[0].message.title, "ошибка");
    EXPECT_EQ(boxes[0].message.icon, ui::Icon::Stop);
    EXPECT_EQ(tables::session(1).cursors().size(), before);
}

// The path is in an existing folder but the file was never written. The refusal must come early
// enough that neither a cursor nor the variable c_eof is left behind.
TEST_F(ImportTest, AnExportThatCannotBeOpenedIsNamedAndNothingIsMade) {
    Importexp* w = open_window();
    ASSERT_TRUE(w);
    const size_t before = tables::session(1).cursors().size();
    w->tabl_str->setText(workdir + "missing.txt");
    w->Command8_click();
    auto boxes = prompts->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].message.text.contains("missing.txt"));
    EXPECT_EQ(boxes[0].message.title, "ошибка");
    EXPECT_EQ(tables::session(1).cursors().size(), before);
    EXPECT_FALSE(core::vars().exists("c_eof"));
}

TEST_F(ImportTest, AFolderInTheFileBoxIsCalledAFolder) {
    Importexp* w = open_window();
    ASSERT_TRUE(w);
    const size_t before = tables::session(1).cursors().size();
    QDir().mkpath(workdir + "exports");
    w->tabl_str->setText(workdir + "exports");
    w->Command8_click();
    auto boxes = prompts->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The whole text is compared, with a carriage return as the line break and the path in the
    // separators of the platform.
    EXPECT_EQ(boxes[0].message.text, "Вы выбрали папку, а не файл:\r" + QDir::toNativeSeparators(workdir + "exports"));
    EXPECT_EQ(boxes[0].message.title, "ошибка");
    EXPECT_EQ(boxes[0].message.icon, ui::Icon::Stop);
    EXPECT_EQ(tables::session(1).cursors().size(), before);
    EXPECT_FALSE(core::vars().exists("c_eof"));
    // Readers of text files say the same.
    try {
        // The constructor itself must throw. If it returns, the next line reports the failure; an
        // exception of another type is not caught here and fails the test as well.
        core::LineReader r(workdir + "exports");
        ADD_FAILURE() << "a folder opened as a file";
    } catch (const core::Error& e) {
        EXPECT_TRUE(e.message().contains("папка, а не файл")) << e.message().toStdString();
    }
}

// Two refusals are covered: a local variant that is not registered, and a file type without a
// server variant. The database name is given with server_on left false, and the server target is
// still expected at index 1 of Combo9.
TEST_F(ImportTest, VariantsOfLaterVersionsAndServerPairsWithoutOneSaySo) {
    Importexp* w = open_window(QStringLiteral("auditdb"));
    ASSERT_TRUE(w);
    // A readable file is needed, so that the earlier refusals for an empty box, a missing file or
    // a folder do not come first.
    w->tabl_str->setText(write_file("a.txt", "x\r\n"));
    // A variant that no family has registered yet says so by its name.
    const char* const local[] = {"order1",  "order3",  "order5",  "order6",  "order9",  "order13",
                                 "order12", "order11", "order15", "order18", "order19", "order20"};
    for (int row = 0; row < 12; ++row) {
        // The names are in the order of the Combo1 entries, so row selects both. The first
        // unregistered name is tried and the loop then stops; when all are registered it does
        // nothing and the server part still runs.
        if (textimport::find_variant(QLatin1String(local[row]))) continue;
        w->Combo1->setCurrentIndex(row);
        w->Combo1_click();
        w->Command8_click();
        ASSERT_EQ(prompts->boxes().size(), 1u);
        EXPECT_TRUE(prompts->boxes()[0].message.text.contains("пока недоступен"));
        EXPECT_TRUE(prompts->boxes()[0].message.text.contains(QLatin1String(local[row])));
        // Without this the box of the local refusal would be counted again in the server part.
        prompts->clear_records();
        break;
    }
    w->Combo9->setCurrentIndex(1);
    w->Combo9_click();
    w->Combo1->setCurrentIndex(5);  // "Отчеты проводок" has no server variant
    w->Combo1_click();
    w->Command8_click();
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_EQ(prompts->boxes()[0].message.text,
              QStringLiteral("для этого типа файла импорт в SQL server не предусмотрен"));
    // The refused import must not leave the export file open.
    EXPECT_FALSE(w->fd().is_open());
}

// The window passes a viewer its arguments together with the name of the global variable that will
// hold it. The first viewer gets tkname1; while that is in use, the next one gets tkname2.
TEST_F(ImportTest, AuditFileViewerGetsItsArgumentsUnderTheFirstFreeName) {
    Importexp* w = open_window();
    ASSERT_TRUE(w);
    w->viewer_click(false);
    auto* v = qobject_cast<suite::treebrow5n*>(ui::forms().find_by_class("treebrow5n").value(0));
    ASSERT_TRUE(v);
    const QJsonArray args = v->received()["args"].toArray();
    ASSERT_EQ(args.size(), 7);
    EXPECT_EQ(args[0].toString(), "auditmain");
    EXPECT_EQ(args[1].toDouble(), 1);
    // Arguments 0 and 2 repeat mma1 and mma4 from MMConst, the folder still in its quoted form.
    EXPECT_EQ(args[2].toString(), core::quote_folder(workdir));
    EXPECT_EQ(args[6].toString(), "tkname1");
    // The name passed as argument 6 is a real variable that refers to the viewer, which is what
    // makes the name taken for the second call.
    EXPECT_EQ(core::vars().get("tkname1").as_object(), v);
    w->viewer_click(true);
    auto all = ui::forms().find_by_class("treebrow5n");
    ASSERT_EQ(all.size(), 2);
    auto* second = qobject_cast<suite::treebrow5n*>(all[1]);
    // Called with true, the viewer receives two more arguments, nine instead of seven, while the
    // name stays at index 6.
    EXPECT_EQ(second->received()["args"].toArray().size(), 9);
    EXPECT_EQ(second->received()["args"].toArray()[6].toString(), "tkname2");
}

// Closes twice with an unsaved editor open. Cancel must stop the whole closing and leave the
// tables open; Yes must save the text and let the closing finish.
TEST_F(ImportTest, ClosingAsksEveryOtherWindowFirstThenClosesTheTables) {
    Importexp* w = open_window();
    ASSERT_TRUE(w);
    w->tabl_str->setText(write_file("memo.txt", "one\r\n"));
    w->Command3_click();
    auto* ed = qobject_cast<suite::TextEditor*>(ui::forms().find_by_class("texteditor").value(0));
    ASSERT_TRUE(ed);
    ed->edit()->setPlainText("changed");
    // setPlainText resets the modified mark of the document, so it is set by hand; otherwise the
    // editor would have nothing to ask about.
    ed->edit()->document()->setModified(true);
    prompts->expect("Сохранить изменения", ui::Answer::Cancel);
    w->close();
    EXPECT_FALSE(w->is_closing());
    // A cursor still present proves that the other windows are asked before any table is closed.
    EXPECT_TRUE(tables::session(1).cursor("t_trud"));

    prompts->expect("Сохранить изменения", ui::Answer::Yes);
    // The window may be deleted while it closes, so w must not be used after this close; the
    // QPointer turns null by itself in that case.
    QPointer<Importexp> alive(w);
    w->close();
    // No event loop runs in the test, so deletions postponed with deleteLater are carried out
    // here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull() || alive->is_closing());
    // The editor held "changed" without a line end, and saving added one.
    EXPECT_EQ(core::read_file_bytes(workdir + "memo.txt"), "changed\r\n");
    for (const char* alias : {"t_trud", "reestr", "t_trud2", "t_proc"})
        EXPECT_FALSE(tables::session(1).cursor(QLatin1String(alias)));
}

// Esc pressed as soon as the first wait message shows.
class EscAtFirstWait : public ui::ScriptedPrompts {
public:
    using ui::ScriptedPrompts::ScriptedPrompts;
    // The message is recorded first and the cancel is requested afterwards, so the wait is already
    // up when the import is stopped. The request takes effect only when the running code polls for
    // it.
    void wait(const QString& text, double timeout_s) override {
        ui::ScriptedPrompts::wait(text, timeout_s);
        core::request_cancel();
    }
};

// Puts a small function in place of a registered variant and lets it end in four ways after
// showing a wait message. Whatever the end, the caller of the variant has to remove the progress
// message; only a notice with its own time limit may stay.
TEST_F(ImportTest, TheWaitMessageGoesWhenTheImportEndsFailsOrIsStopped) {
    enum class End { Done, Error, Esc, TimedNotice };
    // The digit-start variant is stood in for by one that ends each way.
    const textimport::Variant real = *textimport::find_variant("order1");
    // Puts the real variant back even when an ASSERT leaves the test early. The registry is
    // global, and the replacement refers to the local variable end, which is gone after the test.
    struct Restore {
        textimport::Variant v;
        ~Restore() { textimport::replace_variant("order1", v); }
    } restore{real};
    End end = End::Done;
    // Captures end by reference, so each case chooses its ending by setting the variable before
    // the import starts.
    textimport::replace_variant("order1", [&end](Importexp&) {
        ui::prompts().wait("обработано записей\r50%");
        switch (end) {
            case End::Done: break;
            case End::Error: throw core::Error(core::err::internal, "сбой");
            // With the cancel already requested by EscAtFirstWait, the poll asks "Прервать?", and
            // the scripted Yes stops the import here.
            case End::Esc: core::poll_cancel(); break;
            // The second wait takes the place of the progress text and carries a limit of 5
            // seconds. Clearing every wait at the end of the import would wipe it before anyone
            // could read it.
            case End::TimedNotice: ui::prompts().wait("Не записано в таблицу строк: 2", 5); break;
        }
    });
    const struct {
        End end;
        QString left;  // the wait message up after the import
    } cases[] = {
        {End::Done, ""},
        {End::Error, ""},
        {End::Esc, ""},
        {End::TimedNotice, "Не записано в таблицу строк: 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.end));
        end = c.end;
        auto fail = [](const QString& what) { ADD_FAILURE() << what.toStdString(); };
        if (c.end == End::Esc)
            prompts = std::make_shared<EscAtFirstWait>(fail);
        else
            prompts = std::make_shared<ui::ScriptedPrompts>(fail);
        // Installed before the window is opened, so that the whole case goes through the new
        // object. TearDown sees only the last one, and so all_answered is checked inside the loop
        // too.
        ui::set_prompts(prompts);
        if (c.end == End::Esc) prompts->expect("Прервать?", ui::Answer::Yes);
        Importexp* w = open_window();
        ASSERT_TRUE(w);
        // The item data holds the type number, so the entry is found by type 1 and not by its
        // place in the list.
        w->Combo1->setCurrentIndex(w->Combo1->findData(1));
        w->Combo1_click();
        w->tabl_str->setText(write_file("a.txt", "1\tx\r\n"));
        {
            // Silenced, so that no error box clears the wait message on its own.
            core::ErrorScope silent(core::ErrorMode::Silencing);
            // Takes up the error thrown in the Error case, as for a handler called from the
            // window, so that it does not end the test.
            ui::guarded([w] { w->Command8_click(); });
        }
        // The cancel request is shared by the whole program; left set, it could stop the import of
        // the next case.
        core::clear_cancel();
        EXPECT_EQ(prompts->current_wait(), c.left);
        EXPECT_TRUE(prompts->all_answered());
        ui::forms().clear_for_tests();
        prompts->clear_records();
    }

    // The real import leaves its progress up no more either.
    textimport::replace_variant("order1", real);
    prompts = std::make_shared<ui::ScriptedPrompts>([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
    ui::set_prompts(prompts);
    Importexp* w = open_window();
    ASSERT_TRUE(w);
    w->Combo1->setCurrentIndex(w->Combo1->findData(1));
    w->Combo1_click();
    w->tabl_str->setText(write_file("b.txt", import_test::cp("1\tОплата\r\n2\tВозврат\r\n")));
    // The real variant asks one question about how to split the text; it is answered No here.
    prompts->expect("карретке", ui::Answer::No);
    w->Command8_click();
    // Makes sure the import ran through to its result window. Otherwise an empty wait message
    // could just mean that nothing had happened.
    ASSERT_FALSE(ui::forms().find_by_class("brow41n").isEmpty());
    // The clearing has to be the very last thing recorded, so no progress text may come after it.
    EXPECT_EQ(prompts->records().back().kind, ui::ScriptedPrompts::Record::WaitClear);
    EXPECT_EQ(prompts->current_wait(), "");
}

// Runs the same two rows three times: as UTF-8 with the answer No, as UTF-8 with Yes, and in
// Windows-1251, where the question must not appear.
TEST_F(ImportTest, AnExportInUtf8IsNamedSoBeforeAnythingIsMade) {
    Importexp* w = open_window();
    ASSERT_TRUE(w);
    w->Combo1->setCurrentIndex(w->Combo1->findData(1));
    w->Combo1_click();
    // In UTF-8 each Cyrillic letter takes two bytes, in Windows-1251 one, so the two files differ
    // in bytes although their text is the same.
    const QString utf8 = write_file("utf8.txt", QStringLiteral("1\tОплата поставщику\r\n2\tВозврат\r\n").toUtf8());
    const size_t before = tables::session(1).cursors().size();

    w->tabl_str->setText(utf8);
    prompts->expect("похож на текст в кодировке UTF-8", ui::Answer::No);
    w->Command8_click();
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_EQ(prompts->boxes()[0].message.title, "сообщение");
    EXPECT_TRUE(prompts->boxes()[0].message.text.contains("utf8.txt"));
    EXPECT_TRUE(prompts->boxes()[0].message.text.endsWith("Продолжить импорт?"));
    // After No there must be no new cursor, no result window and no open file: the question comes
    // before the import makes anything.
    EXPECT_EQ(tables::session(1).cursors().size(), before);
    EXPECT_TRUE(ui::forms().find_by_class("brow41n").isEmpty());
    EXPECT_FALSE(w->fd().is_open());
    // The status line shown for the import goes again: nothing ran on it.
    EXPECT_EQ(prompts->records().back().kind, ui::ScriptedPrompts::Record::StatusVisible);
    EXPECT_EQ(prompts->records().back().text, "off");

    // The records start afresh, and both questions are scripted in the order in which they come:
    // first the encoding, then the mode.
    prompts->clear_records();
    prompts->expect("похож на текст в кодировке UTF-8", ui::Answer::Yes);
    prompts->expect("карретке", ui::Answer::No);
    w->Command8_click();
    EXPECT_EQ(ui::forms().find_by_class("brow41n").size(), 1);

    // The same text in Windows-1251 goes on without a question.
    ui::forms().clear_for_tests();
    // The old pointer is no longer valid after the forms were cleared, so w is set to the new
    // window before it is used.
    w = open_window();
    ASSERT_TRUE(w);
    w->Combo1->setCurrentIndex(w->Combo1->findData(1));
    w->Combo1_click();
    w->tabl_str->setText(write_file("cp1251.txt", import_test::cp("1\tОплата поставщику\r\n2\tВозврат\r\n")));
    prompts->clear_records();
    prompts->expect("карретке", ui::Answer::No);
    w->Command8_click();
    EXPECT_EQ(prompts->boxes().size(), 1u);  // the mode question only
    EXPECT_EQ(ui::forms().find_by_class("brow41n").size(), 1);
}

// Checks that each field list has a visible caption of its own. The caption is found through the
// buddy link of the label, so a label with the right text but tied to another list does not pass.
TEST_F(ImportTest, TheMaterialityGroupNamesItsFieldListsAndTheirTable) {
    Importexp* w = open_window();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Label13->text(), "Распределение уровня существенности");
    auto* label8 = w->findChild<QLabel*>(QStringLiteral("Label8"));
    ASSERT_TRUE(label8);
    EXPECT_EQ(label8->text(), "Таблица");
    const QList<QLabel*> labels = w->findChildren<QLabel*>();
    const std::pair<QComboBox*, const char*> lists[] = {{w->Combo4, "Дата"},
                                                        {w->Combo2, "Дебет"},
                                                        {w->Combo3, "Кредит"},
                                                        {w->Combo6, "Ур.сущ.Дт"},
                                                        {w->Combo5, "Ур.сущ.Кт"}};
    // The layout gives the widgets their final places only when the window is shown and its events
    // have been handled; the comparison of positions below needs them.
    w->show();
    QApplication::processEvents();
    for (const auto& [combo, caption] : lists) {
        const std::string name = combo->objectName().toStdString();
        EXPECT_EQ(combo->toolTip(), "Выберите поле") << name;
        // The init-capture c = combo is needed because C++17 does not let a lambda capture a
        // structured binding by its name.
        auto it = std::find_if(labels.begin(), labels.end(), [c = combo](QLabel* l) { return l->buddy() == c; });
        ASSERT_NE(it, labels.end()) << name;
        EXPECT_EQ((*it)->text(), QString::fromUtf8(caption)) << name;
        EXPECT_FALSE((*it)->isHidden()) << name;
        // Each rectangle is in the coordinates of the widget's parent, so the comparison has a
        // meaning as long as label and list share one parent.
        EXPECT_LE((*it)->geometry().bottom(), combo->geometry().top()) << name << ": the label stands above its list";
    }
}

// The import window must stay on top even when another window is the active one. The frame is made
// large, so that the second window can also be placed without overlapping.
TEST_F(ImportTest, InTheFrameTheImportWindowStaysAboveAWindowActivatedAfterIt) {
    ui::Frame frame;
    frame.resize(1800, 1100);
    frame.show();
    Importexp* w = open_window();
    ASSERT_TRUE(w && w->sub_window());
    class Plain : public ui::Form {
    public:
        Plain() : ui::Form(QStringLiteral("plain")) { resize(300, 200); }
    };
    auto* other = new Plain;
    // Shows the form in the way its kind asks for, which here must give it a subwindow in the
    // frame, like the import window.
    other->show_by_kind();
    ASSERT_TRUE(other->sub_window());
    QApplication::processEvents();
    QMdiArea* area = frame.mdi();
    EXPECT_FALSE(other->sub_window()->geometry().intersects(w->sub_window()->geometry()))
        << "a window opened later is placed clear of it where the frame has room";
    // The import window is activated first and the other one after it, since a newly activated
    // subwindow normally comes to the front.
    area->setActiveSubWindow(w->sub_window());
    QApplication::processEvents();
    area->setActiveSubWindow(other->sub_window());
    QApplication::processEvents();
    EXPECT_EQ(area->activeSubWindow(), other->sub_window());
    const auto order = area->subWindowList(QMdiArea::StackingOrder);
    // StackingOrder lists the subwindows from the bottom to the top, so the larger index is the
    // window lying above. The line before shows that the lower one is nevertheless active.
    EXPECT_GT(order.indexOf(w->sub_window()), order.indexOf(other->sub_window()));
}

// Tries the connection where it must fail and checks the order of the messages: first the wait,
// then the failure, which is also shown as a wait and not as a box.
TEST_F(ImportTest, TheServerTestOnAPortNothingListensOnShowsTheWaitThenItsMessage) {
    test_support::ClosedPort closed;
    ASSERT_GT(closed.port, 0);
    // The server name is put into the connection string as it stands, and the parts there are
    // separated by semicolons. The text after the semicolon therefore becomes a port entry of its
    // own.
    Importexp* w = open_window(QStringLiteral("auditdb"), true, QStringLiteral("127.0.0.1;port=%1").arg(closed.port));
    ASSERT_TRUE(w);
    // Drops what opening the window recorded, so that only the messages of the click are compared.
    prompts->clear_records();
    w->Command10_click();
    QStringList waits;
    // Only shown wait messages are collected; clearings and other records between them do not
    // affect the comparison.
    for (const auto& r : prompts->records())
        if (r.kind == ui::ScriptedPrompts::Record::Wait) waits << r.text;
    EXPECT_EQ(waits, (QStringList{"Ждите, попытка запуска сервера ", "Загрузки нет, измените параметры настройки"}));
    EXPECT_TRUE(prompts->boxes().empty());
}
