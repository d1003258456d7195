/*
 * Stands between a file search and the window: found entries become list texts, are kept as rows
 * of a cursor, read back and narrowed by a filter, and a list item is traced back to its entries.
 * The cursor is the shared state: make_list_cursor fills it under an alias, and the reading
 * functions answer nullopt while that alias is not open. A list can be shorter than its entries,
 * so positions in the two need not agree.
 */
#include "filetools/file_list.h"

#include "core/wildcard.h"
#include "tables/session.h"

namespace filetools {

QStringList listed_paths(const std::vector<FoundEntry>& entries, const QString& folder_text, quint32 exclude) {
    QStringList out;
    const QString folder = folder_text.trimmed();
    for (const FoundEntry& e : entries) {
        if (e.attributes & exclude) continue;
        QString p = (e.folder + e.name).trimmed();
        if (p.endsWith(u"/.") || p == u".") continue;
        if (p.endsWith(u"/..")) {
            // Example: "/a/b/.." becomes "/a/b/". The comparison with folder below then drops it
            // when the folder was typed as "/a/b/", but not for "/a/b".
            p.chop(2);  // the folder itself, with its closing separator
        } else if (!p.contains(u'.') && !p.endsWith(u'/')) {
            // The point may stand anywhere in the path: "/a/readme" is dropped, "/a.d/readme" is
            // listed.
            continue;
        }
        if (p == folder) continue;
        out << p;
    }
    return out;
}

QString count_text(qint64 n) { return QString::number(n).rightJustified(5, u' '); }

void make_list_cursor(int session, const QString& alias, const QStringList& names) {
    tables::Session& s = tables::session(session);
    tables::Cursor& c = s.create_cursor(alias, {tables::make_field(QStringLiteral("num"), 'N', 10),
                                                tables::make_field(QStringLiteral("name"), 'C', 250)});
    tables::Cursor::Appender add(c);
    qint64 num = 0;
    for (const QString& n : names)
        add.add({core::Value::number(static_cast<double>(++num), 10, 0), core::Value::text(n)});
    add.flush();
}

std::optional<QStringList> list_cursor_names(int session, const QString& alias) {
    tables::Cursor* c = tables::session(session).cursor(alias);
    if (!c) return std::nullopt;
    QStringList out;
    const int name = c->field_or_throw(QStringLiteral("name"));
    c->scan({}, [&](tables::Cursor& row) {
        out << row.value(name).as_string().trimmed();
        return true;
    });
    return out;
}

std::optional<QStringList> filter_found(int session, const QString& alias, const QString& text) {
    std::optional<QStringList> all = list_cursor_names(session, alias);
    if (!all) return std::nullopt;
    // An empty text gives "%%", which matches every name. A "%" or "_" typed by the user works as
    // a wildcard too.
    const QString pat = u'%' + text.trimmed().toUpper() + u'%';
    QStringList out;
    for (const QString& n : *all) {
        const QString subject = n.toUpper();
        if (core::wildcard_match<QChar>(
                pat.constData(), pat.size(), subject.size(), [&](qsizetype i) { return subject.at(i); }, QChar(u'%'),
                QChar(u'_')))
            out << n;
    }
    return out;
}

ClickPreview click_preview(const QString& item) {
    const qsizetype dot = item.lastIndexOf(u'.');
    if (dot < 0) return ClickPreview::Other;
    const QString ext = item.mid(dot + 1).toLower();
    // Compares beginnings, so "doc" already covers "docx", and "h" takes in "hpp" as well.
    auto begins_with_one = [&](std::initializer_list<const char16_t*> list) {
        for (const char16_t* e : list)
            if (ext.startsWith(QStringView(e))) return true;
        return false;
    };
    if (begins_with_one({u"bmp", u"tiff", u"tif", u"jpg"})) return ClickPreview::Picture;
    if (begins_with_one({u"rtf", u"txt", u"doc", u"docx", u"prg", u"h"})) return ClickPreview::Text;
    return ClickPreview::Other;
}

std::vector<qsizetype> entries_to_edit(const std::vector<FoundEntry>& entries, const QStringList& items,
                                       const std::vector<int>& selected, int current,
                                       const std::function<bool(const QString&)>& exists) {
    std::vector<qsizetype> out;
    if (entries.empty() || items.isEmpty() || current < 0 || current >= items.size()) return out;
    auto path_of = [&](qsizetype i) { return entries[i].folder + entries[i].name; };
    const auto n = static_cast<qsizetype>(entries.size());
    for (int pos : selected) {
        if (pos < 0 || pos >= items.size()) continue;
        const QString& text = items[pos];
        if (!exists(text)) continue;
        // listed_paths only drops entries, so an item's entry does not stand before the item's own
        // position. A common beginning is enough: "/a/x.txt" also brings in "/a/x.txt.bak".
        for (qsizetype i = pos; i < n; ++i)
            if (path_of(i).startsWith(text)) out.push_back(i);
    }
    const QString& cur = items[current];
    // Equal counts are taken to mean equal positions. Otherwise the first entry whose path begins
    // with the text decides, and the search ends there.
    if (n == items.size() && exists(cur)) {
        out.push_back(current);
    } else {
        for (qsizetype i = 0; i < n; ++i)
            if (path_of(i).startsWith(cur)) {
                if (exists(cur)) out.push_back(i);
                break;
            }
    }
    return out;
}

}  // namespace filetools
