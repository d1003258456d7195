// The e-mail window's provider of texts and defaults: its texts from the
// previewer's language table in the loaded language, the language rules,
// the settings rows and the provider's place in _gopp.
#include "report/mail/email_defaults.h"

#include "core/vars.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/members.h"
#include "ui/scripted_prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using core::Value;
using reports::EmailDefaults;

// The output registry as the provider's end reads it: Item("1") is the preview's listener.
class Registry : public QObject {
    Q_OBJECT
public:
    QObject preview;
    Q_INVOKABLE QObject* Item(const QString& key) { return key == "1" ? &preview : nullptr; }
};

class EmailDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        prompts =
            std::make_shared<ui::ScriptedPrompts>([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
        ui::set_prompts(prompts);
        core::vars().declare_public(QStringLiteral("path_prog"), Value::text(prog.path() + u'/'));
    }
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        core::vars().clear_for_tests();
        ui::set_prompts(nullptr);
    }
    // The settings table the provider reads, with these rows (name, value).
    void settings(const std::vector<std::pair<QString, Value>>& rows) {
        tables::Session& s = tables::new_session();
        tables::Cursor& c =
            s.create_table(EmailDefaults::settings_path(),
                           {{"Property", 'C', 30}, {"CValue", 'C', 254}, {"NValue", 'N', 12, 2}, {"LValue", 'L'}},
                           {.alias = QStringLiteral("st"), .area = 0});
        for (const auto& [name, v] : rows) {
            QHash<QString, Value> r{{"PROPERTY", Value::text(name)}};
            const QString column = name.trimmed().left(1).toUpper() + "VALUE";
            if (c.field_index(column) >= 0) r.insert(column, v);
            c.append(r);
        }
        tables::release_session(s.id());
    }
    QStringList stored_properties() {
        tables::Session& s = tables::new_session();
        QStringList out;
        tables::Cursor& c =
            s.use(EmailDefaults::settings_path(), {.alias = QStringLiteral("st"), .area = 0, .read_only = true});
        for (c.go_top(); !c.eof(); c.skip())
            if (!c.deleted()) out << c.value(QStringLiteral("Property")).as_string().trimmed();
        tables::release_session(s.id());
        return out;
    }
    QStringList box_texts() const {
        QStringList out;
        for (const auto& b : prompts->boxes()) out << b.text;
        return out;
    }

    QTemporaryDir prog;
    std::shared_ptr<ui::ScriptedPrompts> prompts;
};

// Each text in the language the settings name, and in the other one after cLanguage is assigned.
TEST_F(EmailDefaultsTest, TextsComeFromTheLanguageTableInTheLoadedLanguage) {
    settings({{"cLanguage", Value::text("RUSSIAN")}});
    EmailDefaults p;
    EXPECT_TRUE(box_texts().isEmpty()) << box_texts().join('\n').toStdString();
    EXPECT_EQ(p.GetLoc("SENDEMAIL"), QStringLiteral("Отправить письмо"));
    EXPECT_EQ(p.GetLoc("DESTNOTDEF"), QStringLiteral("Не указан получатель письма"));
    EXPECT_EQ(p._sendemailtext, QStringLiteral("Отправить письмо"));
    EXPECT_EQ(p._initstatustext, QStringLiteral("Подготовка... "));  // the first five end with a blank
    EXPECT_EQ(p.ccodepage, "1251");
    EXPECT_EQ(p._aLanguages, QStringList({"ENGLISH", "RUSSIAN"}));
    EXPECT_EQ(p._LangIndex, 2);
    ui::set_member(&p, "cLanguage", Value::text("ENGLISH"));
    EXPECT_EQ(p.GetLoc("SENDEMAIL"), QStringLiteral("Send e-mail"));
    EXPECT_EQ(p.GetLoc("destnotdef"), QStringLiteral("The recipient is not specified"));
    EXPECT_EQ(p.ccodepage, "1252");
    EXPECT_EQ(p._LangIndex, 1);
    EXPECT_TRUE(p.cerrors.isEmpty()) << p.cerrors.toStdString();
}

TEST_F(EmailDefaultsTest, LanguageNamesAndTheRowTakenWhenNoneMatches) {
    settings({{"cLanguage", Value::text("RUSSIAN")}, {"lsilent", Value::logical(true)}});
    EmailDefaults p;
    const QString not_found = QStringLiteral(
        "Язык не найден - %1\r\nMake sure that the desired language is "
        "available in PellixPreviewer_Locs.dbf");
    const struct {
        const char* assigned;
        const char* language;  // cLanguage afterwards
        const char* error;  // the name in the message, null for none
        const char* sendemail;
    } cases[] = {
        {"", "ENGLISH", nullptr, "Send e-mail"},
        {"RUSSIAN", "RUSSIAN", nullptr, "Отправить письмо"},
        {"ESPANIOL", "SPANISH", "SPANISH", "Send e-mail"},  // no such row: the first
        {"RUSSIAN", "RUSSIAN", nullptr, "Отправить письмо"},
        {"russian", "RUSSIAN", "russian", "Send e-mail"},  // small letters match no row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assigned);
        p.cerrors.clear();
        ui::set_member(&p, "cLanguage", Value::text(QString::fromUtf8(c.assigned)));
        EXPECT_EQ(p.cLanguage(), QLatin1String(c.language));
        EXPECT_EQ(p.cerrors, c.error ? not_found.arg(QLatin1String(c.error)) : QString());
        EXPECT_EQ(p.GetLoc("SENDEMAIL"), QString::fromUtf8(c.sendemail));
    }
}

