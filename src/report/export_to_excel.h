#pragma once
// export_to_excel: the browse windows' member ToExcel. export writes the rows
// a grid shows (or an open alias's rows) into a workbook the user names,
// enters the workbook into the audit file under the node selected in the
// audit-file main window and opens it.
//
// A chosen ".xls" is converted from the written xlsx by the office suite's
// headless converter when there is one; without it the workbook is kept under
// the ".xlsx" name and the user is told so: xlsx content never goes out under
// an ".xls" name. Esc during the rows stops the export and leaves no file.

#include "shell/export_to_excel.h"

#include <QString>
#include <functional>

namespace reports {

class export_to_excel : public shell::export_to_excel {
    Q_OBJECT
public:
    explicit export_to_excel(QObject* host = nullptr);

    // loSource: a grid or an alias name (else the host's selected table);
    // lcCaption: the title in A1; lnModeView > 0: the progress window;
    // laCaption: header texts for an alias; fform: not read (the host's is).
    // False when there is no source or no workbook could be made (or the
    // export was stopped); true when the file dialog was cancelled; else
    // whether the workbook was opened.
    bool export_(const QVariant& source = {}, const QString& caption = {}, const QVariant& mode = {},
                 const QVariant& captions = {}, const QString& fform = {}) override;

    // Seams, replaced by tests and benchmarks: the save dialog (folder,
    // proposed name; "" when cancelled) and the opening of the workbook.
    static std::function<QString(const QString& folder, const QString& proposed)> choose_file;
    static std::function<bool(const QString& path)> open_file;
};

// The converter program for ".xls" (LibreOffice's soffice on the path, else "").
QString xls_converter();
// Sets the converter; "none" means there is none, "" looks on the path again.
void set_xls_converter(const QString& program);

// Converts an xlsx workbook into a real .xls at target with the converter;
// false (target untouched) when there is no converter or it failed.
bool convert_to_xls(const QString& xlsx, const QString& target);

}  // namespace reports
