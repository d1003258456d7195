/*
 * Gathers the previewer's small services: ciphering and packing of bytes, error and clause texts,
 * window titles, the printer choice, the output writer for a file extension and the progress
 * callback. Most stand alone. The printer functions share one static name that set_current_printer
 * writes and current_printer checks against the installed printers on each call.
 */
#include "report/preview_routines.h"

#include "core/cancel.h"
#include "core/codepage.h"
#include "core/error.h"
#include "report/printer_service.h"
#include "ui/members.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QWidget>
#include <array>

namespace reports {

// RC4 XORs the text with a key stream, so the same call with the same key both encrypts and
// decrypts. An empty key returns the text unchanged, which also keeps the modulo by key.size()
// below from dividing by zero.
QByteArray rc4(const QByteArray& text, const QByteArray& key) {
    if (key.isEmpty()) return text;
    std::array<unsigned char, 256> s{};
    for (int i = 0; i < 256; ++i) s[size_t(i)] = static_cast<unsigned char>(i);
    unsigned j = 0;
    // Key schedule: the key, repeated as often as needed, shuffles the 256 byte values. The casts
    // to unsigned char matter, since a plain char may be negative from 0x80 up.
    for (int i = 0; i < 256; ++i) {
        j = (j + s[size_t(i)] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
        std::swap(s[size_t(i)], s[j]);
    }
    QByteArray out(text.size(), Qt::Uninitialized);
    unsigned a = 0, b = 0;
    for (qsizetype n = 0; n < text.size(); ++n) {
        a = (a + 1) & 0xFF;
        b = (b + s[a]) & 0xFF;
        std::swap(s[a], s[b]);
        out[n] = static_cast<char>(static_cast<unsigned char>(text[n]) ^ s[(s[a] + s[b]) & 0xFF]);
    }
    return out;
}

// Text and key are ciphered as Windows-1251 bytes, so a Cyrillic letter counts as one byte and not
// as two, as it would in UTF-8.
QString rc4_text(const QString& text, const QString& key) {
    return core::from_cp1251(rc4(core::to_cp1251(text), core::to_cp1251(key)));
}

// The line break goes in only between messages, so the text neither starts nor ends with one; an
// empty message adds nothing.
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
    // Plain case-sensitive removal: "TO PRINTER PREVIEW" becomes "TO PRINTER " with its trailing
    // space kept.
    for (const char* w : {"NOCONSOLE", "noconsole", "PREVIEW", "preview"}) s.remove(QLatin1String(w));
    return s;
}

// Four bytes, lowest first: 258 gives 02 01 00 00 and -1 gives FF FF FF FF. A fraction is dropped;
// n must fit a signed 32-bit integer.
QByteArray num2dword(double n) {
    const auto v = static_cast<quint32>(static_cast<qint32>(n));
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}

QString getwintext(const QWidget* w) { return w ? w->windowTitle() : QString(); }

// Takes the title of the top-level window around the focused widget; empty when no widget of the
// program has the focus.
QString getparentwindow() {
    const QWidget* f = QApplication::focusWidget();
    return getwintext(f ? f->window() : nullptr);
}

namespace {
QString& chosen_printer() {
    static QString p;
    return p;
}
}  // namespace

bool printers_installed() { return !report::printer_service().printers().isEmpty(); }

QString current_printer() {
    const QString& p = chosen_printer();
    // The choice is checked again here because a printer can be removed after it was chosen; the
    // default then takes over.
    if (!p.isEmpty() && report::printer_service().printers().contains(p, Qt::CaseInsensitive)) return p;
    return report::printer_service().default_printer();
}

bool set_current_printer(const QString& name) {
    for (const QString& p : report::printer_service().printers())
        if (p.compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
            // Keeps the service's own spelling, not the caller's. With no match the earlier choice
            // stays.
            chosen_printer() = p;
            return true;
        }
    return false;
}

bool isdotmatrix(const QString&) { return false; }

QString getcurpath() {
    QString dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty()) dir = QDir::currentPath();
    return dir.endsWith(u'/') ? dir : dir + u'/';
}

// The match is exact, so ext must come in lower case and without the dot: "pdf" finds its writer,
// "PDF" and ".pdf" are refused.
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

// A null object and a member that raises core::Error both read as empty text, so callers cannot
// tell these from an empty member.
QString member_text(QObject* o, const char* name) {
    if (!o) return {};
    try {
        return ui::get_member(o, QLatin1String(name)).as_string();
    } catch (const core::Error&) {
        return {};
    }
}

// The callback returns true to go on and false to stop; the core::Abandon raised by the cancel
// check is turned into that false.
report::OutputProgress page_status_progress() {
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
