// Lexer and recursive-descent parser of the expression language.

#include "tables/expr.h"

#include "core/conv.h"
#include "core/error.h"
#include "tables/expr_eval.h"
#include "tables/functions.h"

#include <QDate>
#include <QTime>

#include <charconv>
#include <string>

namespace tables {

namespace {

// Turns expression text into a tree of Node objects. Expr::parse builds a Parser, which pulls
// tokens one at a time from its Lexer and descends from the loosest operator, OR, down to single
// operands. The lexer already converts literals to core::Value, so the parser just moves them into
// nodes. Afterwards fold() runs the Evaluator over constant subtrees and puts literals in their
// place, and from_tree() joins the root with its source text. Tokens must be read in order,
// because the meaning of an opening bracket depends on the token before it.
enum class Tok : unsigned char {
    End,
    Number,
    String,
    Date,
    Logical,
    Null,
    Name,
    LParen,
    RParen,
    Comma,
    Dot,
    Arrow,
    LBracket,
    RBracket,
    Plus,
    Minus,
    Star,
    Slash,
    Percent,
    Caret,
    Eq,
    EqEq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    Dollar,
    Not,
    And,
    Or,
};

// pos and end are offsets into the source text. The lexer fills text for words and value for
// literals; a Null token carries neither, and primary() supplies the null value itself.
struct Token {
    Tok kind = Tok::End;
    int pos = 0;
    int end = 0;
    QString text;
    core::Value value;
};

// Limits recursion, not length: expr(), not_expr() and unary() each count a level, so a long run
// of opening parentheses, NOTs or signs ends in an error instead of exhausting the stack.
constexpr int k_max_depth = 200;

// The position is accepted but does not reach the message. Being noreturn lets value-returning
// functions such as primary() end in a call to it.
[[noreturn]] void syntax(int pos) {
    Q_UNUSED(pos);
    throw core::Error(core::err::syntax, QStringLiteral("Syntax error."));
}

// Letters of any alphabet may form names, while digit() accepts just ASCII 0 to 9, which the
// arithmetic in date_literal() and the conversion in Lexer::number() depend on.
bool name_start(QChar c) { return c == u'_' || c.isLetter(); }
bool name_char(QChar c) { return c == u'_' || c.isLetterOrNumber(); }
bool digit(QChar c) { return c >= u'0' && c <= u'9'; }

// Reads the inside of {...}: {^y-m-d[ h:m[:s]]}, {} and {/:}, or a date in
// the day.month.year form.
core::Value date_literal(QStringView in, int pos) {
    QString t = core::alltrim(in);
    if (t.isEmpty()) return core::Value::empty_date();
    if (t == u"/:" || t == u":" || t == u"--:" || t == u"..:") return core::Value::empty_datetime();
    if (!t.startsWith(u'^')) {
        // A colon decides between the two conversions. The blank forms have already returned, so
        // an empty result here means the text was not a usable date and becomes a syntax error.
        bool has_time = t.contains(u':');
        core::Value v = has_time ? core::ctot(t) : core::ctod(t);
        if (v.is_empty_date()) syntax(pos);
        return v;
    }
    QStringView s = QStringView(t).mid(1);
    qsizetype i = 0;
    // Reads one to max_digits digits and leaves the rest in place. In {^20245-1-1} it takes 2024,
    // and the following sep() then fails on the 5.
    auto number = [&](int max_digits) {
        int v = 0, n = 0;
        while (i < s.size() && digit(s[i]) && n < max_digits) {
            v = v * 10 + (s[i].unicode() - u'0');
            ++i;
            ++n;
        }
        if (n == 0) syntax(pos);
        return v;
    };
    // Each separator is checked on its own, so a date may mix them, as in 2024-05/06. Between time
    // parts a colon is required.
    auto sep = [&](bool date) {
        if (i >= s.size()) syntax(pos);
        QChar c = s[i];
        if (date ? (c == u'-' || c == u'.' || c == u'/') : c == u':')
            ++i;
        else
            syntax(pos);
    };
    int y = number(4);
    sep(true);
    int m = number(2);
    sep(true);
    int d = number(2);
    QDate date(y, m, d);
    // Catches what the digit counts let through, such as month 13 or {^2023-2-29}.
    if (!date.isValid()) syntax(pos);
    if (i == s.size()) return core::Value::date(date);
    if (s[i] != u' ' && s[i] != u',' && s[i] != u'T') syntax(pos);
    while (i < s.size() && (s[i] == u' ' || s[i] == u',' || s[i] == u'T')) ++i;
    // Minutes and seconds are optional and stay 0, so {^2024-1-1 9} means 09:00:00. An hour is
    // required once a separator has followed the date.
    int h = number(2), mi = 0, sec = 0;
    if (i < s.size()) {
        sep(false);
        mi = number(2);
        if (i < s.size()) {
            sep(false);
            sec = number(2);
        }
    }
    // Two digits can reach 99, hence the range checks. The first test rejects anything left over,
    // such as PM after the time.
    if (i != s.size() || h > 23 || mi > 59 || sec > 59) syntax(pos);
    return core::Value::datetime(QDateTime(date, QTime(h, mi, sec)));
}

class Lexer {
public:
    explicit Lexer(const QString& s) : s_(s) {}

