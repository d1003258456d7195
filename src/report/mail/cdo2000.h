#pragma once
// cdo2000: one e-mail message over SMTP (libcurl). Fill the fields, call Send
// once, read the errors. Send never raises: every failure, of the settings,
// the message or the connection, becomes a numbered text in the error list.
//
// The connection: smtps:// when lUseSsl is on, otherwise smtp:// with
// STARTTLS, which is required unless lRequireStartTls is off (then it is
// used when the server offers it). Certificates and host names are always
// verified (cCaFile adds a trusted authority file). The password is used
// for the login only: it is never readable back, and no error text or
// window shows it.
//
// Texts of the checks and the sending window come from the active run
// object (_gopreview, its GetLoc); its cLanguage and cCodePage give the
// body's character set, its lQuietMode hides the sending window.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class QWidget;

namespace reports {

class cdo2000 : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cFrom MEMBER cFrom)
    Q_PROPERTY(QString cReplyTo MEMBER cReplyTo)
    Q_PROPERTY(QString cTo MEMBER cTo)
    Q_PROPERTY(QString cCC MEMBER cCC)
    Q_PROPERTY(QString cBCC MEMBER cBCC)
    Q_PROPERTY(QString cAttachment MEMBER cAttachment)
    Q_PROPERTY(QString cSubject MEMBER cSubject)
    Q_PROPERTY(QString cHtmlBody MEMBER cHtmlBody)
    Q_PROPERTY(QString cTextBody MEMBER cTextBody)
    Q_PROPERTY(QString cHtmlBodyUrl MEMBER cHtmlBodyUrl)
    Q_PROPERTY(QString cCharset MEMBER cCharset)
    Q_PROPERTY(QString cServer MEMBER cServer)
    Q_PROPERTY(int nServerPort MEMBER nServerPort)
    Q_PROPERTY(bool lUseSsl MEMBER lUseSsl)
    Q_PROPERTY(bool lRequireStartTls MEMBER lRequireStartTls)
    Q_PROPERTY(QString cCaFile MEMBER cCaFile)
    Q_PROPERTY(int nConnectionTimeout MEMBER nConnectionTimeout)
    Q_PROPERTY(int nAuthenticate MEMBER nAuthenticate)
    Q_PROPERTY(QString cUserName MEMBER cUserName)
    // Write-only: reading gives an empty text.
    Q_PROPERTY(QString cPassword READ password_shown WRITE set_password)
    Q_PROPERTY(bool lUrlGetLatestVersion MEMBER lUrlGetLatestVersion)
    Q_PROPERTY(bool lReadReceipt MEMBER lReadReceipt)
    Q_PROPERTY(bool lPriority MEMBER lPriority)
public:
    explicit cdo2000(QObject* parent = nullptr);
    ~cdo2000() override;

    QString cFrom, cReplyTo, cTo, cCC, cBCC;
    QString cAttachment;  // files separated by commas or semicolons
    QStringList attachment_files;  // further files by whole path, after those of cAttachment
    QString cSubject, cHtmlBody, cTextBody;
    QString cHtmlBodyUrl;  // a local HTML file that becomes the HTML body
    QString cCharset;  // set on creation from the run object
    QString cServer;
    int nServerPort = 25;
    bool lUseSsl = false;  // TLS from the first byte (smtps)
    bool lRequireStartTls = true;  // refuse a plain connection when the server lacks STARTTLS
    QString cCaFile;  // further trusted certificate authorities (PEM), if any
    int nConnectionTimeout = 30;  // seconds
    int nAuthenticate = 0;  // 0 anonymous, 1 user name and password
    QString cUserName;
    bool lUrlGetLatestVersion = true;  // kept for callers; a local body file has no later version
    bool lReadReceipt = false;
    bool lPriority = false;

    void set_password(const QString& p) { password_ = p; }
    QString password_shown() const { return {}; }

    // Sends the message; the number of errors (0: sent).
    Q_INVOKABLE int Send();
    Q_INVOKABLE int GetErrorCount() const { return int(errors_.size()); }
    // The n-th error text (from 1); null beyond the count.
    Q_INVOKABLE QVariant GetError(int n) const;
    Q_INVOKABLE int ClearErrors();
    // The same message as an unsent draft (.eml, X-Unsent) for the desktop's
    // mail program; only the attachments are checked. False with errors.
    Q_INVOKABLE bool SaveAsEml(const QString& path);
    Q_INVOKABLE void ShowTherm();
    Q_INVOKABLE void ClearTherm();

    const QStringList& errors() const { return errors_; }
    // The character set the run object's language and code page give.
    static QString charset_for(const QString& language, const QString& code_page);
    // The addresses of a recipient text ("a@x; Name <b@y>, c@z").
    static QStringList addresses(const QString& recipients);

private:
    int SetConfiguration();
    int AddError(const QString& text);
    int AddOneError(int number, const QString& method, const QString& message);
    QString loc(const char* key) const;
    QStringList attachment_names() const;  // cAttachment's pieces, then attachment_files

    QString password_;
    QStringList errors_;
    QPointer<QWidget> oThermForm;  // the sending window while it shows
};

}  // namespace reports
