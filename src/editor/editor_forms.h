#pragma once
// Registers the cell editor windows with the window registry.

namespace editor {
void register_editor_forms();
}
