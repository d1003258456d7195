/*
 * Takes queued report definitions through design, preview and output, keeping nearly all its state
 * in named properties that dialogs and the extension can reach. The constructor fills in defaults,
 * publishes the object as _gopreview and then lays the settings table over the defaults. AddReport
 * fills the queue, and RunReport prepares a listener and an extension, lets CallReport open the
 * designer and preview for each entry, and hands over to DoOutput. DoOutput writes or prints the
 * first queued definition, mails on request and ends in ReportReleased, which lets go of the
 * listener, sheets, extension and _gopreview. Errors gather in cerrors, whose emptiness is
 * RunReport's result, and Destroy passes the results to the caller object.
 */
#include "report/preview/preview_helper_modi.h"

#include "report/preview/preview_helper.h"
#include "report/common/preview_routines.h"
#include "tables/dbf_file.h"

#include "core/cancel.h"
#include "core/codepage.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/scope_exit.h"
#include "core/vars.h"
#include "core/version.h"
#include "report/listeners/export_listener.h"
#include "report/preview/report_output.h"
#include "report/extension/extension_handler_modi.h"
#include "report/mail/mail_step.h"
#include "report/outputs.h"
#include "report/preview_window.h"
#include "report/printer_service.h"
#include "report/report_run.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/members.h"
#include "ui/object_classes.h"
#include "ui/prompts.h"
#include "ui/variant.h"
#include "ui/wait_scope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPrinter>
#include <algorithm>

