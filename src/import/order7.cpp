/*
 * Sends each line of a flat export as one row of a newly made server table. The analysis step runs
 * first because its work table plan1 gives the cell width and n_tab the number of cells; the rows
 * themselves are read from the export again, not from plan1. Each line is split into cells,
 * flat_row pads and cuts them, and the result is inserted under its line number. The same n sizes
 * both the table and every row, so cells and columns stay matched.
 */
#include "import/order7.h"

#include "import/cells.h"
#include "import/imported_table.h"
#include "import/importexp.h"
#include "import/server_table.h"

#include "core/cancel.h"
#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/vars.h"
#include "shell/errorhan.h"
#include "shell/ponstatus.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "tables/temp_cursor.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

namespace textimport {

namespace {

constexpr int server_cell = 245;

}  // namespace

FlatRow flat_row(const std::vector<QByteArrayView>& cells, int n, int width) {
    FlatRow r;
    r.cells.reserve(n);
    for (int i = 0; i < n; ++i) {
        // A line with fewer than n cells is filled up with blank ones; cells past n are never
        // looked at.
        QString s =
            i < int(cells.size()) ? core::from_cp1251(cells[size_t(i)].data(), cells[size_t(i)].size()) : QString();
        if (s.size() < width) s += QString(width - s.size(), u' ');
        // mtext2 takes the cell before the cut. At width 300, a text of 260 characters adds 300
        // characters to mtext2, is sent as 245 and raises cut by one; a text of 200 loses only
        // padding and is not counted.
        r.mtext2 += s;
        if (s.size() > server_cell) {
            if (!QStringView(s).mid(server_cell).trimmed().isEmpty()) ++r.cut;
            s.truncate(server_cell);
        }
        r.cells << s;
    }
    return r;
}

void order7(Importexp& w) {
    core::Vars& v = core::vars();
    ui::Prompts& p = ui::prompts();
    // 1: the status line shown
    p.status_visible(false);
    p.status_visible(true);
    // 2: the server table name checked
    ServerTable t(w);
    if (!t.check_name()) return;
    // 3: the question
    if (p.box(QStringLiteral("импорт произвести?"), QStringLiteral("сообщение"), ui::Icon::Question,
              ui::Buttons::YesNo) != ui::Answer::Yes)
        return;
    // 4: the work table sizes the cells; every line is examined.
    core::text_forms().date_mark = core::TextForms::DateMark::German;
    w.analiz5(true);
    tables::Cursor* plan1 = tables::current_session().cursor(QStringLiteral("plan1"));
    tables::TempCursor close_plan1;
    if (plan1) close_plan1.hold(*plan1);
    // Done before the null check, so that both outcomes leave session 1 current.
    tables::set_current_session(1);
    if (!plan1) return;  // the probe showed why
    const int n = std::max(1, int(w.get(QStringLiteral("n_tab")).as_double()));
    int width = 1;
    // The width of pole1 serves for all cells; without that column it stays 1 and cells keep their
    // own length.
    for (const auto& f : plan1->fields())
        if (f.name.compare(QLatin1String("pole1"), Qt::CaseInsensitive) == 0) width = f.width;
    const QStringList names = data_column_names(n);
    // Every name is followed by a comma, the last one too.
    QString cnamek;
    for (const QString& c : names) cnamek += c + u',';
    v.declare_public(QStringLiteral("cnamek"), core::Value::text(cnamek));
    // 5: connected and the table made
    if (!t.connect_and_create(server_table_columns(names, server_cell))) return;
    // 6: back to the program folder
    core::set_default_folder(shell::program_folder());
    // 7: the separator asked
    const bool back = p.box(QStringLiteral("импорт производить по карретке {`}?"), QString(), ui::Icon::Question,
                            ui::Buttons::YesNo) == ui::Answer::Yes;
    const char sep = back ? back_quote : tab;
    // 8: the rows sent
    const qint64 total = c_eof();
    auto* bar = qobject_cast<shell::ponstatus*>(v.get_or(QStringLiteral("obar"), core::Value()).as_object());
    core::LineReader& fd = w.fd();
    qint64 done = 0, line_no = 0;
    ui::ProgressPacer pacer;
    auto show = [&] {
        set_c_bof(done);
        p.wait(progress_text(done, total));
        if (bar) bar->drawstatus(double(done), double(total), QStringLiteral("plan1"));
    };
    std::vector<QByteArrayView> cells;
    try {
        while (fd.is_open() && !fd.eof() && !t.stopped()) {
            ++line_no;
            QByteArray raw = fd.read_line();
            // Replaced before the split and in the whole line, so 1234,56 becomes 1234.56 and
            // commas in texts change as well.
            raw.replace(',', '.');
            // line and the cells split from it are views into raw, so raw must live until flat_row
            // has turned them into strings.
            const QByteArrayView line = strip_leading(raw, back_quote);
            // Counts bytes after stripping and trimming, so done can stay below total at the end
            // of the file.
            done += trim_blanks(line).size();
            if (pacer.due()) show();
            split_cells(line, sep, cells);
            FlatRow row = flat_row(cells, n, width);
            t.count_cut(row.cut);
            v.set(QStringLiteral("n_num"), core::Value::number(double(line_no), 10, 0));
            t.insert(server_row(line_no, row.cells, row.mtext2), line_no);
            core::poll_cancel();
        }
    } catch (const core::Abandon&) {
        t.interrupted();
    }
    pacer.finish(show);
    // 9: the work table closed, finished
    close_plan1.close();
    t.finish(6, QStringLiteral("Q"));
}

}  // namespace textimport
