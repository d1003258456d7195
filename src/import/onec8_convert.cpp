/*
 * Turns the lines of an export into one TAB-separated line per posting, in two ways. The free-text
 * way cleans the whole text, splits it and strings the elements together in FreeTextRecords. The
 * slot way takes a template line for the number of slots, cleans each line by itself and lays its
 * cells out in SlotRecords. Both hold the current posting until the next start line arrives, so
 * finish must be called after the last line or that posting is lost.
 */
#include "import/onec8_convert.h"

#include "import/cells.h"

namespace textimport::onec8 {

namespace {

constexpr char nbsp = '\xA0';

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Nothing but blanks and TABs (CR and LF too for gathered text).
bool is_blank(QByteArrayView s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

qsizetype trimmed_length(QByteArrayView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return e - b;
}

// from and to are zero-based and to is excluded; a text shorter than to is counted up to its end.
int count_marks(QByteArrayView s, qsizetype from, qsizetype to, bool colon) {
    int n = 0;
    for (qsizetype i = from; i < std::min(to, s.size()); ++i)
        if (s[i] == '.' || (colon && s[i] == ':')) ++n;
    return n;
}

bool is_number_cell(QByteArrayView c) { return !c.isEmpty() && (is_digit(c[0]) || c[0] == '-'); }

}  // namespace

// The results are views, so the text must outlive them. "a", CR, LF, "b" gives three elements:
// "a", an empty one and "b".
std::vector<QByteArrayView> split_elements(QByteArrayView text) {
    std::vector<QByteArrayView> out;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out.push_back(text.sliced(from, i - from));
            from = i + 1;
        }
    }
    if (from < text.size()) out.push_back(text.sliced(from));
    return out;
}

const std::vector<const char*>& stage_texts() {
    static const std::vector<const char*> t = {
        "осталось 21 этапа",  "осталось 20 этапов", "осталось 19 этапов", "осталось 18 этапов", "осталось 17 этапов",
        "осталось 16 этапов", "осталось 15 этапов", "осталось 15 этапов", "осталось 14 этапов", "осталось 13 этапов",
        "осталось 12 этапов", "осталось 11 этапов", "осталось 10 этапов", "осталось 9 этапов",  "осталось 8 этапов",
        "осталось 7 этапов",  "осталось 6 этапов",  "осталось 5 этапов",  "осталось 4 этапов",  "осталось 3 этапа",
        "осталось 2 этапа",   "остался 1 этап",
    };
    return t;
}

QByteArray clean_export(QByteArrayView text) {
    QByteArray out;
    out.reserve(text.size());
    qsizetype run = 0;  // TABs and "#" seen in a row; no-break spaces do not break a run
    // Writes the pending run when another character or the end of the text arrives. 16 in a row
    // give t = 1 + 1 = 2 and one TAB; 17 give t = 1 + 2 = 3 and two TABs. Line ends are other
    // characters too, so a run never spans two lines.
    auto end_run = [&] {
        if (run == 0) return;
        const qsizetype r = run % 15;
        const qsizetype t = run / 15 + (r == 0 ? 0 : r <= 2 ? r : 1);
        out.append((t + 1) / 2, '\t');
        run = 0;
    };
    for (char c : text) {
        if (c == nbsp) continue;
        if (c == '\t' || c == '#') {
            ++run;
            continue;
        }
        end_run();
        out.append(c == ',' ? '.' : c);
    }
    end_run();
    return out;
}

QByteArray halve_tabs(QByteArrayView s) {
    QByteArray out;
    out.reserve(s.size());
    qsizetype run = 0;
    for (char c : s) {
        if (c == '\t') {
            // Keeps the first, third, fifth and so on of a run: 5 TABs become 3.
            if (run++ % 2 == 0) out.append('\t');
            continue;
        }
        run = 0;
        out.append(c);
    }
    return out;
}

// The first character is not looked at, and a fifth mark in the range rules the line out.
// "01.02.2020 10:20:30" has two points and two colons there, so it is a start.
bool is_datetime_start(QByteArrayView s) { return count_marks(s, 1, 21, true) == 4; }

bool is_date_start(QByteArrayView s) { return count_marks(s, 1, 11, false) == 2; }

// ---- FreeTextRecords

void FreeTextRecords::flush() {
    if (!is_blank(gathered_)) out_(halve_tabs(gathered_));
    gathered_.clear();
}

void FreeTextRecords::element(QByteArrayView e) {
    // Elements are joined without a separator. Those before the first start form a line of their
    // own, without a counter.
    if (!is_datetime_start(e)) {
        gathered_.append(e);
        return;
    }
    flush();
    ++counter_;
    QByteArray start = QByteArray::number(counter_);
    start.append('\t');
    // Four marks behind the first character mean at least five characters, so both slices stay in
    // range. As the first start, TAB "01.02.2020 10:20:30" TAB "abc" becomes "1", TAB,
    // "01.02.2020", TAB, "abc": the two TABs before "abc" are halved to one.
    start.append(e.sliced(1, std::min<qsizetype>(10, e.size() - 1)));
    start.append('\t');
    if (e.size() > 20) start.append(e.sliced(20));
    gathered_ = halve_tabs(start);
}

void FreeTextRecords::finish() { flush(); }

// ---- slots

