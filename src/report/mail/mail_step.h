#pragma once
// The mail step of a report run: the written report file goes out by the
// run's mail mode (nemailmode, lautosendmail). One routine for the previewer
// and its design variant; it reads the run object (_gopreview) by member
// name and reports through its SetError, so every failure is a text and
// never a success.
//
// Routes:
//   lautosendmail      SMTP at once with the run's settings, no window
//   2, 3               the e-mail window (pr_sendmail2) with the file attached;
//                      it sends once, closing it unsent is a cancel
//   1                  the desktop's compose window (xdg-email --attach)
//   4 + cemailprg      that program with the file, an existing executable only
//   5                  xdg-email with the file and its name as the subject
//   other              BADCONFIG
// A file that goes after the step (lemailauto) reaches the programs of 1, 4
// and 5 as a copy in the private temporary folder, kept until this program
// ends: they read it later than the step ends.
// The password is deciphered by the run object in every route and is never
// shown or logged.

#include <QObject>
#include <QString>
#include <QStringList>

namespace reports {

// Sends file (the run's cdestfile). entered: the file is an entry of the audit
// file, so it is kept even when lemailauto asks for mail files to be deleted.
// Sets lemailed; with lemailauto deletes a file that is no entry and clears
// lsaved; clears _lsendingemail.
void send_report_to_email(QObject* helper, const QString& file, bool entered);

// The message checks of the run's mail, in order (DESTNOTDEF, SMTPNOTSPE,
// FROMEMPTY, SUBJEMPTY): the first failure is reported under the title
// BADCONFIG and false returned.
bool check_mail_fields(QObject* helper, const QString& to, const QString& server, const QString& from,
                       const QString& subject);

// The exit code of a mail program run with an argument vector (no shell);
// -1 when it could not be started. One still running after wait_ms, or when
// Esc stops the wait, has the message and is left to finish on its own (0).
// Events are handled while it waits.
int run_mail_program(const QString& program, const QStringList& args, int wait_ms);

}  // namespace reports
