/*
 * Reads one named sheet of an Excel workbook row by row and joins the sheets of several workbooks
 * into one cp1251 text file. read_sheet_rows looks at the first bytes of the file: a zip is parsed
 * here as XML, anything else goes to a separate reader program whose answer comes through a pipe.
 * Both ways hand the sink rows numbered from 0 without gaps, padded to one width and without the
 * empty rows at the end. The sink may have received rows before a read returns false, so a caller
 * must be able to drop them. convert_workbooks does so by cutting its output back to where the
 * failed book began.
 */
#include "filetools/workbook.h"

#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/zip_archive.h"
#include "filetools/file_attach.h"
#include "filetools/xls_cells.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"
#include "ui/wait_scope.h"

#include <QDataStream>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QXmlStreamReader>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is passed on so that the reader program runs in
// the same environment.
extern char** environ;

namespace filetools {

namespace {

void set_error(QString* error, const QString& text) {
    if (error) *error = text;
}

// Hands rows on to `row`, but only up to the last row that holds a value:
// empty rows are held back until a row with a value follows them. Every row
// is padded to `width` cells.
class TrailingRowsDropped {
public:
    TrailingRowsDropped(const SheetRowSink& row, size_t width) : row_(row), width_(width) {}
    // The row is resized in place, so the caller's row changes too. For a value row, two empty
    // rows and a value row, held_ climbs to 2, then rows 1 and 2 go out empty and the last one as
    // row 3. Empty rows with nothing after them stay counted in held_ and are never handed on.
    void add(SheetRow& r) {
        r.resize(width_, core::Value::null());
        if (std::all_of(r.begin(), r.end(), [](const core::Value& v) { return v.is_null(); })) {
            ++held_;
            return;
        }
        if (held_ > 0) {
            SheetRow empty(width_, core::Value::null());
            for (; held_ > 0; --held_) row_(next_++, empty);
        }
        row_(next_++, r);
    }

private:
    // A reference, not a copy: the sink must outlive this object. In read_xls it is the caller's
    // parameter, which does.
    const SheetRowSink& row_;
    size_t width_;
    // Empty rows are all alike once padded, so a count is enough to hold them back. next_ is the
    // index of the next row handed on.
    qint64 held_ = 0, next_ = 0;
};

// ---- .xls (BIFF) through the reader program (filetools/xls_answer.h)

QString xls_reader_path() {
    // The link leads to the running binary, so the reader is looked for beside it, whatever the
    // working folder or PATH.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QFileInfo(self).absolutePath() + u'/' + QLatin1String(xls_reader_name);
}

// Starts the reader program with its standard output on a pipe and feeds what arrives to the
// decoder, which calls back with whole rows. Rows reach the sink while the program is still
// running, before it is known whether the book reads to its end.
bool read_xls(const QString& path, const QString& sheet_name, const SheetRowSink& sink, QString* error) {
    const QString unreadable = QStringLiteral("Файл %1 не читается как книга Excel").arg(path);
    const QString reader = xls_reader_path();
    if (!QFileInfo(reader).isExecutable()) {
        set_error(error, QStringLiteral("Не найдена программа чтения книг .xls: %1").arg(reader));
        return false;
    }
    int fds[2];
    // With O_CLOEXEC the child loses both original ends when it starts its program. The copy made
    // by adddup2 does not carry the flag, so standard output is what it keeps of the pipe.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        set_error(error, unreadable);
        return false;
    }
    // argv points into these byte arrays, so they need names and must live until the spawn is
    // done. The paths go in the file system's encoding, the sheet name in UTF-8.
    const QByteArray program = QFile::encodeName(reader), file = QFile::encodeName(path), sheet = sheet_name.toUtf8();
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(file.constData()),
                    const_cast<char*>(sheet.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, hence the comparison with 0.
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
    // The parent's write end is closed next, before any reading: while it stayed open, read would
    // wait for ever instead of reporting the end of the answer.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        set_error(error, QStringLiteral("Программа чтения книг .xls не запускается: %1").arg(reader));
        return false;
    }
    // Every row of the answer has the sheet's width.
    std::optional<TrailingRowsDropped> rows;
    // The width is known from the first row on, so the row filter is made there. An answer without
    // rows never calls the sink and can still be a success.
    XlsCellsDecoder decoder([&](SheetRow& r) {
        if (!rows) rows.emplace(sink, r.size());
        rows->add(r);
    });
    // The reader program ends however the read ends: stopped when it is
    // stuck, makes no sense or the read is left (Esc), else waited for.
    struct Child {
        pid_t pid;
        int fd;
        bool reaped = false;
        int status = 0;
        // May be called twice; the second call finds fd at -1 and reaped set. The read end is
        // closed before the wait because a child writing into a full pipe would otherwise block,
        // and the wait with it.
        void reap(bool stop) {
            if (fd >= 0) ::close(fd), fd = -1;
            if (reaped) return;
            if (stop) ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            reaped = true;
        }
        // After a normal end this does nothing. It counts when an exception leaves the loop below:
        // the program is then killed and collected, not left running or as a zombie.
        ~Child() { reap(true); }
    } child{pid, fds[0]};
    bool stop = false;
    char buf[65536];
    for (;;) {
        // A reader that gives nothing for a minute is stuck.
        pollfd p{child.fd, POLLIN, 0};
        // The minute starts anew at each poll, so a long book may take any time as long as data
        // keeps coming. 0 means the time ran out, a negative result an error.
        const int ready = ::poll(&p, 1, 60000);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            stop = true;
            break;
        }
        const ssize_t r = ::read(child.fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        // The end of the answer and a read error both leave here with stop unset; the test of exit
        // status and decoder below tells them apart.
        if (r <= 0) break;
        decoder.feed(QByteArrayView(buf, r));
        if (decoder.failed()) {
            stop = true;
            break;
        }
        core::poll_cancel();
    }
    child.reap(stop);
    // An exit status of 0 is not enough, since the answer could still be cut short, and a complete
    // answer does not count from a program that was stopped or failed. The decoder's status is
    // looked at once all of this holds.
    const bool whole = !stop && WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0 && decoder.complete();
    if (whole && decoder.status() == xls_no_sheet) {
        set_error(error, QStringLiteral("В книге %1 нет листа %2").arg(path, sheet_name));
        return false;
    }
    if (!whole || decoder.status() != xls_read) {
        set_error(error, unreadable);
        return false;
    }
    return true;
}

// ---- .xlsx (Office Open XML) from its zip parts

// The text of an element holding <t> pieces (a shared string, an inline string).
QString read_text_pieces(QXmlStreamReader& x) {
    QString text;
    const QStringView end = x.name();
    // x.name() is a view into the reader that the next readNext makes stale, so the name is copied
    // before the loop. The loop ends on the matching end element, where the caller's own loop
    // carries on. Two formatted pieces "Ab" and "cd" come back as "Abcd".
    const QString end_name = end.toString();
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("t"))
            text += x.readElementText();
        else if (x.isStartElement() && (x.name() == QLatin1String("rPh") || x.name() == QLatin1String("phoneticPr")))
            x.skipCurrentElement();  // phonetic hints are not part of the text
        else if (x.isEndElement() && x.name() == end_name)
            break;
    }
    return text;
}

