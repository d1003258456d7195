/*
 * Keeps one provider object of texts and settings in the global _gopp, replacing whichever
 * provider was there. Construction runs in a fixed order: swap the global, read the settings table
 * into the object's properties, load a language row if the settings loaded none, then copy the
 * start texts, which need that row. GetLoc and SetError call each other, so the keys they handle
 * must keep that exchange finite. The cerrors text gathers the failures reported along the way.
 */
#include "report/mail/email_defaults.h"
#include "report/common/previewer_tables.h"
#include "report/common/preview_routines.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "core/version.h"
#include "shell/errorhan.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/members.h"
#include "ui/prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaProperty>

namespace reports {

namespace {

const QString gopp = QStringLiteral("_gopp");

}  // namespace

QObject* email_defaults() {
    if (!core::vars().exists(gopp)) return nullptr;
    return core::vars().get(gopp).as_object();
}

EmailDefaults::EmailDefaults(QObject* parent, bool tllocal) : QObject(parent) {
    setObjectName(QStringLiteral("PreviewHelper"));
    cVersion = core::program_name_and_version();
    cerrors.clear();
    // The provider held before ends now; a local one is not published.
    QObject* old = email_defaults();
    if (!core::vars().exists(gopp)) core::vars().declare_public(gopp);
    core::vars().set(gopp, core::Value::logical(false));
    // The old provider ends later, from the event loop. By then _gopp no longer points at it, so
    // its destructor leaves the new value alone.
    if (old && old != this) old->deleteLater();
    // Published before the settings are read, so code that looks up _gopp during the reading
    // already finds this object.
    if (!tllocal) core::vars().set(gopp, core::Value::object(this));
    UpdateSettings();
    // As the preview does: no language row in the settings loads the class's language.
    if (!lang_loaded_) SetLanguage(language_);
    load_start_texts();
}

// Runs once, at construction. A later change of cLanguage alters what GetLoc returns but not these
// copied fields.
void EmailDefaults::load_start_texts() {
    load_status_texts([this](const QString& key) { return GetLoc(key); });
    _errorsendingmail = GetLoc(QStringLiteral("ERRSENDMAI"));
    _msgnotsenttext = GetLoc(QStringLiteral("MSGNOTSENT"));
    _msgsuccesstext = GetLoc(QStringLiteral("MSGSUCCESS"));
    _sendemailtext = GetLoc(QStringLiteral("SENDEMAIL"));
    _attachnotfoundtext = GetLoc(QStringLiteral("ATACHNOTFO"));
    _sendingtext = GetLoc(QStringLiteral("MSGSENDING"));
}

QString EmailDefaults::DoEncrypt(const QString& text) const { return rc4_text(text, crypt_key_); }

QString EmailDefaults::settings_path() {
    return QDir(previewer_folder()).filePath(QStringLiteral("PellixPreviewer_Settings.dbf"));
}

// The message is recorded even when lsilent suppresses the box.
void EmailDefaults::SetError(const QString& message, const QString& title) {
    add_error_text(cerrors, message);
    if (lsilent) return;
    const QString t =
        !title.isEmpty() ? title : error_box_caption(GetLoc(QStringLiteral("ERROR")), core::program_name_and_version());
    ui::prompts().box(message, t, ui::Icon::Stop);
}

void EmailDefaults::set_nThermType(int v) {
    therm_type_ = v;
    _cthermclass = v == 1 ? QStringLiteral("FXTHERM") : QStringLiteral("PELLIXTHERM");
}

void EmailDefaults::cLanguage_Assign(const QString& value) {
    QString v = value;
    if (v.isEmpty()) v = QStringLiteral("ENGLISH");
    if (v.startsWith(QLatin1String("ESPANIOL"))) v = QStringLiteral("SPANISH");
    // The name alone is not enough: language_ starts as RUSSIAN with no row loaded, so a first
    // assignment of RUSSIAN must still read the table.
    if (language_ == v && lang_loaded_) return;
    language_ = core::upper(v.trimmed());
    SetLanguage(v);
}

// Leaves language_ as it is; cLanguage_Assign sets that. If the table can't be opened, the texts
// loaded earlier stay in use.
void EmailDefaults::SetLanguage(const QString& language) {
    const LanguageRow row = read_language_row(language);
    if (!row.opened) {
        SetError(QStringLiteral("Could not load the localizations table."));
        // While the settings are read the failure ends the reading.
        if (reading_settings_)
            throw core::Error(core::err::file_not_found, QStringLiteral("Could not load the localizations table."));
        return;
    }
    if (_aLanguages.isEmpty()) {
        _aLanguages = row.languages;
        _aLangLocal = row.local;
    }
    // Said in the language loaded until now, before the first row is taken.
    if (!row.matched)
        SetError(GetLoc(QStringLiteral("LANGNOTFOU")) + QStringLiteral(" - ") + language + QStringLiteral("\r\n") +
                 QStringLiteral("Make sure that the desired language is available in PellixPreviewer_Locs.dbf"));
    lang_ = row.texts;
    lang_loaded_ = true;
    _LangIndex = int(row.recno);
    // Replaces whatever ccodepage held, so at the start a ccodepage settings row lasts only if it
    // comes after the cLanguage row.
    ccodepage = lang_.value(QStringLiteral("CCODEPAGE")).trimmed();
}

void EmailDefaults::UpdateSettings() {
    // Missing on a fresh install: made from the defaults, as the previewer makes it.
    QString path = settings_path();
    if (!QFileInfo::exists(path)) path = settings_table();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        SetError(
            QStringLiteral("Could not locate the settings table.\r\n"
                           "Please check the folder permissions of the folder where you saved "
                           "'PellixPreviewer.App', because this utility needs Read/Write permission in that "
                           "folder.You may need to move the APP from that folder.\r\n\r\n"
                           "Loading default preview settings"));
        return;
    }
    tables::Session& s = tables::new_session();
    int line = 0;
    QString statement;
    // Makes SetLanguage throw when its table can't be opened, which ends the loop below with the
    // remaining rows unread.
    reading_settings_ = true;
    try {
        statement = QStringLiteral("USE ") + path;
        tables::Cursor& c = s.use(path, {.alias = core::unique_name(), .area = 0});
        settingsfile = QFileInfo(path).absoluteFilePath();
        for (c.go_top(); !c.eof(); c.skip()) {
            ++line;
            const QString name = c.value(QStringLiteral("Property")).as_string().trimmed();
            if (name.isEmpty()) {
                c.delete_record();
                continue;
            }
            statement = name + QStringLiteral(" = ") + name.left(1).toUpper() + QStringLiteral("Value");
            // The property's first letter picks the column: cSMTPServer reads CValue, nSMTPPort
            // NValue, lSMTPUseSSL LValue.
            core::Value v = c.value(name.left(1).toUpper() + QStringLiteral("Value"));
            // A null keeps the property's current value. For cLanguage, a null row loads nothing
            // here, while a blank text goes on and loads ENGLISH.
            if (v.is_null()) continue;
            if (v.is_text()) v = core::Value::text(v.as_string().trimmed());
            if (name.compare(QLatin1String("cLanguage"), Qt::CaseInsensitive) == 0) {
                cLanguage_Assign(v.as_string());
                continue;
            }
            // Only the properties the object has; a row never adds one.
            const QMetaObject* mo = metaObject();
            bool known = false;
            // Starting at propertyOffset leaves out inherited properties, so a row named
            // objectName is ignored.
            for (int i = mo->propertyOffset(); i < mo->propertyCount() && !known; ++i)
                known = QString::fromLatin1(mo->property(i).name()).compare(name, Qt::CaseInsensitive) == 0;
            if (known) ui::set_member(this, name, v);
        }
    } catch (const core::Error& e) {
        SetError(QStringLiteral("Error in UpdateSettings\r\n%1 - %2\r\nLine: %3 - %4")
                     .arg(e.number())
                     .arg(e.message())
                     .arg(line)
                     .arg(statement));
    }
    // Reached after a caught core::Error too, so the flag is reset and the session released on
    // both paths.
    reading_settings_ = false;
    tables::release_session(s.id());
    // With every format switched off there is nothing to save as, so lSaveToFile goes off too.
    // Nothing here switches it back on.
    if (!lSaveAsImage && !lSaveAsPDF && !lSaveAsRTF && !lSaveAsXLS && !lSaveAsHTML && !lSaveAsTXT && !lSaveAsMHT)
        lSaveToFile = false;
}

