/*
 * Loads a report definition table into FrxRecord objects, writes them back, and derives the page
 * layout from them. read() checks the table and turns its live records into structs with
 * record_from(), keeping the raw values beside the named members. write() merges the two again
 * through values_for_write(), so columns without a member survive a round trip. paper(),
 * page_size() and columns() interpret the header record, while bands() stacks the band records and
 * assigns the drawn objects to them by position. These results are computed anew from records_ on
 * each call.
 */
#include "report/definition.h"

#include "core/error.h"
#include "tables/dbf_file.h"

#include <QFileInfo>
#include <QPageSize>
#include <QRegularExpression>

namespace report {

namespace {

// Reads columns of one raw record by name. A column the table lacks gives an empty value instead
// of an error, so a table with fewer columns still loads. It holds only a reference and a pointer,
// so the file and the buffer must outlive it.
struct FieldReader {
    const tables::DbfFile& file;
    const char* rec;
    core::Value get(const char* name) const {
        const int i = file.field_index(QLatin1String(name));
        if (i < 0) return {};
        return file.decode(rec, i);
    }
    QString text(const char* name) const { return get(name).as_string(); }
    double number(const char* name) const { return get(name).as_double(); }
    // Rounds to the nearest whole number. blank is returned both for a missing column and for a
    // value that is not numeric, which keeps "not given" apart from a stored 0.
    int integer(const char* name, int blank = 0) const {
        const core::Value v = get(name);
        return v.is_numeric() ? static_cast<int>(qRound64(v.as_double())) : blank;
    }
    bool logical(const char* name) const { return get(name).as_bool(); }
};

FrxRecord record_from(const tables::DbfFile& file, const char* rec, int recno) {
    FieldReader f{file, rec};
    FrxRecord r;
    r.recno = recno;
    r.objtype = f.integer("OBJTYPE");
    r.objcode = f.integer("OBJCODE");
    r.uniqueid = f.text("UNIQUEID").trimmed();
    r.name = f.text("NAME");
    r.expr = f.text("EXPR");
    r.style = f.text("STYLE");
    r.picture = f.text("PICTURE");
    r.fontface = f.text("FONTFACE").trimmed();
    r.vpos = f.number("VPOS");
    r.hpos = f.number("HPOS");
    r.height = f.number("HEIGHT");
    r.width = f.number("WIDTH");
    // Colours use -1 for a blank, because 0 is a valid colour component.
    r.penred = f.integer("PENRED", -1);
    r.pengreen = f.integer("PENGREEN", -1);
    r.penblue = f.integer("PENBLUE", -1);
    r.fillred = f.integer("FILLRED", -1);
    r.fillgreen = f.integer("FILLGREEN", -1);
    r.fillblue = f.integer("FILLBLUE", -1);
    r.pensize = f.integer("PENSIZE");
    r.penpat = f.integer("PENPAT");
    r.fillpat = f.integer("FILLPAT");
    r.fontstyle = f.integer("FONTSTYLE");
    r.fontsize = f.integer("FONTSIZE", 10);
    r.mode = f.integer("MODE");
    r.offset = f.integer("OFFSET");
    r.resoid = f.integer("RESOID", 1);
    r.general = f.integer("GENERAL");
    r.stretch = f.logical("STRETCH");
    r.floating = f.logical("FLOAT");
    r.top = f.logical("TOP");
    r.curpos = f.logical("CURPOS");
    r.supalways = f.logical("SUPALWAYS");
    r.supovflow = f.logical("SUPOVFLOW");
    r.double_ = f.logical("DOUBLE");
    r.eject_before = f.logical("EJECTBEFOR");
    r.suprpcol = f.integer("SUPRPCOL");
    r.resettotal = f.integer("RESETTOTAL");
    // The raw values stay in the table's own field order, which may differ from frx_fields();
    // values_for_write() needs the names from that table to place them.
    r.values.reserve(static_cast<size_t>(file.field_count()));
    for (int i = 0; i < file.field_count(); ++i) r.values.push_back(file.decode(rec, i));
    return r;
}

// The record's values in the order of frx_fields(): what the record names
// from its members, the rest from the values it was read with (matched by
// field name), blanks where it has none.
std::vector<core::Value> values_for_write(const FrxRecord& r, const std::vector<QString>& read_names) {
    // Works in two passes: the values as read go in first, then the members overwrite theirs, so
    // edits to a member win over the raw copy. A record built in code with no values simply skips
    // the first pass, and columns without a member stay null.
    const auto& fields = frx_fields();
    std::vector<core::Value> out(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        for (size_t j = 0; j < read_names.size() && j < r.values.size(); ++j)
            if (read_names[j].compare(fields[i].name, Qt::CaseInsensitive) == 0) out[i] = r.values[j];
    }
    // A name that frx_fields() does not contain is ignored without an error, so each name here
    // must be spelled exactly as in that list.
    auto set = [&](const char* name, const core::Value& v) {
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].name == QLatin1String(name)) out[i] = v;
    };
    auto num = [](double d) { return core::Value::number(d); };
    auto log = [](bool b) { return core::Value::logical(b); };
    set("OBJTYPE", num(r.objtype));
    set("OBJCODE", num(r.objcode));
    set("UNIQUEID", core::Value::text(r.uniqueid));
    set("NAME", core::Value::memo(r.name));
    set("EXPR", core::Value::memo(r.expr));
    set("STYLE", core::Value::memo(r.style));
    set("PICTURE", core::Value::memo(r.picture));
    set("FONTFACE", core::Value::memo(r.fontface));
    set("VPOS", num(r.vpos));
    set("HPOS", num(r.hpos));
    set("HEIGHT", num(r.height));
    set("WIDTH", num(r.width));
    set("PENRED", num(r.penred));
    set("PENGREEN", num(r.pengreen));
    set("PENBLUE", num(r.penblue));
    set("FILLRED", num(r.fillred));
    set("FILLGREEN", num(r.fillgreen));
    set("FILLBLUE", num(r.fillblue));
    set("PENSIZE", num(r.pensize));
    set("PENPAT", num(r.penpat));
    set("FILLPAT", num(r.fillpat));
    set("FONTSTYLE", num(r.fontstyle));
    set("FONTSIZE", num(r.fontsize));
    set("MODE", num(r.mode));
    set("OFFSET", num(r.offset));
    set("RESOID", num(r.resoid));
    set("GENERAL", num(r.general));
    set("STRETCH", log(r.stretch));
    set("FLOAT", log(r.floating));
    set("TOP", log(r.top));
    set("CURPOS", log(r.curpos));
    set("SUPALWAYS", log(r.supalways));
    set("SUPOVFLOW", log(r.supovflow));
    set("DOUBLE", log(r.double_));
    set("EJECTBEFOR", log(r.eject_before));
    set("SUPRPCOL", num(r.suprpcol));
    set("RESETTOTAL", num(r.resettotal));
    return out;
}

}  // namespace

