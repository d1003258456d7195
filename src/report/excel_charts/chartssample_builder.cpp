/*
 * Shows a cursor of figures as a doughnut, pie, bar or line chart with a settings panel that can
 * be folded away. The named values in settings_ drive everything: a panel control reports a change
 * to set_setting, which stores it, updates the control and calls Draw. Draw rebuilds the chart
 * from the settings and a fresh read of the cursor. Init must run first, as it fixes the session
 * and alias that the reads use. Destroy closes that cursor, after which reads give no data.
 */
#include "report/excel_charts/chartssample_builder.h"

#include "core/conv.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/graphics.h"
#include "ui/guard.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QValueAxis>
#include <optional>

namespace reports {

namespace {

// The layout code subtracts this height from the window, so the chart and the panel never cover
// the two buttons.
constexpr int button_strip = 25;  // below the chart: the panel buttons

// Red sits in the lowest byte, then green, then blue: 255 gives pure red and 16711680 gives pure
// blue.
QColor color_of_number(qint64 c) { return QColor(int(c & 255), int((c >> 8) & 255), int((c >> 16) & 255)); }

// The settings the window gives the chart when it opens.
QVariantMap starting_settings() {
    // Where a setting has a control on the panel, its key is also the control's object name, and
    // both lookups depend on that match. Draw reads the values under the same keys, so a renamed
    // key must change in all of these places.
    return {
        {QStringLiteral("ChartType"), int(chartssample_builder::doughnut)},
        {QStringLiteral("Title"), QStringLiteral("Chart Main Title")},
        {QStringLiteral("SubTitle"), QStringLiteral("Chart SubTitle")},
        {QStringLiteral("FontName"), QStringLiteral("Verdana")},
        {QStringLiteral("BackColor1"), QColor(Qt::white)},
        {QStringLiteral("BackColor2"), QColor(Qt::white)},
        {QStringLiteral("GradientLevel"), 5},
        {QStringLiteral("ColorType"), 2},
        {QStringLiteral("BrushType"), 2},
        {QStringLiteral("Alpha"), 255},
        {QStringLiteral("Depth"), 1},
        {QStringLiteral("PieCompensateAngles"), true},
        {QStringLiteral("ShowPercent"), true},
        {QStringLiteral("BarSpace"), 10},
        {QStringLiteral("MarginBottom"), 10},
        {QStringLiteral("MarginTop"), 10},
        {QStringLiteral("MarginLeft"), 10},
        {QStringLiteral("MarginRight"), 10},
        {QStringLiteral("XAxisCaption"), QStringLiteral("Месяц")},
        {QStringLiteral("YAxisCaption"), QStringLiteral("Сумма")},
        {QStringLiteral("LegendVisible"), true},
        {QStringLiteral("LegendAlign"), 0},
        {QStringLiteral("AutoScale"), true},
        {QStringLiteral("ScaleMin"), 0.0},
        {QStringLiteral("ScaleMax"), 0.0},
        {QStringLiteral("Antialiasing"), true},
    };
}

// The order matters: build_panel and the tab handler address the pages by position, so moving an
// entry would put controls under the wrong caption.
const struct {
    const char* name;
    const char* caption;
} k_pages[] = {
    {"Page1", "Стиль"},   {"Page2", "Легенда"},     {"Page3", "Оси "},      {"Page4", "Цвет"},
    {"Page5", "Группа"},  {"Page6", "Мин Мах"},     {"Page7", "Печать"},    {"Page8", "Качество"},
    {"Page9", "Таблица"}, {"Page10", "Переменные"}, {"Page11", "Страница"},
};

}  // namespace

// What the chart shows: the series columns (before Legend) and the fixed ones of each row.
struct chartssample_builder::cursor_data {
    QStringList series;
    struct row {
        QString legend;
        QColor color;
        bool hide = false, detach = false;
        // An empty optional stands for a null field. The data grid shows it blank, a line skips
        // it, and bars and slices take it as 0.
        std::vector<std::optional<double>> values;  // by series
    };
    std::vector<row> rows;
};

chartssample_builder::chartssample_builder(QWidget* parent) : ui::Form(QStringLiteral("chartssample_builder"), parent) {
    set_name(QStringLiteral("Form1"));
    set_window_kind(ui::WindowKind::Desktop);
    set_kept_on_top(true);
    set_caption(QStringLiteral("График"));
    setWindowIcon(ui::graphic(QStringLiteral("chart2.ico")));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    resize(720, 520);

    view_ = new QChartView(new QChart, this);
    view_->setObjectName(QStringLiteral("Chart1"));
    view_->chart()->setObjectName(QStringLiteral("ochart"));

    PF = new QTabWidget(this);
    PF->setObjectName(QStringLiteral("PF"));
    PF->setTabPosition(QTabWidget::South);
    build_panel();
    // Gives the hidden panel its place, because Init derives stop from its top: in a window 520
    // high the top is 260, so stop is 0.5.
    PF->setGeometry(0, height() / 2, width(), height() / 2 - button_strip);
    PF->hide();

    Command3 = new QPushButton(QStringLiteral("-"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command3->setToolTip(QStringLiteral("Свернуть панель графика"));
    Command4 = new QPushButton(QStringLiteral("+"), this);
    Command4->setObjectName(QStringLiteral("Command4"));
    Command4->setToolTip(QStringLiteral("Раскрыть панель графика"));
    connect(Command3, &QPushButton::clicked, this, ui::guard([this] { Command3_click(); }));
    connect(Command4, &QPushButton::clicked, this, ui::guard([this] { Command4_click(); }));
    settings_ = starting_settings();
}

chartssample_builder::~chartssample_builder() = default;

QChart* chartssample_builder::chart() const { return view_->chart(); }

// ---- The settings panel ------------------------------------------------------------

void chartssample_builder::bind(QWidget* control, const QString& name) {
    // The object name is how set_setting and Init find the control again when a value is set from
    // code.
    control->setObjectName(name);
    // While syncing_ is set the control is being filled from code, and its signal must not come
    // back here, or set_setting would call itself and draw again.
    auto store = [this, name](const QVariant& v) {
        if (!syncing_) set_setting(name, v);
    };
    // Each kind of control needs its own signal. A combo box passes the data of the chosen item,
    // not its index or text, so ChartType receives the number of the chart type.
    if (auto* b = qobject_cast<QCheckBox*>(control))
        connect(b, &QCheckBox::toggled, this, [store](bool on) { store(on); });
    else if (auto* c = qobject_cast<QComboBox*>(control))
        connect(c, &QComboBox::currentIndexChanged, this, [store, c](int) { store(c->currentData()); });
    else if (auto* e = qobject_cast<QLineEdit*>(control))
        connect(e, &QLineEdit::textEdited, this, [store](const QString& t) { store(t); });
    else if (auto* s = qobject_cast<QSpinBox*>(control))
        connect(s, &QSpinBox::valueChanged, this, [store](int v) { store(v); });
    else if (auto* d = qobject_cast<QDoubleSpinBox*>(control))
        connect(d, &QDoubleSpinBox::valueChanged, this, [store](double v) { store(v); });
}

void chartssample_builder::build_panel() {
    std::vector<QWidget*> pages;
    for (const auto& p : k_pages) {
        auto* page = new QWidget;
        page->setObjectName(QLatin1String(p.name));
        PF->addTab(page, QString::fromUtf8(p.caption));
        page->setAutoFillBackground(true);  // pages erased before drawing
        pages.push_back(page);
    }
    // Takes page numbers from 1 and makes the form layout at the first control of a page. A widget
    // holds one layout only, so the pages given a box layout further down must not appear in the
    // controls table.
    auto form = [&](int page) {
        QWidget* w = pages[size_t(page - 1)];
        auto* f = qobject_cast<QFormLayout*>(w->layout());
        return f ? f : new QFormLayout(w);
    };
    auto combo = [](std::initializer_list<std::pair<const char*, QVariant>> items) {
        auto* c = new QComboBox;
        for (const auto& [text, data] : items) c->addItem(QString::fromUtf8(text), data);
        return c;
    };
    auto spin = [](int lo, int hi) {
        auto* s = new QSpinBox;
        s->setRange(lo, hi);
        return s;
    };
    auto number = [] {
        auto* d = new QDoubleSpinBox;
        // The default range of the spin box ends at 99.99, too small for sums. The box rounds to 2
        // decimals for display, while a value passed to set_setting keeps its full precision in
        // settings_.
        d->setRange(-1e15, 1e15);
        d->setDecimals(2);
        return d;
    };
    struct control {
        int page;
        const char* label;
        QWidget* widget;
        const char* setting;
    };
    const control controls[] = {
        {1, "Тип графика",
         combo({{"Кольцевая", int(doughnut)}, {"Круговая", int(pie)}, {"Столбцы", int(bars)}, {"Линии", int(lines)}}),
         "ChartType"},
        {1, "Проценты", new QCheckBox, "ShowPercent"},
        {1, "Заголовок", new QLineEdit, "Title"},
        {1, "Подзаголовок", new QLineEdit, "SubTitle"},
        {2, "Показывать легенду", new QCheckBox, "LegendVisible"},
        {2, "Положение", combo({{"Снизу", 0}, {"Сверху", 1}, {"Слева", 2}, {"Справа", 3}}), "LegendAlign"},
        {3, "Горизонтальная ось", new QLineEdit, "XAxisCaption"},
        {3, "Вертикальная ось", new QLineEdit, "YAxisCaption"},
        {4, "Прозрачность (0-255)", spin(0, 255), "Alpha"},
        {5, "Градиент фона", spin(0, 10), "GradientLevel"},
        {6, "Автоматически", new QCheckBox, "AutoScale"},
        {6, "Минимум", number(), "ScaleMin"},
        {6, "Максимум", number(), "ScaleMax"},
        {8, "Сглаживание", new QCheckBox, "Antialiasing"},
    };
    // Binding comes after the controls are filled: the first item added to a combo box already
    // changes its index, and a bound box would then store a setting and draw in the middle of
    // construction.
    for (const control& c : controls) {
        form(c.page)->addRow(QString::fromUtf8(c.label), c.widget);
        bind(c.widget, QLatin1String(c.setting));
    }
    // Saving, copying and printing.
    {
        // Each button is guarded and added to the layout in the order of the calls below.
        auto* layout = new QVBoxLayout(pages[6]);
        auto button = [&](const char* name, const char* text, auto fn) {
            auto* b = new QPushButton(QString::fromUtf8(text));
            b->setObjectName(QLatin1String(name));
            connect(b, &QPushButton::clicked, this, ui::guard(fn));
            layout->addWidget(b);
        };
        button("cmdSaveImage", "Записать в файл...", [this] {
            const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Записать график"), QString(),
                                                              QStringLiteral("PNG (*.png);;JPEG (*.jpg);;BMP (*.bmp)"));
            if (!path.isEmpty()) save_picture(path);
        });
        button("cmdCopyImage", "Копировать", [this] { QGuiApplication::clipboard()->setImage(picture()); });
        button("cmdPrintImage", "Печать...", [this] {
            QPrinter printer;
            QPrintDialog dialog(&printer, this);
            // Leaving here on cancel keeps the painter from being opened, so no print job starts.
            if (dialog.exec() != QDialog::Accepted) return;
            QPainter p(&printer);
            const QImage img = picture();
            const QRect page = p.viewport();
            // The picture grows or shrinks to the page without distortion and starts at its top
            // left corner: 720 x 495 on a page of 4800 x 6600 becomes 4800 x 3300.
            const QSize size = img.size().scaled(page.size(), Qt::KeepAspectRatio);
            p.drawImage(QRect(page.topLeft(), size), img);
        });
        layout->addStretch();
    }
    // The chart's data, and the settings changed since the window opened.
    data_grid_ = new QTableWidget(pages[8]);
    data_grid_->setObjectName(QStringLiteral("DataGrid"));
    // The grid is a view of the cursor only; edits would not be written back, so they are switched
    // off.
    data_grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    (new QVBoxLayout(pages[8]))->addWidget(data_grid_);
    changed_ = new QListWidget(pages[9]);
    changed_->setObjectName(QStringLiteral("ChangedList"));
    (new QVBoxLayout(pages[9]))->addWidget(changed_);
    auto* about = new QLabel(QStringLiteral("Графики: Qt Charts %1").arg(QLatin1String(QT_VERSION_STR)), pages[10]);
    about->setObjectName(QStringLiteral("AboutKit"));
    (new QVBoxLayout(pages[10]))->addWidget(about);
    // Index 9 counts from 0 and means Page10, the list of changed settings, which is rebuilt each
    // time its tab is opened.
    connect(PF, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 9) refresh_changed();
    });
}

