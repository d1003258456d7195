#pragma once
// tarreport: the report builder of a browse window (its member Tarreport1).
// For one request it writes a report definition from what the grid shows,
// band by band, fills the report table plan2 with the grid's rows in view and
// hands both to the previewer (PreviewHelper; PreviewHelperModi, the design
// variant, when lm is not 0). When the preview or the designer has closed,
// the definition is erased again.
//
// Files: the definition <reportname>.frx and its memo <reportname>.frt live
// in the program's private temporary folder under a unique name fixed when
// the builder is made; they exist only while createreport runs and are
// removed by their remembered paths also when a step fails or Esc stops it.
//
// What a report leaves behind: nothing on the grid's table (its filter,
// order, selected record and the session's date setting are as before), no
// error silencing (it lasts only for the steps after the preview), and no
// plan2 (closed when the previewer returns, if the previewer left it open).

#include "core/value.h"
#include "report/builder/row_text.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTableView>

namespace grid {
class smart_grid;
}
namespace tables {
class Cursor;
class Session;
}  // namespace tables

namespace reports {

class tarreport : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString reportfile MEMBER reportfile)
    Q_PROPERTY(QString reportmemo MEMBER reportmemo)
    Q_PROPERTY(QString reportname MEMBER reportname)
    Q_PROPERTY(QObject* ogrid READ ogrid_object)
    Q_PROPERTY(QString uniqueid MEMBER uniqueid)
    Q_PROPERTY(int orientation MEMBER orientation)
    Q_PROPERTY(int copies MEMBER copies)
    Q_PROPERTY(QString ccaption MEMBER ccaption)
    Q_PROPERTY(QString cfooter MEMBER cfooter)
    Q_PROPERTY(double tableleft MEMBER tableleft)
    Q_PROPERTY(QObject* osumagrid READ osumagrid_object)
    Q_PROPERTY(int lm MEMBER lm)
public:
    // Init: the names of this builder's files, the globals repCaption and repFooter.
    explicit tarreport(QObject* parent = nullptr);
    // Destroy: removes what an interrupted report left.
    ~tarreport() override;

    QString reportfile;  // full path of the definition table (.frx)
    QString reportmemo;  // full path of its memo file (.frt)
    QString reportname;  // unique name; the alias while the table is written
    QString uniqueid;  // UNIQUEID of the current definition's header record
    int orientation = 2;  // 2 landscape
    int copies = 1;
    QString ccaption;  // title text, set by the caller
    QString cfooter;  // footer text, set by the caller
    double tableleft = 250;  // left edge of the table on the page
    int lm = 0;  // 0 previews; any other number opens the designer

    QPointer<grid::smart_grid> ogrid;
    QPointer<QTableView> osumagrid;  // the totals row

    // Makes one report; false (and a message) when grid is not a grid.
    Q_INVOKABLE bool createreport(QObject* grid, QObject* totals = nullptr);
    Q_INVOKABLE void createfilereport();
    // The band steps append records; false, writing nothing, when the table is not open.
    Q_INVOKABLE bool addtitle();
    Q_INVOKABLE bool addheader();
    Q_INVOKABLE bool adddetail();
    Q_INVOKABLE bool addfooter();
    Q_INVOKABLE bool addsummary();
    // Fills plan2 from the grid's rows in view and runs the previewer.
    Q_INVOKABLE void doreport();
    // Closes the definition table and erases both of its files.
    Q_INVOKABLE void deletefilereport();
    // Screen pixels (96 to the inch) to report units, cut towards zero.
    Q_INVOKABLE static qint64 pixel2frx(double pixels);

    // The data session the builder works in: its window's.
    tables::Session& session() const;
    // The previewer's report name: the definition's path without its extension.
    QString report_path() const;

private:
    QObject* ogrid_object() const;
    QObject* osumagrid_object() const;
    tables::Cursor* definition() const;  // the open definition table, or null
    // Makes plan2 (its file path in made, at once) and fills it.
    void fill_plan2(tables::Session& s, QString& made);
    void run_previewer(tables::Session& s);
};

}  // namespace reports
