/*
 * Installs the previewer into the report engine, removes it, or makes the active preview helper;
 * pellix_previewer() picks one of the three from its argument. A set-up notes the engine's
 * settings as properties of the holder object, then PellixInitForm() registers listeners by output
 * type, publishes the configuration object and names the previewer as preview application. For a
 * window the engine shows, serve_preview() calls back into pellix_previewer() and ties the new
 * helper to that window. The notes have to be taken before the engine is changed, because the
 * removal restores from them. The language functions work on the published configuration object.
 */
#include "report/preview/previewer_program.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/vars.h"
#include "report/listeners/ctrl_listener.h"
#include "report/engine_settings.h"
#include "report/extension/extension_handler.h"
#include "report/preview/preview_helper.h"
#include "report/common/preview_routines.h"
#include "report/preview_window.h"
#include "report/printer_service.h"
#include "report/preview/report_output.h"
#include "tables/session.h"
#include "ui/frame.h"
#include "ui/members.h"
#include "ui/object_classes.h"
#include "ui/prompts.h"

#include <QFileInfo>
#include <QPointer>

namespace reports {

namespace {

// PellixInitForm() adds these two names to the engine's class libraries and clearsetclasslib()
// takes them out by comparing whole names, so both have to keep using the same constants.
const QString listener_library = QStringLiteral("_reportlistener");
const QString picture_library = QStringLiteral("_gdiplus");

// Without the program's frame (a test, a tool) the set-up is kept here.
QObject& holder() {
    // The frame is looked up at each call. Set-up and removal find each other's notes as long as
    // both get the same object here, so a frame that appears between them changes where the
    // properties are read.
    if (ui::frame()) return *ui::frame();
    static QObject h;
    return h;
}

// Marks the helper that pellix_previewer() made, so that release_active() can tell it from one
// made elsewhere. As a QPointer it turns null by itself when the helper dies with its window, so
// it never points at a deleted object.
QPointer<PreviewHelper>& made() {
    static QPointer<PreviewHelper> h;
    return h;
}

void release_active() {
    // A helper made elsewhere only has its Destroy() called and is not deleted here, since this
    // code does not own it. Deleting ours also clears the QPointer in made().
    if (PreviewHelper* h = active_preview()) {
        if (h == made())
            delete h;  // ours: it goes with its release
        else
            h->Destroy();
    }
}

// Qt drops a dynamic property when it is given an invalid QVariant, so setting QVariant() makes
// this answer false again. That is how remove() erases a note and lets the next set-up take a
// fresh one. A noted empty string is still valid and counts as present.
bool has(const QObject& o, const char* name) { return o.property(name).isValid(); }

// The variable names and the numbers they publish, for example _pellixrtf = 12. The same table
// drives the declaring in common_steps() and the releasing in remove(), so an entry added here is
// covered by both.
const struct {
    const char* name;
    PellixOutput type;
} output_variables[] = {
    {"_pellixpdf", PellixOutput::pdf},   {"_pellixpdfasimage", PellixOutput::pdf_as_image},
    {"_pellixrtf", PellixOutput::rtf},   {"_pellixxls", PellixOutput::xls},
    {"_pellixhtml", PellixOutput::html},
};

// Steps shared by the set-up and the removal: the output-type numbers, the
// engine's settings before the first set-up (noted by the set-up only, so
// that a second removal leaves nothing behind), the preview container let go.
void common_steps(bool note_engine) {
    // The one name _pellixpdf stands for the whole table: if it exists, none is declared again. A
    // removal without an earlier set-up passes here too, so it may declare the variables first and
    // release them a moment later in remove().
    if (!core::vars().exists(QStringLiteral("_pellixpdf")))
        for (const auto& v : output_variables)
            core::vars().declare_public(QLatin1String(v.name), core::Value::integer(int(v.type)));
    QObject& frame = holder();
    report::EngineSettings& e = report::engine();
    if (!note_engine) {
        clear_preview_cache();
        return;
    }
    // Noted only while no note exists. On a second set-up the engine already names the previewer
    // as its preview application; without this test that name would overwrite the original and the
    // removal would restore the previewer itself.
    if (!has(frame, "PellixpreviewerOrigPreview"))
        frame.setProperty("PellixpreviewerOrigPreview", e.preview_application);
    // Has to run before PellixInitForm(), which fills an empty output application with
    // PR_FRXOUTPUT. The empty string noted here is what the removal then puts back.
    if (!has(frame, "PellixpreviewerOrigOutput")) frame.setProperty("PellixpreviewerOrigOutput", e.output_application);
    if (!has(frame, "PellixpreviewerOrigReportBehavior"))
        frame.setProperty("PellixpreviewerOrigReportBehavior", e.report_behavior);
    clear_preview_cache();
}

void set_up(const QString& folder) {
    QObject& frame = holder();
    // The first folder given stays on the frame; a later set-up with another folder does not
    // replace it. PellixInitForm() still receives the later folder and keeps it as _cLocalPath in
    // the new configuration object.
    if (!folder.isEmpty() && !has(frame, "PellixpreviewerPath"))
        frame.setProperty("PellixpreviewerPath", core::folder_path(folder));
    common_steps(true);
    PellixInitForm(previewer_program_file(), folder);
}

void remove() {
    QObject& frame = holder();
    common_steps(false);
    // The keys are the PellixOutput numbers written as text, so a new output type needs its key
    // here as well or its listener would outlive the removal. The registry is asked for at each
    // turn and may be null, in which case nothing is removed.
    for (const char* key : {"1", "0", "10", "11", "12", "13", "14", "15"})
        if (ListenerRegistry* r = report_output_registry()) r->remove(QLatin1String(key));
    report::EngineSettings& e = report::engine();
    // The original comes back only while the engine still names the previewer; an application that
    // someone else has set since is left alone. The routine is cleared together with the name, as
    // otherwise the engine would keep a pointer to serve_preview().
    if (core::upper(e.preview_application).contains(QLatin1String("PELLIXPREVIEWER"))) {
        e.preview_application = frame.property("PellixpreviewerOrigPreview").toString();
        e.preview_routine = {};
        frame.setProperty("PellixpreviewerOrigPreview", QVariant());
    }
    if (core::upper(e.output_application).contains(QLatin1String("PR_FRXOUTPUT"))) {
        e.output_application = frame.property("PellixpreviewerOrigOutput").toString();
        frame.setProperty("PellixpreviewerOrigOutput", QVariant());
    }
    // The behaviour is a plain number with no name to recognise, so the presence of the note
    // decides. After one removal the note is gone, and a second removal leaves the engine's
    // behaviour as it is.
    const QVariant level = frame.property("PellixpreviewerOrigReportBehavior");
    if (level.isValid()) e.report_behavior = level.toInt();
    frame.setProperty("PellixpreviewerOrigReportBehavior", QVariant());
    for (const auto& v : output_variables)
        if (core::vars().exists(QLatin1String(v.name))) core::vars().release(QLatin1String(v.name));
    if (QObject* config = previewer_config()) {
        config->setProperty("_olang", QVariant());
        // Destroy is called by name, and an error from it is swallowed so that the delete below
        // still happens. The frame holds a bare pointer to this object, so its property has to be
        // cleared right after the delete, before previewer_config() is used again.
        try {
            ui::call_member(config, QStringLiteral("Destroy"), {});
        } catch (const core::Error&) {}
        delete config;
    }
    frame.setProperty("oPellixPreviewer", QVariant());
    clearsetproc();
    clearsetclasslib();
    release_active();
}

// A QVariant holding nullptr is valid, so the member exists and reads as null. An invalid
// QVariant() would remove the property instead, and the member would be missing.
void set_null(QObject* o, const char* name) { o->setProperty(name, QVariant::fromValue(nullptr)); }

// The configuration object with every member of its data model.
opp* make_config(PreviewHelper& local, const QString& folder) {
    // Owned by the holder object, so it goes with the frame unless a removal or a new set-up
    // deletes it first.
    auto* c = new opp(&holder());
    c->setObjectName(QStringLiteral("oPellixPreviewer"));
    static const char* const unset[] = {"cSuccessor",
                                        "lQuietMode",
                                        "lShowSearch",
                                        "lShowClose",
                                        "lShowSetup",
                                        "nThermType",
                                        "lOpenViewer",
                                        "lPrintVisible",
                                        "lShowPrintBtn",
                                        "lShowPageCount",
                                        "lSaveToFile",
                                        "lSendToEmail",
                                        "lShowMiniatures",
                                        "lPrinterPref",
                                        "lSaveAsImage",
                                        "lSaveAsHTML",
                                        "lSaveAsMHT",
                                        "lSaveAsRTF",
                                        "lSaveAsXLS",
                                        "lSaveAsPDF",
                                        "lSaveAsTXT",
                                        "nCanvasCount",
                                        "lEmailAuto",
                                        "cEmailType",
                                        "cEmailPRG",
                                        "lShowPrinters",
                                        "nEmailMode",
                                        "cSMTPUserName",
                                        "cSMTPPassword",
                                        "nSMTPPort",
                                        "cSMTPServer",
                                        "lSMTPUseSSL",
                                        "cEmailTo",
                                        "cEmailSubject",
                                        "cEmailBody",
                                        "cEmailFrom",
                                        "cEmailBodyFile",
                                        "cAttachments",
                                        "cSaveDefName",
                                        "cEmailCC",
                                        "cEmailBCC",
                                        "cEmailReplyTo",
                                        "nButtonSize",
                                        "cOutputPath",
                                        "nPrinterPropType",
                                        "lDirectPrint",
                                        "nSearchPages",
                                        "nZoomLevel",
                                        "nWindowState",
                                        "nDockType",
                                        "nMaxMiniatureDisplay",
                                        "nShowToolBar",
                                        "cFormIcon",
                                        "cTitle",
                                        "cToolbarTitle",
                                        "cAdressTable",
                                        "cAdressSearch",
                                        "cImgPrint",
                                        "cImgPrintPref",
                                        "cImgSave",
                                        "cImgClose",
                                        "cImgClose2",
                                        "cImgEmail",
                                        "cImgSetup",
                                        "cImgMiniatures",
                                        "cImgSearch",
                                        "cImgSearchAgain",
                                        "cImgSearchBack",
                                        "cImgPrintBig",
                                        "cImgPrintPrefBig",
                                        "cImgSaveBig",
                                        "cImgCloseBig",
                                        "cImgClose2Big",
                                        "cImgEmailBig",
                                        "cImgSetupBig",
                                        "cImgMiniaturesBig",
                                        "cImgSearchBig",
                                        "cImgSearchAgainBig",
                                        "cImgSearchBackBig",
                                        "lPDFEmbedFonts",
                                        "lPDFCanPrint",
                                        "lPDFCanEdit",
                                        "lPDFCanCopy",
                                        "lPDFCanAddNotes",
                                        "lPDFEncryptDocument",
                                        "lPDFAsImage",
                                        "cPDFMasterPassword",
                                        "cPDFUserPassword",
                                        "cPDFAuthor",
                                        "cPDFTitle",
                                        "cPDFSubject",
                                        "cPDFKeywords",
                                        "cPDFCreator",
                                        "lPDFShowErrors",
                                        "cPDFSymbolFontsList",
                                        "cPDFDefaultFont",
                                        "nPDFPageMode",
                                        "lPDFReplaceFonts",
                                        "lExpandFields",
                                        "cPrintJobName",
                                        "lShowCopies",
                                        "nCopies",
                                        "lReadReceipt",
                                        "lPriority",
                                        "cEncryptPROCEDURE",
                                        "cDecryptPROCEDURE",
                                        "cCryptKey",
                                        "cExcelDefaultExtension",
                                        "lExcelConvertToXLS",
                                        "lExcelRepeatHeaders",
                                        "lExcelRepeatFooters",
                                        "lExcelHidePageNo",
                                        "lExcelAlignLeft",
                                        "nExcelSaveFormat",
                                        "cCodePage",
                                        "lRepeatInPage"};
    // Runs before the assignments below, because cCodePage is in the list and gets its real value
    // from the localized texts further down. In the other order that value would be lost.
    for (const char* name : unset) set_null(c, name);
    c->setProperty("_cLanguageFromDBF", local.clanguage());
    // Reads the engine's setting as it stands now, so PellixInitForm() has to call this before it
    // names the previewer as preview application. On a repeated set-up the value is already the
    // previewer's own file name; the true original is the note on the frame.
    c->setProperty("_cOrigRepPreview", report::engine().preview_application);
    c->setProperty("_cLocalPath", folder);
    c->setProperty("cVersion", local.cversion);
    c->setProperty("nVersion", local.nversion);
    c->setProperty("lPrinted", false);
    c->setProperty("lEmailed", false);
    c->setProperty("lSaved", false);
    c->setProperty("cDestFile", false);
    c->setProperty("cWatermarkImage", QString());
    c->setProperty("nWatermarkType", 1);
    c->setProperty("nWatermarkTransparency", 0.25);
    c->setProperty("nWatermarkWidthRatio", 0.75);
    c->setProperty("nWatermarkHeightRatio", 0.75);
    const QString blank = QStringLiteral(" ");
    c->setProperty("_InitStatusText", local.GetLoc(QStringLiteral("INITSTATUS")) + blank);
    c->setProperty("_PrepassStatusText", local.GetLoc(QStringLiteral("PREPSTATUS")) + blank);
    c->setProperty("_RunStatusText", local.GetLoc(QStringLiteral("RUNSTATUS")) + blank);
    c->setProperty("_SecondsText", local.GetLoc(QStringLiteral("SECONDS")) + blank);
    c->setProperty("_CancelInstrText", local.GetLoc(QStringLiteral("CANCELINST")) + blank);
    c->setProperty("_CancelQueryText", local.GetLoc(QStringLiteral("CANCELQUER")));
    c->setProperty("_ReportIncompleteText", local.GetLoc(QStringLiteral("REPINCOMPL")));
    c->setProperty("_AttentionText", local.GetLoc(QStringLiteral("ATTENTION")));
    c->setProperty("cCodePage", local.GetLoc(QStringLiteral("CCODEPAGE")));
    c->setProperty("_oLang", QString());
    c->setProperty("_cLangLoaded", QStringLiteral("ENGLISH"));
    c->setProperty("_oDestScreen", 0);
    // A child of the configuration object, deleted together with it; the property set below is
    // only a way to reach it by name. Each switch starts as true, so a caller turns off what it
    // does not want.
    auto* dlg = new QObject(c);
    dlg->setObjectName(QStringLiteral("oSettingsDlg"));
    static const char* const switches[] = {"lEnableLanguage",
                                           "lEnableTabGeneral",
                                           "lEnableTabControls",
                                           "lEnableTabOutput",
                                           "lEnableTabEmail",
                                           "lEnableTabPDF",
                                           "lEnableTabXLS",
                                           "lEnableChkPrintPref",
                                           "lEnableCmbPrintPrefType",
                                           "lEnableChkCopies",
                                           "lEnableChkSavetoFile",
                                           "lEnableChkPrinters",
                                           "lEnableChkEmail",
                                           "lEnableChkMiniatures",
                                           "lEnableChkSearch",
                                           "lEnableChkSettings",
                                           "lEnableChkSaveAsImage",
                                           "lEnableChkSaveAsPDF",
                                           "lEnableChkSaveAsRTF",
                                           "lEnableChkSaveAsHTML",
                                           "lEnableChkSaveAsMHT",
                                           "lEnableChkSaveAsXLS",
                                           "lEnableChkSaveAsTXT",
                                           "lEnableCmbEmailType",
                                           "lEnableCmbAttachmentType",
                                           "lEnableChkEmbedFonts",
                                           "lEnableChkPDFasImage",
                                           "lShowLanguage",
                                           "lShowTabGeneral",
                                           "lShowTabControls",
                                           "lShowTabOutput",
                                           "lShowTabEmail",
                                           "lShowTabPDF",
                                           "lShowTabXLS"};
    for (const char* s : switches) dlg->setProperty(s, true);
    c->setProperty("oSettingsDlg", QVariant::fromValue<QObject*>(dlg));
    return c;
}

// Registers the listener under the type, replacing the type's entry; the registry keeps it.
bool register_listener(int type, QObject* listener) {
    // Takes over the listener whatever the outcome: on success the registry is its parent, on
    // failure it is deleted here. A caller must finish setting it up before the call and must not
    // touch it after a false result.
    ListenerRegistry& reg = checkpubliclistenercollection();
    listener->setParent(&reg);
    ListenerReference r;
    r.value = core::Value::object(listener);
    bool ok = false;
    try {
        ok = pr_frxoutput(core::Value::integer(type), r, core::Value::integer(2));
    } catch (const core::Error&) {
        ok = false;
    }
    // The call's own result is not enough: the registry also has to hold this very object under
    // the type's key, such as "10" for type 10. If another listener is found there, the new one is
    // deleted and false returned.
    if (!ok || reg.object(QString::number(type)) != listener) {
        delete listener;
        return false;
    }
    return true;
}

// The preview application's part in a preview window the engine shows: a
// new simplified-mode helper and its extension, both going with the window.
void serve_preview(report::PreviewWindow& w) {
    // The window is wrapped as an object value, which is neither null nor text, so the call takes
    // the branch that makes a helper. Any previously active helper is released on the way.
    PreviewHelper* h = pellix_previewer(core::Value::object(&w));
    if (!h) return;
    h->setParent(&w);
    auto* extension = new ExtensionHandler(&w);
    // The helper gets its extension before attach() is called. Zoom and page count are copied to
    // the window last, from the values the helper has after its UpdateProperties() call.
    h->_oexhandler = extension;
    extension->attach(w);
    w.set_zoom_level(h->nzoomlevel);
    w.set_pages_shown(h->ncanvascount);
}

// Keeps what follows the last "::", so "reports::CtrlListener" gives "CtrlListener". A null object
// gives an empty string, which makes an absent listener fail the class check in PellixInitForm()
// without a separate test.
QString class_of(QObject* o) {
    return o ? QString::fromLatin1(o->metaObject()->className()).section(QStringLiteral("::"), -1) : QString();
}

}  // namespace

// Null when the property is not set. The pointer is not guarded, so code that deletes the object
// has to clear the property as well, as remove() and PellixInitForm() do.
QObject* previewer_config() { return holder().property("oPellixPreviewer").value<QObject*>(); }

// The removal recognises the previewer by this file name: remove() looks for "PELLIXPREVIEWER" and
// clearsetproc() for "PELLIXPREVIEWER." in upper case. A renamed program needs those two tests
// changed too.
QString previewer_program_file() { return PreviewHelper::previewer_folder() + QStringLiteral("PellixPreviewer.prg"); }

opp::opp(QObject* parent) : QObject(parent) {}

// The texts go into the configuration object published on the frame, which need not be this one:
// an instance that is not published changes nothing in itself. Null becomes an empty name, which
// loads ENGLISH.
void opp::set_cLanguage(const QVariant& language) {
    pr_setlanguage(language.isNull() ? QString() : language.toString());
}

// Does nothing, but gives remove() a member to call by that name; the object itself is freed by
// the delete that follows there.
void opp::Destroy() {}

// The switch lasts after the call; unlike PellixInitForm(), nothing here brings the former session
// back.
void SH::Execute(int session) { tables::set_current_session(session); }

// The result is false at each exit, after success as well as failure, so a caller cannot judge the
// start-up by it. What shows the outcome is the registry, the engine's settings and
// previewer_config().
bool PellixInitForm(const QString& program, const QString& folder) {
    // 1. Works in data session 1; the caller's comes back at every exit.
    const int caller = tables::current_session().id();
    tables::set_current_session(1);
    struct Back {
        // The restoring sits in a destructor so that it also runs when an exception leaves the
        // function. Destructors are noexcept by default, so an error let out of this one would end
        // the program. The guard is declared before the local helper and therefore runs after that
        // helper's destruction, which still takes place in session 1.
        int session;
        ~Back() {
            try {
                tables::set_current_session(session);
            } catch (const core::Error&) {}
        }
    } back{caller};
    report::EngineSettings& engine = report::engine();
    // 2. A helper for this start-up only.
    PreviewHelper local(nullptr, true);
    local.lextended = false;
    // 3. No printer: the helper says so and the engine keeps its old behaviour.
    if (!printers_installed()) {
        // Leaves before any listener is registered or the configuration replaced, so an object
        // published by an earlier set-up stays. set_up() has already taken its notes, so a later
        // removal can still restore the behaviour changed here.
        local.SetError(local.GetLoc(QStringLiteral("ERRNOPRINTER")));
        engine.report_behavior = report::behavior_old;
        return false;
    }
    // Only an empty setting is filled; another output application is kept. remove() looks for this
    // same name before it restores the original.
    if (engine.output_application.isEmpty()) engine.output_application = QStringLiteral("PR_FRXOUTPUT");
    // 4. The preview listener, the program among the procedure files, the picture library loaded.
    auto* preview = new CtrlListener;
    // These tests ignore case and keep a repeated set-up from adding the same entry again.
    if (!engine.procedure_files.contains(program, Qt::CaseInsensitive)) engine.procedure_files << program;
    if (!engine.class_libraries.contains(picture_library, Qt::CaseInsensitive))
        engine.class_libraries << picture_library;
    if (!engine.class_libraries.contains(listener_library, Qt::CaseInsensitive))
        engine.class_libraries << listener_library;
    // The properties are set before registration because register_listener() deletes the listener
    // when it fails.
    preview->setProperty("fxfeedbackclass", local._cthermclass);
    preview->setProperty("quietmode", local.lquietmode);
    // 5. Registered as type 1.
    unloadlistener(int(PellixOutput::preview));
    // A failure shows the message but does not end the start-up. The check for key "1" further
    // down decides that, since another listener may still be registered there.
    if (!register_listener(int(PellixOutput::preview), preview))
        ui::prompts().box(QStringLiteral("Could not find the 'ReportOutput.App' file. This file is needed to have the "
                                         "new features of PellixPreviewer.\r") +
                              QStringLiteral("Please make sure to set the global variable '_REPORTOUTPUT' with the "
                                             "full path of this file or save it in a folder that your app can reach"),
                          QStringLiteral("PellixPreviewer not loaded!"), ui::Icon::Exclamation);
    // 6-7. The configuration object replaces any earlier one.
    QObject& frame = holder();
    // The property is cleared before the new object is built, so that previewer_config() gives
    // null in between and not a deleted pointer. Deleting null on a first set-up is harmless, and
    // the settings dialog object goes with its parent.
    delete previewer_config();
    frame.setProperty("oPellixPreviewer", QVariant());
    opp* config = make_config(local, folder);
    frame.setProperty("oPellixPreviewer", QVariant::fromValue<QObject*>(config));
    // 8. The program becomes the engine's preview application, behaviour 90.
    engine.preview_application = program;
    // This routine is how the engine's preview windows reach the previewer; remove() resets it
    // along with the application name.
    engine.preview_routine = serve_preview;
    engine.report_behavior = report::behavior_listeners;
    const QString home = QFileInfo(program).absolutePath();
    if (!core::search_path().contains(home)) core::add_search_path(home);
    // 9-10. The preview listener must be there, and be a CtrlListener.
    ListenerRegistry& reg = checkpubliclistenercollection();
    // From here the two early exits leave the configuration published and the engine's settings
    // changed. What they skip is the registering of the writers' and the printing listeners.
    if (!reg.GetKey(QStringLiteral("1"))) {
        ui::prompts().box(QStringLiteral("Could not load the PELLIXPREVIEWER report factory"), QStringLiteral("Error"),
                          ui::Icon::Stop);
        return false;
    }
    if (class_of(reg.object(QStringLiteral("1"))).compare(QLatin1String("CtrlListener"), Qt::CaseInsensitive) != 0) {
        try {
            // A second attempt with an empty reference when key "1" holds some other class. Its
            // error is swallowed because the class test that follows gives the verdict either way.
            pr_frxoutput(core::Value::integer(1), {}, core::Value::integer(2));
        } catch (const core::Error&) {}
        if (class_of(reg.object(QStringLiteral("1"))).compare(QLatin1String("CtrlListener"), Qt::CaseInsensitive) !=
            0) {
            ui::prompts().box(QStringLiteral("Could not load the PELLIXPREVIEWER report factory (2)\r") +
                                  QStringLiteral("Please check the version of the 'REPORTOUTPUT.APP' file and use its "
                                                 "latest release.\rReplace your current version with the new one."),
                              QStringLiteral("Error"), ui::Icon::Stop);
            return false;
        }
    }
    // 11. The writers' listeners, in the order of their types; 0 prints.
    auto writer = [&](const QString& format, bool no_pages) {
        // The new listener has no parent until register_listener() takes it, so each result has to
        // be handed on. The no-pages type is set for pdfimage, xlsx and both html writers; pdf and
        // rtf keep the listener type they are created with.
        auto* w = new WriterListener(format);
        w->objecttypemode = true;
        if (no_pages) w->set_listenertype(int(report::ListenerType::no_pages));
        return w;
    };
    // The results of these calls are not looked at: a writer that cannot be registered is deleted,
    // its type is not replaced, and the remaining ones are still tried.
    register_listener(int(PellixOutput::pdf), writer(QStringLiteral("pdf"), false));
    register_listener(int(PellixOutput::pdf_as_image), writer(QStringLiteral("pdfimage"), true));
    register_listener(int(PellixOutput::rtf), writer(QStringLiteral("rtf"), false));
    {
        WriterListener* xls = writer(QStringLiteral("xlsx"), true);
        xls->outputtocursor = true;
        xls->worksheetname = QStringLiteral("Sheet");
        // Needs the configuration object from the step above, where make_config() stored the
        // CCODEPAGE text under this name.
        xls->codepage = config->property("cCodePage").toString();
        // The values come from the helper, whose property names are all lower case:
        // lExcelAlignLeft is read as lexcelalignleft and set on the writer in its mixed spelling.
        // The configuration object could not supply them, as these members are still null there.
        for (const char* s : {"lExcelConvertToXLS", "lExcelRepeatHeaders", "lExcelRepeatFooters", "lExcelHidePageNo",
                              "lExcelAlignLeft"})
            xls->setProperty(s, local.property(QByteArray(s).toLower().constData()));
        register_listener(int(PellixOutput::xls), xls);
    }
    // The first HTML writer needs the XSLT component.
    if (QObject* probe = ui::make_object(QStringLiteral("MSXML2.XSLTEMPLATE.4.0"))) {
        // The object was made only to learn whether the component is available. If it is not, type
        // 14 is left unregistered here, while the same html format still gets type 15 below,
        // without copy_images.
        delete probe;
        WriterListener* html = writer(QStringLiteral("html"), true);
        html->copy_images = true;
        register_listener(int(PellixOutput::html), html);
    }
    register_listener(int(PellixOutput::html2), writer(QStringLiteral("html"), true));
    {
        // Set up like the preview listener, with the same feedback class and quiet mode, but with
        // the printer listener type and registered under 0.
        auto* printing = new CtrlListener;
        printing->setProperty("fxfeedbackclass", local._cthermclass);
        printing->setProperty("quietmode", local.lquietmode);
        printing->setProperty("listenertype", int(report::ListenerType::printer));
        register_listener(int(PellixOutput::printer), printing);
    }
    // 12. No form stays.
    return false;
}

void pr_setlanguage(const QString& language) {
    QObject* config = previewer_config();
    // The name is normalised before the lookup: " espaniol " becomes "ESPANIOL" and then
    // "SPANISH", while blank input becomes "ENGLISH".
    QString name = core::upper(language.trimmed());
    if (name.isEmpty()) name = QStringLiteral("ENGLISH");
    if (name == QLatin1String("ESPANIOL")) name = QStringLiteral("SPANISH");
    LocsRow row;
    // A row matches when the name occurs anywhere in its two language names joined together, so a
    // part such as "ENG" also finds ENGLISH. A false result means the table could not be read, and
    // the loaded language is then left as it was.
    if (!read_locs_row([&](const QString& lang, const QString& local) { return (lang + local).contains(name); }, row)) {
        ui::prompts().box(QStringLiteral("Could not load the localizations table."), QStringLiteral("Error"),
                          ui::Icon::Exclamation);
        return;
    }
    if (!row.found)
        ui::prompts().box(QStringLiteral("Language '") + name + QStringLiteral("' was not found!\r") +
                              QStringLiteral("Make sure that the desired language is available in "
                                             "PellixPreviewer_Locs.dbf"),
                          QStringLiteral("Error"), ui::Icon::Exclamation);
    // Without a published configuration object the table is still read and the messages above can
    // appear, but there is nowhere to store the texts.
    if (!config) return;
    auto text = [&](const char* column) { return row.texts.value(QLatin1String(column)); };
    // The code page is trimmed here, while the status texts keep any blanks they have in the
    // table.
    config->setProperty("ccodepage", text("CCODEPAGE").trimmed());
    config->setProperty("_initstatustext", text("INITSTATUS"));
    config->setProperty("_prepassstatustext", text("PREPSTATUS"));
    config->setProperty("_runstatustext", text("RUNSTATUS"));
    config->setProperty("_secondstext", text("SECONDS"));
    config->setProperty("_cancelinstrtext", text("CANCELINST"));
    config->setProperty("_cancelquerytext", text("CANCELQUER"));
    config->setProperty("_reportincompletetext", text("REPINCOMPL"));
    config->setProperty("_attentiontext", text("ATTENTION"));
    QVariantMap lang;
    // The row is copied into a QVariantMap so that it fits into one property; pr_getloc() reads it
    // back from there with toMap().
    for (auto it = row.texts.begin(); it != row.texts.end(); ++it) lang.insert(it.key(), it.value());
    config->setProperty("_olang", lang);
    config->setProperty("_clangloaded", name);
}

QString pr_getloc(const QString& key) {
    QObject* config = previewer_config();
    const QVariantMap lang = config ? config->property("_olang").toMap() : QVariantMap();
    // Keys are cut to ten characters, the longest field name a DBF table allows, so "CancelQuery"
    // finds the column CANCELQUER. The lookup is exact after that, which requires upper-case
    // column names in the map.
    const QString column = core::upper(key.trimmed()).left(10);
    // Tests for the column and not for its content, so an empty text is returned without a
    // message. Before pr_setlanguage() has stored a row, the map is empty and each key ends in the
    // message below.
    if (lang.contains(column)) return lang.value(column).toString().trimmed();
    ui::prompts().box(QStringLiteral("Could not locate the string '") + key +
                          QStringLiteral("' in the localizations table.") +
                          QStringLiteral("Please make sure that you have the latest version available of "
                                         "'PellixPreviewer_locs.dbf'."),
                      QStringLiteral("Error"), ui::Icon::Exclamation);
    return {};
}

void clearsetproc() {
    QStringList& files = report::engine().procedure_files;
    // The dot in the pattern matters: "PellixPreviewer.prg" is removed whatever its folder or
    // case, while a name such as "PellixPreviewer_Locs.dbf" stays.
    files.erase(
        std::remove_if(files.begin(), files.end(),
                       [](const QString& f) { return core::upper(f).contains(QLatin1String("PELLIXPREVIEWER.")); }),
        files.end());
}

void clearsetclasslib() {
    QStringList& libs = report::engine().class_libraries;
    // Compares the whole entry, so one written with a path or an extension is kept.
    libs.removeIf([](const QString& l) {
        return l.compare(listener_library, Qt::CaseInsensitive) == 0 ||
               l.compare(picture_library, Qt::CaseInsensitive) == 0;
    });
}

PreviewHelper* pellix_previewer(const core::Value& argument) {
    if (argument.is_null() || argument.is_text()) {
        const QString text = argument.is_text() ? argument.as_string().trimmed() : QString();
        // Tested before the folder, so "release" with any case or outer blanks removes the
        // previewer even if a folder of that name exists.
        if (core::upper(text) == QLatin1String("RELEASE")) {
            remove();
            return nullptr;
        }
        QString folder;
        try {
            // An error while looking for the folder counts as no folder, and the set-up goes on
            // without one.
            if (!text.isEmpty() && core::folder_exists(text)) folder = text;
        } catch (const core::Error&) {}
        set_up(folder);
        return nullptr;
    }
    // Preview application: one active previewer, in simplified mode (its preview makes its extension).
    const int area = tables::current_session().selected_area();
    // The selected work area was read just above, before the old helper goes and the new one is
    // made, and is selected again afterwards, so the caller keeps its area. If that selection
    // fails, the helper is still returned.
    release_active();
    auto* h = new PreviewHelper;
    h->lextended = false;
    h->nshowtoolbar = 2;
    try {
        tables::current_session().select(area);
    } catch (const core::Error&) {}
    h->UpdateProperties();
    // Recorded so that release_active() deletes this helper when it is the active one. The
    // QPointer does not own it; serve_preview() gives it the window as parent, while a direct
    // caller receives it without one.
    made() = h;
    return h;
}

}  // namespace reports
