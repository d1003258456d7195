/*
 * Builds a printable report from a grid on screen and shows it in the previewer. createreport
 * drives it: a definition table is created, the add methods append bands, rules and fields
 * measured from the grid's pixel sizes, and doreport copies the rows in view into the cursor plan2
 * and runs the previewer over it. The cell fields name columns of plan2, so definition and cursor
 * must agree on field names. The definition is found by its alias, reportname, in the window's
 * data session, and its files are erased however the run ends.
 */
#include "report/builder/tarreport.h"

#include "core/cancel.h"
#include "core/codepage.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/scope_exit.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "grid/itog_grid.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"
#include "report/builder/row_text.h"
#include "report/frx_fields.h"
#include "shell/not_ready.h"
#include "tables/cursor.h"
#include "tables/literal.h"
#include "tables/row_set.h"
#include "tables/session.h"
#include "tables/session_scope.h"
#include "ui/form.h"
#include "ui/forms.h"
#include "ui/members.h"
#include "ui/object_classes.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"
#include "ui/wait_scope.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <QTime>
#include <cmath>

namespace reports {

namespace {

using core::Value;
using Record = QHash<QString, Value>;

// At 96 pixels and 10000 report units to the inch, one pixel is 10000 / 96 units.
constexpr double one_pixel = 104.167;  // a rule's thickness in report units
constexpr double header_top = 9062.5;  // the first rule above the captions
constexpr double title_band = 6980;

Value num(double d) { return Value::number(d); }
Value yes() { return Value::logical(true); }

// Pens and fills of lines and boxes: the default colours, a one-pixel solid pen.
void pen(Record& r) {
    for (const char* f : {"PENRED", "PENGREEN", "PENBLUE", "FILLRED", "FILLGREEN", "FILLBLUE"})
        r.insert(QLatin1String(f), num(-1));
    r.insert(QStringLiteral("PENSIZE"), num(1));
    r.insert(QStringLiteral("PENPAT"), num(8));
    r.insert(QStringLiteral("TOP"), yes());
    r.insert(QStringLiteral("SUPALWAYS"), yes());
    r.insert(QStringLiteral("SUPRPCOL"), num(3));
}

// The vertical value comes before the horizontal one, and height before width. As the four are
// plain doubles, a swapped pair compiles without complaint.
void place(Record& r, double vpos, double hpos, double height, double width) {
    r.insert(QStringLiteral("VPOS"), num(vpos));
    r.insert(QStringLiteral("HPOS"), num(hpos));
    r.insert(QStringLiteral("HEIGHT"), num(height));
    r.insert(QStringLiteral("WIDTH"), num(width));
}

Record band(int code, double height) {
    Record r;
    r.insert(QStringLiteral("OBJTYPE"), num(report::frx_band));
    r.insert(QStringLiteral("OBJCODE"), num(code));
    r.insert(QStringLiteral("HEIGHT"), num(height));
    return r;
}

// The length goes into WIDTH for a horizontal rule and into HEIGHT for a vertical one; the other
// measure is the thickness.
Record line(bool horizontal, double vpos, double hpos, double length) {
    Record r;
    r.insert(QStringLiteral("OBJTYPE"), num(report::frx_line));
    pen(r);
    r.insert(QStringLiteral("OFFSET"), num(horizontal ? 1 : 0));
    if (horizontal)
        place(r, vpos, hpos, one_pixel, length);
    else
        place(r, vpos, hpos, length, one_pixel);
    return r;
}

Record box(double vpos, double hpos, double height, double width) {
    Record r;
    r.insert(QStringLiteral("OBJTYPE"), num(report::frx_box));
    r.insert(QStringLiteral("OBJCODE"), num(report::frx_box_objcode));
    pen(r);
    place(r, vpos, hpos, height, width);
    return r;
}

// style is the sum of the bits made by style_bits, so 1 stands for bold.
struct Font {
    QString face;
    int size = 8;
    int style = 0;
};

// The variant flags of a field record (title, caption, cell, footer, time).
struct FieldFlags {
    int resoid = 1;
    bool top = true, curpos = true, supovflow = true, stretch = false;
};

// expr is an expression evaluated while printing, not the text itself, so fixed texts must come in
// as literals. offset is the alignment in the codes of column_offset.
Record field(const QString& expr, double vpos, double hpos, double height, double width, const Font& font, int offset,
             const FieldFlags& flags) {
    Record r;
    r.insert(QStringLiteral("OBJTYPE"), num(report::frx_field));
    r.insert(QStringLiteral("EXPR"), Value::memo(expr));
    place(r, vpos, hpos, height, width);
    r.insert(QStringLiteral("FILLCHAR"), Value::text(QStringLiteral("C")));
    for (const char* f : {"PENRED", "PENGREEN", "PENBLUE", "FILLRED", "FILLGREEN", "FILLBLUE"})
        r.insert(QLatin1String(f), num(-1));
    r.insert(QStringLiteral("FONTFACE"), Value::memo(font.face));
    r.insert(QStringLiteral("FONTSIZE"), num(font.size));
    r.insert(QStringLiteral("FONTSTYLE"), num(font.style));
    r.insert(QStringLiteral("MODE"), num(1));
    r.insert(QStringLiteral("DOUBLE"), yes());
    r.insert(QStringLiteral("RESETTOTAL"), num(1));
    r.insert(QStringLiteral("SUPALWAYS"), yes());
    r.insert(QStringLiteral("OFFSET"), num(offset));
    r.insert(QStringLiteral("RESOID"), num(flags.resoid));
    r.insert(QStringLiteral("TOP"), Value::logical(flags.top));
    r.insert(QStringLiteral("CURPOS"), Value::logical(flags.curpos));
    r.insert(QStringLiteral("SUPOVFLOW"), Value::logical(flags.supovflow));
    r.insert(QStringLiteral("STRETCH"), Value::logical(flags.stretch));
    return r;
}

// Appends one record with the values every record carries.
void put(tables::Cursor& c, Record r) {
    r.insert(QStringLiteral("PLATFORM"), Value::text(QStringLiteral("WINDOWS")));
    // An id already in the record is kept, which lets the header carry the one stored in uniqueid.
    if (!r.contains(QStringLiteral("UNIQUEID"))) r.insert(QStringLiteral("UNIQUEID"), Value::text(core::unique_name()));
    // The record count is added so that records made within the same millisecond still get
    // different stamps.
    const qint64 stamp = QTime::currentTime().msecsSinceStartOfDay() + c.reccount();
    r.insert(QStringLiteral("TIMESTAMP"), Value::number(double(stamp), 10, 0));
    c.append(r);
}

// The style bits of an object that carries the font flags as properties.
int style_bits(const QObject* o, bool bold, bool italic) {
    // A missing property reads as false and a null object adds nothing, so a header without flags
    // gives 0. Bold and underlined together give 1 + 4 = 5.
    auto flag = [o](const char* name) { return o && o->property(name).toBool(); };
    int s = 0;
    if (bold || flag("FontBold")) s |= 1;
    if (italic || flag("FontItalic")) s |= 2;
    if (flag("FontUnderline")) s |= 4;
    if (flag("FontOutline")) s |= 8;
    if (flag("FontShadow")) s |= 16;
    if (flag("FontCondense")) s |= 32;
    if (flag("FontExtend")) s |= 64;
    if (flag("FontStrikethru")) s |= 128;
    return s;
}

// The grid's alignment codes (0..9) as a field's OFFSET: 0 left, 1 right, 2 centre.
int column_offset(int alignment) {
    switch (alignment) {
        case 1:
        case 5:
        case 8: return 1;
        case 2:
        case 6:
        case 9: return 2;
        default: return 0;
    }
}

// Differs from column_offset in code 7 alone, which is set to the right here and to the left
// there.
int totals_offset(int alignment) {
    switch (alignment) {
        case 1:
        case 5:
        case 7:
        case 8: return 1;
        case 2:
        case 6:
        case 9: return 2;
        default: return 0;
    }
}

// The grid's visible columns in the order on screen.
std::vector<grid::SColumn*> shown_columns(const grid::smart_grid* g) {
    std::vector<grid::SColumn*> out;
    if (!g) return out;
    // Columns are numbered from 1 in screen order; a number without a column is skipped like a
    // hidden one.
    for (int i = 1; i <= g->ColumnCount(); ++i)
        if (grid::SColumn* c = g->columnbyorder(i); c && c->Visible()) out.push_back(c);
    return out;
}

// W: the visible columns' widths summed, then converted.
double table_width(const grid::smart_grid* g) {
    // The sum is converted once, while the columns are placed by adding converted widths, so the
    // two can differ by a few units: three columns of 50 pixels end at 3 * 5208 = 15624, but the
    // table is 15625 wide.
    double px = 0;
    for (grid::SColumn* c : shown_columns(g)) px += c->Width();
    return double(tarreport::pixel2frx(px));
}

// The field a control source names: what follows its first point.
QString source_field(const QString& source) {
    // "orders.price" gives "price"; a source without a point gives an empty name.
    const qsizetype dot = source.indexOf(u'.');
    return dot < 0 ? QString() : source.mid(dot + 1).trimmed();
}

// The value of a cell: "plan2.field", "+"/"-" for a logical one.
QString cell_expression(grid::SColumn* col) {
    const QString field = source_field(col->ControlSource());
    const QString ref = QStringLiteral("plan2.") + field;
    if (col->value_type() == 'L') return QStringLiteral("IIF(%1,\"+\",\"-\")").arg(ref);
    return ref;
}

QString unquoted(const QString& folder) { return core::unquote_folder(folder); }

}  // namespace

// ---- Init and Destroy ------------------------------------------------------------

tarreport::tarreport(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("Tarreport1"));
    uniqueid.clear();
    // One unique name serves as the alias of the definition table and as the base name of its
    // files.
    reportname = core::unique_name();
    const QString base = QDir(core::temp_folder()).filePath(reportname);
    reportfile = base + QStringLiteral(".frx");
    reportmemo = base + QStringLiteral(".frt");
    // Public variables are used because the report's expressions are evaluated outside this
    // object; the footer field reads repFooter that way.
    core::vars().declare_public(QStringLiteral("repCaption"), Value::text(ccaption.trimmed()));
    core::vars().declare_public(QStringLiteral("repFooter"), Value::text(cfooter.trimmed()));
    orientation = 2;
    copies = 1;
    // The window's Destroy: leftovers go while its data session is still known.
    if (auto* f = qobject_cast<ui::Form*>(parent)) connect(f, &ui::Form::closing, this, [this] { deletefilereport(); });
}

