/*
 * Checks that ensure_resource_table makes the table at the path set beforehand, accepts one
 * already there and gives it the expected fields, then checks checksum16 on two known inputs.
 */
#include "tables/resource_table.h"
#include "tables/session.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ResourceTable, MadeOnceWithItsFieldsAndChecksummed) {
    QTemporaryDir dir;
    // Nothing here makes the cfg folder, so ensure_resource_table has to.
    const QString path = dir.path() + QStringLiteral("/cfg/resource.dbf");
    tables::set_resource_table_path(path);
    ASSERT_TRUE(tables::ensure_resource_table());
    ASSERT_TRUE(tables::ensure_resource_table());  // an existing file stays
    tables::Session& s = tables::session(1);
    tables::UseOptions o;
    o.alias = QStringLiteral("res");
    o.area = 0;
    tables::Cursor& c = s.use(path, o);
    EXPECT_EQ(c.reccount(), 0);
    for (const char* f : {"type", "id", "data", "ckval", "updated", "readonly"})
        EXPECT_GE(c.field_index(QString::fromLatin1(f)), 0) << f;
    EXPECT_EQ(c.field_type(c.field_index(QStringLiteral("data"))), 'M');
    // Closed before the temporary folder is removed at the end of the test.
    s.close(QStringLiteral("res"));
    tables::set_resource_table_path({});
    // CRC-16/CCITT-FALSE's check value.
    EXPECT_EQ(tables::checksum16("123456789"), 0x29B1);
    // With no bytes to work in, the CRC stays at its starting value.
    EXPECT_EQ(tables::checksum16({}), 0xFFFF);
}

}  // namespace
