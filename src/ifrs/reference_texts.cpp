/*
 * Reads named texts from the program's Qt resources and hands them on as lines or as one string.
 */
#include "ifrs/reference_texts.h"

#include <QFile>

// Outside the namespace, as Q_INIT_RESOURCE requires.
static void init_ifrs_texts() { Q_INIT_RESOURCE(ifrs_texts); }

namespace ifrs {

namespace {

QString path_of(const QString& name) {
    static const bool once = (init_ifrs_texts(), true);
    (void)once;
    return QStringLiteral(":/ifrs/texts/") + name + QStringLiteral(".txt");
}

}  // namespace

bool has_text(const QString& name) { return QFile::exists(path_of(name)); }

QStringList text_lines(const QString& name) {
    QFile f(path_of(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QString all = QString::fromUtf8(f.readAll());
    all.remove(QChar(u'\r'));
    // Drops one line end only: "a\n\n" still gives two lines, "a" and an empty one.
    if (all.endsWith(QChar(u'\n'))) all.chop(1);
    if (all.isEmpty()) return {};
    return all.split(QChar(u'\n'));
}

QString text_resource(const QString& name) { return text_lines(name).join(QStringLiteral("\r\n")); }

}  // namespace ifrs
