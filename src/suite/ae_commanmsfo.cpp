/*
 * A form filled by one read-only text view. Init keeps the first argument unchanged in received_,
 * shows a copy with its line ends turned to LF, sets the caption and logs the sizes, not the text
 * itself. With no arguments the window opens empty.
 */
#include "suite/ae_commanmsfo.h"

#include "suite/suite_log.h"
#include "ui/forms.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace suite {

ae_commanmsfo::ae_commanmsfo() : ui::Form(QStringLiteral("ae_commanmsfo")) {
    view_ = new QPlainTextEdit(this);
    view_->setObjectName(QStringLiteral("Edit1"));
    view_->setReadOnly(true);
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Tab stops fall every eight characters. The width is measured from the view's font, so the
    // font must be set first.
    view_->setTabStopDistance(view_->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 8);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(view_);
    resize(900, 600);
}

QString ae_commanmsfo::text() const { return view_->toPlainText(); }

bool ae_commanmsfo::Init(const std::vector<core::Value>& args) {
    received_ = args.empty() ? QString() : args[0].as_string();
    QString text = received_;
    // The callers join lines by CR LF; the view breaks lines on LF alone.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Lone CRs come after the pairs; the other way round each CR LF would become two line breaks.
    text.replace(QChar(u'\r'), QChar(u'\n'));
    QString title;
    if (args.size() >= 3)
        title = args[2].as_string();
    else if (args.size() == 2)
        title = args[1].as_string();
    view_->setPlainText(text);
    view_->moveCursor(QTextCursor::Start);
    set_caption(title);
    // The line count is the LFs plus one, or 0 for an empty text: "a\nb" and "a\n" both count as
    // 2.
    log_call(QStringLiteral("ae_commanmsfo"), QStringLiteral("open"),
             {{QStringLiteral("title"), title},
              {QStringLiteral("lines"), int(text.count(QChar(u'\n')) + (text.isEmpty() ? 0 : 1))},
              {QStringLiteral("characters"), int(text.size())},
              {QStringLiteral("arguments"), int(args.size())}});
    return true;
}

void register_ae_commanmsfo() {
    ui::forms().register_form(QStringLiteral("ae_commanmsfo"), [] { return new ae_commanmsfo; });
}

}  // namespace suite
