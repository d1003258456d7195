/*
 * Fits a preview window with the previewer's own toolbar, captions and shortcut menu, driven by
 * settings it reads from and writes to the previewer object by name. Show() sets everything up in
 * a fixed order: it stores the run's values first, then updatetoolbar() builds the controls from
 * them. Afterwards refresh_toolbar(), page_changed() and Release() act only for the attached
 * window and only while hooks_ is on. The form the preview was opened over is kept from closing by
 * an event filter until that filter is deleted. with_toolbar_hidden() takes the toolbar away
 * around modal dialogs.
 */
#include "report/extension/extension_handler.h"
#include "report/common/active_previewer.h"
#include "report/common/preview_routines.h"

#include "core/error.h"
#include "core/vars.h"
#include "core/version.h"
#include "report/extension/preview_controls.h"
#include "ui/forms.h"
#include "ui/guard.h"
#include "ui/members.h"
#include "ui/object_classes.h"
#include "ui/prompts.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>

namespace reports {

namespace {

// Each word with a capital first letter and the rest small.
QString proper(const QString& s) {
    // Every character that is neither letter nor digit starts a new word, so "sales_q1.frx"
    // becomes "Sales_Q1.Frx", while "2nd" stays "2nd" because the digit already begins the word.
    QString out = s.toLower();
    bool start = true;
    for (QChar& c : out) {
        if (start && c.isLetter()) c = c.toUpper();
        start = !c.isLetterOrNumber();
    }
    return out;
}

// A cmdreport takes the file through its own method, another tool button only as a property. Null
// and other kinds of widget are passed over.
void set_picture(QWidget* w, const QString& file) {
    if (auto* b = qobject_cast<cmdreport*>(w)) {
        b->set_picture(file);
    } else if (auto* t = qobject_cast<QToolButton*>(w)) {
        t->setProperty("Picture", file);
    }
}

}  // namespace

// Refuses every close of the form it sits on; deleted to let it close again.
class CloseBlock : public QObject {
public:
    // The form is the parent, so the filter dies with it; while both live, deleting the filter is
    // what takes it off the form.
    explicit CloseBlock(QWidget* form) : QObject(form) { form->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Close) return false;
        // The event is ignored and also kept from the form: returning true stops it before the
        // form's own close handling, which could accept it.
        e->ignore();
        return true;
    }
};

void ExtensionHandler::set_tip(QWidget* w, const QString& tip) {
    // Null is allowed, so callers can pass the result of control() or a failed cast without a
    // test.
    if (!w) return;
    w->setToolTip(tip);
    w->setAccessibleName(tip);
}

// Looks for the open form whose caption matches the title of the window the preview came from, and
// locks it against closing. parent_mode_ tells Release() later whether there is a parent to free.
void ExtensionHandler::remember_parent(QWidget& w, bool caption_prefix) {
    parent_mode_ = false;
    QWidget* before = w.parentWidget() ? w.parentWidget()->window() : QApplication::activeWindow();
    const QString text = before && before != &w ? before->windowTitle() : QString();
    // An empty title would match every caption in the prefix test and lock an unrelated form.
    if (text.isEmpty()) return;
    for (ui::Form* f : ui::forms().open_forms()) {
        // With caption_prefix, the title "Orders" matches the caption "ORDERS - March"; without it
        // the two must be equal, case included.
        if (caption_prefix ? !f->caption().startsWith(text, Qt::CaseInsensitive) : f->caption() != text) continue;
        // A form without a Closable property counts as closable. One already marked false is not
        // taken, so its lock stays with whoever set it.
        if (!f->property("Closable").isValid() || f->property("Closable").toBool()) {
            f->setProperty("Closable", false);
            delete close_block_.data();
            close_block_ = new CloseBlock(f);
            gp_set(QStringLiteral("_oparentform"), core::Value::object(f));
            parent_mode_ = true;
        }
        // Only the first form that matches is considered, even if it was not closable.
        break;
    }
}

ExtensionHandler::ExtensionHandler(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("ExtensionHandler"));
    setimages();
}

ExtensionHandler::~ExtensionHandler() {
    // In simplified mode the previewer learns that its extension is gone.
    if (!released_ && helper() && !gp_bool(QStringLiteral("lextended"))) gp_call(QStringLiteral("ReportReleased"));
}

// The previewer.

QObject* ExtensionHandler::helper() { return previewer::helper(); }

core::Value ExtensionHandler::gp(const QString& name) { return previewer::get(name); }