// The files may be gone already, which deletefilereport allows for. Exceptions stop here since a
// destructor must not let them out.
tarreport::~tarreport() {
    try {
        deletefilereport();
    } catch (...) {}
}

QObject* tarreport::ogrid_object() const { return ogrid.data(); }
QObject* tarreport::osumagrid_object() const { return osumagrid.data(); }

// Takes the nearest form among the parents, so the tables are those of the window that owns the
// report, whichever session is current at the moment.
tables::Session& tarreport::session() const {
    for (QObject* p = parent(); p; p = p->parent())
        if (auto* f = qobject_cast<ui::Form*>(p)) return tables::session(f->data_session());
    return tables::current_session();
}

QString tarreport::report_path() const { return reportfile.chopped(4); }

// Null while the definition table is not open; the add methods then return false and write
// nothing.
tables::Cursor* tarreport::definition() const { return session().cursor(reportname); }

// 96 pixels give 10000 units and 20 give 2083, the fraction being cut off and not rounded.
qint64 tarreport::pixel2frx(double pixels) { return qint64(std::trunc(pixels * 100.0 / 96.0 * 100.0)); }

// ---- createreport -----------------------------------------------------------------

bool tarreport::createreport(QObject* grid_object, QObject* totals) {
    // 1. A totals grid given is kept, whatever the first argument is.
    if (auto* t = qobject_cast<QTableView*>(totals)) osumagrid = t;
    // 2. The grid, or the message and nothing written.
    auto* g = qobject_cast<grid::smart_grid*>(grid_object);
    if (!g) {
        ui::prompts().box(QStringLiteral("Ошибка! Это не Grid!"), QStringLiteral("Ошибка"), ui::Icon::Stop);
        return false;
    }
    ogrid = g;
    // 3. The steps in order; the files go however the report ends.
    core::ScopeExit erase([this] { deletefilereport(); });
    // The order is needed: the first step opens the table, the bands follow from top to bottom,
    // and doreport closes the table before the previewer reads it. The bool results of the add
    // methods are not looked at here.
    core::Steps steps(QStringLiteral("createreport"));
    steps(QStringLiteral("createfilereport()"), [this] { createfilereport(); });
    steps(QStringLiteral("addtitle()"), [this] { addtitle(); });
    steps(QStringLiteral("addheader()"), [this] { addheader(); });
    steps(QStringLiteral("adddetail()"), [this] { adddetail(); });
    steps(QStringLiteral("addfooter()"), [this] { addfooter(); });
    steps(QStringLiteral("addsummary()"), [this] { addsummary(); });
    steps(QStringLiteral("doreport()"), [this] { doreport(); });
    return true;
}

