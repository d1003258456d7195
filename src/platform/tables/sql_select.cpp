// The SQLite text of a SELECT: the select list with its result names, FROM
// and joins, WHERE, GROUP BY, HAVING, DISTINCT, then the UNION parts, ORDER
// BY and TOP of the whole statement.

#include "tables/sql_run.h"

#include <QStringList>

#include <map>

namespace tables::sql::exec {

namespace {

// Result names keep at most ten characters and are upper-cased, so `customer_code` becomes
// `CUSTOMER_C`. Two different names can become equal here, and select_sql looks for duplicates
// only after all names have been built.
QString cut_name(const QString& n) { return n.left(10).toUpper(); }

// Names a column that has no AS. COUNT(customer) gives `CNT_CUSTOM`, cut at ten characters, and
// COUNT(*) gives `CNT`. The counter exp_no is shared by the unnamed aggregates and the other
// expressions: SUM(a*b) followed by a+b gives `SUM_1` and `EXP_2`.
QString default_name(const Node& n, const Translated& t, int& exp_no) {
    // The node kind is tested as well as the table, because the translation of MIN or MAX also
    // carries the table and field of its argument and must not take the bare field name.
    if (t.table && t.field >= 0 && (n.kind == NodeKind::Field || n.kind == NodeKind::Name))
        return t.table->cursor->field_name(t.field);
    if (n.kind == NodeKind::Call && n.name == QStringView(k_aggregate)) {
        const QString fn = n.path.value(0);
        if (n.args.empty()) return QStringLiteral("CNT");
        const Node& a = *n.args[0];
        QString base = fn == u"COUNT" ? QStringLiteral("CNT") : fn;
        if (a.kind == NodeKind::Field || a.kind == NodeKind::Name) return cut_name(base + u'_' + a.name);
        return QStringLiteral("%1_%2").arg(base).arg(++exp_no);
    }
    return QStringLiteral("EXP_%1").arg(++exp_no);
}

// Columns are known inside the SQL only by position, as `"_1"`, `"_2"` and so on. The names shown
// to the user never enter the text, so duplicates or odd characters in them cannot disturb the
// statement. The IN subquery in the translator relies on `"_1"` too.
QString result_ref(int pos) { return QStringLiteral("\"_%1\"").arg(pos); }

[[noreturn]] void fail_position(int pos) {
    fail(core::err::syntax, QStringLiteral("Номер столбца %1 вне списка.").arg(pos));
}

bool any_memo(const std::vector<Column>& cols) {
    for (const Column& c : cols)
        if (c.t.type == 'M') return true;
    return false;
}

}  // namespace

// The 1-based position of the result column by that name (the last of
// several), or pos when there is none.
int position_by_name(const std::vector<Column>& cols, const QString& name, int pos) {
    // The loop does not stop at the first match, which is what makes the last of several equal
    // names win.
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i].name.compare(name, Qt::CaseInsensitive) == 0) pos = static_cast<int>(i) + 1;
    return pos;
}

QString result_names(size_t n) {
    QStringList names;
    for (size_t i = 1; i <= n; ++i) names << result_ref(static_cast<int>(i));
    return names.join(u',');
}

QString group_without_memo(const std::vector<Column>& cols) {
    // For columns of types C, M and N the result is ` GROUP BY "_1","_3"`. When all columns are
    // memo there is no key left and the text is empty, so the callers can append it without a
    // test.
    QStringList keys;
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i].t.type != 'M') keys << result_ref(static_cast<int>(i) + 1);
    return keys.isEmpty() ? QString() : QStringLiteral(" GROUP BY ") + keys.join(u',');
}

