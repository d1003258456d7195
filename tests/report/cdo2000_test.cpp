// The SMTP mailer against a mail server on loopback: what arrives (body,
// attachments, envelope, headers), STARTTLS and certificates, the checks in
// their order, and the password kept out of every text.
#include "report/mail/cdo2000.h"
#include "smtp_sink.h"

#include "core/cancel.h"
#include "core/vars.h"
#include "report/report_forms.h"
#include "support/esc_at_poll.h"
#include "ui/members.h"
#include "ui/object_classes.h"
#include "ui/scripted_prompts.h"

#include <QApplication>
#include <QFile>
#include <QProgressBar>
#include <QProcess>
#include <QTemporaryDir>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using core::Value;
using report_test::header_of;
using report_test::parts_of;
using report_test::SmtpSink;
using reports::cdo2000;

// The active run object as the mailer reads it: language, code page, quiet
// mode and the texts of the keys ("KEY-text").
class RunObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cLanguage MEMBER cLanguage)
    Q_PROPERTY(QString cCodePage MEMBER cCodePage)
    Q_PROPERTY(bool lQuietMode MEMBER lQuietMode)
public:
    // With these defaults a new mailer gets the charset windows-1251. A test that wants another
    // one has to change them before it creates its mailer.
    QString cLanguage = QStringLiteral("RUSSIAN"), cCodePage = QStringLiteral("CP1251");
    bool lQuietMode = true;
    // The suffix shows that a text went through the lookup: the key SMTPNOTSPE comes back as
    // "SMTPNOTSPE-text", so a test can tell which key the mailer asked for.
    Q_INVOKABLE QString GetLoc(const QString& key) const { return key + QStringLiteral("-text"); }
};

class Cdo2000Test : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback turns whatever the script reports to it into a test failure. The fixture
        // keeps its own pointer so that all_prompt_texts can read the records afterwards.
        prompts =
            std::make_shared<ui::ScriptedPrompts>([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
        ui::set_prompts(prompts);
        // The variable refers to the fixture's own object, so a later change such as
        // run.lQuietMode = false is visible to the mailer without declaring it again.
        core::vars().declare_public(QStringLiteral("_gopreview"), Value::object(&run));
    }
    // This runs before the fixture's members are destroyed, so the global variable lets go of run
    // while run still exists.
    void TearDown() override {
        core::vars().clear_for_tests();
        ui::set_prompts(nullptr);
    }
    // Returns the full path inside the temporary directory. The file is closed when f goes out of
    // scope, so the bytes are on disk before a caller attaches it. EXPECT is used because ASSERT
    // can't return from a function that has a result.
    QString write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // A complete message to the sink's port.
    static void fill(cdo2000& m, int port) {
        // The STARTTLS requirement is left at its default here, so a test that talks to a sink
        // without TLS has to switch it off itself.
        m.cServer = QStringLiteral("127.0.0.1");
        m.nServerPort = port;
        m.cFrom = QStringLiteral("Аудитор <auditor@example.test>");
        m.cTo = QStringLiteral("chief@example.test");
        m.cSubject = QStringLiteral("Отчёт");
        m.cHtmlBody = QStringLiteral("<HTML>Итоги</HTML>");
    }
    QStringList all_prompt_texts() const {
        QStringList out;
        for (const auto& r : prompts->records()) out << r.text << r.title;
        return out;
    }

    // Declared as a plain member, so each test starts with a fresh run object and no setting
    // carries over from the test before.
    RunObject run;
    QTemporaryDir dir;
    std::shared_ptr<ui::ScriptedPrompts> prompts;
};