// Fractions are cut toward zero, so 2.9 gives 2.
int ExtensionHandler::gp_int(const QString& name) { return static_cast<int>(gp(name).as_double()); }

void ExtensionHandler::gp_set(const QString& name, const core::Value& v) { previewer::set(name, v); }

bool ExtensionHandler::gp_call(const QString& name, const std::vector<core::Value>& args, core::Value* result) {
    return previewer::call(name, args, result);
}

QString ExtensionHandler::loc(const QString& key) { return previewer::loc(key); }

bool ExtensionHandler::english() {
    return loc(QStringLiteral("LANGUAGE")).trimmed().toUpper() == QLatin1String("ENGLISH");
}

QString ExtensionHandler::output_alias() const {
    QObject* l = previewform ? previewform->listener() : nullptr;
    // The window's listener comes first; the previewer's olistener serves when there is no window
    // or it has none.
    if (!l) l = gp(QStringLiteral("olistener")).as_object();
    if (!l) return {};
    try {
        return ui::get_member(l, QStringLiteral("coutputalias")).as_string().trimmed();
    } catch (const core::Error&) {
        // A listener without coutputalias counts as having no output cursor.
        return {};
    }
}

void ExtensionHandler::attach(report::PreviewWindow& window) {
    // Both directions are linked: commands here reach the window through previewform, and the
    // window gets this handler as its extension.
    previewform = &window;
    window.set_extension(this);
}

// Pictures of the buttons and bars, small or large by the previewer's button size.
void ExtensionHandler::setimages() {
    // Without a previewer the small pictures are used.
    const bool small = !helper() || gp_int(QStringLiteral("nbuttonsize")) == 1;
    auto pick = [&](QString& target, const char* file, const char* override_small, const char* override_large) {
        QString name = QLatin1String(file);
        // Large buttons turn "pr_top.bmp" into "pr_top_32.bmp". An override read below replaces
        // the whole name and gets no suffix, so it must name a picture of the right size itself.
        if (!small) name.replace(QLatin1String(".bmp"), QLatin1String("_32.bmp"));
        const char* over = small ? override_small : override_large;
        if (over) {
            const QString o = gp_text(QLatin1String(over)).trimmed();
            if (!o.isEmpty()) name = o;
        }
        target = name;
    };
    pick(imgbtn_top, "pr_top.bmp", nullptr, nullptr);
    pick(imgbtn_prev, "pr_previous.bmp", nullptr, nullptr);
    pick(imgbtn_next, "pr_next.bmp", nullptr, nullptr);
    pick(imgbtn_bott, "pr_bottom.bmp", nullptr, nullptr);
    pick(imgbtn_gotopg, "pr_gotopage.bmp", nullptr, nullptr);
    pick(imgbtn_1pg, "pr_1page.bmp", nullptr, nullptr);
    pick(imgbtn_2pg, "pr_2page.bmp", nullptr, nullptr);
    pick(imgbtn_4pg, "pr_4page.bmp", nullptr, nullptr);
    pick(imgbtn_mini, "pr_Locate.bmp", "cimgminiatures", "cimgminiaturesbig");
    pick(imgbtn_print, "pr_Print.bmp", "cimgprint", "cimgprintbig");
    pick(imgbtn_printpref, "pr_PrintPref.bmp", "cimgprintpref", "cimgprintprefbig");
    pick(imgbtn_close, "pr_close.bmp", "cimgclose", "cimgclosebig");
    pick(imgbtn_close2, "pr_close2.bmp", "cimgclose2", "cimgclose2big");
    pick(imgbtn_save, "pr_Save.bmp", "cimgsave", "cimgsavebig");
    pick(imgbtn_email, "pr_Mail.bmp", "cimgemail", "cimgemailbig");
    pick(imgbtn_search, "pr_Search.bmp", "cimgsearch", "cimgsearchbig");
    pick(imgbtn_searchagain, "pr_SearchAgain.bmp", "cimgsearchagain", "cimgsearchagainbig");
    pick(imgbtn_searchback, "pr_SearchBack.bmp", "cimgsearchback", "cimgsearchbackbig");
    // One picture for both sizes, so it does not go through pick().
    imgbtn_setup = QStringLiteral("pr_Gear.bmp");
}

