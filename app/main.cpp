// auditdesk: builds the application and its frame, then hands over to the
// start program, which runs the one event loop.

#include "browse/browse_windows.h"
#include "query/query_forms.h"
#include "editor/editor_forms.h"
#include "filetools/filetools_forms.h"
#include "grid/grid_window.h"
#include "ifrs/ifrs_forms.h"
#include "import/import_forms.h"
#include "report/report_forms.h"
#include "shell/panestart.h"
#include "suite/suite_forms.h"
#include "ui/frame.h"
#include "ui/guard.h"
#include "core/version.h"

#include <QCommandLineParser>
#include <QDir>

// Builds the application object, parses the command line, has each feature area register its
// forms, then gives the frame and the start options to shell::panestart, whose result becomes the
// exit status. The application object comes first because Qt widgets and the parser depend on it,
// and the frame, declared later, is destroyed before it.
int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("auditdesk"));
    QCoreApplication::setApplicationVersion(core::program_version());
    ui::install_qt_translation();

    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral("auditdesk"));
    args.addHelpOption();
    QCommandLineOption workdir(QStringLiteral("workdir"),
                               QStringLiteral("Working folder (default: one under the user's data folder)."),
                               QStringLiteral("DIR"));
    args.addOption(workdir);
    // Ends the program itself on --help or an unknown option, so in those cases no frame is built.
    args.process(app);

    ui::Frame frame;
    suite::register_suite_forms();
    textimport::register_import_forms();
    grid::register_grid_window();
    browse::register_browse_forms();
    query::register_query_forms();
    editor::register_editor_forms();
    filetools::register_filetools_forms();
    reports::register_report_forms();
    ifrs::register_ifrs_forms();
    shell::StartOptions options;
    // A relative folder is resolved against the current directory here: started in /home/u,
    // "--workdir data" gives /home/u/data.
    if (args.isSet(workdir)) options.workdir = QDir(args.value(workdir)).absolutePath();
    return shell::panestart(&frame, options);
}
