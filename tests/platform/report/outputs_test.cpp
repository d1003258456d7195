// The report's file writers, each file read back by a reader of its own
// (poppler for PDF, python's xml, email and openpyxl, Qt's image readers).
#include "fake_pages.h"
#include "report/output_support.h"
#include "report/outputs.h"

#include "core/codepage.h"
#include "core/file_replace.h"
#include "support/child_process.h"
#include "support/file_size_limit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>

namespace {

using test_pages::FakePages;
using test_pages::run;

// A file that cannot be opened reads as empty, so a content check on it fails instead of stopping
// the run. Missing and empty look alike here; tests that must tell them apart ask QFile::exists.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The arguments follow the script on the command line, so the script finds the first one at
// sys.argv[1]. Standard error is merged into the result, so a Python traceback appears in the text
// being compared.
QString python(const QString& script, const QStringList& args, int* code = nullptr) {
    return run(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args, code);
}

using Writer = std::function<bool(report::PageSource&, const QString&, const report::OutputProgress&, QString*)>;

// Brings a writer under one signature, whatever options it takes of its own. The name labels
// failures and is also what the child process below is given to find the same writer again.
struct WriterCase {
    const char* name;
    const char* extension;
    Writer write;
};

// Writers whose signature fits are listed directly; those with options are wrapped in a lambda
// that fixes them. The three PDF entries share one extension, so where a test builds its path from
// the extension they write over the same file.
std::vector<WriterCase> page_writers() {
    return {
        {"pdf", "pdf",
         [](report::PageSource& p, const QString& f, const report::OutputProgress& g, QString* e) {
             return report::write_pdf(p, f, {}, g, e);
         }},
        {"pdf_images", "pdf",
         [](report::PageSource& p, const QString& f, const report::OutputProgress& g, QString* e) {
             report::PdfOptions o;
             o.as_images = true;
             o.image_dpi = 50;
             return report::write_pdf(p, f, o, g, e);
         }},
        {"pdf_secured", "pdf",
         [](report::PageSource& p, const QString& f, const report::OutputProgress& g, QString* e) {
             report::PdfOptions o;
             // The password takes this entry through encryption as well, so stops, kills and a
             // full disk are tried on that way of writing too.
             o.user_password = QStringLiteral("u");
             return report::write_pdf(p, f, o, g, e);
         }},
        {"html", "htm", report::write_html},
        {"mht", "mht", report::write_mht},
        {"xml", "xml", report::write_spreadsheet_xml},
        {"rtf", "rtf", report::write_rtf},
        {"xlsx", "xls", report::write_xlsx},
        {"text", "txt",
         [](report::PageSource& p, const QString& f, const report::OutputProgress& g, QString* e) {
             return report::write_text(p, f, QStringLiteral("CP1251"), g, e);
         }},
    };
}

class Writers : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }
};

