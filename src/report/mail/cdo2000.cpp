/*
 * Builds a mail from the object's fields and either sends it over SMTP with libcurl or writes it
 * as an .eml draft. Send() checks the settings and fields, assembles headers and MIME parts, and
 * runs the transfer on a worker thread while the calling thread polls for Esc. SaveAsEml() writes
 * the same kind of message by hand, sharing the helpers that parse addresses and encode headers
 * and bodies. Problems gather in errors_; both methods clear it first and stop at set points when
 * it isn't empty, so one call can report several.
 */
#include "report/mail/cdo2000.h"

#include "core/mime_text.h"

#include "core/cancel.h"
#include "core/codepage.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"
#include "report/common/frmreport.h"
#include "ui/members.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QProgressBar>
#include <QScreen>
#include <QStringEncoder>
#include <QUrl>
#include <QWidget>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <curl/curl.h>
#include <mutex>
#include <thread>

namespace reports {

namespace {

// The number of an error that is not libcurl's (a check, a file, a cancel).
constexpr int err_mailer = 0;

// Texts of the keys when no run object gives them.
QString default_text(const QString& key) {
    if (key == QLatin1String("SMTPNOTSPE")) return QStringLiteral("SMTP server not specified.");
    if (key == QLatin1String("BADAUTHPRO")) return QStringLiteral("Bad SMTP authentication protocol.");
    if (key == QLatin1String("INFOREQUIR"))
        return QStringLiteral("User name and password are required for SMTP authentication.");
    if (key == QLatin1String("ATACHNOTFO")) return QStringLiteral("Attachment not found");
    if (key == QLatin1String("MSGSENDING")) return QStringLiteral("Sending message...");
    // An unknown key comes back as its own text, so a message is never blank for a key that has a
    // name.
    return key;
}

// charset_for() compares the upper-case name with this list; a language found here gets an empty
// charset.
const QStringList& single_byte_languages() {
    static const QStringList l = {QStringLiteral("ENGLISH"),  QStringLiteral("FRENCH"),    QStringLiteral("PORTUGUESE"),
                                  QStringLiteral("ALBANIAN"), QStringLiteral("CATALAN"),   QStringLiteral("DANISH"),
                                  QStringLiteral("DUTCH"),    QStringLiteral("FAEROESE"),  QStringLiteral("FINNISH"),
                                  QStringLiteral("GALICIAN"), QStringLiteral("GERMAN"),    QStringLiteral("ICELANDIC"),
                                  QStringLiteral("ITALIAN"),  QStringLiteral("NORWEGIAN"), QStringLiteral("SPANISH"),
                                  QStringLiteral("SWEDISH")};
    return l;
}

bool is_ascii(const QString& s) {
    // Besides letters beyond ASCII this refuses DEL and control characters other than tab, CR and
    // LF, so a text with them is sent encoded.
    for (QChar c : s)
        if (c.unicode() > 0x7e || (c.unicode() < 0x20 && c != u'\t' && c != u'\r' && c != u'\n')) return false;
    return true;
}

// A header value on one line: line breaks and NULs would start another header.
QString one_line(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (c != u'\r' && c != u'\n' && c != QChar(0)) out += c;
    return out.trimmed();
}

// The text in the character set; false when it cannot be written in it
// (then the caller falls back to UTF-8).
bool encode(const QString& text, const QString& charset, QByteArray* out) {
    if (charset.compare(QLatin1String("windows-1251"), Qt::CaseInsensitive) == 0) {
        bool ok = true;
        *out = core::to_cp1251(text, &ok);
        return ok;
    }
    if (charset.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0) {
        *out = text.toUtf8();
        return true;
    }
    QStringEncoder enc(charset.toLatin1().constData());
    // A charset name Qt doesn't know fails here like an unwritable text.
    if (!enc.isValid()) return false;
    *out = enc.encode(text);
    return !enc.hasError();
}

// A body part's bytes and the charset they are in. An empty charset labels
// nothing while the text is plain ASCII; other text goes as UTF-8, labelled.
std::pair<QByteArray, QString> body_bytes(const QString& text, const QString& charset) {
    // The charset returned is the one really used, so labels must be made from it and not from the
    // argument. A text that windows-1251 can't hold comes back as UTF-8 bytes with "utf-8",
    // although windows-1251 was asked for.
    QByteArray b;
    if (!charset.isEmpty() && encode(text, charset, &b)) return {b, charset};
    if (charset.isEmpty() && is_ascii(text)) return {text.toLatin1(), QString()};
    return {text.toUtf8(), QStringLiteral("utf-8")};
}

// An RFC 2047 header text: plain when ASCII, else encoded words in base64.
QByteArray header_text(const QString& text, const QString& charset) {
    const QString s = one_line(text);
    if (is_ascii(s)) return s.toLatin1();
    QByteArray out;
    // Pieces of 12 UTF-16 units keep each encoded word within the 75 characters RFC 2047 allows.
    // In UTF-8 they take at most 36 bytes, 48 in base64, and the frame around them adds 12, which
    // makes 60.
    for (qsizetype i = 0; i < s.size(); i += 12) {
        QString piece = s.mid(i, 12);
        // A surrogate pair must not be split between two words, as each is decoded alone. The low
        // half joins this piece and i moves one further, so after a first piece of 13 units the
        // next starts at 13.
        if (piece.size() == 12 && piece.back().isHighSurrogate() && i + 12 < s.size()) {
            piece += s.at(i + 12);
            ++i;
        }
        // Each piece picks its charset separately, so one that the asked charset can't hold turns
        // to UTF-8 without changing the others. An encoded word always needs a label, hence UTF-8
        // for an empty charset.
        auto [bytes, cs] = body_bytes(piece, charset.isEmpty() ? QStringLiteral("utf-8") : charset);
        // A line break and a blank fold the header; readers drop white space between neighbouring
        // encoded words, so the text joins up again.
        if (!out.isEmpty()) out += "\r\n ";
        out += "=?" + cs.toLatin1() + "?B?" + bytes.toBase64() + "?=";
    }
    return out;
}

struct Address {
    QString name, address;
};

// Semicolons and commas both separate entries, and empty entries are dropped. A piece with angle
// brackets gives a name and an address; one without is all address and has an empty name.
QList<Address> parse_addresses(const QString& text) {
    QList<Address> out;
    QString t = one_line(text);
    t.replace(u';', u',');
    for (const QString& piece : t.split(u',', Qt::SkipEmptyParts)) {
        const QString p = piece.trimmed();
        if (p.isEmpty()) continue;
        const qsizetype lt = p.indexOf(u'<'), gt = p.lastIndexOf(u'>');
        if (lt >= 0 && gt > lt) {
            QString name = p.left(lt).trimmed();
            // The length test keeps a lone quote mark from passing as both the opening and the
            // closing one.
            if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"')) name = name.mid(1, name.size() - 2);
            out.append({name, p.mid(lt + 1, gt - lt - 1).trimmed()});
        } else {
            out.append({QString(), p});
        }
    }
    return out;
}

// Names are encoded like other header texts, but addresses go in as UTF-8 between angle brackets,
// which are written even without a name.
QByteArray address_header(const QList<Address>& list, const QString& charset) {
    QByteArray out;
    for (const Address& a : list) {
        if (!out.isEmpty()) out += ", ";
        if (!a.name.isEmpty()) out += header_text(a.name, charset) + ' ';
        out += '<' + a.address.toUtf8() + '>';
    }
    return out;
}

QString file_text(const QString& path) {
    QFile f(path);
    // An unreadable file gives the same empty text as an empty one, so callers can't tell them
    // apart.
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return core::looks_like_utf8(b) ? QString::fromUtf8(b) : core::from_cp1251(b);
}

// The existing file a name gives: as written, then through the drive map.
QString existing_file(const QString& name) {
    // Directories don't count as found. The result is an absolute path, or empty when neither
    // spelling names a file.
    QFileInfo fi(name);
    if (!fi.isFile()) fi = QFileInfo(core::to_linux_path(name));
    return fi.isFile() ? fi.absoluteFilePath() : QString();
}

// Owns the libcurl handles of one send.
struct CurlSend {
    // Can be null when libcurl fails to start; Send() tests it before using anything else here.
    CURL* h = curl_easy_init();
    curl_mime* mime = nullptr;
    curl_slist* headers = nullptr;
    curl_slist* rcpt = nullptr;
    // Set by the calling thread and read by the progress callback on the worker thread, hence
    // atomic.
    std::atomic<bool> abort{false};
    char error[CURL_ERROR_SIZE] = {};
    // libcurl keeps pointers to the lists and the MIME tree without copying them, so they may be
    // freed only once the transfer is over.
    ~CurlSend() {
        curl_slist_free_all(headers);
        curl_slist_free_all(rcpt);
        if (mime) curl_mime_free(mime);
        if (h) curl_easy_cleanup(h);
    }
    // curl_slist_append copies the string, so a temporary line is fine.
    void header(const QByteArray& line) { headers = curl_slist_append(headers, line.constData()); }
    static int progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        // A value other than 0 makes libcurl break off the transfer with an error code.
        return static_cast<CurlSend*>(self)->abort ? 1 : 0;
    }
};

// Adds one text part to the MIME tree. curl_mime_data copies the bytes, so the local buffer can go
// when this returns.
void text_part(curl_mime* mime, const QString& text, const QString& subtype, const QString& charset) {
    auto [bytes, cs] = body_bytes(text, charset);
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_data(part, bytes.constData(), size_t(bytes.size()));
    QByteArray type = "text/" + subtype.toLatin1();
    // Plain ASCII with no charset asked for gets a type without a label.
    if (!cs.isEmpty()) type += "; charset=" + cs.toLatin1();
    curl_mime_type(part, type.constData());
    curl_mime_encoder(part, "quoted-printable");
}

QByteArray rfc_date(const QDateTime& t) {
    // The offset in minutes is split by absolute value with the sign put in front: 330 gives +0530
    // and -210 gives -0330.
    const int off = t.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(off < 0 ? u'-' : u'+')
                             .arg(std::abs(off) / 60, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(off) % 60, 2, 10, QLatin1Char('0'));
    // The C locale writes English day and month names, which mail dates need whatever the user's
    // language is.
    return (QLocale::c().toString(t, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + zone).toLatin1();
}

// Base64 in lines of 76 characters.
QByteArray eml_text_part(const QString& text, const QString& subtype, const QString& charset) {
    // The result holds the part's headers, a blank line and the body. SaveAsEml() puts the next
    // boundary right behind it, so the body has to end with a line break.
    auto [bytes, cs] = body_bytes(text, charset);
    QByteArray type = "text/" + subtype.toLatin1();
    if (!cs.isEmpty()) type += "; charset=" + cs.toLatin1();
    return "Content-Type: " + type + "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + core::base64_lines(bytes);
}

std::once_flag curl_ready;

}  // namespace

cdo2000::cdo2000(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("cdo2000"));
    // The global set-up of libcurl has to run once and before any handle exists. Handles are made
    // in Send(), so doing it in the constructor comes early enough, and the flag covers further
    // objects and threads.
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (!active_preview_helper()) {
        cCharset = QStringLiteral("windows-1251");  // the program's own code page
        return;
    }
    // With a run object the charset follows its language and code page; a member it lacks reads as
    // empty text.
    cCharset = charset_for(preview_member(QStringLiteral("cLanguage"), core::Value::text({})).as_string(),
                           preview_member(QStringLiteral("cCodePage"), core::Value::text({})).as_string());
}

