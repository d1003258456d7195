/*
 * Adds files to the working-paper tree as new rows of its table, below the node selected in the
 * main window's active pane. Marked files get one row for each parent that shares the node's pcod
 * tag; with none marked, the list's current entry becomes a pair of rows. The table is written
 * first, then pending changes are committed, the pane is rebuilt through its search box and the
 * node selected again. AttachState takes the node's number, key and tag on the way, and
 * AttachResult reports the new cods and a message.
 */
#include "filetools/file_attach.h"

#include "core/clock.h"
#include "core/codepage.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/members.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"
#include "ui/wait_scope.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace filetools {

namespace {

using Row = QHash<QString, core::Value>;

// text is looked for in the lower-cased path, so it must be written in lower case here; typ and
// priz are the values stored in the row.
struct KindRow {
    const char* text;
    const char* typ;
    const char* priz;
};
// Tried in this order; the first text found anywhere in the path decides, so
// ".tiff" takes ".tif", ".xlsx" ".xls", ".docx" ".doc", ".html" ".htm".
constexpr KindRow kinds[] = {
    {".gif", "F", "F"}, {".emf", "F", "F"}, {".png", "F", "F"}, {".jpg", "F", "F"}, {".jpeg", "F", "F"},
    {".bmp", "F", "F"}, {".tif", "F", "F"}, {".pdf", "K", "K"}, {".xls", "E", "U"}, {".csv", "E", "U"},
    {".rtf", "W", "U"}, {".doc", "W", "U"}, {".prg", "X", "U"}, {".txt", "X", "U"}, {".htm", "X", "F"},
    {".xml", "M", "U"}, {".dbf", "T", "U"}, {".ppt", "P", "U"},
};

// Used for the pair of rows alone. It differs from the table above: a pdf gets typ "O" here and
// "K" there.
struct MaskRow {
    const char* mask;
    const char* typ;
};
constexpr MaskRow pair_masks[] = {
    {"*.emf", "F"}, {"*.gif", "F"}, {"*.png", "F"}, {"*.jpg", "F"}, {"*.jpeg", "F"}, {"*.bmp", "F"},
    {"*.tif", "F"}, {"*.pdf", "O"}, {"*.xls", "E"}, {"*.csv", "E"}, {"*.rtf", "W"},  {"*.doc", "W"},
    {"*.prg", "X"}, {"*.txt", "X"}, {"*.htm", "X"}, {"*.xml", "M"}, {"*.dbf", "T"},  {"*.ppt", "P"},
};

core::Value num(double d) { return core::Value::number(d); }
core::Value text(const QString& s) { return core::Value::text(s); }

// Only the fields the table has are written; numbers never go into memo fields.
Row fit_to_table(const tables::Cursor& t, const Row& row) {
    Row out;
    for (auto it = row.begin(); it != row.end(); ++it) {
        const int i = t.field_index(it.key());
        if (i < 0) continue;
        const char type = t.field_type(i);
        // Memo and general fields accept text values alone, so a date or logical value meant for
        // such a field is dropped as well.
        if ((type == 'M' || type == 'G') && !it.value().is_text()) continue;
        out.insert(it.key(), it.value());
    }
    return out;
}

// One new row under the table's lock: cod is the largest cod plus one
// (deleted rows counted, so a code is never given twice); num is the record
// number the row gets. skip_two: the pair's first row takes 3 in place of 2.
double add_row(tables::Cursor& t, const Row& row, bool skip_two = false) {
    Row fitted = fit_to_table(t, row);
    double cod = 0;
    t.append_with_new_key(QStringLiteral("cod"), [&](qint64 key, qint64 first) {
        // With 1 as the largest cod, the key offered is 2: the pair's first row takes 3, and the
        // second, added by a later call, gets 4. The value is kept outside the callback because
        // the caller needs the cod really written.
        cod = double(skip_two && key == 2 ? 3 : key);
        Row r = fitted;
        // Set after the fitting, so a cod already in the row is replaced by the new one.
        r.insert(QStringLiteral("cod"), core::Value::number(cod, 10, 0));
        if (t.field_index(QStringLiteral("num")) >= 0)
            r.insert(QStringLiteral("num"), core::Value::number(double(first), 10, 0));
        return std::vector<Row>{r};
    });
    return cod;
}

// What the selected node's row gives the new rows.
struct NodeRow {
    bool found = false;
    QString razd, typ, pcod;
};

// Finds the first row, not deleted, with this cod by going through the record numbers. When there
// is none, found stays false and the texts stay empty, so the new rows get an empty razd. The
// pointer goes back to its old record unless the cursor stood at the end.
NodeRow node_row(tables::Cursor& t, double cod) {
    NodeRow n;
    const qint64 keep = t.eof() ? 0 : t.recno();
    const qint64 count = t.reccount();
    for (qint64 r = 1; r <= count && !n.found; ++r) {
        t.go(r);
        if (t.deleted() || t.value(QStringLiteral("cod")).as_double() != cod) continue;
        n.found = true;
        n.razd = t.value(QStringLiteral("razd")).as_string();
        n.typ = t.value(QStringLiteral("typ")).as_string();
        n.pcod = t.value(QStringLiteral("pcod")).as_string();
    }
    if (keep > 0) t.go(keep);
    return n;
}

// The cods of the rows (not deleted) whose trimmed pcod equals the tag, in
// table order. An empty tag is shared by no row: the file goes under the node.
std::vector<double> rows_sharing(tables::Cursor& t, const QString& tag) {
    // One file can hang under several parents: if rows 5 and 9 carry the same tag, both cods are
    // returned, and the caller adds a row under each.
    std::vector<double> cods;
    const QString want = tag.trimmed();
    if (want.isEmpty()) return cods;
    const qint64 keep = t.eof() ? 0 : t.recno();
    const qint64 count = t.reccount();
    for (qint64 r = 1; r <= count; ++r) {
        t.go(r);
        if (!t.deleted() && t.value(QStringLiteral("pcod")).as_string().trimmed() == want)
            cods.push_back(t.value(QStringLiteral("cod")).as_double());
    }
    if (keep > 0) t.go(keep);
    return cods;
}

// Any pane number other than 1 or 2 leads to perentree in the first page frame.
QString tree_path(int pane) {
    if (pane == 2) return QStringLiteral("pageframe2.page1.oletree");
    if (pane == 1) return QStringLiteral("pageframe1.page1.oletree");
    return QStringLiteral("pageframe1.page1.perentree");
}

// The window name goes in front of the dotted parts, so "pageframe1.page1.oletree" is resolved as
// four names, starting at the window.
QObject* member_object(const QString& lform, const QString& dotted) {
    return ui::resolve_object(QStringList{lform} + dotted.split(u'.'));
}

QString name_part(const QString& path) {
    // Both kinds of slash count, and the later one wins. Without any slash both searches give -1,
    // so the text is returned whole from position 0.
    const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return path.mid(cut + 1);
}

// Selects the node by key in the tree (the node collection's index of the key).
void select_node(QObject* tree, const QString& key) {
    const core::Value index = ui::call_member(tree, QStringLiteral("node_index"), {text(key)});
    ui::call_member(tree, QStringLiteral("select_index"), {index});
}

}  // namespace

