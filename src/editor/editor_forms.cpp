#include "editor/editor_forms.h"

namespace editor {

void register_editor_forms() {}

}  // namespace editor
