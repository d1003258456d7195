#pragma once
// resizer: the proportional resizer a window holds as a member (Resizer1).
// Once it has captured the window (get_sizes, or toscreen), each set_sizes
// places every recorded control in proportion to the window's size against
// the recorded one, scales or restores fonts and puts grid header and row
// heights back; it can keep the window's aspect ratio and keep grids and page
// frames at least 30 by 30.
//
// States: not captured (both recorded sizes 0, one empty row: every operation
// but get_sizes and toscreen changes nothing) → captured (every set_sizes
// scales from the recorded layout, never from the previous result).

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

class QWidget;

namespace browse {

class resizer : public QObject {
    Q_OBJECT
public:
    // The window whose controls it records (its parent window).
    explicit resizer(QWidget* window);

    double initialformheight = 0;
    double initialformwidth = 0;
    double min_height = 0;
    double ch_w = 0;
    double ch_h = 0;
    QString fixsizebaseclass;
    QString objnotmove;
    bool font_size = false;
    bool lock_proportion = false;

    // One row of aControlStats; a value the control lacks is absent.
    struct Row {
        std::optional<double> top, left, height, width, font, header_height, row_height;
        QPointer<QObject> control;
    };
    // The recorded controls plus the empty last row.
    const std::vector<Row>& aControlStats() const { return rows_; }

    void addtoarray(QObject* control);
    void set_sizes();
    void reset();
    void proportions();
    void get_sizes();
    void recurs(QObject* object);
    bool check_sizes();
    void toscreen(double percent);

    // The control's base-class name in lower case ("grid", "pageframe",
    // "commandbutton", ...); a "BaseClass" property wins. Empty: none.
    static QString base_class(const QObject* control);
    // The screen size the resizer reads (the primary screen unless set, for tests).
    static void set_screen_size(std::optional<QSize> size);

private:
    QWidget* window_;
    std::vector<Row> rows_;
    static bool in_list(const QString& list, const QString& name);
};

}  // namespace browse
