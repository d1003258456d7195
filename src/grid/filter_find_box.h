#pragma once
// The find and filter box (Ctl_FF of a host window, one per window): a small
// input box that the grid opens over a column when the user types in a
// read-only cell. In find mode Enter moves the grid to the first row whose
// value begins with the text; in filter mode Enter turns the typed words
// into the column's condition and has the grid apply it. Esc or moving the
// focus away closes it.

#include <QColor>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace grid {

class SColumn;
class smart_grid;
class viewfiltrfind;

// Text1: applies the box's key rules before ordinary editing.
class find_box_text : public QLineEdit {
    Q_OBJECT
public:
    explicit find_box_text(viewfiltrfind* box);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    viewfiltrfind* box_;
};

class viewfiltrfind : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Mode MEMBER Mode)
    Q_PROPERTY(QString GRID_PARENT MEMBER GRID_PARENT)
    Q_PROPERTY(QString TypeColumn MEMBER TypeColumn)
    Q_PROPERTY(QString FilterFull MEMBER FilterFull)
    Q_PROPERTY(bool IsNeedFindOrFiltr MEMBER IsNeedFindOrFiltr)
public:
    static constexpr int find_mode = 1;
    static constexpr int filter_mode = 2;
    static constexpr int text_limit = 245;

    explicit viewfiltrfind(QWidget* host);

    int Mode = find_mode;
    QPointer<SColumn> ParentColumn;
    QString GRID_PARENT;
    QString TypeColumn;
    QString FilterFull;
    bool KeyPreviewOld = false;
    bool IsNeedFindOrFiltr = true;
    QColor vfbackcolor = QColor(0, 0, 255);
    QColor vfforecolor = QColor(255, 255, 255);
    find_box_text* Text1 = nullptr;

    // Prepares the box for the column and shows it with the opening value
    // typed in; the key code is accepted and not used.
    void viewfiltrfind_open(SColumn* column, int mode, const QString& value, int key_code = 0);
    // Find mode: moves the grid to the first row matching the text.
    void find();
    // Filter mode: false when the condition is refused (the box stays open).
    bool filtr();
    // Closes the box.
    void exit();
    void enabled_assign(bool on);
    // Redraws at a new top without running anything (the grid's height rule).
    void move_quietly(int top);

private:
    smart_grid* grid() const;
    bool closing_ = false;
};

}  // namespace grid
