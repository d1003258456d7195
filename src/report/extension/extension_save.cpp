// Saving and mailing from the preview: files written at once from the pages
// the preview shows, or left to the previewer's output step after the
// preview closes.

#include "core/cancel.h"
#include "core/error.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "report/extension/extension_handler.h"
#include "report/common/preview_routines.h"
#include "report/output/report2pic.h"
#include "report/outputs.h"
#include "report/report_run.h"
#include "ui/members.h"
#include "ui/prompts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace reports {

namespace {

// A static inside the function is built on first use, so a dialog can be set at any time. It is
// returned by reference because set_save_dialog assigns to it, and one value serves all handlers.
ExtensionHandler::SaveDialog& save_dialog_seam() {
    static ExtensionHandler::SaveDialog d;
    return d;
}

// "Png;Bmp;Jpg" as a file dialog's filter.
QString filter_of(const QString& types) {
    // For example, "Rtf;Doc" gives "Rtf (*.rtf);;Doc (*.doc)"; the double semicolon is what
    // QFileDialog expects between filters.
    QStringList parts;
    for (const QString& t : types.split(u';', Qt::SkipEmptyParts))
        parts << QStringLiteral("%1 (*.%2)").arg(t, t.toLower());
    return parts.join(QStringLiteral(";;"));
}

report::OutputProgress progress() { return page_status_progress(); }

// Takes what follows the last dot, in lower case: Sales.2.XML gives xml, and a name without a dot
// gives an empty text. The choice of writer rests on this.
QString extension_of(const QString& file) { return QFileInfo(file).suffix().toLower(); }

// The result ends in a slash because dosendemail appends the file name directly.
QString temp_folder() {
    QString t = qEnvironmentVariable("TEMP");
    if (t.isEmpty()) t = QDir::tempPath();
    return QDir::cleanPath(t) + u'/';
}

// Backslashes are turned first so that the folder is split off on any platform. Only the last
// extension goes: reports\sales.2.frx gives sales.2.
QString base_name(const QString& path) { return QFileInfo(QString(path).replace(u'\\', u'/')).completeBaseName(); }

// A file name from a report's title: what a file name cannot hold becomes "_".
QString mail_file_stem(const QString& title) {
    // simplified() turns tabs and line breaks into single spaces, so the test below 32 catches
    // only the control characters left over. "..Sales: 1/2" becomes "Sales_ 1_2"; a title of dots
    // alone becomes empty and takes the fixed name.
    QString stem = title.simplified();
    for (QChar& ch : stem)
        if (QStringLiteral("/\\:*?\"<>|").contains(ch) || ch.unicode() < 32) ch = u'_';
    while (stem.startsWith(u'.')) stem.remove(0, 1);
    return stem.isEmpty() ? QStringLiteral("отчет") : stem;
}

// The previewer's SetError comes first; the box is shown when there is no such method or it
// failed, so the message is not lost.
void set_error(const QString& text) {
    if (!ExtensionHandler::gp_call(QStringLiteral("SetError"), {core::Value::text(text)}))
        ui::prompts().box(text, QStringLiteral("Ошибка отчета"), ui::Icon::Stop);
}

}  // namespace

void ExtensionHandler::set_save_dialog(SaveDialog dialog) { save_dialog_seam() = std::move(dialog); }

