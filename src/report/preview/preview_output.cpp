// PreviewHelper: the output step after the preview. The destination's
// extension picks the writer; every writer's file is checked afterwards;
// Word documents and page images are entered into the audit file.
#include "report/preview/preview_helper.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/file_replace.h"
#include "core/cancel.h"
#include "core/paths.h"
#include "core/vars.h"
#include "report/listeners/export_listener.h"
#include "report/listener.h"
#include "report/mail/mail_step.h"
#include "report/outputs.h"
#include "report/output/report2pic.h"
#include "report/preview/paint_queue.h"
#include "report/common/preview_routines.h"
#include "report/preview/queue_pages.h"
#include "report/output/saved_file_entry.h"
#include "report/report_run.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "tables/text_transfer.h"
#include "ui/form.h"
#include "ui/members.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace reports {

namespace {

const QString crlf = QStringLiteral("\r\n");

bool file_complete(const QString& path) {
    const QFileInfo fi(path);
    return fi.isFile() && fi.size() > 0;
}

// The page mode the PDF writer takes: 0 and 1 give 0, 2 and 3 give 2, 4 gives 3, 5 gives 4.
int pdf_page_mode(int npdfpagemode) {
    int m = std::max(npdfpagemode - 1, 0);
    return m == 1 ? 2 : m;
}

// Progress of a writer: the percentage on the wait line, Esc stops it.
report::OutputProgress writer_progress() {
    auto pacer = std::make_shared<ui::ProgressPacer>();
    return [pacer](int done, int total) {
        if (pacer->due())
            ui::prompts().wait(QStringLiteral("ждите, идет сохранение %1%").arg(total > 0 ? 100 * done / total : 0));
        // Esc stops the writer, which removes its unfinished file.
        try {
            core::poll_cancel();
        } catch (const core::Abandon&) {
            return false;
        }
        return true;
    };
}

}  // namespace

void PreviewHelper::output_failed(const QString& path, const QString& why) {
    QString text = GetLoc(QStringLiteral("ERR_CREATI"));
    if (!path.isEmpty()) text += crlf + path;
    if (!why.isEmpty()) text += crlf + why;
    SetError(text);
}

void PreviewHelper::DoOutput(bool) {
    // The main window's folders; its working folder is current while writing.
    if (fform) {
        for (const char* name : {"tmpworkdir", "tmpsubst"}) {
            const QString v = member_text(fform, name);
            if (!v.isEmpty()) core::vars().set(QLatin1String(name), core::Value::text(v));
        }
        const QString work = core::unquote_folder(member_text(fform, "tmpworkdir"));
        if (!work.isEmpty()) {
            try {
                core::set_default_folder(work);
            } catch (const core::Error&) {}
        }
    }
    QString dest;
    // The pages written or printed here are not shown: the listener records none.
    const report::OutputLayout writing;
    // A file the e-mail command named for the mail alone is no audit-file entry.
    const bool mail_only = _lsendingemail && lemailauto;
    if (!lsaved_) dest_entered_ = false;
    try {
        if (!cdestfile_.trimmed().isEmpty() && !lsaved_) {
            dest = cdestfile_.trimmed();
            if (!dest.contains(u'/') && !dest.contains(u'\\')) dest = core::default_folder() + dest;
            dest = core::resolve_path(dest);
            lsavetofile = true;
            // The writers lay the pages out again; the listener keeps them, shows none.
            make_listener();
            listener_->listener_type = report::ListenerType::no_pages;
            const QString ext = core::lower(core::just_ext(dest));
            const OutputWriter w = output_writer_for(ext);
            if (w == OutputWriter::xl5) dest = core::force_ext(dest, QStringLiteral("xls"));
            set_cdestfile(dest);  // the caller and the mail step see the file as written
            // An earlier file of that name stays until the new one is whole:
            // the writers put theirs in place only then.
            QString error;
            bool checked = true;  // the writer's answer and the file are tested afterwards
            bool written = false;
            core::EscInterrupts esc;
            switch (w) {
                case OutputWriter::pdf: {
                    report::PdfOptions o;
                    o.as_images = lpdfasimage;
                    o.title = cpdftitle;
                    o.author = cpdfauthor;
                    o.subject = cpdfsubject;
                    o.keywords = cpdfkeywords;
                    o.creator = cpdfcreator;
                    if (lpdfencryptdocument) {
                        // Held enciphered; clear only for the writer, never kept.
                        o.user_password = DoDecrypt(cpdfuserpassword);
                        o.owner_password = DoDecrypt(cpdfmasterpassword);
                    }
                    o.allow_print = lpdfcanprint;
                    o.allow_copy = lpdfcancopy;
                    o.allow_modify = lpdfcanedit;
                    o.allow_annotate = lpdfcanaddnotes;
                    o.page_mode = pdf_page_mode(npdfpagemode);
                    written =
                        CallReport(nullptr, true) && report::write_pdf(*pages_, dest, o, writer_progress(), &error);
                    break;
                }
                case OutputWriter::html:
                    written = CallReport(nullptr, true) && report::write_html(*pages_, dest, writer_progress(), &error);
                    break;
                case OutputWriter::spreadsheet_xls:
                    written = CallReport() && report::write_xlsx(*pages_, dest, writer_progress(), &error);
                    break;
                case OutputWriter::spreadsheet_xml:
                    written = CallReport() && report::write_spreadsheet_xml(*pages_, dest, writer_progress(), &error);
                    break;
                case OutputWriter::text:
                    // The first queued report only.
                    written =
                        CallReport() && pages_->runs() > 0 &&
                        report::write_text(pages_->run(0), dest, QStringLiteral("CP1251"), writer_progress(), &error);
                    break;
                case OutputWriter::csv:
                case OutputWriter::xl5: {
                    tables::Session& s = tables::session(session_);
                    tables::Cursor* table = s.cursor(s.selected_area());
                    if (!queue_.empty() && !queue_.front().alias.trimmed().isEmpty())
                        table = s.cursor(queue_.front().alias.trimmed());
                    if (!table) {
                        error = QStringLiteral("Нет таблицы отчета");
                        break;
                    }
                    if (w == OutputWriter::xl5) {
                        // The report's data as an Excel 5 workbook (dest is ".xls" by now).
                        ExportListener exporter;
                        exporter.cdestfile = dest;
                        try {
                            written = exporter.export_table(*table, &error);
                        } catch (const core::Abandon&) {
                            // Esc, as for the page writers: said, no file.
                            error = QStringLiteral("Запись файла прервана.");
                        }
                        break;
                    }
                    tables::CopyOptions o;
                    o.delimiter = u',';
                    o.header = true;
                    o.spreadsheet = true;  // quotes doubled, formulas guarded
                    tables::copy_delimited(*table, dest, o);
                    written = true;
                    break;
                }
                case OutputWriter::word:
                    checked = false;
                    write_word_document(dest, !mail_only);
                    break;
                case OutputWriter::images:
                    checked = false;
                    set_lsaved(write_page_images(dest, ext, !mail_only));
                    dest_entered_ = lsaved_ && !mail_only;
                    if (!lsaved_) output_failed(dest, {});
                    break;
                case OutputWriter::refused:
                    checked = false;
                    SetError(QStringLiteral("Отчет не сохранен: файлы с расширением \"%1\" не поддерживаются.%2%3")
                                 .arg(ext, crlf, dest));
                    break;
            }
            if (checked) {
                if (written && QFileInfo(dest).isFile())
                    set_lsaved(true);
                else
                    output_failed(dest, error);
            }
        } else if (cdestfile_.trimmed().isEmpty() && (ldirectprint || _lsendtoprinter)) {
            // Printing after the preview's print: a failure prints nothing, quietly.
            make_listener();
            listener_->listener_type = report::ListenerType::printer;
            if (print_queue(ncopies)) set_lprinted(true);
            RestorePrinter();
        }
    } catch (const core::Abandon&) {
        ReportReleased();
        throw;
    } catch (const core::Error& e) {
        output_failed(dest, e.message());
    }

    const bool mailing = _lsendingemail || lautosendmail;
    if (mailing) SendReportToEmail();
    try {
        core::set_default_folder(_cdefaultfolder);
    } catch (const core::Error&) {}
    if (lopenviewer && lsaved_ && !mailing && !_lalreadyopened) OpenFile(dest);
    ReportReleased();
}

