// The IFRS window's trial-balance transformation, each part beside SQLite
// doing the same work on the same data in the same run:
//   whole run   "Трансформация" pressed on the IFRS window over a trial
//               balance of AD_BENCH_RUN_LINES (200,000) lines: the file read,
//               split into synthetic accounts and sub-accounts (the first
//               shown in a result viewer), the account mapping expanded into
//               report_tmp6, the amounts carried onto it and report_tmp6
//               shown; vs SQLite reading the same lines into a table,
//               splitting them into two tables by the same rule, an index on
//               num, an index on the trimmed account and UPDATE ... FROM onto
//               the same expanded mapping rows
//   carry       a 10,000-account trial balance (AD_BENCH_ROWS) carried by
//               account onto the 221 rows of report_tmp6, vs an index on the
//               trimmed account and UPDATE ... FROM in one transaction
//   models      every model statement of the window written out and loaded
//               as the window loads it, vs SQLite storing the same lines
//               split at TAB; each load must take under a second
// Every figure is the range of AD_BENCH_RUNS (3) runs, a ratio each run's
// own. Both sides' results (rows of each table, every row's amounts) are
// compared in every run; the run fails when they differ. The files go under
// AD_BENCH_DIR (a folder under the temporary folder).
#include "bench_check.h"
#include "quiet_prompts.h"

#include "flat_table.h"

#include "browse/browse_windows.h"
#include "browse/frmtest2.h"
#include "core/codepage.h"
#include "core/paths.h"
#include "core/vars.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"
#include "ifrs/account_mapping.h"
#include "ifrs/file_dialog.h"
#include "ifrs/ifrs_forms.h"
#include "ifrs/sql2.h"
#include "ifrs/transformation_run.h"
#include "suite/audit_tables.h"
#include "suite/brow41n.h"
#include "suite/taskbar.h"
#include "ui/forms.h"
#include "ui/shortcut_menu.h"
#include "ifrs/reference_texts.h"
#include "ifrs/tab_text.h"
#include "ifrs/trial_balance.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/prompts.h"
#include "ui/scripted_prompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <random>
#include <sqlite3.h>
#include <vector>

namespace {

// An unset variable, text that is no number, zero and a negative value all give the fallback,
// since Qt reads the first two as 0. AD_BENCH_RUNS=0 therefore still means 3 runs, and the loops
// over runs always have at least one pass to take a range from.
int env_int(const char* name, int fallback) {
    const int v = qEnvironmentVariableIntValue(name);
    return v > 0 ? v : fallback;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Lines go out in code page 1251, the encoding the SQLite sides decode again with from_cp1251. The
// last line gets its CR LF too, so splitting the file at LF leaves one empty piece at the end,
// which the readers below must not count as a row. An existing file is overwritten; one that
// cannot be opened ends the process.
void write_lines(const QString& path, const QStringList& lines) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) std::abort();
    for (const QString& l : lines) f.write(core::to_cp1251(l) + "\r\n");
}

// Accounts 01 to 98 and then sub-accounts, each once, with four amounts in
// cells 5, 6, 9 and 10.
QStringList trial_balance(int accounts) {
    // The seed is fixed, so each start of the benchmark writes the same accounts and amounts and
    // figures from different starts can be compared.
    std::mt19937 rng(2026);
    QStringList out{QStringLiteral("Оборотно-сальдовая ведомость"),
                    QStringLiteral("\tСчет\tНаименование\tСальдо\tДт\tКт\tОбороты\tДт\tДт\tКт")};
    // The remainder runs from 0 to 99999999, so an amount lies between 0.00 and 999999.99 and has
    // two decimals written with a point.
    auto amount = [&] { return QString::number(double(rng() % 100000000) / 100.0, 'f', 2); };
    for (int i = 0; i < accounts; ++i) {
        // i = 0 gives "01" and i = 97 gives "98"; from there i = 98 gives "01.98" and i = 99 gives
        // "02.99". The part after the point is i itself, so no account comes twice, and a carry by
        // account finds one source row at most.
        const QString account = i < 98 ? QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'))
                                       : QStringLiteral("%1.%2").arg(i % 98 + 1, 2, 10, QLatin1Char('0')).arg(i);
        // Counted from 1, the account is cell 2 and the amounts are cells 5, 6, 9 and 10, the ones
        // the carry takes as pole5, pole6, pole9 and pole10. A braced list is evaluated from left
        // to right, so the four random draws land in the same cells with any compiler.
        out << QStringList{QString(), account,   QStringLiteral("Счет %1").arg(account),
                           QString(), amount(),  amount(),
                           QString(), QString(), amount(),
                           amount()}
                   .join(u'\t');
    }
    return out;
}

