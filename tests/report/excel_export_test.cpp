// The Excel export of a grid or a table: the workbook read back with
// python3-openpyxl (cells, types, fonts, comments, widths, hidden columns),
// the ".xls" choice with and without the converter, Esc, and the workbook
// entered into the audit file with its tree nodes.
#include "filetools/audit_fixture.h"

#include "browse/browse_windows.h"
#include "browse/grid_br2.h"
#include "filetools/workbook.h"
#include "core/cancel.h"
#include "core/unique_name.h"
#include "grid/grid_model.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"
#include "report/excel_charts/export_to_excel.h"
#include "report/excel_charts/grid_workbook.h"
#include "report/report_forms.h"
#include "ui/members.h"
#include "ui/object_classes.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>

namespace {

using core::Value;

// Everything the tests look at in the first sheet, as JSON.
const char* read_back_script = R"(
import json, sys, zipfile, openpyxl
path = sys.argv[1]
wb = openpyxl.load_workbook(path)
ws = wb.worksheets[0]
out = {"sheets": wb.sheetnames, "cells": {}, "fonts": {}, "styles": {}, "wrap": {}, "comments": {}, "widths": {}, "hidden": []}
for row in ws.iter_rows():
    for c in row:
        if c.comment is not None:
            out["comments"][c.coordinate] = c.comment.text
        if c.value is None:
            continue
        v = c.value
        out["cells"][c.coordinate] = [type(v).__name__, v.isoformat() if hasattr(v, "isoformat") else v]
        out["fonts"][c.coordinate] = [bool(c.font.b), c.font.sz]
        out["styles"][c.coordinate] = [bool(c.font.b), bool(c.font.i), c.font.u == "single"]
        out["wrap"][c.coordinate] = bool(c.alignment.wrap_text)
for k, d in ws.column_dimensions.items():
    out["widths"][k] = d.width
    if d.hidden:
        out["hidden"].append(k)
with zipfile.ZipFile(path) as z:
    vml = [n for n in z.namelist() if n.endswith(".vml")]
    out["comment_shapes_hidden"] = all("visibility:hidden" in z.read(n).decode() for n in vml) and bool(vml)
print(json.dumps(out))
)";

// Exports small tables and grids to workbooks, then checks the file and the traces the export
// leaves in the program. The fixture replaces the file dialog and the opening of the result with
// recorders, so a test sets chosen, runs an export and looks at opened. The Python script turns
// the written file into JSON, from which cell, text_at and has pick single cells. Tests with an
// audit window call make_audit_rows before open_main and also check the new t_trud row and its
// tree node. A script that fails or runs past a minute is a test failure and gives an empty
// object.
QJsonObject read_back(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(read_back_script), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "openpyxl could not read " << path.toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// A cell is a pair of Python type name and value, so the number 7 and the text "7" stay apart: int
// with 7 against str with "7". The script leaves out cells without a value, and for those the
// array is empty.
QJsonArray cell(const QJsonObject& book, const char* ref) {
    return book["cells"].toObject()[QLatin1String(ref)].toArray();
}
QString text_at(const QJsonObject& book, const char* ref) { return cell(book, ref)[1].toString(); }
// Asks for a value, not for a trace of the cell: one with only a format or a comment counts as
// absent.
bool has(const QJsonObject& book, const char* ref) { return book["cells"].toObject().contains(QLatin1String(ref)); }

// A window holding the export, with the members the export reads of its host.
class Host : public ui::Form {
public:
    // The caption matters beyond the window: the export uses it as the name of the audit-file row,
    // which the first export test checks.
    Host() : ui::Form(QStringLiteral("excel_host")) {
        set_caption(QStringLiteral("Оборотная ведомость"));
        excel = new reports::export_to_excel(this);
    }
    reports::export_to_excel* excel;
};

}  // namespace

// Fixture for the exports. It swaps the two static hooks of export_to_excel for recorders, keeps
// what they were asked, and supplies the source table and the audit rows. A test steers the dialog
// through chosen: a path is the user's choice, an empty string is a cancelled dialog.
class ExcelExportTest : public AuditFileTest {
protected:
    void SetUp() override {
        AuditFileTest::SetUp();
        reports::register_report_forms();
        browse::register_browse_forms();
        // The hooks are static and shared by the whole test program, so the originals are kept for
        // TearDown.
        saved_choose = reports::export_to_excel::choose_file;
        saved_open = reports::export_to_excel::open_file;
        // Reads chosen at the moment of the call, so a test may change it between two exports.
        reports::export_to_excel::choose_file = [this](const QString& folder, const QString& proposed) {
            asked_folder = folder;
            proposed_name = proposed;
            return chosen;
        };
        // Nothing is really opened; the path is noted and success reported. An empty list
        // afterwards shows that the export stopped before this step.
        reports::export_to_excel::open_file = [this](const QString& path) {
            opened << path;
            return true;
        };
        chosen = work + QStringLiteral("book.xlsx");
    }
    void TearDown() override {
        // The recorders capture this fixture, so they have to be gone before it is destroyed; a
        // later export would otherwise call into a dead object.
        reports::export_to_excel::choose_file = saved_choose;
        reports::export_to_excel::open_file = saved_open;
        // Undoes the converter setting that the .xls test changes, which would otherwise carry
        // over to later tests.
        reports::set_xls_converter(QString());
        AuditFileTest::TearDown();
    }

