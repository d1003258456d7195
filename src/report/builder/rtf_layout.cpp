/*
 * Writes a small report definition table to the temporary folder, row by row, and closes it again.
 * The constructor does all the work: a header record, then the bands from title to summary, with
 * the one text object placed after the detail band. Each record goes through put, which adds the
 * values common to them. What remains afterwards is a pair of files, which the destructor erases,
 * so the object must outlive the report that uses them.
 */
#include "report/builder/rtf_layout.h"

#include "core/paths.h"
#include "core/unique_name.h"
#include "report/frx_fields.h"
#include "report/builder/tarreport.h"
#include "tables/cursor.h"
#include "tables/session.h"

#include <QDir>
#include <QFile>
#include <QTime>

namespace reports {

namespace {

using core::Value;
using Record = QHash<QString, Value>;

// Portrait A4 with 2 cm margins at the sides: the text runs 6.7 inches wide.
constexpr double left_edge = 7874;
// Both measures are in ten-thousandths of an inch: 7874 is 0.7874 inch, or 2 cm.
constexpr double text_width = 67000;

// The record is taken by value, so the additions stay out of the caller's copy. Adding the record
// count to the time keeps records written within one millisecond apart.
void put(tables::Cursor& c, Record r) {
    r.insert(QStringLiteral("PLATFORM"), Value::text(QStringLiteral("WINDOWS")));
    r.insert(QStringLiteral("UNIQUEID"), Value::text(core::unique_name()));
    r.insert(QStringLiteral("TIMESTAMP"),
             Value::number(double(QTime::currentTime().msecsSinceStartOfDay() + c.reccount()), 10, 0));
    c.append(r);
}

Record band(int code, double height) {
    Record r;
    r.insert(QStringLiteral("OBJTYPE"), Value::number(report::frx_band));
    r.insert(QStringLiteral("OBJCODE"), Value::number(code));
    r.insert(QStringLiteral("HEIGHT"), Value::number(height));
    return r;
}

}  // namespace

rtf_layout::rtf_layout(const QString& design_name, QObject* parent) : QObject(parent) {
    setObjectName(design_name);
    const QString base = QDir(core::temp_folder()).filePath(core::unique_name());
    file_ = base + QStringLiteral(".frx");
    tables::Session& s = tables::current_session();
    const QString alias = core::unique_name();
    tables::Cursor& c = s.create_table(file_, report::frx_fields(), {.alias = alias, .area = 0});
    // The memo file's path is asked for while the table is open, as it is needed for erasing the
    // file after the table has closed.
    memo_ = c.file().memo_path();
    // If a constructor throws, its destructor does not run, so a failure has to close the table
    // and erase both files here.
    try {
        Record head;
        head.insert(QStringLiteral("OBJTYPE"), Value::number(report::frx_header));
        head.insert(QStringLiteral("OBJCODE"), Value::number(report::frx_header_objcode));
        head.insert(QStringLiteral("EXPR"),
                    Value::memo(QStringLiteral("ORIENTATION=1\r\nPAPERSIZE=9\r\nCOPIES=1\r\n")));
        head.insert(QStringLiteral("VPOS"), Value::number(1));
        head.insert(QStringLiteral("WIDTH"), Value::number(-1));
        head.insert(QStringLiteral("FONTFACE"), Value::memo(QStringLiteral("Arial")));
        head.insert(QStringLiteral("FONTSIZE"), Value::number(12));
        head.insert(QStringLiteral("RESOID"), Value::number(1));
        put(c, head);
        // 20 pixels come to 2083 units after truncation, which makes the detail band below 2291
        // high.
        const double row = double(tarreport::pixel2frx(20));
        put(c, band(report::band_title, 0));
        put(c, band(report::band_page_header, 0));
        put(c, band(report::band_detail, row + 208));
        // The row's rich text, grown downwards as far as it needs.
        Record text;
        text.insert(QStringLiteral("OBJTYPE"), Value::number(report::frx_field));
        text.insert(QStringLiteral("EXPR"), Value::memo(QStringLiteral("plan2.m_memo")));
        text.insert(QStringLiteral("STYLE"),
                    Value::memo(QStringLiteral("<reportstyle><rptctrl class=\"rtfhandler\" expr=\"plan2.m_memo\"/>"
                                               "</reportstyle>")));
        // Two lengths of 20 pixels and one single pixel, 4270.833 units from the top.
        text.insert(QStringLiteral("VPOS"), Value::number(2 * 2083.333 + 104.167));
        text.insert(QStringLiteral("HPOS"), Value::number(left_edge));
        text.insert(QStringLiteral("HEIGHT"), Value::number(row));
        text.insert(QStringLiteral("WIDTH"), Value::number(text_width));
        text.insert(QStringLiteral("FILLCHAR"), Value::text(QStringLiteral("M")));
        text.insert(QStringLiteral("FONTFACE"), Value::memo(QStringLiteral("Arial")));
        text.insert(QStringLiteral("FONTSIZE"), Value::number(12));
        text.insert(QStringLiteral("STRETCH"), Value::logical(true));
        text.insert(QStringLiteral("TOP"), Value::logical(true));
        text.insert(QStringLiteral("SUPALWAYS"), Value::logical(true));
        text.insert(QStringLiteral("RESOID"), Value::number(1));
        for (const char* f : {"PENRED", "PENGREEN", "PENBLUE", "FILLRED", "FILLGREEN", "FILLBLUE"})
            text.insert(QLatin1String(f), Value::number(-1));
        put(c, text);
        put(c, band(report::band_page_footer, 0));
        put(c, band(report::band_summary, 0));
    } catch (...) {
        s.close(alias);
        QFile::remove(file_);
        QFile::remove(memo_);
        throw;
    }
    // The table is closed under its alias before the object is handed out, so the definition is
    // complete on disk and can be opened by its path.
    s.close(alias);
}

rtf_layout::~rtf_layout() {
    QFile::remove(file_);
    QFile::remove(memo_);
}

}  // namespace reports
