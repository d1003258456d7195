/*
 * Words the message about a damaged table and gives the table engine a callback that shows it;
 * install_damage_notice() must run before tables are opened for their damage to be announced.
 */
#include "shell/damaged_tables.h"

#include "tables/dbf_file.h"
#include "tables/session.h"
#include "ui/prompts.h"

#include <QDir>

namespace shell {

QString damage_line(const tables::DbfFile& f) {
    return QStringLiteral("%1 повреждена: %2").arg(QDir::toNativeSeparators(f.path()), f.damaged());
}

void tell_damaged(const tables::DbfFile& f) {
    ui::prompts().box(
        QStringLiteral("Таблица открыта только для чтения, изменения в ней не сохранятся:\r") + damage_line(f),
        QStringLiteral("сообщение"), ui::Icon::Exclamation);
}

void install_damage_notice() { tables::set_damage_notice(&tell_damaged); }

}  // namespace shell