void tarreport::createfilereport() {
    // 1. Leftovers of an interrupted report go first.
    deletefilereport();
    // 2. The definition table, open under reportname.
    tables::Cursor& c = session().create_table(reportfile, report::frx_fields(), {.alias = reportname, .area = 0});
    // The path set in the constructor was a presumption; from here on the one the table really
    // uses is known, and that file gets erased.
    reportmemo = c.file().memo_path();
    // 3.-5. The header record with the printer lines.
    uniqueid = core::unique_name();
    // With the constructor's values the lines read ORIENTATION=2, PAPERSIZE=9 and COPIES=1.
    const QString lines = QStringLiteral("ORIENTATION=%1\r\nPAPERSIZE=9\r\nCOPIES=%2\r\n").arg(orientation).arg(copies);
    Record r;
    r.insert(QStringLiteral("OBJTYPE"), num(report::frx_header));
    r.insert(QStringLiteral("OBJCODE"), num(report::frx_header_objcode));
    r.insert(QStringLiteral("EXPR"), Value::memo(lines));
    place(r, 1, 0, 0, -1);
    r.insert(QStringLiteral("FONTFACE"), Value::memo(QStringLiteral("Courier New")));
    r.insert(QStringLiteral("FONTSIZE"), num(10));
    r.insert(QStringLiteral("RULER"), num(3));
    r.insert(QStringLiteral("GRID"), yes());
    r.insert(QStringLiteral("GRIDV"), num(12));
    r.insert(QStringLiteral("GRIDH"), num(12));
    r.insert(QStringLiteral("DOUBLE"), yes());
    r.insert(QStringLiteral("ADDALIAS"), yes());
    r.insert(QStringLiteral("RESOID"), num(1));
    r.insert(QStringLiteral("UNIQUEID"), Value::text(uniqueid));
    put(c, r);
}

