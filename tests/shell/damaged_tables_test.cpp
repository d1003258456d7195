// A table that opens only in part is named in one message when the program
// opens it, and stays read-only.
#include "shell_fixture.h"

#include "core/error.h"
#include "tables/cursor.h"
#include "tables/dbf_file.h"
#include "tables/session.h"

#include <QFile>

namespace {

class DamagedTables : public ShellTest {};

TEST_F(DamagedTables, AUseOfADamagedTableSaysWhyOnceAndWritesNothing) {
    const QString path = dir.path() + QStringLiteral("/акты.dbf");
    tables::Session& s = tables::session(1);
    {
        tables::Cursor& c = s.create_table(path, {{"name", 'C', 10}}, {.alias = QStringLiteral("x"), .area = 0});
        for (int i = 1; i <= 3; ++i) c.append({core::Value::text(QString::number(i))});
        // The table must be closed before its bytes are changed, and the reference c must not be
        // used after this.
        s.close(QStringLiteral("x"));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // A dbf header keeps its record count from byte 4, low byte first. The three records
    // themselves stay in the file.
    bytes[4] = 2;  // the header counts two of the three records
    f.seek(0);
    f.write(bytes);
    f.close();

    tables::Cursor& c = s.use(path, {.alias = QStringLiteral("akty"), .area = 0});
    // A second alias on the same file must not bring a second message.
    s.use(path, {.alias = QStringLiteral("akty2"), .again = true, .area = 0});
    const auto boxes = prompts->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message.icon, ui::Icon::Exclamation);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("только для чтения")));
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("акты.dbf повреждена: заголовок говорит о 2 записях, в файле 3")))
        << boxes[0].text.toStdString();
    // The header's count is the one in force, so the third record is not reachable.
    EXPECT_EQ(c.reccount(), 2);
    EXPECT_THROW(c.append_blank(), core::Error);
    s.close_all();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Read after close_all, so a late write would show. Opening, the refused append and closing
    // must leave even the wrong count as it was.
    EXPECT_EQ(f.readAll(), bytes);
}

}  // namespace
