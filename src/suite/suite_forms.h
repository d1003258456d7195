#pragma once
// The suite's windows and stand-ins, registered with the form registry: the
// start program and the test fixtures call it once before they open windows.

namespace suite {

void register_suite_forms();

}  // namespace suite
