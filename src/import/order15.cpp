#include "import/order15.h"

#include "core/cancel.h"
#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "import/cells.h"
#include "import/imported_table.h"
#include "import/importexp.h"
#include "import/journal_split.h"
#include "import/search_text.h"
#include "shell/errorhan.h"
#include "shell/ponstatus.h"
#include "suite/hand_over_names.h"
#include "tables/cursor.h"
#include "tables/dbf_file.h"
#include "tables/record_batch.h"
#include "tables/session.h"
#include "tables/temp_cursor.h"
#include "tables/text_transfer.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

#include <QDateEdit>
#include <QRadioButton>
#include <cstring>

namespace textimport {

namespace {

// Fields a table may hold, and those the audit columns take.
constexpr int max_fields = 255;
constexpr int audit_fields = 12;

// A part's work cursor: its cells are never longer than `longest`, so the
// columns need not be wider (the imported table's are 245).
tables::FieldList cname_columns(int n, int longest) {
    const int width = std::clamp(longest, 1, 245);
    tables::FieldList f;
    for (int i = 1; i <= n; ++i) f.push_back(tables::FieldSpec{QStringLiteral("cname%1").arg(i), 'C', width, 0});
    return f;
}

tables::FieldList journal_audit_columns() {
    auto s = [](const char* name, char type, int width, int dec = 0) {
        return tables::FieldSpec{QLatin1String(name), type, width, dec};
    };
    return {s("Proc", 'C', 100), s("PRIMO", 'M', 4), s("DA", 'N', 1),           s("NET", 'N', 1),
            s("OTVET", 'M', 4),  s("INOE", 'M', 4),  s("OBORUS_D", 'N', 20, 2), s("OBORUS_K", 'N', 20, 2),
            s("VIB", 'N', 1),    s("Doc", 'C', 8),   s("NUM", 'N', 10),         s("mtext", 'M', 4)};
}

// The wait message while the audit column `at` (0 = proc ... 10 = num) is added.
QString adding_text(int at) {
    static const char* names[] = {"proc",     "primo",    "da",  "net", "otvet", "inoe",
                                  "oborus_d", "oborus_k", "vib", "doc", "num"};
    QString t = QStringLiteral("добавляю поля в таблицу");
    for (int i = 0; i < 11; ++i) {
        const QString n = QLatin1String(names[i]);
        const QString dash = i == 0 ? QStringLiteral(" - ") : i == 1 ? QStringLiteral("- ") : QStringLiteral("-");
        if (i < at)
            t += u'\r' + (u'+' + n + dash + QStringLiteral("добавлено"));
        else if (i == at)
            t += u'\r' + (u'?' + n + dash + QStringLiteral("идет добавление"));
        else
            t += u'\r' + (u'?' + n);
    }
    return t;
}

// The record number of a part row (its first cell).
qint64 number_of(tables::Cursor& c) {
    QByteArrayView b;
    if (!c.field_bytes(0, b)) return 0;
    qint64 n = 0;
    for (char ch : trim_blanks(b)) {
        if (ch < '0' || ch > '9') break;
        n = n * 10 + (ch - '0');
    }
    return n;
}

// Fills a cursor from one of the part files; a failure leaves it as far as it got.
void load(tables::Cursor& c, const QString& path) {
    tables::DelimitedOptions o;
    o.quotes = tables::DelimitedOptions::Quotes::Mark;
    o.progress = [](qint64, qint64) { core::poll_cancel(); };
    try {
        tables::append_delimited(c, path, o);
    } catch (const core::Error&) {}
}

}  // namespace

QStringList journal_column_names(int left, int right, int quantity) {
    const int widths[] = {left, right, quantity};
    const char* ends[] = {"_a", "_b", "_c"};
    QStringList names;
    for (int p = 0; p < 3; ++p) {
        for (int k = 2; k <= widths[p] + 1; ++k) {
            int parts = 0;
            for (int w : widths)
                if (k <= w + 1) ++parts;
            names << QStringLiteral("cname%1").arg(k) + (parts > 1 ? QLatin1String(ends[p]) : QLatin1String(""));
        }
    }
    return names;
}

QString journal_notice(qint64 whole_left, qint64 not_stored, bool cut) {
    QStringList l;
    if (whole_left > 0) l << QStringLiteral("Записей без счета, загруженных целиком в левую часть: %1").arg(whole_left);
    if (not_stored > 0) l << QStringLiteral("Не записано в таблицу строк: %1").arg(not_stored);
    if (cut) l << QStringLiteral("Не все ячейки загружены: больше 255 полей или строка длиннее 8192 байт");
    return l.join(u'\r');
}

JournalInput journal_input(Importexp& w) {
    JournalInput in;
    in.path = core::resolve_path(w.tabl_str->text().trimmed());
    in.folder = core::folder_path(core::vars().get_or(handover::tmpworkdir, w.get(handover::a4)).as_string());
    in.begin = w.TXTDate1->date();
    in.end = w.TXTDate2->date();
    in.datetime = w.ldatetime->isChecked();
    core::vars().declare_public(QStringLiteral("mmd_begin"), core::Value::date(in.begin));
    core::vars().declare_public(QStringLiteral("mmd_end"), core::Value::date(in.end));
    return in;
}

void order15(Importexp& w) {
    ui::Prompts& ui = ui::prompts();
    // 1: the question
    ui.status_visible(true);
    if (ui.box(QStringLiteral("импорт произвести?"), QStringLiteral("сообщение"), ui::Icon::Question,
               ui::Buttons::YesNo) != ui::Answer::Yes) {
        ui.wait_clear();
        ui.status_visible(false);
        return;
    }
    tables::Session& s = tables::current_session();
    const QString file = w.tabl_str->text().trimmed();
    // The work cursors go whatever happens (the quantity cursor too: no
    // viewer takes it); the imported table stays for the viewer.
    tables::TempCursor tk_work, left_work, right_work, qty_work, table_work;

    // 2: the journal split into its part files
    JournalSplit split;
    tables::Cursor* tk = nullptr;
    try {
        split = split_journal(journal_input(w), s, &tk);
    } catch (const core::Error& e) {
        if (tk) tk_work.hold(*tk);
        ui.box(error_box_text(e.number(), 2, e.message(), QStringLiteral("order15"), QStringLiteral("FILETOSTR")),
               QStringLiteral("ошибка"), ui::Icon::Stop);
        ui.wait_clear();
        ui.status_visible(false);
        return;
    }
    if (tk) tk_work.hold(*tk);

    // Widths that fit one table: the left cells first, then the right, then the quantity.
    const int budget = max_fields - audit_fields;
    const int left_cells = std::min(split.lalen - 1, budget);
    const int right_cells = std::min(split.lalen2, budget - left_cells);
    const int qty_cells = std::min(split.lalen3, budget - left_cells - right_cells);
    const bool cut = left_cells < split.lalen - 1 || right_cells < split.lalen2 || qty_cells < split.lalen3;

    // 3: the part files loaded into work cursors
    tables::Cursor& lc = s.create_cursor(core::unique_name(), cname_columns(left_cells + 1, split.longest_left + 1));
    left_work.hold(lc);
    tables::Cursor& rc = s.create_cursor(core::unique_name(), cname_columns(right_cells + 1, split.longest_right));
    right_work.hold(rc);
    tables::Cursor& qc = s.create_cursor(core::unique_name(), cname_columns(qty_cells + 1, split.longest_quantity));
    qty_work.hold(qc);
    load(lc, split.files.marked);
    load(rc, split.files.right);
    load(qc, split.files.quantity);

    // 4: joined by record number; the files hold the records in rising order.
    ui.wait(QStringLiteral("идет объединение таблиц"));
    const QStringList names = journal_column_names(left_cells, right_cells, qty_cells);
    tables::FieldList fields;
    for (const QString& n : names) fields.push_back(tables::FieldSpec{n, 'C', 245, 0});
    for (const tables::FieldSpec& f : journal_audit_columns()) fields.push_back(f);
    tables::Cursor& t = s.create_cursor(core::unique_name(), fields);
    table_work.hold(t);
    qint64 split_rows = 0;  // rows of over-long part lines, left out
    {
        // Rows are made from the cursors' stored bytes and written in batches:
        // the cells keep their width (245 everywhere), the audit columns come
        // from one template row.
        tables::DbfFile& f = t.file();
        QByteArray blank = f.blank_record();
        for (const char* z : {"DA", "NET", "OBORUS_D", "OBORUS_K", "VIB"})
            f.encode(blank.data(), f.field_index(QLatin1String(z)), core::Value::number(0, 1, 0));
        const int inum = f.field_index(QStringLiteral("NUM"));
        const int imtext = f.field_index(QStringLiteral("mtext"));
        const int num_offset = f.field(inum).offset, num_width = f.field(inum).width;
        tables::RecordBatch batch(f);
        const qint64 total = lc.reccount();
        rc.go_top();
        qc.go_top();
        ui::ProgressPacer pace;
        qint64 pos = 0;
        int out = 0;  // the next data column of the row
        QByteArray search;
        char* rec = nullptr;
        auto put = [&](tables::Cursor& c, int field) {
            QByteArrayView b;
            if (c.field_bytes(field, b)) {
                std::memcpy(rec + f.field(out).offset, b.data(),
                            size_t(std::min<qsizetype>(b.size(), f.field(out).width)));
                search += trim_blanks(b);
            }
            search += '-';
            ++out;
        };
        // The part files number the records 1, 2, 3 and on. A line longer
        // than the append's 8192 bytes comes in as several rows: the rows
        // after its first carry no record number of their own and are left out.
        qint64 expected = 1;
        for (lc.go_top(); !lc.eof(); lc.skip()) {
            const qint64 n = number_of(lc);
            if (n != expected) {
                ++split_rows;
                continue;
            }
            ++expected;
            rec = batch.next();
            std::memcpy(rec, blank.constData(), size_t(blank.size()));
            search.clear();
            out = 0;
            for (int i = 1; i <= left_cells; ++i) put(lc, i);
            auto take = [&](tables::Cursor& c, int cells) {
                // Its row is the next one, unless the rows of a long line come first.
                const qint64 from = c.eof() ? 0 : c.recno();
                while (!c.eof() && number_of(c) != n) c.skip();
                const bool match = !c.eof();
                if (!match && from > 0) c.go(from);
                for (int i = 1; i <= cells; ++i) {
                    if (match) {
                        put(c, i);
                    } else {
                        search += '-';
                        ++out;
                    }
                }
                if (match) c.skip();
            };
            take(rc, right_cells);
            take(qc, qty_cells);
            ++pos;
            const QByteArray digits = QByteArray::number(pos);
            std::memcpy(rec + num_offset + std::max<qsizetype>(0, num_width - digits.size()), digits.constData(),
                        size_t(std::min<qsizetype>(digits.size(), num_width)));
            // The search text as the search step builds it from these values
            // (each cell trimmed and followed by "-", then the audit columns
            // and NUM), written with the row: one pass over the table, not two.
            search += "-0-0-0-0-0--" + digits + '-';
            batch.put(rec, imtext, core::Value::binary(search));
            if (batch.full()) batch.flush();
            if (pace.due()) {
                w.Ponstatus1->drawstatus(double(pos), double(total), t.alias(), QString(), 0);
                core::poll_cancel();
            }
        }
        batch.flush();
        w.Ponstatus1->drawstatus(double(pos), double(total), t.alias(), QString(), 0);
    }
    // 5: the audit columns came with the table.
    for (int i = 0; i < 11; ++i) ui.wait(adding_text(i));
    // 6: the work cursors closed
    for (tables::TempCursor* c : {&tk_work, &left_work, &right_work, &qty_work}) c->close();
    // 7: the part files to the trash
    split.files.erase_to_trash(true);
    // 8: the NUM index
    ui.wait(QStringLiteral("ждите, создаю индекс "));
    // One pass: the table's pages need not stay in the process.
    t.file().set_mapped_pages_passing(true);
    try {
        t.index_on(QStringLiteral("NUM"), QStringLiteral("NUM"));
    } catch (...) {
        t.file().set_mapped_pages_passing(false);
        throw;
    }
    t.file().set_mapped_pages_passing(false);
    w.Ponstatus1->drawstatus(double(t.reccount()), double(t.reccount()), t.alias(), QString(), 0);
    // 9: the search text
    ui.wait_clear();
    const bool in_table =
        ui.box(QStringLiteral("Добавить поиск по всем столбцам в текущей таблице?"), QStringLiteral("сообщение"),
               ui::Icon::Question, ui::Buttons::YesNo) == ui::Answer::Yes;
    use_slash_dates(t);
    if (in_table) {
        ui.wait(rows_left_text(0));
    } else {
        // The texts go to the search table; the table's own stay empty.
        const int mtext = t.field_or_throw(QStringLiteral("mtext"));
        const core::Value none = core::Value::memo(QString());
        for (t.go_top(); !t.eof(); t.skip()) t.replace(mtext, none);
        ui.wait(QStringLiteral("ждите, загружаю результат работы"));
        open_search_table(w, t, QStringLiteral("-"));
        ui.wait_clear();
    }
    // 10: the viewer
    table_work.hand_over();
    const qint64 not_stored = std::max<qint64>(0, split.written - t.reccount());
    hand_over(t, QStringLiteral("импорт файл"), file, HandOverValues::of(w, false));
    // 11: the waits and the status line cleared
    ui.wait_clear();
    ui.status_visible(false);
    const QString notice = journal_notice(split.whole_left, not_stored, cut || split_rows > 0);
    if (!notice.isEmpty()) ui.wait(notice, 5);
}

}  // namespace textimport
