/*
 * Writes one table of a session to a text file and then lets its window go. Init reads alias and
 * session from the arguments, asks choose_file for a path, calls write and logs the outcome; the
 * window itself offers no controls. write can be called without a window: it fills a temporary
 * file, swaps it in for the target and tells the user how it ended, so a caller needs only its
 * true or false.
 */
#include "suite/expor.h"

#include "core/cancel.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"
#include "suite/suite_log.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "tables/text_transfer.h"
#include "ui/forms.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QJsonObject>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>

namespace suite {

namespace {

const QString title = QStringLiteral("Экспорт таблицы");

QString default_choose_file(const QString& caption, const QString& proposed) {
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, proposed,
                                        QStringLiteral("Текст (*.txt);;Все файлы (*)"));
}

// A missing argument reads as logical false, which is neither text nor number, so Init falls back
// on its defaults.
core::Value arg(const std::vector<core::Value>& args, size_t i) {
    return i < args.size() ? args[i] : core::Value::logical(false);
}

}  // namespace

std::function<QString(const QString&, const QString&)> expor::choose_file = default_choose_file;

// The flag picks the form's name and nothing else; both forms write the same text.
expor::expor(bool with_xml) : ui::Form(with_xml ? QStringLiteral("exporn") : QStringLiteral("expor")) {
    set_window_kind(ui::WindowKind::TopLevel);
}

bool expor::write(int session, const QString& alias, const QString& path) {
    ui::Prompts& p = ui::prompts();
    tables::Cursor* c = nullptr;
    try {
        // An error here is swallowed so that a bad session and an unknown alias end in the same
        // message below.
        c = tables::session(session).cursor(alias);
    } catch (const core::Error&) {}
    if (!c) {
        p.box(QStringLiteral("Не найден источник данных: ") + alias, title, ui::Icon::Stop);
        return false;
    }
    const QFileInfo target(path);
    // The temporary file lies in the target's own folder, so the later rename stays on one volume.
    // The unique name keeps two exports into one folder apart.
    const QString part =
        target.absoluteDir().filePath(QStringLiteral(".") + core::unique_name() + QStringLiteral(".part"));
    tables::TransferResult r;
    try {
        // Lives until the end of the try block, so Esc is heard during the whole copy and arrives
        // below as Abandon.
        core::EscInterrupts esc;
        ui::ProgressPacer pace;
        tables::CopyOptions o;
        // A total of 0 or less means the row count is not known, and the text then gives the rows
        // done alone. The pacer decides when the message is really built and shown.
        o.progress = [&](qint64 done, qint64 total) {
            pace.step([&] {
                p.wait(total > 0 ? QStringLiteral("Экспорт в файл: %1 из %2 строк").arg(done).arg(total)
                                 : QStringLiteral("Экспорт в файл: %1 строк").arg(done));
            });
        };
        r = tables::copy_delimited(*c, part, o);
        // QFile::rename does not overwrite, so the old file has to go first. This comes after the
        // copy, so a copy that fails has not touched it.
        if (target.exists() && !QFile::remove(target.absoluteFilePath()))
            throw core::Error(core::err::access_denied, QStringLiteral("файл занят или защищён от записи"));
        if (!QFile::rename(part, target.absoluteFilePath()))
            throw core::Error(core::err::access_denied, QStringLiteral("файл не создан"));
    } catch (const core::Abandon&) {
        // Stopping by Esc is the user's own wish: a short notice replaces the error box.
        QFile::remove(part);
        p.wait_clear();
        p.wait(QStringLiteral("Экспорт прерван, файл не записан"), 2);
        return false;
    } catch (const core::Error& e) {
        QFile::remove(part);
        p.wait_clear();
        p.box(QStringLiteral("Файл %1 не записан\r%2").arg(QDir::toNativeSeparators(path), e.message()), title,
              ui::Icon::Stop);
        return false;
    }
    p.wait_clear();
    QString text = QStringLiteral("Записано строк: %1\rФайл: %2").arg(r.rows).arg(QDir::toNativeSeparators(path));
    // A result that is not clean still counts as written: the file stays, the summary is added and
    // the icon turns to a warning.
    if (!r.clean()) text += u'\r' + r.summary();
    p.box(text, title, r.clean() ? ui::Icon::Information : ui::Icon::Exclamation);
    return true;
}

bool expor::Init(const std::vector<core::Value>& args) {
    const core::Value source = arg(args, 0), session = arg(args, 3);
    const QString alias = source.is_text() ? source.as_string().trimmed() : QString();
    // A session that is missing, not a number or below 1 becomes 1.
    const int s = session.is_numeric() && session.as_double() >= 1 ? int(session.as_double()) : 1;
    set_data_session(s);
    set_caption(title + u' ' + alias);
    QJsonObject logged{{QStringLiteral("alias"), alias},
                       {QStringLiteral("opener"), arg(args, 1).is_text() ? arg(args, 1).as_string() : QString()},
                       {QStringLiteral("session"), s}};
    // Without a default folder the proposal stays empty; otherwise alias Trud proposes trud.txt in
    // that folder, and an empty alias export.txt.
    QString proposed = core::default_folder();
    if (!proposed.isEmpty())
        proposed = QDir(proposed).filePath(alias.isEmpty() ? QStringLiteral("export.txt")
                                                           : alias.toLower() + QStringLiteral(".txt"));
    const QString path = choose_file ? choose_file(title, proposed) : QString();
    logged.insert(QStringLiteral("file"), path);
    // A cancelled dialog leaves "written" out of the log, while a failed export logs it as false.
    if (!path.trimmed().isEmpty()) logged.insert(QStringLiteral("written"), write(s, alias, path.trimmed()));
    log_call(name(), QStringLiteral("open"), logged);
    // The work is done: the window does not stay.
    QTimer::singleShot(0, this, [this] { Release(); });
    // True after a cancel or a failed write as well: the release is queued and runs from the event
    // loop once Init has returned.
    return true;
}

void register_expor() {
    ui::forms().register_form(QStringLiteral("expor"), [] { return new expor(false); });
    ui::forms().register_form(QStringLiteral("exporn"), [] { return new expor(true); });
}

}  // namespace suite