TEST_F(Cdo2000Test, HtmlBodyAndAttachmentsArriveAtTheServer) {
    SmtpSink sink;
    ASSERT_GT(sink.port(), 0);
    // The visible text is 19 bytes (9 up to the line feed, 3 raw bytes, 7 for " binary"); length
    // 20 also takes in the closing NUL. The attachment thus holds a NUL, control bytes and 0xFF,
    // which a transfer as text would damage.
    const QByteArray pdf("%PDF-1.4\n\x01\x02\xff binary", 20);
    const QString a = write(QStringLiteral("report.pdf"), pdf);
    const QString b = write(QStringLiteral("notes.txt"), "second");

    cdo2000 m;
    fill(m, sink.port());
    m.lRequireStartTls = false;  // the test server has no TLS
    m.cTo = QStringLiteral("chief@example.test; second@example.test");
    m.cBCC = QStringLiteral("hidden@example.test");
    // Mixes both separators with blanks and empty entries: after the first path come ";", a blank
    // and ",", and the list ends in a comma. Only the two real paths may count, which is why two
    // files are expected below.
    m.cAttachment = a + QStringLiteral("; ,") + b + u',';
    m.lPriority = true;
    m.lReadReceipt = true;
    // Send returns the number of errors, so 0 means the message was accepted; the error list is
    // printed if it was not.
    ASSERT_EQ(m.Send(), 0) << m.errors().join(u'\n').toStdString();

    const auto got = sink.messages();
    ASSERT_EQ(got.size(), 1u);
    const QJsonObject msg = got[0];
    EXPECT_EQ(msg.value("mail_from").toString(), "auditor@example.test");
    // The envelope has bare addresses, To first and then BCC. The hidden recipient must be here,
    // since this is the list the server delivers to.
    EXPECT_EQ(msg.value("rcpt_tos").toVariant().toStringList(),
              QStringList({"chief@example.test", "second@example.test", "hidden@example.test"}));
    EXPECT_FALSE(header_of(msg, "to").contains("hidden")) << "BCC stays out of the header";
    // raw counts messages from 1, while messages() is indexed from 0. Lower case catches every
    // spelling, and the leading line feed limits the match to the start of a line.
    EXPECT_FALSE(sink.raw(1).toLower().contains("\nbcc:"));
    EXPECT_EQ(header_of(msg, "subject"), QStringLiteral("Отчёт"));
    EXPECT_EQ(header_of(msg, "from"), QStringLiteral("Аудитор <auditor@example.test>"));
    EXPECT_EQ(header_of(msg, "x-priority"), "1");
    // The receipt addresses come from the semicolon list in cTo, each put in angle brackets and
    // joined with a comma. The BCC address must not show up here either.
    EXPECT_EQ(header_of(msg, "disposition-notification-to"), "<chief@example.test>, <second@example.test>");
    EXPECT_FALSE(header_of(msg, "return-receipt-to").isEmpty());

    const auto html = parts_of(msg, "text/html");
    ASSERT_EQ(html.size(), 1u);
    EXPECT_EQ(html[0].value("charset").toString(), "windows-1251");
    EXPECT_EQ(html[0].value("text").toString(), QStringLiteral("<HTML>Итоги</HTML>"));
    // The .txt file is expected under this type as well, so the type doesn't follow the file
    // extension.
    const auto files = parts_of(msg, "application/octet-stream");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].value("filename").toString(), "report.pdf");
    // The sink hands attachment data over as base64; decoding it allows a byte for byte comparison
    // with what was written to disk.
    EXPECT_EQ(QByteArray::fromBase64(files[0].value("data").toString().toLatin1()), pdf);
    EXPECT_EQ(files[1].value("filename").toString(), "notes.txt");
}

TEST_F(Cdo2000Test, TextAndHtmlBodiesGoAsAlternatives) {
    SmtpSink sink;
    cdo2000 m;
    fill(m, sink.port());
    m.lRequireStartTls = false;
    m.cTo.clear();
    m.cBCC = QStringLiteral("only@example.test");  // a BCC alone is enough
    // fill has already set an HTML body, so from here the message has both forms.
    m.cTextBody = QStringLiteral("Итоги текстом");
    ASSERT_EQ(m.Send(), 0) << m.errors().join(u'\n').toStdString();
    const auto got = sink.messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(parts_of(got[0], "text/plain").at(0).value("text").toString(), QStringLiteral("Итоги текстом"));
    EXPECT_EQ(parts_of(got[0], "text/html").size(), 1u);
    EXPECT_TRUE(sink.raw(1).contains("multipart/alternative"));
}

