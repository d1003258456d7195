/*
 * Brings the program up in a fixed order: one-time installations, settings file, frame, the
 * suite's start-up, the audit window if registered, the import window, then the event loop.
 * g_ended ties end_program to this sequence: it is cleared near the start and checked once the
 * windows have been opened, so a program ended while starting does not go on into the loop.
 */
#include "shell/panestart.h"

#include "shell/formdialiog.h"

#include "core/error.h"
#include "core/paths.h"
#include "core/program_settings.h"
#include "core/saved_vars.h"
#include "core/vars.h"
#include "shell/damaged_tables.h"
#include "shell/data_session_window.h"
#include "shell/ende.h"
#include "shell/text_commands.h"
#include "shell/errorhan.h"
#include "shell/program_functions.h"
#include "shell/rmok.h"
#include "shell/rmok2.h"
#include "shell/rmyn.h"
#include "suite/start2.h"
#include "ui/esc_watcher.h"
#include "ui/fonts.h"
#include "ui/forms.h"
#include "ui/frame.h"
#include "ui/graphics.h"
#include "ui/guard.h"
#include "ui/hot_keys.h"
#include "ui/members.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QDir>
#include <QMenuBar>

namespace shell {

namespace {
bool g_ended = false;
}

void register_shell_forms() {
    ui::forms().register_form(QStringLiteral("datasession"), [] { return new DataSessionWindow; });
    ui::forms().register_form(QStringLiteral("RMYN"), [] { return new RMYN; });
    ui::forms().register_form(QStringLiteral("RMOK"), [] { return new RMOK; });
    ui::forms().register_form(QStringLiteral("RMOK2"), [] { return new RMOK2; });
    register_ende();
    register_text_commands();
    register_framework_forms();
}

void install_shell() {
    static bool done = false;
    if (done) return;
    // Set before the work starts, so a nested call also returns at once.
    done = true;
    install_error_handler();
    install_damage_notice();
    ui::install_font_substitutes();
    ui::install_esc_watcher();
    register_program_functions();
    ui::install_member_resolver();
    register_shell_forms();
}

bool read_program_settings() {
    try {
        core::install_program_settings(core::load_program_settings());
        return true;
    } catch (const core::Error& e) {
        // Empty settings are installed so that the defaults hold. panestart_prepare ignores the
        // false returned below, so a damaged file does not stop the start-up.
        core::install_program_settings({});
        ui::prompts().box(QStringLiteral("Файл настроек программы %1 повреждён, действуют настройки по умолчанию.\r%2")
                              .arg(QDir::toNativeSeparators(core::program_settings_path()), e.message()),
                          QStringLiteral("сообщение"), ui::Icon::Exclamation);
        return false;
    }
}

bool panestart_prepare(ui::Frame* frame, const StartOptions& options) {
    install_shell();
    g_ended = false;
    // The drive map first: the suite's settings may name Windows paths.
    read_program_settings();
    // 1-3: no command window here; the frame with its maximise button, icon
    // and an empty menu bar.
    frame->setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    frame->setWindowIcon(ui::graphic(QStringLiteral("upload.ico")));
    QApplication::setWindowIcon(frame->windowIcon());
    frame->menuBar()->clear();
    frame->resize(1024, 720);
    frame->show();
    // 4: the suite's start-up.
    if (!suite::start2(suite::Start2Options{options.workdir})) return false;
    frame->setWindowTitle(core::vars().text(QStringLiteral("NameApp")));
    // 5: F8 everywhere in the program.
    ui::bind_key(QKeySequence(Qt::Key_F8), [] { show_data_session(); });
    // 6-8
    ui::set_overwrite_confirmation(false);
    frame->set_closable(false);
    core::vars().declare_public(QStringLiteral("lname"), core::Value::number(0, 10, 0));
    // The audit file's main window, under the name the settings give it.
    if (ui::forms().is_registered(QStringLiteral("auditmain"))) {
        // The result is ignored here, unlike that of Importexp below: the import window is still
        // opened when guarded reports a failure.
        ui::guarded([] {
            const core::MMConst m = core::read_mmconst(core::default_folder() + QStringLiteral("MMConst"));
            QString name = m.get(QStringLiteral("mma1")).as_string().trimmed();
            ui::OpenOptions o;
            // The setting mma1 changes only the window's name, not the form that is opened; a
            // blank value falls back to auditmain.
            o.name = name.isEmpty() ? QStringLiteral("auditmain") : name;
            ui::forms().open(QStringLiteral("auditmain"), {}, o);
        });
    }
    // 9
    bool opened = ui::guarded([] { ui::forms().open(QStringLiteral("Importexp")); });
    // The flag is needed because QCoreApplication::exit has no effect on an event loop that is not
    // running yet; without it, an end requested while Importexp opens would be lost.
    return opened && !g_ended;
}

int panestart(ui::Frame* frame, const StartOptions& options) {
    // Ending the program on purpose during start-up gives exit code 0, a failed start-up gives 1.
    if (!panestart_prepare(frame, options)) return g_ended ? 0 : 1;
    return QApplication::exec();
}

void end_program() {
    g_ended = true;
    QCoreApplication::exit(0);
}

void show_data_session() {
    // An open window is refreshed and reused, so pressing F8 again does not add a second one. The
    // cast below relies on register_shell_forms tying the name datasession to DataSessionWindow.
    const QList<ui::Form*> open = ui::forms().find_by_class(QStringLiteral("datasession"));
    if (!open.isEmpty()) {
        static_cast<DataSessionWindow*>(open.first())->refresh();
        open.first()->show_by_kind();
        return;
    }
    ui::forms().open(QStringLiteral("datasession"));
}

}  // namespace shell