namespace reports {

namespace {

using core::Value;

// One runner is shared by all instances and is constructed on first use. While it is empty it
// tests false, and preview() then runs the window itself.
PreviewHelperModi::PreviewRunner& runner() {
    static PreviewHelperModi::PreviewRunner r;
    return r;
}

// The settings of the design variant that no C++ code of its own reads
// typed; the extension, the dialogs and the mail step reach them by name.
struct Setting {
    const char* name;
    QVariant value;
};

// The list also decides what the settings table may change, since UpdateSettings skips names the
// object has no property for. Names must be lower case to match its lookup, and the value's type
// matters: an int here keeps table numbers as ints, a double keeps their fraction. The two-part
// version is such a double: "3.5.2" gives 3.5.
const std::vector<Setting>& default_settings() {
    static const std::vector<Setting> s = {
        {"lform", false},
        {"ncopies", 1},
        {"luselistener", true},
        {"ldirectprint", false},
        {"lquietmode", false},
        {"cdefaultlistener", QStringLiteral("CtrlListener")},
        {"csuccessor", QString()},
        {"lpdfasimage", false},
        {"npdfpagemode", 0},
        {"coutputpath", QString()},
        {"csavedefname", QString()},
        {"lsavetofile", true},
        {"lsendtoemail", true},
        {"lprintvisible", true},
        {"lshowcopies", true},
        {"lshowminiatures", true},
        {"lprinterpref", true},
        {"lsaveasimage", true},
        {"lsaveashtml", true},
        {"lsaveasrtf", true},
        {"lsaveasxls", true},
        {"lsaveaspdf", true},
        {"lsaveastxt", true},
        {"lshowsetup", true},
        {"lshowprinters", true},
        {"lshowsearch", true},
        // The design preview always offers the page count (its menu bar 8 and options).
        {"lshowpagecount", true},
        {"nshowtoolbar", 1},
        {"nbuttonsize", 1},
        {"ndocktype", 4},
        {"nzoomlevel", 5},
        {"ncanvascount", 1},
        {"nwindowstate", 0},
        {"nmaxminiaturedisplay", 64},
        {"nsearchpages", -1},
        {"nprinterproptype", 1},
        {"cformicon", QStringLiteral("wwrite.ico")},
        {"npagetotal", 0},
        {"nversion", core::program_version().section(u'.', 0, 1).toDouble()},
        {"cversion", core::program_name_and_version()},
        {"nemailmode", 1},
        {"lemailauto", true},
        {"cemailtype", QStringLiteral("PDF")},
        {"cemailprg", QString()},
        {"csmtpserver", QString()},
        {"nsmtpport", 25},
        {"lsmtpusessl", false},
        {"lsmtprequiretls", true},
        {"csmtpusername", QString()},
        {"csmtppassword", QString()},
        {"cemailto", QString()},
        {"cemailsubject", QString()},
        {"cemailbody", QString()},
        {"cemailfrom", QString()},
        {"cemailcc", QString()},
        {"cemailbcc", QString()},
        {"cemailreplyto", QString()},
        {"lautosendmail", false},
        {"cattachments", QString()},
        {"lreadreceipt", false},
        {"lpriority", false},
        {"cemailbodyfile", QString()},
        {"_cattachment", QString()},
        // The cipher key of stored mail passwords: the previewer's setting.
        {"ccryptkey", previewer_default_crypt_key()},
        {"_lnowait", false},
        {"_lsendtoprinter", false},
        {"_lisdotmatrix", false},
        {"_lsendingemail", false},
        {"_nindex", 0},
        {"_ctexttofind", QString()},
        {"_lshowsearchagain", false},
        {"_lcansearch", false},
    };
    return s;
}

// An absent main window and a member that cannot be read both give an empty string, so callers
// test only for emptiness and need no error handling of their own.
QString folder_of(QObject* main, const char* member) {
    if (!main) return {};
    try {
        return core::unquote_folder(ui::get_member(main, QLatin1String(member)).as_string());
    } catch (const core::Error&) {
        return {};
    }
}

// _ccurrentprinter does not exist until SetPrinter has succeeded once; until then the property
// reads as empty and the system default printer counts as current.
QString current_printer(const QObject* helper) {
    const QString chosen = helper->property("_ccurrentprinter").toString();
    return chosen.isEmpty() ? report::printer_service().default_printer() : chosen;
}

// The table a queued report runs over: its alias, or the selected area's for none.
tables::Cursor* report_table(tables::Session& s, const QString& alias) {
    return alias.isEmpty() ? s.cursor(s.selected_area()) : s.cursor(alias);
}

// A run of a queued definition over its table, with no listener.
report::RunOptions run_options(tables::Session& s, const QString& report, const QString& alias) {
    // With no such table the alias stays empty and the options are still returned, so the caller
    // learns of a problem only when it starts the run.
    tables::Cursor* data = report_table(s, alias);
    report::RunOptions o;
    o.definition_path = PreviewHelperModi::definition_file(report);
    o.alias = data ? data->alias() : QString();
    o.session = &s;
    return o;
}

// Printer names match regardless of case and outer blanks: " hp laser" equals "HP Laser ".
bool same_name(const QString& a, const QString& b) { return a.trimmed().toUpper() == b.trimmed().toUpper(); }

}  // namespace

// The order matters. Defaults must exist before UpdateSettings, which only overwrites existing
// properties. The printer is stored twice before that call: a table row may replace cprintername,
// while _coriginalprinter keeps the starting printer because names beginning with an underscore
// are skipped.
PreviewHelperModi::PreviewHelperModi(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("PreviewHelperModi"));
    for (const Setting& s : default_settings()) setProperty(s.name, s.value);
    const QString printer = report::printer_service().default_printer();
    setProperty("cprintername", printer);
    setProperty("_coriginalprinter", printer);
    setProperty("_cdefaultfolder", QDir::currentPath());
    set_nthermtype(2);
    // The active run object: one at a time.
    core::vars().set(QStringLiteral("_gopreview"), Value::object(this));
    UpdateSettings();
}

// A run already released is not released again, but Destroy is still called, as it hands the
// results to the caller. The catch keeps a core::Error from leaving the destructor, which would
// end the program.
PreviewHelperModi::~PreviewHelperModi() {
    if (!released_) {
        try {
            ReportReleased();
        } catch (const core::Error&) {}
    }
    Destroy();
}

void PreviewHelperModi::set_preview_runner(PreviewRunner r) { runner() = std::move(r); }

// RunReport copies _cthermclass into the listener it creates, so the type has to be set before
// that point; a listener supplied through olistener does not receive it.
void PreviewHelperModi::set_nthermtype(int type) {
    thermtype_ = type;
    setProperty("_cthermclass", type == 1 ? QStringLiteral("FXTHERM") : QStringLiteral("PELLIXTHERM"));
}

