#pragma once
// What a table file holds on disk, read through a fresh open in a data
// session of its own, so no buffer or filter of the test's cursors shows;
// and the fields of an open cursor.

#include "core/conv.h"
#include "tables/cursor.h"
#include "tables/session.h"

#include <QStringList>

namespace test_support {

// Field f of every record of the table file, as its trimmed text.
inline QStringList field_texts(const QString& path, const QString& f) {
    tables::Session& s = tables::new_session();
    tables::Cursor& c = s.use(path, {.alias = QStringLiteral("chk"), .again = true, .area = 0});
    QStringList out;
    for (c.go_top(); !c.eof(); c.skip(1)) out << core::transform(c.value(f)).trimmed();
    tables::release_session(s.id());
    return out;
}

// The cursor's fields as "NAME T(width,decimals),...".
inline QString field_shape(const tables::Cursor& c) {
    QStringList f;
    for (int i = 0; i < c.field_count(); ++i)
        f << QStringLiteral("%1 %2(%3,%4)")
                 .arg(c.field_name(i), QChar(c.field_type(i)))
                 .arg(c.field_width(i))
                 .arg(c.field_decimals(i));
    return f.join(u',');
}

}  // namespace test_support
