#pragma once
// Printing the pages of a report run on a printer of the system.

#include <QString>

namespace report {
class PageSource;
}

namespace reports {

// Every page onto the named printer as one job; false when it cannot print.
bool print_pages(report::PageSource& pages, const QString& printer, const QString& job_name);

}  // namespace reports
