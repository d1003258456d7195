/*
 * Copies the report's table to a workbook or CSV file when a run starts, then cancels the run.
 * before_report picks the cursor and hands it to export_table, which chooses the format by the
 * extension of cdestfile and gives the writer a row source that reads records from the cursor
 * during the write. The export therefore moves the cursor, and its position is put back
 * afterwards. cdestfile has to be set before the run.
 */
#include "report/listeners/export_listener.h"

#include "core/cancel.h"
#include "core/error.h"
#include "core/file_replace.h"
#include "report/output/biff5_workbook.h"
#include "report/output_support.h"
#include "report/report_run.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "tables/text_transfer.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"
#include "ui/wait_scope.h"

#include <QFile>
#include <QFileInfo>

namespace reports {

namespace {

enum class ExportKind { none, workbook, csv };

ExportKind kind_of(const QString& file) {
    const QString ext = QFileInfo(file.trimmed()).suffix().toLower();
    if (ext == QLatin1String("xls") || ext == QLatin1String("xl5")) return ExportKind::workbook;
    if (ext == QLatin1String("csv")) return ExportKind::csv;
    return ExportKind::none;
}

bool memo_like(char type) { return type == 'M' || type == 'G' || type == 'W' || type == 'Q'; }

// The rows of a cursor that its filter lets through, in its order, without
// its memo, general and picture fields.
// tick is told each row's number before it is copied (where Esc may stop).
tables::RowSource rows_of(tables::Cursor& c, const std::function<void(qint64, qint64)>& tick) {
    tables::RowSource src;
    std::vector<int> cols;
    const tables::FieldList all = c.fields();
    // cols[k] holds the cursor's index of exported field k: with field types C, M, N it becomes
    // {0, 2}, so walk still reads the right values once the memo is dropped.
    for (int i = 0; i < int(all.size()); ++i)
        if (!memo_like(all[size_t(i)].type)) {
            cols.push_back(i);
            src.fields.push_back(all[size_t(i)]);
        }
    src.rows = c.reccount();
    const qint64 total = src.rows;
    // The cursor is held by reference and has to outlive the source; cols is copied because it is
    // gone once rows_of returns. One values vector serves all rows, so a writer that keeps a row
    // must copy it.
    src.walk = [&c, cols, tick, total](const std::function<bool(const std::vector<core::Value>&)>& row) {
        std::vector<core::Value> values(cols.size());
        qint64 n = 0;
        c.scan({}, [&](tables::Cursor& cur) {
            tick(++n, total);
            for (size_t k = 0; k < cols.size(); ++k) values[k] = cur.field_value(cols[k]);
            return row(values);
        });
    };
    return src;
}

}  // namespace

ExportListener::ExportListener(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("ExportListener"));
    listener_type = report::ListenerType::no_pages;
}

QString ExportListener::written_file() const {
    QString f = cdestfile.trimmed();
    // Chopping three letters keeps the dot: "plan.XL5" gives "plan.xls".
    if (QFileInfo(f).suffix().compare(QLatin1String("xl5"), Qt::CaseInsensitive) == 0)
        f = f.chopped(3) + QLatin1String("xls");
    return f;
}

bool ExportListener::export_table(tables::Cursor& table, QString* error) {
    last_error_.clear();
    const ExportKind kind = kind_of(cdestfile);
    if (kind == ExportKind::none) return false;
    const QString target = written_file();
    ui::Prompts& p = ui::prompts();
    ui::WaitScope wait;
    core::EscInterrupts esc;
    ui::ProgressPacer pace;
    auto progress = [&](qint64 done, qint64 total) {
        pace.step([&] {
            p.wait(total > 0 ? QStringLiteral("Экспорт в файл: %1 из %2 строк").arg(done).arg(total)
                             : QStringLiteral("Экспорт в файл: %1 строк").arg(done));
        });
    };
    // -1 marks a cursor already past its end, which Restore does not move back.
    const qint64 keep = table.eof() ? -1 : table.recno();
    struct Restore {
        tables::Cursor& c;
        qint64 keep;
        ~Restore() {
            // The destructor may run while another exception unwinds, and a second one leaving it
            // would end the program.
            try {
                if (keep > 0) c.go(keep);
            } catch (...) {}
        }
    } restore{table, keep};
    try {
        if (kind == ExportKind::workbook) {
            write_biff5(rows_of(table, progress), QFileInfo(target).completeBaseName(), target);
        } else {
            // Written beside the destination and renamed when whole.
            core::remove_stale_siblings(target);
            const QString part = core::temporary_sibling(target, QStringLiteral(".csv"));
            tables::CopyOptions o;
            o.delimiter = u',';
            o.quote = u'"';
            o.header = true;
            o.spreadsheet = true;  // quotes doubled, formulas guarded
            try {
                tables::copy_delimited(rows_of(table, progress), part, o);
                core::rename_over(part, target);
            } catch (...) {
                // Runs for Esc as well as for errors, so no partial file stays behind; the rethrow
                // lets the outer handler turn a core::Error into a message.
                QFile::remove(part);
                throw;
            }
        }
    } catch (const core::Error& e) {
        last_error_ = e.message();
        if (error) *error = last_error_;
        return false;
    }
    return QFileInfo(target).isFile();
}

void ExportListener::before_report(report::ReportRun& run) {
    const report::RunOptions& o = run.options();
    tables::Session& s = o.session ? *o.session : tables::current_session();
    tables::Cursor* c = o.alias.isEmpty() ? s.cursor(s.selected_area()) : s.cursor(o.alias);
    if (c) export_table(*c);
    // Reached even when there was no table or the copy returned false; the message of a failed
    // copy stays in last_error_.
    run.cancel();
}

}  // namespace reports
