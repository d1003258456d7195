#pragma once
// sviaz5: the table relation dialog ("Соединение таблиц"). Up to six table
// files are opened beside the caller's shown table, each shown at once in a
// related-table window brow6; the relation command composed in the command
// box ("set relation to <field> into <alias>, ...") relates them to the main
// table in the caller's data session. Only relation commands are run.

#include "ui/form.h"

#include <array>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace browse {

class sviaz5 : public ui::Form {
    Q_OBJECT
public:
    sviaz5();

    int pagen = 1;
    QString fform, tmpsubst;
    std::array<QString, 7> a;  // a[0]: the main table (a1); a[1..6]: related tables (a2..a7)
    int schot = 0;

    QLabel* Label1;
    QLabel* Label4;
    QListWidget* List1;
    QLabel* Label2;
    QTabWidget* Pageframe1;
    QLabel* Label3;
    QLineEdit* Text1;
    QPushButton* Command1;  // "Открыть таблицу ..."
    QPushButton* Command3;  // "Выполнить"
    QPushButton* Command2;  // "Закрыть"

    QListWidget* page_list(int k) const;  // List2 of page k (1..6)
    void Command1_click();
    void Command3_click();
    void List1_click(int row);
    void page_list_click(int k);

    // The file picker of "Открыть таблицу ..." (the file dialog unless set;
    // tests set it). Answers the chosen path or "" on Cancel.
    static void set_file_picker(std::function<QString()> pick);

    // Runs a relation command on the main table; false with the reason when
    // the text is not one the dialog runs or the engine refuses it.
    bool run_relation(const QString& command, QString* why);

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void Activate() override;
    void Destroy() override;

private:
    void log_row(const QString& text, bool commit);
    bool filled_ = false;
};

void register_sviaz5();

}  // namespace browse
