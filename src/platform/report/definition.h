#pragma once
// A report definition read into memory: one record per object in file order
// (header, bands, lines, boxes, fields), the paper of the header record's
// printer lines, and the bands with the objects that belong to each.
//
// Bands follow each other in record order in the designer's layout, each its
// HEIGHT tall and closed by the designer's band bar; an object belongs to the
// band whose range holds its VPOS, and stands at VPOS less the band's start.

#include "core/value.h"
#include "report/frx_fields.h"
#include "report/rendered_page.h"

#include <QSizeF>
#include <QString>
#include <vector>

namespace report {

// Height of the designer's bar under each band, in definition units (20 pixels).
constexpr double frx_band_bar = 2083.333;

struct FrxRecord {
    int recno = 0;  // 1-based
    int objtype = 0, objcode = 0;
    QString uniqueid, name, expr, style, picture, fontface;
    double vpos = 0, hpos = 0, height = 0, width = 0;  // definition units
    int penred = -1, pengreen = -1, penblue = -1;
    int fillred = -1, fillgreen = -1, fillblue = -1;
    int pensize = 0, penpat = 0, fillpat = 0;
    int fontstyle = 0, fontsize = 10, mode = 0, offset = 0, resoid = 1;
    int general = 0;  // pictures: how the picture fills its frame (FrxPictureStretch)
    bool stretch = false, floating = false, top = false, curpos = false, supalways = false, supovflow = false;
    bool double_ = false;
    bool eject_before = false;  // header record: the report begins on a new page of its job
    int suprpcol = 0, resettotal = 0;
    // Every field of the record in the definition's field order, as read
    // (for the listener's copy and for writing back what is not named above).
    std::vector<core::Value> values;
};

struct FrxBandDef {
    int objcode = band_detail;
    int recno = 0;
    double height = 0;  // definition units
    double start = 0;  // where the band begins in the layout
    std::vector<int> objects;  // indexes into records(), in record order
};

// The header record's label columns: how many go across the page, each one's
// width and the gap between two (definition units); objects stand where the
// first column has them. A width of 0 or less: one column spanning the page.
struct LabelColumns {
    int count = 1;
    double width = 0, spacing = 0;
};

struct PaperSetup {
    int orientation = 1;  // 1 portrait, 2 landscape
    int papersize = 9;  // the printer's paper code; 9 is A4
    int copies = 1;
};

class Definition {
public:
    // Reads the table (its memo file beside it); core::Error naming the file
    // when it is missing or cannot be read.
    static Definition read(const QString& path);
    // Writes a new definition table with the 75 fields; the fields the
    // records name are taken from them, the others from values as read.
    void write(const QString& path) const;

    const QString& path() const { return path_; }
    const std::vector<FrxRecord>& records() const { return records_; }
    std::vector<FrxRecord>& records() { return records_; }
    void set_records(std::vector<FrxRecord> records);

    // The header record's printer lines (portrait A4, one copy when absent).
    PaperSetup paper() const;
    // Size of a page in page units (1/960 inch) for paper() and its orientation.
    QSizeF page_size() const;
    // The header record's VPOS (columns), WIDTH (column width) and HEIGHT
    // (gap); one column when there is no header.
    LabelColumns columns() const;
    // The bands in record order with their objects (recomputed from the records).
    std::vector<FrxBandDef> bands() const;

private:
    QString path_;
    std::vector<FrxRecord> records_;
};

// "ORIENTATION=2\r\nPAPERSIZE=9\r\nCOPIES=1\r\n" read into a setup; keys not known are left out.
PaperSetup parse_printer_lines(const QString& expr);

}  // namespace report
