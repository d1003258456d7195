#pragma once
// The first pass of the 1С 8 conversions: an export whose postings span a
// start line and continuation lines becomes one line per posting, cells
// separated by TAB. Works on the Windows-1251 bytes: every character it looks
// at (TAB, "#", ",", ".", ":", digits, CR, LF, 0xA0) is one byte there.

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <optional>
#include <vector>

namespace textimport::onec8 {

// Receives each finished record line (without its line end).
using Sink = std::function<void(QByteArrayView)>;

// The elements of a text split at every CR and at every LF separately (CR LF
// gives an empty element between two lines); a break at the very end starts
// no element.
std::vector<QByteArrayView> split_elements(QByteArrayView text);

// ---- free-text records (the date-and-time variant)

// The stage texts of the cleaning, in the order they are shown.
const std::vector<const char*>& stage_texts();
// The cleaning's net effect: no-break spaces out, commas to points, and every
// maximal run of n TABs or "#" (counted after the no-break spaces are gone)
// to ceil(t / 2) TABs, t = n div 15 + (r = n mod 15: 0 for 0, r for 1 and 2,
// else 1).
QByteArray clean_export(QByteArrayView text);
// Every maximal run of m TABs to ceil(m / 2) TABs.
QByteArray halve_tabs(QByteArrayView s);
// Characters 2 to 21 hold exactly four "." or ":" (a date and a time).
bool is_datetime_start(QByteArrayView s);
// Characters 2 to 11 hold exactly two "." (a date).
bool is_date_start(QByteArrayView s);

// Gathers the elements of a cleaned export into records: the lines before the
// first start, then per start the counter, the date, the rest of the start
// line behind its time, and the continuation lines as they come.
class FreeTextRecords {
public:
    explicit FreeTextRecords(Sink out) : out_(std::move(out)) {}
    void element(QByteArrayView e);
    void finish();
    qint64 records() const { return counter_; }

private:
    void flush();
    Sink out_;
    QByteArray gathered_;
    qint64 counter_ = 0;
};

// ---- slot records (the date-and-time and the date variants)

enum class Start { DateTime, Date };

// The template line: the 15th element of the export's text; none when the
// text has fewer.
std::optional<QByteArray> template_line(QByteArrayView text);
// The slot count of a template line: its TABs + 10.
int slot_count(QByteArrayView template_line);
// A line as read, cleaned: one leading TAB off, commas to points, no-break
// spaces out.
QByteArray clean_line(QByteArrayView raw);

// Lays each posting into T slots: slot 1 the date, text cells from slot 2 on,
// number cells (first character a digit or "-") from slot 7 on; continuation
// lines append to the slots. A posting is written at the next start or at the
// end, also when it has its start line only; one whose slots are all blank is
// not written.
class SlotRecords {
public:
    SlotRecords(Start kind, QByteArrayView template_line, Sink out);
    int slot_total() const { return int(slots_.size()); }
    void line(QByteArrayView cleaned);  // a line after clean_line
    void finish();
    qint64 written() const { return written_; }
    // Cells whose slot lay outside 1 to T.
    qint64 dropped() const { return dropped_; }

private:
    void start_line();
    void continuation_line();
    void put(int slot, QByteArrayView cell);
    void append(int slot, QByteArrayView cell, bool hash);
    void write();
    bool slot_begins_with_digit(int slot) const;

    Start kind_;
    Sink out_;
    std::vector<QByteArray> slots_;
    std::vector<QByteArrayView> cells_;
    int p_ = 1, q_ = 0;
    bool pending_ = false;
    qint64 written_ = 0, dropped_ = 0;
    QByteArray joined_;
};

}  // namespace textimport::onec8
