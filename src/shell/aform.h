#pragma once
// aform: the root of the framework's windows. It measures the twips of one
// screen pixel, hands its help context on to its controls and offers a few
// window utilities: release with the closing check, the background colour
// from the colour dialog, the standard size.

#include "ui/form.h"

namespace shell {

// Twips one pixel covers at that many pixels per logical inch (15 at 96).
double twips_per_pixel(double dots_per_inch);

class aform : public ui::Form {
    Q_OBJECT
    Q_PROPERTY(double nTwipX MEMBER nTwipX)
    Q_PROPERTY(double nTwipY MEMBER nTwipY)
    Q_PROPERTY(int StWidth MEMBER StWidth)
    Q_PROPERTY(int StHeight MEMBER StHeight)
    Q_PROPERTY(bool Old_AutoYield MEMBER Old_AutoYield)
    Q_PROPERTY(bool autoyield MEMBER autoyield)
    Q_PROPERTY(int fmesto MEMBER fmesto)
    Q_PROPERTY(bool thisgridautofind MEMBER thisgridautofind)
    Q_PROPERTY(int HelpContextID MEMBER HelpContextID)
    Q_PROPERTY(int BorderStyle MEMBER BorderStyle)
    Q_PROPERTY(int BackColor READ back_color WRITE set_back_color)
    Q_PROPERTY(int MinWidth READ minimumWidth WRITE setMinimumWidth)
    Q_PROPERTY(int MinHeight READ minimumHeight WRITE setMinimumHeight)
public:
    explicit aform(const QString& design_name, QWidget* parent = nullptr);

    double nTwipX = 0, nTwipY = 0;  // set by Init
    int StWidth = -1, StHeight = -1;  // the standard size for ChangeSize; 0 or less: none
    bool Old_AutoYield = false;
    bool autoyield = true;
    int fmesto = 0;
    bool thisgridautofind = true;
    int HelpContextID = 0;
    int BorderStyle = 3;  // 3: sizable; 0 to 2: fixed

    // The background colour as R + 256·G + 65536·B.
    int back_color() const;
    void set_back_color(int rgb);

    // Asks QueryUnload and releases the window when it agrees.
    Q_INVOKABLE bool ReleaseForm();
    Q_INVOKABLE void ShowDate() {}
    // The colour dialog preset with the background colour; cancelled, nothing changes.
    Q_INVOKABLE void ChangeColor();
    Q_INVOKABLE virtual void RefreshForm();
    Q_INVOKABLE void ChangeSize();

    bool sizable() const { return BorderStyle == 3; }

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void RightClick() {}
};

}  // namespace shell
