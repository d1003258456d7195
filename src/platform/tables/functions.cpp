#include "tables/functions.h"

#include "core/clock.h"
#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/text_functions.h"
#include "core/wildcard.h"
#include "tables/expr_eval.h"
#include "tables/program_functions.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>

#include <cmath>
#include <limits>
#include <cstring>

namespace tables {

using core::Value;
using K = Value::Kind;

namespace {

constexpr qsizetype k_max_text = 16 * 1024 * 1024;

// Arguments evaluated in order; a null among them usually makes the result null.
struct Args {
    Value v[6];
    size_t n = 0;
    Args(Evaluator& e, const Node& call) {
        n = std::min<size_t>(call.args.size(), 6);
        for (size_t i = 0; i < n; ++i) v[i] = e.eval(*call.args[i]);
    }
    bool any_null() const {
        for (size_t i = 0; i < n; ++i)
            if (v[i].is_null()) return true;
        return false;
    }
    const Value& operator[](size_t i) const { return v[i]; }
    bool has(size_t i) const { return i < n; }
};

const QString& str_of(const Node& call, const Value& v) {
    if (v.kind() != K::Character) throw_args(call.name);
    return v.as_string();
}

double num_of(const Node& call, const Value& v) {
    if (!v.is_numeric()) throw_args(call.name);
    return v.as_double();
}

int int_of(const Node& call, const Value& v) { return clamped_int(num_of(call, v)); }

const Value& date_of(const Node& call, const Value& v) {
    if (v.kind() != K::Date && v.kind() != K::DateTime) throw_args(call.name);
    return v;
}

void checked_length(const Node& call, qint64 n) {
    if (n > k_max_text)
        throw core::Error(core::err::function_args, QStringLiteral("String is too long to fit."), call.name);
}

Value text(QString s) { return Value::text(std::move(s)); }
Value null_of(char t) { return Value::null(t); }
Value logical(bool b) { return Value::logical(b); }
Value whole(qint64 n) { return Value::number(static_cast<double>(n), -1, 0); }

#define FN(name) Value name(Evaluator& e, const Node& c)

// ---- texts ----

FN(f_trim) {
    TextRef r;
    e.text(c, r);
    if (r.null) return null_of('C');
    return text(r.materialize());
}

FN(f_proper) {
    Args a(e, c);
    if (a.any_null()) return null_of('C');
    return text(core::proper(str_of(c, a[0])));
}

FN(f_left) {
    Args a(e, c);
    if (a.any_null()) return null_of('C');
    const QString& s = str_of(c, a[0]);
    int n = int_of(c, a[1]);
    return text(n <= 0 ? QString() : s.left(n));
}

FN(f_right) {
    Args a(e, c);
    if (a.any_null()) return null_of('C');
    const QString& s = str_of(c, a[0]);
    int n = int_of(c, a[1]);
    return text(n <= 0 ? QString() : s.right(n));
}

FN(f_substr) {
    Args a(e, c);
    if (a.any_null()) return null_of('C');
    const QString& s = str_of(c, a[0]);
    int start = int_of(c, a[1]);
    int len = a.has(2) ? int_of(c, a[2]) : static_cast<int>(s.size());
    if (start < 1 || start > s.size() || len <= 0) return text(QString());
    return text(s.mid(start - 1, len));
}

FN(f_len) {
    Args a(e, c);
    if (a.any_null()) return null_of('N');
    return whole(str_of(c, a[0]).size());
}

Value find_fn(Evaluator& e, const Node& c, int (*f)(QStringView, QStringView, int)) {
    Args a(e, c);
    if (a.any_null()) return null_of('N');
    int occ = a.has(2) ? int_of(c, a[2]) : 1;
    if (occ < 1) throw_args(c.name);
    return whole(f(str_of(c, a[0]), str_of(c, a[1]), occ));
}
FN(f_at) { return find_fn(e, c, core::at); }
FN(f_rat) { return find_fn(e, c, core::rat); }

FN(f_occurs) {
    Args a(e, c);
    if (a.any_null()) return null_of('N');
    return whole(core::occurs(str_of(c, a[0]), str_of(c, a[1])));
}

FN(f_strtran) {
    Args a(e, c);
    if (a.any_null()) return null_of('C');
    const QString& s = str_of(c, a[0]);
    const QString& f = str_of(c, a[1]);
    QString r = a.has(2) ? str_of(c, a[2]) : QString();
    int start = a.has(3) ? int_of(c, a[3]) : 1;
    int count = a.has(4) ? int_of(c, a[4]) : -1;
    int flags = a.has(5) ? int_of(c, a[5]) : 0;
    if (!f.isEmpty() && r.size() > f.size()) checked_length(c, s.size() / f.size() * (r.size() - f.size()) + s.size());
    return text(core::strtran(s, f, r, start, count, flags & 1));
}

FN(f_chrtran) {
    Args a(e, c);
    if (a.any_null()) return null_of('C');
    return text(core::chrtran(str_of(c, a[0]), str_of(c, a[1]), str_of(c, a[2])));
}

FN(f_strextract) {
    Args a(e, c);
    if (a.any_null()) return null_of('C');
    int occ = a.has(3) ? int_of(c, a[3]) : 1;
    int flags = a.has(4) ? int_of(c, a[4]) : 0;
    return text(core::strextract(str_of(c, a[0]), str_of(c, a[1]), str_of(c, a[2]), occ, flags));
}

Value pad_fn(Evaluator& e, const Node& c, QString (*f)(QStringView, int, QChar)) {
    Args a(e, c);
    if (a[1].is_null()) return null_of('C');
    int n = int_of(c, a[1]);
    checked_length(c, n);
    QChar fill = u' ';
    if (a.has(2)) {
        const QString& s = str_of(c, a[2]);
        if (!s.isEmpty()) fill = s[0];
    }
    QString s = a[0].kind() == K::Character ? a[0].as_string() : core::transform(a[0]);
    return text(f(s, n, fill));
}
FN(f_padr) { return pad_fn(e, c, core::padr); }
FN(f_padl) { return pad_fn(e, c, core::padl); }
FN(f_padc) { return pad_fn(e, c, core::padc); }

FN(f_replicate) {
    Args a(e, c);
    if (a.any_null()) return null_of('C');
    const QString& s = str_of(c, a[0]);
    int n = int_of(c, a[1]);
    if (n <= 0 || s.isEmpty()) return text(QString());
    checked_length(c, static_cast<qint64>(n) * s.size());
    return text(s.repeated(n));
}

FN(f_space) {
    Args a(e, c);
    if (a.any_null()) return null_of('C');
    int n = int_of(c, a[0]);
    if (n <= 0) return text(QString());
    checked_length(c, n);
    return text(QString(n, u' '));
}

FN(f_chr) {
    Args a(e, c);
    if (a.any_null()) return null_of('C');
    int n = int_of(c, a[0]);
    if (n < 0 || n > 255) throw_args(c.name);
    return text(QString(core::cp1251_char(static_cast<unsigned char>(n))));
}

FN(f_asc) {
    Args a(e, c);
    if (a.any_null()) return null_of('N');
    const QString& s = str_of(c, a[0]);
    if (s.isEmpty()) return whole(0);
    int b = core::cp1251_byte(s[0]);
    return whole(b < 0 ? '?' : b);
}

FN(f_stuff) {
    Args a(e, c);
    if (a.any_null()) return null_of('C');
    return text(core::stuff(str_of(c, a[0]), int_of(c, a[1]), int_of(c, a[2]), str_of(c, a[3])));
}

FN(f_isdigit) {
    Args a(e, c);
    if (a.any_null()) return null_of('L');
    const QString& s = str_of(c, a[0]);
    return logical(!s.isEmpty() && s[0] >= u'0' && s[0] <= u'9');
}

FN(f_isalpha) {
    Args a(e, c);
    if (a.any_null()) return null_of('L');
    const QString& s = str_of(c, a[0]);
    return logical(!s.isEmpty() && core::is_letter_cp(s[0]));
}

// ---- LIKE ----

// The bytes whose fold is the word's first byte.
struct FirstBytes {
    unsigned char b[4];
    int n = 0;
    FirstBytes() = default;
    FirstBytes(QByteArrayView w, const unsigned char* fold) {
        for (int c = 0; c < 256 && n < 4 && !w.isEmpty(); ++c)
            if ((fold ? fold[c] : c) == static_cast<unsigned char>(w[0])) b[n++] = static_cast<unsigned char>(c);
    }
};

// A pattern compiled once: plain "*word*" patterns search for the word.
struct Pattern {
    QString p;
    bool contains = false;  // *literal* without other wildcards
    QString word;
    bool bytes_ok = false;  // every character has a Windows-1251 byte
    QByteArray pb, wordb;
    FirstBytes first[3];  // per fold, made on first use
    bool have_first[3] = {};
};

// Letter case on Windows-1251 bytes, as upper_char/lower_char on their characters.
struct ByteFolds {
    unsigned char up[256], low[256];
    ByteFolds() {
        for (int b = 0; b < 256; ++b) {
            QChar c = core::cp1251_char(static_cast<unsigned char>(b));
            int u = core::cp1251_byte(core::upper_char(c)), l = core::cp1251_byte(core::lower_char(c));
            up[b] = static_cast<unsigned char>(u < 0 ? b : u);
            low[b] = static_cast<unsigned char>(l < 0 ? b : l);
        }
    }
};
const ByteFolds& byte_folds() {
    static const ByteFolds f;
    return f;
}

const unsigned char* fold_table(TextRef::Fold f) {
    if (f == TextRef::Fold::Upper) return byte_folds().up;
    if (f == TextRef::Fold::Lower) return byte_folds().low;
    return nullptr;
}

bool match_bytes(QByteArrayView p, QByteArrayView s, const unsigned char* fold) {
    const char* b = s.data();
    auto at = [b, fold](qsizetype k) {
        auto c = static_cast<unsigned char>(b[k]);
        return static_cast<char>(fold ? fold[c] : c);
    };
    return core::wildcard_match(p.data(), p.size(), s.size(), at, '*', '?');
}

// First position of w in s (s folded by fold, w already in its case); -1 when absent.
qsizetype find_bytes(QByteArrayView s, QByteArrayView w, const unsigned char* fold, const FirstBytes& fb) {
    if (w.isEmpty()) return 0;
    if (w.size() > s.size()) return -1;
    const unsigned char* first = fb.b;
    const int k = fb.n;
    constexpr qsizetype unknown = -1, none = -2;
    qsizetype next[4] = {unknown, unknown, unknown, unknown};
    const char* base = s.data();
    const qsizetype last = s.size() - w.size();
    qsizetype from = 0;
    while (from <= last) {
        qsizetype best = none;
        for (int i = 0; i < k; ++i) {
            if (next[i] != none && next[i] < from) {
                const void* hit = memchr(base + from, first[i], static_cast<size_t>(last - from + 1));
                next[i] = hit ? static_cast<const char*>(hit) - base : none;
            }
            if (next[i] != none && (best == none || next[i] < best)) best = next[i];
        }
        if (best == none) return -1;
        qsizetype j = 1;
        while (j < w.size()) {
            auto b = static_cast<unsigned char>(base[best + j]);
            if (static_cast<char>(fold ? fold[b] : b) != w[j]) break;
            ++j;
        }
        if (j == w.size()) return best;
        from = best + 1;
    }
    return -1;
}

bool contains_bytes(QByteArrayView s, QByteArrayView w, const unsigned char* fold, const FirstBytes& fb) {
    return find_bytes(s, w, fold, fb) >= 0;
}

// The bytes whose fold is b, for each fold, made once.
const FirstBytes& first_bytes(TextRef::Fold f, unsigned char b) {
    struct Table {
        FirstBytes t[3][256];
        Table() {
            for (int k = 0; k < 3; ++k)
                for (int v = 0; v < 256; ++v) {
                    const char c = static_cast<char>(v);
                    t[k][v] = FirstBytes(QByteArrayView(&c, 1), fold_table(static_cast<TextRef::Fold>(k)));
                }
        }
    };
    static const Table table;
    return table.t[static_cast<int>(f)][b];
}

inline QChar folded(QChar ch, TextRef::Fold f) {
    if (f == TextRef::Fold::Upper) return core::upper_char(ch);
    if (f == TextRef::Fold::Lower) return core::lower_char(ch);
    return ch;
}

bool match_folded(QStringView p, QStringView s, TextRef::Fold f) {
    return core::wildcard_match(
        p.data(), p.size(), s.size(), [s, f](qsizetype k) { return folded(s[k], f); }, QChar(u'*'), QChar(u'?'));
}

// The characters whose fold is ch.
int preimages(QChar ch, TextRef::Fold f, QChar out[2]) {
    int n = 0;
    if (folded(ch, f) == ch) out[n++] = ch;
    QChar other = f == TextRef::Fold::Upper ? core::lower_char(ch) : core::upper_char(ch);
    if (other != ch && folded(other, f) == ch) out[n++] = other;
    return n;
}

bool contains_folded(QStringView s, QStringView w, TextRef::Fold f) {
    if (w.isEmpty()) return true;
    if (f == TextRef::Fold::None) return s.indexOf(w) >= 0;
    QChar first[2];
    int k = preimages(w[0], f, first);
    if (k == 0) return false;
    qsizetype next[2] = {-2, -2};
    qsizetype last = s.size() - w.size();
    qsizetype from = 0;
    while (from <= last) {
        qsizetype best = -1;
        for (int i = 0; i < k; ++i) {
            if (next[i] != -1 && next[i] < from) next[i] = s.indexOf(first[i], from);
            if (next[i] >= 0 && (best < 0 || next[i] < best)) best = next[i];
        }
        if (best < 0 || best > last) return false;
        qsizetype j = 1;
        while (j < w.size() && folded(s[best + j], f) == w[j]) ++j;
        if (j == w.size()) return true;
        from = best + 1;
    }
    return false;
}

FN(f_atc) {
    // ATC('word', field) over the field's stored bytes, both sides in capitals.
    const Node& wn = *c.args[0];
    if (c.args.size() == 2 && wn.kind == NodeKind::Literal && wn.value.kind() == K::Character) {
        auto* word = static_cast<const QByteArray*>(c.cache.aux.get());
        if (!word) {
            bool ok = false;
            QByteArray w = core::to_cp1251(wn.value.as_string(), &ok);
            auto owned = std::make_shared<QByteArray>();
            if (ok) {
                const unsigned char* up = byte_folds().up;
                for (char& ch : w) ch = static_cast<char>(up[static_cast<unsigned char>(ch)]);
                *owned = w;
            }
            c.cache.aux = owned;
            c.cache.aux_key = ok ? QStringLiteral("bytes") : QString();
            word = owned.get();
        }
        if (!c.cache.aux_key.isEmpty()) {
            TextRef s;
            e.text(*c.args[1], s);
            if (s.null) return null_of('N');
            if (s.is_bytes && s.fold != TextRef::Fold::Lower) {
                if (word->isEmpty()) return whole(0);
                const qsizetype i =
                    find_bytes(s.bytes, *word, byte_folds().up, first_bytes(TextRef::Fold::Upper, uchar((*word)[0])));
                return whole(i < 0 ? 0 : i + 1);
            }
            const QString hay = s.materialize();
            return whole(core::atc(wn.value.as_string(), hay, 1));
        }
    }
    return find_fn(e, c, core::atc);
}

FN(f_like) {
    const Node& pn = *c.args[0];
    Pattern* pat = nullptr;
    if (pn.kind == NodeKind::Literal && pn.value.kind() == K::Character) {
        pat = static_cast<Pattern*>(c.cache.aux.get());
        if (!pat) {
            auto owned = std::make_shared<Pattern>();
            pat = owned.get();
            c.cache.aux = owned;
            pat->p = pn.value.as_string();
            const QString& p = pat->p;
            if (p.size() >= 2 && p.startsWith(u'*') && p.endsWith(u'*')) {
                QStringView mid = QStringView(p).mid(1, p.size() - 2);
                if (!mid.contains(u'*') && !mid.contains(u'?')) {
                    pat->contains = true;
                    pat->word = mid.toString();
                }
            }
            pat->pb = core::to_cp1251(p, &pat->bytes_ok);
            if (pat->contains) pat->wordb = core::to_cp1251(pat->word);
        }
    }
    Value pv;
    if (!pat) {
        pv = e.eval(pn);
        if (!pv.is_null() && pv.kind() != K::Character) throw_args(c.name);
    }
    TextRef s;
    e.text(*c.args[1], s);
    if (s.null || (!pat && pv.is_null())) return null_of('L');
    if (s.is_bytes) {
        if (pat && pat->bytes_ok) {
            const unsigned char* fold = fold_table(s.fold);
            if (pat->contains) {
                int f = static_cast<int>(s.fold);
                if (!pat->have_first[f]) {
                    pat->first[f] = FirstBytes(pat->wordb, fold);
                    pat->have_first[f] = true;
                }
                return logical(contains_bytes(s.bytes, pat->wordb, fold, pat->first[f]));
            }
            return logical(match_bytes(pat->pb, s.bytes, fold));
        }
        s.hold = Value::text(s.materialize());
        s.view = s.hold.as_string();
        s.fold = TextRef::Fold::None;
        s.is_bytes = false;
    }
    if (pat && pat->contains) return logical(contains_folded(s.view, pat->word, s.fold));
    return logical(match_folded(pat ? QStringView(pat->p) : QStringView(pv.as_string()), s.view, s.fold));
}

// ---- numbers ----

FN(f_transform) {
    Args a(e, c);
    if (!a.has(1) || a[1].is_null() || a[1].as_string().isEmpty()) return text(core::transform(a[0]));
    const QString& pic = str_of(c, a[1]);
    if (a[0].is_null()) return text(core::transform(a[0]));
    QString fn_codes, tmpl = pic;
    if (pic.startsWith(u'@')) {
        qsizetype sp = pic.indexOf(u' ');
        fn_codes = pic.mid(1, sp < 0 ? -1 : sp - 1).toUpper();
        tmpl = sp < 0 ? QString() : pic.mid(sp + 1);
    }
    QString out;
    if (!tmpl.isEmpty() && a[0].is_numeric()) {
        // Digits fill the 9 and # places; the rest of the template stays.
        qsizetype dot = tmpl.indexOf(u'.');
        int dec = 0, whole_places = 0;
        for (qsizetype i = 0; i < tmpl.size(); ++i)
            if (tmpl[i] == u'9' || tmpl[i] == u'#') (dot >= 0 && i > dot ? dec : whole_places)++;
        QString digits = core::str(a[0].as_double(), whole_places + (dec ? dec + 1 : 0), dec);
        if (digits.contains(u'*')) return text(QString(tmpl.size(), u'*'));
        QString w = dec ? digits.left(digits.size() - dec - 1) : digits;
        QString f = dec ? digits.right(dec) : QString();
        out = tmpl;
        qsizetype wi = w.size() - 1;
        for (qsizetype i = (dot >= 0 ? dot : tmpl.size()) - 1; i >= 0; --i) {
            if (tmpl[i] == u'9' || tmpl[i] == u'#')
                out[i] = wi >= 0 ? w[wi--] : u' ';
            else if (tmpl[i] == u',')
                out[i] = (wi >= 0 && w[wi] != u' ' && w[wi] != u'-') ? u',' : u' ';
        }
        qsizetype fi = 0;
        for (qsizetype i = dot + 1; dot >= 0 && i < tmpl.size(); ++i)
            if (tmpl[i] == u'9' || tmpl[i] == u'#') out[i] = f[fi++];
    } else if (!tmpl.isEmpty() && a[0].kind() == K::Character) {
        const QString& s = a[0].as_string();
        qsizetype k = 0;
        for (QChar t : tmpl) {
            if (t == u'!' || t == u'X' || t == u'x' || t == u'9' || t == u'#' || t == u'A' || t == u'a') {
                QChar ch = k < s.size() ? s[k] : QChar(u' ');
                ++k;
                out += t == u'!' ? core::upper_char(ch) : ch;
            } else {
                out += t;
            }
        }
    } else {
        out = core::transform(a[0]);
    }
    if (fn_codes.contains(u'!')) out = core::upper(out);
    if (fn_codes.contains(u'T')) out = core::alltrim(out);
    return text(out);
}

FN(f_str) {
    Args a(e, c);
    if (a.any_null()) return null_of('C');
    double n = num_of(c, a[0]);
    int len = a.has(1) ? int_of(c, a[1]) : 10;
    int dec = a.has(2) ? int_of(c, a[2]) : 0;
    return text(core::str(n, len, dec));
}

FN(f_val) {
    Args a(e, c);
    if (a.any_null()) return null_of('N');
    return Value::number(core::val(str_of(c, a[0])));
}

FN(f_int) {
    Args a(e, c);
    if (a.any_null()) return null_of('N');
    if (a[0].kind() == K::Integer) return a[0];
    return Value::number(std::trunc(num_of(c, a[0])) + 0.0, -1, 0);
}

FN(f_round) {
    Args a(e, c);
    if (a.any_null()) return null_of('N');
    int n = int_of(c, a[1]);
    double r = core::round_half_away(num_of(c, a[0]), n);
    return Value::number(r == 0.0 ? 0.0 : r, -1, std::clamp(n, 0, 18));
}

FN(f_ceiling) {
    Args a(e, c);
    if (a.any_null()) return null_of('N');
    return Value::number(std::ceil(num_of(c, a[0])) + 0.0, -1, 0);
}

FN(f_floor) {
    Args a(e, c);
    if (a.any_null()) return null_of('N');
    return Value::number(std::floor(num_of(c, a[0])) + 0.0, -1, 0);
}

FN(f_abs) {
    Args a(e, c);
    if (a.any_null()) return a[0].is_null() ? a[0] : null_of('N');
    const Value& v = a[0];
    if (v.kind() == K::Integer && v.as_int() != std::numeric_limits<qint64>::min())
        return Value::integer(v.as_int() < 0 ? -v.as_int() : v.as_int());
    if (v.kind() == K::Currency)
        return Value::currency_units(v.currency_units() < 0 ? -v.currency_units() : v.currency_units());
    return Value::number(std::fabs(num_of(c, v)), v.width(), v.decimals());
}

FN(f_mod) {
    Args a(e, c);
    if (a.any_null()) return null_of('N');
    double x = num_of(c, a[0]), y = num_of(c, a[1]);
    if (y == 0) throw core::Error(err::division_by_zero, QStringLiteral("Division by zero."));
    double r = std::fmod(x, y);
    if (r != 0 && ((r < 0) != (y < 0))) r += y;
    return Value::number(r == 0.0 ? 0.0 : r);
}

Value extreme(Evaluator& e, const Node& c, bool want_max) {
    Value best = e.eval(*c.args[0]);
    bool null = best.is_null();
    for (size_t i = 1; i < c.args.size(); ++i) {
        Value v = e.eval(*c.args[i]);
        if (v.is_null()) {
            null = true;
            continue;
        }
        if (best.is_null()) {
            best = v;
            continue;
        }
        Value gt = e.compare(Op::Gt, v, best, CompareMode::Padded);
        if (gt.as_bool() == want_max && e.compare(Op::Eq, v, best, CompareMode::Padded).as_bool() == false) best = v;
    }
    if (null) return null_of(best.type_letter());
    return best;
}
FN(f_max) { return extreme(e, c, true); }
FN(f_min) { return extreme(e, c, false); }

FN(f_inlist) {
    Value x = e.eval(*c.args[0]);
    if (x.is_null()) return null_of('L');
    bool null = false;
    for (size_t i = 1; i < c.args.size(); ++i) {
        Value v = e.eval(*c.args[i]);
        Value r = e.compare(Op::Eq, x, v, CompareMode::Session);
        if (r.is_null())
            null = true;
        else if (r.as_bool())
            return logical(true);
    }
    return null ? null_of('L') : logical(false);
}

FN(f_between) {
    Args a(e, c);
    if (a.any_null()) return logical(false);
    return logical(e.compare(Op::Ge, a[0], a[1], CompareMode::Session).as_bool() &&
                   e.compare(Op::Le, a[0], a[2], CompareMode::Session).as_bool());
}

bool is_empty(const Value& v) {
    switch (v.kind()) {
        case K::Null: return false;
        case K::Logical: return !v.as_bool();
        case K::Number:
        case K::Integer:
        case K::Currency: return v.as_double() == 0.0;
        case K::Character:
            for (QChar ch : v.as_string())
                if (ch != u' ' && ch != u'\t' && ch != u'\r' && ch != u'\n') return false;
            return true;
        case K::Date:
        case K::DateTime: return v.is_empty_date();
        case K::Binary: return v.as_bytes().isEmpty();
        case K::Array: return false;
        case K::Object: return v.as_object() == nullptr;
    }
    return false;
}

FN(f_empty) {
    Args a(e, c);
    return logical(is_empty(a[0]));
}

FN(f_isnull) {
    Args a(e, c);
    return logical(a[0].is_null());
}

FN(f_nvl) {
    Value v = e.eval(*c.args[0]);
    return v.is_null() ? e.eval(*c.args[1]) : v;
}

FN(f_evl) {
    Value v = e.eval(*c.args[0]);
    return v.is_null() || is_empty(v) ? e.eval(*c.args[1]) : v;
}

FN(f_iif) {
    Value cond = e.eval(*c.args[0]);
    if (!cond.is_null() && cond.kind() != K::Logical) throw_args(c.name);
    return e.eval(*c.args[cond.as_bool() ? 1 : 2]);
}

// ---- dates ----

Value date_ymd(const Node& c, int y, int m, int d) {
    QDate q(y, m, d);
    if (!q.isValid() || y < 1 || y > 9999) throw_args(c.name);
    return Value::date(q);
}

FN(f_date) {
    if (c.args.empty()) return Value::date(core::today());
    Args a(e, c);
    if (a.any_null()) return null_of('D');
    if (int_of(c, a[0]) == 0 && int_of(c, a[1]) == 0 && int_of(c, a[2]) == 0) return Value::empty_date();
    return date_ymd(c, int_of(c, a[0]), int_of(c, a[1]), int_of(c, a[2]));
}

FN(f_datetime) {
    if (c.args.empty()) {
        QDateTime now = core::now();
        now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
        return Value::datetime(now);
    }
    Args a(e, c);
    if (a.any_null()) return null_of('T');
    Value d = date_ymd(c, int_of(c, a[0]), int_of(c, a[1]), int_of(c, a[2]));
    int h = a.has(3) ? int_of(c, a[3]) : 0, mi = a.has(4) ? int_of(c, a[4]) : 0, s = a.has(5) ? int_of(c, a[5]) : 0;
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) throw_args(c.name);
    return Value::datetime_ms(d.julian_day() * Value::ms_per_day + (h * 3600 + mi * 60 + s) * 1000LL);
}

Value f_time(Evaluator&, const Node&) { return text(core::now().time().toString(QStringLiteral("HH:mm:ss"))); }

Value f_seconds(Evaluator&, const Node&) { return Value::number(core::seconds(), -1, 3); }

FN(f_dtoc) {
    Args a(e, c);
    if (a[0].is_null()) return null_of('C');
    const Value& d = date_of(c, a[0]);
    if (a.has(1) && !a[1].is_null() && num_of(c, a[1]) == 1) return text(core::dtos(d.julian_day()));
    return text(core::dtoc(d));
}

FN(f_dtos) {
    Args a(e, c);
    if (a[0].is_null()) return null_of('C');
    return text(core::dtos(date_of(c, a[0]).julian_day()));
}

FN(f_ttoc) {
    Args a(e, c);
    if (a[0].is_null()) return null_of('C');
    const Value& d = date_of(c, a[0]);
    int mode = a.has(1) && !a[1].is_null() ? int_of(c, a[1]) : 0;
    if (mode == 0) return text(core::ttoc(d));
    qint64 ms = d.datetime_ms();
    if (mode == 1) {
        if (ms == 0) return text(QString(14, u' '));
        QTime t = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms % Value::ms_per_day));
        return text(core::dtos(ms / Value::ms_per_day) + t.toString(QStringLiteral("HHmmss")));
    }
    if (mode == 2) {
        if (ms == 0) return text(QString());
        return text(QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms % Value::ms_per_day))
                        .toString(QStringLiteral("HH:mm:ss")));
    }
    throw_args(c.name);
}

