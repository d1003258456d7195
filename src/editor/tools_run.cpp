// Running the selection as a query or a program, inserting templates and
// phrases, and opening the tree windows.

#include "editor/edit_box.h"
#include "editor/templates.h"
#include "editor/text_tools.h"
#include "editor/tools_run_context.h"

#include "core/codepage.h"
#include "core/cancel.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "shell/errorhan.h"
#include "shell/not_ready.h"
#include "suite/hand_over_names.h"
#include "tables/cursor.h"
#include "tables/interpreter.h"
#include "tables/session.h"
#include "tables/sql_executor.h"
#include "ui/form.h"
#include "ui/forms.h"
#include "ui/members.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

namespace editor {

namespace {

using core::Value;
using tools::int_member;
using tools::publish;
using tools::text_member;
using tools::trim_blanks;

const QString method = QStringLiteral("order3");

bool table_editor(EditorKind k) { return k == EditorKind::table || k == EditorKind::table_child; }

// The working folder current while the text runs, the program folder after.
class InWorkingFolder {
public:
    explicit InWorkingFolder(const ui::Form* w) {
        const QString work = tools::folder_member(w, QStringLiteral("tmpworkdir"));
        if (work.isEmpty()) return;
        try {
            core::set_default_folder(work);
        } catch (const core::Error&) {}
    }
    ~InWorkingFolder() { shell::reset_to_program_folder(); }
    InWorkingFolder(const InWorkingFolder&) = delete;
    InWorkingFolder& operator=(const InWorkingFolder&) = delete;
};

// The per-row progress of the engine drawn by the main window's
// ponstatus1.drawstatus, paced so that showing costs less than reading.
class MainWindowProgress {
public:
    explicit MainWindowProgress(const ui::Form* main)
        : hook_([this](const QString& alias, qint64 recno, qint64 count) { row(alias, recno, count); }) {
        if (!main) return;
        try {
            bar_ = ui::resolve_object({main->name(), QStringLiteral("ponstatus1")});
        } catch (const core::Error&) {}
    }
    ~MainWindowProgress() {
        if (pacer_.held()) draw(last_alias_, last_, count_);
    }
    MainWindowProgress(const MainWindowProgress&) = delete;
    MainWindowProgress& operator=(const MainWindowProgress&) = delete;

private:
    void row(const QString& alias, qint64 recno, qint64 count) {
        last_alias_ = alias;
        last_ = recno;
        count_ = count;
        pacer_.step([&] { draw(alias, recno, count); });
    }
    void draw(const QString& alias, qint64 recno, qint64 count) {
        if (!bar_) return;
        try {
            ui::call_member(bar_, QStringLiteral("drawstatus"),
                            {Value::number(double(recno)), Value::number(double(count)), Value::text(alias),
                             Value::text(QString()), Value::number(0)});
        } catch (const core::Error&) {
            bar_ = nullptr;  // a main window without the member draws nothing
        }
    }

