#include "suite/start2.h"

#include "core/error.h"
#include "core/file_replace.h"
#include "core/paths.h"
#include "core/saved_vars.h"
#include "core/temp_folders.h"
#include "core/vars.h"
#include "suite/audit_tables.h"
#include "suite/grid_style.h"
#include "suite/program_folders.h"
#include "suite/suite_log.h"
#include "suite/taskbar.h"
#include "tables/dbf_file.h"
#include "ui/prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace suite {

namespace {

QPointer<Taskbar> g_taskbar;

QString with_slash(QString p) {
    p = QDir::cleanPath(QDir(p).absolutePath());
    if (!p.endsWith(u'/')) p += u'/';
    return p;
}

core::MMConst first_settings(const QString& workdir) {
    const QString prog = program_folder_of(workdir);
    core::MMConst m;
    auto put = [&](const char* name, const core::Value& v) { m.values.emplace_back(QLatin1String(name), v); };
    put("mma1", core::Value::text(QStringLiteral("auditmain")));
    put("mma3", core::Value::text(QStringLiteral("t_trud")));
    put("mma4", core::Value::text(core::quote_folder(workdir)));
    put("mma5", core::Value::text(core::quote_folder(prog)));
    put("mma6", core::Value::text(QStringLiteral("t_trud")));
    put("mma7", core::Value::number(1, 1, 0));
    put("mma8", core::Value::text(QString()));
    put("mmpath_prog", core::Value::text(prog));
    // No server target until the user configures one.
    m.connection.server_on = false;
    return m;
}

// A working folder that holds nothing but what an unfinished first start
// leaves (the program folder with its empty folders, and the temporary files
// a crash may leave) is still new.
bool unfinished_first_start(const QString& workdir) {
    const QString prog = program_folder_of(workdir);
    const QFileInfoList top =
        QDir(workdir).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : top) {
        if (core::is_temporary_sibling(fi.fileName())) continue;
        if (!fi.isDir() || fi.isSymLink() || with_slash(fi.filePath()) != prog) return false;
    }
    QDirIterator it(prog, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!core::is_temporary_sibling(it.fileName())) return false;
    }
    return true;
}

// The settings must also name a program folder that is there: the import
// window makes it current, and a cut-off file (a value lost mid-line) would
// otherwise end the program with no word.
bool settings_readable(const QString& workdir, const QString& file, QString* why) {
    try {
        const core::MMConst m = core::read_mmconst(file);
        const QString prog = m.program_folder().trimmed();
        if (prog.isEmpty()) {
            *why = QStringLiteral("в нём не указана папка программы (mmpath_prog, mma5)");
            return false;
        }
        // The working folder's own program folder is made again if it has gone.
        if (with_slash(prog) != program_folder_of(workdir) && !QFileInfo(core::folder_path(prog)).isDir()) {
            *why = QStringLiteral("указанной в нём папки программы %1 нет").arg(QDir::toNativeSeparators(prog));
            return false;
        }
        return true;
    } catch (const core::Error& e) {
        *why = e.message();
        return false;
    }
}

// An audit-file table that does not open at all (cut off, or not a table)
// would stop the audit-file and import windows one after another.
bool audit_tables_open(const QString& workdir, QString* why) {
    for (const QString& name : audit_table_names()) {
        const QString path = workdir + name + QStringLiteral(".dbf");
        if (!QFileInfo::exists(path)) continue;  // made at start
        try {
            tables::DbfFile::open(path, tables::DbfFile::Mode::ReadOnly);
        } catch (const core::Error& e) {
            *why = e.message();
            return false;
        }
    }
    return true;
}

}  // namespace

QString default_workdir() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    return with_slash(base + QStringLiteral("/auditdesk"));
}

QString program_folder_of(const QString& workdir) { return with_slash(workdir + QStringLiteral("/program")); }

