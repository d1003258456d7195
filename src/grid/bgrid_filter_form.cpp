/*
 * Shows one column's stored filter in a dialog and holds the edited version for the caller to read
 * after it closes. The list position stands for the filter mode, and each change of it re-enables
 * just the inputs which that mode uses. Nothing is applied here: the caller reads mode, join and
 * the two texts once the dialog was accepted.
 */
#include "grid/bgrid_filter_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace grid {

column_filter_form::column_filter_form(QWidget* parent, const QString& field, const structured_filter& now)
    : QDialog(parent) {
    setObjectName(QStringLiteral("column_filter_form"));
    setWindowTitle(QStringLiteral("Фильтр по колонке ") + field.toUpper());
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    // The order is fixed: mode() is the position plus 1, so moving an entry would change the
    // meaning of stored filters.
    Combo1->addItems({QStringLiteral("все значения"), QStringLiteral("заполненные"), QStringLiteral("пустые"),
                      QStringLiteral("строго равно"), QStringLiteral("содержит"), QStringLiteral("не содержит"),
                      QStringLiteral("в диапазоне")});
    Text1 = new QLineEdit(now.from, this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text2 = new QLineEdit(now.to, this);
    Text2->setObjectName(QStringLiteral("Text2"));
    Check1 = new QCheckBox(QStringLiteral("любое из слов (ИЛИ)"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    // A join other than 1 counts as "any word"; a filter that was not set leaves the box unticked.
    Check1->setChecked(now.set && now.join != 1);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("Отмена"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Mode 5 selects entry 4; an unset filter or a mode outside 1 to 7 falls back to "all values".
    // The signal is connected further down, so the closing enable() call sets the first state.
    Combo1->setCurrentIndex(now.set && now.mode >= 1 && now.mode <= 7 ? now.mode - 1 : 0);
    auto* l = new QGridLayout(this);
    auto label = [this](const char* name, const QString& text) {
        auto* w = new QLabel(text, this);
        w->setObjectName(QLatin1String(name));
        return w;
    };
    l->addWidget(label("Label1", QStringLiteral("Условие")), 0, 0);
    l->addWidget(Combo1, 0, 1, 1, 2);
    l->addWidget(label("Label2", QStringLiteral("Значение (от)")), 1, 0);
    l->addWidget(Text1, 1, 1, 1, 2);
    l->addWidget(label("Label3", QStringLiteral("до")), 2, 0);
    l->addWidget(Text2, 2, 1, 1, 2);
    l->addWidget(Check1, 3, 1, 1, 2);
    l->addWidget(cmdOK, 4, 1);
    l->addWidget(cmdCancel, 4, 2);
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this] { enable(); });
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    enable();
}

int column_filter_form::mode() const { return Combo1->currentIndex() + 1; }
int column_filter_form::join() const { return Check1->isChecked() ? 2 : 1; }

void column_filter_form::enable() {
    // Only the modes that compare with a value take one; only a range takes two.
    const int m = mode();
    // Mode 5 enables the first text and the check box, mode 7 both texts, mode 2 none. Disabled
    // inputs keep their contents, and the caller still reads them.
    Text1->setEnabled(m >= 4);
    Text2->setEnabled(m == 7);
    Check1->setEnabled(m >= 4 && m <= 6);
}

}  // namespace grid
