#pragma once
// The report's file writers, one a format. Each reads pages through a
// PageSource (laid out as it goes, so memory does not grow with the page
// count), reports progress and stops when asked, and answers true only when
// the file exists and is complete afterwards; otherwise error holds why and a
// half-written file is removed.

#include "report/rendered_page.h"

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
    int page_mode = 0;  // 0 none, 1 outlines, 2 thumbnails, 3 full screen
};

// Whether PDF security (passwords, rights) can be written on this build.
bool pdf_security_supported();

bool write_pdf(PageSource& pages, const QString& path, const PdfOptions& options, const OutputProgress& progress,
               QString* error);
// Absolutely positioned page blocks; pictures written beside the file.
bool write_html(PageSource& pages, const QString& path, const OutputProgress& progress, QString* error);
// The HTML page and its pictures in one multipart/related file.
bool write_mht(PageSource& pages, const QString& path, const OutputProgress& progress, QString* error);
// SpreadsheetML 2003 ("xml"): one row per text line of the pages.
bool write_spreadsheet_xml(PageSource& pages, const QString& path, const OutputProgress& progress, QString* error);
// Workbook content ("xls" destinations) through libxlsxwriter.
bool write_xlsx(PageSource& pages, const QString& path, const OutputProgress& progress, QString* error);
// Fixed-column text in the given code page ("CP1251").
bool write_text(PageSource& pages, const QString& path, const QString& codepage, const OutputProgress& progress,
                QString* error);

// An RTF document: the prologue file's RTF, then one block per text (a text
// that begins with "{\rtf" is merged as RTF, any other becomes a paragraph).
bool write_rtf_document(const QString& prologue_path, const QStringList& blocks, const QString& path,
                        QString* error);

// Page images. Codes as the previewer's output types.
enum class ImageType { emf = 100, tiff = 101, jpeg = 102, gif = 103, png = 104, bmp = 105 };
// Page n into path; for tiff, append adds a page to an existing multi-page file.
bool write_page_image(PageSource& pages, int n, const QString& path, ImageType type, bool append, QString* error);

}  // namespace report