// The listed ids are dates or times by number alone, whatever code the book gives. For other ids
// the code decides: dd.mm.yy is a date, while [Red]0 is not, because the bracket with its "d" is
// removed before the letters are looked for.
bool is_date_format(int id, const QString& code) {
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return true;
    if (code.isEmpty()) return false;
    // Quoted texts, escaped characters and colour/condition brackets carry no date parts.
    QString c = code;
    c.remove(QRegularExpression(QStringLiteral("\"[^\"]*\"|\\\\.|\\[[^\\]]*\\]")));
    return c.contains(QRegularExpression(QStringLiteral("[dmyhsДМГдмг]"), QRegularExpression::CaseInsensitiveOption));
}

// Style index to "is a date".
std::vector<bool> date_styles(QIODevice* styles) {
    QHash<int, QString> codes;
    std::vector<bool> out;
    QXmlStreamReader x(styles);
    // xf elements also occur outside cellXfs, and counting those would shift every index. A cell's
    // style number is the position within cellXfs: ids 0 and 14 there give false and true, so
    // style 1 is a date.
    bool in_xfs = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("numFmt"))
                codes.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                             x.attributes().value(QLatin1String("formatCode")).toString());
            else if (x.name() == QLatin1String("cellXfs"))
                in_xfs = true;
            else if (in_xfs && x.name() == QLatin1String("xf")) {
                const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                // Relies on the numFmt elements standing before cellXfs, as the format orders
                // them. An id without a code gets an empty one and is judged by its number.
                out.push_back(is_date_format(id, codes.value(id)));
            }
        } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
            in_xfs = false;
        }
    }
    return out;
}

