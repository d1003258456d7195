#pragma once
// The previewer's output routine pr_frxoutput: the report engine asks it for
// the report listener of an output type. It keeps the listeners in the public
// keyed collection _oReportOutput (keys are output types as decimal text;
// "-200" holds the path of the output configuration table instead), makes a
// missing one from the configuration table's row for the type or from the
// default classes, and serves the configuration calls (types below -1).
//
// Output configuration table OutputConfig, its first five fields in order:
//   objtype  N  100: a listener class for output type objcode;
//                110 with objcode 1: objinfo holds an extra condition the
//                listener rows must meet as well
//   objcode  N  the output type
//   objname  C  the class
//   objvalue C  its class library
//   objinfo  C  the application file holding the library / the condition
// Deleted rows do not count. Classes are made only by their registered
// names, so a row never loads code of its own.

#include "core/error.h"
#include "core/value.h"
#include "report/listener.h"
#include "report/rendered_page.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace reports {

// The engine's base report listener as an object.
class ReportListener : public QObject, public report::Listener {
    Q_OBJECT
    Q_PROPERTY(int listenertype READ listenertype WRITE set_listenertype)
    Q_PROPERTY(int outputtype MEMBER outputtype)
    Q_PROPERTY(QObject* previewcontainer MEMBER previewcontainer)
    Q_PROPERTY(bool quietmode MEMBER quietmode)
    Q_PROPERTY(QString appname MEMBER appname)
public:
    explicit ReportListener(QObject* parent = nullptr);
    int listenertype() const { return int(listener_type); }
    void set_listenertype(int t) { listener_type = report::ListenerType(t); }
    int outputtype = 0;
    QObject* previewcontainer = nullptr;
    bool quietmode = false;
    QString appname;
};

// The listener library's XML, HTML and debug listeners (output types 4, 5
// and 999): base listeners known by their own class names.
class XmlListener : public ReportListener {
    Q_OBJECT
public:
    using ReportListener::ReportListener;
};
class HtmlListener : public ReportListener {
    Q_OBJECT
public:
    using ReportListener::ReportListener;
};
class DebugListener : public ReportListener {
    Q_OBJECT
public:
    using ReportListener::ReportListener;
};

// A file writer's listener (the previewer's output types 10 to 15): it
// writes the pages of a run as PDF, PDF of page pictures, RTF, a workbook or
// HTML. In object-type mode it takes its destination from the configuration
// object's cDestFile and reports lSaved back into it.
class WriterListener : public ReportListener {
    Q_OBJECT
    Q_PROPERTY(QString format MEMBER format)
    Q_PROPERTY(QString targetfilename MEMBER targetfilename)
    Q_PROPERTY(bool objecttypemode MEMBER objecttypemode)
    Q_PROPERTY(bool outputtocursor MEMBER outputtocursor)
    Q_PROPERTY(QString worksheetname MEMBER worksheetname)
    Q_PROPERTY(QString codepage MEMBER codepage)
    Q_PROPERTY(bool copyimagestoexternalfilelocation MEMBER copy_images)
public:
    WriterListener(const QString& format, QObject* parent = nullptr);
    QString format;  // pdf, pdfimage, rtf, xlsx, html
    QString targetfilename;
    bool objecttypemode = false;
    bool outputtocursor = false;
    QString worksheetname;
    QString codepage;
    bool copy_images = false;
    // Writes the pages; false with the reason when nothing was written.
    bool write(report::PageSource& pages, QString* error = nullptr);
};

// The keyed collection of the registry. An item is a listener (not owned
// unless it was made by the routine) or, under "-200", a path.
class ListenerRegistry : public QObject {
    Q_OBJECT
public:
    explicit ListenerRegistry(QObject* parent = nullptr) : QObject(parent) {}
    int Count() const { return int(entries_.size()); }
    // Position (from 1) of the first entry with the key, compared exactly; 0 for none.
    Q_INVOKABLE int GetKey(const QString& key) const;
    QObject* object(const QString& key) const;
    QString text(const QString& key) const;
    void add(const QString& key, QObject* listener);
    void add(const QString& key, const QString& text);
    // Removes the first entry with the key; false when there is none.
    bool remove(const QString& key);
    QStringList keys() const;

private:
    struct Entry {
        QString key;
        QPointer<QObject> object;
        QString text;
    };
    std::vector<Entry> entries_;
};

// Where a listener (or the configuration table's path) is delivered.
struct ListenerReference {
    QObject** variable = nullptr;  // a variable passed by reference
    QString* text_variable = nullptr;  // the same for a path
    // A text naming a variable or an object's member ("form.member"), or an
    // object offered as the type's listener.
    core::Value value;
    bool given() const { return variable || text_variable || !value.is_null(); }
};

// The registry; made (as a public variable) when it is not there or holds something else.
ListenerRegistry& checkpubliclistenercollection();
// Position of the first entry with the key; position is left as it was when there is none.
void checkpubliclistenercollection(const QString& key, int& position);
// The registry when there is one, else null (nothing is made).
ListenerRegistry* report_output_registry();

// The default class of a type (class, library and module; empty for a type without one).
void getsupportedlistenerinfo(int type, QString& class_name, QString& library, QString& module);
// Removes the first entry of the type; false when there is none or no registry.
bool unloadlistener(int type);
bool testlistenerreference(const core::Value& value);
// How the reference is given: member (an object's member named), variable (a variable named).
void reportoutputdeclarereference(int argument_count, const ListenerReference& reference, bool& member, bool& variable);

// The routine. type: a number (its integer part), or anything else to make
// sure a configuration table is registered. unload true or 1: only remove
// the type's listener; a number above 1: remove it and make a new one.
bool pr_frxoutput(const core::Value& type, ListenerReference reference = {},
                  const core::Value& unload = core::Value::logical(false));
// The configuration calls (type below -1).
bool reportoutputconfig(int type, ListenerReference reference);
// The output configuration table the engine's configuration object offers:
// OutputConfig.dbf in the previewer's folder.
QString default_output_config_table();
// Whether the table's first five fields are those of a configuration table.
bool valid_output_config_table(const QString& path);
// Makes an empty configuration table; false when it could not be written.
bool create_output_config_table(const QString& path);
// Raises the error again as a program error; null: the routine's own text.
[[noreturn]] void handleerror(const core::Error* error);
// Makes data session 1 current with its work area, then the caller's session.
void reportoutputcleanup(int area, int session);

// Drops the preview container of the registered preview listener (type 1); errors ignored.
void clear_preview_cache();

}  // namespace reports
