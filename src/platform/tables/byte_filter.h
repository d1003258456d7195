#pragma once
// The text searches of the grid's column filters tested straight on the
// stored bytes of a record: what the interpreter's byte paths answer for
// LIKE('*word*', ...) and 'word' $ ..., without a tree walk per record.

#include "tables/dbf_file.h"
#include "tables/expr.h"

#include <QByteArray>
#include <memory>
#include <vector>

namespace tables {

class ByteFilter {
public:
    // A conjunction of searches in character fields of this table:
    // LIKE('*word*', f) and 'word' $ f, where f is a field of the table
    // (by name or under `alias`) within UPPER, LOWER, ALLTRIM, LTRIM and
    // RTRIM of one case. Null for any other condition: the interpreter
    // evaluates those.
    static std::unique_ptr<ByteFilter> compile(const Node& root, const DbfFile& file, const QString& alias);

    // The condition on one record image (deletion mark not looked at);
    // a null field passes no search, as a null condition passes no filter.
    bool test(const char* rec) const {
        for (const Search& s : searches_)
            if (!s.found(rec, file_)) return false;
        return true;
    }

    struct Search {
        int field = 0, offset = 0, width = 0;
        const unsigned char* fold = nullptr;  // the case the field is put in, null: as stored
        bool trim_left = false, trim_right = false;  // only where the word starts or ends with a blank
        QByteArray word;
        bool first[256] = {}, last[256] = {};  // bytes whose fold is the word's first or last byte
        unsigned char heads[5] = {}, tails[5] = {};  // the same bytes listed, while there are at most four
        int nh = 0, nt = 0;
        bool found(const char* rec, const DbfFile& file) const;
    };

private:
    explicit ByteFilter(const DbfFile& file) : file_(file) {}
    bool add(const Node& n, const QString& alias);
    const DbfFile& file_;
    std::vector<Search> searches_;
};

}  // namespace tables
