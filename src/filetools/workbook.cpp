#include "filetools/workbook.h"

#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/zip_archive.h"
#include "filetools/file_attach.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"
#include "ui/wait_scope.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <freexl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/common_interface_defs.h>
#define AD_ADDRESS_SANITIZER 1
#endif
#endif

namespace filetools {

namespace {

void set_error(QString* error, const QString& text) {
    if (error) *error = text;
}

// Drops the rows after the last cell with a value (they are not rows of the
// sheet), then pads every row to the widest one, so each line has the same
// number of ";".
void square(Sheet& s) {
    while (!s.rows.empty() &&
           std::all_of(s.rows.back().begin(), s.rows.back().end(), [](const core::Value& v) { return v.is_null(); }))
        s.rows.pop_back();
    size_t width = 0;
    for (const SheetRow& r : s.rows) width = std::max(width, r.size());
    for (SheetRow& r : s.rows) r.resize(width, core::Value::null());
}

core::Value date_value(const QString& text) {
    // "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "HH:MM:SS"
    if (text.size() >= 19) {
        const QDateTime dt = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (dt.isValid()) return core::Value::datetime(dt);
    }
    const QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (d.isValid()) return core::Value::date(d);
    return core::Value::text(text);
}

// ---- .xls (BIFF) through libfreexl, in a child process: the library reads
// past its own buffers on some damaged files, and such a file must cost no
// more than being left unread.

// What the child hands back: a status byte; for a sheet read, its rows and
// columns, then each cell as a kind byte and its data.
constexpr char xls_read = 'K', xls_unreadable = 'U', xls_no_sheet = 'S';
constexpr char cell_null = '-', cell_number = 'N', cell_text = 'T', cell_date = 'D';

void put_u32(QByteArray& b, quint32 v) { b.append(reinterpret_cast<const char*>(&v), sizeof v); }

QByteArray read_xls_cells(const QByteArray& file, const QString& sheet_name) {
    const void* h = nullptr;
    if (freexl_open(file.constData(), &h) != FREEXL_OK) {
        if (h) freexl_close(h);
        return QByteArray(1, xls_unreadable);
    }
    struct Closer {
        const void* h;
        ~Closer() { freexl_close(h); }
    } closer{h};
    unsigned int count = 0;
    freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count);
    int index = -1;
    for (unsigned int i = 0; i < count && index < 0; ++i) {
        const char* n = nullptr;
        if (freexl_get_worksheet_name(h, static_cast<unsigned short>(i), &n) == FREEXL_OK && n &&
            QString::fromUtf8(n).compare(sheet_name, Qt::CaseInsensitive) == 0)
            index = int(i);
    }
    if (index < 0 || freexl_select_active_worksheet(h, static_cast<unsigned short>(index)) != FREEXL_OK)
        return QByteArray(1, xls_no_sheet);
    unsigned int rows = 0;
    unsigned short cols = 0;
    freexl_worksheet_dimensions(h, &rows, &cols);
    QByteArray out(1, xls_read);
    put_u32(out, rows);
    put_u32(out, cols);
    auto text = [&](char kind, const char* t) {
        const quint32 n = t ? quint32(qstrlen(t)) : 0;
        out += kind;
        put_u32(out, n);
        out.append(t, n);
    };
    auto number = [&](double d) {
        out += cell_number;
        out.append(reinterpret_cast<const char*>(&d), sizeof d);
    };
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) {
                out += cell_null;
                continue;
            }
            switch (v.type) {
                case FREEXL_CELL_INT: number(double(v.value.int_value)); break;
                case FREEXL_CELL_DOUBLE: number(v.value.double_value); break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT: text(cell_text, v.value.text_value); break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME: text(cell_date, v.value.text_value); break;
                default: out += cell_null; break;
            }
        }
    }
    return out;
}

// The child's answer read back; false when it is cut short or makes no sense.
bool decode_cells(const QByteArray& in, Sheet& s) {
    qsizetype at = 1;
    auto u32 = [&](quint32& v) {
        if (in.size() - at < qsizetype(sizeof v)) return false;
        std::memcpy(&v, in.constData() + at, sizeof v);
        at += sizeof v;
        return true;
    };
    quint32 rows = 0, cols = 0;
    if (!u32(rows) || !u32(cols)) return false;
    for (quint32 r = 0; r < rows; ++r) {
        SheetRow row;
        for (quint32 c = 0; c < cols; ++c) {
            if (at >= in.size()) return false;
            const char kind = in[at++];
            if (kind == cell_null) {
                row.push_back(core::Value::null());
            } else if (kind == cell_number) {
                double d;
                if (in.size() - at < qsizetype(sizeof d)) return false;
                std::memcpy(&d, in.constData() + at, sizeof d);
                at += sizeof d;
                row.push_back(core::Value::number(d));
            } else if (kind == cell_text || kind == cell_date) {
                quint32 n = 0;
                if (!u32(n) || in.size() - at < qsizetype(n)) return false;
                const QString t = QString::fromUtf8(in.constData() + at, qsizetype(n));
                at += n;
                row.push_back(kind == cell_text ? core::Value::text(t) : date_value(t));
            } else {
                return false;
            }
        }
        s.rows.push_back(std::move(row));
    }
    return at == in.size();
}