std::optional<QByteArray> template_line(QByteArrayView text) {
    int n = 0;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
            if (i == text.size() && from == i) break;  // no element after a final break
            // Empty elements count too, so with CR LF line ends the 15th element is the 8th line.
            // It is copied because the caller may pass a temporary.
            if (++n == 15) return text.sliced(from, i - from).toByteArray();
            from = i + 1;
        }
    }
    return std::nullopt;
}

int slot_count(QByteArrayView template_line) { return int(template_line.count('\t')) + 10; }

QByteArray clean_line(QByteArrayView raw) {
    // Only a TAB in the very first byte is taken off; one behind a leading no-break space stays.
    if (!raw.isEmpty() && raw[0] == '\t') raw = raw.sliced(1);
    QByteArray out;
    out.reserve(raw.size());
    for (char c : raw) {
        if (c == nbsp) continue;
        out.append(c == ',' ? '.' : c);
    }
    return out;
}

// The template's cells fill the slots without a range check, which relies on slot_count giving at
// least as many slots as cells. pending_ stays false, so the template is not written by itself.
SlotRecords::SlotRecords(Start kind, QByteArrayView tpl, Sink out)
    : kind_(kind), out_(std::move(out)), slots_(size_t(slot_count(tpl))) {
    split_cells(tpl, tab, cells_);
    for (size_t i = 0; i < cells_.size(); ++i) slots_[i] = cells_[i].toByteArray();
}

bool SlotRecords::slot_begins_with_digit(int slot) const {
    if (slot < 1 || slot > int(slots_.size())) return false;
    const QByteArray& s = slots_[size_t(slot - 1)];
    return !s.isEmpty() && is_digit(s[0]);
}

void SlotRecords::put(int slot, QByteArrayView cell) {
    if (slot < 1 || slot > int(slots_.size())) {
        ++dropped_;
        return;
    }
    slots_[size_t(slot - 1)] = cell.toByteArray();
}

void SlotRecords::append(int slot, QByteArrayView cell, bool hash) {
    if (slot < 1 || slot > int(slots_.size())) {
        ++dropped_;
        return;
    }
    QByteArray& s = slots_[size_t(slot - 1)];
    if (hash) s.append('#');
    s.append(cell);
}

// Slots are joined with the empty ones included, so each line has the same number of cells. The
// sink's view is valid only during the call, as joined_ is reused.
void SlotRecords::write() {
    if (!pending_) return;
    pending_ = false;
    bool blank = true;
    for (const QByteArray& s : slots_) blank = blank && is_blank(s);
    if (blank) return;
    joined_.clear();
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (i) joined_.append('\t');
        joined_.append(slots_[i]);
    }
    out_(joined_);
    ++written_;
}

void SlotRecords::line(QByteArrayView cleaned) {
    const bool start = kind_ == Start::DateTime ? is_datetime_start(cleaned) : is_date_start(cleaned);
    // A line without TAB has no cells.
    if (cleaned.contains('\t'))
        split_cells(cleaned, tab, cells_);
    else
        cells_.clear();
    if (start)
        start_line();
    else
        continuation_line();
}

// The previous posting goes out before the slots are cleared. p_ is the last text slot used, q_
// the next number slot. With the date and time, "A", "B", "5.00", "C" as cells, slot 1 gets the
// date, slots 2 and 3 get A and B, slot 7 gets 5.00 and slot 4 gets C.
void SlotRecords::start_line() {
    write();
    for (QByteArray& s : slots_) s.clear();
    p_ = 1;
    q_ = 7;
    pending_ = true;
    const size_t n = cells_.size();
    if (n == 0) return;
    const QByteArrayView c1 = cells_[0];
    if (!is_blank(c1)) {
        if (is_digit(c1[0]))
            put(1, kind_ == Start::DateTime && n >= 3 ? c1.first(std::min<qsizetype>(10, c1.size())) : c1);
        else
            put(++p_, c1);
    }
    if (n == 2) {
        if (!is_blank(cells_[1])) put(++p_, cells_[1]);
        return;
    }
    if (!is_blank(cells_[1])) put(++p_, cells_[1]);
    for (size_t j = 2; j + 1 < n; ++j) {
        const QByteArrayView c = cells_[j];
        if (is_blank(c)) continue;
        // Number cells of 24 or more characters are passed over without counting as dropped.
        if (is_number_cell(c)) {
            if (trimmed_length(c) < 24) put(q_++, c);
        } else if (kind_ == Start::DateTime || slot_begins_with_digit(p_)) {
            // In the date variant a text cell moves on only when the current slot begins with a
            // digit; otherwise it replaces that slot's text.
            put(++p_, c);
        } else {
            put(p_, c);
        }
    }
    if (!is_blank(cells_[n - 1])) put(++p_, cells_[n - 1]);
}

// p_ starts over while q_ runs on: text "D" turns slot 2 from "A" into "A#D", but a number after
// one in slot 7 goes to slot 8. The first two cells and the last count as text even when they are
// numbers.
void SlotRecords::continuation_line() {
    pending_ = true;
    p_ = 1;
    const size_t n = cells_.size();
    for (size_t j = 0; j < n; ++j) {
        const QByteArrayView c = cells_[j];
        if (is_blank(c)) continue;
        const bool middle = n >= 3 && j >= 2 && j + 1 < n;
        if (middle && is_number_cell(c)) {
            if (trimmed_length(c) < 24) append(q_++, c, false);
        } else {
            append(++p_, c, true);
        }
    }
}

void SlotRecords::finish() { write(); }

}  // namespace textimport::onec8