// Set-up when the preview is shown.
void ExtensionHandler::Show(report::PreviewWindow& w) {
    previewform = &w;
    // 1. The toolbar: remember whether it shows, hide it, mark it not set up.
    QToolBar* tb = w.toolbar();
    // Read before the toolbar is hidden, since step 17 passes it on to updatetoolbar().
    toolbar_was_visible_ = tb && w.toolbar_shown();
    if (tb) {
        w.show_toolbar(false);
        // Only set when absent: a toolbar that was set up before keeps its true and is not built
        // again in step 17.
        if (!tb->property("lStarted").isValid()) tb->setProperty("lStarted", false);
    }
    // 3. A previewer in simplified mode when none is active.
    if (!helper() && ui::is_object_class(QStringLiteral("PreviewHelper"))) {
        if (QObject* h = ui::make_object(QStringLiteral("PreviewHelper"))) {
            core::vars().set(QStringLiteral("_gopreview"), core::Value::object(h));
            gp_set(QStringLiteral("lextended"), core::Value::logical(false));
        }
    }
    // 4. Listener and button size.
    gp_set(QStringLiteral("olistener"), core::Value::object(w.listener()));
    // The button side in pixels: nbuttonsize 1 gives 22, everything else 36. updatetoolbar() and
    // refreshtoolbar() size the controls by it.
    gp_set(QStringLiteral("_nbtsize"), core::Value::integer(gp_int(QStringLiteral("nbuttonsize")) == 1 ? 22 : 36));
    // 6. Pictures.
    setimages();
    // 8. A desktop window: the toolbar becomes a strip on top of the screen.
    w.detach_toolbar();
    // 9. Top-level form, icon, no printing from the preview's own controls.
    gp_set(QStringLiteral("_topform"), core::Value::logical(true));
    const QString icon = gp_text(QStringLiteral("cformicon"));
    if (!icon.isEmpty()) w.setWindowIcon(QIcon(icon));
    w.set_print_from_controls(false);
    // 10. Hooks.
    hooks_ = true;
    // 11. The form it was opened over: the first open form whose caption
    // begins with the caption of the window that had the focus.
    remember_parent(w, true);
    // 12. A top-level preview does not wait.
    gp_set(QStringLiteral("_lnowait"), core::Value::logical(true));
    // 13. A dock position other than 4 docks the toolbar there.
    dock_toolbar_by_setting(w);
    // 14. Maximised.
    w.setWindowState(w.windowState() | Qt::WindowMaximized);
    // 15-16. What the previewer keeps of the run, and whether search is possible.
    publish_run(w);
    // 17. The toolbar's set-up, once per toolbar.
    tb = w.toolbar();
    // Needs publish_run() before it: _lcansearch decides on the search group and _cfrxname can go
    // into the caption.
    if (tb && !tb->property("lStarted").toBool()) {
        updatetoolbar(toolbar_was_visible_);
        tb->setProperty("lStarted", true);
    }
    // 18. The toolbar is always shown.
    actionshowtoolbar();
}