void PreviewHelperModi::set_clanguage(const QString& value) {
    QString v = value;
    if (v.trimmed().isEmpty()) v = QStringLiteral("ENGLISH");
    if (v.trimmed().compare(QLatin1String("ESPANIOL"), Qt::CaseInsensitive) == 0) v = QStringLiteral("SPANISH");
    // The name alone is not enough to return early: language_ starts as ENGLISH with no row
    // loaded, so a first request for ENGLISH must still reach SetLanguage.
    if (core::upper(v.trimmed()) == language_ && lang_loaded_) return;
    language_ = core::upper(v.trimmed());
    SetLanguage(v);
}

// The name is searched for in the language and local name joined together, so part of either is
// enough. If the table cannot be loaded, ccodepage keeps its earlier value.
void PreviewHelperModi::SetLanguage(const QString& language) {
    const QString name = core::upper(language.trimmed());
    bool matched = false;
    if (!load_language_row(
            [&](const QString& lang, const QString& local) { return core::upper(lang + local).contains(name); },
            &matched)) {
        SetError(QStringLiteral("Could not load the localizations table."));
        return;
    }
    // The row holds only the number, so "1251" becomes "CP1251". This is the code page write_file
    // passes to the text writer.
    ccodepage = QStringLiteral("CP") + lang_.value(QStringLiteral("CCODEPAGE")).trimmed();
    if (!matched)
        SetError(GetLoc(QStringLiteral("LANGNOTFOU")) + QStringLiteral(" - ") + language + u'\r' +
                 QStringLiteral("Make sure that the desired language is available in PellixPreviewer_Locs.dbf"));
}

QString PreviewHelperModi::GetLoc(const QString& key) {
    const QString col = loc_column(key);
    bool found = false;
    // The flag decides, not the text, so a key whose text is empty still counts as found and
    // raises no message.
    if (const QString s = loaded_text(key, &found); found) return s;
    // This case must come before SetError. SetError asks for the ERROR text to build its caption,
    // so reporting that key as absent would make the two methods call each other without end.
    if (col == QLatin1String("ERROR")) return QStringLiteral("** ERROR **");
    SetError(QStringLiteral("Could not locate the string '") + key + QStringLiteral("' in the localizations table"));
    return {};
}

// Each row names a property, and the first letter of that name selects the column holding its
// value: "nZoomLevel" is read from NValue and stored in nzoomlevel. Declared properties go through
// their setters, so a clanguage row also loads the language.
void PreviewHelperModi::UpdateSettings() {
    const QString file = PreviewHelper::settings_table();
    if (file.isEmpty()) {
        SetError(QStringLiteral("Could not locate the settings table.\r") +
                 QStringLiteral("Please check the folder permissions of the folder where you saved "
                                "'PellixPreviewer.App', because this utility needs Read/Write permission in "
                                "that folder.") +
                 QStringLiteral("You may need to move the APP from that folder.\r\rLoading default preview settings"));
        return;
    }
    std::shared_ptr<tables::DbfFile> t;
    try {
        t = tables::DbfFile::open(file, tables::DbfFile::Mode::ReadOnly);
    } catch (const core::Error& e) {
        // The text is shown directly and not added to cerrors, so an unreadable settings table
        // leaves the defaults in force without turning RunReport's result to false.
        ui::prompts().box(QStringLiteral("Error in UpdateSettings\r") + QString::number(e.number()) +
                          QStringLiteral(" - ") + e.message());
        return;
    }
    const int fprop = t->field_index(QStringLiteral("Property"));
    if (fprop < 0) return;
    QByteArray rec(t->record_length(), '\0');
    for (qint64 r = 1; r <= t->record_count(); ++r) {
        // The first byte of a DBF record is its deletion mark, and '*' means deleted. Record
        // numbers start at 1, hence the loop bounds.
        if (!t->read_record(r, rec.data()) || rec[0] == '*') continue;
        const QString name = t->decode(rec.constData(), fprop).as_string().trimmed();
        if (name.isEmpty() || name.startsWith(u'_')) continue;
        const QChar kind = name.front().toUpper();
        const int col = t->field_index(QString(kind) + QStringLiteral("Value"));
        if (col < 0) continue;
        // Only a setting the run object has; never its links or run state.
        const QByteArray prop = name.toLower().toLatin1();
        // Reading the present value first serves two ends: an unknown name gives an invalid
        // variant and is skipped, where setProperty would have created a new property, and the
        // type found decides how a number is stored.
        const QVariant now = property(prop.constData());
        if (!now.isValid() || now.metaType().id() == QMetaType::QObjectStar) continue;
        const core::Value v = t->decode(rec.constData(), col);
        // Numbers going into an int property lose their fraction, so 1.9 is stored as 1; other
        // numeric properties, such as nversion, receive the double.
        if (kind == u'C')
            setProperty(prop.constData(), v.as_string().trimmed());
        else if (kind == u'N')
            setProperty(prop.constData(),
                        now.metaType().id() == QMetaType::Int ? QVariant(int(v.as_double())) : QVariant(v.as_double()));
        else if (kind == u'L')
            setProperty(prop.constData(), v.as_bool());
    }
    static const char* const saves[] = {"lsaveasimage", "lsaveaspdf",  "lsaveasrtf",
                                        "lsaveasxls",   "lsaveashtml", "lsaveastxt"};
    const bool any_save =
        std::any_of(std::begin(saves), std::end(saves), [this](const char* n) { return property(n).toBool(); });
    // Evaluated after all rows are applied: with every format switched off, saving as a whole is
    // off too. DoOutput turns lsavetofile on again when a destination file is set.
    if (!any_save) setProperty("lsavetofile", false);
}