TEST_F(Cdo2000Test, StartTlsIsRequiredUnlessTheSettingsSayOtherwise) {
    SmtpSink sink;  // offers no STARTTLS
    cdo2000 m;
    fill(m, sink.port());
    // lRequireStartTls is untouched, so this also pins its default: without an offer of STARTTLS
    // the send fails instead of going on in the clear.
    EXPECT_EQ(m.Send(), 1);
    // Errors are numbered from 1 and start with the curl code, here "#64 - Send - ". Only the
    // start is compared, because the rest is not fixed by this test.
    EXPECT_TRUE(m.GetError(1).toString().startsWith(QStringLiteral("#%1 - Send - ").arg(CURLE_USE_SSL_FAILED)))
        << m.GetError(1).toString().toStdString();
    EXPECT_TRUE(sink.messages().empty());

    // Allowed in the clear: it goes, and a line break in the subject starts no header.
    m.lRequireStartTls = false;
    m.cSubject = QStringLiteral("Итоги\r\nBcc: evil@example.test");
    // The same mailer is used again after a failure; a result of 0 shows that the earlier error is
    // no longer counted.
    EXPECT_EQ(m.Send(), 0) << m.errors().join(u'\n').toStdString();
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(sink.messages()[0].value("rcpt_tos").toVariant().toStringList(), QStringList{"chief@example.test"});
    EXPECT_EQ(header_of(sink.messages()[0], "subject"), QStringLiteral("ИтогиBcc: evil@example.test"));
}

TEST_F(Cdo2000Test, StartTlsWithAVerifiedCertificate) {
    const QString cert = dir.filePath("cert.pem"), key = dir.filePath("key.pem");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                              "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
    ASSERT_TRUE(openssl.waitForFinished(30000));
    ASSERT_EQ(openssl.exitCode(), 0);
    SmtpSink sink({"--tls", cert, key});
    ASSERT_GT(sink.port(), 0);

    cdo2000 m;
    fill(m, sink.port());
    EXPECT_EQ(m.Send(), 1) << "a certificate nobody vouches for is refused";
    EXPECT_TRUE(
        m.GetError(1).toString().startsWith(QStringLiteral("#%1 - Send - ").arg(CURLE_PEER_FAILED_VERIFICATION)))
        << m.GetError(1).toString().toStdString();
    EXPECT_TRUE(sink.messages().empty());

    // A self-signed certificate is its own issuer, so naming it as the CA file is enough for the
    // same server to be accepted.
    m.cCaFile = cert;
    EXPECT_EQ(m.Send(), 0) << m.errors().join(u'\n').toStdString();
    EXPECT_EQ(sink.messages().size(), 1u);
}

TEST_F(Cdo2000Test, ChecksInTheirOrderAndNothingSent) {
    SmtpSink sink;
    const QString present = write("present.txt", "x");
    const QString missing = dir.filePath("missing.txt");
    // Each case changes one complete message and lists the exact errors, in order, that Send must
    // leave behind.
    struct Case {
        const char* what;
        std::function<void(cdo2000&)> change;
        QStringList errors;
    };
    // The first case also clears the subject yet expects one error, so a missing server ends the
    // checks early. The fourth gathers three errors in one go and counts a subject of blanks as
    // empty. In the last, only the missing file is named, not the one that exists.
    const std::vector<Case> cases = {
        {"no server (and no subject)", [](cdo2000& m) { m.cServer.clear(), m.cSubject.clear(); }, {"SMTPNOTSPE-text"}},
        {"authentication mode 2", [](cdo2000& m) { m.nAuthenticate = 2; }, {"BADAUTHPRO-text"}},
        {"login without a password",
         [](cdo2000& m) { m.nAuthenticate = 1, m.cUserName = "user"; },
         {"INFOREQUIR-text"}},
        {"no sender, subject or recipient",
         [](cdo2000& m) { m.cFrom.clear(), m.cSubject = "  ", m.cTo.clear(); },
         {"ERROR : From is Empty.", "ERROR : Subject is Empty.", "ERROR : To,CC and BCC all are Empty."}},
        {"second attachment missing",
         [&](cdo2000& m) { m.cAttachment = present + ";" + missing; },
         {"ATACHNOTFO-text - " + missing}},
    };
    for (const Case& c : cases) {
        // A fresh mailer for each case keeps the changes of one from reaching the next.
        cdo2000 m;
        fill(m, sink.port());
        m.lRequireStartTls = false;
        c.change(m);
        EXPECT_EQ(m.Send(), c.errors.size()) << c.what;
        EXPECT_EQ(m.errors(), c.errors) << c.what;
        // Goes through the lookup by member name, so the names and the number type are checked
        // along with the count. Asking for one error past the last must give null.
        EXPECT_EQ(ui::call_member(&m, "GetErrorCount", {}).as_double(), c.errors.size()) << c.what;
        EXPECT_TRUE(ui::call_member(&m, "GetError", {Value::number(c.errors.size() + 1)}).is_null()) << c.what;
    }
    EXPECT_TRUE(sink.messages().empty());
}