    QObject* bar_ = nullptr;
    ui::ProgressPacer pacer_;
    QString last_alias_;
    qint64 last_ = 0, count_ = 0;
    tables::sql::RowProgressScope hook_;
};

// Runs the text in the session under the reporting handler, with Esc as
// interrupt. "No" in the handler passes core::Abandon out.
tables::ScriptOutcome run_text(tables::Session& s, const QString& text, const ui::Form* main) {
    core::EscInterrupts esc;
    core::ErrorScope reporting(core::ErrorMode::Reporting);
    ui::prompts().wait(QStringLiteral("идет подготовка к работе"), 1);
    MainWindowProgress progress(main);
    // A stopped run closes what it opened itself.
    return tables::run_script(s, text, method);
}

// The session by number, or the handler in force is told and null comes back.
tables::Session* session_or_report(int id) {
    tables::Session* s = nullptr;
    core::step(method, 0, QStringLiteral("SET DATASESSION TO %1").arg(id), [&] { s = &tables::session(id); });
    return s;
}

// The result of a query: its fields handed over, tag num when it has that
// field, shown in a result window of its own under a new name.
void show_result(ToolHost& h, ui::Form* main, tables::Session& s, tables::Cursor& result, int pane) {
    ui::Form* w = h.window;
    const int n = result.field_count();
    publish(handover::indexarr, Value::number(n, 10, 0));
    if (!core::vars().exists(handover::f_otchetsk)) core::vars().declare_public(handover::f_otchetsk);
    auto names = core::vars().dimension(handover::f_otchetsk, std::max(n, 1));
    for (int i = 0; i < n; ++i) names->at(i + 1) = Value::text(result.field_name(i).toUpper());
    result.go_top();
    if (result.field_index(QStringLiteral("num")) >= 0)
        core::step(method, 0, QStringLiteral("INDEX ON num TAG num"), [&] {
            result.index_on(QStringLiteral("num"), QStringLiteral("num"));
            result.set_order(QStringLiteral("num"));
            result.go_top();
        });
    publish(handover::lc_name, Value::text(result.alias()));
    publish(handover::lc_proc, Value::text(text_member(w, QStringLiteral("lcbotyp"))));
    publish(handover::a1, Value::text(text_member(w, QStringLiteral("fform"))));
    // The window shows the table current in the session a2: the one the
    // result was made in, whatever session the editor works in.
    publish(handover::a2, Value::number(s.id(), 10, 0));
    publish(handover::a3, Value::text(text_member(w, QStringLiteral("cselect"))));
    publish(handover::a4, Value::text(text_member(main, QStringLiteral("caption"))));
    core::vars().set(handover::a5, tools::member(w, QStringLiteral("parentable")));
    if (table_editor(h.kind)) {
        publish(handover::a6, Value::text(result.alias()));
        publish(handover::a7, Value::number(pane, 10, 0));
    }
    s.select(result.alias());
    s.make_current();
    core::step(method, 0, QStringLiteral("DO FORM brow11"), [&] {
        ui::OpenOptions o;
        o.name = core::unique_name();
        ui::Form* f =
            ui::forms().open(h.kind == EditorKind::record ? QStringLiteral("brow1") : QStringLiteral("brow11"), {}, o);
        if (f) f->setWindowState(f->windowState() | Qt::WindowMaximized);
    });
}

// What stays of a run's own tables: its result; the rest it opened goes.
void close_opened(const tables::ScriptOutcome& out, const QString& result, int result_session, int editor_session,
                  const QString& grid_alias) {
    for (const auto& o : out.opened) {
        if (o.session == result_session && o.alias.compare(result, Qt::CaseInsensitive) == 0) continue;
        if (o.session == editor_session && o.alias.compare(grid_alias, Qt::CaseInsensitive) == 0) continue;
        core::step(method, 0, QStringLiteral("USE IN ") + o.alias, [&] { tables::session(o.session).close(o.alias); });
    }
}

// Reads the pane and its selected node into the editor's lnokno, ak and ak1.
void read_node(ui::Form* w, const ui::Form* main, bool reread_pane) {
    int pane = int_member(w, QStringLiteral("lnokno"), 1);
    if (reread_pane) pane = int_member(main, QStringLiteral("actipageframe"), pane);
    const tools::SelectedNode node = tools::selected_node(main, pane);
    w->set(QStringLiteral("lnokno"), Value::number(pane, 10, 0));
    w->set(QStringLiteral("ak"), Value::text(node.key));
    w->set(QStringLiteral("ak1"), Value::text(node.path));
}

QHash<QString, Value> log_row(const ui::Form* w, const QString& alias, const QString& proc) {
    QHash<QString, Value> row;
    row.insert(QStringLiteral("alias"), Value::text(alias));
    row.insert(QStringLiteral("proc"), Value::memo(proc));
    row.insert(QStringLiteral("cod"), Value::text(text_member(w, QStringLiteral("ak"))));
    row.insert(QStringLiteral("text"), Value::memo(QString()));
    row.insert(QStringLiteral("fullpath"),
               Value::memo(QStringLiteral("активно ") + text_member(w, QStringLiteral("ak1"))));
    row.insert(QStringLiteral("form"),
               Value::text(w->name() + QStringLiteral(" к ") + text_member(w, QStringLiteral("lcform"))));
    return row;
}

int editor_session(const ui::Form* w) { return int_member(w, QStringLiteral("PageN"), w->data_session()); }

}  // namespace

void run_selected_query(ToolHost& h) {
    ui::Form* w = h.window;
    ui::Form* main = tools::main_window(w);
    const QString text = h.box->selected_text();
    const int page_n = editor_session(w);
    ui::prompts().status_visible(true);
    publish(QStringLiteral("c_form"), Value::text(w->name()));
    publish(handover::tmpworkdir, Value::text(text_member(w, QStringLiteral("tmpworkdir"))));

    core::PrivateScope action;  // the values held by the action (a5 when it is not public)
    tables::ScriptOutcome out;
    {
        InWorkingFolder folder(w);
        // The query runs where the grid's tables are: in the session of the
        // window the editor was opened from, so it can name the grid's alias.
        tables::Session* s = session_or_report(page_n);
        if (!s) return;
        s->make_current();
        out = run_text(*s, text, main);
    }
    ui::prompts().status_visible(false);

    tables::Cursor* result = nullptr;
    if (!out.result_alias.isEmpty()) result = tables::session(out.result_session).cursor(out.result_alias);
    const QString result_alias = result ? result->alias() : QString();
    read_node(w, main, !table_editor(h.kind) || result);
    if (result)
        show_result(h, main, tables::session(out.result_session), *result, int_member(w, QStringLiteral("lnokno"), 1));
    close_opened(out, result_alias, out.result_session, page_n, text_member(w, QStringLiteral("cselect")));
    tools::log_action(page_n, log_row(w, result_alias, text));
}

void run_selected_program(ToolHost& h) {
    ui::Form* w = h.window;
    ui::Form* main = tools::main_window(w);
    const QString selection = h.box->selected_text();
    const int page_n = editor_session(w);
    ui::prompts().status_visible(true);
    publish(handover::tmpworkdir, Value::text(text_member(w, QStringLiteral("tmpworkdir"))));
    // A selection that begins with Russian wording is a remark, not a command.
    const int first = selection.isEmpty() ? 0 : core::cp1251_byte(selection[0]);
    const QString text = first >= 192 ? u'*' + trim_blanks(selection) : selection;
    {
        InWorkingFolder folder(w);
        tables::Session* s = session_or_report(page_n);
        if (!s) return;
        s->make_current();
        const QString grid = text_member(w, QStringLiteral("cselect"));
        if (!grid.isEmpty() && s->used(grid)) s->select(grid);
        run_text(*s, text, main);
    }
    ui::prompts().status_visible(false);
    // The standalone editor keeps the node it read when it opened.
    if (h.kind != EditorKind::record) read_node(w, main, true);
    QHash<QString, Value> row = log_row(w, text_member(w, QStringLiteral("t_alias")),
                                        QStringLiteral("сформирована процедура ") + trim_blanks(selection));
    row.insert(QStringLiteral("razd"), Value::number(0, 10, 0));
    row.insert(QStringLiteral("audit"), Value::memo(QString()));
    tools::log_action(page_n, row);
    ui::prompts().wait(QStringLiteral("зафиксировано в реестре"));
}

void insert_template(ToolHost& h, int bar) {
    const QString t = command_template(bar, text_member(h.window, QStringLiteral("cselect")));
    if (t.isEmpty()) return;
    h.box->replace_selection(trim_blanks(h.box->selected_text()) + t);
}

void insert_phrase(ToolHost& h, int bar) {
    const QString p = audit_phrase(bar, h.kind == EditorKind::record);
    if (p.isEmpty()) return;
    h.box->replace_selection(p);
}

void open_tree_window(ToolHost& h) {
    ui::Form* w = h.window;
    core::ErrorScope silent(core::ErrorMode::Silencing);
    ui::prompts().wait(QStringLiteral("ждите, идет выборка записей"));
    ui::Args args{Value::text(text_member(w, QStringLiteral("fform"))),
                  Value::number(editor_session(w), 10, 0),
                  Value::text(text_member(w, QStringLiteral("tmpworkdir"))),
                  Value::text(text_member(w, QStringLiteral("tmpsubst"))),
                  Value::number(w->y(), 10, 0),
                  Value::number(w->x(), 10, 0)};
    if (h.kind == EditorKind::record) {
        if (!ui::forms().is_registered(QStringLiteral("treebrow"))) {
            shell::not_ready(QStringLiteral("Работа с деревом файла"));
            return;
        }
        core::step(method, 18, QStringLiteral("DO FORM treebrow"),
                   [&] { ui::forms().open(QStringLiteral("treebrow"), args); });
        return;
    }
    if (!ui::forms().is_registered(QStringLiteral("treebrow5"))) {
        shell::not_ready(QStringLiteral("Окно вопросов на соответствие"));
        return;
    }
    // All 26 names taken: the 26th window gives way to the new one.
    QString name = ui::FormRegistry::first_free_tkname();
    if (name.isEmpty()) name = QStringLiteral("tkname26");
    args.push_back(Value::text(name));
    core::step(method, 18, QStringLiteral("DO FORM treebrow5 NAME ") + name,
               [&] { ui::forms().open_linked(QStringLiteral("treebrow5"), name, args); });
}

}  // namespace editor