// The text is recorded before the silent check, so lsilent suppresses only the box. Any recorded
// text makes RunReport return false, including one added before the run, since RunReport does not
// clear cerrors.
void PreviewHelperModi::SetError(const QString& message, const QString& title) {
    if (message.isEmpty()) return;
    add_error_text(cerrors, message);
    if (lsilent) return;
    const QString caption =
        !title.isEmpty() ? title : error_box_caption(GetLoc(QStringLiteral("ERROR")), property("cversion").toString());
    ui::prompts().box(message, caption, ui::Icon::Stop);
}

void PreviewHelperModi::AddReport(const QString& report, const QString& clauses, const QString& alias,
                                  const QString& job_name) {
    queue_.push_back({report, clauses, alias, job_name.isEmpty() ? report : job_name});
    QStringList names;
    for (const Queued& q : queue_) names << q.job_name;
    // Only the first job name is published: after adding "A" and then "B", _onames is still "A".
    setProperty("_onames", names.value(0));
}

// Anything after the last dot counts as an extension: "sales" becomes "sales.frx", while
// "labels.lbx" and "sales.v2" stay as they are.
QString PreviewHelperModi::definition_file(const QString& report) {
    const QString name = report.trimmed();
    return QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".frx") : name;
}

// There are three ways through. Direct printing goes straight to DoOutput; a cdestfile set
// beforehand skips designer and preview and goes on to the output step; otherwise CallReport runs
// first, and a file chosen during the preview is picked up by DoOutput afterwards.
bool PreviewHelperModi::RunReport(QObject* caller) {
    // The design run needs no printer: without one the preview still shows,
    // only printing is off.
    lprinted = false;
    caller_ = caller;
    released_ = false;
    // Whatever happens, the listener, its cursors and _gopreview are let go.
    core::ScopeExit release([this] {
        // DoOutput already ends in ReportReleased, so this acts when _lnowait skips DoOutput or
        // when an exception leaves the method.
        if (!released_) ReportReleased();
    });
    // A listener set through olistener is used as it is and stays the property of whoever set it;
    // one made here belongs to own_listener_ and is deleted on release.
    if (!listener_) {
        // Only the built-in listener class: no class a settings row names is made.
        own_listener_.reset(ui::make_object(QStringLiteral("CtrlListener")));
        listener_ = own_listener_.get();
        if (listener_) listener_->setProperty("fxfeedbackclass", property("_cthermclass"));
    }
    if (property("ldirectprint").toBool()) {
        if (listener_) listener_->setProperty("listenertype", 0);
        DoOutput();
        return cerrors.isEmpty();
    }
    if (!lang_loaded_) SetLanguage(language_);
    if (cdestfile.isEmpty()) {
        // The output routine is told of the listener (type 3); the run keeps
        // its own listener whatever it does.
        if (listener_) {
            try {
                ListenerReference ref;
                ref.value = Value::object(listener_);
                pr_frxoutput(Value::integer(3), ref);
            } catch (const core::Error&) {}
        }
        if (listener_) listener_->setProperty("listenertype", 1);
        // One extension serves every preview of the run, so it is made before CallReport and kept
        // until ReportReleased. _oexhandler lets other code find it by name.
        extension_ = std::make_unique<ExtensionHandlerModi>();
        setProperty("_oexhandler", QVariant::fromValue<QObject*>(extension_.get()));
        CallReport();
    }
    if (!property("_lnowait").toBool()) DoOutput();
    return cerrors.isEmpty();
}

