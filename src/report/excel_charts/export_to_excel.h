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

// The export library's variant classes: the same export with their own
// sheet and audit-file entry (no window of this program calls them):
//   export_excel_3     data from sheet row 5 numbered from 1; texts whole;
//                      no data-cell format; the audit file in the host's
//                      session `para`; node image "Excel"; status line kept.
//   excel_to_export_2  as export_excel_3, but data from row 4 numbered from
//                      0 and node image "File".
//   excel_to_export4   xlsx only; numbers as whole-unit texts; the PRIMECH
//                      column bold, italic, underlined by the row's TITUL,
//                      OBHEE, ITOG; the audit file is the host's `cselect`
//                      in its own session; the new node is not selected.
class export_excel_3 : public export_to_excel {
    Q_OBJECT
public:
    explicit export_excel_3(QObject* host = nullptr);
    bool export_(const QVariant& source = {}, const QString& caption = {}, const QVariant& mode = {},
                 const QVariant& captions = {}, const QString& fform = {}) override;
};

class excel_to_export_2 : public QObject {
    Q_OBJECT
public:
    explicit excel_to_export_2(QObject* host = nullptr);
    Q_INVOKABLE bool export_(const QVariant& source = {}, const QString& caption = {}, const QVariant& mode = {},
                             const QVariant& captions = {});
};

class excel_to_export4 : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool nstr4 MEMBER nstr4)
    Q_PROPERTY(bool asrtf MEMBER asrtf)
    Q_PROPERTY(bool otext MEMBER otext)
    Q_PROPERTY(bool otext2 MEMBER otext2)
    Q_PROPERTY(bool nlenfile MEMBER nlenfile)
    Q_PROPERTY(bool otext0 MEMBER otext0)
    Q_PROPERTY(bool ncharlen MEMBER ncharlen)
public:
    explicit excel_to_export4(QObject* host = nullptr);
    bool nstr4 = false, asrtf = false, otext = false, otext2 = false, nlenfile = false, otext0 = false,
         ncharlen = false;
    Q_INVOKABLE bool export_(const QVariant& source = {}, const QString& caption = {}, const QVariant& mode = {},
                             const QVariant& captions = {}, const QString& fform = {});
};

// The converter program for ".xls" (LibreOffice's soffice on the path, else "").
QString xls_converter();
// Sets the converter; "none" means there is none, "" looks on the path again.
void set_xls_converter(const QString& program);

// Converts an xlsx workbook into a real .xls at target with the converter;
// false (target untouched) when there is no converter or it failed.
bool convert_to_xls(const QString& xlsx, const QString& target);

}  // namespace reports
