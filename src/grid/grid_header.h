#pragma once
// The column headers of the smart grid: a horizontal QHeaderView that hands
// its mouse-downs, double-clicks (with their Shift state) and right clicks
// to the SHeader of the column under the pointer.

#include <QHeaderView>

namespace grid {

class smart_grid;

class GridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit GridHeader(smart_grid* grid);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    smart_grid* grid_;
};

}  // namespace grid
