#pragma once
// The previewer started as a program of its own: the entry with its one
// argument. The program's report windows never take this road (they make
// PreviewHelper themselves); it serves a caller that hands the previewer its
// set-up or asks it for a preview helper.
//
//   no argument, or a text naming a folder  set-up: the folder is kept on the
//                                           frame (PellixpreviewerPath), the
//                                           configuration object oPellixPreviewer
//                                           published there
//   "RELEASE" in any case                   removal: the configuration object
//                                           and the active helper go
//   any other text                          set-up without a folder
//   anything that is not a text             a new active helper _gopreview in
//                                           simplified mode (the old one released)

#include "core/value.h"

#include <QObject>

namespace reports {

class PreviewHelper;

// The previewer's output types.
enum class PellixOutput { printer = 0, preview = 1, pdf = 10, pdf_as_image = 11, rtf = 12, xls = 13, html = 14 };

// Returns the helper made in the preview-application case, else null.
PreviewHelper* pellix_previewer(const core::Value& argument = core::Value::null());

// The configuration object on the frame (null when none is published).
QObject* previewer_config();

}  // namespace reports
