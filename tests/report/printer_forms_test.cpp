// The forms list of a printer and the byte packing of the system-call helpers.
#include "report/common/enum_printer_forms.h"
#include "report/common/win_api_support.h"

#include "core/scope_exit.h"
#include "report/common/preview_routines.h"
#include "report/printer_service.h"
#include "ui/scripted_prompts.h"

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

using reports::EnumPrinterForms;

// Gives a pointer into f.oFormList, good only while that list stays unchanged and f lives, or
// nullptr when no record matches. The comparison minds letter case, unlike the search GetFormList
// makes for its second argument.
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
    // The sizes are one A4 sheet in three units. Internal counts thousandths of a millimetre, so
    // 210 mm is 210000; divided by 10000 that is 21 cm, and 210 / 25.4 = 8.2677 in rounds to 8.27
    // at two decimals.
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
        // FormId counts from 1 while the list counts from 0, hence the minus one.
        EXPECT_EQ(f.oFormList[size_t(a4->FormId - 1)].FormName, "A4");
    }
}

TEST(EnumPrinterForms, AnUnknownUnitIsIgnoredAndAnUnknownPrinterFails) {
    EnumPrinterForms f(QStringLiteral("Metric"), 1);
    // A refused unit must leave both the unit and its coefficient as they were; a change to just
    // one of them would scale every later size wrongly.
    f.set_unit(QStringLiteral("Furlongs"));
    EXPECT_EQ(f.unit(), "Metric");
    // Internal units to a centimetre, the divisor that turns 210000 into 21.
    EXPECT_EQ(f.coefficient(), 10000);
    EXPECT_FALSE(f.GetFormList(QStringLiteral("Нет такого принтера")));
    EXPECT_EQ(f.cErrorMessage, "Unable to get printer handle for 'Нет такого принтера");
    EXPECT_FALSE(f.cApiErrorMessage.isEmpty());
    EXPECT_TRUE(f.oFormList.empty());
}

// One printer that takes A4 and Letter and has the given paper bins.
struct OnePrinter : report::PrinterService {
    // Set by a test before the call under test; left empty, the printer reports no bins.
    QList<int> bins;
    QStringList printers() const override { return {QStringLiteral("Office")}; }
    QString default_printer() const override { return QStringLiteral("Office"); }
    QList<QPageSize> page_sizes(const QString&) const override {
        return {QPageSize(QPageSize::A4), QPageSize(QPageSize::Letter)};
    }
    QList<int> paper_bins(const QString&) const override { return bins; }
};

// Overrides just the two name queries, which is enough to reach the "no printer" branch.
struct NoPrinter : report::PrinterService {
    QStringList printers() const override { return {}; }
    QString default_printer() const override { return {}; }
};

// Printer service, dialogs, prompts and default settings are global, so SetUp puts known ones in
// place and TearDown takes them out again; otherwise one test's printer or settings would leak
// into the next.
class PrinterRoutines : public ::testing::Test {
protected:
    void SetUp() override {
        ui::set_prompts(prompts);
        report::set_printer_service(&office);
        report::default_printer_settings() = {};
    }
    void TearDown() override {
        report::set_printer_properties_dialog({});
        report::set_printer_choice_dialog({});
        // The global service pointer refers to the member office, which dies with the fixture, so
        // it has to be cleared here.
        report::set_printer_service(nullptr);
        report::default_printer_settings() = {};
        ui::set_prompts(nullptr);
    }
    // Shared with the prompt system, so a test can still read the recorded boxes through this
    // pointer.
    std::shared_ptr<ui::ScriptedPrompts> prompts = std::make_shared<ui::ScriptedPrompts>();
    OnePrinter office;
};

