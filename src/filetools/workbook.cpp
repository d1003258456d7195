#include "filetools/workbook.h"

#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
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
#include <cmath>
#include <freexl.h>
#include <quazip.h>
#include <quazipfile.h>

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

// ---- .xls (BIFF) through libfreexl
std::optional<Sheet> read_xls(const QString& path, const QString& sheet_name, QString* error) {
    const void* h = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (freexl_open(name.constData(), &h) != FREEXL_OK) {
        if (h) freexl_close(h);
        set_error(error, QStringLiteral("Файл %1 не читается как книга Excel").arg(path));
        return std::nullopt;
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
    if (index < 0 || freexl_select_active_worksheet(h, static_cast<unsigned short>(index)) != FREEXL_OK) {
        set_error(error, QStringLiteral("В книге %1 нет листа %2").arg(path, sheet_name));
        return std::nullopt;
    }
    unsigned int rows = 0;
    unsigned short cols = 0;
    freexl_worksheet_dimensions(h, &rows, &cols);
    Sheet s;
    for (unsigned int r = 0; r < rows; ++r) {
        SheetRow row;
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) {
                row.push_back(core::Value::null());
                continue;
            }
            switch (v.type) {
                case FREEXL_CELL_INT: row.push_back(core::Value::number(v.value.int_value)); break;
                case FREEXL_CELL_DOUBLE: row.push_back(core::Value::number(v.value.double_value)); break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    row.push_back(core::Value::text(QString::fromUtf8(v.value.text_value)));
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME: row.push_back(date_value(QString::fromUtf8(v.value.text_value))); break;
                default: row.push_back(core::Value::null()); break;
            }
        }
        s.rows.push_back(std::move(row));
    }
    square(s);
    return s;
}

// ---- .xlsx (Office Open XML) from its zip parts
bool read_part(QuaZip& zip, const QString& name, QByteArray& out) {
    if (!zip.setCurrentFile(name, QuaZip::csInsensitive)) return false;
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::ReadOnly)) return false;
    out = f.readAll();
    f.close();
    return f.getZipError() == UNZ_OK;
}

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

int column_of(QStringView ref) {
    int col = 0;
    for (QChar ch : ref) {
        if (!ch.isLetter()) break;
        col = col * 26 + (ch.toUpper().unicode() - 'A' + 1);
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
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip)) {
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
        const int r = x.attributes().hasAttribute(QLatin1String("r"))
                          ? x.attributes().value(QLatin1String("r")).toInt() - 1
                          : next_row;
        while (int(s.rows.size()) < r) s.rows.emplace_back();
        next_row = r + 1;
        SheetRow row;
        int next_col = 0;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isEndElement() && x.name() == QLatin1String("row")) break;
            if (!x.isStartElement() || x.name() != QLatin1String("c")) continue;
            const QXmlStreamAttributes a = x.attributes();
            const int c = a.hasAttribute(QLatin1String("r")) ? column_of(a.value(QLatin1String("r"))) : next_col;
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
