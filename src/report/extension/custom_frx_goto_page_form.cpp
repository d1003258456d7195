/*
 * Asks for a page number in a modal dialog and hands it back to the caller of run. run opens the
 * form unshown with the preview as its argument, Init keeps the preview, and showEvent reads its
 * pages into the label and the spinner. The buttons end the modal run: OK leaves the form alive
 * with PageNo set, Cancel releases it, and run tells the two apart by whether the form still
 * lives.
 */
#include "report/extension/custom_frx_goto_page_form.h"

#include "report/preview_window.h"
#include "shell/key_conditions.h"
#include "ui/forms.h"
#include "ui/guard.h"
#include "ui/members.h"
#include "ui/prompts.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace reports {

namespace {

// A null preview, or a member that fails with core::Error, counts as 0; take_preview_pages turns a
// total of 0 into the range 1 to 1.
int preview_number(QObject* preview, const char* member) {
    if (!preview) return 0;
    try {
        return int(ui::get_member(preview, QString::fromLatin1(member)).as_int());
    } catch (const core::Error&) {
        return 0;
    }
}

}  // namespace

int preview_current_page(QObject* preview) {
    if (auto* w = qobject_cast<report::PreviewWindow*>(preview)) return w->current_page();
    return preview_number(preview, "CurrentPage");
}

int preview_page_total(QObject* preview) {
    if (auto* w = qobject_cast<report::PreviewWindow*>(preview)) return w->page_total();
    return preview_number(preview, "PageTotal");
}

PageSpinner::PageSpinner(QWidget* parent) : QSpinBox(parent) {
    // Holds until take_preview_pages sets the real total.
    setRange(1, 1);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    // Half-typed numbers do not become the value: typing 12 does not pass through page 1.
    setKeyboardTracking(false);
}

