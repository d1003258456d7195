// Fixed-column text: one line per text line of a page, each text at the
// column of its left edge (ten characters to the inch), at least one blank
// after the text before it. Pages after the first begin with a form feed.
#include "report/output_support.h"

#include "core/codepage.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>
#include <cmath>

namespace report {

namespace {

constexpr double units_per_column = page_units_per_inch / 10;

// Encodes in the code page asked for; "CP1251", "1251" or "" give Windows-1251.
class Encoder {
public:
    explicit Encoder(const QString& codepage) {
        QString name = codepage.trimmed();
        static const QRegularExpression cp(QStringLiteral("^(cp|windows-?)?(\\d+)$"),
                                           QRegularExpression::CaseInsensitiveOption);
        const auto m = cp.match(name);
        if (name.isEmpty() || (m.hasMatch() && m.captured(2) == QLatin1String("1251"))) {
            cp1251_ = true;
            return;
        }
        if (m.hasMatch()) name = QStringLiteral("windows-") + m.captured(2);
        if (m.hasMatch() && (m.captured(2) == QLatin1String("866") || m.captured(2) == QLatin1String("437")))
            name = QStringLiteral("IBM") + m.captured(2);
        encoder_ = QStringEncoder(name.toLatin1().constData());
        if (!encoder_.isValid() && m.hasMatch())
            encoder_ = QStringEncoder(("CP" + m.captured(2)).toLatin1().constData());
    }
    bool valid() const { return cp1251_ || encoder_.isValid(); }
    QByteArray encode(const QString& s) {
        if (cp1251_) return core::to_cp1251(s);
        return encoder_.encode(s);
    }

private:
    bool cp1251_ = false;
    QStringEncoder encoder_;
};

QString one_line(const QString& s) {
    QString t = s;
    for (QChar& c : t)
        if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
    return t.trimmed();
}

}  // namespace

bool write_text(PageSource& pages, const QString& path, const QString& codepage, const OutputProgress& progress,
                QString* error) {
    Encoder enc(codepage);
    if (!enc.valid()) return output::fail(error, QStringLiteral("Неизвестная кодовая страница: %1").arg(codepage));
    if (!output::can_create(path, error)) return false;
    output::Unfinished unfinished(path);
    QFile f;
    if (!output::open_to_write(f, unfinished, error)) return false;
    const int total = pages.page_count();
    for (int n = 1; n <= total; ++n) {
        const RenderedPage page = pages.page(n);
        QByteArray bytes;
        if (n > 1) bytes += '\f';
        for (const output::TextLine& line : output::text_lines(page)) {
            QString text;
            for (const RenderedObject* o : line.cells) {
                const QString t = one_line(o->contents);
                if (t.isEmpty()) continue;
                int col = int(std::lround(o->left / units_per_column));
                if (!text.isEmpty()) col = std::max<int>(col, text.size() + 1);
                if (text.size() < col) text += QString(col - text.size(), u' ');
                text += t;
            }
            bytes += enc.encode(text);
            bytes += "\r\n";
        }
        if (f.write(bytes) != bytes.size())
            return output::fail(error, output::cannot_write(path, output::write_failure(f)));
        if (!output::go_on(progress, n, total)) return output::fail(error, output::stopped_text());
    }
    if (!f.flush()) return output::fail(error, output::cannot_write(path, output::write_failure(f)));
    f.close();
    // An empty report is an empty text file, which is complete.
    return unfinished.place({}, error, true);
}

}  // namespace report
