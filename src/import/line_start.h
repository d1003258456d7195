#pragma once
// Records by line start: a record begins at a line that starts with a digit,
// a letter or a date and takes in the lines up to the next such line. Its
// cells go into 40 slots; slots 31 to 40 also take the copies of amounts.
// Works on the Windows-1251 bytes as read.

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <functional>

namespace textimport {

enum class LineStart { Digit, Letter, Date };

struct LineStartRules {
    LineStart start = LineStart::Digit;
    bool back_quote = false;  // cells end at "`" (else at TAB)
    bool keep_quotes = false;  // apostrophes and double quotes stay in the lines
    bool blanks_before_test = false;  // further TAB cells lose their blanks before the letter test
};

constexpr int line_start_slots = 40;
using Slots = std::array<QByteArray, line_start_slots>;

// A letter of Windows-1251, Latin or Cyrillic.
bool is_cp1251_letter(unsigned char c);
// The line, trimmed of blanks, begins with a valid day.month.year date: one-
// or two-digit day and month, a four- or two-digit year (yy <= 49 is 20yy),
// separated by ".", "/" or "-", and no further digit right after it.
bool starts_with_date(QByteArrayView line);
// Empty or nothing but blanks and TABs.
bool is_blank_cell(QByteArrayView cell);

class RecordAssembler {
public:
    // Called with the record's slots and the line counter when the record is written.
    using Sink = std::function<void(const Slots& record, qint64 line)>;

    RecordAssembler(const LineStartRules& rules, Sink sink);

    // One line as read (no line end; at most 8192 bytes). Returns the length
    // the progress counts: the prepared line without surrounding blanks.
    qsizetype add_line(QByteArrayView raw);
    // The end of the file: the collected record is written once more, blank or not.
    void finish();

    // The lines read so far.
    qint64 lines() const { return lines_; }
    // Cells, not blank, that came after the record's last slot and were not kept.
    qint64 dropped_cells() const { return dropped_; }
    // The start test on a prepared line.
    bool starts_record(QByteArrayView prepared) const;

private:
    void reset();
    void put(int pos, QByteArrayView text);
    void split_back_quote(QByteArrayView line);
    void split_tab(QByteArrayView line);

    LineStartRules rules_;
    Sink sink_;
    Slots slots_;
    int cell_ = 1, point_ = 31, comma_ = 35;
    qint64 lines_ = 0;
    qint64 dropped_ = 0;
    QByteArray line_, work_, copy_;
};

}  // namespace textimport
