#include "import/account_card.h"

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
#include "import/search_text.h"
#include "shell/ponstatus.h"
#include "suite/hand_over_names.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "tables/temp_cursor.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

#include <QHash>
#include <QLineEdit>

namespace textimport {

namespace {

constexpr int line_slots = 6;

struct Block {
    int used = 0;
    QStringList columns;  // one per remaining class
};

// The text of X between its k-th and (k+1)-th TAB (k from 1); after the
// 7th for k = 7.
QString tab_piece(const QString& x, int k) {
    const QStringList parts = x.split(u'\t');
    if (k >= int(parts.size())) return QString();
    if (k == 7) return QStringList(parts.mid(7)).join(u'\t');
    return parts[k];
}

}  // namespace

void order12(Importexp& w) {
    const QString file = w.tabl_str->text().trimmed();
    const QString path = core::resolve_path(file);
    // 1, 2: the question and the card lines
    CardLines lines;
    if (!ask_and_read_card_lines(path, false, lines)) return;
    // 3: the header class (count "") sorts first and leads the output.
    const QStringList classes = remaining_classes(lines);
    QHash<QString, int> column_of;
    for (int i = 0; i < classes.size(); ++i) column_of.insert(classes[i], i);
    // 4: the lines placed in blocks of six per class
    std::vector<Block> blocks;
    ui::ProgressPacer pace;
    const qint64 total = lines.file_lines;
    for (const CardLine& l : lines.lines) {
        if (pace.due()) ui::prompts().wait(progress_text(l.number, total));
        core::poll_cancel();
        if (l.header) {
            blocks.emplace_back();
            blocks.back().columns = QStringList(classes.size(), QString());
        }
        if (blocks.empty() || blocks.back().used >= line_slots) continue;
        Block& b = blocks.back();
        const bool first = b.used == 0;
        ++b.used;
        const auto at = column_of.constFind(l.tabs);
        if (at == column_of.cend()) continue;  // the dropped class
        QString& col = b.columns[*at];
        if (first) {
            col = l.text;
            col.replace(QStringLiteral("\t"), QString(QChar(cell_quote)) + u'\t');
        } else {
            col = without_blanks(col) + u'\t' + l.text;
        }
        col.truncate(card_text_width);
    }
    if (pace.held()) ui::prompts().wait(progress_text(total, total));
    // 5: the blocks exported to a work text file
    ui::prompts().wait(QStringLiteral("ждите,идет экспорт в файл "));
    const QString workdir = core::folder_path(core::vars().text(handover::tmpworkdir));
    core::set_default_folder(workdir);
    const QString temp = workdir + core::unique_name() + QStringLiteral(".txt");
    ui::prompts().wait(QStringLiteral("ждите,идет импорт в таблицу"));
    std::vector<QStringList> rows;
    rows.reserve(blocks.size());
    for (Block& b : blocks) rows.push_back(std::move(b.columns));
    // 6: the table, read back from the work file
    const int m = npolen(classes) + 10;
    tables::Cursor& c = tables::current_session().create_cursor(core::unique_name(), cname_fields(m));
    tables::TempCursor drop(c);
    const RoundTrip trip = round_trip(rows, int(classes.size()), temp, c);
    // The header cells after the first come back with the quote that stood
    // before their TAB (the delimited format keeps it): it is no part of the cell.
    if (!classes.isEmpty() && classes[0].isEmpty()) {
        const qint64 n = std::min<qint64>(c.reccount(), qint64(rows.size()));
        RowImage row(c);
        for (qint64 r = 1; r <= n && row.load(r); ++r) {
            const int cells = int(rows[size_t(r - 1)].value(0).count(u'\t')) + 1;
            for (int k = 2; k <= std::min(cells, m); ++k) {
                const QString v = core::rtrim(row.get(k - 1).as_string());
                if (v.endsWith(QChar(cell_quote))) row.put(k - 1, core::Value::text(v.chopped(1)));
            }
            row.save();
        }
    }
    // 7: the audit columns
    std::vector<tables::ColumnChange> audit;
    for (const tables::FieldSpec& f : card_audit_columns()) {
        tables::ColumnChange ch;
        ch.kind = tables::ColumnChange::Kind::Add;
        ch.field = f;
        audit.push_back(ch);
    }
    c.alter(audit);
    ui::prompts().wait_clear();
    finish_table(c);
    // 8: the search text, when the user wants it
    use_slash_dates(c);
    if (ui::prompts().box(QStringLiteral("Добавить поиск по всем столбцам в текущей таблице?"),
                          QStringLiteral("сообщение"), ui::Icon::Question, ui::Buttons::YesNo) == ui::Answer::Yes) {
        try {
            c.alter({tables::ColumnChange{tables::ColumnChange::Kind::Add, QString(),
                                          tables::FieldSpec{QStringLiteral("mtext"), 'M', 4, 0}}});
        } catch (const core::Error&) {}
        // The new column rewrote the table: it is ordered by num again.
        c.set_order(QStringLiteral("num"));
        if (c.field_index(QStringLiteral("mtext")) >= 0)
            append_search_texts(c, QStringLiteral("mtext"), QStringLiteral("-"));
    } else {
        open_search_table(w, c, QStringLiteral("-"));
    }
    // 9, 10: the postings split, then the viewer
    core::StepTrail trail(QStringLiteral("order12"));
    try {
        ui::prompts().status_visible(true);
        trail.at(9, QStringLiteral("posting split"));
        const qint64 n = c.reccount();
        QString split;
        c.go_top();
        if (!c.eof()) {
            for (const char* x : {"cname5", "cname6", "cname7"}) {
                const int i = c.field_index(QLatin1String(x));
                if (i >= 0 && c.value(i).as_string().count(u'\t') == 7) {
                    split = QLatin1String(x);
                    break;
                }
            }
        }
        std::vector<int> targets;
        for (int k = 8; k <= 14; ++k) targets.push_back(c.field_index(QStringLiteral("cname%1").arg(k)));
        RowImage row(c);
        if (!split.isEmpty()) {
            const int xi = c.field_index(split);
            for (qint64 r = 1; r <= n && row.load(r); ++r) {
                const QString x = core::rtrim(row.get(xi).as_string());
                for (int k = 1; k <= 7; ++k)
                    if (targets[size_t(k - 1)] >= 0)
                        row.put(targets[size_t(k - 1)], core::Value::text(tab_piece(x, k)));
                row.save();
                w.Ponstatus1->drawstatus(double(r), double(n), c.alias(), QString(), 0);
            }
        }
        const int c10 = targets[2], c12 = targets[4];
        for (qint64 r = 1; r <= n && row.load(r); ++r) {
            for (int i : {c10, c12})
                if (i >= 0) row.put(i, core::Value::text(without_blanks(row.get(i).as_string())));
            row.save();
            w.Ponstatus1->drawstatus(double(r), double(n), c.alias(), QString(), 0);
        }
        c.go_top();
        trail.at(10, QStringLiteral("DO FORM brow41n"));
    } catch (const core::Error& e) {
        ui::prompts().box(error_box_text(e, trail), QStringLiteral("ошибка"), ui::Icon::Stop);
        return;
    }
    HandOverValues hv = HandOverValues::of(w, false);
    drop.hand_over();
    ui::Form* viewer = hand_over(c, QStringLiteral("импорт файл"), file, hv);
    if (trip.appended < trip.written || trip.written < qint64(rows.size()))
        ui::prompts().wait(QStringLiteral("Не записано в таблицу строк: %1")
                               .arg(qint64(rows.size()) - std::min(trip.appended, qint64(rows.size()))),
                           5);
    if (!viewer) return;  // the work file stays for a look
    // 11: the work file goes, the waits and the status line too
    core::delete_to_trash(temp);
    ui::prompts().wait_clear();
    ui::prompts().status_visible(false);
}

}  // namespace textimport
