/*
 * Opens document forms and handles the date ranges they work with. A documents object opens its
 * form through the form registry and keeps the pointer, so a second Show() raises that form.
 * obj_docum unpacks the arguments in the order Show() packs them, reads its dates from the
 * settings file in Load() and writes them in Destroy(). mainform takes its dates from the
 * application object and hands them back, and its page handlers settle unsaved edits when the user
 * returns to the list.
 */
#include "shell/documents.h"

#include "core/clock.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/vars.h"
#include "shell/ini_file.h"
#include "shell/new_pageframe.h"
#include "shell/utils.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/members.h"

#include <QVBoxLayout>

namespace shell {

namespace {

// Null when there is no application object; callers test for it and then do without the login or
// the shared dates.
QObject* app() { return app_object_exists() ? core::vars().get(QStringLiteral("oApp")).as_object() : nullptr; }

// Text that yields no date gives today, so the caller gets a usable date even on a first run.
QDate read_date(const QString& key, const QString& section) {
    const core::Value d = core::ctod(ReadFromINIFile(key, section, baseform_ini_path()));
    return d.is_empty_date() ? core::today() : d.as_qdate();
}

// An invalid date is written as an empty string, which read_date() then turns into today.
void write_date(const QString& key, const QString& section, const QDate& d) {
    SaveToINIFile(key, section, d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(),
                  baseform_ini_path());
}

}  // namespace

// dk_id is taken only from a single numeric argument; any other list leaves it at its default.
documents::documents(const std::vector<core::Value>& args, QObject* parent) : QObject(parent) {
    if (args.size() == 1 && args[0].is_numeric()) dk_id = static_cast<int>(args[0].as_int());
}

// Returns true when the document is on screen. The menu item's number and popup name are passed on
// only while isonestart is set; otherwise the form gets -1 and an empty name.
bool documents::Show(const core::Value& lnNumber, const core::Value& lnBar, const core::Value& lcNameMenu) {
    const double number = lnNumber.is_numeric() ? lnNumber.as_double() : 0;
    const double bar = lnBar.is_numeric() && isonestart ? lnBar.as_double() : -1;
    const QString menu = lcNameMenu.is_text() && isonestart ? lcNameMenu.as_string() : QString();
    if (mainform.trimmed().isEmpty()) return false;
    // This comes before the runtype test, so a document already open is brought forward whatever
    // its runtype.
    if (document_) {
        document_->show_by_kind();
        document_->raise();
        return true;
    }
    if (runtype != 1 && runtype != 2) return false;
    try {
        // The order is a contract with obj_docum::Init(): object id, window number, menu item,
        // popup name, dk_id, str_id. A change here needs the same change there.
        document_ = ui::forms().open(
            mainform.trimmed(), {core::Value::number(idobject), core::Value::number(number), core::Value::number(bar),
                                 core::Value::text(menu), core::Value::number(dk_id), core::Value::number(-1)});
    } catch (const core::Error&) {
        document_ = nullptr;  // a form that cannot be made shows nothing
    }
    return document_ != nullptr;
}

// The form may refuse to close; the pointer is then kept and false returned, so the object still
// knows its document. With nothing open it succeeds at once. A form inside a sub-window is closed
// through that sub-window.
bool documents::Destroy() {
    if (!document_) return true;
    ui::Form* f = document_;
    const bool closed = f->sub_window() ? f->sub_window()->close() : f->close();
    if (!closed) return false;
    document_ = nullptr;
    return true;
}

// The caption "Счета" with the login "user1" gives "Счета: user1".
QString document_key(const QString& caption, const QString& login) {
    // Settings keys are read trimmed, so an empty login leaves "caption:".
    return (caption.trimmed() + QStringLiteral(": ") + login.trimmed()).trimmed();
}

obj_docum::obj_docum(const QString& design_name, QWidget* parent) : baseform(design_name, parent) {
    set_caption(QStringLiteral("Форма для документов-объектов"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
}

void obj_docum::Load() {
    SetDSession();
    designed_caption_ = caption();
    const QObject* a = app();
    const QString key = document_key(designed_caption_, a ? a->property("User_Login").toString() : QString());
    DateStart = read_date(key, QStringLiteral("Дата с"));
    DateEnd = read_date(key, QStringLiteral("Дата по"));
}

// Missing or non-numeric arguments get defaults: -1 for dk_id and str_id, 0 for idobject. A window
// number of 2 adds " Окно # 2" to the caption and "2" to the name, which tells several windows of
// one form apart. The base class gets only the menu item and popup name.
bool obj_docum::Init(const std::vector<core::Value>& args) {
    auto arg = [&](size_t i) { return i < args.size() ? args[i] : core::Value(); };
    dk_id = arg(4).is_numeric() ? static_cast<int>(arg(4).as_int()) : -1;
    str_id = arg(5).is_numeric() ? static_cast<int>(arg(5).as_int()) : -1;
    if (arg(1).is_numeric() && arg(1).as_double() > 0) {
        const QString n = QString::number(arg(1).as_int());
        set_caption(caption() + QStringLiteral(" Окно # ") + n);
        set_name(name() + n);
    }
    idobject = arg(0).is_numeric() ? static_cast<int>(arg(0).as_int()) : 0;
    return baseform::Init({arg(2), arg(3)});
}

void obj_docum::Destroy() {
    QObject* a = app();
    const QString key = document_key(caption(), a ? a->property("User_Login").toString() : QString());
    write_date(key, QStringLiteral("Дата с"), DateStart);
    write_date(key, QStringLiteral("Дата по"), DateEnd);
    if (a) {
        // The range becomes the application's own only if updatedate is set; releasedocum is
        // called either way, with the id this form was opened for.
        if (updatedate) {
            a->setProperty("Date_Start", DateStart);
            a->setProperty("Date_End", DateEnd);
        }
        ui::call_member(a, QStringLiteral("releasedocum"), {core::Value::number(idobject)});
    }
    baseform::Destroy();
}

// Page 1 is the list and page 2 the detail; the handlers use these numbers counted from 1, so the
// order of the add_page() calls matters. The pages take all spare height and the status bar keeps
// its own.
mainform::mainform(const QString& design_name, QWidget* parent) : baseform(design_name, parent) {
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setMinimumSize(480, 200);
    setProperty("Icon", QStringLiteral("..\\icon\\catalog.ico"));
    auto* layout = new QVBoxLayout(this);
    Frames = new new_pageframe(this);
    Frames->setObjectName(QStringLiteral("Frames"));
    Frames->lock_size = 3;  // grows with the form both ways
    apage* list = Frames->add_page();
    apage* detail = Frames->add_page();
    list->setObjectName(QStringLiteral("Page1"));
    detail->setObjectName(QStringLiteral("Page2"));
    StatusBar = new stbar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    layout->addWidget(Frames, 1);
    layout->addWidget(StatusBar);
    connect(list, &apage::activated, this, [this] { page1_activate(); });
    connect(detail, &apage::activated, this, [this] { page2_activate(); });
    connect(list, &apage::deactivated, this, [this] { page_deactivate(1); });
    connect(detail, &apage::deactivated, this, [this] { page_deactivate(2); });
}

void mainform::Load() {
    SetDSession();
    if (QObject* a = app()) {
        DateEnd = a->property("Date_End").toDate();
        DateStart = a->property("Date_Start").toDate();
    }
}

// Hands the range back to the application object, where the next mainform picks it up in Load().
void mainform::Destroy() {
    if (QObject* a = app()) {
        a->setProperty("Date_End", DateEnd);
        a->setProperty("Date_Start", DateStart);
    }
    baseform::Destroy();
}

// Puts the page's text colour back to black and blanks the status panel as the user leaves the
// page.
void mainform::page_deactivate(int page) {
    if (apage* p = Frames->page(page)) {
        QPalette pal = p->palette();
        pal.setColor(QPalette::WindowText, Qt::black);
        p->setPalette(pal);
    }
    StatusBar->set_panel_text(QStringLiteral(" "));
}

void mainform::page2_activate() { RefreshForm(); }

// Returning to the list settles what was being edited on the detail page. An untouched new record
// is undone, changed data is asked about, and in other cases the form is refreshed. False means
// the user chose to stay with the edits.
bool mainform::page1_activate() {
    tables::Session& s = work_session();
    if (!SourceTable.trimmed().isEmpty() && s.used(SourceTable.trimmed())) s.select(SourceTable.trimmed());
    tables::Cursor* c = s.cursor(s.selected_area());
    if (IsNewAndEmpty()) {
        Undo();
        if (c) {
            // Read after Undo(), which may have removed the new record. With 10 records left and a
            // position of 11, the cursor goes to the last one; going to 11 would point past the
            // end.
            const qint64 remembered = c->recno();
            if (c->bof())
                c->go_top();
            else if (remembered > c->reccount())
                c->go_bottom();
            else
                c->go(remembered);
        }
        if (grid()) QMetaObject::invokeMethod(grid(), "Refresh");
    } else if (DataChanged() && AskToSave() == IDCANCEL) {
        // Cancel returns to the detail page and leaves before the grid takes the focus.
        Frames->set_active_page(2);
        return false;
    } else {
        RefreshForm();
    }
    if (grid()) grid()->setFocus();
    return true;
}

edtforsql::edtforsql(QWidget* parent) : aedtbox(parent) {
    // Runs on changes made by code as well as by typing, so filling the box also turns lAllowEdits
    // off. While the box has no host form nothing happens.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        ui::Form* f = host_form(this);
        if (!f) return;
        f->setProperty("lAllowEdits", false);
        call_if_there(f, QStringLiteral("RefreshToolBars"));
    });
}

}  // namespace shell
