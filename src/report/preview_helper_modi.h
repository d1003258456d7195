#pragma once
// PreviewHelperModi: the previewer's design variant, as the report builder
// uses it for "редактирование отчета...": the same properties and queue as
// PreviewHelper, but RunReport opens the report designer on each queued
// definition and returns when the designer has closed. It hides no window,
// writes no output and needs no printer (the designer prints nothing).

#include <QObject>
#include <QString>
#include <vector>

namespace reports {

class PreviewHelperModi : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* fform MEMBER fform)
    Q_PROPERTY(QString ccodepage MEMBER ccodepage)
    Q_PROPERTY(QString ctitle MEMBER ctitle)
    Q_PROPERTY(QString cerrors MEMBER cerrors)
public:
    explicit PreviewHelperModi(QObject* parent = nullptr);
    ~PreviewHelperModi() override;

    QObject* fform = nullptr;
    QString ccodepage;
    QString ctitle;
    QString cerrors;  // the errors of the last run, one a line

    Q_INVOKABLE void AddReport(const QString& report, const QString& clauses = {}, const QString& alias = {},
                               const QString& job_name = {});
    // Opens the designer on every queued definition in turn; false when one was not found.
    Q_INVOKABLE bool RunReport();

    // The definition file of a queued report name (".frx" added when it has no extension).
    static QString definition_file(const QString& report);

private:
    struct Queued {
        QString report, clauses, alias, job_name;
    };
    std::vector<Queued> queue_;
};

}  // namespace reports
