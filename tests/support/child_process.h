#pragma once
// Tests that need a second program run their own test binary again as a
// child: a body registered by name runs instead of the tests when the binary
// is started with AD_TEST_CHILD set to that name. Its arguments are the
// child's command-line arguments; its result is the exit code.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace test_support {

using ChildBody = std::function<int(const QStringList& args)>;

struct ChildRegistration {
    ChildRegistration(const char* name, ChildBody body);
};

// Registers a child body at start-up: AD_TEST_CHILD_BODY(name) { ... return 0; }
#define AD_TEST_CHILD_BODY(name)                                                                \
    static int ad_child_##name(const QStringList& args);                                        \
    static const ::test_support::ChildRegistration ad_child_reg_##name(#name, ad_child_##name); \
    static int ad_child_##name([[maybe_unused]] const QStringList& args)

// Starts this binary as the child `name` with args (stdin and stdout piped).
std::unique_ptr<QProcess> start_child(const QString& name, const QStringList& args = {});

// Called by main: the child's exit code when this process is a child, else -1.
int run_child_if_asked();

}  // namespace test_support