    // name C(30), summa N(12,2), kol N(10,0), day D, moment T, note M, flag L.
    tables::Cursor& make_table(tables::Session& s) {
        tables::FieldList f = {{"name", 'C', 30}, {"summa", 'N', 12, 2}, {"kol", 'N', 10, 0}, {"day", 'D'},
                               {"moment", 'T'},   {"note", 'M'},         {"flag", 'L'}};
        tables::UseOptions o;
        o.alias = QStringLiteral("ob");
        o.area = 0;
        tables::Cursor& c = s.create_table(work + QStringLiteral("ob.dbf"), f, o);
        // One character over the 850 that fit in a cell, so the note of the first row runs on into
        // a second sheet row with the single letter б.
        const QString long_text = QString(850, u'а') + QStringLiteral("б");
        // The name has leading blanks and a trailing carriage return, both of which must be gone
        // in the sheet, and kol is zero, which must give an empty cell.
        c.append(std::vector<Value>{Value::text(QStringLiteral("  счёт 60\r")), Value::number(1234.56, 12, 2),
                                    Value::number(0, 10, 0), Value::date(QDate(2026, 3, 1)),
                                    Value::datetime(QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9))),
                                    Value::memo(long_text), Value::logical(true)});
        // The note has exactly 850 characters, the longest that stays in one cell. The empty date
        // and moment must leave their cells empty.
        c.append(std::vector<Value>{Value::text(QStringLiteral("счёт 62")), Value::number(0.5, 12, 2),
                                    Value::number(7, 10, 0), Value::empty_date(), Value::empty_datetime(),
                                    Value::memo(QString(850, u'в')), Value::logical(false)});
        // A name of blanks only, and a negative whole amount in a field with two decimals.
        c.append(std::vector<Value>{Value::text(QStringLiteral("   ")), Value::number(-3, 12, 2),
                                    Value::number(1, 10, 0), Value::empty_date(), Value::empty_datetime(),
                                    Value::memo(QString()), Value::logical(false)});
        // Appending leaves the cursor on the last row; it is put back on the first before the
        // table is handed out.
        c.go_top();
        return c;
    }

    // Three rows of t_trud sharing pcod "g1" (cods 2, 3, 4) under the root, and cod 5 alone.
    void make_audit_rows() {
        make_audit_file({{1, 0, "Раздел"}, {2, 1, "Узел"}, {3, 1, "Копия 1"}, {4, 1, "Копия 2"}, {5, 1, "Один"}});
        tables::UseOptions o;
        o.area = 0;
        tables::Session& s = tables::session(1);
        tables::Cursor& t = s.use(work + QStringLiteral("t_trud.dbf"), o);
        // Every row gets its own razd and file2, built from its cod, so a test can tell which row
        // a new entry took its values from: р3 can only come from cod 3.
        for (qint64 r = 1; r <= t.reccount(); ++r) {
            t.go(r);
            const double cod = t.value(QStringLiteral("cod")).as_double();
            t.replace(QStringLiteral("pcod"), Value::text(cod >= 2 && cod <= 4 ? QStringLiteral("g1") : QString()));
            t.replace(QStringLiteral("razd"), Value::text(QStringLiteral("р%1").arg(cod)));
            t.replace(QStringLiteral("file2"), Value::text(QStringLiteral("f%1").arg(cod)));
        }
        s.close(t.alias());
    }

    std::function<QString(const QString&, const QString&)> saved_choose;
    std::function<bool(const QString&)> saved_open;
    QString chosen, asked_folder, proposed_name;
    QStringList opened;
};

TEST(GridWorkbookCells, ValuesBecomeCellsAsTheSheetShowsThem) {
    using K = reports::CellContent::Kind;
    struct Case {
        Value v;
        K kind;
        QStringList pieces;
    };
    // The boundary cases of the conversion. Zero and empty dates are blank, while a null and a
    // text of blanks are none. Texts are trimmed first and cut into pieces of 850 afterwards: 1700
    // characters followed by two blanks give two pieces, where cutting first would leave a third.
    // A moment becomes text, a plain date stays a date.
    const Case cases[] = {
        {Value::number(12.6, 10, 1), K::number, {}},
        {Value::number(0, 10, 2), K::blank, {}},
        {Value::integer(0), K::blank, {}},
        {Value::text(QStringLiteral("  a\rb  ")), K::text, {QStringLiteral("a b")}},
        {Value::text(QStringLiteral("   ")), K::none, {}},
        {Value::memo(QString(850, u'x')), K::text, {QString(850, u'x')}},
        {Value::memo(QString(851, u'x')), K::text, {QString(850, u'x'), QStringLiteral("x")}},
        {Value::memo(QString(1700, u'y') + QStringLiteral("  ")), K::text, {QString(850, u'y'), QString(850, u'y')}},
        {Value::date(QDate(2026, 1, 2)), K::date, {}},
        {Value::empty_date(), K::blank, {}},
        {Value::datetime(QDateTime(QDate(1999, 12, 31), QTime(23, 0, 1))), K::text, {"31.12.1999 23:00:01"}},
        {Value::empty_datetime(), K::blank, {}},
        {Value::logical(true), K::logical, {}},
        {Value(), K::none, {}},
    };
    for (const Case& c : cases) {
        const reports::CellContent got = reports::cell_content(c.v);
        // Compared as int so that a mismatch prints readable numbers.
        EXPECT_EQ(int(got.kind), int(c.kind)) << c.v.debug().toStdString();
        EXPECT_EQ(got.pieces, c.pieces) << c.v.debug().toStdString();
    }
    EXPECT_DOUBLE_EQ(reports::cell_content(Value::number(12.6, 10, 1)).number, 12.6);
}

