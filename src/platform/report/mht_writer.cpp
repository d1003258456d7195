// MHT: a multipart/related message holding an HTML page (quoted-printable)
// and the pictures it shows (base64), so the page travels as one file.
#include "report/output_support.h"

#include "core/mime_text.h"

#include "core/paths.h"
#include "core/unique_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

namespace report {

namespace {

// Walks the bytes once, with col counting what already stands on the current output line.
// Printable ASCII and inner blanks pass unchanged and everything else becomes = with two hex
// digits, so the result is plain ASCII whatever charset the page uses.
QByteArray quoted_printable(const QByteArray& in) {
    QByteArray out;
    out.reserve(in.size() * 11 / 10 + 16);
    int col = 0;
    // Has to run before the bytes it makes room for, so that an =XX group is not split. At most 75
    // characters plus the closing = give the 76 that quoted-printable allows on a line.
    auto soft_break = [&](int need) {
        if (col + need > 75) {
            out += "=\r\n";
            col = 0;
        }
    };
    for (qsizetype i = 0; i < in.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        // LF and CRLF both come out as CRLF and restart the count. A CR without LF is no line end
        // here and is encoded as =0D.
        if (c == '\n' || (c == '\r' && i + 1 < in.size() && in[i + 1] == '\n')) {
            if (c == '\r') ++i;
            out += "\r\n";
            col = 0;
            continue;
        }
        // A blank just before a line end has to be encoded, since mail transport may strip
        // trailing white space.
        const bool at_line_end = i + 1 == in.size() || in[i + 1] == '\n' || in[i + 1] == '\r';
        if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !at_line_end)) {
            soft_break(1);
            out += char(c);
            col += 1;
        } else {
            soft_break(3);
            out += '=';
            // The padding matters below 16: a tab at a line end is 9, so "9" becomes "09" and the
            // output =09. An equals sign is 61 and gives =3D.
            out += QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
            col += 3;
        }
    }
    return out;
}

QByteArray mime_type(const QString& file) {
    const QString ext = QFileInfo(file).suffix().toLower();
    if (ext == QLatin1String("png")) return "image/png";
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) return "image/jpeg";
    if (ext == QLatin1String("gif")) return "image/gif";
    if (ext == QLatin1String("bmp")) return "image/bmp";
    if (ext == QLatin1String("css")) return "text/css";
    return "application/octet-stream";
}

// A picture reference of the page that may be taken into the file: a
// relative path that stays inside the page's folder.
QString local_part(const QDir& base, const QString& src) {
    // The colon test turns away anything with a scheme, such as http: or data:. An empty result
    // tells the caller to leave the picture out.
    if (src.isEmpty() || src.contains(u':') || src.startsWith(u'/') || src.startsWith(u'\\')) return {};
    // Decoded before the path is cleaned, so that an encoded ".." is resolved too and cannot slip
    // past the folder test below.
    const QString rel = QUrl::fromPercentEncoding(src.toUtf8());
    const QString abs = QDir::cleanPath(base.absoluteFilePath(rel));
    // The added slash keeps a sibling out: with base /tmp/page, the path /tmp/page2/a.png does not
    // match.
    if (!abs.startsWith(QDir::cleanPath(base.absolutePath()) + u'/')) return {};
    return QFileInfo(abs).isFile() ? abs : QString();
}

}  // namespace