// Called before a report, after it, when the window closes and from the destructor, so it has to
// bear being repeated with nothing left to erase.
void tarreport::deletefilereport() {
    try {
        tables::Session& s = session();
        // The table is closed before its files are removed, since an open file cannot be deleted
        // on Windows. A failed close still lets the removal be tried.
        if (s.used(reportname)) s.close(reportname);
    } catch (const core::Error&) {}
    for (const QString& f : {reportfile, reportmemo})
        if (!f.isEmpty() && QFile::exists(f)) QFile::remove(f);
}

// ---- Bands -----------------------------------------------------------------------------

bool tarreport::addtitle() {
    tables::Cursor* c = definition();
    if (!c) return false;
    put(*c, band(report::band_title, title_band));
    // The caption as a literal: any text, quotes included, prints as itself.
    put(*c, field(tables::literal(ccaption.trimmed()), 6833.333, tableleft, 6145.833, table_width(ogrid),
                  {QStringLiteral("Arial"), 9, 1}, 0, {.resoid = 204, .supovflow = false}));
    return true;
}

bool tarreport::addheader() {
    tables::Cursor* c = definition();
    if (!c || !ogrid) return false;
    const double W = table_width(ogrid);
    const double H = double(pixel2frx(ogrid->HeaderHeight()));
    // The extra 416 units hold the two gaps of 208 between the double rules, one pair above the
    // captions and one below.
    put(*c, band(report::band_page_header, H + 416));
    put(*c, line(true, header_top, tableleft, W));
    put(*c, line(true, header_top + 208, tableleft, W));
    // The captions and the upright rules start at the second rule and run down over the height H.
    const double T0 = header_top + 208;
    double x = tableleft;
    bool first = true;
    for (grid::SColumn* col : shown_columns(ogrid)) {
        // The left edge is drawn once, before the first column. After that each column draws its
        // right edge, which also serves as the left edge of its neighbour.
        if (first) put(*c, line(false, T0, x, H));
        first = false;
        // Without a header object the caption takes the column's own font, with no style bits and
        // set to the left.
        const grid::SHeader* h = col->SHeader1;
        const Font font{h ? h->FontName : col->FontName, h ? h->FontSize : col->FontSize, style_bits(h, false, false)};
        // The text starts 208 units inside the column and is 4 pixels narrower: a column of 100
        // pixels is 10416 wide and its caption 10000.
        put(*c, field(tables::literal(col->Caption_Original()), T0, x + 208, H, double(pixel2frx(col->Width() - 4)),
                      font, column_offset(h ? h->Alignment : 0), {}));
        x += double(pixel2frx(col->Width()));
        put(*c, line(false, T0, x, H));
    }
    // For a header of 25 pixels H is 2604, and the four rules lie at 9062.5, 9270.5, 11874.5 and
    // 12082.5.
    put(*c, line(true, header_top + H + 208, tableleft, W));
    put(*c, line(true, header_top + H + 416, tableleft, W));
    return true;
}

