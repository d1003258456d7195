#pragma once
// The import window Importexp (window object Form1), the program's main
// window: it restores the suite's settings, publishes the folder and server
// values, opens the audit-file tables in data session 1, offers the import
// targets and file types and runs the chosen import variant. Closing it
// closes every other window first and ends the program.

#include "core/saved_vars.h"
#include "core/textfile.h"
#include "import/distribution_controls.h"
#include "import/file_type.h"
#include "import/text_box.h"
#include "ui/form.h"

#include <QDate>
#include <QLineEdit>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace shell {
class ponstatus;
}
namespace tables {
class DbfFile;
}

namespace textimport {

// The file dialog: start folder, name filters and title; "" when cancelled.
using FileDialog = std::function<QString(const QString& folder, const QStringList& filters, const QString& title)>;
void set_file_dialog(FileDialog d);  // tests; an empty one brings back the desktop dialog

class Importexp : public ui::Form, public DistributionControls {
    Q_OBJECT
public:
    Importexp();
    ~Importexp() override;

    // The controls, by their design names.
    QLabel *Label2, *Label14, *Label5, *Label4, *Label3, *Label1, *Label15, *Label16, *Label17, *Label13, *Label8;
    TextBox* tabl_str;
    QToolButton *Command3, *Command9, *Command10, *Command11, *Command12, *Command14, *Command2;
    QPushButton *Command8, *Command1;
    QComboBox *Combo9, *Combo1;
    QGroupBox *Optionstr, *OptionDate;
    QRadioButton *lStr, *lmemo, *ldate, *ldatetime;
    QCheckBox *Check1, *Check2;
    TextBox *Text1, *Text8;
    // Text2, Label7, Combo2 to Combo6, TXTDate1, TXTDate2 and Ponstatus1: DistributionControls.

    ui::Form& form() override { return *this; }
    ServerLogin login() override;

    // The help text of a file type (nfiltype 1 to 13).
    static QString help_text(int nfiltype);
    static QStringList file_types();
    static QString file_type_name(FileType type);  // as the list shows it

    // The full connection string (the box shows it with the password masked).
    QString connection_string() const { return connection_; }
    bool people_open() const { return people_ != nullptr; }
    // The chosen file as the import reads it; open only while a variant runs.
    core::LineReader& fd() { return fd_; }

    // Event handlers, public so that the tests and the hot keys reach them.
    void Combo9_click();
    void Combo1_click();
    void tabl_str_click();
    void Text2_click();  // the trial balance
    void Label7_click();  // the journal of the distribution
    void Command3_click();
    void Text8_lostfocus();
    void Command9_click();
    void Command10_click();
    void Command11_click();
    void viewer_click(bool after_server_import);  // Command12 (true), Command14 (false)
    void Command8_click();
    void show_edit_menu(QLineEdit* box, const QPoint& global_pos);
    // The edit shortcut menu for a box (shown by show_edit_menu).
    QMenu* make_edit_menu(QLineEdit* box);

    // The structure probes (answer: the separator question's answer; path: the file).
    void analiz7(bool answer, const QString& path);
    void analiz70(bool answer, const QString& path);
    void analiz5(bool answer);
    // The variants.
    void order6();
    // The separator of the running import (the probes count cells by it).
    char separator() const { return separator_; }

protected:
    void Load() override;
    bool Init(const std::vector<core::Value>& args) override;
    bool QueryUnload() override;
    Qt::WindowFlags sub_window_flags() const override;
    void Destroy() override;

private:
    void build_controls();
    void init_controls();
    void bind_hot_keys();
    void open_audit_tables();
    void probe(const QString& path, qint64 max_lines, bool make_table);
    void not_available(const QString& variant);
    void dispatch(int nfil, int nfiltype);
    QString workdir() const;  // the working folder, plain form
    void f9_status();

    core::MMConst settings_;
    QString connection_;
    std::shared_ptr<tables::DbfFile> people_;
    core::LineReader fd_;
    char separator_ = '\t';
    bool probing_memo_ = false;
};

void register_importexp();

}  // namespace textimport
