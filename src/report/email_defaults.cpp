/*
 * Supplies the e-mail window with texts and default settings through one object held in a global
 * variable. Construction retires the previous holder, stores itself or logical false in the
 * variable, then loads the settings table into its own Qt properties by name. Load failures go
 * through SetError, which records the text and may show a box, so the object stays usable with its
 * defaults. Destruction clears the variable only while it still points at the dying object.
 */
#include "report/email_defaults.h"
#include "report/preview_helper.h"
#include "report/preview_routines.h"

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

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaProperty>

namespace reports {

namespace {

const QString gopp = QStringLiteral("_gopp");

}  // namespace

// Tests for the variable first, so asking before a provider was ever made gives null.
QObject* email_defaults() {
    if (!core::vars().exists(gopp)) return nullptr;
    return core::vars().get(gopp).as_object();
}

EmailDefaults::EmailDefaults(QObject* parent, bool tllocal) : QObject(parent) {
    setObjectName(QStringLiteral("PreviewHelper"));
    // The provider held before ends now; a local one is not published.
    if (QObject* old = email_defaults(); old && old != this) old->deleteLater();
    if (!core::vars().exists(gopp)) core::vars().declare_public(gopp);
    // The old provider is only scheduled for deletion above, so its destructor runs after this
    // assignment, finds another value in the variable and leaves it alone.
    core::vars().set(gopp, tllocal ? core::Value::logical(false) : core::Value::object(this));
    UpdateSettings();
}

QString EmailDefaults::DoEncrypt(const QString& text) const { return rc4_text(text, crypt_key_); }

QString EmailDefaults::settings_path() {
    return QDir(PreviewHelper::previewer_folder()).filePath(QStringLiteral("PellixPreviewer_Settings.dbf"));
}

void EmailDefaults::SetError(const QString& message, const QString& title) {
    // Recorded before the lsilent test, so a silent caller can still read the failure from
    // cerrors.
    add_error_text(cerrors, message);
    if (lsilent) return;
    const QString t =
        !title.isEmpty() ? title : error_box_caption(GetLoc(QStringLiteral("ERROR")), core::program_name_and_version());
    ui::prompts().box(message, t, ui::Icon::Stop);
}

void EmailDefaults::UpdateSettings() {
    // Missing on a fresh install: made from the defaults, as the previewer makes it.
    QString path = settings_path();
    if (!QFileInfo::exists(path)) path = PreviewHelper::settings_table();
    // Tested again because the fallback path may be empty or name a file that does not exist; the
    // properties then keep their initial values.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        SetError(QStringLiteral("Could not locate the settings table.\r\nLoading default preview settings"));
        return;
    }
    // A session of its own, with a unique alias, keeps this read apart from the tables and record
    // positions of the caller. It is released after the catch, so a core::Error does not leave it
    // open.
    tables::Session& s = tables::new_session();
    // Counts the records reached, for the error message; 0 there means that opening the table
    // failed.
    int line = 0;
    try {
        tables::Cursor& c = s.use(path, {.alias = core::unique_name(), .area = 0});
        for (c.go_top(); !c.eof(); c.skip()) {
            ++line;
            const QString name = c.value(QStringLiteral("Property")).as_string().trimmed();
            // Reading also cleans the table: a record with a blank property name is deleted.
            if (name.isEmpty()) {
                c.delete_record();
                continue;
            }
            // The first letter of the property name picks the value column: cSMTPServer is read
            // from CValue, nSMTPPort from NValue. A null there keeps the value the property
            // already has, and of two rows with the same name the later wins.
            core::Value v = c.value(name.left(1).toUpper() + QStringLiteral("Value"));
            if (v.is_null()) continue;
            if (v.is_text()) v = core::Value::text(v.as_string().trimmed());
            // Only the properties the object has; a row never adds one.
            const QMetaObject* mo = metaObject();
            bool known = false;
            for (int i = mo->propertyOffset(); i < mo->propertyCount() && !known; ++i)
                known = QString::fromLatin1(mo->property(i).name()).compare(name, Qt::CaseInsensitive) == 0;
            if (known) ui::set_member(this, name, v);
        }
        // Set after the loop, so it names the table really read even if a row carried this
        // property, and stays as it was when reading fails.
        settingsfile = QFileInfo(path).absoluteFilePath();
    } catch (const core::Error& e) {
        SetError(QStringLiteral("Error in UpdateSettings\r\n%1 - %2\r\nLine: %3")
                     .arg(e.number())
                     .arg(e.message())
                     .arg(line));
    }
    tables::release_session(s.id());
}

EmailDefaults::~EmailDefaults() {
    if (core::vars().exists(gopp) && core::vars().get(gopp).as_object() == this)
        core::vars().set(gopp, core::Value::logical(false));
}

QString EmailDefaults::GetLoc(const QString& key) const {
    static const QHash<QString, QString> texts = {
        {QStringLiteral("SENDEMAIL"), QStringLiteral("Почтовое сообщение")},
        {QStringLiteral("SUBJECT"), QStringLiteral("Тема")},
        {QStringLiteral("TO"), QStringLiteral("Кому")},
        {QStringLiteral("SEARCHFLD"), QStringLiteral("Поиск записи")},
        {QStringLiteral("GOTOPG_OK"), QStringLiteral("Ok")},
        {QStringLiteral("CANCEL"), QStringLiteral("Отмена")},
        {QStringLiteral("SELECTRECI"), QStringLiteral("Выбор получателей")},
        {QStringLiteral("SAVEASHTML"), QStringLiteral("Save as HTML")},
        {QStringLiteral("HTMLDEFA"),
         QStringLiteral("Сделайте сохраненный файл телом электронной почты по умолчанию в следующих сеансах?")},
        {QStringLiteral("MSGSENDING"), QStringLiteral("Отправка сообщения...")},
        {QStringLiteral("ATACHNOTFO"), QStringLiteral("Вложение не найдено")},
        {QStringLiteral("SMTPNOTSPE"), QStringLiteral("Не указан почтовый сервер SMTP.")},
        {QStringLiteral("BADAUTHPRO"), QStringLiteral("Неверный способ проверки подлинности SMTP.")},
        {QStringLiteral("INFOREQUIR"), QStringLiteral("Для входа на сервер SMTP нужны имя пользователя и пароль.")},
    };
    // Keys match whatever their case or outer spaces. ERROR itself is not in the table, so the
    // caption SetError asks for comes from the fallback below.
    const QString k = key.trimmed().toUpper();
    if (texts.contains(k)) return texts.value(k);
    return k.startsWith(QLatin1String("ERROR")) ? QStringLiteral("** ERROR **") : QString();
}

}  // namespace reports
