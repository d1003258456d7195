#pragma once
// EmailDefaults: the e-mail window's provider of texts and defaults, kept in
// the global _gopp (the previewer's later class, made by the e-mail window).
// It never touches _gopreview. Its mail settings (server, sender, ...) are
// read by the window when no report run is active.

#include "report/preview_routines.h"

#include <QObject>
#include <QString>

namespace reports {

class EmailDefaults : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool lCompleteMode MEMBER lCompleteMode)
    Q_PROPERTY(QString cAttachments MEMBER cAttachments)
    Q_PROPERTY(QString cFormIcon MEMBER cFormIcon)
    Q_PROPERTY(QString cEmailTo MEMBER cEmailTo)
    Q_PROPERTY(QString cEmailSubject MEMBER cEmailSubject)
    Q_PROPERTY(bool lPriority MEMBER lPriority)
    Q_PROPERTY(bool lReadReceipt MEMBER lReadReceipt)
    Q_PROPERTY(QString cFAXprg MEMBER cFAXprg)
    Q_PROPERTY(QString cEmailBody MEMBER cEmailBody)
    Q_PROPERTY(QString cEmailBodyFile MEMBER cEmailBodyFile)
    Q_PROPERTY(QString cLanguage MEMBER cLanguage)
    Q_PROPERTY(QString ccodepage MEMBER ccodepage)
    Q_PROPERTY(QString cerrors MEMBER cerrors)
    Q_PROPERTY(bool lsilent MEMBER lsilent)
    Q_PROPERTY(QString _settingsfile MEMBER settingsfile)
    Q_PROPERTY(QString cSMTPServer MEMBER cSMTPServer)
    Q_PROPERTY(int nSMTPPort MEMBER nSMTPPort)
    Q_PROPERTY(bool lSMTPUseSSL MEMBER lSMTPUseSSL)
    Q_PROPERTY(bool lSMTPRequireTLS MEMBER lSMTPRequireTLS)
    Q_PROPERTY(QString cSMTPUserName MEMBER cSMTPUserName)
    Q_PROPERTY(QString cSMTPPassword MEMBER cSMTPPassword)  // enciphered, as stored
    Q_PROPERTY(QString cEmailFrom MEMBER cEmailFrom)
    Q_PROPERTY(QString cEmailCC MEMBER cEmailCC)
    Q_PROPERTY(QString cEmailBCC MEMBER cEmailBCC)
    Q_PROPERTY(QString cEmailReplyTo MEMBER cEmailReplyTo)
    Q_PROPERTY(QString cCryptKey WRITE set_crypt_key READ crypt_key_shown)
public:
    // Publishes itself in _gopp (ending the provider held there) unless local.
    explicit EmailDefaults(QObject* parent = nullptr, bool tllocal = false);
    ~EmailDefaults() override;

    bool lCompleteMode = true;
    QString cAttachments;
    QString cFormIcon = QStringLiteral("wwrite.ico");
    QString cEmailTo, cEmailSubject;
    bool lPriority = false, lReadReceipt = false;
    QString cFAXprg;
    QString cEmailBody, cEmailBodyFile;
    QString cLanguage = QStringLiteral("RUSSIAN");
    QString ccodepage = QStringLiteral("1251");
    QString cerrors;
    bool lsilent = false;
    QString settingsfile;
    QString cSMTPServer;
    int nSMTPPort = 25;
    bool lSMTPUseSSL = false;
    bool lSMTPRequireTLS = true;  // a plain connection only when this is switched off
    QString cSMTPUserName, cSMTPPassword;
    QString cEmailFrom, cEmailCC, cEmailBCC, cEmailReplyTo;

    void set_crypt_key(const QString& k) { crypt_key_ = k; }
    QString crypt_key_shown() const { return {}; }

    // Reads the settings table into the properties (the start calls it once).
    Q_INVOKABLE void UpdateSettings();
    // Records an error and shows it unless lsilent.
    Q_INVOKABLE void SetError(const QString& message, const QString& title = {});
    // RC4 under cCryptKey over the text's Windows-1251 bytes (its own inverse).
    Q_INVOKABLE QString DoEncrypt(const QString& text) const;
    Q_INVOKABLE QString DoDecrypt(const QString& text) const { return DoEncrypt(text); }
    // The settings table's path (program folder + "prog/PellixPreviewer_Settings.dbf").
    static QString settings_path();

    // The text of a key; "" for a key it does not know ("** ERROR **" for ERROR...).
    Q_INVOKABLE QString GetLoc(const QString& key) const;

private:
    // The cipher key the previewer's settings were stored under; a settings row replaces it.
    QString crypt_key_ = previewer_default_crypt_key();
};

// The provider in _gopp, or null.
QObject* email_defaults();

}  // namespace reports