std::optional<Sheet> read_xls(const QString& path, const QString& sheet_name, QString* error) {
    const QString unreadable = QStringLiteral("Файл %1 не читается как книга Excel").arg(path);
    const QByteArray file = QFile::encodeName(path);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        set_error(error, unreadable);
        return std::nullopt;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
#ifdef AD_ADDRESS_SANITIZER
        // A sanitizer report on the library's reads ends this child alone, as
        // any fault of the library does: the workbook is then unreadable.
        __sanitizer_set_death_callback(nullptr);
#endif
        ::close(fds[0]);
        const QByteArray out = read_xls_cells(file, sheet_name);
        for (qsizetype done = 0; done < out.size();) {
            const ssize_t w = ::write(fds[1], out.constData() + done, size_t(out.size() - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) ::_exit(1);
            done += w;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray got;
    bool stuck = false;
    if (pid > 0) {
        char buf[65536];
        while (true) {
            // A child that gives nothing for a minute is stuck: it is stopped.
            pollfd p{fds[0], POLLIN, 0};
            const int ready = ::poll(&p, 1, 60000);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                stuck = true;
                ::kill(pid, SIGKILL);
                break;
            }
            const ssize_t r = ::read(fds[0], buf, sizeof buf);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got.append(buf, r);
        }
    }
    ::close(fds[0]);
    int status = 0;
    if (pid > 0)
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    const bool whole = pid > 0 && !stuck && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !got.isEmpty();
    if (whole && got[0] == xls_no_sheet && got.size() == 1) {
        set_error(error, QStringLiteral("В книге %1 нет листа %2").arg(path, sheet_name));
        return std::nullopt;
    }
    Sheet s;
    if (!whole || got[0] != xls_read || !decode_cells(got, s)) {
        set_error(error, unreadable);
        return std::nullopt;
    }
    square(s);
    return s;
}

// ---- .xlsx (Office Open XML) from its zip parts
bool read_part(const core::ZipReader& zip, const QString& name, QByteArray& out) { return zip.read(name, out); }

// The text of an element holding <t> pieces (a shared string, an inline string).
QString read_text_pieces(QXmlStreamReader& x) {
    QString text;
    const QStringView end = x.name();
    const QString end_name = end.toString();
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("t"))
            text += x.readElementText();
        else if (x.isStartElement() && (x.name() == QLatin1String("rPh") || x.name() == QLatin1String("phoneticPr")))
            x.skipCurrentElement();  // phonetic hints are not part of the text
        else if (x.isEndElement() && x.name() == end_name)
            break;
    }
    return text;
}

bool is_date_format(int id, const QString& code) {
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return true;
    if (code.isEmpty()) return false;
    // Quoted texts, escaped characters and colour/condition brackets carry no date parts.
    QString c = code;
    c.remove(QRegularExpression(QStringLiteral("\"[^\"]*\"|\\\\.|\\[[^\\]]*\\]")));
    return c.contains(QRegularExpression(QStringLiteral("[dmyhsДМГдмг]"), QRegularExpression::CaseInsensitiveOption));
}

// Style index to "is a date".
std::vector<bool> date_styles(const QByteArray& styles) {
    QHash<int, QString> codes;
    std::vector<bool> out;
    QXmlStreamReader x(styles);
    bool in_xfs = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("numFmt"))
                codes.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                             x.attributes().value(QLatin1String("formatCode")).toString());
            else if (x.name() == QLatin1String("cellXfs"))
                in_xfs = true;
            else if (in_xfs && x.name() == QLatin1String("xf")) {
                const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                out.push_back(is_date_format(id, codes.value(id)));
            }
        } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
            in_xfs = false;
        }
    }
    return out;
}

// The most a sheet holds.
constexpr int max_rows = 1048576, max_columns = 16384;

// The column of a cell reference ("B7": 1); -1 when it names none a sheet
// holds (A to XFD).
int column_of(QStringView ref) {
    int col = 0;
    for (QChar ch : ref) {
        const char16_t u = ch.toUpper().unicode();
        if (u < u'A' || u > u'Z') break;
        col = col * 26 + (u - u'A' + 1);
        if (col > max_columns) return -1;
    }
    return col - 1;
}

