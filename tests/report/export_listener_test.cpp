// ExportListener copies the report table by the destination's extension;
// the Excel 5 workbook is read back by libfreexl, the CSV byte for byte.
#include "report/output/biff5_workbook.h"
#include "report/listeners/export_listener.h"
#include "report/report_run.h"

#include "core/codepage.h"
#include "core/vars.h"
#include "tables/session.h"
#include "ui/object_classes.h"
#include "ui/scripted_prompts.h"
#include "report/report_forms.h"
#include "support/esc_at_poll.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <freexl.h>
#include <gtest/gtest.h>

namespace {

using core::Value;
using reports::ExportListener;

// Every test starts from a new cursor "plan2" in session 1, with one field of each type under test
// and two records: one filled in, one with its dates empty and its number negative. The session
// and the prompts are global, so whatever SetUp installs there has to be undone in TearDown.
class ExportListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Text the scripted prompts pass to this callback becomes a test failure, so an unexpected
        // message cannot go unnoticed.
        prompts =
            std::make_shared<ui::ScriptedPrompts>([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
        ui::set_prompts(prompts);
        tables::Cursor& c = tables::session(1).create_cursor(
            QStringLiteral("plan2"),
            {{"name", 'C', 20}, {"summa", 'N', 12, 2}, {"data", 'D'}, {"moment", 'T'}, {"ok", 'L'}, {"m_memo", 'M'}});
        // The quotes inside the name exercise the doubling in CSV, the fraction exercises the
        // number format, and the memo holds text that must not turn up in either output.
        c.append({Value::text(QStringLiteral("Касса \"главная\"")), Value::number(1234.5, 12, 2),
                  Value::date(QDate(2024, 3, 31)), Value::datetime(QDateTime(QDate(2024, 1, 2), QTime(13, 45, 10))),
                  Value::logical(true), Value::memo(QStringLiteral("в файл не идёт"))});
        // Both dates are empty here: they have to come out as blank cells in the workbook and as
        // nothing between the commas in CSV.
        c.append({Value::text(QStringLiteral("Банк")), Value::number(-7, 12, 2), Value::empty_date(),
                  Value::empty_datetime(), Value::logical(false), Value::memo({})});
        // A known position, compared with recno() after an export: the copy walks the whole table
        // and must put the pointer back here.
        c.go(2);
    }
    void TearDown() override {
        // Session 1 outlives the fixture. This also closes the second cursor that one of the tests
        // creates.
        tables::session(1).close_all();
        ui::set_prompts(nullptr);
    }
    tables::Cursor& plan2() { return tables::session(1).get(QStringLiteral("plan2")); }
    QString file(const QString& name) const { return dir.filePath(name); }
    std::shared_ptr<ui::ScriptedPrompts> prompts;
    // Removed with its contents when the fixture goes, so each test begins with an empty folder.
    // The directory listings below depend on that.
    QTemporaryDir dir;
};

// A file that cannot be opened and an empty file both give an empty array; a comparison with
// expected text fails either way.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The cells of the first sheet as freexl reads them, one line a row.
QStringList workbook_rows(const QString& path, QString* sheet = nullptr, unsigned* biff = nullptr) {
    const void* h = nullptr;
    // The single row "unreadable" stands for a file freexl rejects, so the caller's comparison or
    // row count fails with a visible reason.
    if (freexl_open(QFile::encodeName(path).constData(), &h) != FREEXL_OK) return {"unreadable"};
    unsigned version = 0;
    freexl_get_info(h, FREEXL_BIFF_VERSION, &version);
    if (biff) *biff = version;
    const char* name = nullptr;
    // The name belongs to freexl's handle, so it is copied into the QString before the handle is
    // closed.
    if (sheet && freexl_get_worksheet_name(h, 0, &name) == FREEXL_OK) *sheet = QString::fromUtf8(name);
    // freexl reads dimensions and cells from the active sheet, so one has to be selected first.
    freexl_select_active_worksheet(h, 0);
    unsigned rows = 0;
    unsigned short cols = 0;
    freexl_worksheet_dimensions(h, &rows, &cols);
    QStringList out;
    for (unsigned r = 0; r < rows; ++r) {
        QStringList cells;
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            freexl_get_cell_value(h, r, c, &v);
            // The prefix keeps the type freexl found, which plain text would hide: 1234.5 stored
            // as a number gives "n:1234.5", stored as text it would give "s:1234.5". Cells of
            // other types, blanks among them, add an empty string, so the columns stay aligned:
            // two empty dates between -7 and 0 read "n:-7|||i:0".
            switch (v.type) {
                case FREEXL_CELL_INT: cells << QStringLiteral("i:%1").arg(v.value.int_value); break;
                case FREEXL_CELL_DOUBLE: cells << QStringLiteral("n:%1").arg(v.value.double_value); break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT: cells << QStringLiteral("s:") + QString::fromUtf8(v.value.text_value); break;
                case FREEXL_CELL_DATE:
                // freexl tells a date from a plain number by the cell's format, so "d:" also shows
                // that the writer gave the cell a date format.
                case FREEXL_CELL_DATETIME: cells << QStringLiteral("d:") + QString::fromUtf8(v.value.text_value); break;
                default: cells << QString();
            }
        }
        out << cells.join(u'|');
    }
    freexl_close(h);
    return out;
}

