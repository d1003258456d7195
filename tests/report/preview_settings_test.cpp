// The previewer's settings table, its language texts, errors and the cipher.
#include "preview_fixture.h"
#include "core/codepage.h"
#include "core/version.h"
#include "report/common/preview_routines.h"
#include "report/preview/previewer_program.h"
#include "report/preview/previewer_therm.h"
#include "tables/dbf_file.h"
#include "ui/members.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QProgressBar>

namespace {

using reports::PreviewHelper;

// Checks what a PreviewHelper loads on construction and how its texts, errors, ciphered passwords
// and named members behave afterwards. The helper reads its settings and language tables from the
// program folder in its constructor, so a test of loading first prepares that folder with rows, a
// broken file or a directory in the way, then makes the helper and looks at its properties,
// cerrors and the message boxes. Other tests call the cipher, clause, progress and MHT routines
// directly. The program entry test follows which helper is active, and the settings window test
// changes the table while a helper is alive.
class PreviewSettings : public PreviewTest {
protected:
    // One settings row. The first letter of property selects the column that counts: c for CValue,
    // n for NValue, l for LValue. The other values can stay at their defaults.
    struct Row {
        const char* property;
        QString c;
        double n = 0;
        bool l = false;
    };
    // The settings table in the previewer's folder, as a user's settings dialog leaves it.
    void write_settings(const std::vector<Row>& rows) {
        auto t = tables::DbfFile::create(prog + QStringLiteral("PellixPreviewer_Settings.dbf"),
                                         {tables::make_field(QStringLiteral("Property"), 'C', 30),
                                          tables::make_field(QStringLiteral("CValue"), 'C', 254),
                                          tables::make_field(QStringLiteral("NValue"), 'N', 18, 4),
                                          tables::make_field(QStringLiteral("LValue"), 'L')});
        for (const Row& r : rows) {
            // Each row starts from a blank record, and the field numbers 0 to 3 below follow the
            // column order given to create.
            QByteArray rec = t->blank_record();
            t->encode(rec.data(), 0, core::Value::text(QString::fromUtf8(r.property)));
            t->encode(rec.data(), 1, core::Value::text(r.c));
            // Width 18 with 4 decimals must match the NValue column.
            t->encode(rec.data(), 2, core::Value::number(r.n, 18, 4));
            t->encode(rec.data(), 3, core::Value::logical(r.l));
            t->append_record(rec.constData());
        }
    }
};

TEST_F(PreviewSettings, AFirstStartMakesTheTablesFromTheDefaultsAndSpeaksRussian) {
    PreviewHelper h;

    EXPECT_TRUE(QFileInfo::exists(prog + QStringLiteral("PellixPreviewer_Settings.dbf")));
    EXPECT_TRUE(QFileInfo::exists(prog + QStringLiteral("PellixPreviewer_DefaultSettings.dbf")));
    EXPECT_TRUE(QFileInfo::exists(prog + QStringLiteral("PellixPreviewer_Locs.dbf")));
    // The language comes from the default settings table; without that table the helper falls back
    // to English, as a later test shows.
    EXPECT_EQ(h.clanguage(), "RUSSIAN");
    EXPECT_EQ(h.ccodepage, "1251");
    EXPECT_EQ(h._alanguages, QStringList({QStringLiteral("ENGLISH"), QStringLiteral("RUSSIAN")}));
    // Keys are matched without letter case; a key longer than a column name is cut.
    EXPECT_EQ(h.GetLoc(QStringLiteral("err_creati")), "Не удалось создать файл");
    // ERRNOPRINTER has 12 letters. Cut to 10, the longest column name a DBF table allows, it is
    // looked up as ERRNOPRINT.
    EXPECT_EQ(h.GetLoc(QStringLiteral("ERRNOPRINTER")), "Не установлен ни один принтер");
    EXPECT_EQ(h._cancelinstrtext, "Esc - прервать ");
    EXPECT_EQ(h.cerrors, "");
    EXPECT_TRUE(box_texts().isEmpty());
    // Constructing a helper is enough to make it the active one.
    EXPECT_EQ(reports::active_preview(), &h);
}

TEST_F(PreviewSettings, RowsSetTheirPropertiesByTheFirstLetterAndNamesOutsideTheSettingsArePassedOver) {
    // The order of the rows matters. The unknown cnosuchproperty is skipped and reading goes on,
    // but _lcansearch begins with an underscore, which selects no column, and ends the reading.
    // The last row is therefore not applied and nzoomlevel stays 3 instead of becoming 9.
    write_settings({
        {"clanguage", QStringLiteral("ENGLISH")},
        {"nzoomlevel", {}, 3},
        {"lshowsearch", {}, 0, false},
        {"nthermtype", {}, 1},
        {"cnosuchproperty", QStringLiteral("x")},
        {"ccryptkey", QStringLiteral("другой ключ")},
        {"lsaveasimage", {}},
        {"lsaveaspdf", {}},
        {"lsaveasrtf", {}},
        {"lsaveasxls", {}},
        {"lsaveashtml", {}},
        {"lsaveastxt", {}},
        {"lsaveasmht", {}},
        {"_lcansearch", {}, 0, false},  // no value column: an error, and no row after it is read
        {"nzoomlevel", {}, 9},
    });

    PreviewHelper h;

    EXPECT_EQ(h.GetLoc(QStringLiteral("ERR_CREATI")), "The file could not be created");
    EXPECT_EQ(h.nzoomlevel, 3);
    EXPECT_FALSE(h.lshowsearch);
    EXPECT_EQ(h._cthermclass, "FXTHERM");
    EXPECT_TRUE(h._lcansearch);
    EXPECT_EQ(h.ccryptkey, "другой ключ");
    // lsavetofile has no row of its own: it follows from the seven lsaveas rows, whose LValue is
    // false by default.
    EXPECT_FALSE(h.lsavetofile);  // every format off
    // Setting the type through the property also updates the class name: 1 gives FXTHERM and 2
    // gives PELLIXTHERM.
    h.setProperty("nthermtype", 2);
    EXPECT_EQ(h._cthermclass, "PELLIXTHERM");
    // The one box belongs to _lcansearch; the skipped unknown name raises none.
    ASSERT_EQ(box_texts().size(), 1);
    EXPECT_TRUE(box_texts()[0].startsWith(QStringLiteral("Error in UpdateSettings")));
}

TEST_F(PreviewSettings, ALanguageNotInTheTableSaysSoAndTakesTheFirstRow) {
    write_settings({{"clanguage", QStringLiteral("ESPANIOL")}});

    PreviewHelper h;

    // The stored ESPANIOL is turned into SPANISH. The helper keeps that name although its texts
    // now come from the first row, which is English.
    EXPECT_EQ(h.clanguage(), "SPANISH");
    EXPECT_EQ(h.GetLoc(QStringLiteral("CANCEL")), "Cancel");
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_TRUE(h.cerrors.startsWith(QStringLiteral("Language not found - SPANISH\r\nMake sure")))
        << h.cerrors.toStdString();
}

TEST_F(PreviewSettings, AMissingTextIsEmptyWithOneBoxAndErrorHasAFallback) {
    PreviewHelper h;
    // Drops what construction recorded, so the count below covers GetLoc alone.
    prompts->clear_records();

    EXPECT_EQ(h.GetLoc(QStringLiteral("NOSUCHKEY")), "");
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_EQ(prompts->boxes()[0].message.icon, ui::Icon::Stop);
    EXPECT_TRUE(prompts->boxes()[0].text.contains(QStringLiteral("'NOSUCHKEY'")));
    // The program's own version, never an outside one.
    EXPECT_EQ(prompts->boxes()[0].title, QStringLiteral("Ошибка") + QString(20, u' ') + u'-' + QString(20, u' ') +
                                             QStringLiteral("auditdesk ") + core::program_version());
    EXPECT_TRUE(core::program_version().contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"))));
    // Only the first two parts of the version make the number: 2.5.1 would give 2.5.
    EXPECT_DOUBLE_EQ(h.nversion, core::program_version().section(u'.', 0, 1).toDouble());
}

TEST_F(PreviewSettings, WithoutALanguageTableEveryTextIsEmptyAndErrorIsMarked) {
    // The file exists but holds no table, so loading fails here, whereas a missing file is created
    // from the defaults.
    QFile bad(prog + QStringLiteral("PellixPreviewer_Locs.dbf"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a table");
    bad.close();

    PreviewHelper h;

    EXPECT_TRUE(h.cerrors.startsWith(QStringLiteral("Could not load the localizations table.")));
    // Loading has already reported its failure; clearing the records shows that the built-in
    // answer for the error key raises no box of its own.
    prompts->clear_records();
    EXPECT_EQ(h.GetLoc(QStringLiteral("error")), "** ERROR **");
    EXPECT_TRUE(prompts->boxes().empty());
}

TEST_F(PreviewSettings, SilentErrorsOnlyGatherOneALine) {
    PreviewHelper h;
    h.lsilent = true;
    h.SetError(QStringLiteral("первая"));
    h.SetError(QStringLiteral("вторая"), QStringLiteral("заголовок"));
    // Messages are joined by a line break with none at the end, and the title given to the second
    // call is not kept.
    EXPECT_EQ(h.cerrors, "первая\r\nвторая");
    EXPECT_TRUE(prompts->boxes().empty());
}

TEST_F(PreviewSettings, AnOldEncipheredPasswordRowIsReadWithTheSettingsKey) {
    // "пароль" enciphered by the earlier program under its default key.
    const QByteArray old = QByteArray::fromHex("dbbd415b215f");
    // The column holds text, so the cipher bytes are stored as code page 1251 characters, one for
    // each of the six letters.
    write_settings({{"csmtppassword", core::from_cp1251(old)}});

    PreviewHelper h;

    EXPECT_EQ(h.DoDecrypt(h.csmtppassword), "пароль");
    // The same text and key give the same cipher text, so a stored value can be compared directly.
    EXPECT_EQ(h.DoEncrypt(QStringLiteral("пароль")), core::from_cp1251(old));
    // A procedure named in the settings is never run; the built-in cipher answers.
    h.cdecryptprocedure = QStringLiteral("mydecrypt");
    EXPECT_EQ(h.DoDecrypt(h.csmtppassword), "пароль");
    // The deciphered password must not turn up in the error text.
    EXPECT_FALSE(h.cerrors.contains(QStringLiteral("пароль")));
}

TEST(PreviewRoutines, Rc4MatchesThePublishedCipherAndUndoesItself) {
    // RC4 keeps the length: nine letters become nine bytes, or 18 hex digits.
    EXPECT_EQ(reports::rc4("Plaintext", "Key").toHex(), "bbf316e8d940af0ad3");
    const QString text = QStringLiteral("Пароль с пробелом и \"кавычкой\"");
    // RC4 combines the text with a key stream by exclusive or, so applying it twice with the same
    // key restores the text and one function serves both directions.
    EXPECT_EQ(reports::rc4_text(reports::rc4_text(text, QStringLiteral("ключ")), QStringLiteral("ключ")), text);
}

TEST(PreviewRoutines, ClausesLoseTheConsoleAndPreviewWordsInUpperOrLowerCaseOnly) {
    // Only the words are taken out. The space after each of them stays, which leaves two spaces
    // before NOWAIT.
    EXPECT_EQ(reports::cleanclauses(QStringLiteral("NOCONSOLE PREVIEW NOWAIT")), "  NOWAIT");
    EXPECT_EQ(reports::cleanclauses(QStringLiteral("noconsole NoConsole preview")), " NoConsole ");
    // The result is four bytes, lowest first, with negatives in two's complement: -1 becomes four
    // FF bytes and 1 becomes 01 00 00 00.
    EXPECT_EQ(reports::num2dword(-1), QByteArray(4, char(0xFF)));
    // The length is given explicitly because the literal contains zero bytes, which would
    // otherwise end it after the first byte.
    EXPECT_EQ(reports::num2dword(1), QByteArray("\x01\x00\x00\x00", 4));
}

TEST(PreviewRoutines, TheProgressBarMovesEndlesslyThenShowsHalfAndCloses) {
    reports::dopellixtherm();  // no window: nothing happens
    EXPECT_EQ(reports::therm_form(), nullptr);
    // An explicit 0 opens the window at the start of the bar, whereas a call without arguments
    // closes it or does nothing.
    reports::dopellixtherm(0, QStringLiteral("начало"));
    ASSERT_NE(reports::therm_form(), nullptr);
    EXPECT_EQ(reports::therm_form()->Therm->value(), 0);
    reports::dopellixtherm(-1, QStringLiteral("идет"), QStringLiteral("Отчет"));
    // QProgressBar shows a busy indicator when its minimum and maximum are both 0.
    EXPECT_EQ(reports::therm_form()->Therm->maximum(), 0);  // marquee
    EXPECT_EQ(reports::therm_form()->windowTitle(), "Отчет");
    reports::dopellixtherm(50, QStringLiteral("половина"));
    // Leaving the marquee has to bring the maximum back to 100, since a range of 0 to 0 has no
    // room for the value 50.
    EXPECT_EQ(reports::therm_form()->Therm->maximum(), 100);
    EXPECT_EQ(reports::therm_form()->Therm->value(), 50);
    EXPECT_TRUE(reports::therm_form()->isVisible());
    reports::dopellixtherm();
    EXPECT_EQ(reports::therm_form(), nullptr);
}

}  // namespace

namespace {

TEST_F(PreviewSettings, TheProgramEntrySetsUpReleasesAndKeepsOnePreviewerActive) {
    // The argument decides what the entry does: a folder sets up the configuration, the number 1
    // makes a helper with lextended off, and the word release, in either letter case, removes
    // both.
    reports::pellix_previewer(core::Value::text(prog));
    QObject* config = reports::previewer_config();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->property("cCodePage").toString(), "1251");
    EXPECT_EQ(reports::active_preview(), nullptr);  // the set-up's own helper is not published
    config->setProperty("nZoomLevel", 7);  // a member the caller set
    // An invalid QVariant counts as no value, so the new helper keeps its own default of true.
    config->setProperty("lShowSearch", QVariant());  // not set

    // QPointer turns null when its object is deleted, which lets the test see that the second call
    // destroyed the first helper.
    QPointer<PreviewHelper> first = reports::pellix_previewer(core::Value::number(1));
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->lextended);
    EXPECT_EQ(first->nzoomlevel, 7);
    EXPECT_TRUE(first->lshowsearch);
    EXPECT_EQ(reports::active_preview(), first);
    PreviewHelper* second = reports::pellix_previewer(core::Value::number(1));
    EXPECT_TRUE(first.isNull());  // released
    EXPECT_EQ(reports::active_preview(), second);

    reports::pellix_previewer(core::Value::text(QStringLiteral("release")));
    EXPECT_EQ(reports::previewer_config(), nullptr);
    EXPECT_EQ(reports::active_preview(), nullptr);
    reports::pellix_previewer(core::Value::text(QStringLiteral("RELEASE")));  // nothing left to remove
    EXPECT_EQ(reports::previewer_config(), nullptr);
}

}  // namespace

namespace {

// The extension, toolbar and dialogs reach the helper only through _gopreview, by member name.
TEST_F(PreviewSettings, OtherPartsReachTheActiveHelperByMemberName) {
    PreviewHelper h;
    // Keeps the SetError call below from raising a box.
    h.lsilent = true;
    QObject* g = core::vars().get(QStringLiteral("_gopreview")).as_object();
    ASSERT_EQ(g, &h);
    EXPECT_EQ(ui::call_member(g, QStringLiteral("GetLoc"), {core::Value::text(QStringLiteral("cancel"))}).as_string(),
              "Отмена");
    ui::set_member(g, QStringLiteral("_ctexttofind"), core::Value::text(QStringLiteral("сумма")));
    EXPECT_EQ(h._ctexttofind, "сумма");
    // Member names are matched without letter case, and those with a leading underscore can be
    // reached as well.
    EXPECT_TRUE(ui::get_member(g, QStringLiteral("LSHOWSEARCH")).as_bool());
    EXPECT_TRUE(ui::get_member(g, QStringLiteral("_lcansearch")).as_bool());
    ui::call_member(g, QStringLiteral("SetError"), {core::Value::text(QStringLiteral("сбой"))});
    EXPECT_EQ(ui::get_member(g, QStringLiteral("cerrors")).as_string(), "сбой");
    ui::call_member(g, QStringLiteral("AddReport"), {core::Value::text(QStringLiteral("r.frx"))});
    EXPECT_EQ(h.queued_names(), QStringList{QStringLiteral("r.frx")});
    QObject window;
    ui::set_member(g, QStringLiteral("fform"), core::Value::object(&window));
    EXPECT_EQ(h.fform, &window);
}

}  // namespace

namespace {

// The MHT path is the page's path with its extension changed. For a missing page the routine
// returns false, shows one box and leaves no output file.
TEST_F(PreviewSettings, TheMhtFileIsWrittenBesideTheSavedPageAndAMissingPageIsSaid) {
    EXPECT_FALSE(reports::tomhtml(work + QStringLiteral("нет.htm")));
    ASSERT_EQ(box_texts(), QStringList{QStringLiteral("Source file does not exist!")});
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("нет.mht")));

