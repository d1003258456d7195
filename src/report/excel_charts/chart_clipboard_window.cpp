/*
 * Draws a bar chart from tab-separated clipboard text and lets the user print, copy or save it.
 * Text passes through read_tab_chart and make_tab_chart into the chart view, which
 * show_clipboard_chart refills when the window opens and again before printing. Copying and saving
 * take a picture of the view as it stands. Printing puts such a picture into a one-row cursor in
 * the current table session and runs a report layout over it.
 */
#include "report/excel_charts/chart_clipboard_window.h"

#include "core/conv.h"
#include "core/unique_name.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/graphics.h"
#include "ui/guard.h"
#include "ui/members.h"
#include "ui/object_classes.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPointer>
#include <QPushButton>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>

namespace reports {

// Tabs split the cells, and a first row of an empty cell, A and B followed by a row of North, 1,5
// and x gives series A and B, category North and values 1.5 and 0.
tab_chart_data read_tab_chart(const QString& text) {
    tab_chart_data d;
    QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    if (lines.isEmpty()) return d;
    d.series = lines.first().split(u'\t').mid(1);
    for (QString& s : d.series) s = s.trimmed();
    // One list per series is made before the rows are read; each row then adds one value to every
    // list, so all of them stay as long as categories.
    d.values.assign(size_t(d.series.size()), {});
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(u'\t');
        d.categories << cells.value(0).trimmed();
        for (int k = 0; k < d.series.size(); ++k) {
            bool ok = false;
            // A row that is too short yields empty cells, which count as 0, and cells beyond the
            // last series are ignored. Comma and spaces are normalised first, so "1 234,5" reads
            // as 1234.5.
            const double v = cells.value(k + 1).trimmed().replace(u',', u'.').remove(u' ').toDouble(&ok);
            d.values[size_t(k)].push_back(ok ? v : 0.0);
        }
    }
    return d;
}

// Expects values to hold one list for each series, as read_tab_chart builds it. The series, sets
// and axes end up owned by the chart, so deleting the chart frees them.
QChart* make_tab_chart(const tab_chart_data& d) {
    auto* chart = new QChart;
    auto* bars = new QBarSeries;
    for (int k = 0; k < d.series.size(); ++k) {
        auto* set = new QBarSet(d.series[k]);
        for (double v : d.values[size_t(k)]) *set << v;
        bars->append(set);
    }
    chart->addSeries(bars);
    auto* x = new QBarCategoryAxis;
    x->append(d.categories);
    auto* y = new QValueAxis;
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // Attaching works only once both the series and the axes belong to the chart, hence the order.
    bars->attachAxis(x);
    bars->attachAxis(y);
    return chart;
}

chart_clipboard_window::chart_clipboard_window(QWidget* parent) : ui::Form(QStringLiteral("_1i419lp8i"), parent) {
    set_window_kind(ui::WindowKind::Desktop);
    set_kept_on_top(true);
    set_caption(QStringLiteral("диаграмма к форме"));
    setWindowIcon(ui::graphic(QStringLiteral("prod1.ico")));
    resize(600, 420);
    OCHART = new QChartView(new QChart, this);
    OCHART->setObjectName(QStringLiteral("OCHART"));
    auto button = [this](const char* name, const char* picture, const QString& tip) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->setIcon(ui::graphic(QLatin1String(picture)));
        // Without its picture the button shows the first letter of its tip, so it can still be
        // told apart.
        if (b->icon().isNull()) b->setText(tip.left(1));
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->resize(24, 24);
        return b;
    };
    cmdPrint = button("cmdPrint", "print.bmp", QStringLiteral("Распечатать изображение"));
    cmdCopy = button("cmdCopy", "copy.bmp", QStringLiteral("Копировать изображение"));
    cmdSaveToFile = button("cmdSaveToFile", "save.bmp", QStringLiteral("Записать изображение "));
    connect(cmdPrint, &QPushButton::clicked, this, ui::guard([this] { print_chart(); }));
    connect(cmdCopy, &QPushButton::clicked, this, ui::guard([this] { copy_chart(); }));
    connect(cmdSaveToFile, &QPushButton::clicked, this, ui::guard([this] {
                const QString path =
                    QFileDialog::getSaveFileName(this, toolTip(), name(), QStringLiteral("BMP (*.bmp);;JPEG (*.jpg)"));
                if (!path.isEmpty()) save_chart(path);
            }));
    fit_chart();
}