bool PreviewHelper::print_queue(int copies) {
    if (!printers_installed() || copies <= 0) return false;
    if (!CallReport()) return false;
    try {
        for (int i = 0; i < copies; ++i)
            if (!print_pages(*pages_, current_printer(), queued_names().value(0))) return false;
    } catch (const core::Error&) {
        return false;
    }
    return true;
}

void PreviewHelper::write_word_document(const QString& path, bool enter) {
    ui::prompts().wait(QStringLiteral("ждите, идет сохранение"));
    // The blocks: m_memo of every record of the report table.
    QStringList blocks;
    tables::Session& s = tables::session(session_);
    if (tables::Cursor* table = s.cursor(s.selected_area());
        table && table->field_index(QStringLiteral("m_memo")) >= 0) {
        const qint64 keep = table->eof() ? 0 : table->recno();
        const qint64 n = table->reccount();
        ui::ProgressPacer pacer;
        for (qint64 r = 1; r <= n; ++r) {
            table->go(r);
            if (table->deleted()) continue;
            blocks << table->value(QStringLiteral("m_memo")).as_string();
            pacer.step([&] {
                ui::prompts().wait(QStringLiteral("идет сохранение %1").arg(qRound(100.0 * double(r) / double(n))));
            });
        }
        if (keep > 0) table->go(keep);
    }
    // The prologue ships in the program folder's report folder.
    QString prologue;
    const QString prog = core::unquote_folder(core::vars().text(QStringLiteral("tmpsubst")));
    for (const char* name : {"report/_3CM0KX8Z7.rtf", "report/_3CM0KX8Z7"}) {
        try {
            const QString p =
                core::resolve_path(core::add_bs(prog.isEmpty() ? core::default_folder() : prog) + QLatin1String(name));
            if (QFileInfo(p).isFile()) {
                prologue = p;
                break;
            }
        } catch (const core::Error&) {}
    }
    QString error;
    const bool written = report::write_rtf_document(prologue, blocks, path, &error);
    if (!written || !file_complete(path)) {
        // A file that is not there is not entered into the audit file.
        output_failed(path, error);
        return;
    }
    set_lsaved(true);
    if (!enter) return;
    const SavedFileEntry entry = enter_saved_files(fform, {path}, QStringLiteral("W"), QStringLiteral("U"));
    dest_entered_ = entry.entered;
    if (entry.entered)
        ui::prompts().wait(QStringLiteral("все сделано, продолжайте работать"), 2);
    else
        ui::prompts().wait(entry.message, 2);
}

bool PreviewHelper::write_page_images(const QString& path, const QString& format, bool enter) {
    if (!CallReport()) return false;
    return reports::report2pic(pages_.get(), path, format, enter ? AuditEntry::enter : AuditEntry::none);
}

bool PreviewHelper::report2pic(const QString& file, const QString& format) {
    if (!pages_ && !CallReport()) return false;
    return reports::report2pic(pages_.get(), file, format);
}

void PreviewHelper::SendReportToEmail() {
    send_report_to_email(this, cdestfile_, dest_entered_);
    dest_entered_ = false;
}

}  // namespace reports