// Translates one SELECT without its UNION parts, ORDER BY and TOP, which compose_select adds. The
// scope comes in empty of this query's tables and is filled here. It must outlive the call if the
// caller translates more expressions against it. cols may be null when the column descriptions are
// not wanted.
QString Translator::select_sql(const Select& s, Scope* sc, std::vector<Column>* cols) {
    const bool raw_here = want_raw;  // not for the subqueries translated below
    want_raw = false;
    // The tables must be in scope before any expression is translated, since names are resolved
    // against them. ON, WHERE and the select list can therefore name tables from the whole FROM
    // clause.
    for (const TableRef& ref : s.from) add_from(r_, *sc, ref);
    // The select list, with * and alias.* written out.
    struct Item {
        NodePtr node;
        QString as;
    };
    std::vector<Item> items;
    for (const SelectItem& it : s.items) {
        if (it.star.isEmpty()) {
            items.push_back({it.expr, it.as});
            continue;
        }
        bool any = false;
        // `*` takes the fields of all tables in FROM order. `alias.*` matches either the name used
        // in the query or the cursor's own alias, ignoring case.
        for (TableUse* u : sc->tables) {
            if (it.star != u"*" && u->user.compare(it.star, Qt::CaseInsensitive) != 0 &&
                u->cursor->alias().compare(it.star, Qt::CaseInsensitive) != 0)
                continue;
            any = true;
            for (int i = 0; i < u->cursor->field_count(); ++i) {
                auto f = std::make_shared<Node>();
                f->kind = NodeKind::Field;
                // The field is written with its table's name, so that a field name found in two
                // joined tables still leads to the right one.
                f->alias = u->user;
                f->name = u->cursor->field_name(i);
                items.push_back({f, {}});
            }
        }
        if (!any) fail_no_alias(it.star);
    }
    int exp_no = 0;
    QStringList exprs;
    std::vector<Column> out;
    for (const Item& it : items) {
        Column c;
        c.t = expr(*it.node, sc);
        // An aggregate such as MAX(price) keeps its source field for type information but is not
        // the field of one record, so it is left out here. Raw output, ORDER BY by source name and
        // the duplicate letters depend on this flag.
        c.from_field = c.t.table && c.t.field >= 0 && !c.t.aggregate;
        c.name = it.as.isEmpty() ? default_name(*it.node, c.t, exp_no) : cut_name(it.as);
        out.push_back(std::move(c));
        exprs << out.back().t.sql;
    }
    // Duplicate names: _a, _b, _c by the table the column comes from.
    std::map<QString, int> seen;
    // Counting ends before any renaming starts, so the first of two equal names gets its letter as
    // well.
    for (const Column& c : out) seen[c.name.toUpper()]++;
    std::map<QString, int> occurrence;
    for (Column& c : out) {
        const QString key = c.name.toUpper();
        if (seen[key] < 2) continue;
        // A column that is not a plain field takes the letter of its turn among the equal names.
        // For a plain field the place of its table in FROM replaces that: `a.id AS id, b.id AS id`
        // from a, b gives `ID_a` and `ID_b`.
        int letter = occurrence[key]++;
        if (c.from_field) {
            for (size_t k = 0; k < sc->tables.size(); ++k)
                if (sc->tables[k] == c.t.table) letter = static_cast<int>(k);
        }
        // Eight characters plus the underscore and the letter keep the name within the ten that
        // cut_name allows.
        c.name = c.name.left(8) + u'_' + QChar(u'a' + letter);
    }
    // Only where the rows go into record images: elsewhere the values are read
    // back from SQLite.
    if (raw_here && !s.distinct && s.group.empty() && !s.having && s.unions.empty() &&
        images_possible(out, r_.settings())) {
        bool any_aggregate = false;
        for (const Column& c : out) any_aggregate = any_aggregate || c.t.aggregate;
        for (size_t i = 0; !any_aggregate && i < out.size(); ++i) {
            Column& c = out[i];
            if (!c.from_field || c.t.table->src.overlaid) continue;
            const Field& f = c.t.table->cursor->file().field(c.t.field);
            if (f.nullable || !std::strchr("CNFDLIBYT", f.type)) continue;
            c.raw = true;
            // Only the emitted expression is replaced. c.t.sql still holds the real field, and
            // compose_select sorts by it when the column is raw.
            exprs[static_cast<qsizetype>(i)] = c.t.table->sql + QStringLiteral(".rowid");
        }
    }
    const bool memo = any_memo(out);
    QString sql = QStringLiteral("SELECT ");
    // With memo columns DISTINCT is left out here and done by the wrapper near the end of this
    // method.
    if (s.distinct && !memo) sql += QStringLiteral("DISTINCT ");
    for (qsizetype i = 0; i < exprs.size(); ++i) {
        if (i) sql += u',';
        sql += exprs[i] + QStringLiteral(" AS ") + result_ref(static_cast<int>(i) + 1);
    }
    if (!sc->tables.empty()) {
        sql += QStringLiteral(" FROM ");
        for (size_t k = 0; k < s.from.size(); ++k) {
            // Table k in the scope belongs to entry k of FROM. The join kind and the ON condition
            // are matched to the table by this index alone, so the two lists must keep the same
            // order.
            TableUse* u = sc->tables[k];
            const TableRef& ref = s.from[k];
            if (k) {
                switch (ref.join) {
                    case JoinKind::Comma: sql += QStringLiteral(", "); break;
                    case JoinKind::Inner: sql += QStringLiteral(" INNER JOIN "); break;
                    case JoinKind::Left: sql += QStringLiteral(" LEFT JOIN "); break;
                    case JoinKind::Right: sql += QStringLiteral(" RIGHT JOIN "); break;
                    case JoinKind::Full: sql += QStringLiteral(" FULL JOIN "); break;
                }
            }
            sql += from_item(*u);
            if (ref.on) {
                Translated on = expr(*ref.on, sc);
                sql += QStringLiteral(" ON ") + on.sql;
            }
        }
    }
    if (s.where) {
        Translated w = expr(*s.where, sc);
        // Type U is let through: it stands for a value whose type is not known before the rows are
        // read.
        if (w.type != 'L' && w.type != 'U')
            fail(core::err::type_mismatch, QStringLiteral("Условие WHERE не логическое."));
        sql += QStringLiteral(" WHERE ") + w.sql;
    }
    if (!s.group.empty()) {
        // By a result column (position or name), else by the expression.
        QStringList g;
        for (const OrderItem& o : s.group) {
            int pos = o.position;
            if (!o.expr) {
                if (pos < 1 || pos > static_cast<int>(out.size())) fail_position(pos);
            } else if (o.expr->kind == NodeKind::Name) {
                pos = position_by_name(out, o.expr->name, pos);
            }
            // Grouping by `"_2"` reuses the expression of the second result column. Anything that
            // is neither a position nor a result name is translated against the source tables.
            g << (pos > 0 ? result_ref(pos) : expr(*o.expr, sc).sql);
        }
        sql += QStringLiteral(" GROUP BY ") + g.join(u',');
    }
    if (s.having) sql += QStringLiteral(" HAVING ") + expr(*s.having, sc).sql;
    if (s.distinct && memo) {
        // Memo columns take no part in removing duplicates: a row for each
        // distinct rest, the first one met, in the order the rows come.
        const QString names = result_names(out.size());
        // When a query has a single min(), SQLite takes the plain columns from the row that holds
        // the minimum. The memo therefore comes from the first row of its group. The outer SELECT
        // then drops `"_first"`, which would otherwise count as one more result column.
        sql = QStringLiteral(
                  "SELECT %1 FROM (SELECT %1, min(\"_seq\") AS \"_first\" FROM "
                  "(SELECT *, row_number() OVER () AS \"_seq\" FROM (%2))%3 ORDER BY \"_first\")")
                  .arg(names, sql, group_without_memo(out));
    }
    if (cols) *cols = std::move(out);
    return sql;
}

