/*
 * Reads and edits ODBC connection strings of the form "key=value;key=value". A single scanner,
 * pieces(), cuts the string and records where each value lies in the raw text; lookups use the
 * decoded values, while edits splice the raw text by those positions and so leave the other parts
 * as they were written. Values put in go through write_value(), which adds braces where the
 * scanner would otherwise misread them. The table references at the end carry such a string,
 * without its password, together with a table name.
 */
#include "server/connection_string.h"

namespace server {

namespace {

// One "key=value" piece with where its value lies in the raw text.
struct Piece {
    QString key, value;
    // Positions index the raw string. value_start is just after "=", so the span up to end
    // includes braces and blanks that value may lack.
    qsizetype start = 0, value_start = 0, end = 0;  // end: index of ";" or the length
    bool has_eq = false;
};

// Each turn takes one piece up to its ";" and goes on after it. A trailing ";" adds no piece, but
// ";;" yields an empty one, which the callers have to tolerate.
QList<Piece> pieces(const QString& s) {
    QList<Piece> out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        Piece p;
        p.start = i;
        qsizetype j = i;
        while (j < n && s[j] != u'=' && s[j] != u';') ++j;
        p.key = s.mid(i, j - i).trimmed();
        if (j < n && s[j] == u'=') {
            p.has_eq = true;
            ++j;
            p.value_start = j;
            qsizetype k = j;
            while (k < n && s[k] == u' ') ++k;
            // Only a brace that comes first, after optional blanks, opens a quoted value;
            // elsewhere it is an ordinary character.
            if (k < n && s[k] == u'{') {
                // Braced value: "}}" stands for "}"; it ends at the lone "}".
                QString v;
                qsizetype m = k + 1;
                bool closed = false;
                while (m < n) {
                    if (s[m] == u'}') {
                        // "{a}}b}" is read as "a}b": the doubled brace gives one character and the
                        // single one closes the value.
                        if (m + 1 < n && s[m + 1] == u'}') {
                            v += u'}';
                            m += 2;
                            continue;
                        }
                        closed = true;
                        ++m;
                        break;
                    }
                    v += s[m++];
                }
                // Text between the closing brace and the next ";" is left out of the value but
                // stays in the span, so replacing the value removes it too.
                if (closed) {
                    while (m < n && s[m] != u';') ++m;
                    p.value = v;
                    p.end = m;
                } else {
                    // An unclosed brace: taken literally up to the next ";".
                    m = j;
                    while (m < n && s[m] != u';') ++m;
                    p.value = s.mid(j, m - j);
                    p.end = m;
                }
            } else {
                qsizetype m = j;
                while (m < n && s[m] != u';') ++m;
                p.value = s.mid(j, m - j);
                p.end = m;
            }
        } else {
            p.value_start = j;
            p.end = j;
        }
        out.push_back(p);
        i = p.end + 1;
    }
    return out;
}

bool is_password_key(const QString& key) {
    return key.compare(u"pwd", Qt::CaseInsensitive) == 0 || key.compare(u"password", Qt::CaseInsensitive) == 0;
}

// A ";" would end the value early, and blanks at the edges are kept only inside braces.
bool needs_braces(const QString& v) {
    return v.contains(u';') || v.contains(u'{') || v.contains(u'}') ||
           (!v.isEmpty() && (v.front() == u' ' || v.back() == u' '));
}

QString write_value(const QString& v) {
    if (!needs_braces(v)) return v;
    QString out = QStringLiteral("{");
    // Closing braces are doubled so that pieces() reads the same value back: "a;b}" becomes
    // "{a;b}}}".
    for (QChar c : v) {
        out += c;
        if (c == u'}') out += u'}';
    }
    out += u'}';
    return out;
}

}  // namespace

ConnectionParts parse_connection_string(const QString& s) {
    ConnectionParts out;
    for (const Piece& p : pieces(s)) {
        // Empty pieces are dropped. Text without "=" is kept under an empty key, which
        // join_connection_string writes back as bare text.
        if (!p.has_eq && p.key.isEmpty()) continue;
        out.push_back({p.has_eq ? p.key : QString(), p.has_eq ? p.value : p.key});
    }
    return out;
}

QString join_connection_string(const ConnectionParts& parts) {
    QStringList out;
    for (const auto& [k, v] : parts) out << (k.isEmpty() ? v : k + u'=' + write_value(v));
    return out.join(u';');
}