bool tomhtml(const QString& source, const QString& destination, QString* error) {
    if (!QFileInfo(source).isFile()) return output::fail(error, QStringLiteral("Source file does not exist!"));
    QString dest = destination;
    if (dest.trimmed().isEmpty()) {
        // completeBaseName drops just the last suffix: /tmp/a.b.htm gives /tmp/a.b.mht.
        const QFileInfo fi(source);
        dest = fi.absolutePath() + u'/' + fi.completeBaseName() + QLatin1String(".mht");
    }
    if (!output::can_create(dest, error)) return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return output::fail(error, output::cannot_write(dest, in.errorString()));
    // peek leaves the read position at the start, so the loop below still sees the whole page. A
    // charset is looked for in these first 4096 bytes only.
    const QByteArray start = in.peek(4096);

    // "=_" cannot occur in quoted_printable output, where = is followed by a hex digit or a line
    // end, so the boundary cannot be mistaken for page text.
    const QByteArray boundary = "----=_NextPart_" + core::unique_name().toLatin1();
    const QString page_name = QFileInfo(source).fileName();
    QByteArray charset = "windows-1251";
    static const QRegularExpression cs(QStringLiteral("charset=[\"']?([A-Za-z0-9_-]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    if (auto m = cs.match(QString::fromLatin1(start)); m.hasMatch()) charset = m.captured(1).toLatin1();

    // Declared before out, so on an early return out is closed first and the part file is removed
    // after that.
    output::Unfinished unfinished(dest);
    QFile out;
    if (!output::open_to_write(out, unfinished, error)) return false;
    QByteArray head =
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/related; boundary=\"" +
        boundary +
        "\"; type=\"text/html\"\r\n\r\n"
        "This is a multi-part message in MIME format.\r\n\r\n--" +
        boundary +
        "\r\n"
        "Content-Type: text/html; charset=\"" +
        charset +
        "\"\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n"
        "Content-Location: file:///" +
        QUrl::toPercentEncoding(page_name) + "\r\n\r\n";
    bool ok = out.write(head) >= 0;

    // The page line by line, noting the pictures it names (once each, in its order).
    static const QRegularExpression img(QStringLiteral("<img\\b[^>]*\\bsrc\\s*=\\s*\"([^\"]*)\""),
                                        QRegularExpression::CaseInsensitiveOption);
    QStringList pictures;
    while (ok && !in.atEnd()) {
        const QByteArray line = in.readLine();
        if (line.contains("src") || line.contains("SRC"))
            for (auto it = img.globalMatch(QString::fromLatin1(line)); it.hasNext();) {
                // The Latin-1 round trip keeps each byte of src as it was. The entity is undone
                // because the file is called a&b.png where the markup says a&amp;b.png.
                const QString src = it.next().captured(1).replace(QLatin1String("&amp;"), QLatin1String("&"));
                if (!pictures.contains(src)) pictures << src;
            }
        ok = out.write(quoted_printable(line)) >= 0;
    }
    in.close();
    // The next boundary must begin a line, even when the page does not end with a line break.
    ok = ok && out.write("\r\n") >= 0;

    const QDir base = QFileInfo(source).absoluteDir();
    for (const QString& src : pictures) {
        if (!ok) break;
        const QString file = local_part(base, src);
        // A picture that is not local or cannot be opened is skipped without failing the file; the
        // page keeps its reference.
        if (file.isEmpty()) continue;
        QFile pic(file);
        if (!pic.open(QIODevice::ReadOnly)) continue;
        QByteArray part = "--" + boundary + "\r\nContent-Type: " + mime_type(file) +
                          "\r\nContent-Transfer-Encoding: base64\r\nContent-Location: file:///" + src.toLatin1() +
                          "\r\n\r\n" + core::base64_lines(pic.readAll()) + "\r\n";
        ok = out.write(part) >= 0;
    }
    // The closing boundary doubles as the end mark, so a message cut short is not put in place.
    return output::finish_file(out, ok, "--" + boundary + "--\r\n", dest, "--" + boundary + "--", unfinished, error);
}

bool write_mht(PageSource& pages, const QString& path, const OutputProgress& progress, QString* error) {
    // Tested before any page is laid out, so a bad destination fails at once.
    if (!output::can_create(path, error)) return false;
    // The HTML is made in a temporary folder, which is deleted on every return, and tomhtml then
    // packs it with the pictures found under that folder.
    QTemporaryDir scratch(core::temp_folder() + QLatin1String("mht-XXXXXX"));
    if (!scratch.isValid()) return output::fail(error, output::cannot_write(path, scratch.errorString()));
    const QString html = scratch.filePath(QStringLiteral("page.htm"));
    if (!write_html(pages, html, progress, error)) {
        // The page is a scratch file: its faults are the destination's.
        if (error) error->replace(QDir::toNativeSeparators(html), QDir::toNativeSeparators(path));
        return false;
    }
    return tomhtml(html, path, error);
}

}  // namespace report