// The cells of a tab-text cursor's fields into a SQLite table of the same columns.
void copy_to_sqlite(sqlite3* db, tables::Cursor& c, const char* table) {
    // Each column is declared TEXT, num included. Sorting the copy by num therefore needs a cast
    // to INTEGER, as text puts "10" before "2".
    QStringList cols, marks;
    for (int i = 0; i < c.field_count(); ++i) {
        cols << c.field_name(i).toLower() + QStringLiteral(" TEXT");
        marks << QStringLiteral("?");
    }
    sqlite3_exec(db, QStringLiteral("CREATE TABLE %1(%2)").arg(table, cols.join(u',')).toUtf8().constData(), nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       QStringLiteral("INSERT INTO %1 VALUES(%2)").arg(table, marks.join(u',')).toUtf8().constData(),
                       -1, &st, nullptr);
    // One transaction holds all the inserts; otherwise SQLite would commit after every row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    c.scan({}, [&](tables::Cursor& r) {
        for (int i = 0; i < r.field_count(); ++i) {
            const core::Value v = r.value(i);
            const QByteArray b = (v.is_text() || v.is_memo() ? v.as_string() : QString::number(v.as_double())).toUtf8();
            // The bytes live only until the end of this pass, so SQLITE_TRANSIENT makes SQLite
            // take its own copy before the step. Parameters count from 1, fields from 0.
            sqlite3_bind_text(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(st);
        // A stepped statement must be reset before it can take the next row. Reset keeps the old
        // bindings, which does no harm because every parameter is bound again for each row.
        sqlite3_reset(st);
        return true;
    });
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(st);
}

// pole2..pole9 of every row in num order, one text.
QString our_amounts(tables::Cursor& c) {
    // The bar after each cell and the line feed after each row keep the boundaries in the
    // comparison: "1" and "23" do not read the same as "12" and "3". The caller also counts the
    // line feeds to get the number of rows. The rows come in the order the cursor is in, so that
    // order has to be num.
    QString out;
    c.scan({}, [&](tables::Cursor& r) {
        for (int i = 2; i <= 9; ++i) out += r.value(QStringLiteral("pole%1").arg(i)).as_string() + u'|';
        out += u'\n';
        return true;
    });
    return out;
}
// Builds the text in exactly the form of our_amounts, eight cells with a bar after each and a line
// feed per row, so that the two can be compared as whole strings. A change to the layout of one
// has to be made in the other.
QString peer_amounts(sqlite3* db) {
    QString out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT pole2,pole3,pole4,pole5,pole6,pole7,pole8,pole9 FROM report_tmp6 "
                       "ORDER BY CAST(num AS INTEGER)",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < 8; ++i)
            out += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i))) + u'|';
        out += u'\n';
    }
    sqlite3_finalize(st);
    return out;
}

// ---- The whole run through the window ------------------------------------------------

// The result viewer, noting when the first one of a run opens.
class TimedViewer : public suite::brow41n {
public:
    // Static, because the viewers are made by the form factory and whole_run holds no pointer to
    // them when they open. whole_run sets first_opened back to -1 and starts the clock before each
    // run; -1 means that no viewer has opened yet.
    static inline QElapsedTimer clock;
    static inline double first_opened = -1;

protected:
    // Only the first viewer after the reset leaves its time; later ones find first_opened at 0 or
    // more. The clock is read before the base Init, so the figure is the moment the viewer begins
    // to open, without the work of its own Init.
    bool Init(const std::vector<core::Value>& args) override {
        if (first_opened < 0) first_opened = double(clock.nsecsElapsed()) / 1e9;
        return suite::brow41n::Init(args);
    }
};

// A trial balance of `lines` accounts: 01 to 98, then one synthetic account
// (three digits and more, no point) in ten lines and sub-accounts, each once.
QStringList run_trial_balance(int lines) {
    std::mt19937 rng(2027);
    QStringList out{QStringLiteral("Оборотно-сальдовая ведомость"),
                    QStringLiteral("\tСчет\tНаименование\tСальдо\tДт\tКт\tОбороты\tДт\tДт\tКт")};
    auto amount = [&] { return QString::number(double(rng() % 100000000) / 100.0, 'f', 2); };
    // With i from 98 on, each multiple of 10 is a synthetic account: i = 100 gives "110" and i =
    // 199990 gives "20099", clear of the two-digit ones. The other lines are sub-accounts such as
    // "01.98". For 200000 lines that makes 98 + 19990 = 20088 synthetic accounts and 179912
    // sub-accounts.
    for (int i = 0; i < lines; ++i) {
        QString account;
        if (i < 98)
            account = QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        else if (i % 10 == 0)
            account = QString::number(100 + i / 10);
        else
            account = QStringLiteral("%1.%2").arg(i % 98 + 1, 2, 10, QLatin1Char('0')).arg(i);
        // Here the first cell holds the account's running number and cells 4 and 7 are filled as
        // well, so that the comparison of whole rows has something to check in columns the carry
        // does not use. Cell 8 stays empty.
        out << QStringList{QString::number(i + 1),
                           account,
                           QStringLiteral("Счет %1").arg(account),
                           amount(),
                           amount(),
                           amount(),
                           amount(),
                           QString(),
                           amount(),
                           amount()}
                   .join(u'\t');
    }
    return out;
}

