/*
 * Reads finished condition text back through the engine's parser. One shared step parses the text,
 * walks the tree for LIKE calls with a literal pattern and sorts them by position; the caption and
 * the word split both build on that list. The tree gives the meaning, but the kind of quoting and
 * the exact extent of a call are taken from the source text at the node's position, so the text
 * and the tree must belong together. Text that does not parse yields no patterns. The fall-back
 * after an empty selection is separate and just compares strings.
 */
#include "grid/filter_reading.h"

#include "core/conv.h"
#include "core/error.h"
#include "grid/filter_text.h"
#include "tables/expr.h"

#include <algorithm>

namespace grid {

namespace {

bool name_char(QChar c) { return c == u'_' || c.isLetterOrNumber(); }

// An opening bracket that reads as a string (not an array subscript): the
// lexer's rule, a bracket right after a name is a subscript.
bool string_bracket(const QString& s, qsizetype i) {
    // Walks back over the name characters before the bracket. In "a[1]" the run starts with a
    // letter, so it is a subscript; in "LIKE([" there is no run, and in "5[" it starts with a
    // digit, so both open a string.
    qsizetype j = i;
    while (j > 0 && name_char(s[j - 1])) --j;
    return j == i || !(s[j] == u'_' || s[j].isLetter());
}

// Indexes into the condition text, with close on the parenthesis itself; comma stays -1 for a call
// with a single argument.
struct call_span {
    qsizetype open = -1, comma = -1, close = -1;
};

// The parentheses and the first top-level comma of the call whose name starts at pos.
std::optional<call_span> span_of_call(const QString& s, qsizetype pos) {
    qsizetype i = pos;
    while (i < s.size() && name_char(s[i])) ++i;
    while (i < s.size() && s[i] == u' ') ++i;
    if (i >= s.size() || s[i] != u'(') return std::nullopt;
    call_span sp;
    sp.open = i;
    int depth = 0;
    for (; i < s.size(); ++i) {
        QChar c = s[i];
        // Strings are jumped over whole, so commas and parentheses inside them do not count. In
        // "LIKE([*a,b*],UPPER(f))" the scan goes from 5 to 11, takes the comma at 12 and closes at
        // 21, giving open 4, comma 12, close 21.
        if (c == u'\'' || c == u'"' || (c == u'[' && string_bracket(s, i))) {
            qsizetype j = s.indexOf(c == u'[' ? QChar(u']') : c, i + 1);
            if (j < 0) return std::nullopt;
            i = j;
        } else if (c == u'(' || c == u'[') {
            ++depth;
        } else if (c == u')' || c == u']') {
            if (--depth == 0) {
                sp.close = i;
                return sp;
            }
        } else if (c == u',' && depth == 1 && sp.comma < 0) {
            sp.comma = i;
        }
    }
    return std::nullopt;
}

struct found_like {
    // Points into the parsed tree, so it is valid only while the Expr that holds the tree lives.
    const tables::Node* node;
    like_pattern p;
};

void collect(const tables::Node& n, bool negated, const QString& text, std::vector<found_like>& out) {
    if (n.kind == tables::NodeKind::Call && n.name.compare(u"LIKE", Qt::CaseInsensitive) == 0 && n.args.size() == 2 &&
        n.args[0]->kind == tables::NodeKind::Literal && n.args[0]->value.is_text()) {
        like_pattern p;
        p.pattern = n.args[0]->value.as_string();
        p.negated = negated;
        // The node's value holds the pattern without its delimiters, so the text is looked at to
        // see whether a square bracket opened it.
        if (auto sp = span_of_call(text, n.pos)) {
            qsizetype i = sp->open + 1;
            while (i < text.size() && text[i] == u' ') ++i;
            p.bracketed = i < text.size() && text[i] == u'[';
        }
        out.push_back({&n, p});
    }
    const bool under_not = n.kind == tables::NodeKind::Unary && n.op == tables::Op::Not;
    // Each "!" flips the state for everything below it, so a double negation counts as not
    // negated.
    for (const auto& a : n.args) collect(*a, under_not ? !negated : negated, text, out);
}

// The caller supplies holder because the returned nodes belong to its tree; a local Expr would
// leave them dangling.
std::vector<found_like> find_likes(const QString& text, tables::Expr& holder) {
    std::vector<found_like> out;
    try {
        holder = tables::Expr::parse(text);
    } catch (const core::Error&) {
        return out;
    }
    collect(holder.root(), false, text, out);
    std::sort(out.begin(), out.end(),
              [](const found_like& a, const found_like& b) { return a.node->pos < b.node->pos; });
    return out;
}

}  // namespace

QString like_pattern::word() const {
    // The length test keeps a single "*" out, which would otherwise pass as both the opening and
    // the closing star.
    if (pattern.size() < 2 || !pattern.startsWith(u'*') || !pattern.endsWith(u'*')) return {};
    return pattern.mid(1, pattern.size() - 2);
}

std::vector<like_pattern> like_patterns(const QString& condition) {
    tables::Expr e;
    std::vector<like_pattern> out;
    for (const auto& f : find_likes(condition, e)) out.push_back(f.p);
    return out;
}

std::optional<QString> like_caption(const QString& condition) {
    const auto all = like_patterns(condition);
    auto words = [&](auto keep, const QString& before) {
        QString out;
        bool any = false;
        for (const like_pattern& p : all)
            if (keep(p) && p.pattern.startsWith(u'*')) {
                // Takes the text up to the next star: "*ab*" gives "ab", and "*ab*cd*" also gives
                // "ab".
                out += before + p.pattern.mid(1).section(u'*', 0, 0);
                any = true;
            }
        // The flag, not the text, decides: a matching pattern with an empty word still gives a
        // caption, though an empty one.
        return any ? std::optional<QString>(out) : std::nullopt;
    };
    if (auto w = words([](const like_pattern& p) { return p.bracketed; }, QStringLiteral(" "))) return w;
    if (auto w = words([](const like_pattern& p) { return !p.bracketed && p.negated; }, QStringLiteral(" не ")))
        return w;
    // Reached only when no negated quoted pattern gave a caption, so negated needs no test here.
    return words([](const like_pattern& p) { return !p.bracketed; }, QString());
}

QString split_words(const QString& total, bool lfilter) {
    if (lfilter || total.isEmpty()) return total;
    tables::Expr e;
    const auto likes = find_likes(total, e);
    auto it = std::find_if(likes.begin(), likes.end(), [](const found_like& f) {
        return f.p.bracketed && f.p.pattern.size() >= 2 && f.p.pattern.startsWith(u'*');
    });
    if (it == likes.end()) return total;
    // The text from the opening "*" to the next one.
    const QString words_text = it->p.pattern.mid(1).section(u'*', 0, 0);
    if (!words_text.contains(u' ')) return total;
    auto sp = span_of_call(total, it->node->pos);
    if (!sp || sp->comma < 0) return total;
    // Copied as source text, so every new LIKE tests exactly the expression the old one did.
    const QString subject = total.mid(sp->comma + 1, sp->close - sp->comma - 1);
    QStringList parts;
    for (const QString& w : words_text.split(u' '))
        parts << QStringLiteral("LIKE(%1,%2)").arg(bracketed(u'*' + w + u'*'), subject);
    // "LIKE([*red blue*],f)" becomes "(LIKE([*red*],f) OR LIKE([*blue*],f))". The parentheses hold
    // the OR together beside an AND, and keep a "!" in front applied to the whole group.
    const QString out =
        total.left(it->node->pos) + u'(' + parts.join(QStringLiteral(" OR ")) + u')' + total.mid(sp->close + 1);
    return parses(out) ? out : total;
}

std::optional<std::vector<int>> fallback_keep(const QStringList& conditions, const QString& newest) {
    const QString n = core::alltrim(newest);
    if (conditions.size() < 2 || n.isEmpty()) return std::nullopt;
    // Position 0 is kept without a comparison, so a newest condition standing first drops nothing
    // by itself. For A, B, C with newest B the result is 0 and 2; with newest A it is nullopt.
    std::vector<int> keep{0};
    bool dropped = false;
    for (int i = 1; i < conditions.size(); ++i) {
        if (core::alltrim(conditions[i]) == n)
            dropped = true;
        else
            keep.push_back(i);
    }
    if (!dropped) return std::nullopt;
    return keep;
}

}  // namespace grid