FN(f_ctod) {
    Args a(e, c);
    if (a[0].is_null()) return null_of('D');
    return core::ctod(str_of(c, a[0]));
}

FN(f_ctot) {
    Args a(e, c);
    if (a[0].is_null()) return null_of('T');
    return core::ctot(str_of(c, a[0]));
}

FN(f_ttod) {
    Args a(e, c);
    if (a[0].is_null()) return null_of('D');
    return Value::date_jd(date_of(c, a[0]).julian_day());
}

FN(f_dtot) {
    Args a(e, c);
    if (a[0].is_null()) return null_of('T');
    return Value::datetime_ms(date_of(c, a[0]).datetime_ms());
}

Value date_part(Evaluator& e, const Node& c, int which) {
    Args a(e, c);
    if (a[0].is_null()) return null_of('N');
    const Value& d = date_of(c, a[0]);
    if (d.is_empty_date()) return whole(0);
    QDate q = QDate::fromJulianDay(d.julian_day());
    return whole(which == 0 ? q.day() : which == 1 ? q.month() : q.year());
}
FN(f_day) { return date_part(e, c, 0); }
FN(f_month) { return date_part(e, c, 1); }
FN(f_year) { return date_part(e, c, 2); }

FN(f_dow) {
    Args a(e, c);
    if (a.any_null()) return null_of('N');
    const Value& d = date_of(c, a[0]);
    if (d.is_empty_date()) return whole(0);
    int first = a.has(1) ? int_of(c, a[1]) : 1;
    if (first == 0) first = 1;
    if (first < 1 || first > 7) throw_args(c.name);
    int dow = QDate::fromJulianDay(d.julian_day()).dayOfWeek() % 7 + 1;  // 1 = Sunday
    return whole((dow - first + 7) % 7 + 1);
}

