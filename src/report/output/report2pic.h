#pragma once
// report2pic: the pages of a rendered report as image files, every page file
// entered into the audit file. Each page gets a new t_trud row under the node
// selected in the active pane of the audit-file main window (_gopreview.fform)
// and under every other row that shares that node's pcod; then the main
// window rebuilds its tree and the node is selected again.
//
// Page files: the folder and stem of file, the page number when there is
// more than one page, a point and the format ("rep.png" gives rep1.png ...
// rep12.png; "jpeg" and "bitmap" keep their own extensions). TIFF ("tif",
// "tiff") is one multi-page file, file itself, and enters nothing.

#include <QString>

namespace report {
class PageSource;
}

namespace reports {

enum class AuditEntry {
    enter,  // page files become audit-file rows
    none,  // files only: a temporary file made just for mailing
};

// listener: the rendered pages (the listener's run); null raises "Report
// Listener could not be accessed" into the error handler in force.
// format: the image format, "" takes the extension of file; letter case is
// ignored. The page count is _gopreview.npagetotal, or the pages' own count
// when that is 0. Shows its progress as wait messages and stops on Esc.
// True when every page file exists afterwards. A page that could not be
// written enters nothing and is reported once with the text of ERR_CREATI
// (through _gopreview.SetError, else an error box); the others go on.
// Rows are added under the audit file's lock, each with the next cod, and
// are on disk when the call returns.
bool report2pic(report::PageSource* listener, const QString& file, const QString& format = {},
                AuditEntry entry = AuditEntry::enter);

}  // namespace reports