QString connection_value(const QString& s, const QString& key) {
    for (const Piece& p : pieces(s))
        if (p.has_eq && p.key.compare(key, Qt::CaseInsensitive) == 0) return p.value;
    return {};
}

bool has_connection_key(const QString& s, const QString& key) {
    for (const Piece& p : pieces(s))
        if (p.has_eq && p.key.compare(key, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Only the first matching value is replaced, and everything around it is copied unchanged: setting
// uid to "c" in "server=a;uid=b" gives "server=a;uid=c". A missing key is appended at the end.
QString with_connection_value(const QString& s, const QString& key, const QString& value) {
    for (const Piece& p : pieces(s)) {
        if (p.has_eq && p.key.compare(key, Qt::CaseInsensitive) == 0)
            return s.left(p.value_start) + write_value(value) + s.mid(p.end);
    }
    QString out = s;
    if (!out.isEmpty() && !out.endsWith(u';')) out += u';';
    return out + key + u'=' + write_value(value);
}

QString build_connection_string(const QString& server, const QString& login, const QString& password,
                                const QString& database) {
    return QStringLiteral("DRIVER=SQL Server;server=") + write_value(server) + QStringLiteral(";uid=") +
           write_value(login) + QStringLiteral(";pwd=") + write_value(password) + QStringLiteral(";database=") +
           write_value(database.trimmed());
}

QString database_of(const QString& s) { return connection_value(s, QStringLiteral("database")); }

QString mask_password(const QString& s) {
    QString out = s;
    // Right to left, so earlier spans keep their places.
    const QList<Piece> ps = pieces(s);
    for (auto it = ps.crbegin(); it != ps.crend(); ++it) {
        if (!it->has_eq || !is_password_key(it->key)) continue;
        const qsizetype len = it->end - it->value_start;
        // The stars cover the raw span, braces included, so "pwd={a;b};uid=x" becomes
        // "pwd=*****;uid=x". The length is unchanged.
        out.replace(it->value_start, len, QString(len, u'*'));
    }
    return out;
}

QString strip_password(const QString& s) {
    QString out = s;
    const QList<Piece> ps = pieces(s);
    // Removal shortens the string, so it also goes from the right. "uid=a;pwd=b;server=c" becomes
    // "uid=a;server=c", and "uid=a;pwd=b" becomes "uid=a".
    for (auto it = ps.crbegin(); it != ps.crend(); ++it) {
        if (!it->has_eq || !is_password_key(it->key)) continue;
        // The piece and the ";" that ends it; a last piece takes the ";" before it.
        qsizetype from = it->start, to = it->end;
        if (to < out.size())
            ++to;
        else if (from > 0)
            --from;
        out.remove(from, to - from);
    }
    return out;
}

QString with_password(const QString& s, const QString& password) {
    for (const Piece& p : pieces(s))
        if (p.has_eq && is_password_key(p.key)) return s.left(p.value_start) + write_value(password) + s.mid(p.end);
    // No password part: it goes where the import window puts it, after the login.
    QStringList raw;
    bool placed = false;
    for (const Piece& p : pieces(s)) {
        // Pieces are copied raw, so braces survive. Adding "p" to "server=a;uid=b;database=c"
        // gives "server=a;uid=b;pwd=p;database=c"; without a uid the password goes last.
        raw << s.mid(p.start, p.end - p.start);
        if (!placed && p.has_eq && p.key.compare(u"uid", Qt::CaseInsensitive) == 0) {
            raw << QStringLiteral("pwd=") + write_value(password);
            placed = true;
        }
    }
    if (!placed) raw << QStringLiteral("pwd=") + write_value(password);
    return raw.join(u';');
}

static const QString table_mark = QStringLiteral("-таблица-");

QString table_reference(const QString& connection_string, const QString& table) {
    // The password is removed before the string becomes part of a reference, so whoever connects
    // from one has to supply it separately.
    return strip_password(connection_string) + QStringLiteral(" ") + table_mark + table;
}

TableReference split_table_reference(const QString& reference) {
    TableReference r;
    // The first mark divides the two halves, and everything after it is the table name. Without a
    // mark the result is returned as constructed.
    const qsizetype at = reference.indexOf(table_mark);
    if (at < 0) return r;
    r.connection_string = reference.left(at);
    r.table = reference.mid(at + table_mark.size());
    r.valid = true;
    return r;
}

}  // namespace server
