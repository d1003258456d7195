// Fuzzes the records by line start: arbitrary bytes as the export, read line
// by line into a fresh local table in each cell mode and start kind.
// Input: one byte of rules (start kind, back-quote mode, quotes kept, blanks
// before the letter test), then the file.
#include "core/error.h"
#include "core/textfile.h"
#include "core/unique_name.h"
#include "import/line_start.h"
#include "import/line_start_local.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "scratch_folder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

QString scratch() { return scratch_folder("line_start_fuzz"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    textimport::LineStartRules rules;
    const uint8_t r = data[0];
    rules.start = r % 3 == 0   ? textimport::LineStart::Digit
                  : r % 3 == 1 ? textimport::LineStart::Letter
                               : textimport::LineStart::Date;
    rules.back_quote = (r & 0x10) != 0;
    rules.keep_quotes = (r & 0x20) != 0;
    rules.blanks_before_test = (r & 0x40) != 0;
    const QString path = scratch() + QStringLiteral("/export.txt");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) abort();
        f.write(reinterpret_cast<const char*>(data) + 1, qint64(size - 1));
    }
    tables::Session& s = tables::current_session();
    const QString alias = core::unique_name();
    tables::Cursor& c = s.create_cursor(alias, textimport::line_start_layout(rules.back_quote));
    core::LineReader fd(path);
    qint64 last = -1;
    const textimport::LineStartResult res = textimport::fill_line_start_table(c, fd, rules, [&](qint64 done) {
        if (done < last) abort();  // the count never goes back
        last = done;
    });
    // Every record is a row, and the end of the file always writes one.
    if (res.rows + res.not_stored < 1 || c.reccount() != res.rows) abort();
    s.close(alias);
    if (s.cursor(alias)) abort();
    return 0;
}