// Works through the queue in order, each entry's designer and preview closing before the next
// begins. A chosen printer that SetPrinter rejects is recorded as an error, but the previews still
// go ahead.
void PreviewHelperModi::CallReport() {
    const QString chosen = property("cprintername").toString();
    if (!chosen.isEmpty() && !same_name(current_printer(this), chosen)) SetPrinter(chosen);
    tables::Session& s = tables::current_session();
    for (size_t n = 0; n < queue_.size(); ++n) {
        const Queued& q = queue_[n];
        // The published index counts from 1, so the first queued report is 1.
        setProperty("_nindex", int(n) + 1);
        if (listener_ && !q.job_name.isEmpty())
            listener_->setProperty("printjobname", QFileInfo(q.job_name).completeBaseName());
        // preview() runs over the selected area, so the alias has to be selected first. An entry
        // without an alias uses whatever area is selected at that moment, which may be the one the
        // entry before it chose.
        if (!q.alias.trimmed().isEmpty()) s.select(q.alias.trimmed());
        const QString file = definition_file(q.report);
        // A label definition is previewed as it is, alone.
        if (n == 0 && QFileInfo(file).suffix().compare(QLatin1String("lbx"), Qt::CaseInsensitive) == 0) {
            // The designer is not opened for a label, and the return leaves any later queue
            // entries unprocessed. This applies to the first entry only; a label further down is
            // handled like a report.
            preview(file, q);
            return;
        }
        // A definition that does not exist ends the whole loop, so the entries after it are not
        // shown either.
        if (!QFileInfo::exists(file)) {
            SetError(GetLoc(QStringLiteral("REPNOTFOUN")) + QStringLiteral(": ") + q.report);
            return;
        }
        ui::forms().open_modal(QStringLiteral("ReportDesigner"), {Value::text(file)});
        preview(file, q);
    }
}

void PreviewHelperModi::preview(const QString& file, const Queued& q) {
    tables::Session& s = tables::current_session();
    tables::Cursor* data = s.cursor(s.selected_area());
    report::RunOptions o;
    o.definition_path = file;
    o.alias = data ? data->alias() : QString();
    o.session = &s;
    // An object that is not a report::Listener casts to null, and the run then goes on without a
    // listener.
    o.listener = dynamic_cast<report::Listener*>(listener_.data());
    core::EscInterrupts esc;
    // The first pass runs inside the preview's own events: Esc stops it there
    // (the pages counted so far are shown) instead of unwinding through them.
    o.progress = [](int pages) {
        ui::prompts().wait(QStringLiteral("ждите, идет формирование отчета: страниц %1").arg(pages));
        try {
            core::poll_cancel();
        } catch (const core::Abandon&) {
            return false;
        }
        return true;
    };
    report::ReportRun run(o);
    try {
        run.start();
    } catch (const core::Error& e) {
        // A definition that fails to start is reported and gets no window; CallReport then
        // continues with the next entry.
        SetError(e.message());
        return;
    }
    {
        // The inner block ends the wait state before the window is built. page_count() is called
        // for its effect, since counting the pages is what performs the first pass.
        ui::WaitScope wait;
        run.page_count();  // the first pass, with its progress, before the window shows
    }
    report::PreviewOptions po;
    po.caption = ctitle;
    po.report_file = QFileInfo(file).fileName();
    po.job_name = QFileInfo(q.job_name).completeBaseName();
    report::PreviewWindow window(run, po);
    // The run object's zoom level and pages side by side, and the listener's container.
    window.set_zoom_level(property("nzoomlevel").toInt());
    window.set_pages_shown(property("ncanvascount").toInt());
    window.set_listener(listener_);
    if (extension_) extension_->attach(window);
    if (runner())
        runner()(window, run);
    else
        window.run();
    // The window is a local that is destroyed when this method returns, while the extension lives
    // on for the next definition, so the link between them is cut here.
    if (extension_ && extension_->previewform) extension_->previewform = nullptr;
    run.finish();
}