    // At the end of the text this returns End again on each call without moving, so the parser may
    // look at the token after the last one freely.
    Token next() {
        Token t;
        while (i_ < s_.size() && (s_[i_] == u' ' || s_[i_] == u'\t' || s_[i_] == u'\r' || s_[i_] == u'\n')) ++i_;
        t.pos = static_cast<int>(i_);
        // Compared after blanks are skipped, so a single space breaks adjacency: a[1] is a
        // subscript, but in a [1] the bracket opens a string.
        bool adjacent_name = prev_ == Tok::Name && prev_end_ == i_;
        if (i_ >= s_.size()) {
            t.kind = Tok::End;
        } else {
            lex(t, adjacent_name);
        }
        t.end = static_cast<int>(i_);
        prev_ = t.kind;
        prev_end_ = i_;
        return t;
    }

private:
    // Past the end this gives a null character, which matches no digit or operator, so lookahead
    // needs no bounds check of its own.
    QChar at(qsizetype k) const { return k < s_.size() ? s_[k] : QChar(); }

    // .T. .F. .Y. .N. .NULL. .AND. .OR. .NOT. at i_ (which holds the point)
    bool dotted(Token& t) {
        qsizetype j = i_ + 1;
        while (j < s_.size() && s_[j].isLetter() && j - i_ <= 5) ++j;
        // Failing leaves i_ where it was, so lex() can still read the point as a plain Dot, as in
        // a.bc where no second point closes the word.
        if (j == i_ + 1 || at(j) != u'.') return false;
        QString w = s_.mid(i_ + 1, j - i_ - 1).toUpper();
        if (w == u"T" || w == u"Y")
            t.kind = Tok::Logical, t.value = core::Value::logical(true);
        else if (w == u"F" || w == u"N")
            t.kind = Tok::Logical, t.value = core::Value::logical(false);
        else if (w == u"NULL")
            t.kind = Tok::Null;
        else if (w == u"AND")
            t.kind = Tok::And;
        else if (w == u"OR")
            t.kind = Tok::Or;
        else if (w == u"NOT")
            t.kind = Tok::Not;
        else
            return false;
        i_ = j + 1;
        return true;
    }

    void number(Token& t) {
        qsizetype b = i_;
        while (digit(at(i_))) ++i_;
        int decimals = 0;
        // The point belongs to the number just when a digit follows. In x=1.AND.y the number is 1
        // and the point is left to begin .AND.
        if (at(i_) == u'.' && digit(at(i_ + 1))) {
            ++i_;
            while (digit(at(i_))) {
                ++i_;
                ++decimals;
            }
        }
        // An e without digits after it is not an exponent and is left for the next token. The jump
        // of 2 passes the e and either the sign or the first digit; the loop takes the rest.
        if ((at(i_) == u'e' || at(i_) == u'E') &&
            (digit(at(i_ + 1)) || ((at(i_ + 1) == u'+' || at(i_ + 1) == u'-') && digit(at(i_ + 2))))) {
            i_ += 2;
            while (digit(at(i_))) ++i_;
            decimals = -1;
        }
        std::string digits = s_.mid(b, i_ - b).toStdString();
        double v = 0;
        // from_chars ignores the locale, so the point is the decimal mark everywhere. A value out
        // of range, such as 1e999, is reported as a syntax error.
        auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        if (r.ec != std::errc()) syntax(t.pos);
        t.kind = Tok::Number;
        // The count of written decimals travels with the value: 12.50 carries 2, a number with an
        // exponent carries -1, and the count is capped at 18.
        t.value = core::Value::number(v, -1, decimals > 18 ? 18 : decimals);
    }