// Serves both the panel and callers from code. A name without a control is stored as well and
// shows up among the changed settings. Each call redraws the whole chart and reads the cursor
// again, so setting many values this way costs one drawing for each.
void chartssample_builder::set_setting(const QString& name, const QVariant& value) {
    settings_.insert(name, value);
    // The panel's control shows the value too.
    syncing_ = true;
    // The control types tested here must match those in bind. A combo box with no item for the
    // value ends up with no selection, though settings_ keeps the value.
    if (QWidget* w = PF->findChild<QWidget*>(name)) {
        if (auto* b = qobject_cast<QCheckBox*>(w))
            b->setChecked(value.toBool());
        else if (auto* c = qobject_cast<QComboBox*>(w))
            c->setCurrentIndex(c->findData(value));
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setText(value.toString());
        else if (auto* s = qobject_cast<QSpinBox*>(w))
            s->setValue(value.toInt());
        else if (auto* d = qobject_cast<QDoubleSpinBox*>(w))
            d->setValue(value.toDouble());
    }
    syncing_ = false;
    refresh_changed();
    Draw();
}

// Compares by value, so a setting put back to its reference value drops out of the list, and a
// name the reference does not hold counts as changed. The names come out in key order.
QStringList chartssample_builder::changed_settings() const {
    QStringList out;
    for (auto it = settings_.cbegin(); it != settings_.cend(); ++it)
        if (reference_.value(it.key()) != it.value()) out << it.key();
    return out;
}

