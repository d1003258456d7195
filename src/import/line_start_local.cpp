/*
 * Imports the open text file into a temporary table by line start and passes the table to the
 * viewer. import_line_start_local asks for the separator, creates the table with line_start_layout
 * and runs fill_line_start_table, which reads lines into a RecordAssembler whose sink writes one
 * row per record. The answer about the separator sets both the layout and the rules, and the two
 * must agree, since it decides whether a record is stored as one text or as separate cells. The
 * table belongs to a TempCursor guard until it is handed over.
 */
#include "import/line_start_local.h"

#include "core/cancel.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "import/imported_table.h"
#include "import/importexp.h"
#include "shell/errorhan.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "tables/temp_cursor.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

#include <memory>

namespace textimport {

namespace {

LineStartRules rules_for(LineStart start, bool back_quote) {
    LineStartRules r;
    r.start = start;
    r.back_quote = back_quote;
    // Only the date import tests further cells with their blanks removed. keep_quotes is left at
    // false, so quotes are cut in all of these imports.
    r.blanks_before_test = start == LineStart::Date;
    return r;
}

}  // namespace

// With the back quote a record is one memo field; otherwise there is one field for each slot, in
// slot order, followed by the audit columns. The field num comes last in both.
tables::FieldList line_start_layout(bool back_quote) {
    tables::FieldList f;
    if (back_quote) {
        f.push_back(tables::make_field(QStringLiteral("mtext2"), 'M'));
    } else {
        for (int i = 1; i <= line_start_slots; ++i)
            f.push_back(tables::make_field(QStringLiteral("pole%1").arg(i), 'C', 245));
        for (tables::FieldSpec a : audit_columns(false)) {
            // These imports keep their turnovers in oborus_d2 and oborus_k2.
            if (a.name == QLatin1String("oborus_d") || a.name == QLatin1String("oborus_k")) a.name += u'2';
            f.push_back(a);
        }
    }
    f.push_back(tables::make_field(QStringLiteral("num"), 'N', 10));
    return f;
}

LineStartResult fill_line_start_table(tables::Cursor& c, core::LineReader& fd, const LineStartRules& rules,
                                      const std::function<void(qint64)>& progress) {
    LineStartResult result;
    // Held by pointer so that the writer can be created inside the try block and destroyed before
    // finish_table runs.
    std::unique_ptr<RowWriter> rows;
    try {
        rows = std::make_unique<RowWriter>(c);
    } catch (const core::Error& e) {
        result.write_failure = e.message();
        result.kept = false;
        return result;
    }
    std::vector<QByteArrayView> cells;
    QByteArray joined;
    auto write = [&](const Slots& record, qint64) {
        if (!result.write_failure.isEmpty()) return;
        cells.clear();
        joined.clear();
        if (rules.back_quote) {
            // The slots are joined end to end with nothing between them, so the cells "a" and "b"
            // give "ab".
            for (const QByteArray& s : record) joined.append(s);
        } else {
            // These are views into the assembler's slots, valid only during this call because the
            // slots are cleared right after it. They are therefore rebuilt for each record.
            for (const QByteArray& s : record) cells.emplace_back(s);
        }
        rows->add_or_fail(cells, joined, result.write_failure);  // a failed write ends the reading at once
    };
    RecordAssembler records(rules, write);
    qint64 done = 0;
    while (result.write_failure.isEmpty() && fd.is_open() && !fd.eof()) {
        // Adds the trimmed length of the prepared line, so removed quotes, outer blanks and line
        // ends are not part of the progress.
        done += records.add_line(fd.read_line());
        if (progress) progress(done);
        core::poll_cancel();
    }
    // Skipped after a failed write. Otherwise it runs even when no line was read, so an empty file
    // still sends one blank record.
    if (result.write_failure.isEmpty()) records.finish();
    try {
        // Called after a failure too, but an error here does not replace the first message.
        rows->finish();
    } catch (const core::Error& e) {
        if (result.write_failure.isEmpty()) result.write_failure = e.message();
    }
    result.rows = rows->rows();
    result.not_stored = rows->failed();
    result.dropped_cells = records.dropped_cells();
    // After a failure the writer decides whether the rows stored so far can be used; the table is
    // completed below only if they can.
    if (!result.write_failure.isEmpty()) result.kept = rows->consistent();
    // The writer goes before finish_table works on the same cursor.
    rows.reset();
    if (result.kept) finish_table(c, result.rows);
    return result;
}

void import_line_start_local(Importexp& w, LineStart start) {
    ui::Prompts& p = ui::prompts();
    // 1, 2: the separator asked
    p.status_visible(false);
    const bool back = p.box(QStringLiteral("импорт производить по карретке {`}?"), QStringLiteral("сообщение"),
                            ui::Icon::Question, ui::Buttons::YesNo) == ui::Answer::Yes;
    // 3: the table made
    const QString file = w.tabl_str->text().trimmed();
    tables::Session& session = tables::current_session();
    const QString alias = core::unique_name();
    tables::Cursor* table = &session.create_cursor(alias, line_start_layout(back));
    // Guards the table until hand_over: an exception or the early return below removes it.
    tables::TempCursor drop(session, alias);
    core::set_default_folder(shell::program_folder());
    // 4 to 13: the records read and stored
    const qint64 total = c_eof();
    ui::ProgressPacer pacer;
    qint64 latest = 0;
    auto show = [&](qint64 done) {
        set_c_bof(done);
        QString text = progress_text(done, total);
        text[0] = text[0].toLower();  // these imports write it with a small letter
        p.wait(text);
    };
    const LineStartResult r = fill_line_start_table(*table, w.fd(), rules_for(start, back), [&](qint64 done) {
        // Remembered on each call, also when the pacer holds the message back, so that the final
        // position can be shown and stored after the reading.
        latest = done;
        if (pacer.due()) show(done);
    });
    if (pacer.held()) show(latest);
    set_c_bof(latest);
    // A failed write does not always end the import: if the rows are kept, the user sees the
    // message and the viewer still opens with them.
    if (!r.write_failure.isEmpty()) {
        p.box(write_failure_text(r.write_failure, r.rows, r.kept), QStringLiteral("ошибка"), ui::Icon::Stop);
        if (!r.kept) return;  // the temporary table goes with its files
    }
    // 14, 15: the viewer
    HandOverValues values = HandOverValues::of(w, false);
    // Released before the viewer gets the table, or the guard would remove it when this function
    // returns.
    drop.hand_over();  // the viewer takes it
    hand_over(*table, QStringLiteral("импортировнный файл"), file, values);
    QStringList losses;
    // Rows not stored and cells beyond the last slot do not stop the import; they are reported
    // together once the table is handed over.
    if (r.not_stored > 0) losses << QStringLiteral("Не записано в таблицу строк: %1").arg(r.not_stored);
    if (r.dropped_cells > 0) losses << cells_dropped_text(r.dropped_cells);
    if (!losses.isEmpty()) p.wait(losses.join(u'\r'), 5);
}

// The three commands differ only in the line start; through rules_for, the date one also changes
// the test of further cells.
void order1(Importexp& w) { import_line_start_local(w, LineStart::Digit); }
void order3(Importexp& w) { import_line_start_local(w, LineStart::Letter); }
void order5(Importexp& w) { import_line_start_local(w, LineStart::Date); }

}  // namespace textimport