// The most a sheet holds.
constexpr int max_rows = 1048576, max_columns = 16384;

// The column of a cell reference ("B7": 1); -1 when it names none a sheet
// holds (A to XFD).
int column_of(QStringView ref) {
    // Letters count as digits from 1 to 26, and 1 is taken off at the end. For "AB12", A gives 1,
    // B gives 1 * 26 + 2 = 28, the digit stops the loop and the result is 27. A reference without
    // leading letters ends as 0 - 1 = -1.
    int col = 0;
    for (QChar ch : ref) {
        const char16_t u = ch.toUpper().unicode();
        if (u < u'A' || u > u'Z') break;
        col = col * 26 + (u - u'A' + 1);
        // Checked inside the loop, so a long run of letters cannot overflow col. XFD reaches
        // exactly 16384 and passes as 16383.
        if (col > max_columns) return -1;
    }
    return col - 1;
}

// Turns a count of days from 30.12.1899 into a date, or into a date with time when there is a
// fraction: 45292 is 01.01.2024, 45292.25 the same day at 06:00. Rounding to whole milliseconds
// lets a tiny remainder of floating point arithmetic still count as a plain date.
core::Value serial_value(double serial) {
    const QDate base(1899, 12, 30);
    const qint64 days = qint64(std::floor(serial));
    const double frac = serial - double(days);
    const QDate d = base.addDays(days);
    const qint64 ms = qint64(std::llround(frac * 86400000.0));
    if (ms == 0) return core::Value::date(d);
    return core::Value::datetime(QDateTime(d, QTime(0, 0).addMSecs(int(ms % 86400000))));
}

QString bomb_text(const QString& path, const core::ZipReader& zip) {
    return QStringLiteral(
               "Книга %1 не прочитана: ее части распаковываются больше чем в %2 МБ, "
               "а книга такого размера столько не содержит")
        .arg(path)
        .arg(zip.unpack_limit() >> 20);
}

