/*
 * Imports a text export into a server table in one of two ways, chosen by the user's answer. With
 * back quotes, each record that starts at a date is sent as one text. Otherwise the file is read
 * twice through the window's fd: the first pass measures how many pole columns are needed and how
 * wide they are, then the table is created, and the second pass places the cells and sends the
 * rows. Pole columns that stayed unused are dropped at the end, after the last row has been
 * flushed.
 */
#include "import/order10.h"

#include "core/cancel.h"
#include "core/conv.h"
#include "core/textfile.h"
#include "core/vars.h"
#include "core/codepage.h"
#include "core/unique_name.h"
#include "import/cells.h"
#include "import/imported_table.h"
#include "import/importexp.h"
#include "import/line_start.h"
#include "import/line_start_server.h"
#include "shell/errorhan.h"
#include "core/paths.h"
#include "core/error.h"
#include "import/order9.h"
#include "import/register_table.h"
#include "import/server_table.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

#include <QPushButton>
#include <QDateEdit>

namespace textimport {

namespace {

using server::ColumnDef;
using server::ColumnType;

ColumnDef col(const char* name, ColumnType t, int len = 0, int scale = 0, bool nullable = true) {
    return ColumnDef{QLatin1String(name), t, len, scale, nullable};
}

QString pass_text(qint64 done, qint64 total) {
    // A total of zero gives 0% instead of a division by zero.
    const double pct = total > 0 ? core::round_half_away(double(done) / double(total) * 100.0, 2) : 0.0;
    return QStringLiteral("второй этап (формирование карточки)") + u'\r' + QStringLiteral("обработано байт ") +
           QString::number(pct, 'f', 2).left(15) + u'%';
}

// The records start at every line that begins with a date, whatever the
// period; each goes to the server as one text.
void import_back_quote_records(Importexp& w, ServerTable& t) {
    // The table gets no data columns: the slots of a record are joined without a separator and
    // sent as a single text. The columns asked for here and the row built in the sink have to
    // agree.
    core::Vars& v = core::vars();
    if (!t.connect_and_create(server_table_columns({}, 0, true))) return;
    core::set_default_folder(shell::program_folder());
    LineStartRules rules;
    rules.start = LineStart::Date;
    rules.back_quote = true;
    qint64 key = 0;
    bool first = true;
    RecordAssembler records(rules, [&](const Slots& record, qint64 line) {
        // key and first live outside the sink because each new key is worked out from the previous
        // one; first is true for the opening record only.
        key = next_record_key(line, key, first);
        first = false;
        v.set(QStringLiteral("n_num"), core::Value::number(double(key), 10, 0));
        QByteArray joined;
        for (const QByteArray& s : record) joined.append(s);
        t.insert(server_row(key, {}, core::from_cp1251(joined), true), key);
    });
    send_line_records(w, records, t);
    t.finish(6, QStringLiteral("q"));
}

}  // namespace

// The order of these columns is a contract with order10, which fills its rows by position; a
// column added or moved here needs the same change there. pole2 and pole3 are always present, so
// poles lists only the numbers from 4 on.
QList<ColumnDef> register_server_columns(int width, const QList<int>& poles) {
    QList<ColumnDef> c{col("pro", ColumnType::Char, 10), col("primo", ColumnType::VarcharMax),
                       col("num", ColumnType::Numeric, 10, 0, false), col("parent", ColumnType::Char, 15),
                       col("c_ss1", ColumnType::Char, 50)};
    c << ColumnDef{QStringLiteral("pole2"), ColumnType::Char, width, 0, true}
      << ColumnDef{QStringLiteral("pole3"), ColumnType::Char, width, 0, true};
    for (int i = 2; i <= register_ss_columns; ++i)
        c << ColumnDef{QStringLiteral("c_ss%1").arg(i), ColumnType::Char, 50, 0, true};
    for (int n : poles) c << ColumnDef{QStringLiteral("pole%1").arg(n), ColumnType::Char, width, 0, true};
    c << col("da", ColumnType::Numeric, 1) << col("net", ColumnType::Numeric, 1) << col("otvet", ColumnType::VarcharMax)
      << col("inoe", ColumnType::VarcharMax) << col("oborus_d", ColumnType::Float) << col("kurs", ColumnType::Float)
      << col("oborus_k", ColumnType::Float) << col("vib", ColumnType::Numeric, 1) << col("doc", ColumnType::Char, 10)
      << col("mtext2", ColumnType::VarcharMax);
    return c;
}

void order10(Importexp& w) {
    core::Vars& v = core::vars();
    ui::Prompts& p = ui::prompts();
    // 1: the server table
    p.status_visible(false);
    ServerTable t(w, ServerTexts{true, QStringLiteral("ошибка первой части")});
    // Without a usable table name the import ends before the user is asked anything more.
    if (!t.check_name()) return;
    // 2: dates day.month.year, the separator asked
    core::text_forms().date_mark = core::TextForms::DateMark::German;
    const bool back = p.box(QStringLiteral("импорт производить по карретке {`}?"), QStringLiteral("сообщение"),
                            ui::Icon::Question, ui::Buttons::YesNo) == ui::Answer::Yes;
    // 3: the back-quote records of the date-start server import, quotes removed.
    if (back) {
        import_back_quote_records(w, t);
        return;
    }
    for (QWidget* c : std::initializer_list<QWidget*>{w.Command1, w.TXTDate1, w.TXTDate2}) c->setEnabled(true);
    core::LineReader& fd = w.fd();
    // The path is kept because fd is closed after the first pass and opened again for the second.
    const QString path = fd.path();
    const RegisterPeriod period = publish_register_period(w);
    const qint64 total = c_eof();
    // 4: the first pass measures (cells as split) and closes the file.
    ShapeMeter meter(period, false);
    ui::ProgressPacer pacer;
    qint64 done = 0;
    // This loop runs before the table is created and outside the try below, so an Abandon thrown
    // here leaves the method with no server table made.
    while (fd.is_open() && !fd.eof()) {
        done += meter.add_line(prepare_register_line(fd.read_line()));
        if (pacer.due())
            p.wait(QStringLiteral("первый этап (анализ структуры записей)") + u'\r' +
                   QStringLiteral("обработано байт ") +
                   QString::number(total > 0 ? core::round_half_away(double(done) / double(total) * 100.0, 2) : 0.0,
                                   'f', 2) +
                   u'%');
        core::poll_cancel();
    }
    fd.close();
    const RegisterShape shape = meter.finish();
    v.declare_public(QStringLiteral("n_lines1"), core::Value::number(double(shape.most_lines), 10, 0));
    v.declare_public(QStringLiteral("n_Alines"), core::Value::number(double(shape.most_cells), 10, 0));
    v.declare_public(QStringLiteral("n_len1"), core::Value::number(shape.longest, 10, 0));
    // 5: the server table's pole columns
    const int poles = shape.pole_count();
    // Both passes prepare the lines with prepare_register_line and use the same period, so the
    // count and width measured here fit the records placed later.
    const int width = shape.pole_width();
    PlacerRules rules;
    rules.pole_count = poles;
    rules.period = period;
    rules.server = true;
    // 6: the server table, with every pole column; those no record fills are
    // dropped once the rows are in (step 11).
    QList<int> all_poles;
    // With 6 poles this gives 4, 5 and 6; with 3 or fewer the list is empty and only the fixed
    // columns are made.
    for (int i = 4; i <= poles; ++i) all_poles << i;
    const QList<ColumnDef> columns = register_server_columns(width, all_poles);
    if (!t.connect_and_create(columns)) return;
    // 8, 9: the records, each sent when the next one starts.
    auto cut = [&](const QByteArray& bytes, int len) {
        // Lengths are compared in bytes before decoding, which equals characters in this one-byte
        // code page. At a width of 50, a value of 53 bytes keeps its first 50 and is counted as
        // cut.
        if (bytes.size() > len) t.count_cut(1);
        return core::from_cp1251(bytes.left(len));
    };
    // Runs once per finished record and builds the row in exactly the order of
    // register_server_columns. The search text grows beside it in the same order, each value
    // followed by a TAB, and goes into the last column.
    RegisterPlacer placer(rules, [&](const RegisterRecord& r) {
        // The search text: every non-memo column of the assembled row.
        QString search;
        auto add = [&](const QString& s) {
            search += s;
            search += u'\t';
        };
        std::vector<core::Value> row;
        row.reserve(size_t(columns.size()));
        // pole2 and pole3 exist even when fewer poles were measured, so a number beyond the count
        // gives an empty text instead of reading past the record.
        auto pole = [&](int n) { return n <= poles ? cut(r.poles[size_t(n)], width).trimmed() : QString(); };
        auto ss = [&](int n) { return cut(r.ss[size_t(n)], 50).trimmed(); };
        const QString parent = core::unique_name();
        row.push_back(core::Value::text(QStringLiteral(" ")));
        row.push_back(core::Value::memo(QStringLiteral(" ")));
        row.push_back(core::Value::number(double(r.num), 10, 0));
        row.push_back(core::Value::text(parent));
        // Stands for the blank first column; the memo column behind it is left out of the search
        // text.
        add(QString());
        add(QString::number(r.num));
        add(parent);
        row.push_back(core::Value::text(ss(1)));
        add(ss(1));
        for (int n : {2, 3}) {
            row.push_back(core::Value::text(pole(n)));
            add(pole(n));
        }
        for (int n = 2; n <= register_ss_columns; ++n) {
            row.push_back(core::Value::text(ss(n)));
            add(ss(n));
        }
        for (int n = 4; n <= poles; ++n) {
            row.push_back(core::Value::text(pole(n)));
            add(pole(n));
        }
        row.push_back(core::Value::number(0, 1, 0));
        row.push_back(core::Value::number(0, 1, 0));
        row.push_back(core::Value::memo(QStringLiteral(" ")));
        row.push_back(core::Value::memo(QStringLiteral(" ")));
        for (int i = 0; i < 3; ++i) row.push_back(core::Value::number(0));
        row.push_back(core::Value::number(0, 1, 0));
        row.push_back(core::Value::text(QStringLiteral(" ")));
        // The six zeros are the numeric columns behind the poles: da, net, oborus_d, kurs,
        // oborus_k and vib. The empty text after them is doc.
        for (int i = 0; i < 6; ++i) add(QStringLiteral("0"));
        add(QString());
        row.push_back(core::Value::memo(search));
        t.insert(std::move(row), r.num);
    });
    core::text_forms().date_mark = core::TextForms::DateMark::British;
    fd.open(path);
    // The byte count starts again for the second pass, while total stays the same.
    done = 0;
    ui::ProgressPacer second;
    try {
        // Stops as soon as the server table reports that it has stopped, so no further lines are
        // read for rows that would not be sent.
        while (!fd.eof() && !t.stopped()) {
            const QByteArray prepared = prepare_register_line(fd.read_line());
            done += trim_blanks(prepared).size();
            placer.add_line(prepared);
            if (second.due()) p.wait(pass_text(done, total));
            core::poll_cancel();
        }
        // 10: the last row goes in any case.
        if (!t.stopped()) placer.finish(true);
    } catch (const core::Abandon&) {
        // The record still being assembled is not sent after a cancel. The method goes on from
        // here, so the rows already handed over are flushed and the table is finished as usual.
        t.interrupted();
    }
    // 11: every row is in before the unused pole columns go; a failed drop
    // leaves its column.
    t.flush_rows();
    p.wait_clear();
    server::Connection& con = t.connection();
    // Counts down for the user: with 6 poles the message shows 3, 2 and 1.
    for (int i = 4; i <= poles; ++i) {
        p.wait(QStringLiteral("удаляю пустые поля таблицы") + u'\r' + QStringLiteral("осталось обработать ") +
               QString::number(poles - i + 1));
        // The connection is checked for each column, since it may close between two statements. A
        // column used by even one record stays.
        if (placer.pole_used(i) || !con.is_open()) continue;
        const server::Dialect& d = con.dialect();
        con.execute(QStringLiteral("ALTER TABLE ") + d.dbo_table(t.table()) + QStringLiteral(" DROP COLUMN ") +
                    d.plain_or_quoted(QStringLiteral("pole%1").arg(i)));
    }
    // 12: finished
    t.finish(6, QStringLiteral("q"));
}

}  // namespace textimport