// Does the set-up in one go between lock and unlock: resizes and relabels the preview's controls,
// hides those that are replaced, and appends new ones behind a test for their name, so a second
// run does not add them twice. With visible false the toolbar is left as it is at the end, not
// hidden.
void ExtensionHandler::updatetoolbar(bool visible) {
    report::PreviewWindow* w = previewform;
    if (!w || !w->toolbar()) return;
    w->set_print_from_controls(false);
    w->lock_toolbar(true);
    // An unset or zero size falls back to the small side of 22.
    const int s = gp_int(QStringLiteral("_nbtsize")) > 0 ? gp_int(QStringLiteral("_nbtsize")) : 22;
    const bool en = english();
    auto button = [&](const char* name, const QString& picture, const QString& tip) {
        QWidget* b = w->control(QLatin1String(name));
        if (!b) return;
        b->setFixedSize(s, s);
        set_picture(b, picture);
        set_tip(b, tip);
    };
    // 1-2. Next and previous groups.
    if (QWidget* g = w->control(QStringLiteral("cntNext"))) g->setFixedSize(2 * s + 2, s);
    button("cmdNext", imgbtn_next, loc(QStringLiteral("MENUNEXT")));
    button("cmdBottom", imgbtn_bott, loc(QStringLiteral("MENULAST")));
    QWidget* prev_group = w->control(QStringLiteral("cntPrev"));
    // Two buttons and 2 pixels: 46 for a side of 22.
    if (prev_group) prev_group->setFixedSize(2 * s + 2, s);
    button("cmdTop", imgbtn_top, loc(QStringLiteral("MENUTOP")));
    button("cmdPrev", imgbtn_prev, loc(QStringLiteral("MENUPREV")));
    // 3. Go to page: in another language than English our own button at the
    // right end of the previous group.
    if (!en && prev_group && !w->control(QStringLiteral("cmdGoto1"))) {
        w->set_control_visible(w->control(QStringLiteral("cmdGoto")), false);
        auto* go = new cmdgotoex(this, prev_group);
        go->setFixedSize(s, s);
        go->set_picture(imgbtn_gotopg);
        set_tip(go, loc(QStringLiteral("MENUGOTO")));
        if (auto* l = qobject_cast<QHBoxLayout*>(prev_group->layout())) l->addWidget(go);
        // Now three buttons share the group: 3 * 22 + 2 = 68.
        prev_group->setFixedSize(3 * s + 2, s);
    } else {
        button("cmdGoto", imgbtn_gotopg, loc(QStringLiteral("MENUGOTO")));
    }
    // 5. Zoom list and page-count tips in another language.
    auto* zoom = qobject_cast<QComboBox*>(w->control(QStringLiteral("cboZoom")));
    if (!en) {
        const QString tip = loc(QStringLiteral("CBOZOOMTTI"));
        // Getting the key itself back means there is no text for it, so a plain "Zoom" is used.
        set_tip(zoom, tip.isEmpty() || tip == QLatin1String("CBOZOOMTTI") ? QStringLiteral("Zoom") : tip);
        w->set_zoom_caption(report::PreviewWindow::zoom_whole_page, loc(QStringLiteral("CBOZOOMWHO")));
        w->set_zoom_caption(report::PreviewWindow::zoom_fit_width, loc(QStringLiteral("CBOZOOMPGW")));
        // Measured after the captions were replaced, since the size hint depends on the list's
        // texts.
        if (zoom) zoom->setFixedWidth(zoom->sizeHint().width() + 10);
        set_tip(w->control(QStringLiteral("opt1")), loc(QStringLiteral("ONEPGTTIP")));
        set_tip(w->control(QStringLiteral("opt2")), loc(QStringLiteral("TWOPGTTIP")));
        set_tip(w->control(QStringLiteral("opt4")), loc(QStringLiteral("FOURPGTTIP")));
    }
    // 6. Page-count options.
    QWidget* count = w->control(QStringLiteral("opgPageCount"));
    if (!gp_bool(QStringLiteral("lshowpagecount"))) {
        w->set_control_visible(count, false);
    } else {
        // The present tip is passed back in, because button() sets a tip each time and would
        // otherwise wipe the one set above.
        button("opt1", imgbtn_1pg, w->control(QStringLiteral("opt1"))->toolTip());
        button("opt2", imgbtn_2pg, w->control(QStringLiteral("opt2"))->toolTip());
        button("opt4", imgbtn_4pg, w->control(QStringLiteral("opt4"))->toolTip());
        if (count) count->setFixedSize(3 * s, s);
    }
    // 4, 7-9. The added controls, in their order after the preview's own.
    if (gp_bool(QStringLiteral("lshowminiatures")) && !w->control(QStringLiteral("cmdProof1"))) {
        auto* proof = new cmdproof(this);
        proof->set_picture(imgbtn_mini);
        set_tip(proof, loc(QStringLiteral("MINIATURES")));
        w->add_toolbar_widget(proof);
    }
    // Stays null when no copies group is added in this run, and step 11 is then skipped.
    cntcopies* copies = nullptr;
    if (gp_bool(QStringLiteral("lprintvisible"))) {
        if (gp_bool(QStringLiteral("lshowcopies")) && !w->control(QStringLiteral("cntCopies1"))) {
            copies = new cntcopies(s);
            set_tip(copies, loc(QStringLiteral("COPIES")));
            w->add_toolbar_widget(copies);
        }
        if (gp_bool(QStringLiteral("lprinterpref")) && !w->control(QStringLiteral("cmdPrinterProps1"))) {
            auto* pref = new cmdprinterprops(this);
            pref->set_picture(imgbtn_printpref);
            set_tip(pref, loc(QStringLiteral("PRINTINGPR")));
            w->add_toolbar_widget(pref);
        }
        w->set_control_visible(w->control(QStringLiteral("cmdPrint")), false);
        w->set_control_visible(w->control(QStringLiteral("cmdPrintPdf")), false);
    }
    if (gp_bool(QStringLiteral("_lcansearch")) && gp_bool(QStringLiteral("lshowsearch")) &&
        !w->control(QStringLiteral("cntSearch1"))) {
        auto* search = new cntsearch(this, s);
        w->add_toolbar_widget(search);
        // The three buttons are found by object name inside the group; the two for repeating the
        // search start hidden.
        if (auto* b = search->findChild<cmdreport*>(QStringLiteral("cmdsearch1"))) {
            b->set_picture(imgbtn_search);
            set_tip(b, loc(QStringLiteral("FIND")));
        }
        if (auto* b = search->findChild<cmdreport*>(QStringLiteral("cmdsearchback1"))) {
            b->set_picture(imgbtn_searchback);
            set_tip(b, loc(QStringLiteral("FINDBACK")));
            b->hide();
        }
        if (auto* b = search->findChild<cmdreport*>(QStringLiteral("cmdsearchagain1"))) {
            b->set_picture(imgbtn_searchagain);
            set_tip(b, loc(QStringLiteral("FINDNEXT")));
            b->hide();
        }
        // One button wide, as only the first of the three is visible so far.
        search->setFixedSize(s, s);
    }
    w->set_control_visible(w->control(QStringLiteral("cmdClose")), false);
    if (gp_bool(QStringLiteral("lshowclose")) && !w->control(QStringLiteral("cmdExit1"))) {
        auto* exit = new cmdexit(this);
        exit->set_picture(imgbtn_close);
        set_tip(exit, loc(QStringLiteral("CLOSEREPOR")));
        w->add_toolbar_widget(exit);
    }
    // 10. Large buttons: a larger zoom list.
    if (zoom && gp_int(QStringLiteral("nbuttonsize")) == 2 && gp_bool(QStringLiteral("lprintvisible"))) {
        QFont f = zoom->font();
        f.setPointSize(11);
        zoom->setFont(f);
        zoom->setFixedWidth(115);
    }
    // 11. The copies group in the zoom list's font size.
    if (copies && zoom) {
        QFont f = copies->spinner()->font();
        // Taken from the zoom list after step 10, so large buttons give the copies group size 11
        // too.
        f.setPointSizeF(zoom->font().pointSizeF());
        copies->spinner()->setFont(f);
        copies->label()->setFont(f);
        copies->adjustcontrols();
    }
    // 12. Refreshed and unlocked.
    w->refresh_toolbar();
    w->lock_toolbar(false);
    // Called directly, not through page_changed(), so the caption is set even while hooks_ is off.
    synchpageno();
    if (visible) w->show_toolbar(true);
}

