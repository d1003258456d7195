/*
 * Sends a journal to a new server table, one row per record. split_journal first breaks the
 * records into three line files and reports how many cells the left, right and quantity parts
 * need; those counts fix the columns, so the table is created only after the split. The loop then
 * takes one line from each file per turn, journal_row_cells lays them side by side, and the row
 * goes out with its cut cells and the full joined text. A cancel or an error during sending still
 * leads to finish().
 */
#include "import/order16.h"

#include "core/cancel.h"
#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "import/imported_table.h"
#include "import/importexp.h"
#include "import/journal_split.h"
#include "import/order15.h"
#include "import/server_table.h"
#include "server/server_error.h"
#include "tables/session.h"
#include "tables/temp_cursor.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

namespace textimport {

namespace {

constexpr int work_width = 245;  // the work row's cells, and mtext2's parts
constexpr int server_width = 150;  // the server's data columns

// Non-empty pieces between TABs; a leading quote mark goes.
void pieces(const QByteArray& line, bool marked, int skip, int room, QStringList& out) {
    // n counts non-empty pieces only, so doubled TABs neither use up the skip nor take a cell.
    // With skip 1 and room 3, the pieces 7, 41, 60 give 41, 60 and one empty cell; a fifth piece
    // would be dropped.
    int n = 0;
    for (const QByteArray& p : line.split('\t')) {
        if (p.isEmpty()) continue;
        if (n++ < skip) continue;
        if (room-- <= 0) break;
        out << core::from_cp1251(marked && p.startsWith('"') ? p.mid(1) : p).left(work_width);
    }
    for (; room > 0; --room) out << QString();
}

}  // namespace

QStringList journal_row_cells(const QByteArray& marked, const QByteArray& right, const QByteArray& quantity, int lalen,
                              int lalen2, int lalen3) {
    QStringList cells;
    // With lalen 4, lalen2 3 and lalen3 2 the parts give 3 + 3 + 2 = 8 cells, matching the n - 1 =
    // 8 columns order16 creates.
    pieces(marked, true, 1, lalen - 1, cells);
    pieces(right, false, 1, lalen2, cells);
    pieces(quantity, false, 1, lalen3, cells);
    return cells;
}

void order16(Importexp& w) {
    ui::Prompts& ui = ui::prompts();
    // 1, 2: the server table
    ui.status_visible(false);
    ServerTable t(w);
    if (!t.check_name()) return;
    // 3: the question
    if (ui.box(QStringLiteral("импорт произвести?"), QStringLiteral("сообщение"), ui::Icon::Question,
               ui::Buttons::YesNo) != ui::Answer::Yes)
        return;
    // 4: connected
    if (!t.connect()) return;
    // 5: the five files stay in the working folder.
    tables::Session& s = tables::current_session();
    JournalSplit split;
    tables::Cursor* tk = nullptr;
    // Set up by name before the split, so that the early return in the catch is covered too.
    tables::TempCursor close_tk(s, QStringLiteral("TK"));
    try {
        split = split_journal(journal_input(w), s, &tk);
    } catch (const core::Error& e) {
        ui.box(error_box_text(e.number(), 5, e.message(), QStringLiteral("order16"), QStringLiteral("FILETOSTR")),
               QStringLiteral("ошибка"), ui::Icon::Stop);
        return;
    }
    // 6: the server table made
    const int n = split.lalen + split.lalen2 + split.lalen3;
    if (!t.create(server_table_columns(data_column_names(n - 1, 2), server_width))) return;
    // 7: dates day.month.year
    core::text_forms().date_mark = core::TextForms::DateMark::German;
    // 8: the joined records sent
    try {
        JournalLines marked(split.files.marked), right(split.files.right), quantity(split.files.quantity);
        QByteArray ml, rl, ql;
        ui::ProgressPacer pace;
        for (qint64 k = 1; marked.next(ml); ++k) {
            // The marked file alone decides how many rows are sent. When another file ends sooner,
            // its line is cleared so that its cells go out blank instead of repeating an earlier
            // record.
            if (!right.next(rl)) rl.clear();
            if (!quantity.next(ql)) ql.clear();
            if (pace.due()) {
                ui.wait(
                    QStringLiteral("Второй этап,осталось отработать записей %1\rв % %2")
                        .arg(split.written - k)
                        .arg(QString::number(split.written ? 100.0 * double(k) / double(split.written) : 0.0, 'f', 2)));
                core::poll_cancel();
            }
            QStringList cells = journal_row_cells(ml, rl, ql, split.lalen, split.lalen2, split.lalen3);
            QString joined;
            joined.reserve(cells.size() * work_width);
            for (QString& c : cells) {
                // Joined before the cut below, at the full 245 characters, so the third cell
                // starts at offset 490 whatever the lengths of the first two.
                joined += c.leftJustified(work_width, u' ');
                // A longer cell is cut to its server column and counted, not
                // left to fail its record.
                if (c.size() > server_width) {
                    // A 160-character cell counts as cut only if its last 10 characters hold more
                    // than blanks.
                    if (QStringView(c).sliced(server_width).trimmed().size() > 0) t.count_cut(1);
                    c.truncate(server_width);
                }
                // Sent padded, as the work row holds it: an empty cell is blanks, not null.
                c = c.leftJustified(server_width, u' ');
            }
            t.insert(server_row(k, cells, joined), k);
            if (t.stopped()) break;
        }
    } catch (const core::Abandon&) {
        t.interrupted();
    } catch (const core::Error&) {
        t.interrupted();
    }
    // 9: finished
    t.finish(7, QStringLiteral("Q"));
    const QString notice = journal_notice(split.whole_left, 0, false);
    if (!notice.isEmpty()) ui.wait(notice, 5);
}

}  // namespace textimport
