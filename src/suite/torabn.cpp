/*
 * Shows the arguments it is opened with as a numbered list and logs them. Init fills both from the
 * same values: the list gets their text form, while received_ keeps them as JSON for the log and
 * for callers of received().
 */
#include "suite/torabn.h"

#include "core/conv.h"
#include "suite/suite_log.h"
#include "ui/forms.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace suite {

torabn::torabn() : ui::Form(QStringLiteral("torabn")) {
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("List1"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(list_);
    set_window_kind(ui::WindowKind::TopLevel);
    resize(420, 480);
}

bool torabn::Init(const std::vector<core::Value>& args) {
    received_ = json_values(args);
    // Counts from 1 on screen, so args[0] is shown as "1: ...". Any number of arguments is
    // accepted, even none.
    for (size_t i = 0; i < args.size(); ++i)
        list_->addItem(QStringLiteral("%1: %2").arg(i + 1).arg(core::transform(args[i])));
    set_caption(QStringLiteral("Реестр процедур"));
    QJsonObject data;
    data.insert(QStringLiteral("name"), name());
    data.insert(QStringLiteral("args"), received_);
    log_call(QStringLiteral("torabn"), QStringLiteral("open"), data);
    return true;
}

void register_torabn() {
    ui::forms().register_form(QStringLiteral("torabn"), [] { return new torabn; });
}

}  // namespace suite