void ExtensionHandler::refresh_toolbar(report::PreviewWindow& w) {
    // Calls for another window, or after the hooks were switched off by closing or printing, are
    // ignored.
    if (hooks_ && &w == previewform) refreshtoolbar();
}

void ExtensionHandler::refreshtoolbar() {
    report::PreviewWindow* w = previewform;
    if (!w || !w->toolbar()) return;
    const int s = gp_int(QStringLiteral("_nbtsize")) > 0 ? gp_int(QStringLiteral("_nbtsize")) : 22;
    w->lock_toolbar(true);
    for (QToolButton* b : w->toolbar()->findChildren<QToolButton*>()) {
        const QString name = b->objectName();
        // Qt's own buttons, such as the overflow arrow, have names starting with qt_; they and
        // nameless buttons keep their size.
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))) b->setFixedSize(s, s);
    }
    // Lists are 3 pixels lower than the buttons, 19 for a side of 22, and at least 1. cmbSave1
    // keeps its own height.
    for (QComboBox* c : w->toolbar()->findChildren<QComboBox*>())
        if (c->objectName() != QLatin1String("cmbSave1")) c->setFixedHeight(qMax(1, s - 3));
    for (QSpinBox* c : w->toolbar()->findChildren<QSpinBox*>()) c->setFixedHeight(qMax(1, s - 3));
    cmdsearchvisibility();
    const QString title = gp_text(QStringLiteral("ctoolbartitle"));
    w->toolbar()->setWindowTitle(title.isEmpty() ? loc(QStringLiteral("REPPREVIEW")) + QStringLiteral(" - ") +
                                                       proper(gp_text(QStringLiteral("_cfrxname")))
                                                 : title);
    w->lock_toolbar(false);
}

QString ExtensionHandler::report_name_caps() const {
    // In simplified mode the stored name is used whole, so a folder or extension in it stays.
    if (!gp_bool(QStringLiteral("lextended"))) return proper(gp_text(QStringLiteral("_cfrxname")));
    // The first queued report's name without folder and extension.
    QString first;
    const core::Value names = gp(QStringLiteral("_onames"));
    // _onames can be a single text or an array; of an array only the first element counts. An
    // empty result falls back to the report file of the window.
    if (names.is_text()) {
        first = names.as_string();
    } else if (auto arr = names.as_array()) {
        if (arr->size() > 0) first = arr->at(0).as_string();
    }
    if (first.isEmpty()) first = previewform ? previewform->options().report_file : QString();
    // Both kinds of slash are cut off in turn: "data\reports/May.Sales.frx" becomes
    // "May.Sales.frx", and below only the last extension goes, leaving "May.Sales".
    first = first.section(u'/', -1).section(u'\\', -1);
    const int dot = first.lastIndexOf(u'.');
    // A dot at position 0 does not start an extension: ".frx" stays whole.
    return dot > 0 ? first.left(dot) : first;
}

