#pragma once
// formdialiog: the framework's OK/Cancel dialog. Init settles its parent (the
// window passed, else the active one), works in the parent's data session and
// places itself over the parent's centre inside the frame. Esc cancels;
// Ctrl+Enter confirms while OK is enabled (Enter alone does not). With
// CloseMode 0 every ending releases the dialog; any other value only hides
// it, and the owner releases it. Response is the answer: true after OK.
//
// edit_form adds a control box, a picture, two frame shapes and a status bar
// whose first panel shows hints.

#include "shell/aform.h"
#include "shell/base_controls.h"

#include <QPointer>

namespace shell {

class formdialiog : public aform {
    Q_OBJECT
    Q_PROPERTY(QObject* P_Form READ p_form)
    Q_PROPERTY(bool ToCentr MEMBER ToCentr)
    Q_PROPERTY(int CloseMode MEMBER CloseMode)
    Q_PROPERTY(bool Response MEMBER Response)
public:
    explicit formdialiog(const QString& design_name = QStringLiteral("formdialiog"), QWidget* parent = nullptr);

    bool ToCentr = true;
    int CloseMode = 0;
    bool Response = false;

    QObject* p_form() const { return p_form_; }
    // The answer handed back when the dialog is released.
    bool Unload() const { return Response; }

    buttonok* cmdOK;
    buttoncancel* cmdCancel;

    Q_INVOKABLE virtual void cmdOK_Click();
    Q_INVOKABLE virtual void cmdCancel_Click();
    // Where Init places a dialog of that size over the parent inside a frame of that size.
    static QPoint centred(const QSize& frame, const QRect& parent, const QSize& own);

protected:
    bool Init(const std::vector<core::Value>& args) override;
    bool QueryUnload() override;
    bool KeyPress(int nKeyCode, int nShiftAltCtrl) override;
    void end_dialog();  // released (CloseMode 0) or hidden

private:
    QPointer<ui::Form> p_form_;
};

class edit_form : public formdialiog {
    Q_OBJECT
public:
    explicit edit_form(QWidget* parent = nullptr);

    baseshapes* Baseshapes2;
    baseshapes* BASESHAPES1;
    vimg* Vimg1;
    stbar* Status;

    // The hint into the first panel when it is text, else the panel emptied; answers "".
    Q_INVOKABLE QString ShowStatus(const core::Value& T_Str = {});

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
};

// Registers the framework's dialogs with the window registry.
void register_framework_forms();

}  // namespace shell
