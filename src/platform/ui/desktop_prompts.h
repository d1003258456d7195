/*
 * Declares the desktop implementation of Prompts, which keeps one notice label and its timer
 * between calls.
 */
#pragma once
// The prompts shown on the desktop.

#include "ui/prompts.h"

#include <QPointer>

class QLabel;
class QTimer;

namespace ui {

class DesktopPrompts : public Prompts {
public:
    DesktopPrompts();
    ~DesktopPrompts() override;
    Answer message(const Message& m) override;
    void wait(const QString& text, double timeout_s = 0) override;
    void wait_clear() override;
    void status(const QString& text) override;
    void status_visible(bool on) override;
    void run_modal(QWidget* w) override;

private:
    // Guarded pointers: they turn null if the object is deleted elsewhere.
    QPointer<QLabel> wait_;
    QPointer<QTimer> wait_timer_;
};

}  // namespace ui