Definition Definition::read(const QString& path) {
    if (!QFileInfo::exists(path))
        throw core::Error(core::err::file_not_found, QStringLiteral("File '%1' does not exist.").arg(path));
    auto file = tables::DbfFile::open(path, tables::DbfFile::Mode::ReadOnly);
    if (!file->damaged().isEmpty())
        throw core::Error(core::err::table_damaged,
                          QStringLiteral("Report definition '%1' cannot be read: %2").arg(path, file->damaged()));
    // These two columns are the least that marks a table as a report definition; other missing
    // columns fall back to defaults in FieldReader.
    if (file->field_index(QStringLiteral("OBJTYPE")) < 0 || file->field_index(QStringLiteral("EXPR")) < 0)
        throw core::Error(core::err::table_damaged, QStringLiteral("'%1' is not a report definition.").arg(path));
    Definition d;
    d.path_ = path;
    const qint64 n = file->record_count();
    QByteArray buf(file->record_length(), '\0');
    for (qint64 recno = 1; recno <= n; ++recno) {
        if (!file->read_record(recno, buf.data())) break;
        if (buf.at(0) == '*') continue;  // deleted objects are not part of the report
        // recno stays the physical record number. If record 2 is deleted, record 3 lands at index
        // 1 in records_ but keeps recno 3.
        d.records_.push_back(record_from(*file, buf.constData(), static_cast<int>(recno)));
    }
    return d;
}

// The raw values carry no names of their own, so the table they came from is opened again to learn
// its field order. That table must still have the fields it had when read.
void Definition::write(const QString& path) const {
    std::vector<QString> read_names;
    if (!path_.isEmpty() && QFileInfo::exists(path_)) {
        // The names of the values as read, so fields are matched by name.
        auto src = tables::DbfFile::open(path_, tables::DbfFile::Mode::ReadOnly);
        for (int i = 0; i < src->field_count(); ++i) read_names.push_back(src->field(i).name);
    } else {
        // With no source table to ask, raw values are taken to be in the order of frx_fields().
        for (const auto& f : frx_fields()) read_names.push_back(f.name);
    }
    // Created after the names are collected and src has gone out of scope, since path may be the
    // very file that was read.
    auto file = tables::DbfFile::create(path, frx_fields());
    const auto& fields = frx_fields();
    for (const FrxRecord& r : records_) {
        QByteArray rec = file->blank_record();
        const auto values = values_for_write(r, read_names);
        // Null values are not encoded, so those fields keep what blank_record() put there.
        for (size_t i = 0; i < fields.size(); ++i)
            if (!values[i].is_null()) file->encode(rec.data(), static_cast<int>(i), values[i]);
        file->append_record(rec.constData());
    }
}

