#pragma once
// pr_adressbook: the address-book picker. A modal dialog over a copy of the
// rows of a cursor with the field email (the address book C_AdressBook by
// default, opened from the system folder when it is not open). The auditor
// marks rows; OK gives the marked addresses joined by ";" in crecipients.
// The search text is compared as a plain value, never as a pattern.

#include "ui/form.h"

#include <QString>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace reports {

class pr_adressbook : public ui::Form {
    Q_OBJECT
    Q_PROPERTY(QString crecipients MEMBER crecipients)
    Q_PROPERTY(QString csearchfield MEMBER csearchfield)
public:
    pr_adressbook();

    bool Init(const std::vector<core::Value>& args) override;

    Q_INVOKABLE void updatesearchfld(const QString& field);
    Q_INVOKABLE void doselectall();  // inverts every mark
    Q_INVOKABLE void dounselectall();
    void toggle(int row);
    bool marked(int row) const;
    // Moves to the first row whose search field holds the text; false when none does.
    bool search(const QString& text);
    Q_INVOKABLE void cmdOK_Click();
    Q_INVOKABLE void cmdCancel_Click();
    int current_row() const;

signals:
    // Sent as the dialog closes: the addresses, or "" when nothing was taken.
    void closing_with(const QString& recipients);

public:
    QString crecipients;
    QString csearchfield;
    QString clocsearchfld = QStringLiteral("Поиск записи");

    QLabel* lblSearchFld;
    QLineEdit* TxtSearch;
    QTableWidget* Grid1;
    QPushButton *cmdOK, *cmdCancel;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;  // the space bar marks the current row

private:
    QStringList fields_;
    std::vector<std::vector<QString>> rows_;
    int email_col_ = -1;
};

}  // namespace reports