TEST_F(ExportListenerTest, Xl5BecomesAnExcel5WorkbookNamedXls) {
    ExportListener l;
    l.cdestfile = file("отчёт.xl5");
    EXPECT_EQ(l.listener_type, report::ListenerType::no_pages);
    ASSERT_TRUE(l.export_table(plan2())) << l.last_error().toStdString();
    // The extension only selects the format. The file is written under .xls, and nothing may
    // appear under the name that was asked for.
    EXPECT_FALSE(QFile::exists(file("отчёт.xl5")));
    ASSERT_TRUE(QFile::exists(file("отчёт.xls")));
    EXPECT_EQ(plan2().recno(), 2);  // the record pointer is back

    QString sheet;
    unsigned biff = 0;
    // Row one holds the field names in capitals. The memo field has no column at all, and the
    // logical values arrive as the integers 1 and 0.
    EXPECT_EQ(workbook_rows(file("отчёт.xls"), &sheet, &biff).join(u'\n').toStdString(),
              (QStringList{"s:NAME|s:SUMMA|s:DATA|s:MOMENT|s:OK",
                           "s:Касса \"главная\"|n:1234.5|d:2024-03-31|d:2024-01-02 13:45:10|i:1", "s:Банк|n:-7|||i:0"})
                  .join(u'\n')
                  .toStdString());
    EXPECT_EQ(biff, unsigned(FREEXL_BIFF_VER_5));
    // The sheet is named after the destination file, without folder or extension.
    EXPECT_EQ(sheet, "отчёт");
}

TEST_F(ExportListenerTest, CsvIsTheDelimitedCopyWithCommasAndDoubledQuotes) {
    ExportListener l;
    // Capitals in the extension check that the format is chosen regardless of case, and that the
    // name is then kept as given.
    l.cdestfile = file("r.CSV");
    ASSERT_TRUE(l.export_table(plan2())) << l.last_error().toStdString();
    // The file holds code page 1251 bytes and is decoded before the comparison. Names and text are
    // quoted, while numbers, dates and logicals are not; 1234.5 takes the field's two decimals and
    // becomes 1234.50, and the two empty dates leave ",,," between -7.00 and F.
    EXPECT_EQ(core::from_cp1251(read_all(file("r.CSV"))).toStdString(),
              "\"NAME\",\"SUMMA\",\"DATA\",\"MOMENT\",\"OK\"\r\n"
              "\"Касса \"\"главная\"\"\",1234.50,31.03.2024,02.01.2024 13:45:10,T\r\n"
              "\"Банк\",-7.00,,,F\r\n");
    // Hidden files are listed too, so a temporary file left beside the result would fail the test.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"r.CSV"});
}

TEST_F(ExportListenerTest, OtherExtensionsWriteNothingAndTheRunTakesTheTableByAlias) {
    // Two extensions the listener does not export and a name with no extension: each must be
    // refused without creating a file.
    for (const char* name : {"r.txt", "r.mht", "r"}) {
        ExportListener l;
        l.cdestfile = file(name);
        EXPECT_FALSE(l.export_table(plan2()));
        EXPECT_TRUE(QDir(dir.path()).isEmpty()) << name;
    }
    // Made by name, as the output step makes it, and started by the run.
    reports::register_report_forms();
    std::unique_ptr<QObject> made(ui::make_object(QStringLiteral("exportlistener")));
    auto* l = qobject_cast<ExportListener*>(made.get());
    ASSERT_NE(l, nullptr);
    l->setProperty("cdestfile", file("run.xls"));
    // The new cursor is empty and has become the selected one. A run that took the selected table
    // instead of the alias would yield the heading row alone, not the three rows expected below.
    tables::session(1).create_cursor(QStringLiteral("other"), {{"x", 'C', 3}});  // selected now
    report::RunOptions o;
    o.alias = QStringLiteral("plan2");
    o.session = &tables::session(1);
    o.listener = l;
    report::ReportRun run(o);
    // Starting the report is enough to write the file; no page is rendered here.
    l->before_report(run);
    EXPECT_EQ(workbook_rows(file("run.xls")).size(), 3);
}