FN(f_gomonth) {
    Args a(e, c);
    if (a.any_null()) return null_of('D');
    const Value& d = date_of(c, a[0]);
    if (d.is_empty_date()) return d;
    QDate q = QDate::fromJulianDay(d.julian_day()).addMonths(int_of(c, a[1]));
    if (!q.isValid() || q.year() < 1) throw_args(c.name);
    if (d.kind() == K::DateTime)
        return Value::datetime_ms(q.toJulianDay() * Value::ms_per_day + d.datetime_ms() % Value::ms_per_day);
    return Value::date(q);
}

// ---- tables ----

FN(f_recno) {
    RecordSource* t = e.table_arg(c, 0);
    return whole(t ? t->recno() : 0);
}
FN(f_reccount) {
    RecordSource* t = e.table_arg(c, 0);
    return whole(t ? t->reccount() : 0);
}
FN(f_deleted) {
    RecordSource* t = e.table_arg(c, 0);
    return logical(t && t->deleted());
}
FN(f_found) {
    RecordSource* t = e.table_arg(c, 0);
    return logical(t && t->found());
}
FN(f_eof) {
    RecordSource* t = e.table_arg(c, 0);
    return logical(t && t->eof());
}
FN(f_bof) {
    RecordSource* t = e.table_arg(c, 0);
    return logical(t && t->bof());
}
FN(f_alias) {
    RecordSource* t = e.table_arg(c, 0);
    return text(t ? t->alias().toUpper() : QString());
}
FN(f_dbf) {
    RecordSource* t = e.table_arg(c, 0);
    return text(t ? t->dbf_path() : QString());
}
FN(f_used) {
    Value v = e.eval(*c.args[0]);
    if (!e.ctx()) return logical(false);
    if (v.is_numeric()) return logical(e.ctx()->by_area(clamped_int(v.as_double())) != nullptr);
    return logical(e.ctx()->by_alias(core::alltrim(str_of(c, v))) != nullptr);
}
FN(f_field) {
    Value v = e.eval(*c.args[0]);
    int n = int_of(c, v);
    RecordSource* t = e.table_arg(c, 1);
    if (!t || n < 1 || n > t->field_count()) return text(QString());
    return text(t->field_name(n - 1).toUpper());
}
FN(f_fcount) {
    RecordSource* t = e.table_arg(c, 0);
    return whole(t ? t->field_count() : 0);
}