core::Value serial_value(double serial) {
    const QDate base(1899, 12, 30);
    const qint64 days = qint64(std::floor(serial));
    const double frac = serial - double(days);
    const QDate d = base.addDays(days);
    const qint64 ms = qint64(std::llround(frac * 86400000.0));
    if (ms == 0) return core::Value::date(d);
    return core::Value::datetime(QDateTime(d, QTime(0, 0).addMSecs(int(ms % 86400000))));
}

std::optional<Sheet> read_xlsx(const QString& path, const QString& sheet_name, QString* error) {
    const core::ZipReader zip(path);
    if (!zip.is_open()) {
        set_error(error, QStringLiteral("Файл %1 не читается как книга Excel").arg(path));
        return std::nullopt;
    }
    QByteArray workbook, rels, strings_xml, styles_xml, sheet_xml;
    if (!read_part(zip, QStringLiteral("xl/workbook.xml"), workbook) ||
        !read_part(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), rels)) {
        set_error(error, QStringLiteral("Файл %1 не читается как книга Excel").arg(path));
        return std::nullopt;
    }
    QString rel_id;
    for (QXmlStreamReader x(workbook); !x.atEnd();) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("sheet") &&
            x.attributes().value(QLatin1String("name")).toString().compare(sheet_name, Qt::CaseInsensitive) == 0) {
            for (const QXmlStreamAttribute& a : x.attributes())
                if (a.name() == QLatin1String("id")) rel_id = a.value().toString();
            break;
        }
    }
    QString target;
    for (QXmlStreamReader x(rels); !rel_id.isEmpty() && !x.atEnd();) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("Relationship") &&
            x.attributes().value(QLatin1String("Id")) == rel_id) {
            target = x.attributes().value(QLatin1String("Target")).toString();
            break;
        }
    }
    if (target.startsWith(u'/'))
        target = target.mid(1);
    else if (!target.isEmpty())
        target = QStringLiteral("xl/") + target;
    if (target.isEmpty() || !read_part(zip, target, sheet_xml)) {
        set_error(error, QStringLiteral("В книге %1 нет листа %2").arg(path, sheet_name));
        return std::nullopt;
    }
    QStringList strings;
    if (read_part(zip, QStringLiteral("xl/sharedStrings.xml"), strings_xml)) {
        for (QXmlStreamReader x(strings_xml); !x.atEnd();) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si")) strings << read_text_pieces(x);
        }
    }
    std::vector<bool> dates;
    if (read_part(zip, QStringLiteral("xl/styles.xml"), styles_xml)) dates = date_styles(styles_xml);

    Sheet s;
    QXmlStreamReader x(sheet_xml);
    int next_row = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != QLatin1String("row")) continue;
        // A reference a sheet cannot hold counts as none: the row (or cell) goes next.
        int r = x.attributes().hasAttribute(QLatin1String("r")) ? x.attributes().value(QLatin1String("r")).toInt() - 1
                                                                : next_row;
        if (r < 0 || r >= max_rows) r = next_row;
        while (int(s.rows.size()) < r) s.rows.emplace_back();
        next_row = r + 1;
        SheetRow row;
        int next_col = 0;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isEndElement() && x.name() == QLatin1String("row")) break;
            if (!x.isStartElement() || x.name() != QLatin1String("c")) continue;
            const QXmlStreamAttributes a = x.attributes();
            int c = a.hasAttribute(QLatin1String("r")) ? column_of(a.value(QLatin1String("r"))) : next_col;
            if (c < 0) c = next_col;
            next_col = c + 1;
            const QString type = a.value(QLatin1String("t")).toString();
            const int style = a.value(QLatin1String("s")).toInt();
            QString raw;
            bool has = false;
            while (!x.atEnd()) {
                x.readNext();
                if (x.isEndElement() && x.name() == QLatin1String("c")) break;
                if (x.isStartElement() && x.name() == QLatin1String("v")) {
                    raw = x.readElementText();
                    has = true;
                } else if (x.isStartElement() && x.name() == QLatin1String("is")) {
                    raw = read_text_pieces(x);
                    has = true;
                } else if (x.isStartElement()) {
                    x.skipCurrentElement();  // formulas and extensions
                }
            }
            core::Value v = core::Value::null();
            if (has) {
                if (type == QLatin1String("s"))
                    v = core::Value::text(strings.value(raw.toInt()));
                else if (type == QLatin1String("str") || type == QLatin1String("inlineStr") ||
                         type == QLatin1String("e"))
                    v = core::Value::text(raw);
                else if (type == QLatin1String("b"))
                    v = core::Value::logical(raw.trimmed() == QLatin1String("1"));
                else if (type == QLatin1String("d"))
                    v = date_value(raw.replace(u'T', u' '));
                else {
                    bool ok = false;
                    const double d = raw.toDouble(&ok);
                    if (ok)
                        v = (style >= 0 && size_t(style) < dates.size() && dates[size_t(style)])
                                ? serial_value(d)
                                : core::Value::number(d);
                }
            }
            if (int(row.size()) <= c) row.resize(size_t(c) + 1, core::Value::null());
            row[size_t(c)] = v;
        }
        s.rows.push_back(std::move(row));
    }
    square(s);
    return s;
}

