/*
 * Ties the form name asql2 to a factory creating Sql21.
 */
#include "ifrs/ifrs_forms.h"

#include "ifrs/asql2.h"
#include "ui/forms.h"

namespace ifrs {

void register_ifrs_forms() {
    ui::forms().register_form(QStringLiteral("asql2"), [] { return new Sql21; });
}

}  // namespace ifrs