void chartssample_builder::refresh_changed() {
    changed_->clear();
    for (const QString& name : changed_settings())
        changed_->addItem(name + QStringLiteral(" = ") + settings_.value(name).toString());
}

// Reads the cursor afresh and replaces the whole grid. The legend takes column 0, so series k goes
// to column k + 1; rows marked hidden are listed too.
void chartssample_builder::fill_data_page() {
    const cursor_data d = read_cursor();
    data_grid_->clear();
    data_grid_->setColumnCount(int(d.series.size()) + 1);
    data_grid_->setRowCount(int(d.rows.size()));
    data_grid_->setHorizontalHeaderLabels(QStringList(QStringLiteral("Legend")) + d.series);
    for (int r = 0; r < int(d.rows.size()); ++r) {
        const auto& row = d.rows[size_t(r)];
        data_grid_->setItem(r, 0, new QTableWidgetItem(row.legend));
        for (int k = 0; k < int(row.values.size()); ++k) {
            const auto& v = row.values[size_t(k)];
            // Figures show two decimals, so 1234.5 appears as 1234.50, and a null leaves the cell
            // blank, which tells it from 0.00.
            data_grid_->setItem(r, k + 1, new QTableWidgetItem(v ? QString::number(*v, 'f', 2) : QString()));
        }
    }
    // From now on Activate leaves the grid alone and Draw refreshes it.
    data_filled_ = true;
}

