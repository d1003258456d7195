#pragma once
// The chart window of the grid's chart command: the chart cursor (see
// report/excel_charts/grid_graph.h) drawn as a doughnut, one ring per series, with a
// settings panel PF of eleven pages that folds out below the chart ("+")
// and in again ("-"). The window owns the chart cursor from Init to Destroy
// and closes it when it closes; it works in the data session current when it
// opens (the grid window's).
//
// Settings are a map of named values (ChartType, Title, XAxisCaption, ...);
// the values given at Init are kept as the reference settings, and the page
// "Переменные" lists the names whose values the user changed since.

#include "ui/form.h"

#include <QVariantMap>
#include <vector>

class QPushButton;
class QTabWidget;
class QTableWidget;
class QListWidget;

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
QT_END_NAMESPACE

namespace reports {

class chartssample_builder : public ui::Form {
    Q_OBJECT
    Q_PROPERTY(int lcnum MEMBER lcnum)
    Q_PROPERTY(double stop MEMBER stop)
public:
    // Chart types of the Style page.
    enum chart_type { bars = 1, lines = 2, pie = 4, doughnut = 5 };

    explicit chartssample_builder(QWidget* parent = nullptr);
    ~chartssample_builder() override;

    int lcnum = 0;  // series count
    double stop = 0;  // the panel's top as a fraction of the window's height

    QChartView* chart_view() const { return view_; }
    QChart* chart() const;
    QTabWidget* PF = nullptr;
    QPushButton* Command3 = nullptr;  // "-": folds the panel in
    QPushButton* Command4 = nullptr;  // "+": folds it out
    QTableWidget* data_grid() const { return data_grid_; }
    QListWidget* changed_list() const { return changed_; }

    // The chart cursor's alias (empty once it is closed).
    const QString& source_alias() const { return alias_; }

    // Settings by name; set_setting redraws.
    QVariant setting(const QString& name) const { return settings_.value(name); }
    void set_setting(const QString& name, const QVariant& value);
    // The names whose values differ from the reference settings.
    QStringList changed_settings() const;
    void save_reference() { reference_ = settings_; }

    // Draws the chart from the chart cursor as it is now.
    Q_INVOKABLE void Draw();
    Q_INVOKABLE void Command3_click();
    Q_INVOKABLE void Command4_click();
    // The chart as a picture, and saved to a file whose extension names the format.
    QImage picture() const;
    bool save_picture(const QString& path) const;

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void Activate() override;
    void Destroy() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    struct cursor_data;
    cursor_data read_cursor() const;
    void build_panel();
    void fill_data_page();
    void refresh_changed();
    void Resize();
    void bind(QWidget* control, const QString& setting);

    QChartView* view_ = nullptr;
    QTableWidget* data_grid_ = nullptr;
    QListWidget* changed_ = nullptr;
    QString alias_;
    int session_ = 1;
    QVariantMap settings_, reference_;
    bool data_filled_ = false;
    bool syncing_ = false;  // the panel's controls are being set from the settings
};

}  // namespace reports
