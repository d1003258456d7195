#pragma once
// ponstatus: progress of long work on the status line. drawstatus always
// answers true, so it can stand inside query conditions.

#include <QObject>
#include <QString>

namespace shell {

class ponstatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString pIndicatorStyle MEMBER pIndicatorStyle)
public:
    explicit ponstatus(QObject* parent = nullptr);

    QString pIndicatorStyle = QStringLiteral("||");

    // Shows the text for a total above 0; polls the cancel token.
    Q_INVOKABLE bool drawstatus(double nRecno, double nReccount, const QString& c_table = {},
                                const QString& c_pole = {}, double n_count = 0);
    // The status-line text for a total above 0.
    static QString status_text(const QString& style, double nRecno, double nReccount, const QString& c_table,
                               const QString& c_pole, double n_count);
};

}  // namespace shell