// ---- Events --------------------------------------------------------------------------

bool chartssample_builder::Init(const std::vector<core::Value>& args) {
    // 1. The series count and the chart cursor, in the session current now.
    alias_ = args.size() > 0 ? args[0].as_string().trimmed() : QString();
    lcnum = args.size() > 1 ? int(args[1].as_double()) : 0;
    // The session is remembered by number, so later reads reach the same cursor even if another
    // session has become current by then.
    session_ = tables::current_session().id();
    set_data_session(session_);
    tables::Session& s = tables::session(session_);
    if (!alias_.isEmpty() && s.used(alias_)) s.select(alias_);
    // 2. The panel's place, and the chart over the window less the button strip.
    stop = double(PF->y()) / height();
    // The panel is still hidden here, so the chart gets the full height above the button strip.
    Resize();
    // 3-4. The starting settings, kept as the reference, and the chart.
    settings_ = starting_settings();
    save_reference();
    // Fills the controls directly instead of calling set_setting, which would draw once for each
    // name. syncing_ silences their signals, and the single Draw after the loop shows the result.
    for (const QString& name : settings_.keys()) {
        syncing_ = true;
        if (QWidget* w = PF->findChild<QWidget*>(name)) {
            if (auto* b = qobject_cast<QCheckBox*>(w))
                b->setChecked(settings_[name].toBool());
            else if (auto* c = qobject_cast<QComboBox*>(w))
                c->setCurrentIndex(c->findData(settings_[name]));
            else if (auto* e = qobject_cast<QLineEdit*>(w))
                e->setText(settings_[name].toString());
            else if (auto* sp = qobject_cast<QSpinBox*>(w))
                sp->setValue(settings_[name].toInt());
            else if (auto* d = qobject_cast<QDoubleSpinBox*>(w))
                d->setValue(settings_[name].toDouble());
        }
        syncing_ = false;
    }
    Draw();
    // Centres the window in the part of the primary screen that is free of system bars; without a
    // screen the position is left alone.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    return true;
}