bool tarreport::adddetail() {
    tables::Cursor* c = definition();
    if (!c || !ogrid) return false;
    // The band is as high as one grid row and is repeated for each row of plan2.
    put(*c, band(report::band_detail, double(pixel2frx(ogrid->RowHeight()))));
    const double Y = title_band + double(pixel2frx(ogrid->HeaderHeight() + 46));
    // The boxes are a pixel higher than the band, so the lower border of one row falls on the
    // upper border of the next and no double line appears.
    const double R = double(pixel2frx(ogrid->RowHeight() + 1));
    double x = tableleft;
    for (grid::SColumn* col : shown_columns(ogrid)) {
        put(*c, box(Y, x, R, double(pixel2frx(col->Width())) + 1));
        const Font font{col->FontName, col->FontSize, style_bits(col, col->FontBold, col->FontItalic)};
        // Here the expression is passed without quoting, unlike the captions, because it has to be
        // evaluated anew for each row.
        put(*c, field(cell_expression(col), Y + 208, x + 208, R, double(pixel2frx(col->Width() - 3)), font,
                      column_offset(col->Alignment), {}));
        x += double(pixel2frx(col->Width()));
    }
    return true;
}

bool tarreport::addfooter() {
    tables::Cursor* c = definition();
    if (!c) return false;
    // No objects: the report prints no page numbers.
    put(*c, band(report::band_page_footer, 0));
    return true;
}

