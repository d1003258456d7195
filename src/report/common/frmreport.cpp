/*
 * Gives the preview's dialogs their texts, icon and position. Texts and settings are asked of the
 * active previewer at each call; when there is none, or it throws a core::Error, the built-in
 * English text or the caller's fallback is used instead. The constructor fetches the icon this
 * way, while place_for is a separate step that centres the window.
 */
#include "report/common/frmreport.h"
#include "report/common/active_previewer.h"

#include "core/error.h"
#include "ui/graphics.h"
#include "ui/members.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QWidget>

namespace reports {

QObject* active_preview_helper() { return previewer::helper(); }

QString english_text(const QString& key) {
    static const QHash<QString, QString> texts = {
        {QStringLiteral("REPORTTITL"), QStringLiteral("Report")},
        {QStringLiteral("GOTOPG_CAP"), QStringLiteral("Go to page")},
        {QStringLiteral("GOTOPG_OK"), QStringLiteral("OK")},
        {QStringLiteral("CANCEL"), QStringLiteral("Cancel")},
        {QStringLiteral("FIND"), QStringLiteral("Find")},
        {QStringLiteral("FINDTEXT"), QStringLiteral("Text to find:")},
        {QStringLiteral("MINILABEL"), QStringLiteral("Pages %FP% to %LP%")},
        {QStringLiteral("MINIFIRSTT"), QStringLiteral("First pages")},
        {QStringLiteral("MINIPREVTI"), QStringLiteral("Previous pages")},
        {QStringLiteral("MININEXTTI"), QStringLiteral("Next pages")},
        {QStringLiteral("MINILASTTI"), QStringLiteral("Last pages")},
        {QStringLiteral("PAGECAPTIO"), QStringLiteral("Page")},
        {QStringLiteral("GLOBALPREV"), QStringLiteral("Pages at a glance")},
    };
    // The keys are stored in capitals, so the case of the given key does not matter; an unknown
    // key gives an empty string, not the key.
    return texts.value(key.toUpper());
}

QString preview_text(const QString& key) {
    if (QObject* helper = active_preview_helper()) {
        try {
            return ui::call_member(helper, QStringLiteral("GetLoc"), {core::Value::text(key)}).as_string();
        } catch (const core::Error&) {
            // A run object that gives no texts: the English one below.
        }
    }
    return english_text(key);
}

core::Value preview_member(const QString& name, const core::Value& fallback) {
    QObject* helper = active_preview_helper();
    if (!helper) return fallback;
    try {
        return ui::get_member(helper, name);
    } catch (const core::Error&) {
        return fallback;
    }
}

frmreport::frmreport(const QString& design_name, QWidget* parent) : ui::Form(design_name, parent) {
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // The name is trimmed so that one made of blanks also gets the default icon.
    QString icon = preview_member(QStringLiteral("cFormIcon"), core::Value::text({})).as_string().trimmed();
    if (icon.isEmpty()) icon = QStringLiteral("wwrite.ico");
    setWindowIcon(ui::graphic(icon));
}

// A view 800 wide starting at 100 and a window 300 wide give 100 + (400 - 150) = 350. A window
// wider than the view starts left of it: at 900 wide, 100 + (400 - 450) = 50.
QPoint frmreport::over_view_port(const QRect& view_port, const QSize& own) {
    return {view_port.left() + int(view_port.width() / 2.0 - own.width() / 2.0),
            view_port.top() + int(view_port.height() / 2.0 - own.height() / 2.0)};
}

bool frmreport::is_top_level_preview(QWidget* preview) {
    if (!preview) return false;
    // A ui::Form is judged by its own window kind; isWindow decides only for other widgets.
    if (auto* f = qobject_cast<ui::Form*>(preview)) return f->window_kind() == ui::WindowKind::TopLevel;
    return preview->isWindow();
}

// Uses the window's present size, so call it once that size is final; resizing afterwards leaves
// the window off centre.
void frmreport::place_for(QWidget* preview) {
    if (is_top_level_preview(preview)) {
        // The visible area of the preview on the screen: its client rectangle.
        const QRect view(preview->mapToGlobal(QPoint(0, 0)), preview->size());
        move(over_view_port(view, size()));
        return;
    }
    // A preview that is not top-level, or none at all, centres the window on the screen's
    // available area, which leaves out taskbars. With no screen to be found the window is not
    // moved.
    QScreen* s = preview ? preview->screen() : QGuiApplication::primaryScreen();
    if (!s) s = QGuiApplication::primaryScreen();
    if (s) move(over_view_port(s->availableGeometry(), size()));
}

}  // namespace reports