void ExtensionHandler::page_changed(report::PreviewWindow& w, int) {
    // The page number passed in is not used; synchpageno() asks the window for it.
    if (hooks_ && &w == previewform) synchpageno();
}

void ExtensionHandler::synchpageno() {
    report::PreviewWindow* w = previewform;
    if (!w) return;
    // Page 3 with an offset of 10 is shown as 13.
    const int page = w->current_page() + w->page_offset();
    QString title = gp_text(QStringLiteral("ctitle"));
    if (title.isEmpty()) title = loc(QStringLiteral("REPPREVIEW")) + QStringLiteral(" - ") + report_name_caps();
    // The title alone is cut to 200 characters; the page part added below stays readable at the
    // end.
    if (title.size() > 200) title = title.left(200) + QStringLiteral("... ");
    const int total = w->page_total();
    QString caption;
    if (w->pages_shown() > 1) {
        // Page 9 with 4 shown would end at 12; with a total of 10 it is cut to 10.
        const int last = qMin(page + w->pages_shown() - 1, total);
        QString mini = loc(QStringLiteral("MINILABEL"));
        mini.replace(QLatin1String("%FP%"), QString::number(page));
        mini.replace(QLatin1String("%LP%"), QString::number(last));
        caption = title + QStringLiteral(" - ") + mini + u' ';
    } else {
        caption = title + QStringLiteral(" - ") + loc(QStringLiteral("PAGECAPTIO")) + u' ' + QString::number(page) +
                  QStringLiteral(" / ") + QString::number(total);
    }
    w->setWindowTitle(caption);
}

// The toolbar must exist first, as updatetoolbar() returns without one. lStarted is set afterwards
// so that Show() does not do the set-up again.
void ExtensionHandler::start_toolbar(report::PreviewWindow& w) {
    w.create_toolbar();
    updatetoolbar(false);
    w.toolbar()->setProperty("lStarted", true);
}

void ExtensionHandler::actionshowtoolbar() {
    report::PreviewWindow* w = previewform;
    if (!w) return;
    if (!w->toolbar()) start_toolbar(*w);
    w->show_toolbar(true);
}

void ExtensionHandler::actiontoolbarvisibility() {
    report::PreviewWindow* w = previewform;
    if (!w) return;
    if (!w->toolbar()) {
        start_toolbar(*w);
        // The first call only makes the toolbar and keeps it hidden; the next one shows it.
        w->show_toolbar(false);
        return;
    }
    w->show_toolbar(!w->toolbar_shown());
}

void ExtensionHandler::publish_run(report::PreviewWindow& w) {
    gp_set(QStringLiteral("npagetotal"), core::Value::integer(w.page_total()));
    gp_set(QStringLiteral("_cfrxname"), core::Value::text(w.options().report_file));
    gp_set(QStringLiteral("_clausenrangefrom"), core::Value::integer(1));
    gp_set(QStringLiteral("_clausenrangeto"), core::Value::integer(w.page_total()));
    gp_set(QStringLiteral("_clauselsummary"), core::Value::logical(false));
    gp_set(QStringLiteral("_clausecheading"), core::Value::text(QString()));
    // Search is possible when the listener keeps an output cursor.
    bool can_search = false;
    if (QObject* l = w.listener()) {
        try {
            // The value is thrown away: only whether the member can be read matters, so an empty
            // alias still counts as searchable.
            ui::get_member(l, QStringLiteral("coutputalias"));
            can_search = true;
        } catch (const core::Error&) {}
    }
    gp_set(QStringLiteral("_lcansearch"), core::Value::logical(can_search));
}

void ExtensionHandler::dock_toolbar_by_setting(report::PreviewWindow& w) {
    const core::Value dock = gp(QStringLiteral("ndocktype"));
    // A value that is not numeric, or 4, leaves the toolbar where it is. 0 to 3 pick an edge, and
    // any other number, such as 5 or -1, undocks it.
    if (dock.is_numeric() && dock.as_int() != 4) {
        switch (dock.as_int()) {
            case 0: w.dock_toolbar(Qt::TopToolBarArea); break;
            case 1: w.dock_toolbar(Qt::LeftToolBarArea); break;
            case 2: w.dock_toolbar(Qt::RightToolBarArea); break;
            case 3: w.dock_toolbar(Qt::BottomToolBarArea); break;
            default: w.undock_toolbar(); break;
        }
    }
}

