/*
 * Runs the preview window of the design run: opening it, filling its toolbar and menu, keeping its
 * caption, saving, searching and settings. Show stores the window and makes sure a run object is
 * active, then writes the run's state into that object by member name; the toolbar is built last
 * because its controls are chosen from those members. Toolbar and menu saves meet in dosavetype,
 * which either writes a file at once or leaves its name in cdestfile and closes the preview. Much
 * is shared through the previewer's members rather than passed as arguments, so the order of steps
 * matters.
 */
#include "report/extension/extension_handler_modi.h"

#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "report/extension/preview_controls.h"
#include "report/extension/preview_settings_form.h"
#include "ui/guard.h"
#include "ui/prompts.h"
#include "ui/members.h"
#include "ui/object_classes.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QToolBar>

namespace reports {

namespace {

using core::Value;

// The names given here are the ones save_list and the checks in updatetoolbar ask control() for,
// so a name has to change in both places.
void name_control(QWidget* w, const QString& name) {
    w->setObjectName(name);
    w->setAccessibleDescription(name);
}

}  // namespace

// The object name is that of the main extension, not of this class; a lookup by object name has to
// use it.
ExtensionHandlerModi::ExtensionHandlerModi(QObject* parent) : ExtensionHandler(parent) {
    setObjectName(QStringLiteral("ExtensionHandler"));
}

ExtensionHandlerModi::~ExtensionHandlerModi() = default;

void ExtensionHandlerModi::Show(report::PreviewWindow& w) {
    // Set before anything else: updatetoolbar, synchpageno and actionshowtoolbar return at once
    // while previewform is null.
    previewform = &w;
    // 1. A run object in simplified mode when none is active.
    if (!helper() && ui::is_object_class(QStringLiteral("PreviewHelperModi"))) {
        if (QObject* h = ui::make_object(QStringLiteral("PreviewHelperModi"))) {
            // The object must be in _gopreview before gp_set is used, because gp_set finds the
            // previewer through that global. With lextended false, an RTF save is written at once
            // and the caption shows _cfrxname.
            core::vars().set(QStringLiteral("_gopreview"), Value::object(h));
            gp_set(QStringLiteral("lextended"), Value::logical(false));
        }
    }
    // 2. Listener, button size, pictures (always the fixed names here).
    gp_set(QStringLiteral("olistener"), Value::object(w.listener()));
    // Only 1 gives the small size: nbuttonsize 1 becomes 22, while 2, or 0 for a member that is
    // not there, becomes 36.
    gp_set(QStringLiteral("_nbtsize"), Value::integer(gp_int(QStringLiteral("nbuttonsize")) == 1 ? 22 : 36));
    setimages();
    // 3. Top-level window and icon.
    gp_set(QStringLiteral("_topform"), Value::logical(w.isWindow()));
    const QString icon = gp_text(QStringLiteral("cformicon"));
    if (!icon.isEmpty()) w.setWindowIcon(QIcon(icon));
    // 4. Hooks.
    hooks_ = true;
    // 5. The window the preview was opened over (the first open window whose
    // caption is that of the window with the focus) may not close meanwhile.
    remember_parent(w, false);
    // 6. The preview runs modal here and the run waits for it: the output
    // step follows the preview.
    gp_set(QStringLiteral("_lnowait"), Value::logical(false));
    // 7. A dock position other than 4.
    dock_toolbar_by_setting(w);
    // 8-9. What the run keeps of the preview, and whether search is possible.
    publish_run(w);
    // 10. The toolbar is built, then hidden: the design preview opens without it.
    if (!w.toolbar()) w.create_toolbar();
    // The mark sits on the toolbar, not on the handler, so a second Show with the same toolbar
    // does not fill it again, while a newly made toolbar starts unmarked.
    if (!w.toolbar()->property("lStarted").toBool()) {
        updatetoolbar();
        w.toolbar()->setProperty("lStarted", true);
    }
    // Has to follow updatetoolbar, which ends by applying nshowtoolbar and would leave the bar
    // visible when that is 1.
    w.show_toolbar(false);
}

// The list is looked up at each call, not kept. The result is null without a window, and also when
// printing or saving to file is switched off, since the list is then not made; callers test for
// it.
QComboBox* ExtensionHandlerModi::save_list() const {
    return previewform ? qobject_cast<QComboBox*>(previewform->control(QStringLiteral("cmbSave1"))) : nullptr;
}

// The argument is ignored. The method may run again on a filled toolbar, because each control is
// added only when control() does not find its name. It is not virtual, so a C++ call through an
// ExtensionHandler pointer runs the main extension's version.
void ExtensionHandlerModi::updatetoolbar(bool) {
    report::PreviewWindow* w = previewform;
    if (!w || !w->toolbar()) return;
    // The main extension's set-up: page buttons, go to page, zoom, page count,
    // miniatures and printer dialog are the same here.
    ExtensionHandler::updatetoolbar(false);
    // Its copies box and search group are not part of the design toolbar.
    for (const char* other : {"cntCopies1", "cntSearch1"})
        if (QWidget* c = w->control(QLatin1String(other))) w->set_control_visible(c, false);
    const int s = gp_int(QStringLiteral("_nbtsize")) > 0 ? gp_int(QStringLiteral("_nbtsize")) : 22;
    // Released only after the last control is in place; a return added in between would leave the
    // toolbar locked.
    w->lock_toolbar(true);
    const bool print = gp_bool(QStringLiteral("lprintvisible"));
    // Saving depends on the print switch as well as its own. Button and list are made together, so
    // looking for the button answers for both.
    if (print && gp_bool(QStringLiteral("lsavetofile")) && !w->control(QStringLiteral("cmdSave1"))) {
        auto* list = new QComboBox;
        name_control(list, QStringLiteral("cmbSave1"));
        // The save type travels as item data because row numbers shift: with lsaveasimage off, RTF
        // is row 0 but still carries type 4.
        if (gp_bool(QStringLiteral("lsaveasimage"))) list->addItem(loc(QStringLiteral("SAVEASIMAG")), save_images);
        if (gp_bool(QStringLiteral("lsaveasrtf"))) list->addItem(loc(QStringLiteral("SAVEASRTF")), save_rtf);
        list->setCurrentIndex(-1);
        // activated comes only from a choice by the user, so setting the index to -1 does not
        // start another save, and the same entry can be chosen twice running. The type is read
        // before the reset, and the reset comes before dosave, which may close the preview.
        connect(list, &QComboBox::activated, this, ui::guard([this, list](int row) {
                    const int type = list->itemData(row).toInt();
                    list->setCurrentIndex(-1);
                    dosave(type);
                }));
        auto* save = new cmdreport(this, QStringLiteral("cmdSave1"), imgbtn_save);
        set_tip(save, loc(QStringLiteral("SAVEREPORT")));
        connect(save, &QToolButton::clicked, this, ui::guard([this] {
                    // In simplified mode the button saves page images directly; in complete mode
                    // it only opens the list, whose handler does the saving.
                    if (!gp_bool(QStringLiteral("lextended"))) {
                        dosave(save_images);
                        return;
                    }
                    if (QComboBox* l = save_list()) {
                        l->setCurrentIndex(-1);
                        l->setFocus();
                        l->showPopup();
                    }
                }));
        w->add_toolbar_widget(save);
        w->add_toolbar_widget(list);
    }
    if (print && !w->control(QStringLiteral("cmdPrint1"))) {
        auto* b = new cmdprintex(this);
        name_control(b, QStringLiteral("cmdPrint1"));
        b->set_picture(imgbtn_print);
        set_tip(b, loc(QStringLiteral("PRINTREPOR")));
        w->add_toolbar_widget(b);
    }
    if (!w->control(QStringLiteral("cmdSetup1"))) {
        auto* b = new cmdreport(this, QStringLiteral("cmdSetup1"), imgbtn_setup);
        set_tip(b, loc(QStringLiteral("SETUP")));
        connect(b, &QToolButton::clicked, this, ui::guard([this] { dosetup(); }));
        w->add_toolbar_widget(b);
    }
    if (!w->control(QStringLiteral("cmdExit1"))) {
        auto* b = new cmdexit(this);
        b->set_picture(imgbtn_close);
        set_tip(b, loc(QStringLiteral("CLOSEREPOR")));
        w->add_toolbar_widget(b);
    }
    // Large buttons: larger save and zoom lists.
    if (gp_int(QStringLiteral("nbuttonsize")) == 2) {
        // Null is accepted because the save list may not have been made.
        auto grow = [](QWidget* c) {
            if (!c) return;
            QFont f = c->font();
            f.setPointSize(11);
            c->setFont(f);
        };
        grow(save_list());
        if (QWidget* zoom = w->control(QStringLiteral("cboZoom"))) {
            grow(zoom);
            zoom->setFixedWidth(115);
        }
    }
    Q_UNUSED(s);
    w->lock_toolbar(false);
    w->refresh_toolbar();
    synchpageno();
    actionshowtoolbar(gp_int(QStringLiteral("nshowtoolbar")));
}

// This method and updatetoolbar call each other. It stops after one round, since the toolbar
// exists by the time updatetoolbar calls back. The value of how is applied last, so it wins over
// nshowtoolbar; values other than 1 and 2 change nothing.
void ExtensionHandlerModi::actionshowtoolbar(int how) {
    report::PreviewWindow* w = previewform;
    if (!w) return;
    if (!w->toolbar()) {
        w->create_toolbar();
        updatetoolbar();
        w->toolbar()->setProperty("lStarted", true);
    }
    if (how == 1) w->show_toolbar(true);
    if (how == 2) w->show_toolbar(false);
}

void ExtensionHandlerModi::page_changed(report::PreviewWindow& w, int) {
    // Page changes are ignored before Show has set the hooks, after Release, and from a window
    // other than the current one.
    if (hooks_ && &w == previewform) synchpageno();
}

void ExtensionHandlerModi::synchpageno() {
    report::PreviewWindow* w = previewform;
    if (!w) return;
    QString title;
    if (!gp_bool(QStringLiteral("lextended"))) {
        title = gp_text(QStringLiteral("_cfrxname"));
    } else {
        title = gp_text(QStringLiteral("ctitle"));
        if (title.isEmpty()) title = report_name_caps();
    }
    // A title of 250 characters keeps its first 200 and gets the four characters of the ellipsis
    // and space, 204 in all.
    if (title.size() > 200) title = title.left(200) + QStringLiteral("... ");
    const int page = w->current_page() + w->page_offset();
    const int total = w->page_total();
    QString caption;
    if (w->pages_shown() > 1) {
        QString mini = loc(QStringLiteral("MINILABEL"));
        mini.replace(QLatin1String("%FP%"), QString::number(page));
        // The last page is held to the total: from page 9 with four pages shown, 9 + 4 - 1 is 12,
        // but a report of 10 pages gives 10.
        mini.replace(QLatin1String("%LP%"), QString::number(qMin(page + w->pages_shown() - 1, total)));
        caption = title + QStringLiteral(" - ") + mini + u' ';
    } else {
        caption = title + QStringLiteral(" - ") + loc(QStringLiteral("PAGECAPTIO")) + u' ' + QString::number(page) +
                  QStringLiteral(" - ") + QString::number(total);
    }
    w->setWindowTitle(caption);
}

void ExtensionHandlerModi::AddBarsToMenu(report::PreviewWindow& w, QMenu& menu) {
    using W = report::PreviewWindow;
    // Bars 1 to 8, 16, 20 and 21, 24 to 27 and the submenus are the main extension's.
    ExtensionHandler::AddBarsToMenu(w, menu);
    W::remove_menu_bar(menu, 19);  // no e-mail here
    auto command = [this](QAction* a, const std::function<void()>& body) {
        if (!a) return;
        // The main extension has already connected bars it made; without dropping those
        // connections one click would run both commands.
        QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
        connect(a, &QAction::triggered, this, ui::guard(body));
    };
    auto add = [&](int bar, const char* key, const QString& picture, const std::function<void()>& body) {
        // A bar the main extension made is reused, so its number stays unique in the menu; text
        // and command are replaced either way, the picture only when a name is given.
        QAction* a = W::menu_bar(menu, bar);
        if (!a) a = W::add_menu_bar(menu, bar, loc(QLatin1String(key)));
        a->setText(loc(QLatin1String(key)));
        if (!picture.isEmpty()) a->setProperty("Picture", picture);
        command(a, body);
        return a;
    };
    command(W::menu_bar(menu, 10), [this] { actiontoolbarvisibility(); });
    // Bound again because dosearch is not virtual: a call made by the main extension would miss
    // this class's check for an output cursor.
    command(W::menu_bar(menu, 25), [this] { dosearch(); });
    add(13, "MENUCLOSE", imgbtn_close, [this] { actionclose(); });
    const bool print = gp_bool(QStringLiteral("lprintvisible"));
    if (print) add(15, "MENUPRINT", imgbtn_print, [this] { actionprintex(); });
    if (print && gp_bool(QStringLiteral("lsavetofile"))) {
        QAction* save = add(17, "SAVEREPORT", imgbtn_save, [this] { dosavetype(save_images); });
        if (gp_bool(QStringLiteral("lextended")) || gp_bool(QStringLiteral("_lcansearch"))) {
            // Once the bar has a submenu it must not save by itself, so an empty command replaces
            // the image save just bound.
            command(save, [] {});
            // The menu is the parent and deletes it; QAction::setMenu does not take ownership.
            auto* types = new QMenu(&menu);
            types->setObjectName(QStringLiteral("menuSave_") + QString::number(quintptr(types), 16));
            if (gp_bool(QStringLiteral("lsaveasimage"))) {
                QAction* a = W::add_menu_bar(*types, 1, loc(QStringLiteral("SAVEASIMAG")));
                a->setProperty("Picture", QStringLiteral("pr_Img.bmp"));
                command(a, [this] { dosavetype(save_images); });
            }
            if (gp_bool(QStringLiteral("lsaveasrtf"))) {
                QAction* a = W::add_menu_bar(*types, 4, loc(QStringLiteral("SAVEASRTF")));
                a->setProperty("Picture", QStringLiteral("pr_Word.bmp"));
                command(a, [this] { dosavetype(save_rtf); });
            }
            save->setMenu(types);
        }
    }
    if (gp_bool(QStringLiteral("lshowsetup"))) {
        menu.addSeparator()->setProperty("bar", 22);
        add(23, "SETUP", imgbtn_setup, [this] { dosetup(); });
    }
}

void ExtensionHandlerModi::Release(report::PreviewWindow& w) {
    // Clearing hooks_ below makes a second call do nothing, so restoreparent runs once for each
    // Show at most.
    if (&w != previewform || !hooks_) return;
    if (parent_mode_) restoreparent();
    hooks_ = false;
}

// Needed although it resembles the main extension's: dosavetype is not virtual, and the inherited
// dosave would call the wrong one.
void ExtensionHandlerModi::dosave(int type) {
    dosavetype(type);
    // Show turns _lnowait off, so DoOutput runs here only if the flag has been turned on since;
    // otherwise the waiting run does its own output.
    if (gp_bool(QStringLiteral("_lnowait")) && !gp_text(QStringLiteral("cdestfile")).isEmpty())
        gp_call(QStringLiteral("DoOutput"));
}

void ExtensionHandlerModi::dosavetype(int type) {
    // Types other than page images and RTF end here with nothing done.
    if (type != save_rtf) {
        if (type == save_images) ExtensionHandler::dosavetype(type);
        return;
    }
    if (!gp(QStringLiteral("olistener")).as_object() && previewform && previewform->listener())
        gp_set(QStringLiteral("olistener"), Value::object(previewform->listener()));
    // The working folder is current while the dialog is open.
    if (QObject* main = gp(QStringLiteral("fform")).as_object()) {
        // A form without this member, or with an unusable value, raises an error that is dropped;
        // the dialog then opens with the current folder unchanged.
        try {
            const QString work = core::unquote_folder(ui::get_member(main, QStringLiteral("tmpworkdir")).as_string());
            if (QFileInfo(work).isDir()) QDir::setCurrent(work);
        } catch (const core::Error&) {}
    }
    // Only the folder of the default name is kept: out/Sales becomes out/ and a fresh unique name.
    // A default without a folder means the current one, which was set just above.
    const QString name = QFileInfo(default_save_name()).dir().filePath(core::unique_name());
    const QString file =
        ask_save(loc(QStringLiteral("SAVEASRTF")) + QStringLiteral("..."), name, QStringLiteral("Rtf;Doc"));
    if (file.isEmpty()) return;
    if (!gp_bool(QStringLiteral("lextended"))) {
        domakertfoffline(file);
        return;
    }
    // The run's output step writes the document after the preview.
    gp_set(QStringLiteral("cdestfile"), Value::text(file));
    // The file name must be in cdestfile before this call, since the output step that follows the
    // closing works from it.
    actionclose();
}

void ExtensionHandlerModi::dosearch() {
    if (output_alias().isEmpty()) {
        ui::prompts().box(QStringLiteral("Search feature is currently unavailable for this report."),
                          QStringLiteral("PellixPreviewer error"), ui::Icon::Exclamation);
        return;
    }
    ExtensionHandler::dosearch();
}

void ExtensionHandlerModi::dosetup() {
    gp_call(QStringLiteral("CloseSheets"));
    report::PreviewWindow* w = previewform;
    if (w && w->toolbar()) w->show_toolbar(false);
    PreviewSettingsForm::run(w);
    // Shown again whether or not it was before.
    if (w && w->toolbar()) w->show_toolbar(true);
    // Cleared after the form has returned, so that the previewer does not keep a stale object in
    // this member.
    if (QObject* h = helper()) h->setProperty("_osettingssheet", QVariant::fromValue<QObject*>(nullptr));
    if (w && w->isVisible()) w->activateWindow();
}

}  // namespace reports