TEST_F(ExcelExportTest, AnAliasIsWrittenWithItsTitleHeadersTypesAndPieces) {
    make_audit_rows();
    filetools::AuditMainWindow* main = open_main();
    ASSERT_TRUE(main);
    // The selected node decides where the export is entered, so it is chosen before the export
    // runs.
    main->pane_tree(1)->select_key(QStringLiteral("5_"));
    Host host;
    // The export finds the audit window through these properties of its host: the window's name
    // and its data session. The table itself lives in the host's own session.
    host.setProperty("fform", main->name());
    host.setProperty("PageN", main->data_session());
    // Set in quoted form; the dialog must nevertheless be asked with the bare folder, as checked
    // below.
    host.setProperty("tmpworkdir", core::quote_folder(work));
    make_table(tables::session(host.data_session()));
    // The array counts from 1, in the order of the fields. A text replaces the header, anything
    // else falls back to the field name in capitals, so the 5 for summa gives SUMMA.
    auto captions = std::make_shared<core::ValueArray>(3);
    captions->at(1) = Value::text(QStringLiteral("Счёт"));
    captions->at(2) = Value::number(5);  // not a text: the field name
    // Called by member name with a value list, the way a caller without the C++ type does it. The
    // title of 120 characters is long on purpose, for the width check of column A.
    ASSERT_TRUE(ui::call_member(host.excel, QStringLiteral("export"),
                                {Value::text(QStringLiteral("ob")), Value::text(QString(120, u'Т')), Value::number(0),
                                 Value::array(captions)})
                    .as_bool());
    EXPECT_EQ(asked_folder, work);
    // The proposed name ends in .xls, yet the file is written under the name the dialog returned,
    // here an .xlsx.
    EXPECT_TRUE(proposed_name.endsWith(QStringLiteral(".xls"))) << proposed_name.toStdString();
    ASSERT_EQ(opened, QStringList{chosen});

    const QJsonObject b = read_back(chosen);
    EXPECT_EQ(b["sheets"].toArray(), (QJsonArray{QStringLiteral("Лист1")}));
    EXPECT_EQ(text_at(b, "A1"), QString(120, u'Т'));
    EXPECT_EQ(b["fonts"].toObject()["A1"].toArray(), (QJsonArray{true, 14}));
    // The title takes row 1, row 2 stays empty and the headers stand in row 3, so data starts in
    // row 4.
    EXPECT_FALSE(has(b, "A2"));
    EXPECT_EQ(text_at(b, "A3"), "№ п/п");
    // Column A holds the row number, which shifts the fields by one: field 1 is in B and field 7,
    // flag, in H.
    EXPECT_EQ(text_at(b, "B3"), "Счёт");
    EXPECT_EQ(text_at(b, "C3"), "SUMMA");
    EXPECT_EQ(text_at(b, "H3"), "FLAG");
    EXPECT_EQ(b["fonts"].toObject()["C3"].toArray(), (QJsonArray{true, 12}));

    // Row 1: sheet rows 4 and 5 (the note runs on); its number is 1.
    EXPECT_EQ(cell(b, "A4"), (QJsonArray{"int", 1}));
    EXPECT_EQ(cell(b, "B4"), (QJsonArray{"str", "счёт 60"}));
    EXPECT_EQ(cell(b, "C4"), (QJsonArray{"float", 1234.56}));
    EXPECT_FALSE(has(b, "D4")) << "zero is an empty cell";
    // openpyxl hands a date cell back as a datetime at midnight. The moment in F4 is a plain text
    // instead, with its seconds kept.
    EXPECT_EQ(cell(b, "E4"), (QJsonArray{"datetime", "2026-03-01T00:00:00"}));
    EXPECT_EQ(cell(b, "F4"), (QJsonArray{"str", "01.03.2026 14:05:09"}));
    EXPECT_EQ(text_at(b, "G4"), QString(850, u'а'));
    EXPECT_EQ(text_at(b, "G5"), "б");
    EXPECT_EQ(cell(b, "H4"), (QJsonArray{"bool", true}));
    // The second piece of the note has a sheet row of its own, but no number and no other values.
    EXPECT_FALSE(has(b, "A5"));
    EXPECT_EQ(b["fonts"].toObject()["C4"].toArray(), (QJsonArray{false, 12}));
    EXPECT_TRUE(b["wrap"].toObject()["B4"].toBool());
    // Row 2 starts below the piece and keeps its sheet row − 3 as number;
    // exactly 850 characters stay in one cell.
    EXPECT_EQ(cell(b, "A6"), (QJsonArray{"int", 3}));
    EXPECT_EQ(cell(b, "C6"), (QJsonArray{"float", 0.5}));
    EXPECT_EQ(text_at(b, "G6"), QString(850, u'в'));
    EXPECT_FALSE(has(b, "E6"));
    EXPECT_FALSE(has(b, "F6"));
    // Row 3: a blank text stays empty.
    EXPECT_EQ(cell(b, "A7"), (QJsonArray{"int", 4}));
    EXPECT_FALSE(has(b, "B7"));
    // The field has two decimals, but openpyxl reads a whole number back as int.
    EXPECT_EQ(cell(b, "C7"), (QJsonArray{"int", -3}));
    EXPECT_FALSE(has(b, "A8"));

    // Widths from the cells, the long title not counted in column A.
    const QJsonObject w = b["widths"].toObject();
    // If the 120 characters of the title counted, column A would be far wider than 10.
    EXPECT_LT(w["A"].toDouble(), 10);
    EXPECT_GT(w["B"].toDouble(), 7);
    EXPECT_LT(w["B"].toDouble(), 15);
    EXPECT_NEAR(w["G"].toDouble(), 255, 1) << "the widest a column gets";
    EXPECT_TRUE(b["hidden"].toArray().isEmpty());

    // Entered under the single node 5 (its pcod is empty).
    tables::Cursor& t = main->t_trud();
    // The new entry is the last record. Its cod is one above the highest so far, 5 + 1 = 6, and
    // its parent is the selected node.
    t.go_bottom();
    EXPECT_EQ(t.value(QStringLiteral("cod")).as_double(), 6);
    EXPECT_EQ(t.value(QStringLiteral("parent")).as_double(), 5);
    EXPECT_EQ(t.value(QStringLiteral("typ")).as_string().trimmed(), "E");
    EXPECT_EQ(t.value(QStringLiteral("priz")).as_string().trimmed(), "U");
    // razd and file2 are taken over from the row of node 5, while name comes from the host's
    // caption and tabl_str holds the full path of the workbook.
    EXPECT_EQ(t.value(QStringLiteral("razd")).as_string().trimmed(), "р5");
    EXPECT_EQ(t.value(QStringLiteral("file2")).as_string().trimmed(), "f5");
    EXPECT_EQ(t.value(QStringLiteral("name")).as_string().trimmed(), "Оборотная ведомость");
    EXPECT_EQ(t.value(QStringLiteral("tabl_str")).as_string().trimmed(), chosen);
    EXPECT_FALSE(t.value(QStringLiteral("folder")).as_bool());
    // Node 5 has an empty pcod, but the new row gets one of its own all the same.
    EXPECT_FALSE(t.value(QStringLiteral("pcod")).as_string().trimmed().isEmpty());
    // A tree key is the cod followed by an underscore; the node's text is the name, a blank and
    // the path.
    EXPECT_EQ(main->pane_tree(1)->node_text(QStringLiteral("6_")), "Оборотная ведомость " + chosen);
    EXPECT_EQ(main->pane_tree(1)->node_image(QStringLiteral("6_")), "File");
    EXPECT_EQ(main->pane_tree(1)->selected_key(), "6_");
    EXPECT_FALSE(host.property("tphoto").toString().isEmpty());
}

