#pragma once
// The report engine's settings that a previewer installs itself into and
// takes out again: its preview application and output application (the
// names of the routines it hands previews and listener requests to), its
// report behaviour level, and the procedure files and class libraries the
// program has made current. Level 90 runs reports through listeners; level
// 80 is the older listener-less output (what a dot-matrix printer is driven
// through): a run then tells no listener what it draws.

#include <QString>
#include <QStringList>
#include <functional>

namespace report {

class PreviewWindow;

enum ReportBehavior { behavior_old = 80, behavior_listeners = 90 };

struct EngineSettings {
    QString preview_application;
    QString output_application;
    int report_behavior = behavior_listeners;
    QStringList procedure_files;
    QStringList class_libraries;
    // What the preview application does with a preview window that shows
    // without an extension of its own (empty: the window stays as it is).
    std::function<void(PreviewWindow&)> preview_routine;
};

EngineSettings& engine();
// Whether the runs go through listeners (behaviour 90 or above).
inline bool runs_through_listeners() { return engine().report_behavior >= behavior_listeners; }

}  // namespace report
