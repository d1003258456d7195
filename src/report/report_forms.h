#pragma once
// Registers the report road's windows and the classes other layers make by
// name (the browse windows' report builder, the previewer's listener and
// extension).

namespace reports {

void register_report_forms();

}  // namespace reports
