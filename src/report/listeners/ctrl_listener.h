#pragma once
// CtrlListener: the report listener of every preview and print. It records
// each drawn object in its output cursor (searched by the preview's find),
// keeps a read-write copy of the definition, applies the objects' dynamic
// entries (rotation, contents replaced under a condition), binds a picture
// field for the detail rows and hands objects whose style names a handler
// class to that handler. Made by name ("CtrlListener"); the previewer uses
// it as a report::Listener and reaches its members by name.

#include "report/definition.h"
#include "report/listener.h"
#include "report/listeners/rtf_handler.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace reports {

class CtrlListener : public QObject, public report::Listener {
    Q_OBJECT
    Q_PROPERTY(QString coutputalias MEMBER coutputalias)
    Q_PROPERTY(QString cfrxalias MEMBER cfrxalias)
    Q_PROPERTY(QString cmainalias MEMBER cmainalias)
    Q_PROPERTY(int listenertype READ listenertype WRITE setListenertype)
    Q_PROPERTY(bool lstoredata MEMBER lstoredata)
    Q_PROPERTY(QString picblobfld MEMBER picblobfld)
    Q_PROPERTY(QString printjobname MEMBER printjobname)
    Q_PROPERTY(int nindex MEMBER nindex)
    Q_PROPERTY(int nfrxindex MEMBER nfrxindex)
public:
    explicit CtrlListener(QObject* parent = nullptr);
    ~CtrlListener() override;

    QString coutputalias;  // empty until the first run
    QString cfrxalias;
    QString cmainalias;
    bool lstoredata = true;
    QString picblobfld;
    QString printjobname;
    int nindex = 0;
    int nfrxindex = 0;

    int listenertype() const { return static_cast<int>(listener_type); }
    void setListenertype(int type);

    // Names the picture field (e.g. "PLAN2.PIC") shown in every detail band.
    Q_INVOKABLE void initblobimage(const QString& field);
    // The picture of the current detail row (null when none).
    QImage oblobimage() const { return blob_; }
    // Closes the output cursor, the copy of the definition and plan2.
    Q_INVOKABLE void Destroy();

    // report::Listener
    void before_report(report::ReportRun& run) override;
    void before_band(report::ReportRun& run, const report::BandEvent& event) override;
    bool evaluate_size(report::ReportRun& run, const report::SizeRequest& request, report::SizeAnswer& answer) override;
    bool render(report::ReportRun& run, const report::RenderedObject& object, QPainter* painter) override;
    report::ObjectDrawing drawing(report::ReportRun& run, const report::RenderedObject& object) override;
    // A picture record over the bound field shows the row's picture (nothing when it is empty).
    bool picture(report::ReportRun& run, const report::FrxRecord& record, QImage& image) override;
    void after_report(report::ReportRun& run) override;

    // The object list of the run: item n is definition record n.
    struct Item {
        report::FrxRecord record;
        std::unique_ptr<ObjectHandler> oHandler;
    };
    const Item* item(int frxrecno) const;
    // Handler classes the styles named that are not built in, each once.
    const QStringList& problems() const { return problems_; }

private:
    void make_cursors(report::ReportRun& run);
    // Closes (and so removes) the output cursor and the copy of the definition.
    void close_work_tables();
    void storefrxdata(report::ReportRun& run, const report::RenderedObject& object);
    // The position of the contents entry that applied (0: none); contents and rotation through the arguments.
    int getdynamicsfromfrx(const Item& item, QString& contents, int& rotate);

    std::vector<Item> ofrx_;
    int work_session_ = 0;  // the data session the work tables were made in
    QImage blob_;
    QStringList problems_;
};

}  // namespace reports
