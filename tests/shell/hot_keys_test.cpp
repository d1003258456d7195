/*
 * Checks two informational windows and the text behind them: a listing of memory variables and a
 * report of fixed length. Each test first checks the text function, then opens the window and
 * looks it up in the form registry, by class or by name.
 */
#include "shell_fixture.h"

#include "shell/display_memory.h"
#include "shell/inform.h"

namespace {

class HotKeysTest : public ShellTest {};

TEST_F(HotKeysTest, MemoryListingLeavesOutPasswords) {
    auto& v = core::vars();
    v.declare_public(QStringLiteral("mma1"), core::Value::text(QStringLiteral("auditmain")));
    v.declare_public(QStringLiteral("mmlcParol"), core::Value::text(QStringLiteral("s1")));
    v.declare_public(QStringLiteral("lcparol"), core::Value::text(QStringLiteral("s2")));
    v.declare_public(QStringLiteral("a12"), core::Value::text(QStringLiteral("server=x;uid=u;pwd=s3;")));
    v.dimension(QStringLiteral("gamyarray"), 3, 5);
    const QString listing = shell::memory_listing();
    EXPECT_TRUE(listing.contains(QStringLiteral("\"auditmain\"")));
    EXPECT_TRUE(listing.contains(QStringLiteral("(3,5)")));
    // The value of a12 carries a pwd= part, so the variable is left out whole: even its name must
    // be missing, not just s3.
    for (const char* secret : {"s1", "s2", "s3", "a12"})
        EXPECT_FALSE(listing.contains(QLatin1String(secret))) << secret;

    shell::DisplayMemory();
    shell::DisplayMemory();  // each press its own window
    EXPECT_EQ(ui::forms().find_by_class(QStringLiteral("DisplayMemory")).size(), 2);
}

TEST_F(HotKeysTest, InformPrintsEveryLineWithNoTableOpen) {
    const QStringList lines = shell::inform_lines();
    // Fatal, because the checks below index into the list.
    ASSERT_EQ(lines.size(), 19);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral(" Процессор ...................... ")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral(" на ")));
    EXPECT_EQ(lines.last(), " ");
    shell::Inform();
    ui::Form* w = ui::forms().find(QStringLiteral("Inform"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->caption(), " Информация ");
}

}  // namespace