// The progress window has no parent widget, so it wouldn't go away with this object by itself.
cdo2000::~cdo2000() { ClearTherm(); }

QString cdo2000::charset_for(const QString& language, const QString& code_page) {
    // An empty charset means plain ASCII goes out unlabelled and other text as UTF-8, by the rule
    // of body_bytes().
    if (single_byte_languages().contains(language.trimmed().toUpper())) return {};
    const QString cp = code_page.trimmed();
    // A run object that names no code page writes the program's own.
    return QStringLiteral("windows-") + (cp.isEmpty() ? QStringLiteral("1251") : cp.right(4));
}

QStringList cdo2000::addresses(const QString& recipients) {
    QStringList out;
    for (const Address& a : parse_addresses(recipients)) out << a.address;
    return out;
}

QVariant cdo2000::GetError(int n) const {
    // Errors are numbered from 1; a number outside the list gives an invalid QVariant.
    if (n < 1 || n > int(errors_.size())) return {};
    return errors_.at(n - 1);
}

int cdo2000::ClearErrors() {
    errors_.clear();
    return 0;
}

int cdo2000::AddError(const QString& text) {
    errors_ << text;
    // The new count is also the number under which GetError() finds this text.
    return int(errors_.size());
}

int cdo2000::AddOneError(int number, const QString& method, const QString& message) {
    QString m = message.trimmed();
    m.remove(QChar(0));
    // Server replies can repeat what was sent, so the password is masked before the text is
    // stored. The test for empty matters: replacing an empty string would put the stars between
    // all characters.
    if (!password_.isEmpty()) m.replace(password_, QStringLiteral("***"));
    return AddError(QStringLiteral("#%1 - %2 - %3").arg(number).arg(method.trimmed(), m));
}

