#pragma once
// Runs one import variant of the import window on arbitrary bytes as the
// export file, without a display: the window opens once on a private working
// folder, every question is answered from the input's first byte, and after
// each run the viewers close and no table but the window's own may be open.

#include "core/codepage.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/saved_vars.h"
#include "core/textfile.h"
#include "core/vars.h"
#include "import/import_forms.h"
#include "import/importexp.h"
#include "shell/ponstatus.h"
#include "suite/audit_tables.h"
#include "suite/suite_forms.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/form.h"
#include "ui/forms.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace analysis_fuzz {

// Answers each question by the next bit of a pattern; records nothing.
class Answers : public ui::Prompts {
public:
    unsigned bits = 0;
    ui::Answer message(const ui::Message& m) override {
        if (m.buttons != ui::Buttons::YesNo) return ui::Answer::Ok;
        const bool yes = bits & 1u;
        bits = (bits >> 1) | (yes ? 0x80u : 0u);
        return yes ? ui::Answer::Yes : ui::Answer::No;
    }
    void wait(const QString&, double) override {}
    void wait_clear() override {}
    void status(const QString&) override {}
    void status_visible(bool) override {}
    void run_modal(QWidget*) override {}
};

// A light viewer: it takes the table named by a5 and closes it when it goes,
// as the result viewer does, without building a grid for every input.
class Viewer : public ui::Form {
public:
    Viewer() : ui::Form(QStringLiteral("brow41n")) {}

protected:
    bool Init(const std::vector<core::Value>&) override {
        alias_ = core::vars().text(QStringLiteral("a5"));
        return true;
    }
    void Destroy() override {
        if (tables::Cursor* c = tables::current_session().cursor(alias_)) c->session()->close(c->area());
    }

private:
    QString alias_;
};

struct World {
    QTemporaryDir dir;
    QString workdir;
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
    textimport::Importexp* w = nullptr;
    QStringList own;  // the window's tables
};

inline World& world() {
    static World* wd = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        auto* x = new World;
        x->workdir = x->dir.path() + QStringLiteral("/work/");
        const QString prog = x->workdir + QStringLiteral("program/");
        QDir().mkpath(prog);
        ui::set_prompts(x->answers);
        suite::register_suite_forms();
        textimport::register_import_forms();
        ui::forms().register_form(QStringLiteral("brow41n"), [] { return new Viewer; });
        suite::create_audit_tables(x->workdir);
        core::MMConst m;
        auto put = [&](const char* n, const core::Value& v) { m.values.emplace_back(QLatin1String(n), v); };
        put("mma1", core::Value::text(QStringLiteral("auditmain")));
        put("mma3", core::Value::text(QStringLiteral("t_trud")));
        put("mma4", core::Value::text(core::quote_folder(x->workdir)));
        put("mma5", core::Value::text(core::quote_folder(prog)));
        put("mma6", core::Value::text(QStringLiteral("t_trud")));
        put("mma7", core::Value::number(2, 1, 0));
        put("mmpath_prog", core::Value::text(prog));
        core::write_mmconst(x->workdir + QStringLiteral("MMConst"), m);
        core::set_default_folder(x->workdir);
        x->w = qobject_cast<textimport::Importexp*>(ui::forms().open(QStringLiteral("Importexp")));
        if (!x->w) std::abort();
        for (tables::Cursor* c : tables::current_session().cursors()) x->own << c->alias();
        return x;
    }();
    return *wd;
}

// The first byte picks the answers, the rest is the export.
inline void run(void (*variant)(textimport::Importexp&), const uint8_t* data, size_t size, bool leave_open) {
    World& x = world();
    x.answers->bits = size ? data[0] : 0u;
    const QByteArray bytes =
        size ? QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1)) : QByteArray();
    const QString file = x.workdir + QStringLiteral("export.txt");
    core::write_file_bytes(file, bytes);
    x.w->tabl_str->setText(file);
    core::Vars& v = core::vars();
    v.declare_public(QStringLiteral("obar"), core::Value::object(x.w->Ponstatus1));
    v.declare_public(QStringLiteral("c_eof"), core::Value::number(double(bytes.size()), 12, 0));
    v.declare_public(QStringLiteral("c_bof"));
    v.set(QStringLiteral("tmpworkdir"), x.w->get(QStringLiteral("a4")));
    core::set_default_folder(x.workdir);
    if (leave_open) x.w->fd().open(file);
    try {
        variant(*x.w);
    } catch (const core::Error&) {
        // A reported error is an answer; what matters is what it leaves.
    }
    x.w->fd().close();
    for (ui::Form* f : ui::forms().find_by_class(QStringLiteral("brow41n"))) f->Release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (tables::Cursor* c : tables::current_session().cursors()) {
        if (!x.own.contains(c->alias())) {
            std::fprintf(stderr, "table left open: %s\n", qPrintable(c->alias()));
            std::abort();
        }
    }
    // Work files of the imports that kept them after a failure.
    for (const QString& f : QDir(x.workdir).entryList({QStringLiteral("_*.txt")})) QFile::remove(x.workdir + f);
    tables::current_session().make_current();
}

}  // namespace analysis_fuzz

// The font library keeps its caches for the process's life.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