// The order of the steps carries meaning: the work folder must be current before file names are
// resolved, mail follows writing because it is given cdestfile, and release comes last because the
// steps before it still use the run's state.
void PreviewHelperModi::DoOutput() {
    // 1. The main window's folders; the work folder current.
    const QString work = folder_of(fform, "tmpworkdir"), prog = folder_of(fform, "tmpsubst");
    if (fform) {
        // Each member has its own try, so one that cannot be read does not keep the other from
        // being published.
        for (const char* v : {"tmpworkdir", "tmpsubst"}) try {
                core::vars().set(QLatin1String(v), ui::get_member(fform, QLatin1String(v)));
            } catch (const core::Error&) {}
    }
    if (!work.isEmpty() && QFileInfo(work).isDir()) QDir::setCurrent(work);
    // 2. The file to write.
    QString fmt;
    if (!cdestfile.trimmed().isEmpty() && !lsaved) {
        QString name = cdestfile.trimmed();
        // Only a bare name is placed in the work folder: "out.pdf" with work folder "C:/work"
        // becomes "C:/work/out.pdf". A name containing either kind of slash is kept as given.
        if (!name.contains(u'/') && !name.contains(u'\\') && !work.isEmpty()) name = QDir(work).filePath(name);
        cdestfile = name;
        setProperty("lsavetofile", true);
        fmt = QFileInfo(name).suffix().toLower();
        // An earlier file of the name stays until the writer puts the new one in place.
    }
    // 3. The first matching case.
    const OutputWriter writer = output_writer_for(fmt);
    // A file already saved ends the choice, so nothing is written or printed a second time. A
    // format written here also takes precedence over printing; the images and refused cases fall
    // through to the print test.
    if (lsaved) {
    } else if (writer != OutputWriter::images && writer != OutputWriter::refused) {
        if (write_file(fmt))
            lsaved = true;
        else
            SetError(GetLoc(QStringLiteral("ERR_CREATI")));
    } else if (property("ldirectprint").toBool() || property("_lsendtoprinter").toBool()) {
        print_copies();
        lprinted = true;
        RestorePrinter();
    }
    // 4. Mail.
    if (property("_lsendingemail").toBool()) SendReportToEmail();
    // 5-6. The folder of the start again, and the run let go.
    const QString back = property("_cdefaultfolder").toString();
    if (!back.isEmpty() && QFileInfo(back).isDir()) QDir::setCurrent(back);
    Q_UNUSED(prog);
    ReportReleased();
}

