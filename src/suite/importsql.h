#pragma once
// The suite's server-table picker, as a stand-in: a modal window that lists
// the tables of the server database and takes the path of a trial-balance
// table. On "Выбор" it leaves tk1 (that path) and tk2 (the server table
// reference of the chosen table as ex_file holds one: the connection string
// without a password, " -таблица-" and the table's name); on "Отмена" both
// are empty. It leaves the tables inbox (the server's tables) and inbox2 (the
// chosen one), each row a table's name and its schema apart, open in the
// current data session for the caller to close.

#include "ui/form.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace suite {

// The connection the next importsql lists from: the string without a
// password, and the password kept apart (never shown or stored).
void set_importsql_connection(const QString& connection_string, const QString& password);

class importsql : public ui::Form {
    Q_OBJECT
public:
    importsql();

    QListWidget* List1;  // the server's tables
    QLineEdit* Text1;  // the trial-balance table
    QPushButton* Command1;  // "Выбор"
    QPushButton* Command2;  // "Отмена"

protected:
    bool Init(const std::vector<core::Value>& args) override;

private:
    void choose(bool ok);
    QString connection_;
};

void register_importsql();

}  // namespace suite
