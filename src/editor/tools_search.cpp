// Table text search, calculator, amounts in words and the register bookmark.

#include "editor/tools_search.h"

#include "browse/handoff.h"
#include "core/cancel.h"
#include "core/clock.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "editor/amount_words.h"
#include "editor/calculator.h"
#include "editor/edit_box.h"
#include "editor/table_search.h"
#include "editor/text_tools.h"
#include "shell/ponstatus.h"
#include "suite/audit_rows.h"
#include "suite/hand_over_names.h"
#include "tables/cursor.h"
#include "tables/dbf_file.h"
#include "tables/row_scan.h"
#include "tables/session.h"
#include "tables/temp_cursor.h"
#include "ui/forms.h"
#include "ui/keyed_tree.h"
#include "ui/members.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <optional>

namespace editor {

namespace {

using core::Value;

// Empty until set_table_picker() fills it; pick_table() then asks it instead of showing the file
// dialog.
TablePicker& picker() {
    static TablePicker p;
    return p;
}

// A cancelled file dialog gives an empty text, so callers have to test for it before they open
// anything.
QString pick_table(const QString& folder, const QString& title) {
    if (picker()) return picker()(folder, title);
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, folder, QStringLiteral("Таблицы (*.dbf)"));
}

// Lets the core::Error of get_member() out, unlike member_or(). Its callers here run inside a
// step, where a missing member makes that step fail.
Value member(const QObject* o, const char* name) { return ui::get_member(o, QLatin1String(name)); }

// A member the window may lack: the fallback then.
Value member_or(const QObject* o, const char* name, const Value& fallback) {
    try {
        return o ? ui::get_member(o, QLatin1String(name)) : fallback;
    } catch (const core::Error&) {
        return fallback;
    }
}

// A value that is not a text goes through core::transform(), so callers can build keys and log
// fields without looking at the type.
QString text_of(const Value& v) { return v.is_text() ? v.as_string() : core::transform(v); }

void set_member(ui::Form* w, const char* name, const Value& v) {
    if (w) w->set(QLatin1String(name), v);
}

// The editor window's hold on the audit-file main window.
struct Context {
    int page = 1;  // PageN: the main window's data session
    QString fform;  // the main window's name
    QObject* main = nullptr;
};

// Gathers what the other helpers need to reach the audit file. PageN is cut to a whole number, and
// a value below 1 or of another type gives session 1. main is found by name and is not owned.
Context context(const ToolHost& h) {
    Context c;
    const Value page = member(h.window, "PageN");
    c.page = page.is_numeric() && page.as_double() >= 1 ? int(page.as_double()) : 1;
    c.fform = text_of(member(h.window, "fform"));
    c.main = ui::resolve_object({c.fform});
    return c;
}

// The active pane's number as the editor noted it (lnokno), 1 when none.
int pane_of(const ui::Form* w) {
    const Value v = member_or(w, "lnokno", Value::logical(false));
    // Anything but 2 ends as pane 1, so the result can be put straight into the pageframe name: 0,
    // 3 or a missing member all give pageframe1.
    const int n = v.is_numeric() ? int(v.as_double()) : 1;
    return n == 2 ? 2 : 1;
}

// Throws instead of returning null, also when oletree is a tree of another class, so callers use
// the result without a test.
ui::KeyedTree* pane_tree(const QString& fform, int pane) {
    QObject* o = ui::resolve_object(
        {fform, QStringLiteral("pageframe%1").arg(pane), QStringLiteral("page1"), QStringLiteral("oletree")});
    auto* t = qobject_cast<ui::KeyedTree*>(o);
    if (!t)
        throw core::Error(core::err::member_not_found,
                          QStringLiteral("Окно %1 не содержит дерева аудиторского файла").arg(fform));
    return t;
}

// The cod in a node key "15_".
qint64 cod_of_key(const QString& key) {
    bool ok = false;
    // Takes the part before the first underscore: "15_" gives 15. A part that is not a number, as
    // in "x_", clears ok and leads to the error.
    const qint64 cod = key.section(u'_', 0, 0).toLongLong(&ok);
    if (!ok || key.isEmpty())
        throw core::Error(core::err::function_args, QStringLiteral("Ключ узла \"%1\" не содержит кода").arg(key));
    return cod;
}

// t_trud of the editor's session; else the main window's own (pagen, cselect).
tables::Cursor& t_trud_of(const Context& cx) {
    if (tables::Cursor* c = tables::session(cx.page).cursor(QStringLiteral("t_trud"))) return *c;
    const Value page = member_or(cx.main, "pagen", Value::logical(false));
    const Value alias = member_or(cx.main, "cselect", Value::logical(false));
    if (page.is_numeric() && alias.is_text())
        if (tables::Cursor* c = tables::session(int(page.as_double())).cursor(alias.as_string())) return *c;
    throw core::Error(core::err::alias_not_found, QStringLiteral("Таблица t_trud аудиторского файла не открыта"));
}

// The status-line progress of the editor (its Ponstatus1), paced.
class Progress {
public:
    // pon_ is either the window's bar or own_ inside this object, so drawing needs no null test. A
    // copy could point into the original; the callers pass std::ref, which also keeps the counts
    // in the object that finish() is called on.
    Progress(ui::Form* w, QString table) : table_(std::move(table)) {
        pon_ = w ? w->findChild<shell::ponstatus*>(QStringLiteral("Ponstatus1")) : nullptr;
        if (!pon_) pon_ = &own_;
    }
    void operator()(qint64 done, qint64 total) {
        // The counts are stored on each call, even when the pacer does not draw, so that finish()
        // can show the last ones.
        done_ = done;
        total_ = total;
        pacer_.step([&] { pon_->drawstatus(double(done), double(total), table_, {}, 0); });
    }
    void finish() {
        pacer_.finish([&] { pon_->drawstatus(double(done_), double(total_), table_, {}, 0); });
    }

private:
    QString table_;
    shell::ponstatus own_;
    shell::ponstatus* pon_;
    ui::ProgressPacer pacer_;
    qint64 done_ = 0, total_ = 0;
};

// w has to be a real window, as its name goes into the row. ak and ak1 are read from the window,
// where search_table_text() puts them one step earlier, so that step has to come first for the row
// to name the node now selected.
void log_search(const Context& cx, ui::Form* w, const QString& alias, const QString& selected) {
    const QDateTime now = core::now();
    QHash<QString, Value> row;
    row.insert(QStringLiteral("alias"), Value::text(alias));
    row.insert(QStringLiteral("proc"), Value::memo(selected));
    row.insert(QStringLiteral("cod"), Value::text(text_of(member_or(w, "ak", Value::text({})))));
    row.insert(QStringLiteral("text"), Value::memo(QString()));
    row.insert(QStringLiteral("fullpath"),
               Value::memo(QStringLiteral("активно ") + text_of(member_or(w, "ak1", Value::text({})))));
    row.insert(QStringLiteral("sdate"), Value::date(now.date()));
    row.insert(QStringLiteral("stime"), Value::text(core::ttoc(Value::datetime(now))));
    row.insert(QStringLiteral("second"), Value::number(now.time().msecsSinceStartOfDay() / 1000.0, 12, 3));
    row.insert(QStringLiteral("form"),
               Value::text(w->name() + QStringLiteral(" к ") + text_of(member_or(w, "lcform", Value::text(cx.fform)))));
    browse::append_log_row(cx.page, row, true);
}

// Describes the result in public variables. It has to run before the browse form is opened if the
// form is to find them set.
void publish_result(const Context& cx, ui::Form* w, tables::Cursor& result) {
    using namespace handover;
    const int n = result.field_count();
    browse::publish(indexarr, Value::number(n));
    core::Vars& v = core::vars();
    if (!v.exists(f_otchetsk)) v.declare_public(f_otchetsk);
    // std::max keeps the array at one element at least when the result has no fields. Its elements
    // count from 1 and fields from 0, so field 0 goes to element 1.
    auto names = v.dimension(f_otchetsk, std::max(n, 1));
    for (int i = 0; i < n; ++i) names->at(i + 1) = Value::text(result.field_name(i));
    browse::publish(lc_name, Value::text(result.alias()));
    // The window's own lcbotyp comes first, then the main window's, then an empty text.
    browse::publish(lc_proc, member_or(w, "lcbotyp", member_or(cx.main, "lcbotyp", Value::text({}))));
    browse::publish(a1, Value::text(cx.fform));
    browse::publish(a2, Value::number(cx.page));
    browse::publish(a3, Value::text({}));
    browse::publish(a4, member_or(cx.main, "caption", Value::text({})));
    // The result has no mother table, second alias, pane or change history of its own.
    for (const QString& name : {a5, a6, a7, a13, a15}) browse::publish(name, Value::logical(false));
}

CalcStyle calc_style(EditorKind k) {
    switch (k) {
        case EditorKind::table:
        case EditorKind::table_child: return CalcStyle::table;
        case EditorKind::result:
        case EditorKind::result_child: return CalcStyle::result;
        case EditorKind::record: return CalcStyle::record;
    }
    // Reached only by a value outside the enumerators above.
    return CalcStyle::table;
}

// The selection replaced by the trimmed selection, a blank and the words.
void write_words(ToolHost& h, QString (*words_of)(const QString&)) {
    if (!h.box) return;
    const QString selected = h.box->selected_text();
    set_member(h.window, "exp", Value::text(selected));
    QString words;
    core::Steps step(QStringLiteral("order3"));
    // The conversion runs before the text box is touched, so an amount that cannot be read leaves
    // the selection as it was.
    if (!step(QStringLiteral("lcslova = propis(exp)"), [&] { words = words_of(selected); })) return;
    // With " 125 " selected, the new text is "125", one blank and the words; assele then gets the
    // length of that whole text.
    const QString written = selected.trimmed() + u' ' + words;
    h.box->replace_selection(written);
    set_member(h.window, "assele", Value::number(written.size()));
}

// The t_trud rows whose pcod is that of the row with this cod, in record order.
std::vector<qint64> cods_sharing_pcod(tables::Cursor& t, qint64 cod) {
    tables::DbfFile& f = t.file();
    const int icod = t.field_or_throw(QStringLiteral("cod"));
    const int ipcod = t.field_or_throw(QStringLiteral("pcod"));
    const bool hide_deleted = t.session()->settings().deleted;
    std::vector<std::pair<qint64, QString>> rows;
    QByteArray rec;
    for (qint64 r = 1; r <= t.reccount(); ++r) {
        // The first byte of a DBF record is its deletion mark, "*" when deleted. Such a row is
        // passed over only while the session hides deleted records.
        if (!tables::CursorRows::read(t, r, rec) || (hide_deleted && rec[0] == '*')) continue;
        rows.emplace_back(f.decode(rec.constData(), icod).as_int(),
                          f.decode(rec.constData(), ipcod).as_string().trimmed());
    }
    const auto own = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == cod; });
    if (own == rows.end())
        throw core::Error(core::err::record_out_of_range, QStringLiteral("В t_trud нет записи с кодом %1").arg(cod));
    std::vector<qint64> out;
    for (const auto& r : rows)
        if (r.second == own->second) out.push_back(r.first);
    return out;
}

}  // namespace

