#pragma once
// A small page source for the writers' tests: pages of texts, a rule, a box
// and (on page 1) a picture, laid out when asked for, with a record of the
// pages asked for.

#include "report/rendered_page.h"
#include "support/page_sources.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <vector>

namespace test_pages {

class FakePages : public Pages {
public:
    explicit FakePages(int pages = 3) : Pages(pages) {}

protected:
    void fill(report::RenderedPage& p) override {
        const int n = p.page;
        auto text = [&](double left, double top, const QString& s, int style = 0) {
            report::RenderedObject o;
            o.kind = report::ObjectKind::text;
            o.left = left;
            o.top = top;
            o.width = 1800 + 60 * s.size();
            o.height = 180;
            o.contents = s;
            o.font_face = QStringLiteral("Arial");
            o.font_size = 10;
            o.font_style = style;
            p.objects.push_back(o);
        };
        text(960, 480, QStringLiteral("Оборотная ведомость <A&B>"), report::font_bold);
        // Row cells given right to left: the writers order them by left.
        text(2880, 960, QStringLiteral("1234.50"));
        text(960, 960, QStringLiteral("Счёт %1").arg(n));
        text(4800, 960, QStringLiteral("007"));
        report::RenderedObject line;
        line.kind = report::ObjectKind::line;
        line.left = 960;
        line.top = 1200;
        line.width = 4800;
        p.objects.push_back(line);
        report::RenderedObject box;
        box.kind = report::ObjectKind::box;
        box.left = 960;
        box.top = 1400;
        box.width = 2000;
        box.height = 400;
        p.objects.push_back(box);
        text(960, 1440, QStringLiteral("Итого стр. %1").arg(n));
        if (n == 1) {
            report::RenderedObject pic;
            pic.kind = report::ObjectKind::image;
            pic.left = 6000;
            pic.top = 960;
            pic.width = 400;
            pic.height = 200;
            pic.image = QImage(40, 20, QImage::Format_RGB32);
            pic.image.fill(Qt::red);
            p.objects.push_back(pic);
        }
    }
};

// Runs a program; its standard output (stderr merged when asked), or a null
// string when it did not start.
inline QString run(const QString& program, const QStringList& args, int* exit_code = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000)) return {};
    p.waitForFinished(60000);
    if (exit_code) *exit_code = p.exitCode();
    return QString::fromUtf8(p.readAll());
}

}  // namespace test_pages