// The IFRS window opened as the user opens it: "(трансформация МСФО) " of the
// shortcut menu on the klass cell of a browse window over a one-row journal.
ifrs::sql2* open_ifrs_window(const QString& folder, suite::Taskbar*& bar) {
    // Builds the surroundings of the menu command in order: an owner form with the taskbar, the
    // public variables, the journal, then the browse window whose menu is used. Answers null when
    // the browse window does not open, when the menu does not add exactly one taskbar entry, or
    // when that entry's form is not an ifrs::sql2. The caller gets the taskbar through bar and
    // releases the public variables after the run.
    ui::OpenOptions oo;
    oo.name = QStringLiteral("auditmain");
    oo.show = false;
    ui::Form* owner = ui::forms().open(QStringLiteral("auditmain_bench"), {}, oo);
    bar = new suite::Taskbar(owner);
    core::Vars& v = core::vars();
    v.declare_public(QStringLiteral("taskbar"), core::Value::object(bar));
    v.declare_public(QStringLiteral("a1"), core::Value::text(QStringLiteral("auditmain")));
    v.declare_public(QStringLiteral("a2"), core::Value::number(1));
    for (const char* n : {"a3", "a4", "a5", "a6", "a7", "a11", "a12", "a13"})
        v.declare_public(QLatin1String(n), core::Value::logical(false));
    v.declare_public(QStringLiteral("lc_name"), core::Value::text(QStringLiteral("jour")));
    tables::Session& s = tables::session(1);
    s.create_table(folder + QStringLiteral("/t_proc.dbf"), suite::t_proc_fields(),
                   {.alias = QStringLiteral("t_proc"), .area = 0});
    const QString jour = folder + QStringLiteral("/jour.dbf");
    // The folder serves all runs, so the journal of the run before is removed and each run starts
    // from a single row.
    QFile::remove(jour);
    auto& j = s.create_table(jour, {{"num", 'N', 10}, {"klass", 'C', 200}}, {.alias = "jour", .area = 0});
    j.append({core::Value::number(1, 10, 0), core::Value::text(QString())});
    // The journal is closed after its row is written and opened afresh on its first record. It is
    // then selected before brow11 opens, because that form is given no argument that names a
    // table.
    s.close(QStringLiteral("jour"));
    s.use(jour, {.alias = "jour", .area = 0}).go_top();
    s.select(QStringLiteral("jour"));
    ui::OpenOptions bo;
    bo.name = QStringLiteral("brow11");
    auto* host = qobject_cast<browse::frmTest2*>(ui::forms().open(QStringLiteral("brow11"), {}, bo));
    if (!host) return nullptr;
    host->tmpworkdir = core::quote_folder(folder + QStringLiteral("/work/"));
    host->tmpsubst = core::quote_folder(folder + QStringLiteral("/prog/"));
    // The chooser answers the menu in place of a user. It looks for the bar by its prompt,
    // trailing space included, so the text must match exactly; the bar's number is taken from the
    // menu and not fixed here. When the bar is missing the answer is an empty choice, no window is
    // added, and the count of taskbar entries below shows it.
    ui::set_menu_chooser([](const ui::ShortcutMenu& shown) {
        ui::ShortcutMenu m = shown;
        if (const ui::ShortcutMenu* sub = m.menu_named(QStringLiteral("shortcut")))
            for (const ui::MenuBar& b : sub->bars())
                if (!b.separator && b.prompt == QStringLiteral("(трансформация МСФО) "))
                    return ui::MenuChoice{QStringLiteral("shortcut"), b.number};
        return ui::MenuChoice{};
    });
    // Counted before the menu is used, because the new window is recognised only by the entry it
    // adds at the end of the taskbar.
    const int before = int(bar->entries().size());
    for (grid::SColumn* c : host->grdlistdocum()->columns())
        if (c->Caption_Original().compare(QStringLiteral("klass"), Qt::CaseInsensitive) == 0) {
            host->grdlistdocum()->displayshotcutmenu(c->CurrentControl(), 10, 10);
            break;
        }
    // The chooser is taken away before either return below, so that it cannot answer a later menu.
    ui::set_menu_chooser({});
    if (int(bar->entries().size()) != before + 1) return nullptr;
    return qobject_cast<ifrs::sql2*>(ui::forms().find(bar->entries().back().name));
}

