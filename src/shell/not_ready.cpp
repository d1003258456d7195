/*
 * Shows an information box saying that the named feature is not yet in this version.
 */
#include "shell/not_ready.h"

#include "ui/prompts.h"

namespace shell {

void not_ready(const QString& what) {
    ui::prompts().box(QStringLiteral("%1: в этой версии программы ещё нет.").arg(what), QStringLiteral("сообщение"),
                      ui::Icon::Information);
}

}  // namespace shell
