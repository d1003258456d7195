// Which records the tree window shows: the search of the audit file and the
// register, the status filter and the widening by descendants and ancestors.
#include "filetools/tree_window.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace filetools {

namespace {

// How far the tree widens the found records, each way.
constexpr int levels = 19;

struct Collected {
    const TrudRecord* rec;
    QString name;
};

QString level_text(const TrudRecord& r) {
    const QString n = r.name.trimmed();
    return n.isEmpty() ? r.tabl_str.trimmed() : n;
}

}  // namespace

const QStringList& status_texts() {
    static const QStringList texts = {
        QStringLiteral("все записи"),
        QStringLiteral("на рассмотрении"),
        QStringLiteral("на контроле/в работе"),
        QStringLiteral("для сведения"),
        QStringLiteral("рекомендации"),
        QStringLiteral("фото"),
        QStringLiteral("нет (нет в наличии,не нужно, отрицание,нет таких операций,нет таких фактов)"),
        QStringLiteral("да (есть в наличии, сделано, положительное,соответствует свк,нарушений нет)"),
        QStringLiteral("да (сделано,есть нарушения)"),
        QStringLiteral("процедура/страничка"),
        QStringLiteral("файл/узел файлов"),
        QStringLiteral("pdf"),
    };
    return texts;
}

QString status_letter(const QString& text) {
    static const char* letters[] = {"", "H", "B", "T", "D", "F", "N", "Y", "!", "R", "U", "K"};
    const int i = static_cast<int>(status_texts().indexOf(text));
    return i < 0 ? QString() : QLatin1String(letters[i]);
}

std::vector<TreeRow> select_tree_rows(const std::vector<TrudRecord>& records, const std::vector<RegisterRow>& reg,
                                      const TreeQuery& q) {
    const bool blank = q.text.trimmed().isEmpty();
    const QString letter = q.priz.trimmed();

    // Found records, one per cod in ascending cod.
    QHash<qint64, const TrudRecord*> by_cod;
    QHash<qint64, std::vector<const TrudRecord*>> by_parent;
    for (const TrudRecord& r : records) {
        if (!by_cod.contains(r.cod)) by_cod.insert(r.cod, &r);
        by_parent[r.parent].push_back(&r);
    }
    std::vector<const TrudRecord*> found;
    if (blank) {
        for (const TrudRecord& r : records)
            if (by_cod.value(r.cod) == &r) found.push_back(&r);
    } else {
        const QStringList patterns = search_patterns(q.text, q.exact);
        QSet<qint64> hit;
        for (const TrudRecord& r : records)
            if (matches_any(r.name, patterns) || matches_any(r.primech, patterns) || matches_any(r.title2, patterns))
                hit.insert(r.cod);
        for (const RegisterRow& g : reg)
            if (by_cod.contains(g.cod) &&
                (matches_any(g.sfile2, patterns) || matches_any(g.sproc, patterns) || matches_any(g.nar, patterns)))
                hit.insert(g.cod);
        for (qint64 cod : hit) found.push_back(by_cod.value(cod));
    }
    std::sort(found.begin(), found.end(), [](const TrudRecord* a, const TrudRecord* b) { return a->cod < b->cod; });

    std::vector<Collected> collected;
    if (blank && letter.isEmpty()) {
        for (const TrudRecord* r : found) collected.push_back({r, r->name});
    } else {
        // The start set: a search keeps the status exactly, a blank text takes
        // the statuses that begin with the letter.
        std::vector<const TrudRecord*> start;
        for (const TrudRecord* r : found) {
            if (!letter.isEmpty()) {
                const bool keep = blank ? r->priz.trimmed().startsWith(letter, Qt::CaseInsensitive)
                                        : r->priz.trimmed().compare(letter, Qt::CaseInsensitive) == 0;
                if (!keep) continue;
            }
            start.push_back(r);
            collected.push_back({r, r->name});
        }
        // Down: the records whose parent is a record of the level before.
        std::vector<const TrudRecord*> level = start;
        for (int i = 0; i < levels; ++i) {
            std::vector<const TrudRecord*> next;
            QSet<qint64> seen;
            for (const TrudRecord* r : level) {
                if (seen.contains(r->cod)) continue;
                seen.insert(r->cod);
                auto it = by_parent.constFind(r->cod);
                if (it != by_parent.constEnd()) next.insert(next.end(), it->begin(), it->end());
            }
            for (const TrudRecord* r : next) collected.push_back({r, level_text(*r)});
            level = std::move(next);
        }
        // Up: the records whose cod is the parent of a record of the level before.
        level = start;
        for (int i = 0; i < levels; ++i) {
            std::vector<const TrudRecord*> next;
            QSet<qint64> seen;
            for (const TrudRecord* r : level) {
                if (seen.contains(r->parent)) continue;
                seen.insert(r->parent);
                if (const TrudRecord* p = by_cod.value(r->parent)) next.push_back(p);
            }
            for (const TrudRecord* r : next) collected.push_back({r, level_text(*r)});
            level = std::move(next);
        }
    }

    // One row per (parent, cod); a record found and reached both shows its
    // register text when its own name is blank.
    QHash<QPair<qint64, qint64>, size_t> at;
    std::vector<TreeRow> rows;
    rows.reserve(collected.size());
    for (const Collected& c : collected) {
        const QPair<qint64, qint64> k(c.rec->parent, c.rec->cod);
        if (auto it = at.constFind(k); it != at.constEnd()) {
            TreeRow& row = rows[*it];
            if (row.name.trimmed().isEmpty()) row.name = c.name;
            continue;
        }
        at.insert(k, rows.size());
        rows.push_back({c.rec->parent, c.rec->cod, c.name, c.rec->priz, c.rec->zakl, false});
    }
    std::sort(rows.begin(), rows.end(), [](const TreeRow& a, const TreeRow& b) {
        return a.parent != b.parent ? a.parent < b.parent : a.cod < b.cod;
    });
    return rows;
}

}  // namespace filetools