// A path that matches no kind still gets priz "U", with an empty typ and matched false; the caller
// then takes the typ of the selected node. "Scan.PDF" gives typ "K" and priz "K".
FileKind file_kind(const QString& path) {
    const QString low = core::lower(path);
    for (const KindRow& k : kinds)
        if (low.contains(QLatin1String(k.text))) return {true, QLatin1String(k.typ), QLatin1String(k.priz)};
    return {false, {}, QStringLiteral("U")};
}

QString pair_typ(const QString& type_mask) {
    const QString low = core::lower(type_mask.trimmed());
    // Comparing the start lets "*.xlsx" match "*.xls" and give "E", and a list of masks is judged
    // by its first one. "*.*" matches nothing and gives an empty typ.
    for (const MaskRow& m : pair_masks)
        if (low.startsWith(QLatin1String(m.mask))) return QLatin1String(m.typ);
    return {};
}

QString local_path(const QString& stored) {
    QString t = stored.trimmed();
    // The length check keeps a lone quote mark from being taken as both the opening and the
    // closing one. Blanks inside the quotes are trimmed too.
    if (t.size() >= 2 && t.startsWith(u'"') && t.endsWith(u'"')) t = t.mid(1, t.size() - 2).trimmed();
    if (t.isEmpty()) return {};
    return core::resolve_path(t);
}

QString stored_path(const QString& entry) {
    const QString local = local_path(entry);
    if (local.isEmpty()) return {};
    const bool folder = local.endsWith(u'/');
    QString abs = QDir::cleanPath(QFileInfo(local).absoluteFilePath());
    // cleanPath removes a closing slash, so it is put back to keep a folder recognisable:
    // "/a/b/../c/" becomes "/a/c" and then "/a/c/".
    if (folder && !abs.endsWith(u'/')) abs += u'/';
    return abs;
}

