#pragma once

namespace ifrs {

// Registers the IFRS windows with the form factory.
void register_ifrs_forms();

}  // namespace ifrs
