#pragma once
// The folder a fuzz target writes its input files into: in memory where
// /dev/shm exists, one per process, removed when the process ends.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstdlib>
#include <unistd.h>

inline QString scratch_folder(const char* target) {
    static QString dir = [target] {
        QString d = QStringLiteral("/dev/shm");
        if (!QFileInfo::exists(d)) d = QDir::tempPath();
        d += QStringLiteral("/%1_%2").arg(QLatin1String(target)).arg(getpid());
        QDir().mkpath(d);
        return d;
    }();
    static struct Cleanup {
        ~Cleanup() { QDir(dir).removeRecursively(); }
    } cleanup;
    return dir;
}

// Writes the bytes as the whole file; a file that cannot be written ends the run.
inline void put_file(const QString& path, const char* data, size_t n) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(data, qint64(n));
}
