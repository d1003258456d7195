#pragma once
// A column of the smart grid and its header. The column object holds the
// column's layout, sort, filter and totals state; the view (smart_grid)
// draws it as one section of its QTableView. Columns made from a record
// source are named SColumn1, SColumn2, ... in field order.

#include "core/value.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

namespace grid {

class smart_grid;
class SHeader;
class cell_box;
class text_for_smart_grid;
class edit;

class SColumn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString ControlSource READ ControlSource WRITE set_ControlSource)
    Q_PROPERTY(int Width READ Width WRITE set_Width)
    Q_PROPERTY(int ColumnOrder READ ColumnOrder WRITE set_ColumnOrder)
    Q_PROPERTY(bool Visible READ Visible WRITE set_Visible)
    Q_PROPERTY(QString Caption_Original READ Caption_Original WRITE Caption_Original_Assign)
    Q_PROPERTY(QString Default_Caption READ Default_Caption WRITE Default_Caption_Assign)
    Q_PROPERTY(QString Filtr_Column READ Filtr_Column WRITE Filtr_Column_Assign)
    Q_PROPERTY(QString Filtr_Value MEMBER Filtr_Value)
    Q_PROPERTY(bool Filtr_Not MEMBER Filtr_Not)
    Q_PROPERTY(int Order_Number MEMBER Order_Number)
    Q_PROPERTY(QString Order_Direct MEMBER Order_Direct)
    Q_PROPERTY(QString Key_Order_Asc MEMBER Key_Order_Asc)
    Q_PROPERTY(QString Key_Order_Desc MEMBER Key_Order_Desc)
    Q_PROPERTY(bool IsOrdered MEMBER IsOrdered)
    Q_PROPERTY(bool IsFiltred MEMBER IsFiltred)
    Q_PROPERTY(bool IsResize MEMBER IsResize)
    Q_PROPERTY(bool ReadOnly MEMBER ReadOnly)
    Q_PROPERTY(QString Aggregate MEMBER Aggregate)
    Q_PROPERTY(bool ViewColumnAggregate MEMBER ViewColumnAggregate)
public:
    SColumn(smart_grid* grid, int index, const QString& name);
    ~SColumn() override;

    smart_grid* grid() const { return grid_; }
    int index() const { return index_; }  // 1-based, the grid's column index
    int section() const { return index_ - 1; }  // the view's logical section

    QString ControlSource() const { return ControlSource_; }
    void set_ControlSource(const QString& source);
    // The cursor field ControlSource names (0-based); -1 for an expression.
    int field() const { return field_; }
    // Type letter of the column's value (U when it cannot be evaluated).
    char value_type() const;
    // The value of the column in the cursor's current record.
    core::Value current_value() const;
    int Width() const;
    void set_Width(int w);
    int ColumnOrder() const;  // 1-based display position
    void set_ColumnOrder(int order);
    bool Visible() const;
    void set_Visible(bool v);
    bool Resizable = true;  // the user may drag the column's width

    // Layout.
    QString FontName = QStringLiteral("Arial");
    int FontSize = 8;
    bool FontBold = false, FontItalic = false;
    bool FontChangeAllow = true;
    bool Sparse = true;
    QString Format = QStringLiteral("Z");
    QString InputMask;
    int Alignment = 0;
    QColor BackColor = QColor(255, 255, 255);
    QColor ForeColor = QColor(0, 0, 0);
    bool ReadOnly = true;
    bool IsResize = false;
    int MinWidth = 5;
    QString Default_Caption() const { return Default_Caption_; }
    int Default_Width = 0;
    QString Default_Font;
    bool Default_Visible = true;
    int Default_Order = 0;
    bool Default_IsResize = false;
    QString Caption_Original() const { return Caption_Original_; }
    QString ColumnControl = QStringLiteral("SText1");
    bool ColumnSaveVisible = true;
    bool IsNotHide = false;
    // The visibility dialog: a hidden column keeps its width here as text,
    // and is neither enabled nor movable while hidden.
    QString Tag;
    bool Enabled = true;
    bool Movable = true;
    int Grouped = 0;

    // Sort state.
    int Order_Number = 0;
    QString Order_Direct;
    QString Key_Order_Asc, Key_Order_Desc;
    bool IsOrdered = true;

    // Filter state.
    QString Filtr_Column() const { return Filtr_Column_; }
    bool Filtr_Not = false;
    QString Filtr_Value;
    core::Value FilterArray;  // four elements
    bool IsFiltred = true;

    // Totals state.
    core::Value IsAggregate = core::Value::number(1);
    QString Aggregate;
    bool ViewColumnAggregate = false;

    int lnMouseX = 0, lnMouseY = 0;

    // Members.
    SHeader* SHeader1 = nullptr;
    text_for_smart_grid* SText1 = nullptr;
    edit* edit1 = nullptr;  // memo columns (added by the host)
    QObject* check1 = nullptr;  // logical columns (added by the host)
    // The control the column's cells use.
    cell_box* CurrentControl() const;
    void set_CurrentControl(cell_box* box) { current_ = box; }

    // Design operations.
    void Init();
    void Default_Caption_Assign(const QString& caption);
    void Default_Caption_Assign(const core::Value& caption);
    void Filtr_Column_Assign(const QString& text);
    void Caption_Original_Assign(const QString& caption);
    void Moved();
    void Resize();
    void MouseDown(int x, int y);
    void RightClick() {}
    bool UpdateData(const core::Value&) { return true; }
    void GotFocusToTxt() {}
    void LostFocusToTxt(const QString& text, int position);
    // The font text of the default layout: "Arial,8," plus B and I.
    QString font_text() const;

private:
    smart_grid* grid_;
    int index_;
    QString ControlSource_;
    int field_ = -1;
    QString Default_Caption_;
    QString Caption_Original_;
    QString Filtr_Column_;
    QPointer<cell_box> current_;
};

class SHeader : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE set_Caption)
    Q_PROPERTY(QString ToolTipText READ ToolTipText WRITE set_ToolTipText)
    Q_PROPERTY(QString Picture READ Picture WRITE set_Picture)
    Q_PROPERTY(bool IsSort MEMBER IsSort)
public:
    explicit SHeader(SColumn* column);

    SColumn* column() const { return column_; }
    QString Caption() const { return Caption_; }
    void set_Caption(const QString& c);
    QString ToolTipText() const { return ToolTipText_; }
    void set_ToolTipText(const QString& t);
    // The picture as the design names it ("graphics\sortup.bmp"); empty for none.
    QString Picture() const { return Picture_; }
    void set_Picture(const QString& p);
    QColor ForeColor() const { return ForeColor_; }
    void set_ForeColor(const QColor& c);
    QColor BackColor() const { return BackColor_; }
    void set_BackColor(const QColor& c);
    int Alignment = 2;  // centred
    bool WordWrap = true;
    QString FontName = QStringLiteral("Arial");
    int FontSize = 8;

    bool IsSort = false;
    int lnMouseX = 0, lnMouseY = 0;
    QString ToolTipTextOld;

    void Init();
    void MouseDown(int x, int y);
    // shift: the Shift key was held for this double-click.
    void DblClick(bool shift = false);
    void RightClick();

private:
    void changed();
    SColumn* column_;
    QString Caption_ = QStringLiteral("Заголовок");
    QString ToolTipText_;
    QString Picture_;
    QColor ForeColor_ = QColor(0, 0, 0);
    QColor BackColor_ = QColor(212, 208, 200);
};

}  // namespace grid