TEST_F(ExcelExportTest, ASharedPcodGivesARowAndANodeUnderEachSharingRow) {
    make_audit_rows();
    filetools::AuditMainWindow* main = open_main();
    ASSERT_TRUE(main);
    // Works on the second page, so that the entry is shown to follow the active page's tree and
    // not always the first.
    main->set_actipageframe(2);
    // Node 3 is the middle one of the three rows that share pcod g1, so parents 2 and 4 can only
    // be found through the shared pcod.
    main->pane_tree(2)->select_key(QStringLiteral("3_"));
    Host host;
    host.setProperty("fform", main->name());
    host.setProperty("PageN", main->data_session());
    make_table(tables::session(host.data_session()));
    // An empty title leaves row 1 empty; the rows below do not move up, since the reading of the
    // other tests finds headers in row 3.
    ASSERT_TRUE(host.excel->export_(QStringLiteral("ob"), QString()));
    const QJsonObject b = read_back(chosen);
    EXPECT_FALSE(has(b, "A1")) << "no title without a caption";

    tables::Cursor& t = main->t_trud();
    QString group;
    for (int i = 0; i < 3; ++i) {
        // Steps through the last three records, the ones just added: cods 6, 7 and 8 under parents
        // 2, 3 and 4.
        t.go(t.reccount() - 2 + i);
        EXPECT_EQ(t.value(QStringLiteral("cod")).as_double(), 6 + i);
        EXPECT_EQ(t.value(QStringLiteral("parent")).as_double(), 2 + i);
        EXPECT_EQ(t.value(QStringLiteral("razd")).as_string().trimmed(), "р3") << "razd of the selected node";
        // Unlike razd, file2 comes from each new row's own parent, so the three differ: f2, f3,
        // f4.
        EXPECT_EQ(t.value(QStringLiteral("file2")).as_string().trimmed(), QStringLiteral("f%1").arg(2 + i));
        // The first new row sets the value the other two must share. It links the three entries to
        // one another and must differ from g1, the group of their parents.
        if (i == 0) group = t.value(QStringLiteral("pcod")).as_string();
        EXPECT_EQ(t.value(QStringLiteral("pcod")).as_string(), group);
        EXPECT_EQ(main->pane_tree(2)->parent_key(QStringLiteral("%1_").arg(6 + i)), QStringLiteral("%1_").arg(2 + i));
    }
    EXPECT_NE(group.trimmed(), "g1");
    // The first new node ends up selected, although the one under the node selected before is 7_.
    EXPECT_EQ(main->pane_tree(2)->selected_key(), "6_");
}

