#pragma once
// resizable: moves and resizes a form's controls when the form's size
// changes. It records each control's geometry once, relative to the form,
// and on every later adjustment places each control again: a control with
// numeric lock_pos and lock_size is anchored to a corner and stretched by
// fixed margins; any other control is scaled in proportion to the form. It
// reaches controls up to two page-frame levels deep.
//
// Rows are matched to controls by position only, so every run must meet the
// same controls in the same order: after a change of the set of controls (or
// of a nested page frame's visibility) call AdjustControls(true).
//
// Control kinds are the names of classes_for_resize. A widget names its kind
// with the property "BaseClass" ("Grid", "Container", ...); otherwise the kind
// follows from its Qt class. The property "Class" names its class for the
// exceptions ("itog_grid" is never placed by the proportional rule).

#include <QObject>
#include <QString>
#include <vector>

class QWidget;

namespace shell {

// lock_pos: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
// lock_size: 0 none, 1 width, 2 height, 3 both; +128 lets the font follow the form.
enum LockPos { LOCK_TOP_LEFT = 0, LOCK_TOP_RIGHT = 1, LOCK_BOTTOM_LEFT = 2, LOCK_BOTTOM_RIGHT = 3 };
enum LockSize { LOCK_NONE = 0, LOCK_WIDTH = 1, LOCK_HEIGHT = 2, LOCK_BOTH = 3, LOCK_FONT = 128 };

// The kind of a control as the resizer and the framework see it.
QString control_base_class(const QWidget* w);

class resizable : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool initialresize MEMBER initialresize)
    Q_PROPERTY(double initialformheight MEMBER initialformheight)
    Q_PROPERTY(double initialformwidth MEMBER initialformwidth)
    Q_PROPERTY(QString classes_for_resize MEMBER classes_for_resize)
    Q_PROPERTY(bool isresize MEMBER isresize)
    Q_PROPERTY(bool resize_mode MEMBER resize_mode)
public:
    explicit resizable(QWidget* form);

    bool initialresize = true;
    double initialformheight = 0, initialformwidth = 0;
    QString classes_for_resize = QStringLiteral(
        "Container Commandbutton Combobox Checkbox Listbox Form Grid Textbox Label Shape Editbox Olecontrol "
        "Pageframe Image Spinner Commandgroup Control Optiongroup");
    bool isresize = true;
    bool resize_mode = true;

    // One row per handled control (the columns of the recording).
    struct Row {
        double bottom_gap, right_gap;  // form height − top, form width − left
        double height_gap, width_gap;  // form height − height, form width − width
        double font_size;  // 0 when the control has none
        double top_r, left_r, height_r, width_r;  // ÷ the form's size at recording
    };
    const std::vector<Row>& aControlStats() const { return rows_; }

    Q_INVOKABLE void Init();
    Q_INVOKABLE void Reset();
    // The one entry point: the form calls it when its size changes; with
    // llInit true the present layout becomes the recorded one first.
    Q_INVOKABLE void AdjustControls(bool llInit = false);
    Q_INVOKABLE void LoopThroughControls(const QString& cTask);
    void AddToArray(QWidget* oControl);
    void SetSize(QWidget* oControl, int nPos);
    void NewResize(QWidget* oControl, int nPos);

private:
    bool qualifies(const QWidget* w) const;
    void handle(QWidget* w, bool record, int& counter);
    void handle_inner(QWidget* w, bool record, int& counter);  // a container's children or a group's buttons

    QWidget* form_;
    std::vector<Row> rows_;
};

}  // namespace shell