// Each row of a sheet's XML as it is read: fn(index, cells), index counting
// from 0 with the rows the sheet leaves out; a cell left out is null. False
// when the XML (or the member under it) is broken.
bool each_xlsx_row(QIODevice* sheet, const QStringList& strings, const std::vector<bool>& dates,
                   const std::function<void(qint64, SheetRow&)>& fn) {
    QXmlStreamReader x(sheet);
    qint64 count = 0;  // rows so far, the left-out ones included
    int next_row = 0;
    SheetRow row;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != QLatin1String("row")) continue;
        // A reference a sheet cannot hold counts as none: the row (or cell) goes next.
        int r = x.attributes().hasAttribute(QLatin1String("r")) ? x.attributes().value(QLatin1String("r")).toInt() - 1
                                                                : next_row;
        // Text that is no number turns into 0 and so into -1 here, which sends the row to the next
        // place as well.
        if (r < 0 || r >= max_rows) r = next_row;
        // count moves forward only, so fn gets strictly rising indexes even when references repeat
        // or run backwards. With rows 1 and 5 in the XML the indexes are 0 and 4; with 3 and then
        // 2 they are 2 and 3. The replay in read_xlsx depends on this order.
        if (count < r) count = r;
        next_row = r + 1;
        row.clear();
        int next_col = 0;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isEndElement() && x.name() == QLatin1String("row")) break;
            if (!x.isStartElement() || x.name() != QLatin1String("c")) continue;
            const QXmlStreamAttributes a = x.attributes();
            int c = a.hasAttribute(QLatin1String("r")) ? column_of(a.value(QLatin1String("r"))) : next_col;
            // A cell without a usable reference takes the column after the cell before it.
            if (c < 0) c = next_col;
            next_col = c + 1;
            const QString type = a.value(QLatin1String("t")).toString();
            const int style = a.value(QLatin1String("s")).toInt();
            QString raw;
            bool has = false;
            while (!x.atEnd()) {
                x.readNext();
                if (x.isEndElement() && x.name() == QLatin1String("c")) break;
                if (x.isStartElement() && x.name() == QLatin1String("v")) {
                    raw = x.readElementText();
                    has = true;
                } else if (x.isStartElement() && x.name() == QLatin1String("is")) {
                    raw = read_text_pieces(x);
                    has = true;
                } else if (x.isStartElement()) {
                    // The whole element is skipped, so a "v" nested in it cannot be taken for the
                    // cell's value.
                    x.skipCurrentElement();  // formulas and extensions
                }
            }
            core::Value v = core::Value::null();
            // A cell that has a style but no content stays null. The type says how to read the raw
            // text; for "s" it is an index into the shared strings, and an index past their end
            // gives an empty text.
            if (has) {
                if (type == QLatin1String("s"))
                    v = core::Value::text(strings.value(raw.toInt()));
                else if (type == QLatin1String("str") || type == QLatin1String("inlineStr") ||
                         type == QLatin1String("e"))
                    v = core::Value::text(raw);
                else if (type == QLatin1String("b"))
                    v = core::Value::logical(raw.trimmed() == QLatin1String("1"));
                else if (type == QLatin1String("d"))
                    v = xls_date_value(raw.replace(u'T', u' '));
                else {
                    // The default type is a number, which becomes a date when the cell's style is
                    // one. A cell without a style attribute uses style 0. Text that does not parse
                    // as a number leaves the cell null.
                    bool ok = false;
                    const double d = raw.toDouble(&ok);
                    if (ok)
                        v = (style >= 0 && size_t(style) < dates.size() && dates[size_t(style)])
                                ? serial_value(d)
                                : core::Value::number(d);
                }
            }
            // Cells the XML leaves out are filled with null: if the first cell is D, the row grows
            // to 4 with three nulls in front. The test also allows a column to come again; the
            // later cell then wins.
            if (int(row.size()) <= c) row.resize(size_t(c) + 1, core::Value::null());
            row[size_t(c)] = v;
        }
        fn(count++, row);
    }
    // fn has already had the rows before the break. In read_xlsx they went to the spool, so
    // nothing of a broken sheet reaches the sink.
    return !x.hasError();
}

