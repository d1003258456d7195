/*
 * Puts the given name into one fixed message and shows it in an information box.
 */
#include "grid/not_ready.h"

#include "ui/prompts.h"

namespace grid {

void not_ready(const QString& what) {
    ui::prompts().box(QStringLiteral("%1: эта функция появится в одной из следующих версий программы.").arg(what),
                      QStringLiteral("сообщение"), ui::Icon::Information);
}

}  // namespace grid