// Builds the whole statement. The columns of the first SELECT describe the result, and cols must
// not be null here, because the UNION and ORDER BY steps read it.
QString compose_select(Run& r, Translator& tr, const Select& s, bool raw_wanted, std::vector<Column>* cols) {
    Scope sc;
    tr.want_raw = raw_wanted;
    QString sql = tr.select_sql(s, &sc, cols);
    // Each UNION part has its own scope, so equal aliases in different parts do not meet. The
    // vector gets its full size at once and the scopes do not move while they are in use.
    std::vector<Scope> more(s.unions.size());
    // With memo columns, the parts up to the last plain UNION are joined whole
    // and their duplicates removed over the other columns.
    size_t dedup_to = 0;
    // A plain UNION removes duplicates from everything to its left. For UNION, UNION ALL, UNION,
    // UNION ALL dedup_to becomes 3: the first three parts are joined with UNION ALL and grouped
    // once, and the fourth is appended afterwards with its duplicates kept.
    if (any_memo(*cols))
        for (size_t k = 0; k < s.unions.size(); ++k)
            if (!s.unions[k].all) dedup_to = k + 1;
    for (size_t k = 0; k < s.unions.size(); ++k) {
        std::vector<Column> part_cols;
        QString part = tr.select_sql(*s.unions[k].select, &more[k], &part_cols);
        if (part_cols.size() != cols->size())
            fail(core::err::syntax, QStringLiteral("Части UNION дают разное число столбцов."));
        sql += (s.unions[k].all || k < dedup_to ? QStringLiteral(" UNION ALL ") : QStringLiteral(" UNION ")) + part;
        if (k + 1 == dedup_to)
            sql =
                QStringLiteral("SELECT %1 FROM (%2)%3").arg(result_names(cols->size()), sql, group_without_memo(*cols));
    }
    if (!s.order.empty()) {
        QStringList o;
        for (const OrderItem& it : s.order) {
            int pos = it.position;
            // A result name is preferred to a source field of the same name; the search over
            // source fields below runs only when this one finds nothing.
            if (it.expr && it.expr->kind == NodeKind::Name) pos = position_by_name(*cols, it.expr->name, pos);
            if (it.expr && pos == 0 && (it.expr->kind == NodeKind::Field || it.expr->kind == NodeKind::Name)) {
                // A field of the source by name: the result column that shows it.
                for (size_t i = 0; i < cols->size(); ++i) {
                    const Column& c = (*cols)[i];
                    if (c.from_field &&
                        c.t.table->cursor->field_name(c.t.field).compare(it.expr->name, Qt::CaseInsensitive) == 0 &&
                        (it.expr->kind == NodeKind::Name ||
                         c.t.table->user.compare(it.expr->alias, Qt::CaseInsensitive) == 0)) {
                        // With `SELECT price AS cost ... ORDER BY price` no result column is
                        // called price, but column 1 shows that field, so the sort uses `"_1"`.
                        // This also lets a UNION be sorted by a source field name.
                        pos = static_cast<int>(i) + 1;
                        break;
                    }
                }
            }
            QString ref;
            if (pos > 0) {
                if (pos > static_cast<int>(cols->size())) fail_position(pos);
                const Column& oc = (*cols)[static_cast<size_t>(pos - 1)];
                // The alias of a raw column would sort by record number, so the field's own
                // expression is used instead.
                ref = (oc.raw ? oc.t.sql : result_ref(pos)) + collate_suffix(r, oc.t.type);
            } else {
                // SQLite accepts only result columns as sort terms of a compound SELECT, so a free
                // expression is refused before it gets that far.
                if (!s.unions.empty())
                    fail(core::err::syntax, QStringLiteral("ORDER BY в UNION — только по столбцам результата."));
                Translated x = tr.expr(*it.expr, &sc);
                ref = x.sql + collate_suffix(r, x.type);
            }
            o << ref + (it.desc ? QStringLiteral(" DESC") : QString());
        }
        sql += QStringLiteral(" ORDER BY ") + o.join(u',');
    }
    // TOP 0 gives `LIMIT 0`, and a negative value means that no TOP was given. The limit comes
    // last and so counts the rows of the finished, sorted statement, not those of one UNION part.
    if (s.top >= 0) sql += QStringLiteral(" LIMIT %1").arg(s.top);
    return sql;
}

}  // namespace tables::sql::exec
