#pragma once
// The older grid's column filter form (F6): the column's structured filter
// as a mode, a "from" and a "to" text and the join of several words.

#include "grid/structured_filter.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace grid {

class column_filter_form : public QDialog {
    Q_OBJECT
public:
    column_filter_form(QWidget* parent, const QString& field, const structured_filter& now);
    QComboBox* Combo1;  // the modes 1 to 7, in their order
    QLineEdit *Text1, *Text2;  // from, to
    QCheckBox* Check1;  // several words: any of them (OR) rather than all
    QPushButton *cmdOK, *cmdCancel;
    // The filter as the form holds it.
    int mode() const;
    int join() const;

private:
    void enable();
};

}  // namespace grid
