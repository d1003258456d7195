#pragma once
// The bytes of a table file. Numbers are little-endian.
//
// The header (32 bytes):
//
// | offset | size | meaning                                                  |
// |--------|------|----------------------------------------------------------|
// |      0 |    1 | version byte (0x30 is the variant we write)              |
// |      1 |    3 | date of the last change: year - 1900, month, day         |
// |      4 |    4 | record count                                             |
// |      8 |    2 | header length: these 32 bytes, the descriptors, 0x0D and |
// |        |      | (in the variant we write) 263 bytes of backlink          |
// |     10 |    2 | record length, deletion mark included                    |
// |     28 |    1 | table flags: 0x01 a structural index, 0x02 memo fields   |
// |     29 |    1 | code-page mark (0xC9: Windows-1251)                      |
//
// Then one field descriptor of 32 bytes a field, ended by 0x0D:
//
// | offset | size | meaning                                                  |
// |--------|------|----------------------------------------------------------|
// |      0 |   11 | name, zero-padded                                        |
// |     11 |    1 | type letter                                              |
// |     12 |    4 | offset of the field in the record                        |
// |     16 |    1 | width (long C fields of some variants: its low byte)     |
// |     17 |    1 | decimals (long C fields of some variants: width's high)  |
// |     18 |    1 | field flags: 0x01 system, 0x02 may be null, 0x04 binary  |
//
// Then the records from the header length on, each a deletion mark (' ' or
// '*') and the fields; after the last record the end mark 0x1A.

#include <QDate>

namespace tables::dbf_layout {

// The header.
constexpr int version_at = 0;
constexpr int date_at = 1;  // 3 bytes; the count follows at once
constexpr int count_at = 4;
constexpr int header_length_at = 8;
constexpr int record_length_at = 10;
constexpr int table_flags_at = 28;
constexpr int codepage_at = 29;
constexpr int header_size = 32;

// Table flags.
constexpr int flag_structural_index = 0x01;
constexpr int flag_has_memo = 0x02;

// A field descriptor.
constexpr int descriptor_size = 32;
constexpr int name_size = 11;  // names we write keep to 10 and a zero
constexpr int field_type_at = 11;
constexpr int field_offset_at = 12;
constexpr int field_width_at = 16;
constexpr int field_decimals_at = 17;
constexpr int field_flags_at = 18;

// Field flags.
constexpr int field_system = 0x01;
constexpr int field_nullable = 0x02;
constexpr int field_binary = 0x04;

// Marks.
constexpr char descriptors_end = 0x0D;
constexpr char end_mark = 0x1A;
constexpr char deleted_mark = '*';
constexpr int backlink_size = 263;
constexpr int version_written = 0x30;

// Today as the header keeps it: year - 1900, month, day.
inline void put_date(unsigned char* p) {
    const QDate today = QDate::currentDate();
    p[0] = uchar(today.year() - 1900 > 255 ? 255 : today.year() - 1900);
    p[1] = uchar(today.month());
    p[2] = uchar(today.day());
}

}  // namespace tables::dbf_layout
