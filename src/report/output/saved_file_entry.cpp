/*
 * Turns saved files into rows of the audit-file table and then brings the main window up to date.
 * enter_saved_files resolves the target once, through audit_target and entry_parents, then runs
 * enter_file for each path and finish_entries once at the end. The AuditTarget passed between
 * these steps holds the cursor, the selected node's index and the parent cods, so the selection
 * must be read before the tree is rebuilt. visit_node_group and entry_parents also serve other
 * callers and only read the table themselves.
 */
#include "report/output/saved_file_entry.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/unique_name.h"
#include "report/common/preview_routines.h"
#include "suite/audit_rows.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/form.h"
#include "ui/members.h"
#include "ui/prompts.h"

#include <QDir>
#include <QFileInfo>
#include <optional>
#include <vector>

namespace reports {

namespace {

// Ten wide with no decimals; it serves the flag and parent fields as well as the numeric arguments
// of member calls.
core::Value num(double d) { return core::Value::number(d, 10, 0); }

// Where a saved file goes in the audit file: the node selected in the main
// window's active pane and every row that shares its pcod.
struct AuditTarget {
    QObject* main = nullptr;
    tables::Cursor* t_trud = nullptr;
    int pane = 1;
    int index = 0;  // the selected node's index in its tree
    qint64 cod = 0;
    QString razd;
    std::vector<qint64> parents;
};

// A control of the main window by its object-name path.
QObject* control(QObject* main, const QString& path) {
    // A ui::Form takes the whole dotted path itself. With any other object each part is looked up
    // below the one before, and since findChild searches all descendants, a part need not name a
    // direct child. The result is null as soon as one part is not found.
    if (auto* f = qobject_cast<ui::Form*>(main)) return f->child(path);
    QObject* o = main;
    for (const QString& part : path.split(u'.')) {
        if (!o) return nullptr;
        o = o->findChild<QObject*>(part);
    }
    return o;
}

QObject* pane_tree(QObject* main, int pane) {
    return control(main,
                   pane == 2 ? QStringLiteral("pageframe2.page1.oletree") : QStringLiteral("pageframe1.page1.oletree"));
}

// Gives nullopt when there is no window, the alias is another table, the pane has no tree or the
// key leads to no node. Errors thrown by the member or table lookups pass through to
// enter_saved_files, which turns them into a message.
std::optional<AuditTarget> audit_target(QObject* fform) {
    if (!fform) return std::nullopt;
    AuditTarget t;
    t.main = fform;
    const int session = int(ui::get_member(fform, QStringLiteral("pagen")).as_double());
    const QString alias = member_text(fform, "cselect");
    // Only the audit-file table takes these rows.
    if (!core::upper(alias.trimmed()).startsWith(QLatin1String("T_TRUD"))) return std::nullopt;
    t.t_trud = &tables::session(session).get(alias.trimmed());
    // Every value other than 2 counts as pane 1.
    t.pane = int(ui::get_member(fform, QStringLiteral("actipageframe")).as_double()) == 2 ? 2 : 1;
    QObject* tree = pane_tree(fform, t.pane);
    if (!tree) return std::nullopt;
    const QString key = ui::call_member(tree, QStringLiteral("selected_key"), {}).as_string();
    t.index = int(ui::call_member(tree, QStringLiteral("selected_index"), {}).as_double());
    EntryParents where = entry_parents(*t.t_trud, key);
    if (!where.found) return std::nullopt;
    t.cod = key.section(u'_', 0, 0).toLongLong();
    t.razd = where.razd;
    t.parents = std::move(where.parents);
    return t;
}

}  // namespace

// Works in two passes: the first finds the node's own row and takes razd and pcod from it, the
// second starts again at record 1, because rows of the group may lie before the node. With cod 7
// at record 3 and the same pcod at records 1 and 5, on_row sees 1, 3 and 5. reccount is read anew
// on each turn, so on_row should not append rows: one with the same pcod would be visited too.
NodeRow visit_node_group(tables::Cursor& c, qint64 cod, const std::function<void(tables::Cursor&)>& on_row) {
    NodeRow node;
    const qint64 keep = c.eof() ? 0 : c.recno();
    qint64 node_recno = 0;
    for (qint64 r = 1; r <= c.reccount() && !node.found; ++r) {
        c.go(r);
        if (c.deleted() || qint64(c.value(QStringLiteral("cod")).as_double()) != cod) continue;
        node.found = true;
        node.razd = c.value(QStringLiteral("razd")).as_string();
        node.pcod = c.value(QStringLiteral("pcod")).as_string().trimmed();
        node_recno = r;
    }
    if (node.found && node.pcod.isEmpty()) {
        c.go(node_recno);
        on_row(c);
    } else if (node.found) {
        for (qint64 r = 1; r <= c.reccount(); ++r) {
            c.go(r);
            if (!c.deleted() && c.value(QStringLiteral("pcod")).as_string().trimmed() == node.pcod) on_row(c);
        }
    }
    if (keep > 0) c.go(keep);
    return node;
}

// The cod is the part of the key before the first underscore: "12_" gives 12. An empty key, a part
// that is not a number and a negative cod all return with found still false.
EntryParents entry_parents(tables::Cursor& c, const QString& node_key) {
    EntryParents e;
    bool ok = false;
    const qint64 cod = node_key.section(u'_', 0, 0).toLongLong(&ok);
    if (node_key.isEmpty() || !ok || cod < 0) return e;
    // The root has no row to look for, so the table is not searched and razd stays empty.
    if (cod == 0) {
        e.found = true;
        e.parents = {0};
        return e;
    }
    // The cods are only collected here; enter_file adds its rows after the walk is over, so new
    // rows can't join the group being walked.
    const NodeRow node = visit_node_group(c, cod, [&](tables::Cursor& row) {
        e.parents.push_back(qint64(row.value(QStringLiteral("cod")).as_double()));
    });
    e.found = node.found;
    e.razd = node.razd;
    return e;
}

namespace {

// One entry: a row under each parent, all with one new pcod; each cod taken
// under the table's lock.
QList<qint64> enter_file(AuditTarget& t, const QString& path, const QString& typ, const QString& priz) {
    tables::Cursor& c = *t.t_trud;
    const QString pcod = core::unique_name();
    const QString stored = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    suite::AuditRow row{
        {QStringLiteral("pcod"), core::Value::text(pcod)},    {QStringLiteral("razd"), core::Value::text(t.razd)},
        {QStringLiteral("name"), core::Value::text(stored)},  {QStringLiteral("tabl_str"), core::Value::text(stored)},
        {QStringLiteral("file2"), core::Value::text(stored)}, {QStringLiteral("typ"), core::Value::text(typ)},
        {QStringLiteral("priz"), core::Value::text(priz)},    {QStringLiteral("folder"), core::Value::logical(true)},
    };
    for (const char* one : {"svk", "dok", "nnoy", "str", "titul", "resul", "s2", "s5", "s8", "s10"})
        row.insert(QLatin1String(one), num(1));
    for (const char* zero : {"suhn", "nsuh", "pismo", "zakl"}) row.insert(QLatin1String(zero), num(0));
    // Fields this table doesn't have are dropped before any row is added. erase returns the next
    // iterator, which keeps the loop valid while it removes. parent is inserted later and so isn't
    // subject to this check.
    for (auto it = row.begin(); it != row.end();) it = c.field_index(it.key()) < 0 ? row.erase(it) : std::next(it);
    QList<qint64> cods;
    for (qint64 parent : t.parents) {
        ui::prompts().wait(QStringLiteral("добавляю записи"), 1);
        suite::AuditRow r = row;
        r.insert(QStringLiteral("parent"), num(double(parent)));
        cods << suite::add_t_trud_row(c, r);
    }
    return cods;
}

// After the entries: the main window's other pending changes committed, the
// tree rebuilt and the node selected again. False when the commit failed.
bool finish_entries(AuditTarget& t) {
    tables::Cursor& c = *t.t_trud;
    // table_update runs only when something is pending. If it fails, the user is told and the tree
    // is left as it is; the rows from enter_file are already on disk.
    if (c.has_pending() && !c.table_update()) {
        ui::prompts().wait_clear();
        ui::prompts().box(QStringLiteral("Изменения дерева не записаны: другая рабочая станция изменила те же записи. "
                                         "Сохраненный файл записан, обновите дерево."),
                          QStringLiteral("сообщение"), ui::Icon::Stop);
        return false;
    }
    // An error while rebuilding or selecting goes to the handler and the result is still true,
    // since the data is committed by then and only the display is behind.
    try {
        if (QObject* box = control(t.main, QStringLiteral("poisk")))
            ui::call_member(box, QStringLiteral("KeyPress"), {num(13), num(0)});
        const int pane = int(ui::get_member(t.main, QStringLiteral("actipageframe")).as_double()) == 2 ? 2 : 1;
        if (QObject* tree = pane_tree(t.main, pane))
            ui::call_member(tree, QStringLiteral("select_index"), {num(t.index)});
    } catch (const core::Error& e) {
        core::handle(e);
    }
    return true;
}

}  // namespace

// entered is true only if no message was set on the way. Of three paths with the second missing,
// the first and third are entered and their cods returned, but entered is false and message names
// the missing file.
SavedFileEntry enter_saved_files(QObject* fform, const QStringList& paths, const QString& typ, const QString& priz) {
    SavedFileEntry result;
    std::optional<AuditTarget> target;
    try {
        target = audit_target(fform);
    } catch (const core::Error& e) {
        result.message = e.message();
        return result;
    }
    if (!target) {
        result.message = QStringLiteral("Файл не внесен в досье: не выбран узел дерева досье.");
        return result;
    }
    for (const QString& path : paths) {
        if (!QFileInfo(path).isFile()) {
            result.message = QStringLiteral("Файл не внесен в досье: его нет (%1).").arg(path);
            continue;
        }
        result.cods += enter_file(*target, path, typ, priz);
    }
    // This message replaces one about a missing file; cods keeps the rows already added.
    if (!finish_entries(*target)) {
        result.message = QStringLiteral("Изменения дерева не записаны.");
        return result;
    }
    result.entered = result.message.isEmpty();
    return result;
}

}  // namespace reports