void chartssample_builder::Activate() {
    // Activation can happen many times, but the first one alone fills the grid; later changes
    // reach it through Draw.
    if (!data_filled_) fill_data_page();
}

// The window closes the cursor it was given, so the caller must not count on it afterwards. A
// session that no longer exists is ignored, and the cleared alias makes a second call do nothing
// and lets read_cursor return empty data.
void chartssample_builder::Destroy() {
    if (alias_.isEmpty()) return;
    try {
        tables::Session& s = tables::session(session_);
        if (s.used(alias_)) s.close(alias_);
    } catch (const core::Error&) {}
    alias_.clear();
}

void chartssample_builder::resizeEvent(QResizeEvent* e) {
    ui::Form::resizeEvent(e);
    Resize();
}

void chartssample_builder::Resize() {
    setUpdatesEnabled(false);
    // With the panel open the chart ends one pixel above it; otherwise it ends at the button
    // strip. The panel itself is not moved here, as Command4_click places it.
    const int h = PF->isVisible() ? PF->y() - 1 : height() - button_strip;
    view_->setGeometry(0, 0, width(), std::max(0, h));
    Command3->setGeometry(2, height() - button_strip + 2, 22, button_strip - 4);
    Command4->setGeometry(26, height() - button_strip + 2, 22, button_strip - 4);
    // Painting was held back while the three widgets moved, so they appear in their new places
    // together.
    setUpdatesEnabled(true);
    update();
}

void chartssample_builder::Command3_click() {
    PF->hide();
    // A hidden widget keeps its geometry, so its top can still be read. It is stored as a share of
    // the window height to suit any later size.
    stop = double(PF->y()) / height();
    view_->setGeometry(0, 0, width(), height() - button_strip);
}

void chartssample_builder::Command4_click() {
    // Turns the share back into pixels: with stop at 0.5 and a window 800 high, the panel starts
    // at 400 and is 375 high, and the chart above it is 399 high.
    const int top = int(height() * stop);
    PF->setGeometry(0, top, width(), std::max(0, height() - top - button_strip));
    PF->show();
    PF->raise();
    view_->setGeometry(0, 0, width(), std::max(0, top - 1));
}

// ---- Drawing ---------------------------------------------------------------------------

chartssample_builder::cursor_data chartssample_builder::read_cursor() const {
    // No alias or no open cursor gives an empty result, which Draw shows as a chart without data.
    cursor_data d;
    if (alias_.isEmpty()) return d;
    tables::Cursor* c = tables::session(session_).cursor(alias_);
    if (!c) return d;
    const int legend = c->field_index(QStringLiteral("Legend"));
    const int color = c->field_index(QStringLiteral("Color"));
    const int hide = c->field_index(QStringLiteral("Hide_Slice"));
    const int detach = c->field_index(QStringLiteral("Detach"));
    // The series are the fields in front of Legend. With the fields Sales, Costs, Legend and
    // Color, Legend has index 2 and the first two are series; without a Legend field all fields
    // count as series.
    const int last_series = legend >= 0 ? legend : c->field_count();
    for (int i = 0; i < last_series; ++i) d.series << c->field_name(i);
    // The loop moves the record pointer, which other users of the cursor may rely on, so the place
    // is kept and restored below. 0 means the pointer was already past the end, where the loop
    // leaves it anyway.
    const qint64 keep = c->eof() ? 0 : c->recno();
    for (c->go_top(); !c->eof(); c->skip()) {
        cursor_data::row r;
        if (legend >= 0) r.legend = c->value(legend).as_string().trimmed();
        // A missing fixed field has a negative index and leaves the default of the row in place,
        // so a cursor with series and legend alone still works.
        if (color >= 0) r.color = color_of_number(qint64(c->value(color).as_double()));
        if (hide >= 0) r.hide = c->value(hide).as_bool();
        if (detach >= 0) r.detach = c->value(detach).as_bool();
        for (int i = 0; i < last_series; ++i) {
            const core::Value v = c->value(i);
            // Null is kept apart from zero here, because lines and the grid treat the two
            // differently.
            r.values.push_back(v.is_null() ? std::nullopt : std::optional<double>(v.as_double()));
        }
        d.rows.push_back(std::move(r));
    }
    if (keep > 0) c->go(keep);
    return d;
}

