#pragma once
// Saved variables: a list of named values kept in a file (the suite's
// settings file MMConst) or in a memo.
//
// The text format, in Windows-1251, one entry a line, lines ended by CR LF
// (CR or LF alone are read too). Blank lines and lines starting with '#' are
// comments. An entry is "name type value", separated by single blanks:
//
//   mma1 C Основное окно       character: the rest of the line, blanks kept
//   mma7 N 2                   number: point as the decimal sign
//   mmlcServer L T             logical: T or F (.T. and .F. read too)
//   start D 20240131           date as yyyymmdd; an empty date has no value
//   stamp T 20240131 13:45:07  date-time; empty likewise
//   list A 2 3                 array of 2 rows, 3 columns (0 columns: 1-D),
//   list[1,1] C a              followed by every element in element order,
//   list[1,2] N 5              each subscripted with the array's name
//   ...
//
// In character values "%" is written "%25", CR "%0D" and LF "%0A"; any other
// "%" reads as itself, so hand-written values need no escapes. Names are
// taken as written (any characters but blanks and "["). A damaged file is an
// Error naming the file and the line.

#include "core/value.h"

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace core {

using SavedVars = std::vector<std::pair<QString, Value>>;

// The format behind the reader and the writer; another one can take its place.
class SavedVarsFormat {
public:
    virtual ~SavedVarsFormat() = default;
    // source names the file or memo in error messages.
    virtual SavedVars parse(const QByteArray& bytes, const QString& source) const = 0;
    // Error for values the format cannot hold (null, binary, objects, nested arrays).
    virtual QByteArray serialize(const SavedVars& vars) const = 0;
};

const SavedVarsFormat& saved_vars_format();
void set_saved_vars_format(const SavedVarsFormat* format);  // nullptr: the text format

SavedVars parse_saved_vars(const QByteArray& bytes, const QString& source);
QByteArray format_saved_vars(const SavedVars& vars);

// Error(1) when the file does not exist.
SavedVars read_saved_vars(const QString& path);
// Replaces the file; owner_only makes it readable by its owner alone (0600).
void write_saved_vars(const QString& path, const SavedVars& vars, bool owner_only = false);

// Adds the values to the variable store (arrays as array variables).
void restore_saved_vars(const SavedVars& vars);

// ---- the suite's settings file MMConst

// What a server connection needs; the password lives here and nowhere else.
struct ConnectionSettings {
    QString server;  // mma9
    QString database;  // mma10; empty or blank: no server target
    QString login;  // mmlcAdmin
    QString password;  // mmlcParol
    bool server_on = false;  // mmlcServer
};

struct MMConst {
    // The listed names other than the credentials, as found (C, N or L values):
    // mma1 mma3 mma4 mma5 mma6 mma7 mma8 mma9 mma10 mmpath_prog mmlcServer.
    SavedVars values;
    ConnectionSettings connection;
    bool has(const QString& name) const;
    Value get(const QString& name) const;  // null when absent
    // The program folder the settings name: mmpath_prog, else mma5 without
    // its quotes; "" when neither is set (a blank value counts as none).
    QString program_folder() const;
};

// Takes only the listed names with their expected types; anything else in
// the file is ignored. Error(1) when the file does not exist.
MMConst read_mmconst(const QString& path);
// Writes the listed values and the connection, readable by the owner only.
void write_mmconst(const QString& path, const MMConst& settings);

}  // namespace core
