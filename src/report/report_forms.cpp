/*
 * Ties names to factories, so that other code can make report windows and objects without
 * including their headers. Windows go to the registry behind ui::forms() and are made without a
 * parent; other objects go to ui::register_object_class, and their factories receive one.
 * Registering makes none of them: each lambda runs when its name is asked for and returns a new
 * instance. The function must therefore have run before the first such request.
 */
#include "report/report_forms.h"

#include "report/excel_charts/chart_clipboard_window.h"
#include "report/excel_charts/chartssample_builder.h"
#include "report/listeners/ctrl_listener.h"
#include "report/extension/custom_frx_goto_page_form.h"
#include "report/designer_window.h"
#include "report/listeners/export_listener.h"
#include "report/excel_charts/export_to_excel.h"
#include "report/extension/extension_handler.h"
#include "report/extension/extension_handler_modi.h"
#include "report/excel_charts/grid_graph.h"
#include "report/listeners/pdf_ctrl_listener.h"
#include "report/extension/pr_search.h"
#include "report/mail/cdo2000.h"
#include "report/mail/email_defaults.h"
#include "report/mail/pr_adressbook.h"
#include "report/mail/pr_sendmail2.h"
#include "report/preview/preview_helper.h"
#include "report/preview/preview_helper_modi.h"
#include "report/extension/preview_settings_form.h"
#include "report/preview/output_config_form.h"
#include "report/extension/proof_sheet.h"
#include "report/preview/report_output.h"
#include "report/builder/rtf_layout.h"
#include "report/builder/tarreport.h"
#include "ui/forms.h"
#include "ui/object_classes.h"

namespace reports {

// The strings are the contract with the callers. Renaming a C++ class is caught by the compiler,
// but a changed string shows up only when somebody asks for the old name.
void register_report_forms() {
    // The spelled-out QObject* return type gives the object factories one signature, whatever
    // class they make.
    ui::register_object_class(QStringLiteral("PreviewHelper"),
                              [](QObject* parent) -> QObject* { return new PreviewHelper(parent); });
    ui::register_object_class(QStringLiteral("export_to_excel"),
                              [](QObject* parent) -> QObject* { return new export_to_excel(parent); });
    ui::register_object_class(QStringLiteral("export_excel_3"),
                              [](QObject* parent) -> QObject* { return new export_excel_3(parent); });
    // The spelling of these names is uneven: this one has an underscore before its digit,
    // "excel_to_export4" has none. Keep both exactly as they are.
    ui::register_object_class(QStringLiteral("excel_to_export_2"),
                              [](QObject* parent) -> QObject* { return new excel_to_export_2(parent); });
    ui::register_object_class(QStringLiteral("excel_to_export4"),
                              [](QObject* parent) -> QObject* { return new excel_to_export4(parent); });
    // Two names lead to the same class, and each request makes its own window, so a change to
    // pr_search affects the callers of both.
    ui::forms().register_form(QStringLiteral("pr_search"), [] { return new pr_search; });
    ui::forms().register_form(QStringLiteral("frmSearch"), [] { return new pr_search; });
    ui::forms().register_form(QStringLiteral("CustomFrxGotoPageForm"), [] { return new CustomFrxGotoPageForm; });
    ui::forms().register_form(QStringLiteral("ProofSheet"), [] { return new ProofSheet; });
    ui::forms().register_form(QStringLiteral("PreviewSettingsForm"), [] { return new PreviewSettingsForm; });
    ui::forms().register_form(QStringLiteral("OutputConfigForm"), [] { return new OutputConfigForm; });
    ui::register_object_class(QStringLiteral("tarreport"),
                              [](QObject* parent) -> QObject* { return new tarreport(parent); });
    // Registered beside PreviewHelper, so a caller can pick the design variant by name alone. Its
    // RunReport in turn opens the form "ReportDesigner", which is registered further down; the
    // order is harmless because that name is looked up only when a run starts.
    ui::register_object_class(QStringLiteral("PreviewHelperModi"),
                              [](QObject* parent) -> QObject* { return new PreviewHelperModi(parent); });
    // One class serves both layouts and learns from its first argument which one it is: asking for
    // "rtfSample" makes rtf_layout("rtfSample", parent). The name is captured by value because the
    // lambda is called long after the loop has ended.
    for (const char* layout : {"rtfSample5", "rtfSample"})
        ui::register_object_class(
            QLatin1String(layout),
            [name = QString::fromLatin1(layout)](QObject* parent) -> QObject* { return new rtf_layout(name, parent); });
    // PreviewHelperModi::RunReport opens this window by the same string and passes the definition
    // file as the only argument, so the two spellings must stay equal.
    ui::forms().register_form(QStringLiteral("ReportDesigner"), [] { return new report::DesignerWindow; });
    ui::register_object_class(QStringLiteral("ExportListener"),
                              [](QObject* p) -> QObject* { return new ExportListener(p); });
    ui::register_object_class(QStringLiteral("ReportListener"),
                              [](QObject* p) -> QObject* { return new ReportListener(p); });
    ui::register_object_class(QStringLiteral("XmlListener"), [](QObject* p) -> QObject* { return new XmlListener(p); });
    ui::register_object_class(QStringLiteral("HtmlListener"),
                              [](QObject* p) -> QObject* { return new HtmlListener(p); });
    ui::register_object_class(QStringLiteral("DebugListener"),
                              [](QObject* p) -> QObject* { return new DebugListener(p); });
    ui::register_object_class(QStringLiteral("CtrlListener"),
                              [](QObject* parent) -> QObject* { return new CtrlListener(parent); });
    // The registered name starts with a small letter, unlike the class PdfCtrlListener; search for
    // the string to find its users.
    ui::register_object_class(QStringLiteral("pdfCtrlListener"),
                              [](QObject* p) -> QObject* { return new PdfCtrlListener(p); });
    ui::register_object_class(QStringLiteral("ExtensionHandler"),
                              [](QObject* parent) -> QObject* { return new ExtensionHandler(parent); });
    ui::register_object_class(QStringLiteral("ExtensionHandlerModi"),
                              [](QObject* parent) -> QObject* { return new ExtensionHandlerModi(parent); });
    ui::register_object_class(QStringLiteral("grid_graph"),
                              [](QObject* parent) -> QObject* { return new grid_graph(parent); });
    ui::forms().register_form(QStringLiteral("chartssample_builder"), [] { return new chartssample_builder; });
    // The name has no likeness to the class, so searching for chart_clipboard_window does not find
    // code that opens it by name.
    ui::forms().register_form(QStringLiteral("_1i419lp8i"), [] { return new chart_clipboard_window; });
    // The mail classes are split between the registries: cdo2000 is an object with a parent, the
    // two that follow are windows.
    ui::register_object_class(QStringLiteral("cdo2000"), [](QObject* p) -> QObject* { return new cdo2000(p); });
    ui::forms().register_form(QStringLiteral("pr_sendmail2"), [] { return new pr_sendmail2; });
    ui::forms().register_form(QStringLiteral("pr_adressbook"), [] { return new pr_adressbook; });
    // This name makes an EmailDefaults, not a class of the same name, so whoever changes
    // EmailDefaults must look for users of "PreviewHelperNew" too.
    ui::register_object_class(QStringLiteral("PreviewHelperNew"),
                              [](QObject* p) -> QObject* { return new EmailDefaults(p); });
}

}  // namespace reports
