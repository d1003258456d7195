#pragma once
// viewfiltrfind: a small box laid over a grid column in which the user types
// a value to find a row (mode 1) or to filter the grid by that column
// (mode 2). It reaches the grid and its columns by member names only
// (RecordSource, Outer_Filter, Total_Filtr, Recno, After_Set_Filter, ...;
// the columns' ControlSource, ColumnOrder, Width, Filtr_Value and
// Filtr_Column), so any grid that offers them can host it.
//
// The typed text enters every condition through the literal writer.

#include "shell/base_controls.h"

#include <QPointer>

class QLabel;
class QLineEdit;

namespace tables {
class Cursor;
}

namespace shell {

// The search condition of find for a column of that type; "" for no search.
// Date texts are the box's display text "dd.mm.yyyy" with blanks for parts not typed.
QString find_condition(char type, const QString& typed, const QString& field);
// The filter condition of a column of that type; "" for none. valid false
// when the text cannot make a condition (a date part that is not a number).
QString filter_condition(char type, const QString& typed, const QString& field, bool& valid);
// a AND b, either may be empty.
QString join_and(const QString& a, const QString& b);

class viewfiltrfind : public vcnt {
    Q_OBJECT
    Q_PROPERTY(int mode MEMBER mode)
    Q_PROPERTY(QObject* ParentColumn READ parent_column)
    Q_PROPERTY(QString typecolumn MEMBER typecolumn)
    Q_PROPERTY(int field_len MEMBER field_len)
    Q_PROPERTY(int field_dec MEMBER field_dec)
    Q_PROPERTY(QString filterfull MEMBER filterfull)
    Q_PROPERTY(QString grid_parent MEMBER grid_parent)
    Q_PROPERTY(bool keypreviewold MEMBER keypreviewold)
public:
    explicit viewfiltrfind(QWidget* parent = nullptr);

    int mode = 1;  // 1 find, 2 filter
    QString typecolumn;
    int field_len = 0, field_dec = 0;
    QString filterfull;
    QString grid_parent;
    bool keypreviewold = false;

    QObject* parent_column() const { return column_; }
    QLineEdit* Text1() const { return text_; }
    QLabel* Image1() const { return image_; }

    // Prepares the box for a column; false when the column cannot be served.
    Q_INVOKABLE bool open(QObject* loColumn, int lnMode = 1, const QString& text = {});
    Q_INVOKABLE void find();
    Q_INVOKABLE bool filtr();
    Q_INVOKABLE void exit();
    void set_visible(bool on);  // Visible, and the form's key preview its opposite

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void interactive_change();
    QObject* grid() const;
    tables::Cursor* source() const;
    QString field() const;  // the column's control source
    QString typed() const;  // the text as the search reads it

    QLineEdit* text_;
    QLabel* image_;
    QPointer<QObject> column_;
};

}  // namespace shell