// There are three sources of content: csv and xl5 export the table's rows, word joins memo texts
// from plan2, and the rest render the first queued definition. Success needs both the writer's own
// result and a file on disk.
bool PreviewHelperModi::write_file(const QString& fmt) {
    if (queue_.empty()) return false;
    tables::Session& s = tables::current_session();
    QString path = cdestfile;
    const OutputWriter writer = output_writer_for(fmt);
    if (writer == OutputWriter::csv || writer == OutputWriter::xl5) {
        // The report table's data: the export listener ("xl5" is written as ".xls").
        tables::Cursor* data = report_table(s, queue_.front().alias);
        if (!data) return false;
        ExportListener exporter;
        exporter.cdestfile = cdestfile;
        QString error;
        const bool ok = exporter.export_table(*data, &error);
        // The exporter's own file name is tested because it can differ from cdestfile: "data.xl5"
        // ends up as "data.xls".
        return ok && QFileInfo::exists(exporter.written_file());
    }
    if (writer == OutputWriter::word) {
        // The Word document: the template's prologue, then each plan2 row's m_memo.
        tables::Cursor* plan2 = s.cursor(QStringLiteral("plan2"));
        QStringList blocks;
        // Without plan2 or its m_memo field the block list stays empty, and the document writer is
        // called all the same.
        if (plan2 && plan2->field_index(QStringLiteral("m_memo")) >= 0) {
            const int f = plan2->field_index(QStringLiteral("m_memo"));
            core::EscInterrupts esc;
            for (plan2->go_top(); !plan2->eof(); plan2->skip()) {
                blocks << plan2->value(f).as_string();
                // Here Esc leaves by exception, before the writer has been called, unlike the
                // progress callback below, which answers false.
                core::poll_cancel();
            }
            plan2->go_top();
        }
        QString prologue = folder_of(fform, "tmpsubst");
        prologue = prologue.isEmpty() ? QString() : QDir(prologue).filePath(QStringLiteral("report/_3CM0KX8Z7.rtf"));
        // An absent template is passed on as an empty path instead of a name that cannot be
        // opened.
        if (!QFileInfo::exists(prologue)) prologue.clear();
        ui::prompts().wait(QStringLiteral("ждите, идет сохранение"));
        QString error;
        const bool ok = report::write_rtf_document(prologue, blocks, path, &error);
        ui::prompts().wait_clear();
        return ok && QFileInfo::exists(path);
    }
    // The other formats: the edited first definition rendered again.
    report::ReportRun run(run_options(s, queue_.front().report, queue_.front().alias));
    try {
        run.start();
    } catch (const core::Error& e) {
        // DoOutput adds its own creation error when this method returns false, so cerrors ends up
        // with both texts.
        SetError(e.message());
        return false;
    }
    core::EscInterrupts esc;
    // The callback answers false once a cancel is requested, letting the writer stop by its return
    // value with no exception passing through it.
    const report::OutputProgress progress = [](int done, int total) {
        ui::prompts().wait(QStringLiteral("ждите, идет сохранение: страница %1 из %2").arg(done).arg(total));
        return !core::cancel_requested();
    };
    QString error;
    bool ok = false;
    switch (writer) {
        case OutputWriter::pdf: {
            report::PdfOptions po;
            ok = report::write_pdf(run, path, po, progress, &error);
            break;
        }
        case OutputWriter::html: ok = report::write_html(run, path, progress, &error); break;
        case OutputWriter::spreadsheet_xml: ok = report::write_spreadsheet_xml(run, path, progress, &error); break;
        case OutputWriter::spreadsheet_xls: ok = report::write_xlsx(run, path, progress, &error); break;
        case OutputWriter::text: ok = report::write_text(run, path, ccodepage, progress, &error); break;
        // Formats with no writer here leave ok false, so they count as not written.
        default: break;
    }
    ui::prompts().wait_clear();
    run.finish();
    return ok && QFileInfo::exists(path);
}

// Prints only the first queued definition, over its own table, and does nothing with an empty
// queue or no installed printer. The window is never run; it is built for its print_pages method.
void PreviewHelperModi::print_copies() {
    if (queue_.empty() || !report::printer_installed()) return;
    tables::Session& s = tables::current_session();
    report::ReportRun run(run_options(s, queue_.front().report, queue_.front().alias));
    try {
        run.start();
    } catch (const core::Error&) {
        return;  // printing after the preview ends without a message
    }
    report::PreviewWindow window(run, {});
    // At least one copy is printed: an ncopies of 0 or -2 gives one pass, 3 gives three.
    for (int i = 0; i < qMax(1, property("ncopies").toInt()); ++i) window.print_pages(false);
    run.finish();
}

void PreviewHelperModi::SendReportToEmail() {
    // Nothing the design run writes is entered into the audit file.
    send_report_to_email(this, cdestfile, false);
}