void set_table_picker(TablePicker p) { picker() = std::move(p); }

// ---- table text search -----------------------------------------------------

void search_table_text(ToolHost& h) {
    ui::Form* w = h.window;
    // Up to the writing of the result table, a failed step that the later ones depend on ends the
    // search. From the browse form on, the table exists, and the form, the log row and the tree
    // node are attempted one after another.
    core::Steps step(QStringLiteral("order3"));
    const QString selected = h.box ? h.box->selected_text() : QString();
    const QString text = search_text_of(selected);
    Context cx;
    QString workdir, alias;
    step(QStringLiteral("SET STATUS BAR ON"), [] { ui::prompts().status_visible(true); });
    // Everything below needs the context and the folder, so a failure here ends the command before
    // a table is asked for.
    if (!step(QStringLiteral("CD (EVALUATE(fform + '.tmpworkdir'))"), [&] {
            cx = context(h);
            workdir = core::folder_path(core::unquote_folder(text_of(member(cx.main, "tmpworkdir"))));
        }))
        return;
    if (!step(QStringLiteral("lcalias = 't_table' + ALLTRIM(STR(SELECT(1)))"), [&] {
            // The number of a free area makes the alias: area 3 gives t_table3. It is published as
            // well as kept.
            alias = QStringLiteral("t_table%1").arg(tables::session(cx.page).free_area());
            browse::publish(handover::lcalias, Value::text(alias));
        }))
        return;
    const QString file = pick_table(workdir, QStringLiteral("Выборка текстовой записи с таблицы"));
    ui::prompts().wait(QStringLiteral("идет подготовка к работе"), 1);
    // The choice was cancelled; no table has been opened yet, so there is nothing to close.
    if (file.isEmpty()) return;

    // Opened for reading under the alias; the search reads a file of its own,
    // so that the workers never share the session's memo reader.
    tables::Session& s = tables::session(cx.page);
    // Declared outside the step so that the hold on the opened table lasts beyond it, until
    // close() after the log row.
    tables::TempCursor searched;
    std::shared_ptr<tables::DbfFile> source;
    if (!step(QStringLiteral("USE (lcfile) AGAIN ALIAS (lcalias)"), [&] {
            if (!core::file_exists(file))
                throw core::Error(core::err::file_not_found, QStringLiteral("Файл %1 не существует.").arg(file));
            tables::Cursor& c = s.use(file, {.alias = alias, .again = true, .area = 0, .read_only = true});
            searched.hold(c);
            source = tables::DbfFile::open(c.dbf_path(), tables::DbfFile::Mode::ReadOnly);
        }))
        return;
    if (!step(QStringLiteral("CREATE CURSOR _qwerty"), [&] {
            ui::prompts().wait(QStringLiteral("ждите ..."));
            // Tested before the scan, so a table that already has this field is refused before
            // time goes into reading it.
            if (source->field_index(QStringLiteral("filtern")) >= 0)
                throw core::Error(core::err::field_not_found,
                                  QStringLiteral("Таблица %1 уже содержит поле filtern").arg(file));
        })) {
        ui::prompts().wait_clear();
        return;
    }
    ui::prompts().wait_clear();

    std::vector<qint64> hits;
    Progress progress(w, alias);
    {
        // Esc counts only inside this block. Nothing has been written so far, so an interruption
        // needs no tidying, unlike the writing further down.
        core::EscInterrupts esc;
        if (!step(QStringLiteral("INSERT INTO _qwerty SELECT ... WHERE UPPER(ALLTRIM(pole)) LIKE '%text%'"), [&] {
                hits = matching_records(*source, TextPattern(text), s.settings().deleted, std::ref(progress));
                progress.finish();
            }))
            return;
    }

    // The result: one row per record found, in a table of a fresh name.
    const QString unique = core::unique_name();
    const QString result_path = workdir + unique + QStringLiteral(".dbf");
    // The table is closed before its files are erased, as they are in use while it is open. used()
    // covers a failure that came before the table was opened.
    auto drop_result = [&] {
        if (s.used(unique)) s.close(unique);
        core::erase_table(result_path);
    };
    try {
        core::EscInterrupts esc;
        Progress writing(w, unique);
        // Writing can fail in two ways: a failed step returns false, while Esc comes as
        // core::Abandon past the step. Both drop the half-written table, and the exception is
        // thrown on so that the caller sees the cancellation.
        if (!step(QStringLiteral("SELECT DISTINCT * FROM _qwerty INTO TABLE (lcname)"), [&] {
                write_search_result(s, unique, result_path, *source, hits, text, std::ref(writing));
                writing.finish();
            })) {
            drop_result();
            return;
        }
    } catch (const core::Abandon&) {
        drop_result();
        throw;
    }

    // The outcome is not tested: if the form does not open, the result is still logged and entered
    // in the audit file.
    step(QStringLiteral("DO FORM brow11"), [&] {
        publish_result(cx, w, s.get(unique));
        ui::OpenOptions o;
        o.name = core::unique_name();
        ui::forms().open(h.kind == EditorKind::record ? QStringLiteral("brow1") : QStringLiteral("brow11"), {}, o);
    });

    // The pane and node now selected, and the log row: failures pass silently,
    // but for the record editor, whose own handling takes every failure.
    QString node_key;
    {
        // The optional makes the silencing conditional. It ends with the block, so the steps after
        // it report their failures again.
        std::optional<core::ErrorScope> quiet;
        if (h.kind != EditorKind::record) quiet.emplace(core::ErrorMode::Silencing);
        // Has to come before the tree is looked up, because pane_of() reads lnokno to choose the
        // pane.
        step(QStringLiteral("lnokno = fform.actipageframe"),
             [&] { set_member(w, "lnokno", member(cx.main, "actipageframe")); });
        step(QStringLiteral("ak = oletree.SelectedItem.Key"), [&] {
            ui::KeyedTree* t = pane_tree(cx.fform, pane_of(w));
            const QString key = t->selected_key();
            if (key.isEmpty()) throw core::Error(core::err::function_args, QStringLiteral("В дереве не выбран узел"));
            set_member(w, "ak", Value::text(key));
            set_member(w, "ak1", Value::text(t->full_path(key)));
            node_key = key;
        });
        step(QStringLiteral("INSERT INTO t_proc"), [&] { log_search(cx, w, unique, selected); });
        searched.close();
    }

    // The audit-file row, committed at once, then its node.
    const QString name = QStringLiteral("выборка по записи ") + text;
    // Stays 0 unless the row was added, and the tree then gets no node without a row behind it.
    qint64 cod = 0;
    step(QStringLiteral("INSERT INTO t_trud"), [&] {
        if (node_key.isEmpty())
            throw core::Error(core::err::function_args,
                              QStringLiteral("В дереве аудиторского файла не выбран узел: таблица %1 не внесена в "
                                             "аудиторский файл")
                                  .arg(result_path));
        const qint64 parent = cod_of_key(node_key);
        suite::AuditRow row;
        row.insert(QStringLiteral("parent"), Value::number(double(parent), 10, 0));
        row.insert(QStringLiteral("priz"), Value::text(QStringLiteral("U")));
        row.insert(QStringLiteral("folder"), Value::logical(false));
        row.insert(QStringLiteral("typ"), Value::text(QStringLiteral("T")));
        row.insert(QStringLiteral("tabl_str"), Value::text(result_path));
        row.insert(QStringLiteral("file2"), Value::text(h.kind == EditorKind::record ? QString() : result_path));
        row.insert(QStringLiteral("created"), Value::datetime(core::now()));
        row.insert(QStringLiteral("name"), Value::text(name));
        // pcod contains the new row's own code, which is known only inside add_t_trud_row(), hence
        // the callback. With parent 12 and new code 40 it is ",12,40".
        cod = suite::add_t_trud_row(t_trud_of(cx), row, [&](qint64 c, suite::AuditRow& r) {
            r.insert(QStringLiteral("pcod"), Value::text(QStringLiteral(",%1,%2").arg(parent).arg(c)));
        });
    });
    if (cod <= 0) return;
    step(QStringLiteral("oletree.Nodes.Add(ak, 4, lckey, lcname)"), [&] {
        ui::KeyedTree* t = pane_tree(cx.fform, pane_of(w));
        // The form that cod_of_key() reads back: code 40 gives the key "40_".
        const QString key = QStringLiteral("%1_").arg(cod);
        t->add_node(node_key, ui::KeyedTree::relation_child, key, name + u' ' + result_path);
        // The table editors mark the result as a file, the others as a table;
        // only the record editor moves the selection to it.
        const bool table_editor = h.kind == EditorKind::table || h.kind == EditorKind::table_child;
        t->set_node_image(key, table_editor ? QStringLiteral("File") : QStringLiteral("Table"));
        if (h.kind == EditorKind::record) t->select_index(t->node_index(key));
    });
}

