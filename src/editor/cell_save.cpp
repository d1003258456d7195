/*
 * Commits an edited cell in steps: the grid's record first, then the mother table, then a history
 * row built from a copy of the committed grid record. The steps are separate commits, so a failure
 * in a later one leaves the earlier ones in the tables; grid_written and mother_written tell the
 * caller how far the save came. The write and commit helpers turn core::Error into SaveFailure,
 * which unwinds to save_cell and becomes its message. Keyed lookups go through the num order.
 */
#include "editor/cell_save.h"

#include "core/clock.h"
#include "core/conv.h"
#include "core/error.h"
#include "editor/editor_context.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "tables/settings.h"
#include "ui/prompts.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <optional>

namespace editor {

namespace {

const QString key_field = QStringLiteral("num");

// One write or commit that failed: the table and the engine's words.
struct SaveFailure {
    QString message;
};

QString failure_text(const QString& table, const QString& what) {
    return QStringLiteral("Запись в таблицу %1 не выполнена: %2").arg(table, what);
}

[[noreturn]] void fail(const QString& table, const QString& what) { throw SaveFailure{failure_text(table, what)}; }

[[noreturn]] void fail(const tables::Cursor& c, const QString& what) { fail(c.alias(), what); }

// A commit can fail by throwing or by returning false. Both ways revert the table before fail
// throws, so the refused change does not stay pending for a later commit.
void commit(tables::Cursor& c) {
    bool ok = false;
    try {
        ok = c.table_update();
    } catch (const core::Error& e) {
        c.table_revert();
        fail(c, e.message());
    }
    if (!ok) {
        c.table_revert();
        fail(c, QStringLiteral("запись изменена другим пользователем"));
    }
}

void write_field(tables::Cursor& c, const QString& field, const core::Value& v) {
    // A fixed-width text keeps only its width: what is typed beyond it would be
    // cut off without a word, so the save is refused and the box keeps the text.
    const int f = c.field_index(field);
    if (f >= 0 && c.field_type(f) == 'C' && v.is_text()) {
        // Trailing spaces do not count: in a field 5 wide, "abc" with four spaces measures 3 and
        // passes, while "abcdef" measures 6 and is refused.
        const qsizetype used = core::rtrim(v.as_string()).size();
        if (used > c.field_width(f)) {
            c.table_revert();
            fail(c, QStringLiteral("текст длиннее поля %1: знаков в тексте %2, в поле %3")
                        .arg(c.field_name(f))
                        .arg(used)
                        .arg(c.field_width(f)));
        }
    }
    try {
        c.replace(field, v);
    } catch (const core::Error& e) {
        c.table_revert();
        fail(c, e.message());
    }
}

void set_table_buffering(tables::Cursor& c) {
    try {
        c.set_buffering(tables::buffering::table);
    } catch (const core::Error& e) {
        fail(c, e.message());
    }
}

// Makes the tag num the order; shows the indexing notice when the table had no tag at all.
void make_num_current(tables::Cursor& c) {
    if (c.order_tag().compare(key_field, Qt::CaseInsensitive) == 0) return;
    if (!c.has_tag(key_field) && c.tag_name(1).isEmpty())
        ui::prompts().wait(QStringLiteral("ждите, идет индексирование файла"));
    try {
        c.set_order(key_field);
    } catch (const core::Error& e) {
        fail(c, e.message());
    }
}

// An empty tag is the fallback when the old one is refused. That second call is not caught here,
// so callers run this inside a try block of their own.
void restore_order(tables::Cursor& c, const QString& tag) {
    try {
        c.set_order(tag);
    } catch (const core::Error&) {
        c.set_order(QString());
    }
}

bool key_matches(const tables::Cursor& c, double key) { return !c.eof() && c.value(key_field).as_double() == key; }

QString in_workdir(const QString& name, const QString& workdir) {
    QString p = name.trimmed();
    p.replace(u'\\', u'/');
    if (QFileInfo(p).isAbsolute() || workdir.isEmpty()) return p;
    return QDir(unquoted(workdir)).filePath(p);
}

// A table file opened again for this save under a free t_table alias, closed when the save ends.
class ReopenedTable {
public:
    // The alias is built from a free area's number, t_table7 for area 7. If use throws, the
    // constructor fails and the destructor does not run, so close is not called for a table that
    // never opened.
    ReopenedTable(tables::Session& s, const QString& path, const QString& named)
        : s_(s), alias_(QStringLiteral("t_table%1").arg(s.free_area())) {
        try {
            c_ = &s.use(path, {.alias = alias_, .again = true, .area = 0});
        } catch (const core::Error& e) {
            fail(named, e.message());
        }
    }
    ~ReopenedTable() {
        try {
            s_.close(alias_);
        } catch (const core::Error&) {}
    }
    // A copy would close the same alias a second time.
    ReopenedTable(const ReopenedTable&) = delete;
    ReopenedTable& operator=(const ReopenedTable&) = delete;
    tables::Cursor& cursor() { return *c_; }
    const QString& alias() const { return alias_; }

private:
    tables::Session& s_;
    QString alias_;
    tables::Cursor* c_ = nullptr;
};

// canonicalFilePath resolves links but is empty for a file that does not exist, hence the absolute
// path as fallback. Paths that differ only in case count as equal.
bool same_file(const QString& a, const QString& b) {
    const auto norm = [](const QString& p) {
        const QFileInfo f(p);
        const QString c = f.canonicalFilePath();
        return (c.isEmpty() ? f.absoluteFilePath() : c).toLower();
    };
    return norm(a) == norm(b);
}

// Appends the history row to an alias of the session, or to a table file opened for it.
bool history_row(tables::Session& s, const QString& pclon, const QString& workdir,
                 const QHash<QString, core::Value>& copy, bool may_open_file) {
    if (pclon.trimmed().isEmpty()) return false;
    if (tables::Cursor* h = s.cursor(pclon.trimmed())) {
        append_history_row(*h, copy);
        return true;
    }
    // Only the branch of save_cell that itself reopened the mother's file passes true; elsewhere
    // the history must already be open as an alias.
    if (!may_open_file) return false;
    const QString path = in_workdir(pclon, workdir);
    if (!QFileInfo(path).isFile()) return false;
    ReopenedTable h(s, path, pclon);
    append_history_row(h.cursor(), copy);
    return true;
}

// The mother table's records with the key get the value; true when one was found.
bool write_mother(tables::Cursor& m, const CellSave& s, bool every) {
    // A mother without num or without the edited field is passed over, not reported as a failure.
    if (m.field_index(key_field) < 0 || m.field_index(s.field) < 0) return false;
    set_table_buffering(m);
    make_num_current(m);
    if (!m.seek(core::Value::number(s.key))) return false;
    const qint64 first = m.recno();
    // In num order, records with equal keys stand together, so the loop can stop at the first
    // other key. With keys 4, 7, 7, 9 and key 7, every = true writes both sevens and false just
    // the first.
    for (; key_matches(m, s.key); m.skip(1)) {
        write_field(m, s.field, s.value);
        if (!every) break;
    }
    commit(m);
    m.go(first);
    return true;
}

}  // namespace

QHash<QString, core::Value> record_copy(const tables::Cursor& c) {
    QHash<QString, core::Value> out;
    // Lower-case keys let append_history_row match field names whatever their case in either
    // table.
    for (int i = 0; i < c.field_count(); ++i) out.insert(c.field_name(i).toLower(), c.field_value(i));
    return out;
}

void append_history_row(tables::Cursor& history, const QHash<QString, core::Value>& record) {
    set_table_buffering(history);
    QHash<QString, core::Value> row;
    for (int i = 0; i < history.field_count(); ++i) {
        const QString n = history.field_name(i).toLower();
        // These three are set after the append, so the record's own values for them must not be
        // carried over.
        if (n == QStringLiteral("created") || n == QStringLiteral("num") || n == QStringLiteral("num2")) continue;
        auto it = record.find(n);
        if (it != record.end()) row.insert(n, it.value());
    }
    try {
        history.append(row);
        const auto set_if = [&](const char* f, const core::Value& v) {
            if (history.field_index(QLatin1String(f)) >= 0) history.replace(QLatin1String(f), v);
        };
        // max(0, ...) only keeps the type lookup in range when the table has no created field;
        // set_if then writes nothing.
        set_if("created", history.field_type(std::max(0, history.field_index(QStringLiteral("created")))) == 'D'
                              ? core::Value::date(core::now().date())
                              : core::Value::datetime(core::now()));
        set_if("num", core::Value::number(double(history.reccount())));
        set_if("num2", record.value(key_field, core::Value::number(0)));
    } catch (const core::Error& e) {
        history.table_revert();
        fail(history, e.message());
    }
    commit(history);
}

core::Value convert_text(const QString& text, char letter, int decimals, const core::Value& keep) {
    switch (letter) {
        case 'C': return core::Value::text(text);
        case 'M': return core::Value::memo(text);
        case 'N':
        case 'F':
        case 'B':
        case 'Y':
        case 'I': {
            const int dec = letter == 'I' ? 0 : std::max(0, decimals);
            return core::Value::number(core::round_half_away(core::val(text), dec), -1, dec);
        }
        case 'D': return core::ctod(text.trimmed());
        case 'T': return core::ctot(text.trimmed());
        default: return keep;
    }
}

SaveOutcome save_cell(const CellSave& s) {
    SaveOutcome out;
    const bool result = s.kind == SaveKind::result || s.kind == SaveKind::result_child;
    const bool child = s.kind == SaveKind::table_child || s.kind == SaveKind::result_child;
    const auto sessions = tables::sessions();
    if (std::find(sessions.begin(), sessions.end(), s.session) == sessions.end()) {
        out.message = QStringLiteral("Сеанс данных %1 закрыт: запись невозможна.").arg(s.session);
        return out;
    }
    tables::Session& ses = tables::session(s.session);
    ses.make_current();
    tables::Cursor* g = ses.cursor(s.cselect);
    // An alias can be reused for another file, so the path is compared too; an empty table_path
    // skips that test.
    if (!g || (!s.table_path.isEmpty() && !same_file(g->dbf_path(), s.table_path))) {
        out.message = QStringLiteral("Таблица %1 закрыта или заменена другой: запись невозможна.").arg(s.cselect);
        return out;
    }
    if (g->field_index(s.field) < 0) {
        out.message = QStringLiteral("В таблице %1 нет поля %2: запись невозможна.").arg(s.cselect, s.field);
        return out;
    }
    const bool keyed = g->field_index(key_field) >= 0;
    // Without num a record can be found just by its number. That serves a real table, but a number
    // in a temporary one does not identify the source record.
    if (!keyed && g->table()->temporary) {
        out.message = QStringLiteral("В таблице %1 нет поля num: запись не может быть найдена в исходной таблице.")
                          .arg(s.cselect);
        return out;
    }

    // What the grid's table had when the save started; it gets them back.
    const QString filter = g->filter_text();
    const QString order = g->order_tag();
    bool written = false;
    // go_top comes before the move to cindex, so a cindex out of range leaves the pointer at the
    // top. Errors are dropped because the grid's write is already committed when this runs.
    const auto restore_grid = [&] {
        try {
            if (g->filter_text() != filter) g->set_filter(filter);
            restore_order(*g, order);
            g->go_top();
            if (s.cindex > 0 && s.cindex <= g->reccount()) g->go(s.cindex);
        } catch (const core::Error&) {}
    };

    try {
        // The grid's record.
        set_table_buffering(*g);
        QHash<QString, core::Value> copy;
        if (keyed) {
            make_num_current(*g);
            if (s.kind == SaveKind::result_child && !filter.isEmpty()) g->set_filter(QString());
            if (!g->seek(core::Value::number(s.key))) {
                out.status = SaveOutcome::not_found;
                // The found path puts the filter back; so does this one for the twin that cleared it.
                if (g->filter_text() != filter) g->set_filter(filter);
                return out;
            }
            // One record is written: the one the editor was opened on when it
            // carries the key, else the first found. Other records that share
            // the key were not edited and keep their values.
            qint64 target = g->recno();
            // With key 7 in records 3 and 9 and cindex 9, seek lands on 3, the probe finds 7 in
            // record 9, and target becomes 9. If record 9 now holds key 8, target stays 3.
            if (s.kind == SaveKind::table && s.cindex > 0 && s.cindex != target && s.cindex <= g->reccount()) {
                g->go(s.cindex);
                if (key_matches(*g, s.key)) target = s.cindex;
            }
            // The probe may have left the pointer on a record with another key, so the move to
            // target must come before the write.
            g->go(target);
            write_field(*g, s.field, s.value);
            commit(*g);
            written = true;
            g->go(target);
            copy = record_copy(*g);
        } else {
            if (s.cindex < 1 || s.cindex > g->reccount()) {
                out.status = SaveOutcome::not_found;
                return out;
            }
            g->go(s.cindex);
            write_field(*g, s.field, s.value);
            commit(*g);
            written = true;
            copy = record_copy(*g);
        }
        if (result) restore_order(*g, order);

        // The mother table (only through num).
        bool history = false;
        const QString mother = s.parentable.trimmed();
        const bool own_mother = mother.compare(s.cselect, Qt::CaseInsensitive) == 0;
        // When the grid is its own mother, a save that stays takes none of these branches, and its
        // history row comes from the step after them.
        if (keyed && !result && own_mother && !s.stay) {
            // The grid's own table as its mother: its record is written already.
            out.type2 = s.cselect + u'.' + s.field;
            out.mother_written = true;
            if (!child) history = history_row(ses, s.pclon, s.workdir, copy, false);
        } else if (keyed && !result && !mother.isEmpty() && !own_mother) {
            if (tables::Cursor* m = ses.cursor(mother)) {
                const QString mfilter = m->filter_text();
                // Table editors write every mother record with the key, so the filter comes off
                // first lest it hide some of them.
                if (!mfilter.isEmpty()) m->set_filter(QString());
                struct Back {
                    tables::Cursor* m;
                    QString f;
                    // Puts the filter back on each way out of the block, a thrown SaveFailure
                    // included. Its own errors are swallowed, since an exception leaving a
                    // destructor ends the program.
                    ~Back() {
                        try {
                            if (m->filter_text() != f) m->set_filter(f);
                        } catch (const core::Error&) {}
                    }
                } back{m, mfilter};
                if (write_mother(*m, s, true)) {
                    out.type2 = m->alias() + u'.' + s.field;
                    out.mother_written = true;
                    if (!child) history = history_row(ses, s.pclon, s.workdir, copy, false);
                }
            } else if (mother.toUpper().contains(QStringLiteral(".DBF"))) {
                // A name that is neither an open alias nor contains .DBF is passed over silently;
                // a .DBF name whose file is missing fails the save after the grid's commit.
                const QString path = in_workdir(mother, s.workdir);
                if (!QFileInfo(path).isFile()) fail(mother, QStringLiteral("файл не найден"));
                ReopenedTable m(ses, path, mother);
                if (write_mother(m.cursor(), s, true)) {
                    out.type2 = m.alias() + u'.' + s.field;
                    out.mother_written = true;
                    if (!child) history = history_row(ses, s.pclon, s.workdir, copy, true);
                }
            }
        } else if (keyed && result) {
            QString alias = mother;
            tables::Cursor* m = alias.isEmpty() ? nullptr : ses.cursor(alias);
            // When the mother's alias is not open, the result editor, but not its child twin,
            // tries parentable0 with .DBF removed, ORDERS.DBF becoming ORDERS, and then opens
            // file2 under that alias.
            if (!m && !child) {
                alias = s.parentable0;
                alias.remove(QStringLiteral(".DBF"));
                alias = alias.trimmed();
                if (!alias.isEmpty()) m = ses.cursor(alias);
                if (!m && !alias.isEmpty() && !s.file2.trimmed().isEmpty()) {
                    const QString path = in_workdir(s.file2, s.workdir);
                    try {
                        // Unlike a ReopenedTable, this one is not closed when the save ends, so a
                        // later save with the same parentable0 can find the alias still open.
                        m = &ses.use(path, {.alias = alias, .again = true, .area = 0});
                        m->set_buffering(tables::buffering::table);
                    } catch (const core::Error& e) {
                        fail(s.file2, e.message());
                    }
                }
                if (m) out.parentable = alias;
            }
            if (m) {
                const QString mfilter = m->filter_text();
                const QString morder = m->order_tag();
                if (!mfilter.isEmpty()) m->set_filter(QString());
                struct Back {
                    tables::Cursor* m;
                    QString f, o;
                    ~Back() {
                        try {
                            if (m->filter_text() != f) m->set_filter(f);
                            restore_order(*m, o);
                        } catch (const core::Error&) {}
                    }
                } back{m, mfilter, morder};
                // Only the first mother record with the key is written for a result, unlike the
                // table editors' whole run.
                if (write_mother(*m, s, false)) {
                    out.type2 = m->alias() + u'.' + s.field;
                    out.mother_written = true;
                    if (!child) history = history_row(ses, s.pclon, s.workdir, copy, false);
                }
            }
        }
        // One history row per save, also when the mother step wrote none.
        if (!history && !child && keyed && (s.stay || result))
            history = history_row(ses, s.pclon, s.workdir, copy, false);
        out.history = history;
        out.status = SaveOutcome::saved;
    } catch (const SaveFailure& f) {
        out.status = SaveOutcome::failed;
        out.message = f.message;
    } catch (const core::Error& e) {
        out.status = SaveOutcome::failed;
        out.message = failure_text(s.cselect, e.message());
    }
    // Runs for a failure after the grid's commit too, not just for a saved outcome.
    if (written) restore_grid();
    out.grid_written = written;
    return out;
}

}  // namespace editor