    // There are no escapes: the text ends at the first closing character, so a string holding one
    // kind of quote must be delimited by another.
    void string(Token& t, QChar close) {
        qsizetype j = s_.indexOf(close, i_ + 1);
        if (j < 0) syntax(t.pos);
        t.kind = Tok::String;
        t.value = core::Value::text(s_.mid(i_ + 1, j - i_ - 1));
        i_ = j + 1;
    }

    void lex(Token& t, bool adjacent_name) {
        QChar c = s_[i_];
        QChar n = at(i_ + 1);
        auto one = [&](Tok k, int len = 1) {
            t.kind = k;
            i_ += len;
        };
        // Must come before the switch, where a point is tried as a dotted word or Dot; otherwise
        // .5 would not be read as a number.
        if (digit(c) || (c == u'.' && digit(n))) return number(t);
        if (name_start(c)) {
            qsizetype b = i_;
            while (i_ < s_.size() && name_char(s_[i_])) ++i_;
            t.text = s_.mid(b, i_ - b);
            // The bare words are operators too, in any case. Since they do not count as Name, a
            // bracket directly after one opens a string, not a subscript.
            QString u = t.text.toUpper();
            if (u == u"AND")
                t.kind = Tok::And;
            else if (u == u"OR")
                t.kind = Tok::Or;
            else if (u == u"NOT")
                t.kind = Tok::Not;
            else
                t.kind = Tok::Name;
            return;
        }
        switch (c.unicode()) {
            case u'\'': return string(t, u'\'');
            case u'"': return string(t, u'"');
            case u'[':
                if (adjacent_name) return one(Tok::LBracket);
                return string(t, u']');
            case u']': return one(Tok::RBracket);
            case u'{': {
                qsizetype j = s_.indexOf(u'}', i_ + 1);
                if (j < 0) syntax(t.pos);
                t.kind = Tok::Date;
                t.value = date_literal(QStringView(s_).mid(i_ + 1, j - i_ - 1), t.pos);
                i_ = j + 1;
                return;
            }
            case u'.':
                if (dotted(t)) return;
                return one(Tok::Dot);
            case u'(': return one(Tok::LParen);
            case u')': return one(Tok::RParen);
            case u',': return one(Tok::Comma);
            case u'+': return one(Tok::Plus);
            case u'-': return n == u'>' ? one(Tok::Arrow, 2) : one(Tok::Minus);
            // Both ** and ^ give Caret, so the parser knows one power operator. In the same way #,
            // <> and != all give Ne.
            case u'*': return n == u'*' ? one(Tok::Caret, 2) : one(Tok::Star);
            case u'/': return one(Tok::Slash);
            case u'%': return one(Tok::Percent);
            case u'^': return one(Tok::Caret);
            case u'=': return n == u'=' ? one(Tok::EqEq, 2) : one(Tok::Eq);
            case u'#': return one(Tok::Ne);
            case u'!': return n == u'=' ? one(Tok::Ne, 2) : one(Tok::Not);
            case u'<':
                if (n == u'>') return one(Tok::Ne, 2);
                return n == u'=' ? one(Tok::Le, 2) : one(Tok::Lt);
            case u'>': return n == u'=' ? one(Tok::Ge, 2) : one(Tok::Gt);
            case u'$': return one(Tok::Dollar);
            default: syntax(t.pos);
        }
    }