// KEY([n][, alias]), TAG([n][, alias]): without n the current order.
Value tag_fn(Evaluator& e, const Node& c, bool key) {
    size_t alias_at = 0;
    int n = 0;
    if (!c.args.empty()) {
        Value first = e.eval(*c.args[0]);
        if (first.is_numeric()) {
            n = int_of(c, first);
            alias_at = 1;
        }
    }
    RecordSource* t = e.table_arg(c, alias_at);
    if (!t) return text(QString());
    if (n == 0) return text(key ? t->order_key() : t->order_tag());
    return text(key ? t->tag_key(n) : t->tag_name(n));
}
FN(f_key) { return tag_fn(e, c, true); }
FN(f_tag) { return tag_fn(e, c, false); }
FN(f_order) {
    RecordSource* t = e.table_arg(c, 0);
    return text(t ? t->order_tag().toUpper() : QString());
}
FN(f_filter) {
    RecordSource* t = e.table_arg(c, 0);
    return text(t ? t->filter_text() : QString());
}
FN(f_relation) {
    int n = int_of(c, e.eval(*c.args[0]));
    RecordSource* t = e.table_arg(c, 1);
    return text(t && n >= 1 ? t->relation_text(n) : QString());
}
FN(f_target) {
    int n = int_of(c, e.eval(*c.args[0]));
    RecordSource* t = e.table_arg(c, 1);
    return text(t && n >= 1 ? t->relation_target(n) : QString());
}