QString ExtensionHandler::ask_save(const QString& title, const QString& name, const QString& types) const {
    // A dialog set from outside gets the type list as it stands and its answer is returned
    // unchecked; the filter and default suffix below apply only to the system's dialog.
    if (const SaveDialog& d = save_dialog_seam()) return d(title, name, types);
    QFileDialog dialog(previewform, title, name, filter_of(types));
    dialog.setObjectName(QStringLiteral("dlgSaveReport"));
    dialog.setAccessibleDescription(dialog.objectName());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The first type listed supplies the extension for a name typed without one: "Png;Bmp;Jpg;Gif"
    // adds png. The order of the types passed in therefore matters.
    dialog.setDefaultSuffix(types.section(u';', 0, 0).toLower());
    ui::prompts().run_modal(&dialog);
    // Cancelling gives an empty text, which callers take as the sign to stop.
    if (dialog.result() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

QString ExtensionHandler::default_save_name() const {
    const QString report = previewform ? previewform->options().job_name : QString();
    const QString folder = gp_text(QStringLiteral("coutputpath")).trimmed();
    // A folder that is set but does not exist gives an empty name; it is neither created nor
    // replaced by another.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir()) return {};
    const QString def = gp_text(QStringLiteral("csavedefname")).trimmed();
    const QString name = def.isEmpty() ? report : def;
    // csavedefname goes before the job name. With folder out and name Sales the result is
    // out/Sales, while a name that is already an absolute path is returned unchanged by filePath.
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

void ExtensionHandler::dosave(int type) {
    dosavetype(type);
    // The makers also set cdestfile, so a file name alone does not show that work is left. The
    // lsaved test keeps a file that was already written, such as a PDF, from being produced a
    // second time by DoOutput.
    if (gp_bool(QStringLiteral("lextended")) && gp_bool(QStringLiteral("_lnowait")) &&
        !gp_text(QStringLiteral("cdestfile")).isEmpty() && !gp_bool(QStringLiteral("lsaved")))
        gp_call(QStringLiteral("DoOutput"));
}

void ExtensionHandler::dosavetype(int type) {
    core::EscInterrupts esc;  // writing a long report stops on Esc
    // Pages written are not pages shown: the listener records none of them.
    const report::OutputLayout writing;
    // Cleared before the dialog, so a cancelled or failed save cannot pass for an earlier success
    // when dosave reads the flag.
    gp_set(QStringLiteral("lsaved"), core::Value::logical(false));
    if (!gp(QStringLiteral("olistener")).as_object() && previewform && previewform->listener())
        gp_set(QStringLiteral("olistener"), core::Value::object(previewform->listener()));
    const bool simplified = !gp_bool(QStringLiteral("lextended"));
    QString name = default_save_name();
    QString file;
    auto title = [](const char* key) { return loc(QLatin1String(key)) + QStringLiteral("..."); };
    // Images, PDF, RTF and spreadsheets are written here in both modes, and HTML and MHT in
    // simplified mode. A case that returns is finished; a case that breaks goes on to the lines
    // after the switch, which leave the file to the output step and close the preview.
    switch (type) {
        case save_images: {
            // The folder of the default name is kept, but a unique name replaces the file name.
            name = QFileInfo(name).dir().filePath(core::unique_name());
            if (QObject* main = gp(QStringLiteral("fform")).as_object()) {
                // The try covers one name at a time, so a form lacking the first member still
                // hands over the second.
                for (const char* v : {"tmpworkdir", "tmpsubst"}) try {
                        core::vars().set(QLatin1String(v), ui::get_member(main, QLatin1String(v)));
                    } catch (const core::Error&) {}
            }
            file = ask_save(title("SAVEASIMAG"), name, QStringLiteral("Png;Bmp;Jpg;Gif"));
            // previewform is tested after the dialog because the window may have gone while it was
            // open; the pointer is then null.
            if (file.isEmpty() || !previewform) return;
            gp_set(QStringLiteral("lsaved"), core::Value::logical(report2pic(&previewform->pages(), file)));
            return;
        }
        case save_pdf:
            file = ask_save(title("SAVEASPDF"), name, QStringLiteral("Pdf"));
            if (!file.isEmpty()) domakepdfoffline(file);
            return;
        case save_rtf:
            file = ask_save(title("SAVEASRTF"), name, QStringLiteral("Rtf;Doc"));
            if (!file.isEmpty()) domakertfoffline(file);
            return;
        case save_xls: {
            // The first type becomes the default suffix, and the suffix picks the writer in
            // domakexlsoffline. So "xml", in any case and with spaces around it, makes a name
            // typed without an extension end in .xml and be written as spreadsheet XML.
            const bool xml_first = gp_text(QStringLiteral("cexceldefaultextension"))
                                       .trimmed()
                                       .compare(QLatin1String("XML"), Qt::CaseInsensitive) == 0;
            file =
                ask_save(title("SAVEASXLS"), name, xml_first ? QStringLiteral("Xml;Xls") : QStringLiteral("Xls;Xml"));
            if (!file.isEmpty()) domakexlsoffline(file);
            return;
        }
        case save_html:
            file = ask_save(title("SAVEASHTML"), name, QStringLiteral("Htm;Html"));
            if (file.isEmpty()) return;
            if (simplified) {
                domakehtmloffline(file);
                return;
            }
            break;
        case save_mht:
            file = ask_save(title("SAVEASHTML"), name, QStringLiteral("Mht;Mhtml"));
            if (file.isEmpty()) return;
            if (simplified && previewform) {
                // One file with the pictures inside: no temporary page or folder is left.
                QString error;
                // Both the writer's answer and the file's presence are required, as in
                // finish_maker, which this case does not use.
                const bool written =
                    report::write_mht(previewform->pages(), file, progress(), &error) && QFileInfo::exists(file);
                gp_set(QStringLiteral("lsaved"), core::Value::logical(written));
                if (!written)
                    set_error(loc(QStringLiteral("ERR_CREATI")));
                else if (gp_bool(QStringLiteral("lopenviewer")) && !gp_bool(QStringLiteral("_lsendingemail")))
                    gp_call(QStringLiteral("OpenFile"), {core::Value::text(file)});
                return;
            }
            break;
        case save_text:
            file = ask_save(title("SAVEASTXT"), name, QStringLiteral("Txt;Csv;Xl5"));
            if (file.isEmpty()) return;
            break;
        default: return;
    }
    // Left to the output step after the preview closes.
    gp_set(QStringLiteral("cdestfile"), core::Value::text(file));
    actionclose();
}

// Common end of the makers. It sets lsaved, which dosave and dosendemail read afterwards, reports
// a failure once, and hands back the result.
bool ExtensionHandler::finish_maker(bool written, const QString& file, bool temporary) {
    // An earlier file of the name stays when the writer fails: its answer counts.
    if (!written || !QFileInfo::exists(file)) {
        gp_set(QStringLiteral("lsaved"), core::Value::logical(false));
        set_error(loc(QStringLiteral("ERR_CREATI")));
        return false;
    }
    gp_set(QStringLiteral("lsaved"), core::Value::logical(true));
    // The viewer opens only for a file the user saved: a temporary page or a file made for mailing
    // is left unopened.
    if (!temporary && gp_bool(QStringLiteral("lopenviewer")) && !gp_bool(QStringLiteral("_lsendingemail")))
        gp_call(QStringLiteral("OpenFile"), {core::Value::text(file)});
    return true;
}

bool ExtensionHandler::domakepdfoffline(const QString& file) {
    const report::OutputLayout writing;
    if (file.isEmpty()) return false;
    gp_set(QStringLiteral("cdestfile"), core::Value::text(file));
    // A missing window counts as a failed save, with lsaved cleared and a message shown, whereas
    // an empty file name just returns false.
    if (!previewform) return finish_maker(false, file, false);
    report::PdfOptions o;
    o.as_images = gp_bool(QStringLiteral("lpdfasimage"));
    o.title = gp_text(QStringLiteral("cpdftitle"));
    o.author = gp_text(QStringLiteral("cpdfauthor"));
    o.subject = gp_text(QStringLiteral("cpdfsubject"));
    o.keywords = gp_text(QStringLiteral("cpdfkeywords"));
    o.creator = gp_text(QStringLiteral("cpdfcreator"));
    // Without the encryption switch the passwords are not passed on, even when the previewer holds
    // some.
    if (gp_bool(QStringLiteral("lpdfencryptdocument"))) {
        o.owner_password = gp_text(QStringLiteral("cpdfmasterpassword"));
        o.user_password = gp_text(QStringLiteral("cpdfuserpassword"));
    }
    // A PDF made of page images leaves the rights and the page mode at the defaults of PdfOptions.
    if (!o.as_images) {
        auto right = [](const char* name) {
            // A null value counts as permission. Reading these members with gp_bool would turn a
            // right nobody has set into a refusal.
            const core::Value v = gp(QLatin1String(name));
            return v.is_null() || v.as_bool();
        };
        o.allow_print = right("lpdfcanprint");
        o.allow_modify = right("lpdfcanedit");
        o.allow_copy = right("lpdfcancopy");
        o.allow_annotate = right("lpdfcanaddnotes");
        // Page mode: 1 gives 0, 2 and 3 give 2, each higher value itself less one.
        int m = qMax(0, gp_int(QStringLiteral("npdfpagemode")) - 1);
        if (m == 1) m = 2;
        o.page_mode = m;
    }
    QString error;
    return finish_maker(report::write_pdf(previewform->pages(), file, o, progress(), &error), file, false);
}

bool ExtensionHandler::domakertfoffline(const QString& file) {
    const report::OutputLayout writing;
    if (file.isEmpty()) return false;
    gp_set(QStringLiteral("cdestfile"), core::Value::text(file));
    if (!previewform) return finish_maker(false, file, false);
    // One paragraph per text of the pages, page by page.
    QStringList blocks;
    report::PageSource& pages = previewform->pages();
    const int total = pages.page_count();
    // Pages are numbered from 1. Only objects of text kind with contents are taken, so pictures,
    // lines and positions do not reach the document.
    for (int n = 1; n <= total; ++n) {
        for (const report::RenderedObject& o : pages.page(n).objects)
            if (o.kind == report::ObjectKind::text && !o.contents.isEmpty()) blocks << o.contents;
        // Polled after each page so that Esc can end the collecting of a long report.
        try {
            core::poll_cancel();
        } catch (const core::Abandon&) {
            // The writer runs only after the loop, so nothing has been written yet and an earlier
            // file of the chosen name is untouched. The stop is reported as a failed save.
            return finish_maker(false, QString(), false);
        }
    }
    QString error;
    return finish_maker(report::write_rtf_document(QString(), blocks, file, &error), file, false);
}

bool ExtensionHandler::domakexlsoffline(const QString& file) {
    const report::OutputLayout writing;
    if (file.isEmpty()) return false;
    gp_set(QStringLiteral("cdestfile"), core::Value::text(file));
    if (!previewform) return finish_maker(false, file, false);
    // Read once, so that the wait message is cleared exactly when it was shown, even if the member
    // changes during the writing.
    const bool quiet = gp_bool(QStringLiteral("lquietmode"));
    if (!quiet)
        ui::prompts().wait(loc(QStringLiteral("PREPDATA")) + QStringLiteral("...") + QString(10, u' ') +
                           loc(QStringLiteral("PLEASEWAIT")));
    QString error;
    // Only the extension xml selects the XML writer; any other, xls included, goes to write_xlsx.
    const bool written = extension_of(file) == QLatin1String("xml")
                             ? report::write_spreadsheet_xml(previewform->pages(), file, progress(), &error)
                             : report::write_xlsx(previewform->pages(), file, progress(), &error);
    // The wait message goes before finish_maker, which may show an error or open the file.
    if (!quiet) ui::prompts().wait_clear();
    return finish_maker(written, file, false);
}

bool ExtensionHandler::domakehtmloffline(const QString& file, bool temporary) {
    const report::OutputLayout writing;
    if (file.isEmpty()) return false;
    gp_set(QStringLiteral("cdestfile"), core::Value::text(file));
    if (!previewform) return finish_maker(false, file, temporary);
    QString error;
    // temporary has no effect on the page itself; it only keeps finish_maker from opening the
    // viewer.
    return finish_maker(report::write_html(previewform->pages(), file, progress(), &error), file, temporary);
}

// The previewer's mail step; without an active previewer nothing can be sent.
static void send_report() {
    if (!ExtensionHandler::gp_call(QStringLiteral("SendReportToEmail")))
        ui::prompts().box(QStringLiteral("Отчет не отправлен: нет активного просмотра отчета."),
                          QStringLiteral("Ошибка отчета"), ui::Icon::Stop);
}

void ExtensionHandler::dosendemail() {
    core::EscInterrupts esc;
    gp_call(QStringLiteral("CloseSheets"));
    // Serves twice: as the dialog's choice of types and as the list an automatic type is checked
    // against.
    const QString types = QStringLiteral("Pdf;Rtf;Xls;Xml;Png;Tiff;Bmp;Gif;Emf;Jpg;Htm");
    const bool complete = gp_bool(QStringLiteral("lextended"));
    const QString def = gp_text(QStringLiteral("csavedefname")).trimmed();
    QString type = gp_text(QStringLiteral("cemailtype")).trimmed();
    QString name;
    if (gp_bool(QStringLiteral("lemailauto"))) {
        // Always in the temporary folder, under the report's name: never a
        // nameless ".PDF", never in the working folder.
        const QString folder = temp_folder();
        // Sources for the name, in order: csavedefname, then the job name in complete mode or the
        // report file's name in simplified mode, then ctitle, and last the fixed name in
        // mail_file_stem.
        QString stem;
        if (!def.isEmpty())
            stem = QFileInfo(def).completeBaseName();
        else if (complete)
            stem = previewform ? previewform->options().job_name.trimmed() : QString();
        else {
            // A type outside the list, an empty one included, becomes PDF. Case does not matter,
            // so pdf passes as it is.
            if (!types.toLower().split(u';').contains(type.toLower())) type = QStringLiteral("PDF");
            stem = base_name(gp_text(QStringLiteral("_cfrxname")));
        }
        stem = mail_file_stem(stem.trimmed().isEmpty() ? gp_text(QStringLiteral("ctitle")) : stem);
        // For example, the title "Sales: May" with type PDF gives "Sales_ May.PDF" in the
        // temporary folder.
        name = folder + stem + u'.' + type;
    } else {
        name = ask_save(loc(QStringLiteral("SAVEAS")), def, types);
    }
    // Cancelling stops here, before lsaved, cdestfile or the mail flag has been changed.
    if (name.isEmpty()) return;
    gp_set(QStringLiteral("lsaved"), core::Value::logical(false));
    gp_set(QStringLiteral("cdestfile"), core::Value::text(name));
    // Must be set before a maker runs: finish_maker reads it and then does not open the viewer on
    // the file about to be mailed.
    gp_set(QStringLiteral("_lsendingemail"), core::Value::logical(true));
    QString format = extension_of(name);
    // Both spellings are brought to tif, the one the list of image formats holds; the file keeps
    // the extension it was given.
    if (format == QLatin1String("tiff")) format = QStringLiteral("tif");
    static const QStringList images = {QStringLiteral("png"), QStringLiteral("bmp"), QStringLiteral("jpg"),
                                       QStringLiteral("gif"), QStringLiteral("tif"), QStringLiteral("emf")};
    // Images are written and handed to the mail step here in both modes; the other formats are
    // made here only in simplified mode.
    if (images.contains(format)) {
        if (QObject* main = gp(QStringLiteral("fform")).as_object()) {
            for (const char* v : {"tmpworkdir", "tmpsubst"}) try {
                    core::vars().set(QLatin1String(v), ui::get_member(main, QLatin1String(v)));
                } catch (const core::Error&) {}
        }
        // A file made only for the mail is not entered into the audit file;
        // a page that fails is reported by report2pic itself.
        const bool exists = previewform && report2pic(&previewform->pages(), name, {}, AuditEntry::none);
        // In complete mode this also decides the last step of the method: an image that was
        // written is not given to DoOutput again.
        gp_set(QStringLiteral("lsaved"), core::Value::logical(exists));
        if (!previewform) set_error(loc(QStringLiteral("ERR_CREATI")));
        send_report();
    } else if (!complete) {
        bool made = false;
        if (format == QLatin1String("pdf"))
            made = domakepdfoffline(name);
        else if (format == QLatin1String("rtf"))
            made = domakertfoffline(name);
        else if (format == QLatin1String("xls") || format == QLatin1String("xml"))
            made = domakexlsoffline(name);
        else {
            // Never a silent nothing: say which type cannot be mailed from here.
            set_error(QStringLiteral("Отчет нельзя отправить файлом типа «%1».").arg(format));
            return;
        }
        // A maker that failed has already shown its message, so the mail step is simply left out.
        if (made) send_report();
    }
    // In complete mode a format other than an image has not been written yet. The preview closes
    // first, and DoOutput is called here only under _lnowait, with cdestfile naming the file;
    // without that flag the step is left to the run.
    if (complete) {
        actionclose();
        if (!gp_bool(QStringLiteral("lsaved")) && gp_bool(QStringLiteral("_lnowait")) &&
            !gp_text(QStringLiteral("cdestfile")).isEmpty())
            gp_call(QStringLiteral("DoOutput"));
    }
}

}  // namespace reports
