#pragma once
// A mail server on loopback for the tests (smtp_sink.py under aiosmtpd),
// started on a free port and stopped when the object goes. What it received
// is read back from its folder: one JSON summary per message.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace report_test {

class SmtpSink {
public:
    explicit SmtpSink(const QStringList& options = {}) {
        proc_.setStandardErrorFile(dir_.filePath(QStringLiteral("server.log")));
        proc_.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral(AD_SOURCE_DIR "/tests/report/smtp_sink.py"), dir_.path()} + options);
        QByteArray out;
        while (!out.contains('\n') && proc_.waitForReadyRead(15000)) out += proc_.readAllStandardOutput();
        if (out.startsWith("PORT ")) port_ = out.mid(5).trimmed().toInt();
    }
    ~SmtpSink() {
        proc_.closeWriteChannel();  // its standard input closes: it stops
        if (!proc_.waitForFinished(5000)) proc_.kill(), proc_.waitForFinished(2000);
    }
    int port() const { return port_; }
    QString folder() const { return dir_.path(); }
    // The messages received, in order.
    std::vector<QJsonObject> messages() const {
        std::vector<QJsonObject> out;
        for (int k = 1;; ++k) {
            QFile f(dir_.filePath(QStringLiteral("msg-%1.json").arg(k)));
            if (!f.open(QIODevice::ReadOnly)) break;
            out.push_back(QJsonDocument::fromJson(f.readAll()).object());
        }
        return out;
    }
    QByteArray raw(int k) const {
        QFile f(dir_.filePath(QStringLiteral("msg-%1.eml").arg(k)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString logins() const {
        QFile f(dir_.filePath(QStringLiteral("auth.txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QTemporaryDir dir_;
    QProcess proc_;
    int port_ = 0;
};

// The parts of a received message of that content type ("text/html").
inline std::vector<QJsonObject> parts_of(const QJsonObject& msg, const QString& type) {
    std::vector<QJsonObject> out;
    for (const QJsonValue& p : msg.value(QStringLiteral("parts")).toArray())
        if (type.isEmpty() || p.toObject().value(QStringLiteral("type")).toString() == type)
            out.push_back(p.toObject());
    return out;
}

inline QString header_of(const QJsonObject& msg, const QString& name) {
    return msg.value(QStringLiteral("headers")).toObject().value(name.toLower()).toString();
}

}  // namespace report_test