// The rows of a cursor with every field's text, one text (the rows' order kept).
QString all_rows(tables::Cursor& c, const QStringList& fields) {
    // Numbers are written without decimals so that num reads as SQLite's integer does: 12 gives
    // "12" on both sides. Text fields are taken as they are, trailing spaces included, so a
    // difference in padding counts as a difference.
    QString out;
    c.scan({}, [&](tables::Cursor& r) {
        for (const QString& f : fields) {
            const core::Value v = r.value(f);
            out += (v.is_numeric() ? QString::number(v.as_double(), 'f', 0) : v.as_string()) + u'|';
        }
        out += u'\n';
        return true;
    });
    return out;
}
// The peer of the cursor version, in the same layout. NULL is written as an empty cell. Nothing is
// sorted here, so the query itself must give both the column order and the row order of the other
// side.
QString all_rows(sqlite3* db, const char* sql) {
    QString out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            out += QString::fromUtf8(t ? t : "") + u'|';
        }
        out += u'\n';
    }
    sqlite3_finalize(st);
    return out;
}

// Answers -1 when the statement cannot be prepared or gives no row, which keeps a failure apart
// from an empty table. Finalizing a statement that was never prepared is a harmless no-op.
qint64 count_of(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    qint64 n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

// SQLite's side of the whole run: the lines read into tb (ten cells and the
// line number), split into syn and sub by the same rule (an account that,
// trimmed, is not empty and whose first character is a digit; with a point a
// sub-account), an index on syn's num, and the amounts of syn carried onto
// the expanded mapping rows already in report_tmp6.
void peer_run(sqlite3* db, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) std::abort();
    const QList<QByteArray> lines = f.readAll().split('\n');
    QStringList defs, marks;
    for (int i = 1; i <= 10; ++i) {
        defs << QStringLiteral("pole%1 TEXT").arg(i);
        marks << QStringLiteral("?");
    }
    const QString cols = defs.join(u',') + QStringLiteral(",num INTEGER");
    // The reading, the split, the indexes and the update share one transaction, committed at the
    // end of the function, so SQLite is not charged for a commit per statement.
    flat_bench::sqlite_exec(db, "BEGIN");
    flat_bench::sqlite_exec(db, QStringLiteral("CREATE TABLE tb(%1)").arg(cols).toUtf8().constData());
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, QStringLiteral("INSERT INTO tb VALUES(%1,?)").arg(marks.join(u',')).toUtf8().constData(), -1,
                       &st, nullptr);
    int n = 0;
    for (QByteArray l : lines) {
        // n is the number of rows stored so far. Three written lines split into four pieces; at
        // the fourth n is 3, 3 + 1 reaches 4 and the piece is empty, so the loop ends. An empty
        // line in the middle of the file does not meet the test and is stored as a row of empty
        // cells, which keeps the numbering in step with the file.
        if (l.isEmpty() && n + 1 >= lines.size()) break;
        if (l.endsWith('\r')) l.chop(1);
        const QList<QByteArray> cells = l.split('\t');
        for (int i = 0; i < 10; ++i) {
            // A line with fewer than ten cells is filled up with empty text, not NULL, because
            // constData of an empty QByteArray is not a null pointer. Cells after the tenth are
            // dropped.
            const QByteArray u = i < cells.size() ? core::from_cp1251(cells[i]).toUtf8() : QByteArray();
            sqlite3_bind_text(st, i + 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        }
        // The number counts file lines, headings included: the two heading lines are 1 and 2, so
        // account "01" has num 3 although its first cell says 1. Both sides' rows are compared
        // with this number, so a line skipped on one side shows up in every row after it.
        sqlite3_bind_int(st, 11, ++n);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    // The title line has no second cell and fails the first test; the line of column names has a
    // word there and fails the second. So neither heading reaches syn or sub, with no need to
    // count them off.
    const char* account = "trim(pole2) <> '' AND substr(pole2, 1, 1) BETWEEN '0' AND '9'";
    flat_bench::sqlite_exec(
        db, QStringLiteral("CREATE TABLE syn AS SELECT * FROM tb WHERE %1 AND instr(pole2, '.') = 0 ORDER BY rowid")
                .arg(QLatin1String(account))
                .toUtf8()
                .constData());
    flat_bench::sqlite_exec(
        db, QStringLiteral("CREATE TABLE sub AS SELECT * FROM tb WHERE %1 AND instr(pole2, '.') > 0 ORDER BY rowid")
                .arg(QLatin1String(account))
                .toUtf8()
                .constData());
    flat_bench::sqlite_exec(db, "CREATE INDEX syn_num ON syn(num)");
    // The index is on the expression trim(pole2) because SQLite uses an expression index only
    // where the query writes the same expression, as the update below does. Without it every
    // mapping row would have to search all of syn.
    flat_bench::sqlite_exec(db, "CREATE INDEX syn_account ON syn(trim(pole2))");
    // Amounts move from pole5, 6, 9 and 10 to pole4, 5, 6 and 7, and pole8 and pole9 are emptied.
    // Mapping rows without a matching account keep what they had, and an account that stands on
    // several mapping rows fills each of them. The result is definite only because an account
    // occurs once in syn; with two matches SQLite would use an arbitrary one.
    flat_bench::sqlite_exec(db,
                            "UPDATE report_tmp6 SET pole4 = syn.pole5, pole5 = syn.pole6, pole6 = syn.pole9, "
                            "pole7 = syn.pole10, pole8 = '', pole9 = '' FROM syn "
                            "WHERE trim(report_tmp6.pole2) = trim(syn.pole2)");
    flat_bench::sqlite_exec(db, "COMMIT");
}

// Seconds, one element per finished run. The same index in ours and peer must mean the same run,
// since the ratios are formed pair by pair.
struct WholeRun {
    std::vector<double> ours, first_viewer, peer;
};

void whole_run(const QString& folder, int lines, int runs, WholeRun& out) {
    QDir().mkpath(folder + QStringLiteral("/work"));
    QDir().mkpath(folder + QStringLiteral("/prog"));
    const QString tb_file = folder + QStringLiteral("/work/tb_run.txt");
    write_lines(tb_file, run_trial_balance(lines));
    const QString map_file = folder + QStringLiteral("/map_run.txt");
    write_lines(map_file, ifrs::text_lines(QStringLiteral("account_mapping")));
    browse::register_browse_forms();
    ifrs::register_ifrs_forms();
    ui::forms().register_form(QStringLiteral("auditmain_bench"), [] { return new Owner; });
    // These names stand in the same order as the columns of the SELECT lists used for SQLite
    // further down. The rows are compared as text, so changing one list alone makes every row
    // differ.
    const QStringList tb_fields{"pole1", "pole2", "pole3", "pole4",  "pole5", "pole6",
                                "pole7", "pole8", "pole9", "pole10", "num"};
    const QStringList report_fields{"pole2", "pole3", "pole4", "pole5", "pole6", "pole7", "pole8", "pole9"};
    for (int k = 0; k < runs; ++k) {
        // SQLite gets the same expanded mapping rows, made before any clock.
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        {
            // The mapping is expanded in session 1 only to be copied. Everything is closed again
            // before the window opens, so the timed run has to make its own report_tmp6 and cannot
            // meet this one.
            tables::Session& p = tables::session(1);
            const QString mapping = ifrs::tab_text_import(p, map_file).alias;
            const QString target = ifrs::expand_account_mapping(p, mapping);
            copy_to_sqlite(db, p.get(target), "report_tmp6");
            p.close_all();
        }
        suite::register_brow41n();
        // Registered under the same name after the program's own viewer, so that the windows the
        // run opens as brow41n are the timed ones.
        ui::forms().register_form(QStringLiteral("brow41n"), [] { return new TimedViewer; });
        suite::Taskbar* bar = nullptr;
        ifrs::sql2* w = open_ifrs_window(folder, bar);
        if (!w) {
            bench_check::fail(QStringLiteral("the IFRS window did not open"));
            return;
        }
        // The question for the trial balance file is answered at once with the path, so no dialog
        // waits inside the timed part. The answer is taken back after the run.
        ifrs::set_file_dialog([&](const QString&, const ifrs::file_request&) { return tb_file; });
        TimedViewer::first_opened = -1;
        TimedViewer::clock.start();
        ifrs::transformation_run(*w);
        // Events still queued by the run, such as the painting of the viewers, are handled before
        // the clock is read and so count as part of our time.
        QApplication::processEvents();
        out.ours.push_back(double(TimedViewer::clock.nsecsElapsed()) / 1e9);
        out.first_viewer.push_back(TimedViewer::first_opened);
        ifrs::set_file_dialog({});

        // What the run made: the viewers' tables.
        tables::Session& s = tables::session(w->data_session());
        QString syn_rows, sub_rows, report_rows;
        qint64 viewers = 0;
        for (ui::Form* f : ui::forms().find_by_class(QStringLiteral("brow41n")))
            if (auto* v = qobject_cast<suite::brow41n*>(f)) {
                // Both viewers are counted, but only the one that does not show report_tmp6 is
                // read here: it holds the synthetic accounts. report_tmp6 is read later from the
                // session by its alias.
                ++viewers;
                if (v->shown_alias().compare(QStringLiteral("report_tmp6"), Qt::CaseInsensitive) != 0 && v->cursor())
                    syn_rows = all_rows(*v->cursor(), tb_fields);
            }
        // The sub-accounts: the other cursor of the trial balance's fields whose every account has a point.
        for (tables::Cursor* c : s.cursors()) {
            if (!sub_rows.isEmpty() || c->field_index(QStringLiteral("pole10")) < 0 || c->reccount() == 0 ||
                c->alias().compare(QStringLiteral("report_tmp6"), Qt::CaseInsensitive) == 0)
                continue;
            // The variable holds the answer for the last row looked at, so returning it must end
            // the scan at the first account without a point. The imported file drops out at its
            // title line, the synthetic accounts at their first row, and only the table of
            // sub-accounts gets through to its end.
            bool every = true;
            c->scan({}, [&](tables::Cursor& r) {
                every = r.value(QStringLiteral("pole2")).as_string().contains(u'.');
                return every;
            });
            if (every) sub_rows = all_rows(*c, tb_fields);
        }
        if (s.used(QStringLiteral("report_tmp6")))
            report_rows = all_rows(s.get(QStringLiteral("report_tmp6")), report_fields);

        // SQLite's clock covers reading the file, as ours does. The copying of the mapping rows
        // came before and the comparison comes after, so neither is in a figure.
        const auto t1 = std::chrono::steady_clock::now();
        peer_run(db, tb_file);
        out.peer.push_back(seconds_since(t1));
        const char* cols = "SELECT pole1,pole2,pole3,pole4,pole5,pole6,pole7,pole8,pole9,pole10,num FROM ";
        bench_check::same(QStringLiteral("run %1: viewers opened").arg(k + 1), viewers, 2);
        auto rows_of = [](const QString& t) { return QString::number(t.count(u'\n')) + QStringLiteral(" rows"); };
        const QString peer_syn = all_rows(db, (std::string(cols) + "syn ORDER BY num").c_str());
        const QString peer_sub = all_rows(db, (std::string(cols) + "sub ORDER BY num").c_str());
        const QString peer_report = all_rows(
            db,
            "SELECT pole2,pole3,pole4,pole5,pole6,pole7,pole8,pole9 FROM report_tmp6 ORDER BY CAST(num AS INTEGER)");
        bench_check::same(QStringLiteral("run %1: synthetic accounts").arg(k + 1), rows_of(syn_rows),
                          rows_of(peer_syn));
        bench_check::same(QStringLiteral("run %1: sub-accounts").arg(k + 1), rows_of(sub_rows), rows_of(peer_sub));
        bench_check::same(QStringLiteral("run %1: report_tmp6").arg(k + 1), rows_of(report_rows), rows_of(peer_report));
        // The checks above are given only row counts, which keeps what they report short. The full
        // texts are compared here, so equal counts with one wrong amount still fail the run.
        if (syn_rows != peer_syn || sub_rows != peer_sub || report_rows != peer_report)
            bench_check::fail(QStringLiteral("run %1: the rows of the run differ from SQLite's").arg(k + 1));
        sqlite3_close(db);

        // Forms go first, while the tables they show are still open, then the tables of every
        // session, then the public variables. The next run would otherwise find windows, aliases
        // and variables of this one.
        ui::forms().clear_for_tests();
        for (int id : tables::sessions()) tables::session(id).close_all();
        // A name can be declared more than once, so each is released until it no longer exists;
        // one release could leave an earlier declaration behind.
        for (const char* n : {"taskbar", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a11", "a12", "a13", "lc_name",
                              "tmpsubst", "tmpworkdir", "f_otchetsk", "indexarr", "lc_proc", "a15", "CurrentColumn"})
            while (core::vars().exists(QLatin1String(n))) core::vars().release(QLatin1String(n));
        for (int i = 1; i <= 26; ++i)
            while (core::vars().exists(QStringLiteral("tkname%1").arg(i)))
                core::vars().release(QStringLiteral("tkname%1").arg(i));
        core::set_default_folder(folder);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The platform has to be chosen before QApplication is built, as Qt reads the variable then. A
    // value set from outside is respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int accounts = env_int("AD_BENCH_ROWS", 10000), runs = env_int("AD_BENCH_RUNS", 3),
              run_lines = env_int("AD_BENCH_RUN_LINES", 200000);
    const QString folder = flat_bench::bench_dir("auditdesk-ifrs-bench");
    ui::set_prompts(std::make_shared<Quiet>());

    // 1. The whole run through the window.
    if (qEnvironmentVariable("AD_BENCH_ONLY") != QStringLiteral("carry")) {
        WholeRun w;
        whole_run(folder, run_lines, runs, w);
        const bench_check::Range a = bench_check::range(w.ours), f = bench_check::range(w.first_viewer),
                                 b = bench_check::range(w.peer), r = bench_check::ratios(w.ours, w.peer);
        std::printf("whole run on a trial balance of %d lines, %zu runs:\n", run_lines, w.ours.size());
        std::printf("  to the first viewer (ours)      %.3f to %.3f s\n", f.lo, f.hi);
        std::printf("  whole run, both viewers (ours)  %.3f to %.3f s (goal under 5 s)\n", a.lo, a.hi);
        std::printf("  read, split, index, carry (SQLite) %.3f to %.3f s\n", b.lo, b.hi);
        std::printf("  ratio ours / SQLite of each run: %.2f to %.2f\n", r.lo, r.hi);
    }
    // AD_BENCH_ONLY=run ends here with the verdict on the first part. The value "carry" skips only
    // that first part, so the model statements are still loaded after the carry; other values
    // change nothing.
    if (qEnvironmentVariable("AD_BENCH_ONLY") == QStringLiteral("run"))
        return bench_check::verdict("ifrs_transformation_bench");

    // 2. The carry of a trial balance onto report_tmp6.
    tables::Session& s = tables::session(1);
    const QString tb_file = folder + QStringLiteral("/tb.txt"), map_file = folder + QStringLiteral("/map.txt");
    write_lines(tb_file, trial_balance(accounts));
    write_lines(map_file, ifrs::text_lines(QStringLiteral("account_mapping")));
    // Imported once and used by all runs, since the carry changes the other table. report_tmp6 is
    // expanded anew in each run, because after a carry it already holds the amounts.
    const QString tb = ifrs::tab_text_import(s, tb_file).alias;

    std::vector<double> ours, peer;
    for (int k = 0; k < runs; ++k) {
        const QString mapping = ifrs::tab_text_import(s, map_file).alias;
        const QString target = ifrs::expand_account_mapping(s, mapping);
        if (target.isEmpty() || tb.isEmpty()) {
            bench_check::fail(QStringLiteral("no report_tmp6 or no trial balance"));
            break;
        }
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        // Both copies must be made before our carry: a later copy of report_tmp6 would hand SQLite
        // the finished amounts. They also stay outside both clocks.
        copy_to_sqlite(db, s.get(tb), "tb");
        copy_to_sqlite(db, s.get(target), "report_tmp6");

        const auto t0 = std::chrono::steady_clock::now();
        const qint64 our_changed = ifrs::carry_trial_balance(s, tb, target);
        ours.push_back(seconds_since(t0));

        const auto t1 = std::chrono::steady_clock::now();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        // The peer's own lookup by account, as ours builds its own: an index on the trimmed account.
        sqlite3_exec(db, "CREATE INDEX tb_account ON tb(trim(pole2))", nullptr, nullptr, nullptr);
        // The trial balance is not split here, so the match runs against every line, sub-accounts
        // included. The accounts are unique, so each mapping row has one source at most.
        sqlite3_exec(db,
                     "UPDATE report_tmp6 SET pole4 = tb.pole5, pole5 = tb.pole6, pole6 = tb.pole9, "
                     "pole7 = tb.pole10, pole8 = '', pole9 = '' FROM tb WHERE trim(report_tmp6.pole2) = trim(tb.pole2)",
                     nullptr, nullptr, nullptr);
        // sqlite3_changes tells the rows of the latest INSERT, UPDATE or DELETE, so it is read
        // before any other such statement runs. It counts rows matched, even where the new amounts
        // equal the old ones.
        const qint64 peer_changed = sqlite3_changes(db);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        peer.push_back(seconds_since(t1));
        bench_check::same(QStringLiteral("run %1: rows given amounts").arg(k + 1), our_changed, peer_changed);
        const QString ours_result = our_amounts(s.get(target)), peer_result = peer_amounts(db);
        bench_check::same(QStringLiteral("run %1: rows of report_tmp6").arg(k + 1),
                          QString::number(ours_result.count(u'\n')), QString::number(peer_result.count(u'\n')));
        if (ours_result != peer_result)
            bench_check::fail(QStringLiteral("run %1: the amounts of report_tmp6 differ").arg(k + 1));
        sqlite3_close(db);
    }
    std::printf("trial balance of %d accounts onto the mapping rows, %zu runs:\n", accounts, ours.size());
    const bench_check::Range a = bench_check::range(ours), b = bench_check::range(peer),
                             r = bench_check::ratios(ours, peer);
    std::printf("  carry by account (ours)        %.4f to %.4f s\n", a.lo, a.hi);
    std::printf("  index + UPDATE ... FROM (SQLite) %.4f to %.4f s\n", b.lo, b.hi);
    std::printf("  ratio ours / SQLite of each run: %.2f to %.2f (goal below 1)\n", r.lo, r.hi);

    // 3. The model statements, each loaded as the window loads it.
    std::printf("model statements, written out and loaded (%d runs each):\n", runs);
    QStringList names = QDir(QStringLiteral(":/ifrs/texts")).entryList({QStringLiteral("model_*.txt")});
    // Without the account_mapping text the list is emptied and no model statement is loaded or
    // checked.
    if (!ifrs::has_text(QStringLiteral("account_mapping"))) names.clear();
    double slowest = 0;
    for (const QString& file : names) {
        // Cuts off ".txt", four characters, because text_lines wants the bare name; the file name
        // with its ending is kept for the copy on disk.
        const QString name = file.chopped(4);
        const QStringList lines = ifrs::text_lines(name);
        const QString path = folder + u'/' + file;
        write_lines(path, lines);
        std::vector<double> t_ours, t_peer;
        for (int k = 0; k < runs; ++k) {
            const auto t0 = std::chrono::steady_clock::now();
            const ifrs::tab_text_result res = ifrs::tab_text_import(s, path);
            t_ours.push_back(seconds_since(t0));
            const qint64 rows = res.alias.isEmpty() ? -1 : s.get(res.alias).reccount();
            // Closed after each load, outside the clock, so that tables do not pile up in the
            // session from run to run.
            if (!res.alias.isEmpty()) s.close(res.alias);
            sqlite3* db = nullptr;
            sqlite3_open(":memory:", &db);
            const auto t1 = std::chrono::steady_clock::now();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) std::abort();
            const QList<QByteArray> file_lines = f.readAll().split('\n');
            // The table needs its width before the first insert, so the widest line is looked for
            // first: a line with two tabs has three cells. Shorter lines are filled up with empty
            // text below. This pass is inside SQLite's clock.
            int cols = 1;
            for (const QByteArray& l : file_lines) cols = std::max(cols, int(l.count('\t')) + 1);
            QStringList defs, marks;
            for (int i = 1; i <= cols; ++i) {
                defs << QStringLiteral("pole%1 TEXT").arg(i);
                marks << QStringLiteral("?");
            }
            defs << QStringLiteral("num INTEGER");
            marks << QStringLiteral("?");
            sqlite3_exec(db, QStringLiteral("CREATE TABLE t(%1)").arg(defs.join(u',')).toUtf8().constData(), nullptr,
                         nullptr, nullptr);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db,
                               QStringLiteral("INSERT INTO t VALUES(%1)").arg(marks.join(u',')).toUtf8().constData(),
                               -1, &st, nullptr);
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            int n = 0;
            // Takes every piece but the last, and the last only if it is not empty. A file of
            // three lines splits into four pieces: positions 0 to 2 pass the first test, position
            // 3 fails both. Empty lines inside the file remain rows.
            for (int li = 0; li + 1 < file_lines.size() || (li < file_lines.size() && !file_lines[li].isEmpty());
                 ++li) {
                QByteArray l = file_lines[li];
                if (l.endsWith('\r')) l.chop(1);
                const QList<QByteArray> cells = l.split('\t');
                for (int i = 0; i < cols; ++i) {
                    const QByteArray u = i < cells.size() ? core::from_cp1251(cells[i]).toUtf8() : QByteArray();
                    sqlite3_bind_text(st, i + 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
                }
                sqlite3_bind_int(st, cols + 1, ++n);
                sqlite3_step(st);
                sqlite3_reset(st);
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_finalize(st);
            t_peer.push_back(seconds_since(t1));
            const qint64 peer_rows = count_of(db, "SELECT count(*) FROM t");
            sqlite3_close(db);
            bench_check::same(name + QStringLiteral(" rows, run %1").arg(k + 1), rows, peer_rows);
            // Agreement with SQLite is not enough, as both sides could lose the same line; the
            // count must also equal the lines written. This also catches a failed import, which
            // counts as -1.
            if (rows != lines.size()) bench_check::fail(name + QStringLiteral(": rows lost"));
        }
        const bench_check::Range o = bench_check::range(t_ours), q = bench_check::range(t_peer);
        // Takes the upper end of the range, so a single slow run of one statement is enough to
        // break the limit of one second checked after the loop.
        slowest = std::max(slowest, o.hi);
        std::printf("  %-28s %4lld rows  ours %.4f to %.4f s  SQLite %.4f to %.4f s\n", qPrintable(name),
                    static_cast<long long>(lines.size()), o.lo, o.hi, q.lo, q.hi);
    }
    if (slowest >= 1.0) bench_check::fail(QStringLiteral("a model statement took a second or more to load"));
    ui::set_prompts(nullptr);
    return bench_check::verdict("ifrs_transformation_bench");
}
