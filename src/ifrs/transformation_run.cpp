// The trial-balance transformation: the picked trial balance split into
// synthetic accounts and sub-accounts (the first shown), the account-mapping
// template written to a model file, read and expanded into report_tmp6, the
// trial balance's amounts carried onto it, and report_tmp6 shown.

#include "ifrs/transformation_run.h"

#include "browse/frmtest2.h"
#include "browse/handoff.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/scope_exit.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "ifrs/file_dialog.h"
#include "ifrs/sql2.h"
#include "ifrs/model_file.h"
#include "ifrs/reference_texts.h"
#include "ifrs/report_rows.h"
#include "ifrs/result_handover.h"
#include "ifrs/trial_balance.h"
#include "suite/brow41n.h"
#include "suite/hand_over_names.h"
#include "suite/taskbar.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/prompts.h"

#include <QFile>
#include <QLineEdit>

namespace ifrs {

namespace {

const QString report_tmp6 = QStringLiteral("report_tmp6");

// The result viewers of an earlier run that show report_tmp6 of the session.
QList<suite::brow41n*> report_viewers(int session) {
    QList<suite::brow41n*> out;
    for (ui::Form* f : ui::forms().find_by_class(QStringLiteral("brow41n")))
        if (auto* v = qobject_cast<suite::brow41n*>(f))
            if (!v->is_closing() && v->session_id() == session &&
                v->shown_alias().compare(report_tmp6, Qt::CaseInsensitive) == 0)
                out << v;
    return out;
}

}  // namespace

const QString earlier_report_question = QStringLiteral(
    "Таблица report_tmp6 прежней трансформации открыта в окне.\r"
    "Закрыть это окно и построить report_tmp6 заново?");

void transformation_run(sql2& w) {
    core::Vars& v = core::vars();
    core::Steps step(QStringLiteral("sql2.pageframe1.page5.command5.click"));
    sql2::set_bold(report_box(w, 5, u"Text1"), true);

    // The browse window's folders and data session; every table of the run
    // is made there, and the window stays in it.
    browse::frmTest2* host = w.fform();
    if (host) {
        browse::publish(handover::tmpsubst, core::Value::text(host->tmpsubst));
        browse::publish(handover::tmpworkdir, core::Value::text(host->tmpworkdir));
        w.set_data_session(host->PageN());
    }
    const QString program = v.text(handover::tmpsubst);
    const QString working = v.text(handover::tmpworkdir);
    tables::Session& s = tables::session(w.data_session());
    s.make_current();
    auto program_folder = [&] {
        if (program.isEmpty()) return;
        step(QStringLiteral("SET DEFAULT TO (tmpsubst)"), [&] { core::set_default_folder(program); });
    };
    // The program folder is current again however the run ends.
    core::ScopeExit back_home([&] {
        try {
            if (!program.isEmpty()) core::set_default_folder(program);
        } catch (...) {}
    });

    // The trial balance, when a file was picked.
    trial_balance_split split;
    QString picked;
    step(QStringLiteral("SET DEFAULT TO (tmpworkdir)"), [&] { core::set_default_folder(working); });
    picked = choose_file(
        {QStringLiteral("txt;prg"), QStringLiteral("Файл"), QStringLiteral("Выбор"), QStringLiteral("Файл")});
    if (!picked.isEmpty() && core::file_exists(picked)) {
        // A failed import leaves c_table naming an earlier cursor: not read.
        const bool read = step(QStringLiteral("DO order6 WITH lcfile"), [&] { w.order6(picked); });
        program_folder();
        const QString tb = read ? w.c_table() : QString();
        if (!tb.isEmpty() && s.used(tb))
            step(QStringLiteral("SELECT * FROM (c_table) INTO CURSOR ..."),
                 [&] { split = split_trial_balance(s, tb); });
    }
    if (!split.synthetic.isEmpty() && s.used(split.synthetic))
        step(QStringLiteral("DO FORM brow41n WITH 1"), [&] { hand_over_result(w, split.synthetic, opening::linked); });
    program_folder();

    // report_tmp6 keeps its fixed name: the window of an earlier run goes first, if the user agrees.
    const QList<suite::brow41n*> earlier = report_viewers(s.id());
    if (!earlier.isEmpty()) {
        if (ui::prompts().box(earlier_report_question, QStringLiteral("Трансформация"), ui::Icon::Question,
                              ui::Buttons::YesNo) != ui::Answer::Yes)
            return;
        for (suite::brow41n* e : earlier) {
            const QString name = e->name();
            e->Release();
            if (suite::Taskbar* bar = browse::task_bar()) bar->delobj(name);
        }
    }

    // The template written out and read back, then expanded.
    QString model;
    step(QStringLiteral("SET DEFAULT TO (tmpworkdir)"), [&] { core::set_default_folder(working); });
    if (!step(QStringLiteral("STRTOFILE(lctext + CHR(13) + CHR(10), lcfile)"),
              [&] { model = write_model_file(working, text_resource(QStringLiteral("account_mapping"))); }))
        return;
    bool read = false;
    {
        // Only the file made here goes, once its lines are in the cursor or
        // the read was stopped (Esc, or "No" in the error box).
        core::ScopeExit remove([&model] { QFile::remove(model); });
        read = step(QStringLiteral("DO order6 WITH lcfile"), [&] { w.order6(model); });
    }
    program_folder();
    const QString mapping = read ? w.c_table() : QString();
    if (mapping.isEmpty() || !s.used(mapping)) return;
    if (!step(QStringLiteral("DO order7 WITH c_table"), [&] { w.order7(mapping); }) || !s.used(report_tmp6)) return;

    // The amounts of the synthetic accounts onto their rows.
    if (!split.synthetic.isEmpty() && s.used(split.synthetic))
        step(QStringLiteral("UPDATE report_tmp6 ..."), [&] { carry_trial_balance(s, split.synthetic, report_tmp6); });

    step(QStringLiteral("DO FORM brow41n WITH 1"),
         [&] { hand_over_result(w, report_tmp6, opening::linked, report_tmp6.toUpper()); });
}

}  // namespace ifrs
