/*
 * Turns a TAB-separated text export into one table with a row for each block of lines that begins
 * at a dated line. The rows live in memory until the blocks are built; from there the data passes
 * through three temporary text files into three cursors, and the block number in the first cell of
 * each line ties the three together. The number of columns is fixed while the lines are read and
 * is then shared by the cursors and the table, so that step must come before them. The finished
 * table is numbered, indexed and handed over.
 */
#include "import/order14.h"

#include "core/cancel.h"
#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "import/imported_table.h"
#include "import/importexp.h"
#include "shell/ponstatus.h"
#include "suite/hand_over_names.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "tables/temp_cursor.h"
#include "tables/text_transfer.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

#include <QHash>
#include <QLineEdit>

namespace textimport {

namespace {

// A table holds 255 fields: three cursors' columns and the eleven audit columns.
constexpr int max_cells = (255 - 11) / 3;

// One line of the export, in its cp1251 bytes. `left` and `right` stay empty until the split of
// step 5.
struct WorkRow {
    QList<QByteArray> cells;
    QByteArray work, left, right;  // Work, WORK2, WORK3
    bool opens = false;  // "###": the row opens a block
};

// A line whose first cell's first ten characters read as a date opens a record.
bool opens_record(const QList<QByteArray>& cells) {
    if (cells.isEmpty()) return false;
    return core::ctod(core::from_cp1251(cells.first().left(10)).trimmed()).julian_day() != 0;
}

// Drops spaces inside the text too, so "1 250,00" becomes "1250,00" and "ab cd" becomes "abcd";
// TABs stay, as they part the cells.
QByteArray without_blanks(QByteArray s) { return s.replace(' ', QByteArray()); }

// The wait message of the split, the blocks and the export.
QString stage_text(const QString& stage, qint64 row, qint64 rows) {
    // With no rows the share is given as 100, which avoids a division by zero.
    const double pct = rows > 0 ? core::round_half_away(double(row) * 100.0 / double(rows), 2) : 100.0;
    return stage + QStringLiteral("\rОбработано записей\rначало файла%1 конец файла %2\r").arg(row).arg(rows) +
           QString::number(pct, 'f', 2) + QStringLiteral("%\r") + QString::number(rows - row);
}

// The first of these columns receives the block number, so `n` columns leave n - 1 for data.
tables::FieldList cname_columns(int n) {
    tables::FieldList f;
    for (int i = 1; i <= n; ++i) f.push_back(tables::FieldSpec{QStringLiteral("cname%1").arg(i), 'C', 245, 0});
    return f;
}

// The count here must agree with the 11 in `max_cells`: 3 * 81 + 11 = 254 fields, within the limit
// of 255.
tables::FieldList audit_columns_14() {
    auto s = [](const char* name, char type, int width, int dec = 0) {
        return tables::FieldSpec{QLatin1String(name), type, width, dec};
    };
    return {s("Proc", 'C', 100), s("PRIMO", 'M', 4), s("DA", 'N', 1),           s("NET", 'N', 1),
            s("OTVET", 'M', 4),  s("INOE", 'M', 4),  s("OBORUS_D", 'N', 20, 2), s("OBORUS_K", 'N', 20, 2),
            s("VIB", 'N', 1),    s("Doc", 'C', 8),   s("NUM", 'N', 10)};
}

// The join key of a part row. Blocks are numbered from 1, so the 0 returned for a cell that is no
// number belongs to no block.
qint64 block_number(const tables::Cursor& c) {
    bool ok = false;
    const qint64 n = c.field_value(0).as_string().trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

}  // namespace

QByteArray merge_tab_runs(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] != '\t' && text[i] != '|') {
            out.append(text[i++]);
            continue;
        }
        qsizetype run = 0;
        while (i < text.size() && (text[i] == '\t' || text[i] == '|')) ++run, ++i;
        // Rounding up keeps at least one separator: runs of 1 to 4 give one TAB, a run of 5 gives
        // (5 + 3) / 4 = 2.
        out.append(QByteArray((run + 3) / 4, '\t'));
    }
    return out;
}