    // A reference, not a copy: the text must outlive the lexer, which holds within Expr::parse.
    const QString& s_;
    qsizetype i_ = 0;
    Tok prev_ = Tok::End;
    qsizetype prev_end_ = -1;
};

NodePtr make(NodeKind k, int pos) {
    auto n = std::make_shared<Node>();
    n->kind = k;
    n->pos = pos;
    return n;
}

class Parser {
public:
    // Reads the first token at once, so bad text can throw from the constructor already. From here
    // on tok_ is the next token not yet consumed.
    Parser(const QString& text, const ParseOptions& o) : lex_(text), opt_(o) { advance(); }

    NodePtr parse() {
        NodePtr n = expr();
        // The whole text must be one expression; without this test the tail of 1 2 would be
        // dropped silently.
        if (tok_.kind != Tok::End) syntax(tok_.pos);
        return n;
    }

private:
    void advance() { tok_ = lex_.next(); }
    bool accept(Tok k) {
        if (tok_.kind != k) return false;
        advance();
        return true;
    }
    void expect(Tok k) {
        if (!accept(k)) syntax(tok_.pos);
    }

    // Counts a nesting level for the lifetime of a scope, so the count also drops on early
    // returns. Level 200 is accepted and level 201 throws.
    struct Depth {
        explicit Depth(int& d) : d_(d) {
            if (++d_ > k_max_depth) throw core::Error(err::too_complex, QStringLiteral("Expression is too complex."));
        }
        ~Depth() { --d_; }
        int& d_;
    };

    NodePtr binary(Op op, NodePtr a, NodePtr b, int pos) {
        NodePtr n = make(NodeKind::Binary, pos);
        n->op = op;
        // The comparison rules are fixed in the node at parse time, so the same text parsed with
        // and without the sql option gives different trees.
        n->compare = opt_.sql ? CompareMode::Sql : CompareMode::Session;
        n->args = {std::move(a), std::move(b)};
        return n;
    }

    // Entry for a whole expression, including those in parentheses and argument lists. Each level
    // below handles one precedence and calls the next tighter one for its operands.
    NodePtr expr() {
        Depth d(depth_);
        return or_expr();
    }

    NodePtr or_expr() {
        NodePtr a = and_expr();
        while (tok_.kind == Tok::Or) {
            // The position is saved before advance() replaces the token, so the node points at its
            // operator. The loop groups to the left, while a OR b AND c becomes OR(a, AND(b, c)).
            int p = tok_.pos;
            advance();
            a = binary(Op::Or, a, and_expr(), p);
        }
        return a;
    }

    NodePtr and_expr() {
        NodePtr a = not_expr();
        while (tok_.kind == Tok::And) {
            int p = tok_.pos;
            advance();
            a = binary(Op::And, a, not_expr(), p);
        }
        return a;
    }

    // NOT binds looser than comparisons: NOT a = b is NOT(a = b). It recurses without passing
    // through expr(), so it counts depth itself.
    NodePtr not_expr() {
        if (tok_.kind == Tok::Not) {
            Depth d(depth_);
            int p = tok_.pos;
            advance();
            NodePtr n = make(NodeKind::Unary, p);
            n->op = Op::Not;
            n->args = {not_expr()};
            return n;
        }
        return comparison();
    }

    // All comparisons share one level and group to the left, so a = b = c compares the result of a
    // = b with c.
    NodePtr comparison() {
        NodePtr a = additive();
        while (true) {
            Op op;
            switch (tok_.kind) {
                case Tok::Eq: op = Op::Eq; break;
                case Tok::EqEq: op = Op::ExactEq; break;
                case Tok::Ne: op = Op::Ne; break;
                case Tok::Lt: op = Op::Lt; break;
                case Tok::Gt: op = Op::Gt; break;
                case Tok::Le: op = Op::Le; break;
                case Tok::Ge: op = Op::Ge; break;
                case Tok::Dollar: op = Op::Contains; break;
                default: return a;
            }
            int p = tok_.pos;
            advance();
            a = binary(op, a, additive(), p);
        }
    }

