#pragma once
// The suite's reference-text viewer: a long text shown whole, read-only, as
// plain text (TABs, leading blanks and empty lines kept, long lines unwrapped
// with a horizontal scroll bar). Arguments: (text), (text, title) or
// (text, empty, title); the title goes into the window title. Each opening
// is a window of its own; the opening is written to the suite call log.

#include "ui/form.h"

class QPlainTextEdit;

namespace suite {

class ae_commanmsfo : public ui::Form {
    Q_OBJECT
public:
    ae_commanmsfo();
    QString text() const;  // as shown: lines broken on LF
    const QString& received() const { return received_; }  // as the caller handed it
    QPlainTextEdit* view() const { return view_; }

protected:
    bool Init(const std::vector<core::Value>& args) override;

private:
    QPlainTextEdit* view_;
    QString received_;
};

void register_ae_commanmsfo();

}  // namespace suite