// Arguments are taken by position and may be missing: form, session number, work folder, program
// folder, top, left, grid name, an unused eighth place and the caption. Absent texts become empty
// and an absent or non-numeric session number becomes 1.
bool chart_clipboard_window::Init(const std::vector<core::Value>& args) {
    auto text = [&](size_t i) { return i < args.size() ? args[i].as_string() : QString(); };
    fform = text(0);
    pagen = args.size() > 1 && args[1].is_numeric() ? int(args[1].as_double()) : 1;
    tmpworkdir = text(2);
    tmpsubst = text(3);
    // Top comes before left in the arguments, while move takes x first; the window moves only when
    // both are numbers.
    if (args.size() > 5 && args[4].is_numeric() && args[5].is_numeric())
        move(int(args[5].as_double()), int(args[4].as_double()));
    name_summ_grid = text(6);
    if (args.size() > 8 && args[8].is_text()) set_caption(args[8].as_string());
    set_data_session(pagen);
    // The chart needs no table, so a session that cannot be made current does not stop the window
    // from opening.
    try {
        tables::session(pagen).make_current();
    } catch (const core::Error&) {}
    show_clipboard_chart();
    return true;
}

void chart_clipboard_window::Activate() {
    fit_chart();
    update();
}

void chart_clipboard_window::resizeEvent(QResizeEvent* e) {
    ui::Form::resizeEvent(e);
    fit_chart();
}

// Lets the chart fill the window and puts the buttons on top of it. They are raised because they
// overlap the view; the step of 28 is the 24-pixel button and a gap of 4.
void chart_clipboard_window::fit_chart() {
    OCHART->setGeometry(0, 0, std::max(0, width() - 4), std::max(0, height() - 4));
    int left = 4;
    for (QPushButton* b : {cmdPrint, cmdCopy, cmdSaveToFile}) {
        if (!b) continue;
        b->move(left, 4);
        b->raise();
        left += 28;
    }
}

void chart_clipboard_window::show_clipboard_chart() {
    const QString text = QGuiApplication::clipboard()->text();
    QChart* old = OCHART->chart();
    OCHART->setChart(make_tab_chart(read_tab_chart(text)));
    // The view hands the replaced chart back to its caller, so it must be deleted here, and only
    // after the new one is in place.
    delete old;
}

QString chart_clipboard_window::layout_path() const {
    QStringList folders{QDir::currentPath()};
    QString prog = tmpsubst.trimmed();
    if (prog.size() >= 2 && prog.front() == u'"' && prog.back() == u'"') prog = prog.mid(1, prog.size() - 2);
    if (!prog.isEmpty()) folders << prog + QStringLiteral("/Report");
    for (const QString& f : folders) {
        const QString stem = QDir(f).filePath(QStringLiteral("rpt_oformgraph"));
        if (QFileInfo::exists(stem + QStringLiteral(".frx"))) return stem;
    }
    return {};
}

bool chart_clipboard_window::print_chart() {
    // 1-2. The chart of the clipboard text, as a picture in foo.gen1.
    show_clipboard_chart();
    QByteArray png;
    {
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        OCHART->grab().toImage().save(&buf, "PNG");
    }
    tables::Session& s = tables::current_session();
    // A cursor foo left open from before is closed first, so the name is free for the new one.
    if (s.used(QStringLiteral("foo"))) s.close(QStringLiteral("foo"));
    tables::Cursor& foo = s.create_cursor(QStringLiteral("foo"), {tables::make_field(QStringLiteral("gen1"), 'G')});
    // Closes foo on every way out of the method, including the early returns and an exception
    // while the report runs.
    struct close_foo {
        tables::Session& s;
        ~close_foo() {
            if (s.used(QStringLiteral("foo"))) s.close(QStringLiteral("foo"));
        }
    } closing{s};
    foo.append_blank();
    foo.replace(QStringLiteral("gen1"), core::Value::binary(png));
    // 3. The layout, for that one row, in preview; without it nothing is shown.
    const QString layout = layout_path();
    if (layout.isEmpty()) return false;
    // The guarded pointer turns null if the helper is destroyed while the report runs, and the
    // delete below then does nothing. The helper goes before foo is closed.
    QPointer<QObject> helper = ui::make_object(QStringLiteral("PreviewHelper"), this);
    if (!helper) return false;
    s.select(QStringLiteral("foo"));
    ui::call_member(helper, QStringLiteral("AddReport"), {core::Value::text(layout)});
    ui::call_member(helper, QStringLiteral("RunReport"), {});
    delete helper.data();
    return true;
}

void chart_clipboard_window::copy_chart() { QGuiApplication::clipboard()->setImage(OCHART->grab().toImage()); }

// Qt picks the picture format from the file extension, so a path with no known extension gives
// false.
bool chart_clipboard_window::save_chart(const QString& path) const { return OCHART->grab().toImage().save(path); }

}  // namespace reports
