#pragma once
// The suite's export windows expor and exporn: the record source a browse
// window names is written as TAB-delimited text to a file the user names.
// Arguments: the record source (an alias), the opener's own name, lcbotyp,
// the data session, the audit file's main window, the program folder, top
// and left of the opener; exporn takes xmlfile as a ninth.
//
// The text is as the table engine copies a table out: one line per row in
// the alias's filter and order, CR LF after each, no line of field names,
// text values in double quotes without their trailing blanks, memo fields
// left out, Windows-1251. It is written to a file beside the chosen one and
// put in its place only when every row is written: a failure or Esc leaves
// no partial file and the one that was there as it was.

#include "ui/form.h"

#include <functional>

namespace suite {

class expor : public ui::Form {
    Q_OBJECT
public:
    explicit expor(bool with_xml = false);

    // The save dialog: the title and the proposed path in, the chosen path
    // out ("" for cancel). Tests put their own answer here.
    static std::function<QString(const QString& title, const QString& proposed)> choose_file;

    // Writes alias of session to path; false after the user was told why.
    static bool write(int session, const QString& alias, const QString& path);

protected:
    bool Init(const std::vector<core::Value>& args) override;
};

void register_expor();

}  // namespace suite
