/*
 * Shows each opening argument on a labelled line of a read-only view and keeps the same values as
 * JSON for the call log. Init does all the work in one pass over the arguments, then places the
 * window.
 */
#include "suite/treebrow5.h"

#include "core/conv.h"
#include "suite/suite_log.h"
#include "ui/forms.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace suite {

namespace {
// Matched to the arguments by index, so the order must follow the order in which callers pass
// them.
const char* const labels[] = {"Главное окно", "Сеанс данных", "Рабочая папка",  "Папка программы",
                              "Сверху",       "Слева",        "Переменная окна"};
}

treebrow5::treebrow5() : ui::Form(QStringLiteral("treebrow5")) {
    view_ = new QPlainTextEdit(this);
    view_->setObjectName(QStringLiteral("received"));
    view_->setReadOnly(true);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(view_);
    set_window_kind(ui::WindowKind::TopLevel);
    resize(420, 220);
}

bool treebrow5::Init(const std::vector<core::Value>& args) {
    QStringList lines;
    for (size_t i = 0; i < args.size(); ++i) {
        const core::Value& v = args[i];
        const QString shown = core::transform(v).trimmed();
        // A text is recorded untrimmed, while the view shows it trimmed.
        if (v.is_text())
            received_.append(v.as_string());
        else if (v.is_numeric())
            received_.append(v.as_double());
        else
            received_.append(shown);
        // Arguments beyond the labels are numbered from 1: args[7] appears as "Значение 8".
        lines << (i < std::size(labels) ? QString::fromUtf8(labels[i]) : QStringLiteral("Значение %1").arg(i + 1)) +
                     QStringLiteral(": ") + shown;
    }
    view_->setPlainText(lines.join(u'\n'));
    set_caption(QStringLiteral("Вопросы на соответствие"));
    // Top comes before left in the arguments, but move takes x first: args[4] = 100 and args[5] =
    // 20 give move(20, 100).
    if (args.size() > 5 && args[4].is_numeric() && args[5].is_numeric())
        move(int(args[5].as_double()), int(args[4].as_double()));
    log_call(QStringLiteral("treebrow5"), QStringLiteral("open"), {{QStringLiteral("args"), received_}});
    return true;
}

void register_treebrow5() {
    ui::forms().register_form(QStringLiteral("treebrow5"), [] { return new treebrow5; });
}

}  // namespace suite
