/*
 * Copies statement text from left to right in one pass, turning each parameter marker into a bare
 * question mark and noting its name. Quoted parts and comments are recognised first and copied
 * whole, so nothing inside them is taken for a marker. For example, a = ?m.id and b = :x becomes a
 * = ? and b = ?, with the names m.id and x.
 */
#include "server/statement_text.h"

namespace server {

namespace {

bool ident_start(QChar c) { return c.isLetter() || c == u'_'; }
bool ident_char(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Reads "name" or "name.name" from i; returns the end.
qsizetype read_name(const QString& s, qsizetype i) {
    const qsizetype n = s.size();
    qsizetype j = i;
    while (j < n && ident_char(s[j])) ++j;
    // One dot at most, and only before a letter or underscore: ?a.b.c yields a.b and leaves .c as
    // text.
    if (j + 1 < n && s[j] == u'.' && ident_start(s[j + 1])) {
        j += 1;
        while (j < n && ident_char(s[j])) ++j;
    }
    return j;
}

}  // namespace

StatementText parse_markers(const QString& s) {
    StatementText out;
    out.positional.reserve(s.size());
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c == u'\'' || c == u'"' || c == u'[') {
            const QChar close = c == u'[' ? u']' : c;
            qsizetype j = i + 1;
            while (j < n) {
                if (s[j] == close) {
                    // A doubled closing character is an escaped one, as in 'it''s', and does not
                    // end the quoted part; an unclosed part runs to the end of the text.
                    if (j + 1 < n && s[j + 1] == close) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            out.positional += QStringView(s).mid(i, j - i);
            i = j;
        } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            qsizetype j = i;
            while (j < n && s[j] != u'\n' && s[j] != u'\r') ++j;
            out.positional += QStringView(s).mid(i, j - i);
            i = j;
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const qsizetype e = s.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype j = e < 0 ? n : e + 2;
            out.positional += QStringView(s).mid(i, j - i);
            i = j;
        } else if (c == u'?') {
            if (i + 1 < n && ident_start(s[i + 1])) {
                const qsizetype j = read_name(s, i + 1);
                out.names << s.mid(i + 1, j - i - 1);
                i = j;
            } else {
                // The empty name keeps names level with the question marks; ?1 also lands here and
                // leaves the 1 as text.
                out.names << QString();
                ++i;
            }
            out.positional += u'?';
        } else if (c == u':' && i + 1 < n && ident_start(s[i + 1]) &&
                   (i == 0 || (s[i - 1] != u':' && !ident_char(s[i - 1])))) {
            // A colon right after a name character is not a marker, so a:b stays as it is.
            const qsizetype j = read_name(s, i + 1);
            out.names << s.mid(i + 1, j - i - 1);
            out.positional += u'?';
            i = j;
        } else if (c == u':' && i + 1 < n && s[i + 1] == u':') {
            out.positional += QStringLiteral("::");  // a cast, not a marker
            i += 2;
        } else {
            out.positional += c;
            ++i;
        }
    }
    return out;
}

}  // namespace server
