#pragma once
// editexcel: the smart grid of worksheet-like document pages. The data of
// page n of the host form's page frame Frames lie in the cursor cExcel<n>;
// a double-click on a cell past the first column hands the cell to the
// form's EditCell(column order, record number, column).

#include "grid/smart_grid.h"

namespace ui {
class Form;
}

namespace grid {

class editexcel : public smart_grid {
    Q_OBJECT
public:
    explicit editexcel(QWidget* host, const QString& name = QStringLiteral("grdlistdocum"));

    // "cExcel" followed by the page number.
    static QString page_alias(int page);
    // The form that holds the grid (through pages and panels); null when none.
    ui::Form* form() const;

    void txtedit(cell_box* box) override;
};

}  // namespace grid