QValidator::State PageSpinner::validate(QString& text, int&) const {
    // Input mask 9999: up to four digits; the range is enforced on leaving.
    if (text.isEmpty()) return QValidator::Intermediate;
    // Invalid refuses the keystroke, while Intermediate below lets a number out of range stand for
    // now. With 12 pages, 99 can be typed and becomes 12 on leaving.
    if (text.size() > 4) return QValidator::Invalid;
    for (QChar c : text) {
        if (!c.isDigit()) return QValidator::Invalid;
    }
    const int v = text.toInt();
    return v >= minimum() && v <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

// With 12 pages, 0 gives 1 and 99 gives 12. A text that is no number converts to 0 and so gives
// the minimum.
int PageSpinner::valueFromText(const QString& text) const { return qBound(minimum(), text.toInt(), maximum()); }

void PageSpinner::fixup(QString& text) const { text = QString::number(valueFromText(text)); }

// An emptied box returns to the value it had, where valueFromText would give page 1.
void PageSpinner::clamp_typed() {
    const QString typed = lineEdit()->text();
    setValue(typed.isEmpty() ? value() : valueFromText(typed));
    lineEdit()->setText(textFromValue(value()));
}

void PageSpinner::focusOutEvent(QFocusEvent* e) {
    // Comes before the base class sees the text, since fixup would turn an empty box into the
    // minimum.
    clamp_typed();
    QSpinBox::focusOutEvent(e);
}

CustomFrxGotoPageForm::CustomFrxGotoPageForm(QWidget* parent)
    : frmreport(QStringLiteral("CustomFrxGotoPageForm"), parent) {
    set_name(QStringLiteral("frxgotopageform"));
    set_window_kind(ui::WindowKind::Desktop);
    set_kept_on_top(true);
    set_key_preview(true);
    // Fixed dialog border, no close, minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(345, 92);

    Shp1 = new QFrame(this);
    Shp1->setObjectName(QStringLiteral("Shp1"));
    Shp1->setFrameShape(QFrame::Box);
    Shp1->setFrameShadow(QFrame::Sunken);
    Shp1->setGeometry(6, 6, 333, 44);
    lblCaption = new QLabel(this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->move(16, 18);
    spnPageno = new PageSpinner(this);
    spnPageno->setObjectName(QStringLiteral("spnPageno"));
    spnPageno->setGeometry(250, 15, 80, 24);
    lblCaption->setBuddy(spnPageno);
    cmdOK = new QPushButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(161, 59, 84, 25);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(251, 59, 84, 25);
    // An auto-default button becomes the default when it gets the focus; without that OK stays the
    // default.
    cmdCancel->setAutoDefault(false);
    connect(cmdOK, &QPushButton::clicked, this, ui::guard([this] { cmdOK_Click(); }));
    connect(cmdCancel, &QPushButton::clicked, this, ui::guard([this] { cmdCancel_Click(); }));

    cmdOK->setText(preview_text(QStringLiteral("GOTOPG_OK")));
    cmdCancel->setText(preview_text(QStringLiteral("CANCEL")));
}

// An argument that is not a widget leaves the preview null, and both page numbers then read 0.
bool CustomFrxGotoPageForm::Init(const std::vector<core::Value>& args) {
    frmreport::Init(args);
    if (!args.empty()) set_parent_form(args[0].as_object());
    return true;
}

void CustomFrxGotoPageForm::take_preview_pages() {
    PageNo = preview_current_page(parent_form_);
    PageTotal = preview_page_total(parent_form_);
    set_caption(preview_text(QStringLiteral("REPORTTITL")));
    lblCaption->setText(preview_text(QStringLiteral("GOTOPG_CAP")) + QStringLiteral(" (1-") +
                        QString::number(PageTotal) + u')');
    lblCaption->adjustSize();
    // The range must come before the value: setValue clamps to the current range, so on the first
    // show every page would become 1.
    spnPageno->setRange(1, qMax(1, PageTotal));
    spnPageno->setValue(PageNo);
    place_for(parent_form_);
}

void CustomFrxGotoPageForm::showEvent(QShowEvent* e) {
    // Spontaneous show events come from the window system, for instance on restoring the window;
    // skipping them keeps a page already typed.
    if (!e->spontaneous()) take_preview_pages();
    frmreport::showEvent(e);
    if (!e->spontaneous()) {
        spnPageno->setFocus();
        spnPageno->selectAll();
    }
}

void CustomFrxGotoPageForm::cmdOK_Click() {
    spnPageno->clamp_typed();  // Enter leaves no focus change behind
    PageNo = spnPageno->value();
    hide();
}

// Releasing the form is what tells run that no page was chosen.
void CustomFrxGotoPageForm::cmdCancel_Click() {
    hide();
    Release();
}

bool CustomFrxGotoPageForm::KeyPress(int nKeyCode, int nShiftAltCtrl) {
    if (nKeyCode == shell::KB_ENTER && nShiftAltCtrl == 0) {
        // OK is the default button; Enter on Cancel presses Cancel.
        if (focusWidget() == cmdCancel)
            cmdCancel_Click();
        else
            cmdOK_Click();
        return true;
    }
    return frmreport::KeyPress(nKeyCode, nShiftAltCtrl);
}

int CustomFrxGotoPageForm::run(QWidget* preview) {
    ui::OpenOptions o;
    // The form stays hidden here; run_modal shows it, and that show fills in the pages.
    o.show = false;
    auto* d = qobject_cast<CustomFrxGotoPageForm*>(
        ui::forms().open(QStringLiteral("CustomFrxGotoPageForm"), {core::Value::object(preview)}, o));
    if (!d) return 0;
    // Cancel releases the form during run_modal, so the plain pointer may dangle afterwards.
    QPointer<CustomFrxGotoPageForm> guard(d);
    ui::prompts().run_modal(d);
    if (!guard || guard->is_closing()) return 0;  // cancelled
    // Read before Release, after which the form may be gone.
    const int page = guard->PageNo;
    guard->Release();
    return page;
}

}  // namespace reports
