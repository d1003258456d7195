/*
 * Finds or makes the report listener for an output type and hands it to the variable, member or
 * object reference the caller gave. A request looks first in a public registry, then at an object
 * the caller offers, and last makes a class named by the configuration table or by the built-in
 * defaults. Types below -1 take a separate path that chooses, creates or reports the configuration
 * table, whose path lives in the same registry. The work on listeners runs in data session 1, and
 * the caller's session is put back on the way out. The file-writing listener is separate: it picks
 * a page writer by its format text.
 */
#include "report/preview/report_output.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/file_replace.h"
#include "core/paths.h"
#include "core/scope_exit.h"
#include "core/vars.h"
#include "report/engine_settings.h"
#include "report/preview/output_config_form.h"
#include "report/outputs.h"
#include "report/preview/preview_helper.h"
#include "report/preview/previewer_program.h"
#include "report/common/preview_routines.h"
#include "tables/cursor.h"
#include "tables/dbf_file.h"
#include "tables/expr.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/members.h"
#include "ui/object_classes.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaProperty>
#include <cmath>

namespace reports {

using core::Value;

ReportListener::ReportListener(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("ReportListener")); }

WriterListener::WriterListener(const QString& f, QObject* parent) : ReportListener(parent), format(f) {
    setObjectName(QStringLiteral("WriterListener"));
}

bool WriterListener::write(report::PageSource& pages, QString* error) {
    // The configuration object counts only in object-type mode. A cDestFile that is not text or is
    // blank leaves targetfilename in force.
    QObject* config = objecttypemode ? previewer_config() : nullptr;
    QString file = targetfilename;
    if (config) {
        const QVariant dest = config->property("cDestFile");
        if (dest.typeId() == QMetaType::QString && !dest.toString().trimmed().isEmpty())
            file = dest.toString().trimmed();
    }
    QString why;
    bool ok = false;
    if (file.isEmpty()) {
        why = QStringLiteral("The destination file is not defined");
    } else if (format == QLatin1String("pdf") || format == QLatin1String("pdfimage")) {
        report::PdfOptions o;
        o.as_images = format == QLatin1String("pdfimage");
        ok = report::write_pdf(pages, file, o, {}, &why);
    } else if (format == QLatin1String("rtf")) {
        ok = report::write_rtf(pages, file, {}, &why);
    } else if (format == QLatin1String("xlsx")) {
        ok = report::write_xlsx(pages, file, {}, &why);
    } else if (format == QLatin1String("html")) {
        ok = report::write_html(pages, file, {}, &why);
    } else {
        why = QStringLiteral("No writer for ") + format;
    }
    // The outcome is stored on failure too, so lSaved does not keep the value of an earlier run.
    if (config) config->setProperty("lSaved", ok);
    if (error) *error = why;
    return ok;
}

// ---- the registry

int ListenerRegistry::GetKey(const QString& key) const {
    // Positions count from 1 so that 0 can mean "none"; callers subtract 1 before indexing. With
    // duplicate keys the earliest entry wins.
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].key == key) return int(i) + 1;
    return 0;
}

// Null has three causes: no entry, an entry that holds only text, or a listener destroyed since it
// was added. A caller that must tell them apart also asks GetKey.
QObject* ListenerRegistry::object(const QString& key) const {
    const int i = GetKey(key);
    return i ? entries_[size_t(i) - 1].object.data() : nullptr;
}

QString ListenerRegistry::text(const QString& key) const {
    const int i = GetKey(key);
    return i ? entries_[size_t(i) - 1].text : QString();
}

// Appends without looking for the key. An older entry with the same key would go on hiding the new
// one, so it has to be removed first.
void ListenerRegistry::add(const QString& key, QObject* listener) { entries_.push_back({key, listener, {}}); }

void ListenerRegistry::add(const QString& key, const QString& text) { entries_.push_back({key, nullptr, text}); }

bool ListenerRegistry::remove(const QString& key) {
    const int i = GetKey(key);
    if (!i) return false;
    // The guarded pointer is copied out before the erase, which destroys the entry. Objects with
    // another parent, such as a listener the caller offered, are left alive.
    QPointer<QObject> o = entries_[size_t(i) - 1].object;
    entries_.erase(entries_.begin() + (i - 1));
    // A listener the routine made goes with its entry.
    if (o && o->parent() == this) delete o.data();
    return true;
}

QStringList ListenerRegistry::keys() const {
    QStringList k;
    for (const Entry& e : entries_) k << e.key;
    return k;
}