    NodePtr additive() {
        NodePtr a = multiplicative();
        while (tok_.kind == Tok::Plus || tok_.kind == Tok::Minus) {
            Op op = tok_.kind == Tok::Plus ? Op::Add : Op::Sub;
            int p = tok_.pos;
            advance();
            a = binary(op, a, multiplicative(), p);
        }
        return a;
    }

    NodePtr multiplicative() {
        NodePtr a = power();
        while (tok_.kind == Tok::Star || tok_.kind == Tok::Slash || tok_.kind == Tok::Percent) {
            Op op = tok_.kind == Tok::Star ? Op::Mul : tok_.kind == Tok::Slash ? Op::Div : Op::Mod;
            int p = tok_.pos;
            advance();
            a = binary(op, a, power(), p);
        }
        return a;
    }

    // Groups to the left, so 2^3^2 is (2^3)^2, or 64. Operands come from unary(), so a sign binds
    // tighter than the power: -2^2 is (-2)^2.
    NodePtr power() {
        NodePtr a = unary();
        while (tok_.kind == Tok::Caret) {
            int p = tok_.pos;
            advance();
            a = binary(Op::Pow, a, unary(), p);
        }
        return a;
    }

    NodePtr unary() {
        if (tok_.kind == Tok::Minus || tok_.kind == Tok::Plus) {
            Depth d(depth_);
            int p = tok_.pos;
            Op op = tok_.kind == Tok::Minus ? Op::Neg : Op::Plus;
            advance();
            NodePtr n = make(NodeKind::Unary, p);
            n->op = op;
            n->args = {unary()};
            return n;
        }
        return primary();
    }

    // Expects the opening bracket to be consumed already. An empty list is fine, but after a comma
    // another expression must follow, so f(1,) is a syntax error.
    std::vector<NodePtr> arguments(Tok close) {
        std::vector<NodePtr> args;
        if (accept(close)) return args;
        while (true) {
            args.push_back(expr());
            if (accept(close)) return args;
            expect(Tok::Comma);
        }
    }

    // Takes the value by copy because advance() overwrites tok_, where it came from.
    NodePtr literal(core::Value v, int pos) {
        NodePtr n = make(NodeKind::Literal, pos);
        n->value = std::move(v);
        advance();
        return n;
    }

    NodePtr primary() {
        int p = tok_.pos;
        switch (tok_.kind) {
            case Tok::Number:
            case Tok::String:
            case Tok::Date:
            case Tok::Logical: return literal(tok_.value, p);
            case Tok::Null: return literal(core::Value(), p);
            case Tok::LParen: {
                advance();
                NodePtr n = expr();
                expect(Tok::RParen);
                return n;
            }
            case Tok::Name: return name_expr();
            default: syntax(p);
        }
    }

    NodePtr element(const QString& name, const QString& alias, Tok close, int pos) {
        NodePtr n = make(NodeKind::Element, pos);
        n->name = name;
        n->alias = alias;
        n->args = arguments(close);
        if (n->args.empty() || n->args.size() > 2) syntax(pos);
        return n;
    }