    QFile page(work + QStringLiteral("page.htm"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html></html>");
    // Closing flushes the page to disk before tomhtml opens it by name.
    page.close();
    EXPECT_TRUE(reports::tomhtml(page.fileName()));
    EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("page.mht")));
}

}  // namespace

namespace {

TEST_F(PreviewSettings, TextsStillComeWhenTheProgramFolderCannotTakeTheirTable) {
    // A directory with the table's name keeps the file from being created. Unlike the unreadable
    // file in the earlier test, this costs no texts and raises no box.
    QDir().mkpath(prog + QStringLiteral("PellixPreviewer_Locs.dbf"));  // a folder in the way

    PreviewHelper h;

    EXPECT_EQ(h.GetLoc(QStringLiteral("CANCEL")), "Отмена");
    EXPECT_TRUE(box_texts().isEmpty()) << box_texts().join(u'|').toStdString();
}

}  // namespace

namespace {

TEST_F(PreviewSettings, NoSettingsTableAndNoTemplateKeepTheDefaultsAndSaySo) {
    // Both names are blocked, so the settings table can be neither opened nor made from the
    // template, and the helper's built-in values remain.
    QDir().mkpath(prog + QStringLiteral("PellixPreviewer_Settings.dbf"));  // folders in the way
    QDir().mkpath(prog + QStringLiteral("PellixPreviewer_DefaultSettings.dbf"));

    PreviewHelper h;

    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_TRUE(prompts->boxes()[0].text.startsWith(QStringLiteral("Could not locate the settings table.")));
    EXPECT_TRUE(prompts->boxes()[0].text.endsWith(QStringLiteral("Loading default preview settings")));
    EXPECT_EQ(h.clanguage(), "ENGLISH");
    EXPECT_EQ(h.nzoomlevel, 5);
    EXPECT_EQ(h.DoDecrypt(h.DoEncrypt(QStringLiteral("пароль"))), "пароль");
    // Without this check the round trip above would also pass if the cipher left the text
    // unchanged.
    EXPECT_NE(h.DoEncrypt(QStringLiteral("пароль")), "пароль");  // the default key is there all the same
}

}  // namespace

