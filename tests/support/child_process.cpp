/*
 * Keeps a table of child bodies by name, starts this same binary with the wanted name in its
 * environment, and on the child's side looks that name up and runs the body.
 */
#include "support/child_process.h"

#include <QCoreApplication>
#include <QHash>
#include <QProcessEnvironment>
#include <cstdio>

namespace test_support {

namespace {
// A function-local static is built on first use, so registrations from other source files work
// whatever order their static objects are initialised in.
QHash<QString, ChildBody>& bodies() {
    static QHash<QString, ChildBody> b;
    return b;
}
}  // namespace

ChildRegistration::ChildRegistration(const char* name, ChildBody body) {
    bodies().insert(QString::fromLatin1(name), std::move(body));
}

std::unique_ptr<QProcess> start_child(const QString& name, const QStringList& args) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("AD_TEST_CHILD"), name);
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(), args);
    return p;
}

int run_child_if_asked() {
    const QString name = qEnvironmentVariable("AD_TEST_CHILD");
    if (name.isEmpty()) return -1;
    const auto it = bodies().constFind(name);
    if (it == bodies().constEnd()) {
        std::fprintf(stderr, "no child body %s\n", qPrintable(name));
        return 2;
    }
    return (*it)(QCoreApplication::arguments().mid(1));
}

}  // namespace test_support
