#include "report/report_forms.h"

#include "report/preview_helper.h"
#include "ui/object_classes.h"

namespace reports {

void register_report_forms() {
    ui::register_object_class(QStringLiteral("PreviewHelper"), [](QObject* parent) -> QObject* {
        return new PreviewHelper(parent);
    });
}

}  // namespace reports