TEST_F(ExportListenerTest, EscStopsTheCopyAndLeavesNoFile) {
    for (const char* name : {"esc.csv", "esc.xl5"}) {
        ExportListener l;
        l.cdestfile = file(name);
        EXPECT_TRUE(test_support::stopped_at_poll(1, [&] { l.export_table(plan2()); })) << name;
    }
    // Checked after both formats, hidden files included, so a partly written or temporary file of
    // either would show.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // An interrupted walk has to restore the record pointer just as a completed one does.
    EXPECT_EQ(plan2().recno(), 2);
}

TEST(Biff5Workbook, RefusesASheetTooWideAndWritesNothing) {
    QTemporaryDir dir;
    tables::RowSource src;
    // The bound is inclusive on purpose: counting from 0 to biff5_max_columns makes one column
    // more than the limit.
    for (int i = 0; i <= reports::biff5_max_columns; ++i) src.fields.push_back({QStringLiteral("f%1").arg(i), 'N', 5});
    // The source delivers no rows, so the refusal can only come from the number of fields.
    src.walk = [](const auto&) {};
    EXPECT_THROW(reports::write_biff5(src, "s", dir.filePath("wide.xls")), core::Error);
    EXPECT_FALSE(QFile::exists(dir.filePath("wide.xls")));
}

// The sheet's bounds: 16,383 rows under the names and 256 columns fit; one
// more is refused with its limit named, and an earlier file stays.
TEST(Biff5Workbook, TheSheetsRowAndColumnLimits) {
    const struct {
        int rows, columns;
        const char* refusal;  // empty: written
    } cases[] = {
        {16383, 2, ""},
        {16384, 2, "не больше 16383 строк"},
        {1, 256, ""},
        {1, 257, "не больше 256 столбцов"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns);
        tables::RowSource src;
        for (int i = 0; i < c.columns; ++i) src.fields.push_back({QStringLiteral("f%1").arg(i), 'N', 6});
        src.rows = c.rows;
        // One vector serves all rows and only its last cell changes, to the row number. The walk
        // stops as soon as the receiver returns false.
        src.walk = [&](const std::function<bool(const std::vector<core::Value>&)>& row) {
            std::vector<core::Value> values(size_t(c.columns));
            for (int r = 1; r <= c.rows; ++r) {
                values.back() = Value::number(r);
                if (!row(values)) return;
            }
        };
        const QString path = dir.filePath("limit.xls");
        {
            // The enclosing block closes this file before the writer opens the same path.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("the earlier book");
        }
        if (*c.refusal) {
            try {
                reports::write_biff5(src, "s", path);
                ADD_FAILURE() << "written";
            } catch (const core::Error& e) {
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.refusal))) << e.message().toStdString();
            }
            // A refusal must come before the destination is touched: the earlier bytes are still
            // there.
            EXPECT_EQ(read_all(path), "the earlier book");
            continue;
        }
        reports::write_biff5(src, "s", path);
        const QStringList rows = workbook_rows(path);
        ASSERT_EQ(rows.size(), c.rows + 1);
        // The last cell of the last row carries its own row number, so "n:16383" at the end shows
        // that neither the final row nor the final column was lost.
        EXPECT_TRUE(rows.back().endsWith(QStringLiteral("n:%1").arg(c.rows))) << rows.back().right(40).toStdString();
    }
}

TEST(Biff5Workbook, ALargeStreamLeavesTheMiniStreamAndStillReads) {
    QTemporaryDir dir;
    tables::RowSource src;
    src.fields = {{"n", 'N', 10}, {"t", 'C', 40}};
    // Compound files keep streams shorter than 4096 bytes in a mini stream. 3000 rows of a number
    // and a text go far past that, so the workbook has to be stored in ordinary sectors.
    src.rows = 3000;
    src.walk = [](const std::function<bool(const std::vector<core::Value>&)>& row) {
        for (int i = 1; i <= 3000; ++i)
            if (!row({Value::number(i), Value::text(QStringLiteral("строка %1").arg(i))})) return;
    };
    const QString path = dir.filePath("big.xls");
    reports::write_biff5(src, "big", path);
    const QStringList rows = workbook_rows(path);
    ASSERT_EQ(rows.size(), 3001);
    // Index 0 is the row of names, so index 3000 is record 3000, the last one written.
    EXPECT_EQ(rows[3000], "n:3000|s:строка 3000");
}

}  // namespace