// The rows of one read of a sheet kept in a file of the private temporary
// folder, in order, and read back from its start: the sheet's XML is parsed
// once, and rows wait on disk, not in memory, until the width is known.
// Each row: its index (qint64), its cell count (quint32), each cell as a
// kind (quint8, core::Value::Kind) and its content.
class RowSpool {
public:
    // Must succeed before the first put, as out_ has no device until then. QTemporaryFile deletes
    // the file when the spool goes out of scope, also after an exception.
    bool open() {
        file_.setFileTemplate(core::temp_folder() + QStringLiteral("sheet_XXXXXX.rows"));
        if (!file_.open()) return false;
        out_.setDevice(&file_);
        return true;
    }
    // The stream stores no type information, so replay has to read exactly the types written here,
    // in the same order. A new kind of value needs a case in both. Null is its kind byte with
    // nothing after it.
    void put(qint64 index, const SheetRow& row) {
        out_ << index << quint32(row.size());
        for (const core::Value& v : row) {
            const auto kind = v.kind();
            out_ << quint8(kind);
            switch (kind) {
                case core::Value::Kind::Logical: out_ << v.as_bool(); break;
                case core::Value::Kind::Number: out_ << v.as_double(); break;
                case core::Value::Kind::Character: out_ << v.as_string(); break;
                case core::Value::Kind::Date: out_ << v.julian_day(); break;
                case core::Value::Kind::DateTime: out_ << v.datetime_ms(); break;
                default: break;  // null: a sheet's cells are of the kinds above
            }
        }
    }
    // Asked once after the last put: the stream keeps its first failure, and the flush brings out
    // a full disk that buffering had hidden.
    bool written() { return out_.status() == QDataStream::Ok && file_.flush(); }
    QString error() const { return file_.errorString(); }
    // Hands every row back in order; false when the file reads back short.
    bool replay(const std::function<bool(qint64, SheetRow&)>& fn) {
        if (!file_.seek(0)) return false;
        QDataStream in(&file_);
        SheetRow row;
        while (!in.atEnd()) {
            qint64 index = 0;
            quint32 cells = 0;
            in >> index >> cells;
            row.clear();
            // The status is tested on each pass, so a damaged cell count cannot keep the loop
            // adding cells after the data has run out.
            for (quint32 i = 0; i < cells && in.status() == QDataStream::Ok; ++i) {
                quint8 kind = 0;
                in >> kind;
                switch (core::Value::Kind(kind)) {
                    case core::Value::Kind::Logical: {
                        bool b = false;
                        in >> b;
                        row.push_back(core::Value::logical(b));
                        break;
                    }
                    case core::Value::Kind::Number: {
                        double d = 0;
                        in >> d;
                        row.push_back(core::Value::number(d));
                        break;
                    }
                    case core::Value::Kind::Character: {
                        QString t;
                        in >> t;
                        row.push_back(core::Value::text(t));
                        break;
                    }
                    case core::Value::Kind::Date: {
                        qint64 jd = 0;
                        in >> jd;
                        row.push_back(core::Value::date_jd(jd));
                        break;
                    }
                    case core::Value::Kind::DateTime: {
                        qint64 ms = 0;
                        in >> ms;
                        row.push_back(core::Value::datetime_ms(ms));
                        break;
                    }
                    default: row.push_back(core::Value::null()); break;
                }
            }
            // Tested before the row is handed on, so a half-read row never gets to fn.
            if (in.status() != QDataStream::Ok) return false;
            // fn ends the replay early by returning false, which is no failure.
            if (!fn(index, row)) return true;
        }
        return true;
    }

private:
    // Declared before out_, so it is destroyed after the stream that writes to it.
    QTemporaryFile file_;
    QDataStream out_;
};