void ExtensionHandler::stb_handler(bool) {
    if (!previewform || !previewform->toolbar()) return;
    previewform->refresh_toolbar();
    // Set after the refresh, which can write a title of its own in refreshtoolbar().
    previewform->toolbar()->setWindowTitle(previewform->windowTitle());
}

// Shortcut menu.
void ExtensionHandler::AddBarsToMenu(report::PreviewWindow& w, QMenu& menu) {
    using W = report::PreviewWindow;
    // Renames a bar of the preview's menu and returns it, or null when the menu has no such bar;
    // rewire() accepts that null.
    auto caption = [&](int bar, const char* key, const QString& picture) {
        if (QAction* a = W::menu_bar(menu, bar)) {
            a->setText(loc(QLatin1String(key)));
            if (!picture.isEmpty()) a->setProperty("Picture", picture);
        }
        return W::menu_bar(menu, bar);
    };
    auto rewire = [this](QAction* a, void (ExtensionHandler::*command)()) {
        if (!a) return;
        // Drops every receiver of the action first; otherwise the preview's own command would run
        // besides the one connected here.
        QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
        connect(a, &QAction::triggered, this, ui::guard([this, command] { (this->*command)(); }));
    };
    caption(1, "MENUTOP", imgbtn_top);
    caption(2, "MENUPREV", imgbtn_prev);
    caption(3, "MENUNEXT", imgbtn_next);
    caption(4, "MENULAST", imgbtn_bott);
    rewire(caption(5, "MENUGOTO", imgbtn_gotopg), &ExtensionHandler::actiongotopage);
    const bool pagecount = gp_bool(QStringLiteral("lshowpagecount"));
    if (pagecount)
        caption(8, "MENUSHOWPA", {});
    else
        W::remove_menu_bar(menu, 8);
    caption(10, "MENUTOOLB", {});
    W::remove_menu_bar(menu, 13);
    const QString zoom_text = loc(QStringLiteral("CBOZOOMTTI"));
    if (!zoom_text.isEmpty() && zoom_text != QLatin1String("CBOZOOMTTI"))
        if (QAction* a = W::menu_bar(menu, 7)) a->setText(zoom_text);

    auto add = [&](int bar, const char* key, const QString& picture, void (ExtensionHandler::*command)()) {
        QAction* a = W::add_menu_bar(menu, bar, loc(QLatin1String(key)));
        a->setProperty("Picture", picture);
        connect(a, &QAction::triggered, this, ui::guard([this, command] { (this->*command)(); }));
    };
    auto separator = [&](int bar) { menu.addSeparator()->setProperty("bar", bar); };
    if (gp_bool(QStringLiteral("lprintvisible")) && gp_bool(QStringLiteral("lprinterpref")))
        add(16, "PRINTINGPR", imgbtn_printpref, &ExtensionHandler::docustomprint);
    if (gp_bool(QStringLiteral("lsendtoemail"))) add(19, "SENDTOEMAI", imgbtn_email, &ExtensionHandler::dosendemail);
    const bool minis = gp_bool(QStringLiteral("lshowminiatures"));
    if (minis) {
        separator(20);
        add(21, "MENUPROOF", imgbtn_mini, &ExtensionHandler::doproof);
    }
    const bool search = gp_bool(QStringLiteral("_lcansearch")) && gp_bool(QStringLiteral("lshowsearch"));
    if (search) {
        // With miniatures shown, separator 20 already divides these bars from the rest, so a
        // second one is added only without them.
        if (!minis) separator(24);
        add(25, "FIND", imgbtn_search, &ExtensionHandler::dosearch);
        if (gp_bool(QStringLiteral("_lshowsearchagain"))) {
            add(26, "FINDBACK", imgbtn_searchback, &ExtensionHandler::dosearchback);
            add(27, "FINDNEXT", imgbtn_searchagain, &ExtensionHandler::dosearchagain);
        }
    }

    // Another language than English: our own zoom and page-count submenus.
    if (english()) return;
    w.set_zoom_caption(W::zoom_whole_page, loc(QStringLiteral("CBOZOOMWHO")));
    w.set_zoom_caption(W::zoom_fit_width, loc(QStringLiteral("CBOZOOMPGW")));
    if (QAction* bar7 = W::menu_bar(menu, 7)) {
        // Owned by the menu, so it goes when the menu does. The address in the object name keeps
        // the names of several menus apart.
        auto* zoom = new QMenu(&menu);
        zoom->setObjectName(QStringLiteral("menuZoom_") + QString::number(quintptr(zoom), 16));
        for (int i = 0; i < static_cast<int>(w.zoom_levels().size()); ++i) {
            QAction* a = zoom->addAction(w.zoom_levels()[i].caption);
            a->setCheckable(true);
            // Zoom levels count from 1 and the list from 0: index 2 is level 3.
            a->setChecked(i + 1 == w.zoom_level());
            // The window is the context object, so the connection ends with it and the captured
            // reference is not used afterwards.
            connect(a, &QAction::triggered, &w, [&w, i] { w.set_zoom_level(i + 1); });
        }
        bar7->setMenu(zoom);
    }
    if (pagecount) {
        if (QAction* bar8 = W::menu_bar(menu, 8)) {
            auto* pages = new QMenu(&menu);
            pages->setObjectName(QStringLiteral("menuPages_") + QString::number(quintptr(pages), 16));
            // The current zoom level limits the pages shown together: with 2 allowed, one and two
            // can be chosen and four is greyed.
            const int allowed = w.zoom_levels()[w.zoom_level() - 1].pages;
            const struct {
                const char* key;
                int n;
            } rows[] = {{"ONEPGMENU", 1}, {"TWOPGMENU", 2}, {"FOURPGMENU", 4}};
            for (const auto& r : rows) {
                QAction* a = pages->addAction(loc(QLatin1String(r.key)));
                a->setCheckable(true);
                a->setChecked(w.pages_shown() == r.n);
                a->setEnabled(r.n == 1 || allowed >= r.n);
                connect(a, &QAction::triggered, &w, [&w, n = r.n] { w.set_pages_shown(n); });
            }
            bar8->setMenu(pages);
        }
    }
}