namespace {

const QString registry_name = QStringLiteral("_oReportOutput");
const QString config_key = QStringLiteral("-200");

// Writes a property only when the class declares it. A plain setProperty would instead attach a
// new dynamic property to an object that lacks it.
void offer(QObject* o, const char* name, const QVariant& v) {
    if (!o) return;
    const int i = o->metaObject()->indexOfProperty(name);
    if (i >= 0) o->metaObject()->property(i).write(o, v);
}

// A cross-cast: report::Listener is not a QObject, so only the run-time type can tell whether the
// object is both.
bool is_listener(QObject* o) { return dynamic_cast<report::Listener*>(o) != nullptr; }

// The object the reference offers: the variable's object or the value's.
QObject* offered_object(const ListenerReference& r) {
    if (r.variable && *r.variable) return *r.variable;
    return r.value.as_object();
}

// The object a name stands for: a variable holding one, else an open window of that name.
QObject* named_object(const QString& name) {
    if (QObject* o = core::vars().get_or(name, {}).as_object()) return o;
    return ui::forms().find(name);
}

// Hands the listener (null on failure) to where the reference points.
void deliver(const ListenerReference& r, QObject* listener, bool member, bool variable) {
    // The variable passed by reference is written in every case, with null on failure,
    // independently of a target named in the text.
    if (r.variable) *r.variable = listener;
    const Value v = listener ? Value::object(listener) : Value::null();
    if (member) {
        const QString text = r.value.as_string().trimmed();
        // The split is at the last point, so "a.b.c" looks up the object "a.b" and writes its
        // member "c".
        const qsizetype dot = text.lastIndexOf(u'.');
        if (QObject* o = named_object(text.left(dot))) {
            // A member it lacks is added.
            const QByteArray name = text.mid(dot + 1).toLatin1();
            const int i = o->metaObject()->indexOfProperty(name.constData());
            if (i >= 0)
                o->metaObject()->property(i).write(o, QVariant::fromValue<QObject*>(listener));
            else
                o->setProperty(name.constData(), QVariant::fromValue<QObject*>(listener));
        }
    } else if (variable) {
        const QString name = r.value.as_string().trimmed();
        if (core::vars().exists(name))
            core::vars().set(name, v);
        else
            core::vars().declare_public(name, v);
    }
}

void deliver_text(const ListenerReference& r, const QString& text, bool variable) {
    if (r.text_variable) *r.text_variable = text;
    if (variable) {
        const QString name = r.value.as_string().trimmed();
        if (core::vars().exists(name))
            core::vars().set(name, Value::text(text));
        else
            core::vars().declare_public(name, Value::text(text));
    }
}

// Goes by the extension alone, in any letter case; the file is neither opened nor looked for.
bool is_module(const QString& file) {
    const QString ext = core::lower(core::just_ext(file));
    return ext == QLatin1String("app") || ext == QLatin1String("exe") || ext == QLatin1String("dll");
}

// The class, library and module of the type's row of the configuration table; false without a row.
bool config_row(const QString& path, int type, QString& cls, QString& library, QString& module) {
    tables::Session& s = tables::new_session();
    // The table is read in a session of its own, which is released on each way out, including an
    // exception from the condition or the cursor.
    core::ScopeExit close([&s] { tables::release_session(s.id()); });
    tables::Cursor& c = s.use(path, {.alias = QStringLiteral("OutputConfig"), .area = 0, .read_only = true});
    const int ftype = 0, fcode = 1, fname = 2, fvalue = 3, finfo = 4;
    QString condition;
    // The condition is looked for in a pass of its own because its row may stand after the
    // listener rows it restricts. The first undeleted 110/1 row with a non-blank objinfo supplies
    // it.
    for (c.go_top(); !c.eof(); c.skip()) {
        if (c.deleted()) continue;
        if (c.value(ftype).as_int() == 110 && c.value(fcode).as_int() == 1 &&
            !c.value(finfo).as_string().trimmed().isEmpty()) {
            condition = c.value(finfo).as_string().trimmed();
            break;
        }
    }
    const tables::Expr extra = condition.isEmpty() ? tables::Expr() : tables::Expr::parse(condition);
    for (c.go_top(); !c.eof(); c.skip()) {
        // The first row that fits decides. For type 5 that is the first undeleted row with objtype
        // 100 and objcode 5 that also meets the condition; later ones are not read.
        if (c.deleted() || c.value(ftype).as_int() != 100 || c.value(fcode).as_int() != type) continue;
        if (extra.valid() && !extra.test(nullptr, &c)) continue;
        cls = c.value(fname).as_string().trimmed();
        library = c.value(fvalue).as_string().trimmed();
        module = c.value(finfo).as_string().trimmed();
        return true;
    }
    return false;
}

// A listener made for the type from the configuration table or the defaults;
// registered under the type when it is a report listener.
QObject* make_listener(int type, ListenerRegistry& reg) {
    // The first use registers the default path, so later calls and path queries see the same
    // table.
    QString path = reg.text(config_key);
    if (path.isEmpty()) {
        path = default_output_config_table();
        reg.add(config_key, path);
    }
    QString cls, library, module;
    bool from_table = false;
    // A table that does not exist is no error, and the default classes apply. One that exists with
    // the wrong fields raises an error rather than being passed over.
    if (QFileInfo::exists(path)) {
        if (!valid_output_config_table(path))
            throw core::Error(core::err::file_not_found,
                              QStringLiteral("The output configuration table given to the report output application "
                                             "is not found or is in the wrong format: ") +
                                  path);
        from_table = config_row(path, type, cls, library, module);
    }
    // The defaults serve only when no row was found. A row with a blank class name still counts as
    // found and ends in a null listener below.
    if (!from_table) getsupportedlistenerinfo(type, cls, library, module);
    if (!is_module(module)) module.clear();
    if (cls.isEmpty()) return nullptr;
    // Only a class the program knows by name: a row never loads code.
    QObject* o = ui::make_object(cls, &reg);
    if (!o) throw core::Error(core::err::file_not_found, QStringLiteral("Class definition %1 is not found.").arg(cls));
    // An object of a known class that is no listener is deleted here, before it could be
    // registered under the type.
    if (!is_listener(o)) {
        delete o;
        return nullptr;
    }
    reg.add(QString::number(type), o);
    // The exact class is compared, so only a plain ReportListener is given the type as its
    // listenertype; derived classes such as HtmlListener keep their own value.
    if (o->metaObject() == &ReportListener::staticMetaObject) offer(o, "listenertype", type);
    return o;
}

}  // namespace

