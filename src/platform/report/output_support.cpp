#include "report/output_support.h"

#include "core/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace report::output {

std::vector<TextLine> text_lines(const RenderedPage& page) {
    std::vector<const RenderedObject*> texts;
    for (const RenderedObject& o : page.objects)
        if (o.kind == ObjectKind::text && !o.contents.trimmed().isEmpty()) texts.push_back(&o);
    std::stable_sort(texts.begin(), texts.end(),
                     [](const RenderedObject* a, const RenderedObject* b) { return a->top < b->top; });
    constexpr double same_line = page_units_per_inch / 20;
    std::vector<TextLine> lines;
    for (const RenderedObject* o : texts) {
        if (lines.empty() || o->top - lines.back().top >= same_line) lines.push_back({o->top, {}});
        lines.back().cells.push_back(o);
    }
    for (TextLine& l : lines)
        std::stable_sort(l.cells.begin(), l.cells.end(),
                         [](const RenderedObject* a, const RenderedObject* b) { return a->left < b->left; });
    return lines;
}

bool number_text(const QString& text, double* value) {
    static const QRegularExpression re(QStringLiteral("^-?(0|[1-9][0-9]*)([.,][0-9]+)?$"));
    const QString t = text.trimmed();
    if (t.size() > 17 || !re.match(t).hasMatch()) return false;
    bool ok = false;
    const double v = QString(t).replace(u',', u'.').toDouble(&ok);
    if (ok && value) *value = v;
    return ok;
}

bool fail(QString* error, const QString& reason) {
    if (error) *error = reason;
    return false;
}

QString cannot_write(const QString& path, const QString& why) {
    return QStringLiteral("Не удалось создать файл %1: %2").arg(QDir::toNativeSeparators(path), why);
}

QString stopped_text() { return QStringLiteral("Запись файла прервана."); }

Unfinished::~Unfinished() {
    if (kept_) return;
    QFile::remove(path_);
    for (const QString& p : extra_) {
        QFileInfo fi(p);
        if (fi.isDir() && !fi.isSymLink())
            QDir(p).removeRecursively();
        else
            QFile::remove(p);
    }
}

bool can_create(const QString& path, QString* error) {
    if (path.trimmed().isEmpty()) return fail(error, QStringLiteral("Не задано имя файла."));
    const QFileInfo fi(path);
    if (!fi.absoluteDir().exists()) return fail(error, cannot_write(path, QStringLiteral("нет такой папки")));
    if (fi.isDir()) return fail(error, cannot_write(path, QStringLiteral("это папка")));
    QFile f(path);
    const bool existed = f.exists();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return fail(error, cannot_write(path, f.errorString()));
    f.close();
    if (!existed) f.remove();
    return true;
}

bool open_to_write(QFile& f, const QString& path, QString* error) {
    f.setFileName(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return fail(error, cannot_write(path, f.errorString()));
    return true;
}

bool written_whole(const QString& path, const QByteArray& tail, QString* error) {
    QFile f(path);
    if (!f.exists()) return fail(error, cannot_write(path, QStringLiteral("файла нет после записи")));
    if (f.size() == 0 || !f.open(QIODevice::ReadOnly))
        return fail(error, cannot_write(path, QStringLiteral("файл пуст или не читается")));
    if (!tail.isEmpty()) {
        const qint64 n = std::min<qint64>(f.size(), 1024);
        f.seek(f.size() - n);
        if (!f.read(n).contains(tail))
            return fail(error, cannot_write(path, QStringLiteral("файл записан не до конца")));
    }
    return true;
}

bool finish_file(QFile& f, bool ok, const QByteArray& last, const QString& path, const QByteArray& end_mark,
                 Unfinished& unfinished, QString* error) {
    ok = ok && (last.isEmpty() || f.write(last) >= 0) && f.flush();
    if (!ok) return fail(error, cannot_write(path, f.errorString()));
    f.close();
    if (!written_whole(path, end_mark, error)) return false;
    unfinished.keep();
    return true;
}

QString markup_escape(const QString& text) {
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += QStringLiteral("&#%1;").arg(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
            continue;
        }
        switch (c.unicode()) {
            case u'&': out += QLatin1String("&amp;"); break;
            case u'<': out += QLatin1String("&lt;"); break;
            case u'>': out += QLatin1String("&gt;"); break;
            case u'"': out += QLatin1String("&quot;"); break;
            default:
                if (c.unicode() >= 0x80 && core::cp1251_byte(c) < 0)
                    out += QStringLiteral("&#%1;").arg(c.unicode());
                else if (c.unicode() < 0x20 && c != u'\n' && c != u'\t')
                    out += u' ';
                else
                    out += c;
        }
    }
    return out;
}

}  // namespace report::output