    // The token after the name decides the node kind. Names are not resolved here; that waits for
    // typing or evaluation, when the open tables and variables are known.
    NodePtr name_expr() {
        int p = tok_.pos;
        QString first = tok_.text;
        advance();
        if (tok_.kind == Tok::LParen) {
            advance();
            NodePtr n = make(NodeKind::Call, p);
            n->name = first;
            // Null for a name that is not built in. Such a call may still be a registered function
            // or an array read with parentheses, so it is not an error yet.
            n->builtin = find_builtin(first);
            n->args = arguments(Tok::RParen);
            if (n->builtin) {
                int c = static_cast<int>(n->args.size());
                // A negative max_args means no upper limit. Checking here lets later code index
                // the arguments up to min_args without testing again.
                if (c < n->builtin->min_args || (n->builtin->max_args >= 0 && c > n->builtin->max_args))
                    throw core::Error(core::err::function_args,
                                      QStringLiteral("Function argument value, type, or count is invalid."));
            }
            return n;
        }
        if (tok_.kind == Tok::LBracket) {
            advance();
            return element(first, {}, Tok::RBracket, p);
        }
        if (tok_.kind == Tok::Arrow) {
            advance();
            if (tok_.kind != Tok::Name) syntax(tok_.pos);
            // The arrow form leaves path empty, unlike the dotted form below, so Typer::field()
            // never takes it for a member read.
            NodePtr n = make(NodeKind::Field, p);
            n->alias = first;
            n->name = tok_.text;
            advance();
            return n;
        }
        if (tok_.kind != Tok::Dot) {
            NodePtr n = make(NodeKind::Name, p);
            n->name = first;
            return n;
        }
        QStringList path{first};
        while (accept(Tok::Dot)) {
            if (tok_.kind != Tok::Name) syntax(tok_.pos);
            path.push_back(tok_.text);
            advance();
        }
        // Only a two-part path counts: m.x is a variable, while m.x.y goes on as a member path.
        // Either bracket after m.x reads an array element, so m.x(1) is not a call.
        bool is_m = path.size() == 2 && path[0].compare(u"m", Qt::CaseInsensitive) == 0;
        if (is_m) {
            if (tok_.kind == Tok::LBracket || tok_.kind == Tok::LParen) {
                Tok close = tok_.kind == Tok::LBracket ? Tok::RBracket : Tok::RParen;
                advance();
                return element(path[1], QStringLiteral("m"), close, p);
            }
            NodePtr n = make(NodeKind::Variable, p);
            n->name = path[1];
            return n;
        }
        if (tok_.kind == Tok::LParen) {
            advance();
            NodePtr n = make(NodeKind::Member, p);
            n->path = path;
            n->member_call = true;
            n->args = arguments(Tok::RParen);
            return n;
        }
        if (path.size() == 2) {
            NodePtr n = make(NodeKind::Field, p);
            n->alias = path[0];
            n->name = path[1];
            n->path = path;  // a member read when no such alias is open
            return n;
        }
        NodePtr n = make(NodeKind::Member, p);
        n->path = path;
        return n;
    }

    Lexer lex_;
    ParseOptions opt_;
    Token tok_;
    int depth_ = 0;
};

// Looks at the operator alone, not at operand types, so 1 = 1 stays unfolded as well. The == and $
// operators are not listed and can be folded.
bool is_text_compare(const Node& n) {
    if (n.kind != NodeKind::Binary) return false;
    switch (n.op) {
        case Op::Eq:
        case Op::Ne:
        case Op::Lt:
        case Op::Gt:
        case Op::Le:
        case Op::Ge: return true;
        default: return false;
    }
}

// Replaces constant subtrees by their value. Text comparisons and
// functions that read settings, tables or the clock stay.
void fold(NodePtr& n) {
    // Children go first and are replaced in place, so constants climb the tree: in 2*3+1 the
    // product becomes 6, and then the sum sees two literals and becomes 7.
    for (auto& a : n->args) fold(a);
    bool foldable = false;
    if (n->kind == NodeKind::Unary || n->kind == NodeKind::Binary)
        foldable = !is_text_compare(*n);
    else if (n->kind == NodeKind::Call && n->builtin && n->builtin->pure)
        foldable = true;
    if (!foldable) return;
    for (auto& a : n->args)
        if (a->kind != NodeKind::Literal) return;
    try {
        // There is no context or table here, so whatever is marked pure must evaluate without
        // them.
        Evaluator e(nullptr, nullptr);
        core::Value v = e.eval(*n);
        NodePtr lit = make(NodeKind::Literal, n->pos);
        lit->value = std::move(v);
        // Assigned last, so an error during evaluation leaves the original subtree intact.
        n = lit;
    } catch (const core::Error&) {
        // The error comes when (and if) the subtree is evaluated.
    }
}

}  // namespace

Expr Expr::parse(const QString& text, const ParseOptions& options) {
    Parser p(text, options);
    NodePtr root = p.parse();
    fold(root);
    return from_tree(std::move(root), text);
}

// Takes tree and text as given: nothing is parsed, folded or checked for agreement between the
// two.
Expr Expr::from_tree(NodePtr root, QString text) {
    Expr e;
    e.root_ = std::move(root);
    e.text_ = std::move(text);
    return e;
}

}  // namespace tables
