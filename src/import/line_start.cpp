/*
 * Collects the lines of a text into records of 40 slots and hands each record to a sink. add_line
 * cleans a line, tests whether it starts a record, sends off the record collected so far if it
 * does, and then cuts the line into cells at TABs or back quotes. Cells fill the slots from 1
 * upwards across all lines of the record, while amounts from TAB lines are also copied to the
 * slots from 31 and from 35. finish must follow the last line, since a record is otherwise sent
 * only when the next one starts.
 */
#include "import/line_start.h"

#include "core/codepage.h"
#include "import/cells.h"

#include <QDate>

namespace textimport {

namespace {

constexpr char nbsp = char(0xA0);
constexpr int point_start = 31, comma_start = 35;
// One past the last slot: put ignores this position and advance stays on it, so a record may have
// any number of cells.
constexpr int beyond = line_start_slots + 1;  // positions stop here: later writes are dropped

struct LetterTable {
    bool letter[256] = {};
    LetterTable() {
        for (int b = 0; b < 256; ++b) {
            const char c = char(b);
            const QString s = core::from_cp1251(&c, 1);
            // A byte that does not decode to exactly one character stays a non-letter.
            if (s.size() != 1) continue;
            const QChar q = s.at(0);
            letter[b] = q.isLetter() && (q.script() == QChar::Script_Latin || q.script() == QChar::Script_Cyrillic);
        }
    }
};

const LetterTable& letters() {
    static const LetterTable t;
    return t;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool begins_with_letter(QByteArrayView s) { return !s.isEmpty() && is_cp1251_letter(uchar(s.front())); }

// Leaving b at 0 means there is no second character to remove.
QByteArray without(QByteArrayView s, char a, char b = 0) {
    QByteArray out;
    out.reserve(s.size());
    for (char c : s)
        if (c != a && (b == 0 || c != b)) out.append(c);
    return out;
}

QByteArray without_nbsp(QByteArrayView s) { return without(s, nbsp); }

int advance(int pos) { return pos < beyond ? pos + 1 : beyond; }

// Digits at s[i..]: count of them (at most `most`), value into v.
int digits(QByteArrayView s, qsizetype i, int most, int& v) {
    int n = 0;
    v = 0;
    while (i + n < s.size() && n < most && is_digit(s[i + n])) v = v * 10 + (s[i + n++] - '0');
    return n;
}

bool date_separator(char c) { return c == '.' || c == '/' || c == '-'; }

}  // namespace

bool is_cp1251_letter(unsigned char c) { return letters().letter[c]; }

bool is_blank_cell(QByteArrayView cell) {
    for (char c : cell)
        if (c != ' ' && c != '\t') return false;
    return true;
}

// For example "5/3/24 text" is read as 5 March 2024, and "1.2.50" as 1 February 1950. The two
// separators need not be the same.
bool starts_with_date(QByteArrayView line) {
    const QByteArrayView s = trim_blanks(line);
    qsizetype i = 0;
    int day = 0, month = 0, year = 0;
    int n = digits(s, i, 2, day);
    if (n == 0) return false;
    i += n;
    if (i >= s.size() || !date_separator(s[i])) return false;
    n = digits(s, ++i, 2, month);
    if (n == 0) return false;
    i += n;
    if (i >= s.size() || !date_separator(s[i])) return false;
    n = digits(s, ++i, 4, year);
    i += n;
    if (n == 2)
        year += year <= 49 ? 2000 : 1900;
    else if (n != 4)
        return false;
    // The year reading stops after 4 digits, so "12.05.20245" is turned down here.
    if (i < s.size() && is_digit(s[i])) return false;
    return QDate::isValid(year, month, day);
}

RecordAssembler::RecordAssembler(const LineStartRules& rules, Sink sink) : rules_(rules), sink_(std::move(sink)) {
    reset();
}

// Empties the record only; the line and dropped cell counters run on over the whole input.
void RecordAssembler::reset() {
    for (QByteArray& s : slots_) s.clear();
    cell_ = 1;
    point_ = point_start;
    comma_ = comma_start;
}

// Copies the bytes, because the views passed in point into line_ or work_, which are overwritten
// by later cells and lines.
void RecordAssembler::put(int pos, QByteArrayView text) {
    if (pos >= 1 && pos <= line_start_slots) slots_[size_t(pos - 1)] = text.toByteArray();
}

// Digit and Letter look at the very first byte, so a leading blank prevents a start; Date trims
// blanks first.
bool RecordAssembler::starts_record(QByteArrayView line) const {
    switch (rules_.start) {
        case LineStart::Digit: return !line.isEmpty() && is_digit(line.front());
        case LineStart::Letter: return begins_with_letter(line);
        case LineStart::Date: return starts_with_date(line);
    }
    return false;
}

qsizetype RecordAssembler::add_line(QByteArrayView raw) {
    ++lines_;
    // Prepare the line.
    line_.clear();
    line_.reserve(raw.size());
    for (char c : raw) {
        if (!rules_.keep_quotes && (c == '\'' || c == '"')) continue;
        if (!rules_.back_quote && c == back_quote) continue;
        line_.append(c);
    }
    QByteArrayView line(line_);
    // Only one leading TAB is cut, and trailing blanks go only along with it. The start test then
    // sees the character after the TAB. The bound of 1 keeps the length from going negative when
    // nothing but blanks follows.
    if (!line.isEmpty() && line.front() == tab) {
        qsizetype end = line.size();
        while (end > 1 && line[end - 1] == ' ') --end;
        line = line.sliced(1, end - 1);
    }
    const qsizetype counted = trim_blanks(line).size();
    if (starts_record(line)) {
        // The record goes out before this line touches the slots. A record whose first slot is
        // blank is not sent, which covers the state before the first start line. The counter
        // passed along already includes the line that opens the next record.
        if (!is_blank_cell(slots_[0])) sink_(slots_, lines_);
        reset();
    }
    if (rules_.back_quote)
        split_back_quote(line);
    else
        split_tab(line);
    return counted;
}

void RecordAssembler::finish() { sink_(slots_, lines_); }

void RecordAssembler::split_back_quote(QByteArrayView line) {
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = line.indexOf(back_quote, from);
        const QByteArrayView cell = line.sliced(from, (at < 0 ? line.size() : at) - from);
        put(cell_, cell);
        // A blank cell is stored but not stepped over, so the next cell overwrites it: "a", a
        // blank cell and "b" end in slots 1 and 2.
        if (!is_blank_cell(cell)) {
            if (cell_ > line_start_slots) ++dropped_;
            cell_ = advance(cell_);
        }
        if (at < 0) break;
        from = at + 1;
    }
}

void RecordAssembler::split_tab(QByteArrayView line) {
    const qsizetype tabs = line.count(tab);
    // Unlike a blank cell between TABs, a line without TABs takes a slot even when it is empty.
    if (tabs == 0) {
        if (cell_ > line_start_slots && !is_blank_cell(line)) ++dropped_;
        put(cell_, line);
        cell_ = advance(cell_);
        return;
    }
    qsizetype from = 0;
    for (int k = 0;; ++k) {
        const qsizetype at = line.indexOf(tab, from);
        const QByteArrayView cell = line.sliced(from, (at < 0 ? line.size() : at) - from);
        from = at + 1;
        if (is_blank_cell(cell)) {
            put(cell_, cell);  // the next cell takes its place
        } else {
            if (cell_ > line_start_slots) ++dropped_;
            if (k == 0) {
                // A first cell with a point that does not begin with a letter is closed up: "1
                // 234.50" becomes "1234.50".
                if (!begins_with_letter(cell) && cell.contains('.'))
                    put(cell_, without(cell, nbsp, ' '));
                else
                    put(cell_, cell);
            } else if (k == 1 && tabs >= 2) {
                if (begins_with_letter(cell)) {
                    put(cell_, cell);
                } else {
                    work_ = without(cell, ' ');
                    work_.replace(',', '.');
                    put(cell_, work_.contains('.') ? without_nbsp(work_) : work_);
                }
            } else {
                // A further cell: its amount goes to the amount area too.
                bool amount = !begins_with_letter(cell);
                // Decides how " Abc" is taken: with the rule it is a letter cell, without it an
                // amount, because the blank is then the first character tested.
                if (rules_.blanks_before_test) {
                    work_ = without(cell, ' ');
                    amount = !begins_with_letter(work_);
                } else if (amount) {
                    work_ = without(cell, ' ');
                }
                if (!amount) {
                    put(cell_, rules_.blanks_before_test ? QByteArrayView(work_) : cell);
                } else {
                    put(cell_, work_);
                    const bool point = work_.contains('.');
                    // "1500,25" keeps its comma in its own slot and goes as "1500.25" to the slots
                    // from 35. Amounts with a point, or with neither mark, go to the slots from
                    // 31. Ordinary cells that reach these slots share them, and the latest write
                    // stays.
                    if (!point && work_.contains(',')) {
                        copy_ = work_;
                        copy_.replace(',', '.');
                        put(comma_, without_nbsp(copy_));
                        comma_ = advance(comma_);
                    } else {
                        put(point_, without_nbsp(work_));
                        point_ = advance(point_);
                    }
                    // No-break spaces leave the cell's own slot only when it holds a point; the
                    // copies lose them in either case. This must run before cell_ moves on.
                    if (point) put(cell_, without_nbsp(work_));
                }
            }
            cell_ = advance(cell_);
        }
        if (at < 0) break;
    }
}

}  // namespace textimport