bool is_zip(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(2) == "PK";
}

QString number_text(double d) {
    QString t = QString::number(d, 'f', 10);
    // The shortest form that reads back the same number, without an exponent.
    for (int dec = 0; dec <= 10; ++dec) {
        const QString c = QString::number(d, 'f', dec);
        if (c.toDouble() == d || std::fabs(c.toDouble() - d) < 1e-9 * std::max(1.0, std::fabs(d))) {
            t = c;
            break;
        }
    }
    if (t == QLatin1String("-0")) t = QStringLiteral("0");
    return t.rightJustified(10, u' ');
}

QString value_text(const core::Value& v) {
    if (v.is_null()) return {};
    if (v.is_text()) return v.as_string();
    if (v.is_numeric()) return number_text(v.as_double());
    switch (v.type_letter()) {
        case 'L': return v.as_bool() ? QStringLiteral("T") : QStringLiteral("F");
        case 'D': return v.is_empty_date() ? QString() : v.as_qdate().toString(QStringLiteral("dd.MM.yyyy"));
        case 'T':
            return v.is_empty_date() ? QString() : v.as_qdatetime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        default: return v.as_string();
    }
}

}  // namespace

std::optional<Sheet> read_sheet(const QString& path, const QString& sheet_name, QString* error) {
    if (!QFile::exists(path)) {
        set_error(error, QStringLiteral("Файл %1 не найден").arg(path));
        return std::nullopt;
    }
    // The content decides: a workbook saved under the other extension opens too.
    return is_zip(path) ? read_xlsx(path, sheet_name, error) : read_xls(path, sheet_name, error);
}

QByteArray sheet_line(const SheetRow& row) {
    QString line;
    for (const core::Value& v : row) line += value_text(v) + u';';
    line += u'\r';
    return core::to_cp1251(line);
}

ConvertResult convert_workbooks(const ConvertRequest& request) {
    ConvertResult result;
    if (request.target.trimmed().isEmpty()) return result;
    ui::WaitScope wait_scope;
    core::EscInterrupts esc;
    const QString target = local_path(request.target);
    const QStringList& sources = request.sub_folders ? request.found : request.marked;
    // The target is emptied first: a workbook chosen as the target would be lost unread.
    const QString target_file = QFileInfo(target).canonicalFilePath();
    for (const QString& source : sources) {
        if (!target_file.isEmpty() && QFileInfo(local_path(source)).canonicalFilePath() == target_file) {
            core::handle(core::Error(core::err::access_denied,
                                     QStringLiteral("Файл %1 - одна из книг, выберите другое имя").arg(target)));
            return result;
        }
    }
    // Written aside and put in place at the end: a stopped or failed run
    // leaves the target as it was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        core::handle(core::Error(core::err::access_denied, QStringLiteral("Нельзя записать файл %1").arg(target)));
        return result;
    }
    const bool workbooks = request.type_mask.trimmed().startsWith(QLatin1String("*.xls"), Qt::CaseInsensitive);
    ui::ProgressPacer pacer;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        pacer.step([&] {
            ui::prompts().wait(QStringLiteral("осталось обработать файлов -") +
                               QStringLiteral("%1").arg(qlonglong(sources.size() - i - 1), 10));
        });
        if (!workbooks) continue;
        QString error;
        std::optional<Sheet> sheet;
        try {
            sheet = read_sheet(local_path(sources[i]), QStringLiteral("Лист1"), &error);
        } catch (const core::Error& e) {
            error = e.message();
        }
        if (!sheet) {
            result.failed << error;
            continue;
        }
        ++result.workbooks;
        // The first row holds the column names.
        for (size_t r = 1; r < sheet->rows.size(); ++r) {
            const QByteArray line = sheet_line(sheet->rows[r]);
            if (out.write(line) != line.size()) {
                core::handle(
                    core::Error(core::err::access_denied, QStringLiteral("Нельзя записать файл %1").arg(target)));
                return result;
            }
            ++result.lines;
        }
    }
    if (!out.commit()) {
        core::handle(core::Error(core::err::access_denied, QStringLiteral("Нельзя записать файл %1").arg(target)));
        return result;
    }
    if (!result.failed.isEmpty())
        ui::prompts().box(
            QStringLiteral("Не прочитаны книги (%1):\r").arg(result.failed.size()) + result.failed.join(u'\r'),
            QStringLiteral("сообщение"), ui::Icon::Exclamation);
    ui::prompts().wait(QStringLiteral("импорт произведен"), 2);
    return result;
}

}  // namespace filetools