TEST_F(Writers, EveryWriterReadsPagesOneByOneAndAStopLeavesNothing) {
    for (const WriterCase& w : page_writers()) {
        SCOPED_TRACE(w.name);
        const QString path = file(QStringLiteral("whole.") + w.extension);
        FakePages pages(3);
        QString error;
        int calls = 0;
        ASSERT_TRUE(w.write(
            pages, path,
            [&](int done, int total) {
                EXPECT_EQ(total, 3);
                // The callback must count 1, 2, 3 with no gap and no repeat, so it comes once a
                // page and in order.
                EXPECT_EQ(done, ++calls);
                return true;
            },
            &error))
            << error.toStdString();
        EXPECT_TRUE(QFileInfo(path).size() > 0);
        // The pages are laid out when asked for, so asking twice would lay a page out twice. The
        // record must show one request for each page.
        EXPECT_EQ(pages.asked, (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(calls, 3);

        const QString stopped = file(QStringLiteral("stopped.") + w.extension);
        FakePages more(3);
        // The callback agrees to page 1 and refuses at page 2, so the writer is already at work
        // when it has to give up.
        EXPECT_FALSE(w.write(
            more, stopped, [](int done, int) { return done < 2; }, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFile::exists(stopped));
        // This matters for HTML, which keeps pictures in a folder beside the page: page 1 has one,
        // so it was already due when the stop came.
        EXPECT_FALSE(QFile::exists(report::html_images_folder(stopped)));

        // Cleared so that the message of the stop cannot pass for the message of this failure.
        error.clear();
        FakePages again(1);
        EXPECT_FALSE(w.write(again, QStringLiteral("/nonexistent-folder/x.") + w.extension, {}, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // Only the finished files and the one picture folder are left.
    QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // Hidden names are listed as well, so a forgotten part would show. Nine writers leave eight
    // names: the three PDF runs share whole.pdf, and HTML adds its folder.
    left.sort();
    EXPECT_EQ(left, (QStringList{"whole.htm", "whole.mht", "whole.pdf", "whole.rtf", "whole.txt", "whole.xls",
                                 "whole.xml", "whole_IMAGES"}));
}

// A writer in a child of its own: "kill" ends the child on page 2 of 3, as a
// crash or the out-of-memory killer would; "full" lets every file stop
// growing at 4 KB, as a disk that fills up; "disk" writes 2,000 pages (onto
// the small disk the test gives it). Prints the writer's error.
AD_TEST_CHILD_BODY(report_writer) {
    // The arguments are the writer's name, the destination and the mode, in that order.
    const QString mode = args.value(2);
    for (const WriterCase& w : page_writers()) {
        if (QLatin1String(w.name) != args.value(0)) continue;
        // A page is about 116 bytes as plain text. Three pages would stay far below the 4 KB
        // limit, while 200 give some 23,000 bytes, and 2,000 give over 230,000 for the small disk.
        FakePages pages(mode == QLatin1String("kill") ? 3 : mode == QLatin1String("disk") ? 2000 : 200);
        std::unique_ptr<test_support::FileSizeLimit> limit;
        if (mode == QLatin1String("full")) limit = std::make_unique<test_support::FileSizeLimit>(4096);
        QString error;
        const bool ok = w.write(
            pages, args.value(1),
            [&](int done, int) {
                // SIGKILL cannot be handled, so no destructor and no cleanup of the writer runs in
                // the child.
                if (done == 2 && mode == QLatin1String("kill")) std::raise(SIGKILL);
                return true;
            },
            &error);
        // The limit ends before the message is printed, so reporting the failure is not itself
        // held to 4 KB.
        limit.reset();
        std::fputs(error.toUtf8().constData(), stdout);
        // The codes are turned round: 0 says that the writer reported a failure, which is what the
        // full disk modes expect, and 1 that it claimed success. The 2 below means that no writer
        // has the name given.
        return ok ? 1 : 0;
    }
    return 2;
}

// Hidden names count and the list is sorted, so it can be compared whole with an expected list.
QStringList entries(const QString& folder) {
    QStringList all = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    all.sort();
    return all;
}

// The names that begin with a dot are where unfinished output is kept, so this list is what a
// writer left behind.
QStringList hidden_entries(const QString& folder) {
    return QDir(folder).entryList(QStringList{QStringLiteral(".*")},
                                  QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// A picture folder as it was before: "page1_1.png" of other bytes and a
// picture the new page does not have.
void make_earlier_folder(const QString& folder) {
    // A failed ASSERT_TRUE returns from this helper, not from the test that called it; the failure
    // is still recorded.
    ASSERT_TRUE(QDir().mkpath(folder));
    // FakePages has its picture on page 1, so a new page brings a page1_1.png too and the
    // different bytes tell old from new. page9_9.png has no counterpart and shows whether a folder
    // was replaced or merely added to.
    for (const char* name : {"page1_1.png", "page9_9.png"}) {
        QFile f(folder + u'/' + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("earlier ") + name);
    }
}

// The names are compared as well as the bytes: a picture added to the folder or lost from it is as
// much a change as an altered one.
void expect_earlier_folder(const QString& folder) {
    EXPECT_EQ(entries(folder), (QStringList{"page1_1.png", "page9_9.png"}));
    EXPECT_EQ(read_all(folder + QStringLiteral("/page1_1.png")), "earlier page1_1.png");
    EXPECT_EQ(read_all(folder + QStringLiteral("/page9_9.png")), "earlier page9_9.png");
}

// Killed half way or out of room, no writer leaves a half file under the
// name given: an earlier file of that name, and its picture folder, stay as
// they were, and where there was none there is none. What a killed writer
// leaves under its part names goes with the next write of the same name.
TEST_F(Writers, AKillOrAFullDiskHalfWayLeavesTheEarlierFileOrNone) {
    for (const WriterCase& w : page_writers()) {
        for (const char* mode : {"kill", "full"}) {
            SCOPED_TRACE(std::string(w.name) + " " + mode);
            // One name already has a file and the other has none, so both halves of the promise
            // are tried in each mode.
            const QString earlier = file(QStringLiteral("earlier.") + w.extension);
            const QString fresh = file(QStringLiteral("fresh.") + w.extension);
            {
                QFile f(earlier);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("the earlier report");
            }
            // Made for each writer and not for HTML alone: a failing writer of another kind must
            // leave a folder of this name as it was.
            make_earlier_folder(report::html_images_folder(earlier));
            for (const QString& dest : {earlier, fresh}) {
                auto child = test_support::start_child(QStringLiteral("report_writer"),
                                                       {QLatin1String(w.name), dest, QLatin1String(mode)});
                ASSERT_TRUE(child->waitForFinished(60000));
                const QString error = QString::fromUtf8(child->readAllStandardOutput());
                if (QLatin1String(mode) == QLatin1String("kill")) {
                    // QProcess reports an end by signal as a crash. A normal exit would mean that
                    // the child got past page 2 without being killed.
                    EXPECT_EQ(child->exitStatus(), QProcess::CrashExit);
                } else {
                    // Zero is the child's way of saying that the writer returned false.
                    EXPECT_EQ(child->exitCode(), 0) << "the writer said it wrote the file";
                    // The message has to name the destination that was asked for, not the hidden
                    // part that was being written.
                    EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось создать файл ") + dest))
                        << error.toStdString();
                    // The word means "unknown": the message has to give the cause of the failure
                    // instead of saying that there is none to give.
                    EXPECT_FALSE(error.contains(QStringLiteral("Неизвестная"))) << error.toStdString();
                }
            }
            EXPECT_EQ(read_all(earlier), "the earlier report");
            expect_earlier_folder(report::html_images_folder(earlier));
            EXPECT_FALSE(QFile::exists(fresh));
            EXPECT_FALSE(QFile::exists(report::html_images_folder(fresh)));
            if (QLatin1String(mode) == QLatin1String("full")) {
                // In this mode the writer lived to see its error, so it could remove its own
                // parts. After a kill nobody could, and the parts are expected to be there.
                EXPECT_EQ(hidden_entries(dir.path()), QStringList()) << "a writer told of its failure cleans up";
            } else if (w.name != std::string("mht") && w.name != std::string("xlsx")) {
                // (Those two make their file only after the last page.)
                EXPECT_NE(hidden_entries(dir.path()), QStringList()) << "a killed writer leaves its parts";
            }

            // Written again, whole: the parts the killed writers left are gone.
            for (const QString& dest : {earlier, fresh}) {
                // The children have ended by now, so their parts count as abandoned. Both names
                // are written again because the parts are looked for by the name of the
                // destination.
                FakePages pages(3);
                QString error;
                ASSERT_TRUE(w.write(pages, dest, {}, &error)) << error.toStdString();
            }
            EXPECT_EQ(hidden_entries(dir.path()), QStringList());
            // Empties the folder for the next round; a finished fresh file left here would fail
            // the check that a broken write leaves none. The casts to void drop the results of the
            // two removals.
            for (const QString& left : entries(dir.path())) {
                const QFileInfo fi(file(left));
                fi.isDir() ? void(QDir(fi.filePath()).removeRecursively()) : void(QFile::remove(fi.filePath()));
            }
        }
    }
}

// The page's picture folder is written under a part name and takes its
// place with the page: a stop leaves the earlier page and folder as they
// were, a whole write replaces the folder whole (no picture of the earlier
// page stays in it).
TEST_F(Writers, HtmlReplacesItsPictureFolderWithThePageOrNotAtAll) {
    const QString page = file(QStringLiteral("r.htm"));
    const QString folder = report::html_images_folder(page);
    {
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the earlier page");
    }
    make_earlier_folder(folder);
    QString error;
    FakePages stopped(3);
    // The stop comes at page 2, after page 1 with its picture, so a writer working straight in the
    // folder would already have overwritten page1_1.png.
    EXPECT_FALSE(report::write_html(
        stopped, page, [](int done, int) { return done < 2; }, &error));
    EXPECT_EQ(read_all(page), "the earlier page");
    expect_earlier_folder(folder);
    // No part of the page or of the folder may remain under a hidden name either.
    EXPECT_EQ(entries(dir.path()), (QStringList{"r.htm", "r_IMAGES"}));

    FakePages whole(3);
    ASSERT_TRUE(report::write_html(whole, page, {}, &error)) << error.toStdString();
    EXPECT_TRUE(read_all(page).contains("src=\"r_IMAGES/page1_1.png\""));
    // page9_9.png is gone, so the folder was exchanged and not added to. One picture is left
    // because FakePages has one on page 1 and none on the other pages.
    EXPECT_EQ(entries(folder), QStringList{"page1_1.png"});
    // 40 by 20 is the size of the FakePages picture; the earlier bytes under this name were no
    // image at all.
    EXPECT_EQ(QImageReader(folder + QStringLiteral("/page1_1.png")).size(), QSize(40, 20));
    EXPECT_EQ(entries(dir.path()), (QStringList{"r.htm", "r_IMAGES"}));
}

// Parts a writer leaves when it dies go with the next write of the same
// name, but only those of a process of this machine that no longer runs:
// another instance may be writing the others.
TEST_F(Writers, ANewWriteRemovesThePartsOfDeadWritersOnly) {
    // Two real processes supply the process numbers: one that has ended and one that goes on
    // running during the write.
    QProcess gone, running;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 dead = gone.processId();
    // Waiting also collects the ended process; until that is done the system still counts its
    // number as in use.
    ASSERT_TRUE(gone.waitForFinished());
    running.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(running.waitForStarted());
    const qint64 live = running.processId();

    const QString page = file(QStringLiteral("r.htm"));
    const QString folder = report::html_images_folder(page);
    // temporary_sibling_of builds the part name that belongs to a given process number, so
    // leftovers of both processes can be made without killing a writer.
    const QString dead_file = core::temporary_sibling_of(dead, page, QStringLiteral(".htm"));
    const QString dead_folder = core::temporary_sibling_of(dead, folder);
    const QString live_file = core::temporary_sibling_of(live, page, QStringLiteral(".htm"));
    const QString live_folder = core::temporary_sibling_of(live, folder);
    // The same dead process number on another machine (a shared folder).
    QString other_machine = core::temporary_sibling_of(dead, page, QStringLiteral(".htm"));
    // If this pattern no longer matched, the name would stay equal to dead_file, the write would
    // remove it, and the check on the kept files below would fail.
    other_machine.replace(QRegularExpression(QStringLiteral("-[0-9a-z]{8}\\._")), QStringLiteral("-zzzzzzzz._"));
    // Another page's part, and a hidden file of the user's.
    const QString other_page = core::temporary_sibling_of(dead, file(QStringLiteral("r2.htm")), ".htm");
    // It starts with a dot and the page's name and even holds a process number, so choosing parts
    // by their beginning alone would delete it.
    const QString users = file(QStringLiteral(".r.htm.pid1.new"));
    for (const QString& f : {dead_file, live_file, other_machine, other_page, users}) {
        QFile part(f);
        ASSERT_TRUE(part.open(QIODevice::WriteOnly)) << f.toStdString();
        part.write("half");
    }
    // The folders have files in them, so removing the dead one has to take its contents along.
    for (const QString& d : {dead_folder, live_folder}) make_earlier_folder(d);

    FakePages pages(2);
    QString error;
    ASSERT_TRUE(report::write_html(pages, page, {}, &error)) << error.toStdString();
    for (const QString& gone_part : {dead_file, dead_folder})
        EXPECT_FALSE(QFileInfo::exists(gone_part)) << gone_part.toStdString();
    for (const QString& kept : {live_file, live_folder, other_machine, other_page, users})
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
    // The folder must be whole and not just present, since its pictures belong to a writer still
    // at work.
    expect_earlier_folder(live_folder);
    running.kill();
    running.waitForFinished();
}

// Out of room, the text file names the cause, and the writer that is told of
// a failure leaves no scratch file beside the destination.
TEST_F(Writers, AFullDiskIsNamedAndLeavesNoScratchFile) {
    // The limit is on the size of a file and not on the room left, so the message expected here
    // speaks of the permitted size, unlike the one for the small disk below.
    auto child =
        test_support::start_child(QStringLiteral("report_writer"),
                                  {QStringLiteral("text"), file(QStringLiteral("r.txt")), QStringLiteral("full")});
    ASSERT_TRUE(child->waitForFinished(60000));
    const QString error = QString::fromUtf8(child->readAllStandardOutput());
    EXPECT_TRUE(error.contains(QStringLiteral("файл больше допустимого размера"))) << error.toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    // A disk that is really full (a 16 KB file system of the child's own,
    // where the system allows one): its own words.
    const QString small = file(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(small));
    // The child is started by hand here, under a shell that first mounts the small disk.
    // AD_TEST_CHILD names the body to run; the arguments are the same three as before.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("AD_TEST_CHILD"), QStringLiteral("report_writer"));
    p.setProcessEnvironment(env);
    // unshare gives the shell user and mount namespaces of its own, so the mount needs no root
    // rights and ends with the process. The second sh becomes $0 and the folder $1; shift drops
    // the folder, and exec runs the rest: this program with the writer, the file and the mode.
    p.start(QStringLiteral("unshare"),
            {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral("mount -t tmpfs -o size=16k tmpfs \"$1\" || exit 77; echo mounted; shift; exec \"$@\""),
             QStringLiteral("sh"), small, QCoreApplication::applicationFilePath(), QStringLiteral("text"),
             small + QStringLiteral("/r.txt"), QStringLiteral("disk")});
    const bool finished = p.waitForFinished(60000);
    QString said = QString::fromUtf8(p.readAllStandardOutput());
    // Without user namespaces or mounts there (a CI machine, a container) it is skipped.
    if (!finished || !said.startsWith(QStringLiteral("mounted\n")))
        GTEST_SKIP() << "no file system of the test's own here";
    // Drops the word "mounted" and its line feed, eight characters, and leaves what the writer
    // said. That marker is what tells a refused mount from a failing writer.
    said = said.mid(8);
    // Over 230,000 bytes cannot fit in 16 KB, so the write has to fail; exit code 0 says that the
    // writer noticed and reported it.
    EXPECT_EQ(p.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("на диске нет места"))) << said.toStdString();
}

TEST_F(Writers, PdfHoldsTheTextsOfEveryPage) {
    FakePages pages(3);
    QString error;
    const QString path = file("r.pdf");
    ASSERT_TRUE(report::write_pdf(pages, path, {}, {}, &error)) << error.toStdString();
    const QString info = run("pdfinfo", {path});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+3\\n"))) << info.toStdString();
    // 297 by 210 mm are 841.9 by 595.3 points, and the pattern takes the width as 841 or 842.
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+84[12](\\.\\d+)? x 595"))) << info.toStdString();
    // The dash sends the text to standard output. The title, with its angle brackets and
    // ampersand, has to come back as it was given.
    const QString text = run("pdftotext", {"-layout", path, "-"});
    for (const char* s : {"Оборотная ведомость <A&B>", "Счёт 1", "Счёт 3", "1234.50", "Итого стр. 2"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s;
}

// Pages drawn by several workers at once come out as one file with every
// page in order and its text; a page a listener draws is drawn on the thread
// that laid it out. Stopped half way, neither the file nor a part is left.
TEST_F(Writers, PdfDrawnInPartsHasEveryPageInOrder) {
    // Adds to page 5 one object that is painted by a callback. The list of threads has no lock, so
    // it relies on the callback staying on one thread, which is what the test goes on to check.
    struct ListenerPages : FakePages {
        ListenerPages() : FakePages(13) {}
        std::vector<std::thread::id> drawn_on;
        void fill(report::RenderedPage& p) override {
            FakePages::fill(p);
            if (p.page != 5) return;
            report::RenderedObject o;
            o.kind = report::ObjectKind::text;
            o.left = 960;
            o.top = 3000;
            o.width = 3000;
            o.height = 200;
            o.suppressed = true;
            o.draw = [this](QPainter& painter, const QRectF& r, double) {
                drawn_on.push_back(std::this_thread::get_id());
                painter.drawText(r, QStringLiteral("нарисовано слушателем"));
            };
            p.objects.push_back(o);
        }
    };
    ListenerPages pages;
    report::PdfOptions o;
    // 13 pages do not divide evenly among three workers, so the workers' shares cannot all be
    // equal and a mistake in joining them has a chance to show.
    o.workers = 3;
    o.title = QStringLiteral("Журнал");
    QString error;
    int calls = 0;
    const QString path = file("parts.pdf");
    ASSERT_TRUE(report::write_pdf(
        pages, path, o,
        [&](int done, int total) {
            EXPECT_EQ(total, 13);
            // The workers draw side by side, yet the callback has to count upwards without a gap.
            // The counter is a plain int, so the calls must not overlap.
            EXPECT_EQ(done, ++calls);
            return true;
        },
        &error))
        << error.toStdString();
    EXPECT_EQ(calls, 13);
    // One entry, equal to this thread: the callback ran once, on the thread that called write_pdf.
    EXPECT_EQ(pages.drawn_on, std::vector<std::thread::id>{std::this_thread::get_id()});
    const QString info = run("pdfinfo", {path});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+13\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+Журнал\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+84[12](\\.\\d+)? x 595"))) << info.toStdString();
    for (int n = 1; n <= 13; ++n) {
        // Extracted one page at a time, so a page in the wrong place is seen. The line feed in the
        // text looked for keeps "Счёт 1" from matching "Счёт 13".
        const QString page = run("pdftotext", {"-f", QString::number(n), "-l", QString::number(n), path, "-"});
        EXPECT_TRUE(page.contains(QStringLiteral("Счёт %1\n").arg(n))) << n << page.toStdString();
        EXPECT_EQ(page.contains(QStringLiteral("нарисовано слушателем")), n == 5) << n;
    }
    // Secured, the joined file still opens with its password alone.
    o.user_password = QStringLiteral("u");
    const QString secured = file("parts-secured.pdf");
    ListenerPages again;
    // The options still carry the three workers and the title, so the password is tried on a file
    // put together from parts.
    ASSERT_TRUE(report::write_pdf(again, secured, o, {}, &error)) << error.toStdString();
    EXPECT_TRUE(run("pdfinfo", {"-upw", "u", secured}).contains(QRegularExpression("Pages:\\s+13\\n")));
    // An empty report is one blank page, secured as well.
    FakePages none(0);
    // There is nothing to share out among the workers here, but the file must still have a page to
    // be readable.
    ASSERT_TRUE(report::write_pdf(none, file("empty.pdf"), o, {}, &error)) << error.toStdString();
    EXPECT_TRUE(run("pdfinfo", {"-upw", "u", file("empty.pdf")}).contains(QRegularExpression("Pages:\\s+1\\n")));

    ListenerPages stopped;
    const QString never = file("stopped.pdf");
    // Refused at page 6 of 13, just after the page that a listener draws, so the stop falls in the
    // middle of the work.
    EXPECT_FALSE(report::write_pdf(
        stopped, never, o, [](int done, int) { return done < 6; }, &error));
    EXPECT_EQ(error, QStringLiteral("Запись файла прервана."));
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    // Hidden files are listed, so a part left by a worker would show. The hyphen sorts before the
    // full stop, hence the secured file ahead of parts.pdf.
    EXPECT_EQ(left, (QStringList{"empty.pdf", "parts-secured.pdf", "parts.pdf"}));
}

TEST_F(Writers, PdfOfPageImagesHasThePagesButNoText) {
    FakePages pages(2);
    QString error;
    report::PdfOptions o;
    o.as_images = true;
    o.image_dpi = 72;
    const QString path = file("img.pdf");
    ASSERT_TRUE(report::write_pdf(pages, path, o, {}, &error)) << error.toStdString();
    EXPECT_TRUE(run("pdfinfo", {path}).contains(QRegularExpression("Pages:\\s+2\\n")));
    // pdftotext ends each page with a form feed even when it holds no text; trimmed() takes those
    // away, so an empty result means no text.
    EXPECT_TRUE(run("pdftotext", {path, "-"}).trimmed().isEmpty());
    EXPECT_TRUE(run("pdfimages", {"-list", path}).contains("image"));
}

TEST_F(Writers, PdfSecurityOpensOnlyWithThePasswordAndKeepsTheRights) {
    ASSERT_TRUE(report::pdf_security_supported());
    FakePages pages(1);
    QString error;
    report::PdfOptions o;
    // A password outside ASCII, so the writer and poppler have to agree on how it is encoded.
    o.user_password = QStringLiteral("читатель");
    o.owner_password = QStringLiteral("owner-1");
    o.allow_print = false;
    o.allow_copy = false;
    o.author = QStringLiteral("Аудитор");
    o.subject = QStringLiteral("Проверка");
    o.page_mode = 2;
    const QString path = file("sec.pdf");
    ASSERT_TRUE(report::write_pdf(pages, path, o, {}, &error)) << error.toStdString();
    // The owner password must not stand in the file as it was typed.
    EXPECT_FALSE(read_all(path).contains("owner-1"));

    int code = 0;
    // Without a password pdftotext has to end with an error code; the next line shows that the
    // same file opens once the password is given.
    run("pdftotext", {path, "-"}, &code);
    EXPECT_NE(code, 0);
    EXPECT_TRUE(run("pdftotext", {"-upw", "читатель", path, "-"}).contains("Счёт 1"));
    const QString info = run("pdfinfo", {"-upw", "читатель", path});
    // Opened with the user password, the file still tells the reader which two rights are
    // withheld.
    EXPECT_TRUE(info.contains(QRegularExpression("Encrypted:\\s+yes \\(print:no copy:no"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Author:\\s+Аудитор"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Subject:\\s+Проверка")));

    // Rights alone still bind: the owner password is drawn at random.
    report::PdfOptions rights;
    // No password is set, yet withholding one right turns encryption on, because that is where a
    // PDF keeps its rights. The file opens without a password, and of the three rights checked
    // just the change is refused.
    rights.allow_modify = false;
    const QString restricted = file("rights.pdf");
    ASSERT_TRUE(report::write_pdf(pages, restricted, rights, {}, &error)) << error.toStdString();
    const QString rinfo = run("pdfinfo", {restricted});
    EXPECT_TRUE(rinfo.contains(QRegularExpression("Encrypted:\\s+yes \\(print:yes copy:yes change:no")))
        << rinfo.toStdString();

    report::PdfOptions mode;
    // A page mode by itself must not turn encryption on. Mode 3 is the one that comes out as
    // FullScreen.
    mode.page_mode = 3;
    const QString full_screen = file("mode.pdf");
    ASSERT_TRUE(report::write_pdf(pages, full_screen, mode, {}, &error)) << error.toStdString();
    EXPECT_TRUE(read_all(full_screen).contains("/PageMode /FullScreen"));
    EXPECT_TRUE(run("pdfinfo", {full_screen}).contains(QRegularExpression("Encrypted:\\s+no")));
}

TEST_F(Writers, HtmlPlacesEveryObjectEscapedWithThePictureBeside) {
    FakePages pages(2);
    QString error;
    const QString path = file("r.htm");
    ASSERT_TRUE(report::write_html(pages, path, {}, &error)) << error.toStdString();
    const QByteArray bytes = read_all(path);
    EXPECT_TRUE(bytes.contains("charset=windows-1251"));
    // The page is in windows-1251, so the expected title is converted to those bytes before it is
    // looked for. Its angle brackets and ampersand have become entities, or a browser would take
    // them for a tag.
    EXPECT_TRUE(bytes.contains(core::to_cp1251(u"Оборотная ведомость &lt;A&amp;B&gt;")));
    // One block of this class for each of the two pages.
    EXPECT_EQ(bytes.count("class=\"page\""), 2);
    EXPECT_TRUE(bytes.contains("left:96.0px;top:96.0px;"));  // 960 units a tenth of a pixel
    // The folder's name is the page's name without the extension, with _IMAGES added; the link in
    // the page is relative, so the two can be moved together.
    EXPECT_EQ(report::html_images_folder("/w/r.htm"), "/w/r_IMAGES");
    EXPECT_TRUE(bytes.contains("src=\"r_IMAGES/page1_1.png\""));
    EXPECT_EQ(QImageReader(file("r_IMAGES/page1_1.png")).size(), QSize(40, 20));

    // The text of the body as a browser's parser reads it, in render order.
    const QString script = R"(
import sys, html.parser
class P(html.parser.HTMLParser):
    def __init__(s): super().__init__(); s.out=[]; s.skip=False
    def handle_starttag(s,t,a): s.skip = t in ('style','title')
    def handle_endtag(s,t): s.skip=False
    def handle_data(s,d):
        if not s.skip and d.strip(): s.out.append(d.strip())
p=P(); p.feed(open(sys.argv[1],encoding='cp1251').read()); print('|'.join(p.out))
)";
    // The texts come in the order the page source gave them, so 1234.50 stands before "Счёт 1"
    // although it lies to its right: the positions do the arranging. The writers that build rows
    // sort by the left edge instead.
    EXPECT_EQ(python(script, {path}).trimmed().toStdString(),
              "Оборотная ведомость <A&B>|1234.50|Счёт 1|007|Итого стр. 1|"
              "Оборотная ведомость <A&B>|1234.50|Счёт 2|007|Итого стр. 2");
}

TEST_F(Writers, MhtCarriesThePageAndItsPictureInOneFile) {
    FakePages pages(1);
    QString error;
    const QString path = file("r.mht");
    ASSERT_TRUE(report::write_mht(pages, path, {}, &error)) << error.toStdString();
    // Python's email package undoes the transfer encoding, so the page is checked as a reader
    // receives it. The script prints the outer type, then for the page whether both texts are
    // there, and for the picture whether its data begins as a PNG.
    const QString script = R"(
import sys, email
m = email.message_from_binary_file(open(sys.argv[1],'rb'))
print(m.get_content_type())
for part in m.walk():
    if part.is_multipart(): continue
    data = part.get_payload(decode=True)
    if part.get_content_type() == 'text/html':
        t = data.decode('cp1251'); print('html', 'Счёт 1' in t, '&lt;A&amp;B&gt;' in t, part['Content-Location'])
    else:
        print(part.get_content_type(), data[:4] == b'\x89PNG', part['Content-Location'])
)";
    // Inside the archive the page is called page.htm and the folder page_IMAGES, although the file
    // itself is r.mht.
    EXPECT_EQ(python(script, {path}).trimmed(),
              "multipart/related\nhtml True True file:///page.htm\nimage/png True file:///page_IMAGES/page1_1.png");
    // The picture travels inside the file, so no folder may stand beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"r.mht"});
}

TEST_F(Writers, TomhtmlNamesTheDestinationAndRefusesAMissingSource) {
    // The page lies in a subfolder, so that ../outside.png leads out of its folder and still names
    // a picture that exists. Leaving it out is then a choice and not a failed read.
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    QImage(4, 4, QImage::Format_RGB32).save(file("outside.png"));
    QImage(4, 4, QImage::Format_RGB32).save(file("sub/inside.png"));
    QFile page(file("sub/page.htm"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    // The equals sign in "a=b" is there because quoted-printable has to write it as =3D.
    page.write("<html><body><p>a=b</p><img src=\"../outside.png\"><img src=\"inside.png\"></body></html>");
    page.close();
    QString error;
    // With no destination given, the result goes beside the source with another extension:
    // sub/page.htm becomes sub/page.mht.
    ASSERT_TRUE(report::tomhtml(file("sub/page.htm"), {}, &error)) << error.toStdString();
    const QByteArray mht = read_all(file("sub/page.mht"));
    EXPECT_TRUE(mht.contains("a=3Db"));
    EXPECT_TRUE(mht.contains("Content-Location: file:///inside.png"));
    EXPECT_FALSE(mht.contains("Content-Location: file:///../outside.png"));  // nothing from outside its folder
    EXPECT_FALSE(report::tomhtml(file("none.htm"), file("none.mht"), &error));
    EXPECT_EQ(error, "Source file does not exist!");
    EXPECT_FALSE(QFile::exists(file("none.mht")));
}

TEST_F(Writers, SpreadsheetXmlHasARowPerTextLineWithNumbersAsNumbers) {
    FakePages pages(2);
    QString error;
    const QString path = file("r.xml");
    ASSERT_TRUE(report::write_spreadsheet_xml(pages, path, {}, &error)) << error.toStdString();
    // Prints the sheet's name and then one line per row, each cell as the first letter of its
    // type, S for String or N for Number, and its text.
    const QString script = R"(
import sys, xml.etree.ElementTree as ET
ns = {'ss': 'urn:schemas-microsoft-com:office:spreadsheet'}
root = ET.parse(sys.argv[1]).getroot()
ws = root.find('ss:Worksheet', ns)
print(ws.get('{urn:schemas-microsoft-com:office:spreadsheet}Name'))
for row in ws.find('ss:Table', ns).findall('ss:Row', ns):
    print('|'.join(d.get('{urn:schemas-microsoft-com:office:spreadsheet}Type')[0] + ':' + d.text
                   for d in row.iter('{urn:schemas-microsoft-com:office:spreadsheet}Data')))
)";
    // Texts with the same top share a row and are ordered by their left edge: "Счёт 1" at 960,
    // 1234.50 at 2880, 007 at 4800. The amount is stored as the number 1234.5, while 007 stays
    // text, or its zeros would be lost. The rule, the box and the picture give no row.
    EXPECT_EQ(python(script, {path}).trimmed(),
              "Sheet\n"
              "S:Оборотная ведомость <A&B>\nS:Счёт 1|N:1234.5|S:007\nS:Итого стр. 1\n"
              "S:Оборотная ведомость <A&B>\nS:Счёт 2|N:1234.5|S:007\nS:Итого стр. 2");
}

TEST_F(Writers, XlsxCellsAsOpenpyxlReadsThem) {
    FakePages pages(2);
    QString error;
    const QString path = file("r.xls");
    ASSERT_TRUE(report::write_xlsx(pages, path, {}, &error)) << error.toStdString();
    // openpyxl goes by the extension and turns .xls away, so the script first copies r.xls to
    // r.xlsx. Empty cells print as nothing, which leaves the bare bars after the rows with one
    // text.
    const QString script = R"(
import sys, shutil, openpyxl
shutil.copy(sys.argv[1], sys.argv[1] + 'x')
ws = openpyxl.load_workbook(sys.argv[1] + 'x').active
print(ws.title, ws.max_row)
for row in ws.iter_rows(values_only=True):
    print('|'.join('' if v is None else type(v).__name__ + ':' + str(v) for v in row))
print(ws['A1'].font.b)
)";
    // The first line is the sheet's title and its last row: two pages of three text lines make
    // six. The closing True says that the title in A1 is bold.
    EXPECT_EQ(python(script, {path}).trimmed(),
              "Sheet 6\n"
              "str:Оборотная ведомость <A&B>||\nstr:Счёт 1|float:1234.5|str:007\nstr:Итого стр. 1||\n"
              "str:Оборотная ведомость <A&B>||\nstr:Счёт 2|float:1234.5|str:007\nstr:Итого стр. 2||\n"
              "True");
}

TEST_F(Writers, TextPutsEachTextAtItsColumnInTheCodePage) {
    FakePages pages(2);
    QString error;
    const QString path = file("r.txt");
    ASSERT_TRUE(report::write_text(pages, path, QStringLiteral("CP1251"), {}, &error)) << error.toStdString();
    // A column is 96 units, so the left edge 960 means ten blanks. The amount at 2880 starts in
    // column 30, after 10 blanks, the 6 characters of "Счёт 1" and 14 blanks; 007 at 4800 starts
    // in column 50, after 30 + 7 + 13. The gap of 14 holds for page numbers of one digit.
    auto page = [](int n) {
        const QString blanks(10, u' ');
        return blanks + QStringLiteral("Оборотная ведомость <A&B>\r\n") + blanks + QStringLiteral("Счёт %1").arg(n) +
               QString(14, u' ') + QStringLiteral("1234.50") + QString(13, u' ') + QStringLiteral("007\r\n") + blanks +
               QStringLiteral("Итого стр. %1\r\n").arg(n);
    };
    // A form feed stands between the pages and none follows the last one.
    EXPECT_EQ(read_all(path), core::to_cp1251(page(1)) + '\f' + core::to_cp1251(page(2)));

    FakePages dos(1);
    ASSERT_TRUE(report::write_text(dos, file("866.txt"), QStringLiteral("CP866"), {}, &error)) << error.toStdString();
    EXPECT_TRUE(read_all(file("866.txt")).contains("\x91\xe7\xf1\xe2 1"));  // "Счёт 1"

    // An unknown code page is refused with its name in the message and leaves no file behind.
    EXPECT_FALSE(report::write_text(pages, file("bad.txt"), QStringLiteral("CP99999"), {}, &error));
    EXPECT_TRUE(error.contains("CP99999"));
    EXPECT_FALSE(QFile::exists(file("bad.txt")));
}

TEST_F(Writers, RtfDocumentMergesThePrologueAndTheBlocks) {
    QFile prologue(file("tpl.rtf"));
    ASSERT_TRUE(prologue.open(QIODevice::WriteOnly));
    prologue.write("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0 Шаблон\\par }");
    prologue.close();
    // The first block is plain text with the characters that mean something in RTF and a line
    // feed; the second is an RTF document of its own, with font and colour tables.
    const QStringList blocks{
        QStringLiteral("Строка {1}\\2\nвторая"),
        QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}{\\colortbl;\\red0\\green0\\blue0;}\\b жирный\\b0}")};
    QString error;
    const QString path = file("r.doc");
    ASSERT_TRUE(report::write_rtf_document(file("tpl.rtf"), blocks, path, &error)) << error.toStdString();
    const QByteArray rtf = read_all(path);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0 Шаблон\\par"));
    // In plain text a Cyrillic letter is written as its Unicode number and then its CP1251 byte,
    // for readers that do not know the first form: С is U+0421, so 1057, and byte d1. Braces and
    // the backslash are escaped, and the line feed becomes a paragraph end.
    EXPECT_TRUE(rtf.contains(
        "{\\u1057 \\'d1\\u1090 \\'f2\\u1088 \\'f0\\u1086 \\'ee\\u1082 \\'ea\\u1072 \\'e0 \\{1\\}\\\\2\\par\r\n"));
    EXPECT_TRUE(rtf.contains("{\\b \xe6\xe8\xf0\xed\xfb\xe9\\b0}"));  // merged without its head
    // The prologue's head and font table must be the only ones, since a second head in the middle
    // would not make a valid document.
    EXPECT_EQ(rtf.count("\\rtf"), 1);
    EXPECT_EQ(rtf.count("fonttbl"), 1);
    // Walks the braces of the whole document. A backslash is stepped over together with the
    // character after it, so the escaped braces around the 1 do not count. The depth may not fall
    // below zero on the way and must end at zero, or a reader would end the document early or miss
    // its end.
    int depth = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\')
            ++i;
        else if (rtf[i] == '{')
            ++depth;
        else if (rtf[i] == '}') {
            EXPECT_GE(--depth, 0);
        }
    }
    EXPECT_EQ(depth, 0);

    // Without a prologue the blocks alone make the document. Ё is U+0401, so 1025, and byte a8 in
    // CP1251.
    ASSERT_TRUE(report::write_rtf_document({}, {QStringLiteral("Ё")}, file("plain.rtf"), &error));
    EXPECT_TRUE(read_all(file("plain.rtf")).contains("\\u1025 \\'a8"));
    // A prologue that is named but does not exist is an error, unlike an empty name, and leaves no
    // file.
    EXPECT_FALSE(report::write_rtf_document(file("missing.rtf"), blocks, file("x.rtf"), &error));
    EXPECT_FALSE(QFile::exists(file("x.rtf")));
}

TEST_F(Writers, RtfOfThePagesHasALinePerTextLineAndAPageBreakBetweenPages) {
    FakePages pages(2);
    QString error;
    const QString path = file("pages.rtf");
    ASSERT_TRUE(report::write_rtf(pages, path, {}, &error)) << error.toStdString();
    const QByteArray rtf = read_all(path);
    // A4 lying on its side in twips, 1440 to the inch: 11.69 inches are 16834 and 8.27 inches are
    // 11909.
    EXPECT_TRUE(rtf.contains("\\paperw16834\\paperh11909\\landscape"));
    // Two pages need one break; a second one would add an empty page at the end.
    EXPECT_EQ(rtf.count("\\page\r\n"), 1);
    // Three paragraphs a page: the title, the row whose three texts share one paragraph, and the
    // total.
    EXPECT_EQ(rtf.count("\\par\r\n"), 6);
    // Cells in the order of their left edges, each at its tab stop (960 units: 1440 twips).
    EXPECT_TRUE(
        rtf.contains("\\tx1440\\tx4320\\tx7200 \\tab " + report::rtf_escape("Счёт 1") + "\\tab 1234.50\\tab 007\\par"));
    EXPECT_TRUE(rtf.contains("\\b\\sb"));  // the bold title line
}

// The rule, the box and the picture of a page, as the office suite's word
// processor reads the RTF back: each a shape at its place on the page.
TEST_F(Writers, RtfOfThePagesHoldsTheRulesBoxesAndPicturesAtTheirPlaces) {
    FakePages pages(1);
    QString error;
    const QString path = file("shapes.rtf");
    ASSERT_TRUE(report::write_rtf(pages, path, {}, &error)) << error.toStdString();
    // A profile folder of its own keeps the office suite apart from the user's settings and from
    // an instance already running, which could otherwise take over the command.
    QTemporaryDir profile;
    const QString out = run(QStringLiteral("soffice"),
                            {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                             QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("odt"),
                             QStringLiteral("--outdir"), dir.path(), path});
    // The converted file is the proof of success, so the exit code is not asked for; what the
    // program printed is shown when the file is not there.
    ASSERT_TRUE(QFile::exists(file("shapes.odt"))) << out.toStdString();
    // Each drawn shape of the document: its kind, then where it stands, in inches.
    const QString script = R"(
import sys, zipfile, re
x = zipfile.ZipFile(sys.argv[1]).read('content.xml').decode()
out = []
for m in re.finditer(r'<draw:(line|custom-shape|frame)\b([^>]*)>', x):
    a = dict(re.findall(r'svg:([a-z0-9]+)="([-0-9.]+)in"', m.group(2)))
    keys = ('x1', 'y1', 'x2', 'y2') if m.group(1) == 'line' else ('x', 'y', 'width', 'height')
    out.append(m.group(1) + ' ' + ' '.join('%.2f' % float(a.get(k, 'nan')) for k in keys))
print('|'.join(out))
)";
    // 960 page units are an inch: the rule from (960, 1200) 4800 long, the
    // box at (960, 1400) 2000 by 400, the picture at (6000, 960) 400 by 200.
    EXPECT_EQ(python(script, {file("shapes.odt")}).trimmed().toStdString(),
              "line 1.00 1.25 6.00 1.25|custom-shape 1.00 1.46 2.08 0.42|frame 6.25 1.00 0.42 0.21");
    // The rule, the box and the picture, counted in the RTF itself.
    EXPECT_EQ(read_all(path).count("\\shp{"), 3);
}

// Pages of a TIFF file, counted over its chain of image directories.
int tiff_page_count(const QByteArray& b) {
    // Takes the little-endian form alone, which begins with II; anything else or anything shorter
    // than the 8-byte header gives -1, which no expected count equals.
    if (b.size() < 8 || !b.startsWith("II*")) return -1;
    auto u32 = [&](qsizetype at) {
        return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
               quint32(quint8(b[at + 3])) << 24;
    };
    auto u16 = [&](qsizetype at) { return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8; };
    int n = 0;
    // Offset 4 holds the place of the first directory. A directory is a 2-byte count, 12 bytes for
    // each entry, then the place of the next one or 0: a directory at 8 with 10 entries has its
    // link at 8 + 2 + 120 = 130. The bound of 100 ends a chain that runs in a circle.
    for (quint32 ifd = u32(4); ifd != 0 && ifd + 2 <= quint32(b.size()) && n < 100; ++n)
        ifd = u32(ifd + 2 + u16(ifd) * 12);
    return n;
}

// Whether a page picture of FakePages at 96 dots shows what the page holds:
// the rule, the box's edges, ink in the title and none inside the empty
// part of the box or on the blank paper (a page unit is a tenth of a dot).
bool page_drawn(const QImage& img) {
    // Looks at the pixel and its eight neighbours, so a thin line may lie one pixel off through
    // rounding.
    auto dark = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (img.pixelColor(x + dx, y + dy).lightness() < 128) return true;
        return false;
    };
    // Counts the dark pixels of a rectangle. This suits text, whose exact shape depends on the
    // font that is found.
    auto ink_in = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += img.pixelColor(x, y).lightness() < 128;
        return n;
    };
    // The rule at top 1200 lies at y 120 and runs from x 96 to 576, so both points are on it, the
    // second near its end.
    const bool rule = dark(300, 120) && dark(550, 120);
    // The box spans 96 to 296 across and 140 to 180 down. The four points lie on its left, right,
    // top and bottom edges in turn.
    const bool box = dark(96, 170) && dark(295, 170) && dark(250, 140) && dark(250, 180);
    const bool title = ink_in(QRect(96, 48, 200, 18)) > 40;  // "Оборотная ведомость"
    // The text in the box ends at y 162, from 1440 + 180 units. The first rectangle covers y 165
    // to 174 and so lies between that text and the bottom edge at 180.
    const bool blank = ink_in(QRect(200, 165, 80, 10)) == 0 && ink_in(QRect(500, 500, 100, 100)) == 0;
    return rule && box && title && blank;
}

TEST_F(Writers, PageImagesInEveryTypeAndAMultiPageTiff) {
    FakePages pages(3);
    QString error;
    const QSize a4_landscape(1122, 794);  // 11.69 x 8.27 inches at 96 dots
    for (auto [ext, type] : std::vector<std::pair<QString, report::ImageType>>{{"png", report::ImageType::png},
                                                                               {"jpg", report::ImageType::jpeg},
                                                                               {"bmp", report::ImageType::bmp},
                                                                               {"gif", report::ImageType::gif}}) {
        SCOPED_TRACE(ext.toStdString());
        const QString path = file("p." + ext);
        // Page 2 has no picture, so the four types are judged by the rule, the box and the title.
        // JPEG and GIF may alter pixels, which is why the check goes by darkness here and an exact
        // comparison is left to PNG.
        ASSERT_TRUE(report::write_page_image(pages, 2, path, type, false, &error)) << error.toStdString();
        QImageReader r(path);
        EXPECT_EQ(r.size(), a4_landscape);
        const QImage img = r.read();
        EXPECT_TRUE(page_drawn(img)) << "not the page's rule, box and texts";
    }
    // A page of greys and a page with a red picture: either PNG is the page as drawn, pixel for pixel.
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        const QString path = file(QStringLiteral("exact%1.png").arg(n));
        ASSERT_TRUE(report::write_page_image(pages, n, path, report::ImageType::png, false, &error));
        const QImage drawn = report::page_image(pages.page(n), a4_landscape.width());
        // Converted first because a PNG may be stored in another pixel format, such as greys, and
        // images of different formats do not compare as equal by their pixels alone.
        EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_RGB32), drawn);
        // The picture covers 600 to 640 across and 96 to 116 down, so (610, 100) lies inside it:
        // red on page 1 and not on page 2.
        EXPECT_EQ(QImage(path).pixelColor(610, 100) == QColor(Qt::red), n == 1);
    }
    const QString tif = file("all.tif");
    // Append is false for page 1, which starts the file, and true for pages 2 and 3, which must
    // each add a directory to the chain.
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(report::write_page_image(pages, n, tif, report::ImageType::tiff, n > 1, &error));
    EXPECT_EQ(tiff_page_count(read_all(tif)), 3);
    ASSERT_TRUE(report::write_page_image(pages, 1, tif, report::ImageType::tiff, false, &error));
    EXPECT_EQ(tiff_page_count(read_all(tif)), 1);  // without append the file starts again

    // The lambda runs on the spot, so the array can be const although the file has to be written
    // before it is read.
    const QByteArray emf = [&] {
        EXPECT_TRUE(report::write_page_image(pages, 1, file("p.emf"), report::ImageType::emf, false, &error));
        return read_all(file("p.emf"));
    }();
    ASSERT_GT(emf.size(), 200);
    EXPECT_EQ(emf.mid(40, 4), QByteArray(" EMF"));
    auto u32 = [&](int at) { return *reinterpret_cast<const quint32*>(emf.constData() + at); };
    EXPECT_EQ(u32(0), 1u);
    EXPECT_EQ(u32(48), quint32(emf.size()));  // the header's byte count
    // The header takes 108 bytes, so the next record starts there. Its fixed part is 80 bytes, and
    // the bitmap's header then begins with its own 4-byte size, which puts the width at 108 + 80 +
    // 4.
    EXPECT_EQ(u32(108), 81u);  // StretchDIBits next
    EXPECT_EQ(u32(108 + 80 + 4), 1122u);  // its bitmap's width
    // The end record is 20 bytes long, so its type stands 20 bytes before the end of the file.
    EXPECT_EQ(u32(emf.size() - 20), 14u);  // and the end record

    // The source has three pages, so a request for page 4 has to be refused.
    EXPECT_FALSE(report::write_page_image(pages, 4, file("p4.png"), report::ImageType::png, false, &error));
    EXPECT_FALSE(
        report::write_page_image(pages, 1, "/nonexistent-folder/p.png", report::ImageType::png, false, &error));
    EXPECT_FALSE(error.isEmpty());
    // No scratch file is left beside the images.
    for (const QString& f : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(f.startsWith('.')) << f.toStdString();
}