TEST_F(ExcelExportTest, AGridGivesItsShownRowsInItsOrderWithHiddenColumnsAndTooltips) {
    make_audit_rows();
    filetools::AuditMainWindow* main = open_main();
    ASSERT_TRUE(main);
    main->pane_tree(1)->select_key(QStringLiteral("5_"));
    const int sid = main->data_session();
    // The browse window is opened below with an empty argument list, so its input is put into
    // public variables first: here the audit window's name and its session number.
    core::vars().declare_public(QStringLiteral("a1"), Value::text(main->name()));
    core::vars().declare_public(QStringLiteral("a2"), Value::number(sid));
    for (const char* n : {"a3", "a4", "a5", "a6", "a7"})
        core::vars().declare_public(QLatin1String(n), Value::logical(false));
    core::vars().declare_public(QStringLiteral("lc_name"), Value::text(QStringLiteral("ведомость")));
    core::vars().declare_public(QStringLiteral("tmpworkdir"), Value::text(core::quote_folder(work)));
    tables::Cursor& c = make_table(tables::session(sid));
    // Hides the first row, whose kol is 0, leaving two of the three for the grid and so for the
    // sheet.
    c.set_filter(QStringLiteral("kol > 0"));
    // The table has to be the selected one in that session when the window opens.
    tables::session(sid).select(QStringLiteral("ob"));
    ui::OpenOptions o;
    o.name = core::unique_name();
    auto* w = qobject_cast<browse::brow41*>(ui::forms().open(QStringLiteral("brow41"), {}, o));
    ASSERT_TRUE(w);
    grid::smart_grid* g = w->grdlistdocum();
    // The grid's rows arrive while events are processed, so the loop runs them until the model is
    // complete. The limit of 1000 rounds keeps a model that never completes from hanging the test.
    for (int i = 0; i < 1000 && g->grid_model() && !g->grid_model()->complete(); ++i) QApplication::processEvents();
    ASSERT_EQ(g->ColumnCount(), 7);
    g->Columns(1)->SHeader1->set_ToolTipText(QStringLiteral("наименование счёта"));
    g->Columns(2)->set_Width(0);  // summa: exported, hidden
    g->Columns(7)->set_Visible(false);
    // Changes only the place on screen: Columns(3) still means kol afterwards. With the number in
    // A the sheet reads kol in B, name in C, summa in D, and flag stays last in H.
    g->Columns(3)->set_ColumnOrder(1);  // kol moves to the front

    // The export is started by the window's own button, so the title checked next is the window's
    // caption.
    w->Grid_br21->Command4->click();
    ASSERT_EQ(opened, QStringList{chosen});
    const QJsonObject b = read_back(chosen);
    EXPECT_EQ(text_at(b, "A1"), w->caption());
    EXPECT_EQ(text_at(b, "B3"), g->Columns(3)->SHeader1->Caption());
    EXPECT_EQ(text_at(b, "C3"), g->Columns(1)->SHeader1->Caption());
    EXPECT_EQ(b["comments"].toObject()["C3"].toString(), "наименование счёта");
    EXPECT_EQ(b["comments"].toObject()["B3"].toString(), g->Columns(3)->SHeader1->ToolTipText());
    // Comments must show only on hovering. The script finds this in the drawing parts of the file
    // and gives false if there are none.
    EXPECT_TRUE(b["comment_shapes_hidden"].toBool());
    // Only the rows the filter shows: kol 7 and kol 1.
    EXPECT_EQ(cell(b, "B4"), (QJsonArray{"int", 7}));
    EXPECT_EQ(text_at(b, "C4"), "счёт 62");
    EXPECT_EQ(cell(b, "D4"), (QJsonArray{"float", 0.5})) << "a hidden column is exported all the same";
    EXPECT_EQ(cell(b, "B5"), (QJsonArray{"int", 1}));
    EXPECT_FALSE(has(b, "A6"));
    // D is summa with width 0 and H is flag made invisible. Both ways of hiding a column lead to a
    // hidden sheet column with its data intact.
    const QJsonArray hidden = b["hidden"].toArray();
    EXPECT_TRUE(hidden.contains(QStringLiteral("D"))) << QJsonDocument(hidden).toJson().toStdString();
    EXPECT_TRUE(hidden.contains(QStringLiteral("H")));
    EXPECT_EQ(hidden.size(), 2);
}