#include "report/extension/preview_settings_form.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

TEST_F(PreviewSettings, TheSettingsWindowShowsPasswordsMaskedAndStoresThemEnciphered) {
    // The helper comes before the rows here because its DoEncrypt produces the stored password.
    PreviewHelper h;
    h.lsilent = true;
    write_settings({{"csmtppassword", h.DoEncrypt(QStringLiteral("старый"))}, {"csmtpserver", QStringLiteral("mail")}});
    prompts->expect_modal(QStringLiteral("frmPreviewSettings"), [](QWidget* form) {
        auto* password = form->findChild<QLineEdit*>(QStringLiteral("txtcsmtppassword"));
        ASSERT_TRUE(password);
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        // The window deciphers the stored value for its field, so the user edits plain text behind
        // the mask.
        EXPECT_EQ(password->text(), "старый");
        password->setText(QStringLiteral("новый"));
        // OK stores the fields and ends the modal window, which lets run return true.
        qobject_cast<reports::PreviewSettingsForm*>(form)->cmdOK->click();
    });
    EXPECT_TRUE(reports::PreviewSettingsForm::run());
    // Stored enciphered, and read back at once by the helper.
    EXPECT_EQ(h.DoDecrypt(h.csmtppassword), "новый");
    EXPECT_EQ(h.csmtpserver, "mail");
    auto t =
        tables::DbfFile::open(prog + QStringLiteral("PellixPreviewer_Settings.dbf"), tables::DbfFile::Mode::ReadOnly);
    QByteArray rec(t->record_length(), '\0');
    // Records are numbered from 1 while fields count from 0, so this reads the password row and
    // the next check decodes its CValue.
    ASSERT_TRUE(t->read_record(1, rec.data()));
    // A character column is padded with blanks to its width, 254 here, so the value is trimmed
    // before comparing.
    EXPECT_EQ(t->decode(rec.constData(), 1).as_string().trimmed(), h.DoEncrypt(QStringLiteral("новый")));
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join(u'\n').toStdString();
}

}  // namespace

#include "report/extension/extension_handler.h"

namespace {

TEST_F(PreviewSettings, TheMainPreviewsSetupRunsTheSettingsWindowAsTheHelpersSheet) {
    PreviewHelper h;
    reports::ExtensionHandler extension;
    QObject* sheet = nullptr;
    prompts->expect_modal(QStringLiteral("frmPreviewSettings"), [&](QWidget* form) {
        // Taken while the window is open, because the helper's reference is null again once
        // dosetup returns. The pointer is later tested only for being set and is not followed.
        sheet = h._osettingssheet;
        qobject_cast<reports::PreviewSettingsForm*>(form)->cmdCancel->click();
    });
    extension.dosetup();
    EXPECT_TRUE(sheet);
    EXPECT_EQ(h._osettingssheet, nullptr);
    // Confirms that the expected window did open; otherwise the handler would still be waiting.
    EXPECT_TRUE(prompts->all_answered());
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join(u'\n').toStdString();
}

}  // namespace