// Names from cAttachment come first, then those of attachment_files. The second list isn't split,
// so it is the way to give a name that contains a comma or a semicolon.
QStringList cdo2000::attachment_names() const {
    QString list = cAttachment;
    list.replace(u';', u',');
    QStringList out;
    for (const QString& piece : list.split(u','))
        if (!piece.trimmed().isEmpty()) out << piece.trimmed();
    for (const QString& f : attachment_files)
        if (!f.trimmed().isEmpty()) out << f.trimmed();
    return out;
}

QString cdo2000::loc(const char* key) const {
    const QString k = QLatin1String(key);
    // The run object's own text wins; an empty answer or an error falls through to the built-in
    // text.
    if (QObject* helper = active_preview_helper()) {
        try {
            const QString t = ui::call_member(helper, QStringLiteral("GetLoc"), {core::Value::text(k)}).as_string();
            if (!t.isEmpty()) return t;
        } catch (const core::Error&) {
            // a run object without texts: the built-in one
        }
    }
    return default_text(k);
}

// Adds each failing check instead of stopping at the first. The number returned counts all errors
// stored so far, so the list has to be cleared beforehand for 0 to mean that the settings passed.
int cdo2000::SetConfiguration() {
    if (cServer.trimmed().isEmpty()) AddError(loc("SMTPNOTSPE"));
    if (nAuthenticate != 0 && nAuthenticate != 1) AddError(loc("BADAUTHPRO"));
    if (nAuthenticate == 1 && (cUserName.isEmpty() || password_.isEmpty())) AddError(loc("INFOREQUIR"));
    return GetErrorCount();
}

