/*
 * Imports a text file in which one record can run over several lines. template_records joins them
 * into records of one line each, with as many cells as the first line has. oder3 writes these to a
 * work file, has analiz7 or analiz70 import it, and takes up the table named in c_table. It then
 * reads the work file a second time through a RowWriter, which stores and counts the rows, and
 * hands the table over. The work file must therefore be complete and closed before the import
 * starts.
 */
#include "import/oder3.h"

#include "core/cancel.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "import/cells.h"
#include "import/imported_table.h"
#include "import/importexp.h"
#include "shell/errorhan.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

#include <QRadioButton>

namespace textimport {

namespace {

// Pieces of a line, counting at most `tabs` TABs: the last runs to the end.
QList<QByteArray> pieces(const QByteArray& line, int tabs) {
    // With two tabs allowed, a line of four cells a, b, c, d gives a, b and a last piece holding
    // c, the TAB and d. A line with fewer TABs gives fewer pieces, and an empty line gives one
    // empty piece.
    QList<QByteArray> out;
    qsizetype from = 0;
    for (int k = 0; k < tabs; ++k) {
        const qsizetype t = line.indexOf('\t', from);
        if (t < 0) break;
        out << line.mid(from, t - from);
        from = t + 1;
    }
    out << line.mid(from);
    return out;
}

}  // namespace

// Skips the first character and counts dots and colons in the next twenty. A quote followed by
// 01.02.2024 10:15:30 has two of each and starts a record; without the seconds there are three
// marks and it does not.
bool is_template_start_line(const QByteArray& line) {
    const QByteArray s = line.mid(1, 20);
    return s.count('.') + s.count(':') == 4;
}

// The first line sets the number of cells and opens the first record without being tested. Three
// later start lines thus give four records.
QList<QByteArray> template_records(const QList<QByteArray>& lines) {
    QList<QByteArray> out;
    if (lines.isEmpty()) return out;
    const int tabs = int(lines.front().count('\t'));
    QList<QByteArray> cells = pieces(lines.front(), tabs);
    while (cells.size() < tabs + 1) cells << QByteArray();
    auto write = [&] { out << cells.join('\t'); };
    // The first line is the template itself: its cells are there already.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& l = lines[i];
        const QList<QByteArray> p = pieces(l, tabs);
        if (is_template_start_line(l)) {
            // Every record is written, also one of a start line alone.
            write();
            // Cells that the start line lacks are emptied, or the text of the record before would
            // stay in them.
            for (int k = 0; k <= tabs; ++k) cells[k] = k < p.size() ? p[k] : QByteArray();
        } else {
            // A continuation adds its text to the cell in the same position: a cell ab and a piece
            // cd give ab#cd. pieces returns at most tabs + 1 items, so k stays within cells.
            for (qsizetype k = 0; k < p.size(); ++k)
                if (!p[k].isEmpty()) cells[k] += '#' + p[k];
        }
    }
    // No start line follows the last record, so it is written here.
    write();
    return out;
}

void oder3(Importexp& w) {
    ui::Prompts& ui = ui::prompts();
    core::Vars& v = core::vars();
    // 1: the question
    ui.status_visible(false);
    if (ui.box(QStringLiteral("импорт произвести?"), QStringLiteral("сообщение"), ui::Icon::Question,
               ui::Buttons::YesNo) != ui::Answer::Yes)
        return;
    const QString file = w.tabl_str->text().trimmed();
    const QString path = core::resolve_path(file);
    // 2 to 7: the records joined into a work file
    const QString out_path = core::default_folder() + core::unique_name() + QStringLiteral(".txt");
    {
        // The braces end the life of the writer and the reader before the work file is opened
        // again.
        core::TextWriter out(out_path);
        core::LineReader in(path);
        v.set(QStringLiteral("c_eof"), core::Value::number(double(in.size()), 12, 0));
        qint64 done = 0;
        ui::ProgressPacer pace;
        QList<QByteArray> lines;
        while (!in.eof()) {
            lines << in.read_line();
            // Line ends and outer blanks are not counted, so done can stay below the size of the
            // file.
            done += trim_blanks(lines.back()).size();
            if (pace.due()) {
                set_c_bof(done);
                ui.wait(progress_text(done, in.size()));
                core::poll_cancel();
            }
        }
        set_c_bof(done);
        for (const QByteArray& r : template_records(lines)) out.write_bytes(r + "\r\n");
        out.close();
    }
    // 8: errors silenced from here
    ui.wait_clear();
    core::ErrorScope silent(core::ErrorMode::Silencing);
    // 9: the work file imported flat
    if (w.lmemo->isChecked())
        w.analiz70(false, out_path);
    else
        w.analiz7(false, out_path);
    tables::Cursor* t = tables::current_session().cursor(w.get(QStringLiteral("c_table")).as_string());
    w.fd().close();
    if (!t) return;
    try {
        add_audit_columns(*t, false);
    } catch (const core::Error&) {}
    core::set_default_folder(shell::program_folder());
    // 10: the record counts
    qint64 stored = 0, failed = 0;
    // Declared outside the try so that the handler can still ask it for the stored rows and the
    // state of the table.
    std::unique_ptr<RowWriter> writer;
    try {
        core::LineReader in(out_path);
        writer = std::make_unique<RowWriter>(*t);
        RowWriter& rows = *writer;
        std::vector<QByteArrayView> cells;
        qint64 done = 0;
        const qint64 total = in.size();
        v.set(QStringLiteral("c_bof"), core::Value::number(0, 12, 0));
        ui::ProgressPacer pace;
        while (!in.eof()) {
            const QByteArray line = in.read_line();
            done += trim_blanks(line).size();
            if (pace.due()) ui.wait(progress_text(done, total));
            // The cells are views into line, so line has to live until rows.add has returned.
            split_cells(line, '\t', cells);
            rows.add(cells, line);
        }
        rows.finish();
        stored = rows.rows();
        failed = rows.failed();
    } catch (const core::Error& e) {
        // A failed write (a full disk) ends the import at once; the rows
        // stored before it stay.
        if (writer) {
            stored = writer->rows();
            ui.box(write_failure_text(e.message(), stored, writer->consistent()), QStringLiteral("ошибка"),
                   ui::Icon::Stop);
            if (!writer->consistent()) {
                // The writer works on *t, so it is released before the table is closed. A
                // consistent table goes on to be finished and handed over with the rows it has.
                writer.reset();
                t->session()->close(t->area());  // the temporary table goes with its files
                return;
            }
        }
    }
    // 11: the intermediate file stays.
    finish_table(*t, stored);
    hand_over(*t, QStringLiteral("импорт файл"), file, HandOverValues::of(w, false));
    if (failed > 0) ui.wait(QStringLiteral("Не записано в таблицу строк: %1").arg(failed), 5);
}

}  // namespace textimport
