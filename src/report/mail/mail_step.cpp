#include "report/mail/mail_step.h"

#include "report/mail/cdo2000.h"
#include "report/mail/pr_sendmail2.h"

#include "core/cancel.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"
#include "ui/forms.h"
#include "ui/prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace reports {

namespace {

const QString crlf = QStringLiteral("\r\n");

QString text_of(QObject* h, const char* name) { return h->property(name).toString(); }
bool flag_of(QObject* h, const char* name) { return h->property(name).toBool(); }

QString loc(QObject* h, const char* key) {
    QString out;
    QMetaObject::invokeMethod(h, "GetLoc", Q_RETURN_ARG(QString, out), Q_ARG(QString, QLatin1String(key)));
    return out;
}

void set_error(QObject* h, const QString& message, const QString& title = {}) {
    if (!QMetaObject::invokeMethod(h, "SetError", Q_ARG(QString, message), Q_ARG(QString, title)))
        ui::prompts().box(message, title, ui::Icon::Stop);
}

QString decipher(QObject* h, const QString& stored) {
    QString out;
    if (stored.isEmpty()) return out;
    if (!QMetaObject::invokeMethod(h, "DoDecrypt", Q_RETURN_ARG(QString, out), Q_ARG(QString, stored))) out.clear();
    return out;
}

void emailed(QObject* h, bool on) { h->setProperty("lemailed", on); }

// A file handed to another program, which reads it when it likes (a mail
// client attaches it on Send): a copy in a folder of its own in the private
// temporary folder, which goes when this program ends. Empty when it
// cannot be copied.
QString hand_off_copy(const QString& path) {
    const QString folder = core::temp_folder() + core::unique_name() + u'/';
    const QString copy = folder + QFileInfo(path).fileName();
    if (!QDir().mkpath(folder) || !QFile::copy(path, copy)) return {};
    return copy;
}

// The text of a compose-window failure, as the mail client's own codes.
QString compose_failure_text(int code) {
    switch (code) {
        case 1: return QStringLiteral("The user canceled one of the dialog boxes. No message was sent.");
        case 2:
            return QStringLiteral(
                "One or more unspecified errors occurred while sending the message. It is not known if the "
                "message was sent.");
        case 11: return QStringLiteral("The specified attachment was not found. No message was sent.");
        default: return {};
    }
}

// The desktop's compose window (xdg-email) with the file attached; false with its failure shown.
bool compose(QObject* h, const QString& file, const QString& subject) {
    const QString xdg = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    int code = 2;
    if (!xdg.isEmpty()) {
        QStringList args;
        if (!subject.isEmpty()) args << QStringLiteral("--subject") << subject;
        args << QStringLiteral("--attach") << QFileInfo(file).absoluteFilePath();
        ui::prompts().wait(QStringLiteral("ждите, открывается почтовая программа"));
        const int exit = run_mail_program(xdg, args, 30000);
        ui::prompts().wait_clear();
        // xdg-email: 2 a file that is not there; any other failure is unspecified.
        code = exit == 0 ? 0 : exit == 2 ? 11 : 2;
    }
    if (code == 0) return true;
    QString line = QString::number(code) + QStringLiteral(" - ") + compose_failure_text(code);
    if (xdg.isEmpty()) line += crlf + QStringLiteral("xdg-email не найден");
    set_error(h, loc(h, "ERRSENDMAI") + crlf + line + crlf + loc(h, "MSGNOTSENT"), loc(h, "ERROR"));
    return false;
}

// SMTP with the run's settings and nothing asked (auto-send).
bool send_smtp(QObject* h, const QString& file) {
    if (!check_mail_fields(h, text_of(h, "cemailto"), text_of(h, "csmtpserver"), text_of(h, "cemailfrom"),
                           text_of(h, "cemailsubject")))
        return false;
    cdo2000 mail;
    mail.cServer = text_of(h, "csmtpserver").trimmed();
    const int port = h->property("nsmtpport").toInt();
    mail.nServerPort = port > 0 ? port : 25;
    mail.lUseSsl = flag_of(h, "lsmtpusessl");
    const QVariant require = h->property("lsmtprequiretls");
    mail.lRequireStartTls = !require.isValid() || require.toBool();
    const QString user = text_of(h, "csmtpusername"), stored = text_of(h, "csmtppassword");
    mail.nAuthenticate = user.isEmpty() && stored.isEmpty() ? 0 : 1;
    if (mail.nAuthenticate == 1) {
        mail.cUserName = user;
        mail.set_password(decipher(h, stored));  // stored enciphered, in every mode
    }
    mail.cFrom = text_of(h, "cemailfrom");
    mail.cTo = text_of(h, "cemailto");
    mail.cCC = text_of(h, "cemailcc");
    mail.cBCC = text_of(h, "cemailbcc");
    mail.cSubject = text_of(h, "cemailsubject");
    mail.cReplyTo = text_of(h, "cemailreplyto");
    if (text_of(h, "cemailbody").isEmpty()) h->setProperty("cemailbody", QStringLiteral("<HTML><BR></HTML>"));
    const QString body = text_of(h, "cemailbody");
    if (body.left(6).compare(QLatin1String("<HTML>"), Qt::CaseInsensitive) == 0)
        mail.cHtmlBody = body;
    else
        mail.cTextBody = body;
    // The report (or the attachment that replaces it) by its whole path; then the further files.
    const QString replacing = text_of(h, "_cattachment").trimmed();
    mail.attachment_files = {replacing.isEmpty() ? file : replacing};
    QString more = text_of(h, "cattachments");
    more.replace(u';', u',');
    for (const QString& piece : more.split(u',', Qt::SkipEmptyParts))
        if (!piece.trimmed().isEmpty()) mail.attachment_files << piece.trimmed();
    mail.lReadReceipt = flag_of(h, "lreadreceipt");
    mail.lPriority = flag_of(h, "lpriority");
    if (mail.Send() > 0) {
        QString text = loc(h, "ERRSENDMAI") + u':' + crlf;
        for (const QString& e : mail.errors()) text += e + crlf;
        set_error(h, text + crlf + loc(h, "MSGNOTSENT"), loc(h, "ERRSENDMAI"));
        return false;
    }
    if (!flag_of(h, "lsilent")) ui::prompts().box(loc(h, "MSGSUCCESS"), loc(h, "SENDEMAIL"), ui::Icon::Information);
    return true;
}

// The e-mail window with the file attached; true when it sent the message.
bool send_through_window(QObject* h, const QString& file) {
    QMetaObject::invokeMethod(h, "CloseSheets");
    ui::OpenOptions o;
    o.name = QStringLiteral("_oemailsheet");
    o.show = false;
    auto* w = qobject_cast<pr_sendmail2*>(
        ui::forms().open(QStringLiteral("pr_sendmail2"), {core::Value::text(file), core::Value::text(file)}, o));
    if (!w) {
        set_error(h, loc(h, "ERRSENDMAI") + crlf + loc(h, "MSGNOTSENT"), loc(h, "ERROR"));
        return false;
    }
    w->mail_step = true;
    h->setProperty("_oemailsheet", QVariant::fromValue<QObject*>(w));
    bool sent = false;
    QPointer<pr_sendmail2> guard(w);
    QObject::connect(w, &ui::Form::closing, w, [&sent, w] { sent = w->lSent; });
    w->setWindowFlag(Qt::Window, true);
    ui::prompts().run_modal(w);
    if (guard) {
        sent = guard->lSent;
        guard->disconnect(w);
    }
    h->setProperty("_oemailsheet", QVariant::fromValue<QObject*>(nullptr));
    return sent;  // closed unsent: cancelled, nothing more goes out
}

}  // namespace