// The cast also yields null when the public variable holds an object of another class, which makes
// checkpubliclistenercollection replace it.
ListenerRegistry* report_output_registry() {
    return qobject_cast<ListenerRegistry*>(core::vars().get_or(registry_name, {}).as_object());
}

ListenerRegistry& checkpubliclistenercollection() {
    if (ListenerRegistry* r = report_output_registry()) return *r;
    // The application object is the parent, so the registry does not depend on the life of any
    // window or caller.
    auto* r = new ListenerRegistry(QCoreApplication::instance());
    r->setObjectName(registry_name);
    core::vars().declare_public(registry_name, Value::object(r));
    return *r;
}

void checkpubliclistenercollection(const QString& key, int& position) {
    // The registry is made even when the key is empty, so the call can serve just to set it up.
    ListenerRegistry& r = checkpubliclistenercollection();
    if (key.isEmpty()) return;
    if (const int i = r.GetKey(key)) position = i;
}

void getsupportedlistenerinfo(int type, QString& class_name, QString& library, QString& module) {
    // All three results are cleared first. A type without a case, such as 10, thus leaves an empty
    // class name, which make_listener turns into a null listener.
    module.clear();
    library.clear();
    class_name.clear();
    const QString lib = QStringLiteral("_reportlistener");
    switch (type) {
        case 0:
        case 1:
            class_name = QStringLiteral("CtrlListener");  // with progress feedback
            library = lib;
            break;
        case 2:
        case 3: class_name = QStringLiteral("ReportListener"); break;
        case 4:
            class_name = QStringLiteral("XmlListener");
            library = lib;
            break;
        case 5:
            class_name = QStringLiteral("HtmlListener");
            library = lib;
            break;
        case 999:
            class_name = QStringLiteral("DebugListener");
            library = lib;
            break;
        default: break;
    }
}

// Looks the registry up without making one, so unloading never creates it as a side effect.
bool unloadlistener(int type) {
    ListenerRegistry* r = report_output_registry();
    return r && r->remove(QString::number(type));
}

bool testlistenerreference(const Value& value) { return value.as_object() != nullptr; }

// Sorts the text into at most one of the two kinds. "form.member" is a member; "oList", ".x" and
// "x." count as variables. Without a second argument, or with a value that is blank or not text,
// both stay false.
void reportoutputdeclarereference(int argument_count, const ListenerReference& reference, bool& member,
                                  bool& variable) {
    member = variable = false;
    if (argument_count <= 1 || !reference.value.is_text()) return;
    const QString text = reference.value.as_string().trimmed();
    if (text.isEmpty()) return;
    const qsizetype dot = text.indexOf(u'.');
    // A point that is the first or the last character makes no member.
    member = dot > 0 && !text.endsWith(u'.');
    variable = !member;
}

