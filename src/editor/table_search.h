#pragma once
// Text search over every searchable field of a table file: the records whose
// field text, trimmed and in upper case, is LIKE "%" + text + "%" ("%" in the
// text any run of characters, "_" any one). Texts and memos are compared as
// they are, numbers rounded to whole numbers, dates as dd.mm.yyyy and
// date-times with their time; other types are not searched. The records are
// read in blocks on worker threads.

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace tables {
class DbfFile;
class Session;
}  // namespace tables

namespace editor {

// The search text of a selection: trimmed, in upper case.
QString search_text_of(const QString& selection);

// The pattern "%" + text + "%" over CP1251 bytes folded to upper case.
class TextPattern {
public:
    explicit TextPattern(const QString& upper_text);
    // True when the bytes, trimmed and upper-cased, match.
    bool matches(const char* s, qsizetype n) const;
    bool matches_folded(const unsigned char* s, qsizetype n) const;  // already upper case, trimmed
    bool matches_anything() const { return possible_ && pieces_.empty(); }

private:
    struct Piece {
        QByteArray bytes;
        bool wild = false;  // holds "_"
    };
    std::vector<Piece> pieces_;  // the text between the "%" signs, in order
    bool possible_ = true;  // false: the text holds a character the code page has not
};

// The upper case of a CP1251 byte.
unsigned char fold_cp1251(unsigned char b);

// Done and total records while a pass runs; called on the calling thread,
// it may throw (core::Abandon stops the pass).
using SearchProgress = std::function<void(qint64 done, qint64 total)>;

// The numbers of the records of `file` that match in any searchable field,
// in record order; deleted records are left out when skip_deleted. A table
// without a searchable field has none.
std::vector<qint64> matching_records(const tables::DbfFile& file, const TextPattern& pattern, bool skip_deleted,
                                     const SearchProgress& progress = {});

// True when the table has a field that is searched.
bool has_searchable_field(const tables::DbfFile& file);

// Writes the records `recnos` of `source` into a new table file at `path`:
// the column filtern (C 250) holding `text` (cut to 250 characters), then
// every field of the source with its type, width and decimals, one row per
// record. The table stays open in the session under `alias`, selected.
// Answers the rows written.
qint64 write_search_result(tables::Session& s, const QString& alias, const QString& path, const tables::DbfFile& source,
                           const std::vector<qint64>& recnos, const QString& text, const SearchProgress& progress = {});

}  // namespace editor
