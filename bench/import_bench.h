#pragma once
// What the import benchmarks share: a private folder with a working folder the
// import window opens on, one import driven through the window as the user
// runs it, and the process's peak memory.

#include "core/codepage.h"
#include "core/paths.h"
#include "core/saved_vars.h"
#include "core/vars.h"
#include "import/import_forms.h"
#include "import/importexp.h"
#include "suite/audit_tables.h"
#include "suite/brow41n.h"
#include "suite/suite_forms.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/prompts.h"
#include "ui/scripted_prompts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sys/resource.h>

namespace import_bench {

inline int records(int fallback) {
    const QByteArray n = qgetenv("AD_BENCH_ROWS");
    return n.isEmpty() ? fallback : n.toInt();
}

// Under AD_BENCH_DIR when set (the flat import's table takes gigabytes).
// A folder that cannot be made stops the run: its files would otherwise land
// in the root folder, where an earlier run's files would be taken for this one's.
inline QTemporaryDir& dir() {
    static QTemporaryDir d = [] {
        const QString base =
            qEnvironmentVariableIsEmpty("AD_BENCH_DIR") ? QDir::tempPath() : qEnvironmentVariable("AD_BENCH_DIR");
        QDir().mkpath(base);
        return QTemporaryDir(base + "/auditdesk-bench-XXXXXX");
    }();
    if (!d.isValid()) {
        std::fprintf(stderr, "no folder for the benchmark's files: %s\n", qPrintable(d.errorString()));
        std::exit(2);
    }
    return d;
}
inline QString in_dir(const QString& name) { return dir().path() + QLatin1Char('/') + name; }

// How many runs: the first argument, else AD_RUNS, else fallback.
inline int runs(int argc, char** argv, int fallback = 3) {
    return argc > 1                                      ? std::atoi(argv[1])
           : qEnvironmentVariableIntValue("AD_RUNS") > 0 ? qEnvironmentVariableIntValue("AD_RUNS")
                                                         : fallback;
}

inline double secs(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

// The standard output of a program run to its end (empty when it outlasts timeout_ms).
inline QString run_tool(const QString& program, const QStringList& args, int timeout_ms = 3600000) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeout_ms)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// LibreOffice, the peer of the export benchmarks; empty (and said) when not installed.
inline QString soffice() {
    const QString path = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (path.isEmpty())
        std::printf("soffice is not installed: LibreOffice's conversion is left out, only our side is measured\n");
    return path;
}

// soffice's headless conversion of src to the format `to`, written into dir()
// with a profile of its own there; filter comes before --convert-to.
inline void soffice_convert(const QString& soffice, const QStringList& filter, const QString& to, const QString& src) {
    QStringList args{QStringLiteral("-env:UserInstallation=file://") + in_dir(QStringLiteral("soffice")),
                     QStringLiteral("--headless")};
    args << filter << QStringLiteral("--convert-to") << to << QStringLiteral("--outdir") << dir().path() << src;
    run_tool(soffice, args);
}

// The working folder with its settings file and audit tables, made once.
inline void prepare_window_folder() {
    static bool done = false;
    if (done) return;
    done = true;
    const QString work = in_dir("work/");
    const QString prog = work + "program/";
    QDir().mkpath(prog);
    core::MMConst m;
    m.values.emplace_back("mma1", core::Value::text("auditmain"));
    m.values.emplace_back("mma4", core::Value::text(core::quote_folder(work)));
    m.values.emplace_back("mma5", core::Value::text(core::quote_folder(prog)));
    m.values.emplace_back("mmpath_prog", core::Value::text(prog));
    core::write_mmconst(work + "MMConst", m);
    suite::create_audit_tables(work);
    suite::register_suite_forms();
    textimport::register_import_forms();
}

// The rows of the table the last import showed in brow41n.
inline qint64 brow41n_rows() {
    auto* v = qobject_cast<suite::brow41n*>(ui::forms().find_by_class("brow41n").value(0));
    return v && v->cursor() ? v->cursor()->reccount() : 0;
}

// One import of src through the window: configure chooses the file type and
// scripts the questions; rows counts what it made before the window closes.
// Answers the time of the import button in seconds.
inline double run(const QString& src,
                  const std::function<void(textimport::Importexp&, ui::ScriptedPrompts&)>& configure,
                  const std::function<qint64()>& count, qint64& rows) {
    prepare_window_folder();
    auto prompts = std::make_shared<ui::ScriptedPrompts>();
    ui::set_prompts(prompts);
    core::set_default_folder(in_dir("work/"));
    auto* w = qobject_cast<textimport::Importexp*>(ui::forms().open("Importexp"));
    if (!w) std::abort();
    w->tabl_str->setText(src);
    configure(*w, *prompts);
    const auto t0 = std::chrono::steady_clock::now();
    w->Command8_click();
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rows = count();
    ui::forms().clear_for_tests();
    tables::session(1).close_all();
    core::vars().clear_for_tests();
    ui::set_prompts(nullptr);
    return secs;
}

// The flat import ("Без перевода", TAB cells) of the same file.
inline void flat(textimport::Importexp&, ui::ScriptedPrompts& p) { p.expect("карретке", ui::Answer::No); }

// An export's lines written as Windows-1251 for our import and, when a
// second path is given, as UTF-8 for the peer's, in blocks of about a megabyte.
class ExportWriter {
public:
    explicit ExportWriter(const QString& cp1251, const QString& utf8 = {}) : f_(cp1251), u_(utf8) {
        if (!f_.open(QIODevice::WriteOnly) || (!utf8.isEmpty() && !u_.open(QIODevice::WriteOnly))) std::abort();
    }
    ~ExportWriter() { flush(); }
    ExportWriter(const ExportWriter&) = delete;
    ExportWriter& operator=(const ExportWriter&) = delete;

    // One line, its end included.
    void add_line(const QString& line) {
        buf_ += core::to_cp1251(line);
        if (u_.isOpen()) ubuf_ += line.toUtf8();
        if (buf_.size() > (1 << 20)) flush();
    }
    // One line of TAB-separated cells, ended by CR LF.
    void add(const QString* cells, int n) {
        QString line;
        for (int c = 0; c < n; ++c) {
            if (c) line += u'\t';
            line += cells[c];
        }
        line += QStringLiteral("\r\n");
        add_line(line);
    }

private:
    void flush() {
        f_.write(buf_);
        if (u_.isOpen()) u_.write(ubuf_);
        buf_.clear();
        ubuf_.clear();
    }
    QFile f_, u_;
    QByteArray buf_, ubuf_;
};

// A field of /proc/self/status in MB ("VmHWM", "RssAnon", ...); -1 when absent.
inline double status_mb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Starts the peak (VmHWM) afresh at what the process holds now.
inline void reset_peak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

inline double peak_mb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_maxrss) / 1024.0;
}

}  // namespace import_bench