QString default_output_config_table() { return PreviewHelper::previewer_folder() + QStringLiteral("OutputConfig.dbf"); }

// Only the names and order of the first five fields are compared, in any letter case. Further
// fields are allowed, types and widths are not looked at, and a table that cannot be opened counts
// as not valid.
bool valid_output_config_table(const QString& path) {
    try {
        auto t = tables::DbfFile::open(path, tables::DbfFile::Mode::ReadOnly);
        const char* names[] = {"objtype", "objcode", "objname", "objvalue", "objinfo"};
        if (t->field_count() < 5) return false;
        for (int i = 0; i < 5; ++i)
            if (t->field(i).name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) != 0) return false;
        return true;
    } catch (const core::Error&) {
        return false;
    }
}

bool create_output_config_table(const QString& path) {
    // Made beside its place and put there whole; a table already there stays.
    const QString copy = core::temporary_sibling(path, QStringLiteral(".dbf"));
    try {
        tables::DbfFile::create(copy, {tables::make_field(QStringLiteral("objtype"), 'N', 5),
                                       tables::make_field(QStringLiteral("objcode"), 'N', 5),
                                       tables::make_field(QStringLiteral("objname"), 'C', 60),
                                       tables::make_field(QStringLiteral("objvalue"), 'C', 100),
                                       tables::make_field(QStringLiteral("objinfo"), 'C', 254)});
        if (core::rename_new(copy, path)) return true;
    } catch (const core::Error&) {}
    // Reached when the creation raised an error or the rename was refused; the temporary copy must
    // not stay behind.
    QFile::remove(copy);
    return false;
}

// Called from catch blocks to pass the error on as a copy of type core::Error; it does not return.
void handleerror(const core::Error* error) {
    if (error) throw *error;
    throw core::Error(core::err::internal,
                      QStringLiteral("An error of unknown cause occurred in the report output application."));
}

// The two steps have separate handlers so that a failure to select the area cannot keep the
// caller's session from coming back. Program errors are swallowed because this runs from a scope
// exit, possibly while another exception is under way.
void reportoutputcleanup(int area, int session) {
    try {
        tables::set_current_session(1);
        tables::current_session().select(area);
    } catch (const core::Error&) {}
    try {
        tables::set_current_session(session);
    } catch (const core::Error&) {}
}

bool reportoutputconfig(int type, ListenerReference reference) {
    ListenerRegistry& reg = checkpubliclistenercollection();
    bool member = false, variable = false;
    reportoutputdeclarereference(reference.given() ? 2 : 1, reference, member, variable);
    // With -200 the text is first tried as a table's file name. When no such file exists the call
    // falls through to the end, where the same text can name the variable that receives the
    // registered path.
    if (type == -200 && reference.value.is_text() && !reference.value.as_string().trimmed().isEmpty()) {
        QString name = reference.value.as_string().trimmed();
        if (core::lower(core::just_ext(name)) != QLatin1String("dbf"))
            name = core::force_ext(name, QStringLiteral("dbf"));
        const QString full = QFileInfo(name).absoluteFilePath();
        if (QFileInfo(full).isFile()) {
            // remove() takes one entry at a time, so the loop clears duplicates too; a leftover
            // older path would win in text().
            while (reg.remove(config_key)) {}
            reg.add(config_key, full);
            return true;
        }
    }
    if (type == -100) {
        // A new configuration table beside the running program, with a deleted debug row to copy from.
        const QString path = getcurpath() + QStringLiteral("OutputConfig.dbf");
        const bool had = QFileInfo::exists(path);
        if (!had) create_output_config_table(path);
        // Tests the file itself instead of the result of the creation, so a table that appeared
        // meanwhile is accepted as well.
        if (!QFileInfo::exists(path)) return false;
        while (reg.remove(config_key)) {}
        // The path is registered before the debug row is added, so it stays registered even if
        // that step raises an error.
        reg.add(config_key, path);
        try {
            auto t = tables::DbfFile::open(path, tables::DbfFile::Mode::Shared);
            // Its deleted debug row, unless it has one.
            bool has_debug_row = false;
            QByteArray r(t->record_length(), '\0');
            // Records count from 1. Byte 0 of a record is its deletion mark, '*' for deleted, and
            // the search stops at the first deleted 100/999 row, so repeated calls do not pile up
            // copies.
            for (qint64 n = 1; n <= t->record_count() && !has_debug_row; ++n)
                has_debug_row = t->read_record(n, r.data()) && r[0] == '*' &&
                                t->decode(r.constData(), 0).as_int() == 100 &&
                                t->decode(r.constData(), 1).as_int() == 999;
            if (!has_debug_row) {
                QByteArray rec = t->blank_record();
                t->encode(rec.data(), 0, Value::number(100, 5, 0));
                t->encode(rec.data(), 1, Value::number(999, 5, 0));
                t->encode(rec.data(), 2, Value::text(QStringLiteral("DebugListener")));
                t->encode(rec.data(), 3, Value::text(QStringLiteral("_reportlistener")));
                t->encode(rec.data(), 4, Value::text(QCoreApplication::applicationFilePath()));
                // Marked as deleted before it is appended, so config_row passes over the row until
                // someone recalls it.
                rec[0] = '*';
                t->append_record(rec.constData());
            }
        } catch (const core::Error& e) {
            handleerror(&e);
        }
        // Shown for editing; an error while it is open is passed over.
        try {
            OutputConfigForm::run(path);
        } catch (const core::Error&) {}
        deliver_text(reference, path, variable);
        return true;
    }
    // Reached by -200 without a usable file and by the other types below -1: these only make sure
    // a path is registered and report it.
    if (reg.text(config_key).isEmpty()) reg.add(config_key, default_output_config_table());
    deliver_text(reference, reg.text(config_key), variable);
    return true;
}

