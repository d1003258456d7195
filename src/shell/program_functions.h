#pragma once
// The shell's procedures that expressions call by name (index keys).

namespace shell {

// Registers Revers and NumToStr with the table engine's expressions.
void register_program_functions();

}  // namespace shell