// The sheet's XML is read once as a stream, never whole: its rows wait in a
// spool file while the last row with a value and the widest row up to it
// are found, then go to the sink padded to that width.
bool read_xlsx(const QString& path, const QString& sheet_name, const SheetRowSink& sink, QString* error) {
    // Goes from the sheet's name to its relation id in workbook.xml, from the id to a target in
    // the relations part, and from there to the zip member. After strings and styles are loaded
    // the sheet is parsed once into the spool, and the sink is first called when the whole sheet
    // has proved readable.
    const QString unreadable = QStringLiteral("Файл %1 не читается как книга Excel").arg(path);
    const core::ZipReader zip(path);
    if (!zip.is_open()) {
        set_error(error, unreadable);
        return false;
    }
    QByteArray workbook, rels;
    if (!zip.read(QStringLiteral("xl/workbook.xml"), workbook) ||
        !zip.read(QStringLiteral("xl/_rels/workbook.xml.rels"), rels)) {
        set_error(error, zip.over_limit() ? bomb_text(path, zip) : unreadable);
        return false;
    }
    QString rel_id;
    for (QXmlStreamReader x(workbook); !x.atEnd();) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("sheet") &&
            x.attributes().value(QLatin1String("name")).toString().compare(sheet_name, Qt::CaseInsensitive) == 0) {
            // The attribute is matched by its local name, since the prefix before "id" is up to
            // the book. sheetId has another local name and is not caught.
            for (const QXmlStreamAttribute& a : x.attributes())
                if (a.name() == QLatin1String("id")) rel_id = a.value().toString();
            break;
        }
    }
    QString target;
    for (QXmlStreamReader x(rels); !rel_id.isEmpty() && !x.atEnd();) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("Relationship") &&
            x.attributes().value(QLatin1String("Id")) == rel_id) {
            target = x.attributes().value(QLatin1String("Target")).toString();
            break;
        }
    }
    // A target with a leading slash counts from the root of the zip, any other from xl/:
    // "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" both become
    // "xl/worksheets/sheet1.xml".
    if (target.startsWith(u'/'))
        target = target.mid(1);
    else if (!target.isEmpty())
        target = QStringLiteral("xl/") + target;
    // target is empty when the name or its relation was not found; that ends in the same message
    // as a member that does not open.
    std::unique_ptr<QIODevice> sheet = target.isEmpty() ? nullptr : zip.open_member(target);
    if (!sheet) {
        set_error(error, zip.over_limit() ? bomb_text(path, zip)
                                          : QStringLiteral("В книге %1 нет листа %2").arg(path, sheet_name));
        return false;
    }
    // A damaged string or style part reads as none, as a missing one does.
    QStringList strings;
    if (const std::unique_ptr<QIODevice> part = zip.open_member(QStringLiteral("xl/sharedStrings.xml"))) {
        bool broken = false;
        for (QXmlStreamReader x(part.get()); !x.atEnd();) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si")) strings << read_text_pieces(x);
            // Noted inside the loop because an XML error also ends it, and the reader is gone by
            // the time strings is cleared.
            broken = x.hasError();
        }
        if (broken) strings.clear();
    }
    std::vector<bool> dates;
    if (const std::unique_ptr<QIODevice> part = zip.open_member(QStringLiteral("xl/styles.xml")))
        dates = date_styles(part.get());
    // Needed because a damaged part reads as none: strings cut off by the unpacking limit would
    // otherwise pass for a book that has no strings.
    if (zip.over_limit()) {
        set_error(error, bomb_text(path, zip));
        return false;
    }

    RowSpool spool;
    if (!spool.open()) {
        set_error(error,
                  QStringLiteral("Книга %1 не прочитана: нет временного файла в %2").arg(path, core::temp_folder()));
        return false;
    }
    qint64 last = -1;  // the last row with a value
    size_t width = 0, widest = 0;
    // width takes over widest just at rows with a value, so empty cells count when a value follows
    // later. Rows of 3 cells with values, 5 empty ones and 2 with values give width 5; a closing
    // empty row of 9 cells leaves it at 5.
    const bool parsed = each_xlsx_row(sheet.get(), strings, dates, [&](qint64 index, SheetRow& row) {
        widest = std::max(widest, row.size());
        if (std::any_of(row.begin(), row.end(), [](const core::Value& v) { return !v.is_null(); })) {
            last = index;
            width = widest;
        }
        spool.put(index, row);
        core::poll_cancel();
    });
    if (!parsed) {
        set_error(error, zip.over_limit() ? bomb_text(path, zip) : unreadable);
        return false;
    }
    if (!spool.written()) {
        set_error(error,
                  QStringLiteral("Книга %1 не прочитана: временный файл не записан (%2)").arg(path, spool.error()));
        return false;
    }
    SheetRow empty(width, core::Value::null());
    qint64 next = 0;
    // Rows the XML left out are put back as empty ones: with indexes 0 and 4 in the spool the sink
    // gets 0, three empty rows and 4. The first row past last ends the replay. For a sheet without
    // values last is -1, the sink gets nothing and the read succeeds.
    const bool replayed = spool.replay([&](qint64 index, SheetRow& row) {
        if (index > last) return false;
        for (; next < index; ++next) sink(next, empty);
        row.resize(width, core::Value::null());
        sink(next++, row);
        core::poll_cancel();
        return true;
    });
    // A spool file that ends exactly between two rows replays without an error, so the count is
    // checked as well: next must have passed last.
    if (!replayed || next <= last) {
        set_error(error,
                  QStringLiteral("Книга %1 не прочитана: временный файл не читается (%2)").arg(path, spool.error()));
        return false;
    }
    return true;
}