void order14(Importexp& w) {
    ui::Prompts& ui = ui::prompts();
    // 1: the question
    ui.status_visible(false);
    if (ui.box(QStringLiteral("импорт произвести?"), QStringLiteral("сообщение"), ui::Icon::Question,
               ui::Buttons::YesNo) != ui::Answer::Yes)
        return;
    const QString file = w.tabl_str->text().trimmed();
    QByteArray bytes;
    try {
        bytes = core::read_file_bytes(core::resolve_path(file));
    } catch (const core::Error& e) {
        ui.box(error_box_text(e.number(), 2, e.message(), QStringLiteral("order14"), QStringLiteral("FILETOSTR")),
               QStringLiteral("ошибка"), ui::Icon::Stop);
        return;
    }
    // 2: the lines, empty ones kept
    bytes.replace("\r\n", "\n").replace('\r', '\n');
    // Without this the newline that ends the file would count as one more, empty, line.
    if (bytes.endsWith('\n')) bytes.chop(1);
    const QList<QByteArray> lines = bytes.isEmpty() ? QList<QByteArray>() : bytes.split('\n');
    bytes.clear();

    // 3: one work row a line; LALEN the most non-empty cells of a record, the last one not counted
    std::vector<WorkRow> rows;
    rows.reserve(size_t(lines.size()));
    int lalen = 0, in_record = 0;
    bool open = false;
    ui::ProgressPacer pace;
    const qint64 n_lines = lines.size();
    for (qint64 i = 0; i < n_lines; ++i) {
        if (pace.due()) {
            const double pct = core::round_half_away(double(i) * 100.0 / double(n_lines), 2);
            ui.wait(QStringLiteral("осталось отработать записей ") + QString::number(n_lines - i) +
                    QStringLiteral("\rв % ") + QString::number(pct, 'f', 2));
            core::poll_cancel();
        }
        WorkRow r;
        r.cells = lines[i].split('\t');
        // The last cell gets its TAB as well, and the length test of step 4 counts these TABs: a
        // lone "ab" makes 3 bytes and goes, "abc" makes 4 and stays.
        for (const QByteArray& c : r.cells) r.work += c + '\t';
        r.opens = opens_record(r.cells);
        if (r.opens) {
            // A record's count is complete only when the next dated line arrives. It sums over all
            // lines of the record, since the further lines of a block end up side by side in one
            // line of the second file: lines with 3 and 2 filled cells give 5.
            if (open) lalen = std::max(lalen, in_record);
            open = true;
            in_record = 0;
        }
        if (open)
            for (const QByteArray& c : r.cells)
                if (!c.trimmed().isEmpty()) ++in_record;
        rows.push_back(std::move(r));
    }
    // At least one column is needed to hold the block number, even when nothing was counted; the
    // upper bound keeps three sets of columns and the audit columns within one table.
    lalen = std::clamp(lalen, 1, max_cells);

    // 4: rows shorter than four characters go. The work text keeps its "-"
    // and "/" (the minus of an amount is data), and the dated rows open the blocks.
    std::erase_if(rows, [](const WorkRow& r) { return r.work.size() < 4; });

    // 5: each row split at its first cell, from the second on, that begins with a digit
    const qint64 n_rows = qint64(rows.size());
    for (qint64 i = 0; i < n_rows; ++i) {
        WorkRow& r = rows[size_t(i)];
        if (pace.due()) {
            ui.wait(stage_text(QStringLiteral("Первый этап "), i + 1, n_rows));
            core::poll_cancel();
        }
        qsizetype at = -1;
        // The search skips the first cell because in a dated row it begins with a digit itself.
        // The cells "05.03.2020", "Оплата", "51", "100" split at k = 2: the first two go left,
        // "51" and "100" right.
        for (qsizetype k = 1; k < r.cells.size(); ++k) {
            const QByteArray& c = r.cells[k];
            if (!c.isEmpty() && c[0] >= '0' && c[0] <= '9') {
                at = k;
                break;
            }
        }
        // With no such cell the whole row is the left part and the right part stays empty.
        if (at < 0) {
            r.left = r.work;
            continue;
        }
        for (qsizetype k = 0; k < r.cells.size(); ++k) (k < at ? r.left : r.right) += r.cells[k] + '\t';
        r.right += '\t';
    }

    // 6: the blocks, each opened by a dated row
    struct Block {
        QByteArray work1, work2, work3;
    };
    std::vector<Block> blocks;
    for (qint64 i = 0; i < n_rows; ++i) {
        const WorkRow& r = rows[size_t(i)];
        if (pace.due()) {
            ui.wait(stage_text(QStringLiteral("Второй этап "), i + 1, n_rows));
            core::poll_cancel();
        }
        if (r.opens) {
            // The number is taken before the block is added, hence the + 1; the further rows below
            // read the size after it, so both give the same number.
            const QByteArray n = QByteArray::number(qint64(blocks.size()) + 1) + '\t';
            // The number goes into the first and third parts even if the right cells are empty, so
            // both files get a line for every block. The second part stays empty until a further
            // row comes.
            blocks.push_back(Block{n + r.left, {}, n + r.right});
        } else if (!blocks.empty() && !r.left.trimmed().isEmpty()) {
            // All further rows of a block join one line, each led by the block number; the first
            // of these numbers is the join key. In block 1 the cells "Дог 5", "20", "100 000" give
            // "1", "Дог5", "20", "100000", the doubled TABs between the parts merged into one.
            // Rows before the first dated one, or with a blank left part, add nothing.
            Block& b = blocks.back();
            b.work2 = merge_tab_runs(b.work2 + QByteArray::number(qint64(blocks.size())) + '\t' +
                                     without_blanks(r.left) + '\t' + without_blanks(r.right));
        }
    }
    rows.clear();

    // 7: the three files in the working folder
    const QString folder =
        core::folder_path(core::vars().get_or(handover::tmpworkdir, w.get(handover::a4)).as_string());
    QStringList paths;
    for (int f = 0; f < 3; ++f) paths << folder + core::unique_name() + QStringLiteral(".txt");
    // Declared before the files are written, so they are removed on every way out of the function,
    // an exception included. It refers to `paths`, which must outlive it.
    struct Trash {
        QStringList& p;
        ~Trash() {
            for (const QString& f : p) core::delete_to_trash(f);
        }
    } trash{paths};
    ui.wait(QStringLiteral("ждите,идет экспорт в файл "));
    {
        QByteArray out[3];
        for (const Block& b : blocks) {
            const QByteArray* parts[] = {&b.work1, &b.work2, &b.work3};
            for (int f = 0; f < 3; ++f)
                if (!parts[f]->trimmed().isEmpty()) out[f] += *parts[f] + "\r\n";
        }
        // A file is written even when its part has no lines, as step 8 loads all three.
        for (int f = 0; f < 3; ++f) core::write_file_bytes(paths[f], out[f]);
    }

    // 8: three cursors loaded, joined on the block number
    ui.wait(QStringLiteral("ждите,идет импорт в таблицу"));
    tables::Session& s = tables::current_session();
    tables::TempCursor work[3];
    tables::Cursor* part[3];
    for (int f = 0; f < 3; ++f) {
        part[f] = &s.create_cursor(core::unique_name(), cname_columns(lalen));
        work[f].hold(*part[f]);
        try {
            tables::append_delimited(*part[f], paths[f], tables::DelimitedOptions{});
        } catch (const core::Error&) {
            // The cursor keeps the rows loaded so far.
        }
    }
    // Maps a block number to its record in the second and third cursors. The first needs no map,
    // since the join walks it row by row.
    QHash<qint64, qint64> at[3];
    for (int f = 1; f < 3; ++f)
        for (part[f]->go_top(); !part[f]->eof(); part[f]->skip())
            at[f].insert(block_number(*part[f]), part[f]->recno());
    // Columns run part by part, all "_a", then "_b", then "_c"; the join below must push its
    // values in the same order.
    tables::FieldList fields;
    const char* ends[] = {"_a", "_b", "_c"};
    for (int f = 0; f < 3; ++f)
        for (int k = 1; k <= lalen; ++k)
            fields.push_back(tables::FieldSpec{QStringLiteral("cname%1").arg(k) + QLatin1String(ends[f]), 'C', 245, 0});
    for (const tables::FieldSpec& a : audit_columns_14()) fields.push_back(a);
    tables::Cursor& t = s.create_cursor(core::unique_name(), fields);
    tables::TempCursor table_work(t);
    const qint64 total = part[0]->reccount();
    qint64 done = 0;
    for (part[0]->go_top(); !part[0]->eof(); part[0]->skip()) {
        std::vector<core::Value> values;
        values.reserve(fields.size());
        const qint64 key = block_number(*part[0]);
        for (int f = 0; f < 3; ++f) {
            tables::Cursor& c = *part[f];
            // A block without further lines has no row in the second cursor; its cells are filled
            // with empty text so that the values after them keep their columns.
            const bool has = f == 0 || at[f].contains(key);
            if (has && f > 0) c.go(at[f].value(key));
            for (int k = 0; k < lalen; ++k) values.push_back(has ? c.field_value(k) : core::Value::text(QString()));
        }
        // The row carries only the 3 * `lalen` data values; the audit columns come after them and
        // get none here.
        t.append(values);
        ++done;
        if (pace.due()) {
            ui.wait(stage_text(QStringLiteral("Третий этап "), done, total));
            w.Ponstatus1->drawstatus(double(done), double(total), t.alias(), QString(), 0);
            core::poll_cancel();
        }
    }
    for (tables::TempCursor& c : work) c.close();

    // 9: NUM, the hand-over and the viewer
    const int num = t.field_or_throw(QStringLiteral("NUM"));
    qint64 pos = 0;
    // NUM is filled before its index exists, so the walk follows the record order and no key
    // changes under it.
    for (t.go_top(); !t.eof(); t.skip()) t.replace(num, core::Value::number(double(++pos), 10, 0));
    t.index_on(QStringLiteral("NUM"), QStringLiteral("NUM"));
    ui.status_visible(true);
    // Releases the table from `table_work`, which would otherwise still hold it when the function
    // ends, while the viewer needs it open.
    table_work.hand_over();
    hand_over(t, QStringLiteral("импорт файл"), file, HandOverValues::of(w, false));
    ui.wait_clear();
    ui.status_visible(false);
}

}  // namespace textimport