// ---- types ----

FN(f_type) {
    Args a(e, c);
    if (a[0].is_null()) return text(QStringLiteral("U"));
    return text(type_of(str_of(c, a[0]), e.ctx(), e.current()));
}

FN(f_vartype) {
    Args a(e, c);
    const Value& v = a[0];
    if (v.is_null() && a.has(1) && a[1].as_bool()) {
        char t = v.type_letter();
        return text(QString(QChar(t == 'U' ? 'X' : t)));
    }
    char t = v.vartype();
    if (t == 'F' || t == 'B' || t == 'I') t = 'N';  // every number kind but currency
    return text(QString(QChar(t)));
}

FN(f_evaluate) {
    Value t = e.eval(*c.args[0]);
    const QString& s = str_of(c, t);
    DepthGuard g;
    auto& cache = c.cache;
    if (!cache.aux || cache.aux_key != s) {
        cache.aux = std::make_shared<Expr>(Expr::parse(s));
        cache.aux_key = s;
    }
    auto expr = std::static_pointer_cast<Expr>(cache.aux);
    Evaluator inner(e.ctx(), e.current());
    return inner.eval(expr->root());
}

// ---- paths ----

Value path_fn(Evaluator& e, const Node& c, QString (*f)(const QString&)) {
    Args a(e, c);
    if (a[0].is_null()) return null_of('C');
    return text(f(str_of(c, a[0])));
}
FN(f_justpath) { return path_fn(e, c, core::just_path); }
FN(f_justfname) { return path_fn(e, c, core::just_fname); }
FN(f_justext) { return path_fn(e, c, core::just_ext); }
FN(f_juststem) { return path_fn(e, c, core::just_stem); }
FN(f_addbs) { return path_fn(e, c, core::add_bs); }