// A file that cannot be opened counts as no zip and goes on to read_xls.
bool is_zip(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(2) == "PK";
}

QString number_text(double d) {
    QString t = QString::number(d, 'f', 10);
    // The shortest form that reads back the same number, without an exponent.
    for (int dec = 0; dec <= 10; ++dec) {
        const QString c = QString::number(d, 'f', dec);
        if (c.toDouble() == d || std::fabs(c.toDouble() - d) < 1e-9 * std::max(1.0, std::fabs(d))) {
            t = c;
            break;
        }
    }
    // Tiny negative numbers round to "-0" and would keep their sign.
    if (t == QLatin1String("-0")) t = QStringLiteral("0");
    // Pads on the left to 10 characters; a longer number keeps its full length.
    return t.rightJustified(10, u' ');
}

// Null and an empty date both become an empty text, so their columns stay in the line with nothing
// in them.
QString value_text(const core::Value& v) {
    if (v.is_null()) return {};
    if (v.is_text()) return v.as_string();
    if (v.is_numeric()) return number_text(v.as_double());
    switch (v.type_letter()) {
        case 'L': return v.as_bool() ? QStringLiteral("T") : QStringLiteral("F");
        case 'D': return v.is_empty_date() ? QString() : v.as_qdate().toString(QStringLiteral("dd.MM.yyyy"));
        case 'T':
            return v.is_empty_date() ? QString() : v.as_qdatetime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        default: return v.as_string();
    }
}

}  // namespace

bool read_sheet_rows(const QString& path, const QString& sheet_name, const SheetRowSink& row, QString* error) {
    if (!QFile::exists(path)) {
        set_error(error, QStringLiteral("Файл %1 не найден").arg(path));
        return false;
    }
    // The content decides: a workbook saved under the other extension opens too.
    return is_zip(path) ? read_xlsx(path, sheet_name, row, error) : read_xls(path, sheet_name, row, error);
}

// Holds the whole sheet in memory. Rows gathered before a failure are dropped with s, so the
// caller gets a complete sheet or none.
std::optional<Sheet> read_sheet(const QString& path, const QString& sheet_name, QString* error) {
    Sheet s;
    if (!read_sheet_rows(
            path, sheet_name, [&](qint64, const SheetRow& r) { s.rows.push_back(r); }, error))
        return std::nullopt;
    return s;
}

// The last cell is followed by a semicolon too, and the line ends in a carriage return alone. The
// text "A", the number 5 and a null give "A;", nine blanks, "5;;" and the return.
QByteArray sheet_line(const SheetRow& row) {
    QString line;
    for (const core::Value& v : row) line += value_text(v) + u';';
    line += u'\r';
    return core::to_cp1251(line);
}

