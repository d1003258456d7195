// The forms list of a printer and the byte packing of the system-call helpers.
#include "report/enum_printer_forms.h"
#include "report/win_api_support.h"

#include "report/printer_service.h"

#include <gtest/gtest.h>

namespace {

using reports::EnumPrinterForms;

const reports::PrinterForm* form_named(const EnumPrinterForms& f, const QString& name) {
    for (const auto& x : f.oFormList)
        if (x.FormName == name) return &x;
    return nullptr;
}

TEST(EnumPrinterForms, SizesOfA4InEachUnit) {
    struct Case {
        const char* unit;
        int decimals;
        double width, height;
    };
    for (const Case& c :
         {Case{"Metric", 2, 21, 29.7}, Case{"english", 2, 8.27, 11.69}, Case{"Internal", 0, 210000, 297000}}) {
        EnumPrinterForms f(c.unit, c.decimals);
        ASSERT_TRUE(f.GetFormList(report::builtin_pdf_printer(), QStringLiteral("a4")))
            << f.cErrorMessage.toStdString();
        const auto* a4 = form_named(f, QStringLiteral("A4"));
        ASSERT_NE(a4, nullptr);
        EXPECT_DOUBLE_EQ(a4->Width, c.width) << c.unit;
        EXPECT_DOUBLE_EQ(a4->Height, c.height) << c.unit;
        EXPECT_TRUE(a4->IsSupported);
        EXPECT_EQ(f.nFormNumber, a4->FormId);  // found in other letter case
        EXPECT_EQ(f.oFormList[size_t(a4->FormId - 1)].FormName, "A4");
    }
}

TEST(EnumPrinterForms, AnUnknownUnitIsIgnoredAndAnUnknownPrinterFails) {
    EnumPrinterForms f(QStringLiteral("Metric"), 1);
    f.set_unit(QStringLiteral("Furlongs"));
    EXPECT_EQ(f.unit(), "Metric");
    EXPECT_EQ(f.coefficient(), 10000);
    EXPECT_FALSE(f.GetFormList(QStringLiteral("Нет такого принтера")));
    EXPECT_EQ(f.cErrorMessage, "Unable to get printer handle for 'Нет такого принтера");
    EXPECT_FALSE(f.cApiErrorMessage.isEmpty());
    EXPECT_TRUE(f.oFormList.empty());
    EXPECT_FALSE(EnumPrinterForms::isdotmatrix(report::builtin_pdf_printer()));
}

TEST(WinApiSupport, NumbersPackedLittleEndian) {
    using reports::WinApiSupport;
    EXPECT_EQ(WinApiSupport::Num2Long(258), QByteArray("\x02\x01\x00\x00", 4));
    EXPECT_EQ(WinApiSupport::Num2Long(-1), QByteArray("\xff\xff\xff\xff", 4));
    EXPECT_EQ(WinApiSupport::Long2Num(WinApiSupport::Num2Long(-123456.9)), -123456);
    EXPECT_EQ(WinApiSupport::Long2Num(QByteArray("\x01", 1)), 0);
    EXPECT_EQ(WinApiSupport::Short2Num(QByteArray("\xff\xfe", 2)), 0xfeff);
}

}  // namespace
