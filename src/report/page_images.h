#pragma once
// A report's pages as image files: one file a page, named by the stem with
// the page number when there is more than one page (rep1.png, rep2.png; one
// page: rep.png), or one multi-page file for tif/tiff. Each page file is
// entered into the audit file of the main window given. Older files of those
// names are replaced, never taken for new pages.

#include <QObject>
#include <QString>

namespace report {
class PageSource;
}

namespace reports {

// format: "png", "bmp"/"bitmap", "jpg"/"jpeg", "gif", "tif"/"tiff", "emf";
// empty: the file's extension. page_total 0: every page. True when every
// file is there afterwards (no pages: true).
bool report2pic(report::PageSource& pages, const QString& file, const QString& format = {}, QObject* fform = nullptr,
                int page_total = 0);

}  // namespace reports
