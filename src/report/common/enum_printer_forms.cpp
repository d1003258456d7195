/*
 * Builds a printer's list of paper forms from Qt's standard page sizes, then marks those the
 * printer service reports for it. GetFormList clears the results of the previous run, checks the
 * printer, fills oFormList in the chosen unit and ends with MarkSupportedForms. The unit and
 * nRound are applied while the list is filled, so set them first: a later change does not convert
 * forms already listed.
 */
#include "report/common/enum_printer_forms.h"

#include "report/common/preview_routines.h"
#include "report/printer_service.h"

#include <QPageSize>
#include <QPrinterInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>

namespace reports {

EnumPrinterForms::EnumPrinterForms(const QString& unit, int decimals, QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("EnumPrinterForms"));
    if (!unit.isEmpty()) set_unit(unit);
    // Decimals count only together with a unit, and a negative number leaves nRound at 0.
    if (!unit.isEmpty() && decimals >= 0) nRound = decimals;
}

void EnumPrinterForms::set_unit(const QString& unit) {
    const QString u = unit.trimmed().toLower();
    if (u == QLatin1String("internal")) {
        unit_ = QStringLiteral("Internal");
        coefficient_ = 1;
    } else if (u == QLatin1String("english")) {
        unit_ = QStringLiteral("English");
        // Thousandths of a millimetre in one inch, 25400; ConvertFormDimension divides by it.
        coefficient_ = 25.4 * 1000;
    } else if (u == QLatin1String("metric")) {
        unit_ = QStringLiteral("Metric");
        coefficient_ = 10 * 1000;
    }
}

// In English units 215900 / 25400 is 8.5: nRound 1 keeps 8.5, while nRound 0 gives 9, as
// std::round takes halves away from zero. The clamp makes a negative nRound act like 0.
double EnumPrinterForms::ConvertFormDimension(qint64 thousandths_mm) const {
    const double scale = std::pow(10.0, std::clamp(nRound, 0, 12));
    return std::round(double(thousandths_mm) / coefficient_ * scale) / scale;
}

void EnumPrinterForms::ClearErrors() {
    cErrorMessage.clear();
    cApiErrorMessage.clear();
}

namespace {

// The print server's forms, one for each system paper number from 1 in
// that order (48 and 49 are not forms), so a form's place is its number.
struct ServerForm {
    int number;
    QPageSize size;
};
const std::vector<ServerForm>& server_forms() {
    static const std::vector<ServerForm> forms = [] {
        std::vector<ServerForm> all;
        for (int w = 1; w <= 118; ++w) {
            if (w == 48 || w == 49) continue;
            const QPageSize::PageSizeId id = QPageSize::id(w);
            if (id != QPageSize::Custom)
                all.push_back({w, QPageSize(id)});
            else if (w == 14)  // Folio, 8.5 by 13 inches
                all.push_back(
                    {w, QPageSize(QSizeF(8.5, 13), QPageSize::Inch, QStringLiteral("Folio"), QPageSize::ExactMatch)});
        }
        return all;
    }();
    return forms;
}

qint64 thousandths(double mm) { return std::llround(mm * 1000); }

}  // namespace

// An empty argument keeps the name from before, so a form name once given is looked for again in
// later calls. The results are reset before the printer is checked, so an unknown printer leaves
// an empty list and nFormNumber 0.
bool EnumPrinterForms::GetFormList(const QString& printer, const QString& form) {
    if (!printer.isEmpty()) cPrinterName = printer;
    if (!form.isEmpty()) cFormName = form;
    ClearErrors();
    nFormNumber = 0;
    oFormList.clear();

    // The default printer's name is used but not stored in cPrinterName, so a later call follows a
    // changed default.
    const QString name = cPrinterName.isEmpty() ? report::printer_service().default_printer() : cPrinterName;
    if (name.isEmpty() || !report::printer_service().knows(name)) {
        cErrorMessage = QStringLiteral("Unable to get printer handle for '") + name;
        cApiErrorMessage = winapierrmsg(ENODEV);
        return false;
    }
    int i = 0;
    for (const ServerForm& sf : server_forms()) {
        PrinterForm f = OneFormObj();
        f.FormId = ++i;
        f.FormFlags = 0;  // a built-in form
        f.FormName = sf.size.name();
        const QSizeF mm = sf.size.size(QPageSize::Millimeter);
        f.Width = ConvertFormDimension(thousandths(mm.width()));
        f.Height = ConvertFormDimension(thousandths(mm.height()));
        // The whole sheet is the printable area of a server form.
        f.Right = f.Width;
        f.Bottom = f.Height;
        // The test for 0 keeps the first match; a name that matches no form leaves nFormNumber at
        // 0.
        if (!cFormName.isEmpty() && f.FormName.compare(cFormName, Qt::CaseInsensitive) == 0 && nFormNumber == 0)
            nFormNumber = i;
        oFormList.push_back(f);
    }
    // If this step fails the answer is false, yet oFormList stays filled, with no form marked as
    // supported.
    return MarkSupportedForms();
}

// Marks are only set here, not taken back, so forms marked by an earlier call stay marked until
// GetFormList rebuilds the list.
bool EnumPrinterForms::MarkSupportedForms() {
    const QString name = cPrinterName.isEmpty() ? report::printer_service().default_printer() : cPrinterName;
    QList<QPageSize> papers = report::printer_service().page_sizes(name);
    if (papers.size() > 512) papers.resize(512);  // the room the paper list has
    if (papers.isEmpty()) {
        cErrorMessage = QStringLiteral("DeviceCapabilities failed.");
        cApiErrorMessage = winapierrmsg(ENOTSUP);
        return false;
    }
    for (const QPageSize& p : papers) {
        // The form kept under the paper's number.
        const int number = p.windowsId();
        if (number > 0 && size_t(number) <= oFormList.size()) oFormList[size_t(number) - 1].IsSupported = true;
    }
    return true;
}

}  // namespace reports
