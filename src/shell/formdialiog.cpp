/*
 * Provides the base for dialogs with OK and Cancel, and an editing form built on it with a status
 * bar. Init finds the owner form, joins its data session and places the dialog over it. Both
 * buttons and their keys record the answer in Response and then end the dialog. CloseMode decides
 * how: 0 releases the form, any other value hides it so that the opener can still read the result.
 */
#include "shell/formdialiog.h"

#include "shell/f_calendar.h"
#include "shell/print_window.h"
#include "shell/key_conditions.h"
#include "ui/forms.h"
#include "ui/frame.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace shell {

formdialiog::formdialiog(const QString& design_name, QWidget* parent) : aform(design_name, parent) {
    set_caption(QStringLiteral("Модальная форма для диалогов"));
    set_key_preview(true);
    set_window_kind(ui::WindowKind::TopLevel);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    cmdOK = new buttonok(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(false);
    cmdOK->setAutoDefault(false);
    cmdOK->setToolTip(QStringLiteral("Завершить ввод (Ctrl + ENTER)"));
    // Drops every earlier receiver of the click, including any connected by buttonok itself, so
    // that one click runs cmdOK_Click once. It must stay before the connect below, which it would
    // otherwise undo.
    QObject::disconnect(cmdOK, &QPushButton::clicked, nullptr, nullptr);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    cmdCancel = new buttoncancel(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

QPoint formdialiog::centred(const QSize& frame, const QRect& parent, const QSize& own) {
    return print_position(frame, parent, own);
}

bool formdialiog::Init(const std::vector<core::Value>& args) {
    aform::Init(args);
    ui::Form* parent = nullptr;
    // The argument counts as owner only when it is the single one and holds a form; in any other
    // case the active form is used.
    if (args.size() == 1 && args[0].kind() == core::Value::Kind::Object)
        parent = qobject_cast<ui::Form*>(args[0].as_object());
    if (!parent) {
        ui::Form* active = ui::forms().active();
        // The dialog may already be the active form and must not become its own owner.
        if (active != this) parent = active;
    }
    p_form_ = parent;
    if (parent) {
        // Sharing the session lets the dialog work with the tables and aliases its owner has open.
        set_data_session(parent->data_session());
        if (ToCentr) {
            QSize frame_size;
            if (ui::Frame* f = ui::frame())
                frame_size = f->mdi()->size();
            else if (QScreen* s = QGuiApplication::primaryScreen())
                frame_size = s->availableSize();
            // A form inside an MDI window has its place in the frame held by the sub-window; its
            // own geometry is relative to that sub-window.
            const QRect owner = parent->sub_window() ? parent->sub_window()->geometry() : parent->geometry();
            move(centred(frame_size, owner, size()));
        }
    }
    return true;
}

// With a CloseMode other than 0 a close request hides the window and is refused, so the object and
// its Response survive.
bool formdialiog::QueryUnload() {
    if (CloseMode == 0) return true;
    hide();
    return false;
}

void formdialiog::end_dialog() {
    if (CloseMode == 0)
        Release();
    else
        hide();
}

void formdialiog::cmdOK_Click() {
    Response = true;
    // With CloseMode 0 QueryUnload agrees and end_dialog releases the form; with 1 QueryUnload has
    // already hidden it and returns false, so end_dialog is skipped.
    if (QueryUnload()) end_dialog();
}

void formdialiog::cmdCancel_Click() {
    Response = false;
    // Cancel does not ask QueryUnload, so a refusal there cannot keep the dialog open.
    end_dialog();
}

bool formdialiog::KeyPress(int nKeyCode, int nShiftAltCtrl) {
    if (KL_ROLLBACK(nKeyCode, nShiftAltCtrl)) {
        cmdCancel_Click();
        return true;
    }
    if (KL_CTRL_OPEN(nKeyCode, nShiftAltCtrl) && cmdOK->isEnabled()) {
        cmdOK->setFocus();  // the control being edited completes its entry
        cmdOK_Click();
        return true;
    }
    return aform::KeyPress(nKeyCode, nShiftAltCtrl);
}

edit_form::edit_form(QWidget* parent) : formdialiog(QStringLiteral("edit_form"), parent) {
    setWindowFlag(Qt::WindowSystemMenuHint, true);
    setWindowFlag(Qt::WindowCloseButtonHint, true);
    Baseshapes2 = new baseshapes(this);
    Baseshapes2->setObjectName(QStringLiteral("Baseshapes2"));
    BASESHAPES1 = new baseshapes(this);
    BASESHAPES1->setObjectName(QStringLiteral("BASESHAPES1"));
    Vimg1 = new vimg(this);
    Vimg1->setObjectName(QStringLiteral("Vimg1"));
    Status = new stbar(this);
    Status->setObjectName(QStringLiteral("Status"));
    auto* layout = new QVBoxLayout(this);
    // The stretch pushes the status bar to the bottom. The shapes and the image stay outside the
    // layout, which therefore does not place them.
    layout->addStretch(1);
    layout->addWidget(Status);
    // Without tracking, Qt reports mouse moves only while a button is held down.
    setMouseTracking(true);
    for (QWidget* w : {static_cast<QWidget*>(Vimg1), static_cast<QWidget*>(Status)}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
}

QString edit_form::ShowStatus(const core::Value& T_Str) {
    // A value that is not text empties the panel.
    Status->set_panel_text(T_Str.is_text() ? T_Str.as_string() : QString());
    return {};
}

bool edit_form::eventFilter(QObject* o, QEvent* e) {
    // Moves over these two children go to them first, so the form's own mouseMoveEvent cannot be
    // relied on to see them. The event is passed on, not consumed.
    if (e->type() == QEvent::MouseMove && (o == Vimg1 || o == Status)) ShowStatus();
    return formdialiog::eventFilter(o, e);
}

void edit_form::mouseMoveEvent(QMouseEvent* e) {
    ShowStatus();
    formdialiog::mouseMoveEvent(e);
}

// Makes the forms available by name; each opening gets a new object from its factory.
void register_framework_forms() {
    ui::forms().register_form(QStringLiteral("formdialiog"), [] { return new formdialiog; });
    ui::forms().register_form(QStringLiteral("edit_form"), [] { return new edit_form; });
    ui::forms().register_form(QStringLiteral("f_calendar"), [] { return new f_calendar; });
}

}  // namespace shell
