/*
 * Exports the rows of a grid or an open table to an Excel workbook and enters the workbook into an
 * audit-file table and its tree. The four exporter classes differ only in the Variant they pass to
 * run_export, which takes the steps in order: find the source, ask for a name, write the rows to a
 * temporary file, put it in place, record it, open it. Source carries the column layout from
 * find_source to write_rows. The temporary file gets its final name only after it is closed, so a
 * failed or abandoned write leaves an existing target as it was.
 */
#include "report/excel_charts/export_to_excel.h"

#include "core/cancel.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"
#include "grid/cell_box.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"
#include "report/excel_charts/grid_workbook.h"
#include "report/output/saved_file_entry.h"
#include "shell/progress.h"
#include "tables/cursor.h"
#include "tables/row_set.h"
#include "tables/session.h"
#include "ui/form.h"
#include "ui/members.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"
#include "ui/wait_scope.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <filesystem>
#include <memory>

namespace reports {

namespace {

const QString error_title = QStringLiteral("ОШИБКА ЭКСПОРТА В EXCEL");

// What the export's classes do differently; the base class's choices by default.
struct Variant {
    // When false, run_export makes no call about the status line.
    bool status_line_off = true;
    bool xlsx_only = false;  // the save dialog offers only xlsx
    // Passed on as the timeout of the first wait message of run_export.
    double first_wait_seconds = 0;  // 0: the first wait message stays until the next
    WorkbookStyle style;
    bool primech_fonts = false;  // the PRIMECH column's font follows TITUL, OBHEE and ITOG
    // enter_into_audit_file resolves this: own takes the host form's own data session, while pagen
    // and para read a session number from the host's PageN or para member and fall back to 1 when
    // it is not a positive number.
    enum class Session { pagen, para, own } session = Session::pagen;  // where the audit file is open
    bool alias_from_cselect = false;  // the audit-file table is the host's cselect, else t_trud
    QString node_image = QStringLiteral("File");
    bool select_first = true;  // the first new node is selected
};

Variant base_variant() { return {}; }

// Also the base of variant_2, so a change here reaches that class too unless variant_2 sets the
// field again.
Variant variant_3() {
    Variant v;
    v.status_line_off = false;
    v.style.first_data_row = 5;
    v.style.number_base = 4;
    v.style.data_format = false;
    v.style.split_texts = false;
    v.session = Variant::Session::para;
    v.node_image = QStringLiteral("Excel");
    return v;
}

Variant variant_2() {
    Variant v = variant_3();
    // The number base stays at the inherited 4, so data row 4 gets 4 - 4 = 0, where variant_3 with
    // its first row 5 starts at 5 - 4 = 1.
    v.style.first_data_row = 4;  // numbered from 0
    v.node_image = QStringLiteral("File");
    return v;
}

Variant variant_4() {
    Variant v;
    // Works through the proposed name: run_export gives it the .xlsx extension, and
    // default_choose_file picks its filters from that extension.
    v.xlsx_only = true;
    v.first_wait_seconds = 1;
    v.style.numbers_as_text = true;
    v.primech_fonts = true;
    v.session = Variant::Session::own;
    v.alias_from_cselect = true;
    v.select_first = false;
    return v;
}

// A proposed ".xlsx" name offers only that type.
QString default_choose_file(const QString& folder, const QString& proposed) {
    // Returns the chosen path, or an empty string when the dialog is cancelled, which run_export
    // takes as a quiet end of the export.
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Выбор файла для экспорта данных"), folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const bool xlsx_only = proposed.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive);
    if (xlsx_only)
        dialog.setNameFilters({QStringLiteral("Книга Excel (*.xlsx)")});
    else
        dialog.setNameFilters({QStringLiteral("Книга Excel 97-2003 (*.xls)"), QStringLiteral("Книга Excel (*.xlsx)")});
    dialog.setDefaultSuffix(xlsx_only ? QStringLiteral("xlsx") : QStringLiteral("xls"));
    dialog.selectFile(proposed);
    // The default suffix is added to a name typed without one, so it has to follow the selected
    // filter. The test looks for "xlsx" because "xls" occurs in both filter texts and would not
    // tell them apart.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(filter.contains(QLatin1String("xlsx")) ? QStringLiteral("xlsx")
                                                                       : QStringLiteral("xls"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

bool default_open_file(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

// Holds the one converter setting shared by the whole process. xls_converter reads three cases
// from it: empty, the word "none", or the path of a program. It returns a reference so that
// set_xls_converter can assign through it.
QString& converter_setting() {
    static QString program;  // "" : look on the path
    return program;
}

// Gives a null value both for a missing host and for a member that cannot be read, so hosts need
// not have every member the export asks for. Callers cannot tell these cases from a member that is
// really null.
core::Value host_member(QObject* host, const QString& name) {
    if (!host) return {};
    try {
        return ui::get_member(host, name);
    } catch (const core::Error&) {
        return {};
    }
}

// Text members only: a number or a null comes back as an empty string and is not converted.
QString host_text(QObject* host, const QString& name) {
    const core::Value v = host_member(host, name);
    return v.is_text() ? v.as_string() : QString();
}

// One column position of the export: a grid column or a field of the alias.
struct Position {
    grid::SColumn* column = nullptr;  // grid mode
    int field = -1;  // the cursor field read for it; -1: the column's expression
};

// positions and columns run in parallel: index j in both is workbook column j, and write_rows
// fills its values by the same index. The cursor and grid are borrowed and must outlive the
// export.
struct Source {
    tables::Cursor* cursor = nullptr;
    grid::smart_grid* grid = nullptr;
    std::vector<Position> positions;
    std::vector<WorkbookColumn> columns;
};

// Only text entries of the captions count. With captions {"A", 5} the first column is headed "A",
// while the second, whose entry is a number, and the third, which has none, are headed by their
// field names.
QString header_text(const QVariant& captions, int i, const QString& field) {
    const QVariantList list = captions.toList();
    if (i < list.size() && list[i].typeId() == QMetaType::QString) return list[i].toString();
    return field;
}

// Step 2: a grid with an open record source, else an open alias of the host's
// session, else its selected table.
bool find_source(QObject* host, const QVariant& source, const QVariant& captions, Source& out) {
    // The meta-type flag is tested first, so that only a variant holding a QObject pointer is read
    // as an object; an alias given as text leaves this null and goes on to the cursor lookup
    // below.
    QObject* object =
        source.metaType().flags().testFlag(QMetaType::PointerToQObject) ? source.value<QObject*>() : nullptr;
    // A grid without a record source or an open cursor is not an error: it falls through, and the
    // selected table of the session is exported instead.
    if (auto* g = qobject_cast<grid::smart_grid*>(object); g && !g->RecordSource().trimmed().isEmpty() && g->cursor()) {
        out.grid = g;
        out.cursor = g->cursor();
        const int n = g->ColumnCount();
        out.positions.resize(size_t(n));
        out.columns.resize(size_t(n));
        std::vector<bool> placed(size_t(n), false);
        for (grid::SColumn* c : g->columns()) {
            const int order = c->ColumnOrder();
            // ColumnOrder counts from 1, the vectors from 0. An order out of range or already
            // taken drops the column. With three columns of orders 1, 2 and 2, the third is
            // skipped, and index 2 keeps its default Position, which write_rows fills with empty
            // text.
            const int at = order >= 1 && order <= n && !placed[size_t(order - 1)] ? order - 1 : -1;
            if (at < 0) continue;
            placed[size_t(at)] = true;
            out.positions[size_t(at)] = {c, c->field()};
            WorkbookColumn& w = out.columns[size_t(at)];
            w.header = c->SHeader1 ? c->SHeader1->Caption() : QString();
            w.tooltip = c->SHeader1 ? c->SHeader1->ToolTipText() : QString();
            // A hidden column still takes its place and its values are still written; only the
            // mark goes to the workbook, so the positions of the other columns do not shift.
            w.hidden = c->Width() <= 0 || !c->Visible();
            // An edit-box column: its current control, or the edit box its host gave it.
            w.wrap = qobject_cast<grid::edit*>(c->CurrentControl()) || c->edit1;
        }
        return true;
    }
    auto* form = qobject_cast<ui::Form*>(host);
    // The alias is looked up in the host form's data session, not in the one that happens to be
    // current; a host that is not a form has to make do with the current session.
    tables::Session& s = form ? tables::session(form->data_session()) : tables::current_session();
    tables::Cursor* c = nullptr;
    if (source.typeId() == QMetaType::QString && !source.toString().trimmed().isEmpty())
        c = s.cursor(source.toString().trimmed());
    // An alias that is not open ends here as well, so a wrong name exports the selected table. The
    // search fails only if that area has no cursor either.
    if (!c) c = s.cursor(s.selected_area());
    if (!c) return false;
    out.cursor = c;
    for (int i = 0; i < c->field_count(); ++i) {
        out.positions.push_back({nullptr, i});
        out.columns.push_back({header_text(captions, i, c->field_name(i)), {}, false});
    }
    return true;
}

// Thrown to leave the row loop from inside the callback. It is a type apart from core::Abandon,
// because the two end differently: this one keeps the rows written so far as a finished workbook,
// while Abandon passes through to run_export, which deletes the file.
struct StopRows {};  // "Прервать экспорт данных?" answered Yes

// Step 8: the rows in view into the workbook, with progress and Esc.
void write_rows(Source& src, GridWorkbook& book, bool progress_window, const Variant& variant) {
    tables::Cursor& c = *src.cursor;
    // The column position whose field (field j of the alias, also in grid
    // mode) is PRIMECH, and the fields that set its font.
    int primech = -1;
    int titul = -1, obhee = -1, itog = -1;
    if (variant.primech_fonts) {
        for (size_t j = 0; j < src.positions.size() && int(j) < c.field_count(); ++j)
            if (c.field_name(int(j)).compare(QLatin1String("PRIMECH"), Qt::CaseInsensitive) == 0) primech = int(j);
        titul = c.field_index(QStringLiteral("TITUL"));
        obhee = c.field_index(QStringLiteral("OBHEE"));
        itog = c.field_index(QStringLiteral("ITOG"));
    }
    // A column without a field computes its value from the cursor's current record, so the cursor
    // must follow the rows. When every column has a field, values come from the row set by row
    // number and the moves are saved.
    const bool expressions = std::any_of(src.positions.begin(), src.positions.end(),
                                         [](const Position& p) { return p.column && p.field < 0; });
    std::unique_ptr<tables::RowSet> own;
    tables::RowSet* shown = src.grid ? src.grid->rows() : nullptr;
    if (!src.grid) {
        own = std::make_unique<tables::RowSet>(c);
        shown = own.get();
    }
    // Used for the progress display only; the loops below find their own end.
    const qint64 total = shown ? shown->size() : c.reccount();

    std::unique_ptr<shell::progess2> window;
    if (progress_window) {
        ui::prompts().wait_clear();
        window = std::make_unique<shell::progess2>();
        window->set_caption(QStringLiteral("Заполняю таблицу EXCEL..."));
        window->pcount = double(total);
        window->show();
    } else {
        ui::prompts().wait(QStringLiteral("Заполняю таблицу EXCEL..."));
    }
    ui::ProgressPacer pacer;
    qint64 done = 0;
    // One buffer serves all the rows. The loop assigns every element for each row, also when a
    // value fails to read, so nothing is carried over from the row before.
    std::vector<core::Value> values(src.positions.size());
    auto body = [&](qint64 recno, tables::RowSet& set, qint64 row) {
        // Asked before the row is read, so a stop never leaves half a row in the workbook. After
        // "No" the flag is cleared, or the question would come back at the next row.
        if (window && window->CancelFlag) {
            if (ui::prompts().ask_yes_no(QStringLiteral("Прервать экспорт данных?"), QStringLiteral("Экспорт в EXCEL")))
                throw StopRows{};
            window->CancelFlag = false;
        }
        pacer.step([&] {
            if (window) window->refreshdisplay(0, double(done), double(total));
        });
        // Must come before the values are read, since current_value works on the current record.
        // run_export puts the cursor back afterwards.
        if (expressions) c.go(recno);
        for (size_t j = 0; j < src.positions.size(); ++j) {
            const Position& p = src.positions[j];
            try {
                if (p.field >= 0)
                    values[j] = set.value(row, p.field);
                else if (p.column)
                    values[j] = p.column->current_value();
                else
                    values[j] = core::Value::text(QString());
            } catch (const core::Error&) {
                values[j] = core::Value::text(QString());  // a value that cannot be read is left empty
            }
        }
        CellFont font;
        // All three flag fields must exist as well as PRIMECH; if one is missing, each row keeps
        // the plain font.
        if (primech >= 0 && titul >= 0 && obhee >= 0 && itog >= 0) {
            // Each flag 0 or 1; any other combination leaves the font plain.
            auto flag = [&](int field) {
                const core::Value v = set.value(row, field);
                return v.is_numeric() && (v.as_double() == 0 || v.as_double() == 1) ? int(v.as_double()) : -1;
            };
            // For example, TITUL 1, OBHEE 0 and ITOG 0 switch on only the first of the three font
            // flags for the PRIMECH column. A TITUL of 2 or a text gives -1, and the whole row
            // stays plain.
            const int t = flag(titul), o = flag(obhee), i = flag(itog);
            if (t >= 0 && o >= 0 && i >= 0) font = {primech, t == 1, o == 1, i == 1};
        }
        book.add_row(values, font);
        ++done;
    };
    try {
        if (src.grid) {
            src.grid->for_rows_in_view(body);
        } else {
            for (qint64 r = 0;; ++r) {
                // A record number of zero or less marks the end of the rows, so an empty table
                // writes none.
                const qint64 recno = shown->recno_at(r);
                if (recno <= 0) break;
                body(recno, *shown, r);
            }
        }
    } catch (const StopRows&) {
        // The rows written so far are the workbook.
    }
}

// Moves the written workbook to its name: rename replaces an existing file in one step.
void move_into_place(const QString& from, const QString& to) {
    // A rename works only within one file system, so callers must create the source beside the
    // target, as both callers here do. On failure the source is deleted before the error is
    // thrown, so no stray file stays behind and the caller cannot try again with it.
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData(), ec);
    if (ec) {
        QFile::remove(from);
        throw core::Error(
            core::err::access_denied,
            QStringLiteral("Не удалось записать файл %1: %2").arg(to, QString::fromStdString(ec.message())));
    }
}

// The name the user gave, with an extension the content has.
QString with_extension(const QString& chosen, bool& xls) {
    // The comparison ignores case but the name is kept as typed: "a.XLS" stays and sets xls, while
    // "a.txt" becomes "a.txt.xlsx" and clears it.
    const QString suffix = QFileInfo(chosen).suffix().toLower();
    xls = suffix == QLatin1String("xls");
    if (xls || suffix == QLatin1String("xlsx")) return chosen;
    return chosen + QStringLiteral(".xlsx");
}

QString tree_path(int pane) {
    return pane == 2 ? QStringLiteral("pageframe2.page1.oletree") : QStringLiteral("pageframe1.page1.oletree");
}

using Row = QHash<QString, core::Value>;

// Steps 11 and 12: the workbook as t_trud rows under the node selected in the
// main window's active pane and under every row sharing its pcod, each with
// its tree node; cod is taken under the table's lock as the other writers do.
void enter_into_audit_file(QObject* host, const QString& path, const Variant& variant) {
    // The checks up to the selected key all throw before anything is changed, so a failure there
    // leaves neither a row nor a node. The caller reports the error and the workbook itself stays.
    const QString fform = host_text(host, QStringLiteral("fform")).trimmed();
    if (fform.isEmpty())
        throw core::Error(core::err::var_not_found, QStringLiteral("Окно рабочего файла не задано: книга не внесена"));
    int session = 1;
    if (variant.session == Variant::Session::own) {
        auto* form = qobject_cast<ui::Form*>(host);
        session = form ? form->data_session() : tables::current_session().id();
    } else {
        const core::Value page = host_member(
            host, variant.session == Variant::Session::para ? QStringLiteral("para") : QStringLiteral("PageN"));
        session = page.is_numeric() && page.as_int() > 0 ? int(page.as_int()) : 1;
    }
    QString alias = QStringLiteral("t_trud");
    if (variant.alias_from_cselect) {
        alias = host_text(host, QStringLiteral("cselect")).trimmed();
        if (alias.isEmpty())
            throw core::Error(core::err::var_not_found,
                              QStringLiteral("Таблица рабочего файла не задана (cselect): книга не внесена"));
    }
    tables::Cursor& t = tables::session(session).get(alias);
    QObject* main = ui::resolve_object({fform});
    // Any active pane other than 2 is treated as pane 1; the same number then picks the tree whose
    // selection is read and which receives the new nodes.
    const int pane = ui::get_member(main, QStringLiteral("actipageframe")).as_int() == 2 ? 2 : 1;
    QObject* tree = ui::resolve_object(QStringList{fform} + tree_path(pane).split(u'.'));
    const QString key = ui::call_member(tree, QStringLiteral("selected_key"), {}).as_string();
    if (key.isEmpty())
        throw core::Error(core::err::record_out_of_range,
                          QStringLiteral("В дереве рабочего файла не выбран узел: книга не внесена"));
    // Node keys are the cod followed by an underscore: "57_" gives 57. The keys built below must
    // keep this form, or a node added here could not be matched to its row later.
    const double selected = key.section(u'_', 0, 0).toDouble();

    // The selected row and the rows sharing its pcod, in table order.
    struct Parent {
        double cod;
        core::Value file2, repl, title;
    };
    // Gives null for a field the table lacks; such values are left out of the new row below.
    auto field = [&t](const char* name) {
        return t.field_index(QLatin1String(name)) >= 0 ? t.value(QLatin1String(name)) : core::Value();
    };
    // The parents are collected in full before the first append, so the new rows cannot become
    // part of the group being visited.
    std::vector<Parent> parents;
    const QString razd = visit_node_group(t, qint64(selected), [&](tables::Cursor&) {
                             parents.push_back({t.value(QStringLiteral("cod")).as_double(), field("file2"),
                                                field("repl"), field("title")});
                         }).razd;
    if (parents.empty()) parents.push_back({selected, {}, {}, {}});  // the root, or a node without its row

    const QString caption = host_text(host, QStringLiteral("Caption"));
    ui::set_member(host, QStringLiteral("tphoto"), core::Value::text(core::unique_name()));
    // One pcod for all the rows added in this export. It ties the copies under the different
    // parents together, just as the parents are found through their shared pcod.
    const QString group = core::unique_name();
    const QDateTime now = core::now();
    QString first_key;
    for (const Parent& p : parents) {
        Row row{
            {QStringLiteral("name"), core::Value::text(caption)},
            {QStringLiteral("typ"), core::Value::text(QStringLiteral("E"))},
            {QStringLiteral("created"), core::Value::datetime(now)},
            {QStringLiteral("parent"), core::Value::number(p.cod, 10, 0)},
            {QStringLiteral("priz"), core::Value::text(QStringLiteral("U"))},
            {QStringLiteral("razd"), core::Value::text(razd)},
            {QStringLiteral("folder"), core::Value::logical(false)},
            {QStringLiteral("pcod"), core::Value::text(group)},
            {QStringLiteral("tabl_str"), core::Value::text(path)},
        };
        if (!p.file2.is_null()) row.insert(QStringLiteral("file2"), p.file2);
        if (!p.repl.is_null()) row.insert(QStringLiteral("repl"), p.repl);
        if (!p.title.is_null()) row.insert(QStringLiteral("title"), p.title);
        // Tables may lack some of these fields, so only those present are passed on. cod is added
        // later without this check, because the row cannot do without its key.
        Row fitted;
        for (auto it = row.begin(); it != row.end(); ++it)
            if (t.field_index(it.key()) >= 0) fitted.insert(it.key(), it.value());
        // The callback gets the new key only once it has been taken, so cod and num are filled in
        // there and not in the prepared row. The returned key also names the tree node.
        const qint64 cod = t.append_with_new_key(QStringLiteral("cod"), [&](qint64 k, qint64 first) {
            Row r = fitted;
            r.insert(QStringLiteral("cod"), core::Value::number(double(k), 10, 0));
            if (t.field_index(QStringLiteral("num")) >= 0)
                r.insert(QStringLiteral("num"), core::Value::number(double(first), 10, 0));
            return std::vector<Row>{r};
        });
        const QString parent_key = QStringLiteral("%1_").arg(qint64(p.cod));
        const QString new_key = QStringLiteral("%1_").arg(cod);
        // A parent the pane does not show (filtered out) gets its row without a node.
        if (!ui::call_member(tree, QStringLiteral("has_node"), {core::Value::text(parent_key)}).as_bool()) continue;
        ui::call_member(
            tree, QStringLiteral("add_node"),
            {core::Value::text(parent_key), core::Value::number(4), core::Value::text(new_key),
             core::Value::text(caption.trimmed() + u' ' + path.trimmed()), core::Value::text(variant.node_image)});
        // Remembers the first node really added, which need not belong to the first parent, since
        // parents without a node are passed over above.
        if (first_key.isEmpty()) first_key = new_key;
    }
    if (!first_key.isEmpty() && variant.select_first) {
        const core::Value index = ui::call_member(tree, QStringLiteral("node_index"), {core::Value::text(first_key)});
        ui::call_member(tree, QStringLiteral("select_index"), {index});
    }
}

}  // namespace

// All four exporter classes reach the dialog and the viewer through these two, so replacing one
// changes every variant. A replacement for choose_file must return an empty string for a cancelled
// choice.
std::function<QString(const QString&, const QString&)> export_to_excel::choose_file = default_choose_file;
std::function<bool(const QString&)> export_to_excel::open_file = default_open_file;

export_to_excel::export_to_excel(QObject* host) : shell::export_to_excel(host) {}

// Returns the program to run, or an empty string if there is none. "none" turns conversion off,
// and a set path that is not executable also gives an empty string, with no fall back to the
// search for soffice.
QString xls_converter() {
    const QString& set = converter_setting();
    if (set == QLatin1String("none")) return {};
    if (!set.isEmpty()) return QFileInfo(set).isExecutable() ? set : QString();
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

void set_xls_converter(const QString& program) { converter_setting() = program; }

// Returns false for every kind of failure, and the target is touched only by the final move. The
// input is left in place either way, so the caller can still use it as xlsx after a failure and
// must delete it after a success.
bool convert_to_xls(const QString& xlsx, const QString& target) {
    const QString program = xls_converter();
    if (program.isEmpty()) return false;
    // A profile of its own, so a running office suite neither takes the job nor blocks it.
    QTemporaryDir profile;
    if (!profile.isValid()) return false;
    // The converter names its output after the input: a folder of its own
    // beside the target, so no file of the user's is overwritten on the way.
    QTemporaryDir out(QFileInfo(target).absolutePath() + QStringLiteral("/.xls-XXXXXX"));
    if (!out.isValid()) return false;
    const QString outdir = out.path();
    // completeBaseName cuts at the last dot only. The temporary workbook's name starts with a dot,
    // so ".abc.xlsx" gives ".abc.xls", whereas baseName would stop at the first dot and give an
    // empty name.
    const QString produced = QDir(outdir).filePath(QFileInfo(xlsx).completeBaseName() + QStringLiteral(".xls"));
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                      QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                      QStringLiteral("xls"), QStringLiteral("--outdir"), outdir, xlsx});
    // Waits at most five minutes. This is also false when the program did not start, and then the
    // result is refused whatever lies in the folder.
    const bool finished = p.waitForFinished(300000);
    if (!finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    QFile result(produced);
    // A normal exit does not prove that a usable file was made, so the output must also open and
    // begin with the expected four bytes before it may replace the target.
    bool ok = finished && p.exitStatus() == QProcess::NormalExit && result.open(QIODevice::ReadOnly) &&
              result.read(4) == QByteArray("\xD0\xCF\x11\xE0", 4);
    // Closed before the move, since some platforms refuse to rename an open file.
    result.close();
    if (ok) {
        try {
            move_into_place(produced, target);
        } catch (const core::Error&) {
            ok = false;
        }
    }
    return ok;
}

namespace {

// The result tells more than whether a workbook exists: true for a cancelled file choice,
// otherwise what open_file returns. It is false after an error or an abandoned step, even if the
// workbook is already in place.
bool run_export(QObject* host, const Variant& variant, const QVariant& source, const QString& caption,
                const QVariant& mode, const QVariant& captions) {
    ui::Prompts& p = ui::prompts();
    ui::WaitScope wait_scope;
    core::EscInterrupts esc;
    if (variant.status_line_off) p.status_visible(false);
    // Only a positive number asks for the progress window: 1 opens it, while 0, true or the text
    // "1" leaves the plain wait message.
    const bool progress_window = mode.isValid() && mode.canConvert<double>() &&
                                 (mode.typeId() == QMetaType::Double || mode.typeId() == QMetaType::Int ||
                                  mode.typeId() == QMetaType::LongLong) &&
                                 mode.toDouble() > 0;

    Source src;
    if (!find_source(host, source, captions, src)) {
        p.box(QStringLiteral("Не найден источник данных!"), error_title, ui::Icon::Stop);
        return false;
    }

    // Step 3: the file, proposed in the working folder.
    const QString folder = core::folder_path(core::unquote_folder(host_text(host, QStringLiteral("tmpworkdir"))));
    const QString chosen = export_to_excel::choose_file(
        folder, QDir(folder).filePath(core::unique_name() +
                                      (variant.xlsx_only ? QStringLiteral(".xlsx") : QStringLiteral(".xls"))));
    if (chosen.trimmed().isEmpty()) return true;
    bool xls = false;
    QString path = QFileInfo(with_extension(chosen.trimmed(), xls)).absoluteFilePath();
    // Placed in the target's folder so that the later rename stays on one file system. It is named
    // .xlsx even for an xls target, because the workbook is written as xlsx and converted
    // afterwards.
    const QString part = QDir(QFileInfo(path).absolutePath())
                             .filePath(QStringLiteral(".") + core::unique_name() + QStringLiteral(".xlsx"));

    // Writing the rows may move the cursor. Zero stands for a cursor at the end of the file, with
    // no record to return to.
    const qint64 keep = src.cursor->eof() ? 0 : src.cursor->recno();
    try {
        p.wait(QStringLiteral("Создание объекта класса EXCEL..."), variant.first_wait_seconds);
        // Declared inside the try block, so on an exception the workbook object is destroyed
        // before the handlers delete its file.
        std::unique_ptr<GridWorkbook> book;
        // Only a failure to create the workbook gets this fixed message; errors while rows are
        // written reach the outer handler and show their own text.
        try {
            p.wait(QStringLiteral("Формирую рабочий лист EXCEL..."));
            p.wait(QStringLiteral("Формирую заголовки столбцов таблицы EXCEL..."));
            const QString title = caption.trimmed().isEmpty() ? QString() : caption;
            book = std::make_unique<GridWorkbook>(part, title, src.columns, variant.style);
        } catch (const core::Error&) {
            p.wait_clear();
            p.box(QStringLiteral("Не могу открыть приложение EXCEL"), error_title, ui::Icon::Stop);
            return false;
        }
        write_rows(src, *book, progress_window, variant);
        p.wait_clear();
        // The close belongs to the guarded part: if finishing the file fails, it is deleted and
        // the cursor restored just as for a failed row.
        book->close();
    } catch (const core::Abandon&) {
        QFile::remove(part);
        if (keep > 0) src.cursor->go(keep);
        p.wait(QStringLiteral("Экспорт в EXCEL прерван"), 2);
        return false;
    } catch (const core::Error& e) {
        QFile::remove(part);
        if (keep > 0) src.cursor->go(keep);
        p.box(e.message(), error_title, ui::Icon::Stop);
        return false;
    }
    if (keep > 0) src.cursor->go(keep);

    // Step 10: the workbook under its name; ".xls" through the converter.
    try {
        if (xls) {
            p.wait(QStringLiteral("Преобразую книгу в формат xls..."));
            const bool converted = convert_to_xls(part, path);
            p.wait_clear();
            if (converted) {
                QFile::remove(part);
            } else {
                // xls is set only for names ending in the four characters ".xls", so chopping them
                // is exact: "a.xls" becomes "a.xlsx". path is then changed as well, so the
                // audit-file row and open_file use the file that exists.
                const QString xlsx = path.chopped(4) + QStringLiteral(".xlsx");
                move_into_place(part, xlsx);
                p.box(QStringLiteral("Книгу не удалось преобразовать в формат xls (нужен LibreOffice Calc): она "
                                     "записана в формате xlsx в файл\r%1")
                          .arg(xlsx),
                      QStringLiteral("Экспорт в EXCEL"), ui::Icon::Information);
                path = xlsx;
            }
        } else {
            move_into_place(part, path);
        }
    } catch (const core::Error& e) {
        p.box(e.message(), error_title, ui::Icon::Stop);
        return false;
    }

    // Steps 11 and 12 report their failures through the error handler and go on.
    try {
        core::ErrorScope reporting(core::ErrorMode::Reporting);
        core::step(QStringLiteral("export_to_excel.export"), 12, QStringLiteral("enter the workbook into t_trud"),
                   [&] { enter_into_audit_file(host, path, variant); });
    } catch (const core::Abandon&) {
        return false;  // "No" in the error box: the workbook stays, unopened
    }
    return export_to_excel::open_file(path);
}

}  // namespace

// The host is the QObject parent, read at each call; it supplies the working folder, the session
// and the audit-file names. The last argument is ignored.
bool export_to_excel::export_(const QVariant& source, const QString& caption, const QVariant& mode,
                              const QVariant& captions, const QString&) {
    return run_export(parent(), base_variant(), source, caption, mode, captions);
}

export_excel_3::export_excel_3(QObject* host) : export_to_excel(host) {
    setObjectName(QStringLiteral("export_excel_3"));
}

bool export_excel_3::export_(const QVariant& source, const QString& caption, const QVariant& mode,
                             const QVariant& captions, const QString&) {
    return run_export(parent(), variant_3(), source, caption, mode, captions);
}

// Not derived from export_to_excel, unlike export_excel_3, so it cannot stand in where that class
// is expected, though it runs the same export.
excel_to_export_2::excel_to_export_2(QObject* host) : QObject(host) {
    setObjectName(QStringLiteral("excel_to_export_2"));
}

bool excel_to_export_2::export_(const QVariant& source, const QString& caption, const QVariant& mode,
                                const QVariant& captions) {
    return run_export(parent(), variant_2(), source, caption, mode, captions);
}

excel_to_export4::excel_to_export4(QObject* host) : QObject(host) { setObjectName(QStringLiteral("excel_to_export4")); }

bool excel_to_export4::export_(const QVariant& source, const QString& caption, const QVariant& mode,
                               const QVariant& captions, const QString&) {
    return run_export(parent(), variant_4(), source, caption, mode, captions);
}

}  // namespace reports
