#pragma once
// The suite's escape handler: asks whether to stop the running work.

namespace suite {

// Asks "Прервать?"; true stops the work.
bool stopit();
// Makes stopit the handler of the cancel token.
void install_stopit();

}  // namespace suite
