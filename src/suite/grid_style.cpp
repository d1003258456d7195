/*
 * Gives the grid-style table its structure and its place on disk, and opens it in session 1.
 * open_grdstyle makes the file from grdstyle_fields when it is missing, then opens new and
 * existing files the same way. It may be called again, since it first closes whatever holds the
 * alias.
 */
#include "suite/grid_style.h"

#include "core/error.h"
#include "core/paths.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/prompts.h"

#include <QDir>
#include <QFileInfo>

namespace suite {

namespace {
const QString alias = QStringLiteral("Grdstyle");
}

// The order here is the field order of a newly made file. Names are cut to ten characters, the
// limit of a dbf field name, hence HeaderHeig and ColumnCapt.
tables::FieldList grdstyle_fields() {
    using tables::make_field;
    return {make_field("Name", 'C', 50),       make_field("Col_Width", 'I'),    make_field("Ind", 'I'),
            make_field("ColOrder", 'I'),       make_field("Version", 'I'),      make_field("RowHeight", 'I'),
            make_field("Hide_Colum", 'I'),     make_field("HeaderHeig", 'I'),   make_field("ColumnCapt", 'C', 50),
            make_field("ColumnOldC", 'C', 50), make_field("FontName", 'C', 40), make_field("FontSize", 'I'),
            make_field("FontItalic", 'L'),     make_field("FontBold", 'L'),     make_field("IsResize", 'L'),
            make_field("LineColor", 'I')};
}

QString grdstyle_path(const QString& program_folder) {
    const QString prog = core::folder_path(program_folder);
    return core::resolve_path(prog + QStringLiteral("DATA/Grdstyle.dbf"));
}

bool open_grdstyle(const QString& program_folder) {
    tables::Session& s1 = tables::session(1);
    s1.close(alias);
    // Declared outside the try so that the message in the handler can name the file.
    QString path;
    try {
        path = grdstyle_path(program_folder);
        tables::UseOptions o;
        o.alias = alias;
        o.area = 0;
        // A new file is closed right after it is made, so the shared opening below is the single
        // way in.
        if (!QFileInfo::exists(path)) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            s1.create_table(path, grdstyle_fields(), o);
            s1.close(alias);
        }
        s1.use(path, o).set_buffering(tables::buffering::none);
        return true;
    } catch (const core::Error& e) {
        // Frees the alias if the failure came after the table was opened, for example while
        // buffering was being set.
        s1.close(alias);
        ui::prompts().box(QStringLiteral("Таблица расположения колонок %1 не открывается:\r%2\rРасположение колонок в "
                                         "этом сеансе работы не сохраняется.")
                              .arg(QDir::toNativeSeparators(path), e.message()),
                          QStringLiteral("сообщение"), ui::Icon::Exclamation);
        return false;
    }
}

}  // namespace suite
