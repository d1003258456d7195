#pragma once
// rtf_layout: the cell editors' print layouts (rtfSample5 for the table
// editors, rtfSample for the result editors), made by name. Each object
// writes its report definition when made: one detail band per row of plan2,
// whose text object prints the row's m_memo as rich text that grows to its
// height and runs on over pages (handler rtfhandler). The definition lives
// in the program's private temporary folder under a unique name and is
// erased when the object goes.

#include <QObject>
#include <QString>

namespace reports {

class rtf_layout : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString reportfile READ reportfile)
    Q_PROPERTY(QString reportname READ reportname)
public:
    // design_name: "rtfSample5" or "rtfSample"; core::Error when the file cannot be written.
    rtf_layout(const QString& design_name, QObject* parent = nullptr);
    ~rtf_layout() override;

    QString reportfile() const { return file_; }  // the .frx
    // The previewer's report name: the definition's path without its extension.
    QString reportname() const { return file_.chopped(4); }

private:
    QString file_, memo_;
};

}  // namespace reports
