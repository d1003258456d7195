/*
 * Gives the framework's windows their measures, colour and size. Init fills the twips and spreads
 * the help context, while the colour functions convert between the window palette and one packed
 * integer. ChangeColor goes through set_back_color, so the dialog and the BackColor property act
 * alike.
 */
#include "shell/aform.h"

#include "ui/prompts.h"

#include <QColorDialog>

namespace shell {

// An inch has 1440 twips, so 144 dots give 10; a resolution of zero or less gives 0 instead of a
// division by zero.
double twips_per_pixel(double dots_per_inch) { return dots_per_inch > 0 ? 1440.0 / dots_per_inch : 0; }

aform::aform(const QString& design_name, QWidget* parent) : ui::Form(design_name, parent) {
    set_caption(QStringLiteral("Form2"));
}

int aform::back_color() const {
    const QColor c = palette().color(QPalette::Window);
    return c.red() + 256 * c.green() + 65536 * c.blue();
}

void aform::set_back_color(int rgb) {
    QPalette p = palette();
    // Undoes the packing of back_color: 16711680 gives red 0, green 0, blue 255. The value must
    // not be negative, or the remainders would be negative too.
    p.setColor(QPalette::Window, QColor(rgb % 256, (rgb / 256) % 256, (rgb / 65536) % 256));
    setPalette(p);
    setAutoFillBackground(true);
}

bool aform::ReleaseForm() {
    if (!QueryUnload()) return false;
    Release();
    return true;
}

void aform::ChangeColor() {
    QColorDialog dialog(palette().color(QPalette::Window), this);
    dialog.setObjectName(QStringLiteral("ChangeColor"));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    ui::prompts().run_modal(&dialog);
    if (dialog.result() != QDialog::Accepted) return;
    // Falls back to the colour shown in the dialog when no selected one was recorded.
    const QColor c = dialog.selectedColor().isValid() ? dialog.selectedColor() : dialog.currentColor();
    set_back_color(c.red() + 256 * c.green() + 65536 * c.blue());
}

void aform::RefreshForm() {
    update();
    for (QWidget* w : findChildren<QWidget*>()) w->update();
}

void aform::ChangeSize() {
    // Width and height are settled separately: the standard size, else the minimum, else the
    // present size. With StWidth -1, a minimum of 400 and a width of 600 the result is 400.
    const int w = StWidth > 0 ? StWidth : minimumWidth() > 0 ? minimumWidth() : width();
    const int h = StHeight > 0 ? StHeight : minimumHeight() > 0 ? minimumHeight() : height();
    resize(w, h);
}

bool aform::Init(const std::vector<core::Value>&) {
    Old_AutoYield = autoyield;  // the program yields to events as a rule
    if (HelpContextID != 0) {
        // Reaches nested controls as well, but only those that exist now; controls added after
        // Init do not get the number.
        for (QObject* c : findChildren<QObject*>()) c->setProperty("HelpContextID", HelpContextID);
    }
    nTwipX = twips_per_pixel(logicalDpiX());
    nTwipY = twips_per_pixel(logicalDpiY());
    return true;
}

}  // namespace shell
