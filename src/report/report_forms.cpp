#include "report/report_forms.h"

#include "report/custom_frx_goto_page_form.h"
#include "report/export_to_excel.h"
#include "report/preview_helper.h"
#include "report/pr_search.h"
#include "report/proof_sheet.h"
#include "ui/forms.h"
#include "ui/object_classes.h"

namespace reports {

void register_report_forms() {
    ui::register_object_class(QStringLiteral("PreviewHelper"),
                              [](QObject* parent) -> QObject* { return new PreviewHelper(parent); });
    ui::register_object_class(QStringLiteral("export_to_excel"),
                              [](QObject* parent) -> QObject* { return new export_to_excel(parent); });
    ui::forms().register_form(QStringLiteral("pr_search"), [] { return new pr_search; });
    ui::forms().register_form(QStringLiteral("frmSearch"), [] { return new pr_search; });
    ui::forms().register_form(QStringLiteral("CustomFrxGotoPageForm"), [] { return new CustomFrxGotoPageForm; });
    ui::forms().register_form(QStringLiteral("ProofSheet"), [] { return new ProofSheet; });
}

}  // namespace reports