TEST_F(Cdo2000Test, ThePasswordIsInNoTextAndCannotBeReadBack) {
    SmtpSink sink({"--auth", "auditor:Right-Пароль-1"});
    const QString wrong = QStringLiteral("Wrong-Пароль-2");
    cdo2000 m;
    fill(m, sink.port());
    m.lRequireStartTls = false;
    m.nAuthenticate = 1;
    m.cUserName = QStringLiteral("auditor");
    ui::set_member(&m, "cPassword", Value::text(wrong));
    // Reading the property back gives an empty text although a password was just set; the failed
    // login below shows the value did reach the mailer.
    EXPECT_EQ(ui::get_member(&m, "cPassword").as_string(), QString());
    EXPECT_EQ(m.Send(), 1);
    EXPECT_TRUE(m.GetError(1).toString().startsWith(QStringLiteral("#%1 - Send - ").arg(CURLE_LOGIN_DENIED)))
        << m.GetError(1).toString().toStdString();
    // Searches the mailer's errors and the text and title of each recorded prompt.
    for (const QString& t : m.errors() + all_prompt_texts()) EXPECT_FALSE(t.contains(wrong)) << t.toStdString();
    EXPECT_TRUE(sink.messages().empty());

    m.set_password(QStringLiteral("Right-Пароль-1"));
    EXPECT_EQ(m.Send(), 0) << m.errors().join(u'\n').toStdString();
    EXPECT_EQ(sink.messages().size(), 1u);
    // The sink notes the user name at each attempt, the refused one included, hence two lines for
    // two sends.
    EXPECT_EQ(sink.logins(), "auditor\nauditor\n");
}

TEST_F(Cdo2000Test, EscStopsASendThatWaitsOnTheServer) {
    SmtpSink sink({"--delay", "2"});  // answers the message only after two seconds
    cdo2000 m;
    fill(m, sink.port());
    m.lRequireStartTls = false;
    // -1 is no possible error count, so it would remain if Send were left by an exception before
    // returning.
    int rc = -1;
    EXPECT_FALSE(test_support::stopped_at_poll(1, [&] { rc = m.Send(); })) << "the stop ends as an error, not a throw";
    EXPECT_EQ(rc, 1);
    // curl gives this code, 42, when a callback asks it to stop. The whole text is compared, as
    // the mailer supplies its own wording for a cancelled send.
    EXPECT_EQ(m.GetError(1).toString(),
              QStringLiteral("#%1 - Send - Sending was cancelled.").arg(CURLE_ABORTED_BY_CALLBACK));
}