TEST_F(ExcelExportTest, EscStopsTheExportAndLeavesNoFile) {
    Host host;
    make_table(tables::session(host.data_session()));
    // Esc held down: the first polls go on, the third (on the third row) stops.
    int polls = 0;
    // The first two polls answer no and raise the request again, since a poll that goes on would
    // otherwise leave nothing for the next one. The count also proves that the export stops
    // polling once it is told to stop.
    core::set_cancel_handler([&polls] {
        if (++polls >= 3) return true;
        core::request_cancel();
        return false;
    });
    bool result = true;
    {
        // Esc interrupts only count while this object lives, and the request for the first poll is
        // raised after it exists. The block ends the mode before the checks.
        core::EscInterrupts on;
        core::request_cancel();
        result = host.excel->export_(QStringLiteral("ob"), QStringLiteral("т"), 1);
    }
    // The handler refers to the local counter, so it must not outlive the test; the pending
    // request is cleared as well, or it could stop an export in a later test.
    core::set_cancel_handler({});
    core::clear_cancel();
    EXPECT_EQ(polls, 3);
    EXPECT_FALSE(result);
    EXPECT_TRUE(opened.isEmpty());
    // The patterns cover names starting with a dot too, so a half-written file under a hidden name
    // would be caught along with a finished workbook.
    const QStringList left = QDir(work).entryList({QStringLiteral("*.xls*"), QStringLiteral(".*")},
                                                  QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

TEST_F(ExcelExportTest, NoSourceAndACancelledDialog) {
    Host host;
    // A missing source is a failure: false and one message box.
    EXPECT_FALSE(host.excel->export_(QStringLiteral("nothing")));
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_EQ(prompts->boxes()[0].text, "Не найден источник данных!");
    EXPECT_EQ(prompts->boxes()[0].title, "ОШИБКА ЭКСПОРТА В EXCEL");
    make_table(tables::session(host.data_session()));
    chosen.clear();
    // A cancelled dialog is the user's decision and no failure: the export returns true, but
    // writes and opens nothing.
    EXPECT_TRUE(host.excel->export_(QStringLiteral("ob")));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(QDir(work).entryList({QStringLiteral("*.xls*")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ExcelExportTest, AChosenXlsIsARealXlsOrTheXlsxNameWithAMessage) {
    make_audit_rows();
    filetools::AuditMainWindow* main = open_main();
    ASSERT_TRUE(main);
    main->pane_tree(1)->select_key(QStringLiteral("5_"));
    Host host;
    host.setProperty("fform", main->name());
    host.setProperty("PageN", main->data_session());
    make_table(tables::session(host.data_session()));

    // Turns conversion off whatever is installed, so this half of the test gives the same result
    // on every machine.
    reports::set_xls_converter(QStringLiteral("none"));
    chosen = work + QStringLiteral("plain.xls");
    ASSERT_TRUE(host.excel->export_(QStringLiteral("ob"), QStringLiteral("т")));
    EXPECT_FALSE(QFile::exists(chosen)) << "never xlsx bytes under an .xls name";
    const QString xlsx = work + QStringLiteral("plain.xlsx");
    // The workbook keeps the chosen base name with the ending .xlsx. The opened path, the message
    // and the audit-file entry all have to name this file and not the one the user typed.
    EXPECT_EQ(opened, QStringList{xlsx});
    ASSERT_EQ(prompts->boxes().size(), 1u);
    EXPECT_TRUE(prompts->boxes()[0].text.contains(xlsx)) << prompts->boxes()[0].text.toStdString();
    EXPECT_EQ(text_at(read_back(xlsx), "B4"), "счёт 60");
    main->t_trud().go_bottom();
    EXPECT_EQ(main->t_trud().value(QStringLiteral("tabl_str")).as_string().trimmed(), xlsx);

    // Gives up the forced setting; an empty answer then means that no converter was found. The
    // skip ends the test here, after the checks above have run.
    reports::set_xls_converter(QString());
    if (reports::xls_converter().isEmpty()) GTEST_SKIP() << "soffice is not installed";
    // An installed converter may still lack the spreadsheet part, so a trial conversion of the
    // workbook just written decides whether the rest can be tested.
    const QString probe = work + QStringLiteral("probe.xls");
    if (!reports::convert_to_xls(xlsx, probe))
        GTEST_SKIP() << "soffice converts no workbooks here (no LibreOffice Calc)";
    chosen = work + QStringLiteral("real.xls");
    opened.clear();
    ASSERT_TRUE(host.excel->export_(QStringLiteral("ob"), QStringLiteral("т")));
    EXPECT_EQ(opened, QStringList{chosen});
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // These four bytes open an OLE compound file, the container of real .xls workbooks; an .xlsx
    // is a zip archive and begins with PK.
    EXPECT_EQ(f.read(4), QByteArray("\xD0\xCF\x11\xE0", 4));
    // The intermediate .xlsx must be gone after the conversion, and so must any dot-named working
    // files.
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("real.xlsx")));
    const QStringList parts =
        QDir(work).entryList({QStringLiteral(".*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_TRUE(parts.isEmpty()) << parts.join(u' ').toStdString();
}

TEST_F(ExcelExportTest, ColumnsPastAZKeepTheDefaultWidthAndHiddenOnesStayHidden) {
    // Column i of this list lands in sheet column i + 2, because A is the number: index 50 is AZ,
    // index 58 is BH and index 59 is BI.
    std::vector<reports::WorkbookColumn> columns(60);
    for (size_t i = 0; i < columns.size(); ++i) columns[i].header = QStringLiteral("столбец_%1").arg(i + 1);
    columns[58].hidden = true;  // sheet column BH
    const QString path = work + QStringLiteral("wide.xlsx");
    {
        // The writer is used directly, without a host or dialog. The workbook has to be closed
        // before it can be read back.
        reports::GridWorkbook book(path, QString(), columns);
        book.add_row(std::vector<Value>(60, Value::text(QStringLiteral("значение"))));
        book.close();
    }
    const QJsonObject b = read_back(path);
    const QJsonObject w = b["widths"].toObject();
    // AZ is the last column that gets a width from its cells. Hiding is not bound by that limit,
    // as BH shows.
    EXPECT_GT(w["AZ"].toDouble(), 10);
    EXPECT_FALSE(w.contains(QStringLiteral("BA"))) << "past AZ no width is set";
    EXPECT_EQ(b["hidden"].toArray(), (QJsonArray{QStringLiteral("BH")}));
    EXPECT_EQ(text_at(b, "BI3"), "столбец_60");
}

TEST_F(ExcelExportTest, ATableWithoutRowsGivesTheHeadersAlone) {
    Host host;
    tables::FieldList f = {{"name", 'C', 10}};
    tables::UseOptions o;
    o.alias = QStringLiteral("empty");
    o.area = 0;
    tables::session(host.data_session()).create_table(work + QStringLiteral("empty.dbf"), f, o);
    ASSERT_TRUE(host.excel->export_(QStringLiteral("empty"), QStringLiteral("Пусто"), 1));
    const QJsonObject b = read_back(chosen);
    EXPECT_EQ(text_at(b, "A1"), "Пусто");
    EXPECT_EQ(text_at(b, "B3"), "NAME");
    // The three cells are the title, the number header in A3 and the field name in B3.
    EXPECT_EQ(b["cells"].toObject().size(), 3);
    EXPECT_EQ(opened, QStringList{chosen});
}

// The file tools' workbook reader, in the same program as the writer, reads
// the export back.
TEST_F(ExcelExportTest, TheFileToolsReadTheExportedWorkbook) {
    Host host;
    make_table(tables::session(host.data_session()));
    ASSERT_TRUE(host.excel->export_(QStringLiteral("ob"), QStringLiteral("Ведомость")));
    QString error;
    const auto sheet = filetools::read_sheet(chosen, QStringLiteral("Лист1"), &error);
    ASSERT_TRUE(sheet) << error.toStdString();
    ASSERT_GE(sheet->rows.size(), 4u);
    // Rows count from 0 here, so index 3 is sheet row 4, the first data row; the empty row 2 has
    // to keep its place for this to hold. Likewise index 1 in the row is column B.
    const filetools::SheetRow& first = sheet->rows[3];
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(first[1].as_string(), "счёт 60");
    EXPECT_DOUBLE_EQ(first[2].as_double(), 1234.56);
}

namespace {

// The variants' grid: name C, summa N, primech M (the note, 851 characters
// on row 1), titul, obhee, itog N(1).
tables::Cursor& make_notes(tables::Session& s, const QString& work) {
    tables::FieldList f = {{"name", 'C', 20},    {"summa", 'N', 12, 2}, {"primech", 'M'},
                           {"titul", 'N', 1, 0}, {"obhee", 'N', 1, 0},  {"itog", 'N', 1, 0}};
    tables::UseOptions o;
    o.alias = QStringLiteral("notes");
    o.area = 0;
    tables::Cursor& c = s.create_table(work + QStringLiteral("notes.dbf"), f, o);
    // 12.6 shows which classes round the amount, and the flags 1, 0, 1 ask for a bold and
    // underlined note that is not italic.
    c.append(std::vector<Value>{Value::text(QStringLiteral("счёт 60")), Value::number(12.6, 12, 2),
                                Value::memo(QString(850, u'п') + QStringLiteral("ё")), Value::number(1, 1, 0),
                                Value::number(0, 1, 0), Value::number(1, 1, 0)});
    // The zero amount shows who leaves the cell empty and who writes "0". The 2 in titul checks
    // that only 1 counts as a flag.
    c.append(std::vector<Value>{Value::text(QStringLiteral("счёт 62")), Value::number(0, 12, 2),
                                Value::memo(QStringLiteral("примечание")), Value::number(2, 1, 0),
                                Value::number(0, 1, 0), Value::number(0, 1, 0)});
    c.go_top();
    return c;
}

}  // namespace

// The three variant classes, made by name, each on a small grid of a browse
// window that hosts it: where the rows start and how they are numbered, the
// texts, numbers and fonts, and the audit-file entry each makes.
TEST_F(ExcelExportTest, TheVariantClassesWriteTheirOwnSheetAndEntry) {
    make_audit_rows();
    filetools::AuditMainWindow* main = open_main();
    ASSERT_TRUE(main);
    main->pane_tree(1)->select_key(QStringLiteral("5_"));
    const int sid = main->data_session();
    core::vars().declare_public(QStringLiteral("a1"), Value::text(main->name()));
    core::vars().declare_public(QStringLiteral("a2"), Value::number(sid));
    for (const char* n : {"a3", "a4", "a5", "a6", "a7"})
        core::vars().declare_public(QLatin1String(n), Value::logical(false));
    core::vars().declare_public(QStringLiteral("lc_name"), Value::text(QStringLiteral("примечания")));
    core::vars().declare_public(QStringLiteral("tmpworkdir"), Value::text(core::quote_folder(work)));
    make_notes(tables::session(sid), work);
    tables::session(sid).select(QStringLiteral("notes"));
    ui::OpenOptions o;
    o.name = core::unique_name();
    auto* w = qobject_cast<browse::brow41*>(ui::forms().open(QStringLiteral("brow41"), {}, o));
    ASSERT_TRUE(w);
    grid::smart_grid* g = w->grdlistdocum();
    // The export reads the rows from the grid, so loading must be finished first; the rounds are
    // limited as a guard against an endless wait.
    for (int i = 0; i < 1000 && g->grid_model() && !g->grid_model()->complete(); ++i) QApplication::processEvents();
    ASSERT_EQ(g->ColumnCount(), 6);
    // The host's audit-file session for the first two, its alias for the last.
    w->setProperty("para", sid);
    w->setProperty("cselect", QStringLiteral("t_trud"));
    const QString note = QString(850, u'п') + QStringLiteral("ё");

    struct Check {
        const char* cell;
        QJsonArray value;  // empty: the cell is empty
    };
    // The classes differ in start row and numbering. export_excel_3 starts in row 5 and numbers by
    // row − 4: 1, 2. excel_to_export_2 starts in row 4 with the same rule: 0, 1. excel_to_export4
    // starts in row 4 with row − 3 and alone cuts the note, so its second record moves to row 6
    // and gets 3. It also writes amounts as rounded text, 12.6 as "13" and zero as "0", where the
    // others keep the number or leave the cell empty.
    const struct {
        const char* name;
        std::vector<Check> cells;
        QString image;
        bool selected;
        const char* memo_cell;  // the first note cell, in the edit-box column
    } cases[] = {
        {"export_excel_3",
         {{"A4", {}},
          {"A5", {"int", 1}},
          {"B5", {"str", "счёт 60"}},
          {"C5", {"float", 12.6}},
          {"D5", {"str", note}},
          {"A6", {"int", 2}},
          {"C6", {}},
          {"D6", {"str", "примечание"}},
          {"A7", {}}},
         QStringLiteral("Excel"),
         true,
         "D5"},
        {"excel_to_export_2",
         {{"A4", {"int", 0}}, {"D4", {"str", note}}, {"A5", {"int", 1}}, {"C5", {}}, {"A6", {}}},
         QStringLiteral("File"),
         true,
         "D4"},
        {"excel_to_export4",
         {{"A4", {"int", 1}},
          {"C4", {"str", "13"}},
          {"D4", {"str", QString(850, u'п')}},
          {"D5", {"str", "ё"}},
          {"A5", {}},
          {"A6", {"int", 3}},
          {"C6", {"str", "0"}},
          {"D6", {"str", "примечание"}}},
         QStringLiteral("File"),
         false,
         "D4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created by class name with the browse window as parent, so the object finds its host
        // there.
        QObject* variant = ui::make_object(QLatin1String(c.name), w);
        ASSERT_TRUE(variant);
        chosen = work + QLatin1String(c.name) + QStringLiteral(".xlsx");
        opened.clear();
        // Selected anew for each class, since an earlier export may have moved the selection to
        // its own node, and the next entry would then go under that one.
        main->pane_tree(1)->select_key(QStringLiteral("5_"));
        // The cod the entry should get is worked out before the export: the cases share one audit
        // file, so it grows by one with each class, from 6 to 8.
        const double cod = [&] {
            tables::Cursor& t = main->t_trud();
            t.go_bottom();
            return t.value(QStringLiteral("cod")).as_double() + 1;
        }();
        // The source is the grid object itself, where other tests pass an alias.
        ASSERT_TRUE(ui::call_member(variant, QStringLiteral("export"),
                                    {Value::object(g), Value::text(QStringLiteral("Примечания"))})
                        .as_bool());
        ASSERT_EQ(opened, QStringList{chosen});
        const QJsonObject b = read_back(chosen);
        EXPECT_EQ(text_at(b, "A1"), "Примечания");
        EXPECT_EQ(text_at(b, "A3"), "№ п/п");
        for (const Check& k : c.cells) {
            if (k.value.isEmpty())
                EXPECT_FALSE(has(b, k.cell)) << k.cell;
            else
                EXPECT_EQ(cell(b, k.cell), k.value) << k.cell;
        }
        tables::Cursor& t = main->t_trud();
        t.go_bottom();
        EXPECT_EQ(t.value(QStringLiteral("cod")).as_double(), cod);
        EXPECT_EQ(t.value(QStringLiteral("parent")).as_double(), 5);
        EXPECT_EQ(t.value(QStringLiteral("tabl_str")).as_string().trimmed(), chosen);
        const QString key = QStringLiteral("%1_").arg(qint64(cod));
        EXPECT_EQ(main->pane_tree(1)->node_image(key), c.image);
        // excel_to_export4 adds its node without selecting it, so the selection must still be on
        // the parent.
        EXPECT_EQ(main->pane_tree(1)->selected_key(), c.selected ? key : QStringLiteral("5_"));
        if (QLatin1String(c.name) == QLatin1String("excel_to_export4")) {
            // The note's font by TITUL, OBHEE, ITOG (1, 0, 1: bold and
            // underlined, on every piece); 2 is no flag: plain. Data cells in size 12.
            const QJsonObject st = b["styles"].toObject();
            // The three values are bold, italic and single underline. D5 holds the second piece of
            // the same note and has to look like the first.
            EXPECT_EQ(st["D4"].toArray(), (QJsonArray{true, false, true}));
            EXPECT_EQ(st["D5"].toArray(), (QJsonArray{true, false, true}));
            EXPECT_EQ(st["D6"].toArray(), (QJsonArray{false, false, false}));
            EXPECT_EQ(st["B4"].toArray(), (QJsonArray{false, false, false}));
            EXPECT_EQ(b["fonts"].toObject()["B4"].toArray(), (QJsonArray{false, 12}));
            // This class proposes an .xlsx name, unlike the base class with its .xls.
            EXPECT_TRUE(proposed_name.endsWith(QStringLiteral(".xlsx"))) << proposed_name.toStdString();
        } else {
            // No data-cell format: the sheet's default font; only the memo's edit box wraps.
            EXPECT_EQ(b["fonts"].toObject()["B5"].toArray()[1].toDouble(), 11);
            EXPECT_FALSE(b["wrap"].toObject()["B5"].toBool());
            EXPECT_TRUE(b["wrap"].toObject()[QLatin1String(c.memo_cell)].toBool());
        }
    }
}

// Each variant's failures as the base class's: no source, a cancelled dialog.
TEST_F(ExcelExportTest, TheVariantClassesSayWhenThereIsNoSourceAndStopOnACancelledDialog) {
    Host host;
    const char* names[] = {"export_excel_3", "excel_to_export_2", "excel_to_export4"};
    for (const char* name : names) {
        QObject* variant = ui::make_object(QLatin1String(name), &host);
        ASSERT_TRUE(variant) << name;
        // Clears the boxes of the previous class, so that the count of one holds for each class by
        // itself.
        prompts->clear_records();
        EXPECT_FALSE(
            ui::call_member(variant, QStringLiteral("export"), {Value::text(QStringLiteral("nothing"))}).as_bool());
        ASSERT_EQ(prompts->boxes().size(), 1u) << name;
        EXPECT_EQ(prompts->boxes()[0].text, "Не найден источник данных!");
        EXPECT_EQ(prompts->boxes()[0].title, "ОШИБКА ЭКСПОРТА В EXCEL");
    }
    // Made only after the first loop; from here on a source exists and the dialog is the one thing
    // that can stop the export.
    make_table(tables::session(host.data_session()));
    chosen.clear();
    for (const char* name : names) {
        QObject* variant = ui::make_object(QLatin1String(name), &host);
        // As in the base class, a cancelled dialog counts as success, although nothing is written.
        EXPECT_TRUE(ui::call_member(variant, QStringLiteral("export"), {Value::text(QStringLiteral("ob"))}).as_bool())
            << name;
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(QDir(work).entryList({QStringLiteral("*.xls*")}, QDir::Files | QDir::Hidden).isEmpty());
}
