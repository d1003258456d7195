/*
 * Shows the progress of long work: a bar with a percentage label, a topmost window that centres
 * itself on its parent, and a cancellable window that keeps the parent disabled while it lives.
 * stepped_progress wraps the last for use in loops: step hands the counts through the window to
 * the meter and the bar, then throws core::Abandon if the cancel flag is set.
 */
#include "shell/progress.h"

#include "core/cancel.h"
#include "core/conv.h"
#include "ui/forms.h"
#include "ui/graphics.h"
#include "ui/guard.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace shell {

oleprogress::oleprogress(QWidget* parent) : QProgressBar(parent) {
    setObjectName(QStringLiteral("OleProgress"));
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
}

void oleprogress::refreshdisplay(double nCurrentValue, double nTotalValue) {
    // The maximum follows the larger number, because QProgressBar ignores a value outside its
    // range: 120 of 100 sets the maximum to 120 and shows a full bar. When both are 0, Qt shows a
    // busy indicator.
    setMaximum(static_cast<int>(std::max(nCurrentValue, nTotalValue)));
    setValue(static_cast<int>(nCurrentValue));
}

progressmeter::progressmeter(QWidget* parent)
    : QWidget(parent), lblPctComplete(new QLabel(this)), OleProgress(new oleprogress(this)) {
    setObjectName(QStringLiteral("Progress"));
    lblPctComplete->setObjectName(QStringLiteral("lblPctComplete"));
    lblPctComplete->setAlignment(Qt::AlignCenter);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(lblPctComplete);
    l->addWidget(OleProgress);
    resetlabeltozero();
}

bool progressmeter::lpctvisible() const { return !lblPctComplete->isHidden(); }
void progressmeter::set_lpctvisible(bool on) { lblPctComplete->setVisible(on); }

void progressmeter::refreshdisplay(double nCurrentItem, double nTotalItems) {
    OleProgress->refreshdisplay(nCurrentItem, nTotalItems);
    const double pct = nTotalItems != 0 ? nCurrentItem / nTotalItems * 100.0 : 0.0;
    // The width leaves room for three digits, the point and the decimals: with 2 decimals it is 6,
    // exactly "100.00".
    lblPctComplete->setText(core::str(pct, 4 + decimals, decimals) + QStringLiteral(" %"));
}

void progressmeter::reset() {
    OleProgress->reset();
    // QProgressBar::reset leaves the value below the minimum; this puts it back at 0.
    OleProgress->setValue(0);
    resetlabeltozero();
}

void progressmeter::resetlabeltozero() {
    if (decimals <= 0)
        lblPctComplete->setText(QStringLiteral("0%"));
    else
        lblPctComplete->setText(QStringLiteral("0.") + QString(decimals, u'0') + QStringLiteral("%"));
}

progressform::progressform(QWidget* parent_window, const QString& design_name)
    : ui::Form(design_name), Progress(new progressmeter(this)) {
    set_window_kind(ui::WindowKind::Desktop);
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAttribute(Qt::WA_DeleteOnClose, false);  // the caller releases it
    P_Form = parent_window;
    // With no parent given, the active form is preferred, then Qt's active window. If neither
    // exists P_Form stays null and showEvent leaves the position alone.
    if (!P_Form) {
        if (ui::Form* a = ui::forms().active())
            P_Form = a;
        else if (QWidget* w = QApplication::activeWindow(); w && w != this)
            P_Form = w;
    }
    auto* l = new QVBoxLayout(this);
    l->addWidget(Progress);
    resize(320, 90);
}

void progressform::refreshdisplay(double) {
    // The argument is ignored: each call counts as one step towards pcount.
    pstep += 1;
    Progress->refreshdisplay(pstep, pcount);
    repaint();
}

void progressform::refreshdisplay(double, double lnCurrentItem, double lnTotalItems, const QString& lcCaption) {
    Progress->refreshdisplay(lnCurrentItem, lnTotalItems);
    if (!lcCaption.isEmpty()) set_caption(lcCaption);
    repaint();
}

QPoint progressform::centred_over(const QRect& parent, const QSize& self, const QSize& screen) {
    int top = parent.top() + parent.height() / 2 - self.height() / 2;
    top = std::max(10, std::min(top, screen.height() - self.height() - 30));
    int left = parent.left() + parent.width() / 2 - self.width() / 2;
    // The margin of 5 is applied last and wins: a parent at left 0, 200 wide, under a window 320
    // wide gives 100 - 160 = -60, so left becomes 5.
    left = std::max(5, std::min(left, screen.width() - self.width() - 10));
    return {left, top};
}

void progressform::showEvent(QShowEvent* e) {
    ui::Form::showEvent(e);
    if (tocentr && P_Form) {
        QSize screen(1920, 1080);
        if (QScreen* s = QApplication::primaryScreen()) screen = s->size();
        // Mapped to global coordinates because a child window's own position is relative to its
        // container.
        QRect pr(P_Form->mapToGlobal(QPoint(0, 0)), P_Form->size());
        move(centred_over(pr, size(), screen));
        // A data window skips its activation handling once when it is next activated.
        if (auto* f = qobject_cast<ui::Form*>(P_Form.data()); f && f->has_member(QStringLiteral("IsNeedActivate")))
            f->set(QStringLiteral("IsNeedActivate"), core::Value::logical(false));
    }
}

progess2::progess2(QWidget* parent_window)
    : progressform(parent_window, QStringLiteral("progess2")),
      label(new QLabel(QStringLiteral("Клавиша ESC -отмена ..."), this)),
      cmdCancel(new QPushButton(QStringLiteral("Отмена"), this)) {
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    setWindowIcon(ui::graphic(QStringLiteral("edit.ico")));
    Progress->decimals = 2;
    // The meter wrote "0%" in its constructor, before decimals was changed; this makes it "0.00%".
    Progress->resetlabeltozero();
    label->setObjectName(QStringLiteral("Label1"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->hide();
    connect(cmdCancel, &QPushButton::clicked, this, ui::guard([this] { CancelFlag = true; }));
    layout()->addWidget(label);
    layout()->addWidget(cmdCancel);
    // Only a parent that was enabled is disabled and remembered, so the destructor does not enable
    // one that was already disabled before.
    if (P_Form && P_Form->isEnabled()) {
        disabled_ = P_Form;
        P_Form->setEnabled(false);
    }
}

progess2::~progess2() {
    if (disabled_) disabled_->setEnabled(true);
}

stepped_progress::stepped_progress(const QString& caption, qint64 count) : window_(std::make_unique<progess2>()) {
    window_->set_caption(caption);
    window_->pcount = double(count);
    window_->show();
}

// Destroying window_ runs ~progess2, which enables the parent again, also when Abandon unwinds the
// scope holding this object.
stepped_progress::~stepped_progress() = default;

void stepped_progress::step(qint64 done, qint64 total) {
    pacer_.step([&] { window_->refreshdisplay(0, double(done), double(total)); });
    // Checked outside the pacer's callback, so a cancel is noticed on each call whether or not the
    // window was redrawn.
    if (window_->CancelFlag) throw core::Abandon{};
}

}  // namespace shell
