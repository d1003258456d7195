/*
 * Sends a text export to a new server table, one row per assembled record. The table name is
 * checked, the mode asked, and the connection and table made before the first line is read.
 * send_line_records then feeds lines to the RecordAssembler, whose callback builds a row and
 * inserts it through the same ServerTable that can stop the loop. The last key lives in
 * import_line_start_server and carries over from one record to the next.
 */
#include "import/line_start_server.h"

#include "core/cancel.h"
#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "core/vars.h"
#include "import/imported_table.h"
#include "import/importexp.h"
#include "import/server_table.h"
#include "shell/errorhan.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

namespace textimport {

namespace {

constexpr int work_width = 245;  // the work table's columns
constexpr int server_width = 150;  // the server table's columns
constexpr int joined_cells = 30;  // mtext2 leaves the amount area out

// Strips the plain space only, so tabs and no-break spaces stay, unlike QString::trimmed. For a
// text of blanks alone b meets e and the result is empty.
QString trim_blanks_text(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ') ++b;
    while (e > b && s[e - 1] == u' ') --e;
    return s.mid(b, e - b);
}

}  // namespace

// The 245 limit applies before trimming, so leading blanks use it up. A slot of 300 characters
// without outer blanks gives 245 to mtext2, if it is among the first thirty, and 150 to its cell,
// and counts once in cut.
LineStartServerRow line_start_server_row(const Slots& record) {
    LineStartServerRow r;
    for (int i = 0; i < line_start_slots; ++i) {
        const QByteArray& slot = record[size_t(i)];
        QString s = trim_blanks_text(core::from_cp1251(slot.constData(), std::min<qsizetype>(slot.size(), work_width)));
        // Joined before the cut below, and with no separator between the slots.
        if (i < joined_cells) r.mtext2 += s;
        if (s.size() > server_width) {
            s.truncate(server_width);
            ++r.cut;
        }
        r.cells << s;
    }
    return r;
}

qint64 send_line_records(Importexp& w, RecordAssembler& records, ServerTable& t,
                         const std::function<void(qint64 done)>& after_wait) {
    const qint64 total = c_eof();
    core::LineReader& fd = w.fd();
    ui::ProgressPacer pacer;
    qint64 done = 0;
    auto show = [&] {
        if (after_wait) after_wait(done);
        QString text = progress_text(done, total);
        text[0] = text[0].toLower();
        ui::prompts().wait(text);
    };
    try {
        while (fd.is_open() && !fd.eof() && !t.stopped()) {
            done += records.add_line(fd.read_line());
            pacer.step(show);
        }
        // No start line follows the last record, so it has to be closed here. After a stop or Esc
        // this call is passed over and the record still being gathered is not sent.
        if (!t.stopped()) records.finish();
    } catch (const core::Abandon&) {
        t.interrupted();
    }
    pacer.finish(show);
    return done;
}

void import_line_start_server(Importexp& w, LineStart start) {
    core::Vars& v = core::vars();
    ui::Prompts& p = ui::prompts();
    ServerTexts texts;
    texts.small_first = true;
    texts.row_error_title = QStringLiteral("ошибка первой части");
    ServerTable t(w, texts);
    // 1, 2: the server table name checked
    p.status_visible(false);
    // These imports word the refusal in small letters.
    if (w.Text1->text().trimmed().isEmpty()) {
        p.box(QStringLiteral("нет файла записи в sql server"), QStringLiteral("ошибка"), ui::Icon::Stop);
        return;
    }
    if (!t.check_name()) return;
    // 3, 4: dates day.month.year, the separator asked
    core::text_forms().date_mark = core::TextForms::DateMark::German;
    const bool back = p.box(QStringLiteral("импорт производить по карретке {`}?"), QStringLiteral("сообщение"),
                            ui::Icon::Question, ui::Buttons::YesNo) == ui::Answer::Yes;
    // 5, 6: connected and the table made
    if (!t.connect_and_create(
            server_table_columns(back ? QStringList() : data_column_names(line_start_slots), server_width, back)))
        return;
    // 7: back to the program folder
    core::set_default_folder(shell::program_folder());
    // 8 to 10: the records sent
    LineStartRules rules;
    rules.start = start;
    rules.back_quote = back;
    rules.keep_quotes = start == LineStart::Date;
    qint64 key = 0;
    bool first = true;
    auto write = [&](const Slots& record, qint64 line) {
        key = next_record_key(line, key, first);
        first = false;
        v.set(QStringLiteral("n_num"), core::Value::number(double(key), 10, 0));
        if (back) {
            // The slots are joined as raw bytes and decoded once, without the trimming and the
            // cell limits of the other mode.
            QByteArray joined;
            for (const QByteArray& s : record) joined.append(s);
            t.insert(server_row(key, {}, core::from_cp1251(joined), true), key);
        } else {
            LineStartServerRow row = line_start_server_row(record);
            t.count_cut(row.cut);
            t.insert(server_row(key, row.cells, row.mtext2), key);
        }
    };
    RecordAssembler records(rules, write);
    const qint64 done = send_line_records(w, records, t, [&](qint64 bytes) { set_c_bof(bytes); });
    set_c_bof(done);
    // 11: finished
    t.finish(6, QStringLiteral("q"));
    if (records.dropped_cells() > 0) p.wait(cells_dropped_text(records.dropped_cells()), 5);
    core::text_forms().date_mark = core::TextForms::DateMark::German;
}

void order2(Importexp& w) { import_line_start_server(w, LineStart::Digit); }
void order4(Importexp& w) { import_line_start_server(w, LineStart::Letter); }
void order8(Importexp& w) { import_line_start_server(w, LineStart::Date); }

}  // namespace textimport
