#pragma once
// environment: saves the program's working settings when it is made, applies
// the framework's own with Set and puts the saved ones back with Reset. The
// framework's application object makes one and applies it at its start.
//
// What has a counterpart here: the data session's text forms and comparison
// settings (session 1), the default folder, the search path, the status line,
// the overwrite confirmation and the shutdown handler. The rest (command
// echo, compiled code page, bell, ...) has none on this platform.

#include "tables/settings.h"

#include <QObject>
#include <QStringList>

namespace shell {

// The command the frame runs when the program is asked to end ("" for none).
QString shutdown_handler();
void set_shutdown_handler(const QString& command);

class environment : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cOldPath MEMBER cOldPath)
    Q_PROPERTY(QString cOldDir MEMBER cOldDir)
    Q_PROPERTY(QString cOldOnShutDown MEMBER cOldOnShutDown)
public:
    explicit environment(QObject* parent = nullptr);  // Init: the settings in force are saved

    QString cOldTalk, cOldPath, cOldDir, cOldClassLib, cOldEscape;
    QString cOldOnShutDown;
    bool cOldStatus = true;
    bool cOldSafety = true;
    tables::SessionSettings saved_session;

    // llOnNotShutDown true leaves the shutdown handler alone.
    Q_INVOKABLE void Set(bool llOnNotShutDown = false);
    Q_INVOKABLE void Reset();

    // The settings Set gives a data session.
    static tables::SessionSettings framework_settings(const tables::SessionSettings& from);
};

}  // namespace shell