bool tarreport::addsummary() {
    tables::Cursor* c = definition();
    if (!c) return false;
    put(*c, band(report::band_summary, 8125));
    const double W = table_width(ogrid);
    // The summary starts below the header and one detail row. Without a grid both heights count as
    // 0, and the width W is 0 as well.
    const double V = title_band + double(pixel2frx((ogrid ? ogrid->HeaderHeight() + ogrid->RowHeight() : 0) + 85));
    double S = 0;
    // Without a totals grid S stays 0 and the time and footer move up by the height of that row.
    if (QTableView* t = osumagrid.data()) {
        // An empty totals grid has no first row to measure, so the default row height stands in.
        const int row_height =
            t->model() && t->model()->rowCount() > 0 ? t->rowHeight(0) : t->verticalHeader()->defaultSectionSize();
        S = double(pixel2frx(row_height + 1));
        // Any table view is accepted as the totals grid; one of another class gets its boxes drawn
        // but no figures in them.
        const auto* totals = qobject_cast<grid::itog_grid*>(t);
        QHeaderView* hh = t->horizontalHeader();
        double x = tableleft;
        for (int visual = 0; visual < hh->count(); ++visual) {
            // Columns can be dragged into another order, so they are walked as seen on screen
            // while widths and totals are asked for by logical index. A hidden column takes no
            // room, as x does not move for it.
            const int logical = hh->logicalIndex(visual);
            if (hh->isSectionHidden(logical)) continue;
            const int w = t->columnWidth(logical);
            put(*c, box(V, x, S, double(pixel2frx(w)) + 1));
            // The total the row shows, as a literal: it prints as it was on screen.
            const QString shown = totals ? totals->total(logical + 1).trimmed() : QString();
            if (!shown.isEmpty()) {
                const Font font{t->font().family(), 8, 1};
                // The fixed code 1 sets the totals to the right, whatever the alignment of the
                // column above.
                put(*c, field(tables::literal(shown), V + 208, x + 208, S, double(pixel2frx(w - 3)), font,
                              totals_offset(1), {}));
            }
            x += double(pixel2frx(w));
        }
    }
    const FieldFlags text_flags{.resoid = 1, .top = true, .curpos = false, .supovflow = true, .stretch = true};
    put(*c, field(QStringLiteral("ALLTRIM(repFooter)"), V + S + 2708, tableleft, 3125, W,
                  {QStringLiteral("Courier New"), 8, 0}, 0, text_flags));
    // The time differs from the footer text in TOP alone among the flags. It is placed 2083 units,
    // about 20 pixels, above the footer.
    FieldFlags time_flags = text_flags;
    time_flags.top = false;
    put(*c, field(QStringLiteral("ttoc(DATETIME())"), V + S + 625, tableleft, 3125, W,
                  {QStringLiteral("Courier New"), 7, 0}, 0, time_flags));
    return true;
}

// ---- doreport ---------------------------------------------------------------------------

void tarreport::doreport() {
    // What the report's pages, images and tables took goes back to the system
    // once the preview has closed (and plan2 with it).
    core::ScopeExit give_back([] { core::give_back_free_memory_soon(); });
    tables::Session& s = session();
    // 1. The engine opens the definition by its file.
    if (s.used(reportname)) s.close(reportname);
    if (!ogrid) return;
    // 2.-9. plan2 from the rows in view; the grid's table keeps its filter and order.
    const int selected = s.selected_area();
    // Scope exits run in reverse order of declaration: plan2 is closed first, then the former work
    // area is selected again, and the memory is given back last.
    core::ScopeExit reselect([&s, selected] {
        try {
            s.select(selected);
        } catch (const core::Error&) {}
    });
    // plan2 goes when the previewer returns (if it left it open), also on a failure or Esc.
    QString plan2_path;
    // The path is captured by reference because fill_plan2 sets it later. Comparing it makes sure
    // that the plan2 closed here is the one made for this report and not another cursor of that
    // name.
    core::ScopeExit close_plan2([&s, &plan2_path] {
        tables::Cursor* p = plan2_path.isEmpty() ? nullptr : s.cursor(QStringLiteral("plan2"));
        if (p && p->dbf_path() == plan2_path) s.close(QStringLiteral("plan2"));
    });
    fill_plan2(s, plan2_path);
    // 10.-12. The previewer.
    run_previewer(s);
    // 13.-14. Failures of the closing steps are skipped, for these steps only.
    core::ErrorScope quiet(core::ErrorMode::Silencing);
    // A window without tmpsubst, or with a blank or non-text value, ends the step quietly. The
    // public variable is set even if the folder does not exist; in that case the current folder
    // stays.
    core::step(QStringLiteral("doreport"), 14, QStringLiteral("CD (tmpsubst)"), [this] {
        ui::Form* win = qobject_cast<ui::Form*>(parent());
        if (!win || !win->has_member(QStringLiteral("tmpsubst"))) return;
        const Value ts = win->get(QStringLiteral("tmpsubst"));
        if (!ts.is_text() || ts.as_string().trimmed().isEmpty()) return;
        core::vars().declare_public(QStringLiteral("tmpsubst"), ts);
        const QString folder = unquoted(ts.as_string());
        if (QDir(folder).exists()) QDir::setCurrent(folder);
    });
}

