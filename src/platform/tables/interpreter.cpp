// The interpreter for user-written query and program text.

#include "tables/interpreter.h"

#include "core/error.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "tables/expr_eval.h"
#include "tables/program_functions.h"
#include "tables/sql_executor.h"
#include "tables/sql_parser.h"

#include <QRegularExpression>
#include <QSet>

namespace tables {

namespace {

// Runs program text statement by statement against a data session. split_statements joins physical
// lines into numbered statements, and run_script hands each one to the first form that fits: area
// selection, SQL, SET, buffering calls, STORE or assignment; the rest is refused. The current
// session can change during a run, so run_script records what was open on first entering each
// session. From that it works out which cursors the run opened, reports them on success and closes
// them when the run is abandoned.
[[noreturn]] void refuse(const QString& what) {
    throw core::Error(core::err::syntax, QStringLiteral("Команда не поддерживается: %1").arg(what));
}

// The text before "&&" that is not inside a quoted literal.
QString strip_remark(const QString& line) {
    // A null quote means outside a literal. In x = "a && b" && note only the second && is a
    // remark, and the other kind of quote inside a literal does not close it.
    QChar quote;
    for (qsizetype i = 0; i < line.size(); ++i) {
        QChar c = line[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'&' && i + 1 < line.size() && line[i + 1] == u'&') {
            return line.left(i);
        }
    }
    return line;
}

QString first_word(const QString& s) {
    // Stops at the first character that is not a letter, digit or underscore, so text starting
    // with = gives an empty word.
    qsizetype i = 0;
    while (i < s.size() && (s[i].isLetterOrNumber() || s[i] == u'_')) ++i;
    return s.left(i).toUpper();
}

// Keywords cut to four letters or more.
bool word_is(const QString& w, const char* keyword) {
    const QLatin1String k(keyword);
    // SELE matches SELECT but SEL does not. Keywords of up to four letters, such as ON or FROM,
    // must match in full. The word must already be upper case, as first_word returns it.
    if (w.size() == k.size()) return w == k;
    return w.size() >= 4 && w.size() < k.size() && k.startsWith(w);
}

bool continues_sql(const QString& line, const QString& previous) {
    const QString w = first_word(line);
    static const char* words[] = {"FROM", "WHERE", "GROUP", "HAVING", "ORDER", "INTO", "UNION", "JOIN",
                                  "LEFT", "RIGHT", "FULL",  "INNER",  "ON",    "AND",  "OR"};
    for (const char* k : words)
        if (word_is(w, k)) return true;
    // INSERT INTO t (fields) on one line, its SELECT on the next: only when
    // the INSERT so far is exactly that, so a later "SELECT alias" line stays
    // a statement of its own.
    if (word_is(w, "SELECT")) {
        static const QRegularExpression insert_head(QStringLiteral("^INSERT\\s+INTO\\s+[^\\s(]+\\s*\\([^()]*\\)$"),
                                                    QRegularExpression::CaseInsensitiveOption);
        // previous is the whole statement joined so far, so once a SELECT has been added the
        // pattern no longer fits and another SELECT line starts a new statement.
        return insert_head.match(previous.trimmed()).hasMatch();
    }
    return false;
}

// Handles OFF INTO alias, which drops one relation, and TO with a list of pairs, which sets
// relations on the cursor in the selected area.
void set_relation(Session& s, const QString& args) {
    Cursor* parent = s.cursor(s.selected_area());
    if (!parent)
        throw core::Error(core::err::alias_not_found, QStringLiteral("Нет открытой таблицы в текущей области."));
    QString rest = args.trimmed();
    static const QRegularExpression off(QStringLiteral("^OFF\\s+INTO\\s+(\\w+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    auto m = off.match(rest);
    if (m.hasMatch()) {
        // Keep the parent's other relations.
        const QString child = m.captured(1);
        // The relations to keep are copied before clear_relations, because they are read back from
        // the parent itself. Numbering starts at 1 and ends at the first empty text.
        std::vector<std::pair<QString, QString>> keep;
        for (int n = 1; !parent->relation_text(n).isEmpty(); ++n)
            if (parent->relation_target(n).compare(child, Qt::CaseInsensitive) != 0)
                keep.emplace_back(parent->relation_text(n), parent->relation_target(n));
        parent->clear_relations();
        for (const auto& [key, target] : keep) parent->set_relation(key, target);
        return;
    }
    static const QRegularExpression to(
        QStringLiteral("^TO\\b(.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    m = to.match(rest);
    if (!m.hasMatch()) refuse(QStringLiteral("SET RELATION ") + rest);
    QString body = m.captured(1).trimmed();
    bool additive = false;
    static const QRegularExpression add(QStringLiteral("\\s+ADDITIVE$"), QRegularExpression::CaseInsensitiveOption);
    if (body.contains(add)) {
        additive = true;
        body.remove(add);
    }
    // Clearing comes before the empty test, so a bare SET RELATION TO removes all relations.
    if (!additive) parent->clear_relations();
    if (body.isEmpty()) return;
    // expr INTO alias [, expr INTO alias ...]
    static const QRegularExpression pair(
        QStringLiteral("^(.+?)\\s+INTO\\s+(\\w+)\\s*(?:,\\s*(.*))?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Each round takes one pair off the front: "id INTO items, code INTO codes" sets id to items
    // and leaves "code INTO codes". Splitting happens only after INTO and an alias, so commas
    // inside an expression such as STR(a, 5) stay with it.
    while (!body.isEmpty()) {
        auto p = pair.match(body);
        if (!p.hasMatch()) throw core::Error(core::err::syntax, QStringLiteral("Синтаксическая ошибка."));
        const QString child = p.captured(2);
        if (!s.used(child))
            throw core::Error(core::err::alias_not_found, QStringLiteral("Псевдоним %1 не найден.").arg(child));
        parent->set_relation(p.captured(1).trimmed(), child);
        body = p.captured(3).trimmed();
    }
}

// Finds the cursor a buffering call means: a number is an area, other values are read as an alias,
// and a missing argument means the selected area. The position i differs between the calls.
Cursor& alias_arg(Session& s, const std::vector<core::Value>& a, size_t i) {
    if (a.size() > i) {
        if (a[i].is_numeric()) {
            Cursor* c = s.cursor(static_cast<int>(a[i].as_int()));
            if (!c)
                throw core::Error(core::err::alias_not_found,
                                  QStringLiteral("Область %1 не занята.").arg(a[i].as_int()));
            return *c;
        }
        return s.get(a[i].as_string().trimmed());
    }
    Cursor* c = s.cursor(s.selected_area());
    if (!c) throw core::Error(core::err::alias_not_found, QStringLiteral("Нет открытой таблицы в текущей области."));
    return *c;
}

// CURSORSETPROP, TABLEUPDATE and TABLEREVERT written as statements.
bool buffering_call(Session& s, const QString& text) {
    // Returns false when the text is not one of the three calls, leaving it to the later forms.
    // The names must be written in full here.
    QString t = text.trimmed();
    if (t.startsWith(u'=')) t = t.mid(1).trimmed();
    const QString w = first_word(t);
    if (w != u"CURSORSETPROP" && w != u"TABLEUPDATE" && w != u"TABLEREVERT") return false;
    Expr e = Expr::parse(t);
    const Node& n = e.root();
    // Text that merely begins with a call, such as TABLEUPDATE() + 1, has another kind of root and
    // is a syntax error.
    if (n.kind != NodeKind::Call) throw core::Error(core::err::syntax, QStringLiteral("Синтаксическая ошибка."));
    std::vector<core::Value> a;
    Evaluator ev(&s, s.selected());
    // Only the arguments are evaluated; the call itself is carried out below on the cursor.
    for (const auto& x : n.args) a.push_back(ev.eval(*x));
    if (w == u"CURSORSETPROP") {
        if (a.size() < 2 || a[0].as_string().trimmed().compare(u"Buffering", Qt::CaseInsensitive) != 0) refuse(text);
        alias_arg(s, a, 2).set_buffering(static_cast<int>(a[1].as_int()));
    } else if (w == u"TABLEUPDATE") {
        const bool force = a.size() > 1 && a[1].as_bool();
        Cursor& c = alias_arg(s, a, 2);
        // A false result becomes an error, so the run does not continue as if the changes had been
        // written.
        if (!c.table_update(force))
            throw core::Error(core::err::record_locked,
                              QStringLiteral("Запись таблицы %1 изменена другим пользователем.").arg(c.alias()));
    } else {
        alias_arg(s, a, 1).table_revert();
    }
    return true;
}

void ensure_functions() {
    // Registers the function once per process, on the first run. It is marked as not deterministic
    // because each call is meant to give a new name.
    static bool done = false;
    if (done) return;
    done = true;
    register_function(QStringLiteral("UNIQUE_NAME"),
                      [](const std::vector<core::Value>&) { return core::Value::text(core::unique_name()); },
                      {.deterministic = false, .result_type = 'C', .min_args = 0, .max_args = 0});
}

}  // namespace

// Gives each statement the number of the line it starts on, counted from 1. A line joins the
// previous statement after a ";" or when it carries on an SQL statement by its first word, so
// "SELECT a" followed by "FROM t" is one statement.
std::vector<ScriptStatement> split_statements(const QString& text) {
    QString t = text;
    // Pairs are replaced before single returns; otherwise every CRLF would count as two lines and
    // shift the statement numbers.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    const QStringList lines = t.split(u'\n');
    std::vector<ScriptStatement> out;
    bool open = false;  // the last statement continues (";" at its end)
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // After a ";" a leading * is a multiplication carried over from the line before, not a
        // remark.
        if (line.trimmed().startsWith(u'*') && !open) continue;
        line = strip_remark(line).trimmed();
        if (line.isEmpty()) {
            // Leaves open as it was, so a continuation reaches across blank lines and lines
            // holding only an && remark.
            continue;
        }
        // Tested after the remark is cut, so a ";" followed by && text still continues the
        // statement.
        bool cont = line.endsWith(u';');
        if (cont) line = line.left(line.size() - 1).trimmed();
        const bool joins =
            !out.empty() && (open || (sql::starts_statement(out.back().text) && continues_sql(line, out.back().text)));
        if (joins)
            out.back().text += u' ' + line;
        else
            out.push_back({static_cast<int>(i) + 1, line});
        open = cont;
    }
    return out;
}

namespace {
// What was open in a session when the run first entered it.
struct OpenBefore {
    // Kept as an id and looked up again later, because the session may be gone by then.
    int session;
    QSet<QString> keys;  // "area:alias" in lower case
};
// Area and alias together identify a cursor, so the same alias opened in another area counts as
// new.
QString open_key(const Cursor* c) { return QStringLiteral("%1:%2").arg(c->area()).arg(c->alias().toLower()); }
void note_session(std::vector<OpenBefore>& seen, const Session& s) {
    // Only the first visit counts. Noting a session again on return would make the run's own
    // cursors look as if they had been open before.
    for (const OpenBefore& b : seen)
        if (b.session == s.id()) return;
    OpenBefore b{s.id(), {}};
    for (const Cursor* c : s.cursors()) b.keys.insert(open_key(c));
    seen.push_back(std::move(b));
}
}  // namespace

// Returns the last SQL result that is still open, the session the run ended in and the cursors it
// left open. Errors other than core::Abandon pass straight to the caller without closing anything.
ScriptOutcome run_script(Session& session, const QString& text, const QString& method) {
    ensure_functions();
    ScriptOutcome out;
    // Follows SET DATASESSION, so later statements work on the new session while the parameter
    // still names the first.
    Session* s = &session;
    out.session = s->id();
    std::vector<OpenBefore> before;
    note_session(before, *s);
    // What the run opened, in every session it went to, that is still open.
    auto opened_now = [&before] {
        std::vector<ScriptOutcome::Opened> made;
        for (const OpenBefore& b : before) {
            Session* ss = nullptr;
            try {
                ss = &tables::session(b.session);
            } catch (const core::Error&) {
                // The session no longer exists, so nothing opened in it is left to report.
                continue;
            }
            for (const Cursor* c : ss->cursors())
                if (!b.keys.contains(open_key(c))) made.push_back({b.session, c->alias()});
        }
        return made;
    };
    try {
        for (const ScriptStatement& st : split_statements(text)) {
            core::step(method, st.line, st.text, [&] {
                const QString w = first_word(st.text);
                const QString rest = st.text.mid(w.size()).trimmed();
                static const QRegularExpression lone(QStringLiteral("^(\\w+)$"));
                // Comes before the SQL test so that SELECT with a single word picks a work area:
                // "SELECT 3" by number, "SELECT items" by alias.
                if (word_is(w, "SELECT") && lone.match(rest).hasMatch()) {
                    bool number = false;
                    int area = rest.toInt(&number);
                    if (number)
                        s->select(area);
                    else
                        s->select(rest);
                    return;
                }
                if (sql::starts_statement(st.text)) {
                    sql::Outcome o = sql::run(*s, st.text);
                    // A statement without a result keeps the earlier one. The session is stored
                    // with the alias because s may move on afterwards.
                    if (!o.result_alias.isEmpty()) {
                        out.result_alias = o.result_alias;
                        out.result_session = s->id();
                    }
                    return;
                }
                if (w == u"SET") {
                    const QString what = first_word(rest);
                    const QString args = rest.mid(what.size()).trimmed();
                    if (word_is(what, "RELATION")) return set_relation(*s, args);
                    if (word_is(what, "DATASESSION")) {
                        static const QRegularExpression to(QStringLiteral("^TO\\s+(\\d+)$"),
                                                           QRegularExpression::CaseInsensitiveOption);
                        auto m = to.match(args);
                        if (!m.hasMatch())
                            throw core::Error(core::err::syntax, QStringLiteral("Синтаксическая ошибка."));
                        s = &tables::session(m.captured(1).toInt());
                        // Must come before any statement runs in the new session, or its older
                        // cursors would be taken as opened by the run.
                        note_session(before, *s);
                        s->make_current();
                        out.session = s->id();
                        return;
                    }
                    refuse(st.text);
                }
                if (buffering_call(*s, st.text)) return;
                if (word_is(w, "STORE")) {
                    // The first group is greedy, so the last TO separates the value from the
                    // names, and a TO inside the value stays there.
                    static const QRegularExpression store(QStringLiteral("^(.+)\\s+TO\\s+([\\w\\s,.]+)$"),
                                                          QRegularExpression::CaseInsensitiveOption);
                    auto m = store.match(rest);
                    if (!m.hasMatch()) throw core::Error(core::err::syntax, QStringLiteral("Синтаксическая ошибка."));
                    // Evaluated once, before the loop, so all the names receive the same value.
                    core::Value v = Expr::parse(m.captured(1)).eval(s, s->selected());
                    for (QString name : m.captured(2).split(u',')) {
                        name = name.trimmed();
                        if (name.startsWith(QStringLiteral("m."), Qt::CaseInsensitive)) name = name.mid(2);
                        core::vars().set(name, v);
                    }
                    return;
                }
                // The m. prefix is dropped from the name. The lookahead rejects a second =, so "a
                // == b" is not an assignment and ends in refuse.
                static const QRegularExpression assign(
                    QStringLiteral("^(?:m\\.)?([A-Za-z_\\x{0400}-\\x{04FF}][\\w]*)\\s*=(?!=)\\s*(.+)$"),
                    QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
                auto m = assign.match(st.text);
                if (m.hasMatch()) {
                    // The right side is evaluated before the variable is set, so n = n + 1 reads
                    // the old value.
                    core::Value v = Expr::parse(m.captured(2)).eval(s, s->selected());
                    core::vars().set(m.captured(1), v);
                    return;
                }
                refuse(st.text);
            });
        }
    } catch (const core::Abandon&) {
        // A stopped run leaves none of the tables and cursors it opened behind.
        for (const ScriptOutcome::Opened& o : opened_now()) {
            // Caught per cursor, so one failed close neither skips the others nor replaces the
            // Abandon that is rethrown.
            try {
                tables::session(o.session).close(o.alias);
            } catch (const core::Error&) {}
        }
        throw;
    }
    out.opened = opened_now();
    // A result that a later statement closed is no result.
    if (!out.result_alias.isEmpty()) {
        bool open = false;
        // A lookup that fails leaves open false, so a result in a vanished session is dropped like
        // a closed one.
        try {
            open = tables::session(out.result_session).used(out.result_alias);
        } catch (const core::Error&) {}
        if (!open) {
            out.result_alias.clear();
            out.result_session = 0;
        }
    }
    return out;
}

}  // namespace tables
