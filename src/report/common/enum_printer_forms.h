#pragma once
// EnumPrinterForms: the paper forms a printer knows, with their sizes in a
// chosen unit, and which of them the printer takes. The forms are the print
// server's standard forms in the order of their system paper numbers, so a
// form's place is its paper number; the printer's papers are the page sizes
// its driver lists (the built-in PDF printer takes every standard size). It
// never throws: a failure sets cErrorMessage and cApiErrorMessage and answers
// false.

#include <QObject>
#include <QString>
#include <vector>

namespace reports {

struct PrinterForm {
    int FormId = 0;  // place in the printer's list, from 1
    int FormFlags = 0;  // 0 built-in, 1 user-defined
    QString FormName;
    double Width = 0, Height = 0;  // paper, in the unit
    double Left = 0, Top = 0, Right = 0, Bottom = 0;  // printable area, in the unit
    bool IsSupported = false;
};

class EnumPrinterForms : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cPrinterName MEMBER cPrinterName)
    Q_PROPERTY(QString cUnit READ unit WRITE set_unit)
    Q_PROPERTY(int nRound MEMBER nRound)
    Q_PROPERTY(QString cErrorMessage MEMBER cErrorMessage)
    Q_PROPERTY(QString cApiErrorMessage MEMBER cApiErrorMessage)
    Q_PROPERTY(QString cFormName MEMBER cFormName)
    Q_PROPERTY(int nFormNumber MEMBER nFormNumber)
public:
    // With a unit given the unit is set (any of the three, in any case), with
    // decimals too.
    explicit EnumPrinterForms(const QString& unit = {}, int decimals = -1, QObject* parent = nullptr);

    QString cPrinterName;  // "": the default printer
    int nRound = 0;
    QString cErrorMessage, cApiErrorMessage;
    QString cFormName;
    int nFormNumber = 0;
    std::vector<PrinterForm> oFormList;

    QString unit() const { return unit_; }
    // "Internal" (thousandths of a millimetre), "English" (inches) or
    // "Metric" (centimetres); any other word leaves the unit as it was.
    void set_unit(const QString& unit);
    double coefficient() const { return coefficient_; }

    // Reads the forms of the printer (the given name replaces cPrinterName, a
    // given form name cFormName); nFormNumber is the named form's place.
    Q_INVOKABLE bool GetFormList(const QString& printer = {}, const QString& form = {});
    // A size in thousandths of a millimetre in the unit, rounded to nRound.
    double ConvertFormDimension(qint64 thousandths_mm) const;
    Q_INVOKABLE void ClearErrors();
    // Marks the forms whose place is among the printer's paper numbers (at
    // most 512 are asked for); false when the printer lists no paper.
    Q_INVOKABLE bool MarkSupportedForms();
    // A form record with every member at 0, empty or false.
    static PrinterForm OneFormObj() { return {}; }

private:
    QString unit_ = QStringLiteral("Internal");
    double coefficient_ = 1;
};

}  // namespace reports
