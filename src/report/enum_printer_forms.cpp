/*
 * Lists the paper forms of a printer with their sizes in a chosen unit. GetFormList drops the
 * previous result, takes the page sizes from the installed printer or, for the built-in PDF
 * printer, from Qt's own list, and passes each size through ConvertFormDimension. A failure
 * returns false with an empty list and both error texts set. Printer and form names given once are
 * kept and serve later calls that leave them empty.
 */
#include "report/enum_printer_forms.h"

#include "report/printer_service.h"

#include <QPageSize>
#include <QPrinterInfo>
#include <cmath>

namespace reports {

EnumPrinterForms::EnumPrinterForms(const QString& unit, int decimals, QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("EnumPrinterForms"));
    if (!unit.isEmpty()) set_unit(unit);
    // Decimals count only together with a unit; a negative number keeps the rounding already set.
    if (!unit.isEmpty() && decimals >= 0) nRound = decimals;
}

// The coefficient is the number of thousandths of a millimetre in one unit: 25400 for an inch,
// 10000 for a centimetre. An unknown name changes nothing, so the earlier unit stays in force.
void EnumPrinterForms::set_unit(const QString& unit) {
    const QString u = unit.trimmed().toLower();
    if (u == QLatin1String("internal")) {
        unit_ = QStringLiteral("Internal");
        coefficient_ = 1;
    } else if (u == QLatin1String("english")) {
        unit_ = QStringLiteral("English");
        coefficient_ = 25.4 * 1000;
    } else if (u == QLatin1String("metric")) {
        unit_ = QStringLiteral("Metric");
        coefficient_ = 10 * 1000;
    }
}

// Divides, then rounds to nRound decimals. With English units and 2 decimals, a width of 210000
// gives 210000 / 25400 = 8.2677, so 8.27.
double EnumPrinterForms::ConvertFormDimension(qint64 thousandths_mm) const {
    const double scale = std::pow(10.0, std::clamp(nRound, 0, 12));
    return std::round(double(thousandths_mm) / coefficient_ * scale) / scale;
}

void EnumPrinterForms::ClearErrors() {
    cErrorMessage.clear();
    cApiErrorMessage.clear();
}

bool EnumPrinterForms::GetFormList(const QString& printer, const QString& form) {
    if (!printer.isEmpty()) cPrinterName = printer;
    if (!form.isEmpty()) cFormName = form;
    ClearErrors();
    nFormNumber = 0;
    oFormList.clear();

    // The default printer serves this call only; cPrinterName stays empty, so a later call asks
    // for the default again.
    const QString name = cPrinterName.isEmpty() ? report::printer_service().default_printer() : cPrinterName;
    QList<QPageSize> sizes;
    const QPrinterInfo info = name.isEmpty() ? QPrinterInfo() : QPrinterInfo::printerInfo(name);
    if (!info.isNull()) {
        sizes = info.supportedPageSizes();
        if (sizes.isEmpty()) {
            cErrorMessage = QStringLiteral("Unable to Enumerate Forms");
            cApiErrorMessage =
                QStringLiteral("1784    The supplied user buffer is not valid for the requested operation.");
            return false;
        }
    } else if (!name.isEmpty() && name.compare(report::builtin_pdf_printer(), Qt::CaseInsensitive) == 0) {
        // Walks all of Qt's page size ids and keeps the valid ones that also have a Windows paper
        // number.
        for (int id = 0; id <= QPageSize::LastPageSize; ++id) {
            const QPageSize s{QPageSize::PageSizeId(id)};
            if (s.isValid() && s.windowsId() > 0) sizes.push_back(s);
        }
    } else {
        cErrorMessage = QStringLiteral("Unable to get printer handle for '") + name;
        cApiErrorMessage = QStringLiteral("1801    The printer name is invalid.");
        return false;
    }
    int i = 0;
    for (const QPageSize& s : sizes) {
        PrinterForm f;
        f.FormId = ++i;
        f.FormFlags = s.id() == QPageSize::Custom ? 1 : 0;
        f.FormName = s.name();
        const QSizeF mm = s.size(QPageSize::Millimeter);
        const qint64 w = std::llround(mm.width() * 1000), h = std::llround(mm.height() * 1000);
        f.Width = ConvertFormDimension(w);
        f.Height = ConvertFormDimension(h);
        f.Right = f.Width;
        f.Bottom = f.Height;
        // Every form listed is one the printer takes.
        f.IsSupported = true;
        // nFormNumber counts from 1 and stays 0 when no name matches; the test for 0 makes the
        // first of several equal names win.
        if (!cFormName.isEmpty() && f.FormName.compare(cFormName, Qt::CaseInsensitive) == 0 && nFormNumber == 0)
            nFormNumber = i;
        oFormList.push_back(f);
    }
    return true;
}

bool EnumPrinterForms::isdotmatrix(const QString&) { return false; }

}  // namespace reports
