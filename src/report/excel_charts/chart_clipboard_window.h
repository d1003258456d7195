#pragma once
// The chart window _1i419lp8i: a chart of the table text on the clipboard
// (TAB between cells, a line per row; the first row names the series, the
// first cell of each further row is its category), with buttons to print it
// through the report layout rpt_oformgraph, copy it and save it as a picture.
// Nothing in the program opens it; it is registered for callers by name.

#include "ui/form.h"

#include <QStringList>
#include <vector>

class QPushButton;
QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
QT_END_NAMESPACE

namespace reports {

// Table text read as chart data; numbers take a decimal comma or point.
struct tab_chart_data {
    QStringList series;  // from the first row, after its first cell
    QStringList categories;  // the first cell of each further row
    std::vector<std::vector<double>> values;  // [series][category]; 0 where a cell is no number
};
tab_chart_data read_tab_chart(const QString& text);
// A bar chart of the data (the caller owns it).
QChart* make_tab_chart(const tab_chart_data& data);

class chart_clipboard_window : public ui::Form {
    Q_OBJECT
    Q_PROPERTY(QString fform MEMBER fform)
    Q_PROPERTY(int pagen MEMBER pagen)
    Q_PROPERTY(QString tmpworkdir MEMBER tmpworkdir)
    Q_PROPERTY(QString tmpsubst MEMBER tmpsubst)
    Q_PROPERTY(QString name_summ_grid MEMBER name_summ_grid)
public:
    explicit chart_clipboard_window(QWidget* parent = nullptr);

    QString fform, tmpworkdir, tmpsubst, name_summ_grid;
    int pagen = 1;

    QChartView* OCHART = nullptr;
    QPushButton* cmdPrint = nullptr;
    QPushButton* cmdCopy = nullptr;
    QPushButton* cmdSaveToFile = nullptr;

    // Draws the clipboard's table text in OCHART.
    void show_clipboard_chart();
    // Print: the chart of the clipboard text in cursor foo (field gen1, one
    // row), previewed through rpt_oformgraph when that layout exists; foo is
    // closed afterwards. True when the layout was found and run.
    Q_INVOKABLE bool print_chart();
    Q_INVOKABLE void copy_chart();
    // Saves the picture of the chart; false when it could not be written.
    bool save_chart(const QString& path) const;

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void Activate() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void fit_chart();
    QString layout_path() const;
};

}  // namespace reports
