#pragma once
// The row text of plan2 (primech, m_memo): the values of a row as text, each
// followed by one blank; of one value, and of a whole record image straight
// from its bytes.

#include "core/value.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace tables {
class DbfFile;
}

namespace reports {

// Text of one value as plan2's row texts (primech, m_memo) carry it, without
// the blank that follows it: texts trimmed, numbers with their decimals, dates
// dd.mm.yyyy, date-times with the time, logicals "+" or "-"; empty for nulls
// and binary fields.
QString row_text(const core::Value& v, char type, int decimals);
// Whether a field type adds to the row texts at all (binary ones do not).
bool in_row_text(char type);

// The row text of a record image made from its bytes, in the table's code
// page, for the values whose bytes give it plainly: texts, numbers as the
// engine writes them, dates, logicals and integers. Any other value (and any
// byte that would not come back from the text as it is) takes the long way,
// decoded and put through row_text, so the text is always row_text's.
class RecordText {
public:
    // The first n fields of the table's records.
    RecordText(const tables::DbfFile& f, int n);
    // Appends the record's text: each value's, then one blank.
    void append(const char* rec, QByteArray& out) const;

private:
    enum class Kind { text, number, date, logical, integer, other };
    struct Part {
        int field, offset, width, decimals;
        char type;
        Kind kind;
    };
    // The value's text appended when its bytes give it plainly; false (out as it was) otherwise.
    bool plain(const Part& p, const char* b, QByteArray& out) const;

    const tables::DbfFile& f_;
    std::vector<Part> parts_;
    bool space_[256];
    bool same_[256];
    bool all_same_ = true;  // every byte comes back from its letter
};

}  // namespace reports
