#pragma once
// One column of a table as code describes it: the field list of CREATE
// TABLE/CURSOR, COPY STRUCTURE and the AFIELDS-style answer.

#include <QString>
#include <vector>

namespace tables {

// The field types by the letter the table file stores for them. A switch
// over FieldType(letter) lists every type without a default, so the compiler
// names any type a switch forgets; letters of other programs fall through to
// the code after it.
enum class FieldType : char {
    Character = 'C',
    Numeric = 'N',
    Float = 'F',
    Double = 'B',
    Integer = 'I',
    Currency = 'Y',
    Date = 'D',
    DateTime = 'T',
    Logical = 'L',
    Memo = 'M',
    General = 'G',
    Blob = 'W',
    Varchar = 'V',
    Varbinary = 'Q',
};

struct FieldSpec {
    QString name;
    char type = 'C';  // C N F I Y B D T L M G W V Q
    int width = 0;  // 0: the type's fixed width (D 8, L 1, M 4, ...)
    int decimals = 0;
    bool nullable = false;
    bool binary = false;  // no code-page translation (C, M, V)
};

using FieldList = std::vector<FieldSpec>;

// A column by name, type, width and decimals, as field lists are written.
inline FieldSpec make_field(const QString& name, char type, int width = 0, int decimals = 0) {
    return FieldSpec{name, type, width, decimals};
}

// Width a field of this type takes in the record when the caller gives none.
int default_width(char type);

}  // namespace tables
