#pragma once
// The report's file writers, one a format. Each reads pages through a
// PageSource (laid out as it goes, so memory does not grow with the page
// count), reports progress and stops when asked, and answers true only when
// the file exists and is complete afterwards; otherwise error holds why and a
// half-written file is removed.

#include "report/rendered_page.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>

namespace report {

// Called after each page (done of total); false stops the writer (Esc).
using OutputProgress = std::function<bool(int done, int total)>;

struct PdfOptions {
    bool as_images = false;  // every page drawn as one picture
    int image_dpi = 150;
    QString title, author, subject, keywords, creator;
    // Security; empty passwords and all rights: a plain file. Passwords are
    // used once and never kept.
    QString user_password, owner_password;
    bool allow_print = true, allow_copy = true, allow_modify = true, allow_annotate = true;
    // 0 none, 1 outlines, 2 thumbnails, 3 full screen, 4 layers, 5 attachments
    int page_mode = 0;
    // The PDF's paper (page units); empty: the report's page. On another
    // paper the page keeps its shape from the top left corner, as printed.
    QSizeF paper;
    // Threads that draw the pages at once, each into a part of the file that
    // is joined at the end; 0: as the machine and the page count allow.
    int workers = 0;
};

// The page mode for a previewer's npdfpagemode: one less, at least 0, and 1
// becomes 2 (1 gives 0, 2 and 3 give 2, 4 gives 3).
int pdf_page_mode(int npdfpagemode);

// Whether PDF security (passwords, rights) can be written on this build. The
// rights bind only with an owner password: without one a random one is drawn.
bool pdf_security_supported();

bool write_pdf(PageSource& pages, const QString& path, const PdfOptions& options, const OutputProgress& progress,
               QString* error);
// Absolutely positioned page blocks in Windows-1251; pictures written as PNG
// into html_images_folder(path).
bool write_html(PageSource& pages, const QString& path, const OutputProgress& progress, QString* error);
// "<folder>/<name>_IMAGES" beside the page "<folder>/<name>.htm".
QString html_images_folder(const QString& html_path);
// The HTML page and its pictures in one multipart/related file.
bool write_mht(PageSource& pages, const QString& path, const OutputProgress& progress, QString* error);
// An HTML file and the pictures it names (relative paths inside its folder)
// as one MHT file; an empty destination is the source with the extension
// "mht". A missing source: false, error "Source file does not exist!".
bool tomhtml(const QString& source, const QString& destination, QString* error);
// SpreadsheetML 2003 ("xml"): one row per text line of the pages.
bool write_spreadsheet_xml(PageSource& pages, const QString& path, const OutputProgress& progress, QString* error);
// Workbook content ("xls" destinations) through libxlsxwriter.
bool write_xlsx(PageSource& pages, const QString& path, const OutputProgress& progress, QString* error);
// Fixed-column text in the given code page ("CP1251").
bool write_text(PageSource& pages, const QString& path, const QString& codepage, const OutputProgress& progress,
                QString* error);

// The pages as RTF: the report's paper, a paragraph per text line with tab
// stops at the texts' left edges, a page break between pages.
bool write_rtf(PageSource& pages, const QString& path, const OutputProgress& progress, QString* error);

// An RTF document: the prologue file's RTF, then one block per text (a text
// that begins with "{\rtf" is merged as RTF, any other becomes a paragraph).
// An empty prologue path gives a plain Windows-1251 header; a prologue that
// is missing or not RTF is an error.
bool write_rtf_document(const QString& prologue_path, const QStringList& blocks, const QString& path, QString* error);
// A text as RTF: \ { } escaped, line breaks as \par, other characters as
// \uN followed by the Windows-1251 byte (\'xx).
QByteArray rtf_escape(const QString& text);

// Page images. Codes as the previewer's output types.
enum class ImageType { emf = 100, tiff = 101, jpeg = 102, gif = 103, png = 104, bmp = 105 };
// Page n into path; for tiff, append adds a page to an existing multi-page file.
// Pages are drawn at 96 dots to the inch. The file appears only when whole.
bool write_page_image(PageSource& pages, int n, const QString& path, ImageType type, bool append, QString* error);
// The type of a file extension: png, bmp and "bitmap", jpg and jpeg, gif,
// tif and "tiff", emf; false for any other.
bool image_type_for_extension(const QString& extension, ImageType* type);
// The file of page `page` of `pages` for a destination: the stem, the page
// number when there is more than one page, and the extension ("tiff" is "tif").
QString page_image_file(const QString& destination, int page, int pages);

}  // namespace report
