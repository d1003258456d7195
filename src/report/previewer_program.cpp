/*
 * Acts on the kind of its one argument: null or text sets up or removes the configuration,
 * anything else yields a fresh PreviewHelper. The configuration lives as a child object and a
 * dynamic property of holder(), where previewer_config finds it again. The helper made here is
 * remembered in made(), which tells release_active how to let the active one go.
 */
#include "report/previewer_program.h"

#include "core/codepage.h"
#include "core/paths.h"
#include "core/vars.h"
#include "report/preview_helper.h"
#include "ui/frame.h"

#include <QPointer>

namespace reports {

namespace {

// Without the program's frame (a test, a tool) the set-up is kept here.
QObject& holder() {
    if (ui::frame()) return *ui::frame();
    static QObject h;
    return h;
}

// A QPointer turns null when the helper is deleted elsewhere, so the comparison in release_active
// never meets a stale address.
QPointer<PreviewHelper>& made() {
    static QPointer<PreviewHelper> h;
    return h;
}

void release_active() {
    if (PreviewHelper* h = active_preview()) {
        if (h == made())
            delete h;  // ours: it goes with its release
        else
            h->Destroy();
    }
}

void set_up(const QString& folder) {
    QObject& frame = holder();
    // The first folder wins: once the property is set, later set-ups leave it alone, while
    // _cLocalPath below takes the folder of the current call.
    if (!folder.isEmpty() && !frame.property("PellixpreviewerPath").isValid())
        frame.setProperty("PellixpreviewerPath", core::folder_path(folder));
    // The configuration object: members with a value; the rest are not set.
    delete previewer_config();
    auto* config = new QObject(&frame);
    config->setObjectName(QStringLiteral("oPellixPreviewer"));
    {
        PreviewHelper texts(nullptr, true);  // local: not published
        config->setProperty("cVersion", texts.cversion);
        config->setProperty("nVersion", texts.nversion);
        config->setProperty("_cLanguageFromDBF", texts.clanguage());
        config->setProperty("cCodePage", texts.GetLoc(QStringLiteral("CCODEPAGE")));
    }
    config->setProperty("_cLocalPath", folder);
    config->setProperty("lPrinted", false);
    config->setProperty("lEmailed", false);
    config->setProperty("lSaved", false);
    // Must follow the deletion above: the property holds a bare pointer, which does not turn null
    // when its object dies.
    frame.setProperty("oPellixPreviewer", QVariant::fromValue<QObject*>(config));
}

void remove() {
    QObject& frame = holder();
    delete previewer_config();
    frame.setProperty("oPellixPreviewer", QVariant());
    release_active();
}

}  // namespace

QObject* previewer_config() { return holder().property("oPellixPreviewer").value<QObject*>(); }

PreviewHelper* pellix_previewer(const core::Value& argument) {
    if (argument.is_null() || argument.is_text()) {
        const QString text = argument.is_text() ? argument.as_string().trimmed() : QString();
        // Compared after trimming and upper-casing, so " release " also removes. This test comes
        // before the folder test, so a folder of that name cannot be set up by its bare name.
        if (core::upper(text) == QLatin1String("RELEASE")) {
            remove();
            return nullptr;
        }
        QString folder;
        try {
            // A core::Error from the folder check counts as no folder, and the set-up still goes
            // ahead.
            if (!text.isEmpty() && core::folder_exists(text)) folder = text;
        } catch (const core::Error&) {}
        set_up(folder);
        return nullptr;
    }
    // Preview application: one active previewer, in simplified mode.
    release_active();
    auto* h = new PreviewHelper;
    h->lextended = false;
    h->nshowtoolbar = 2;
    h->UpdateProperties();
    // Remembered so that the next release deletes it. The caller's pointer is therefore good only
    // until then and must not be deleted twice.
    made() = h;
    return h;
}

}  // namespace reports