// ---- calculator and amounts in words ----------------------------------------

void calculate(ToolHost& h) {
    if (!h.box) return;
    const QString selected = h.box->selected_text();
    // Read before the replacement, which may move the selection; the result is selected again from
    // this position.
    const int start = h.box->sel_start();
    set_member(h.window, "exp", Value::text(selected));
    set_member(h.window, "exp1", Value::number(start));
    Calculation c;
    core::Steps step(QStringLiteral("order3"));
    // Calculated before the text box is changed, so an expression that fails leaves the text as it
    // was.
    if (!step(QStringLiteral("lcrez = EVALUATE(exp)"), [&] { c = calculate_text(selected, calc_style(h.kind)); }))
        return;
    h.box->replace_selection(c.written);
    h.box->set_selection(start, c.selected);
    set_member(h.window, "assele", Value::number(c.selected));
    // exp held the expression during the calculation and ends with the start position, so its type
    // changes from text to number.
    set_member(h.window, "exp", Value::number(start));
}

void amount_in_words(ToolHost& h) { write_words(h, amount_in_words_rub); }

void amount_in_words_by_tables(ToolHost& h) { write_words(h, amount_in_words_byn); }

// ---- register bookmark --------------------------------------------------------

void add_bookmark(ToolHost& h) {
    ui::Form* w = h.window;
    core::Steps step(QStringLiteral("order3"));
    const QString selected = h.box ? h.box->selected_text() : QString();
    Context cx;
    // Without the context neither the session nor the tree can be reached, so a failure ends the
    // command here.
    if (!step(QStringLiteral("SELECT reestr"), [&] { cx = context(h); })) return;
    tables::Session& s = tables::session(cx.page);
    // A register already open in the session is used as it is; the file is asked for only when
    // there is none.
    tables::Cursor* reestr = s.cursor(QStringLiteral("reestr"));
    if (!reestr) {
        const QString folder =
            core::folder_path(core::unquote_folder(text_of(member_or(cx.main, "tmpworkdir", Value::text({})))));
        const QString file = pick_table(folder, QStringLiteral("Реестр процедур"));
        if (!step(QStringLiteral("USE reestr"), [&] {
                // The file name is compared without regard to case, so REESTR.DBF passes. A
                // cancelled choice and a file of another name end in the same error, before
                // anything is opened.
                if (file.isEmpty() || core::just_stem(file).compare(QStringLiteral("reestr"), Qt::CaseInsensitive) != 0)
                    throw core::Error(core::err::alias_not_found, QStringLiteral("Таблица reestr не открыта"));
                // Nothing in this function closes the table, so the next bookmark finds it open
                // and does not ask again.
                reestr = &s.use(file, {.alias = QStringLiteral("reestr"), .area = 0});
            }))
            return;
    }
    step(QStringLiteral("CURSORSETPROP('Buffering', 5, 'reestr')"),
         [&] { reestr->set_buffering(tables::buffering::table); });

    // The selected node, its parent and the audit-file rows sharing its pcod.
    qint64 cod = 0, parent = 0;
    std::vector<qint64> cods;
    if (!step(QStringLiteral("lcod = oletree.SelectedItem.Key"), [&] {
            ui::KeyedTree* t = pane_tree(cx.fform, pane_of(w));
            const QString key = t->selected_key();
            if (key.isEmpty())
                throw core::Error(core::err::function_args,
                                  QStringLiteral("В дереве аудиторского файла не выбран узел"));
            cod = cod_of_key(key);
            // A node at the top of the tree has no parent and is refused, because each register
            // row stores the parent's code.
            const QString up = t->parent_key(key);
            if (up.isEmpty())
                throw core::Error(core::err::function_args,
                                  QStringLiteral("У выбранного узла нет узла выше: ключ %1").arg(key));
            parent = cod_of_key(up);
            // Resolved before anything is written, so an unknown code stops the command with the
            // register unchanged.
            cods = cods_sharing_pcod(t_trud_of(cx), cod);
        }))
        return;

    // One register row per audit-file row, all under one new number.
    qint64 num = 0;
    if (!step(QStringLiteral("INSERT INTO reestr"), [&] {
            // Taken once, so the rows of one bookmark share the same date and time.
            const QDateTime now = core::now();
            const QString sname = QStringLiteral(
                                      "на соответствие и по существу, включая СВК\r"
                                      "просмотр записей учета и документов\r"
                                      "сопоставление ключевых по риску операций, жхо, осв, первичных документов\r"
                                      "\r"
                                      "Заключение\r") +
                                  selected;
            const QString ctext = QStringLiteral(
                "аудиторский риск - средний\r"
                "из за значительного документооборота возможна несвоеременная обработка документов");
            auto n = [](double v, int width = 10) { return Value::number(v, width, 0); };
            std::vector<suite::AuditRow> rows;
            // The rows differ only in cod; parent, texts, lengths and flags repeat. Two audit-file
            // rows with the same pcod therefore give two register rows.
            for (const qint64 c : cods) {
                suite::AuditRow r;
                r.insert(QStringLiteral("fname"), Value::text({}));
                r.insert(QStringLiteral("parent"), n(double(parent)));
                r.insert(QStringLiteral("cod"), n(double(c)));
                r.insert(QStringLiteral("nstr"), n(0));
                r.insert(QStringLiteral("pstr"), n(0));
                // The length counts the selected text alone, without the fixed wording put before
                // it in sname.
                r.insert(QStringLiteral("dstr"), n(selected.size()));
                r.insert(QStringLiteral("sname"), Value::memo(sname));
                r.insert(QStringLiteral("sfile"), Value::text({}));
                r.insert(QStringLiteral("sdate"), Value::date(now.date()));
                r.insert(QStringLiteral("stime"), Value::datetime(now));
                r.insert(QStringLiteral("sp"), n(selected.size()));
                r.insert(QStringLiteral("sproc"), Value::text(QStringLiteral("процедура")));
                for (const char* one : {"k2", "k5", "k8", "nnoy", "dok", "svk", "vib", "s9", "s12", "s19", "s20"})
                    r.insert(QLatin1String(one), n(1, 1));
                r.insert(QStringLiteral("pismo"), n(0, 1));
                r.insert(QStringLiteral("str"), n(0, 1));
                r.insert(QStringLiteral("ctext"), Value::memo(ctext));
                rows.push_back(std::move(r));
            }
            // The rows go over together and one number comes back; it is passed to the form below
            // as text.
            num = suite::add_reestr_rows(*reestr, std::move(rows));
        }))
        return;
    ui::prompts().wait(QStringLiteral("добавлена ссылка"), 1);

    step(QStringLiteral("DO FORM torabn NAME ('aetGroup' + lname)"), [&] {
        ui::set_member(cx.main, QStringLiteral("listitemt"), Value::logical(false));
        core::Vars& v = core::vars();
        // A missing lname counts as 0, so the first form is aetGroup1 and the next aetGroup2. The
        // new count is published before the form opens, so a form that fails to open still uses up
        // its number.
        const double lname = v.get_or(QStringLiteral("lname"), Value::number(0)).as_double() + 1;
        browse::publish(QStringLiteral("lname"), Value::number(lname, 10, 0));
        const QString main_name = cx.fform;
        // Matched by position, so the order must stay as torabn expects it. The entries ending in
        // .cselect and .tmpworkdir are passed as names in text form, not as the values behind
        // them.
        const std::vector<Value> args = {
            Value::number(double(cod), 10, 0),
            Value::logical(false),
            Value::text(core::str(double(num), 10, 0)),
            member_or(cx.main, "cselect2", Value::logical(false)),
            member_or(cx.main, "lcbotyp", Value::logical(false)),
            Value::text(main_name),
            Value::text(main_name),
            member_or(w, "ak_num", Value::logical(false)),
            Value::number(cx.page),
            Value::text(main_name),
            Value::text(main_name + QStringLiteral(".cselect")),
            Value::text(main_name + QStringLiteral(".tmpworkdir")),
            member_or(w, "Top", Value::number(w ? w->y() : 0)),
            member_or(w, "Left", Value::number(w ? w->x() : 0)),
            Value::number(1),
            Value::number(1),
            member_or(w, "tmpsubst", Value::text({})),
            Value::text(w ? w->caption() : QString()),
        };
        ui::OpenOptions o;
        // Cast to a whole number because arg() writes a large double in exponent form: 1000000
        // would become 1e+06.
        o.name = QStringLiteral("aetGroup%1").arg(qint64(lname));
        ui::forms().open(QStringLiteral("torabn"), args, o);
    });
}

}  // namespace editor
