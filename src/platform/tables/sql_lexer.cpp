// The lexer of the SQL dialect: names, numbers, texts, dates, logicals,
// parameters and punctuation, each token with its place in the text.

#include "tables/sql_grammar.h"

#include <charconv>
#include <string>

namespace tables::sql::grammar {

namespace {

// Letters of any alphabet count, so Cyrillic names are read like Latin ones.
bool name_start(QChar c) { return c == u'_' || c.isLetter(); }
bool name_char(QChar c) { return c == u'_' || c.isLetterOrNumber(); }
// ASCII digits only, since std::from_chars reads no others.
bool digit(QChar c) { return c >= u'0' && c <= u'9'; }

// .T. .F. .Y. .N. .NULL. .AND. .OR. .NOT. at i (which holds the point)
bool dotted_word(const QString& s, qsizetype i) {
    // The longest word has four letters, so the search gives up after five instead of running
    // along a long name.
    qsizetype j = i + 1;
    while (j < s.size() && s[j].isLetter() && j - i <= 5) ++j;
    // Without the closing point it is no dotted word, and the point becomes a plain symbol.
    if (j >= s.size() || s[j] != u'.') return false;
    static const QStringList words{"T", "F", "Y", "N", "NULL", "AND", "OR", "NOT"};
    return words.contains(s.mid(i + 1, j - i - 1).toUpper());
}

}  // namespace

// One pass from left to right, one token a turn; the only normal way out is the End token. Each
// branch must move i past what it read, or the loop would not end.
std::vector<Tok> lex(const QString& s) {
    std::vector<Tok> out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    // Past the end this gives a null character, which is neither digit nor letter, so the branches
    // can look ahead without checking the length.
    auto at = [&](qsizetype k) { return k < n ? s[k] : QChar(); };
    while (true) {
        while (i < n && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\r' || s[i] == u'\n')) ++i;
        // ';' continues the statement on the next line.
        if (i < n && s[i] == u';') {
            qsizetype j = i + 1;
            while (j < n && (s[j] == u' ' || s[j] == u'\t')) ++j;
            // Also true at the very end, so a closing ';' leaves no token. Followed by anything
            // else on its line, it becomes a symbol.
            if (j >= n || s[j] == u'\r' || s[j] == u'\n') {
                i = j;
                continue;
            }
        }
        Tok t;
        t.pos = static_cast<int>(i);
        if (i >= n) {
            out.push_back(t);
            return out;
        }
        const QChar c = s[i];
        // True only when a name ends exactly here, with no blank between. It keeps the point in
        // a.t.b a separator instead of starting .T. A dotted word stores its text without the
        // points, so its length falls short and .AND..T. still reads as two words.
        const bool after_name =
            !out.empty() && out.back().kind == T::Name && out.back().pos + out.back().text.size() == i;
        if (digit(c) || (c == u'.' && digit(at(i + 1)))) {
            qsizetype b = i;
            while (digit(at(i))) ++i;
            int decimals = 0;
            // The point belongs to the number only before a digit: x=1.AND.y=2 gives 1 and then
            // AND.
            if (at(i) == u'.' && digit(at(i + 1))) {
                ++i;
                while (digit(at(i))) ++i, ++decimals;
            }
            // Without digits after it the e is left alone: 2e is the number 2 and the name e.
            if ((at(i) == u'e' || at(i) == u'E') &&
                (digit(at(i + 1)) || ((at(i + 1) == u'+' || at(i + 1) == u'-') && digit(at(i + 2))))) {
                // Passes the e and the sign or first digit; the loop takes the remaining digits.
                i += 2;
                while (digit(at(i))) ++i;
                decimals = -1;
            }
            std::string digits = s.mid(b, i - b).toStdString();
            double v = 0;
            // Reads a decimal point whatever the locale. A number out of range, such as 1e999,
            // ends as a syntax error.
            auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
            if (r.ec != std::errc()) syntax_error();
            t.kind = T::Number;
            // 12.50 carries 2 decimals. The cap of 18 limits that count, not the value v.
            t.value = core::Value::number(v, -1, decimals > 18 ? 18 : decimals);
        } else if (name_start(c)) {
            qsizetype b = i;
            while (i < n && name_char(s[i])) ++i;
            t.kind = T::Name;
            t.text = s.mid(b, i - b);
            // Keywords are compared in this form; text keeps the writing, and its length is what
            // after_name measures.
            t.upper = t.text.toUpper();
        } else if (c == u'\'' || c == u'"' || (c == u'[' && !after_name)) {
            // A text ends at the first closing sign, with no escapes; one that holds an apostrophe
            // can be written "it's" or [it's].
            QChar close = c == u'[' ? u']' : c;
            qsizetype j = s.indexOf(close, i + 1);
            if (j < 0) syntax_error();
            t.kind = T::String;
            t.value = core::Value::text(s.mid(i + 1, j - i - 1));
            i = j + 1;
        } else if (c == u'{') {
            qsizetype j = s.indexOf(u'}', i + 1);
            if (j < 0) syntax_error();
            // The expression parser reads date literals.
            Expr e = Expr::parse(s.mid(i, j - i + 1));
            // Braces must hold a constant; anything the expression parser reads as a field, call
            // or operation is refused.
            if (e.root().kind != NodeKind::Literal) syntax_error();
            t.kind = T::Date;
            t.value = e.root().value;
            i = j + 1;
        } else if (c == u'.' && at(i + 1).isLetter() && !after_name && dotted_word(s, i)) {
            // dotted_word has checked the shape, so the letters end at the closing point.
            qsizetype j = i + 1;
            while (j < n && s[j].isLetter()) ++j;
            QString w = s.mid(i + 1, j - i - 1).toUpper();
            i = j + 1;
            // .AND., .OR. and .NOT. fall through to the last branch and become Names, so the
            // parser meets them as the bare keywords.
            if (w == u"T" || w == u"Y")
                t.kind = T::Logical, t.value = core::Value::logical(true);
            else if (w == u"F" || w == u"N")
                t.kind = T::Logical, t.value = core::Value::logical(false);
            else if (w == u"NULL")
                t.kind = T::Null;
            else
                t.kind = T::Name, t.text = w, t.upper = w;
        } else if (c == u'?') {
            ++i;
            // The name is stored without the question mark and may hold points, as in ?m.total; a
            // blank right after the mark is an error.
            qsizetype b = i;
            while (i < n && (name_char(s[i]) || s[i] == u'.')) ++i;
            if (i == b) syntax_error();
            t.kind = T::Param;
            t.text = s.mid(b, i - b);
        } else {
            static const char16_t* two[] = {u"==", u"<>", u"!=", u"<=", u">=", u"->", u"**"};
            t.kind = T::Punct;
            // Pairs are tried before single characters, or <= would come out as < and =. With a
            // blank between, they stay two tokens.
            for (const char16_t* p : two) {
                if (c == p[0] && at(i + 1) == p[1]) {
                    t.text = QString::fromUtf16(p, 2);
                    break;
                }
            }
            if (t.text.isEmpty()) {
                if (QStringLiteral("(),.*+-/^%=#<>$!;]").contains(c))
                    t.text = QString(c);
                else
                    syntax_error();
            }
            i += t.text.size();
        }
        out.push_back(std::move(t));
    }
}

// Keywords may be cut to four letters.
bool kw_match(const QString& upper, const char* word) {
    const qsizetype wl = static_cast<qsizetype>(strlen(word));
    // A word of full length must match exactly; this is the only way to match words shorter than
    // four letters, such as IN or BY.
    if (upper.size() == wl) return upper == QLatin1String(word);
    // For SELECT, SELE and SELEC pass; SEL is too short and SELECTED too long.
    if (upper.size() < 4 || upper.size() > wl) return false;
    return QLatin1String(word).startsWith(upper);
}

// The declaration in the header gives this const array external linkage and fixes its length at
// 32, which the list has to match.
const char* const k_clause_words[] = {
    "FROM",     "WHERE",     "GROUP",    "HAVING", "ORDER", "INTO", "UNION", "JOIN",   "LEFT",    "RIGHT",  "FULL",
    "INNER",    "OUTER",     "ON",       "AS",     "ASC",   "DESC", "SET",   "VALUES", "BY",      "SELECT", "TOP",
    "DISTINCT", "READWRITE", "NOFILTER", "AND",    "OR",    "NOT",  "LIKE",  "IN",     "BETWEEN", "IS"};

}  // namespace tables::sql::grammar