// The flag is set first, so the guard in RunReport and the destructor see the release as done even
// if a later step throws. The method does not test the flag itself; its callers decide.
void PreviewHelperModi::ReportReleased(QObject* extension) {
    released_ = true;
    // 1. The listener's cursors (and with them their temporary files).
    if (listener_) {
        // The two calls are guarded separately, so a listener on which erasetempfiles fails still
        // gets its Destroy.
        try {
            ui::call_member(listener_, QStringLiteral("erasetempfiles"), {});
        } catch (const core::Error&) {}
        try {
            ui::call_member(listener_, QStringLiteral("Destroy"), {});
        } catch (const core::Error&) {}
    }
    listener_ = nullptr;
    own_listener_.reset();
    Q_UNUSED(extension);
    // 4. The printer of the start again.
    const QString original = property("_coriginalprinter").toString();
    // The comparison is with the printer the run asked for: started on "HP" with cprintername
    // "PDF", the run goes back to "HP" here.
    if (!same_name(original, property("cprintername").toString())) SetPrinter(original);
    CloseSheets();
    ClearCache();
    // Released from inside one of its own commands too: it goes when they are done.
    if (extension_) extension_.release()->deleteLater();
    setProperty("_oexhandler", QVariant());
    // _gopreview is cleared only while it still points to this object, so a newer run object that
    // has taken the name keeps it.
    if (core::vars().get_or(QStringLiteral("_gopreview"), Value::logical(false)).as_object() == this)
        core::vars().set(QStringLiteral("_gopreview"), Value::logical(false));
}

void PreviewHelperModi::ClearCache() { clear_preview_cache(); }

void PreviewHelperModi::CloseSheets() {
    for (const char* sheet : {"_oproofsheet", "_osettingssheet", "_oemailsheet"}) {
        if (auto* w = qobject_cast<QWidget*>(property(sheet).value<QObject*>())) w->close();
        // Setting an invalid variant removes a dynamic property, so no sheet can be reached by
        // name after it was closed.
        setProperty(sheet, QVariant());
    }
    // The mail sheet is also looked up among the open forms, which catches one that is not linked
    // through the property.
    if (ui::Form* mail = ui::forms().find(QStringLiteral("_oemailsheet"))) mail->close();
}

// The caller receives the results here and not when RunReport returns, so it sees them once this
// is called or the object is destroyed. Copying stops at the first member that fails, with the
// earlier ones already set. Clearing caller_ makes a second call pass over this part.
void PreviewHelperModi::Destroy() {
    if (caller_) {
        try {
            for (const char* m : {"lsaved", "lprinted", "cdestfile", "lemailed", "cerrors", "nversion", "cversion"})
                ui::set_member(caller_, QLatin1String(m), ui::from_variant(property(m)));
        } catch (const core::Error&) {
            SetError(
                QStringLiteral("Error updating the caller class.\r\nCheck that the caller class's program "
                               "matches the version of the application."));
        }
        caller_ = nullptr;
    }
    if (core::vars().get_or(QStringLiteral("_gopreview"), Value::logical(false)).as_object() == this)
        core::vars().set(QStringLiteral("_gopreview"), Value::logical(false));
}

// Only the name is recorded, in _ccurrentprinter; the printer service itself is not changed. The
// built-in PDF printer is accepted even when the service does not list it, and a rejected name
// leaves the earlier choice in place.
bool PreviewHelperModi::SetPrinter(const QString& name) {
    const QStringList printers = report::printer_service().printers();
    const bool known =
        std::any_of(printers.begin(), printers.end(), [&](const QString& p) { return same_name(p, name); }) ||
        same_name(name, report::builtin_pdf_printer());
    if (!known) {
        SetError(QStringLiteral("Could not change the current printer.\rCurrent Printer: ") + current_printer(this) +
                 QStringLiteral("\rFailed Printer: ") + name);
        return false;
    }
    setProperty("_ccurrentprinter", name);
    return true;
}

void PreviewHelperModi::RestorePrinter() {
    const QString original = property("_coriginalprinter").toString();
    // The test is against the printer in use now, so the call has no effect when nothing was
    // switched.
    if (!same_name(original, current_printer(this))) SetPrinter(original);
}

// The key is read at each call, and a ccryptkey row in the settings table replaces the default.
// Text encrypted under one key can be read back only while the same key is set.
QString PreviewHelperModi::DoEncrypt(const QString& text) const {
    // Only the built-in cipher: no procedure a settings row names is called.
    return rc4_text(text, property("ccryptkey").toString());
}

// RC4 combines the text with a key stream by exclusive or, so applying it again with the same key
// restores the original.
QString PreviewHelperModi::DoDecrypt(const QString& text) const { return DoEncrypt(text); }

}  // namespace reports
