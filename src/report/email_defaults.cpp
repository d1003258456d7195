#include "report/email_defaults.h"

#include "core/vars.h"

#include <QHash>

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
    // The provider held before ends now; a local one is not published.
    if (QObject* old = email_defaults(); old && old != this) old->deleteLater();
    if (!core::vars().exists(gopp)) core::vars().declare_public(gopp);
    core::vars().set(gopp, tllocal ? core::Value::logical(false) : core::Value::object(this));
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
        {QStringLiteral("MSGSENDING"), QStringLiteral("Отправка сообщения...")},
        {QStringLiteral("ATACHNOTFO"), QStringLiteral("Вложение не найдено")},
        {QStringLiteral("SMTPNOTSPE"), QStringLiteral("Не указан почтовый сервер SMTP.")},
        {QStringLiteral("BADAUTHPRO"), QStringLiteral("Неверный способ проверки подлинности SMTP.")},
        {QStringLiteral("INFOREQUIR"), QStringLiteral("Для входа на сервер SMTP нужны имя пользователя и пароль.")},
    };
    const QString k = key.trimmed().toUpper();
    if (texts.contains(k)) return texts.value(k);
    return k.startsWith(QLatin1String("ERROR")) ? QStringLiteral("** ERROR **") : QString();
}

}  // namespace reports
