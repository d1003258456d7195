#pragma once
// EmailDefaults: the e-mail window's provider of texts and defaults, kept in
// the global _gopp (the previewer's later class, made by the e-mail window).
// It never touches _gopreview. Its texts are the previewer's language table
// in the loaded language (read_language_row, as the preview reads it); its
// settings are the previewer's settings table. Its mail settings (server,
// sender, ...) are read by the window when no report run is active.

#include "report/common/preview_routines.h"
#include "report/common/run_texts.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

namespace reports {

class EmailDefaults : public QObject, public RunStatusTexts {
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
    // Assigning loads the language (cLanguage_Assign).
    Q_PROPERTY(QString cLanguage READ cLanguage WRITE cLanguage_Assign)
    Q_PROPERTY(QString ccodepage MEMBER ccodepage)
    Q_PROPERTY(QString cerrors MEMBER cerrors)
    Q_PROPERTY(bool lsilent MEMBER lsilent)
    Q_PROPERTY(QString cVersion MEMBER cVersion)
    Q_PROPERTY(QString _settingsfile MEMBER settingsfile)
    Q_PROPERTY(int _LangIndex MEMBER _LangIndex)
    Q_PROPERTY(QStringList _aLanguages MEMBER _aLanguages)
    Q_PROPERTY(QStringList _aLangLocal MEMBER _aLangLocal)
    Q_PROPERTY(int nThermType READ nThermType WRITE set_nThermType)
    Q_PROPERTY(QString _cthermclass MEMBER _cthermclass)
    Q_PROPERTY(bool lSaveToFile MEMBER lSaveToFile)
    Q_PROPERTY(bool lSaveAsImage MEMBER lSaveAsImage)
    Q_PROPERTY(bool lSaveAsPDF MEMBER lSaveAsPDF)
    Q_PROPERTY(bool lSaveAsRTF MEMBER lSaveAsRTF)
    Q_PROPERTY(bool lSaveAsXLS MEMBER lSaveAsXLS)
    Q_PROPERTY(bool lSaveAsHTML MEMBER lSaveAsHTML)
    Q_PROPERTY(bool lSaveAsTXT MEMBER lSaveAsTXT)
    Q_PROPERTY(bool lSaveAsMHT MEMBER lSaveAsMHT)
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
    // Publishes itself in _gopp unless local (tllocal); the provider held
    // there before ends either way. Reads the settings, then the fourteen
    // start texts.
    explicit EmailDefaults(QObject* parent = nullptr, bool tllocal = false);
    ~EmailDefaults() override;

    bool lCompleteMode = true;
    QString cAttachments;
    QString cFormIcon = QStringLiteral("wwrite.ico");
    QString cEmailTo, cEmailSubject;
    bool lPriority = false, lReadReceipt = false;
    QString cFAXprg;
    QString cEmailBody, cEmailBodyFile;
    QString ccodepage = QStringLiteral("1251");
    QString cerrors;
    bool lsilent = false;
    QString cVersion;  // this program's version, in the error boxes' title
    QString settingsfile;
    int _LangIndex = 0;  // record number of the loaded language row (0: none)
    QStringList _aLanguages, _aLangLocal;  // every row's language and local name, from the first load
    QString _cthermclass = QStringLiteral("PELLIXTHERM");
    bool lSaveToFile = true;
    bool lSaveAsImage = true, lSaveAsPDF = true, lSaveAsRTF = true, lSaveAsXLS = true, lSaveAsHTML = true,
         lSaveAsTXT = true, lSaveAsMHT = true;
    QString cSMTPServer;
    int nSMTPPort = 25;
    bool lSMTPUseSSL = false;
    bool lSMTPRequireTLS = true;  // a plain connection only when this is switched off
    QString cSMTPUserName, cSMTPPassword;
    QString cEmailFrom, cEmailCC, cEmailBCC, cEmailReplyTo;

    // The start texts: a run's (RunStatusTexts) and the mail's.
    QString _errorsendingmail, _msgnotsenttext, _msgsuccesstext, _sendemailtext, _attachnotfoundtext, _sendingtext;

    QString cLanguage() const { return language_; }
    // An empty name is ENGLISH, one that begins with ESPANIOL is SPANISH;
    // the same name again with a row loaded reads nothing.
    void cLanguage_Assign(const QString& value);
    int nThermType() const { return therm_type_; }
    void set_nThermType(int v);

    void set_crypt_key(const QString& k) { crypt_key_ = k; }
    QString crypt_key_shown() const { return {}; }

    // Reads the settings table into the properties (the start calls it once).
    Q_INVOKABLE void UpdateSettings();
    // Loads the row of that language from the language table (the first row
    // when no row names it, with LANGNOTFOU said).
    Q_INVOKABLE void SetLanguage(const QString& language);
    // Records an error and shows it unless lsilent.
    Q_INVOKABLE void SetError(const QString& message, const QString& title = {});
    // RC4 under cCryptKey over the text's Windows-1251 bytes (its own inverse).
    Q_INVOKABLE QString DoEncrypt(const QString& text) const;
    Q_INVOKABLE QString DoDecrypt(const QString& text) const { return DoEncrypt(text); }
    // Lets the preview listener of the output registry go of its preview container.
    Q_INVOKABLE void ClearCache();
    // The settings table's path (program folder + "prog/PellixPreviewer_Settings.dbf").
    static QString settings_path();

    // The text of a key in the loaded language; "" with a message for a key
    // the language lacks ("** ERROR **", quietly, for ERROR...).
    Q_INVOKABLE QString GetLoc(const QString& key);
    bool language_loaded() const { return lang_loaded_; }

private:
    void load_start_texts();

    QString language_ = QStringLiteral("RUSSIAN");
    int therm_type_ = 2;
    QHash<QString, QString> lang_;  // _oLang: the loaded row
    bool lang_loaded_ = false;
    bool reading_settings_ = false;
    // The cipher key the previewer's settings were stored under; a settings row replaces it.
    QString crypt_key_ = previewer_default_crypt_key();
};

// The provider in _gopp, or null.
QObject* email_defaults();

}  // namespace reports
