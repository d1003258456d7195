#pragma once
// Journals of postings whose records run over several lines: the lines are
// gathered into records (each opened by a line dated within the period),
// every record is split at its account item into a left part (the date and
// the cells before the item), a right part (the item and what follows) and a
// quantity part ("Количество" and what follows), and the parts go to text
// files in the working folder for loading.

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QString>
#include <functional>

namespace tables {
class Cursor;
class Session;
}  // namespace tables

namespace textimport {

// ---- the pieces, on Windows-1251 bytes

// A line as the gathering takes it: leading TABs cut, '#' as TAB, runs of n
// TABs made ceil(n/2), double quotes and no-break spaces removed.
QByteArray clean_journal_line(const QByteArray& line);

// A record's text with every run of n marks ('#' or TAB) made ceil(n/2) TABs.
QByteArray normalise_record(const QByteArray& text);

struct RecordParts {
    QByteArray left, right, quantity;
    // No account item, or one that holds a comma: the record is all left part.
    bool whole = false;
};
RecordParts split_record(const QByteArray& text);

// Gathers records from the cleaned lines: a line with a date within the
// period opens a record, other lines join the open one.
class JournalGatherer {
public:
    using Finished = std::function<void(const QByteArray& text)>;
    JournalGatherer(QDate begin, QDate end, bool datetime, Finished finished);
    // The line's date as text ("" when it has none).
    QString feed(const QByteArray& raw_line);
    void finish();

private:
    QDate begin_, end_;
    bool datetime_;
    Finished finished_;
    QByteArray open_;
    bool is_open_ = false;
};

// The line date of a cleaned line (null when it has none).
QDate journal_line_date(const QByteArray& cleaned, bool datetime);

// ---- the files

// Lines of a file at CR, LF or CR LF, empty ones left out, with no length
// limit; read in blocks, so the file is never held whole. Error(1) for a
// missing file, Error(1705) for one that cannot be read.
class JournalLines {
public:
    explicit JournalLines(const QString& path);
    bool next(QByteArray& line);  // false at the end

private:
    QFile file_;
    QByteArray buf_;
    qsizetype pos_ = 0;
    bool done_ = false;
};

struct JournalFiles {
    QString record, left, right, marked, quantity;  // in the order they are made
    void erase_to_trash(bool with_wait_messages) const;
};

struct JournalSplit {
    JournalFiles files;
    // Columns: left (record number included), right cells, quantity cells;
    // each the largest over all written records.
    int lalen = 1, lalen2 = 0, lalen3 = 0;
    qint64 records = 0;  // finished (the record numbers)
    qint64 written = 0;  // lines in each part file
    qint64 whole_left = 0;  // written whole as left part
    // The longest piece of each part file's lines (record numbers included), in bytes.
    int longest_left = 1, longest_right = 1, longest_quantity = 1;
};

struct JournalInput {
    QString path;  // the export
    QString folder;  // where the five files go (Linux path with "/")
    QDate begin, end;  // both included
    bool datetime = false;
};

// Reads the export and writes the five files; the work table TK (one row per
// finished record) is made in `session` and left open for the caller to
// close. Throws core::Error when the export cannot be read: the five files
// then exist, empty.
JournalSplit split_journal(const JournalInput& in, tables::Session& session, tables::Cursor** tk = nullptr);

}  // namespace textimport
