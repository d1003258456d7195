#include "import/text_analysis.h"

#include "core/cancel.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/scope_exit.h"
#include "core/textfile.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "import/cells.h"
#include "import/imported_table.h"
#include "import/importexp.h"
#include "import/search_text.h"
#include "shell/errorhan.h"
#include "shell/ponstatus.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "tables/temp_cursor.h"
#include "tables/text_transfer.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

#include <QFileInfo>
#include <QLineEdit>

namespace textimport {

namespace {

constexpr int probe_lines = 1001;

// The columns behind the probe's; num and parent are the probe's already.
tables::FieldList analysis_columns(bool back_quote) {
    tables::FieldList f = audit_columns(back_quote);
    for (tables::FieldSpec& s : f) {
        if (s.name == QLatin1String("oborus_d")) s.name = QStringLiteral("oborus_d2");
        if (s.name == QLatin1String("oborus_k")) s.name = QStringLiteral("oborus_k2");
    }
    return f;
}

void add_columns(tables::Cursor& c, const tables::FieldList& fields) {
    std::vector<tables::ColumnChange> changes;
    for (const tables::FieldSpec& f : fields) {
        tables::ColumnChange ch;
        ch.kind = tables::ColumnChange::Kind::Add;
        ch.field = f;
        changes.push_back(ch);
    }
    c.alter(changes);
}

// The back-quote mode's cleaning: commas to points; blanks, no-break spaces
// (0xA0 in Windows-1251) and TABs out.
QByteArray clean_line(const QByteArray& raw) {
    QByteArray out;
    out.reserve(raw.size());
    for (char ch : raw) {
        if (ch == ' ' || ch == '\t' || ch == '\xA0') continue;
        out.append(ch == ',' ? '.' : ch);
    }
    return out;
}

qint64 count_lines(const QString& path) {
    qint64 n = 0;
    try {
        core::LineReader in(path);
        while (!in.eof()) {
            in.read_line();
            ++n;
        }
    } catch (const core::Error&) {}
    return n;
}

}  // namespace

namespace {

// How one probe differs from the other: the file it reads and reopens, how a
// line is prepared, how many lines it reads and whether the window learns the
// results.
struct ProbeKind {
    QString path;
    char separator = tab;
    bool data_only = false;
    bool intermediate = false;  // analiz4: every line, quotes out, window untouched
    QString method;
};

// The intermediate file's lines lose quotes and apostrophes too, the TABs at
// their ends and a leading blank.
QByteArray prepare_line(QByteArray line, const ProbeKind& k) {
    if (k.separator == tab) line.replace('`', QByteArray());
    line.replace(',', '.');
    if (!k.intermediate) return line;
    line.replace('\'', QByteArray()).replace('"', QByteArray());
    qsizetype b = 0, e = line.size();
    while (b < e && line[b] == '\t') ++b;
    while (e > b && line[e - 1] == '\t') --e;
    line = line.mid(b, e - b);
    if (line.startsWith(' ')) line.remove(0, 1);
    return line;
}

ProbeResult probe(Importexp& w, const ProbeKind& k) {
    ProbeResult r;
    core::LineReader& fd = w.fd();
    // 1: the file from its start
    fd.close();
    fd.open(k.path);
    set_c_bof(0);
    const qint64 total = c_eof();
    qint64 bytes = 0;
    ui::ProgressPacer pace;
    std::vector<QByteArrayView> cells;
    int most = 0, widest = 0, last = 0;
    // 2 to 4: the cells of the first lines counted (of all lines for the
    // intermediate file)
    for (int k_line = 0; (k.intermediate || k_line < probe_lines) && !fd.eof(); ++k_line) {
        const QByteArray line = prepare_line(trim_blanks(fd.read_line()).toByteArray(), k);
        if (pace.due()) ui::prompts().wait(probe_progress_text(bytes, total));
        bytes += line.size();
        // A last empty cell is not counted; an empty line has none.
        const QByteArrayView t = trim_blanks(line);
        split_cells(t, k.separator, cells);
        if (!t.isEmpty() && t.back() == k.separator) cells.pop_back();
        if (t.isEmpty()) cells.clear();
        last = int(cells.size());
        if (k.intermediate || k_line < probe_lines - 1) most = std::max(most, last);
        for (QByteArrayView c : cells) widest = std::max(widest, int(trim_blanks(c).size()));
        core::poll_cancel();
    }
    // The 1001st line counts only when it is the file's last.
    if (fd.eof()) most = std::max(most, last);
    if (pace.held()) ui::prompts().wait(probe_progress_text(bytes, total));
    // 5: at least pole1, so that every line finds a column.
    fd.close();
    r.n = most;
    r.width = std::max(1, widest > 250 ? 245 : widest);
    core::Vars& v = core::vars();
    v.declare_public(QStringLiteral("N_TAB"), core::Value::number(most, 10, 0));
    const QString name = core::unique_name();
    v.declare_public(QStringLiteral("C_TABLE"), core::Value::text(name));
    if (!k.intermediate) {
        w.set(QStringLiteral("n_tab"), core::Value::number(std::max(most, 1), 10, 0));
        w.set(QStringLiteral("c_table"), core::Value::text(name));
    }
    tables::FieldList fields;
    for (int i = 1; i <= std::max(most, 1); ++i)
        fields.push_back(tables::FieldSpec{QStringLiteral("pole%1").arg(i), 'C', r.width, 0});
    fields.push_back(tables::make_field("mtext2", 'M', 4));
    if (!k.data_only) {
        fields.push_back(tables::make_field("num", 'N', 20));
        fields.push_back(tables::make_field("parent", 'C', 15));
    }
    try {
        r.table = &tables::current_session().create_cursor(name, fields);
    } catch (const core::Error& e) {
        ui::prompts().box(
            error_box_text(e.number(), 5, e.message(), k.method, QStringLiteral("CREATE CURSOR (c_table) FROM ARRAY")),
            QStringLiteral("ошибка"), ui::Icon::Stop);
    }
    // 6: the file from its start again
    fd.open(k.path);
    set_c_bof(0);
    return r;
}

}  // namespace

ProbeResult analiaz2(Importexp& w, char separator, bool data_only) {
    ProbeKind k;
    k.path = core::resolve_path(w.tabl_str->text().trimmed());
    k.separator = separator;
    k.data_only = data_only;
    k.method = QStringLiteral("analiaz2");
    return probe(w, k);
}

void analiz4(Importexp& w) {
    const QString file = core::vars().text(QStringLiteral("ex_file")).trimmed();
    if (file.isEmpty() || !QFileInfo::exists(core::resolve_path(file))) {
        ui::prompts().box(
            QStringLiteral("Промежуточный файл не найден: ") + (file.isEmpty() ? QStringLiteral("(не задан)") : file),
            QStringLiteral("ошибка"), ui::Icon::Stop);
        return;
    }
    ProbeKind k;
    k.path = core::resolve_path(file);
    k.intermediate = true;
    k.method = QStringLiteral("analiz4");
    probe(w, k);
}

void order11(Importexp& w) {
    const QString file = w.tabl_str->text().trimmed();
    const QString path = core::resolve_path(file);
    core::LineReader& fd = w.fd();
    core::ScopeExit close_fd([&fd] { fd.close(); });
    // Opening
    ui::prompts().status_visible(true);
    const bool back =
        ui::prompts().box(QStringLiteral("импорт производить по карретке {`}?"), QStringLiteral("сообщение"),
                          ui::Icon::Question, ui::Buttons::YesNo) == ui::Answer::Yes;
    const ProbeResult probe = analiaz2(w, back ? back_quote : tab, !back);
    if (!probe.table) return;
    tables::Cursor& c = *probe.table;
    // A table that is not handed over goes away.
    tables::TempCursor drop(c);

    qint64 not_stored = 0, numbered = 0;
    if (back) {
        // 1 to 5: the audit columns
        add_columns(c, analysis_columns(true));
        core::set_default_folder(shell::program_folder());
        const qint64 total = c_eof();
        qint64 done = 0;
        ui::ProgressPacer pace;
        auto show = [&] {
            set_c_bof(done);
            ui::prompts().wait(progress_text(done, total));
            w.Ponstatus1->drawstatus(double(done), double(total), c.alias(), QString());
        };
        RowWriter rows(c);
        std::vector<QByteArrayView> cells;
        QString write_failure;
        while (fd.is_open() && !fd.eof()) {
            const QByteArray line = clean_line(fd.read_line());
            done += line.size();
            if (pace.due()) show();
            split_cells(line, back_quote, cells);
            if (!rows.add_or_fail(cells, line, write_failure)) break;  // a full disk ends the import at once
            core::poll_cancel();
        }
        if (pace.held()) show();
        set_c_bof(done);
        try {
            rows.finish();
        } catch (const core::Error& e) {
            if (write_failure.isEmpty()) write_failure = e.message();
        }
        fd.close();
        not_stored = rows.failed();
        numbered = rows.rows();
        if (!write_failure.isEmpty()) {
            ui::prompts().box(write_failure_text(write_failure, numbered, rows.consistent()), QStringLiteral("ошибка"),
                              ui::Icon::Stop);
            if (!rows.consistent()) return;
        }
    } else {
        // 1, 2: the append fills the data columns only; num, parent and the
        // audit columns come after it.
        fd.close();
        tables::DelimitedOptions o;
        qint64 lines = -1;
        try {
            const tables::TransferResult t = tables::append_delimited(c, path, o);
            lines = t.lines;
        } catch (const core::Error&) {
            // The table keeps the rows appended so far.
        }
        if (lines < 0) lines = count_lines(path);
        not_stored = std::max<qint64>(0, lines - c.reccount());
        tables::FieldList more{tables::make_field("num", 'N', 20), tables::make_field("parent", 'C', 15)};
        for (const tables::FieldSpec& f : analysis_columns(false)) more.push_back(f);
        add_columns(c, more);
    }
    // Both modes: 1
    finish_table(c, numbered);
    // 2: the search text, when the user wants it
    if (ui::prompts().box(QStringLiteral("Добавить поиск по всем столбцам текущей таблицы?"),
                          QStringLiteral("сообщение"), ui::Icon::Question, ui::Buttons::YesNo) == ui::Answer::Yes) {
        use_slash_dates(c);
        append_search_texts(c, QStringLiteral("mtext2"), QStringLiteral("\t"));
    }
    // 3: the viewer
    HandOverValues hv = HandOverValues::of(w, false);
    drop.hand_over();
    hand_over(c, QStringLiteral("импортированный файл"), file, hv);
    if (not_stored > 0) ui::prompts().wait(QStringLiteral("Не записано в таблицу строк: %1").arg(not_stored), 5);
}

}  // namespace textimport