bool check_mail_fields(QObject* h, const QString& to, const QString& server, const QString& from,
                       const QString& subject) {
    const struct {
        const QString& value;
        const char* key;
    } needs[] = {{to, "DESTNOTDEF"}, {server, "SMTPNOTSPE"}, {from, "FROMEMPTY"}, {subject, "SUBJEMPTY"}};
    for (const auto& n : needs)
        if (n.value.trimmed().isEmpty()) {
            set_error(h, loc(h, n.key), loc(h, "BADCONFIG"));
            return false;
        }
    return true;
}

int run_mail_program(const QString& program, const QStringList& args, int wait_ms) {
    auto* p = new QProcess;
    p->setProgram(program);
    p->setArguments(args);
    p->setStandardInputFile(QProcess::nullDevice());
    p->start();
    if (!p->waitForStarted(10000)) {
        delete p;
        return -1;
    }
    // The window keeps drawing while the program starts; Esc stops the wait
    // (not the program, which has the message by then).
    QElapsedTimer waited;
    waited.start();
    {
        core::EscInterrupts esc;
        try {
            while (p->state() != QProcess::NotRunning && !p->waitForFinished(50) && waited.elapsed() < wait_ms)
                core::poll_cancel();
        } catch (const core::Abandon&) {}
    }
    if (p->state() == QProcess::NotRunning) {
        const int code = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : 2;
        delete p;
        return code;
    }
    // Still open: the mail program has the message; it goes when it ends.
    p->setParent(QCoreApplication::instance());
    QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
    return 0;
}

