/*
 * Turns lists of named values into line-based text and back, and builds the MMConst settings on
 * top of that. Reading hands the file's bytes to the format in g_format, by default TextFormat,
 * whose Parser walks the lines and throws at the first bad one. Writing goes the other way, with
 * scalar_text as the counterpart of Parser::scalar, so the two must change together. read_mmconst
 * and write_mmconst filter the general list through k_listed and move the connection entries
 * between it and ConnectionSettings.
 */
#include "core/saved_vars.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/file_replace.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "core/vars.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <cstdio>

namespace core {

namespace {

// ---- the text format

QString escape(const QString& s) {
    // The percent sign itself has to be coded: a text holding the characters "%0D" would otherwise
    // come back from unescape as a line end. A raw CR or LF would split the entry over two lines.
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (c == u'%')
            out += QLatin1String("%25");
        else if (c == u'\r')
            out += QLatin1String("%0D");
        else if (c == u'\n')
            out += QLatin1String("%0A");
        else
            out += c;
    }
    return out;
}

QString unescape(const QString& s) {
    if (!s.contains(u'%')) return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // Two characters must follow the sign, so the "%" of "100%" falls through and is copied.
        // The single pass steps over what it has decoded: "%250D" gives "%0D", not a CR.
        if (s[i] == u'%' && i + 2 < s.size()) {
            const QString code = s.mid(i + 1, 2).toUpper();
            if (code == u"25") {
                out += u'%';
                i += 2;
                continue;
            }
            if (code == u"0D") {
                out += u'\r';
                i += 2;
                continue;
            }
            if (code == u"0A") {
                out += u'\n';
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

QString number_text(double d) { return QString::number(d, 'g', QLocale::FloatingPointShortest); }

class TextFormat final : public SavedVarsFormat {
public:
    SavedVars parse(const QByteArray& bytes, const QString& source) const override;
    QByteArray serialize(const SavedVars& vars) const override;
};

// Reads one text for TextFormat::parse. It holds source by reference, so it must not outlive the
// caller's string. run moves at along, and fail takes the line number from it.
struct Parser {
    const QString& source;
    QStringList lines;
    qsizetype at = 0;  // index of the line being read

    [[noreturn]] void fail(const QString& why) const {
        throw Error(err::table_damaged,
                    QStringLiteral("Файл '%1' поврежден, строка %2: %3").arg(source).arg(at + 1).arg(why));
    }

    bool skip(const QString& l) const { return l.trimmed().isEmpty() || l.startsWith(u'#'); }

    // "name type value": the value is the rest after one blank.
    void split(const QString& l, QString& name, QChar& type, QString& value) const {
        // For "mma1 C Text" b is 4, the type is at 5, a blank must stand at 6 and the value starts
        // at 7. A leading blank gives b = 0 and is refused. "start D" ends at the type and yields
        // an empty value, the form of an empty date.
        qsizetype b = l.indexOf(u' ');
        if (b <= 0) fail(QStringLiteral("ожидается \"имя тип значение\""));
        name = l.left(b);
        if (b + 1 >= l.size()) fail(QStringLiteral("нет типа значения"));
        type = l[b + 1].toUpper();
        if (b + 2 < l.size() && l[b + 2] != u' ') fail(QStringLiteral("неверный тип значения"));
        value = b + 3 <= l.size() ? l.mid(b + 3) : QString();
    }

    Value scalar(QChar type, const QString& raw) const {
        const QString v = raw.trimmed();
        switch (type.unicode()) {
            case 'C': return Value::text(unescape(raw));
            case 'N': {
                bool ok = false;
                double d = v.toDouble(&ok);
                if (!ok || !std::isfinite(d)) fail(QStringLiteral("неверное число \"%1\"").arg(v));
                return Value::number(d);
            }
            case 'L': {
                const QString u = v.toUpper();
                if (u == u"T" || u == u".T.") return Value::logical(true);
                if (u == u"F" || u == u".F.") return Value::logical(false);
                fail(QStringLiteral("неверное логическое значение \"%1\"").arg(v));
            }
            case 'D': {
                if (v.isEmpty()) return Value::empty_date();
                QDate d = QDate::fromString(v, QStringLiteral("yyyyMMdd"));
                if (v.size() != 8 || !d.isValid()) fail(QStringLiteral("неверная дата \"%1\"").arg(v));
                return Value::date(d);
            }
            case 'T': {
                if (v.isEmpty()) return Value::empty_datetime();
                QDateTime t = QDateTime::fromString(v, QStringLiteral("yyyyMMdd HH:mm:ss"));
                if (v.size() != 17 || !t.isValid()) fail(QStringLiteral("неверные дата и время \"%1\"").arg(v));
                return Value::datetime(t);
            }
            default: fail(QStringLiteral("неизвестный тип \"%1\"").arg(type));
        }
    }

    SavedVars run() {
        SavedVars out;
        for (at = 0; at < lines.size(); ++at) {
            const QString& l = lines[at];
            if (skip(l)) continue;
            QString name, value;
            QChar type;
            split(l, name, type, value);
            if (name.contains(u'[')) fail(QStringLiteral("элемент массива без массива"));
            if (type != u'A') {
                out.emplace_back(name, scalar(type, value));
                continue;
            }
            const QStringList dims = value.trimmed().split(u' ', Qt::SkipEmptyParts);
            bool ok1 = false, ok2 = false;
            // With other than two sizes the ok flags stay false, so the test below refuses the
            // line and dims is not read out of range.
            const int rows = dims.size() == 2 ? dims[0].toInt(&ok1) : 0;
            const int cols = dims.size() == 2 ? dims[1].toInt(&ok2) : 0;
            if (!ok1 || !ok2 || rows < 1 || cols < 0) fail(QStringLiteral("ожидается \"имя A строк столбцов\""));
            const qint64 count = qint64(rows) * (cols ? cols : 1);
            // Checked before the array is made, so a huge size in a damaged file fails here
            // without allocating. The product is 64-bit because that of two ints can overflow an
            // int. "list A 2 3" needs 6 lines after it.
            if (count > lines.size() - at - 1) fail(QStringLiteral("не хватает элементов массива"));
            auto arr = std::make_shared<ValueArray>(rows, cols);
            for (qint64 i = 1; i <= count; ++i) {
                // Elements go to split without skip, so a blank line or a comment inside an array
                // is an error.
                ++at;
                QString ename, evalue;
                QChar etype;
                split(lines[at], ename, etype, evalue);
                // Elements come row by row: with 3 columns the fifth is (5-1)/3+1 = 2 and
                // (5-1)%3+1 = 2, thus [2,2]. Comparing the full name catches lines that are
                // missing or out of order.
                const QString want =
                    cols ? QStringLiteral("%1[%2,%3]").arg(name).arg((i - 1) / cols + 1).arg((i - 1) % cols + 1)
                         : QStringLiteral("%1[%2]").arg(name).arg(i);
                if (ename.compare(want, Qt::CaseInsensitive) != 0) {
                    fail(QStringLiteral("ожидается элемент %1").arg(want));
                }
                if (etype == u'A') fail(QStringLiteral("массив внутри массива"));
                arr->at(static_cast<int>(i)) = scalar(etype, evalue);
            }
            out.emplace_back(name, Value::array(arr));
        }
        return out;
    }
};

SavedVars TextFormat::parse(const QByteArray& bytes, const QString& source) const {
    Parser p{source, split_lines(from_cp1251(bytes), true)};
    return p.run();
}

// Gives the type letter and value of one entry; name serves only the error text. Integer and
// currency values are written as N, so they read back as plain numbers. Kinds without a case of
// their own end in the error.
QString scalar_text(const QString& name, const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Character: return QStringLiteral("C ") + escape(v.as_string());
        case Value::Kind::Number:
        case Value::Kind::Integer:
        case Value::Kind::Currency: return QStringLiteral("N ") + number_text(v.as_double());
        case Value::Kind::Logical: return v.as_bool() ? QStringLiteral("L T") : QStringLiteral("L F");
        case Value::Kind::Date:
            return v.is_empty_date() ? QStringLiteral("D")
                                     : QStringLiteral("D ") + v.as_qdate().toString(QStringLiteral("yyyyMMdd"));
        case Value::Kind::DateTime:
            return v.is_empty_date()
                       ? QStringLiteral("T")
                       : QStringLiteral("T ") + v.as_qdatetime().toString(QStringLiteral("yyyyMMdd HH:mm:ss"));
        default:
            throw Error(err::type_mismatch, QStringLiteral("Значение переменной '%1' нельзя сохранить.").arg(name));
    }
}

QByteArray TextFormat::serialize(const SavedVars& vars) const {
    QString out;
    for (const auto& [name, v] : vars) {
        // These names would not survive reading: a blank ends the name in split, "[" is refused by
        // run, a line end breaks the entry and a leading '#' makes it a comment.
        if (name.isEmpty() || name.contains(u' ') || name.contains(u'[') || name.contains(u'\r') ||
            name.contains(u'\n') || name.startsWith(u'#')) {
            throw Error(err::syntax, QStringLiteral("Недопустимое имя переменной '%1'.").arg(name));
        }
        if (v.kind() != Value::Kind::Array) {
            out += name + u' ' + scalar_text(name, v) + QLatin1String("\r\n");
            continue;
        }
        auto a = v.as_array();
        out += QStringLiteral("%1 A %2 %3\r\n").arg(name).arg(a->rows()).arg(a->cols());
        for (int i = 1; i <= a->size(); ++i) {
            const QString sub =
                a->two_d()
                    ? QStringLiteral("%1[%2,%3]").arg(name).arg((i - 1) / a->cols() + 1).arg((i - 1) % a->cols() + 1)
                    : QStringLiteral("%1[%2]").arg(name).arg(i);
            if (a->at(i).kind() == Value::Kind::Array) {
                throw Error(err::type_mismatch, QStringLiteral("Значение переменной '%1' нельзя сохранить.").arg(sub));
            }
            out += sub + u' ' + scalar_text(sub, a->at(i)) + QLatin1String("\r\n");
        }
    }
    return to_cp1251(out);
}

const TextFormat g_text_format;
const SavedVarsFormat* g_format = &g_text_format;

// ---- MMConst

struct Listed {
    const char* name;
    char type;
};
constexpr Listed k_listed[] = {
    {"mma1", 'C'},       {"mma3", 'C'},      {"mma4", 'C'},      {"mma5", 'C'},  {"mma6", 'C'},
    {"mma7", 'N'},       {"mma8", 'C'},      {"mma9", 'C'},      {"mma10", 'C'}, {"mmpath_prog", 'C'},
    {"mmlcServer", 'L'}, {"mmlcAdmin", 'C'}, {"mmlcParol", 'C'},
};

const Listed* listed(const QString& name) {
    for (const auto& l : k_listed) {
        if (name.compare(QLatin1String(l.name), Qt::CaseInsensitive) == 0) return &l;
    }
    return nullptr;
}

bool is_name(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

}  // namespace

const SavedVarsFormat& saved_vars_format() { return *g_format; }

// Only the pointer is kept: the caller owns the format, which must live as long as it is in force.
void set_saved_vars_format(const SavedVarsFormat* format) { g_format = format ? format : &g_text_format; }

SavedVars parse_saved_vars(const QByteArray& bytes, const QString& source) {
    return saved_vars_format().parse(bytes, source);
}

QByteArray format_saved_vars(const SavedVars& vars) { return saved_vars_format().serialize(vars); }

SavedVars read_saved_vars(const QString& path) {
    const QString p = resolve_path(path);
    return parse_saved_vars(read_file_bytes(p), p);
}

// The text is complete before replace_file is called, so a value that cannot be saved throws with
// the file untouched.
void write_saved_vars(const QString& path, const SavedVars& vars, bool owner_only) {
    // Written beside and renamed over the old file, so a failure leaves the old one whole.
    replace_file(path, format_saved_vars(vars), owner_only);
}

void restore_saved_vars(const SavedVars& vars) {
    // The core:: is needed, as the parameter vars hides the function of that name.
    for (const auto& [name, v] : vars) core::vars().set(name, v);
}

bool MMConst::has(const QString& name) const {
    for (const auto& [n, v] : values) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

Value MMConst::get(const QString& name) const {
    for (const auto& [n, v] : values) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    }
    return Value();
}

QString MMConst::program_folder() const {
    const Value prog = get(QStringLiteral("mmpath_prog"));
    // A blank mmpath_prog counts as unset, but one that is set is returned with its blanks as
    // written; only mma5 goes through unquote_folder.
    if (prog.is_text() && !prog.as_string().trimmed().isEmpty()) return prog.as_string();
    const Value mma5 = get(QStringLiteral("mma5"));
    return mma5.is_text() ? unquote_folder(mma5.as_string()) : QString();
}

MMConst read_mmconst(const QString& path) {
    MMConst out;
    for (auto& [name, v] : read_saved_vars(path)) {
        const Listed* l = listed(name);
        if (!l) continue;
        // A wrong type costs only this entry, and the message leaves out the value, which may be
        // the password.
        if (v.type_letter() != l->type) {
            std::fprintf(stderr, "auditdesk: MMConst: %s is not of type %c, not taken\n", l->name, l->type);
            continue;
        }
        // Login and password go to the connection alone and skip values, so get and has do not
        // find them.
        if (is_name(name, "mmlcAdmin")) {
            out.connection.login = v.as_string();
            continue;
        }
        if (is_name(name, "mmlcParol")) {
            out.connection.password = v.as_string();
            continue;
        }
        // These three are kept both in values and in the connection; write_mmconst saves the
        // connection's copy.
        if (is_name(name, "mma9")) out.connection.server = v.as_string();
        if (is_name(name, "mma10")) out.connection.database = v.as_string();
        if (is_name(name, "mmlcServer")) out.connection.server_on = v.as_bool();
        // A name given twice keeps the place of the first and the value of the last. Storing the
        // table's spelling makes "MMA1" and "mma1" one entry.
        const QString canonical = QLatin1String(l->name);
        bool replaced = false;
        for (auto& [n, old] : out.values) {
            if (n == canonical) {
                old = v;
                replaced = true;
            }
        }
        if (!replaced) out.values.emplace_back(canonical, v);
    }
    return out;
}

void write_mmconst(const QString& path, const MMConst& settings) {
    SavedVars vars;
    for (const auto& [name, v] : settings.values) {
        const Listed* l = listed(name);
        // The connection decides for these five: they are left out here and added from it below,
        // so no name is written twice, and a change to mma9 in values alone is not saved.
        if (!l || is_name(name, "mma9") || is_name(name, "mma10") || is_name(name, "mmlcServer") ||
            is_name(name, "mmlcAdmin") || is_name(name, "mmlcParol")) {
            continue;
        }
        vars.emplace_back(QLatin1String(l->name), v);
    }
    const ConnectionSettings& c = settings.connection;
    vars.emplace_back(QStringLiteral("mma9"), Value::text(c.server));
    vars.emplace_back(QStringLiteral("mma10"), Value::text(c.database));
    vars.emplace_back(QStringLiteral("mmlcServer"), Value::logical(c.server_on));
    vars.emplace_back(QStringLiteral("mmlcAdmin"), Value::text(c.login));
    vars.emplace_back(QStringLiteral("mmlcParol"), Value::text(c.password));
    write_saved_vars(path, vars, true);
}

}  // namespace core
