// The memory a workbook conversion takes on a 1,000,000-row .xlsx: the rows
// read as they come (read_sheet_rows, what the conversion does) beside the
// same sheet read whole into memory first (read_sheet, as the conversion did
// before). Both turn every row into its converted line; the line count and a
// digest of the lines must agree. Each side runs in a process of its own
// (this program started again), so its peak resident size is its own.
//
//   workbook_memory_bench            makes the book (in a process of its
//                                    own), runs both sides, prints
//                                    rows, digest, seconds and peak MB
//   AD_BENCH_ROWS  rows (1,000,000)  AD_BENCH_DIR  folder for the book
// Exits non-zero when the digests differ or the row-by-row side's peak is
// not below a quarter of the whole side's.
#include "bench_check.h"
#include "core/zip_archive.h"
#include "filetools/workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

quint64 fnv(quint64 h, const QByteArray& b) {
    for (char c : b) h = (h ^ quint8(c)) * 1099511628211ull;
    return h;
}

void make_book(const QString& path, qint64 rows) {
    QByteArray sheet = "<worksheet><sheetData>";
    QByteArray strings = "<sst>";
    const int kinds = 1000;
    for (int i = 0; i < kinds; ++i) strings += "<si><t>Контрагент " + QByteArray::number(i) + "</t></si>";
    strings += "</sst>";
    for (qint64 r = 1; r <= rows; ++r) {
        const QByteArray n = QByteArray::number(r);
        sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n + "\" t=\"s\"><v>" +
                 QByteArray::number(r % kinds) + "</v></c><c r=\"C" + n + "\"><v>" +
                 QByteArray::number(double(r) * 1.25, 'f', 2) + "</v></c><c r=\"D" + n +
                 "\" t=\"inlineStr\"><is><t>счет 60." + QByteArray::number(r % 97) + "</t></is></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    if (!core::write_zip(path,
                         {{"xl/workbook.xml",
                           R"(<workbook xmlns:r="r"><sheets><sheet name="Лист1" r:id="rId1"/></sheets></workbook>)"},
                          {"xl/_rels/workbook.xml.rels",
                           R"(<Relationships><Relationship Id="rId1" Target="worksheets/s.xml"/></Relationships>)"},
                          {"xl/sharedStrings.xml", strings},
                          {"xl/worksheets/s.xml", sheet}})) {
        std::fprintf(stderr, "the book was not written\n");
        std::exit(2);
    }
}

// One side, in this process: prints "rows digest".
int run_side(const QString& side, const QString& path) {
    if (side == QLatin1String("make")) {
        make_book(path, qEnvironmentVariableIsSet("AD_BENCH_ROWS") ? qEnvironmentVariable("AD_BENCH_ROWS").toLongLong()
                                                                   : 1000000);
        return 0;
    }
    quint64 digest = 1469598103934665603ull;
    qint64 rows = 0;
    QString error;
    bool ok = false;
    if (side == QLatin1String("rows")) {
        ok = filetools::read_sheet_rows(
            path, QStringLiteral("Лист1"),
            [&](qint64, const filetools::SheetRow& row) {
                digest = fnv(digest, filetools::sheet_line(row));
                ++rows;
            },
            &error);
    } else {
        const auto sheet = filetools::read_sheet(path, QStringLiteral("Лист1"), &error);
        ok = bool(sheet);
        if (sheet)
            for (const filetools::SheetRow& row : sheet->rows) {
                digest = fnv(digest, filetools::sheet_line(row));
                ++rows;
            }
    }
    if (!ok) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%lld %llu\n", static_cast<long long>(rows), static_cast<unsigned long long>(digest));
    return 0;
}

struct Result {
    QString out;
    double seconds = 0;
    double peak_mb = 0;
};

Result spawn_side(const char* self, const char* side, const QString& path) {
    int fds[2];
    if (::pipe(fds) != 0) std::exit(2);
    const QByteArray file = QFile::encodeName(path);
    char* argv[] = {const_cast<char*>(self), const_cast<char*>(side), const_cast<char*>(file.constData()), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    QElapsedTimer t;
    t.start();
    pid_t pid = -1;
    if (::posix_spawn(&pid, self, &fa, nullptr, argv, environ) != 0) std::exit(2);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    QByteArray out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    Result r;
    r.seconds = double(t.nsecsElapsed()) / 1e9;
    r.peak_mb = double(ru.ru_maxrss) / 1024.0;
    r.out = QString::fromLatin1(out).trimmed();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) r.out = QStringLiteral("failed");
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3) return run_side(QString::fromLatin1(argv[1]), QString::fromLocal8Bit(argv[2]));
    const qint64 rows =
        qEnvironmentVariableIsSet("AD_BENCH_ROWS") ? qEnvironmentVariable("AD_BENCH_ROWS").toLongLong() : 1000000;
    QTemporaryDir tmp(qEnvironmentVariableIsSet("AD_BENCH_DIR")
                          ? qEnvironmentVariable("AD_BENCH_DIR") + QStringLiteral("/workbook_memory_XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/workbook_memory_XXXXXX"));
    const QString book = tmp.path() + QStringLiteral("/book.xlsx");
    const QByteArray self = QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    // Made in a process of its own too: a started process inherits its
    // starter's peak, so this one stays small.
    spawn_side(self.constData(), "make", book);
    std::printf("book: %lld rows, %.1f MB\n", static_cast<long long>(rows), double(QFileInfo(book).size()) / 1e6);
    const Result ours = spawn_side(self.constData(), "rows", book);
    const Result peer = spawn_side(self.constData(), "whole", book);
    std::printf("row by row: %.2f s, peak %.0f MB\n", ours.seconds, ours.peak_mb);
    std::printf("whole sheet: %.2f s, peak %.0f MB\n", peer.seconds, peer.peak_mb);
    bench_check::same(QStringLiteral("rows and digest of the lines"), ours.out, peer.out);
    if (ours.out == QLatin1String("failed")) bench_check::fail(QStringLiteral("the row-by-row read failed"));
    if (!(ours.peak_mb * 4 < peer.peak_mb))
        bench_check::fail(QStringLiteral("the row-by-row peak is not below a quarter of the whole read's"));
    return bench_check::verdict("workbook_memory_bench");
}
