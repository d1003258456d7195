/*
 * Gives the previewers their shared free functions for text and bytes, printers, windows, versions
 * and output steps. Nearly all of them work from their arguments alone; the one thing kept between
 * calls is the chosen printer's name, which set_current_printer writes and current_printer checks
 * again on each call. Printer facts come from report::printer_service(), and message boxes and the
 * status line go through ui::prompts(). Failures mostly come back as an empty text or false, so a
 * caller has to test the result.
 */
#include "report/common/preview_routines.h"

#include "core/cancel.h"
#include "core/codepage.h"
#include "core/error.h"
#include "report/common/enum_printer_forms.h"
#include "report/common/frmreport.h"
#include "report/printer_service.h"
#include "ui/members.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTextDocument>
#include <QWidget>
#include <system_error>
#include <array>

namespace reports {

QByteArray rc4(const QByteArray& text, const QByteArray& key) {
    // The key schedule below takes i % key.size(), so an empty key has to leave before it.
    if (key.isEmpty()) return text;
    std::array<unsigned char, 256> s{};
    for (int i = 0; i < 256; ++i) s[size_t(i)] = static_cast<unsigned char>(i);
    unsigned j = 0;
    // Mixes the table of 256 byte values by the key, which repeats when it is shorter than 256
    // bytes; bytes past the 256th have no effect.
    for (int i = 0; i < 256; ++i) {
        j = (j + s[size_t(i)] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
        std::swap(s[size_t(i)], s[j]);
    }
    QByteArray out(text.size(), Qt::Uninitialized);
    unsigned a = 0, b = 0;
    // Each byte is XORed with a key stream that depends on the key alone, so the length stays the
    // same and a second pass restores the text. The table is local: each call starts the stream
    // anew, and a text must be deciphered from its first byte.
    for (qsizetype n = 0; n < text.size(); ++n) {
        a = (a + 1) & 0xFF;
        b = (b + s[a]) & 0xFF;
        std::swap(s[a], s[b]);
        out[n] = static_cast<char>(static_cast<unsigned char>(text[n]) ^ s[(s[a] + s[b]) & 0xFF]);
    }
    return out;
}

QString rc4_text(const QString& text, const QString& key) {
    return core::from_cp1251(rc4(core::to_cp1251(text), core::to_cp1251(key)));
}

void add_error_text(QString& errors, const QString& message) {
    if (message.isEmpty()) return;
    if (!errors.isEmpty()) errors += QStringLiteral("\r\n");
    errors += message;
}

QString error_box_caption(const QString& error_word, const QString& version) {
    return error_word + QString(20, u' ') + u'-' + QString(20, u' ') + version;
}

QString cleanclauses(const QString& clauses) {
    QString s = clauses;
    // Removes every occurrence, inside longer words too, and leaves the blanks around it: "TO
    // PRINTER PREVIEW NOCONSOLE" becomes "TO PRINTER" followed by two blanks.
    for (const char* w : {"NOCONSOLE", "noconsole", "PREVIEW", "preview"}) s.remove(QLatin1String(w));
    return s;
}

QByteArray num2dword(double n) {
    // The fraction is dropped towards zero, and a negative number becomes its two's complement:
    // 258 gives the bytes 02 01 00 00, and -2 gives FE FF FF FF. The whole part of n must fit a
    // signed 32-bit integer, as C++ leaves the conversion undefined otherwise.
    const auto v = static_cast<quint32>(static_cast<qint32>(n));
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}

QString getwintext(const QWidget* w) { return w ? w->windowTitle() : QString(); }

QString getparentwindow() {
    // Null when no widget of this program has the focus; the answer is then an empty text.
    const QWidget* f = QApplication::focusWidget();
    return getwintext(f ? f->window() : nullptr);
}

namespace {
// The program-wide choice of printer, empty until set_current_printer first finds a name.
QString& chosen_printer() {
    static QString p;
    return p;
}
}  // namespace

bool printers_installed() { return !report::printer_service().printers().isEmpty(); }

QString current_printer() {
    const QString& p = chosen_printer();
    // The choice is checked against the installed printers each time, so a printer removed
    // meanwhile gives way to the default. The choice itself is kept and counts again once the
    // printer is back.
    if (!p.isEmpty() && report::printer_service().printers().contains(p, Qt::CaseInsensitive)) return p;
    return report::printer_service().default_printer();
}

bool set_current_printer(const QString& name) {
    for (const QString& p : report::printer_service().printers())
        if (p.compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
            // Keeps the service's own spelling, not the caller's, which may differ in case or
            // outer blanks. When no name fits, the earlier choice stays.
            chosen_printer() = p;
            return true;
        }
    return false;
}

bool isdotmatrix(const QString& printer) {
    const QList<int> bins = report::printer_service().paper_bins(printer);
    return bins.contains(report::tractor_feed_bin);
}

namespace {
QString no_printer_text() {
    QString t;
    // An error from GetLoc is swallowed and ends, like an empty answer, in the English text, so
    // the box still has something to say.
    if (QObject* h = active_preview_helper()) try {
            t = ui::call_member(h, QStringLiteral("GetLoc"), {core::Value::text(QStringLiteral("ERRNOPRINTER"))})
                    .as_string();
        } catch (const core::Error&) {}
    return t.isEmpty() ? QStringLiteral("No printer is installed.") : t;
}
}  // namespace

bool setprinterprops(QWidget* parent) {
    const QString name = current_printer();
    // Empty when there is neither a valid choice nor a default printer.
    if (name.trimmed().isEmpty()) {
        ui::prompts().box(no_printer_text(), QStringLiteral("Error"), ui::Icon::Exclamation);
        return false;
    }
    if (!parent) parent = QApplication::activeWindow();
    if (!report::printer_service().knows(name)) {
        ui::prompts().box(QStringLiteral("Could not open printer."), QStringLiteral("Error"), ui::Icon::Exclamation);
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    // The built-in PDF printer is selected through Qt's PDF output format; any other is selected
    // by its name.
    if (name.compare(report::builtin_pdf_printer(), Qt::CaseInsensitive) == 0)
        printer.setOutputFormat(QPrinter::PdfFormat);
    else
        printer.setPrinterName(name);
    // The stored defaults go in before the dialog opens, so the user starts from them. The dialog
    // works on the local printer object, and only an accepted dialog reaches
    // take_printer_settings.
    report::apply_default_printer_settings(printer, name);
    // Cancelled: the default settings stay as they were.
    if (!report::run_printer_properties_dialog(printer, parent)) return false;
    report::take_printer_settings(printer, name);
    return true;
}

void getformdimensions(const QString& printer, int form, double& width, double& height, QWidget* parent) {
    QString name = printer.trimmed();
    // Remembers that the caller gave no name, since name is filled in next; this decides whether
    // the sizes are shown at the end.
    const bool chosen = name.isEmpty();
    if (chosen) {
        name = report::run_printer_choice_dialog(parent);
        if (name.isEmpty()) return;
    }
    if (form <= 0) form = 9;
    EnumPrinterForms forms(QStringLiteral("Internal"), 2);
    if (!forms.GetFormList(name, QStringLiteral("Envelope"))) return;  // said only inside a development run
    QString form_name;
    // The first form with that number sets the caller's variables. With no match they keep what
    // the caller passed in, and the box shows those values with an empty form name.
    for (const PrinterForm& f : forms.oFormList)
        if (f.FormId == form) {
            width = f.Width;
            height = f.Height;
            form_name = f.FormName;
            break;
        }
    if (chosen)
        ui::prompts().box(QStringLiteral("Printer: ") + name + QStringLiteral("\rForm # ") + QString::number(form) +
                              QStringLiteral(" - ") + form_name + QStringLiteral("\rWidth: ") + QString::number(width) +
                              QStringLiteral("\rHeight: ") + QString::number(height),
                          QStringLiteral("Printer Info"), ui::Icon::Information);
}

QString winapierrmsg(int code) {
    QString text = QString::fromLocal8Bit(std::generic_category().message(code));
    // The conversion keeps zero characters inside the message, so the text is cut at the first
    // one.
    const qsizetype zero = text.indexOf(QChar(0));
    if (zero >= 0) text.truncate(zero);
    return QString::number(code) + QStringLiteral("    ") + text;
}

QString runtime_service_level(const QString& version) {
    static const struct {
        const char* version;
        const char* level;
    } levels[] = {
        {"09.00.0000.2412", "RTM"},     {"09.00.0000.3504", "SP1"},     {"09.00.0000.5721", "SP2"},
        {"09.00.0000.5815", "SP2"},     {"09.00.0000.6303", "SP2 HF1"}, {"09.00.0000.6602", "SP2 HF2"},
        {"09.00.0000.7423", "SP2 HF3"},
    };
    // The whole text has to match, leading zeros included: "09.00.0000.5721" gives "SP2", while
    // "9.0.0.5721" gives an empty text.
    for (const auto& l : levels)
        if (version == QLatin1String(l.version)) return QLatin1String(l.level);
    return {};
}

QString getruntimeversion() {
    const QString version = QCoreApplication::applicationVersion();
    const QString level = runtime_service_level(version);
    return level.isEmpty() ? version : level;
}

QString getinnertextfromhtml(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QTextDocument doc;
    // The file is read as UTF-8; the document object serves only to parse the markup and is never
    // shown.
    doc.setHtml(QString::fromUtf8(f.readAll()));
    return doc.toPlainText();
}

void bringwindowtofront(QWidget* w) {
    if (!w) return;
    w->showMaximized();
    w->raise();
    w->activateWindow();
}

QString getcurpath() {
    // Qt gives an empty path while no application object exists; the working folder stands in
    // then. A root folder already ends with the separator and gets no second one.
    QString dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty()) dir = QDir::currentPath();
    return dir.endsWith(u'/') ? dir : dir + u'/';
}

OutputWriter output_writer_for(const QString& ext) {
    using W = OutputWriter;
    static const struct {
        const char* ext;
        W w;
    } table[] = {
        {"pdf", W::pdf},
        {"htm", W::html},
        {"html", W::html},
        {"rtf", W::word},
        {"doc", W::word},
        {"xls", W::spreadsheet_xls},
        {"xml", W::spreadsheet_xml},
        {"txt", W::text},
        {"csv", W::csv},
        {"xl5", W::xl5},
        {"png", W::images},
        {"bmp", W::images},
        {"jpg", W::images},
        {"jpeg", W::images},
        {"gif", W::images},
        {"tif", W::images},
        {"tiff", W::images},
        {"emf", W::images},
    };
    for (const auto& row : table)
        if (ext == QLatin1String(row.ext)) return row.w;
    return W::refused;
}

QString member_text(QObject* o, const char* name) {
    if (!o) return {};
    // An error on reading the member or on turning it into text gives "", so a caller can't tell a
    // missing member from an empty one.
    try {
        return ui::get_member(o, QLatin1String(name)).as_string();
    } catch (const core::Error&) {
        return {};
    }
}

report::OutputProgress page_status_progress() {
    // The writer calls this with the page done and the total, such as 3 and 10, and goes on while
    // it returns true. The status line is updated before the poll for Esc. Abandon is turned into
    // false here so that the writer can stop by its return value instead of being unwound by the
    // exception.
    return [](int done, int total) {
        ui::prompts().status(QStringLiteral("Страница %1 из %2").arg(done).arg(total));
        try {
            core::poll_cancel();
        } catch (const core::Abandon&) {
            return false;
        }
        return true;
    };
}

}  // namespace reports