// Only the existence test: the default folder, then the search path.
FN(f_file) {
    Args a(e, c);
    if (a[0].is_null()) return logical(false);
    QString p = core::alltrim(str_of(c, a[0]));
    if (p.isEmpty()) return logical(false);
    try {
        QString found = core::find_file(p);
        return logical(!found.isEmpty() && QFileInfo(found).isFile());
    } catch (const core::Error&) {
        return logical(false);  // a drive the map does not know
    }
}

#undef FN

// arg types: c text, n number, d date/date-time, l logical, * any.
const Builtin k_builtins[] = {
    {"ALLTRIM", 1, 1, true, "c", 'C', f_trim, Fn::Alltrim},
    {"LTRIM", 1, 1, true, "c", 'C', f_trim, Fn::Ltrim},
    {"RTRIM", 1, 1, true, "c", 'C', f_trim, Fn::Rtrim},
    {"TRIM", 1, 1, true, "c", 'C', f_trim, Fn::Rtrim},
    {"UPPER", 1, 1, true, "c", 'C', f_trim, Fn::Upper},
    {"LOWER", 1, 1, true, "c", 'C', f_trim, Fn::Lower},
    {"PROPER", 1, 1, true, "c", 'C', f_proper},
    {"LEFT", 2, 2, true, "cn", 'C', f_left},
    {"RIGHT", 2, 2, true, "cn", 'C', f_right},
    {"SUBSTR", 2, 3, true, "cnn", 'C', f_substr},
    {"LEN", 1, 1, true, "c", 'N', f_len},
    {"AT", 2, 3, true, "ccn", 'N', f_at},
    {"RAT", 2, 3, true, "ccn", 'N', f_rat},
    {"ATC", 2, 3, true, "ccn", 'N', f_atc},
    {"OCCURS", 2, 2, true, "cc", 'N', f_occurs},
    {"STRTRAN", 2, 6, true, "cccnnn", 'C', f_strtran},
    {"CHRTRAN", 3, 3, true, "ccc", 'C', f_chrtran},
    {"STREXTRACT", 3, 5, true, "cccnn", 'C', f_strextract},
    {"PADR", 2, 3, false, "*nc", 'C', f_padr},
    {"PADL", 2, 3, false, "*nc", 'C', f_padl},
    {"PADC", 2, 3, false, "*nc", 'C', f_padc},
    {"REPLICATE", 2, 2, true, "cn", 'C', f_replicate},
    {"SPACE", 1, 1, true, "n", 'C', f_space},
    {"CHR", 1, 1, true, "n", 'C', f_chr},
    {"ASC", 1, 1, true, "c", 'N', f_asc},
    {"STUFF", 4, 4, true, "cnnc", 'C', f_stuff},
    {"LIKE", 2, 2, true, "cc", 'L', f_like, Fn::Like},
    {"ISDIGIT", 1, 1, true, "c", 'L', f_isdigit},
    {"ISALPHA", 1, 1, true, "c", 'L', f_isalpha},
    {"TRANSFORM", 1, 2, false, "*c", 'C', f_transform},
    {"STR", 1, 3, true, "nnn", 'C', f_str},
    {"VAL", 1, 1, true, "c", 'N', f_val},
    {"INT", 1, 1, true, "n", 'N', f_int},
    {"ROUND", 2, 2, true, "nn", 'N', f_round},
    {"CEILING", 1, 1, true, "n", 'N', f_ceiling},
    {"FLOOR", 1, 1, true, "n", 'N', f_floor},
    {"ABS", 1, 1, true, "n", '1', f_abs},
    {"MOD", 2, 2, true, "nn", 'N', f_mod},
    {"MIN", 2, -1, false, "*", '?', f_min, Fn::Min},
    {"MAX", 2, -1, false, "*", '?', f_max, Fn::Max},
    {"INLIST", 2, -1, false, "*", 'L', f_inlist},
    {"BETWEEN", 3, 3, false, "***", 'L', f_between},
    {"EMPTY", 1, 1, true, "*", 'L', f_empty},
    {"ISNULL", 1, 1, true, "*", 'L', f_isnull},
    {"NVL", 2, 2, true, "**", '?', f_nvl, Fn::Nvl},
    {"IIF", 3, 3, true, "l**", '?', f_iif, Fn::Iif},
    {"EVL", 2, 2, true, "**", '?', f_evl, Fn::Evl},
    {"DATE", 0, 3, false, "nnn", 'D', f_date},
    {"DATETIME", 0, 6, false, "nnnnnn", 'T', f_datetime},
    {"TIME", 0, 1, false, "*", 'C', f_time},
    {"SECONDS", 0, 0, false, "", 'N', f_seconds},
    {"DTOC", 1, 2, false, "dn", 'C', f_dtoc},
    {"CTOD", 1, 1, false, "c", 'D', f_ctod},
    {"DTOS", 1, 1, true, "d", 'C', f_dtos},
    {"TTOC", 1, 2, false, "dn", 'C', f_ttoc},
    {"CTOT", 1, 1, false, "c", 'T', f_ctot},
    {"TTOD", 1, 1, true, "d", 'D', f_ttod},
    {"DTOT", 1, 1, true, "d", 'T', f_dtot},
    {"DAY", 1, 1, true, "d", 'N', f_day},
    {"MONTH", 1, 1, true, "d", 'N', f_month},
    {"YEAR", 1, 1, true, "d", 'N', f_year},
    {"DOW", 1, 2, true, "dn", 'N', f_dow},
    {"GOMONTH", 2, 2, true, "dn", '1', f_gomonth},
    {"RECNO", 0, 1, false, "*", 'N', f_recno},
    {"RECCOUNT", 0, 1, false, "*", 'N', f_reccount},
    {"DELETED", 0, 1, false, "*", 'L', f_deleted},
    {"FOUND", 0, 1, false, "*", 'L', f_found},
    {"EOF", 0, 1, false, "*", 'L', f_eof},
    {"BOF", 0, 1, false, "*", 'L', f_bof},
    {"ALIAS", 0, 1, false, "*", 'C', f_alias},
    {"DBF", 0, 1, false, "*", 'C', f_dbf},
    {"USED", 1, 1, false, "*", 'L', f_used},
    {"FIELD", 1, 2, false, "n*", 'C', f_field},
    {"FCOUNT", 0, 1, false, "*", 'N', f_fcount},
    {"TYPE", 1, 1, false, "c", 'C', f_type, Fn::Type},
    {"VARTYPE", 1, 2, true, "*l", 'C', f_vartype},
    {"EVALUATE", 1, 1, false, "c", '?', f_evaluate, Fn::Evaluate},
    {"KEY", 0, 2, false, "**", 'C', f_key},
    {"TAG", 0, 2, false, "**", 'C', f_tag},
    {"ORDER", 0, 2, false, "**", 'C', f_order},
    {"FILTER", 0, 1, false, "*", 'C', f_filter},
    {"RELATION", 1, 2, false, "n*", 'C', f_relation},
    {"TARGET", 1, 2, false, "n*", 'C', f_target},
    {"JUSTPATH", 1, 1, true, "c", 'C', f_justpath},
    {"JUSTFNAME", 1, 1, true, "c", 'C', f_justfname},
    {"JUSTEXT", 1, 1, true, "c", 'C', f_justext},
    {"JUSTSTEM", 1, 1, true, "c", 'C', f_juststem},
    {"ADDBS", 1, 1, true, "c", 'C', f_addbs},
    {"FILE", 1, 1, false, "c", 'L', f_file},
};

}  // namespace

bool bytes_contain(QByteArrayView bytes, QByteArrayView word, TextRef::Fold fold) {
    if (word.isEmpty()) return true;
    return contains_bytes(bytes, word, fold_table(fold), first_bytes(fold, static_cast<unsigned char>(word[0])));
}

const Builtin* find_builtin(const QString& name) {
    static const QHash<QString, const Builtin*> by_name = [] {
        QHash<QString, const Builtin*> h;
        for (const Builtin& b : k_builtins) h.insert(QString::fromLatin1(b.name), &b);
        return h;
    }();
    QString u = name.toUpper();
    auto it = by_name.constFind(u);
    if (it != by_name.cend()) return it.value();
    // A program function of that name wins over an abbreviation.
    if (u.size() < 4 || find_function(name)) return nullptr;
    for (const Builtin& b : k_builtins)
        if (QLatin1String(b.name).startsWith(u)) return &b;
    return nullptr;
}

}  // namespace tables