// The destructor calls this, and an exception leaving a destructor would end the program, so a
// core::Error stops here.
void EmailDefaults::ClearCache() {
    // The registry may not be there, nor its preview entry: nothing to let go then.
    try {
        const QString registry = QStringLiteral("_oReportOutput");
        if (!core::vars().exists(registry)) return;
        QObject* outputs = core::vars().get(registry).as_object();
        if (!outputs) return;
        QObject* preview =
            ui::call_member(outputs, QStringLiteral("Item"), {core::Value::text(QStringLiteral("1"))}).as_object();
        if (preview) ui::set_member(preview, QStringLiteral("PreviewContainer"), core::Value::null());
    } catch (const core::Error&) {}
}

EmailDefaults::~EmailDefaults() {
    lang_.clear();
    ClearCache();
    // Only the published provider resets the global; a local or already replaced one must not
    // unpublish another.
    if (core::vars().exists(gopp) && core::vars().get(gopp).as_object() == this)
        core::vars().set(gopp, core::Value::logical(false));
}

QString EmailDefaults::GetLoc(const QString& key) {
    if (lang_loaded_) {
        bool found = false;
        // The found flag decides, not the text, so an empty text present in the row is returned
        // without an error.
        const QString text = language_text(lang_, key, &found);
        if (found) return text;
    }
    // Must stay ahead of the SetError call: SetError asks for the key ERROR for its caption, and
    // reporting that key as missing would bring it back here without end.
    if (key.trimmed().toUpper().startsWith(QLatin1String("ERROR"))) return QStringLiteral("** ERROR **");
    SetError(QStringLiteral("Could not locate the string '") + key + QStringLiteral("' in the localizations table.") +
             QStringLiteral("Please make sure that you have the latest version available of "
                            "'PellixPreviewer_locs.dbf'."));
    return {};
}

}  // namespace reports
