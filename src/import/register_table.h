#pragma once
// The accounting register export: records begin at a line whose first cell
// is a date inside the period and run on over the following lines. What the
// local and the server register imports share: the line preparation, the
// date test, the cell classifier, the measuring pass and the placing of
// cells into the date-and-amount columns c_ss1..c_ss9 and the text columns
// pole1..poleN. Works on the Windows-1251 bytes as read.

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <functional>
#include <vector>

namespace textimport {

// Julian days; 0 is the empty date. An empty end admits nothing, an empty
// begin bounds the period from above only.
struct RegisterPeriod {
    qint64 begin = 0, end = 0;
    bool contains(qint64 day) const { return day != 0 && end != 0 && day <= end && (begin == 0 || day >= begin); }
};

constexpr int register_ss_columns = 9;
constexpr int register_max_poles = 20;
constexpr int register_max_width = 160;

// Blanks trimmed, quotes of the three kinds removed, commas made points, TABs
// trimmed at the end and then at the start, one leading blank dropped.
QByteArray prepare_register_line(QByteArrayView raw);

// The date of a first cell: more than ten characters (trimmed) are read as a
// date with a time of day, else as day.month.year ("." "/" or "-", one or two
// digit day and month, four or two digit year). 0 when it is no date.
qint64 register_date(QByteArrayView first_cell);

// The classifier: the cell without TABs, blanks and no-break spaces, and its
// class (numeric-like: digits, points and a leading minus only, or at most
// three characters). An empty value is neither class.
enum class CellClass { Empty, Numeric, Text };
QByteArray analiz3(QByteArrayView cell, CellClass& cls);

// Without TABs and blanks; no-break spaces stay.
QByteArray compact_cell(QByteArrayView cell);

// Splits at every TAB; an empty line gives no cell.
void split_register_cells(QByteArrayView line, std::vector<QByteArrayView>& out);

// The record shape of the measuring pass.
struct RegisterShape {
    qint64 most_lines = 0, most_cells = 0;
    int longest = 0;
    int pole_count() const { return int(std::min<qint64>(most_cells, register_max_poles)); }
    int pole_width() const { return std::min(longest, register_max_width); }
};

class ShapeMeter {
public:
    ShapeMeter(RegisterPeriod period, bool trim_cells) : period_(period), trim_(trim_cells) {}
    // One prepared line (the pass trims it of blanks before splitting).
    // Returns the length the progress counts.
    qsizetype add_line(QByteArrayView prepared);
    RegisterShape finish();

private:
    void close_record();
    RegisterPeriod period_;
    bool trim_;
    RegisterShape shape_;
    qint64 lines_ = 0, cells_ = 0;
    std::vector<QByteArrayView> split_;
};

// One record as placed: poles[1..pole count] and ss[1..9] (index 0 unused).
struct RegisterRecord {
    qint64 num = 0;  // 0 for the lines before the first record
    std::vector<QByteArray> poles;
    std::array<QByteArray, register_ss_columns + 1> ss;
};

struct PlacerRules {
    int pole_count = 0;
    RegisterPeriod period;
    // The server variant: cells as split (the line trimmed before), the first
    // cell placed as written, continuation texts from cell 2 on.
    bool server = false;
};

class RegisterPlacer {
public:
    // Called with each record once its last line has been read.
    using Sink = std::function<void(const RegisterRecord&)>;
    RegisterPlacer(const PlacerRules& rules, Sink sink);

    // One prepared line. Returns true when it started a record.
    bool add_line(QByteArrayView prepared);
    // The end of the file: the last record goes to the sink. With `always`
    // the sink is called even when no record started (num 0, empty cells).
    void finish(bool always = false);

    qint64 records() const { return num_; }
    bool pole_used(int n) const { return n >= 1 && n < int(pole_used_.size()) && pole_used_[size_t(n)]; }
    bool ss_used(int n) const { return n >= 1 && n <= register_ss_columns && ss_used_[size_t(n)]; }

private:
    void start_record();
    void put_ss(const QByteArray& value);
    void put_pole(int n, QByteArrayView value);

    PlacerRules rules_;
    Sink sink_;
    RegisterRecord rec_;
    bool in_record_ = false;
    qint64 num_ = 0;
    int cells_ = 0;  // cells of the record so far
    int pos_ = 1;  // numeric position
    std::vector<char> pole_used_;
    std::array<char, register_ss_columns + 1> ss_used_{};
    std::vector<QByteArrayView> split_;
};

}  // namespace textimport
