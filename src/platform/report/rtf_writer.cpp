// An RTF document in the form a word processor opens as .rtf or .doc: the
// prologue's RTF (the template's text), then one block per text. A block that
// is itself an RTF document is taken in as a group without its header and
// tables; any other text becomes paragraphs, escaped for RTF.
#include "report/output_support.h"

#include "core/codepage.h"

#include <QFile>
#include <QFileInfo>
#include <cctype>

namespace report {

namespace {

const QByteArray default_prologue =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049"
    "{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}{\\f1\\fmodern\\fcharset204 Courier New;}}"
    "\\viewkind4\\uc1\\pard\\f0\\fs20\r\n";

// The body of an RTF document: without its outer braces, the \rtf header
// words and the groups that only a document's head may hold.
QByteArray rtf_body(const QByteArray& doc) {
    QByteArray in = doc.trimmed();
    if (in.startsWith('{')) in.remove(0, 1);
    if (in.endsWith('}')) in.chop(1);
    QByteArray out;
    qsizetype i = 0;
    // Header words up to the first group or text.
    while (i < in.size() && in[i] == '\\') {
        qsizetype j = i + 1;
        while (j < in.size() && std::isalpha(static_cast<unsigned char>(in[j]))) ++j;
        const QByteArray word = in.mid(i + 1, j - i - 1);
        if (word != "rtf" && word != "ansi" && word != "ansicpg" && word != "deff" && word != "deflang" &&
            word != "mac" && word != "pc" && word != "pca" && word != "uc" && word != "adeflang")
            break;
        if (j < in.size() && (in[j] == '-' || std::isdigit(static_cast<unsigned char>(in[j])))) ++j;
        while (j < in.size() && std::isdigit(static_cast<unsigned char>(in[j]))) ++j;
        if (j < in.size() && in[j] == ' ') ++j;
        i = j;
    }
    static const QByteArrayList head_groups = {
        "{\\fonttbl",           "{\\colortbl",  "{\\stylesheet",   "{\\info",
        "{\\*\\generator",      "{\\listtable", "{\\*\\listtable", "{\\*\\listoverridetable",
        "{\\listoverridetable", "{\\*\\rsidtbl"};
    while (i < in.size()) {
        bool skipped = false;
        if (in[i] == '{') {
            for (const QByteArray& g : head_groups) {
                if (in.mid(i, g.size()) != g) continue;
                int depth = 0;
                qsizetype j = i;
                for (; j < in.size(); ++j) {
                    if (in[j] == '\\') {
                        ++j;
                        continue;
                    }
                    if (in[j] == '{') ++depth;
                    if (in[j] == '}' && --depth == 0) break;
                }
                i = j + 1;
                skipped = true;
                break;
            }
        }
        if (skipped) continue;
        if (in[i] == '\\' && i + 1 < in.size()) {
            out += in.mid(i, 2);
            i += 2;
        } else {
            out += in[i++];
        }
    }
    return out;
}

}  // namespace

QByteArray rtf_escape(const QString& text) {
    QByteArray out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            out += "\\par\r\n";
        } else if (u == u'\n') {
            out += "\\par\r\n";
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u < 0x20) {
            out += ' ';
        } else if (u < 0x80) {
            out += char(u);
        } else {
            // The character itself, then the code page's byte for readers
            // that know no Unicode.
            out += "\\u" + QByteArray::number(qint16(u)) + ' ';
            const int b = core::cp1251_byte(c);
            out += "\\'" + QByteArray::number(b < 0 ? '?' : b, 16).rightJustified(2, '0');
        }
    }
    return out;
}

bool write_rtf_document(const QString& prologue_path, const QStringList& blocks, const QString& path, QString* error) {
    QByteArray prologue = default_prologue;
    if (!prologue_path.isEmpty()) {
        QFile p(prologue_path);
        if (!p.open(QIODevice::ReadOnly))
            return output::fail(error, QStringLiteral("Нет файла шаблона %1").arg(prologue_path));
        prologue = p.readAll().trimmed();
        if (!prologue.startsWith("{\\rtf"))
            return output::fail(error, QStringLiteral("Шаблон %1 не в формате RTF").arg(prologue_path));
        if (prologue.endsWith('}')) prologue.chop(1);
        prologue += "\r\n\\par\\pard\\plain\r\n";
    }
    if (!output::can_create(path, error)) return false;
    output::Unfinished unfinished(path);
    QFile f;
    if (!output::open_to_write(f, unfinished, error)) return false;
    bool ok = f.write(prologue) >= 0;
    for (const QString& block : blocks) {
        if (!ok) break;
        QByteArray part;
        if (block.startsWith(QLatin1String("{\\rtf")))
            part = "{" + rtf_body(core::to_cp1251(block)) + "}\\par\r\n";
        else
            part = "{" + rtf_escape(block) + "}\\par\r\n";
        ok = f.write(part) >= 0;
    }
    return output::finish_file(f, ok, "}\r\n", path, "}", unfinished, error);
}

}  // namespace report