// Error 1771 is passed over once the preview has pages. For other errors the box is built up from
// what exists: mode and version only with a previewer, page figures and range only with a window.
void ExtensionHandler::handlederror(int number, const QString& method, int line, const QString& message) {
    // The object adding of a preview that already holds its first canvas.
    if (number == 1771 && previewform && previewform->page_total() > 0) return;
    QString title = QStringLiteral("Internal Error - ");
    if (helper())
        title += QStringLiteral("PellixPreviewer ") + core::program_name_and_version() + QStringLiteral("   Qt ") +
                 QString::fromLatin1(qVersion());
    QString text = QStringLiteral("Error #%1 - %2\rLine %3 in %4()").arg(number).arg(message).arg(line).arg(method);
    if (helper())
        text += QStringLiteral("\r\r") +
                (gp_bool(QStringLiteral("lextended")) ? QStringLiteral("Complete mode")
                                                      : QStringLiteral("Simplified mode")) +
                QStringLiteral("\r");
    if (previewform) {
        const QSizeF size = previewform->pages().page_size();
        text += QStringLiteral(
                    "\rPage total: %1\t\tCurrent page: %2\t\tPage no: %3\rPages shown: %4\t\tPage height: "
                    "%5\t\tPage width: %6\r")
                    .arg(previewform->page_total())
                    .arg(previewform->current_page())
                    .arg(previewform->current_page() + previewform->page_offset())
                    .arg(previewform->pages_shown())
                    .arg(size.height())
                    .arg(size.width());
        text += QStringLiteral("\rReport Clauses:\r  RANGE = %1, %2\r")
                    .arg(gp_int(QStringLiteral("_clausenrangefrom")))
                    .arg(gp_int(QStringLiteral("_clausenrangeto")));
    }
    ui::prompts().box(text, title, ui::Icon::Stop);
}

void ExtensionHandler::Release(report::PreviewWindow& w) {
    // actionclose() switches hooks_ off before its reject(), so that call does not lead to a
    // second release through here.
    if (&w != previewform || !hooks_) return;
    if (parent_mode_)
        previewunload2();
    else
        previewunload();
}

void ExtensionHandler::with_toolbar_hidden(const std::function<void()>& body) {
    // The body may close the preview and destroy its toolbar, so both are tested again before
    // showing it, and a toolbar that was hidden before stays hidden.
    QPointer<QToolBar> tb = previewform ? previewform->toolbar() : nullptr;
    const bool shown = tb && previewform->toolbar_shown();
    if (tb) previewform->show_toolbar(false);
    body();
    if (tb && previewform && shown) previewform->show_toolbar(true);
}

}  // namespace reports