// A listener on loopback that the system lets connect and that never writes a byte.
class MuteServer {
public:
    // The address is zeroed, so the port is 0 and the system picks a free one, which getsockname
    // then reads back. Nothing calls accept: the system completes connections from the backlog by
    // itself. If a step fails, port_ stays 0 and the test stops at its first assertion.
    MuteServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 4) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~MuteServer() {
        // The socket is closed even when bind or listen failed, since only its creation decides
        // whether there is something to close.
        if (fd_ >= 0) ::close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A server that takes the connection and never greets: Esc ends the wait at
// once instead of the connection time-out.
TEST_F(Cdo2000Test, EscStopsASendToAServerThatNeverAnswers) {
    MuteServer mute;
    ASSERT_GT(mute.port(), 0);
    cdo2000 m;
    fill(m, mute.port());
    m.lRequireStartTls = false;
    int rc = -1;
    EXPECT_FALSE(test_support::stopped_at_poll(3, [&] { rc = m.Send(); }));
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(m.GetError(1).toString(),
              QStringLiteral("#%1 - Send - Sending was cancelled.").arg(CURLE_ABORTED_BY_CALLBACK));
}

TEST_F(Cdo2000Test, TheSendingWindowShowsWhileTheMessageGoesOutUnlessQuiet) {
    SmtpSink sink({"--delay", "2"});
    cdo2000 m;
    fill(m, sink.port());
    m.lRequireStartTls = false;
    for (bool quiet : {false, true}) {
        // The mailer was created before the loop, while quiet mode was on. The first pass still
        // expects a window, so the setting has to be read at sending time.
        run.lQuietMode = quiet;
        QString seen = QStringLiteral("none");
        core::EscInterrupts on;
        // The request is already pending when Send starts, so the handler gets asked during the
        // send without a key press.
        core::request_cancel();
        core::set_cancel_handler([&] {  // asked while the send waits: look, then stop it
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "ThermForm" && w->isVisible())
                    if (auto* bar = w->findChild<QProgressBar*>("Therm"); bar && bar->maximum() == 0)
                        seen = w->windowTitle();
            return true;
        });
        EXPECT_EQ(m.Send(), 1);
        // The handler refers to seen, which ends with this pass, so it must be removed first.
        // Clearing the request then keeps it from leaking into later code.
        core::set_cancel_handler({});
        core::clear_cancel();
        EXPECT_EQ(seen, quiet ? QStringLiteral("none") : QStringLiteral("MSGSENDING-text")) << quiet;
    }
    QApplication::processEvents();
    // A window that is hidden but not yet deleted is accepted; it just must not be on screen any
    // more.
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->objectName() == "ThermForm" && w->isVisible());
}

TEST_F(Cdo2000Test, CharsetFromTheRunObject) {
    struct Case {
        const char* language;
        const char* code_page;
        const char* charset;
    };
    // " english " checks that blanks and letter case don't matter. English and Swedish expect no
    // charset, while Czech with CP1250 gives windows-1250.
    for (const Case& c : {Case{"RUSSIAN", "CP1251", "windows-1251"}, Case{" english ", "CP1251", ""},
                          Case{"SWEDISH", "1252", ""}, Case{"CZECH", "CP1250", "windows-1250"}}) {
        run.cLanguage = c.language;
        run.cCodePage = c.code_page;
        // The charset is read from an object that was only just created, so it is worked out in
        // the constructor.
        EXPECT_EQ(cdo2000().cCharset, c.charset) << c.language;
    }
    core::vars().release(QStringLiteral("_gopreview"));
    EXPECT_EQ(cdo2000().cCharset, "windows-1251") << "without a run object: the program's code page";
}

TEST_F(Cdo2000Test, EnglishBodyCarriesNoCharset) {
    // Has to come before the mailer is created, because the charset is taken from the run object
    // at that moment.
    run.cLanguage = QStringLiteral("ENGLISH");
    SmtpSink sink;
    cdo2000 m;
    fill(m, sink.port());
    m.lRequireStartTls = false;
    m.cHtmlBody = QStringLiteral("<HTML>Totals</HTML>");
    ASSERT_EQ(m.Send(), 0) << m.errors().join(u'\n').toStdString();
    const auto html = parts_of(sink.messages().at(0), "text/html");
    ASSERT_EQ(html.size(), 1u);
    EXPECT_EQ(html[0].value("charset").toString(), "");
    EXPECT_EQ(html[0].value("text").toString(), "<HTML>Totals</HTML>");
}

TEST_F(Cdo2000Test, MadeByItsClassName) {
    // Registration must come first so that the class name can be resolved below. The caller owns
    // the object that is made.
    reports::register_report_forms();
    std::unique_ptr<QObject> o(ui::make_object(QStringLiteral("cdo2000")));
    ASSERT_TRUE(qobject_cast<cdo2000*>(o.get()));
    // The defaults are read by member name, the way a caller without the C++ type would reach
    // them: 25 is the standard SMTP port.
    EXPECT_EQ(ui::get_member(o.get(), "nServerPort").as_double(), 25);
    EXPECT_EQ(ui::get_member(o.get(), "nConnectionTimeout").as_double(), 30);
}

}  // namespace

#include "cdo2000_test.moc"