// The same name again reads nothing; another one with the table gone says so.
TEST_F(EmailDefaultsTest, TheLoadedLanguageAgainDoesNotReadTheTable) {
    settings({{"cLanguage", Value::text("RUSSIAN")}, {"lsilent", Value::logical(true)}});
    EmailDefaults p;
    const QString locs = prog.filePath("PellixPreviewer_Locs.dbf");
    ASSERT_TRUE(QFile::exists(locs)) << "made from the program's texts on first use";
    {
        QFile f(locs);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not a table");
    }
    ui::set_member(&p, "cLanguage", Value::text("RUSSIAN"));
    EXPECT_TRUE(p.cerrors.isEmpty()) << p.cerrors.toStdString();
    ui::set_member(&p, "cLanguage", Value::text("ENGLISH"));
    EXPECT_EQ(p.cerrors, QStringLiteral("Could not load the localizations table."));
    EXPECT_EQ(p.GetLoc("SENDEMAIL"), QStringLiteral("Отправить письмо")) << "the row loaded before stays";
}

TEST_F(EmailDefaultsTest, AMissingKeyIsAnEmptyTextAndSaidExceptForError) {
    settings({{"cLanguage", Value::text("ENGLISH")}, {"lsilent", Value::logical(true)}});
    EmailDefaults p;
    EXPECT_EQ(p.GetLoc("errornokey"), QStringLiteral("** ERROR **"));
    EXPECT_TRUE(p.cerrors.isEmpty());
    EXPECT_EQ(p.GetLoc("NOSUCHKEY"), QString());
    EXPECT_EQ(p.cerrors, QStringLiteral("Could not locate the string 'NOSUCHKEY' in the localizations table.Please "
                                        "make sure that you have the latest version available of "
                                        "'PellixPreviewer_locs.dbf'."));
    p.lsilent = false;
    p.cerrors.clear();
    p.SetError("Сбой");
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_TRUE(prompts->boxes()[0].title.startsWith(p.GetLoc("ERROR") + QString(20, u' ') + u'-'))
        << prompts->boxes()[0].title.toStdString();
}

// Rows: a blank name is deleted from the table, an unknown name or a null
// value does nothing, texts lose their blanks; all save-as switches off turn
// lSaveToFile off. A name whose letter has no value column ends the reading.
TEST_F(EmailDefaultsTest, SettingsRowsAndTheSaveToFileRule) {
    settings({{"cLanguage", Value::text("ENGLISH")},
              {"  ", Value::text("x")},
              {"cEmailTo", Value::text("  boss@example.test  ")},
              {"cNoSuchProperty", Value::text("x")},
              {"lSaveAsImage", Value::logical(false)},
              {"lSaveAsPDF", Value::logical(false)},
              {"lSaveAsRTF", Value::logical(false)},
              {"lSaveAsXLS", Value::logical(false)},
              {"lSaveAsHTML", Value::logical(false)},
              {"lSaveAsTXT", Value::logical(false)},
              {"lSaveAsMHT", Value::logical(false)},
              {"nThermType", Value::number(1)}});
    {
        EmailDefaults p;
        EXPECT_TRUE(box_texts().isEmpty()) << box_texts().join('\n').toStdString();
        EXPECT_EQ(p.cEmailTo, "boss@example.test");
        EXPECT_FALSE(p.lSaveToFile);
        EXPECT_EQ(p._cthermclass, "FXTHERM");
    }
    EXPECT_FALSE(stored_properties().contains(QString())) << "the blank row is deleted";
    EXPECT_EQ(stored_properties().size(), 11);

    settings({{"cLanguage", Value::text("ENGLISH")},
              {"lSaveAsPDF", Value::logical(true)},
              {"xOdd", Value::text("x")},
              {"cEmailTo", Value::text("late@example.test")}});
    EmailDefaults p;
    EXPECT_TRUE(p.lSaveToFile);
    EXPECT_TRUE(p.cEmailTo.isEmpty()) << "rows after the failing one are not read";
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_TRUE(prompts->boxes()[0].text.startsWith("Error in UpdateSettings\r\n"));
    EXPECT_TRUE(prompts->boxes()[0].text.contains("Line: 3 - xOdd")) << prompts->boxes()[0].text.toStdString();
}

// A new provider ends the one in _gopp; a local one is not published. Its
// end lets the preview listener of the output registry go.
TEST_F(EmailDefaultsTest, ANewProviderEndsTheOldOneAndItsEndClearsThePreviewListener) {
    settings({{"cLanguage", Value::text("ENGLISH")}});
    QPointer<EmailDefaults> first = new EmailDefaults;
    EXPECT_EQ(reports::email_defaults(), first.data());
    auto* second = new EmailDefaults(nullptr, true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(reports::email_defaults(), nullptr);

    Registry registry;
    registry.preview.setProperty("PreviewContainer", QVariant::fromValue<QObject*>(&registry));
    core::vars().declare_public(QStringLiteral("_oReportOutput"), Value::object(&registry));
    delete second;
    EXPECT_EQ(registry.preview.property("PreviewContainer").value<QObject*>(), nullptr);
    core::vars().set(QStringLiteral("_oReportOutput"), Value::logical(false));
    EmailDefaults quiet(nullptr, true);
    quiet.ClearCache();  // no registry: nothing happens
}

}  // namespace

#include "email_defaults_test.moc"