TEST_F(PrinterRoutines, TheFormsThePrinterTakesAreMarkedAndAFormsPlaceIsItsPaperNumber) {
    EnumPrinterForms f(QStringLiteral("Metric"), 1);
    // No printer name is given, and the marks still come from Office, the one printer the service
    // knows.
    ASSERT_TRUE(f.GetFormList(QString(), QStringLiteral("a4")));
    // Guards the read of index 8 below. The list holds far more than the two papers Office takes,
    // since a form's place must equal its paper number.
    ASSERT_GE(f.oFormList.size(), 9u);
    EXPECT_EQ(f.oFormList[8].FormName, "A4");  // paper number 9
    EXPECT_EQ(f.nFormNumber, 9);
    QStringList supported;
    for (const auto& form : f.oFormList)
        if (form.IsSupported) supported << form.FormName;
    // The result follows the list and not the service: Letter is form 1 and A4 form 9, although
    // page_sizes names A4 first.
    EXPECT_EQ(supported, QStringList({QStringLiteral("Letter / ANSI A"), QStringLiteral("A4")}))
        << supported.join(u'|').toStdString();
    // A blank record, and a printer that lists no paper.
    const reports::PrinterForm blank = EnumPrinterForms::OneFormObj();
    EXPECT_EQ(blank.FormId, 0);
    EXPECT_TRUE(blank.FormName.isEmpty());
    EXPECT_FALSE(blank.IsSupported);
    struct Silent : OnePrinter {
        QList<QPageSize> page_sizes(const QString&) const override { return {}; }
    } silent;
    // The same printer name now answers with no paper sizes, which GetFormList has to treat as a
    // failure and not as an empty success.
    report::set_printer_service(&silent);
    EXPECT_FALSE(f.GetFormList());
    EXPECT_EQ(f.cErrorMessage, "DeviceCapabilities failed.");
    EXPECT_FALSE(f.cApiErrorMessage.isEmpty());
}

TEST_F(PrinterRoutines, ADotMatrixPrinterIsOneWithATractorFeedBin) {
    const struct {
        QList<int> bins;
        bool dot_matrix;
    } cases[] = {{{1, 2, 8}, true}, {{1, 2, 4, 7}, false}, {{}, false}};
    for (const auto& c : cases) {
        office.bins = c.bins;
        EXPECT_EQ(reports::isdotmatrix(QStringLiteral("Office")), c.dot_matrix) << c.bins.size();
    }
}

TEST_F(PrinterRoutines, ThePrinterDialogSetsTheDefaultSettingsUnlessCancelled) {
    int asked = 0;
    report::set_printer_properties_dialog([&](QPrinter& p, QWidget*) {
        ++asked;
        p.setPageSize(QPageSize(QPageSize::A5));
        p.setCopyCount(3);
        return asked > 1;  // the first is cancelled
    });
    EXPECT_FALSE(reports::setprinterprops());
    EXPECT_FALSE(report::default_printer_settings().set);
    EXPECT_TRUE(reports::setprinterprops());
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(report::default_printer_settings().set);
    EXPECT_EQ(report::default_printer_settings().page_size.id(), QPageSize::A5);
    EXPECT_EQ(report::default_printer_settings().copies, 3);
    // Printing on that printer takes them.
    QPrinter next;
    next.setPrinterName(QStringLiteral("Office"));
    // The name differs from the printer's own in letter case, and the settings must still apply.
    report::apply_default_printer_settings(next, QStringLiteral("office"));
    EXPECT_EQ(next.copyCount(), 3);
    // Nothing has been said so far, so the single box counted below can come only from the call
    // without a printer.
    EXPECT_TRUE(prompts->boxes().empty());
    // No printer at all, and a printer that cannot be opened: said, no dialog.
    NoPrinter none;
    report::set_printer_service(&none);
    EXPECT_FALSE(reports::setprinterprops());
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_EQ(prompts->boxes()[0].text, "No printer is installed.");
    EXPECT_EQ(asked, 2);
}