// Copies the rows in view to a new cursor plan2 and adds the text of each row in its memo fields.
// made receives the cursor's path for the caller's clean-up.
void tarreport::fill_plan2(tables::Session& s, QString& made) {
    tables::Cursor* src = ogrid->cursor();
    if (!src) throw core::Error(core::err::alias_not_found, QStringLiteral("Таблица сетки не открыта"));
    tables::FieldList fields = src->fields();
    // n stays the number of the grid's own fields, although fields grows by the memos below; the
    // row text and the copied values stop at n.
    const int n = int(fields.size());
    std::vector<char> types(static_cast<size_t>(n));
    std::vector<int> decimals(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        types[size_t(i)] = fields[size_t(i)].type;
        decimals[size_t(i)] = fields[size_t(i)].decimals;
    }
    for (const char* m : {"primech", "m_memo"}) {
        // A field of that name in the grid's table is not added a second time. Case is ignored, as
        // table field names do not differ by it.
        const bool taken = std::any_of(fields.begin(), fields.end(), [m](const tables::FieldSpec& f) {
            return f.name.compare(QLatin1String(m), Qt::CaseInsensitive) == 0;
        });
        if (!taken) fields.push_back(tables::make_field(QLatin1String(m), 'M'));
    }
    tables::Cursor& plan2 = s.create_cursor(QStringLiteral("plan2"), fields);
    // Set before the first row is read, so that a failure or Esc during the copy still lets
    // doreport close the cursor.
    made = plan2.dbf_path();
    // The grid's fields lie in plan2 as in its table: their bytes are copied,
    // not encoded again, and the row text is made from them (a table with
    // memos or null flags takes the long way).
    const tables::DbfFile& from = src->file();
    const tables::DbfFile& to = plan2.file();
    // Copying bytes needs both tables to agree in offsets, widths and types. Null flags rule it
    // out because they are kept outside the fields' own bytes.
    bool same_layout = from.null_flags_span().second == 0 && to.null_flags_span().second == 0 &&
                       from.field_count() == n && to.field_count() == int(fields.size());
    for (int i = 0; same_layout && i < n; ++i) {
        const tables::Field& a = from.field(i);
        const tables::Field& b = to.field(i);
        // A memo field holds just a reference into its own table's memo file, which would mean
        // nothing in plan2.
        same_layout = !tables::DbfFile::is_memo_type(a.type) && a.type == b.type && a.offset == b.offset &&
                      a.width == b.width && a.decimals == b.decimals && a.binary == b.binary;
    }
    // The copied part runs from the record's start to the end of the last grid field: an offset of
    // 11 and a width of 8 give 19 bytes. Zero sends the rows the long way.
    const int head_len = same_layout && n > 0 ? to.field(n - 1).offset + to.field(n - 1).width : 0;
    // Keeps a reference to the source table's file, which must therefore stay open until the loop
    // is done.
    const RecordText record_text(from, n);
    {
        // The inner scope ends the appender before plan2 is positioned and selected, when its rows
        // have been flushed.
        tables::Cursor::Appender out(plan2);
        core::EscInterrupts esc;
        ui::WaitScope wait;
        ui::ProgressPacer pacer;
        qint64 total = -1, remaining = 0;
        auto show = [&remaining] {
            ui::prompts().wait(
                QStringLiteral("ждите, идет обработка записей\rосталось обработать записей - %1").arg(remaining));
        };
        // The memos after the grid's fields hold the row text once, shared:
        // primech and m_memo are the same text.
        std::vector<Value> row(static_cast<size_t>(n));
        const std::vector<Value> copied(static_cast<size_t>(n));  // the values of a copied record: its bytes
        QByteArray text;
        // Records are read a block of rows at a time.
        constexpr qint64 block_rows = 1024;
        QByteArray block;
        const tables::RowSet* block_set = nullptr;
        qint64 block_first = 0, block_count = 0;
        const int len = from.record_length();
        ogrid->for_rows_in_view([&](qint64, tables::RowSet& set, qint64 r) {
            // The size is taken at the first row, and -1 marks that it is not known yet. With 10
            // rows, row 0 leaves 9 to do and row 9 leaves none.
            if (total < 0) total = set.size();
            remaining = total - r - 1;
            pacer.step(show);
            text.resize(0);  // keeps its room for the next row
            if (head_len > 0) {
                // A new block is read when the row set changes or the row lies outside the block
                // held: after rows 0 to 1023, row 1024 brings the next read. Jumps back and forth
                // are covered too.
                if (&set != block_set || r < block_first || r >= block_first + block_count) {
                    block_set = &set;
                    block_first = r;
                    block_count = set.records(r, block_rows, block);
                }
                // The read may return fewer rows than asked for; a row it did not deliver goes the
                // long way below.
                if (r < block_first + block_count) {
                    // Points into block and holds until the next read, so the row has to be used
                    // up before then.
                    const char* rec = block.constData() + (r - block_first) * len;
                    record_text.append(rec, text);
                    out.add(copied, rec, head_len, text);
                    return;
                }
            }
            QString t;
            for (int i = 0; i < n; ++i) {
                // The long way asks for the values one by one. Its text leaves out the same field
                // types as RecordText and puts the same blank after each value, so both ways fill
                // the memos alike.
                row[size_t(i)] = set.value(r, i);
                if (in_row_text(types[size_t(i)]))
                    t += row_text(row[size_t(i)], types[size_t(i)], decimals[size_t(i)]) + u' ';
            }
            // The null pointer and zero length stand for no copied bytes, so the record is made
            // from the values in row.
            out.add(row, nullptr, 0, core::to_cp1251(t));
        });
        pacer.finish(show);
        out.flush();
    }
    // plan2 on its first record, selected: the previewer reports over it.
    plan2.go_top();
    // Leaves plan2 as the selected table for the previewer; doreport restores the earlier
    // selection afterwards.
    s.select(QStringLiteral("plan2"));
}