TEST(PdfPageMode, FromThePreviewersSetting) {
    // Settings 0 and 1 both give 0, and 2 and 3 both give 2; from 4 on the mode is the setting
    // less one. None of the seven settings gives mode 1.
    const std::vector<std::pair<int, int>> cases{{0, 0}, {1, 0}, {2, 2}, {3, 2}, {4, 3}, {5, 4}, {6, 5}};
    for (auto [setting, mode] : cases) EXPECT_EQ(report::pdf_page_mode(setting), mode) << setting;
}

TEST(PageImageNames, TypesAndFileNamesOfTheDestination) {
    struct Case {
        const char* ext;
        bool known;
        report::ImageType type;
    };
    // Upper case and the long names jpeg, bitmap and tiff are known as well. For pdf just the
    // refusal is checked, not what the call leaves in the type.
    for (const Case& c : {Case{"PNG", true, report::ImageType::png}, Case{"jpeg", true, report::ImageType::jpeg},
                          Case{"bitmap", true, report::ImageType::bmp}, Case{"tiff", true, report::ImageType::tiff},
                          Case{"tif", true, report::ImageType::tiff}, Case{"emf", true, report::ImageType::emf},
                          Case{"gif", true, report::ImageType::gif}, Case{"pdf", false, report::ImageType::png}}) {
        report::ImageType t = report::ImageType::png;
        EXPECT_EQ(report::image_type_for_extension(c.ext, &t), c.known) << c.ext;
        if (c.known) {
            EXPECT_EQ(t, c.type) << c.ext;
        }
    }
    // The page number goes in before the extension when there is more than one page: page 2 of 3
    // gives rep2.png, while a single page keeps rep.png. The extension tiff is shortened to tif,
    // but jpeg stays as it is.
    EXPECT_EQ(report::page_image_file("/w/rep.png", 2, 3), "/w/rep2.png");
    EXPECT_EQ(report::page_image_file("/w/rep.png", 1, 1), "/w/rep.png");
    EXPECT_EQ(report::page_image_file("/w/rep.tiff", 1, 1), "/w/rep.tif");
    EXPECT_EQ(report::page_image_file("rep.jpeg", 3, 3), "rep3.jpeg");
}

}  // namespace
