// Writers that are not built yet answer so.
#include "report/outputs.h"

namespace report {

namespace {
// Gives each writer below its whole result: the message goes out only when the caller passed an
// error pointer, and the constant false can be returned straight on.
bool unbuilt(QString* error) {
    if (error) *error = QStringLiteral("Этот вид файла пока не поддерживается.");
    return false;
}
}  // namespace

// Agrees with write_pdf below, which writes no PDF at all, with or without passwords.
bool pdf_security_supported() { return false; }
// The unnamed parameters go unused: no page is laid out, progress is not called, and a file
// already at the path stays as it was.
bool write_pdf(PageSource&, const QString&, const PdfOptions&, const OutputProgress&, QString* e) { return unbuilt(e); }
bool write_html(PageSource&, const QString&, const OutputProgress&, QString* e) { return unbuilt(e); }
bool write_mht(PageSource&, const QString&, const OutputProgress&, QString* e) { return unbuilt(e); }
bool write_spreadsheet_xml(PageSource&, const QString&, const OutputProgress&, QString* e) { return unbuilt(e); }
bool write_xlsx(PageSource&, const QString&, const OutputProgress&, QString* e) { return unbuilt(e); }
bool write_text(PageSource&, const QString&, const QString&, const OutputProgress&, QString* e) { return unbuilt(e); }
bool write_rtf_document(const QString&, const QStringList&, const QString&, QString* e) { return unbuilt(e); }
bool write_page_image(PageSource&, int, const QString&, ImageType, bool, QString* e) { return unbuilt(e); }

}  // namespace report
