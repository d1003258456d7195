#pragma once
// The folders of the program folder (program/ under the working folder): all
// are made on a first start; the standard search path and the import
// window's search path take some of them, in this order.

#include <QString>
#include <QStringList>

namespace suite {

struct ProgramFolder {
    const char* name;
    bool standard_path;  // on the search path the error handler and the program's end restore
    bool window_path;  // on the search path the import window adds when it opens
};

inline constexpr ProgramFolder program_folders[] = {
    {"data", true, false},    {"file", true, false}, {"form", true, true},   {"help", true, true},
    {"graphics", true, true}, {"libs", true, true},  {"menus", true, true},  {"pinstr", false, true},
    {"plugins", true, true},  {"prog", true, true},  {"report", true, true}, {"system", false, true},
    {"LOG", false, false},
};

// The folder of the program's own tools (the database explorer among them).
inline constexpr const char* tools_folder = "pinstr";

// prog + each folder of the standard search path, with `tail` after each.
inline QStringList standard_search_path(const QString& prog, const QString& tail = {}) {
    QStringList l;
    for (const ProgramFolder& f : program_folders)
        if (f.standard_path) l << prog + QLatin1String(f.name) + tail;
    return l;
}

// prog + each folder the import window puts on the search path.
inline QStringList window_search_path(const QString& prog) {
    QStringList l;
    for (const ProgramFolder& f : program_folders)
        if (f.window_path) l << prog + QLatin1String(f.name);
    return l;
}

}  // namespace suite
