/*
 * Turns records of the working-paper tree into what the tree panes need: node keys, picture names,
 * edit colours, search matching and a plain list of records. A search text goes through
 * search_patterns first and its result to matches_any, which upper-cases just the searched text
 * and so relies on patterns already in upper case. read_trud walks the caller's cursor, copies the
 * fields out and puts the record pointer back.
 */
#include "filetools/audit_nodes.h"

#include "tables/cursor.h"

#include <QHash>

namespace filetools {

QString node_key(qint64 cod) { return QString::number(cod) + u'_'; }

// The trailing "_" is required: "12_" gives 12, while "12", "ab_" and the root's "0_" give 0. A
// caller can't tell the root from a bad key by the result.
qint64 cod_of_key(const QString& key) {
    if (!key.endsWith(u'_')) return 0;
    bool ok = false;
    const qint64 n = key.chopped(1).toLongLong(&ok);
    return ok ? n : 0;
}

QString status_image(const QString& priz) {
    static const QHash<QChar, QString> images = {
        {u'D', QStringLiteral("Table")}, {u'V', QStringLiteral("Programm")}, {u'R', QStringLiteral("Programm")},
        {u'E', QStringLiteral("Excel")}, {u'W', QStringLiteral("Word")},     {u'F', QStringLiteral("Photo")},
        {u'X', QStringLiteral("File")},  {u'P', QStringLiteral("Collapse")}, {u'H', QStringLiteral("Help")},
        {u'B', QStringLiteral("Baza")},  {u'U', QStringLiteral("File")},     {u'N', QStringLiteral("Del")},
        {u'Y', QStringLiteral("Yes")},   {u'!', QStringLiteral("Noy")},      {u'A', QStringLiteral("Arxiv")},
        {u'K', QStringLiteral("pdf")},   {u'T', QStringLiteral("Text")},
    };
    const QString p = priz.trimmed().toUpper();
    // A text of two or more letters has no picture, even if its first letter has one; " d " is
    // trimmed and raised to "D" and gives "Table".
    return p.size() == 1 ? images.value(p.at(0)) : QString();
}

QColor edit_colour(double zakl) { return zakl == 0 ? QColor(255, 255, 255) : QColor(255, 208, 200); }

QStringList search_patterns(const QString& text, bool exact) {
    const QString t = text.trimmed().toUpper();
    // An empty text becomes one empty pattern, which every text contains, so an empty search box
    // matches all records. An empty list, in contrast, matches nothing.
    if (exact || !t.contains(u' ')) return {t};
    return t.split(u' ');
}

bool matches_any(const QString& text, const QStringList& upper_patterns) {
    if (upper_patterns.isEmpty()) return false;
    const QString u = text.toUpper();
    for (const QString& p : upper_patterns)
        if (u.contains(p)) return true;
    return false;
}

std::vector<TrudRecord> read_trud(tables::Cursor& c, bool texts) {
    auto at = [&](const char* n) { return c.field_index(QLatin1String(n)); };
    const int icod = at("cod"), iparent = at("parent"), iname = at("name"), ipriz = at("priz"), izakl = at("zakl"),
              itabl = at("tabl_str"), ifolder = at("folder");
    const int iprimech = texts ? at("primech") : -1, ititle2 = texts ? at("title2") : -1;
    auto text = [&](int i) { return i < 0 ? QString() : c.value(i).as_string(); };
    // Taken before the scan, which moves the pointer.
    const bool at_end = c.eof();
    const qint64 keep = c.recno();
    std::vector<TrudRecord> out;
    out.reserve(static_cast<size_t>(c.reccount()));
    c.scan(QString(), [&](tables::Cursor& r) {
        if (r.deleted()) return true;
        TrudRecord t;
        t.recno = r.recno();
        t.cod = icod < 0 ? 0 : r.value(icod).as_int();
        t.parent = iparent < 0 ? 0 : r.value(iparent).as_int();
        t.name = text(iname);
        t.primech = text(iprimech);
        t.title2 = text(ititle2);
        t.tabl_str = text(itabl);
        t.priz = text(ipriz).trimmed();
        t.zakl = izakl < 0 ? 0 : r.value(izakl).as_double();
        t.folder = ifolder >= 0 && r.value(ifolder).as_bool();
        out.push_back(std::move(t));
        return true;
    });
    if (at_end) {
        c.go_bottom();
        // Stepping past the last record restores the end position; in an empty table go_bottom is
        // already there, so no step is made.
        if (!c.eof()) c.skip(1);
    } else if (keep >= 1 && keep <= c.reccount())
        c.go(keep);
    return out;
}

}  // namespace filetools
