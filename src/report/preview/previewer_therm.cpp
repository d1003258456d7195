/*
 * Shows progress in one small window that a single function makes, updates and deletes, and saves
 * report pages as one MHT file. The window sits behind a guarded pointer shared by the update and
 * lookup functions. An update without a percent deletes it; one with a percent makes it when
 * missing, sets the texts and the bar, then shows it. A failed save puts its reason in a message
 * box.
 */
#include "report/preview/previewer_therm.h"

#include "core/paths.h"
#include "report/outputs.h"
#include "ui/prompts.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace reports {

namespace {
// The pointer turns null by itself when the window is destroyed elsewhere, so the next update
// makes a new one.
QPointer<PellixThermForm>& held() {
    static QPointer<PellixThermForm> f;
    return f;
}
}  // namespace

PellixThermForm::PellixThermForm()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("oPellixThermForm"));
    // Closing only hides the window; the held instance stays for the next update.
    setAttribute(Qt::WA_DeleteOnClose, false);
    constexpr int margin = 7;
    setFixedSize(356, 48);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(margin, 4, margin, margin);
    ThermLabel = new QLabel(this);
    ThermLabel->setObjectName(QStringLiteral("ThermLabel"));
    ThermLabel->setAlignment(Qt::AlignCenter);
    QFont f = ThermLabel->font();
    f.setBold(true);
    ThermLabel->setFont(f);
    Therm = new QProgressBar(this);
    Therm->setObjectName(QStringLiteral("Therm"));
    Therm->setRange(0, 100);
    Therm->setTextVisible(false);
    lay->addWidget(ThermLabel);
    lay->addWidget(Therm);
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(ThermLabel), static_cast<QWidget*>(Therm)})
        w->setAccessibleDescription(w->objectName());
}

PellixThermForm* therm_form() { return held().data(); }

void dopellixtherm(std::optional<double> percent, const QString& label, const QString& title) {
    QPointer<PellixThermForm>& f = held();
    if (!percent) {
        delete f.data();
        f = nullptr;
        return;
    }
    if (!f) f = new PellixThermForm;
    f->ThermLabel->setText(label);
    if (!title.isEmpty()) f->setWindowTitle(title);
    if (*percent == -1) {
        f->Therm->setRange(0, 0);  // marquee
    } else {
        // The range is set again because an earlier -1 leaves it at 0 to 0. A percent of 42.9 then
        // shows as 42, and 150 as 100.
        f->Therm->setRange(0, 100);
        f->Therm->setValue(int(qBound(0.0, *percent, 100.0)));
    }
    f->show();
}

bool tomhtml(const QString& source, const QString& dest) {
    const QString src = core::resolve_path(source);
    QString error;
    if (report::tomhtml(src, dest.isEmpty() ? QString() : core::resolve_path(dest), &error)) return true;
    ui::prompts().box(error, QStringLiteral("Error"));
    return false;
}

}  // namespace reports