void send_report_to_email(QObject* h, const QString& file_in, bool entered) {
    const QString file = file_in.trimmed();
    QString path;
    try {
        if (!file.isEmpty()) path = core::resolve_path(file);
    } catch (const core::Error&) {
        path.clear();
    }
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        set_error(h, loc(h, "ERR_CREATI") + (file.isEmpty() ? QString() : crlf + file));
        emailed(h, false);
        h->setProperty("_lsendingemail", false);
        return;
    }
    const int mode = h->property("nemailmode").toInt();
    const QString program = text_of(h, "cemailprg").trimmed();
    const bool removed_after = flag_of(h, "lemailauto") && !entered;
    // The desktop's mail programs get a file that outlives this step.
    QString copy;
    auto handed = [&] {
        if (!removed_after) return path;
        copy = hand_off_copy(path);
        return copy.isEmpty() ? path : copy;
    };
    bool sent = false;
    try {
        if (mode == 4 && !program.isEmpty()) {
            // Only an existing executable, started with the file as its one argument.
            // A program still open after a few seconds has taken the file.
            const QFileInfo prg(program);
            if (prg.isFile() && prg.isExecutable()) {
                ui::prompts().wait(QStringLiteral("ждите, запускается почтовая программа"));
                sent = run_mail_program(prg.absoluteFilePath(), {handed()}, 3000) == 0;
                ui::prompts().wait_clear();
            }
            if (!sent)
                set_error(h,
                          loc(h, "ERRSENDMAI") + crlf + QStringLiteral("Почтовая программа не запускается: ") +
                              program + crlf + loc(h, "MSGNOTSENT"),
                          loc(h, "BADCONFIG"));
        } else if (flag_of(h, "lautosendmail")) {
            sent = send_smtp(h, path);
        } else if (mode == 2 || mode == 3) {
            sent = send_through_window(h, path);
        } else if (mode == 1) {
            sent = compose(h, handed(), {});
        } else if (mode == 5) {
            sent = compose(h, handed(), QFileInfo(path).fileName());
        } else {
            set_error(h, loc(h, "BADCONFIG"));
        }
    } catch (const core::Error&) {
        ui::prompts().box(loc(h, "ERRSENDMAI") + crlf + loc(h, "MSGNOTSENT"), loc(h, "ERROR"), ui::Icon::Stop);
        sent = false;
    }
    emailed(h, sent);
    if (!sent && !copy.isEmpty()) QFile::remove(copy);
    if (sent && !copy.isEmpty())
        ui::prompts().wait(QStringLiteral("Файл для почтовой программы: ") + copy + crlf +
                               QStringLiteral("Он будет удален при выходе из программы."),
                           5);
    // A file made for the mail goes; an entry of the audit file stays.
    if (removed_after) {
        QFile::remove(path);
        h->setProperty("lsaved", false);
    }
    h->setProperty("_lsendingemail", false);
}

}  // namespace reports