QString prepare_workdir(const QString& workdir_in) {
    const QString workdir = with_slash(workdir_in);
    if (!QDir().mkpath(workdir))
        throw core::Error(core::err::access_denied,
                          QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(workdir)));
    const QString prog = program_folder_of(workdir);
    for (const ProgramFolder& sub : program_folders) QDir().mkpath(prog + QLatin1String(sub.name));
    const QString file = workdir + QStringLiteral("MMConst");
    if (!QFileInfo::exists(file)) core::write_mmconst(file, first_settings(workdir));
    create_audit_tables(workdir);
    if (!QFileInfo::exists(workdir) || !QFileInfo(workdir).isWritable())
        throw core::Error(core::err::access_denied,
                          QStringLiteral("Нет доступа к папке %1").arg(QDir::toNativeSeparators(workdir)));
    return workdir;
}

bool start2(const Start2Options& options) {
    // What killed runs left in the temporary folders goes first.
    core::remove_stale_temp_folders();
    core::Vars& v = core::vars();
    v.declare_public(QStringLiteral("NameApp"), core::Value::text(QStringLiteral("auditdesk")));
    v.declare_public(QStringLiteral("MMmovable"), core::Value::number(1, 1, 0));
    if (!g_taskbar) g_taskbar = new Taskbar(QCoreApplication::instance());
    g_taskbar->dock_into_frame();
    v.declare_public(QStringLiteral("taskbar"), core::Value::object(g_taskbar));
    v.declare_public(QStringLiteral("a12"), core::Value::text(QString()));

    const QString fallback = default_workdir();
    QString workdir = options.workdir.isEmpty() ? fallback : with_slash(options.workdir);
    for (;;) {
        const QString file = workdir + QStringLiteral("MMConst");
        QString problem;
        const bool fresh = !QFileInfo::exists(file) && unfinished_first_start(workdir);
        if (!fresh && !QFileInfo::exists(file)) {
            problem = QStringLiteral("В папке %1 нет файла настроек MMConst.").arg(QDir::toNativeSeparators(workdir));
        } else if (QFileInfo::exists(file) && !settings_readable(workdir, file, &problem)) {
            problem = QStringLiteral("Файл настроек MMConst в папке %1 не читается:\r%2")
                          .arg(QDir::toNativeSeparators(workdir), problem);
        } else if (!fresh && !audit_tables_open(workdir, &problem)) {
            problem = QStringLiteral("Аудиторский файл в папке %1 не открывается:\r%2")
                          .arg(QDir::toNativeSeparators(workdir), problem);
        }
        if (problem.isEmpty()) {
            try {
                workdir = prepare_workdir(workdir);
                break;
            } catch (const core::Error& e) {
                problem = e.message();
            }
        }
        if (workdir == fallback) {
            ui::prompts().box(problem + QStringLiteral("\rПрограмма не может начать работу."), QStringLiteral("Ошибка"),
                              ui::Icon::Stop);
            log_call(QStringLiteral("start2"), QStringLiteral("refused"), {{QStringLiteral("problem"), problem}});
            return false;
        }
        const QString offer =
            problem + QStringLiteral("\rОткрыть папку по умолчанию %1?").arg(QDir::toNativeSeparators(fallback));
        if (!ui::prompts().ask_yes_no(offer, QStringLiteral("сообщение"), ui::Icon::Exclamation)) {
            log_call(QStringLiteral("start2"), QStringLiteral("refused"), {{QStringLiteral("problem"), problem}});
            return false;
        }
        workdir = fallback;
    }
    core::set_default_folder(workdir);
    // The grids keep their column layouts only while Grdstyle is open in
    // session 1: it opens here, made on a first start, for the whole run.
    QString prog = program_folder_of(workdir);
    try {
        const QString named = core::read_mmconst(workdir + QStringLiteral("MMConst")).program_folder().trimmed();
        if (!named.isEmpty()) prog = core::unquote_folder(named);
    } catch (const core::Error&) {}
    open_grdstyle(prog);
    log_call(QStringLiteral("start2"), QStringLiteral("start2"),
             {{QStringLiteral("workdir"), workdir},
              {QStringLiteral("NameApp"), v.text(QStringLiteral("NameApp"))},
              {QStringLiteral("MMmovable"), v.get(QStringLiteral("MMmovable")).as_double()}});
    return true;
}

Taskbar* taskbar() {
    if (g_taskbar) return g_taskbar;
    // Otherwise the one the suite's code reaches: the public variable of its name.
    return qobject_cast<Taskbar*>(core::vars().get_or(QStringLiteral("taskbar"), core::Value()).as_object());
}

}  // namespace suite