// Builds the chart anew on each call, so nothing of the former chart type remains. Pies need no
// axes, while bars and lines share one pair. Every row holds a value for each series, which is why
// values can be indexed by series without a check.
void chartssample_builder::Draw() {
    QChart* ch = chart();
    ch->removeAllSeries();
    // removeAllSeries deletes the series, but removeAxis hands the axis back to its caller, so
    // each one is deleted here or it would leak at every redraw.
    for (QAbstractAxis* a : ch->axes()) {
        ch->removeAxis(a);
        delete a;
    }
    const cursor_data d = read_cursor();
    const auto& S = settings_;
    const int type = S.value(QStringLiteral("ChartType")).toInt();
    const int alpha = S.value(QStringLiteral("Alpha")).toInt();
    QFont font(S.value(QStringLiteral("FontName")).toString());
    ch->setTitleFont(font);
    // The title is rendered as rich text so that the break works, and the user's text is therefore
    // escaped: a typed < or & shows as itself.
    ch->setTitle(S.value(QStringLiteral("Title")).toString().toHtmlEscaped() + QStringLiteral("<br>") +
                 S.value(QStringLiteral("SubTitle")).toString().toHtmlEscaped());
    ch->setMargins(QMargins(S.value(QStringLiteral("MarginLeft")).toInt(), S.value(QStringLiteral("MarginTop")).toInt(),
                            S.value(QStringLiteral("MarginRight")).toInt(),
                            S.value(QStringLiteral("MarginBottom")).toInt()));
    QLinearGradient back(0, 0, 0, 1);
    // Object mode makes the coordinates run from 0 to 1 over the chart, so the gradient follows
    // its size from top to bottom.
    back.setCoordinateMode(QGradient::ObjectMode);
    back.setColorAt(0, S.value(QStringLiteral("BackColor1")).value<QColor>());
    // The gradient level says how far the first colour reaches before the second takes over.
    const double level = std::clamp(S.value(QStringLiteral("GradientLevel")).toInt(), 0, 10) / 10.0;
    // Level 5 puts this stop at 0.5: the upper half keeps the first colour, and the lower half
    // fades into the second.
    back.setColorAt(level, S.value(QStringLiteral("BackColor1")).value<QColor>());
    back.setColorAt(1, S.value(QStringLiteral("BackColor2")).value<QColor>());
    ch->setBackgroundBrush(back);
    view_->setRenderHint(QPainter::Antialiasing, S.value(QStringLiteral("Antialiasing")).toBool());
    auto with_alpha = [alpha](QColor c) {
        c.setAlpha(alpha);
        return c;
    };

    const int n = int(d.series.size());
    if (type == doughnut || type == pie) {
        // One ring per series, the first innermost; the legend names the months once.
        const double hole = type == doughnut ? 0.25 : 0.0, outer = 0.9;
        // Each ring gets an equal share of the radius. Two series in a doughnut give (0.9 - 0.25)
        // / 2 = 0.325, so the rings span 0.25 to 0.575 and 0.575 to 0.9. The test for n avoids
        // dividing by zero.
        const double ring = n > 0 ? (outer - hole) / n : 0;
        const bool percent = S.value(QStringLiteral("ShowPercent")).toBool();
        for (int k = 0; k < n; ++k) {
            auto* ps = new QPieSeries;
            ps->setName(d.series[k]);
            ps->setHoleSize(hole + k * ring);
            ps->setPieSize(hole + (k + 1) * ring);
            for (const auto& r : d.rows) {
                // A hidden row makes no slice at all, so the percentages are shares of the rows
                // that remain.
                if (r.hide) continue;
                // A null becomes an empty slice instead of being left out, so the slices stay in
                // step with the rows and with the legend markers.
                auto* slice = new QPieSlice(r.legend, r.values[size_t(k)].value_or(0.0));
                slice->setColor(with_alpha(r.color));
                slice->setBorderColor(Qt::white);
                slice->setExploded(r.detach);
                ps->append(slice);
            }
            // A share depends on the sum of the ring, so the labels wait until all slices are in:
            // 30 out of 120 gives 25.0%.
            if (percent) {
                for (QPieSlice* slice : ps->slices()) {
                    slice->setLabel(QStringLiteral("%1%").arg(slice->percentage() * 100, 0, 'f', 1));
                    // Labels appear on the outermost ring alone, where there is room around it,
                    // and not on empty slices, whose labels would pile up.
                    slice->setLabelVisible(k == n - 1 && slice->value() != 0);
                }
            }
            ch->addSeries(ps);
            // The legend makes its markers when the series joins the chart, so they can be fetched
            // only after addSeries. Every ring repeats the same months, hence just the first ring
            // keeps its markers visible.
            const auto markers = ch->legend()->markers(ps);
            for (QLegendMarker* marker : markers) marker->setVisible(k == 0);
            // The markers carry the month, not the percentage.
            int m = 0;
            for (const auto& r : d.rows) {
                // Skips the same rows as the slice loop, so that m keeps pointing at the marker of
                // the current row.
                if (r.hide) continue;
                if (m < markers.size()) markers[m]->setLabel(r.legend);
                ++m;
            }
        }
    } else {
        QStringList months;
        // All rows are taken, hidden ones too, so a category's position equals its row number; the
        // bar values and the x of the line points rely on that.
        for (const auto& r : d.rows) months << r.legend;
        auto* x = new QBarCategoryAxis;
        x->append(months);
        x->setTitleText(S.value(QStringLiteral("XAxisCaption")).toString());
        auto* y = new QValueAxis;
        y->setTitleText(S.value(QStringLiteral("YAxisCaption")).toString());
        ch->addAxis(x, Qt::AlignBottom);
        ch->addAxis(y, Qt::AlignLeft);
        if (type == bars) {
            auto* bs = new QBarSeries;
            // The space is a percentage of the category width: 10 leaves 0.9 of it for the bars.
            bs->setBarWidth(1.0 - S.value(QStringLiteral("BarSpace")).toInt() / 100.0);
            for (int k = 0; k < n; ++k) {
                auto* set = new QBarSet(d.series[k]);
                // Bar values are matched to categories by position, so a null must add a 0;
                // leaving it out would shift the later bars to the wrong month.
                for (const auto& r : d.rows) *set << r.values[size_t(k)].value_or(0.0);
                bs->append(set);
            }
            ch->addSeries(bs);
            bs->attachAxis(x);
            bs->attachAxis(y);
        } else {
            for (int k = 0; k < n; ++k) {
                auto* ls = new QLineSeries;
                ls->setName(d.series[k]);
                // The x value is the row number, and a null adds no point, so the line runs
                // straight across the gap: 5, null, 7 gives the points (0, 5) and (2, 7).
                for (int r = 0; r < int(d.rows.size()); ++r)
                    if (const auto& v = d.rows[size_t(r)].values[size_t(k)]) ls->append(r, *v);
                ch->addSeries(ls);
                ls->attachAxis(x);
                ls->attachAxis(y);
            }
        }
        // Comes after the series are attached, since attaching fits the axis to the data; with
        // AutoScale on, that fitted range stays.
        if (!S.value(QStringLiteral("AutoScale")).toBool())
            y->setRange(S.value(QStringLiteral("ScaleMin")).toDouble(), S.value(QStringLiteral("ScaleMax")).toDouble());
    }
    // The order follows the numbers stored by the position box on the legend page: bottom, top,
    // left, right. The clamp keeps any other number inside the array, so 7 means right.
    static const Qt::Alignment aligns[] = {Qt::AlignBottom, Qt::AlignTop, Qt::AlignLeft, Qt::AlignRight};
    ch->legend()->setVisible(S.value(QStringLiteral("LegendVisible")).toBool());
    ch->legend()->setAlignment(aligns[std::clamp(S.value(QStringLiteral("LegendAlign")).toInt(), 0, 3)]);
    // Keeps an already filled grid in step with the chart. The first filling is left to Activate,
    // and fill_data_page does not draw, so the two cannot call each other endlessly.
    if (data_filled_) fill_data_page();
}

// Takes the chart view as it is on screen, so the picture has its current size and leaves out the
// panel and buttons.
QImage chartssample_builder::picture() const { return view_->grab().toImage(); }

// The extension of the path decides the format; false means the file could not be written or the
// extension is unknown.
bool chartssample_builder::save_picture(const QString& path) const { return picture().save(path); }

}  // namespace reports