void cdo2000::ShowTherm() {
    if (preview_member(QStringLiteral("lQuietMode"), core::Value::logical(false)).as_bool()) return;
    // One window at a time, and none without a QApplication, since widgets can't be made under a
    // plain QCoreApplication.
    if (oThermForm || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    auto* w = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setObjectName(QStringLiteral("ThermForm"));
    w->setWindowTitle(loc("MSGSENDING"));
    w->setAccessibleName(w->windowTitle());
    w->setAccessibleDescription(w->objectName());
    w->setFixedSize(356, 27);
    auto* bar = new QProgressBar(w);
    bar->setObjectName(QStringLiteral("Therm"));
    bar->setAccessibleDescription(bar->objectName());
    bar->setRange(0, 0);  // moving bar
    bar->setTextVisible(false);
    bar->setGeometry(5, 5, 356 - 10, 27 - 10);
    if (QScreen* s = QGuiApplication::primaryScreen()) w->move(s->availableGeometry().center() - w->rect().center());
    w->show();
    oThermForm = w;
}

void cdo2000::ClearTherm() {
    // Closing also deletes the window, because of WA_DeleteOnClose, so the pointer must not be
    // used afterwards. Calling this with no window open does nothing.
    if (oThermForm) oThermForm->close();
    oThermForm = nullptr;
}

// Writes a draft, so a missing sender, subject or recipient isn't an error here as it is in
// Send(). All attachments are looked up first, which lists every missing one before giving up.
bool cdo2000::SaveAsEml(const QString& path) {
    ClearErrors();
    const QList<Address> from = parse_addresses(cFrom), to = parse_addresses(cTo), cc = parse_addresses(cCC),
                         bcc = parse_addresses(cBCC), reply = parse_addresses(cReplyTo);
    QStringList files;
    for (const QString& name : attachment_names()) {
        const QString file = existing_file(name);
        if (file.isEmpty())
            AddError(loc("ATACHNOTFO") + QStringLiteral(" - ") + name);
        else
            files << file;
    }
    if (GetErrorCount() > 0) return false;

    // All the bodies are base64, which has no underscore, so no body line can look like this
    // boundary. It contains an equals sign and must stand in quotes in the header.
    const QByteArray boundary = "=_" + core::unique_name().toLatin1() + "_mixed";
    QByteArray m = "X-Unsent: 1\r\nDate: " + rfc_date(QDateTime::currentDateTime()) + "\r\n";
    // The first sender is used when several are given.
    if (!from.isEmpty()) m += "From: " + address_header({from.first()}, cCharset) + "\r\n";
    if (!reply.isEmpty()) m += "Reply-To: " + address_header(reply, cCharset) + "\r\n";
    if (!to.isEmpty()) m += "To: " + address_header(to, cCharset) + "\r\n";
    if (!cc.isEmpty()) m += "Cc: " + address_header(cc, cCharset) + "\r\n";
    if (!bcc.isEmpty()) m += "Bcc: " + address_header(bcc, cCharset) + "\r\n";  // a draft keeps them
    m += "Subject: " + header_text(cSubject, cCharset) + "\r\nX-Mailer: auditdesk\r\n";
    if (lPriority) m += "Priority: urgent\r\nX-Priority: 1\r\nImportance: high\r\n";
    if (lReadReceipt && !to.isEmpty())
        m += "Disposition-Notification-To: " + address_header(to, cCharset) +
             "\r\nReturn-Receipt-To: " + address_header(to, cCharset) + "\r\n";
    m += "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    const QString html = cHtmlBody, text = cTextBody;
    m += "--" + boundary + "\r\n";
    // Both bodies become one nested multipart/alternative with the plain text first, because
    // readers show the last version they can handle.
    if (!html.isEmpty() && !text.isEmpty()) {
        const QByteArray alt = "=_" + core::unique_name().toLatin1() + "_alt";
        m += "Content-Type: multipart/alternative; boundary=\"" + alt + "\"\r\n\r\n--" + alt + "\r\n" +
             eml_text_part(text, QStringLiteral("plain"), cCharset) + "--" + alt + "\r\n" +
             eml_text_part(html, QStringLiteral("html"), cCharset) + "--" + alt + "--\r\n";
    } else {
        // With no body at all this writes an empty plain part, so the message keeps a valid first
        // part.
        m += html.isEmpty() ? eml_text_part(text, QStringLiteral("plain"), cCharset)
                            : eml_text_part(html, QStringLiteral("html"), cCharset);
    }
    for (const QString& file : files) {
        QFile f(file);
        // The file was there at the check above but may still be unreadable. Returning here leaves
        // the target untouched, as it hasn't been opened yet.
        if (!f.open(QIODevice::ReadOnly)) {
            AddOneError(CURLE_READ_ERROR, QStringLiteral("SaveAsEml"), QStringLiteral("Cannot read ") + file);
            return false;
        }
        const QByteArray name = header_text(QFileInfo(file).fileName(), QStringLiteral("utf-8"));
        m += "--" + boundary + "\r\nContent-Type: application/octet-stream; name=\"" + name +
             "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" + name +
             "\"\r\n\r\n" + core::base64_lines(f.readAll());
    }
    m += "--" + boundary + "--\r\n";
    QFile out(path);
    // The message is complete in memory before the target is truncated. A short write counts as a
    // failure as well.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(m) != m.size()) {
        AddOneError(CURLE_WRITE_ERROR, QStringLiteral("SaveAsEml"), QStringLiteral("Cannot write ") + path);
        return false;
    }
    return true;
}

