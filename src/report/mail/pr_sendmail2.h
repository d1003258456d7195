#pragma once
// pr_sendmail2: the e-mail window. The auditor writes an HTML message,
// attaches files and sends it over SMTP (cdo2000) with the mail settings of
// the active report run (_gopreview), or of the defaults provider (_gopp)
// when no run is active. Each message sent is logged as one row of
// postemail; recipients are picked from the address book email. Both tables
// lie in the program folder's system folder and are made when missing.
// The window always answers false (lCancelled): it has no cancel action.
// As a report run's mail step (mail_step on) its send checks the message
// first with the run's texts, and a message that went out closes it (lSent);
// closing it unsent is the step's cancel.

#include "ui/form.h"

#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QToolBar;

namespace tables {
class Cursor;
class Session;
}  // namespace tables

namespace reports {

class cdo2000;

// The address book (C_AdressBook, order NUM) and the mail log (C_Postemail)
// in the session, opened from the system folder with optimistic table
// buffering; made there, Windows-1251, when missing. Null when it cannot be opened.
tables::Cursor* open_address_book(tables::Session& s);
tables::Cursor* open_mail_log(tables::Session& s);

class pr_sendmail2 : public ui::Form {
    Q_OBJECT
    Q_PROPERTY(bool lCancelled MEMBER lCancelled)
    Q_PROPERTY(bool lSent MEMBER lSent)
    Q_PROPERTY(int klist READ klist)
    Q_PROPERTY(QString lcfile MEMBER lcfile)
    Q_PROPERTY(QString ctempfile MEMBER ctempfile)
public:
    pr_sendmail2();

    void Load() override;
    bool Init(const std::vector<core::Value>& args) override;
    void Destroy() override;

    int klist() const;
    // The attachment list's paths (column 1), in order.
    QStringList attachments() const;
    // Adds a row, shows it, counts it, rebuilds the tooltip.
    void add_attachment(const QString& path);
    Q_INVOKABLE void cmdAttachment_Click();  // the file dialog, then add_attachment
    Q_INVOKABLE void Command4_Click();  // removes the shown row
    // The attachment menu: remove the shown row, or cancel (only cancel when the list is empty).
    Q_INVOKABLE void removeattachment();
    // Sends the message; true when it went out and its log row is written.
    Q_INVOKABLE bool cmdSend_Click();
    // Hands the message to the desktop's mail program as an unsent .eml
    // (xdg-open); nothing is logged, the mail program sends it.
    Q_INVOKABLE bool cmdMailProgram_Click();
    // Tests: what opens the .eml instead of xdg-open (true when it started).
    using MailProgramRunner = std::function<bool(const QString& eml)>;
    static void set_mail_program_runner(MailProgramRunner runner);
    Q_INVOKABLE void Command1_Click();  // recipients from the address book
    Q_INVOKABLE void Command2_Click();  // the address book in brow41
    Q_INVOKABLE void Command3_Click();  // the mail log in test_form2nk
    // The address book or the log selected in the session a2, handed over and shown.
    ui::Form* show_table(bool log);

    // The program folder's system folder (made when missing), ending with "/".
    static QString system_folder();
    // The log's FILES memo for the paths.
    static QString files_memo(const QStringList& paths);
    // The body element of an HTML document, its own tags included.
    static QString body_element(const QString& document);
    // The body as it is sent: trimmed, each CR LF pair as "<br>".
    static QString body_for_sending(const QString& html);

    // The file dialogs (tests replace them; "" is a cancel). What is "attach",
    // "open" (a body file) or "save" (the body as HTML); suggested the default file.
    using FileChooser = std::function<QString(const QString& what, const QString& suggested)>;
    static void set_file_chooser(FileChooser chooser);

    // The editor's open button: an htm(l) file is loaded, a txt file turned
    // into HTML here, rtf/doc(x)/xls(x) converted by LibreOffice when it is
    // installed; any other extension (capitals too) loads nothing.
    Q_INVOKABLE void open_body_file();
    // The editor's save button: the body framed by <HTML> and </HTML>; on Yes
    // the file becomes the default body (row cEmailBodyFile of the settings).
    Q_INVOKABLE void save_body_file();
    // The editor's hyperlink button: the dialog frmHyperlink asks for the
    // address and the text (the selection when there is one); only web, ftp
    // and mail addresses are linked.
    Q_INVOKABLE void insert_hyperlink();
    // The address a link may carry ("www.x.ru" becomes a web address); ""
    // for anything else (javascript:, file:, ...).
    static QString link_address(const QString& typed);
    // The editor's picture button: a chosen picture goes into the body
    // itself (a data address), so it travels with the message.
    Q_INVOKABLE void insert_picture();
    // The font button (frmFont) and the text and background colour buttons (frmColor).
    Q_INVOKABLE void choose_font();
    Q_INVOKABLE void choose_colour(bool background);
    // The To box's completion: the addresses sent to before, most used first
    // (PellixPreviewer_Emails in the system folder), and its count after a send.
    static QStringList used_addresses();
    static void remember_addresses(const QStringList& addresses);
    // The text of a plain-text file as an HTML document.
    static QString text_to_html(const QString& text);

    bool lCancelled = false;
    bool lSent = false;  // a message went out and its log row is written
    bool mail_step = false;  // run by a report run's mail step
    QString lcfile, ctempfile;
    QString a1, a3, a4, a5;
    int a2 = 1;

    QLabel *lblTo, *lblSubject, *Label1, *Label2;
    QLineEdit *txtDestination, *TxtSubject;
    QComboBox* cmbAttach;
    QPushButton *cmdAttachment, *Command4, *cmdSend, *cmdMailProgram, *Command1, *Command2, *Command3;
    QCheckBox *chkPriority, *chkReceipt;
    QTextEdit* edtBody;
    QToolBar* edtToolbar;

private:
    void build_editor_strip();
    // The message of the window's boxes with the mail settings of the run.
    void fill_message(cdo2000& mail, const QString& body, bool login) const;  // login: with the password
    bool load_body(const QString& file);
    void refresh_attach_state();
    bool write_log_row(const QString& body);
};

}  // namespace reports
