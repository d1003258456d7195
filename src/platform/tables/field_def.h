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

// What a type holds, for code that treats every number (or every date) alike.
enum class TypeClass : char {
    Text,  // C M
    Number,  // N F B I Y
    Date,  // D T
    Logical,
    Other,  // G W V Q, and letters no field stores
};

inline TypeClass type_class(char letter) {
    switch (FieldType(letter)) {
        case FieldType::Character:
        case FieldType::Memo: return TypeClass::Text;
        case FieldType::Numeric:
        case FieldType::Float:
        case FieldType::Double:
        case FieldType::Integer:
        case FieldType::Currency: return TypeClass::Number;
        case FieldType::Date:
        case FieldType::DateTime: return TypeClass::Date;
        case FieldType::Logical: return TypeClass::Logical;
        case FieldType::General:
        case FieldType::Blob:
        case FieldType::Varchar:
        case FieldType::Varbinary: break;
    }
    return TypeClass::Other;
}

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
