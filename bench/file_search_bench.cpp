// The file manager's search by mask and one text over a generated tree of
// 10,000 files (100 folders of 100 files, 10 KB each: 100 MB), beside
// `grep -rl` of the same text over the same tree (C locale, the same mask
// through --include). Every tenth file holds the text. Both hit counts are
// printed; the run fails when they differ.
//
// AD_BENCH_DIR sets the folder for the tree (a folder under the temporary
// folder otherwise); the tree is made once and kept there.

#include "filetools/file_search.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>

namespace {

constexpr int k_folders = 100, k_files = 100, k_size = 10 * 1024;
const QByteArray k_text = "Kontragent-4711";
qint64 our_hits = -1, grep_hits = -1;
bool unlike = false;

QString tree() {
    static const QString root = [] {
        QString base = qEnvironmentVariable("AD_BENCH_DIR");
        if (base.isEmpty()) base = QDir::tempPath() + QStringLiteral("/auditdesk_bench");
        const QString r = base + QStringLiteral("/file_search_tree");
        if (QFile::exists(r + QStringLiteral("/done"))) return r;
        unsigned seed = 7;
        QByteArray line = "2024.01.31;Оплата по договору поставки;1000.00;ООО Ромашка\r\n";
        for (int d = 0; d < k_folders; ++d) {
            const QString dir = r + QStringLiteral("/d%1").arg(d, 3, 10, QLatin1Char('0'));
            QDir().mkpath(dir);
            for (int f = 0; f < k_files; ++f) {
                QByteArray body;
                body.reserve(k_size);
                while (body.size() < k_size) {
                    seed = seed * 1103515245 + 12345;
                    body += QByteArray::number((seed >> 8) % 100000) + ";" + line;
                }
                body.truncate(k_size);
                if ((d * k_files + f) % 10 == 0) body.replace(k_size / 2, k_text.size(), k_text);
                QFile out(dir + QStringLiteral("/f%1.txt").arg(f, 3, 10, QLatin1Char('0')));
                if (out.open(QIODevice::WriteOnly)) out.write(body);
            }
        }
        QFile done(r + QStringLiteral("/done"));
        if (done.open(QIODevice::WriteOnly)) done.write("1");
        return r;
    }();
    return root;
}

void BM_FileSearch(benchmark::State& state) {
    const QString root = tree();
    for (auto _ : state) {
        filetools::FileSearch s;
        s.settings.folder = root + u'/';
        s.settings.mask = QStringLiteral("*.txt");
        s.settings.sub_folders = true;
        s.settings.texts = {QString::fromLatin1(k_text)};
        s.settings.ignore_case = false;
        QElapsedTimer t;
        t.start();
        our_hits = s.run();
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
    state.counters["hits"] = static_cast<double>(our_hits);
}

void BM_GrepRl(benchmark::State& state) {
    const QString root = tree();
    for (auto _ : state) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral("grep"), {QStringLiteral("-rl"), QStringLiteral("--include=*.txt"), QStringLiteral("-F"),
                                         QString::fromLatin1(k_text), root});
        p.waitForFinished(-1);
        const QByteArray out = p.readAllStandardOutput();
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
        grep_hits = out.count('\n');
    }
    state.counters["hits"] = static_cast<double>(grep_hits);
    if (our_hits >= 0 && our_hits != grep_hits) unlike = true;
}

BENCHMARK(BM_FileSearch)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrepRl)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("hits: ours %lld, grep -rl %lld\n", static_cast<long long>(our_hits),
                static_cast<long long>(grep_hits));
    if (unlike) {
        std::printf("the hit counts differ\n");
        return 1;
    }
    return 0;
}
