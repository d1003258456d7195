/*
 * Opens the help and composes the F9 notice about the active window and work area.
 */
#include "import/hotkeys.h"

#include "core/conv.h"
#include "core/paths.h"
#include "core/program_settings.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/form.h"
#include "ui/forms.h"
#include "ui/prompts.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace textimport {

namespace {

UrlOpener& url_opener() {
    // Empty until set_url_opener fills it; conthelp then falls through to the desktop's own
    // opener.
    static UrlOpener o;
    return o;
}

}  // namespace

void set_url_opener(UrlOpener opener) { url_opener() = std::move(opener); }

void conthelp() {
    QString address = core::program_settings().help_address.trimmed();
    // The configured address wins over the installed page; with neither, the user gets a message
    // and nothing is opened.
    if (address.isEmpty()) {
        const QString page = core::find_file(QStringLiteral("help/index.html"));
        if (!page.isEmpty()) address = QUrl::fromLocalFile(page).toString();
    }
    if (address.isEmpty()) {
        ui::prompts().wait(QStringLiteral("Справка не установлена: укажите её адрес в настройках программы (help)"), 3);
        return;
    }
    if (url_opener()) {
        url_opener()(address);
        return;
    }
    // fromUserInput also accepts an address typed without a scheme.
    const QUrl url = QUrl::fromUserInput(address);
    QDesktopServices::openUrl(url);
}

QString f9_text() {
    ui::Form* front = ui::forms().active();
    QString window = front ? front->name() : QString();
    tables::Session& s = tables::current_session();
    const int area = s.selected_area();
    tables::Cursor* c = s.cursor(area);
    // Without an active window its name is empty, and an area without a table ends the text after
    // the blank.
    return QStringLiteral("Окно: ") + window + QStringLiteral("   Область: ") + core::str(area, 3) + u' ' +
           (c ? QDir::toNativeSeparators(c->dbf_path()) : QString());
}

}  // namespace textimport
