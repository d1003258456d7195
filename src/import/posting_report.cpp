/*
 * Builds a posting report table from a card text file and opens it in a viewer. order13 gathers
 * the lines into rows of three texts, a new row at each header line, and passes them through a
 * work text file into a table. The TAB-separated cells of each text are then spread over later
 * columns. Places decides where they go, and it is used twice: first to find how many columns the
 * widest row needs, then to fill them.
 */
#include "import/posting_report.h"

#include "core/cancel.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "import/card_lines.h"
#include "import/imported_table.h"
#include "import/importexp.h"
#include "import/row_image.h"
#include "suite/hand_over_names.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "tables/temp_cursor.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

#include <QLineEdit>

namespace textimport {

namespace {

constexpr int tail_start = 13;  // cname13: the tails' cells

QString stage_text(const char* stage, qint64 k, qint64 total) {
    return QString::fromUtf8(stage) + u'\r' + progress_text(k, total);
}

// Where the cells of the three texts go (1-based cname numbers), and the
// last column they need.
struct Places {
    // The counts are TABs, so a text with n of them has n + 1 cells. With n = 3 and m = 2 the
    // first text fills columns 4 to 7, the second starts at 9 and ends at 11, and last() gives 11.
    // A text without TABs is not split and asks for no columns beyond the first three.
    int n = 0, m = 0, p = 0;
    int second() const { return n >= 1 ? 6 + n : 6; }
    int last() const {
        int l = 3;
        if (n >= 1) l = std::max(l, 4 + n);
        if (m >= 1) l = std::max(l, second() + m);
        if (p >= 1) l = std::max(l, tail_start + p);
        return l;
    }
};

Places places(const QString& t1, const QString& t2, const QString& t3) {
    return Places{int(t1.count(u'\t')), int(t2.count(u'\t')), int(t3.count(u'\t'))};
}

}  // namespace

QString shrink_tab_runs(const QString& s) {
    QString out;
    out.reserve(s.size());
    int run = 0;
    auto flush = [&] {
        // Rounds up, so a run never vanishes: 1 to 4 marks give one TAB, 5 to 8 give two. A run
        // may mix TABs and bars, and comes out as TABs alone.
        out.append(QString((run + 3) / 4, u'\t'));
        run = 0;
    };
    for (QChar ch : s) {
        if (ch == u'\t' || ch == u'|') {
            ++run;
            continue;
        }
        if (run) flush();
        out.append(ch);
    }
    if (run) flush();
    return out;
}

void order13(Importexp& w) {
    const QString file = w.tabl_str->text().trimmed();
    const QString path = core::resolve_path(file);
    // 1, 2, 3: heads are the lines without blanks; tails stay empty.
    CardLines lines;
    if (!ask_and_read_card_lines(path, true, lines)) return;
    const QStringList classes = remaining_classes(lines);
    // 4: the lines placed in rows
    std::vector<QStringList> rows;
    ui::ProgressPacer pace;
    const qint64 total = lines.file_lines;
    for (const CardLine& l : lines.lines) {
        if (pace.due()) ui::prompts().wait(stage_text("Второй этап ", l.number, total));
        core::poll_cancel();
        if (l.header) rows.push_back(QStringList(3, QString()));
        // Lines before the first header belong to no row and are dropped.
        if (rows.empty()) continue;
        QStringList& b = rows.back();
        const QString head = without_blanks(l.text);
        const QString tail;
        // The first text that isn't empty becomes the head, normally the header line's own. Later
        // lines are joined to b[1], and the shrinking runs over the whole joined text each time,
        // so 8 TABs become 2 and then 1 when another line is added.
        if (b[0].isEmpty())
            b[0] = head;
        else if (!l.header)
            b[1] = shrink_tab_runs(b[1] + head);
        b[2] += without_blanks(tail);
        for (QString& col : b) col.truncate(card_text_width);
    }
    if (pace.held()) ui::prompts().wait(stage_text("Второй этап ", total, total));
    // 5: the rows exported to a work text file
    ui::prompts().wait(QStringLiteral("ждите,идет экспорт в файл "));
    const QString workdir = core::folder_path(core::vars().text(handover::tmpworkdir));
    core::set_default_folder(workdir);
    const QString temp = workdir + core::unique_name() + QStringLiteral(".txt");
    ui::prompts().wait(QStringLiteral("ждите,идет импорт в таблицу"));
    // 6: the table, read back from the work file
    const int m0 = npolen(classes) + 10;
    tables::Cursor& c = tables::current_session().create_cursor(core::unique_name(), cname_fields(m0));
    tables::TempCursor drop(c);
    const RoundTrip trip = round_trip(rows, 3, temp, c);
    // 7: as many text columns as the widest row's cells need, so that no
    // cell is dropped; then the audit columns.
    const qint64 n = c.reccount();
    // Starts from the columns the table already has and only grows.
    int m = m0;
    {
        // In its own block, so that this row image is gone before alter() changes the table's
        // columns; a new one is made afterwards.
        RowImage row(c);
        for (qint64 r = 1; r <= n && row.load(r); ++r)
            m = std::max(m, places(core::rtrim(row.get(0).as_string()), core::rtrim(row.get(1).as_string()),
                                   core::rtrim(row.get(2).as_string()))
                                .last());
    }
    std::vector<tables::ColumnChange> more;
    for (const tables::FieldSpec& f : cname_fields(m))
        if (c.field_index(f.name) < 0)
            more.push_back(tables::ColumnChange{tables::ColumnChange::Kind::Add, QString(), f});
    for (const tables::FieldSpec& f : card_audit_columns())
        more.push_back(tables::ColumnChange{tables::ColumnChange::Kind::Add, QString(), f});
    c.alter(more);
    finish_table(c);
    ui::prompts().status_visible(true);
    // 8: the tails split into their columns
    pace = ui::ProgressPacer();
    RowImage row(c);
    auto put = [&](int column, const QStringList& cells) {
        // column is the 1-based number from Places, while the row image counts from 0.
        for (int i = 0; i < int(cells.size()); ++i)
            row.put(column - 1 + i, core::Value::text(cells[i].left(card_text_width)));
    };
    for (qint64 r = 1; r <= n && row.load(r); ++r) {
        if (pace.due()) ui::prompts().wait(stage_text("Третий этап ", r, n));
        const QString t1 = core::rtrim(row.get(0).as_string());
        const QString t2 = core::rtrim(row.get(1).as_string());
        const QString t3 = core::rtrim(row.get(2).as_string());
        const Places at = places(t1, t2, t3);
        // Splitting happens only where there is a TAB; the unsplit text stays in its first column
        // either way.
        if (at.n >= 1) put(4, t1.split(u'\t'));
        if (at.m >= 1) put(at.second(), t2.split(u'\t'));
        if (at.p >= 1) put(tail_start, t3.split(u'\t'));
        row.save();
        core::poll_cancel();
    }
    if (pace.held()) ui::prompts().wait(stage_text("Третий этап ", n, n));
    c.go_top();
    // 9: the viewer
    HandOverValues hv = HandOverValues::of(w, false);
    // The guard lets go of the table before the viewer gets it, so that leaving this function
    // doesn't take it away.
    drop.hand_over();
    ui::Form* viewer = hand_over(c, QStringLiteral("импорт файл"), file, hv);
    // Bounded so that it can't go negative: 120 rows with 117 appended gives 3 lost, with 125
    // appended it gives 0.
    const qint64 lost = qint64(rows.size()) - std::min(trip.appended, qint64(rows.size()));
    if (lost > 0) ui::prompts().wait(QStringLiteral("Не записано в таблицу строк: %1").arg(lost), 5);
    // Without a viewer the work file is kept.
    if (!viewer) return;
    // 10: the work file goes, the waits too
    core::delete_to_trash(temp);
    ui::prompts().wait_clear();
    ui::prompts().status_visible(false);
}

}  // namespace textimport