TEST_F(PrinterRoutines, FormDimensionsOfTheFormNumberAndOfAPrinterTheUserChooses) {
    // No form has a size of -1, so a value still at -1 after a call shows that the call left its
    // output alone.
    double w = -1, h = -1;
    reports::getformdimensions(QStringLiteral("Office"), 0, w, h);  // 0: form 9, A4
    EXPECT_DOUBLE_EQ(w, 210000);
    EXPECT_DOUBLE_EQ(h, 297000);
    // The first call wrote real sizes; without this reset the next check could not tell an
    // untouched output from a new one.
    w = h = -1;
    reports::getformdimensions(QStringLiteral("Office"), 4000, w, h);  // not in the list
    EXPECT_EQ(w, -1);
    reports::getformdimensions(QStringLiteral("Нет такого"), 9, w, h);
    EXPECT_EQ(w, -1);
    report::set_printer_choice_dialog([](QWidget*) { return QStringLiteral("Office"); });
    reports::getformdimensions(QString(), 1, w, h);
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_EQ(prompts->boxes()[0].title, "Printer Info");
    // Only the start is compared, because the form's full name is "Letter / ANSI A" and more text
    // follows it.
    EXPECT_TRUE(prompts->boxes()[0].text.startsWith(QStringLiteral("Printer: Office\rForm # 1 - Letter")))
        << prompts->boxes()[0].text.toStdString();
}

TEST(PreviewTexts, SystemErrorTextsAndTheRunTimeVersion) {
    // The expected text comes from the same system category at run time, so the check does not
    // depend on the platform's wording.
    EXPECT_EQ(reports::winapierrmsg(2), "2    " + QString::fromStdString(std::generic_category().message(2)));
    EXPECT_EQ(reports::runtime_service_level(QStringLiteral("09.00.0000.7423")), "SP2 HF3");
    EXPECT_EQ(reports::runtime_service_level(QStringLiteral("09.00.0000.5815")), "SP2");
    // A version without the four-part shape gives an empty text and no guess.
    EXPECT_EQ(reports::runtime_service_level(QStringLiteral("1.0")), "");
}

TEST(WinApiSupport, NumbersPackedLittleEndian) {
    using reports::WinApiSupport;
    // 258 is 0x0102, so the low byte 02 comes first. The length is passed because the text would
    // otherwise end at the first zero byte.
    EXPECT_EQ(WinApiSupport::Num2Long(258), QByteArray("\x02\x01\x00\x00", 4));
    EXPECT_EQ(WinApiSupport::Num2Long(-1), QByteArray("\xff\xff\xff\xff", 4));
    // The fraction is cut towards zero, giving -123456 and not -123457, and the sign survives the
    // round trip.
    EXPECT_EQ(WinApiSupport::Long2Num(WinApiSupport::Num2Long(-123456.9)), -123456);
    // Fewer than four bytes give 0; nothing is read past the end.
    EXPECT_EQ(WinApiSupport::Long2Num(QByteArray("\x01", 1)), 0);
    // The low byte ff plus fe times 256 is 65279; the result is unsigned, so it does not turn
    // negative.
    EXPECT_EQ(WinApiSupport::Short2Num(QByteArray("\xff\xfe", 2)), 0xfeff);
}

}  // namespace

namespace {

TEST(PreviewTexts, ThePageTextOfAnHtmlFileAndAWindowBroughtToTheFront) {
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.htm"));
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html><head><title>T</title></head><body><p>Итого: <b>12</b></p></body></html>");
    // Closing writes out the buffered text; the function under test opens the file by its path and
    // would otherwise find it empty or short.
    f.close();
    // The title T is absent, so only the body counts, and inline tags vanish without splitting the
    // text.
    EXPECT_EQ(reports::getinnertextfromhtml(page).trimmed(), "Итого: 12");
    EXPECT_EQ(reports::getinnertextfromhtml(dir.filePath(QStringLiteral("нет.htm"))), "");
    QWidget w;
    reports::bringwindowtofront(&w);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isMaximized());
    reports::bringwindowtofront(nullptr);  // nothing to bring
}

}  // namespace
