/*
 * Turns a reported error into a log entry and a question to the user. ErrorHan first brings the
 * folders back to the program folder, then builds the text once and uses it for both the log and
 * the box. A failed log does not stop the question, and a refusal leaves by throwing
 * core::Abandon. install_error_handler has to run before errors reach this path.
 */
#include "shell/errorhan.h"

#include "core/clock.h"
#include "core/codepage.h"
#include "core/conv.h"
#include "core/paths.h"
#include "core/secrets.h"
#include "core/vars.h"
#include "suite/hand_over_names.h"
#include "suite/program_folders.h"
#include "ui/prompts.h"

#include <QFile>

namespace shell {

namespace {

const QChar CR = u'\r';

}  // namespace

QString program_folder() {
    QString p = core::vars().text(QStringLiteral("path_prog")).trimmed();
    if (p.isEmpty()) return core::default_folder();
    // A path_prog that cannot be turned into a folder path is treated like an empty one, so
    // callers get a folder instead of an exception.
    try {
        return core::folder_path(p);
    } catch (const core::Error&) {
        return core::default_folder();
    }
}

void reset_to_program_folder() {
    const QString prog = program_folder();
    // tmpsubst and the search path take the program folder even when it cannot be made the default
    // one.
    core::vars().set(handover::tmpsubst, core::Value::text(core::quote_folder(prog)));
    try {
        core::set_default_folder(prog);
    } catch (const core::Error&) {
        // A program folder that has gone keeps the folder in force.
    }
    core::set_search_path(suite::standard_search_path(prog, QStringLiteral("/")));
}

QString error_text(const core::Error& e) {
    QString t = QStringLiteral("Код ошибки ") + core::str(e.number(), 10, 0) + CR;
    t += core::alltrim(core::mask_passwords(e.message())) + CR;
    t += QStringLiteral("Метод:    ") + e.method() + CR;
    const QString statement = core::mask_passwords(e.statement());
    if (e.line() >= 1 && e.line() <= 10000 && !statement.startsWith(QStringLiteral("..."))) {
        t += QStringLiteral("Строка:   ") + QString::number(e.line()) + CR;
        if (!statement.isEmpty()) t += statement + CR;
    }
    return t;
}

QByteArray error_log_entry(const QString& text, const QDateTime& at) {
    QString entry = CR;
    // The log's dates read day.month.year whatever form the current session
    // has (an import leaves slashes behind).
    entry += QStringLiteral("Дата: ") + at.date().toString(QStringLiteral("dd.MM.yyyy")) +
             QStringLiteral("   Время: ") + at.time().toString(QStringLiteral("hh:mm:ss"));
    entry += CR;
    entry += text;
    entry += QStringLiteral("\r\n");
    return core::to_cp1251(entry);
}

void ErrorHan(const core::Error& e) {
    ui::prompts().wait_clear();
    reset_to_program_folder();
    // These two errors end silently and the program goes on, but the folders have already been
    // reset.
    if (e.number() == core::err::invalid_path || e.number() == core::err::dir_exists) return;

    const QString text = error_text(e);
    bool logged = false;
    try {
        QString name = core::resolve_path(program_folder() + QStringLiteral("ERROR.HST"));
        QFile f(name);
        if (f.open(QIODevice::ReadWrite | QIODevice::Append)) {
            const QByteArray bytes = error_log_entry(text, core::now());
            logged = f.write(bytes) == bytes.size();
            f.close();
            // Buffered bytes may reach the disk only at close, so a full disk can show up here
            // although write() took every byte.
            logged = logged && f.error() == QFileDevice::NoError;
        }
    } catch (const core::Error&) {
        logged = false;
    }
    if (!logged) ui::prompts().wait(QStringLiteral("Невозможно открыть файл с листингом ошибок."));

    const auto answer = ui::prompts().box(text + CR + QStringLiteral("Продолжить выполнение программы?"),
                                          QStringLiteral("Ошибка"), ui::Icon::Stop, ui::Buttons::YesNo);
    // Any answer but Yes abandons the action.
    if (answer != ui::Answer::Yes) throw core::Abandon{};
}

void install_error_handler() {
    core::set_reporter(&ErrorHan);
    // This reporter shows the message alone: it writes no log, asks nothing and does not abandon.
    core::set_default_reporter([](const core::Error& e) {
        ui::prompts().box(core::mask_passwords(e.message()), QStringLiteral("Ошибка"), ui::Icon::Stop);
    });
}

}  // namespace shell
