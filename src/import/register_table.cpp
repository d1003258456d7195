/*
 * Turns the lines of a tab-separated register into records and works out their shape. Once
 * prepared, a line is split into cells and its first cell is tested for a date inside the period:
 * such a line starts a record, other lines continue the one before. ShapeMeter uses this to find
 * the largest record and the longest cell. RegisterPlacer applies the same test and sends
 * numeric-like cells to ss and texts to poles. Both count cells through all lines of a record,
 * which ties the measured pole count to the numbers the placer gives.
 */
#include "import/register_table.h"

#include "import/cells.h"

#include <QDate>

namespace textimport {

namespace {

// The cast keeps the constant a char, so it compares equal to the byte read from a line even where
// char is signed.
constexpr char nbsp = char(0xA0);

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_date_separator(char c) { return c == '.' || c == '/' || c == '-'; }

// Up to `most` digits from i; their count.
int read_digits(QByteArrayView s, qsizetype i, int most, int& value) {
    int n = 0;
    value = 0;
    while (n < most && i + n < s.size() && is_digit(s[i + n])) {
        value = value * 10 + (s[i + n] - '0');
        ++n;
    }
    return n;
}

// A date at the start of s; the julian day and the characters it took.
qint64 leading_date(QByteArrayView s, qsizetype& used) {
    // Zero means no date, and used is written only on success, so a caller must test the day
    // before relying on it.
    qsizetype i = 0;
    int day = 0, month = 0, year = 0;
    int n = read_digits(s, i, 2, day);
    if (n == 0) return 0;
    i += n;
    if (i >= s.size() || !is_date_separator(s[i])) return 0;
    // The second separator must repeat the first: 01.02.2024 passes, 01.02/2024 does not.
    const char sep = s[i];
    n = read_digits(s, ++i, 2, month);
    if (n == 0) return 0;
    i += n;
    if (i >= s.size() || s[i] != sep) return 0;
    n = read_digits(s, ++i, 4, year);
    i += n;
    // Two-digit years split at 49: 49 becomes 2049 and 50 becomes 1950. A year of one or three
    // digits is refused.
    if (n == 2)
        year += year <= 49 ? 2000 : 1900;
    else if (n != 4)
        return 0;
    if (!QDate::isValid(year, month, day)) return 0;
    used = i;
    return QDate(year, month, day).toJulianDay();
}

// hh:mm or hh:mm:ss filling the whole of s.
bool is_time_of_day(QByteArrayView s) {
    qsizetype i = 0;
    int h = 0, m = 0, sec = 0;
    int n = read_digits(s, i, 2, h);
    if (n == 0) return false;
    i += n;
    if (i >= s.size() || s[i] != ':') return false;
    n = read_digits(s, ++i, 2, m);
    if (n != 2) return false;
    i += n;
    if (i < s.size()) {
        if (s[i] != ':') return false;
        n = read_digits(s, ++i, 2, sec);
        if (n != 2) return false;
        i += n;
    }
    // The whole text must be used up, so 10:15 passes while 10:15x and 24:00 fail.
    return i == s.size() && h < 24 && m < 60 && sec < 60;
}

}  // namespace

// Quotes go before the TABs are trimmed, so a TAB that stood just inside a quote at either end is
// trimmed as well. Losing the leading TABs also means that cell 1 of the result is the first cell
// with something in it.
QByteArray prepare_register_line(QByteArrayView raw) {
    const QByteArrayView t = trim_blanks(raw);
    QByteArray out;
    out.reserve(t.size());
    for (char c : t) {
        if (c == '\'' || c == '"' || c == '`') continue;
        out.append(c == ',' ? '.' : c);
    }
    qsizetype b = 0, e = out.size();
    while (e > b && out[e - 1] == tab) --e;
    while (b < e && out[b] == tab) ++b;
    if (b < e && out[b] == ' ') ++b;
    if (b > 0 || e < out.size()) out = out.sliced(b, e - b);
    return out;
}

qint64 register_date(QByteArrayView first_cell) {
    const QByteArrayView s = trim_blanks(first_cell);
    qsizetype used = 0;
    const qint64 day = leading_date(s, used);
    if (day == 0) return 0;
    // Ten characters is the length of dd.mm.yyyy. Up to there the date must fill the cell, so
    // "1.2.24 x" gives 0.
    if (s.size() <= 10) return used == s.size() ? day : 0;
    // A date with a time of day after blanks or a "T".
    qsizetype i = used;
    if (i < s.size() && s[i] == 'T')
        ++i;
    else
        while (i < s.size() && s[i] == ' ') ++i;
    // Without a "T" or a blank after the date the cell is refused; 01.02.20245 ends here, since
    // only four year digits were taken.
    if (i == used) return 0;
    return is_time_of_day(s.sliced(i)) ? day : 0;
}

QByteArray analiz3(QByteArrayView cell, CellClass& cls) {
    QByteArray v;
    v.reserve(cell.size());
    for (char c : cell)
        if (c != tab && c != ' ' && c != nbsp) v.append(c);
    if (v.isEmpty()) {
        cls = CellClass::Empty;
        return v;
    }
    bool all = true;
    for (qsizetype i = 0; i < v.size(); ++i) {
        const char c = v[i];
        // A minus counts only in front: -12.50 and 01.02.2024 are numeric-like, 1250- is not.
        if (!(is_digit(c) || c == '.' || (c == '-' && i == 0))) {
            all = false;
            break;
        }
    }
    // The length is taken after blanks are dropped, so a short word such as "USD" is classed
    // Numeric as well.
    cls = all || v.size() <= 3 ? CellClass::Numeric : CellClass::Text;
    return v;
}

QByteArray compact_cell(QByteArrayView cell) {
    QByteArray v;
    v.reserve(cell.size());
    for (char c : cell)
        if (c != tab && c != ' ') v.append(c);
    return v;
}

void split_register_cells(QByteArrayView line, std::vector<QByteArrayView>& out) {
    out.clear();
    if (line.isEmpty()) return;
    split_cells(line, tab, out);
}

// ---- measuring

qsizetype ShapeMeter::add_line(QByteArrayView prepared) {
    const QByteArrayView line = trim_blanks(prepared);
    split_register_cells(line, split_);
    // Every cell is measured, those of lines before the first record included.
    for (QByteArrayView c : split_) shape_.longest = std::max(shape_.longest, int((trim_ ? trim_blanks(c) : c).size()));
    // A first cell that is no date gives day 0, which the period refuses, so the line counts
    // towards the record already running.
    if (!split_.empty() && period_.contains(register_date(split_[0]))) {
        close_record();
        lines_ = 1;
        cells_ = qint64(split_.size());
    } else {
        ++lines_;
        cells_ += qint64(split_.size());
    }
    return line.size();
}

void ShapeMeter::close_record() {
    shape_.most_cells = std::max(shape_.most_cells, cells_);
    shape_.most_lines = std::max(shape_.most_lines, lines_);
}

RegisterShape ShapeMeter::finish() {
    // The last record has no following date line to close it, so it is closed here.
    close_record();
    lines_ = cells_ = 0;
    return shape_;
}

// ---- placing

RegisterPlacer::RegisterPlacer(const PlacerRules& rules, Sink sink) : rules_(rules), sink_(std::move(sink)) {
    // One more than the pole count, because poles are numbered from 1.
    rec_.poles.resize(size_t(std::max(rules_.pole_count, 0) + 1));
    pole_used_.assign(rec_.poles.size(), 0);
}

// Values past the ninth are dropped, yet the position still advances. Before the first record a
// column is marked as used but no value is kept.
void RegisterPlacer::put_ss(const QByteArray& value) {
    if (pos_ <= register_ss_columns) {
        ss_used_[size_t(pos_)] = 1;
        if (in_record_) rec_.ss[size_t(pos_)] = value;
    }
    ++pos_;
}

// There is no range check here: add_line must pass a number from 1 to the pole count.
void RegisterPlacer::put_pole(int n, QByteArrayView value) {
    pole_used_[size_t(n)] = 1;
    if (in_record_) rec_.poles[size_t(n)] = value.toByteArray();
}

void RegisterPlacer::start_record() {
    // The sink gets a reference to the one record reused for all, so it must copy what it keeps;
    // the cells are cleared right after.
    if (in_record_) sink_(rec_);
    for (QByteArray& p : rec_.poles) p.clear();
    for (QByteArray& s : rec_.ss) s.clear();
    in_record_ = true;
    rec_.num = ++num_;
    cells_ = 0;
    pos_ = 1;
}

bool RegisterPlacer::add_line(QByteArrayView prepared) {
    const QByteArrayView line = rules_.server ? trim_blanks(prepared) : prepared;
    split_register_cells(line, split_);
    const int poles = rules_.pole_count;
    qint64 day = 0;
    const bool starts = !split_.empty() && rules_.period.contains(day = register_date(split_[0]));
    if (starts) start_record();
    // Numbering runs on through the record: if its first line had 4 cells, cell 2 of the next line
    // is number 6.
    const int base = cells_;
    cells_ += int(split_.size());
    CellClass cls;
    for (int i = 1; i <= int(split_.size()); ++i) {
        if (i > poles) break;
        const int number = base + i;
        const QByteArrayView as_split = split_[size_t(i - 1)];
        const QByteArrayView cell = rules_.server ? as_split : trim_blanks(as_split);
        if (starts) {
            // Declared outside the branch below because value may become a view of it and is read
            // after that branch.
            QByteArray date;
            QByteArrayView value = cell;
            if (i == 1 && (!rules_.server || register_date(cell) != 0)) {
                // The date as the program writes it; the server keeps the file's text
                // unless it carries a time of day, which the layout has no place for.
                if (!rules_.server || trim_blanks(cell).size() > 10)
                    date = QDate::fromJulianDay(day).toString(QStringLiteral("dd.MM.yyyy")).toLatin1();
                if (!date.isEmpty()) value = date;
            }
            // On a date line texts are stored without their blanks, on later lines with them. A
            // server date kept as 01/02/2024 is Text and goes to pole 1, while 01.02.2024 goes to
            // ss 1.
            const QByteArray clean = analiz3(value, cls);
            if (cls == CellClass::Empty) continue;
            if (cls == CellClass::Numeric) {
                put_ss(clean);
                continue;
            }
            // Only a text cell past the last pole ends the line; numeric cells before it still
            // reach ss.
            if (number > poles) break;
            put_pole(number, clean);
            // A text with a leading minus is placed twice, as a pole and at the next numeric
            // position.
            if (clean.startsWith('-')) put_ss(clean);
        } else {
            analiz3(cell, cls);
            if (cls == CellClass::Empty) continue;
            if (cls == CellClass::Numeric) {
                put_ss(compact_cell(cell));
                continue;
            }
            if (number > poles) break;
            if (!rules_.server || number >= 2) put_pole(number, cell);
            if (cell.startsWith('-')) put_ss(compact_cell(cell));
        }
    }
    return starts;
}

void RegisterPlacer::finish(bool always) {
    if (in_record_ || always) sink_(rec_);
    // Keeps a second plain call from sending the last record again.
    in_record_ = false;
}

}  // namespace textimport