// Returns the number of errors, so 0 means the server took the message. Checks come in stages,
// each reporting all its errors before the method stops: settings, fields, server name, then body
// page and attachments.
int cdo2000::Send() {
    // 1-2. The settings.
    ClearErrors();
    if (SetConfiguration() > 0) return GetErrorCount();

    // 3. The message's own fields.
    if (cFrom.trimmed().isEmpty()) AddError(QStringLiteral("ERROR : From is Empty."));
    if (cSubject.trimmed().isEmpty()) AddError(QStringLiteral("ERROR : Subject is Empty."));
    if (cTo.trimmed().isEmpty() && cCC.trimmed().isEmpty() && cBCC.trimmed().isEmpty())
        AddError(QStringLiteral("ERROR : To,CC and BCC all are Empty."));
    if (GetErrorCount() > 0) return GetErrorCount();

    const QString host = cServer.trimmed();
    QUrl url;
    url.setScheme(lUseSsl ? QStringLiteral("smtps") : QStringLiteral("smtp"));
    // Strict mode refuses characters a host name can't have and leaves the host empty, which the
    // test below catches. It also keeps a path or a port typed into cServer from becoming part of
    // the URL.
    url.setHost(host, QUrl::StrictMode);
    // A port outside 1 to 65535 falls back to 25: both 0 and 70000 do.
    url.setPort(nServerPort > 0 && nServerPort < 65536 ? nServerPort : 25);
    if (!url.isValid() || url.host().isEmpty()) {
        AddOneError(err_mailer, QStringLiteral("SetConfiguration"),
                    QStringLiteral("Not a server name: ") + one_line(host));
        return GetErrorCount();
    }

    const QList<Address> from = parse_addresses(cFrom), to = parse_addresses(cTo), cc = parse_addresses(cCC),
                         bcc = parse_addresses(cBCC), reply = parse_addresses(cReplyTo);
    // Owns the handle, the lists and the MIME tree, so each early return below frees them.
    CurlSend cs;
    if (!cs.h) {
        AddOneError(CURLE_FAILED_INIT, QStringLiteral("Send"), QStringLiteral("The mail library cannot start."));
        return GetErrorCount();
    }

    // 4-5. Header and body.
    cs.header("Date: " + rfc_date(QDateTime::currentDateTime()));
    if (!from.isEmpty()) cs.header("From: " + address_header({from.first()}, cCharset));
    if (!reply.isEmpty()) cs.header("Reply-To: " + address_header(reply, cCharset));
    if (!to.isEmpty()) cs.header("To: " + address_header(to, cCharset));
    if (!cc.isEmpty()) cs.header("Cc: " + address_header(cc, cCharset));
    cs.header("Subject: " + header_text(cSubject, cCharset));
    QString domain = from.isEmpty() ? QString() : from.first().address.section(u'@', -1);
    // section() gives the whole address when it has no @, hence the comparison; such a sender gets
    // localhost. With no sender the domain is empty, and the first test keeps first() from running
    // on an empty list.
    if (domain.isEmpty() || domain == from.first().address) domain = QStringLiteral("localhost");
    cs.header("Message-ID: <" + core::unique_name().toLatin1() + '.' +
              QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '@' + one_line(domain).toUtf8() + '>');
    cs.header("X-Mailer: auditdesk");

    QString html = cHtmlBody, text = cTextBody;
    // A readable page replaces cHtmlBody. One that can't be found is recorded as an error and
    // stops the send later, after the attachments have been checked too.
    if (!cHtmlBodyUrl.trimmed().isEmpty()) {
        // Only a local page: the mailer fetches nothing from the network.
        const QString page = existing_file(cHtmlBodyUrl.trimmed());
        if (page.isEmpty())
            AddOneError(err_mailer, QStringLiteral("Send"),
                        QStringLiteral("The body page cannot be read: ") + cHtmlBodyUrl.trimmed());
        else
            html = file_text(page);
    }
    cs.mime = curl_mime_init(cs.h);
    if (!html.isEmpty() && !text.isEmpty()) {
        curl_mime* alt = curl_mime_init(cs.h);
        text_part(alt, text, QStringLiteral("plain"), cCharset);
        text_part(alt, html, QStringLiteral("html"), cCharset);
        curl_mimepart* part = curl_mime_addpart(cs.mime);
        // From here on the parent tree owns alt, so CurlSend must free the root alone.
        curl_mime_subparts(part, alt);
        // A nested tree would otherwise be labelled multipart/mixed, and readers would show both
        // versions one after the other.
        curl_mime_type(part, "multipart/alternative");
    } else if (!html.isEmpty()) {
        text_part(cs.mime, html, QStringLiteral("html"), cCharset);
    } else {
        text_part(cs.mime, text, QStringLiteral("plain"), cCharset);
    }

    // 6. Attachments: commas and semicolons part the names; blanks are skipped.
    for (const QString& name : attachment_names()) {
        const QString path = existing_file(name);
        if (path.isEmpty()) {
            // Goes on to the next name, so one attempt reports all missing files.
            AddError(loc("ATACHNOTFO") + QStringLiteral(" - ") + name);
            continue;
        }
        curl_mimepart* part = curl_mime_addpart(cs.mime);
        // libcurl keeps the path and reads the contents during the transfer, so the file has to
        // stay in place until the send ends.
        if (curl_mime_filedata(part, QFile::encodeName(path).constData()) != CURLE_OK) {
            AddOneError(CURLE_READ_ERROR, QStringLiteral("Send"), QStringLiteral("Cannot read ") + path);
            continue;
        }
        // Replaces the name libcurl took from the path, which is in the file system's encoding,
        // with UTF-8.
        curl_mime_filename(part, QFileInfo(path).fileName().toUtf8().constData());
        curl_mime_type(part, "application/octet-stream");
        curl_mime_encoder(part, "base64");
    }

    // 7-8. Read receipt and priority.
    if (lReadReceipt && !to.isEmpty()) {
        const QByteArray who = address_header(to, cCharset);
        cs.header("Disposition-Notification-To: " + who);
        cs.header("Return-Receipt-To: " + who);
    }
    if (lPriority) {
        cs.header("Priority: urgent");
        cs.header("X-Priority: 1");
        cs.header("Importance: high");
    }

    // 10. Nothing goes out after an error.
    if (GetErrorCount() > 0) return GetErrorCount();

    // The envelope decides who gets the mail. Bcc addresses are in it but got no header above, so
    // the other recipients don't see them.
    for (const QList<Address>* l : {&to, &cc, &bcc})
        for (const Address& a : *l) cs.rcpt = curl_slist_append(cs.rcpt, ('<' + a.address.toUtf8() + '>').constData());
    const QByteArray url_bytes = url.toEncoded();
    const QByteArray mail_from = '<' + (from.isEmpty() ? QByteArray() : from.first().address.toUtf8()) + '>';
    curl_easy_setopt(cs.h, CURLOPT_URL, url_bytes.constData());
    // Keeps the handle to mail protocols whatever the URL says.
    curl_easy_setopt(cs.h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(cs.h, CURLOPT_MAIL_FROM, mail_from.constData());
    // The recipient list, the headers and the MIME tree are passed as pointers, so cs must outlive
    // the transfer; it does, as the worker is joined before this method returns.
    curl_easy_setopt(cs.h, CURLOPT_MAIL_RCPT, cs.rcpt);
    curl_easy_setopt(cs.h, CURLOPT_HTTPHEADER, cs.headers);
    curl_easy_setopt(cs.h, CURLOPT_MIMEPOST, cs.mime);
    // CURLUSESSL_ALL fails the send when the connection can't be encrypted; CURLUSESSL_TRY uses
    // STARTTLS if the server offers it and otherwise goes on in clear text.
    curl_easy_setopt(cs.h, CURLOPT_USE_SSL, long(lUseSsl || lRequireStartTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    // Checks the certificate chain, and with 2 on the next line also that the certificate names
    // this host.
    curl_easy_setopt(cs.h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(cs.h, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray ca = QFile::encodeName(cCaFile.trimmed());
    // Set only when a file is given, since it takes the place of libcurl's default certificate
    // bundle.
    if (!ca.isEmpty()) curl_easy_setopt(cs.h, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(cs.h, CURLOPT_CONNECTTIMEOUT, long(nConnectionTimeout > 0 ? nConnectionTimeout : 30));
    // Below 1 byte per second for 60 seconds the transfer ends with a timeout. There is no limit
    // on the total time, so a large attachment may take longer while data moves.
    curl_easy_setopt(cs.h, CURLOPT_LOW_SPEED_LIMIT, 1L);  // a server that stops answering
    curl_easy_setopt(cs.h, CURLOPT_LOW_SPEED_TIME, 60L);
    // Without this libcurl may use signals for timeouts, which doesn't work with several threads.
    curl_easy_setopt(cs.h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(cs.h, CURLOPT_ERRORBUFFER, cs.error);
    // The progress callback isn't called unless this is 0, and Esc would then have no effect.
    curl_easy_setopt(cs.h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(cs.h, CURLOPT_XFERINFOFUNCTION, &CurlSend::progress);
    curl_easy_setopt(cs.h, CURLOPT_XFERINFODATA, &cs);
    const QByteArray user = cUserName.toUtf8(), pass = password_.toUtf8();
    // Other modes hand no credentials to libcurl, even if a name and a password are set.
    if (nAuthenticate == 1) {
        curl_easy_setopt(cs.h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(cs.h, CURLOPT_PASSWORD, pass.constData());
    }

    // 11. The send, off the window's thread, so the bar moves and Esc stops it.
    ShowTherm();
    CURLcode rc = CURLE_OK;
    // Guards rc and done, which the worker writes and this thread reads.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread worker([&] {
        // Runs without the lock, which is taken only to publish the result; holding it here would
        // block the polling loop for the whole send.
        const CURLcode r = curl_easy_perform(cs.h);
        std::lock_guard lock(m);
        rc = r;
        done = true;
        cv.notify_one();
    });
    {
        core::EscInterrupts esc;
        std::unique_lock lock(m);
        while (!done) {
            // Released while polling, so the worker can store its result meanwhile.
            lock.unlock();
            try {
                core::poll_cancel();
            } catch (const core::Abandon&) {
                // Only asks for the stop. The loop goes on until the worker has really finished,
                // because the worker still uses cs.
                cs.abort = true;
            }
            lock.lock();
            // Wakes at once when the worker is done and otherwise after 20 ms, which gives at most
            // about 50 polls a second. The predicate also catches a result stored while the lock
            // was open.
            cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; });
        }
    }
    // After the join no other thread touches cs, so its error buffer can be read and its handles
    // freed.
    worker.join();
    ClearTherm();
    // The result decides, not the cancel flag: an Esc that comes after the transfer has succeeded
    // leaves rc at CURLE_OK, and the mail counts as sent.
    if (rc != CURLE_OK) {
        QString message = cs.abort ? QStringLiteral("Sending was cancelled.")
                                   : QString::fromUtf8(cs.error[0] ? cs.error : curl_easy_strerror(rc));
        long response = 0;
        curl_easy_getinfo(cs.h, CURLINFO_RESPONSE_CODE, &response);
        // The code stays 0 when no server answered, for example after a failed connection. A
        // refused login could add " (SMTP 535)".
        if (response > 0 && !cs.abort) message += QStringLiteral(" (SMTP %1)").arg(response);
        // Goes through AddOneError() so that a password repeated in the server's text is masked.
        AddOneError(int(rc), QStringLiteral("Send"), message);
    }
    return GetErrorCount();
}

}  // namespace reports
