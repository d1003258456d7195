/*
 * Asks for the text to find in a small application-modal box and hands it back in two ways. Init
 * fills the box from its arguments; Find, Enter, Cancel and a plain Esc all end in finish, which
 * stores the answer in result_ and in the active preview helper, then releases the form. An empty
 * answer means Cancel. run wraps the whole course for a caller that wants the text as a return
 * value.
 */
#include "report/extension/pr_search.h"

#include "shell/key_conditions.h"
#include "ui/forms.h"
#include "ui/graphics.h"
#include "ui/guard.h"
#include "ui/members.h"
#include "ui/prompts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace reports {

pr_search::pr_search(QWidget* parent) : frmreport(QStringLiteral("pr_search"), parent) {
    set_name(QStringLiteral("frmSearch"));
    set_window_kind(ui::WindowKind::Desktop);
    set_kept_on_top(true);
    set_key_preview(true);
    // A small title bar without close, minimise or maximise box.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);

    lblString = new QLabel(this);
    lblString->setObjectName(QStringLiteral("lblString"));
    txtTextToFind = new QLineEdit(this);
    txtTextToFind->setObjectName(QStringLiteral("txtTextToFind"));
    lblString->setBuddy(txtTextToFind);
    txtTextToFind->installEventFilter(this);
    cmdFind = new QPushButton(this);
    cmdFind->setObjectName(QStringLiteral("cmdFind"));
    cmdFind->setIcon(ui::graphic(QStringLiteral("find.bmp")));
    // In a QDialog an auto-default button also reacts to Enter; with this off, Enter in the text
    // box goes through returnPressed alone.
    cmdFind->setAutoDefault(false);
    cmdCancel = new QPushButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setIcon(ui::graphic(QStringLiteral("exit.bmp")));
    cmdCancel->setAutoDefault(false);

    auto* rows = new QVBoxLayout(this);
    rows->addWidget(lblString);
    rows->addWidget(txtTextToFind);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdFind);
    buttons->addWidget(cmdCancel);
    rows->addLayout(buttons);
    resize(360, 110);

    connect(cmdFind, &QPushButton::clicked, this, ui::guard([this] { cmdFind_Click(); }));
    connect(cmdCancel, &QPushButton::clicked, this, ui::guard([this] { cmdCancel_Click(); }));
    connect(txtTextToFind, &QLineEdit::returnPressed, this, ui::guard([this] { cmdFind_Click(); }));
}

// Takes the text first and the preview widget second, both optional; a first argument that is not
// text empties the box. Captions are set before adjustSize so that the size fits them, and placing
// comes last because it follows the final size.
bool pr_search::Init(const std::vector<core::Value>& args) {
    frmreport::Init(args);
    const QString find = preview_text(QStringLiteral("FIND"));
    set_caption(find);
    cmdFind->setText(find);
    cmdCancel->setText(preview_text(QStringLiteral("CANCEL")));
    lblString->setText(preview_text(QStringLiteral("FINDTEXT")));
    if (!args.empty()) txtTextToFind->setText(args[0].is_text() ? args[0].as_string() : QString());
    if (args.size() > 1) preview_ = qobject_cast<QWidget*>(args[1].as_object());
    adjustSize();
    place_for(preview_);
    return true;
}

// result_ must be set before Release, since run copies it when the form signals closing. Without
// an active helper the answer stays in result_ alone.
void pr_search::finish(const QString& text) {
    result_ = text;
    if (QObject* helper = active_preview_helper())
        ui::set_member(helper, QStringLiteral("_cTextToFind"), core::Value::text(text));
    Release();
}

// "  abc " is searched as "abc"; blanks alone give an empty text, the same as Cancel.
void pr_search::cmdFind_Click() { finish(txtTextToFind->text().trimmed()); }

void pr_search::cmdCancel_Click() { finish(QString()); }

bool pr_search::KeyPress(int nKeyCode, int nShiftAltCtrl) {
    if (nKeyCode == shell::KB_ESC && nShiftAltCtrl == 0) {
        cmdCancel_Click();
        return true;
    }
    return frmreport::KeyPress(nKeyCode, nShiftAltCtrl);
}

// Selecting is queued to run after the focus event, as the mouse press that gave the focus would
// otherwise drop the selection.
bool pr_search::eventFilter(QObject* o, QEvent* e) {
    // The whole text is selected whenever the box gets the focus, also by a click.
    if (o == txtTextToFind && e->type() == QEvent::FocusIn)
        QMetaObject::invokeMethod(txtTextToFind, &QLineEdit::selectAll, Qt::QueuedConnection);
    return frmreport::eventFilter(o, e);
}

QString pr_search::run(const QString& text, QWidget* preview) {
    // Opened hidden, because run_modal below does the showing.
    ui::OpenOptions o;
    o.show = false;
    auto* d = qobject_cast<pr_search*>(
        ui::forms().open(QStringLiteral("pr_search"), {core::Value::text(text), core::Value::object(preview)}, o));
    if (!d) return {};
    // Turns null if the form is destroyed during the modal loop, so d is not touched afterwards.
    QPointer<pr_search> guard(d);
    // The answer is kept when the dialog ends, before it goes away.
    auto answer = std::make_shared<QString>();
    connect(d, &ui::Form::closing, d, [answer, d] { *answer = d->result(); });
    ui::prompts().run_modal(d);
    if (guard && !guard->is_closing()) {
        // Ended by other means than its buttons: as Cancel.
        guard->Release();
        return {};
    }
    return *answer;
}

}  // namespace reports