// Appends the rows of the books' sheets, without their first rows, to one output and commits it at
// the end. A book that cannot be read is noted in the result and passed over, while a failure to
// write ends the run. The returns before the commit leave the target untouched.
ConvertResult convert_workbooks(const ConvertRequest& request) {
    ConvertResult result;
    if (request.target.trimmed().isEmpty()) return result;
    ui::WaitScope wait_scope;
    core::EscInterrupts esc;
    const QString target = local_path(request.target);
    const QStringList& sources = request.sub_folders ? request.found : request.marked;
    // The target is emptied first: a workbook chosen as the target would be lost unread.
    const QString target_file = QFileInfo(target).canonicalFilePath();
    for (const QString& source : sources) {
        // Canonical paths resolve links and relative parts, so the same file is recognised under
        // another spelling. The path is empty when the target does not exist yet, and then no
        // source can be it.
        if (!target_file.isEmpty() && QFileInfo(local_path(source)).canonicalFilePath() == target_file) {
            core::handle(core::Error(core::err::access_denied,
                                     QStringLiteral("Файл %1 - одна из книг, выберите другое имя").arg(target)));
            return result;
        }
    }
    // Written aside and put in place at the end: a stopped or failed run
    // leaves the target as it was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        core::handle(core::Error(core::err::access_denied, QStringLiteral("Нельзя записать файл %1").arg(target)));
        return result;
    }
    // With another mask the loop counts the files down but reads none.
    const bool workbooks = request.type_mask.trimmed().startsWith(QLatin1String("*.xls"), Qt::CaseInsensitive);
    ui::ProgressPacer pacer;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        pacer.step([&] {
            ui::prompts().wait(QStringLiteral("осталось обработать файлов -") +
                               QStringLiteral("%1").arg(qlonglong(sources.size() - i - 1), 10));
        });
        if (!workbooks) continue;
        QString error;
        // Position and line count before the book, for taking its lines back if it fails.
        const qint64 start = out.pos();
        const int lines_before = result.lines;
        bool write_failed = false, read = false;
        try {
            // The first row holds the column names.
            read = read_sheet_rows(
                local_path(sources[i]), QStringLiteral("Лист1"),
                [&](qint64 index, const SheetRow& row) {
                    // The sink cannot stop the read, so after a failed write the remaining rows
                    // are let through without effect.
                    if (index == 0 || write_failed) return;
                    const QByteArray line = sheet_line(row);
                    if (out.write(line) != line.size()) write_failed = true;
                    ++result.lines;
                },
                &error);
        } catch (const core::Error& e) {
            // read is still false here, so a thrown core::Error is treated like a plain failed
            // read. Other exceptions pass through, and the uncommitted output is discarded with
            // out.
            error = e.message();
        }
        // Looked at before read, because the read can succeed although the writing failed, and a
        // target that cannot be written concerns the whole run rather than one book.
        if (write_failed) {
            core::handle(core::Error(core::err::access_denied, QStringLiteral("Нельзя записать файл %1").arg(target)));
            return result;
        }
        // If a book breaks after 40 lines, the output is cut back to start and lines to
        // lines_before, so the next book continues right behind the last good one.
        if (!read) {
            // A book that fails half-way gives nothing: its lines are taken back.
            if (out.pos() != start && (!out.seek(start) || !out.resize(start))) {
                core::handle(
                    core::Error(core::err::access_denied, QStringLiteral("Нельзя записать файл %1").arg(target)));
                return result;
            }
            result.lines = lines_before;
            result.failed << error;
            continue;
        }
        ++result.workbooks;
    }
    // Puts the finished file in the target's place; it also fails if an earlier write went wrong.
    if (!out.commit()) {
        core::handle(core::Error(core::err::access_denied, QStringLiteral("Нельзя записать файл %1").arg(target)));
        return result;
    }
    if (!result.failed.isEmpty())
        ui::prompts().box(
            QStringLiteral("Не прочитаны книги (%1):\r").arg(result.failed.size()) + result.failed.join(u'\r'),
            QStringLiteral("сообщение"), ui::Icon::Exclamation);
    ui::prompts().wait(QStringLiteral("импорт произведен"), 2);
    return result;
}

}  // namespace filetools