namespace {

// Checks the selection before anything is written, so the early return for a missing node leaves
// the table and the state untouched. Errors are left to attach_files.
AttachResult attach(const AttachRequest& request, AttachState& state) {
    AttachResult result;
    ui::prompts().wait(QStringLiteral("ждите, идет загрузка "));
    tables::Cursor& t = tables::session(request.session).get(request.cselect);

    // The target: the node selected in the main window's active pane.
    const int pane =
        int(ui::get_member(ui::resolve_object({request.lform}), QStringLiteral("actipageframe")).as_double());
    QObject* tree = member_object(request.lform, tree_path(pane));
    const QString key = ui::call_member(tree, QStringLiteral("selected_key"), {}).as_string();
    if (key.isEmpty()) {
        ui::prompts().wait_clear();
        result.message = QStringLiteral("Выберите узел дерева, к которому добавляются файлы");
        ui::prompts().box(result.message, QStringLiteral("сообщение"), ui::Icon::Stop);
        return result;
    }
    // The key "12_" gives 12, the part before the first "_". The whole key is kept as well, since
    // the rebuilt tree is searched by key.
    state.index = key.section(u'_', 0, 0).toDouble();
    state.index_tree = key;
    const NodeRow node = node_row(t, state.index);
    state.pcod = node.pcod;

    // Read once, so all files of one run carry the same creation time and dates.
    const QDateTime now = core::now();
    qsizetype attached = 0;
    bool stopped = false;
    // Marked files take precedence: the current entry is looked at just when nothing is marked.
    if (!request.marked.isEmpty()) {
        core::EscInterrupts esc;
        ui::ProgressPacer pacer;
        try {
            for (qsizetype i = 0; i < request.marked.size(); ++i) {
                pacer.step([&] {
                    ui::prompts().wait(
                        QStringLiteral("ждите, идет загрузка %1 из %2").arg(i + 1).arg(request.marked.size()));
                });
                const QString path = stored_path(request.marked[i]);
                const FileKind kind = file_kind(path);
                // This row is built once for a file and reused for each parent, so its copies
                // share one new pcod. That is what lets rows_sharing find them all when something
                // is later attached to any one of them.
                Row row{
                    {QStringLiteral("pcod"), text(core::unique_name())},
                    {QStringLiteral("razd"), text(node.razd)},
                    {QStringLiteral("svk"), num(1)},
                    {QStringLiteral("suhn"), num(0)},
                    {QStringLiteral("nsuh"), num(0)},
                    {QStringLiteral("dok"), num(0)},
                    {QStringLiteral("pismo"), num(0)},
                    {QStringLiteral("zakl"), num(0)},
                    {QStringLiteral("folder"), core::Value::logical(kind.matched)},
                    {QStringLiteral("priz"), text(kind.priz)},
                    {QStringLiteral("typ"), text(kind.matched ? kind.typ : node.typ)},
                    {QStringLiteral("name"), text(name_part(path))},
                    {QStringLiteral("tabl_str"), text(path)},
                    {QStringLiteral("file2"), text(path)},
                    {QStringLiteral("s10"), num(1)},
                    {QStringLiteral("s8"), num(1)},
                    {QStringLiteral("s5"), num(1)},
                    {QStringLiteral("s2"), num(1)},
                    {QStringLiteral("resul"), num(0)},
                    {QStringLiteral("titul"), num(0)},
                    {QStringLiteral("str"), num(0)},
                    {QStringLiteral("nnoy"), num(0)},
                    {QStringLiteral("created"), core::Value::datetime(now)},
                    {QStringLiteral("sdate3"), core::Value::date(now.date())},
                    {QStringLiteral("sdate4"), core::Value::date(now.date())},
                };
                state.t_trud = core::unique_name();
                // Looked up again for each file. With a tag shared by cods 5 and 9, the file gets
                // two rows, with parents 5 and 9; without a tag it gets one, under the selected
                // node.
                std::vector<double> parents = rows_sharing(t, state.pcod);
                if (parents.empty()) parents.push_back(state.index);
                for (double parent : parents) {
                    row.insert(QStringLiteral("parent"), core::Value::number(parent, 10, 0));
                    result.cods.push_back(add_row(t, row));
                }
                // Counts files, not rows: two files under two parents make 2 here but four entries
                // in result.cods.
                ++attached;
            }
        } catch (const core::Abandon&) {
            // Esc between files: the files written so far stay (each is committed
            // at once) and the tree is still rebuilt to show them.
            if (attached == 0) throw;
            stopped = true;
        }
    } else if (!request.current_entry.isEmpty()) {
        // No file marked: the list's current entry becomes a pair of rows,
        // each with a code of its own (the tree's keys are unique).
        const QString entry = stored_path(request.current_entry);
        // The typ comes from the list's type mask, not from the entry itself. If the mask is
        // unknown, both typ and file2 are stored empty, while name and tabl_str still hold the
        // full path.
        const QString typ = pair_typ(request.type_mask);
        Row row{
            {QStringLiteral("parent"), core::Value::number(state.index, 10, 0)},
            {QStringLiteral("razd"), text(node.razd)},
            {QStringLiteral("svk"), num(0)},
            {QStringLiteral("suhn"), num(0)},
            {QStringLiteral("nsuh"), num(0)},
            {QStringLiteral("pismo"), num(0)},
            {QStringLiteral("zakl"), num(0)},
            {QStringLiteral("dok"), num(1)},
            {QStringLiteral("priz"), text(QStringLiteral("H"))},
            {QStringLiteral("name"), text(entry)},
            {QStringLiteral("tabl_str"), text(entry)},
            {QStringLiteral("typ"), text(typ)},
            {QStringLiteral("file2"), text(typ.isEmpty() ? QString() : entry)},
        };
        // The two rows differ in folder and cod (and num, where the table has it). The row with
        // folder false must go first, as it is the one that skips code 2.
        row.insert(QStringLiteral("folder"), core::Value::logical(false));
        result.cods.push_back(add_row(t, row, true));
        row.insert(QStringLiteral("folder"), core::Value::logical(true));
        result.cods.push_back(add_row(t, row));
    } else {
        ui::prompts().wait_clear();
        result.message = QStringLiteral("Нет файлов для добавления");
        ui::prompts().box(result.message, QStringLiteral("сообщение"), ui::Icon::Stop);
        return result;
    }

    // The new rows are on disk; the main window's buffer may hold other
    // changes, which are committed now and must not be lost unnoticed.
    if (t.has_pending() && !t.table_update()) {
        ui::prompts().wait_clear();
        result.message = QStringLiteral(
            "Изменения дерева не записаны: другая рабочая станция изменила те же записи. "
            "Добавленные файлы записаны, обновите дерево.");
        ui::prompts().box(result.message, QStringLiteral("сообщение"), ui::Icon::Stop);
        return result;
    }

    // The pane is rebuilt from the table by the main window, then the node selected again.
    QObject* main = ui::resolve_object({request.lform});
    const QString box = pane == 1 ? QStringLiteral("filterlist") : QStringLiteral("poisk");
    if (pane == 1 || pane == 2) {
        const QString frame = pane == 1 ? QStringLiteral("pageframe1") : QStringLiteral("pageframe2");
        // The main window's actipage is brought in line with the frame's current page before the
        // rebuild is started.
        ui::set_member(main, QStringLiteral("actipage"),
                       ui::get_member(member_object(request.lform, frame), QStringLiteral("ActivePage")));
    }
    // Must come before the node is selected: the rebuild is what brings the new rows into the
    // tree.
    ui::call_member(member_object(request.lform, box), QStringLiteral("KeyPress"), {num(13), num(0)});
    core::step(QStringLiteral("cmdBrow.Click"), 12, QStringLiteral("select the node again"),
               [&] { select_node(member_object(request.lform, tree_path(pane)), state.index_tree); });

    // An interrupted run has its files in the tree and their cods in the result, but done stays
    // unset and the message tells how many were added.
    if (stopped) {
        result.message = QStringLiteral("Прервано: добавлено файлов %1 из %2").arg(attached).arg(request.marked.size());
        ui::prompts().wait(result.message, 2);
        return result;
    }
    result.done = true;
    ui::prompts().wait(QStringLiteral("Запись произведена"), 2);
    return result;
}

}  // namespace

// The entry point: a core::Error raised on the way is shown through core::handle and turned into a
// result that holds its message and no cods. Rows added before the error are not taken back here,
// so an empty cods list does not prove that the table is unchanged.
AttachResult attach_files(const AttachRequest& request, AttachState& state) {
    ui::WaitScope wait_scope;
    try {
        return attach(request, state);
    } catch (const core::Error& e) {
        ui::prompts().wait_clear();
        core::handle(e);
        AttachResult failed;
        failed.message = e.message();
        return failed;
    }
}

}  // namespace filetools