// path_ is left as it is, so write() still matches the raw values of the new records against the
// file read earlier.
void Definition::set_records(std::vector<FrxRecord> records) { records_ = std::move(records); }

// Takes KEY=number lines and ignores the rest. "papersize = 9" gives key PAPERSIZE and value 9; a
// line with no equals sign or with a value that is not a whole number is skipped. The defaults of
// PaperSetup stand for whatever is not set, and a repeated key takes its last accepted value.
PaperSetup parse_printer_lines(const QString& expr) {
    PaperSetup p;
    const auto lines = expr.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed().toUpper();
        bool ok = false;
        const int value = line.mid(eq + 1).trimmed().toInt(&ok);
        if (!ok) continue;
        if (key == QLatin1String("ORIENTATION"))
            p.orientation = value == 2 ? 2 : 1;
        else if (key == QLatin1String("PAPERSIZE") && value > 0)
            p.papersize = value;
        else if (key == QLatin1String("COPIES") && value > 0)
            p.copies = value;
    }
    return p;
}

// The first header record decides, even if its expression sets nothing; with no header the
// defaults apply.
PaperSetup Definition::paper() const {
    for (const FrxRecord& r : records_)
        if (r.objtype == frx_header) return parse_printer_lines(r.expr);
    return {};
}

// papersize is a Windows paper number, so 9 is A4, and a number Qt does not know also becomes A4.
// Orientation 2 swaps the sides after the conversion: A4 turns from 210 by 297 mm into 297 by 210
// mm, expressed in page units.
QSizeF Definition::page_size() const {
    const PaperSetup p = paper();
    QPageSize size(QPageSize::id(p.papersize));
    if (!size.isValid()) size = QPageSize(QPageSize::A4);
    // Millimetres are exact for the metric sizes, inches for the others.
    QSizeF units;
    if (size.definitionUnits() == QPageSize::Inch)
        units = size.definitionSize() * page_units_per_inch;
    else
        units = size.size(QPageSize::Millimeter) * (page_units_per_inch / 25.4);
    if (p.orientation == 2) units.transpose();
    return units;
}

// In the header record the position and size members have another meaning: vpos is the number of
// columns, width the column width and height the gap between columns.
LabelColumns Definition::columns() const {
    LabelColumns c;
    for (const FrxRecord& r : records_) {
        if (r.objtype != frx_header) continue;
        // Rounded and kept within 1 to 100: 0 gives 1, 2.6 gives 3 and 250 gives 100.
        c.count = qBound(1, int(qRound64(r.vpos)), 100);
        c.width = r.width;
        c.spacing = qMax(0.0, r.height);
        // Several columns without a width could not be placed side by side, so the layout falls
        // back to one.
        if (c.width <= 0) c.count = 1;
        break;
    }
    return c;
}

// Bands are stacked in record order, each starting after the previous one's height plus
// frx_band_bar, so the order of records_ matters. Objects are assigned in a second pass, once all
// the starts are known, because an object may come before its band in the table.
std::vector<FrxBandDef> Definition::bands() const {
    std::vector<FrxBandDef> bands;
    double start = 0;
    for (const FrxRecord& r : records_) {
        if (r.objtype != frx_band) continue;
        FrxBandDef b;
        b.objcode = r.objcode;
        b.recno = r.recno;
        b.height = r.height;
        b.start = start;
        start += r.height + frx_band_bar;
        bands.push_back(b);
    }
    if (bands.empty()) return bands;
    // Positions are written a little loosely around a band's start (a rule
    // placed on its top edge); half a pixel either way still counts as inside.
    constexpr double slack = 52.0;
    for (size_t i = 0; i < records_.size(); ++i) {
        const FrxRecord& r = records_[i];
        if (r.objtype != frx_line && r.objtype != frx_box && r.objtype != frx_field && r.objtype != frx_picture)
            continue;
        // The last band starting at or above the object wins, as the starts grow down the page. If
        // the second band starts at 8000, an object at 7950 belongs to it (8000 - 52 = 7948),
        // while one at 7940 stays in the first. Objects above every start fall into band 0.
        size_t at = 0;
        for (size_t k = 0; k < bands.size(); ++k)
            if (bands[k].start - slack <= r.vpos) at = k;
        // This is an index into records_, not a recno, so it is valid only until the records are
        // replaced.
        bands[at].objects.push_back(static_cast<int>(i));
    }
    return bands;
}

}  // namespace report
