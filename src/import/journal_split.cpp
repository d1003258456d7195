/*
 * Cuts a journal export into numbered records and writes the parts of each to text files and to
 * the table TK. split_journal pulls lines from JournalLines and feeds them to JournalGatherer,
 * which joins them and hands each closed record to the finished callback; there split_record cuts
 * it, and the Writers and the TK appender take the results. The record number goes out with each
 * part, so the parts of one record can be matched again. The gatherer must finish before the
 * writers are flushed, and the writers must be closed before the left file is read back to make
 * the marked one.
 */
#include "import/journal_split.h"

#include "core/cancel.h"
#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "core/unique_name.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

#include <QFile>
#include <memory>

namespace textimport {

namespace {

constexpr char tab = '\t';
const QByteArray k_quantity = core::to_cp1251(QStringLiteral("Количество"));

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Appends a run of n TABs as ceil(n/2).
void put_run(QByteArray& out, qsizetype n) {
    // Rounding up keeps at least one TAB for any run: 1 and 2 give 1, 3 and 4 give 2.
    for (qsizetype i = 0; i < (n + 1) / 2; ++i) out.append(tab);
}

// The longest piece between TABs.
int longest_piece(QByteArrayView text) {
    qsizetype most = 0, run = 0;
    for (char c : text) {
        if (c == tab) {
            run = 0;
        } else if (++run > most) {
            most = run;
        }
    }
    // The cap keeps the narrowing to int in range for a piece of any length.
    return int(std::min<qsizetype>(most, 1 << 20));
}

// Non-empty pieces between TABs.
int cells(QByteArrayView text) {
    int n = 0;
    bool in = false;
    for (char c : text) {
        if (c == tab) {
            in = false;
        } else if (!in) {
            in = true;
            // Counted on entering a piece, so neighbouring TABs add nothing: "a", TAB, TAB, "b"
            // gives 2.
            ++n;
        }
    }
    return n;
}

QString percent(qint64 done, qint64 total, int decimals) {
    return QString::number(total > 0 ? 100.0 * double(done) / double(total) : 0.0, 'f', decimals);
}

// A full extra pass over the file, made only to have a total for the progress text. It uses
// JournalLines so that empty lines are left out here just as in the real pass.
qint64 count_lines(const QString& path) {
    JournalLines in(path);
    QByteArray l;
    qint64 n = 0;
    while (in.next(l)) ++n;
    return n;
}

// Gathers output into blocks of about 64 KB. A failed write throws from put or flush but is
// swallowed in the destructor, so flush must be called before the object goes, or the error of the
// last block is lost.
class Writer {
public:
    explicit Writer(const QString& path) : file_(path) {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw core::Error(core::err::access_denied, QStringLiteral("Файл не может быть создан: ") + path);
    }
    void put(const QByteArray& bytes) {
        buf_ += bytes;
        if (buf_.size() >= (1 << 16)) flush();
    }
    void flush() {
        if (buf_.isEmpty()) return;
        if (file_.write(buf_) != buf_.size())
            throw core::Error(core::err::access_denied, QStringLiteral("Ошибка записи файла: ") + file_.fileName());
        buf_.clear();
    }
    ~Writer() {
        // An exception leaving a destructor ends the program, and this one also runs while another
        // error is unwinding.
        try {
            flush();
        } catch (const core::Error&) {}
    }

private:
    QFile file_;
    QByteArray buf_;
};

}  // namespace

JournalLines::JournalLines(const QString& path) : file_(path) {
    if (!file_.open(QIODevice::ReadOnly))
        throw core::Error(file_.exists() ? core::err::access_denied : core::err::file_not_found,
                          QStringLiteral("Файл не может быть прочитан: ") + path);
}

// Needs no state for CR LF: the line end is left in the buffer and skipped at the start of the
// next call, even when CR and LF fall into different blocks.
bool JournalLines::next(QByteArray& line) {
    for (;;) {
        while (pos_ < buf_.size() && (buf_[pos_] == '\r' || buf_[pos_] == '\n')) ++pos_;
        qsizetype end = pos_;
        while (end < buf_.size() && buf_[end] != '\r' && buf_[end] != '\n') ++end;
        // A piece that runs to the end of the buffer may go on in the next block, so it counts as
        // a line only once the file is used up. This is also how a last line without a line end is
        // returned.
        if (end < buf_.size() || (done_ && end > pos_)) {
            line = buf_.mid(pos_, end - pos_);
            pos_ = end;
            return true;
        }
        if (done_) return false;
        // Drops what was already returned and keeps the unfinished tail, which is then scanned
        // again together with the new block.
        buf_.remove(0, pos_);
        pos_ = 0;
        const QByteArray more = file_.read(1 << 20);
        if (file_.error() != QFileDevice::NoError)
            throw core::Error(core::err::access_denied, QStringLiteral("Ошибка чтения файла: ") + file_.fileName());
        if (more.isEmpty()) done_ = true;
        buf_ += more;
    }
}

QByteArray clean_journal_line(const QByteArray& line) {
    QByteArrayView s(line);
    // Leading TABs go when the first non-empty cell holds more than blanks:
    // as many characters as there are TABs after the leading blanks.
    // Leading TABs go from a line that holds more than blanks and TABs.
    bool real = false;
    for (char c : s)
        if (c != ' ' && c != tab) real = true;
    if (real) {
        qsizetype b = 0;
        while (b < s.size() && s[b] == ' ') ++b;
        qsizetype tabs = 0;
        while (b + tabs < s.size() && s[b + tabs] == tab) ++tabs;
        s = s.sliced(std::min(tabs, s.size()));
    }
    // The runs are shortened before the quotes go. An empty quoted cell, TAB, two quotes, TAB, is
    // two runs of one and stays two TABs; with the quotes removed first it would be one run of two
    // and shrink to a single TAB.
    QByteArray out = normalise_record(s.toByteArray());
    out.removeIf([](char c) { return c == '"' || c == '\xA0'; });
    return out;
}

QByteArray normalise_record(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    qsizetype run = 0;
    for (char c : text) {
        // Marks are only counted here; the run is written when the next other character, or the
        // end of the text, closes it.
        if (c == tab || c == '#') {
            ++run;
            continue;
        }
        if (run) {
            put_run(out, run);
            run = 0;
        }
        out.append(c);
    }
    if (run) put_run(out, run);
    return out;
}

QDate journal_line_date(const QByteArray& cleaned, bool datetime) {
    const qsizetype t = cleaned.indexOf(tab);
    // The date must be a whole first cell, so a line without any TAB has none.
    if (t < 0) return {};
    const QString first = core::from_cp1251(cleaned.left(t)).trimmed();
    if (first.isEmpty() || !first[0].isDigit() || first.size() > 40) return {};
    if (datetime) {
        const core::Value v = core::ctot(first);
        return v.is_empty_date() ? QDate() : v.as_qdatetime().date();
    }
    const core::Value v = core::ctod(first);
    return v.is_empty_date() ? QDate() : v.as_qdate();
}

// Example with cells "01.02.2024", "Text", "51", "100": "51" is the item, left becomes the first
// two cells, and right becomes TAB, "51", TAB, "100". The first cell is never tried because the
// search starts at the first TAB, and the last is not because an item needs a TAB after it.
RecordParts split_record(const QByteArray& text) {
    RecordParts p;
    // The account item: the first cell from the second on, not the last one,
    // that begins with a digit and is 2 to 6 characters long.
    qsizetype item = -1, item_end = -1;
    qsizetype t = text.indexOf(tab);
    while (t >= 0) {
        const qsizetype next = text.indexOf(tab, t + 1);
        if (next < 0) break;
        const qsizetype len = next - t - 1;
        if (len >= 2 && len <= 6 && is_digit(text[t + 1])) {
            item = t + 1;
            item_end = next;
            break;
        }
        t = next;
    }
    // Only the first cell that fits is judged. If it is something like "12,50", the search does
    // not go on to a later cell and the record stays whole.
    if (item < 0 || QByteArrayView(text).sliced(item, item_end - item).contains(',')) {
        p.whole = true;
        p.left = text;
        return p;
    }
    // The TABs before the item go to the right part, so a right part that was cut off always
    // begins with a TAB. split_journal relies on this when it puts the number in front.
    qsizetype l = item;
    while (l > 0 && text[l - 1] == tab) --l;
    p.left = text.left(l);
    p.right = text.mid(l);
    const qsizetype q = p.right.indexOf(k_quantity);
    if (q >= 0) {
        const QByteArrayView rest = QByteArrayView(p.right).sliced(q + k_quantity.size());
        bool more = false;
        for (char c : rest)
            if (c != ' ' && c != tab && c != '\r' && c != '\n') more = true;
        // The word with nothing but blanks after it is no quantity part and stays in the right
        // part.
        if (more) {
            p.quantity = k_quantity + tab + rest.toByteArray();
            p.right.truncate(q);
        }
    }
    return p;
}

JournalGatherer::JournalGatherer(QDate begin, QDate end, bool datetime, Finished finished)
    : begin_(begin), end_(end), datetime_(datetime), finished_(std::move(finished)) {}

// Lines before the first one dated within the period are dropped, since no record is open yet. A
// line dated outside the period does not close the open record but joins it.
QString JournalGatherer::feed(const QByteArray& raw_line) {
    const QByteArray line = clean_journal_line(raw_line);
    const QDate d = journal_line_date(line, datetime_);
    if (d.isValid() && d >= begin_ && d <= end_) {
        finish();
        open_ = line;
        is_open_ = true;
    } else if (is_open_) {
        if (line.contains(tab)) {
            // Joined lines carry '#' instead of TAB until normalise_record turns the marks back:
            // "a", TAB, "b" followed by the line "c", TAB, "d" is held as a, TAB, b#c#d and ends
            // as four cells.
            QByteArray l = line;
            l.replace(tab, '#');
            open_ += '#' + l;
        } else {
            // A line without TABs becomes a single cell in braces, which tells it from the cells
            // of a tabular line.
            open_ += "#{" + line.trimmed() + '}';
        }
    }
    return d.isValid() ? core::dtoc(core::Value::date(d)) : QString();
}

// Closes the open record. feed calls it when the next record opens, but nothing follows the last
// one, so the caller must call it after the last line. A second call does nothing.
void JournalGatherer::finish() {
    if (!is_open_) return;
    is_open_ = false;
    if (!open_.trimmed().isEmpty()) finished_(open_);
    open_.clear();
}

void JournalFiles::erase_to_trash(bool with_wait_messages) const {
    const QString all[] = {record, left, right, marked, quantity};
    // Must equal the number of names in the array above; it counts down for empty names too.
    int left_to_go = 5;
    for (const QString& f : all) {
        if (with_wait_messages)
            ui::prompts().wait(QStringLiteral("ждите, закрываю промежуточные файлы\rосталось %1").arg(left_to_go));
        --left_to_go;
        if (f.isEmpty()) continue;
        try {
            core::delete_to_trash(f);
        } catch (const core::Error&) {
            // A file that cannot go stays in the working folder.
        }
    }
}

JournalSplit split_journal(const JournalInput& in, tables::Session& session, tables::Cursor** tk_out) {
    ui::Prompts& ui = ui::prompts();
    JournalSplit r;
    // 1: the five part files
    ui.wait(QStringLiteral("ждите,идет экспорт в файл "));
    core::set_default_folder(in.folder);
    QString* names[] = {&r.files.record, &r.files.left, &r.files.right, &r.files.marked, &r.files.quantity};
    // The names are appended straight to the folder, so the folder must end with its separator.
    // Creating the files before the export is opened is what leaves them in place, empty, when it
    // cannot be read.
    for (QString* n : names) {
        *n = in.folder + core::unique_name() + QStringLiteral(".txt");
        core::write_file_bytes(*n, {});
    }
    const QString tk_alias = QStringLiteral("TK");
    tables::Cursor& tk =
        session.create_cursor(tk_alias, {tables::make_field("Work", 'M', 4), tables::make_field("WORK2", 'M', 4),
                                         tables::make_field("WORK3", 'M', 4), tables::make_field("work4", 'M', 4),
                                         tables::make_field("nrows2", 'N', 10), tables::make_field("nrows3", 'N', 10),
                                         tables::make_field("nrows4", 'N', 10)});
    // Handed out before any reading, so the caller can close TK even if an exception follows.
    if (tk_out) *tk_out = &tk;

    // 2 to 5: the journal read and split
    const qint64 total = count_lines(in.path);
    JournalLines lines(in.path);
    {
        // The block ends the writers' lives, and so closes the files, before the left file is
        // opened again below.
        Writer record(r.files.record), left(r.files.left), right(r.files.right), quantity(r.files.quantity);
        tables::Cursor::Appender tk_rows(tk);
        auto finished = [&](const QByteArray& gathered) {
            // Each line was normalised on its own already; this pass turns the joining '#' marks
            // into TABs and shortens runs again, so 4 TABs in a line end as 2 and then 1.
            const QByteArray text = normalise_record(gathered);
            const QByteArray num = QByteArray::number(++r.records);
            const QByteArray work = num + tab + text;
            const RecordParts p = split_record(text);
            if (p.whole) ++r.whole_left;
            const QByteArray lline = num + tab + p.left + "\r\n";
            // No TAB after the number, because the right part brings its own. For a whole record
            // the line is the number alone, so each part file still gets one line per record.
            const QByteArray rline = num + p.right + "\r\n";
            const QByteArray qline = num + tab + p.quantity + "\r\n";
            tk_rows.add({core::Value::memo(core::from_cp1251(work)), core::Value::memo(core::from_cp1251(lline)),
                         core::Value::memo(core::from_cp1251(rline)), core::Value::memo(core::from_cp1251(qline)),
                         core::Value::number(double(lline.count(tab)), 10, 0),
                         core::Value::number(double(rline.count(tab)), 10, 0),
                         core::Value::number(double(qline.count(tab)), 10, 0)});
            record.put(work + "\r\n");
            quantity.put(qline);
            right.put(rline);
            left.put(lline);
            ++r.written;
            // Cells are one more than the TABs, and the record number adds another: a left part
            // with 1 TAB needs 3 columns.
            r.lalen = std::max(r.lalen, int(p.left.count(tab)) + 2);
            r.lalen2 = std::max(r.lalen2, cells(p.right));
            r.lalen3 = std::max(r.lalen3, cells(p.quantity));
            r.longest_left = std::max({r.longest_left, longest_piece(p.left), int(num.size())});
            r.longest_right = std::max({r.longest_right, longest_piece(p.right), int(num.size())});
            r.longest_quantity = std::max({r.longest_quantity, longest_piece(p.quantity), int(num.size())});
        };
        JournalGatherer gather(in.begin, in.end, in.datetime, finished);
        ui::ProgressPacer pace;
        QByteArray line;
        for (qint64 k = 1; lines.next(line); ++k) {
            const QString date = gather.feed(line);
            if (pace.due()) {
                ui.wait(QStringLiteral("Первый этап,осталось отработать записей %1\rв % %2\rобработка даты %3")
                            .arg(total - k)
                            .arg(percent(k, total, 2), date));
                core::poll_cancel();
            }
        }
        // Hands over the last record, so it must come before the flushes.
        gather.finish();
        tk_rows.flush();
        record.flush();
        left.flush();
        right.flush();
        quantity.flush();
    }

    // 6: the counts were taken as the records were written.
    ui.wait(QStringLiteral("идет подсчет колва столбцов в таблице"));
    ui.wait(QStringLiteral("идет выборка максимальных значений по колву столбцов в таблице"));

    // 7: every left cell marked as text, so that an empty one keeps its place.
    {
        JournalLines src(r.files.left);
        Writer marked(r.files.marked);
        ui::ProgressPacer pace;
        QByteArray l;
        for (qint64 k = 1; src.next(l); ++k) {
            if (pace.due()) ui.wait(QStringLiteral("идет преобразование информации\r") + percent(k, r.written, 2));
            // Number 7 with the cells "A" and an empty one becomes TAB, TAB, "7, TAB, "A, TAB, ".
            // The quote is opened and never closed.
            QByteArray out = "\t";
            for (const QByteArray& cell : l.split(tab)) {
                out += "\t\"";
                QByteArray c = cell;
                c.replace('"', QByteArray());
                out += c;
            }
            marked.put(out + "\r\n");
        }
        marked.flush();
    }
    return r;
}

}  // namespace textimport
