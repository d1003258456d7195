#pragma once
// EmailDefaults: the e-mail window's provider of texts and defaults, kept in
// the global _gopp (the previewer's later class, made by the e-mail window).
// It never touches _gopreview. Its mail settings (server, sender, ...) are
// read by the window when no report run is active.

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
    bool lsilent = true;

    // The text of a key; "" for a key it does not know ("** ERROR **" for ERROR...).
    Q_INVOKABLE QString GetLoc(const QString& key) const;
};

// The provider in _gopp, or null.
QObject* email_defaults();

}  // namespace reports