void tarreport::run_previewer(tables::Session& s) {
    // A non-zero lm opens the designer's helper instead of the plain previewer; the calls made on
    // it are the same.
    const bool design = lm != 0;
    // The guarded pointer turns null if the helper is destroyed while its window is open, and the
    // later delete then does nothing.
    QPointer<QObject> helper =
        ui::make_object(design ? QStringLiteral("PreviewHelperModi") : QStringLiteral("PreviewHelper"), this);
    if (!helper) {
        shell::not_ready(design ? QStringLiteral("Конструктор отчетов")
                                : QStringLiteral("Предварительный просмотр отчета"));
        return;
    }
    core::ScopeExit release([&helper] { delete helper.data(); });
    ui::Form* win = qobject_cast<ui::Form*>(parent());
    core::Steps steps(QStringLiteral("doreport"));
    // 11. The audit-file main window that the window's fform names.
    steps(QStringLiteral("oPreview.fform = EVALUATE(THISFORM.fform)"), [&] {
        const QString name = win && win->has_member(QStringLiteral("fform"))
                                 ? win->get(QStringLiteral("fform")).as_string().trimmed()
                                 : QString();
        // An absent fform, a blank name and a form that is not found all lead to the same error,
        // raised within this step.
        ui::Form* main = name.isEmpty() ? nullptr : ui::forms().find(name);
        if (!main)
            throw core::Error(core::err::var_not_found, QStringLiteral("Объект %1 не найден.").arg(name.toUpper()));
        ui::set_member(helper, QStringLiteral("fform"), Value::object(main));
    });
    ui::set_member(helper, QStringLiteral("ccodepage"), Value::text(QStringLiteral("CP1251")));
    // The title names the print job (and a mailed copy); the definition's own name is a made-up one.
    ui::call_member(helper, QStringLiteral("AddReport"),
                    {Value::text(report_path()), Value::text({}), Value::text({}), Value::text(ccaption.trimmed())});
    ui::set_member(helper, QStringLiteral("ctitle"), Value::text(QStringLiteral("Предварительный просмотр отчета")));
    // 12. Runs in the window's data session; returns when the preview or designer has closed.
    ui::WaitScope wait;
    ui::prompts().wait(QStringLiteral("ждите, идет формирование отчета"));
    // The scope must last through RunReport, because the report's expressions look for plan2 in
    // this session.
    const tables::SessionScope in_session(s);
    // The call returns after the window has closed. The clean-up in doreport and createreport
    // depends on that, since it removes the cursor and files the preview reads.
    ui::call_member(helper, QStringLiteral("RunReport"), {});
}

}  // namespace reports