bool pr_frxoutput(const Value& type, ListenerReference reference, const Value& unload) {
    if (!type.is_numeric()) {
        ListenerRegistry& reg = checkpubliclistenercollection();
        if (reg.text(config_key).isEmpty()) reg.add(config_key, default_output_config_table());
        return true;
    }
    // The fraction is cut toward zero: 5.9 gives 5, and -1.5 gives -1, which is still a listener
    // request and not a configuration call.
    const int t = int(std::trunc(type.as_double()));
    if (t < -1) return reportoutputconfig(t, reference);

    // The caller's data session and data session 1's work area come back whatever happens.
    const int caller = tables::current_session().id();
    // The order matters: the caller's session is noted before the switch, and the work area after
    // it, because the area to restore is the one of session 1.
    tables::set_current_session(1);
    const int area = tables::current_session().selected_area();
    core::ScopeExit restore([area, caller] { reportoutputcleanup(area, caller); });

    ListenerRegistry& reg = checkpubliclistenercollection();
    const QString key = QString::number(t);
    // True or exactly 1 removes and returns, the result telling whether an entry was there. A
    // number above 1, such as 2, removes and then carries on to supply a listener; false or 0
    // removes nothing.
    const bool only_unload =
        (unload.kind() == Value::Kind::Logical && unload.as_bool()) || (unload.is_numeric() && unload.as_double() == 1);
    if (only_unload) return unloadlistener(t);
    if (unload.is_numeric() && unload.as_double() > 1) unloadlistener(t);

    bool member = false, variable = false;
    reportoutputdeclarereference(reference.given() ? 2 : 1, reference, member, variable);
    QObject* listener = nullptr;
    try {
        if (t == -1) {
            listener = new ReportListener;  // not registered: the caller's
        } else {
            listener = reg.object(key);
            // The dead entry must go before a new one is added under the same key, since lookups
            // would keep finding the older one.
            if (!listener && reg.GetKey(key)) reg.remove(key);  // an entry whose listener is gone
            // An offered object is considered only when no live listener is registered, so it does
            // not replace one unless the caller also asks for an unload.
            QObject* offered = listener ? nullptr : offered_object(reference);
            if (offered) {
                reg.add(key, offered);
                listener = offered;
            }
            if (!listener) listener = make_listener(t, reg);
        }
    } catch (const core::Error& e) {
        // The reference is set to null before the error leaves, so the caller is not left with an
        // older object in it.
        deliver(reference, nullptr, member, variable);
        handleerror(&e);
    }
    // Set on each request, also for a listener that was already registered or offered; objects
    // without the property are left as they are.
    if (listener) offer(listener, "outputtype", t);
    deliver(reference, listener, member, variable);
    // Without a reference nobody receives this unregistered, parentless listener, so it is deleted
    // here.
    if (t == -1 && listener && !reference.given()) delete listener;
    return listener != nullptr;
}

// Does nothing without a registry or a type 1 listener, and makes neither.
void clear_preview_cache() {
    ListenerRegistry* r = report_output_registry();
    if (!r) return;
    if (QObject* l = r->object(QStringLiteral("1")))
        offer(l, "previewcontainer", QVariant::fromValue<QObject*>(nullptr));
}

}  // namespace reports
